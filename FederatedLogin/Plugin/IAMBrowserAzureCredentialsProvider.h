// IAMBrowserAzureCredentialsProvider: the OAuth 2.0 authorization code flow of
// Azure AD in the desktop browser. The tenant's sign-in page posts the code
// to the local web server (on a port the system chooses); the code is
// redeemed at the token endpoint for a SAML 2.0 token, which the SAML base
// exchanges wrapped in a SAML protocol response.
#pragma once

#include <string>

#include "IAMBrowserLogin.h"
#include "IAMSamlPluginCredentialsProvider.h"

class WEBServer;

namespace Talvik {
namespace DriverIamSupport {

class IAMBrowserAzureCredentialsProvider : public IAMSamlPluginCredentialsProvider {
public:
    IAMBrowserAzureCredentialsProvider(Support::ILogger* in_log, const IAMConfiguration& in_config,
                                       const ArgumentsMap& in_arguments);
    ~IAMBrowserAzureCredentialsProvider() override;

    // idp_tenant and client_id present; idp_response_timeout defaults to 120.
    void ValidateArgumentsMap() override;
    void InitArgumentsMap() override;
    std::string GetSamlAssertion() override;

    std::string BrowserOauthBasedAuthentication();
    // The code posted with this login's state; empty when none came. Sets
    // listen_port to the port the listener bound.
    std::string RequestAuthorizationCode();
    // The token endpoint's "access_token"; empty when the answer is no JSON
    // or has none.
    std::string RequestAccessToken(const std::string& in_code);
    // The Base64 SAML response around the token's bytes.
    std::string RetrieveSamlFromAccessToken(const std::string& in_token);

    int GenerateRandomInteger(int in_min, int in_max) { return IAMBrowserLogin::GenerateRandomInteger(in_min, in_max); }
    std::string GenerateState() { return IAMBrowserLogin::GenerateState(); }
    void LaunchBrowser(const std::string& in_url) { m_browser.LaunchBrowser(in_url); }
    void WaitForServer(WEBServer& io_server) { m_browser.WaitForServer(io_server); }

private:
    IAMBrowserLogin m_browser;
};

}  // namespace DriverIamSupport
}  // namespace Talvik
