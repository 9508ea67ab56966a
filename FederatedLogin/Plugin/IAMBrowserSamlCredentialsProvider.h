// IAMBrowserSamlCredentialsProvider: signs the user in on any SAML identity
// provider's page in the desktop browser. The page at login_url posts its
// SAMLResponse to the local web server on 127.0.0.1 at listen_port, path
// /plenth/; that response is the assertion the SAML base exchanges.
#pragma once

#include <string>

#include "IAMBrowserLogin.h"
#include "IAMSamlPluginCredentialsProvider.h"

class WEBServer;

namespace Talvik {
namespace DriverIamSupport {

class IAMBrowserSamlCredentialsProvider : public IAMSamlPluginCredentialsProvider {
public:
    IAMBrowserSamlCredentialsProvider(Support::ILogger* in_log, const IAMConfiguration& in_config,
                                      const ArgumentsMap& in_arguments);
    ~IAMBrowserSamlCredentialsProvider() override;

    // login_url present and an https URL; idp_response_timeout defaults to
    // 120 and listen_port to 7890.
    void ValidateArgumentsMap() override;
    void InitArgumentsMap() override;
    std::string GetSamlAssertion() override;

    // The whole browser login: the posted SAMLResponse, URL-decoded, without
    // CR LF pairs; empty when no request brought one.
    std::string RequestSamlAssertion();
    // Removes CR LF pairs until none is left; a lone CR or LF stays.
    static void EraseLineFeeds(std::string& io_text);

    int GenerateRandomInteger(int in_min, int in_max) { return IAMBrowserLogin::GenerateRandomInteger(in_min, in_max); }
    std::string GenerateState() { return IAMBrowserLogin::GenerateState(); }
    void LaunchBrowser(const std::string& in_url) { m_browser.LaunchBrowser(in_url); }
    void WaitForServer(WEBServer& io_server) { m_browser.WaitForServer(io_server); }

private:
    IAMBrowserLogin m_browser;
};

}  // namespace DriverIamSupport
}  // namespace Talvik
