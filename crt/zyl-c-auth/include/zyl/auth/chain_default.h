// The provider a client uses when it names no source of credentials: the
// environment, the profile files, then the container endpoint or the
// instance metadata, behind a cache refreshed every 15 minutes.
#pragma once

#include "zyl/auth/credentials.h"

struct zyl_client_bootstrap;
struct zyl_tls_ctx;

struct zyl_credentials_provider_chain_default_options {
  struct zyl_credentials_provider_shutdown_options shutdown_options;
  struct zyl_client_bootstrap* bootstrap;  // passed to the network providers
  struct zyl_tls_ctx* tls_ctx;             // null: a default client context is made
};

// The shutdown callback runs once, after the last reference is gone and every
// sub-provider that owns connections has shut down.
struct zyl_credentials_provider* zyl_credentials_provider_new_chain_default(
    struct zyl_allocator* allocator, const struct zyl_credentials_provider_chain_default_options* options);
