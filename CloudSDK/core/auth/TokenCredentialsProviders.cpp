#include "core/auth/TokenCredentialsProviders.h"

#include <fstream>
#include <iterator>

#include "core/auth/ProfileConfigFileZYLCredentialsProvider.h"
#include "core/client/ClientConfiguration.h"
#include "core/client/RetryStrategy.h"
#include "core/config/ConfigAndCredentialsCacheManager.h"
#include "core/internal/CredentialsClients.h"
#include "core/internal/HostTable.h"
#include "core/json/JsonSerializer.h"
#include "core/platform/FileSystem.h"
#include "core/utils/HashingUtils.h"
#include "core/utils/UUID.h"
#include "core/utils/logging/ZylLogging.h"

namespace Zyl {
namespace Auth {

namespace {

const char STS_LOG_TAG[] = "STSAssumeRoleWithWebIdentityCredentialsProvider";
const char SSO_LOG_TAG[] = "SSOCredentialsProvider";
const char FALLBACK_REGION[] = "us-east-1";

Client::ClientConfiguration ExchangeConfiguration(const std::string& region, std::vector<std::string> retryable) {
  Client::ClientConfiguration config;
  config.scheme = Http::Scheme::HTTPS;
  config.region = region;
  config.retryStrategy = std::make_shared<Client::SpecifiedRetryableErrorsRetryStrategy>(retryable, 3, 25);
  // Empty outside tests: the system's trust store.
  config.caFile = Internal::GetHostTable().regionalCaFileForTesting;
  return config;
}

}  // namespace

STSAssumeRoleWebIdentityCredentialsProvider::STSAssumeRoleWebIdentityCredentialsProvider() {
  std::string region = Environment::GetEnv("ZYL_DEFAULT_REGION");
  m_roleQrn = Environment::GetEnv("ZYL_ROLE_QRN");
  m_tokenFile = Environment::GetEnv("ZYL_WEB_IDENTITY_TOKEN_FILE");
  m_sessionName = Environment::GetEnv("ZYL_ROLE_SESSION_NAME");

  if (m_roleQrn.empty() || m_tokenFile.empty() || region.empty()) {
    const Config::Profile profile = Config::GetCachedConfigProfile(GetConfigProfileName());
    if (region.empty()) region = profile.GetRegion();
    if (m_roleQrn.empty() || m_tokenFile.empty()) {
      m_roleQrn = profile.GetRoleQrn();
      m_tokenFile = profile.GetValue("web_identity_token_file");
      m_sessionName = profile.GetValue("role_session_name");
    }
    if (m_tokenFile.empty()) {
      ZYL_LOGSTREAM_WARN(STS_LOG_TAG,
                         "Token file must be specified to use STS AssumeRole web identity creds provider.");
      return;
    }
  }
  ZYL_LOGSTREAM_DEBUG(STS_LOG_TAG, "Resolved token_file from profile_config or environment variable to be "
                                       << m_tokenFile);
  if (m_roleQrn.empty()) {
    ZYL_LOGSTREAM_WARN(STS_LOG_TAG, "RoleQrn must be specified to use STS AssumeRole web identity creds provider.");
    return;
  }
  ZYL_LOGSTREAM_DEBUG(STS_LOG_TAG, "Resolved role_qrn from profile_config or environment variable to be "
                                       << m_roleQrn);
  if (region.empty()) {
    region = FALLBACK_REGION;
  } else {
    ZYL_LOGSTREAM_DEBUG(STS_LOG_TAG, "Resolved region from profile_config or environment variable to be " << region);
  }
  if (m_sessionName.empty()) {
    m_sessionName = Utils::UUID::RandomUUID();
  } else {
    ZYL_LOGSTREAM_DEBUG(STS_LOG_TAG, "Resolved session_name from profile_config or environment variable to be "
                                         << m_sessionName);
  }
  m_client.reset(NewObject<Internal::STSCredentialsClient>(
      STS_LOG_TAG, ExchangeConfiguration(region, {"IDPCommunicationError", "InvalidIdentityToken"})));
  // A client the allocator refused leaves the provider inert, as when a setting is missing.
  if (m_client == nullptr) return;
  m_initialized = true;
  ZYL_LOGSTREAM_INFO(STS_LOG_TAG, "Creating STS AssumeRole with web identity creds provider.");
}

STSAssumeRoleWebIdentityCredentialsProvider::~STSAssumeRoleWebIdentityCredentialsProvider() = default;

std::string STSAssumeRoleWebIdentityCredentialsProvider::GetEndpoint() const {
  return m_client != nullptr ? m_client->GetEndpoint() : std::string();
}

ZYLCredentials STSAssumeRoleWebIdentityCredentialsProvider::GetZYLCredentials() {
  if (!m_initialized) return ZYLCredentials();
  RefreshIfNeeded([this] { return m_credentials.IsExpiredOrEmpty(); });
  Utils::Threading::ReaderLockGuard guard(m_reloadLock);
  return m_credentials;
}

void STSAssumeRoleWebIdentityCredentialsProvider::Reload() {
  ZYL_LOGSTREAM_INFO(STS_LOG_TAG, "Credentials have expired, attempting to renew from STS.");
  std::ifstream tokenFile(m_tokenFile.c_str(), std::ios_base::in | std::ios_base::binary);
  if (!tokenFile.is_open()) {
    ZYL_LOGSTREAM_ERROR(STS_LOG_TAG, "Can't open token file: " << m_tokenFile);
    return;
  }
  m_token.assign(std::istreambuf_iterator<char>(tokenFile), std::istreambuf_iterator<char>());
  Internal::STSCredentialsClient::STSAssumeRoleWithWebIdentityRequest request{m_sessionName, m_roleQrn, m_token};
  const auto result = m_client->GetAssumeRoleWithWebIdentityCredentials(request);
  ZYL_LOGSTREAM_TRACE(STS_LOG_TAG, "Successfully retrieved credentials with ZYL_ACCESS_KEY: "
                                       << result.creds.GetZYLAccessKeyId());
  m_credentials = result.creds;
}

SSOCredentialsProvider::SSOCredentialsProvider() : SSOCredentialsProvider(GetConfigProfileName()) {}

SSOCredentialsProvider::SSOCredentialsProvider(const std::string& profile)
    : m_profileToUse(profile), m_expiresAt(static_cast<int64_t>(0)) {
  ZYL_LOGSTREAM_INFO(SSO_LOG_TAG, "Setting sso credentials provider to read config from " << m_profileToUse);
}

SSOCredentialsProvider::~SSOCredentialsProvider() = default;

ZYLCredentials SSOCredentialsProvider::GetZYLCredentials() {
  RefreshIfNeeded([this] { return m_credentials.IsExpiredOrEmpty(); });
  Utils::Threading::ReaderLockGuard guard(m_reloadLock);
  return m_credentials;
}

std::string SSOCredentialsProvider::TokenCachePath(const std::string& startUrl) {
  return ProfileConfigFileZYLCredentialsProvider::GetProfileDirectory() + "/sso/cache/" +
         Utils::HashingUtils::HexEncode(Utils::HashingUtils::CalculateSHA1(startUrl)) + ".json";
}

void SSOCredentialsProvider::Reload() {
  const Config::Profile profile = Config::GetCachedConfigProfile(m_profileToUse);
  const std::string path = TokenCachePath(profile.GetSsoStartUrl());
  ZYL_LOGSTREAM_DEBUG(SSO_LOG_TAG, "Loading token from: " << path);
  const std::string accessToken = LoadAccessTokenFile(path);
  if (accessToken.empty()) {
    ZYL_LOGSTREAM_TRACE(SSO_LOG_TAG, "Access token for SSO not available");
    return;
  }
  if (m_expiresAt < Utils::DateTime::Now()) {
    ZYL_LOGSTREAM_ERROR(SSO_LOG_TAG, "Cached Token expired at " << m_expiresAt.ToGmtString("%Y-%m-%dT%H:%M:%SZ"));
    return;
  }
  Client::ClientConfiguration config = ExchangeConfiguration(profile.GetSsoRegion(), {"TooManyRequestsException"});
  ZYL_LOGSTREAM_DEBUG(SSO_LOG_TAG, "Passing config to client for region: " << profile.GetSsoRegion());
  m_client.reset(NewObject<Internal::SSOCredentialsClient>(SSO_LOG_TAG, config));
  // Refused by the allocator: no exchange, the cached credentials stay.
  if (m_client == nullptr) return;

  Internal::SSOCredentialsClient::SSOGetRoleCredentialsRequest request{profile.GetSsoAccountId(),
                                                                        profile.GetSsoRoleName(), accessToken};
  ZYL_LOGSTREAM_TRACE(SSO_LOG_TAG, "Requesting SSO credentials");
  m_credentials = m_client->GetSSOCredentials(request).creds;
  ZYL_LOGSTREAM_TRACE(SSO_LOG_TAG, "Received SSO credentials");
}

std::string SSOCredentialsProvider::LoadAccessTokenFile(const std::string& ssoAccessTokenPath) {
  ZYL_LOGSTREAM_DEBUG(SSO_LOG_TAG, "Preparing to load token from: " << ssoAccessTokenPath);
  std::ifstream inputFile(ssoAccessTokenPath.c_str());
  if (!inputFile.is_open()) {
    ZYL_LOGSTREAM_INFO(SSO_LOG_TAG, "Unable to open token file on path: " << ssoAccessTokenPath);
    return std::string();
  }
  ZYL_LOGSTREAM_DEBUG(SSO_LOG_TAG, "Reading content from token file: " << ssoAccessTokenPath);
  const Utils::Json::JsonValue json(inputFile);
  if (!json.WasParseSuccessful()) {
    ZYL_LOGSTREAM_ERROR(SSO_LOG_TAG, "Failed to parse token file: " << ssoAccessTokenPath);
    return std::string();
  }
  const Utils::Json::JsonView view = json.View();
  const std::string token = view.GetString("accessToken");
  const std::string expiresAtText = view.GetString("expiresAt");
  const Utils::DateTime expiresAt(expiresAtText, Utils::DateFormat::ISO_8601);
  ZYL_LOGSTREAM_TRACE(SSO_LOG_TAG, "Token cache file contains token expiring at " << expiresAtText);
  if (!token.empty() && expiresAt.WasParseSuccessful()) {
    m_expiresAt = expiresAt;
    return token;
  }
  ZYL_LOGSTREAM_ERROR(SSO_LOG_TAG,
                      "The SSO session associated with this profile has expired or is otherwise invalid. To refresh "
                      "this SSO session run zyl sso login with the corresponding profile.");
  ZYL_LOGSTREAM_TRACE(SSO_LOG_TAG, "Token cache file failed because "
                                       << (token.empty() ? "AccessToken was empty " : "")
                                       << (!expiresAt.WasParseSuccessful() ? "failed to parse expiration" : ""));
  return std::string();
}

}  // namespace Auth
}  // namespace Zyl
