#include "IAMPluginFactory.h"

#include "IAMAdfsCredentialsProvider.h"
#include "IAMAzureCredentialsProvider.h"
#include "IAMBrowserAzureCredentialsProvider.h"
#include "IAMBrowserSamlCredentialsProvider.h"
#include "IAMExternalCredentialsProvider.h"
#include "IAMOktaCredentialsProvider.h"
#include "IAMPingCredentialsProvider.h"
#include "IAMText.h"
#include "ILogger.h"

namespace Talvik {
namespace DriverIamSupport {

namespace {

const char FILE_NAME[] = "Plugin/IAMPluginFactory.cpp";
const char NAMESPACE[] = "Talvik::DriverIamSupport";
const char CLASS_NAME[] = "IAMPluginFactory";

bool EqualsIgnoringCase(const std::string& in_a, const char* in_b)
{
    const std::string b(in_b);
    if (in_a.size() != b.size())
        return false;
    for (size_t i = 0; i < b.size(); ++i) {
        const char x = (in_a[i] >= 'A' && in_a[i] <= 'Z') ? static_cast<char>(in_a[i] - 'A' + 'a') : in_a[i];
        const char y = (b[i] >= 'A' && b[i] <= 'Z') ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace

IAMPluginFactory::PluginPtr IAMPluginFactory::CreateAdfsPlugin(Support::ILogger* in_log,
                                                               const IAMConfiguration& in_config,
                                                               const ArgumentsMap& in_arguments)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(in_log, FILE_NAME, NAMESPACE, CLASS_NAME, "CreateAdfsPlugin");
    return PluginPtr(new IAMAdfsCredentialsProvider(in_log, in_config, in_arguments));
}

IAMPluginFactory::PluginPtr IAMPluginFactory::CreateAzurePlugin(Support::ILogger* in_log,
                                                                const IAMConfiguration& in_config,
                                                                const ArgumentsMap& in_arguments)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(in_log, FILE_NAME, NAMESPACE, CLASS_NAME, "CreateAzurePlugin");
    return PluginPtr(new IAMAzureCredentialsProvider(in_log, in_config, in_arguments));
}

IAMPluginFactory::PluginPtr IAMPluginFactory::CreateBrowserAzurePlugin(Support::ILogger* in_log,
                                                                       const IAMConfiguration& in_config,
                                                                       const ArgumentsMap& in_arguments)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(in_log, FILE_NAME, NAMESPACE, CLASS_NAME, "CreateBrowserAzurePlugin");
    return PluginPtr(new IAMBrowserAzureCredentialsProvider(in_log, in_config, in_arguments));
}

IAMPluginFactory::PluginPtr IAMPluginFactory::CreateBrowserSamlPlugin(Support::ILogger* in_log,
                                                                      const IAMConfiguration& in_config,
                                                                      const ArgumentsMap& in_arguments)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(in_log, FILE_NAME, NAMESPACE, CLASS_NAME, "CreateBrowserSamlPlugin");
    return PluginPtr(new IAMBrowserSamlCredentialsProvider(in_log, in_config, in_arguments));
}

IAMPluginFactory::PluginPtr IAMPluginFactory::CreatePingPlugin(Support::ILogger* in_log,
                                                               const IAMConfiguration& in_config,
                                                               const ArgumentsMap& in_arguments)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(in_log, FILE_NAME, NAMESPACE, CLASS_NAME, "CreatePingPlugin");
    return PluginPtr(new IAMPingCredentialsProvider(in_log, in_config, in_arguments));
}

IAMPluginFactory::PluginPtr IAMPluginFactory::CreateOktaPlugin(Support::ILogger* in_log,
                                                               const IAMConfiguration& in_config,
                                                               const ArgumentsMap& in_arguments)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(in_log, FILE_NAME, NAMESPACE, CLASS_NAME, "CreateOktaPlugin");
    return PluginPtr(new IAMOktaCredentialsProvider(in_log, in_config, in_arguments));
}

IAMPluginFactory::PluginPtr IAMPluginFactory::CreateExternalPlugin(Support::ILogger* in_log,
                                                                   const IAMConfiguration& in_config,
                                                                   const ArgumentsMap& in_arguments)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(in_log, FILE_NAME, NAMESPACE, CLASS_NAME, "CreateExternalPlugin");
    return PluginPtr(new IAMExternalCredentialsProvider(in_log, in_config, in_arguments));
}

IAMPluginFactory::PluginPtr IAMPluginFactory::CreatePlugin(const Support::talvik_wstring& in_name,
                                                           Support::ILogger* in_log, const IAMConfiguration& in_config,
                                                           const ArgumentsMap& in_arguments)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(in_log, FILE_NAME, NAMESPACE, CLASS_NAME, "CreatePlugin");
    using Creator = PluginPtr (*)(Support::ILogger*, const IAMConfiguration&, const ArgumentsMap&);
    static const std::pair<const char*, Creator> known[] = {{"ADFS", &CreateAdfsPlugin},
                                                            {"AzureAD", &CreateAzurePlugin},
                                                            {"BrowserAzureAD", &CreateBrowserAzurePlugin},
                                                            {"BrowserSAML", &CreateBrowserSamlPlugin},
                                                            {"Ping", &CreatePingPlugin},
                                                            {"Okta", &CreateOktaPlugin}};
    const std::string name = WideToUtf8(in_name);
    for (const auto& entry : known) {
        if (EqualsIgnoringCase(name, entry.first))
            return entry.second(in_log, in_config, in_arguments);
    }
    return CreateExternalPlugin(in_log, in_config, in_arguments);
}

}  // namespace DriverIamSupport
}  // namespace Talvik
