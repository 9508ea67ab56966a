// The provider over a named profile of the config and credentials files.
#pragma once

#include "zyl/auth/credentials.h"

struct zyl_auth_http_function_table;
struct zyl_client_bootstrap;
struct zyl_tls_ctx;

struct zyl_credentials_provider_profile_options {
  struct zyl_credentials_provider_shutdown_options shutdown_options;
  // Each counts only when it holds text.
  struct zyl_byte_cursor profile_name_override;
  struct zyl_byte_cursor config_file_name_override;
  struct zyl_byte_cursor credentials_file_name_override;
  // Needed only to assume a role.
  struct zyl_client_bootstrap* bootstrap;
  struct zyl_tls_ctx* tls_ctx;
  const struct zyl_auth_http_function_table* function_table;
};

// Reads the files again on every request; nothing is cached.
struct zyl_credentials_provider* zyl_credentials_provider_new_profile(
    struct zyl_allocator* allocator, const struct zyl_credentials_provider_profile_options* options);
