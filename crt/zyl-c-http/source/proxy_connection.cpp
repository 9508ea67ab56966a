// Connections through HTTP proxies: the owned configuration, forwarding,
// tunnelling with CONNECT (and its 407 retries), the proxy taken from the
// environment, and raw channels through a tunnel.
#include "zyl/http/proxy.h"

#include <stdio.h>
#include <string.h>

#include "zyl/common/logging.h"
#include "zyl/common/string.h"
#include "zyl/common/system_info.h"
#include "zyl/common/uri.h"
#include "zyl/http/connection_manager.h"
#include "zyl/http/private/connection_impl.h"
#include "zyl/http/private/h1_connection.h"
#include "zyl/http/proxy_strategy.h"
#include "zyl/io/socket.h"
#include "zyl/io/tls_channel_handler.h"

namespace {

// Connects clients through an HTTP proxy, either by forwarding requests with absolute URIs or by
// opening a CONNECT tunnel. zyl_http_client_connect_via_proxy() takes the proxy from the options
// or the environment, and ConnectByType() picks the way. Each attempt is carried by one
// zyl_http_proxy_user_data, which stands in for the user's callbacks and data on the connection to
// the proxy. A tunnel moves through connect, CONNECT, optional TLS to the origin and success, and
// its failures meet in FailAttempt(). The record lives until the connection's shutdown handler, or
// an earlier failure, destroys it.
zyl_http_proxy_system_vtable s_default_proxy_vtable = {zyl_channel_setup_client_tls};
// Set through zyl_http_proxy_system_set_vtable() to replace the call that starts origin TLS. The
// pointer is kept, not the contents, so a replacement must outlive its use.
const zyl_http_proxy_system_vtable* s_proxy_vtable = &s_default_proxy_vtable;

// OnTunnelShutdown() reads the state to choose between the user's shutdown callback (kSuccess) and
// the setup callback with an error (the other states).
enum zyl_proxy_bootstrap_state { kSocketConnect = 1, kHttpConnect, kTlsNegotiation, kSuccess, kFailure };

// The "%.*s" log format wants an int length and a char pointer, because cursors carry a length and
// need not end in a zero byte.
int Len(zyl_byte_cursor c) { return static_cast<int>(c.len); }
const char* Ptr(zyl_byte_cursor c) { return reinterpret_cast<const char*>(c.ptr); }

}  // namespace

// The record of one attempt to connect through a proxy. It keeps copies of the user's options,
// because the attempt goes on after the connect call has returned, and a 407 may need them again
// for a second connection. The user's callback pointers double as markers: each is set to null
// once it has been called, so that it cannot be called twice.
struct zyl_http_proxy_user_data {
  zyl_allocator* allocator;
  zyl_proxy_bootstrap_state state;
  int error_code;
  // Stays at -1 until the response to CONNECT has brought a status.
  int connect_status_code;
  // The connection to the proxy itself. With a tunnel the record owns it and releases it; with
  // forwarding it is the very connection the user was given.
  zyl_http_connection* proxy_connection;
  // What the user sees: for a tunnel, a second connection object on the same channel as
  // proxy_connection; for forwarding, the same object. It stays null when a raw channel was asked
  // for.
  zyl_http_connection* final_connection;
  zyl_http_message* connect_request;
  zyl_http_stream* connect_stream;
  // Decides what goes into requests to the proxy and whether a 407 is worth another try. A retry
  // on a new connection shares it with the old attempt, so what it learned from the challenge is
  // kept.
  zyl_http_proxy_negotiator* proxy_negotiator;
  zyl_string* original_host;
  uint16_t original_port;
  void* original_user_data;
  zyl_tls_connection_options* original_tls_options;
  zyl_client_bootstrap* original_bootstrap;
  zyl_socket_options original_socket_options;
  bool original_manual_window_management;
  size_t original_initial_window_size;
  zyl_http1_connection_options original_http1_options;
  zyl_http_on_client_connection_setup_fn* original_http_on_setup;
  zyl_http_on_client_connection_shutdown_fn* original_http_on_shutdown;
  zyl_client_bootstrap_on_channel_event_fn* original_channel_on_setup;
  zyl_client_bootstrap_on_channel_event_fn* original_channel_on_shutdown;
  zyl_http_proxy_config* proxy_config;
};

namespace {

// ---- configuration ----

zyl_http_proxy_connection_type EffectiveType(zyl_http_proxy_connection_type type, bool tls_to_origin) {
  // Legacy means that the choice follows from the origin: with TLS the proxy cannot read the
  // requests, so a tunnel is needed; plain HTTP is forwarded. Other types pass through unchanged.
  if (type == ZYL_HPCT_HTTP_LEGACY) {
    return tls_to_origin ? ZYL_HPCT_HTTP_TUNNEL : ZYL_HPCT_HTTP_FORWARD;
  }
  return type;
}

// Builds a config that owns its contents: the host and TLS options are copied and the strategy is
// acquired, so the caller's options may go away afterwards. Returns null on failure with nothing
// left allocated. `type` must be resolved already, as it selects the default strategy.
zyl_http_proxy_config* NewConfig(zyl_allocator* allocator, const zyl_http_proxy_options* options,
                                 zyl_http_proxy_connection_type type) {
  auto* config = static_cast<zyl_http_proxy_config*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_http_proxy_config)));
  if (config == nullptr) {
    return nullptr;
  }
  config->allocator = allocator;
  config->connection_type = type;
  config->port = options->port;
  if (zyl_byte_buf_init_copy_from_cursor(&config->host, allocator, options->host)) {
    // Nothing but the struct itself exists yet, so it is released directly; later failures go
    // through zyl_http_proxy_config_destroy().
    zyl_mem_release(allocator, config);
    return nullptr;
  }
  bool ok = true;
  if (options->tls_options != nullptr) {
    config->tls_options =
        static_cast<zyl_tls_connection_options*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_tls_connection_options)));
    ok = config->tls_options != nullptr && zyl_tls_connection_options_copy(config->tls_options, options->tls_options) ==
                                               ZYL_OP_SUCCESS;
    // The copy failed, so the struct is released and the pointer cleared. Otherwise the destroy
    // call below would clean up options that were never filled in.
    if (!ok && config->tls_options != nullptr) {
      zyl_mem_release(allocator, config->tls_options);
      config->tls_options = nullptr;
    }
  }
  if (ok) {
    // An explicit strategy wins over the basic-auth fields. Without either, an identity strategy
    // that suits the type is used, so the code that follows can rely on a strategy being there.
    if (options->proxy_strategy != nullptr) {
      config->proxy_strategy = zyl_http_proxy_strategy_acquire(options->proxy_strategy);
    } else if (options->auth_type == ZYL_HPAT_BASIC) {
      zyl_http_proxy_strategy_basic_auth_options basic = {type, options->auth_username, options->auth_password};
      config->proxy_strategy = zyl_http_proxy_strategy_new_basic_auth(allocator, &basic);
    } else if (type == ZYL_HPCT_HTTP_TUNNEL) {
      config->proxy_strategy = zyl_http_proxy_strategy_new_tunneling_one_time_identity(allocator);
    } else {
      config->proxy_strategy = zyl_http_proxy_strategy_new_forwarding_identity(allocator);
    }
    ok = config->proxy_strategy != nullptr;
  }
  if (!ok) {
    zyl_http_proxy_config_destroy(config);
    return nullptr;
  }
  return config;
}

}  // namespace

// Needs options->proxy_options to be set. The presence of TLS options for the origin settles what
// a legacy type becomes.
struct zyl_http_proxy_config* zyl_http_proxy_config_new_from_connection_options(
    struct zyl_allocator* allocator, const struct zyl_http_client_connection_options* options) {
  return NewConfig(allocator, options->proxy_options,
                   EffectiveType(options->proxy_options->connection_type, options->tls_options != nullptr));
}

struct zyl_http_proxy_config* zyl_http_proxy_config_new_from_manager_options(
    struct zyl_allocator* allocator, const struct zyl_http_connection_manager_options* options) {
  return NewConfig(allocator, options->proxy_options,
                   EffectiveType(options->proxy_options->connection_type, options->tls_connection_options != nullptr));
}

struct zyl_http_proxy_config* zyl_http_proxy_config_new_from_proxy_options(
    struct zyl_allocator* allocator, const struct zyl_http_proxy_options* options) {
  // Legacy can be resolved only by knowing whether the origin uses TLS, and the proxy options
  // alone do not tell.
  if (options->connection_type == ZYL_HPCT_HTTP_LEGACY) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_PROXY_NEGOTIATION, "LEGACY type is not supported to create proxy config");
    return nullptr;
  }
  return NewConfig(allocator, options, options->connection_type);
}

// Ignores the connection type in the options and always makes a tunnel config, for callers that
// know they need one.
struct zyl_http_proxy_config* zyl_http_proxy_config_new_tunneling_from_proxy_options(
    struct zyl_allocator* allocator, const struct zyl_http_proxy_options* options) {
  return NewConfig(allocator, options, ZYL_HPCT_HTTP_TUNNEL);
}

// Goes by way of temporary options that borrow from `config`. NewConfig() then copies host and TLS
// options again, but the clone shares the strategy object with the original.
struct zyl_http_proxy_config* zyl_http_proxy_config_new_clone(struct zyl_allocator* allocator,
                                                              const struct zyl_http_proxy_config* config) {
  zyl_http_proxy_options options;
  zyl_http_proxy_options_init_from_config(&options, config);
  return NewConfig(allocator, &options, config->connection_type);
}

// Accepts null and half-built configs: NewConfig() calls it when the TLS copy or the strategy
// failed, so tls_options is tested first.
void zyl_http_proxy_config_destroy(struct zyl_http_proxy_config* config) {
  if (config == nullptr) {
    return;
  }
  zyl_byte_buf_clean_up(&config->host);
  if (config->tls_options != nullptr) {
    zyl_tls_connection_options_clean_up(config->tls_options);
    zyl_mem_release(config->allocator, config->tls_options);
  }
  zyl_http_proxy_strategy_release(config->proxy_strategy);
  zyl_mem_release(config->allocator, config);
}

// The options only borrow: the host, TLS options and strategy still belong to `config`, which must
// outlive them. No auth fields are set, since the strategy already stands for the authentication.
void zyl_http_proxy_options_init_from_config(struct zyl_http_proxy_options* options,
                                             const struct zyl_http_proxy_config* config) {
  memset(options, 0, sizeof(*options));
  options->connection_type = config->connection_type;
  options->host = zyl_byte_cursor_from_buf(&config->host);
  options->port = config->port;
  options->tls_options = config->tls_options;
  options->proxy_strategy = config->proxy_strategy;
}

// Null restores the default. The setting is global and applies to the tunnels that start origin
// TLS after it.
void zyl_http_proxy_system_set_vtable(const struct zyl_http_proxy_system_vtable* system_vtable) {
  s_proxy_vtable = system_vtable != nullptr ? system_vtable : &s_default_proxy_vtable;
}

// ---- the attempt's user data ----

namespace {

// Logs the last error and returns null, so the two constructors can end a failure with a single
// return.
zyl_http_proxy_user_data* UserDataFailed() {
  const int err = zyl_last_error();
  ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "(STATIC) Proxy connection failed to create user data with error %d(%s)",
                 err, zyl_error_name(err));
  return nullptr;
}

void OnOriginTlsResult(zyl_channel_handler* handler, zyl_channel_slot* slot, int error_code, void* user_data);

// Copies the origin TLS options into the record, their callback pointed at it.
bool CopyOriginTls(zyl_http_proxy_user_data* data, const zyl_tls_connection_options* from) {
  // No TLS to the origin counts as success; original_tls_options then stays null, which
  // OnConnectSucceeded() takes as the sign to skip negotiation.
  if (from == nullptr) {
    return true;
  }
  data->original_tls_options = static_cast<zyl_tls_connection_options*>(
      zyl_mem_calloc(data->allocator, 1, sizeof(zyl_tls_connection_options)));
  if (data->original_tls_options == nullptr) {
    return false;
  }
  if (zyl_tls_connection_options_copy(data->original_tls_options, from)) {
    zyl_mem_release(data->allocator, data->original_tls_options);
    // Cleared so that zyl_http_proxy_user_data_destroy() does not clean up and free the same block
    // again.
    data->original_tls_options = nullptr;
    return false;
  }
  data->original_tls_options->user_data = data;
  return true;
}

}  // namespace

struct zyl_http_proxy_user_data* zyl_http_proxy_user_data_new(
    struct zyl_allocator* allocator, const struct zyl_http_client_connection_options* options,
    zyl_client_bootstrap_on_channel_event_fn* on_channel_setup,
    zyl_client_bootstrap_on_channel_event_fn* on_channel_shutdown) {
  // A client connection's on-shutdown is optional, so an HTTP user may give
  // on-setup alone: the shutdown handlers call only what is set.
  ZYL_FATAL_ASSERT((options->on_setup != nullptr) != (on_channel_setup != nullptr));
  // Together with the check above, this leaves two kinds of caller: an HTTP user with on_setup, or
  // a raw channel user with both channel callbacks.
  ZYL_FATAL_ASSERT((on_channel_setup != nullptr) == (on_channel_shutdown != nullptr));
  ZYL_FATAL_ASSERT(on_channel_setup == nullptr || options->on_shutdown == nullptr);
  // Zeroed memory matters here: the destroy function is used on partly filled records and tells by
  // null which members were never set.
  auto* data = static_cast<zyl_http_proxy_user_data*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_http_proxy_user_data)));
  if (data == nullptr) {
    return UserDataFailed();
  }
  data->allocator = allocator;
  data->state = kSocketConnect;
  data->connect_status_code = -1;
  // Takes a reference of its own, since callbacks pass the bootstrap on long after this call;
  // destroy gives it back.
  data->original_bootstrap = zyl_client_bootstrap_acquire(options->bootstrap);
  // Copied by value, so the user's struct need not live until a retry uses the settings again.
  // options->socket_options must not be null.
  data->original_socket_options = *options->socket_options;
  data->original_manual_window_management = options->manual_window_management;
  data->original_initial_window_size = options->initial_window_size;
  if (options->http1_options != nullptr) {
    data->original_http1_options = *options->http1_options;
  }
  data->original_user_data = options->user_data;
  data->original_http_on_setup = options->on_setup;
  data->original_http_on_shutdown = options->on_shutdown;
  data->original_channel_on_setup = on_channel_setup;
  data->original_channel_on_shutdown = on_channel_shutdown;
  data->original_port = options->port;
  data->original_host = zyl_string_new_from_cursor(allocator, &options->host_name);
  data->proxy_config = zyl_http_proxy_config_new_from_connection_options(allocator, options);
  // Checked together after the assignments; destroy then frees whichever of them succeeded.
  // CopyOriginTls() is tried last and only if the other two are there.
  if (data->original_host == nullptr || data->proxy_config == nullptr || !CopyOriginTls(data, options->tls_options)) {
    zyl_http_proxy_user_data_destroy(data);
    return UserDataFailed();
  }
  // Made from the config's own strategy reference, which also covers the default strategies that
  // NewConfig() picks.
  data->proxy_negotiator = zyl_http_proxy_strategy_create_negotiator(data->proxy_config->proxy_strategy, allocator);
  if (data->proxy_negotiator == nullptr) {
    zyl_http_proxy_user_data_destroy(data);
    return UserDataFailed();
  }
  return data;
}

// Makes a fresh record for a second connection after a 407. The user's callbacks and settings are
// carried over, while state, status, error, stream and connections start again from nothing. Old
// and new record both hold the callbacks for a moment, so the caller must silence one of them.
struct zyl_http_proxy_user_data* zyl_http_proxy_user_data_new_reset_clone(struct zyl_allocator* allocator,
                                                                          struct zyl_http_proxy_user_data* old) {
  auto* data = static_cast<zyl_http_proxy_user_data*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_http_proxy_user_data)));
  if (data == nullptr) {
    return UserDataFailed();
  }
  data->allocator = allocator;
  data->state = kSocketConnect;
  data->connect_status_code = -1;
  data->original_bootstrap = zyl_client_bootstrap_acquire(old->original_bootstrap);
  data->original_socket_options = old->original_socket_options;
  data->original_manual_window_management = old->original_manual_window_management;
  data->original_initial_window_size = old->original_initial_window_size;
  data->original_http1_options = old->original_http1_options;
  data->original_user_data = old->original_user_data;
  data->original_http_on_setup = old->original_http_on_setup;
  data->original_http_on_shutdown = old->original_http_on_shutdown;
  data->original_channel_on_setup = old->original_channel_on_setup;
  data->original_channel_on_shutdown = old->original_channel_on_shutdown;
  data->original_port = old->original_port;
  data->original_host = zyl_string_new_from_string(allocator, old->original_host);
  data->proxy_config = zyl_http_proxy_config_new_clone(allocator, old->proxy_config);
  // Acquired and not created anew: the negotiator has seen the proxy's challenge, and the next
  // CONNECT depends on it.
  data->proxy_negotiator = zyl_http_proxy_negotiator_acquire(old->proxy_negotiator);
  if (data->original_host == nullptr || data->proxy_config == nullptr ||
      !CopyOriginTls(data, old->original_tls_options)) {
    zyl_http_proxy_user_data_destroy(data);
    return UserDataFailed();
  }
  return data;
}

// Frees whatever the record holds, at any stage of its construction. It does not tell the user
// anything, so the setup callback must have been dealt with before.
void zyl_http_proxy_user_data_destroy(struct zyl_http_proxy_user_data* data) {
  if (data == nullptr) {
    return;
  }
  // In a tunnel the user never received proxy_connection, so the reference is dropped here. A
  // forwarding connection was handed to the user, who releases it. FailAttempt() clears the
  // pointer when it has already released it.
  if (data->proxy_config != nullptr && data->proxy_config->connection_type == ZYL_HPCT_HTTP_TUNNEL &&
      data->proxy_connection != nullptr) {
    zyl_http_connection_release(data->proxy_connection);
  }
  zyl_http_stream_release(data->connect_stream);
  zyl_http_message_release(data->connect_request);
  zyl_string_destroy(data->original_host);
  zyl_http_proxy_config_destroy(data->proxy_config);
  if (data->original_tls_options != nullptr) {
    zyl_tls_connection_options_clean_up(data->original_tls_options);
    zyl_mem_release(data->allocator, data->original_tls_options);
  }
  zyl_http_proxy_negotiator_release(data->proxy_negotiator);
  if (data->original_bootstrap != nullptr) {
    zyl_client_bootstrap_release(data->original_bootstrap);
  }
  zyl_mem_release(data->allocator, data);
}

// ---- forwarding ----

int zyl_http_rewrite_uri_for_proxy_request(struct zyl_http_message* request, void* user_data) {
  auto* data = static_cast<zyl_http_proxy_user_data*>(user_data);
  zyl_byte_cursor path = {};
  if (zyl_http_message_get_request_path(request, &path)) {
    return ZYL_OP_ERR;
  }
  zyl_uri parsed;
  if (zyl_uri_init_parse(&parsed, data->allocator, &path)) {
    return ZYL_OP_ERR;
  }
  zyl_uri_builder_options builder = {};
  // The scheme is fixed, since an origin with TLS cannot be reached by forwarding; validation
  // turns that combination down.
  builder.scheme = zyl_byte_cursor_from_c_str("http");
  builder.host_name = zyl_byte_cursor_from_string(data->original_host);
  builder.port = data->original_port;
  builder.path = *zyl_uri_path(&parsed);
  builder.query_string = *zyl_uri_query_string(&parsed);
  zyl_uri full;
  if (zyl_uri_init_from_builder_options(&full, data->allocator, &builder)) {
    zyl_uri_clean_up(&parsed);
    return ZYL_OP_ERR;
  }
  zyl_byte_cursor text = zyl_byte_cursor_from_buf(&full.uri_str);
  zyl_byte_cursor method = {};
  if (zyl_http_message_get_request_method(request, &method) == ZYL_OP_SUCCESS &&
      zyl_byte_cursor_eq_c_str_ignore_case(&method, "OPTIONS") && zyl_byte_cursor_eq_c_str(&path, "*") &&
      text.len > 0 && text.ptr[text.len - 1] == '/') {
    --text.len;
  }
  // The text is a view into full.uri_str, so it has to be handed over before `full` is cleaned up.
  const int rc = zyl_http_message_set_request_path(request, text);
  zyl_uri_clean_up(&full);
  zyl_uri_clean_up(&parsed);
  return rc;
}

namespace {

// Runs on requests of a forwarding connection. The path is rewritten first, so that the negotiator
// sees the request in the form in which it goes to the proxy, and can then add its headers.
int ProxyRequestTransform(zyl_http_message* request, void* user_data) {
  auto* data = static_cast<zyl_http_proxy_user_data*>(user_data);
  if (zyl_http_rewrite_uri_for_proxy_request(request, data)) {
    return ZYL_OP_ERR;
  }
  zyl_http_proxy_negotiator* negotiator = data->proxy_negotiator;
  return negotiator->strategy_vtable.forwarding_vtable->forward_request_transform(negotiator, request);
}

void OnForwardSetup(zyl_http_connection* connection, int error_code, void* user_data) {
  auto* data = static_cast<zyl_http_proxy_user_data*>(user_data);
  if (data->original_http_on_setup != nullptr) {
    // The user hears of success and failure alike through this one call; on failure the error code
    // is set.
    data->original_http_on_setup(connection, error_code, data->original_user_data);
    data->original_http_on_setup = nullptr;
  } else if (data->original_channel_on_setup != nullptr) {
    data->original_channel_on_setup(data->original_bootstrap, error_code,
                                    connection != nullptr ? zyl_http_connection_get_channel(connection) : nullptr,
                                    data->original_user_data);
    data->original_channel_on_setup = nullptr;
  }
  // The setup failed, so this is the last use of the record. On success it must stay, because the
  // request transform keeps using it until shutdown.
  if (error_code != 0) {
    zyl_http_proxy_user_data_destroy(data);
    return;
  }
  // The user's own data travels on the connection; the transform gets the
  // attempt through it.
  data->proxy_connection = connection;
  data->final_connection = connection;
  data->state = kSuccess;
}

void OnForwardShutdown(zyl_http_connection* connection, int error_code, void* user_data) {
  auto* data = static_cast<zyl_http_proxy_user_data*>(user_data);
  // The user's shutdown callback is optional, but the record is destroyed either way: this is the
  // end of a forwarding attempt that had succeeded.
  if (data->original_http_on_shutdown != nullptr) {
    data->original_http_on_shutdown(connection, error_code, data->original_user_data);
    data->original_http_on_shutdown = nullptr;
  }
  zyl_http_proxy_user_data_destroy(data);
}

// Opens an ordinary HTTP connection whose peer is the proxy, with a transform that adapts the
// requests. The user's options are copied and then changed where the proxy differs from the
// origin.
int ConnectForwarding(const zyl_http_client_connection_options* options) {
  ZYL_LOGF_INFO(ZYL_LS_HTTP_CONNECTION, "(STATIC) Connecting to \"%.*s\" via proxy \"%.*s\"",
                Len(options->host_name), Ptr(options->host_name), Len(options->proxy_options->host),
                Ptr(options->proxy_options->host));
  zyl_http_proxy_user_data* data = zyl_http_proxy_user_data_new(options->allocator, options, nullptr, nullptr);
  if (data == nullptr) {
    return ZYL_OP_ERR;
  }
  zyl_http_client_connection_options copy = *options;
  // Both proxy settings are removed, as this connection goes straight to the proxy and must not be
  // sent through a proxy again.
  copy.proxy_options = nullptr;
  copy.proxy_ev_settings = nullptr;
  copy.host_name = zyl_byte_cursor_from_buf(&data->proxy_config->host);
  copy.port = data->proxy_config->port;
  // TLS options for the proxy itself, null if it speaks plain HTTP. The origin has no TLS here.
  copy.tls_options = data->proxy_config->tls_options;
  // The record takes the place of the user's data, and the handlers below that of the user's
  // callbacks, which they call in turn.
  copy.user_data = data;
  copy.on_setup = OnForwardSetup;
  copy.on_shutdown = OnForwardShutdown;
  if (zyl_http_client_connect_internal(&copy, ProxyRequestTransform)) {
    // The error is saved first and raised again at the end, because logging and destroying the
    // record could change the last error.
    const int err = zyl_last_error();
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "(STATIC) Proxy http connection failed client connect with error %d(%s)",
                   err, zyl_error_name(err));
    zyl_http_proxy_user_data_destroy(data);
    return zyl_raise_error(err);
  }
  return ZYL_OP_SUCCESS;
}

// ---- tunnelling ----

int StartTunnel(zyl_http_proxy_user_data* data);
int MakeConnectRequest(zyl_http_proxy_user_data* data);

// Tells the user and ends the attempt.
void FailAttempt(zyl_http_proxy_user_data* data) {
  // The shutdown handler reads this to prefer the recorded error over the code the channel closes
  // with.
  data->state = kFailure;
  // A failure met without a code of its own (a CONNECT transform that just
  // stops) is still one: an on-setup with no connection and code 0 would
  // tell the user the connection was made.
  if (data->error_code == 0) {
    data->error_code = ZYL_ERROR_UNKNOWN;
  }
  // Two ways to end. With a connection to the proxy, its channel is shut down and
  // OnTunnelShutdown() reports the error and destroys the record. Without one, no shutdown will
  // follow, so both are done at the end of this function.
  if (data->proxy_connection != nullptr) {
    zyl_http_stream_release(data->connect_stream);
    data->connect_stream = nullptr;
    zyl_http_message_release(data->connect_request);
    data->connect_request = nullptr;
    zyl_http_connection* connection = data->proxy_connection;
    // Cleared because the reference is dropped below; otherwise the destroy call in the shutdown
    // handler would release it a second time. The local copy is used from here on, as the record
    // may be gone once the shutdown has started.
    data->proxy_connection = nullptr;
    // The shutdown handler tells the user.
    zyl_channel_shutdown(zyl_http_connection_get_channel(connection), data->error_code);
    zyl_http_connection_release(connection);
    return;
  }
  if (data->original_http_on_setup != nullptr) {
    data->original_http_on_setup(nullptr, data->error_code, data->original_user_data);
    data->original_http_on_setup = nullptr;
  } else if (data->original_channel_on_setup != nullptr) {
    data->original_channel_on_setup(data->original_bootstrap, data->error_code, nullptr, data->original_user_data);
    data->original_channel_on_setup = nullptr;
  }
  zyl_http_proxy_user_data_destroy(data);
}

// Hands the finished tunnel to the user. An HTTP user gets a new connection object placed on the
// proxy connection's channel; a raw channel user gets the channel itself. It runs after origin
// TLS, or right after CONNECT if there is none.
void FinishTunnel(zyl_http_proxy_user_data* data) {
  zyl_channel* channel = zyl_http_connection_get_channel(data->proxy_connection);
  if (data->original_http_on_setup != nullptr) {
    zyl_http_connection* connection = zyl_http_connection_new_channel_handler(
        data->allocator, channel, false, data->original_tls_options != nullptr,
        data->original_manual_window_management, false, data->original_initial_window_size, nullptr,
        &data->original_http1_options, nullptr);
    if (connection == nullptr) {
      const int err = zyl_last_error();
      ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "static: Failed to create the client connection object, error %d (%s).",
                     err, zyl_error_name(err));
      // The channel to the proxy is still open, so FailAttempt() closes it and the user learns of
      // the error from the shutdown handler.
      data->error_code = err;
      FailAttempt(data);
      return;
    }
    // The new connection carries the user's own data; the attempt's record stays behind on the
    // proxy connection.
    connection->user_data = data->original_user_data;
    const zyl_byte_cursor version = zyl_http_version_to_str(connection->http_version);
    ZYL_LOGF_INFO(ZYL_LS_HTTP_CONNECTION, "id=%p: %.*s client connection established.", static_cast<void*>(connection),
                  Len(version), Ptr(version));
    data->final_connection = connection;
    // Set before the callback: from now on a shutdown has to reach the user's shutdown callback,
    // not the setup callback.
    data->state = kSuccess;
    data->original_http_on_setup(connection, 0, data->original_user_data);
    data->original_http_on_setup = nullptr;
  } else {
    data->state = kSuccess;
    if (data->original_channel_on_setup != nullptr) {
      data->original_channel_on_setup(data->original_bootstrap, 0, channel, data->original_user_data);
      data->original_channel_on_setup = nullptr;
    }
  }
}

// Called when the TLS handshake with the origin, which runs inside the tunnel, has ended. Success
// leads to FinishTunnel(), failure closes the proxy connection.
void OnOriginTlsResult(zyl_channel_handler*, zyl_channel_slot*, int error_code, void* user_data) {
  auto* data = static_cast<zyl_http_proxy_user_data*>(user_data);
  if (error_code != 0) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "(%p) Proxy connection failed origin server TLS negotiation with error %d(%s)",
                   static_cast<void*>(data->proxy_connection), error_code, zyl_error_name(error_code));
    data->error_code = error_code;
    FailAttempt(data);
    return;
  }
  FinishTunnel(data);
}

// The proxy has agreed, so bytes on this channel now reach the origin. CONNECT's stream and
// request have done their work and are let go before the channel is used for something else.
void OnConnectSucceeded(zyl_http_proxy_user_data* data) {
  ZYL_LOGF_INFO(ZYL_LS_HTTP_CONNECTION, "(%p) Proxy connection made successful CONNECT request to \"%s\" via proxy",
                static_cast<void*>(data->proxy_connection), zyl_string_c_str(data->original_host));
  zyl_http_stream_release(data->connect_stream);
  data->connect_stream = nullptr;
  zyl_http_message_release(data->connect_request);
  data->connect_request = nullptr;
  ZYL_LOGF_INFO(ZYL_LS_HTTP_CONNECTION, "(%p) Beginning TLS negotiation through proxy",
                static_cast<void*>(data->proxy_connection));
  // A plain origin needs no handshake, so the tunnel is ready as it is.
  if (data->original_tls_options == nullptr) {
    FinishTunnel(data);
    return;
  }
  // The record's own copy of the options is changed, not the user's, so the result comes back to
  // this attempt.
  data->original_tls_options->on_negotiation_result = OnOriginTlsResult;
  data->original_tls_options->user_data = data;
  // Set before the handshake starts, so the state is right if the result or a shutdown arrives
  // early.
  data->state = kTlsNegotiation;
  zyl_channel_slot* last = zyl_channel_get_first_slot(zyl_http_connection_get_channel(data->proxy_connection));
  // Walks to the rightmost slot. Origin TLS has to sit beyond the proxy connection's handler, so
  // that its records travel through the tunnel and any TLS to the proxy stays a separate layer
  // underneath.
  while (last != nullptr && last->adj_right != nullptr) {
    last = last->adj_right;
  }
  if (last == nullptr || s_proxy_vtable->setup_client_tls(last, data->original_tls_options)) {
    // With an empty channel nothing was called that could have set an error, so a fixed code is
    // used.
    const int err = last == nullptr ? ZYL_ERROR_INVALID_STATE : zyl_last_error();
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "(%p) Proxy connection failed to start TLS negotiation with error %d(%s)",
                   static_cast<void*>(data->proxy_connection), err, zyl_error_name(err));
    data->error_code = err;
    FailAttempt(data);
  }
}

// Passes the proxy's response headers to the negotiator, which may find a challenge there. The
// callback is optional, and the stream goes on in any case.
int OnConnectHeaders(zyl_http_stream*, zyl_http_header_block block, const zyl_http_header* headers, size_t count,
                     void* user_data) {
  auto* data = static_cast<zyl_http_proxy_user_data*>(user_data);
  auto* fn = data->proxy_negotiator->strategy_vtable.tunnelling_vtable->on_incoming_headers_callback;
  if (fn != nullptr) {
    fn(data->proxy_negotiator, block, headers, count);
  }
  return ZYL_OP_SUCCESS;
}

int OnConnectHeaderBlockDone(zyl_http_stream* stream, zyl_http_header_block block, void* user_data) {
  auto* data = static_cast<zyl_http_proxy_user_data*>(user_data);
  // Informational responses and trailers do not decide anything; the final status comes with the
  // main block.
  if (block != ZYL_HTTP_HEADER_BLOCK_MAIN) {
    return ZYL_OP_SUCCESS;
  }
  zyl_http_stream_get_incoming_response_status(stream, &data->connect_status_code);
  // Exactly 200 opens the tunnel; another code, even a 204, counts as a refusal. The error is just
  // recorded here, so the rest of the response, which the negotiator may need, is still read.
  // OnConnectComplete() acts on it.
  if (data->connect_status_code != 200) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "(%p) Proxy CONNECT request failed with status code %d",
                   static_cast<void*>(data->proxy_connection), data->connect_status_code);
    data->error_code = ZYL_ERROR_HTTP_PROXY_CONNECT_FAILED;
  }
  auto* fn = data->proxy_negotiator->strategy_vtable.tunnelling_vtable->on_status_callback;
  if (fn != nullptr) {
    fn(data->proxy_negotiator, data->connect_status_code);
  }
  return ZYL_OP_SUCCESS;
}

int OnConnectBody(zyl_http_stream* stream, const zyl_byte_cursor* body, void* user_data) {
  auto* data = static_cast<zyl_http_proxy_user_data*>(user_data);
  auto* fn = data->proxy_negotiator->strategy_vtable.tunnelling_vtable->on_incoming_body_callback;
  if (fn != nullptr) {
    fn(data->proxy_negotiator, body);
  }
  // Gives the read bytes back to the flow-control window. Without this a long error page could
  // fill the window, and the CONNECT stream would never complete.
  zyl_http_stream_update_window(stream, body->len);
  return ZYL_OP_SUCCESS;
}

// The turning point of a tunnel attempt: it goes on to the origin, tries again after a 407, or
// fails.
void OnConnectComplete(zyl_http_stream*, int error_code, void* user_data) {
  auto* data = static_cast<zyl_http_proxy_user_data*>(user_data);
  // An error recorded earlier, such as a refused CONNECT, is kept in preference to the stream's
  // own code.
  if (error_code != 0 && data->error_code == 0) {
    data->error_code = error_code;
  }
  if (data->error_code == 0) {
    OnConnectSucceeded(data);
    return;
  }
  // The user gets one general code for a CONNECT that did not work, whatever the stream reported;
  // the retry paths below may change it.
  data->error_code = ZYL_ERROR_HTTP_PROXY_CONNECT_FAILED;
  if (data->connect_status_code == 407) {
    // A 407 asks for authentication, so the negotiator, having seen the headers and body, says
    // whether to try again and on which connection.
    const zyl_http_proxy_negotiation_retry_directive directive =
        zyl_http_proxy_negotiator_get_retry_directive(data->proxy_negotiator);
    if (directive == ZYL_HPNRD_NEW_CONNECTION) {
      zyl_http_proxy_user_data* retry = zyl_http_proxy_user_data_new_reset_clone(data->allocator, data);
      // StartTunnel() destroys `retry` itself if it fails, so there is nothing to free here. In
      // that case this attempt keeps its callbacks and reports the failure.
      if (retry != nullptr && StartTunnel(retry) == ZYL_OP_SUCCESS) {
        // This attempt ends quietly; the new one tells the user.
        data->original_http_on_setup = nullptr;
        data->original_http_on_shutdown = nullptr;
        data->original_channel_on_setup = nullptr;
        data->original_channel_on_shutdown = nullptr;
        // The new attempt owns the user's callbacks now. This code is what the old channel is shut
        // down with, and nobody is called with it.
        data->error_code = ZYL_ERROR_HTTP_PROXY_CONNECT_FAILED_RETRYABLE;
      }
    } else if (directive == ZYL_HPNRD_CURRENT_CONNECTION) {
      // Resets the outcome of the last round, or the next completion would see the old error and
      // fail even after a 200.
      data->error_code = 0;
      data->connect_status_code = -1;
      if (MakeConnectRequest(data) == ZYL_OP_SUCCESS) {
        // The record must not be touched after a successful return, because the negotiator may
        // already have ended the attempt from within the call.
        return;
      }
      // The error was cleared above, so a code is put back if building the request left none.
      if (data->error_code == 0) {
        data->error_code = ZYL_ERROR_HTTP_PROXY_CONNECT_FAILED;
      }
    }
  }
  FailAttempt(data);
}

// The negotiator calls this in place of OnConnectForward() when it gives up on the request, for
// example because it could not get a token. The record may be gone after it returns.
void OnConnectTerminate(zyl_http_message*, int error_code, void* user_data) {
  auto* data = static_cast<zyl_http_proxy_user_data*>(user_data);
  ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION,
                 "(%p) Tunneling proxy connection failed to create request stream for CONNECT request with error %d(%s)",
                 static_cast<void*>(data->proxy_connection), error_code, zyl_error_name(error_code));
  data->error_code = error_code;
  FailAttempt(data);
}

// The negotiator calls this when the CONNECT is ready, which may be later than the transform call
// itself. It sends the request on the proxy connection.
void OnConnectForward(zyl_http_message* message, void* user_data) {
  auto* data = static_cast<zyl_http_proxy_user_data*>(user_data);
  // On a second round over the same connection this drops the stream of the refused CONNECT; on
  // the first round there is none yet.
  zyl_http_stream_release(data->connect_stream);
  zyl_http_make_request_options options = {};
  options.self_size = sizeof(options);
  options.request = message;
  options.user_data = data;
  options.on_response_headers = OnConnectHeaders;
  options.on_response_header_block_done = OnConnectHeaderBlockDone;
  options.on_response_body = OnConnectBody;
  options.on_complete = OnConnectComplete;
  data->connect_stream = zyl_http_connection_make_request(data->proxy_connection, &options);
  // A created stream does nothing until it is activated, so failing at either step ends the
  // attempt.
  if (data->connect_stream == nullptr || zyl_http_stream_activate(data->connect_stream)) {
    data->error_code = zyl_last_error();
    FailAttempt(data);
  }
}

// Builds the CONNECT and hands it to the negotiator; -1 when it could not be built.
int MakeConnectRequest(zyl_http_proxy_user_data* data) {
  // Drops the request of an earlier round, since the negotiator must start from one without the
  // old credentials.
  zyl_http_message_release(data->connect_request);
  data->connect_request = zyl_http_message_new_request(data->allocator);
  const zyl_byte_cursor host = zyl_byte_cursor_from_string(data->original_host);
  zyl_byte_buf authority = {};
  // Twelve bytes are ample: the longest text is ":65535", six characters and the closing zero.
  char port[12];
  const int port_len = snprintf(port, sizeof(port), ":%u", static_cast<unsigned>(data->original_port));
  const zyl_byte_cursor port_text = zyl_byte_cursor_from_array(port, port_len > 0 ? port_len : 0);
  // The || chain stops at the first failure, so the later calls never see a null request or an
  // authority that was not set up. For host example.com and port 443 it builds "example.com:443".
  int failed = data->connect_request == nullptr || zyl_byte_buf_init(&authority, data->allocator, host.len + 10) ||
               zyl_byte_buf_append_dynamic(&authority, &host) || zyl_byte_buf_append_dynamic(&authority, &port_text);
  const zyl_byte_cursor target = zyl_byte_cursor_from_buf(&authority);
  // CONNECT names its target twice, as the request path and in the Host header, and both are the
  // origin and not the proxy.
  zyl_http_header host_header = {zyl_byte_cursor_from_c_str("Host"), target, ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE};
  // Asks the proxy to keep the connection open, which a second CONNECT after a 407 relies on.
  zyl_http_header keep_alive = {zyl_byte_cursor_from_c_str("Proxy-Connection"),
                                zyl_byte_cursor_from_c_str("Keep-Alive"), ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE};
  failed = failed || zyl_http_message_set_request_method(data->connect_request, zyl_byte_cursor_from_c_str("CONNECT")) ||
           zyl_http_message_set_request_path(data->connect_request, target) ||
           zyl_http_message_add_header(data->connect_request, host_header) ||
           zyl_http_message_add_header(data->connect_request, keep_alive);
  // `target` is a view into this buffer, so the clean-up has to wait until the path and Host
  // header have been set.
  zyl_byte_buf_clean_up(&authority);
  if (failed) {
    // Makes sure that the code is not zero, so the callers see a real error even if the failing
    // call set none.
    const int err = data->connect_request == nullptr || zyl_last_error() == 0 ? ZYL_ERROR_INVALID_ARGUMENT
                                                                               : zyl_last_error();
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "(%p) TLS proxy connection failed to build CONNECT request with error %d(%s)",
                   static_cast<void*>(data->proxy_connection), err, zyl_error_name(err));
    zyl_http_message_release(data->connect_request);
    data->connect_request = nullptr;
    data->error_code = err;
    return zyl_raise_error(err);
  }
  zyl_http_proxy_negotiator* negotiator = data->proxy_negotiator;
  // One of the two callbacks continues the attempt, at once or later. Returning success therefore
  // means just that the negotiator has the request, and a failure reported through
  // OnConnectTerminate() is already dealt with.
  negotiator->strategy_vtable.tunnelling_vtable->connect_request_transform(negotiator, data->connect_request,
                                                                          OnConnectTerminate, OnConnectForward, data);
  return ZYL_OP_SUCCESS;
}

void OnTunnelSetup(zyl_http_connection* connection, int error_code, void* user_data) {
  auto* data = static_cast<zyl_http_proxy_user_data*>(user_data);
  data->error_code = error_code;
  // No connection came about, so proxy_connection is null and FailAttempt() tells the user
  // directly.
  if (error_code != 0) {
    FailAttempt(data);
    return;
  }
  ZYL_LOGF_INFO(ZYL_LS_HTTP_CONNECTION, "(%p) Making CONNECT request to proxy", static_cast<void*>(connection));
  data->state = kHttpConnect;
  // From here on the record owns the connection, and failures go by way of the channel's shutdown.
  data->proxy_connection = connection;
  if (MakeConnectRequest(data)) {
    FailAttempt(data);
  }
}

// The last callback of a tunnel whose proxy connection had been made. It reports the end to the
// user, by the shutdown or the setup callback depending on the state, and destroys the record.
void OnTunnelShutdown(zyl_http_connection* connection, int error_code, void* user_data) {
  auto* data = static_cast<zyl_http_proxy_user_data*>(user_data);
  if (data->state == kSuccess) {
    ZYL_LOGF_INFO(ZYL_LS_HTTP_CONNECTION, "(%p) Proxy connection (channel %p) shutting down.",
                  static_cast<void*>(connection), static_cast<void*>(zyl_http_connection_get_channel(connection)));
    if (data->original_http_on_shutdown != nullptr) {
      // Passes final_connection, the object the user was given, and not the connection to the
      // proxy that is shutting down.
      data->original_http_on_shutdown(data->final_connection, error_code, data->original_user_data);
      data->original_http_on_shutdown = nullptr;
    } else if (data->original_channel_on_shutdown != nullptr) {
      data->original_channel_on_shutdown(data->original_bootstrap, error_code,
                                         zyl_http_connection_get_channel(connection), data->original_user_data);
      data->original_channel_on_shutdown = nullptr;
    }
  } else {
    // A failure the attempt recorded (a refused CONNECT) is the cause; the
    // peer's close that may beat our own shutdown is not.
    int error = data->state == kFailure && data->error_code != 0 ? data->error_code : error_code;
    // A channel can close without an error while the attempt is still under way. The setup
    // callback needs a code other than zero, so the recorded one and then a general one are tried.
    if (error == 0) {
      error = data->error_code;
    }
    if (error == 0) {
      error = ZYL_ERROR_UNKNOWN;
    }
    ZYL_LOGF_WARN(ZYL_LS_HTTP_CONNECTION, "(%p) Error %d while connecting to \"%s\" via proxy.",
                  static_cast<void*>(connection), error, zyl_string_c_str(data->original_host));
    // The user was promised a setup result and has not had one yet. After a retry on a new
    // connection both pointers are null, and this attempt ends without a call.
    if (data->original_http_on_setup != nullptr) {
      data->original_http_on_setup(nullptr, error, data->original_user_data);
      data->original_http_on_setup = nullptr;
    } else if (data->original_channel_on_setup != nullptr) {
      data->original_channel_on_setup(data->original_bootstrap, error, nullptr, data->original_user_data);
      data->original_channel_on_setup = nullptr;
    }
  }
  zyl_http_proxy_user_data_destroy(data);
}

// Connects to the proxy for a tunnel. It takes over `data`: on failure the record has been
// destroyed and the user is not called back, so callers must not use it again and just pass the
// error on.
int StartTunnel(zyl_http_proxy_user_data* data) {
  // Zeroed options leave out any proxy setting, so zyl_http_client_connect() goes straight to the
  // proxy.
  zyl_http_client_connection_options options = {};
  options.self_size = sizeof(options);
  options.allocator = data->allocator;
  options.bootstrap = data->original_bootstrap;
  options.host_name = zyl_byte_cursor_from_buf(&data->proxy_config->host);
  options.port = data->proxy_config->port;
  options.socket_options = &data->original_socket_options;
  // TLS to the proxy, if it wants any. The origin's TLS is a separate matter and starts after
  // CONNECT.
  options.tls_options = data->proxy_config->tls_options;
  options.manual_window_management = data->original_manual_window_management;
  options.initial_window_size = data->original_initial_window_size;
  options.user_data = data;
  options.on_setup = OnTunnelSetup;
  options.on_shutdown = OnTunnelShutdown;
  if (zyl_http_client_connect(&options)) {
    const int err = zyl_last_error();
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "(STATIC) Proxy tunnel connection failed client connect with error %d(%s)",
                   err, zyl_error_name(err));
    zyl_http_proxy_user_data_destroy(data);
    return zyl_raise_error(err);
  }
  return ZYL_OP_SUCCESS;
}

// Entry for both kinds of tunnel. HTTP users pass null for both callbacks and have theirs in the
// options; raw channel users pass both and leave those in the options null.
int s_zyl_http_client_connect_via_tunneling_proxy(const zyl_http_client_connection_options* options,
                                                  zyl_client_bootstrap_on_channel_event_fn* on_channel_setup,
                                                  zyl_client_bootstrap_on_channel_event_fn* on_channel_shutdown) {
  ZYL_LOGF_INFO(ZYL_LS_HTTP_CONNECTION, "(STATIC) Connecting to \"%.*s\" through a tunnel via proxy \"%.*s\"",
                Len(options->host_name), Ptr(options->host_name), Len(options->proxy_options->host),
                Ptr(options->proxy_options->host));
  zyl_http_proxy_user_data* data =
      zyl_http_proxy_user_data_new(options->allocator, options, on_channel_setup, on_channel_shutdown);
  if (data == nullptr) {
    return ZYL_OP_ERR;
  }
  return StartTunnel(data);
}

// Picks forwarding or a tunnel from a non-null proxy_options. Legacy follows the same rule as
// EffectiveType(): a tunnel if the origin uses TLS, else forwarding.
int ConnectByType(const zyl_http_client_connection_options* options) {
  switch (options->proxy_options->connection_type) {
    case ZYL_HPCT_HTTP_TUNNEL:
      return s_zyl_http_client_connect_via_tunneling_proxy(options, nullptr, nullptr);
    case ZYL_HPCT_HTTP_FORWARD:
      return ConnectForwarding(options);
    case ZYL_HPCT_HTTP_LEGACY:
      return options->tls_options != nullptr ? s_zyl_http_client_connect_via_tunneling_proxy(options, nullptr, nullptr)
                                             : ConnectForwarding(options);
  }
  // Reached with a value outside the enum's cases. Without a default label the compiler can warn
  // when a new type is not handled above.
  return zyl_raise_error(ZYL_ERROR_UNIMPLEMENTED);
}

// ---- the proxy from the environment ----

// Security flags: unset, empty, "0", "false", "no" and "off" keep the check.
// Any value at all would let ZYL_PROXY_NO_VERIFY_PEER=0 switch certificate
// checks off; the check goes only when the variable plainly asks for it.
bool NoVerifyPeerFromEnvironment() {
  zyl_string* name = zyl_string_new_from_c_str(zyl_default_allocator(), "ZYL_PROXY_NO_VERIFY_PEER");
  zyl_string* value = nullptr;
  zyl_get_environment_value(zyl_default_allocator(), name, &value);
  zyl_string_destroy(name);
  bool off = false;
  if (value != nullptr) {
    const zyl_byte_cursor text = zyl_byte_cursor_from_string(value);
    // So "1" or "yes" returns true, while "False" and "OFF" return false, as the words are
    // compared without regard to case.
    off = text.len > 0 && !zyl_byte_cursor_eq_c_str(&text, "0") &&
          !zyl_byte_cursor_eq_c_str_ignore_case(&text, "false") && !zyl_byte_cursor_eq_c_str_ignore_case(&text, "no") &&
          !zyl_byte_cursor_eq_c_str_ignore_case(&text, "off");
    zyl_string_destroy(value);
  }
  if (off) {
    ZYL_LOGF_WARN(ZYL_LS_HTTP_CONNECTION,
                  "ZYL_PROXY_NO_VERIFY_PEER is set: the certificate of the https proxy is not checked.");
  }
  return off;
}

// Picks the variable by the origin's scheme, not the proxy's, and tries the lower-case name before
// the upper-case one. The caller owns the returned string; null means that neither is set.
zyl_string* ProxyFromEnvironment(bool tls_to_origin) {
  const char* names[2] = {tls_to_origin ? "https_proxy" : "http_proxy", tls_to_origin ? "HTTPS_PROXY" : "HTTP_PROXY"};
  for (const char* n : names) {
    zyl_string* name = zyl_string_new_from_c_str(zyl_default_allocator(), n);
    zyl_string* value = nullptr;
    zyl_get_environment_value(zyl_default_allocator(), name, &value);
    zyl_string_destroy(name);
    if (value != nullptr) {
      ZYL_LOGF_DEBUG(ZYL_LS_HTTP_CONNECTION, "%s environment found", n);
      return value;
    }
  }
  return nullptr;
}

// Turns the proxy URI from the environment into proxy options and then connects as if the user had
// given them. Those options borrow from locals here, which works because the attempt makes its own
// copies before ConnectByType() returns.
int ConnectFromEnvironment(const zyl_http_client_connection_options* options) {
  const bool tls_to_origin = options->tls_options != nullptr;
  zyl_string* value = ProxyFromEnvironment(tls_to_origin);
  if (value == nullptr) {
    // No proxy is configured, so this is a direct connection, and null means that requests need no
    // transform.
    return zyl_http_client_connect_internal(options, nullptr);
  }
  zyl_uri uri;
  const zyl_byte_cursor text = zyl_byte_cursor_from_string(value);
  if (zyl_uri_init_parse(&uri, options->allocator, &text)) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "Could not parse found proxy URI.");
    // The URI can hold a password, so the string is wiped as well as freed, here and at the end.
    zyl_string_destroy_secure(value);
    return ZYL_OP_ERR;
  }
  const zyl_proxy_env_var_settings* settings = options->proxy_ev_settings;
  zyl_http_proxy_options proxy = {};
  proxy.host = uri.host_name;
  proxy.port = uri.port;
  // Resolved now, so the strategy made below gets the same type as the options and passes the
  // validation.
  proxy.connection_type = EffectiveType(settings->connection_type, tls_to_origin);
  int rc = ZYL_OP_SUCCESS;
  zyl_tls_ctx* ctx = nullptr;
  zyl_tls_connection_options default_tls = {};
  bool has_default_tls = false;
  // The scheme of the URI says how to talk to the proxy itself. TLS to the origin is independent
  // of it.
  if (zyl_byte_cursor_eq_c_str_ignore_case(&uri.scheme, "https")) {
    // TLS options from the caller are used as they are; the environment flag for peer checks
    // affects just the default context below.
    if (settings->tls_options != nullptr) {
      proxy.tls_options = settings->tls_options;
    } else {
      zyl_tls_ctx_options ctx_options;
      zyl_tls_ctx_options_init_default_client(&ctx_options, options->allocator);
      zyl_tls_ctx_options_set_verify_peer(&ctx_options, !NoVerifyPeerFromEnvironment());
      ctx = zyl_tls_client_ctx_new(options->allocator, &ctx_options);
      zyl_tls_ctx_options_clean_up(&ctx_options);
      if (ctx == nullptr) {
        ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "Failed to create default TLS context.");
        rc = ZYL_OP_ERR;
      } else {
        zyl_tls_connection_options_init_from_ctx(&default_tls, ctx);
        has_default_tls = true;
        zyl_tls_ctx_release(ctx);
        // The handshake is with the proxy, so the name to ask for and check is the proxy's host
        // and not the origin's.
        if (zyl_tls_connection_options_set_server_name(&default_tls, options->allocator, &uri.host_name)) {
          ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "Failed set server name for TLS connection options.");
          rc = ZYL_OP_ERR;
        }
        proxy.tls_options = &default_tls;
      }
    }
  }
  zyl_http_proxy_strategy* strategy = nullptr;
  // Credentials in the URI lead to basic authentication. A user name without a password does not,
  // and the config then falls back to its identity strategy.
  if (rc == ZYL_OP_SUCCESS && uri.password.len > 0) {
    zyl_http_proxy_strategy_basic_auth_options basic = {proxy.connection_type, uri.user, uri.password};
    strategy = zyl_http_proxy_strategy_new_basic_auth(options->allocator, &basic);
    rc = strategy != nullptr ? ZYL_OP_SUCCESS : ZYL_OP_ERR;
    proxy.proxy_strategy = strategy;
  }
  if (rc == ZYL_OP_SUCCESS) {
    zyl_http_client_connection_options copy = *options;
    copy.proxy_options = &proxy;
    // Options from the environment pass the same checks as explicit ones: a forwarding type set by
    // the caller together with origin TLS is refused here.
    rc = zyl_http_options_validate_proxy_configuration(&copy);
    if (rc == ZYL_OP_SUCCESS) {
      rc = ConnectByType(&copy);
    }
  }
  // Read before the clean-up, which could change the last error, and raised again below if the
  // connect failed.
  const int err = zyl_last_error();
  // Drops the reference made here; a started attempt holds its own through its config.
  zyl_http_proxy_strategy_release(strategy);
  if (has_default_tls) {
    zyl_tls_connection_options_clean_up(&default_tls);
  }
  zyl_uri_clean_up(&uri);
  zyl_string_destroy_secure(value);
  if (rc) {
    zyl_raise_error(err);
  }
  return rc;
}

}  // namespace

// Checks combinations that cannot work before anything is allocated. Proxy options are required,
// so a null there is an error and not a pass.
int zyl_http_options_validate_proxy_configuration(const struct zyl_http_client_connection_options* options) {
  if (options == nullptr || options->proxy_options == nullptr) {
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  const zyl_http_proxy_options* proxy = options->proxy_options;
  // A forwarding proxy has to read and rewrite requests, which it cannot do if they are encrypted
  // for the origin.
  if (proxy->connection_type == ZYL_HPCT_HTTP_FORWARD && options->tls_options != nullptr) {
    return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
  }
  // The strategy's vtable is used according to the connection type, so a mismatch would call
  // functions meant for the other kind. The type is compared as given, before legacy is resolved.
  if (proxy->proxy_strategy != nullptr && proxy->proxy_strategy->proxy_connection_type != proxy->connection_type) {
    return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
  }
  return ZYL_OP_SUCCESS;
}

// Explicit proxy options take precedence; the environment is consulted only without them and when
// the settings enable it. With neither, validation fails.
int zyl_http_client_connect_via_proxy(const struct zyl_http_client_connection_options* options) {
  if (options->proxy_options == nullptr && options->proxy_ev_settings != nullptr &&
      options->proxy_ev_settings->env_var_type == ZYL_HPEV_ENABLE) {
    return ConnectFromEnvironment(options);
  }
  if (zyl_http_options_validate_proxy_configuration(options)) {
    return ZYL_OP_ERR;
  }
  return ConnectByType(options);
}

// ---- raw channels through a tunnel ----

namespace {

// Stands between a raw channel user and the tunnel, so that the user's callbacks get the user's
// own data. It is freed once: after a failed setup, after the shutdown that follows a good one, or
// when the connect call fails at once.
struct zyl_http_proxied_socket_channel_user_data {
  zyl_allocator* allocator;
  zyl_client_bootstrap* bootstrap;
  zyl_channel* channel;
  zyl_client_bootstrap_on_channel_event_fn* on_setup;
  zyl_client_bootstrap_on_channel_event_fn* on_shutdown;
  void* user_data;
};

void FreeProxiedChannel(zyl_http_proxied_socket_channel_user_data* wrapper) {
  // Gives back the reference that zyl_http_proxy_new_socket_channel() took.
  zyl_client_bootstrap_release(wrapper->bootstrap);
  zyl_mem_release(wrapper->allocator, wrapper);
}

void OnProxiedChannelSetup(zyl_client_bootstrap*, int error_code, zyl_channel* channel, void* user_data) {
  auto* wrapper = static_cast<zyl_http_proxied_socket_channel_user_data*>(user_data);
  if (error_code != 0) {
    wrapper->on_setup(wrapper->bootstrap, error_code, nullptr, wrapper->user_data);
    // After a failed setup the tunnel code does not call the shutdown callback, so this is the
    // last chance to free the wrapper.
    FreeProxiedChannel(wrapper);
    return;
  }
  wrapper->channel = channel;
  wrapper->on_setup(wrapper->bootstrap, 0, channel, wrapper->user_data);
}

void OnProxiedChannelShutdown(zyl_client_bootstrap*, int error_code, zyl_channel* channel, void* user_data) {
  auto* wrapper = static_cast<zyl_http_proxied_socket_channel_user_data*>(user_data);
  wrapper->on_shutdown(wrapper->bootstrap, error_code, channel, wrapper->user_data);
  // Freed after the user's callback, since that call still reads the bootstrap and user data from
  // it.
  FreeProxiedChannel(wrapper);
}

}  // namespace

// Opens a channel to an endpoint through a proxy, for protocols other than HTTP. On success the
// result comes through setup_callback; when this returns an error, no callback is made. Both
// callbacks in channel_options must be set, as the wrapper functions call them directly.
int zyl_http_proxy_new_socket_channel(struct zyl_socket_channel_bootstrap_options* channel_options,
                                      const struct zyl_http_proxy_options* proxy_options) {
  ZYL_FATAL_ASSERT(channel_options != nullptr && channel_options->bootstrap != nullptr);
  ZYL_FATAL_ASSERT(proxy_options != nullptr);
  // Forwarding understands nothing but HTTP requests, so other protocols need a tunnel. Legacy is
  // refused too, since the type has to be stated outright.
  if (proxy_options->connection_type != ZYL_HPCT_HTTP_TUNNEL) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_PROXY_NEGOTIATION,
                   "Creating a raw protocol channel through an http proxy requires a tunneling proxy configuration");
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  if (channel_options->tls_options == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_PROXY_NEGOTIATION,
                   "Creating a raw protocol channel through an http proxy requires tls to the endpoint");
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  zyl_allocator* allocator = channel_options->bootstrap->allocator;
  auto* wrapper = static_cast<zyl_http_proxied_socket_channel_user_data*>(
      zyl_mem_calloc(allocator, 1, sizeof(zyl_http_proxied_socket_channel_user_data)));
  if (wrapper == nullptr) {
    return ZYL_OP_ERR;
  }
  wrapper->allocator = allocator;
  wrapper->bootstrap = zyl_client_bootstrap_acquire(channel_options->bootstrap);
  wrapper->on_setup = channel_options->setup_callback;
  wrapper->on_shutdown = channel_options->shutdown_callback;
  wrapper->user_data = channel_options->user_data;
  zyl_http_client_connection_options options = {};
  options.self_size = sizeof(options);
  options.allocator = allocator;
  options.bootstrap = channel_options->bootstrap;
  options.host_name = zyl_byte_cursor_from_c_str(channel_options->host_name);
  options.port = channel_options->port;
  options.socket_options = channel_options->socket_options;
  options.tls_options = channel_options->tls_options;
  options.proxy_options = proxy_options;
  // The largest window, so flow control does not hold back a channel whose reader is not an HTTP
  // stream.
  options.initial_window_size = SIZE_MAX;
  options.user_data = wrapper;
  if (s_zyl_http_client_connect_via_tunneling_proxy(&options, OnProxiedChannelSetup, OnProxiedChannelShutdown)) {
    const int err = zyl_last_error();
    // The tunnel code has destroyed its own record by now but knows nothing of the wrapper's
    // ownership, so it is freed here, with the error saved around it.
    FreeProxiedChannel(wrapper);
    return zyl_raise_error(err);
  }
  return ZYL_OP_SUCCESS;
}
