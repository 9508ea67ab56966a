// IAMProfileCredentialsProvider: platform credentials from a named profile of
// the credentials and config files: through the plug-in a profile names, by
// assuming its role with the credentials of its source profile (recursively,
// with loop detection and a limit), through its credential process, or from
// its keys. It also passes on what a profile's plug-in learned about the
// database user.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "IAMConfiguration.h"
#include "IAMCredentials.h"
#include "IAMProfileConfigLoader.h"
#include "core/auth/ProfileConfigFileZYLCredentialsProvider.h"

namespace Talvik {
namespace Support {
class ILogger;
}

namespace DriverIamSupport {

class IAMProfileCredentialsProvider : public Zyl::Auth::ProfileConfigFileZYLCredentialsProvider {
public:
    // Keeps its own copy of the settings, since the factory's settings object
    // does not outlive the call that makes the provider; reads no file yet.
    IAMProfileCredentialsProvider(Support::ILogger* in_log, const IAMConfiguration& in_config);
    ~IAMProfileCredentialsProvider() override;

    // The cached credentials, else those of the profile chain.
    Zyl::Auth::ZYLCredentials GetZYLCredentials() override;
    Zyl::Auth::ZYLCredentials GetZYLCredentials(const std::string& in_profileName);
    IAMProfile LoadProfile(const std::string& in_profileName);
    Zyl::Auth::ZYLCredentials AssumeRole(const std::string& in_roleQrn,
                                         const std::shared_ptr<Zyl::Auth::ZYLCredentialsProvider>& in_source);
    bool CanUseCachedZylCredentials();
    void SaveSettings(const Zyl::Auth::ZYLCredentials& in_credentials);
    // Resolves the chain, then passes on a non-empty database user and groups
    // and flags that are on.
    void GetConnectionSettings(IAMCredentials& io_target);
    IAMCredentials GetIAMCredentials();

    const std::string& GetProfileName() const { return m_profileName; }

private:
    Support::ILogger* m_logger;
    // A copy rather than a borrowed reference: the provider is shared and
    // the service clients call it after the factory's caller may have let
    // its settings go, and a copy costs one map per login.
    IAMConfiguration m_configuration;
    std::string m_profileName;
    std::shared_ptr<IAMProfileConfigLoader> m_configLoader;
    std::shared_ptr<IAMProfileConfigLoader> m_credentialsLoader;
    IAMCredentials m_credentials;
    std::set<std::string> m_visitedProfiles;
};

}  // namespace DriverIamSupport
}  // namespace Talvik
