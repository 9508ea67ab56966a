// The HTTP server: a socket listener whose accepted channels each get a
// server connection, handed to the user to configure.
#include <string.h>

#include "zyl/common/hash_table.h"
#include "zyl/common/mutex.h"
#include "zyl/http/private/connection_impl.h"
#include "zyl/http/private/h1_connection.h"
#include "zyl/io/channel_bootstrap.h"

struct zyl_http_server {
  zyl_allocator* alloc;
  zyl_server_bootstrap* bootstrap;
  bool is_using_tls;
  bool manual_window_management;
  size_t initial_window_size;
  void* user_data;
  zyl_http_server_on_incoming_connection_fn* on_incoming_connection;
  zyl_http_server_on_destroy_fn* on_destroy_complete;
  zyl_socket* socket;
  bool is_listening;  // a listener that fails to start calls back at once, before this is set
  struct {
    zyl_mutex lock;
    bool is_shutting_down;
    zyl_hash_table channel_to_connection_map;  // zyl_channel* -> zyl_http_connection*
  } synced_data;
};

namespace {

void Lock(zyl_http_server* server) {
  const int err = zyl_mutex_lock(&server->synced_data.lock);
  ZYL_FATAL_ASSERT(!err);
}

void Unlock(zyl_http_server* server) {
  const int err = zyl_mutex_unlock(&server->synced_data.lock);
  ZYL_FATAL_ASSERT(!err);
}

void s_server_bootstrap_on_accept_channel_setup(zyl_server_bootstrap*, int error_code, zyl_channel* channel,
                                                void* user_data) {
  auto* server = static_cast<zyl_http_server*>(user_data);
  zyl_http_connection* connection = nullptr;
  if (error_code != 0) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_SERVER, "%p: Incoming connection failed with error code %d (%s)",
                   static_cast<void*>(server), error_code, zyl_error_name(error_code));
  } else {
    const zyl_http1_connection_options http1_options = {};
    const zyl_http2_connection_options http2_options = {};
    connection = zyl_http_connection_new_channel_handler(
        server->alloc, channel, true, server->is_using_tls, server->manual_window_management, false,
        server->initial_window_size, nullptr, &http1_options, &http2_options);
    if (connection == nullptr) {
      error_code = zyl_last_error();
      ZYL_LOGF_ERROR(ZYL_LS_HTTP_SERVER, "%p: Failed to create connection object, error %d (%s).",
                     static_cast<void*>(server), error_code, zyl_error_name(error_code));
    } else {
      Lock(server);
      if (server->synced_data.is_shutting_down) {
        error_code = ZYL_ERROR_HTTP_CONNECTION_CLOSED;
      } else if (zyl_hash_table_put(&server->synced_data.channel_to_connection_map, channel, connection, nullptr)) {
        error_code = zyl_last_error();
        ZYL_LOGF_ERROR(ZYL_LS_HTTP_SERVER, "%p: %s:%d: Failed to store connection object, error %d (%s).",
                       static_cast<void*>(server), server->socket->local_endpoint.address,
                       static_cast<int>(server->socket->local_endpoint.port), error_code, zyl_error_name(error_code));
      }
      Unlock(server);
      if (error_code == ZYL_ERROR_HTTP_CONNECTION_CLOSED) {
        ZYL_LOGF_ERROR(ZYL_LS_HTTP_SERVER, "id=%p: Incoming connection failed. The server is shutting down.",
                       static_cast<void*>(connection));
      }
    }
  }
  if (error_code != 0) {
    server->on_incoming_connection(server, nullptr, error_code, server->user_data);
    if (channel != nullptr) {
      zyl_channel_shutdown(channel, error_code);
    }
    if (connection != nullptr) {
      zyl_http_connection_release(connection);
    }
    return;
  }
  const zyl_byte_cursor version_text = zyl_http_version_to_str(connection->http_version);
  ZYL_LOGF_INFO(ZYL_LS_HTTP_CONNECTION, "id=%p: %.*s server connection established at %p %s:%d.",
                static_cast<void*>(connection), static_cast<int>(version_text.len),
                reinterpret_cast<const char*>(version_text.ptr), static_cast<void*>(server),
                server->socket->local_endpoint.address, static_cast<int>(server->socket->local_endpoint.port));
  // The reference the connection was made with passes to the user.
  server->on_incoming_connection(server, connection, ZYL_ERROR_SUCCESS, server->user_data);
  if (connection->server_data->on_incoming_request == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION,
                   "id=%p: Caller failed to invoke zyl_http_connection_configure_server() during "
                   "on_incoming_connection callback, closing connection.",
                   static_cast<void*>(connection));
    zyl_raise_error(ZYL_ERROR_HTTP_REACTION_REQUIRED);
    zyl_channel_shutdown(channel, ZYL_ERROR_HTTP_REACTION_REQUIRED);
    zyl_http_connection_release(connection);
  }
}

void s_server_bootstrap_on_accept_channel_shutdown(zyl_server_bootstrap*, int error_code, zyl_channel* channel,
                                                   void* user_data) {
  auto* server = static_cast<zyl_http_server*>(user_data);
  zyl_hash_element removed = {};
  int was_present = 0;
  Lock(server);
  const int rc =
      zyl_hash_table_remove(&server->synced_data.channel_to_connection_map, channel, &removed, &was_present);
  Unlock(server);
  if (rc == 0 && was_present) {
    auto* connection = static_cast<zyl_http_connection*>(removed.value);
    ZYL_LOGF_INFO(ZYL_LS_HTTP_SERVER, "id=%p: Server connection shut down.", static_cast<void*>(connection));
    if (connection->server_data->on_shutdown != nullptr) {
      connection->server_data->on_shutdown(connection, error_code, connection->user_data);
    }
  }
}

void s_server_bootstrap_on_server_listener_destroy(zyl_server_bootstrap*, void* user_data) {
  auto* server = static_cast<zyl_http_server*>(user_data);
  if (!server->is_listening) {
    return;  // zyl_http_server_new undoes the rest
  }
  zyl_server_bootstrap_release(server->bootstrap);
  if (server->on_destroy_complete != nullptr) {
    server->on_destroy_complete(server->user_data);
  }
  zyl_hash_table_clean_up(&server->synced_data.channel_to_connection_map);
  zyl_mutex_clean_up(&server->synced_data.lock);
  zyl_mem_release(server->alloc, server);
}

}  // namespace

struct zyl_http_server* zyl_http_server_new(const struct zyl_http_server_options* options) {
  zyl_http_fatal_assert_library_initialized();
  if (options == nullptr || options->self_size == 0 || options->allocator == nullptr ||
      options->bootstrap == nullptr || options->socket_options == nullptr || options->on_incoming_connection == nullptr ||
      options->endpoint == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_SERVER, "static: Invalid options, cannot create server.");
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  auto* server = static_cast<zyl_http_server*>(zyl_mem_calloc(options->allocator, 1, sizeof(zyl_http_server)));
  if (server == nullptr) {
    return nullptr;
  }
  server->alloc = options->allocator;
  server->bootstrap = zyl_server_bootstrap_acquire(options->bootstrap);
  server->is_using_tls = options->tls_options != nullptr;
  server->manual_window_management = options->manual_window_management;
  server->initial_window_size = options->initial_window_size;
  server->user_data = options->server_user_data;
  server->on_incoming_connection = options->on_incoming_connection;
  server->on_destroy_complete = options->on_destroy_complete;
  if (zyl_mutex_init(&server->synced_data.lock)) {
    const int err = zyl_last_error();
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_SERVER, "static: Failed to initialize mutex, error %d (%s).", err,
                   zyl_error_name(err));
    zyl_server_bootstrap_release(server->bootstrap);
    zyl_mem_release(server->alloc, server);
    zyl_raise_error(err);
    return nullptr;
  }
  if (zyl_hash_table_init(&server->synced_data.channel_to_connection_map, server->alloc, 16, zyl_hash_ptr, zyl_ptr_eq,
                          nullptr, nullptr)) {
    const int err = zyl_last_error();
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_SERVER, "static: Cannot create server, error %d (%s).", err, zyl_error_name(err));
    zyl_mutex_clean_up(&server->synced_data.lock);
    zyl_server_bootstrap_release(server->bootstrap);
    zyl_mem_release(server->alloc, server);
    zyl_raise_error(err);
    return nullptr;
  }
  zyl_server_socket_channel_bootstrap_options bootstrap_options = {};
  bootstrap_options.bootstrap = options->bootstrap;
  bootstrap_options.host_name = options->endpoint->address;
  bootstrap_options.port = options->endpoint->port;
  bootstrap_options.socket_options = options->socket_options;
  bootstrap_options.tls_options = options->tls_options;
  bootstrap_options.incoming_callback = s_server_bootstrap_on_accept_channel_setup;
  bootstrap_options.shutdown_callback = s_server_bootstrap_on_accept_channel_shutdown;
  bootstrap_options.destroy_callback = s_server_bootstrap_on_server_listener_destroy;
  bootstrap_options.enable_read_back_pressure = options->manual_window_management;
  bootstrap_options.user_data = server;
  // Held while the listener is made, so that no accept callback sees the
  // server before its socket is stored.
  Lock(server);
  server->socket = zyl_server_bootstrap_new_socket_listener(&bootstrap_options);
  server->is_listening = server->socket != nullptr;
  Unlock(server);
  if (server->socket == nullptr) {
    const int err = zyl_last_error();
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_SERVER, "static: Failed creating new socket listener, error %d (%s). Cannot create server.",
                   err, zyl_error_name(err));
    zyl_hash_table_clean_up(&server->synced_data.channel_to_connection_map);
    zyl_mutex_clean_up(&server->synced_data.lock);
    zyl_server_bootstrap_release(server->bootstrap);
    zyl_mem_release(server->alloc, server);
    zyl_raise_error(err);
    return nullptr;
  }
  ZYL_LOGF_INFO(ZYL_LS_HTTP_SERVER, "%p %s:%d: Server setup complete, listening for incoming connections.",
                static_cast<void*>(server), server->socket->local_endpoint.address,
                static_cast<int>(server->socket->local_endpoint.port));
  return server;
}

void zyl_http_server_release(struct zyl_http_server* server) {
  if (server == nullptr) {
    return;
  }
  Lock(server);
  if (server->synced_data.is_shutting_down) {
    Unlock(server);
    ZYL_LOGF_TRACE(ZYL_LS_HTTP_SERVER, "id=%p: The server is already shutting down", static_cast<void*>(server));
    return;
  }
  server->synced_data.is_shutting_down = true;
  for (zyl_hash_iter iter = zyl_hash_iter_begin(&server->synced_data.channel_to_connection_map);
       !zyl_hash_iter_done(&iter); zyl_hash_iter_next(&iter)) {
    zyl_channel_shutdown(static_cast<zyl_channel*>(const_cast<void*>(iter.element.key)),
                         ZYL_ERROR_HTTP_CONNECTION_CLOSED);
  }
  Unlock(server);
  ZYL_LOGF_INFO(ZYL_LS_HTTP_SERVER, "%p %s:%d: Shutting down the server.", static_cast<void*>(server),
                server->socket->local_endpoint.address, static_cast<int>(server->socket->local_endpoint.port));
  zyl_server_bootstrap_destroy_socket_listener(server->bootstrap, server->socket);
}
