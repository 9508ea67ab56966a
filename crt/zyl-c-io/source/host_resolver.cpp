// The default host resolver: host entries with their caches, the cached
// answer path, connection failures, purge, listeners, address counts and
// destroy. The per-host thread is in host_resolver_thread.cpp.
#include <string.h>

#include "host_resolver_private.h"

using namespace zyl_dns;

namespace {

// Keeps one entry per host name, with LRU caches of good and failed addresses for each record
// type, and answers a resolve call from the good caches or queues it until the host's thread has a
// result. The public functions at the end dispatch through the vtable to the implementations here.
// The resolver lock guards both tables, the state and the completion count, while an entry's own
// lock guards its caches and pending callbacks. When both are needed, the resolver lock is taken
// first. Dropping the last reference starts shutdown, and the memory is freed once no host entry
// completion is outstanding.
DefaultHostResolver* Impl(zyl_host_resolver* resolver) { return static_cast<DefaultHostResolver*>(resolver->impl); }

// Value destructor of the good caches, run when an address leaves one of them for whatever reason,
// including a move to the failed cache. It leaves a copy in the entry's expired_addresses, so the
// entry must still be alive and that list usable when it runs.
void OnGoodAddressRemoved(void* value) {
  auto* cache_entry = static_cast<zyl_host_address_cache_entry*>(value);
  HostEntry* entry = cache_entry->entry;
  zyl_host_address expired;
  if (zyl_host_address_copy(&cache_entry->address, &expired) == ZYL_OP_SUCCESS) {
    // On success the list holds the copied struct and with it the strings, so the local copy is
    // cleaned up only when the push fails. If the copy or the push fails, the address still leaves
    // the cache but is not noted as expired.
    if (zyl_array_list_push_back(&entry->expired_addresses, &expired) != ZYL_OP_SUCCESS) {
      zyl_host_address_clean_up(&expired);
    }
  }
  ZYL_LOGF_DEBUG(ZYL_LS_IO_DNS, "static: purging address %s for host %s from the cache due to cache eviction or shutdown",
                 zyl_string_c_str(cache_entry->address.address), zyl_string_c_str(cache_entry->address.host));
  zyl_host_address_clean_up(&cache_entry->address);
  zyl_mem_release(entry->allocator, cache_entry);
}

// Value destructor of the failed caches. Unlike its counterpart it records nothing as expired,
// because RecordConnectionFailure already caused that when it took the address out of the good
// cache.
void OnFailedAddressRemoved(void* value) {
  auto* cache_entry = static_cast<zyl_host_address_cache_entry*>(value);
  ZYL_LOGF_DEBUG(ZYL_LS_IO_DNS, "static: purging address %s for host %s from the cache due to cache eviction or shutdown",
                 zyl_string_c_str(cache_entry->address.address), zyl_string_c_str(cache_entry->address.host));
  // Fetched before the release, as the allocator is reached through the cache entry being freed.
  zyl_allocator* allocator = cache_entry->entry->allocator;
  zyl_host_address_clean_up(&cache_entry->address);
  zyl_mem_release(allocator, cache_entry);
}

// Frees only the table's record, not the listeners linked to it. Each listener holds a reference
// on the resolver, so the table is not torn down while one is still registered.
void DestroyListenerEntry(void* value) {
  auto* listener_entry = static_cast<ListenerEntry*>(value);
  zyl_mem_release(listener_entry->resolver->allocator, listener_entry);
}

zyl_cache* NewAddressCache(zyl_allocator* allocator, size_t capacity, bool good) {
  // No key destructor is given: the key is the address string inside the cached value, as the put
  // in RecordConnectionFailure shows, and the removal callback frees it with the value. A key
  // destructor would free it twice.
  return zyl_cache_new_lru(allocator, zyl_hash_string, zyl_hash_callback_string_eq, nullptr,
                           good ? OnGoodAddressRemoved : OnFailedAddressRemoved, capacity);
}

// The list stores structs that own strings, so each address is cleaned before the list's storage
// goes.
void CleanUpAddressList(zyl_array_list* list) {
  ClearAddresses(list);
  zyl_array_list_clean_up(list);
}

// Marks every entry shutting down and empties the host table. Resolver lock held.
void ShutDownAllEntries(DefaultHostResolver* impl) {
  for (zyl_hash_iter iter = zyl_hash_iter_begin(&impl->host_entry_table); !zyl_hash_iter_done(&iter);
       zyl_hash_iter_next(&iter)) {
    auto* entry = static_cast<HostEntry*>(iter.element.value);
    // Taking the entry lock inside the resolver lock follows the order used by ResolveHost and
    // LockHostEntry; the reverse order could deadlock against them.
    zyl_mutex_lock(&entry->entry_lock);
    entry->state = kEntryShuttingDown;
    zyl_mutex_unlock(&entry->entry_lock);
  }
  // The host table was created without destructors, so clearing it frees neither the names nor the
  // entries. Later resolve calls for these hosts find nothing and build new entries.
  zyl_hash_table_clear(&impl->host_entry_table);
}

// Reached through OnLastRelease. The resolver must still be active, so a second destroy stops the
// program.
void ResolverDestroy(zyl_host_resolver* resolver) {
  DefaultHostResolver* impl = Impl(resolver);
  zyl_mutex_lock(&impl->resolver_lock);
  if (impl->state != kResolverActive) {
    zyl_fatal_assert("default_host_resolver->state == DRS_ACTIVE", __FILE__, __LINE__);
  }
  ShutDownAllEntries(impl);
  impl->state = kResolverShuttingDown;
  // Decided under the lock, because the count may change once it is released. With a count of 0
  // nobody else will finish the job and this call does; otherwise the clean-up is left to the
  // completion of the remaining entries.
  const bool clean_up_now = impl->pending_host_entry_completions == 0;
  zyl_mutex_unlock(&impl->resolver_lock);
  if (clean_up_now) {
    CleanUpResolver(resolver);
  }
}

// Builds a host entry holding the first request; null on failure (nothing left allocated).
HostEntry* NewHostEntry(zyl_host_resolver* resolver, const zyl_string* host_name, zyl_on_host_resolved_result_fn* res,
                        const zyl_host_resolution_config* config, void* user_data, uint64_t now) {
  zyl_allocator* allocator = resolver->allocator;
  auto* entry = static_cast<HostEntry*>(zyl_mem_calloc(allocator, 1, sizeof(HostEntry)));
  auto* pending = static_cast<PendingCallback*>(zyl_mem_calloc(allocator, 1, sizeof(PendingCallback)));
  if (entry == nullptr || pending == nullptr) {
    // Either allocation may have succeeded alone, so both pointers are handed back.
    // DestroyHostEntry cannot be used yet, since it needs a filled-in entry.
    zyl_mem_release(allocator, entry);
    zyl_mem_release(allocator, pending);
    return nullptr;
  }
  // The allocator, the resolver and the callback list are set before any step that can fail,
  // because DestroyHostEntry relies on them. The zeroed memory marks everything else as not yet
  // built.
  entry->allocator = allocator;
  entry->resolver = resolver;
  entry->last_resolve_request_timestamp_ns = now;
  entry->resolves_since_last_request = 0;
  entry->resolve_frequency_ns = static_cast<int64_t>(kNanosPerSecond);
  entry->state = kEntryActive;
  zyl_linked_list_init(&entry->pending_resolution_callbacks);
  pending->callback = res;
  pending->user_data = user_data;
  zyl_linked_list_push_back(&entry->pending_resolution_callbacks, &pending->node);
  // The config is copied, since the caller's may be a local, as ResolveHost's defaults are. It
  // stays fixed for the life of the entry.
  entry->resolution_config = *config;
  // The TTL number also serves as the element limit of each of the four caches: with the default
  // of 30, each holds up to 30 addresses.
  const size_t capacity = config->max_ttl;
  entry->host_name = zyl_string_new_from_string(allocator, host_name);
  // Each step runs only if the earlier ones succeeded, so the first failure leaves the later
  // members zero and DestroyHostEntry can tell what there is to undo.
  bool ok = entry->host_name != nullptr;
  ok = ok && (entry->aaaa_records = NewAddressCache(allocator, capacity, true)) != nullptr;
  ok = ok && (entry->a_records = NewAddressCache(allocator, capacity, true)) != nullptr;
  ok = ok && (entry->failed_connection_aaaa_records = NewAddressCache(allocator, capacity, false)) != nullptr;
  ok = ok && (entry->failed_connection_a_records = NewAddressCache(allocator, capacity, false)) != nullptr;
  ok = ok && zyl_array_list_init_dynamic(&entry->new_addresses, allocator, 4, sizeof(zyl_host_address)) == 0;
  ok = ok && zyl_array_list_init_dynamic(&entry->expired_addresses, allocator, 4, sizeof(zyl_host_address)) == 0;
  ok = ok && zyl_mutex_init(&entry->entry_lock) == 0;
  ok = ok && zyl_condition_variable_init(&entry->entry_signal) == 0;
  ok = ok && zyl_thread_init(&entry->resolver_thread, allocator) == 0;
  if (!ok) {
    // Code 0 frees the queued request without calling it back; the caller learns of the failure
    // from ResolveHost's return value instead.
    DestroyHostEntry(entry, 0);
    return nullptr;
  }
  return entry;
}

// There are three outcomes. A host with good addresses is answered at once on the calling thread,
// a known host without any gets the request queued, and an unknown host gets a new entry and
// thread. If the call fails before an answer is attempted, the callback is not run.
int ResolveHost(zyl_host_resolver* resolver, const zyl_string* host_name, zyl_on_host_resolved_result_fn* res,
                zyl_host_resolution_config* config, void* user_data) {
  DefaultHostResolver* impl = Impl(resolver);
  ZYL_LOGF_DEBUG(ZYL_LS_IO_DNS, "id=%p: Host resolution requested for %s", static_cast<void*>(resolver),
                 zyl_string_c_str(host_name));
  // No config (or no resolve function): the system lookup with a 30 s TTL.
  zyl_host_resolution_config defaults = {zyl_default_dns_resolve, 30, nullptr};
  if (config == nullptr) {
    config = &defaults;
  } else if (config->impl == nullptr) {
    // Only the TTL survives from a config without a resolve function: max_ttl 60 becomes the
    // system lookup with 60, and the third field stays null.
    defaults.max_ttl = config->max_ttl;
    config = &defaults;
  }
  // The clock may be a caller's override, so it is read before any lock is taken.
  const uint64_t now = ResolverNow(impl);
  zyl_mutex_lock(&impl->resolver_lock);
  zyl_hash_element* element = nullptr;
  if (zyl_hash_table_find(&impl->host_entry_table, host_name, &element) != ZYL_OP_SUCCESS) {
    zyl_mutex_unlock(&impl->resolver_lock);
    return ZYL_OP_ERR;
  }
  if (element != nullptr) {
    auto* entry = static_cast<HostEntry*>(element->value);
    if (entry == nullptr) {
      zyl_fatal_assert("host_entry != NULL", __FILE__, __LINE__);
    }
    // The entry lock is taken before the resolver lock is let go, so the entry cannot be dropped
    // from the table and freed between the lookup and its use.
    zyl_mutex_lock(&entry->entry_lock);
    zyl_mutex_unlock(&impl->resolver_lock);
    // Every request for a known host, cached or not, restarts the count and the timestamp that
    // record how recently the host was wanted. The config passed with such a request is not used;
    // the entry keeps the one it was created with.
    entry->resolves_since_last_request = 0;
    entry->last_resolve_request_timestamp_ns = now;
    // Only good addresses count. A host whose addresses have all been moved to the failed caches
    // is treated as uncached, and the request waits.
    const bool cached = zyl_cache_get_element_count(entry->aaaa_records) > 0 ||
                        zyl_cache_get_element_count(entry->a_records) > 0;
    if (!cached) {
      auto* pending = static_cast<PendingCallback*>(zyl_mem_calloc(resolver->allocator, 1, sizeof(PendingCallback)));
      if (pending == nullptr) {
        zyl_mutex_unlock(&entry->entry_lock);
        return ZYL_OP_ERR;
      }
      pending->callback = res;
      pending->user_data = user_data;
      zyl_linked_list_push_back(&entry->pending_resolution_callbacks, &pending->node);
      zyl_mutex_unlock(&entry->entry_lock);
      return ZYL_OP_SUCCESS;
    }
    ZYL_LOGF_DEBUG(ZYL_LS_IO_DNS, "id=%p: cached entries found for %s returning to caller.",
                   static_cast<void*>(resolver), zyl_string_c_str(host_name));
    // Two slots are enough, since VendAddresses gives at most one AAAA and one A address.
    zyl_host_address storage[2];
    zyl_array_list answer;
    zyl_array_list_init_static(&answer, storage, 2, sizeof(zyl_host_address));
    VendAddresses(entry, &answer, resolver);
    // Unlocked before the callback runs, so that the callback may call into the resolver for the
    // same host without deadlocking. The answer holds copies and no longer depends on the entry.
    zyl_mutex_unlock(&entry->entry_lock);
    int result = ZYL_OP_SUCCESS;
    if (zyl_array_list_length(&answer) > 0) {
      res(resolver, host_name, ZYL_ERROR_SUCCESS, &answer, user_data);
    } else {
      // The caches had elements but none could be copied. The failure is reported both to the
      // callback and through the return value.
      res(resolver, host_name, zyl_last_error(), nullptr, user_data);
      result = ZYL_OP_ERR;
    }
    // The copies belong to this function and die here, so a callback that wants to keep an address
    // must copy it.
    for (size_t i = 0; i < zyl_array_list_length(&answer); ++i) {
      zyl_host_address_clean_up(&storage[i]);
    }
    return result;
  }

  ZYL_LOGF_DEBUG(ZYL_LS_IO_DNS, "id=%p: No cached entries found for %s starting new resolver thread.",
                 static_cast<void*>(resolver), zyl_string_c_str(host_name));
  // The resolver lock is still held from the lookup, so two callers asking for the same new host
  // cannot both create an entry.
  HostEntry* entry = NewHostEntry(resolver, host_name, res, config, user_data, now);
  if (entry == nullptr) {
    zyl_mutex_unlock(&impl->resolver_lock);
    return ZYL_OP_ERR;
  }
  // The table borrows entry->host_name as its key, so the entry must leave the table before it is
  // destroyed.
  if (zyl_hash_table_put(&impl->host_entry_table, entry->host_name, entry, nullptr) != ZYL_OP_SUCCESS) {
    DestroyHostEntry(entry, 0);
    zyl_mutex_unlock(&impl->resolver_lock);
    return ZYL_OP_ERR;
  }
  zyl_thread_options thread_options = *zyl_default_thread_options();
  thread_options.join_strategy = ZYL_TJS_MANAGED;
  // The thread cannot finish before we release the resolver lock.
  // A thread that cannot start would leave this request unanswered and the
  // pending count never falling: the entry is taken back and the call fails.
  if (zyl_thread_launch(&entry->resolver_thread, ResolverThread, entry, &thread_options) != ZYL_OP_SUCCESS) {
    // Saved because the removal and the destruction below may replace the last error before it is
    // raised again.
    const int error = zyl_last_error();
    zyl_hash_table_remove(&impl->host_entry_table, entry->host_name, nullptr, nullptr);
    DestroyHostEntry(entry, 0);
    zyl_mutex_unlock(&impl->resolver_lock);
    return zyl_raise_error(error);
  }
  ++impl->pending_host_entry_completions;
  zyl_mutex_unlock(&impl->resolver_lock);
  return ZYL_OP_SUCCESS;
}

// Finds a host's entry and returns it with its entry lock held (resolver
// lock released); null with both unlocked. *failed tells a lookup failure.
HostEntry* LockHostEntry(DefaultHostResolver* impl, const zyl_string* host_name, bool* failed) {
  *failed = false;
  // The two locks overlap: the entry lock is taken at the end while this one is still held, which
  // keeps the entry from vanishing in between.
  zyl_mutex_lock(&impl->resolver_lock);
  zyl_hash_element* element = nullptr;
  if (zyl_hash_table_find(&impl->host_entry_table, host_name, &element) != ZYL_OP_SUCCESS) {
    *failed = true;
    zyl_mutex_unlock(&impl->resolver_lock);
    return nullptr;
  }
  if (element == nullptr) {
    zyl_mutex_unlock(&impl->resolver_lock);
    return nullptr;
  }
  auto* entry = static_cast<HostEntry*>(element->value);
  if (entry == nullptr) {
    zyl_fatal_assert("host_entry", __FILE__, __LINE__);
  }
  zyl_mutex_lock(&entry->entry_lock);
  zyl_mutex_unlock(&impl->resolver_lock);
  return entry;
}

// Moves an address from the good cache to the failed cache of its record type and counts the
// failure. If it is already in the failed cache only the count rises, and an address or host that
// is not known is ignored with success.
int RecordConnectionFailure(zyl_host_resolver* resolver, zyl_host_address* address) {
  DefaultHostResolver* impl = Impl(resolver);
  ZYL_LOGF_INFO(ZYL_LS_IO_DNS, "id=%p: recording failure for record %s for %s, moving to bad list",
                static_cast<void*>(resolver), zyl_string_c_str(address->address), zyl_string_c_str(address->host));
  bool failed = false;
  HostEntry* entry = LockHostEntry(impl, address->host, &failed);
  if (entry == nullptr) {
    return failed ? ZYL_OP_ERR : ZYL_OP_SUCCESS;
  }
  const bool aaaa = address->record_type == ZYL_ADDRESS_RECORD_TYPE_AAAA;
  zyl_cache* good = aaaa ? entry->aaaa_records : entry->a_records;
  zyl_cache* bad = aaaa ? entry->failed_connection_aaaa_records : entry->failed_connection_a_records;
  int result = ZYL_OP_SUCCESS;
  void* found = nullptr;
  zyl_cache_find(good, address->address, &found);
  if (found != nullptr) {
    auto* cached = static_cast<zyl_host_address_cache_entry*>(found);
    // A fresh copy is needed because removing the address from the good cache runs
    // OnGoodAddressRemoved, which frees the cached original. Copying first also means that a
    // failed allocation leaves the good cache unchanged.
    auto* moved = static_cast<zyl_host_address_cache_entry*>(
        zyl_mem_calloc(resolver->allocator, 1, sizeof(zyl_host_address_cache_entry)));
    if (moved == nullptr || zyl_host_address_cache_entry_copy(cached, moved) != ZYL_OP_SUCCESS) {
      zyl_mem_release(resolver->allocator, moved);
      result = ZYL_OP_ERR;
    } else if (zyl_cache_remove(good, address->address) != ZYL_OP_SUCCESS) {
      // The address is still in the good cache, so only the copy is discarded.
      zyl_host_address_clean_up(&moved->address);
      zyl_mem_release(resolver->allocator, moved);
      result = ZYL_OP_ERR;
    } else {
      // The copy carries the old count along: an address that had failed once before arrives in
      // the failed cache with 2.
      ++moved->address.connection_failure_count;
      // The key is the string owned by the copy itself, not the caller's, so it lives exactly as
      // long as the value.
      if (zyl_cache_put(bad, moved->address.address, moved) != ZYL_OP_SUCCESS) {
        zyl_host_address_clean_up(&moved->address);
        zyl_mem_release(resolver->allocator, moved);
        result = ZYL_OP_ERR;
      }
    }
  } else {
    zyl_cache_find(bad, address->address, &found);
    if (found != nullptr) {
      ++static_cast<zyl_host_address_cache_entry*>(found)->address.connection_failure_count;
    }
  }
  zyl_mutex_unlock(&entry->entry_lock);
  return result;
}

// Drops all hosts but leaves the resolver active and its listeners registered. The entries are not
// freed here, and the completion count keeps its value.
int PurgeCache(zyl_host_resolver* resolver) {
  DefaultHostResolver* impl = Impl(resolver);
  zyl_mutex_lock(&impl->resolver_lock);
  ShutDownAllEntries(impl);
  zyl_mutex_unlock(&impl->resolver_lock);
  return ZYL_OP_SUCCESS;
}

// Counts good addresses only; those in the failed caches are left out. With 2 A and 1 AAAA cached,
// both flags give 3 and the A flag alone gives 2. An unknown host and a failed lookup both give 0.
size_t GetHostAddressCount(zyl_host_resolver* resolver, const zyl_string* host_name, uint32_t flags) {
  bool failed = false;
  HostEntry* entry = LockHostEntry(Impl(resolver), host_name, &failed);
  if (entry == nullptr) {
    return 0;
  }
  size_t count = 0;
  if (flags & ZYL_GET_HOST_ADDRESS_COUNT_RECORD_TYPE_A) {
    count += zyl_cache_get_element_count(entry->a_records);
  }
  if (flags & ZYL_GET_HOST_ADDRESS_COUNT_RECORD_TYPE_AAAA) {
    count += zyl_cache_get_element_count(entry->aaaa_records);
  }
  zyl_mutex_unlock(&entry->entry_lock);
  return count;
}

// Returns a listener that the caller gives back through RemoveHostListener, or null on failure.
// The options are read during the call, and the host name is copied out of its cursor.
zyl_host_listener* AddHostListener(zyl_host_resolver* resolver, const zyl_host_listener_options* options) {
  if (options == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_DNS, "Cannot create host resolver listener; options structure is NULL.");
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  if (options->host_name.len == 0) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_DNS, "Cannot create host resolver listener; invalid host name specified.");
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  auto* listener = static_cast<zyl_host_listener*>(zyl_mem_calloc(resolver->allocator, 1, sizeof(zyl_host_listener)));
  if (listener == nullptr) {
    return nullptr;
  }
  // The name is a cursor, not a C string: it is printed to its length.
  ZYL_LOGF_TRACE(ZYL_LS_IO_DNS, "id=%p Adding listener %p for host name %.*s", static_cast<void*>(resolver),
                 static_cast<void*>(listener), static_cast<int>(options->host_name.len),
                 reinterpret_cast<const char*>(options->host_name.ptr));
  // The reference keeps the resolver alive as long as the listener exists. It is taken before the
  // first step that can fail, because DestroyListener gives it back.
  listener->resolver = zyl_host_resolver_acquire(resolver);
  listener->host_name = zyl_string_new_from_cursor(resolver->allocator, &options->host_name);
  if (listener->host_name == nullptr) {
    DestroyListener(listener);
    return nullptr;
  }
  listener->resolved_address_callback = options->resolved_address_callback;
  listener->expired_address_callback = options->expired_address_callback;
  listener->user_data = options->user_data;
  listener->pin_host_entry = options->pin_host_entry;
  DefaultHostResolver* impl = Impl(resolver);
  zyl_mutex_lock(&impl->resolver_lock);
  // Creates the host's record if this is its first listener. Finding and linking happen under one
  // lock, so a concurrent removal cannot drop the record in between.
  ListenerEntry* listener_entry = FindListenerEntry(impl, listener->host_name, true);
  if (listener_entry != nullptr) {
    zyl_linked_list_push_back(&listener_entry->listeners, &listener->synced_node);
  }
  zyl_mutex_unlock(&impl->resolver_lock);
  if (listener_entry == nullptr) {
    // Called after unlocking, since DestroyListener releases a resolver reference and a last
    // release would take the same lock again.
    DestroyListener(listener);
    return nullptr;
  }
  // Set only once registration has succeeded: on the failing paths above DestroyListener finds
  // null here, so the caller gets a null listener and no shutdown callback.
  listener->shutdown_callback = options->shutdown_callback;
  return listener;
}

int RemoveHostListener(zyl_host_resolver* resolver, zyl_host_listener* listener) {
  if (listener->resolver != resolver) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_DNS,
                   "id=%p Trying to remove listener from incorrect host resolver. Listener belongs to host resolver %p",
                   static_cast<void*>(resolver), static_cast<void*>(listener->resolver));
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  ZYL_LOGF_TRACE(ZYL_LS_IO_DNS, "id=%p Removing listener %p for host name %s", static_cast<void*>(resolver),
                 static_cast<void*>(listener), zyl_string_c_str(listener->host_name));
  DefaultHostResolver* impl = Impl(resolver);
  zyl_mutex_lock(&impl->resolver_lock);
  // A listener in use by a thread must not be freed under it. It is only marked, and its
  // destruction and shutdown callback come later, after this call has returned success.
  if (listener->flags & kListenerOwnedByThread) {
    listener->flags |= kListenerPendingDestroy;
    zyl_mutex_unlock(&impl->resolver_lock);
    return ZYL_OP_SUCCESS;
  }
  ListenerEntry* listener_entry = FindListenerEntry(impl, listener->host_name, false);
  if (listener_entry != nullptr) {
    zyl_linked_list_remove(&listener->synced_node);
    // The record goes with its last listener, so the table holds only hosts that have listeners.
    // listener_entry must not be used after the removal.
    if (zyl_linked_list_empty(&listener_entry->listeners)) {
      zyl_hash_table_remove(&impl->listener_entry_table, listener->host_name, nullptr, nullptr);
    }
  } else {
    ZYL_LOGF_WARN(ZYL_LS_IO_DNS, "id=%p: Could not find listener entry for listener.", static_cast<void*>(listener));
  }
  zyl_mutex_unlock(&impl->resolver_lock);
  DestroyListener(listener);
  return ZYL_OP_SUCCESS;
}

zyl_host_resolver_vtable s_vtable = {ResolverDestroy,     ResolveHost,     RecordConnectionFailure,
                                     PurgeCache,          GetHostAddressCount, AddHostListener,
                                     RemoveHostListener};

// Goes through the vtable, so the reference count needs no knowledge of the implementation.
void OnLastRelease(void* arg) {
  auto* resolver = static_cast<zyl_host_resolver*>(arg);
  resolver->vtable->destroy(resolver);
}

}  // namespace

namespace zyl_dns {

// Cleans each address in place, through a pointer into the list, then empties the list but keeps
// its storage for reuse.
void ClearAddresses(zyl_array_list* list) {
  for (size_t i = 0; i < zyl_array_list_length(list); ++i) {
    zyl_host_address* address = nullptr;
    zyl_array_list_get_at_ptr(list, reinterpret_cast<void**>(&address), i);
    zyl_host_address_clean_up(address);
  }
  zyl_array_list_clear(list);
}

// The clock's result code is not looked at; now starts at 0, so a clock that writes nothing yields
// 0.
uint64_t ResolverNow(DefaultHostResolver* resolver) {
  uint64_t now = 0;
  resolver->system_clock(&now);
  return now;
}

// The resolver lock must be held, as both callers here do, because the table may be changed. Null
// means an error or, when create is false, also that the host has no listeners.
ListenerEntry* FindListenerEntry(DefaultHostResolver* resolver, const zyl_string* host_name, bool create) {
  zyl_hash_element* element = nullptr;
  if (zyl_hash_table_find(&resolver->listener_entry_table, host_name, &element) != ZYL_OP_SUCCESS) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_DNS, "static: error when trying to find a listener entry in the listener entry table.");
    return nullptr;
  }
  if (element != nullptr) {
    auto* listener_entry = static_cast<ListenerEntry*>(element->value);
    if (listener_entry == nullptr) {
      zyl_fatal_assert("listener_entry", __FILE__, __LINE__);
    }
    return listener_entry;
  }
  if (!create) {
    return nullptr;
  }
  auto* listener_entry = static_cast<ListenerEntry*>(zyl_mem_calloc(resolver->allocator, 1, sizeof(ListenerEntry)));
  if (listener_entry == nullptr) {
    return nullptr;
  }
  listener_entry->resolver = resolver;
  zyl_linked_list_init(&listener_entry->listeners);
  // The table gets a key of its own, as the name passed in belongs to a listener that may be
  // removed while others for the same host remain.
  zyl_string* key = zyl_string_new_from_string(resolver->allocator, host_name);
  if (key == nullptr) {
    zyl_mem_release(resolver->allocator, listener_entry);
    return nullptr;
  }
  if (zyl_hash_table_put(&resolver->listener_entry_table, key, listener_entry, nullptr) != ZYL_OP_SUCCESS) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_DNS, "static: could not put new listener entry into listener entry table.");
    // The failed put took ownership of neither, so both are freed here.
    zyl_mem_release(resolver->allocator, listener_entry);
    zyl_string_destroy(key);
    return nullptr;
  }
  return listener_entry;
}

// Must be called without the resolver lock, because releasing the last reference runs
// ResolverDestroy, which takes it. It does not unlink the listener; RemoveHostListener does that
// first.
void DestroyListener(zyl_host_listener* listener) {
  ZYL_LOGF_TRACE(ZYL_LS_IO_DNS, "id=%p: Finishing clean up of host listener.", static_cast<void*>(listener));
  zyl_host_resolver* resolver = listener->resolver;
  // The callback and its data are copied out because the listener is freed before the callback
  // runs.
  zyl_host_listener_shutdown_fn* shutdown_callback = listener->shutdown_callback;
  void* user_data = listener->user_data;
  zyl_string_destroy(const_cast<zyl_string*>(listener->host_name));
  zyl_mem_release(resolver->allocator, listener);
  if (shutdown_callback != nullptr) {
    shutdown_callback(user_data);
  }
  // Comes last: the resolver's allocator is needed above, and this release may free the resolver
  // itself.
  zyl_host_resolver_release(resolver);
}

// Appends copies of up to one AAAA and one A address, in that order. Taking the least recently
// used element spreads successive requests over the cached addresses. The entry lock must be held,
// and the caller must clean up the copies. caller only affects the log text and may be null.
void VendAddresses(HostEntry* entry, zyl_array_list* out, const zyl_host_resolver* caller) {
  zyl_cache* caches[2] = {entry->aaaa_records, entry->a_records};
  for (zyl_cache* cache : caches) {
    auto* cached = static_cast<zyl_host_address_cache_entry*>(zyl_lru_cache_use_lru_element(cache));
    if (cached == nullptr) {
      continue;
    }
    // Raised before copying, so the copy shows this use as well: a count of 4 becomes 5 in both.
    // It is not taken back if the copy fails.
    ++cached->address.use_count;
    zyl_host_address copy;
    if (zyl_host_address_copy(&cached->address, &copy) != ZYL_OP_SUCCESS) {
      ZYL_LOGF_ERROR(ZYL_LS_IO_DNS, "static: failed to vend address %s for host %s to caller",
                     zyl_string_c_str(cached->address.address), zyl_string_c_str(entry->host_name));
      // A failure skips only this address; the other record type is still tried, so the answer may
      // hold one address or none.
      continue;
    }
    if (zyl_array_list_push_back(out, &copy) != ZYL_OP_SUCCESS) {
      zyl_host_address_clean_up(&copy);
      continue;
    }
    if (caller != nullptr) {
      ZYL_LOGF_TRACE(ZYL_LS_IO_DNS, "id=%p: vending address %s for host %s to caller", static_cast<const void*>(caller),
                     zyl_string_c_str(cached->address.address), zyl_string_c_str(entry->host_name));
    } else {
      ZYL_LOGF_TRACE(ZYL_LS_IO_DNS, "static: vending address %s for host %s to caller",
                     zyl_string_c_str(cached->address.address), zyl_string_c_str(entry->host_name));
    }
  }
}

// Also takes apart a half-built entry from NewHostEntry. A non-zero code is passed to each request
// still waiting, while 0 frees them silently. The entry must already be out of the host table,
// whose key is its name.
void DestroyHostEntry(HostEntry* entry, int pending_error_code) {
  zyl_host_resolver* resolver = entry->resolver;
  if (pending_error_code != 0 && !zyl_linked_list_empty(&entry->pending_resolution_callbacks)) {
    // Raised once up front, so callbacks that ask for the last error find the same code as in
    // their argument.
    zyl_raise_error(pending_error_code);
  }
  while (!zyl_linked_list_empty(&entry->pending_resolution_callbacks)) {
    auto* pending =
        ZYL_CONTAINER_OF(zyl_linked_list_pop_front(&entry->pending_resolution_callbacks), PendingCallback, node);
    if (pending_error_code != 0) {
      pending->callback(resolver, entry->host_name, pending_error_code, nullptr, pending->user_data);
    }
    zyl_mem_release(entry->allocator, pending);
  }
  zyl_cache* caches[4] = {entry->aaaa_records, entry->a_records, entry->failed_connection_a_records,
                          entry->failed_connection_aaaa_records};
  // The caches go before the expired list, since destroying a good cache runs
  // OnGoodAddressRemoved, which appends to that list. The reverse order would write to a list
  // already cleaned up.
  for (zyl_cache* cache : caches) {
    if (cache != nullptr) {
      zyl_cache_destroy(cache);
    }
  }
  zyl_string_destroy(const_cast<zyl_string*>(entry->host_name));
  // A null allocator marks a list that was never initialised, which happens when building the
  // entry failed early. The initialized flags below do the same for the lock and the signal.
  if (entry->new_addresses.alloc != nullptr) {
    CleanUpAddressList(&entry->new_addresses);
  }
  if (entry->expired_addresses.alloc != nullptr) {
    CleanUpAddressList(&entry->expired_addresses);
  }
  if (entry->entry_lock.initialized) {
    zyl_mutex_clean_up(&entry->entry_lock);
  }
  if (entry->entry_signal.initialized) {
    zyl_condition_variable_clean_up(&entry->entry_signal);
  }
  zyl_mem_release(entry->allocator, entry);
}

// Final step of shutdown, run when no completions are pending, and without the resolver lock,
// which it destroys.
void CleanUpResolver(zyl_host_resolver* resolver) {
  DefaultHostResolver* impl = Impl(resolver);
  // Copied out because the options lie in the resolver's memory, which is freed before the
  // callback is called.
  const zyl_shutdown_callback_options shutdown_options = resolver->shutdown_options;
  zyl_hash_table_clean_up(&impl->host_entry_table);
  zyl_hash_table_clean_up(&impl->listener_entry_table);
  zyl_mutex_clean_up(&impl->resolver_lock);
  // Frees the implementation too, as both came from one zyl_mem_acquire_many block. The listener
  // table must be gone by then: its destructor reads the allocator from the implementation.
  zyl_mem_release(resolver->allocator, resolver);
  if (shutdown_options.shutdown_callback_fn != nullptr) {
    shutdown_options.shutdown_callback_fn(shutdown_options.shutdown_callback_user_data);
  }
}

}  // namespace zyl_dns

// The copy gets its own strings but shares the pointer to the host entry, which it does not own.
int zyl_host_address_cache_entry_copy(const zyl_host_address_cache_entry* from, zyl_host_address_cache_entry* to) {
  if (zyl_host_address_copy(&from->address, &to->address) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  to->entry = from->entry;
  return ZYL_OP_SUCCESS;
}

// Deep copy: both strings are duplicated with the source's allocator. What the target held before
// is overwritten without being freed. On failure no string is left allocated in it.
int zyl_host_address_copy(const struct zyl_host_address* from, struct zyl_host_address* to) {
  to->allocator = from->allocator;
  to->address = zyl_string_new_from_string(from->allocator, from->address);
  if (to->address == nullptr) {
    return ZYL_OP_ERR;
  }
  to->host = zyl_string_new_from_string(from->allocator, from->host);
  if (to->host == nullptr) {
    zyl_string_destroy(const_cast<zyl_string*>(to->address));
    to->address = nullptr;
    return ZYL_OP_ERR;
  }
  to->record_type = from->record_type;
  to->use_count = from->use_count;
  to->connection_failure_count = from->connection_failure_count;
  to->expiry = from->expiry;
  to->weight = from->weight;
  return ZYL_OP_SUCCESS;
}

// Hands over the strings without allocating. Zeroing the source leaves one owner, so cleaning up
// the source afterwards frees nothing; a target that still owns strings must be cleaned first.
void zyl_host_address_move(struct zyl_host_address* from, struct zyl_host_address* to) {
  *to = *from;
  memset(from, 0, sizeof(*from));
}

void zyl_host_address_clean_up(struct zyl_host_address* address) {
  if (address->address != nullptr) {
    zyl_string_destroy(const_cast<zyl_string*>(address->address));
  }
  if (address->host != nullptr) {
    zyl_string_destroy(const_cast<zyl_string*>(address->host));
  }
  // Zeroing makes a second clean-up of the same address harmless.
  memset(address, 0, sizeof(*address));
}

// Each failure undoes the earlier steps in reverse order and returns null. The shutdown callback
// is not run then, as the options are stored only after the last step that can fail.
struct zyl_host_resolver* zyl_host_resolver_new_default(struct zyl_allocator* allocator,
                                                        const struct zyl_host_resolver_default_options* options) {
  ZYL_FATAL_ASSERT(options != NULL);
  zyl_host_resolver* resolver = nullptr;
  DefaultHostResolver* impl = nullptr;
  // One block holds both structs, so releasing resolver on the error paths frees impl as well.
  if (zyl_mem_acquire_many(allocator, 2, &resolver, sizeof(zyl_host_resolver), &impl, sizeof(DefaultHostResolver)) ==
      nullptr) {
    return nullptr;
  }
  memset(resolver, 0, sizeof(*resolver));
  memset(impl, 0, sizeof(*impl));
  resolver->allocator = allocator;
  resolver->vtable = &s_vtable;
  resolver->impl = impl;
  ZYL_LOGF_INFO(ZYL_LS_IO_DNS, "id=%p: Initializing default host resolver with %llu max host entries.",
                static_cast<void*>(resolver), static_cast<unsigned long long>(options->max_entries));
  impl->allocator = allocator;
  impl->state = kResolverActive;
  impl->pending_host_entry_completions = 0;
  if (zyl_mutex_init(&impl->resolver_lock) != ZYL_OP_SUCCESS) {
    zyl_mem_release(allocator, resolver);
    return nullptr;
  }
  // Neither a key nor a value destructor: the names belong to the host entries, and these are
  // freed through DestroyHostEntry, not by the table.
  if (zyl_hash_table_init(&impl->host_entry_table, allocator, options->max_entries, zyl_hash_string,
                          zyl_hash_callback_string_eq, nullptr, nullptr) != ZYL_OP_SUCCESS) {
    zyl_mutex_clean_up(&impl->resolver_lock);
    zyl_mem_release(allocator, resolver);
    return nullptr;
  }
  // This table owns both its keys, the copies made in FindListenerEntry, and its records, so it
  // gets destructors for both.
  if (zyl_hash_table_init(&impl->listener_entry_table, allocator, options->max_entries, zyl_hash_string,
                          zyl_hash_callback_string_eq, zyl_hash_callback_string_destroy,
                          DestroyListenerEntry) != ZYL_OP_SUCCESS) {
    zyl_hash_table_clean_up(&impl->host_entry_table);
    zyl_mutex_clean_up(&impl->resolver_lock);
    zyl_mem_release(allocator, resolver);
    return nullptr;
  }
  zyl_ref_count_init(&resolver->ref_count, resolver, OnLastRelease);
  if (options->shutdown_options != nullptr) {
    resolver->shutdown_options = *options->shutdown_options;
  }
  impl->system_clock =
      options->system_clock_override_fn != nullptr ? options->system_clock_override_fn : zyl_sys_clock_get_ticks;
  return resolver;
}

struct zyl_host_resolver* zyl_host_resolver_acquire(struct zyl_host_resolver* resolver) {
  if (resolver != nullptr) {
    zyl_ref_count_acquire(&resolver->ref_count);
  }
  return resolver;
}

void zyl_host_resolver_release(struct zyl_host_resolver* resolver) {
  if (resolver != nullptr) {
    zyl_ref_count_release(&resolver->ref_count);
  }
}

// The resolver and its function table must be valid; nothing is checked here. The callback may
// already have run when this returns.
int zyl_host_resolver_resolve_host(struct zyl_host_resolver* resolver, const struct zyl_string* host_name,
                                   zyl_on_host_resolved_result_fn* res, struct zyl_host_resolution_config* config,
                                   void* user_data) {
  return resolver->vtable->resolve_host(resolver, host_name, res, config, user_data);
}

int zyl_host_resolver_record_connection_failure(struct zyl_host_resolver* resolver, struct zyl_host_address* address) {
  return resolver->vtable->record_connection_failure(resolver, address);
}

int zyl_host_resolver_purge_cache(struct zyl_host_resolver* resolver) { return resolver->vtable->purge_cache(resolver); }

size_t zyl_host_resolver_get_host_address_count(struct zyl_host_resolver* resolver, const struct zyl_string* host_name,
                                                uint32_t flags) {
  return resolver->vtable->get_host_address_count(resolver, host_name, flags);
}

struct zyl_host_listener* zyl_host_resolver_add_host_listener(struct zyl_host_resolver* resolver,
                                                              const struct zyl_host_listener_options* options) {
  // Listener support is optional in a resolver implementation: a null slot gives an
  // unsupported-operation error instead of a call through null.
  if (resolver->vtable->add_host_listener == nullptr) {
    zyl_raise_error(ZYL_ERROR_UNSUPPORTED_OPERATION);
    return nullptr;
  }
  return resolver->vtable->add_host_listener(resolver, options);
}

int zyl_host_resolver_remove_host_listener(struct zyl_host_resolver* resolver, struct zyl_host_listener* listener) {
  if (resolver->vtable->remove_host_listener == nullptr) {
    return zyl_raise_error(ZYL_ERROR_UNSUPPORTED_OPERATION);
  }
  return resolver->vtable->remove_host_listener(resolver, listener);
}

// Works only on a resolver made by zyl_host_resolver_new_default, as it bypasses the vtable and
// casts impl directly. The host must already have an entry, otherwise it fails.
int zyl_host_resolver_set_resolve_period_for_testing(struct zyl_host_resolver* resolver,
                                                     const struct zyl_string* host_name, int64_t period_ns) {
  bool failed = false;
  HostEntry* entry = LockHostEntry(Impl(resolver), host_name, &failed);
  if (entry == nullptr) {
    return ZYL_OP_ERR;
  }
  entry->resolve_frequency_ns = period_ns;
  // Wakes whoever waits on the entry's signal, so the new period can be noticed before the old
  // wait has run out.
  zyl_condition_variable_notify_all(&entry->entry_signal);
  zyl_mutex_unlock(&entry->entry_lock);
  return ZYL_OP_SUCCESS;
}
