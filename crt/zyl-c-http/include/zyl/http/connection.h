// Operations on an HTTP connection of either protocol, and the server side's
// per-connection configuration.
#pragma once

#include "zyl/http/request_response.h"

struct zyl_channel;

typedef void(zyl_http_on_incoming_request_fn)(struct zyl_http_connection* connection, void* user_data);
typedef void(zyl_http_on_server_connection_shutdown_fn)(struct zyl_http_connection* connection, int error_code,
                                                        void* connection_user_data);

struct zyl_http_server_connection_options {
  size_t self_size;
  void* connection_user_data;
  zyl_http_on_incoming_request_fn* on_incoming_request;  // required
  zyl_http_on_server_connection_shutdown_fn* on_shutdown;
};

void zyl_http_connection_close(struct zyl_http_connection* connection);
bool zyl_http_connection_is_open(const struct zyl_http_connection* connection);
bool zyl_http_connection_new_requests_allowed(const struct zyl_http_connection* connection);
bool zyl_http_connection_is_client(const struct zyl_http_connection* connection);
bool zyl_http_connection_is_server(const struct zyl_http_connection* connection);
enum zyl_http_version zyl_http_connection_get_version(const struct zyl_http_connection* connection);
struct zyl_channel* zyl_http_connection_get_channel(struct zyl_http_connection* connection);
// HTTP/2 only; elsewhere logged and refused with ZYL_ERROR_INVALID_STATE.
void zyl_http_connection_update_window(struct zyl_http_connection* connection, uint32_t increment_size);
// Odd ids from 1 on a client, even from 2 on a server; 0 with
// ZYL_ERROR_HTTP_STREAM_IDS_EXHAUSTED once they run out.
uint32_t zyl_http_connection_get_next_stream_id(struct zyl_http_connection* connection);
int zyl_http_connection_configure_server(struct zyl_http_connection* connection,
                                         const struct zyl_http_server_connection_options* options);

struct zyl_hash_table;

// ALPN map: owned protocol strings to zyl_http_version values.
int zyl_http_alpn_map_init(struct zyl_allocator* allocator, struct zyl_hash_table* map);
int zyl_http_alpn_map_init_copy(struct zyl_allocator* allocator, struct zyl_hash_table* dest,
                                struct zyl_hash_table* src);
