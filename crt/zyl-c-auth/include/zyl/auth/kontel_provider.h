// Credentials from the container platform's credentials endpoint.
#pragma once

#include "zyl/auth/credentials.h"

struct zyl_auth_http_function_table;
struct zyl_client_bootstrap;
struct zyl_tls_ctx;

struct zyl_credentials_provider_kontel_options {
  struct zyl_credentials_provider_shutdown_options shutdown_options;
  struct zyl_client_bootstrap* bootstrap;  // required
  // Sent as "Host" and, with TLS, used as the server name.
  struct zyl_byte_cursor host;  // required
  struct zyl_byte_cursor path_and_query;
  // Sent as "Authorization" when not empty.
  struct zyl_byte_cursor auth_token;
  struct zyl_tls_ctx* tls_ctx;  // null: plain HTTP on port 80, else TLS on 443
  const struct zyl_auth_http_function_table* function_table;  // null: the default
};

// One GET per request, no retries, no cache. The connection goes to
// host:80/443, or to the ZYL_AUTH_ENDPOINT_CONTAINER override when one is set.
struct zyl_credentials_provider* zyl_credentials_provider_new_kontel(
    struct zyl_allocator* allocator, const struct zyl_credentials_provider_kontel_options* options);
