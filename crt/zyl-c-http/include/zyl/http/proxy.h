// HTTP proxies: settings, the owned configuration, connections through a
// forwarding or tunnelling proxy, and raw channels through a tunnel.
#pragma once

#include "zyl/common/byte_buf.h"
#include "zyl/http/connection.h"
#include "zyl/io/channel_bootstrap.h"

struct zyl_http_proxy_strategy;
struct zyl_http_connection_manager_options;
struct zyl_channel_slot;

enum zyl_http_proxy_authentication_type {
  ZYL_HPAT_NONE = 0,
  ZYL_HPAT_BASIC = 1,
};

// The caller's settings; borrowed, never kept.
struct zyl_http_proxy_options {
  enum zyl_http_proxy_connection_type connection_type;
  struct zyl_byte_cursor host;
  uint16_t port;
  const struct zyl_tls_connection_options* tls_options;  // to the proxy itself
  struct zyl_http_proxy_strategy* proxy_strategy;        // optional
  enum zyl_http_proxy_authentication_type auth_type;     // used only without a strategy
  struct zyl_byte_cursor auth_username;
  struct zyl_byte_cursor auth_password;
};

// The owned copy of the settings; its strategy is never null.
struct zyl_http_proxy_config {
  struct zyl_allocator* allocator;
  enum zyl_http_proxy_connection_type connection_type;
  struct zyl_byte_buf host;
  uint16_t port;
  struct zyl_tls_connection_options* tls_options;
  struct zyl_http_proxy_strategy* proxy_strategy;
};

struct zyl_http_proxy_config* zyl_http_proxy_config_new_from_connection_options(
    struct zyl_allocator* allocator, const struct zyl_http_client_connection_options* options);
struct zyl_http_proxy_config* zyl_http_proxy_config_new_from_manager_options(
    struct zyl_allocator* allocator, const struct zyl_http_connection_manager_options* options);
struct zyl_http_proxy_config* zyl_http_proxy_config_new_from_proxy_options(
    struct zyl_allocator* allocator, const struct zyl_http_proxy_options* options);
struct zyl_http_proxy_config* zyl_http_proxy_config_new_tunneling_from_proxy_options(
    struct zyl_allocator* allocator, const struct zyl_http_proxy_options* options);
struct zyl_http_proxy_config* zyl_http_proxy_config_new_clone(struct zyl_allocator* allocator,
                                                              const struct zyl_http_proxy_config* config);
void zyl_http_proxy_config_destroy(struct zyl_http_proxy_config* config);
// Fills options that point into the config.
void zyl_http_proxy_options_init_from_config(struct zyl_http_proxy_options* options,
                                             const struct zyl_http_proxy_config* config);

// 0 once the attempt has started (on_setup follows), -1 with the error raised.
int zyl_http_client_connect_via_proxy(const struct zyl_http_client_connection_options* options);
int zyl_http_options_validate_proxy_configuration(const struct zyl_http_client_connection_options* options);
// Sets the request path to the absolute URI of the origin; user_data is the
// attempt's zyl_http_proxy_user_data.
int zyl_http_rewrite_uri_for_proxy_request(struct zyl_http_message* request, void* user_data);
// A raw channel to the origin through a tunnel, with TLS to the origin.
struct zyl_socket_channel_bootstrap_options;
int zyl_http_proxy_new_socket_channel(struct zyl_socket_channel_bootstrap_options* channel_options,
                                      const struct zyl_http_proxy_options* proxy_options);

typedef int(zyl_http_proxy_setup_client_tls_fn)(struct zyl_channel_slot* right_of_slot,
                                                struct zyl_tls_connection_options* tls_options);
struct zyl_http_proxy_system_vtable {
  zyl_http_proxy_setup_client_tls_fn* setup_client_tls;
};
// Null restores the default.
void zyl_http_proxy_system_set_vtable(const struct zyl_http_proxy_system_vtable* system_vtable);

// One connection attempt through a proxy.
struct zyl_http_proxy_user_data;
struct zyl_http_proxy_user_data* zyl_http_proxy_user_data_new(
    struct zyl_allocator* allocator, const struct zyl_http_client_connection_options* options,
    zyl_client_bootstrap_on_channel_event_fn* on_channel_setup,
    zyl_client_bootstrap_on_channel_event_fn* on_channel_shutdown);
struct zyl_http_proxy_user_data* zyl_http_proxy_user_data_new_reset_clone(struct zyl_allocator* allocator,
                                                                          struct zyl_http_proxy_user_data* old);
void zyl_http_proxy_user_data_destroy(struct zyl_http_proxy_user_data* user_data);
