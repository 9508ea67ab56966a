// Credentials and credentials-provider wrappers over the auth library.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "zyl/auth/credentials.h"
#include "zyl/crt/Types.h"
#include "zyl/crt/http/HttpConnection.h"
#include "zyl/crt/io/TlsOptions.h"

namespace Zyl {
namespace Crt {
namespace Io {
class ClientBootstrap;
class TlsContext;
}  // namespace Io
namespace Auth {

// Holds one reference on a runtime credentials record, or none when it could
// not be made.
class Credentials {
 public:
  explicit Credentials(const zyl_credentials* credentials) noexcept;
  // The runtime copies the strings; the access key id and secret must not be
  // empty, the session token may be.
  Credentials(ByteCursor accessKeyId, ByteCursor secretAccessKey, ByteCursor sessionToken,
              uint64_t expirationTimepointInSeconds, Allocator* allocator = nullptr) noexcept;
  ~Credentials();
  Credentials(const Credentials&) = delete;
  Credentials(Credentials&&) = delete;
  Credentials& operator=(const Credentials&) = delete;
  Credentials& operator=(Credentials&&) = delete;

  // Empty cursors without a record.
  ByteCursor GetAccessKeyId() const noexcept;
  ByteCursor GetSecretAccessKey() const noexcept;
  ByteCursor GetSessionToken() const noexcept;
  uint64_t GetExpirationTimepointInSeconds() const noexcept;

  explicit operator bool() const noexcept { return m_credentials != nullptr; }
  const zyl_credentials* GetUnderlyingHandle() const noexcept { return m_credentials; }

 private:
  const zyl_credentials* m_credentials;
};

// The credentials (never empty unless out of memory; test them) and the
// provider's error code.
using OnCredentialsResolved = std::function<void(std::shared_ptr<Credentials>, int errorCode)>;
using GetCredentialsHandler = std::function<std::shared_ptr<Credentials>()>;

class ICredentialsProvider : public std::enable_shared_from_this<ICredentialsProvider> {
 public:
  virtual ~ICredentialsProvider() = default;
  // False only without a runtime provider or memory for the request; every
  // other outcome arrives through the callback, maybe before this returns.
  virtual bool GetCredentials(const OnCredentialsResolved& onCredentialsResolved) const = 0;
  virtual zyl_credentials_provider* GetUnderlyingHandle() const noexcept = 0;
  virtual bool IsValid() const noexcept = 0;
};

struct CredentialsProviderStaticConfig {
  CredentialsProviderStaticConfig() noexcept : AccessKeyId{}, SecretAccessKey{}, SessionToken{} {}
  ByteCursor AccessKeyId;
  ByteCursor SecretAccessKey;
  ByteCursor SessionToken;
};

struct CredentialsProviderProfileConfig {
  CredentialsProviderProfileConfig() noexcept
      : ProfileNameOverride{},
        ConfigFileNameOverride{},
        CredentialsFileNameOverride{},
        Bootstrap(nullptr),
        TlsContext(nullptr) {}
  // Each counts only when it holds text.
  ByteCursor ProfileNameOverride;
  ByteCursor ConfigFileNameOverride;
  ByteCursor CredentialsFileNameOverride;
  // Both may be null; they serve profiles that assume a role.
  Io::ClientBootstrap* Bootstrap;
  Io::TlsContext* TlsContext;
};

struct CredentialsProviderImdsConfig {
  CredentialsProviderImdsConfig() noexcept : Bootstrap(nullptr) {}
  // Required.
  Io::ClientBootstrap* Bootstrap;
};

struct CredentialsProviderChainConfig {
  Vector<std::shared_ptr<ICredentialsProvider>> Providers;
};

struct CredentialsProviderCachedConfig {
  CredentialsProviderCachedConfig() noexcept : Provider(), CachedCredentialTTL() {}
  // Required.
  std::shared_ptr<ICredentialsProvider> Provider;
  std::chrono::milliseconds CachedCredentialTTL;
};

struct CredentialsProviderChainDefaultConfig {
  CredentialsProviderChainDefaultConfig() noexcept : Bootstrap(nullptr), TlsContext(nullptr) {}
  // Required; serves the providers that go to the network.
  Io::ClientBootstrap* Bootstrap;
  // Null: the auth library makes a default client context.
  Io::TlsContext* TlsContext;
};

struct CredentialsProviderX509Config {
  CredentialsProviderX509Config() noexcept : Bootstrap(nullptr) {}
  // Required.
  Io::ClientBootstrap* Bootstrap;
  // Required; carries the device's client certificate.
  Io::TlsConnectionOptions TlsOptions;
  String ThingName;
  String RoleAlias;
  // The endpoint's host name.
  String Endpoint;
  std::optional<Http::HttpClientConnectionProxyOptions> ProxyOptions;
};

struct CredentialsProviderDelegateConfig {
  // Must return non-empty credentials.
  GetCredentialsHandler Handler;
};

// Must be owned by a shared pointer (the factories return one).
class CredentialsProvider : public ICredentialsProvider {
 public:
  // Takes over the caller's reference.
  CredentialsProvider(zyl_credentials_provider* provider, Allocator* allocator = nullptr) noexcept;
  ~CredentialsProvider() override;
  CredentialsProvider(const CredentialsProvider&) = delete;
  CredentialsProvider(CredentialsProvider&&) = delete;
  CredentialsProvider& operator=(const CredentialsProvider&) = delete;
  CredentialsProvider& operator=(CredentialsProvider&&) = delete;

  bool GetCredentials(const OnCredentialsResolved& onCredentialsResolved) const override;
  zyl_credentials_provider* GetUnderlyingHandle() const noexcept override { return m_provider; }
  bool IsValid() const noexcept override { return m_provider != nullptr; }

  // Empty when the auth library refuses the options; the thread's last
  // runtime error says why.
  static std::shared_ptr<ICredentialsProvider> CreateCredentialsProviderStatic(
      const CredentialsProviderStaticConfig& config, Allocator* allocator = nullptr);
  static std::shared_ptr<ICredentialsProvider> CreateCredentialsProviderEnvironment(Allocator* allocator = nullptr);
  static std::shared_ptr<ICredentialsProvider> CreateCredentialsProviderProfile(
      const CredentialsProviderProfileConfig& config, Allocator* allocator = nullptr);
  static std::shared_ptr<ICredentialsProvider> CreateCredentialsProviderImds(
      const CredentialsProviderImdsConfig& config, Allocator* allocator = nullptr);
  static std::shared_ptr<ICredentialsProvider> CreateCredentialsProviderChain(
      const CredentialsProviderChainConfig& config, Allocator* allocator = nullptr);
  static std::shared_ptr<ICredentialsProvider> CreateCredentialsProviderCached(
      const CredentialsProviderCachedConfig& config, Allocator* allocator = nullptr);
  static std::shared_ptr<ICredentialsProvider> CreateCredentialsProviderChainDefault(
      const CredentialsProviderChainDefaultConfig& config, Allocator* allocator = nullptr);
  static std::shared_ptr<ICredentialsProvider> CreateCredentialsProviderX509(
      const CredentialsProviderX509Config& config, Allocator* allocator = nullptr);
  static std::shared_ptr<ICredentialsProvider> CreateCredentialsProviderDelegate(
      const CredentialsProviderDelegateConfig& config, Allocator* allocator = nullptr);

 private:
  static void s_onCredentialsResolved(zyl_credentials* credentials, int errorCode, void* userData);

  Allocator* m_allocator;
  zyl_credentials_provider* m_provider;
};

}  // namespace Auth
}  // namespace Crt
}  // namespace Zyl
