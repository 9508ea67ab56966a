// Credentials and credentials-provider wrappers.
#include "zyl/crt/auth/Credentials.h"

#include <string.h>

#include <new>

#include "zyl/auth/auth.h"
#include "zyl/auth/chain_default.h"
#include "zyl/auth/imds_provider.h"
#include "zyl/auth/profile_provider.h"
#include "zyl/auth/x509_provider.h"
#include "zyl/common/error.h"
#include "zyl/crt/Api.h"
#include "zyl/crt/io/Bootstrap.h"
#include "zyl/crt/io/TlsOptions.h"

namespace Zyl {
namespace Crt {
namespace Auth {

namespace {

Allocator* OrDefault(Allocator* allocator) { return allocator != nullptr ? allocator : g_allocator; }

// Objects placed in runtime memory, freed with the same allocator.
template <typename T, typename... Args>
T* NewWith(Allocator* allocator, Args&&... args) {
  void* block = zyl_mem_acquire(allocator, sizeof(T));
  if (block == nullptr) {
    return nullptr;
  }
  return new (block) T(std::forward<Args>(args)...);
}

template <typename T>
void DeleteWith(Allocator* allocator, T* object) {
  object->~T();
  zyl_mem_release(allocator, object);
}

template <typename T, typename... Args>
std::shared_ptr<T> MakeSharedWith(Allocator* allocator, Args&&... args) {
  try {
    return std::allocate_shared<T>(StlAllocator<T>(allocator), std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::shared_ptr<ICredentialsProvider> Wrap(zyl_credentials_provider* provider, Allocator* allocator) {
  if (provider == nullptr) {
    return nullptr;
  }
  CredentialsProvider* wrapper = NewWith<CredentialsProvider>(allocator, provider, allocator);
  if (wrapper == nullptr) {
    zyl_credentials_provider_release(provider);
    return nullptr;
  }
  try {
    return std::shared_ptr<ICredentialsProvider>(
        wrapper,
        [allocator](ICredentialsProvider* object) { DeleteWith(allocator, static_cast<CredentialsProvider*>(object)); },
        StlAllocator<ICredentialsProvider>(allocator));
  } catch (const std::bad_alloc&) {
    // The deleter has run and released the runtime provider.
    return nullptr;
  }
}

ByteCursor CursorUpToNul(const String& text) {
  return ByteCursor{strlen(text.c_str()), reinterpret_cast<uint8_t*>(const_cast<char*>(text.c_str()))};
}

struct CredentialsRequest {
  OnCredentialsResolved callback;
  std::shared_ptr<const CredentialsProvider> provider;
};

struct DelegateRecord {
  Allocator* allocator;
  GetCredentialsHandler handler;
};

int s_delegateGetCredentials(void* delegateUserData, zyl_on_get_credentials_complete_fn callback,
                             void* callbackUserData) {
  auto* record = static_cast<DelegateRecord*>(delegateUserData);
  std::shared_ptr<Credentials> credentials = record->handler();
  // A handler that gives nothing answers the request with the delegate error
  // instead of handing the runtime a null record as a success.
  if (credentials == nullptr) {
    callback(nullptr, ZYL_AUTH_CREDENTIALS_PROVIDER_INVALID_DELEGATE, callbackUserData);
    return ZYL_OP_SUCCESS;
  }
  callback(const_cast<zyl_credentials*>(credentials->GetUnderlyingHandle()), ZYL_ERROR_SUCCESS, callbackUserData);
  return ZYL_OP_SUCCESS;
}

void s_delegateShutdown(void* userData) {
  auto* record = static_cast<DelegateRecord*>(userData);
  DeleteWith(record->allocator, record);
}

}  // namespace

Credentials::Credentials(const zyl_credentials* credentials) noexcept : m_credentials(credentials) {
  if (m_credentials != nullptr) {
    zyl_credentials_acquire(const_cast<zyl_credentials*>(m_credentials));
  }
}

Credentials::Credentials(ByteCursor accessKeyId, ByteCursor secretAccessKey, ByteCursor sessionToken,
                         uint64_t expirationTimepointInSeconds, Allocator* allocator) noexcept
    : m_credentials(zyl_credentials_new(OrDefault(allocator), accessKeyId, secretAccessKey, sessionToken,
                                        expirationTimepointInSeconds)) {}

Credentials::~Credentials() {
  zyl_credentials_release(const_cast<zyl_credentials*>(m_credentials));
  m_credentials = nullptr;
}

ByteCursor Credentials::GetAccessKeyId() const noexcept {
  return m_credentials != nullptr ? zyl_credentials_get_access_key_id(m_credentials) : ByteCursor{0, nullptr};
}

ByteCursor Credentials::GetSecretAccessKey() const noexcept {
  return m_credentials != nullptr ? zyl_credentials_get_secret_access_key(m_credentials) : ByteCursor{0, nullptr};
}

ByteCursor Credentials::GetSessionToken() const noexcept {
  return m_credentials != nullptr ? zyl_credentials_get_session_token(m_credentials) : ByteCursor{0, nullptr};
}

uint64_t Credentials::GetExpirationTimepointInSeconds() const noexcept {
  return m_credentials != nullptr ? zyl_credentials_get_expiration_timepoint_seconds(m_credentials) : 0;
}

CredentialsProvider::CredentialsProvider(zyl_credentials_provider* provider, Allocator* allocator) noexcept
    : m_allocator(OrDefault(allocator)), m_provider(provider) {}

CredentialsProvider::~CredentialsProvider() {
  if (m_provider != nullptr) {
    zyl_credentials_provider_release(m_provider);
    m_provider = nullptr;
  }
}

bool CredentialsProvider::GetCredentials(const OnCredentialsResolved& onCredentialsResolved) const {
  if (m_provider == nullptr) {
    return false;
  }
  // Throws std::bad_weak_ptr, before anything starts, when not shared.
  auto self = std::static_pointer_cast<const CredentialsProvider>(shared_from_this());
  CredentialsRequest* request = NewWith<CredentialsRequest>(m_allocator);
  if (request == nullptr) {
    return false;
  }
  request->callback = onCredentialsResolved;
  request->provider = std::move(self);
  zyl_credentials_provider_get_credentials(m_provider, s_onCredentialsResolved, request);
  return true;
}

void CredentialsProvider::s_onCredentialsResolved(zyl_credentials* credentials, int errorCode, void* userData) {
  auto* request = static_cast<CredentialsRequest*>(userData);
  Allocator* allocator = request->provider->m_allocator;
  std::shared_ptr<Credentials> wrapper = MakeSharedWith<Credentials>(allocator, credentials);
  request->callback(wrapper, errorCode);
  DeleteWith(allocator, request);
}

std::shared_ptr<ICredentialsProvider> CredentialsProvider::CreateCredentialsProviderStatic(
    const CredentialsProviderStaticConfig& config, Allocator* allocator) {
  allocator = OrDefault(allocator);
  zyl_credentials_provider_static_options options{};
  options.access_key_id = config.AccessKeyId;
  options.secret_access_key = config.SecretAccessKey;
  options.session_token = config.SessionToken;
  return Wrap(zyl_credentials_provider_new_static(allocator, &options), allocator);
}

std::shared_ptr<ICredentialsProvider> CredentialsProvider::CreateCredentialsProviderEnvironment(Allocator* allocator) {
  allocator = OrDefault(allocator);
  zyl_credentials_provider_environment_options options{};
  return Wrap(zyl_credentials_provider_new_environment(allocator, &options), allocator);
}

std::shared_ptr<ICredentialsProvider> CredentialsProvider::CreateCredentialsProviderProfile(
    const CredentialsProviderProfileConfig& config, Allocator* allocator) {
  allocator = OrDefault(allocator);
  zyl_credentials_provider_profile_options options{};
  options.profile_name_override = config.ProfileNameOverride;
  options.config_file_name_override = config.ConfigFileNameOverride;
  options.credentials_file_name_override = config.CredentialsFileNameOverride;
  options.bootstrap = config.Bootstrap != nullptr ? config.Bootstrap->GetUnderlyingHandle() : nullptr;
  options.tls_ctx = config.TlsContext != nullptr ? config.TlsContext->GetUnderlyingHandle() : nullptr;
  return Wrap(zyl_credentials_provider_new_profile(allocator, &options), allocator);
}

std::shared_ptr<ICredentialsProvider> CredentialsProvider::CreateCredentialsProviderImds(
    const CredentialsProviderImdsConfig& config, Allocator* allocator) {
  allocator = OrDefault(allocator);
  zyl_credentials_provider_imds_options options{};
  // The auth library refuses a missing bootstrap.
  options.bootstrap = config.Bootstrap != nullptr ? config.Bootstrap->GetUnderlyingHandle() : nullptr;
  return Wrap(zyl_credentials_provider_new_imds(allocator, &options), allocator);
}

std::shared_ptr<ICredentialsProvider> CredentialsProvider::CreateCredentialsProviderChain(
    const CredentialsProviderChainConfig& config, Allocator* allocator) {
  allocator = OrDefault(allocator);
  const size_t count = config.Providers.size();
  zyl_credentials_provider** providers = nullptr;
  // An empty entry has no runtime provider to chain: refused as an argument
  // error rather than dereferenced.
  for (const auto& entry : config.Providers) {
    if (entry == nullptr) {
      zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
      return nullptr;
    }
  }
  if (count != 0) {
    providers = static_cast<zyl_credentials_provider**>(zyl_mem_acquire(g_allocator, count * sizeof(*providers)));
    if (providers == nullptr) {
      return nullptr;
    }
    for (size_t i = 0; i < count; ++i) {
      providers[i] = config.Providers[i]->GetUnderlyingHandle();
    }
  }
  zyl_credentials_provider_chain_options options{};
  options.providers = providers;
  options.provider_count = count;
  zyl_credentials_provider* provider = zyl_credentials_provider_new_chain(allocator, &options);
  if (providers != nullptr) {
    zyl_mem_release(g_allocator, providers);
  }
  return Wrap(provider, allocator);
}

std::shared_ptr<ICredentialsProvider> CredentialsProvider::CreateCredentialsProviderCached(
    const CredentialsProviderCachedConfig& config, Allocator* allocator) {
  allocator = OrDefault(allocator);
  zyl_credentials_provider_cached_options options{};
  // The auth library refuses a missing source.
  options.source = config.Provider != nullptr ? config.Provider->GetUnderlyingHandle() : nullptr;
  options.refresh_time_in_milliseconds = static_cast<uint64_t>(config.CachedCredentialTTL.count());
  return Wrap(zyl_credentials_provider_new_cached(allocator, &options), allocator);
}

std::shared_ptr<ICredentialsProvider> CredentialsProvider::CreateCredentialsProviderChainDefault(
    const CredentialsProviderChainDefaultConfig& config, Allocator* allocator) {
  allocator = OrDefault(allocator);
  zyl_credentials_provider_chain_default_options options{};
  options.bootstrap = config.Bootstrap != nullptr ? config.Bootstrap->GetUnderlyingHandle() : nullptr;
  options.tls_ctx = config.TlsContext != nullptr ? config.TlsContext->GetUnderlyingHandle() : nullptr;
  return Wrap(zyl_credentials_provider_new_chain_default(allocator, &options), allocator);
}

std::shared_ptr<ICredentialsProvider> CredentialsProvider::CreateCredentialsProviderX509(
    const CredentialsProviderX509Config& config, Allocator* allocator) {
  allocator = OrDefault(allocator);
  zyl_credentials_provider_x509_options options{};
  options.bootstrap = config.Bootstrap != nullptr ? config.Bootstrap->GetUnderlyingHandle() : nullptr;
  // The auth library refuses missing TLS options.
  options.tls_connection_options = config.TlsOptions ? config.TlsOptions.GetUnderlyingHandle() : nullptr;
  options.thing_name = CursorUpToNul(config.ThingName);
  options.role_alias = CursorUpToNul(config.RoleAlias);
  options.endpoint = CursorUpToNul(config.Endpoint);
  zyl_http_proxy_options proxyOptions;
  if (config.ProxyOptions) {
    config.ProxyOptions->InitializeRawProxyOptions(proxyOptions);
    options.proxy_options = &proxyOptions;
  }
  return Wrap(zyl_credentials_provider_new_x509(allocator, &options), allocator);
}

std::shared_ptr<ICredentialsProvider> CredentialsProvider::CreateCredentialsProviderDelegate(
    const CredentialsProviderDelegateConfig& config, Allocator* allocator) {
  allocator = OrDefault(allocator);
  // Every request calls the handler: a provider without one is refused here.
  if (!config.Handler) {
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  DelegateRecord* record = NewWith<DelegateRecord>(allocator);
  if (record == nullptr) {
    return nullptr;
  }
  record->allocator = allocator;
  record->handler = config.Handler;
  zyl_credentials_provider_delegate_options options{};
  options.shutdown_options.shutdown_callback = s_delegateShutdown;
  options.shutdown_options.shutdown_user_data = record;
  options.get_credentials = s_delegateGetCredentials;
  options.delegate_user_data = record;
  zyl_credentials_provider* provider = zyl_credentials_provider_new_delegate(allocator, &options);
  if (provider == nullptr) {
    DeleteWith(allocator, record);
    return nullptr;
  }
  return Wrap(provider, allocator);
}

}  // namespace Auth
}  // namespace Crt
}  // namespace Zyl
