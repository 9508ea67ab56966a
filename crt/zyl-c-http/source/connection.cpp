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
