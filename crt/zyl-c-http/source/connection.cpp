// Reference counting of connections; the protocol connections implement the
// rest of the table.
#include "zyl/http/private/connection_impl.h"

#include "zyl/common/hash_table.h"
#include "zyl/common/string.h"
#include "zyl/http/private/h1_connection.h"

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

namespace {

void DestroyAlpnKey(void* key) { zyl_string_destroy(static_cast<zyl_string*>(key)); }

}  // namespace

int zyl_http_alpn_map_init(struct zyl_allocator* allocator, struct zyl_hash_table* map) {
  if (zyl_hash_table_init(map, allocator, 5, zyl_hash_string, zyl_hash_callback_string_eq, DestroyAlpnKey, nullptr)) {
    const int err = zyl_last_error();
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "Failed to initialize ALPN map with error code %d (%s)", err,
                   zyl_error_name(err));
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

int zyl_http_alpn_map_init_copy(struct zyl_allocator* allocator, struct zyl_hash_table* dest,
                                struct zyl_hash_table* src) {
  if (zyl_http_alpn_map_init(allocator, dest)) {
    return ZYL_OP_ERR;
  }
  for (zyl_hash_iter iter = zyl_hash_iter_begin(src); !zyl_hash_iter_done(&iter); zyl_hash_iter_next(&iter)) {
    zyl_string* key = zyl_string_new_from_string(allocator, static_cast<const zyl_string*>(iter.element.key));
    if (key == nullptr || zyl_hash_table_put(dest, key, iter.element.value, nullptr)) {
      const int err = zyl_last_error();
      zyl_string_destroy(key);
      zyl_hash_table_clean_up(dest);
      ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "Failed to copy ALPN map with error code %d (%s)", err,
                     zyl_error_name(err));
      return zyl_raise_error(err);
    }
  }
  return ZYL_OP_SUCCESS;
}

int zyl_http_connection_version_from_alpn(const struct zyl_hash_table* alpn_map, struct zyl_byte_cursor protocol,
                                          enum zyl_http_version* out_version) {
  const int len = static_cast<int>(protocol.len);
  const char* text = reinterpret_cast<const char*>(protocol.ptr);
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
  zyl_string* key = zyl_string_new_from_cursor(zyl_default_allocator(), &protocol);
  if (key == nullptr) {
    return ZYL_OP_ERR;
  }
  zyl_hash_element* element = nullptr;
  zyl_hash_table_find(alpn_map, key, &element);
  zyl_string_destroy(key);
  size_t version = ZYL_HTTP_VERSION_UNKNOWN;
  if (element != nullptr) {
    version = reinterpret_cast<size_t>(element->value);
    const zyl_byte_cursor version_text = zyl_http_version_to_str(static_cast<zyl_http_version>(
        version < ZYL_HTTP_VERSION_COUNT ? version : static_cast<size_t>(ZYL_HTTP_VERSION_UNKNOWN)));
    ZYL_LOGF_DEBUG(ZYL_LS_HTTP_CONNECTION, "static: Customized ALPN protocol %.*s used. %.*s client connection established.",
                   len, text, static_cast<int>(version_text.len), reinterpret_cast<const char*>(version_text.ptr));
  } else {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION,
                   "static: Customized ALPN protocol %.*s used. However the it's not found in the ALPN map provided.",
                   len, text);
  }
  if (version != ZYL_HTTP_VERSION_1_1 && version != ZYL_HTTP_VERSION_2) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "static: Unsupported version %.*s", len, text);
    return zyl_raise_error(ZYL_ERROR_HTTP_UNSUPPORTED_PROTOCOL);
  }
  *out_version = static_cast<zyl_http_version>(version);
  return ZYL_OP_SUCCESS;
}

struct zyl_http_connection* zyl_http_connection_new_channel_handler(
    struct zyl_allocator* alloc, struct zyl_channel* channel, bool is_server, bool is_using_tls,
    bool manual_window_management, bool prior_knowledge_http2, size_t initial_window_size,
    const struct zyl_hash_table* /*alpn_map*/, const struct zyl_http1_connection_options* http1_options) {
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
  zyl_http_version version = prior_knowledge_http2 ? ZYL_HTTP_VERSION_2 : ZYL_HTTP_VERSION_1_1;
  if (is_using_tls) {
    // The negotiated protocol comes from the TLS handler, whose interface
    // has not landed yet.
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION,
                   "static: Cannot read the negotiated protocol of channel %p: TLS channels are not supported yet.",
                   static_cast<void*>(channel));
    zyl_channel_slot_remove(slot);
    zyl_raise_error(ZYL_ERROR_INVALID_STATE);
    return nullptr;
  }
  const zyl_byte_cursor version_text = zyl_http_version_to_str(version);
  zyl_http_connection* connection = nullptr;
  if (version == ZYL_HTTP_VERSION_1_1) {
    connection = is_server ? zyl_http_connection_new_http1_1_server(alloc, manual_window_management,
                                                                    initial_window_size, http1_options)
                           : zyl_http_connection_new_http1_1_client(alloc, manual_window_management,
                                                                    initial_window_size, http1_options);
  } else {
    zyl_raise_error(ZYL_ERROR_HTTP_UNSUPPORTED_PROTOCOL);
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
      connection->channel_handler.vtable->destroy(&connection->channel_handler);
    }
    zyl_channel_slot_remove(slot);
    zyl_raise_error(err);
    return nullptr;
  }
  connection->vtable->on_channel_handler_installed(&connection->channel_handler, slot);
  return connection;
}
