// IAMAdfsCredentialsProvider: signs the user in at an AD FS server through its
// own sign-in form, as a browser would, and hands the SAML response it returns
// to the SAML base. Windows-integrated sign-on is not offered here.
#pragma once

#include <string>

#include "IAMSamlPluginCredentialsProvider.h"

namespace Talvik {
namespace DriverIamSupport {

class IAMAdfsCredentialsProvider : public IAMSamlPluginCredentialsProvider {
public:
    IAMAdfsCredentialsProvider(Support::ILogger* in_log, const IAMConfiguration& in_config,
                               const ArgumentsMap& in_arguments);
    ~IAMAdfsCredentialsProvider() override;

    // The base's filling, then "loginToRp" (percent-encoded, with a default).
    void InitArgumentsMap() override;
    // Form-based sign-on with a user and a password, else the Windows-only failure.
    std::string GetSamlAssertion() override;

    std::string FormBasedAuthentication();
    [[noreturn]] void WindowsIntegratedAuthentication();
};

}  // namespace DriverIamSupport
}  // namespace Talvik
