// Reference counting of connections; the protocol connections implement the
// rest of the table.
#include "zyl/http/private/connection_impl.h"

struct zyl_http_connection* zyl_http_connection_acquire(struct zyl_http_connection* connection) {
  zyl_atomic_fetch_add(&connection->refcount, 1);
  return connection;
}

void zyl_http_connection_release(struct zyl_http_connection* connection) {
  if (connection == nullptr) {
    return;
  }
  const size_t prev = zyl_atomic_fetch_sub(&connection->refcount, 1);
  ZYL_FATAL_ASSERT(prev != 0);
  if (prev == 1) {
    ZYL_LOGF_TRACE(ZYL_LS_HTTP_CONNECTION, "id=%p: Final connection refcount released, shut down if necessary.",
                   static_cast<void*>(connection));
    // The channel destroys the handler, and with it the connection.
    zyl_channel* channel = connection->channel_slot->channel;
    zyl_channel_shutdown(channel, ZYL_ERROR_SUCCESS);
    zyl_channel_release_hold(channel);
  } else {
    ZYL_LOGF_TRACE(ZYL_LS_HTTP_CONNECTION, "id=%p: Connection refcount released, %zu remaining.",
                   static_cast<void*>(connection), prev - 1);
  }
}

void zyl_http_connection_close(struct zyl_http_connection* connection) { connection->vtable->close(connection); }

bool zyl_http_connection_is_open(const struct zyl_http_connection* connection) {
  return connection->vtable->is_open(connection);
}

bool zyl_http_connection_new_requests_allowed(const struct zyl_http_connection* connection) {
  return connection->vtable->new_requests_allowed(connection);
}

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

void zyl_http_connection_update_window(struct zyl_http_connection* connection, uint32_t increment_size) {
  if (connection->vtable->update_window == nullptr) {
    ZYL_LOGF_WARN(ZYL_LS_HTTP_CONNECTION,
                  "id=%p: HTTP/2 connection only function invoked on connection with other protocol, ignoring call.",
                  static_cast<void*>(connection));
    zyl_raise_error(ZYL_ERROR_INVALID_STATE);
    return;
  }
  connection->vtable->update_window(connection, increment_size);
}

uint32_t zyl_http_connection_get_next_stream_id(struct zyl_http_connection* connection) {
  const uint32_t next_id = connection->next_stream_id;
  if (next_id > INT32_MAX) {
    ZYL_LOGF_INFO(ZYL_LS_HTTP_CONNECTION, "id=%p: All available stream ids are gone", static_cast<void*>(connection));
    zyl_raise_error(ZYL_ERROR_HTTP_STREAM_IDS_EXHAUSTED);
    return 0;
  }
  connection->next_stream_id += 2;
  return next_id;
}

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
