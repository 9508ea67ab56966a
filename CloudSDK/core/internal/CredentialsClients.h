// The token service's web-identity exchange and the single-sign-on portal's
// role credentials, each as one unsigned request through the fetch loop.
#pragma once

#include <string>

#include "core/auth/ZYLCredentials.h"
#include "core/internal/ZYLHttpResourceClient.h"

namespace Zyl {
namespace Internal {

class STSCredentialsClient : public ZYLHttpResourceClient {
 public:
  explicit STSCredentialsClient(const Client::ClientConfiguration& clientConfiguration);

  struct STSAssumeRoleWithWebIdentityRequest {
    std::string roleSessionName;
    std::string roleQrn;
    std::string webIdentityToken;
  };
  struct STSWebIdentityCredentialsResult {
    Auth::ZYLCredentials creds;
  };

  // Empty credentials when the exchange fails or the reply lacks them.
  STSWebIdentityCredentialsResult GetAssumeRoleWithWebIdentityCredentials(
      const STSAssumeRoleWithWebIdentityRequest& request) const;

  const std::string& GetEndpoint() const { return m_endpoint; }
  // The form text the exchange posts.
  static std::string FormBody(const STSAssumeRoleWithWebIdentityRequest& request);
  // The credentials of a reply document.
  static Auth::ZYLCredentials ParseReply(const std::string& payload);

 private:
  std::string m_endpoint;
};

class SSOCredentialsClient : public ZYLHttpResourceClient {
 public:
  explicit SSOCredentialsClient(const Client::ClientConfiguration& clientConfiguration);

  struct SSOGetRoleCredentialsRequest {
    std::string m_ssoAccountId;
    std::string m_ssoRoleName;
    std::string m_accessToken;
  };
  struct SSORoleCredentialsResult {
    Auth::ZYLCredentials creds;
  };

  SSORoleCredentialsResult GetSSOCredentials(const SSOGetRoleCredentialsRequest& request) const;

  const std::string& GetEndpoint() const { return m_endpoint; }
  // The credentials of a reply document; empty when it is not JSON.
  static Auth::ZYLCredentials ParseReply(const std::string& payload);

 private:
  std::string m_endpoint;
};

}  // namespace Internal
}  // namespace Zyl
