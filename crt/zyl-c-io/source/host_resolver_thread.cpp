// The per-host resolver thread (resolve, merge into the caches, purge expired
// addresses, promote a failed one, answer waiting callbacks, notify
// listeners, end when idle) and the getaddrinfo lookup.
#include <arpa/inet.h>
#include <netdb.h>
#include <string.h>
#include <sys/socket.h>

#include "host_resolver_private.h"

using namespace zyl_dns;

namespace {

DefaultHostResolver* Impl(zyl_host_resolver* resolver) { return static_cast<DefaultHostResolver*>(resolver->impl); }

// Best effort: a failed copy or push leaves the list as it was, and the caller isn't told. The
// messages are format strings that take the host name as their one argument; passing null for one
// makes that failure silent. After a successful push the list owns the strings of the copy, so
// they are cleaned up here just when the push fails.
void PushCopy(zyl_array_list* list, const zyl_host_address* address, const char* copy_error,
              const char* push_error, const zyl_string* host_name) {
  zyl_host_address copy;
  if (zyl_host_address_copy(address, &copy) != ZYL_OP_SUCCESS) {
    if (copy_error != nullptr) {
      ZYL_LOGF_ERROR(ZYL_LS_IO_DNS, copy_error, zyl_string_c_str(host_name));
    }
    return;
  }
  if (zyl_array_list_push_back(list, &copy) != ZYL_OP_SUCCESS) {
    if (push_error != nullptr) {
      ZYL_LOGF_ERROR(ZYL_LS_IO_DNS, push_error, zyl_string_c_str(host_name));
    }
    zyl_host_address_clean_up(&copy);
  }
}

// Merges a resolution into the caches. Entry lock held.
void UpdateAddressCache(HostEntry* entry, zyl_array_list* resolved, uint64_t new_expiry) {
  for (size_t i = 0; i < zyl_array_list_length(resolved); ++i) {
    zyl_host_address* address = nullptr;
    zyl_array_list_get_at_ptr(resolved, reinterpret_cast<void**>(&address), i);
    const bool aaaa = address->record_type == ZYL_ADDRESS_RECORD_TYPE_AAAA;
    // The record type picks one pair of caches, so IPv4 and IPv6 addresses are merged, purged and
    // promoted independently of each other.
    zyl_cache* good = aaaa ? entry->aaaa_records : entry->a_records;
    zyl_cache* bad = aaaa ? entry->failed_connection_aaaa_records : entry->failed_connection_a_records;
    void* found = nullptr;
    zyl_cache_find(good, address->address, &found);
    // The failed cache is searched too, so an address with known connection failures is not added
    // as a fresh good one merely because DNS returned it again.
    if (found == nullptr) {
      zyl_cache_find(bad, address->address, &found);
    }
    if (found != nullptr) {
      auto* cached = static_cast<zyl_host_address_cache_entry*>(found);
      // A known address just gets a later expiry. It stays in the cache where it was found, good
      // or failed, and is not announced as new. The resolved duplicate stays in the input list,
      // which ResolverThread clears afterwards.
      cached->address.expiry = new_expiry;
      ZYL_LOGF_TRACE(ZYL_LS_IO_DNS, "static: updating expiry for %s for host %s to %llu",
                     zyl_string_c_str(cached->address.address), zyl_string_c_str(entry->host_name),
                     static_cast<unsigned long long>(new_expiry));
      continue;
    }
    auto* cache_entry = static_cast<zyl_host_address_cache_entry*>(
        zyl_mem_calloc(entry->allocator, 1, sizeof(zyl_host_address_cache_entry)));
    if (cache_entry == nullptr) {
      continue;
    }
    // Ownership of the strings passes from the resolved list to the cache entry. The cache is then
    // keyed by the entry's own address string, so key and value have to live and die together.
    zyl_host_address_move(address, &cache_entry->address);
    cache_entry->address.expiry = new_expiry;
    cache_entry->entry = entry;
    if (zyl_cache_put(good, cache_entry->address.address, cache_entry) != ZYL_OP_SUCCESS) {
      ZYL_LOGF_ERROR(ZYL_LS_IO_DNS,
                     "static: could not add new address to host entry cache for host '%s' in s_update_address_cache.",
                     zyl_string_c_str(entry->host_name));
      // The cache did not take the entry, so its strings and its memory are released here. The
      // loop goes on, and one failed insertion does not cost the host its other addresses.
      zyl_host_address_clean_up(&cache_entry->address);
      zyl_mem_release(entry->allocator, cache_entry);
      continue;
    }
    ZYL_LOGF_DEBUG(ZYL_LS_IO_DNS, "static: new address resolved %s for host %s caching",
                   zyl_string_c_str(cache_entry->address.address), zyl_string_c_str(entry->host_name));
    // Listeners are called later without the entry lock, when the cached entry may already be
    // gone. They therefore get a separate copy, collected in new_addresses until ResolverThread
    // swaps the list out.
    PushCopy(&entry->new_addresses, &cache_entry->address,
             "static: could not copy address for new-address list for host '%s' in s_update_address_cache.",
             "static: could not push address to new-address list for host '%s' in s_update_address_cache.",
             entry->host_name);
  }
}

// Purges expired good addresses (never the last one) and promotes a valid
// failed one when no good one is left. Entry lock held.
void ProcessRecords(HostEntry* entry, zyl_cache* good, zyl_cache* bad) {
  const uint64_t now = ResolverNow(Impl(entry->resolver));
  const size_t count = zyl_cache_get_element_count(good);
  // A single good address is kept even when expired: a stale address can still be vended, while an
  // empty cache would turn into an error for the callers.
  if (count > 1) {
    size_t removed = 0;
    for (size_t i = 0; i < count; ++i) {
      // Taking the least recently used element also makes it the most recently used, so count
      // steps visit each record once and the survivors keep their relative order.
      auto* lru = static_cast<zyl_host_address_cache_entry*>(zyl_lru_cache_use_lru_element(good));
      if (lru == nullptr) {
        break;
      }
      if (lru->address.expiry < now) {
        ZYL_LOGF_DEBUG(ZYL_LS_IO_DNS, "static: purging expired record %s for %s",
                       zyl_string_c_str(lru->address.address), zyl_string_c_str(entry->host_name));
        zyl_cache_remove(good, lru->address.address);
        // Stops while one record is left. With three expired records, count is 3, the first two
        // visited are removed, removed reaches 2 and the third stays.
        if (++removed == count - 1) {
          break;
        }
      }
    }
  }
  ZYL_LOGF_TRACE(ZYL_LS_IO_DNS, "static: remaining record count for host %d",
                 static_cast<int>(zyl_cache_get_element_count(good)));
  // An expired record that was kept as the last good one also ends the work here; promotion needs
  // a completely empty good cache.
  if (zyl_cache_get_element_count(good) != 0) {
    return;
  }
  // Walks the list beneath the cache directly, so looking at failed records does not count as
  // using them.
  const zyl_linked_list* list = zyl_linked_hash_table_get_iteration_list(&bad->table);
  for (zyl_linked_list_node* node = zyl_linked_list_begin(list); node != zyl_linked_list_end(list);
       node = zyl_linked_list_next(node)) {
    auto* failed =
        static_cast<zyl_host_address_cache_entry*>(ZYL_CONTAINER_OF(node, zyl_linked_hash_table_node, node)->value);
    if (failed->address.expiry <= now) {
      continue;  // expired failed addresses are never promoted
    }
    auto* promoted = static_cast<zyl_host_address_cache_entry*>(
        zyl_mem_calloc(entry->allocator, 1, sizeof(zyl_host_address_cache_entry)));
    if (promoted == nullptr) {
      break;
    }
    // The record is copied, not moved, so if the copy or the insertion fails, the failed cache
    // still holds its original.
    if (zyl_host_address_cache_entry_copy(failed, promoted) != ZYL_OP_SUCCESS) {
      zyl_mem_release(entry->allocator, promoted);
      break;
    }
    if (zyl_cache_put(good, promoted->address.address, promoted) != ZYL_OP_SUCCESS) {
      zyl_host_address_clean_up(&promoted->address);
      zyl_mem_release(entry->allocator, promoted);
      break;
    }
    // To listeners a promoted address counts as new. The null messages make a failure here silent.
    PushCopy(&entry->new_addresses, &promoted->address, nullptr, nullptr, entry->host_name);
    ZYL_LOGF_INFO(ZYL_LS_IO_DNS, "static: promoting spotty record %s for %s back to good list",
                  zyl_string_c_str(promoted->address.address), zyl_string_c_str(entry->host_name));
    // The key is the promoted entry's own string, which stays valid while the failed record is
    // removed. The loop must end after this, because the node it stands on has left the list; one
    // promotion per pass is enough to make the good cache non-empty.
    zyl_cache_remove(bad, promoted->address.address);
    break;
  }
}

// Call without the entry lock, which is taken here for each vend. The list must already be
// detached from the entry, since it is emptied without a lock. Every waiting caller gets its own
// vend, so with several cached addresses consecutive callers can receive different ones.
void AnswerPending(HostEntry* entry, zyl_linked_list* pending_list, int resolve_error) {
  while (!zyl_linked_list_empty(pending_list)) {
    auto* pending = ZYL_CONTAINER_OF(zyl_linked_list_pop_front(pending_list), PendingCallback, node);
    // Two slots are enough, as a vend yields at most one AAAA and one A address. The fixed storage
    // also spares an allocation per callback.
    zyl_host_address storage[2];
    zyl_array_list answer;
    zyl_array_list_init_static(&answer, storage, 2, sizeof(zyl_host_address));
    zyl_mutex_lock(&entry->entry_lock);
    VendAddresses(entry, &answer, nullptr);
    zyl_mutex_unlock(&entry->entry_lock);
    const size_t length = zyl_array_list_length(&answer);
    // Cached addresses win over a failed lookup: the callback sees success as long as something
    // can be vended, even if resolve_error is set.
    if (length > 0) {
      ZYL_LOGF_DEBUG(ZYL_LS_IO_DNS, "static, invoking resolution callback for host %s with %d addresses",
                     zyl_string_c_str(entry->host_name), static_cast<int>(length));
      // User code runs here with the entry lock released. The addresses are copies that are
      // cleaned up right after the call, so a callback that wants to keep one has to copy it.
      pending->callback(entry->resolver, entry->host_name, ZYL_ERROR_SUCCESS, &answer, pending->user_data);
    } else {
      ZYL_LOGF_DEBUG(ZYL_LS_IO_DNS, "static, invoking resolution callback for host %s with failure",
                     zyl_string_c_str(entry->host_name));
      // A lookup can succeed and still leave nothing to vend. The callback must not see a zero
      // error without addresses, so a general query failure stands in.
      const int error = resolve_error != 0 ? resolve_error : ZYL_IO_DNS_QUERY_FAILED;
      pending->callback(entry->resolver, entry->host_name, error, nullptr, pending->user_data);
    }
    for (size_t i = 0; i < length; ++i) {
      zyl_host_address_clean_up(&storage[i]);
    }
    zyl_mem_release(entry->allocator, pending);
  }
}

// Sleeps one resolve period or until the entry shuts down. Entry lock held.
void WaitOnePeriod(HostEntry* entry) {
  uint64_t start = 0;
  zyl_high_res_clock_get_ticks(&start);
  while (entry->state == kEntryActive) {
    uint64_t now = 0;
    zyl_high_res_clock_get_ticks(&now);
    // The remaining time is recomputed after each wake-up, so an early or spurious one neither
    // shortens nor restarts the period. With a period of 1 s and a wake-up after 0.3 s, the next
    // wait lasts 0.7 s. A zero or negative period ends at once.
    const int64_t elapsed = static_cast<int64_t>(now - start);
    if (elapsed >= entry->resolve_frequency_ns) {
      break;
    }
    zyl_condition_variable_wait_for(&entry->entry_signal, &entry->entry_lock, entry->resolve_frequency_ns - elapsed);
  }
}

// Runs as the host's thread exits. The resolver pointer is read first because the entry is freed
// next. The pending count drops only after that, so the resolver can't be cleaned up while an
// entry is still being destroyed.
void EntryCompletion(void* arg) {
  auto* entry = static_cast<HostEntry*>(arg);
  zyl_host_resolver* resolver = entry->resolver;
  DestroyHostEntry(entry, ZYL_IO_DNS_HOST_REMOVED_FROM_CACHE);
  DefaultHostResolver* impl = Impl(resolver);
  zyl_mutex_lock(&impl->resolver_lock);
  --impl->pending_host_entry_completions;
  // Decided under the lock, so of several threads finishing together just the one that brings the
  // count to zero sees true. The clean-up itself waits until the unlock, because it destroys that
  // lock.
  const bool clean_up = impl->state == kResolverShuttingDown && impl->pending_host_entry_completions == 0;
  zyl_mutex_unlock(&impl->resolver_lock);
  if (clean_up) {
    CleanUpResolver(resolver);
  }
}

}  // namespace

namespace zyl_dns {

// Each round resolves, merges, answers waiting callers, sleeps, then takes in listener changes and
// decides whether to go on. Lookups, callbacks and listener destruction run with no lock held. The
// array lists are reused between rounds and must be empty at the end of each one.
void ResolverThread(void* arg) {
  auto* entry = static_cast<HostEntry*>(arg);
  DefaultHostResolver* impl = Impl(entry->resolver);
  // The TTL in seconds serves both as a number of lookups and as an idle time; zero is raised to
  // one so that neither limit vanishes.
  const size_t unsolicited_resolve_max = entry->resolution_config.max_ttl != 0 ? entry->resolution_config.max_ttl : 1;
  const uint64_t max_no_solicitation_interval = static_cast<uint64_t>(unsolicited_resolve_max) * kNanosPerSecond;

  zyl_array_list address_list;
  zyl_array_list new_address_list;
  zyl_array_list expired_address_list;
  zyl_array_list_init_dynamic(&address_list, entry->allocator, 4, sizeof(zyl_host_address));
  zyl_array_list_init_dynamic(&new_address_list, entry->allocator, 4, sizeof(zyl_host_address));
  zyl_array_list_init_dynamic(&expired_address_list, entry->allocator, 4, sizeof(zyl_host_address));
  zyl_linked_list listener_list;
  zyl_linked_list listener_destroy_list;
  zyl_linked_list_init(&listener_list);
  zyl_linked_list_init(&listener_destroy_list);

  bool keep_going = true;
  while (keep_going) {
    // Clears an older error of this thread, so the code read after a failure belongs to this
    // lookup.
    zyl_reset_error();
    int err_code = 0;
    if (entry->resolution_config.impl(entry->allocator, entry->host_name, &address_list,
                                      entry->resolution_config.impl_data) != ZYL_OP_SUCCESS) {
      err_code = zyl_last_error();
    }
    if (err_code != 0) {
      ZYL_LOGF_WARN(ZYL_LS_IO_DNS, "static, resolving host %s failed, ec %d (%s)", zyl_string_c_str(entry->host_name),
                    err_code, zyl_error_debug_str(err_code));
    } else {
      ZYL_LOGF_DEBUG(ZYL_LS_IO_DNS, "static, resolving host %s successful, returned %d addresses",
                     zyl_string_c_str(entry->host_name), static_cast<int>(zyl_array_list_length(&address_list)));
    }
    // Taken after the lookup, so a slow lookup does not eat into the lifetime. With max_ttl 30 and
    // a clock at 100 s, the records expire at 130 s.
    const uint64_t new_expiry =
        ResolverNow(impl) + static_cast<uint64_t>(entry->resolution_config.max_ttl) * kNanosPerSecond;

    zyl_linked_list pending;
    zyl_linked_list_init(&pending);
    zyl_mutex_lock(&entry->entry_lock);
    if (err_code == 0) {
      UpdateAddressCache(entry, &address_list, new_expiry);
    }
    // Runs after a failed lookup as well, so old records still age out and failed ones can still
    // be promoted while DNS is down.
    ProcessRecords(entry, entry->aaaa_records, entry->failed_connection_aaaa_records);
    ProcessRecords(entry, entry->a_records, entry->failed_connection_a_records);
    // The callbacks are detached in the same locked section as the merge. A request queued after
    // this swap stays with the entry for a later round, or for DestroyHostEntry.
    zyl_linked_list_swap_contents(&pending, &entry->pending_resolution_callbacks);
    zyl_mutex_unlock(&entry->entry_lock);

    // Also drops what a failing lookup had added before its error, so the next round starts with
    // an empty list.
    ClearAddresses(&address_list);
    AnswerPending(entry, &pending, err_code);

    zyl_mutex_lock(&entry->entry_lock);
    ++entry->resolves_since_last_request;
    WaitOnePeriod(entry);
    zyl_mutex_unlock(&entry->entry_lock);

    zyl_mutex_lock(&impl->resolver_lock);
    for (zyl_linked_list_node* node = zyl_linked_list_begin(&listener_list);
         node != zyl_linked_list_end(&listener_list);) {
      // The successor is fetched first, because moving the node to the destroy list relinks the
      // same threaded_node.
      zyl_linked_list_node* next = zyl_linked_list_next(node);
      zyl_host_listener* listener = ZYL_CONTAINER_OF(node, zyl_host_listener, threaded_node);
      if (listener->flags & kListenerPendingDestroy) {
        zyl_linked_list_remove(node);
        zyl_linked_list_push_back(&listener_destroy_list, node);
      }
      node = next;
    }
    ListenerEntry* listener_entry = FindListenerEntry(impl, entry->host_name, false);
    if (listener_entry != nullptr) {
      // Popping from the back and pushing to the front keeps the order: shared A, B and private C
      // become A, B, C. The emptied listener entry then leaves the table, and the thread holds
      // these listeners privately until it destroys them or hands them back.
      while (!zyl_linked_list_empty(&listener_entry->listeners)) {
        zyl_host_listener* listener =
            ZYL_CONTAINER_OF(zyl_linked_list_pop_back(&listener_entry->listeners), zyl_host_listener, synced_node);
        listener->flags |= kListenerOwnedByThread;
        zyl_linked_list_push_front(&listener_list, &listener->threaded_node);
      }
      zyl_hash_table_remove(&impl->listener_entry_table, entry->host_name, nullptr, nullptr);
    }

    // Both locks are held from here until the swap below, so the decision to stop, the removal
    // from the host table and the return of the listeners appear as one step to code that takes
    // the resolver lock.
    zyl_mutex_lock(&entry->entry_lock);
    const uint64_t now = ResolverNow(impl);
    bool pinned = false;
    for (zyl_linked_list_node* node = zyl_linked_list_begin(&listener_list);
         node != zyl_linked_list_end(&listener_list); node = zyl_linked_list_next(node)) {
      if (ZYL_CONTAINER_OF(node, zyl_host_listener, threaded_node)->pin_host_entry) {
        pinned = true;
        break;
      }
    }
    // Both idle limits must be passed. With max_ttl 30 that means at least 31 lookups since the
    // last request and more than 30 s without one. One pinning listener is enough to prevent this,
    // but it does not hold back a shutdown that was already set on the entry.
    if (!pinned && entry->resolves_since_last_request > unsolicited_resolve_max &&
        entry->last_resolve_request_timestamp_ns + max_no_solicitation_interval < now) {
      entry->state = kEntryShuttingDown;
    }
    keep_going = entry->state == kEntryActive;

    if (!keep_going) {
      // After a purge the table may already hold a newer entry for this host.
      zyl_hash_element* element = nullptr;
      if (zyl_hash_table_find(&impl->host_entry_table, entry->host_name, &element) == ZYL_OP_SUCCESS &&
          element != nullptr && element->value == entry) {
        zyl_hash_table_remove(&impl->host_entry_table, entry->host_name, nullptr, nullptr);
      }
      size_t failed_moves = 0;
      while (!zyl_linked_list_empty(&listener_list)) {
        zyl_host_listener* listener =
            ZYL_CONTAINER_OF(zyl_linked_list_pop_front(&listener_list), zyl_host_listener, threaded_node);
        // The listener goes back to the shared table, where a later thread for the same host can
        // pick it up. The flag has to be cleared under the resolver lock, as this thread will no
        // longer look after it.
        listener->flags &= ~static_cast<uint32_t>(kListenerOwnedByThread);
        ListenerEntry* back = FindListenerEntry(impl, entry->host_name, true);
        if (back == nullptr) {
          // With no entry to go back to the listener would be lost to its
          // owner: it is destroyed below, so its shutdown callback still runs.
          ++failed_moves;
          zyl_linked_list_push_back(&listener_destroy_list, &listener->threaded_node);
          continue;
        }
        zyl_linked_list_push_back(&back->listeners, &listener->synced_node);
      }
      if (failed_moves > 0) {
        ZYL_LOGF_ERROR(ZYL_LS_IO_DNS, "static: could not move %llu listeners back to listener entry",
                       static_cast<unsigned long long>(failed_moves));
        ZYL_LOGF_ERROR(ZYL_LS_IO_DNS, "static: could not clean up all listeners from resolver thread.");
      }
    }
    // The private lists are empty at this point, so the swap hands the thread all collected
    // addresses and leaves the entry with empty lists, without allocating under the locks.
    zyl_array_list_swap_contents(&entry->new_addresses, &new_address_list);
    zyl_array_list_swap_contents(&entry->expired_addresses, &expired_address_list);
    zyl_mutex_unlock(&entry->entry_lock);
    zyl_mutex_unlock(&impl->resolver_lock);

    // Done after both locks are released, since destroying a listener runs its shutdown callback.
    while (!zyl_linked_list_empty(&listener_destroy_list)) {
      DestroyListener(ZYL_CONTAINER_OF(zyl_linked_list_pop_front(&listener_destroy_list), zyl_host_listener,
                                       threaded_node));
    }
    for (zyl_linked_list_node* node = zyl_linked_list_begin(&listener_list);
         node != zyl_linked_list_end(&listener_list); node = zyl_linked_list_next(node)) {
      zyl_host_listener* listener = ZYL_CONTAINER_OF(node, zyl_host_listener, threaded_node);
      // The arrays are shared by all listeners of the round and cleared after the loop, so a
      // callback must copy what it wants to keep and leave the contents alone.
      if (zyl_array_list_length(&new_address_list) > 0 && listener->resolved_address_callback != nullptr) {
        listener->resolved_address_callback(listener, &new_address_list, listener->user_data);
      }
      if (zyl_array_list_length(&expired_address_list) > 0 && listener->expired_address_callback != nullptr) {
        listener->expired_address_callback(listener, &expired_address_list, listener->user_data);
      }
    }
    ClearAddresses(&new_address_list);
    ClearAddresses(&expired_address_list);
  }

  ZYL_LOGF_DEBUG(ZYL_LS_IO_DNS,
                 "static: Either no requests have been made for an address for %s for the duration of the ttl, or "
                 "this thread is being forcibly shutdown. Killing thread.",
                 zyl_string_c_str(entry->host_name));
  // Cleaning up an array list frees its storage but not the strings of its elements, so a leftover
  // address would leak.
  ZYL_FATAL_ASSERT(zyl_array_list_length(&address_list) == 0);
  ZYL_FATAL_ASSERT(zyl_array_list_length(&new_address_list) == 0);
  ZYL_FATAL_ASSERT(zyl_array_list_length(&expired_address_list) == 0);
  zyl_array_list_clean_up(&address_list);
  zyl_array_list_clean_up(&new_address_list);
  zyl_array_list_clean_up(&expired_address_list);
  // The entry is destroyed from an exit callback and not here, because it contains the zyl_thread
  // object of the thread that is still running.
  zyl_thread_current_at_exit(EntryCompletion, entry);
}

}  // namespace zyl_dns

// Temporary and permanent server failures both become a query failure, so callers can't tell them
// apart by the result. Codes not listed, EAI_SYSTEM among them, become a system call failure.
int zyl_dns_translate_eai_error(int eai_error) {
  switch (eai_error) {
    case EAI_FAIL:
    case EAI_AGAIN:
      return ZYL_IO_DNS_QUERY_FAILED;
    case EAI_MEMORY:
      return ZYL_ERROR_OOM;
    case EAI_NONAME:
    case EAI_SERVICE:
      return ZYL_IO_DNS_INVALID_NAME;
    default:
      return ZYL_ERROR_SYS_CALL_FAILURE;
  }
}

// Blocks until getaddrinfo returns. Addresses are appended to the output list, which owns them
// from then on; on an error part-way, those already added stay there for the caller to clear.
int zyl_default_dns_resolve(struct zyl_allocator* allocator, const struct zyl_string* host_name,
                            struct zyl_array_list* output_addresses, void*) {
  const char* host = zyl_string_c_str(host_name);
  ZYL_LOGF_DEBUG(ZYL_LS_IO_DNS, "static: resolving host %s", host);
  addrinfo hints;
  memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_UNSPEC;
  // Naming one socket type keeps getaddrinfo from returning the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ALL | AI_V4MAPPED;
  addrinfo* result = nullptr;
  const int err = getaddrinfo(host, nullptr, &hints, &result);
  if (err != 0) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_DNS, "static: getaddrinfo failed with error_code %d", err);
    if (result != nullptr) {
      freeaddrinfo(result);
    }
    return zyl_raise_error(zyl_dns_translate_eai_error(err));
  }
  for (addrinfo* iter = result; iter != nullptr; iter = iter->ai_next) {
    // Room for the longest textual IPv6 address, 45 characters with an embedded IPv4 part, plus
    // the terminator.
    char address_buffer[46];
    memset(address_buffer, 0, sizeof(address_buffer));
    zyl_host_address address;
    // Zeroed so that a clean-up after a failed allocation finds null in the fields not yet filled.
    memset(&address, 0, sizeof(address));
    if (iter->ai_family == AF_INET6) {
      address.record_type = ZYL_ADDRESS_RECORD_TYPE_AAAA;
      inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(iter->ai_addr)->sin6_addr, address_buffer,
                sizeof(address_buffer));
    } else {
      address.record_type = ZYL_ADDRESS_RECORD_TYPE_A;
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(iter->ai_addr)->sin_addr, address_buffer,
                sizeof(address_buffer));
    }
    address.allocator = allocator;
    address.address = zyl_string_new_from_c_str(allocator, address_buffer);
    address.host = address.address != nullptr ? zyl_string_new_from_string(allocator, host_name) : nullptr;
    if (address.address == nullptr || address.host == nullptr) {
      zyl_host_address_clean_up(&address);
      freeaddrinfo(result);
      return ZYL_OP_ERR;
    }
    ZYL_LOGF_DEBUG(ZYL_LS_IO_DNS, "static: resolved record: %s", address_buffer);
    if (zyl_array_list_push_back(output_addresses, &address) != ZYL_OP_SUCCESS) {
      zyl_host_address_clean_up(&address);
      freeaddrinfo(result);
      return ZYL_OP_ERR;
    }
  }
  freeaddrinfo(result);
  return ZYL_OP_SUCCESS;
}
