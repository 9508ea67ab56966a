// Host resolution: the resolver interface, and the default resolver that
// keeps one thread and four LRU address caches per host name, answers from
// the caches in round-robin order and tells listeners about address changes.
#pragma once

#include "zyl/common/array_list.h"
#include "zyl/common/byte_buf.h"
#include "zyl/common/ref_count.h"
#include "zyl/common/string.h"
#include "zyl/io/event_loop.h"

enum zyl_address_record_type {
  ZYL_ADDRESS_RECORD_TYPE_A = 0,
  ZYL_ADDRESS_RECORD_TYPE_AAAA = 1,
};

enum zyl_get_host_address_flags {
  ZYL_GET_HOST_ADDRESS_COUNT_RECORD_TYPE_A = 0x00000001,
  ZYL_GET_HOST_ADDRESS_COUNT_RECORD_TYPE_AAAA = 0x00000002,
};

struct zyl_host_address {
  struct zyl_allocator* allocator;
  const struct zyl_string* host;
  const struct zyl_string* address;
  enum zyl_address_record_type record_type;
  uint64_t expiry;  // resolver clock nanoseconds
  size_t use_count;
  size_t connection_failure_count;
  uint8_t weight;
};

struct zyl_host_resolver;
struct zyl_host_listener;
struct zyl_host_listener_options;

// The address list belongs to the caller of the callback: copy what you keep.
typedef void(zyl_on_host_resolved_result_fn)(struct zyl_host_resolver* resolver, const struct zyl_string* host_name,
                                             int err_code, const struct zyl_array_list* host_addresses,
                                             void* user_data);
// Fills output_addresses (of zyl_host_address) for host_name.
typedef int(zyl_resolve_host_implementation_fn)(struct zyl_allocator* allocator, const struct zyl_string* host_name,
                                                struct zyl_array_list* output_addresses, void* user_data);

struct zyl_host_resolution_config {
  zyl_resolve_host_implementation_fn* impl;
  size_t max_ttl;  // seconds; also the capacity of each address cache
  void* impl_data;
};

struct zyl_host_resolver_vtable {
  void (*destroy)(struct zyl_host_resolver* resolver);
  int (*resolve_host)(struct zyl_host_resolver* resolver, const struct zyl_string* host,
                      zyl_on_host_resolved_result_fn* res, struct zyl_host_resolution_config* config,
                      void* user_data);
  int (*record_connection_failure)(struct zyl_host_resolver* resolver, struct zyl_host_address* address);
  int (*purge_cache)(struct zyl_host_resolver* resolver);
  size_t (*get_host_address_count)(struct zyl_host_resolver* resolver, const struct zyl_string* host_name,
                                   uint32_t flags);
  struct zyl_host_listener* (*add_host_listener)(struct zyl_host_resolver* resolver,
                                                 const struct zyl_host_listener_options* options);  // may be null
  int (*remove_host_listener)(struct zyl_host_resolver* resolver, struct zyl_host_listener* listener);  // may be null
};

struct zyl_host_resolver {
  struct zyl_allocator* allocator;
  void* impl;
  struct zyl_host_resolver_vtable* vtable;
  struct zyl_ref_count ref_count;
  struct zyl_shutdown_callback_options shutdown_options;
};

typedef int(zyl_host_resolver_clock_fn)(uint64_t* current_time);

struct zyl_host_resolver_default_options {
  size_t max_entries;  // initial size of the tables, not a limit
  struct zyl_event_loop_group* el_group;
  const struct zyl_shutdown_callback_options* shutdown_options;  // may be null
  zyl_host_resolver_clock_fn* system_clock_override_fn;          // may be null
};

typedef void(zyl_host_listener_resolved_address_fn)(struct zyl_host_listener* listener,
                                                    const struct zyl_array_list* new_address_list, void* user_data);
typedef void(zyl_host_listener_expired_address_fn)(struct zyl_host_listener* listener,
                                                   const struct zyl_array_list* expired_address_list,
                                                   void* user_data);
typedef void(zyl_host_listener_shutdown_fn)(void* user_data);

struct zyl_host_listener_options {
  struct zyl_byte_cursor host_name;
  zyl_host_listener_resolved_address_fn* resolved_address_callback;
  zyl_host_listener_expired_address_fn* expired_address_callback;
  zyl_host_listener_shutdown_fn* shutdown_callback;
  void* user_data;
  bool pin_host_entry;
};

int zyl_host_address_copy(const struct zyl_host_address* from, struct zyl_host_address* to);
void zyl_host_address_move(struct zyl_host_address* from, struct zyl_host_address* to);
void zyl_host_address_clean_up(struct zyl_host_address* address);

struct zyl_host_resolver* zyl_host_resolver_new_default(struct zyl_allocator* allocator,
                                                        const struct zyl_host_resolver_default_options* options);
struct zyl_host_resolver* zyl_host_resolver_acquire(struct zyl_host_resolver* resolver);
void zyl_host_resolver_release(struct zyl_host_resolver* resolver);
int zyl_host_resolver_resolve_host(struct zyl_host_resolver* resolver, const struct zyl_string* host_name,
                                   zyl_on_host_resolved_result_fn* res, struct zyl_host_resolution_config* config,
                                   void* user_data);
int zyl_host_resolver_record_connection_failure(struct zyl_host_resolver* resolver, struct zyl_host_address* address);
int zyl_host_resolver_purge_cache(struct zyl_host_resolver* resolver);
size_t zyl_host_resolver_get_host_address_count(struct zyl_host_resolver* resolver, const struct zyl_string* host_name,
                                                uint32_t flags);
struct zyl_host_listener* zyl_host_resolver_add_host_listener(struct zyl_host_resolver* resolver,
                                                              const struct zyl_host_listener_options* options);
int zyl_host_resolver_remove_host_listener(struct zyl_host_resolver* resolver, struct zyl_host_listener* listener);

// The system's getaddrinfo, IPv4 and IPv6, in its order.
int zyl_default_dns_resolve(struct zyl_allocator* allocator, const struct zyl_string* host_name,
                            struct zyl_array_list* output_addresses, void* user_data);
// The runtime error for a getaddrinfo result code.
int zyl_dns_translate_eai_error(int eai_error);

// Tests only: the resolve period of a host's entry of a default resolver, in
// nanoseconds; the host's thread takes it up at once. -1 for an unknown host.
int zyl_host_resolver_set_resolve_period_for_testing(struct zyl_host_resolver* resolver,
                                                     const struct zyl_string* host_name, int64_t period_ns);
