// Credentials of the role attached to the compute instance, through the
// metadata client.
#pragma once

#include "zyl/auth/imds_client.h"

struct zyl_credentials_provider_imds_options {
  struct zyl_credentials_provider_shutdown_options shutdown_options;
  struct zyl_client_bootstrap* bootstrap;  // required
  enum zyl_imds_protocol_version imds_version;
  const struct zyl_auth_http_function_table* function_table;  // null: the metadata default
};

struct zyl_credentials_provider* zyl_credentials_provider_new_imds(
    struct zyl_allocator* allocator, const struct zyl_credentials_provider_imds_options* options);
