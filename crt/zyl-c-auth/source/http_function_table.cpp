// Default HTTP tables of the network providers and the endpoint overrides.
#include "zyl/auth/http_function_table.h"

#include <string.h>

#include <mutex>

#include "zyl/common/error.h"
#include "zyl/http/connection.h"
#include "zyl/http/request_response.h"

namespace {

constexpr zyl_auth_http_function_table kProvidersTable = {
    zyl_http_connection_manager_new,
    zyl_http_connection_manager_release,
    zyl_http_connection_manager_acquire_connection,
    zyl_http_connection_manager_release_connection,
    zyl_http_connection_make_request,
    zyl_http_stream_activate,
    nullptr,
    zyl_http_stream_get_incoming_response_status,
    zyl_http_stream_release,
    zyl_http_connection_close,
};

constexpr zyl_auth_http_function_table kImdsTable = {
    zyl_http_connection_manager_new,
    zyl_http_connection_manager_release,
    zyl_http_connection_manager_acquire_connection,
    zyl_http_connection_manager_release_connection,
    zyl_http_connection_make_request,
    zyl_http_stream_activate,
    zyl_http_stream_get_connection,
    zyl_http_stream_get_incoming_response_status,
    zyl_http_stream_release,
    zyl_http_connection_close,
};

constexpr int kEndpointCount = ZYL_AUTH_ENDPOINT_X509 + 1;

struct Override {
  bool set = false;
  zyl_auth_endpoint_value value = {};
};

std::mutex g_override_mutex;
Override g_overrides[kEndpointCount];

bool KnownEndpoint(zyl_auth_endpoint endpoint) {
  return static_cast<int>(endpoint) >= 0 && static_cast<int>(endpoint) < kEndpointCount;
}

}  // namespace

const zyl_auth_http_function_table* zyl_auth_http_default_function_table(void) { return &kProvidersTable; }

const zyl_auth_http_function_table* zyl_auth_http_imds_default_function_table(void) { return &kImdsTable; }

bool zyl_auth_http_function_table_is_valid(const zyl_auth_http_function_table* table, bool need_get_connection) {
  return table != nullptr && table->zyl_http_connection_manager_new != nullptr &&
         table->zyl_http_connection_manager_release != nullptr &&
         table->zyl_http_connection_manager_acquire_connection != nullptr &&
         table->zyl_http_connection_manager_release_connection != nullptr &&
         table->zyl_http_connection_make_request != nullptr && table->zyl_http_stream_activate != nullptr &&
         (!need_get_connection || table->zyl_http_stream_get_connection != nullptr) &&
         table->zyl_http_stream_get_incoming_response_status != nullptr &&
         table->zyl_http_stream_release != nullptr && table->zyl_http_connection_close != nullptr;
}

int zyl_auth_set_endpoint_override(zyl_auth_endpoint endpoint, zyl_byte_cursor host, uint16_t port) {
  if (!KnownEndpoint(endpoint) || host.len > ZYL_AUTH_ENDPOINT_HOST_MAX || (host.len > 0 && host.ptr == nullptr)) {
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  std::lock_guard<std::mutex> lock(g_override_mutex);
  Override& o = g_overrides[endpoint];
  o = Override();
  if (host.len > 0) {
    memcpy(o.value.host, host.ptr, host.len);
    o.value.host_len = host.len;
    o.value.port = port;
    o.set = true;
  }
  return ZYL_OP_SUCCESS;
}

bool zyl_auth_get_endpoint(zyl_auth_endpoint endpoint, zyl_byte_cursor default_host, uint16_t default_port,
                           zyl_auth_endpoint_value* out) {
  *out = zyl_auth_endpoint_value();
  if (KnownEndpoint(endpoint)) {
    std::lock_guard<std::mutex> lock(g_override_mutex);
    if (g_overrides[endpoint].set) {
      *out = g_overrides[endpoint].value;
      return true;
    }
  }
  const size_t len = default_host.len < ZYL_AUTH_ENDPOINT_HOST_MAX ? default_host.len : ZYL_AUTH_ENDPOINT_HOST_MAX;
  if (len > 0) memcpy(out->host, default_host.ptr, len);
  out->host_len = len;
  out->port = default_port;
  return false;
}
