// IAMAzureCredentialsProvider: signs the user in at an Azure AD tenant with
// the OAuth 2.0 password grant, asking for a SAML 2.0 token, and hands that
// token wrapped in a SAML protocol response to the SAML base.
#pragma once

#include <string>

#include "IAMSamlPluginCredentialsProvider.h"

namespace Talvik {
namespace DriverIamSupport {

// The Azure AD sign-in host of the token endpoint.
extern const char AZURE_SIGN_IN_HOST[];

class IAMAzureCredentialsProvider : public IAMSamlPluginCredentialsProvider {
public:
    IAMAzureCredentialsProvider(Support::ILogger* in_log, const IAMConfiguration& in_config,
                                const ArgumentsMap& in_arguments);
    ~IAMAzureCredentialsProvider() override;

    // Tenant, user, password, client secret and client id, first missing reported.
    void ValidateArgumentsMap() override;
    void InitArgumentsMap() override;
    std::string GetSamlAssertion() override;

    std::string AzureOauthBasedAuthentication();
    // The Base64 SAML response around the token's bytes (Base64url, fill optional).
    static std::string WrapToken(const std::string& in_token);
};

}  // namespace DriverIamSupport
}  // namespace Talvik
