// The default chain: environment, profile, then the container endpoint or
// the instance metadata, behind a cache. Its shutdown is counted: one for its
// own destruction and one for each sub-provider that reports its shutdown.
#include "zyl/auth/chain_default.h"

#include "chain_selection.h"
#include "zyl/auth/auth.h"
#include "zyl/auth/imds_provider.h"
#include "zyl/auth/kontel_provider.h"
#include "zyl/auth/profile_provider.h"
#include "zyl/common/error.h"
#include "zyl/common/logging.h"
#include "zyl/common/string.h"
#include "zyl/common/system_info.h"
#include "zyl/io/tls_channel_handler.h"

namespace {

constexpr uint64_t kRefreshMilliseconds = 900000;

struct ChainDefaultImpl {
  zyl_atomic_var shutdowns_remaining;
  zyl_credentials_provider* cached_provider;
};

ChainDefaultImpl* ImplOf(zyl_credentials_provider* provider) { return static_cast<ChainDefaultImpl*>(provider->impl); }

// Whichever count-down reaches zero reports the shutdown and frees the provider.
void CountDown(zyl_credentials_provider* provider) {
  if (zyl_atomic_fetch_sub(&ImplOf(provider)->shutdowns_remaining, 1) != 1) return;
  zyl_credentials_provider_invoke_shutdown_callback(provider);
  zyl_mem_release(provider->allocator, provider);
}

void s_on_sub_provider_shutdown_completed(void* user_data) {
  CountDown(static_cast<zyl_credentials_provider*>(user_data));
}

void ChainDefaultDestroy(zyl_credentials_provider* provider) {
  zyl_credentials_provider_release(ImplOf(provider)->cached_provider);
  ImplOf(provider)->cached_provider = nullptr;
  CountDown(provider);
}

struct Wrapper {
  zyl_allocator* allocator;
  zyl_credentials_provider* provider;
  zyl_on_get_credentials_complete_fn* callback;
  void* user_data;
};

void OnCachedCredentials(zyl_credentials* credentials, int error_code, void* user_data) {
  auto* w = static_cast<Wrapper*>(user_data);
  if (credentials != nullptr) {
    ZYL_LOGF_INFO(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                  "(id=%p) Default chain credentials provider successfully sourced credentials",
                  static_cast<void*>(w->provider));
  } else {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                   "(id=%p) Default chain credentials provider failed to source credentials with error %d(%s)",
                   static_cast<void*>(w->provider), error_code, zyl_error_debug_str(error_code));
  }
  w->callback(credentials, error_code, w->user_data);
  zyl_credentials_provider_release(w->provider);
  zyl_mem_release(w->allocator, w);
}

int ChainDefaultGetCredentials(zyl_credentials_provider* provider, zyl_on_get_credentials_complete_fn callback,
                               void* user_data) {
  ZYL_LOGF_DEBUG(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p) Credentials provider chain get credentials dispatch",
                 static_cast<void*>(provider));
  auto* w = static_cast<Wrapper*>(zyl_mem_calloc(provider->allocator, 1, sizeof(Wrapper)));
  if (w == nullptr) return ZYL_OP_ERR;
  w->allocator = provider->allocator;
  w->provider = zyl_credentials_provider_acquire(provider);
  w->callback = callback;
  w->user_data = user_data;
  const int result = zyl_credentials_provider_get_credentials(ImplOf(provider)->cached_provider,
                                                              OnCachedCredentials, w);
  if (result != ZYL_OP_SUCCESS) {
    zyl_credentials_provider_release(w->provider);
    zyl_mem_release(w->allocator, w);
  }
  return result;
}

zyl_credentials_provider_vtable s_chain_default_vtable = {ChainDefaultGetCredentials, ChainDefaultDestroy};

// Position 3 from the environment, or null.
zyl_credentials_provider* NewNetworkProvider(zyl_allocator* allocator, zyl_credentials_provider* chain,
                                             const zyl_credentials_provider_chain_default_options* options,
                                             zyl_tls_ctx* tls_ctx) {
  ZYL_STATIC_STRING_FROM_LITERAL(relative_name, "ZYL_CONTAINER_CREDENTIALS_RELATIVE_URI");
  ZYL_STATIC_STRING_FROM_LITERAL(full_name, "ZYL_CONTAINER_CREDENTIALS_FULL_URI");
  ZYL_STATIC_STRING_FROM_LITERAL(disabled_name, "ZYL_NODEX_METADATA_DISABLED");
  ZYL_STATIC_STRING_FROM_LITERAL(token_name, "ZYL_CONTAINER_AUTHORIZATION_TOKEN");
  zyl_string* relative = nullptr;
  zyl_string* full = nullptr;
  zyl_string* disabled = nullptr;
  zyl_string* token = nullptr;
  zyl_credentials_provider* provider = nullptr;
  if (zyl_get_environment_value(allocator, relative_name, &relative) != ZYL_OP_SUCCESS ||
      zyl_get_environment_value(allocator, full_name, &full) != ZYL_OP_SUCCESS ||
      zyl_get_environment_value(allocator, disabled_name, &disabled) != ZYL_OP_SUCCESS ||
      zyl_get_environment_value(allocator, token_name, &token) != ZYL_OP_SUCCESS) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                   "Failed reading environment variables during default credentials provider chain initialization.");
  } else {
    zyl_chain_source_choice choice;
    if (zyl_chain_choose_network_source(allocator, relative, full, disabled, &choice) == ZYL_OP_SUCCESS) {
      const zyl_credentials_provider_shutdown_options shutdown = {s_on_sub_provider_shutdown_completed, chain};
      if (choice.source == ZYL_CHAIN_SOURCE_CONTAINER) {
        zyl_credentials_provider_kontel_options kontel = {};
        kontel.shutdown_options = shutdown;
        kontel.bootstrap = options->bootstrap;
        kontel.host = zyl_byte_cursor_from_string(choice.host);
        kontel.path_and_query = zyl_byte_cursor_from_string(choice.path_and_query);
        if (token != nullptr) kontel.auth_token = zyl_byte_cursor_from_string(token);
        kontel.tls_ctx = choice.use_tls ? tls_ctx : nullptr;
        provider = zyl_credentials_provider_new_kontel(allocator, &kontel);
      } else if (choice.source == ZYL_CHAIN_SOURCE_IMDS) {
        zyl_credentials_provider_imds_options imds = {};
        imds.shutdown_options = shutdown;
        imds.bootstrap = options->bootstrap;
        imds.imds_version = IMDS_PROTOCOL_V2;
        provider = zyl_credentials_provider_new_imds(allocator, &imds);
      }
      zyl_chain_source_choice_clean_up(&choice);
    }
  }
  zyl_string_destroy(relative);
  zyl_string_destroy(full);
  zyl_string_destroy(disabled);
  zyl_string_destroy_secure(token);
  return provider;
}

}  // namespace

zyl_credentials_provider* zyl_credentials_provider_new_chain_default(
    zyl_allocator* allocator, const zyl_credentials_provider_chain_default_options* options) {
  zyl_credentials_provider* provider = nullptr;
  ChainDefaultImpl* impl = nullptr;
  if (zyl_mem_acquire_many(allocator, 2, &provider, sizeof(zyl_credentials_provider), &impl,
                           sizeof(ChainDefaultImpl)) == nullptr) {
    return nullptr;
  }
  *provider = zyl_credentials_provider{};
  *impl = ChainDefaultImpl{};
  zyl_credentials_provider_init_base(provider, allocator, &s_chain_default_vtable, impl);
  zyl_atomic_init_int(&impl->shutdowns_remaining, 1);

  zyl_tls_ctx* tls_ctx = nullptr;
  if (options->tls_ctx != nullptr) {
    tls_ctx = zyl_tls_ctx_acquire(options->tls_ctx);
  } else {
    ZYL_LOGF_INFO(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                  "(id=%p): TLS context not provided, initializing a new one for credentials provider.",
                  static_cast<void*>(provider));
    zyl_tls_ctx_options tls_options;
    zyl_tls_ctx_options_init_default_client(&tls_options, allocator);
    tls_ctx = zyl_tls_client_ctx_new(allocator, &tls_options);
    zyl_tls_ctx_options_clean_up(&tls_options);
    if (tls_ctx == nullptr) {
      ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p): failed to create a TLS context with error %s",
                     static_cast<void*>(provider), zyl_error_debug_str(zyl_last_error()));
      zyl_mem_release(allocator, provider);
      return nullptr;
    }
  }

  zyl_credentials_provider* providers[3] = {};
  size_t count = 0;
  zyl_credentials_provider* chain = nullptr;
  const zyl_credentials_provider_environment_options environment = {};
  providers[0] = zyl_credentials_provider_new_environment(allocator, &environment);
  if (providers[0] != nullptr) {
    count = 1;
    zyl_credentials_provider_profile_options profile = {};
    profile.shutdown_options = {s_on_sub_provider_shutdown_completed, provider};
    profile.bootstrap = options->bootstrap;
    profile.tls_ctx = tls_ctx;
    // Counted first: a sub-provider may report its shutdown as soon as it exists.
    zyl_atomic_fetch_add(&impl->shutdowns_remaining, 1);
    providers[count] = zyl_credentials_provider_new_profile(allocator, &profile);
    if (providers[count] != nullptr) {
      ++count;
    } else {
      zyl_atomic_fetch_sub(&impl->shutdowns_remaining, 1);
    }
    zyl_atomic_fetch_add(&impl->shutdowns_remaining, 1);
    providers[count] = NewNetworkProvider(allocator, provider, options, tls_ctx);
    if (providers[count] != nullptr) {
      ++count;
    } else {
      zyl_atomic_fetch_sub(&impl->shutdowns_remaining, 1);
    }
    zyl_credentials_provider_chain_options chain_options = {};
    chain_options.providers = providers;
    chain_options.provider_count = count;
    chain = zyl_credentials_provider_new_chain(allocator, &chain_options);
  }
  for (size_t i = 0; i < count; ++i) zyl_credentials_provider_release(providers[i]);
  if (chain != nullptr) {
    zyl_credentials_provider_cached_options cached = {};
    cached.source = chain;
    cached.refresh_time_in_milliseconds = kRefreshMilliseconds;
    impl->cached_provider = zyl_credentials_provider_new_cached(allocator, &cached);
    zyl_credentials_provider_release(chain);
  }
  zyl_tls_ctx_release(tls_ctx);
  if (impl->cached_provider == nullptr) {
    // The sub-providers released above report their shutdown to this record,
    // which stays until the last of them has: counted down like a destroy,
    // with no shutdown options yet, so the caller is never called.
    CountDown(provider);
    return nullptr;
  }
  provider->shutdown_options = options->shutdown_options;
  return provider;
}
