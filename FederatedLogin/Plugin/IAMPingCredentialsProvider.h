// IAMPingCredentialsProvider: signs the user in at PingFederate through its
// own login form (single sign-on start URL for the platform as service
// provider) and hands the page's SAML response to the SAML base.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "IAMSamlPluginCredentialsProvider.h"

namespace Talvik {
namespace DriverIamSupport {

class IAMPingCredentialsProvider : public IAMSamlPluginCredentialsProvider {
public:
    IAMPingCredentialsProvider(Support::ILogger* in_log, const IAMConfiguration& in_config,
                               const ArgumentsMap& in_arguments);
    ~IAMPingCredentialsProvider() override;

    // The user-name input by type and id (or the last text input named like a
    // user or e-mail), the one password input, and named inputs with values.
    std::map<std::string, std::string> GetNameValuePairFromInputTag(const std::vector<std::string>& in_tags) override;
    // The base's filling, then "partner_spid" (percent-encoded, with a default).
    void InitArgumentsMap() override;
    std::string GetSamlAssertion() override;
};

}  // namespace DriverIamSupport
}  // namespace Talvik
