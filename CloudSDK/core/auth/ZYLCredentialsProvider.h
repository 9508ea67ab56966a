// Sources of credentials: the abstract provider with its refresh timing and
// reload lock, fixed, anonymous and environment credentials, and the chain.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/auth/ZYLCredentials.h"
#include "core/utils/threading/ReaderWriterLock.h"

namespace Zyl {
namespace Auth {

class ZYLCredentialsProvider {
 public:
  ZYLCredentialsProvider() = default;
  ZYLCredentialsProvider(const ZYLCredentialsProvider&) = delete;
  ZYLCredentialsProvider& operator=(const ZYLCredentialsProvider&) = delete;
  virtual ~ZYLCredentialsProvider() = default;

  virtual ZYLCredentials GetZYLCredentials() = 0;
  // More than reloadFrequency milliseconds have passed since the last reload.
  virtual bool IsTimeToRefresh(long reloadFrequency);
  // Stamps the last reload with now.
  virtual void Reload();

 protected:
  bool IsTimeToRefreshAt(long reloadFrequency, int64_t nowMillis) const;
  int64_t GetLastLoadedMillis() const { return m_lastLoadedMs.load(); }
  void SetLastLoadedMillis(int64_t millis) { m_lastLoadedMs.store(millis); }

  // Runs Reload when shouldRefresh holds under the read lock and still holds
  // once the write lock is taken (another thread may have reloaded between).
  void RefreshIfNeeded(const std::function<bool()>& shouldRefresh);

  Utils::Threading::ReaderWriterLock m_reloadLock;

 private:
  std::atomic<int64_t> m_lastLoadedMs{0};
};

class SimpleZYLCredentialsProvider : public ZYLCredentialsProvider {
 public:
  explicit SimpleZYLCredentialsProvider(const ZYLCredentials& credentials) : m_credentials(credentials) {}
  ZYLCredentials GetZYLCredentials() override { return m_credentials; }

 private:
  ZYLCredentials m_credentials;
};

// Empty credentials: requests go out unsigned.
class AnonymousZYLCredentialsProvider : public ZYLCredentialsProvider {
 public:
  ZYLCredentials GetZYLCredentials() override { return ZYLCredentials(); }
};

// "ZYL_ACCESS_KEY_ID", "ZYL_SECRET_ACCESS_KEY" and "ZYL_SESSION_TOKEN", read on every call.
class EnvironmentZYLCredentialsProvider : public ZYLCredentialsProvider {
 public:
  ZYLCredentials GetZYLCredentials() override;
};

// The first result of its providers with both an access key id and a secret key.
class ZYLCredentialsProviderChain : public ZYLCredentialsProvider {
 public:
  ZYLCredentials GetZYLCredentials() override;
  const std::vector<std::shared_ptr<ZYLCredentialsProvider>>& GetProviders() const { return m_providerChain; }

 protected:
  ZYLCredentialsProviderChain() = default;
  void AddProvider(const std::shared_ptr<ZYLCredentialsProvider>& provider) { m_providerChain.push_back(provider); }

 private:
  std::vector<std::shared_ptr<ZYLCredentialsProvider>> m_providerChain;
};

}  // namespace Auth
}  // namespace Zyl
