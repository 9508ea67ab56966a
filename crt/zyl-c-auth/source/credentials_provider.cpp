// The credentials-provider base, the query record and the static,
// environment, delegate, caching and chain providers.
#include <inttypes.h>

#include "zyl/auth/auth.h"
#include "zyl/auth/credentials.h"
#include "zyl/common/allocator.h"
#include "zyl/common/array_list.h"
#include "zyl/common/error.h"
#include "zyl/common/logging.h"
#include "zyl/common/mutex.h"
#include "zyl/common/string.h"
#include "zyl/common/system_info.h"

namespace {

const uint64_t kNever = UINT64_MAX;
const uint64_t kNanosPerSecond = 1000000000ULL;
const uint64_t kRefreshBeforeExpirySeconds = 10;

uint64_t SaturatingMultiply(uint64_t a, uint64_t b) {
  uint64_t out = 0;
  return __builtin_mul_overflow(a, b, &out) ? kNever : out;
}

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  uint64_t out = 0;
  return __builtin_add_overflow(a, b, &out) ? kNever : out;
}

// Static.

struct StaticImpl {
  zyl_credentials* credentials;
};

int StaticGetCredentials(zyl_credentials_provider* provider, zyl_on_get_credentials_complete_fn callback,
                         void* user_data) {
  auto* impl = static_cast<StaticImpl*>(provider->impl);
  ZYL_LOGF_INFO(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                "(id=%p) Static credentials provider successfully sourced credentials",
                static_cast<void*>(provider));
  callback(impl->credentials, 0, user_data);
  return ZYL_OP_SUCCESS;
}

void StaticDestroy(zyl_credentials_provider* provider) {
  zyl_credentials_release(static_cast<StaticImpl*>(provider->impl)->credentials);
  zyl_credentials_provider_invoke_shutdown_callback(provider);
  zyl_mem_release(provider->allocator, provider);
}

zyl_credentials_provider_vtable s_static_vtable = {StaticGetCredentials, StaticDestroy};

// Environment.

ZYL_STATIC_STRING_FROM_LITERAL(s_access_key_id_env, "ZYL_ACCESS_KEY_ID");
ZYL_STATIC_STRING_FROM_LITERAL(s_secret_access_key_env, "ZYL_SECRET_ACCESS_KEY");
ZYL_STATIC_STRING_FROM_LITERAL(s_session_token_env, "ZYL_SESSION_TOKEN");

int EnvironmentGetCredentials(zyl_credentials_provider* provider, zyl_on_get_credentials_complete_fn callback,
                              void* user_data) {
  zyl_allocator* allocator = provider->allocator;
  zyl_string* access_key_id = nullptr;
  zyl_string* secret_access_key = nullptr;
  zyl_string* session_token = nullptr;
  zyl_get_environment_value(allocator, s_access_key_id_env, &access_key_id);
  zyl_get_environment_value(allocator, s_secret_access_key_env, &secret_access_key);
  zyl_get_environment_value(allocator, s_session_token_env, &session_token);
  zyl_credentials* credentials = nullptr;
  int error_code = ZYL_AUTH_CREDENTIALS_PROVIDER_INVALID_ENVIRONMENT;
  if (access_key_id != nullptr && secret_access_key != nullptr) {
    credentials =
        zyl_credentials_new_from_string(allocator, access_key_id, secret_access_key, session_token, kNever);
    error_code = credentials != nullptr ? 0 : zyl_last_error();
    if (error_code == 0 && credentials == nullptr) {
      error_code = ZYL_AUTH_CREDENTIALS_PROVIDER_INVALID_ENVIRONMENT;
    }
  }
  callback(credentials, error_code, user_data);
  zyl_credentials_release(credentials);
  zyl_string_destroy(access_key_id);
  zyl_string_destroy_secure(secret_access_key);
  zyl_string_destroy_secure(session_token);
  return ZYL_OP_SUCCESS;
}

void PlainDestroy(zyl_credentials_provider* provider) {
  zyl_credentials_provider_invoke_shutdown_callback(provider);
  zyl_mem_release(provider->allocator, provider);
}

zyl_credentials_provider_vtable s_environment_vtable = {EnvironmentGetCredentials, PlainDestroy};

// Delegate.

struct DelegateImpl {
  zyl_credentials_provider_delegate_get_credentials_fn* get_credentials;
  void* delegate_user_data;
};

int DelegateGetCredentials(zyl_credentials_provider* provider, zyl_on_get_credentials_complete_fn callback,
                           void* user_data) {
  auto* impl = static_cast<DelegateImpl*>(provider->impl);
  return impl->get_credentials(impl->delegate_user_data, callback, user_data);
}

zyl_credentials_provider_vtable s_delegate_vtable = {DelegateGetCredentials, PlainDestroy};

// Caching.

struct CachedImpl {
  zyl_credentials_provider* source;
  zyl_credentials* cached_credentials;
  zyl_mutex lock;
  uint64_t refresh_interval_in_ns;
  uint64_t next_refresh_time;
  zyl_io_clock_fn* high_res_clock_fn;
  zyl_io_clock_fn* system_clock_fn;
  zyl_linked_list pending_queries;
};

void s_cached_credentials_provider_get_credentials_async_callback(zyl_credentials* credentials, int error_code,
                                                                  void* user_data) {
  auto* provider = static_cast<zyl_credentials_provider*>(user_data);
  auto* impl = static_cast<CachedImpl*>(provider->impl);
  zyl_linked_list waiting;
  zyl_linked_list_init(&waiting);

  zyl_mutex_lock(&impl->lock);
  zyl_linked_list_move_all_back(&waiting, &impl->pending_queries);
  uint64_t next = kNever;
  uint64_t now = 0;
  if (impl->high_res_clock_fn(&now) == 0) {
    if (impl->refresh_interval_in_ns != 0) {
      next = SaturatingAdd(now, impl->refresh_interval_in_ns);
    }
    uint64_t expiration = credentials != nullptr ? zyl_credentials_get_expiration_timepoint_seconds(credentials) : 0;
    uint64_t system_ns = 0;
    if (credentials != nullptr && expiration != kNever && impl->system_clock_fn(&system_ns) == 0) {
      uint64_t system_seconds = system_ns / kNanosPerSecond;
      // Ten seconds before expiry; credentials with less left than that are
      // refreshed at their expiry (at once when already expired), so the
      // cache never serves credentials past their expiration.
      uint64_t seconds_left = 0;
      if (expiration >= SaturatingAdd(system_seconds, kRefreshBeforeExpirySeconds)) {
        seconds_left = expiration - system_seconds - kRefreshBeforeExpirySeconds;
      } else if (expiration > system_seconds) {
        seconds_left = expiration - system_seconds;
      }
      uint64_t early = SaturatingAdd(now, SaturatingMultiply(seconds_left, kNanosPerSecond));
      if (early < next) {
        next = early;
      }
    }
  }
  impl->next_refresh_time = next;
  ZYL_LOGF_DEBUG(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p) Cached credentials provider next refresh time set to %llu",
                 static_cast<void*>(provider), static_cast<unsigned long long>(next));
  zyl_credentials_release(impl->cached_credentials);
  impl->cached_credentials = zyl_credentials_acquire(credentials);
  if (credentials != nullptr) {
    ZYL_LOGF_DEBUG(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                   "(id=%p) Cached credentials provider succesfully sourced credentials on refresh",
                   static_cast<void*>(provider));
  } else {
    ZYL_LOGF_DEBUG(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                   "(id=%p) Cached credentials provider was unable to source credentials on refresh",
                   static_cast<void*>(provider));
  }
  zyl_mutex_unlock(&impl->lock);

  ZYL_LOGF_DEBUG(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                 "(id=%p) Cached credentials provider notifying pending queries of new credentials",
                 static_cast<void*>(provider));
  while (!zyl_linked_list_empty(&waiting)) {
    zyl_linked_list_node* node = zyl_linked_list_pop_front(&waiting);
    auto* query = ZYL_CONTAINER_OF(node, zyl_credentials_query, node);
    zyl_allocator* allocator = query->provider->allocator;
    query->callback(credentials, error_code, query->user_data);
    zyl_credentials_query_clean_up(query);
    zyl_mem_release(allocator, query);
  }
}

int CachedGetCredentials(zyl_credentials_provider* provider, zyl_on_get_credentials_complete_fn callback,
                         void* user_data) {
  auto* impl = static_cast<CachedImpl*>(provider->impl);
  uint64_t now = 0;
  impl->high_res_clock_fn(&now);
  zyl_mutex_lock(&impl->lock);
  if (impl->cached_credentials != nullptr && now < impl->next_refresh_time) {
    zyl_credentials* credentials = zyl_credentials_acquire(impl->cached_credentials);
    zyl_mutex_unlock(&impl->lock);
    ZYL_LOGF_DEBUG(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                   "(id=%p) Cached credentials provider successfully sourced from cache",
                   static_cast<void*>(provider));
    callback(credentials, 0, user_data);
    zyl_credentials_release(credentials);
    return ZYL_OP_SUCCESS;
  }
  auto* query =
      static_cast<zyl_credentials_query*>(zyl_mem_calloc(provider->allocator, 1, sizeof(zyl_credentials_query)));
  if (query == nullptr) {
    int error = zyl_last_error();
    zyl_mutex_unlock(&impl->lock);
    ZYL_LOGF_DEBUG(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                   "(id=%p) Cached credentials provider failed to source credentials while skipping requery",
                   static_cast<void*>(provider));
    callback(nullptr, error, user_data);
    return ZYL_OP_SUCCESS;
  }
  zyl_credentials_query_init(query, provider, callback, user_data);
  bool first = zyl_linked_list_empty(&impl->pending_queries);
  zyl_linked_list_push_back(&impl->pending_queries, &query->node);
  zyl_mutex_unlock(&impl->lock);
  if (!first) {
    ZYL_LOGF_DEBUG(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                   "(id=%p) Cached credentials provider has expired credentials.  Waiting on existing query.",
                   static_cast<void*>(provider));
    return ZYL_OP_SUCCESS;
  }
  ZYL_LOGF_INFO(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                "(id=%p) Cached credentials provider has expired credentials.  Requerying.",
                static_cast<void*>(provider));
  if (zyl_credentials_provider_get_credentials(
          impl->source, s_cached_credentials_provider_get_credentials_async_callback, provider) != ZYL_OP_SUCCESS) {
    // A refusal never calls back: answer every waiting caller with it now
    // and leave the cache empty.
    int error = zyl_last_error();
    s_cached_credentials_provider_get_credentials_async_callback(nullptr, error != 0 ? error : ZYL_ERROR_UNKNOWN,
                                                                 provider);
  }
  return ZYL_OP_SUCCESS;
}

void CachedDestroy(zyl_credentials_provider* provider) {
  auto* impl = static_cast<CachedImpl*>(provider->impl);
  zyl_credentials_provider_release(impl->source);
  zyl_credentials_provider_invoke_shutdown_callback(provider);
  zyl_credentials_release(impl->cached_credentials);
  zyl_mutex_clean_up(&impl->lock);
  zyl_mem_release(provider->allocator, provider);
}

zyl_credentials_provider_vtable s_cached_vtable = {CachedGetCredentials, CachedDestroy};

// Chain.

struct ChainImpl {
  zyl_array_list providers;
};

struct ChainWalk {
  zyl_allocator* allocator;
  zyl_credentials_provider* chain;
  size_t current_provider_index;
  zyl_on_get_credentials_complete_fn* callback;
  void* user_data;
};

void EndWalk(ChainWalk* walk, zyl_credentials* credentials, int error_code) {
  ZYL_LOGF_INFO(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                "(id=%p) Credentials provider chain callback terminating on index %zu, with %s credentials and error "
                "code %d",
                static_cast<void*>(walk->chain), walk->current_provider_index + 1,
                credentials != nullptr ? "valid" : "invalid", error_code);
  walk->callback(credentials, error_code, walk->user_data);
  zyl_credentials_provider_release(walk->chain);
  zyl_mem_release(walk->allocator, walk);
}

void ChainMemberComplete(zyl_credentials* credentials, int error_code, void* user_data) {
  auto* walk = static_cast<ChainWalk*>(user_data);
  auto* impl = static_cast<ChainImpl*>(walk->chain->impl);
  size_t count = zyl_array_list_length(&impl->providers);
  // A member that refuses the request counts as failed; the walk moves on.
  while (credentials == nullptr && walk->current_provider_index + 1 < count) {
    ZYL_LOGF_DEBUG(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                   "(id=%p) Credentials provider chain callback %zu invoked with %s credentials and error code %d",
                   static_cast<void*>(walk->chain), walk->current_provider_index + 1, "invalid", error_code);
    walk->current_provider_index++;
    ZYL_LOGF_DEBUG(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p) Credentials provider chain invoking chain member #%zu",
                   static_cast<void*>(walk->chain), walk->current_provider_index);
    zyl_credentials_provider* next = nullptr;
    if (zyl_array_list_get_at(&impl->providers, &next, walk->current_provider_index) != ZYL_OP_SUCCESS) {
      zyl_raise_error(ZYL_ERROR_INVALID_INDEX);
      EndWalk(walk, nullptr, ZYL_ERROR_INVALID_INDEX);
      return;
    }
    if (zyl_credentials_provider_get_credentials(next, ChainMemberComplete, walk) == ZYL_OP_SUCCESS) {
      return;
    }
    error_code = zyl_last_error() != 0 ? zyl_last_error() : ZYL_ERROR_UNKNOWN;
  }
  EndWalk(walk, credentials, error_code);
}

int ChainGetCredentials(zyl_credentials_provider* provider, zyl_on_get_credentials_complete_fn callback,
                        void* user_data) {
  auto* impl = static_cast<ChainImpl*>(provider->impl);
  zyl_credentials_provider* first = nullptr;
  if (zyl_array_list_get_at(&impl->providers, &first, 0) != ZYL_OP_SUCCESS) {
    return zyl_raise_error(ZYL_ERROR_INVALID_INDEX);
  }
  auto* walk = static_cast<ChainWalk*>(zyl_mem_calloc(provider->allocator, 1, sizeof(ChainWalk)));
  if (walk == nullptr) {
    return ZYL_OP_ERR;
  }
  *walk = ChainWalk{provider->allocator, zyl_credentials_provider_acquire(provider), 0, callback, user_data};
  ZYL_LOGF_DEBUG(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p) Credentials provider chain get credentials dispatch",
                 static_cast<void*>(provider));
  if (zyl_credentials_provider_get_credentials(first, ChainMemberComplete, walk) != ZYL_OP_SUCCESS) {
    int error = zyl_last_error();
    ChainMemberComplete(nullptr, error != 0 ? error : ZYL_ERROR_UNKNOWN, walk);
  }
  return ZYL_OP_SUCCESS;
}

void ChainDestroy(zyl_credentials_provider* provider) {
  auto* impl = static_cast<ChainImpl*>(provider->impl);
  for (size_t i = 0; i < zyl_array_list_length(&impl->providers); ++i) {
    zyl_credentials_provider* member = nullptr;
    zyl_array_list_get_at(&impl->providers, &member, i);
    zyl_credentials_provider_release(member);
  }
  zyl_credentials_provider_invoke_shutdown_callback(provider);
  zyl_array_list_clean_up(&impl->providers);
  zyl_mem_release(provider->allocator, provider);
}

zyl_credentials_provider_vtable s_chain_vtable = {ChainGetCredentials, ChainDestroy};

template <typename Impl>
zyl_credentials_provider* NewProvider(zyl_allocator* allocator, zyl_credentials_provider_vtable* vtable,
                                      Impl** out_impl) {
  zyl_credentials_provider* provider = nullptr;
  Impl* impl = nullptr;
  if (zyl_mem_acquire_many(allocator, 2, &provider, sizeof(zyl_credentials_provider), &impl, sizeof(Impl)) ==
      nullptr) {
    return nullptr;
  }
  *provider = zyl_credentials_provider{};
  *impl = Impl{};
  zyl_credentials_provider_init_base(provider, allocator, vtable, impl);
  *out_impl = impl;
  return provider;
}

}  // namespace

int zyl_credentials_provider_get_credentials(struct zyl_credentials_provider* provider,
                                             zyl_on_get_credentials_complete_fn callback, void* user_data) {
  return provider->vtable->get_credentials(provider, callback, user_data);
}

struct zyl_credentials_provider* zyl_credentials_provider_acquire(struct zyl_credentials_provider* provider) {
  zyl_atomic_fetch_add(&provider->ref_count, 1);
  return provider;
}

void zyl_credentials_provider_release(struct zyl_credentials_provider* provider) {
  if (provider != nullptr && zyl_atomic_fetch_sub(&provider->ref_count, 1) == 1) {
    zyl_credentials_provider_destroy(provider);
  }
}

void zyl_credentials_provider_destroy(struct zyl_credentials_provider* provider) {
  if (provider != nullptr) {
    provider->vtable->destroy(provider);
  }
}

void zyl_credentials_provider_init_base(struct zyl_credentials_provider* provider, struct zyl_allocator* allocator,
                                        struct zyl_credentials_provider_vtable* vtable, void* impl) {
  provider->allocator = allocator;
  zyl_atomic_init_int(&provider->ref_count, 1);
  provider->vtable = vtable;
  provider->impl = impl;
}

void zyl_credentials_provider_invoke_shutdown_callback(struct zyl_credentials_provider* provider) {
  if (provider != nullptr && provider->shutdown_options.shutdown_callback != nullptr) {
    provider->shutdown_options.shutdown_callback(provider->shutdown_options.shutdown_user_data);
  }
}

void zyl_credentials_query_init(struct zyl_credentials_query* query, struct zyl_credentials_provider* provider,
                                zyl_on_get_credentials_complete_fn* callback, void* user_data) {
  query->user_data = user_data;
  query->node.next = nullptr;
  query->node.prev = nullptr;
  query->provider = zyl_credentials_provider_acquire(provider);
  query->callback = callback;
}

void zyl_credentials_query_clean_up(struct zyl_credentials_query* query) {
  if (query != nullptr) {
    zyl_credentials_provider_release(query->provider);
  }
}

struct zyl_credentials_provider* zyl_credentials_provider_new_static(
    struct zyl_allocator* allocator, const struct zyl_credentials_provider_static_options* options) {
  StaticImpl* impl = nullptr;
  zyl_credentials_provider* provider = NewProvider(allocator, &s_static_vtable, &impl);
  if (provider == nullptr) {
    return nullptr;
  }
  impl->credentials = zyl_credentials_new(allocator, options->access_key_id, options->secret_access_key,
                                          options->session_token, kNever);
  if (impl->credentials == nullptr) {
    zyl_mem_release(allocator, provider);
    return nullptr;
  }
  provider->shutdown_options = options->shutdown_options;
  return provider;
}

struct zyl_credentials_provider* zyl_credentials_provider_new_environment(
    struct zyl_allocator* allocator, const struct zyl_credentials_provider_environment_options* options) {
  auto* provider =
      static_cast<zyl_credentials_provider*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_credentials_provider)));
  if (provider == nullptr) {
    return nullptr;
  }
  zyl_credentials_provider_init_base(provider, allocator, &s_environment_vtable, nullptr);
  provider->shutdown_options = options->shutdown_options;
  return provider;
}

struct zyl_credentials_provider* zyl_credentials_provider_new_delegate(
    struct zyl_allocator* allocator, const struct zyl_credentials_provider_delegate_options* options) {
  if (options->get_credentials == nullptr) {
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  DelegateImpl* impl = nullptr;
  zyl_credentials_provider* provider = NewProvider(allocator, &s_delegate_vtable, &impl);
  if (provider == nullptr) {
    return nullptr;
  }
  impl->get_credentials = options->get_credentials;
  impl->delegate_user_data = options->delegate_user_data;
  provider->shutdown_options = options->shutdown_options;
  return provider;
}

struct zyl_credentials_provider* zyl_credentials_provider_new_cached(
    struct zyl_allocator* allocator, const struct zyl_credentials_provider_cached_options* options) {
  if (options->source == nullptr) {
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  CachedImpl* impl = nullptr;
  zyl_credentials_provider* provider = NewProvider(allocator, &s_cached_vtable, &impl);
  if (provider == nullptr) {
    return nullptr;
  }
  impl->source = zyl_credentials_provider_acquire(options->source);
  impl->refresh_interval_in_ns = SaturatingMultiply(options->refresh_time_in_milliseconds, 1000000ULL);
  impl->high_res_clock_fn =
      options->high_res_clock_fn != nullptr ? options->high_res_clock_fn : zyl_high_res_clock_get_ticks;
  impl->system_clock_fn = options->system_clock_fn != nullptr ? options->system_clock_fn : zyl_sys_clock_get_ticks;
  zyl_linked_list_init(&impl->pending_queries);
  if (zyl_mutex_init(&impl->lock) != ZYL_OP_SUCCESS) {
    CachedDestroy(provider);
    return nullptr;
  }
  provider->shutdown_options = options->shutdown_options;
  return provider;
}

struct zyl_credentials_provider* zyl_credentials_provider_new_chain(
    struct zyl_allocator* allocator, const struct zyl_credentials_provider_chain_options* options) {
  if (options->provider_count == 0) {
    return nullptr;
  }
  ChainImpl* impl = nullptr;
  zyl_credentials_provider* provider = NewProvider(allocator, &s_chain_vtable, &impl);
  if (provider == nullptr) {
    return nullptr;
  }
  if (zyl_array_list_init_dynamic(&impl->providers, allocator, options->provider_count,
                                  sizeof(zyl_credentials_provider*)) != ZYL_OP_SUCCESS) {
    zyl_mem_release(allocator, provider);
    return nullptr;
  }
  for (size_t i = 0; i < options->provider_count; ++i) {
    zyl_credentials_provider* member = options->providers[i];
    if (zyl_array_list_push_back(&impl->providers, &member) != ZYL_OP_SUCCESS) {
      ChainDestroy(provider);
      return nullptr;
    }
    zyl_credentials_provider_acquire(member);
  }
  provider->shutdown_options = options->shutdown_options;
  return provider;
}
