// The HTTP operations the network credentials providers call, replaceable by
// tests, and the process-wide endpoint overrides that point them at loopback.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "zyl/common/byte_buf.h"
#include "zyl/http/connection_manager.h"

struct zyl_http_make_request_options;
struct zyl_http_stream;

typedef struct zyl_http_connection_manager*(zyl_auth_http_connection_manager_new_fn)(
    struct zyl_allocator* allocator, const struct zyl_http_connection_manager_options* options);
typedef void(zyl_auth_http_connection_manager_release_fn)(struct zyl_http_connection_manager* manager);
typedef void(zyl_auth_http_connection_manager_acquire_connection_fn)(
    struct zyl_http_connection_manager* manager, zyl_http_connection_manager_on_connection_setup_fn* callback,
    void* user_data);
typedef int(zyl_auth_http_connection_manager_release_connection_fn)(struct zyl_http_connection_manager* manager,
                                                                   struct zyl_http_connection* connection);
typedef struct zyl_http_stream*(zyl_auth_http_connection_make_request_fn)(
    struct zyl_http_connection* client_connection, const struct zyl_http_make_request_options* options);
typedef int(zyl_auth_http_stream_activate_fn)(struct zyl_http_stream* stream);
typedef struct zyl_http_connection*(zyl_auth_http_stream_get_connection_fn)(const struct zyl_http_stream* stream);
typedef int(zyl_auth_http_stream_get_incoming_response_status_fn)(const struct zyl_http_stream* stream,
                                                                  int* out_status);
typedef void(zyl_auth_http_stream_release_fn)(struct zyl_http_stream* stream);
typedef void(zyl_auth_http_connection_close_fn)(struct zyl_http_connection* connection);

struct zyl_auth_http_function_table {
  zyl_auth_http_connection_manager_new_fn* zyl_http_connection_manager_new;
  zyl_auth_http_connection_manager_release_fn* zyl_http_connection_manager_release;
  zyl_auth_http_connection_manager_acquire_connection_fn* zyl_http_connection_manager_acquire_connection;
  zyl_auth_http_connection_manager_release_connection_fn* zyl_http_connection_manager_release_connection;
  zyl_auth_http_connection_make_request_fn* zyl_http_connection_make_request;
  zyl_auth_http_stream_activate_fn* zyl_http_stream_activate;
  zyl_auth_http_stream_get_connection_fn* zyl_http_stream_get_connection;  // null in the providers' table
  zyl_auth_http_stream_get_incoming_response_status_fn* zyl_http_stream_get_incoming_response_status;
  zyl_auth_http_stream_release_fn* zyl_http_stream_release;
  zyl_auth_http_connection_close_fn* zyl_http_connection_close;
};

// The providers' default table (no get-connection slot) and the metadata
// client's (every slot filled). Both live for the whole process.
const struct zyl_auth_http_function_table* zyl_auth_http_default_function_table(void);
const struct zyl_auth_http_function_table* zyl_auth_http_imds_default_function_table(void);

// True when every slot the providers call is set (get-connection only when
// need_get_connection).
bool zyl_auth_http_function_table_is_valid(const struct zyl_auth_http_function_table* table,
                                          bool need_get_connection);

// The fixed endpoints of the network providers.
#define ZYL_STS_HOST "sts.nodex-cloud.net"
#define ZYL_STS_PORT 443

enum zyl_auth_endpoint {
  ZYL_AUTH_ENDPOINT_STS,        // token service
  ZYL_AUTH_ENDPOINT_CONTAINER,  // container credentials host
  ZYL_AUTH_ENDPOINT_IMDS,       // instance metadata service
  ZYL_AUTH_ENDPOINT_X509,       // device credentials endpoint
};

#define ZYL_AUTH_ENDPOINT_HOST_MAX 255

struct zyl_auth_endpoint_value {
  char host[ZYL_AUTH_ENDPOINT_HOST_MAX + 1];
  size_t host_len;
  uint16_t port;
};

// Test seam: from now on the endpoint is host:port for every provider made
// afterwards. The container and device providers connect there but keep the
// caller's host for "Host" and the TLS server name. An empty host removes the override. Fails with
// ZYL_ERROR_INVALID_ARGUMENT for a host longer than ZYL_AUTH_ENDPOINT_HOST_MAX
// or an unknown endpoint.
int zyl_auth_set_endpoint_override(enum zyl_auth_endpoint endpoint, struct zyl_byte_cursor host, uint16_t port);

// The endpoint in force: the override when one is set, else default_host and
// default_port (default_host no longer than ZYL_AUTH_ENDPOINT_HOST_MAX).
// Returns true when an override was used.
bool zyl_auth_get_endpoint(enum zyl_auth_endpoint endpoint, struct zyl_byte_cursor default_host,
                           uint16_t default_port, struct zyl_auth_endpoint_value* out);
