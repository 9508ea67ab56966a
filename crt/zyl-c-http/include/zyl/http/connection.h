// Operations on an HTTP connection of either protocol, and the server side's
// per-connection configuration.
#pragma once

#include "zyl/http/request_response.h"

// Declares what a program needs to open, serve and control HTTP connections. A client fills
// zyl_http_client_connection_options, calls zyl_http_client_connect and receives its connection
// later through on_setup; a server starts with zyl_http_server_new and gets a connection for each
// arrival through on_incoming_connection, where it must configure it. Both sides then share the
// zyl_http_connection functions, while the zyl_http2 functions are refused on HTTP/1.1. Results
// that take time come back through callbacks, which carry the caller's own user data pointer.
struct zyl_channel;
struct zyl_client_bootstrap;
struct zyl_server_bootstrap;
struct zyl_socket_options;
struct zyl_socket_endpoint;
struct zyl_tls_connection_options;
struct zyl_hash_table;
struct zyl_http1_connection_options;
struct zyl_http_proxy_options;
struct zyl_http_connection_monitoring_options;
struct zyl_http_server;

typedef void(zyl_http_on_incoming_request_fn)(struct zyl_http_connection* connection, void* user_data);
typedef void(zyl_http_on_server_connection_shutdown_fn)(struct zyl_http_connection* connection, int error_code,
                                                        void* connection_user_data);

// Passed to zyl_http_connection_configure_server from inside on_incoming_connection. The callbacks
// here belong to a single connection, unlike those in zyl_http_server_options, which serve the
// whole listener.
struct zyl_http_server_connection_options {
  size_t self_size;
  void* connection_user_data;
  zyl_http_on_incoming_request_fn* on_incoming_request;  // required
  zyl_http_on_server_connection_shutdown_fn* on_shutdown;
};

// Separate from giving up a reference: the connection is counted, and its holder still has to
// release it after closing.
void zyl_http_connection_close(struct zyl_http_connection* connection);
bool zyl_http_connection_is_open(const struct zyl_http_connection* connection);
// Not the same question as is_open: under HTTP/2 a connection that has seen a GOAWAY can stay open
// to finish its streams while taking no new ones.
bool zyl_http_connection_new_requests_allowed(const struct zyl_http_connection* connection);
// Exactly one of this and zyl_http_connection_is_server holds, because the base record has client
// data only on clients and server data only on servers.
bool zyl_http_connection_is_client(const struct zyl_http_connection* connection);
bool zyl_http_connection_is_server(const struct zyl_http_connection* connection);
enum zyl_http_version zyl_http_connection_get_version(const struct zyl_http_connection* connection);
struct zyl_channel* zyl_http_connection_get_channel(struct zyl_http_connection* connection);
// HTTP/2 only; elsewhere logged and refused with ZYL_ERROR_INVALID_STATE.
void zyl_http_connection_update_window(struct zyl_http_connection* connection, uint32_t increment_size);
// Odd ids from 1 on a client, even from 2 on a server; 0 with
// ZYL_ERROR_HTTP_STREAM_IDS_EXHAUSTED once they run out.
uint32_t zyl_http_connection_get_next_stream_id(struct zyl_http_connection* connection);
// Meant for server connections, to be called during on_incoming_connection; until then the
// connection has no handler for incoming requests.
int zyl_http_connection_configure_server(struct zyl_http_connection* connection,
                                         const struct zyl_http_server_connection_options* options);

// ALPN map: owned protocol strings to zyl_http_version values.
int zyl_http_alpn_map_init(struct zyl_allocator* allocator, struct zyl_hash_table* map);
// A map owns its protocol strings, so the copy needs strings of its own; sharing them would tie
// dest to the lifetime of src.
int zyl_http_alpn_map_init_copy(struct zyl_allocator* allocator, struct zyl_hash_table* dest,
                                struct zyl_hash_table* src);

// HTTP/2 settings and connection options, carried by the connect options.
enum zyl_http2_settings_id {
  // Shares its value with the first real setting, so a loop can start here and run while the id is
  // below ZYL_HTTP2_SETTINGS_END_RANGE.
  ZYL_HTTP2_SETTINGS_BEGIN_RANGE = 0x1,
  ZYL_HTTP2_SETTINGS_HEADER_TABLE_SIZE = 0x1,
  ZYL_HTTP2_SETTINGS_ENABLE_PUSH = 0x2,
  ZYL_HTTP2_SETTINGS_MAX_CONCURRENT_STREAMS = 0x3,
  ZYL_HTTP2_SETTINGS_INITIAL_WINDOW_SIZE = 0x4,
  ZYL_HTTP2_SETTINGS_MAX_FRAME_SIZE = 0x5,
  ZYL_HTTP2_SETTINGS_MAX_HEADER_LIST_SIZE = 0x6,
  // Takes the next value, 0x7, one past the last setting, so it is not an id itself. A new setting
  // has to go above it to stay in the range, and end minus begin gives the 6 ids.
  ZYL_HTTP2_SETTINGS_END_RANGE,
};

// The id decides which values are legal: HTTP/2 allows only 0 or 1 for ENABLE_PUSH, but 16384 to
// 16777215 for MAX_FRAME_SIZE.
struct zyl_http2_setting {
  enum zyl_http2_settings_id id;
  uint32_t value;
};

typedef void(zyl_http2_on_change_settings_complete_fn)(struct zyl_http_connection* http2_connection, int error_code,
                                                       void* user_data);
// The time is in nanoseconds, so 25 ms arrives as 25000000. It needs 64 bits, as 32 would overflow
// after about 4.3 seconds.
typedef void(zyl_http2_on_ping_complete_fn)(struct zyl_http_connection* http2_connection, uint64_t round_trip_time_ns,
                                            int error_code, void* user_data);
// last_stream_id is the highest stream the peer may have acted on. If it is 5, requests on streams
// 7 and up were not processed and can be sent again on another connection.
typedef void(zyl_http2_on_goaway_received_fn)(struct zyl_http_connection* http2_connection, uint32_t last_stream_id,
                                              uint32_t http2_error_code, struct zyl_byte_cursor debug_data,
                                              void* user_data);
typedef void(zyl_http2_on_remote_settings_change_fn)(struct zyl_http_connection* http2_connection,
                                                     const struct zyl_http2_setting* settings_array,
                                                     size_t num_settings, void* user_data);

// A zero-filled record is usable: no initial settings, no callbacks, and the default of 32 closed
// streams. That is also what a null http2_options amounts to.
struct zyl_http2_connection_options {
  const struct zyl_http2_setting* initial_settings_array;
  size_t num_initial_settings;
  zyl_http2_on_change_settings_complete_fn* on_initial_settings_completed;
  size_t max_closed_streams;  // 0: 32
  zyl_http2_on_goaway_received_fn* on_goaway_received;
  zyl_http2_on_remote_settings_change_fn* on_remote_settings_change;
};

// Proxy settings taken from the environment.
enum zyl_http_proxy_env_var_type {
  // Being 0, this is what a zero-filled zyl_proxy_env_var_settings selects, so the environment is
  // consulted only on request.
  ZYL_HPEV_DISABLE = 0,
  ZYL_HPEV_ENABLE = 1,
};

enum zyl_http_proxy_connection_type {
  // Also the zero value, so a record that leaves connection_type unset gets this one.
  ZYL_HPCT_HTTP_LEGACY = 0,
  ZYL_HPCT_HTTP_FORWARD = 1,
  ZYL_HPCT_HTTP_TUNNEL = 2,
};

struct zyl_proxy_env_var_settings {
  enum zyl_http_proxy_env_var_type env_var_type;
  enum zyl_http_proxy_connection_type connection_type;
  const struct zyl_tls_connection_options* tls_options;
};

typedef void(zyl_http_on_client_connection_setup_fn)(struct zyl_http_connection* connection, int error_code,
                                                     void* user_data);
typedef void(zyl_http_on_client_connection_shutdown_fn)(struct zyl_http_connection* connection, int error_code,
                                                        void* user_data);

// Both callbacks receive the same user_data. As on_shutdown follows only a successful set-up,
// state behind user_data is released in on_setup when that reports an error, and in on_shutdown
// otherwise.
struct zyl_http_client_connection_options {
  size_t self_size;  // non-zero: the caller initialised the record
  struct zyl_allocator* allocator;
  struct zyl_client_bootstrap* bootstrap;
  struct zyl_byte_cursor host_name;
  uint16_t port;
  const struct zyl_socket_options* socket_options;
  const struct zyl_tls_connection_options* tls_options;  // present: TLS
  // The proxy code clears these options before it calls zyl_http_client_connect_internal, which
  // keeps the proxy decision from being taken twice.
  const struct zyl_http_proxy_options* proxy_options;
  const struct zyl_proxy_env_var_settings* proxy_ev_settings;
  // To count as valid, the options need both a non-zero minimum throughput and a non-zero failure
  // interval.
  const struct zyl_http_connection_monitoring_options* monitoring_options;
  bool manual_window_management;
  size_t initial_window_size;
  void* user_data;
  // Called once: with the connection, or with null and the error.
  zyl_http_on_client_connection_setup_fn* on_setup;
  // Called once when a connection whose set-up succeeded shuts down.
  zyl_http_on_client_connection_shutdown_fn* on_shutdown;
  // Matters on cleartext, where nothing is negotiated; with TLS the ALPN result picks the version.
  bool prior_knowledge_http2;
  // When given, this map alone decides: a negotiated protocol it does not list fails with
  // ZYL_ERROR_HTTP_UNSUPPORTED_PROTOCOL. An empty protocol still means HTTP/1.1.
  struct zyl_hash_table* alpn_string_map;
  const struct zyl_http1_connection_options* http1_options;  // null: all zero
  const struct zyl_http2_connection_options* http2_options;  // null: all zero
};

// 0 once the attempt has started (the outcome comes through on_setup), -1
// with the error raised otherwise.
int zyl_http_client_connect(const struct zyl_http_client_connection_options* options);

// Channel opening, replaceable by tests.
struct zyl_socket_channel_bootstrap_options;
typedef int(zyl_http_new_socket_channel_fn)(struct zyl_socket_channel_bootstrap_options* options);
struct zyl_http_connection_system_vtable {
  zyl_http_new_socket_channel_fn* new_socket_channel;
};
// Null restores the runtime's default.
void zyl_http_connection_set_system_vtable(const struct zyl_http_connection_system_vtable* system_vtable);

// HTTP/2 only: elsewhere each logs, raises ZYL_ERROR_INVALID_STATE and
// returns -1.
int zyl_http2_connection_change_settings(struct zyl_http_connection* http2_connection,
                                         const struct zyl_http2_setting* settings_array, size_t num_settings,
                                         zyl_http2_on_change_settings_complete_fn* on_completed, void* user_data);
// An HTTP/2 PING carries exactly 8 bytes of opaque data, which limits what optional_opaque_data
// can hold.
int zyl_http2_connection_ping(struct zyl_http_connection* http2_connection,
                              const struct zyl_byte_cursor* optional_opaque_data,
                              zyl_http2_on_ping_complete_fn* on_completed, void* user_data);
// The table slot behind this returns nothing, so a 0 here does not tell that the peer received the
// frame.
int zyl_http2_connection_send_goaway(struct zyl_http_connection* http2_connection, uint32_t http2_error,
                                     bool allow_more_streams, const struct zyl_byte_cursor* optional_debug_data);
int zyl_http2_connection_get_sent_goaway(struct zyl_http_connection* http2_connection, uint32_t* out_http2_error,
                                         uint32_t* out_last_stream_id);
int zyl_http2_connection_get_received_goaway(struct zyl_http_connection* http2_connection,
                                             uint32_t* out_http2_error, uint32_t* out_last_stream_id);
// No element count is passed, so the caller alone answers for out_settings having enough room. The
// same goes for the remote settings below.
int zyl_http2_connection_get_local_settings(const struct zyl_http_connection* http2_connection,
                                            struct zyl_http2_setting* out_settings);
int zyl_http2_connection_get_remote_settings(const struct zyl_http_connection* http2_connection,
                                             struct zyl_http2_setting* out_settings);

// The HTTP/1.1 server.
typedef void(zyl_http_server_on_incoming_connection_fn)(struct zyl_http_server* server,
                                                        struct zyl_http_connection* connection, int error_code,
                                                        void* user_data);
// Gets no server pointer, because by then the server is gone; whatever the receiver needs must
// hang off user_data.
typedef void(zyl_http_server_on_destroy_fn)(void* user_data);

// server_user_data has to stay valid past zyl_http_server_release, until on_destroy_complete has
// run, since shutdown finishes only after the listener is gone.
struct zyl_http_server_options {
  size_t self_size;
  struct zyl_allocator* allocator;
  struct zyl_server_bootstrap* bootstrap;
  const struct zyl_socket_endpoint* endpoint;
  const struct zyl_socket_options* socket_options;
  const struct zyl_tls_connection_options* tls_options;
  size_t initial_window_size;
  void* server_user_data;
  // Required. The callback must call zyl_http_connection_configure_server on
  // the connection, which the caller then owns one reference of.
  zyl_http_server_on_incoming_connection_fn* on_incoming_connection;
  zyl_http_server_on_destroy_fn* on_destroy_complete;
  bool manual_window_management;
};

struct zyl_http_server* zyl_http_server_new(const struct zyl_http_server_options* options);
// Closes the live connections and destroys the listener; on_destroy_complete
// follows once it is gone.
void zyl_http_server_release(struct zyl_http_server* server);
