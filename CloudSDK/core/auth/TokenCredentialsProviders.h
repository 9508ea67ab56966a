// Credentials exchanged for a token: a web-identity token file at the token
// service, and a cached single-sign-on access token at the portal.
#pragma once

#include <memory>
#include <string>

#include "core/auth/ZYLCredentialsProvider.h"
#include "core/memory/ZylMemory.h"

namespace Zyl {
namespace Internal {
class STSCredentialsClient;
class SSOCredentialsClient;
}  // namespace Internal

namespace Auth {

class STSAssumeRoleWebIdentityCredentialsProvider : public ZYLCredentialsProvider {
 public:
  // Resolves the role, token file, session name and region from the
  // environment and the active config profile, once.
  STSAssumeRoleWebIdentityCredentialsProvider();
  ~STSAssumeRoleWebIdentityCredentialsProvider() override;

  // Empty at once when construction found no token file or no role.
  ZYLCredentials GetZYLCredentials() override;
  // Reads the token file anew and exchanges it.
  void Reload() override;

  bool IsInitialized() const { return m_initialized; }
  const std::string& GetRoleQrn() const { return m_roleQrn; }
  const std::string& GetTokenFile() const { return m_tokenFile; }
  const std::string& GetSessionName() const { return m_sessionName; }
  // The endpoint of the token-service client; empty when not initialized.
  std::string GetEndpoint() const;

 private:
  UniquePtr<Internal::STSCredentialsClient> m_client;
  ZYLCredentials m_credentials;
  std::string m_roleQrn;
  std::string m_tokenFile;
  std::string m_sessionName;
  std::string m_token;
  bool m_initialized = false;
};

class SSOCredentialsProvider : public ZYLCredentialsProvider {
 public:
  // The profile of GetConfigProfileName.
  SSOCredentialsProvider();
  explicit SSOCredentialsProvider(const std::string& profile);
  ~SSOCredentialsProvider() override;

  ZYLCredentials GetZYLCredentials() override;
  // Reads the profile and its token cache file anew and asks the portal.
  void Reload() override;

  // The cache file's access token; empty when it cannot be read, lacks the
  // token or its expiry does not parse. Sets the token expiry on success.
  std::string LoadAccessTokenFile(const std::string& ssoAccessTokenPath);
  // <profile directory>/sso/cache/<hex SHA-1 of the start URL>.json
  static std::string TokenCachePath(const std::string& startUrl);
  const Utils::DateTime& GetTokenExpiry() const { return m_expiresAt; }

 private:
  UniquePtr<Internal::SSOCredentialsClient> m_client;
  ZYLCredentials m_credentials;
  std::string m_profileToUse;
  Utils::DateTime m_expiresAt;
};

}  // namespace Auth
}  // namespace Zyl
