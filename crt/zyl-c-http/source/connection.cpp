// Reference counting of connections; the protocol connections implement the
// rest of the table.
#include "zyl/http/private/connection_impl.h"

#include <string.h>

#include "zyl/common/hash_table.h"
#include "zyl/common/string.h"
#include "zyl/http/connection_monitor.h"
#include "zyl/http/private/h1_connection.h"
#include "zyl/http/private/h2_connection.h"
#include "zyl/http/proxy.h"
#include "zyl/io/channel_bootstrap.h"
#include "zyl/io/tls_channel_handler.h"

namespace {

// Opens client connections and passes calls on a connection to its protocol's table. A connect
// call validates the options, copies what it needs into one heap record and starts a socket
// channel. The channel's setup callback then builds the HTTP handler and reports it through
// on_setup; the shutdown callback reports either a failed setup or the end of the connection, then
// frees the record. The protocol follows from the ALPN result under TLS, or from prior knowledge
// on cleartext. Other functions count references, hand out stream ids, or check the protocol
// before calling through the vtable.
zyl_http_connection_system_vtable s_default_system_vtable = {zyl_client_bootstrap_new_socket_channel};
// Shared by the whole process and read without a lock at the moment a channel is started, so a
// replacement table has to be in place before the connect and outlive its use.
const zyl_http_connection_system_vtable* s_system_vtable_ptr = &s_default_system_vtable;

// One connect attempt, from the request of the socket channel to its
// shutdown.
struct zyl_http_client_bootstrap {
  // Releases the record itself, and is also the allocator given to the connection and its monitor.
  zyl_allocator* alloc;
  bool is_using_tls;
  // Reaches the channel as enable_read_back_pressure and the connection as its manual window flag,
  // so both ends agree on who opens the window.
  bool stream_manual_window_management;
  bool prior_knowledge_http2;
  size_t initial_window_size;
  zyl_http_connection_monitoring_options monitoring_options;  // all zero when none were given
  // Passed to both callbacks and also stored as the connection's own user_data once set-up
  // succeeds.
  void* user_data;
  zyl_http_on_client_connection_setup_fn* on_setup;  // cleared once set-up was reported
  // May be null, since the connect call insists on on_setup alone; the shutdown callback tests it
  // before use.
  zyl_http_on_client_connection_shutdown_fn* on_shutdown;
  zyl_http_proxy_request_transform_fn* proxy_request_transform;
  zyl_http1_connection_options http1_options;
  zyl_http2_connection_options http2_options;  // its settings array points at the copy
  zyl_hash_table* alpn_string_map;             // the copy, or null
  // Null until the handler has been created. The record takes no reference of its own for this
  // pointer.
  zyl_http_connection* connection;
};

// The table header lives in the same allocation as the record, so its contents have to be cleaned
// up before that block is released.
void FreeClientBootstrap(zyl_http_client_bootstrap* bootstrap) {
  if (bootstrap->alpn_string_map != nullptr) {
    zyl_hash_table_clean_up(bootstrap->alpn_string_map);
  }
  zyl_mem_release(bootstrap->alloc, bootstrap);
}

// Runs when the connect attempt has an outcome. If there is no channel, no shutdown callback is
// relied on, so the failure is reported and the record freed here. Once a channel exists, each
// later failure just shuts it down and leaves both the report and the freeing to
// s_client_bootstrap_on_channel_shutdown.
void s_client_bootstrap_on_channel_setup(zyl_client_bootstrap*, int error_code, zyl_channel* channel, void* user_data) {
  auto* bootstrap = static_cast<zyl_http_client_bootstrap*>(user_data);
  // Exactly one of the two must hold: an error without a channel, or a channel without an error.
  // The comparisons give 0 or 1, so the exclusive or is false when both or neither apply.
  ZYL_FATAL_ASSERT((error_code != 0) ^ (channel != nullptr));
  if (error_code != 0) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "static: Client connection failed with error %d (%s).", error_code,
                   zyl_error_name(error_code));
    bootstrap->on_setup(nullptr, error_code, bootstrap->user_data);
    FreeClientBootstrap(bootstrap);
    return;
  }
  ZYL_LOGF_TRACE(ZYL_LS_HTTP_CONNECTION, "static: Socket connected, creating client connection object.");
  // The false argument selects the client side. The settings array and the ALPN map passed here
  // are the record's copies, because the caller's options may be gone by the time the socket
  // connects.
  bootstrap->connection = zyl_http_connection_new_channel_handler(
      bootstrap->alloc, channel, false, bootstrap->is_using_tls, bootstrap->stream_manual_window_management,
      bootstrap->prior_knowledge_http2, bootstrap->initial_window_size, bootstrap->alpn_string_map,
      &bootstrap->http1_options, &bootstrap->http2_options);
  if (bootstrap->connection == nullptr) {
    // Read before the logging and shutdown calls, which could replace the thread's last error.
    const int err = zyl_last_error();
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "static: Failed to create the client connection object, error %d (%s).",
                   err, zyl_error_name(err));
    // The shutdown callback reports the failure.
    zyl_channel_shutdown(channel, err);
    return;
  }
  // Options that were not supplied are left zeroed by the connect call and are expected to fail
  // this test, which skips the monitor.
  if (zyl_http_connection_monitoring_options_is_valid(&bootstrap->monitoring_options)) {
    zyl_crt_statistics_handler* monitor =
        zyl_crt_statistics_handler_new_http_connection_monitor(bootstrap->alloc, &bootstrap->monitoring_options);
    if (monitor == nullptr || zyl_channel_set_statistics_handler(channel, monitor)) {
      // Saved before the monitor is destroyed, so that the channel shuts down with the error that
      // caused it.
      const int err = zyl_last_error();
      if (monitor != nullptr) {
        // The channel did not accept the monitor, so it still belongs to this function.
        zyl_crt_statistics_handler_destroy(monitor);
      }
      // The shutdown callback reports the failure.
      zyl_channel_shutdown(channel, err);
      return;
    }
  }
  // The transform and user_data are filled in before on_setup runs, so the callback already sees a
  // complete connection.
  bootstrap->connection->proxy_request_transform = bootstrap->proxy_request_transform;
  bootstrap->connection->user_data = bootstrap->user_data;
  const zyl_byte_cursor version_text = zyl_http_version_to_str(bootstrap->connection->http_version);
  ZYL_LOGF_INFO(ZYL_LS_HTTP_CONNECTION, "id=%p: %.*s client connection established.",
                static_cast<void*>(bootstrap->connection), static_cast<int>(version_text.len),
                reinterpret_cast<const char*>(version_text.ptr));
  bootstrap->on_setup(bootstrap->connection, ZYL_ERROR_SUCCESS, bootstrap->user_data);
  // The null marks set-up as reported. From here on the shutdown callback calls on_shutdown;
  // without this line it would call on_setup a second time, with an error.
  bootstrap->on_setup = nullptr;
}

// Last use of the record. on_setup still being set means the channel died before a connection was
// reported, so the caller hears of a failed set-up and gets no on_shutdown for a connection it
// never received.
void s_client_bootstrap_on_channel_shutdown(zyl_client_bootstrap*, int error_code, zyl_channel*, void* user_data) {
  auto* bootstrap = static_cast<zyl_http_client_bootstrap*>(user_data);
  if (bootstrap->on_setup != nullptr) {
    // A channel can close without an error before set-up is done. A null connection paired with
    // code 0 would look contradictory to the receiver, so the code becomes ZYL_ERROR_UNKNOWN.
    if (error_code == 0) {
      error_code = ZYL_ERROR_UNKNOWN;
    }
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "static: Client setup failed with error %d (%s).", error_code,
                   zyl_error_name(error_code));
    bootstrap->on_setup(nullptr, error_code, bootstrap->user_data);
  } else if (bootstrap->on_shutdown != nullptr) {
    ZYL_LOGF_INFO(ZYL_LS_HTTP_CONNECTION, "%p: Client shutdown completed with error %d (%s).",
                  static_cast<void*>(bootstrap->connection), error_code, zyl_error_name(error_code));
    bootstrap->on_shutdown(bootstrap->connection, error_code, bootstrap->user_data);
  }
  FreeClientBootstrap(bootstrap);
}

// Logs the message and returns the result of raising the error, so that a check can reject its
// input in a single return statement.
int InvalidOptions(const char* message) {
  ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "%s", message);
  return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
}

// Under TLS the protocol is taken from ALPN, and zyl_http_connection_new_channel_handler looks at
// prior knowledge only without TLS. Asking for both is therefore refused instead of having the
// flag ignored.
int CheckPriorKnowledge(const zyl_http_client_connection_options* options) {
  if (options->prior_knowledge_http2 && options->tls_options != nullptr) {
    return InvalidOptions("static: HTTP/2 prior knowledge only works with cleartext TCP.");
  }
  return ZYL_OP_SUCCESS;
}

}  // namespace

// Replaces the function that starts socket channels; null puts the default back. The pointer is
// stored, not the table's contents.
void zyl_http_connection_set_system_vtable(const struct zyl_http_connection_system_vtable* system_vtable) {
  s_system_vtable_ptr = system_vtable != nullptr ? system_vtable : &s_default_system_vtable;
}

// Public entry: picks between the proxy path and a direct connect. Just the checks needed for that
// choice are made here, the rest in zyl_http_client_connect_internal.
int zyl_http_client_connect(const struct zyl_http_client_connection_options* options) {
  zyl_http_fatal_assert_library_initialized();
  if (options == nullptr) {
    return InvalidOptions("static: http connection options are null.");
  }
  if (CheckPriorKnowledge(options)) {
    return ZYL_OP_ERR;
  }
  // Environment settings count only when their type is ZYL_HPEV_ENABLE; a settings struct with
  // another type leads to a direct connect unless explicit proxy options are present.
  const bool proxy_from_env =
      options->proxy_ev_settings != nullptr && options->proxy_ev_settings->env_var_type == ZYL_HPEV_ENABLE;
  if (options->proxy_options != nullptr || proxy_from_env) {
    return zyl_http_client_connect_via_proxy(options);
  }
  // A direct connect has no proxy request to rewrite, hence the null transform.
  return zyl_http_client_connect_internal(options, nullptr);
}

// Validates the options, copies them into the bootstrap record and starts the channel. A failure
// return means that neither callback is expected to run; after success the outcome arrives through
// on_setup. The checks are repeated here because this function can be entered without
// zyl_http_client_connect.
int zyl_http_client_connect_internal(const struct zyl_http_client_connection_options* options,
                                     zyl_http_proxy_request_transform_fn* proxy_request_transform) {
  if (options == nullptr) {
    return InvalidOptions("static: http connection options are null.");
  }
  if (CheckPriorKnowledge(options)) {
    return ZYL_OP_ERR;
  }
  const zyl_http1_connection_options empty_http1 = {};
  const zyl_http2_connection_options empty_http2 = {};
  const zyl_http1_connection_options* http1 = options->http1_options != nullptr ? options->http1_options
                                                                                 : &empty_http1;
  const zyl_http2_connection_options* http2 = options->http2_options != nullptr ? options->http2_options
                                                                                 : &empty_http2;
  // A zero size shows that the caller did not initialize the struct, so its other fields cannot be
  // relied on.
  if (options->self_size == 0) {
    return InvalidOptions("static: Invalid connection options, self size not initialized");
  }
  if (options->allocator == nullptr) {
    return InvalidOptions("static: Invalid connection options, no allocator supplied");
  }
  if (options->host_name.len == 0) {
    return InvalidOptions("static: Invalid connection options, empty host name.");
  }
  if (options->socket_options == nullptr) {
    return InvalidOptions("static: Invalid connection options, socket options are null.");
  }
  if (options->on_setup == nullptr) {
    return InvalidOptions("static: Invalid connection options, setup callback is null");
  }
  // A count without an array would make the memcpy further down read from null.
  if (http2->num_initial_settings > 0 && http2->initial_settings_array == nullptr) {
    return InvalidOptions("static: Invalid connection options, h2 settings count is non-zero but settings array is null");
  }
  if (options->monitoring_options != nullptr &&
      !zyl_http_connection_monitoring_options_is_valid(options->monitoring_options)) {
    return InvalidOptions("static: Invalid connection options, invalid monitoring options");
  }
  // Proxy options must have been dealt with before this point; connecting directly while they are
  // set would bypass the proxy, so the process stops instead.
  ZYL_FATAL_ASSERT(options->proxy_options == nullptr);
  // Keeps the multiplication for settings_size from wrapping. With a setting of 8 bytes and a
  // 64-bit size_t, a count of 2^61 would wrap to a size of 0 while the copy still had that many
  // entries to account for.
  if (http2->num_initial_settings > SIZE_MAX / sizeof(zyl_http2_setting)) {
    return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
  }

  // A cursor is a pointer and a length without a promised terminator, while the channel options
  // take a C string, so a terminated copy is made.
  zyl_string* host_name = zyl_string_new_from_cursor(options->allocator, &options->host_name);
  if (host_name == nullptr) {
    return ZYL_OP_ERR;
  }
  zyl_http_client_bootstrap* bootstrap = nullptr;
  zyl_http2_setting* settings = nullptr;
  zyl_hash_table* alpn_map = nullptr;
  const size_t settings_size = http2->num_initial_settings * sizeof(zyl_http2_setting);
  // One allocation holds the record, the settings copy and the table header. Releasing bootstrap,
  // the first part, therefore gives back all three.
  if (zyl_mem_acquire_many(options->allocator, 3, &bootstrap, sizeof(zyl_http_client_bootstrap), &settings,
                           settings_size, &alpn_map, sizeof(zyl_hash_table)) == nullptr) {
    zyl_string_destroy(host_name);
    return ZYL_OP_ERR;
  }
  // Zeroing leaves connection, alpn_string_map and the monitoring options in the empty state that
  // the callbacks and FreeClientBootstrap test for.
  memset(bootstrap, 0, sizeof(*bootstrap));
  bootstrap->alloc = options->allocator;
  bootstrap->is_using_tls = options->tls_options != nullptr;
  bootstrap->stream_manual_window_management = options->manual_window_management;
  bootstrap->prior_knowledge_http2 = options->prior_knowledge_http2;
  bootstrap->initial_window_size = options->initial_window_size;
  bootstrap->user_data = options->user_data;
  bootstrap->on_setup = options->on_setup;
  bootstrap->on_shutdown = options->on_shutdown;
  bootstrap->proxy_request_transform = proxy_request_transform;
  if (options->monitoring_options != nullptr) {
    bootstrap->monitoring_options = *options->monitoring_options;
  }
  bootstrap->http1_options = *http1;
  bootstrap->http2_options = *http2;
  if (http2->num_initial_settings > 0) {
    memcpy(settings, http2->initial_settings_array, settings_size);
    // The struct copy above still points at the caller's array. Redirecting it to the copy matters
    // because the settings are read later, after the socket has connected.
    bootstrap->http2_options.initial_settings_array = settings;
  } else {
    bootstrap->http2_options.initial_settings_array = nullptr;
  }
  if (options->alpn_string_map != nullptr) {
    if (zyl_http_alpn_map_init_copy(options->allocator, alpn_map, options->alpn_string_map)) {
      // alpn_string_map is still null and the failed copy has cleaned up its own table, so only
      // the block and the host name are left to release. The error is raised again in case the
      // releases changed it.
      const int err = zyl_last_error();
      zyl_mem_release(options->allocator, bootstrap);
      zyl_string_destroy(host_name);
      return zyl_raise_error(err);
    }
    // Set only after the copy succeeded, because a non-null pointer tells FreeClientBootstrap that
    // there is a table to clean up.
    bootstrap->alpn_string_map = alpn_map;
  }

  ZYL_LOGF_TRACE(ZYL_LS_HTTP_CONNECTION, "static: attempting to initialize a new client channel to %s:%d",
                 zyl_string_c_str(host_name), static_cast<int>(options->port));
  zyl_socket_channel_bootstrap_options channel_options = {};
  channel_options.bootstrap = options->bootstrap;
  channel_options.host_name = zyl_string_c_str(host_name);
  channel_options.port = options->port;
  channel_options.socket_options = options->socket_options;
  channel_options.tls_options = options->tls_options;
  channel_options.setup_callback = s_client_bootstrap_on_channel_setup;
  channel_options.shutdown_callback = s_client_bootstrap_on_channel_shutdown;
  channel_options.enable_read_back_pressure = options->manual_window_management;
  // Hands the record to the two channel callbacks. Once the channel has started they own it, and
  // this function must not touch it again.
  channel_options.user_data = bootstrap;
  const int rc = s_system_vtable_ptr->new_socket_channel(&channel_options);
  // The host string lives just for the duration of the start call, so an implementation in the
  // system vtable that needs it later must copy it.
  zyl_string_destroy(host_name);
  if (rc) {
    const int err = zyl_last_error();
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION,
                   "static: Failed to initiate socket channel for new client connection, error %d (%s).", err,
                   zyl_error_name(err));
    // Freed here on the understanding that a start that fails runs neither callback. A replacement
    // new_socket_channel has to keep to that, or the record would be freed twice.
    FreeClientBootstrap(bootstrap);
    return zyl_raise_error(err);
  }
  return ZYL_OP_SUCCESS;
}

// Adds a reference for a caller that already has a valid one and returns the same pointer for
// convenience. Unlike release, it does not accept null.
struct zyl_http_connection* zyl_http_connection_acquire(struct zyl_http_connection* connection) {
  zyl_atomic_fetch_add(&connection->refcount, 1);
  return connection;
}

// Drops one reference and accepts null. The last one shuts down the channel and gives up the hold
// on it, so the connection must not be used after that.
void zyl_http_connection_release(struct zyl_http_connection* connection) {
  if (connection == nullptr) {
    return;
  }
  // The subtraction returns the value before it, so 1 means this call dropped the last reference.
  // Deciding on that value lets one thread alone see the final release.
  const size_t prev = zyl_atomic_fetch_sub(&connection->refcount, 1);
  // A previous value of 0 means one release too many; the unsigned count has already wrapped, so
  // carrying on would hide the error.
  ZYL_FATAL_ASSERT(prev != 0);
  if (prev == 1) {
    ZYL_LOGF_TRACE(ZYL_LS_HTTP_CONNECTION, "id=%p: Final connection refcount released, shut down if necessary.",
                   static_cast<void*>(connection));
    // The channel destroys the handler, and with it the connection.
    zyl_channel* channel = connection->channel_slot->channel;
    // The channel pointer was read into a local first, since the connection may no longer exist
    // once the hold is released.
    zyl_channel_shutdown(channel, ZYL_ERROR_SUCCESS);
    zyl_channel_release_hold(channel);
  } else {
    ZYL_LOGF_TRACE(ZYL_LS_HTTP_CONNECTION, "id=%p: Connection refcount released, %zu remaining.",
                   static_cast<void*>(connection), prev - 1);
  }
}

// Dispatches to the protocol's own close. It drops no reference, so zyl_http_connection_release is
// still due.
void zyl_http_connection_close(struct zyl_http_connection* connection) { connection->vtable->close(connection); }

bool zyl_http_connection_is_open(const struct zyl_http_connection* connection) {
  return connection->vtable->is_open(connection);
}

bool zyl_http_connection_new_requests_allowed(const struct zyl_http_connection* connection) {
  return connection->vtable->new_requests_allowed(connection);
}

// The role is told by which of client_data and server_data is set, not by a separate flag.
bool zyl_http_connection_is_client(const struct zyl_http_connection* connection) {
  return connection->client_data != nullptr;
}

bool zyl_http_connection_is_server(const struct zyl_http_connection* connection) {
  return connection->server_data != nullptr;
}

enum zyl_http_version zyl_http_connection_get_version(const struct zyl_http_connection* connection) {
  return connection->http_version;
}

struct zyl_channel* zyl_http_connection_get_channel(struct zyl_http_connection* connection) {
  return connection->channel_slot->channel;
}

// The function returns nothing, so a refused call shows up only in the log and in the thread's
// last error.
void zyl_http_connection_update_window(struct zyl_http_connection* connection, uint32_t increment_size) {
  // HTTP/1.1 has no connection-level window: refused like the other
  // HTTP/2-only calls rather than reaching the empty slot.
  if (connection->vtable->update_window == nullptr) {
    ZYL_LOGF_WARN(ZYL_LS_HTTP_CONNECTION,
                  "id=%p: HTTP/2 connection only function invoked on connection with other protocol, ignoring call.",
                  static_cast<void*>(connection));
    zyl_raise_error(ZYL_ERROR_INVALID_STATE);
    return;
  }
  connection->vtable->update_window(connection, increment_size);
}

// Returns the next id for a stream started on this side, or 0 with an error raised when none are
// left. There is no lock here, so callers have to keep two threads from asking at once.
uint32_t zyl_http_connection_get_next_stream_id(struct zyl_http_connection* connection) {
  const uint32_t next_id = connection->next_stream_id;
  // HTTP/2 stream ids have 31 bits. With the counter at 2147483647 that id is still handed out and
  // the counter moves to 2147483649; the next call finds it above INT32_MAX and fails, leaving the
  // counter unchanged.
  if (next_id > INT32_MAX) {
    ZYL_LOGF_INFO(ZYL_LS_HTTP_CONNECTION, "id=%p: All available stream ids are gone", static_cast<void*>(connection));
    zyl_raise_error(ZYL_ERROR_HTTP_STREAM_IDS_EXHAUSTED);
    return 0;
  }
  // A step of 2 keeps the parity, since in HTTP/2 clients use odd ids and servers even ones.
  connection->next_stream_id += 2;
  return next_id;
}

// Installs the request handler on a server connection and may succeed once per connection. Bad
// arguments raise ZYL_ERROR_INVALID_ARGUMENT; a client connection or a repeated call raises
// ZYL_ERROR_INVALID_STATE, with nothing changed in either case.
int zyl_http_connection_configure_server(struct zyl_http_connection* connection,
                                         const struct zyl_http_server_connection_options* options) {
  if (connection == nullptr || options == nullptr || options->on_incoming_request == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "id=%p: Invalid server configuration options.",
                   static_cast<void*>(connection));
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  if (connection->server_data == nullptr) {
    ZYL_LOGF_WARN(ZYL_LS_HTTP_CONNECTION, "id=%p: Server-only function invoked on client, ignoring call.",
                  static_cast<void*>(connection));
    return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
  }
  // A non-null on_incoming_request doubles as the mark of a configured connection, which is why
  // the options must supply one.
  if (connection->server_data->on_incoming_request != nullptr) {
    ZYL_LOGF_WARN(ZYL_LS_HTTP_CONNECTION, "id=%p: Connection is already configured, ignoring call.",
                  static_cast<void*>(connection));
    return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
  }
  connection->user_data = options->connection_user_data;
  connection->server_data->on_incoming_request = options->on_incoming_request;
  connection->server_data->on_shutdown = options->on_shutdown;
  return ZYL_OP_SUCCESS;
}

namespace {

// The map owns its key strings, so it needs this destructor for them.
void DestroyAlpnKey(void* key) { zyl_string_destroy(static_cast<zyl_string*>(key)); }

}  // namespace

// Prepares a table from protocol name to version. Values are version numbers stored directly in
// the pointer, which is why no destructor is given for them.
int zyl_http_alpn_map_init(struct zyl_allocator* allocator, struct zyl_hash_table* map) {
  if (zyl_hash_table_init(map, allocator, 5, zyl_hash_string, zyl_hash_callback_string_eq, DestroyAlpnKey, nullptr)) {
    const int err = zyl_last_error();
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "Failed to initialize ALPN map with error code %d (%s)", err,
                   zyl_error_name(err));
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

// Fills dest with its own copies of the keys, so src can go away afterwards. On failure dest has
// already been cleaned up, and the caller must not clean it up again.
int zyl_http_alpn_map_init_copy(struct zyl_allocator* allocator, struct zyl_hash_table* dest,
                                struct zyl_hash_table* src) {
  if (zyl_http_alpn_map_init(allocator, dest)) {
    return ZYL_OP_ERR;
  }
  for (zyl_hash_iter iter = zyl_hash_iter_begin(src); !zyl_hash_iter_done(&iter); zyl_hash_iter_next(&iter)) {
    zyl_string* key = zyl_string_new_from_string(allocator, static_cast<const zyl_string*>(iter.element.key));
    // A failed put leaves the new key outside the table, so it is destroyed separately, while
    // cleaning up dest takes care of the keys already stored.
    if (key == nullptr || zyl_hash_table_put(dest, key, iter.element.value, nullptr)) {
      const int err = zyl_last_error();
      zyl_string_destroy(key);
      zyl_hash_table_clean_up(dest);
      ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "Failed to copy ALPN map with error code %d (%s)", err,
                     zyl_error_name(err));
      // Raised again because the clean-up and logging before it could have replaced the original
      // error.
      return zyl_raise_error(err);
    }
  }
  return ZYL_OP_SUCCESS;
}

// Turns the negotiated protocol name into a version. Without a map just the two standard names
// count and other names fall back to HTTP/1.1; with a map, a name that is missing from it is an
// error. out_version is written only on success.
int zyl_http_connection_version_from_alpn(const struct zyl_hash_table* alpn_map, struct zyl_byte_cursor protocol,
                                          enum zyl_http_version* out_version) {
  const int len = static_cast<int>(protocol.len);
  const char* text = reinterpret_cast<const char*>(protocol.ptr);
  // An empty name means that nothing was negotiated, which yields HTTP/1.1 even when a map is
  // given.
  if (protocol.len == 0) {
    *out_version = ZYL_HTTP_VERSION_1_1;
    return ZYL_OP_SUCCESS;
  }
  if (alpn_map == nullptr) {
    if (zyl_array_eq_c_str(protocol.ptr, protocol.len, "h2")) {
      *out_version = ZYL_HTTP_VERSION_2;
    } else {
      if (!zyl_array_eq_c_str(protocol.ptr, protocol.len, "http/1.1")) {
        ZYL_LOGF_WARN(ZYL_LS_HTTP_CONNECTION, "static: Unrecognized ALPN protocol. Assuming HTTP/1.1");
        ZYL_LOGF_DEBUG(ZYL_LS_HTTP_CONNECTION, "static: Unrecognized ALPN protocol %.*s", len, text);
      }
      *out_version = ZYL_HTTP_VERSION_1_1;
    }
    return ZYL_OP_SUCCESS;
  }
  // The table hashes and compares string objects, so the cursor has to become one for the lookup.
  // No allocator is passed in, hence the default one.
  zyl_string* key = zyl_string_new_from_cursor(zyl_default_allocator(), &protocol);
  if (key == nullptr) {
    return ZYL_OP_ERR;
  }
  zyl_hash_element* element = nullptr;
  zyl_hash_table_find(alpn_map, key, &element);
  // The found element belongs to the table and not to the lookup key, so the key can be destroyed
  // before element is read.
  zyl_string_destroy(key);
  size_t version = ZYL_HTTP_VERSION_UNKNOWN;
  if (element != nullptr) {
    version = reinterpret_cast<size_t>(element->value);
    // The stored value comes from the caller's map and may be out of range. It is replaced by the
    // unknown version for the name lookup, while the check below still sees the value as stored.
    const zyl_byte_cursor version_text = zyl_http_version_to_str(static_cast<zyl_http_version>(
        version < ZYL_HTTP_VERSION_COUNT ? version : static_cast<size_t>(ZYL_HTTP_VERSION_UNKNOWN)));
    ZYL_LOGF_DEBUG(ZYL_LS_HTTP_CONNECTION, "static: Customized ALPN protocol %.*s used. %.*s client connection established.",
                   len, text, static_cast<int>(version_text.len), reinterpret_cast<const char*>(version_text.ptr));
  } else {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION,
                   "static: Customized ALPN protocol %.*s used. However the it's not found in the ALPN map provided.",
                   len, text);
  }
  // Rejects a name that was not found, which leaves the version unknown, together with mapped
  // versions that have no connection type here.
  if (version != ZYL_HTTP_VERSION_1_1 && version != ZYL_HTTP_VERSION_2) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "static: Unsupported version %.*s", len, text);
    return zyl_raise_error(ZYL_ERROR_HTTP_UNSUPPORTED_PROTOCOL);
  }
  *out_version = static_cast<zyl_http_version>(version);
  return ZYL_OP_SUCCESS;
}

// Builds the connection for a connected channel and installs it as the rightmost handler. It works
// in order: slot, protocol choice, connection object, handler, and finally the installed
// notification. Each failure after the slot was made removes the slot again and returns null with
// the error left for zyl_last_error; closing the channel is left to the caller.
struct zyl_http_connection* zyl_http_connection_new_channel_handler(
    struct zyl_allocator* alloc, struct zyl_channel* channel, bool is_server, bool is_using_tls,
    bool manual_window_management, bool prior_knowledge_http2, size_t initial_window_size,
    const struct zyl_hash_table* alpn_map, const struct zyl_http1_connection_options* http1_options,
    const struct zyl_http2_connection_options* http2_options) {
  zyl_channel_slot* slot = zyl_channel_slot_new(channel);
  if (slot == nullptr) {
    const int err = zyl_last_error();
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "static: Failed to create slot in channel %p, error %d (%s).",
                   static_cast<void*>(channel), err, zyl_error_name(err));
    return nullptr;
  }
  // A slot made in an empty channel is already its first and only one.
  if (zyl_channel_get_first_slot(channel) != slot && zyl_channel_slot_insert_end(channel, slot)) {
    const int err = zyl_last_error();
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "static: Failed to insert slot into channel %p, error %d (%s).",
                   static_cast<void*>(channel), err, zyl_error_name(err));
    zyl_channel_slot_remove(slot);
    return nullptr;
  }
  zyl_http_version version = ZYL_HTTP_VERSION_1_1;
  if (is_using_tls) {
    // The TLS handler has to sit directly to the left, so under TLS its slot must be in the
    // channel before this function is called.
    zyl_channel_handler* tls_handler = slot->adj_left != nullptr ? slot->adj_left->handler : nullptr;
    if (tls_handler == nullptr) {
      zyl_raise_error(ZYL_ERROR_INVALID_STATE);
      ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "static: Failed to find TLS handler in channel %p.",
                     static_cast<void*>(channel));
      zyl_channel_slot_remove(slot);
      return nullptr;
    }
    const zyl_byte_buf protocol = zyl_tls_handler_protocol(tls_handler);
    // Uses the caller's map if there is one, and otherwise the standard protocol names.
    if (zyl_http_connection_version_from_alpn(alpn_map, zyl_byte_cursor_from_buf(&protocol), &version)) {
      const int err = zyl_last_error();
      zyl_channel_slot_remove(slot);
      // Slot removal may change the last error, so the ALPN error is put back for the caller.
      zyl_raise_error(err);
      return nullptr;
    }
  } else if (prior_knowledge_http2) {
    // Reached on cleartext only, where there is no ALPN result. Without the flag the version stays
    // at the HTTP/1.1 default.
    version = ZYL_HTTP_VERSION_2;
  }
  const zyl_byte_cursor version_text = zyl_http_version_to_str(version);
  zyl_http_connection* connection = nullptr;
  if (version == ZYL_HTTP_VERSION_1_1) {
    connection = is_server ? zyl_http_connection_new_http1_1_server(alloc, manual_window_management,
                                                                    initial_window_size, http1_options)
                           : zyl_http_connection_new_http1_1_client(alloc, manual_window_management,
                                                                    initial_window_size, http1_options);
    if (connection != nullptr) {
      // The HTTP/1.1 constructors take no TLS argument, so the flag is set afterwards through the
      // concrete type; the HTTP/2 constructors receive it directly.
      reinterpret_cast<zyl_h1_connection*>(connection)->is_using_tls = is_using_tls;
    }
  } else {
    connection = is_server ? zyl_http_connection_new_http2_server(alloc, manual_window_management, http2_options,
                                                                  is_using_tls)
                           : zyl_http_connection_new_http2_client(alloc, manual_window_management, http2_options,
                                                                  is_using_tls);
  }
  if (connection == nullptr) {
    const int err = zyl_last_error();
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "static: Failed to create %.*s %s connection object, error %d (%s).",
                   static_cast<int>(version_text.len), reinterpret_cast<const char*>(version_text.ptr),
                   is_server ? "server" : "client", err, zyl_error_name(err));
    zyl_channel_slot_remove(slot);
    zyl_raise_error(err);
    return nullptr;
  }
  if (zyl_channel_slot_set_handler(slot, &connection->channel_handler)) {
    const int err = zyl_last_error();
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "static: Failed to set HTTP handler into slot on channel %p, error %d (%s).",
                   static_cast<void*>(channel), err, zyl_error_name(err));
    if (slot->handler == nullptr) {
      // If the slot did not take the handler, removing the slot would not destroy the connection,
      // so it is destroyed here. If the slot did take it, destroying it here as well would free it
      // twice.
      connection->channel_handler.vtable->destroy(&connection->channel_handler);
    }
    zyl_channel_slot_remove(slot);
    zyl_raise_error(err);
    return nullptr;
  }
  // Called last because it tells the connection which slot it lives in; before this the connection
  // has no working link to the channel.
  connection->vtable->on_channel_handler_installed(&connection->channel_handler, slot);
  return connection;
}

namespace {

// Guards the functions below, whose vtable slots are meant for HTTP/2. On another protocol it
// logs, raises ZYL_ERROR_INVALID_STATE and returns false, so the slot is not called.
bool IsHttp2(const zyl_http_connection* connection) {
  if (connection->http_version == ZYL_HTTP_VERSION_2) {
    return true;
  }
  ZYL_LOGF_WARN(ZYL_LS_HTTP_CONNECTION,
                "id=%p: HTTP/2 connection only function invoked on connection with other protocol, ignoring call.",
                static_cast<const void*>(connection));
  zyl_raise_error(ZYL_ERROR_INVALID_STATE);
  return false;
}

}  // namespace

// Passes the change on to the connection and returns its immediate result; completion is reported
// separately through on_completed.
int zyl_http2_connection_change_settings(struct zyl_http_connection* http2_connection,
                                         const struct zyl_http2_setting* settings_array, size_t num_settings,
                                         zyl_http2_on_change_settings_complete_fn* on_completed, void* user_data) {
  if (!IsHttp2(http2_connection)) {
    return ZYL_OP_ERR;
  }
  return http2_connection->vtable->change_settings(http2_connection, settings_array, num_settings, on_completed,
                                                   user_data);
}

int zyl_http2_connection_ping(struct zyl_http_connection* http2_connection,
                              const struct zyl_byte_cursor* optional_opaque_data,
                              zyl_http2_on_ping_complete_fn* on_completed, void* user_data) {
  if (!IsHttp2(http2_connection)) {
    return ZYL_OP_ERR;
  }
  return http2_connection->vtable->send_ping(http2_connection, optional_opaque_data, on_completed, user_data);
}

// The vtable entry returns no result, so success here means only that the request was passed on to
// an HTTP/2 connection.
int zyl_http2_connection_send_goaway(struct zyl_http_connection* http2_connection, uint32_t http2_error,
                                     bool allow_more_streams, const struct zyl_byte_cursor* optional_debug_data) {
  if (!IsHttp2(http2_connection)) {
    return ZYL_OP_ERR;
  }
  http2_connection->vtable->send_goaway(http2_connection, http2_error, allow_more_streams, optional_debug_data);
  return ZYL_OP_SUCCESS;
}

// The result comes from the connection itself, so an error can also arise on an HTTP/2 connection.
// The out values are meaningful only after success.
int zyl_http2_connection_get_sent_goaway(struct zyl_http_connection* http2_connection, uint32_t* out_http2_error,
                                         uint32_t* out_last_stream_id) {
  if (!IsHttp2(http2_connection)) {
    return ZYL_OP_ERR;
  }
  return http2_connection->vtable->get_sent_goaway(http2_connection, out_http2_error, out_last_stream_id);
}

int zyl_http2_connection_get_received_goaway(struct zyl_http_connection* http2_connection,
                                             uint32_t* out_http2_error, uint32_t* out_last_stream_id) {
  if (!IsHttp2(http2_connection)) {
    return ZYL_OP_ERR;
  }
  return http2_connection->vtable->get_received_goaway(http2_connection, out_http2_error, out_last_stream_id);
}

// out_settings is an array that the caller provides, and no length is passed along, so it must be
// large enough for whatever the connection writes.
int zyl_http2_connection_get_local_settings(const struct zyl_http_connection* http2_connection,
                                            struct zyl_http2_setting* out_settings) {
  if (!IsHttp2(http2_connection)) {
    return ZYL_OP_ERR;
  }
  http2_connection->vtable->get_local_settings(http2_connection, out_settings);
  return ZYL_OP_SUCCESS;
}

int zyl_http2_connection_get_remote_settings(const struct zyl_http_connection* http2_connection,
                                             struct zyl_http2_setting* out_settings) {
  if (!IsHttp2(http2_connection)) {
    return ZYL_OP_ERR;
  }
  http2_connection->vtable->get_remote_settings(http2_connection, out_settings);
  return ZYL_OP_SUCCESS;
}
