// IAMOktaCredentialsProvider: signs the user in at Okta's authentication API
// for a session token, then opens the Okta application's sign-on page with it
// as a one-time token and hands the page's SAML response to the SAML base.
#pragma once

#include <memory>
#include <string>

#include "IAMSamlPluginCredentialsProvider.h"

namespace Talvik {
namespace DriverIamSupport {

class IAMOktaCredentialsProvider : public IAMSamlPluginCredentialsProvider {
public:
    IAMOktaCredentialsProvider(Support::ILogger* in_log, const IAMConfiguration& in_config,
                               const ArgumentsMap& in_arguments);
    ~IAMOktaCredentialsProvider() override;

    // The SAML base's checks, then "app_id" is required.
    void ValidateArgumentsMap() override;
    // The base's filling, then "app_id" and "app_name" (percent-encoded, with a default).
    void InitArgumentsMap() override;
    std::string GetSamlAssertion() override;

    // The session token, or empty text unless Okta answers the state SUCCESS.
    std::string GetAuthSessionToken(const std::shared_ptr<IAMHttpClient>& in_client);
};

}  // namespace DriverIamSupport
}  // namespace Talvik
