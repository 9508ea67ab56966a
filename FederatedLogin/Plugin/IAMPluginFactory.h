// IAMPluginFactory: creates the plug-in a name selects: one of the named
// identity-provider plug-ins, or for every other name the external plug-in.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "IAMConfiguration.h"
#include "IAMPluginCredentialsProvider.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {
class ILogger;
}

namespace DriverIamSupport {

class IAMPluginFactory {
public:
    using PluginPtr = std::unique_ptr<IAMPluginCredentialsProvider>;
    using ArgumentsMap = std::map<std::string, std::string>;

    static PluginPtr CreateAdfsPlugin(Support::ILogger* in_log, const IAMConfiguration& in_config,
                                      const ArgumentsMap& in_arguments = ArgumentsMap());
    static PluginPtr CreateAzurePlugin(Support::ILogger* in_log, const IAMConfiguration& in_config,
                                       const ArgumentsMap& in_arguments = ArgumentsMap());
    static PluginPtr CreateBrowserAzurePlugin(Support::ILogger* in_log, const IAMConfiguration& in_config,
                                              const ArgumentsMap& in_arguments = ArgumentsMap());
    static PluginPtr CreateBrowserSamlPlugin(Support::ILogger* in_log, const IAMConfiguration& in_config,
                                             const ArgumentsMap& in_arguments = ArgumentsMap());
    static PluginPtr CreatePingPlugin(Support::ILogger* in_log, const IAMConfiguration& in_config,
                                      const ArgumentsMap& in_arguments = ArgumentsMap());
    static PluginPtr CreateOktaPlugin(Support::ILogger* in_log, const IAMConfiguration& in_config,
                                      const ArgumentsMap& in_arguments = ArgumentsMap());
    static PluginPtr CreateExternalPlugin(Support::ILogger* in_log, const IAMConfiguration& in_config,
                                          const ArgumentsMap& in_arguments = ArgumentsMap());
    // "ADFS", "AzureAD", "BrowserAzureAD", "BrowserSAML", "Ping", "Okta"
    // without regard to case, else the external plug-in; the name is not trimmed.
    static PluginPtr CreatePlugin(const Support::talvik_wstring& in_name, Support::ILogger* in_log,
                                  const IAMConfiguration& in_config, const ArgumentsMap& in_arguments);

    IAMPluginFactory() = delete;
};

}  // namespace DriverIamSupport
}  // namespace Talvik
