// IAMFactory: creates the credentials provider of one login: fixed keys, the
// platform's default chain, the compute instance's role, a named profile or
// an identity-provider plug-in; CreateCredentialsProvider chooses among them
// from a DriverIamSettings record.
#pragma once

#include <memory>

#include "DriverIamSettings.h"
#include "IAMConfiguration.h"
#include "IAMCredentialsProvider.h"
#include "IAMProfileCredentialsProvider.h"
#include "core/auth/ZYLCredentialsProvider.h"

namespace Talvik {
namespace Support {
class ILogger;
}

namespace DriverIamSupport {

class IAMFactory {
public:
    using ProviderPtr = std::shared_ptr<Zyl::Auth::ZYLCredentialsProvider>;
    using PluginProviderPtr = std::shared_ptr<IAMCredentialsProvider>;

    // The configuration's access key id, secret key and session token as
    // they stand, empty ones included; they never expire.
    static ProviderPtr CreateStaticCredentialsProvider(const IAMConfiguration& in_config);
    // The platform's default chain; the SDK must be started.
    static ProviderPtr CreateDefaultCredentialsProvider();
    // The compute instance's role, reloaded every five minutes.
    static ProviderPtr CreateInstanceProfileCredentialsProvider();
    // The named profile of the platform's files (role chaining included); the
    // caller may call its GetConnectionSettings to learn the database user.
    static std::shared_ptr<IAMProfileCredentialsProvider> CreateProfileCredentialsProvider(
        Support::ILogger* in_log, const IAMConfiguration& in_config);
    // The plug-in the configuration's plug-in name selects.
    static PluginProviderPtr CreatePluginCredentialsProvider(Support::ILogger* in_log,
                                                             const IAMConfiguration& in_config);
    // One plug-in kind each, with an empty argument map.
    static PluginProviderPtr CreateAdfsCredentialsProvider(Support::ILogger* in_log, const IAMConfiguration& in_config);
    static PluginProviderPtr CreateAzureCredentialsProvider(Support::ILogger* in_log,
                                                            const IAMConfiguration& in_config);
    static PluginProviderPtr CreateBrowserAzureCredentialsProvider(Support::ILogger* in_log,
                                                                   const IAMConfiguration& in_config);
    static PluginProviderPtr CreateBrowserSamlCredentialsProvider(Support::ILogger* in_log,
                                                                  const IAMConfiguration& in_config);
    static PluginProviderPtr CreateOktaCredentialsProvider(Support::ILogger* in_log, const IAMConfiguration& in_config);
    static PluginProviderPtr CreatePingCredentialsProvider(Support::ILogger* in_log, const IAMConfiguration& in_config);
    static PluginProviderPtr CreateExternalCredentialsProvider(Support::ILogger* in_log,
                                                               const IAMConfiguration& in_config);
    // Builds a configuration from the record and makes the provider its auth
    // type selects.
    static ProviderPtr CreateCredentialsProvider(const DriverIamSettings& in_settings, Support::ILogger& in_log);

    IAMFactory() = delete;
};

}  // namespace DriverIamSupport
}  // namespace Talvik
