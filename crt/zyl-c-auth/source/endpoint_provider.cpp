// The container and device-credentials providers: one GET per request on a
// pooled connection of their own, the JSON reply read into credentials.
// They differ only in settings, headers and how the reply is read.
#include <cjson/cJSON.h>

#include <cstring>

#include "zyl/auth/auth.h"
#include "zyl/auth/credentials_json.h"
#include "zyl/auth/http_function_table.h"
#include "zyl/auth/kontel_provider.h"
#include "zyl/auth/x509_provider.h"
#include "zyl/common/byte_buf.h"
#include "zyl/common/error.h"
#include "zyl/common/logging.h"
#include "zyl/http/connection.h"
#include "zyl/http/request_response.h"
#include "zyl/io/socket.h"
#include "zyl/io/tls_channel_handler.h"

namespace {

enum class Kind { kKontel, kX509 };

struct Settings {
  const char* word;  // in log lines
  const char* what;  // what a request fetches, in log lines
  uint16_t tls_port;
  uint16_t plain_port;
  size_t initial_window_size;
  size_t response_capacity;
  size_t max_response;
  int default_failure;
  zyl_auth_endpoint endpoint;
};

constexpr Settings kKontelSettings = {"Kontel", "instance role credentials", 443, 80, 10000, 2048, 10000,
                                      ZYL_AUTH_CREDENTIALS_PROVIDER_KONTEL_SOURCE_FAILURE,
                                      ZYL_AUTH_ENDPOINT_CONTAINER};
constexpr Settings kX509Settings = {"X509", "credentials", 443, 443, 2048, 1024, 2048,
                                    ZYL_AUTH_CREDENTIALS_PROVIDER_X509_SOURCE_FAILURE, ZYL_AUTH_ENDPOINT_X509};

// One record serves both providers, so a field that the two records name
// differently has the container provider's name: `host` is the device
// provider's endpoint and `path_and_query` its role_alias_path.
struct EndpointImpl {
  Kind kind;
  const Settings* settings;
  zyl_http_connection_manager* connection_manager;
  const zyl_auth_http_function_table* function_table;
  zyl_byte_buf host;            // "Host", and the TLS server name
  zyl_byte_buf path_and_query;  // the container path, or "/role-aliases/<alias>/credentials"
  zyl_byte_buf auth_token;      // container; empty: no "Authorization"
  zyl_byte_buf thing_name;      // device
  zyl_tls_connection_options tls_connection_options;  // device: the provider's copy
  bool has_tls_connection_options;
};

struct Request {
  zyl_allocator* allocator;
  zyl_credentials_provider* provider;
  zyl_on_get_credentials_complete_fn* callback;
  void* user_data;
  zyl_http_connection* connection;
  zyl_http_message* request;
  zyl_byte_buf response;
  int status_code;
  int error_code;
};

EndpointImpl* ImplOf(const zyl_credentials_provider* provider) { return static_cast<EndpointImpl*>(provider->impl); }

zyl_byte_cursor Cursor(const zyl_byte_buf& buf) { return zyl_byte_cursor_from_buf(&buf); }

void WipeJson(cJSON* item) {
  for (; item != nullptr; item = item->next) {
    if (item->valuestring != nullptr) zyl_secure_zero(item->valuestring, std::strlen(item->valuestring));
    if (item->child != nullptr) WipeJson(item->child);
  }
}

// Frees what construction made; the provider itself goes now when there is
// no connection manager, else once the manager has shut down.
void EndpointDestroy(zyl_credentials_provider* provider) {
  EndpointImpl* impl = ImplOf(provider);
  ZYL_LOGF_TRACE(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p): cleaning up credentials provider",
                 static_cast<void*>(provider));
  zyl_byte_buf_clean_up(&impl->host);
  zyl_byte_buf_clean_up(&impl->path_and_query);
  zyl_byte_buf_clean_up_secure(&impl->auth_token);
  zyl_byte_buf_clean_up(&impl->thing_name);
  if (impl->has_tls_connection_options) {
    zyl_tls_connection_options_clean_up(&impl->tls_connection_options);
    impl->has_tls_connection_options = false;
  }
  if (impl->connection_manager == nullptr) {
    zyl_credentials_provider_invoke_shutdown_callback(provider);
    zyl_mem_release(provider->allocator, provider);
    return;
  }
  impl->function_table->zyl_http_connection_manager_release(impl->connection_manager);
}

void OnManagerShutdown(void* user_data) {
  auto* provider = static_cast<zyl_credentials_provider*>(user_data);
  zyl_credentials_provider_invoke_shutdown_callback(provider);
  zyl_mem_release(provider->allocator, provider);
}

zyl_credentials* ParseReply(const EndpointImpl* impl, zyl_allocator* allocator, const char* text) {
  if (impl->kind == Kind::kKontel) {
    zyl_parse_credentials_from_json_options options = {};
    options.access_key_id_name = "AccessKeyId";
    options.secrete_access_key_name = "SecretAccessKey";
    options.token_name = "Token";
    options.expiration_name = "Expiration";
    options.token_required = true;
    options.expiration_required = true;
    return zyl_parse_credentials_from_json_document(allocator, text, &options);
  }
  cJSON* root = cJSON_Parse(text);
  if (root == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "Failed to parse Thingport response as Json document.");
    return nullptr;
  }
  zyl_credentials* credentials = nullptr;
  cJSON* object = cJSON_GetObjectItem(root, "credentials");
  if (!cJSON_IsObject(object)) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "Failed to parse credentials from Thingport response.");
  } else {
    zyl_parse_credentials_from_json_options options = {};
    options.access_key_id_name = "accessKeyId";
    options.secrete_access_key_name = "secretAccessKey";
    options.token_name = "sessionToken";
    options.expiration_name = "expiration";
    options.token_required = true;
    options.expiration_required = false;
    credentials = zyl_parse_credentials_from_cjson_object(allocator, object, &options);
    if (credentials == nullptr) {
      ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "X509 credentials provider failed to parse credentials");
    }
  }
  WipeJson(root);
  cJSON_Delete(root);
  return credentials;
}

// Answers the caller once and frees the request.
void Finalize(Request* r) {
  zyl_credentials_provider* provider = r->provider;
  EndpointImpl* impl = ImplOf(provider);
  const Settings* s = impl->settings;
  zyl_credentials* credentials = nullptr;
  if (r->error_code == 0) {
    zyl_reset_error();  // the code below, when there is one, comes from reading this reply
    if (zyl_byte_buf_append_null_terminator(&r->response) != ZYL_OP_SUCCESS) {
      ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                     "(id=%p) %s credentials provider failed to add null terminating char to resulting buffer.",
                     static_cast<void*>(provider), s->word);
    } else {
      credentials = ParseReply(impl, r->allocator, reinterpret_cast<const char*>(r->response.buffer));
    }
  }
  if (credentials != nullptr) {
    ZYL_LOGF_INFO(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p) %s credentials provider successfully queried %s",
                  static_cast<void*>(provider), s->word, s->what);
  } else {
    if (r->error_code == 0) {
      r->error_code = zyl_last_error();
      if (r->error_code == 0) r->error_code = s->default_failure;
    }
    ZYL_LOGF_WARN(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                  "(id=%p) %s credentials provider failed to query %s with error %d(%s)",
                  static_cast<void*>(provider), s->word, s->what, r->error_code, zyl_error_str(r->error_code));
  }
  r->callback(credentials, credentials != nullptr ? 0 : r->error_code, r->user_data);
  if (r->connection != nullptr) {
    impl->function_table->zyl_http_connection_manager_release_connection(impl->connection_manager, r->connection);
  }
  if (r->request != nullptr) zyl_http_message_release(r->request);
  zyl_byte_buf_clean_up_secure(&r->response);
  zyl_allocator* allocator = r->allocator;
  zyl_mem_release(allocator, r);
  zyl_credentials_provider_release(provider);
  zyl_credentials_release(credentials);
}

int OnHeaders(zyl_http_stream* stream, zyl_http_header_block block, const zyl_http_header*, size_t,
              void* user_data) {
  auto* r = static_cast<Request*>(user_data);
  if (block != ZYL_HTTP_HEADER_BLOCK_MAIN || r->status_code != 0) return ZYL_OP_SUCCESS;
  EndpointImpl* impl = ImplOf(r->provider);
  if (impl->function_table->zyl_http_stream_get_incoming_response_status(stream, &r->status_code) !=
      ZYL_OP_SUCCESS) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p) %s credentials provider failed to get http status code",
                   static_cast<void*>(r->provider), impl->settings->word);
    return ZYL_OP_ERR;
  }
  ZYL_LOGF_DEBUG(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                 "(id=%p) %s credentials provider query received http status code %d",
                 static_cast<void*>(r->provider), impl->settings->word, r->status_code);
  return ZYL_OP_SUCCESS;
}

int OnBody(zyl_http_stream*, const zyl_byte_cursor* data, void* user_data) {
  auto* r = static_cast<Request*>(user_data);
  EndpointImpl* impl = ImplOf(r->provider);
  const Settings* s = impl->settings;
  ZYL_LOGF_TRACE(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p) %s credentials provider received %zu response bytes",
                 static_cast<void*>(r->provider), s->word, data->len);
  // The stream may complete with the close rather than this failure: the
  // request keeps its own code.
  if (data->len > s->max_response - r->response.len) {
    r->error_code = ZYL_ERROR_SHORT_BUFFER;
    impl->function_table->zyl_http_connection_close(r->connection);
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                   "(id=%p) %s credentials provider query response exceeded maximum allowed length",
                   static_cast<void*>(r->provider), s->word);
    return zyl_raise_error(ZYL_ERROR_SHORT_BUFFER);
  }
  if (zyl_byte_buf_append_dynamic_secure(&r->response, data) != ZYL_OP_SUCCESS) {
    r->error_code = zyl_last_error() != 0 ? zyl_last_error() : ZYL_ERROR_OOM;
    impl->function_table->zyl_http_connection_close(r->connection);
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p) %s credentials provider query error appending response",
                   static_cast<void*>(r->provider), s->word);
    return zyl_raise_error(r->error_code);
  }
  return ZYL_OP_SUCCESS;
}

void OnComplete(zyl_http_stream* stream, int error_code, void* user_data) {
  auto* r = static_cast<Request*>(user_data);
  EndpointImpl* impl = ImplOf(r->provider);
  if (r->request != nullptr) {
    zyl_http_message_release(r->request);
    r->request = nullptr;
  }
  impl->function_table->zyl_http_stream_release(stream);
  if (r->status_code != 200 || error_code != 0 || r->error_code != 0) {
    // A failed reply is never read.
    zyl_byte_buf_reset(&r->response, true);
    if (r->error_code == 0) {
      r->error_code = error_code != 0 ? error_code : ZYL_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE;
    }
  }
  Finalize(r);
}

int AddHeader(zyl_http_message* message, const char* name, zyl_byte_cursor value) {
  const zyl_http_header header = {zyl_byte_cursor_from_c_str(name), value, ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE};
  return zyl_http_message_add_header(message, header);
}

zyl_http_message* BuildRequest(const EndpointImpl* impl, zyl_allocator* allocator) {
  zyl_http_message* message = zyl_http_message_new_request(allocator);
  if (message == nullptr) return nullptr;
  bool ok = zyl_http_message_set_request_method(message, zyl_byte_cursor_from_c_str("GET")) == ZYL_OP_SUCCESS &&
            zyl_http_message_set_request_path(message, Cursor(impl->path_and_query)) == ZYL_OP_SUCCESS;
  if (impl->kind == Kind::kKontel) {
    ok = ok && AddHeader(message, "Host", Cursor(impl->host)) == ZYL_OP_SUCCESS &&
         (impl->auth_token.len == 0 ||
          AddHeader(message, "Authorization", Cursor(impl->auth_token)) == ZYL_OP_SUCCESS) &&
         AddHeader(message, "Accept", zyl_byte_cursor_from_c_str("application/json")) == ZYL_OP_SUCCESS &&
         AddHeader(message, "Accept-Encoding", zyl_byte_cursor_from_c_str("identity")) == ZYL_OP_SUCCESS &&
         AddHeader(message, "User-Agent", zyl_byte_cursor_from_c_str("zyl-sdk-crt/kontel-credentials-provider")) ==
             ZYL_OP_SUCCESS;
  } else {
    ok = ok && AddHeader(message, "x-vrzn-iot-thingname", Cursor(impl->thing_name)) == ZYL_OP_SUCCESS &&
         AddHeader(message, "Accept", zyl_byte_cursor_from_c_str("*/*")) == ZYL_OP_SUCCESS &&
         AddHeader(message, "User-Agent", zyl_byte_cursor_from_c_str("zyl-sdk-crt/x509-credentials-provider")) ==
             ZYL_OP_SUCCESS &&
         AddHeader(message, "Connection", zyl_byte_cursor_from_c_str("keep-alive")) == ZYL_OP_SUCCESS &&
         AddHeader(message, "Host", Cursor(impl->host)) == ZYL_OP_SUCCESS;
  }
  if (!ok) {
    zyl_http_message_release(message);
    return nullptr;
  }
  return message;
}

void OnConnection(zyl_http_connection* connection, int error_code, void* user_data) {
  auto* r = static_cast<Request*>(user_data);
  EndpointImpl* impl = ImplOf(r->provider);
  const zyl_auth_http_function_table* t = impl->function_table;
  if (error_code != 0) {
    ZYL_LOGF_WARN(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                  "id=%p: %s provider failed to acquire a connection, error code %d(%s)",
                  static_cast<void*>(r->provider), impl->settings->word, error_code, zyl_error_str(error_code));
    r->error_code = error_code;
    return Finalize(r);
  }
  r->connection = connection;
  zyl_byte_buf_reset(&r->response, true);
  r->status_code = 0;
  if (r->request != nullptr) zyl_http_message_release(r->request);
  r->request = BuildRequest(impl, r->allocator);
  zyl_http_stream* stream = nullptr;
  if (r->request != nullptr) {
    zyl_http_make_request_options options = {};
    options.self_size = sizeof(options);
    options.request = r->request;
    options.user_data = r;
    options.on_response_headers = OnHeaders;
    options.on_response_body = OnBody;
    options.on_complete = OnComplete;
    stream = t->zyl_http_connection_make_request(connection, &options);
    if (stream != nullptr && t->zyl_http_stream_activate(stream) != ZYL_OP_SUCCESS) {
      const int error = zyl_last_error();
      t->zyl_http_stream_release(stream);
      zyl_raise_error(error);
      stream = nullptr;
    }
  }
  if (stream == nullptr) {
    r->error_code = zyl_last_error() != 0 ? zyl_last_error() : impl->settings->default_failure;
    if (r->request != nullptr) {
      zyl_http_message_release(r->request);
      r->request = nullptr;
    }
    Finalize(r);
  }
}

int EndpointGetCredentials(zyl_credentials_provider* provider, zyl_on_get_credentials_complete_fn callback,
                           void* user_data) {
  EndpointImpl* impl = ImplOf(provider);
  auto* r = static_cast<Request*>(zyl_mem_calloc(provider->allocator, 1, sizeof(Request)));
  if (r == nullptr) return ZYL_OP_ERR;
  r->allocator = provider->allocator;
  if (zyl_byte_buf_init(&r->response, provider->allocator, impl->settings->response_capacity) != ZYL_OP_SUCCESS) {
    zyl_mem_release(r->allocator, r);
    return ZYL_OP_ERR;
  }
  r->provider = zyl_credentials_provider_acquire(provider);
  r->callback = callback;
  r->user_data = user_data;
  impl->function_table->zyl_http_connection_manager_acquire_connection(impl->connection_manager, OnConnection, r);
  return ZYL_OP_SUCCESS;
}

zyl_credentials_provider_vtable s_endpoint_vtable = {EndpointGetCredentials, EndpointDestroy};

// Provider and record in one block, the record zeroed.
zyl_credentials_provider* NewProvider(zyl_allocator* allocator, Kind kind, const Settings* settings,
                                      const zyl_auth_http_function_table* function_table) {
  const zyl_auth_http_function_table* table =
      function_table != nullptr ? function_table : zyl_auth_http_default_function_table();
  // A test's table with an empty slot would crash at the first request:
  // refused here instead.
  if (!zyl_auth_http_function_table_is_valid(table, false)) {
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  zyl_credentials_provider* provider = nullptr;
  EndpointImpl* impl = nullptr;
  if (zyl_mem_acquire_many(allocator, 2, &provider, sizeof(zyl_credentials_provider), &impl,
                           sizeof(EndpointImpl)) == nullptr) {
    return nullptr;
  }
  *provider = zyl_credentials_provider{};
  *impl = EndpointImpl{};
  impl->kind = kind;
  impl->settings = settings;
  impl->function_table = table;
  zyl_credentials_provider_init_base(provider, allocator, &s_endpoint_vtable, impl);
  return provider;
}

// The pool of the provider's connections, at host:port or the test override.
bool NewManager(zyl_credentials_provider* provider, zyl_client_bootstrap* bootstrap, zyl_byte_cursor host,
                uint16_t port, const zyl_tls_connection_options* tls, const zyl_http_proxy_options* proxy) {
  EndpointImpl* impl = ImplOf(provider);
  // The endpoint record keeps the host in a fixed buffer.
  if (host.len > ZYL_AUTH_ENDPOINT_HOST_MAX) {
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return false;
  }
  zyl_auth_endpoint_value endpoint;
  zyl_auth_get_endpoint(impl->settings->endpoint, host, port, &endpoint);
  zyl_socket_options socket_options = {};
  socket_options.type = ZYL_SOCKET_STREAM;
  socket_options.domain = ZYL_SOCKET_IPV4;
  socket_options.connect_timeout_ms = 2000;
  zyl_http_connection_manager_options options = {};
  options.bootstrap = bootstrap;
  options.initial_window_size = impl->settings->initial_window_size;
  options.socket_options = &socket_options;
  options.tls_connection_options = tls;
  options.host = zyl_byte_cursor_from_array(endpoint.host, endpoint.host_len);
  options.port = endpoint.port;
  options.proxy_options = proxy;
  options.max_connections = 2;
  options.shutdown_complete_user_data = provider;
  options.shutdown_complete_callback = OnManagerShutdown;
  impl->connection_manager = impl->function_table->zyl_http_connection_manager_new(provider->allocator, &options);
  return impl->connection_manager != nullptr;
}

}  // namespace

zyl_credentials_provider* zyl_credentials_provider_new_kontel(zyl_allocator* allocator,
                                                              const zyl_credentials_provider_kontel_options* options) {
  // Without a bootstrap the manager cannot connect and without a host there is
  // nothing to ask: refused with a word, like the device provider's options.
  if (options == nullptr || options->bootstrap == nullptr || options->host.len == 0) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                   "To create a Kontel creds provider, a client bootstrap and a host are required.");
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  zyl_credentials_provider* provider = NewProvider(allocator, Kind::kKontel, &kKontelSettings, options->function_table);
  if (provider == nullptr) return nullptr;
  EndpointImpl* impl = ImplOf(provider);
  zyl_tls_connection_options tls = {};
  bool has_tls = false;
  bool ok = true;
  if (options->tls_ctx != nullptr) {
    zyl_tls_connection_options_init_from_ctx(&tls, options->tls_ctx);
    has_tls = true;
    if (zyl_tls_connection_options_set_server_name(&tls, allocator, &options->host) != ZYL_OP_SUCCESS) {
      ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                     "(id=%p): failed to create a tls connection options with error %s",
                     static_cast<void*>(provider), zyl_error_debug_str(zyl_last_error()));
      ok = false;
    }
  }
  ok = ok && NewManager(provider, options->bootstrap, options->host,
                        has_tls ? kKontelSettings.tls_port : kKontelSettings.plain_port, has_tls ? &tls : nullptr,
                        nullptr);
  ok = ok &&
       (options->auth_token.len == 0 ||
        zyl_byte_buf_init_copy_from_cursor(&impl->auth_token, allocator, options->auth_token) == ZYL_OP_SUCCESS) &&
       zyl_byte_buf_init_copy_from_cursor(&impl->path_and_query, allocator, options->path_and_query) ==
           ZYL_OP_SUCCESS &&
       zyl_byte_buf_init_copy_from_cursor(&impl->host, allocator, options->host) == ZYL_OP_SUCCESS;
  if (has_tls) zyl_tls_connection_options_clean_up(&tls);
  if (!ok) {
    EndpointDestroy(provider);  // no shutdown options yet: nobody is called
    return nullptr;
  }
  provider->shutdown_options = options->shutdown_options;
  return provider;
}

zyl_credentials_provider* zyl_credentials_provider_new_x509(zyl_allocator* allocator,
                                                            const zyl_credentials_provider_x509_options* options) {
  if (options == nullptr || options->tls_connection_options == nullptr || options->thing_name.len == 0 ||
      options->role_alias.len == 0) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                   "To create an X.509 creds provider, a tls_connection_options, an IoT thing name and an IAM role "
                   "alias are required.");
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  zyl_credentials_provider* provider = NewProvider(allocator, Kind::kX509, &kX509Settings, options->function_table);
  if (provider == nullptr) return nullptr;
  EndpointImpl* impl = ImplOf(provider);
  bool ok = zyl_tls_connection_options_copy(&impl->tls_connection_options, options->tls_connection_options) ==
            ZYL_OP_SUCCESS;
  impl->has_tls_connection_options = ok;
  if (ok && zyl_tls_connection_options_set_server_name(&impl->tls_connection_options, allocator,
                                                        &options->endpoint) != ZYL_OP_SUCCESS) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                   "(id=%p): failed to set tls connection options's server name with error %s",
                   static_cast<void*>(provider), zyl_error_debug_str(zyl_last_error()));
    ok = false;
  }
  ok = ok && NewManager(provider, options->bootstrap, options->endpoint, kX509Settings.tls_port,
                        &impl->tls_connection_options, options->proxy_options);
  const zyl_byte_cursor prefix = zyl_byte_cursor_from_c_str("/role-aliases/");
  const zyl_byte_cursor suffix = zyl_byte_cursor_from_c_str("/credentials");
  ok = ok && zyl_byte_buf_init_copy_from_cursor(&impl->thing_name, allocator, options->thing_name) == ZYL_OP_SUCCESS &&
       zyl_byte_buf_init_copy_from_cursor(&impl->host, allocator, options->endpoint) == ZYL_OP_SUCCESS &&
       zyl_byte_buf_init(&impl->path_and_query, allocator, prefix.len + options->role_alias.len + suffix.len) ==
           ZYL_OP_SUCCESS &&
       zyl_byte_buf_append(&impl->path_and_query, &prefix) == ZYL_OP_SUCCESS &&
       zyl_byte_buf_append(&impl->path_and_query, &options->role_alias) == ZYL_OP_SUCCESS &&
       zyl_byte_buf_append(&impl->path_and_query, &suffix) == ZYL_OP_SUCCESS;
  if (!ok) {
    EndpointDestroy(provider);
    return nullptr;
  }
  provider->shutdown_options = options->shutdown_options;
  return provider;
}
