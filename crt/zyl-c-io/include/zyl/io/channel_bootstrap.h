// Client and server bootstraps: from a host and port to ready socket
// channels (resolution, one connection attempt per address with the first
// success winning, socket, TLS and ALPN handlers), with set-up and shut-down
// reported once each.
#pragma once

#include "zyl/common/ref_count.h"
#include "zyl/io/host_resolver.h"
#include "zyl/io/socket.h"
#include "zyl/io/tls_channel_handler.h"

// Declares reference-counted bootstraps that hold what many connections share, and option structs
// that hold what belongs to one connection or listener. A client bootstrap pairs an event-loop
// group with a host resolver, and zyl_client_bootstrap_new_socket_channel starts one connection
// from its options. A server bootstrap has no resolver; it opens a listener, whose accepted
// channels arrive through incoming_callback. Results come through callbacks, and one user_data
// pointer serves all callbacks of an options struct, so it must stay valid until the last of them
// has run.
struct zyl_client_bootstrap;
struct zyl_server_bootstrap;

typedef void(zyl_client_bootstrap_shutdown_complete_fn)(void* user_data);
// Creation, set-up and shut-down share this signature, so the option field a function is stored in
// decides its role. Check error_code before using channel.
typedef void(zyl_client_bootstrap_on_channel_event_fn)(struct zyl_client_bootstrap* bootstrap, int error_code,
                                                       struct zyl_channel* channel, void* user_data);
typedef void(zyl_server_bootstrap_on_accept_channel_setup_fn)(struct zyl_server_bootstrap* bootstrap,
                                                              int error_code, struct zyl_channel* channel,
                                                              void* user_data);
typedef void(zyl_server_bootstrap_on_accept_channel_shutdown_fn)(struct zyl_server_bootstrap* bootstrap,
                                                                 int error_code, struct zyl_channel* channel,
                                                                 void* user_data);
typedef void(zyl_server_bootstrap_on_server_listener_destroy_fn)(struct zyl_server_bootstrap* bootstrap,
                                                                 void* user_data);
// An alias of the TLS handler's callback type, so one function fits both places without a cast.
typedef zyl_tls_on_protocol_negotiated zyl_channel_on_protocol_negotiated_fn;

struct zyl_client_bootstrap {
  struct zyl_allocator* allocator;
  struct zyl_event_loop_group* event_loop_group;
  struct zyl_host_resolver* host_resolver;
  // Held by value, while the options pass a pointer, so the caller's struct need not live on. What
  // impl_data points to is still shared and must.
  struct zyl_host_resolution_config host_resolver_config;
  zyl_channel_on_protocol_negotiated_fn* on_protocol_negotiated;
  struct zyl_ref_count ref_count;
  zyl_client_bootstrap_shutdown_complete_fn* on_shutdown_complete;
  void* user_data;
};

struct zyl_client_bootstrap_options {
  struct zyl_event_loop_group* event_loop_group;
  struct zyl_host_resolver* host_resolver;
  const struct zyl_host_resolution_config* host_resolution_config;  // null: the defaults
  zyl_client_bootstrap_shutdown_complete_fn* on_shutdown_complete;
  void* user_data;
};

struct zyl_socket_channel_bootstrap_options {
  struct zyl_client_bootstrap* bootstrap;
  const char* host_name;
  uint16_t port;
  const struct zyl_socket_options* socket_options;
  const struct zyl_tls_connection_options* tls_options;  // null: plain TCP
  zyl_client_bootstrap_on_channel_event_fn* creation_callback;
  zyl_client_bootstrap_on_channel_event_fn* setup_callback;
  zyl_client_bootstrap_on_channel_event_fn* shutdown_callback;
  bool enable_read_back_pressure;
  void* user_data;
};

// Has no shutdown callback or user_data, unlike the client bootstrap, so releasing it gives no
// notice of when it is gone.
struct zyl_server_bootstrap {
  struct zyl_allocator* allocator;
  struct zyl_event_loop_group* event_loop_group;
  zyl_channel_on_protocol_negotiated_fn* on_protocol_negotiated;
  struct zyl_ref_count ref_count;
};

struct zyl_server_socket_channel_bootstrap_options {
  struct zyl_server_bootstrap* bootstrap;
  const char* host_name;
  uint16_t port;
  const struct zyl_socket_options* socket_options;
  const struct zyl_tls_connection_options* tls_options;  // null: plain TCP
  zyl_server_bootstrap_on_accept_channel_setup_fn* incoming_callback;
  zyl_server_bootstrap_on_accept_channel_shutdown_fn* shutdown_callback;
  // Tied to the listener rather than to the bootstrap, and carries no error code. Keep user_data
  // alive until it has run.
  zyl_server_bootstrap_on_server_listener_destroy_fn* destroy_callback;
  bool enable_read_back_pressure;
  void* user_data;
};

struct zyl_client_bootstrap* zyl_client_bootstrap_new(struct zyl_allocator* allocator,
                                                      const struct zyl_client_bootstrap_options* options);
// Pair each acquire with one zyl_client_bootstrap_release; the reference from
// zyl_client_bootstrap_new needs a release of its own.
struct zyl_client_bootstrap* zyl_client_bootstrap_acquire(struct zyl_client_bootstrap* bootstrap);
void zyl_client_bootstrap_release(struct zyl_client_bootstrap* bootstrap);
// The callback is stored in a plain, non-atomic field, so set it before starting connections whose
// threads may read it.
int zyl_client_bootstrap_set_alpn_callback(struct zyl_client_bootstrap* bootstrap,
                                           zyl_channel_on_protocol_negotiated_fn* on_protocol_negotiated);
// The return value covers only the start of the attempt. Whether the connection came up is told
// later by the error code given to setup_callback.
int zyl_client_bootstrap_new_socket_channel(struct zyl_socket_channel_bootstrap_options* options);

struct zyl_server_bootstrap* zyl_server_bootstrap_new(struct zyl_allocator* allocator,
                                                      struct zyl_event_loop_group* el_group);
struct zyl_server_bootstrap* zyl_server_bootstrap_acquire(struct zyl_server_bootstrap* bootstrap);
void zyl_server_bootstrap_release(struct zyl_server_bootstrap* bootstrap);
int zyl_server_bootstrap_set_alpn_callback(struct zyl_server_bootstrap* bootstrap,
                                           zyl_channel_on_protocol_negotiated_fn* on_protocol_negotiated);
struct zyl_socket* zyl_server_bootstrap_new_socket_listener(
    const struct zyl_server_socket_channel_bootstrap_options* bootstrap_options);
// Pass the bootstrap that opened the listener. The end of the listener is reported by
// destroy_callback, so a return from here is not yet the time to free its user_data.
void zyl_server_bootstrap_destroy_socket_listener(struct zyl_server_bootstrap* bootstrap,
                                                  struct zyl_socket* listener);
