// Temporary role credentials from the token service's AssumeRole call,
// signed with the credentials of a source provider.
#pragma once

#include "zyl/auth/credentials.h"

struct zyl_auth_http_function_table;
struct zyl_client_bootstrap;
struct zyl_tls_ctx;

// The duration a request asks for when the options give less (900).
extern const uint16_t zyl_sts_assume_role_default_duration_secs;

struct zyl_credentials_provider_sts_options {
  struct zyl_client_bootstrap* bootstrap;            // required
  struct zyl_tls_ctx* tls_ctx;                       // required
  struct zyl_credentials_provider* creds_provider;   // required: signs the requests
  struct zyl_byte_cursor role_qrn;
  struct zyl_byte_cursor session_name;
  uint16_t duration_seconds;                         // below 900: 900
  struct zyl_credentials_provider_shutdown_options shutdown_options;
  const struct zyl_auth_http_function_table* function_table;  // null: the providers' default
  zyl_io_clock_fn* system_clock_fn;                            // null: the system clock
};

// Takes over the source provider's shutdown: the source's own callback runs
// first, then this provider's, once its connections are closed too.
struct zyl_credentials_provider* zyl_credentials_provider_new_sts(
    struct zyl_allocator* allocator, const struct zyl_credentials_provider_sts_options* options);
