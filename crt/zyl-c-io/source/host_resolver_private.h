// The default host resolver's records, shared by the resolver object and its
// per-host threads. Locks: resolver lock first, entry lock second.
#pragma once

#include "zyl/common/cache.h"
#include "zyl/common/hash_table.h"
#include "zyl/common/linked_list.h"
#include "zyl/common/mutex.h"
#include "zyl/common/thread.h"
#include "zyl/io/host_resolver.h"

namespace zyl_dns {

enum ResolverState { kResolverActive = 0, kResolverShuttingDown = 1 };
enum EntryState { kEntryActive = 0, kEntryShuttingDown = 1 };

const uint64_t kNanosPerSecond = 1000000000ULL;

struct HostEntry;

struct zyl_host_address_cache_entry {
  zyl_host_address address;
  HostEntry* entry;
};

struct DefaultHostResolver {
  zyl_allocator* allocator;
  zyl_mutex resolver_lock;
  zyl_hash_table host_entry_table;      // host name -> HostEntry
  zyl_hash_table listener_entry_table;  // host name -> ListenerEntry
  int state;
  size_t pending_host_entry_completions;
  zyl_host_resolver_clock_fn* system_clock;
};

struct PendingCallback {
  zyl_on_host_resolved_result_fn* callback;
  void* user_data;
  zyl_linked_list_node node;
};

struct HostEntry {
  zyl_allocator* allocator;
  zyl_host_resolver* resolver;
  zyl_thread resolver_thread;
  const zyl_string* host_name;
  int64_t resolve_frequency_ns;
  zyl_host_resolution_config resolution_config;
  zyl_mutex entry_lock;
  zyl_condition_variable entry_signal;
  zyl_cache* aaaa_records;
  zyl_cache* a_records;
  zyl_cache* failed_connection_aaaa_records;
  zyl_cache* failed_connection_a_records;
  zyl_linked_list pending_resolution_callbacks;
  uint32_t resolves_since_last_request;
  uint64_t last_resolve_request_timestamp_ns;
  int state;
  zyl_array_list new_addresses;
  zyl_array_list expired_addresses;
};

struct ListenerEntry {
  DefaultHostResolver* resolver;
  zyl_linked_list listeners;
};

enum ListenerFlags {
  kListenerOwnedByThread = 1 << 0,
  kListenerPendingDestroy = 1 << 1,
};

}  // namespace zyl_dns

struct zyl_host_listener {
  struct zyl_host_resolver* resolver;  // a reference is held
  const struct zyl_string* host_name;
  zyl_host_listener_resolved_address_fn* resolved_address_callback;
  zyl_host_listener_expired_address_fn* expired_address_callback;
  zyl_host_listener_shutdown_fn* shutdown_callback;
  void* user_data;
  struct zyl_linked_list_node synced_node;  // in its listener entry; resolver lock
  uint32_t flags;                           // resolver lock
  struct zyl_linked_list_node threaded_node;  // in the host thread's private lists
  bool pin_host_entry;
};

namespace zyl_dns {

uint64_t ResolverNow(DefaultHostResolver* resolver);
// Cleans up every address of a list of zyl_host_address and empties it.
void ClearAddresses(zyl_array_list* list);
// Under the resolver lock; null when absent and not created (or on failure).
ListenerEntry* FindListenerEntry(DefaultHostResolver* resolver, const zyl_string* host_name, bool create);
void DestroyListener(zyl_host_listener* listener);
// Copies the least recently used good AAAA and then A address into out (each
// becomes most recently used). Under the entry lock. caller names the resolver
// in the log lines of a synchronous answer (null: the host's thread).
void VendAddresses(HostEntry* entry, zyl_array_list* out, const zyl_host_resolver* caller);
// Frees an entry that left the host table; remaining callbacks get error_code unless it is 0.
void DestroyHostEntry(HostEntry* entry, int pending_error_code);
// The resolver's final clean-up: tables, lock, memory, then the shutdown callback.
void CleanUpResolver(zyl_host_resolver* resolver);
// The thread function of a host entry.
void ResolverThread(void* arg);

}  // namespace zyl_dns

int zyl_host_address_cache_entry_copy(const zyl_dns::zyl_host_address_cache_entry* from,
                                      zyl_dns::zyl_host_address_cache_entry* to);
