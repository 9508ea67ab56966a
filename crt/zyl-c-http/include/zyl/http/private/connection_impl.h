// The connection base record and its operations table; the HTTP/1.1 and
// HTTP/2 connection records begin with it. The table's first nine slots are
// the channel-handler operations, so the connection's handler and the
// connection share one table.
#pragma once

#include "zyl/http/connection.h"
#include "zyl/http/request_response.h"
#include "zyl/io/channel.h"

struct zyl_http_connection;

typedef int(zyl_http_proxy_request_transform_fn)(struct zyl_http_message* request, void* user_data);

struct zyl_http_connection_vtable {
  struct zyl_channel_handler_vtable channel_handler_vtable;
  void (*on_channel_handler_installed)(struct zyl_channel_handler* handler, struct zyl_channel_slot* slot);
  struct zyl_http_stream* (*make_request)(struct zyl_http_connection* client_connection,
                                          const struct zyl_http_make_request_options* options);
  struct zyl_http_stream* (*new_server_request_handler_stream)(const struct zyl_http_request_handler_options* options);
  int (*stream_send_response)(struct zyl_http_stream* stream, struct zyl_http_message* response);
  void (*close)(struct zyl_http_connection* connection);
  bool (*is_open)(const struct zyl_http_connection* connection);
  bool (*new_requests_allowed)(const struct zyl_http_connection* connection);
  // HTTP/2 only; empty on HTTP/1.1.
  void (*update_window)(struct zyl_http_connection* connection, uint32_t increment_size);
  int (*change_settings)(struct zyl_http_connection* http2_connection, const struct zyl_http2_setting* settings_array,
                         size_t num_settings, zyl_http2_on_change_settings_complete_fn* on_completed,
                         void* user_data);
  int (*send_ping)(struct zyl_http_connection* http2_connection, const struct zyl_byte_cursor* optional_opaque_data,
                   zyl_http2_on_ping_complete_fn* on_completed, void* user_data);
  void (*send_goaway)(struct zyl_http_connection* http2_connection, uint32_t http2_error, bool allow_more_streams,
                      const struct zyl_byte_cursor* optional_debug_data);
  int (*get_sent_goaway)(struct zyl_http_connection* http2_connection, uint32_t* out_http2_error,
                         uint32_t* out_last_stream_id);
  int (*get_received_goaway)(struct zyl_http_connection* http2_connection, uint32_t* out_http2_error,
                             uint32_t* out_last_stream_id);
  void (*get_local_settings)(const struct zyl_http_connection* http2_connection,
                             struct zyl_http2_setting* out_settings);
  void (*get_remote_settings)(const struct zyl_http_connection* http2_connection,
                              struct zyl_http2_setting* out_settings);
};

struct zyl_http_connection_server_data {
  zyl_http_on_incoming_request_fn* on_incoming_request;
  zyl_http_on_server_connection_shutdown_fn* on_shutdown;
};

struct zyl_http_connection {
  const struct zyl_http_connection_vtable* vtable;
  struct zyl_channel_handler channel_handler;
  struct zyl_channel_slot* channel_slot;
  struct zyl_allocator* alloc;
  enum zyl_http_version http_version;
  zyl_http_proxy_request_transform_fn* proxy_request_transform;
  void* user_data;
  struct zyl_atomic_var refcount;  // starts at 1
  uint32_t next_stream_id;         // 1 on a client, 2 on a server
  union {
    struct zyl_http_connection_server_data server;
  } client_or_server_data;
  void* client_data;                                    // non-null exactly on client connections
  struct zyl_http_connection_server_data* server_data;  // non-null exactly on server connections
  bool stream_manual_window_management;
};

// Dropping the last reference shuts the channel down and releases the hold
// that the handler took when it was installed; the channel then destroys the
// handler and with it the connection.
struct zyl_http_connection* zyl_http_connection_acquire(struct zyl_http_connection* connection);
void zyl_http_connection_release(struct zyl_http_connection* connection);

struct zyl_hash_table;
struct zyl_http1_connection_options;

// The version a negotiated ALPN protocol selects; an empty protocol is
// HTTP/1.1. Raises ZYL_ERROR_HTTP_UNSUPPORTED_PROTOCOL for a protocol that a
// given map does not list or maps to neither version.
int zyl_http_connection_version_from_alpn(const struct zyl_hash_table* alpn_map, struct zyl_byte_cursor protocol,
                                          enum zyl_http_version* out_version);

// Installs a new connection in a new slot at the end of the channel (on the
// channel's thread), its version from the TLS handler's ALPN result (through
// the map when one is given) or, on cleartext, from prior knowledge. HTTP/2
// is refused with ZYL_ERROR_HTTP_UNSUPPORTED_PROTOCOL until it is built.
struct zyl_http_connection* zyl_http_connection_new_channel_handler(
    struct zyl_allocator* alloc, struct zyl_channel* channel, bool is_server, bool is_using_tls,
    bool manual_window_management, bool prior_knowledge_http2, size_t initial_window_size,
    const struct zyl_hash_table* alpn_map, const struct zyl_http1_connection_options* http1_options,
    const struct zyl_http2_connection_options* http2_options);

// Connects without the proxy decision; the proxy code calls it with its
// transform, after clearing the proxy options.
int zyl_http_client_connect_internal(const struct zyl_http_client_connection_options* options,
                                     zyl_http_proxy_request_transform_fn* proxy_request_transform);
