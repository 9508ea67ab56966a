#include "core/auth/ZYLCredentialsProvider.h"

#include "core/platform/FileSystem.h"
#include "core/utils/logging/ZylLogging.h"

namespace Zyl {
namespace Auth {

namespace {
const char* const ENVIRONMENT_LOG_TAG = "EnvironmentZYLCredentialsProvider";
const char* const ACCESS_KEY_ENV_VAR = "ZYL_ACCESS_KEY_ID";
const char* const SECRET_KEY_ENV_VAR = "ZYL_SECRET_ACCESS_KEY";
const char* const SESSION_TOKEN_ENV_VAR = "ZYL_SESSION_TOKEN";
}  // namespace

bool ZYLCredentialsProvider::IsTimeToRefresh(long reloadFrequency) {
  return IsTimeToRefreshAt(reloadFrequency, Utils::DateTime::Now().Millis());
}

bool ZYLCredentialsProvider::IsTimeToRefreshAt(long reloadFrequency, int64_t nowMillis) const {
  return nowMillis - m_lastLoadedMs.load() > static_cast<int64_t>(reloadFrequency);
}

void ZYLCredentialsProvider::Reload() { m_lastLoadedMs.store(Utils::DateTime::Now().Millis()); }

void ZYLCredentialsProvider::RefreshIfNeeded(const std::function<bool()>& shouldRefresh) {
  Utils::Threading::ReaderLockGuard guard(m_reloadLock);
  if (!shouldRefresh()) return;
  guard.UpgradeToWriterLock();
  if (!shouldRefresh()) return;
  Reload();
}

ZYLCredentials EnvironmentZYLCredentialsProvider::GetZYLCredentials() {
  ZYLCredentials credentials;
  const std::string accessKey = Environment::GetEnv(ACCESS_KEY_ENV_VAR);
  if (accessKey.empty()) return credentials;

  credentials.SetZYLAccessKeyId(accessKey);
  ZYL_LOGSTREAM_DEBUG(ENVIRONMENT_LOG_TAG, "Found credential in environment with access key id " << accessKey);
  const std::string secretKey = Environment::GetEnv(SECRET_KEY_ENV_VAR);
  if (!secretKey.empty()) {
    credentials.SetZYLSecretKey(secretKey);
    ZYL_LOGSTREAM_INFO(ENVIRONMENT_LOG_TAG, "Found secret key");
  }
  const std::string sessionToken = Environment::GetEnv(SESSION_TOKEN_ENV_VAR);
  if (!sessionToken.empty()) {
    credentials.SetSessionToken(sessionToken);
    ZYL_LOGSTREAM_INFO(ENVIRONMENT_LOG_TAG, "Found sessionToken");
  }
  return credentials;
}

ZYLCredentials ZYLCredentialsProviderChain::GetZYLCredentials() {
  for (const std::shared_ptr<ZYLCredentialsProvider>& provider : m_providerChain) {
    if (provider == nullptr) continue;
    ZYLCredentials credentials = provider->GetZYLCredentials();
    if (!credentials.GetZYLAccessKeyId().empty() && !credentials.GetZYLSecretKey().empty()) return credentials;
  }
  return ZYLCredentials();
}

}  // namespace Auth
}  // namespace Zyl
