// A pool of HTTP client connections to one endpoint.
#pragma once

#include "zyl/http/connection.h"

struct zyl_http_connection_manager;
struct zyl_http_connection_monitoring_options;
struct zyl_http_proxy_options;

typedef void(zyl_http_connection_manager_on_connection_setup_fn)(struct zyl_http_connection* connection,
                                                                 int error_code, void* user_data);
typedef void(zyl_http_connection_manager_shutdown_complete_fn)(void* user_data);

struct zyl_http_connection_manager_options {
  struct zyl_client_bootstrap* bootstrap;
  size_t initial_window_size;
  const struct zyl_socket_options* socket_options;       // required
  const struct zyl_tls_connection_options* tls_connection_options;
  const struct zyl_http_connection_monitoring_options* monitoring_options;
  struct zyl_byte_cursor host;
  uint16_t port;
  const struct zyl_http_proxy_options* proxy_options;
  const struct zyl_proxy_env_var_settings* proxy_ev_settings;
  size_t max_connections;  // required, non-zero
  void* shutdown_complete_user_data;
  zyl_http_connection_manager_shutdown_complete_fn* shutdown_complete_callback;
  bool enable_read_back_pressure;
  uint64_t max_connection_idle_in_milliseconds;  // 0: idle connections are never culled
};

// The operations the manager calls outside itself, replaceable by tests.
typedef int(zyl_http_connection_manager_create_connection_fn)(
    const struct zyl_http_client_connection_options* options);
typedef void(zyl_http_connection_manager_close_connection_fn)(struct zyl_http_connection* connection);
typedef void(zyl_http_connection_release_connection_fn)(struct zyl_http_connection* connection);
typedef bool(zyl_http_connection_is_connection_available_fn)(const struct zyl_http_connection* connection);
typedef int(zyl_http_connection_manager_get_monotonic_time_fn)(uint64_t* nanos);
typedef bool(zyl_http_connection_manager_is_callers_thread_fn)(struct zyl_channel* channel);
typedef struct zyl_channel*(zyl_http_connection_manager_connection_get_channel_fn)(
    struct zyl_http_connection* connection);

struct zyl_http_connection_manager_system_vtable {
  zyl_http_connection_manager_create_connection_fn* create_connection;
  zyl_http_connection_manager_close_connection_fn* close_connection;
  zyl_http_connection_release_connection_fn* release_connection;
  zyl_http_connection_is_connection_available_fn* is_connection_available;
  zyl_http_connection_manager_get_monotonic_time_fn* get_monotonic_time;
  zyl_http_connection_manager_is_callers_thread_fn* is_callers_thread;
  zyl_http_connection_manager_connection_get_channel_fn* connection_get_channel;
};

// The first four slots are required.
bool zyl_http_connection_manager_system_vtable_is_valid(
    const struct zyl_http_connection_manager_system_vtable* table);
// Tests only: the table is asserted valid and replaces the manager's.
void zyl_http_connection_manager_set_system_vtable(struct zyl_http_connection_manager* manager,
                                                   const struct zyl_http_connection_manager_system_vtable* table);
const struct zyl_http_connection_manager_system_vtable* zyl_http_connection_manager_default_system_vtable(void);

struct zyl_http_connection_manager* zyl_http_connection_manager_new(
    struct zyl_allocator* allocator, const struct zyl_http_connection_manager_options* options);
void zyl_http_connection_manager_acquire(struct zyl_http_connection_manager* manager);
// At zero the shutdown starts; shutdown_complete_callback follows once every
// connection is back and closed.
void zyl_http_connection_manager_release(struct zyl_http_connection_manager* manager);
// The callback runs exactly once: with a connection and 0, or with null and
// an error; possibly before this returns.
void zyl_http_connection_manager_acquire_connection(struct zyl_http_connection_manager* manager,
                                                    zyl_http_connection_manager_on_connection_setup_fn* callback,
                                                    void* user_data);
// 0, or -1 with ZYL_ERROR_HTTP_CONNECTION_MANAGER_VENDED_CONNECTION_UNDERFLOW.
int zyl_http_connection_manager_release_connection(struct zyl_http_connection_manager* manager,
                                                   struct zyl_http_connection* connection);
