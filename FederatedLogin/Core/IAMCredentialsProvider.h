// IAMCredentialsProvider: the base of the identity-provider plug-ins. It keeps
// the plug-in's copy of the login settings and the platform credentials the
// plug-in obtained (the saved credentials), answers GetZYLCredentials from
// them, hands what the login learned about the database user to the login
// client, and checks the URLs plug-ins contact.
#pragma once

#include <string>

#include "IAMConfiguration.h"
#include "IAMCredentials.h"
#include "core/auth/ZYLCredentialsProvider.h"

namespace Talvik {
namespace Support {
class ILogger;
}

namespace DriverIamSupport {

class IAMCredentialsProvider : public Zyl::Auth::ZYLCredentialsProvider {
public:
    ~IAMCredentialsProvider() override;

    // The saved platform credentials when CanUseCachedZylCredentials holds,
    // else empty credentials that never expire.
    Zyl::Auth::ZYLCredentials GetZYLCredentials() override;
    // After GetZYLCredentials (which lets a plug-in log in), a copy of the
    // saved credentials with the database user, groups and flags.
    virtual IAMCredentials GetIAMCredentials();
    // Both the saved access key id and the saved secret key are set; the
    // session token and the expiry are not looked at.
    virtual bool CanUseCachedZylCredentials();
    // Replaces the saved platform credentials; the database fields stay.
    virtual void SaveSettings(const Zyl::Auth::ZYLCredentials& in_credentials);
    // After GetZYLCredentials, passes to io_target only what the login
    // produced: a non-empty user or groups, and flags that are on.
    virtual void GetConnectionSettings(IAMCredentials& io_target);

    // True when the whole text is an https URL of the accepted characters;
    // otherwise raises "IAMConnectionError".
    static bool ValidateURL(const std::string& in_url);

protected:
    // Only plug-in bases make one.
    IAMCredentialsProvider(Support::ILogger* in_log, const IAMConfiguration& in_config);

    Support::ILogger* m_log;
    IAMConfiguration m_config;
    IAMCredentials m_savedCredentials;
};

}  // namespace DriverIamSupport
}  // namespace Talvik
