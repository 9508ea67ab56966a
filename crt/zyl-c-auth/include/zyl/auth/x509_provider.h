// Credentials of a role alias from the device-credentials endpoint, over
// TLS with the device's client certificate.
#pragma once

#include "zyl/auth/credentials.h"

struct zyl_auth_http_function_table;
struct zyl_client_bootstrap;
struct zyl_http_proxy_options;
struct zyl_tls_connection_options;

struct zyl_credentials_provider_x509_options {
  struct zyl_credentials_provider_shutdown_options shutdown_options;
  struct zyl_client_bootstrap* bootstrap;  // required
  // Required; carries the client certificate. Copied, with the endpoint as server name.
  const struct zyl_tls_connection_options* tls_connection_options;
  struct zyl_byte_cursor thing_name;  // required, sent as "x-vrzn-iot-thingname"
  struct zyl_byte_cursor role_alias;  // required
  struct zyl_byte_cursor endpoint;    // the endpoint's host name
  const struct zyl_http_proxy_options* proxy_options;         // or null
  const struct zyl_auth_http_function_table* function_table;  // null: the default
};

// One GET of "/role-aliases/<alias>/credentials" per request on port 443 (or
// at the ZYL_AUTH_ENDPOINT_X509 override), no retries, no cache.
struct zyl_credentials_provider* zyl_credentials_provider_new_x509(
    struct zyl_allocator* allocator, const struct zyl_credentials_provider_x509_options* options);
