#include "IAMProfileCredentialsProvider.h"

#include "IAMPluginFactory.h"
#include "IAMText.h"
#include "IAMUtils.h"
#include "ILogger.h"
#include "core/auth/ProcessCredentialsProvider.h"
#include "core/platform/FileSystem.h"
#include "core/utils/DateTime.h"
#include "core/utils/StringUtils.h"
#include "sts/STSClient.h"

namespace Talvik {
namespace DriverIamSupport {

namespace {

const char FILE_NAME[] = "Core/IAMProfileCredentialsProvider.cpp";
const char NAMESPACE[] = "Talvik::DriverIamSupport";
const char CLASS_NAME[] = "IAMProfileCredentialsProvider";
const long REFRESH_MS = 300000;
const size_t MAX_CHAINED_PROFILES = 100;

std::string ValueOf(const std::map<std::string, std::string>& in_pairs, const char* in_key)
{
    auto it = in_pairs.find(in_key);
    return it == in_pairs.end() ? std::string() : it->second;
}

}  // namespace

IAMProfileCredentialsProvider::IAMProfileCredentialsProvider(Support::ILogger* in_log,
                                                             const IAMConfiguration& in_config)
    : Zyl::Auth::ProfileConfigFileZYLCredentialsProvider(in_config.GetProfileName().c_str(), REFRESH_MS),
      m_logger(in_log),
      m_configuration(in_config),
      m_profileName(in_config.GetProfileName()),
      m_configLoader(std::make_shared<IAMConfigFileProfileConfigLoader>(Zyl::Auth::GetConfigProfileFilename(), true)),
      m_credentialsLoader(std::make_shared<IAMConfigFileProfileConfigLoader>(
          ProfileConfigFileZYLCredentialsProvider::GetCredentialsProfileFilename(), false)),
      m_credentials(std::string(), std::string(), std::string())
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "IAMProfileCredentialsProvider");
    if (m_profileName.empty()) {
        const std::string fromEnvironment = Zyl::Environment::GetEnv("ZYL_DEFAULT_PROFILE");
        m_profileName = fromEnvironment.empty() ? "default" : fromEnvironment;
    }
}

IAMProfileCredentialsProvider::~IAMProfileCredentialsProvider()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "~IAMProfileCredentialsProvider");
}

Zyl::Auth::ZYLCredentials IAMProfileCredentialsProvider::GetZYLCredentials()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "GetZYLCredentials");
    if (CanUseCachedZylCredentials())
        return m_credentials.GetZYLCredentials();
    const Zyl::Auth::ZYLCredentials credentials = GetZYLCredentials(m_profileName);
    SaveSettings(credentials);
    return credentials;
}

Zyl::Auth::ZYLCredentials IAMProfileCredentialsProvider::GetZYLCredentials(const std::string& in_profileName)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "GetZYLCredentials");
    const IAMProfile profile = LoadProfile(in_profileName);

    const std::string pluginName = ValueOf(profile.m_keyValues, "plugin_name");
    if (!pluginName.empty()) {
        TALVIK_LOG_DEBUG(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "GetZYLCredentials",
                         "Using plugin based profile: %s", pluginName.c_str());
        IAMPluginFactory::PluginPtr plugin =
            IAMPluginFactory::CreatePlugin(Utf8ToWide(Zyl::Utils::StringUtils::Trim(pluginName.c_str())), m_logger,
                                           m_configuration, profile.m_keyValues);
        if (!plugin)
            ThrowIamError("Plugin " + pluginName + " is not supported.");
        plugin->GetConnectionSettings(m_credentials);
        return plugin->GetZYLCredentials();
    }

    if (!profile.m_roleQrn.empty()) {
        TALVIK_LOG_DEBUG(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "GetZYLCredentials",
                         "Using role based profile: %s", profile.m_roleQrn.c_str());
        const Zyl::Auth::ZYLCredentials source = GetZYLCredentials(profile.m_sourceProfile);
        return AssumeRole(profile.m_roleQrn, std::make_shared<Zyl::Auth::SimpleZYLCredentialsProvider>(source));
    }

    const std::string process = ValueOf(profile.m_keyValues, "credential_process");
    if (!process.empty()) {
        TALVIK_LOG_DEBUG(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "GetZYLCredentials",
                         "Using credential process based profile: %s", process.c_str());
        return Zyl::Auth::ProcessCredentialsProvider(profile.m_name).GetZYLCredentials();
    }
    return profile.m_credentials;
}

IAMProfile IAMProfileCredentialsProvider::LoadProfile(const std::string& in_profileName)
{
    if (m_visitedProfiles.count(in_profileName) != 0)
        ThrowIamError("Chained profiles loop, please update profile settings.");
    if (m_visitedProfiles.size() > MAX_CHAINED_PROFILES)
        ThrowIamError("Maximum chained profiles reached, please update profile settings.");
    m_visitedProfiles.insert(in_profileName);
    TALVIK_LOG_DEBUG(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "LoadProfile", "Loading profile: %s",
                     in_profileName.c_str());
    for (IAMProfileConfigLoader* loader : {m_credentialsLoader.get(), m_configLoader.get()}) {
        if (loader->GetProfiles().empty())
            loader->Load();
        auto found = loader->GetProfiles().find(in_profileName);
        if (found != loader->GetProfiles().end())
            return found->second;
    }
    ThrowIamError("No ZYL profile found: " + in_profileName);
}

Zyl::Auth::ZYLCredentials IAMProfileCredentialsProvider::AssumeRole(
    const std::string& in_roleQrn, const std::shared_ptr<Zyl::Auth::ZYLCredentialsProvider>& in_source)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "AssumeRole");
    Zyl::Client::ClientConfiguration config;
    const std::string caFile = m_configuration.GetCaFile();
    config.caFile = !caFile.empty()
                        ? caFile
                        : IAMUtils::GetDefaultCaFile().GetAsAnsiString(Support::talvik_wstring::s_appCharEncoding);
    if (m_configuration.GetUsingHTTPSProxy()) {
        config.proxyHost = m_configuration.GetHTTPSProxyHost();
        config.proxyPort = m_configuration.GetHTTPSProxyPort();
        config.proxyUserName = m_configuration.GetHTTPSProxyUser();
        config.proxyPassword = m_configuration.GetHTTPSProxyPassword();
    }
    config.endpointOverride = m_configuration.GetStsEndpointUrl();
    const int64_t timeout = m_configuration.GetStsConnectionTimeout();
    // The SDK's timeouts are 32-bit: a longer setting waits the longest they hold.
    const int32_t timeoutMs = timeout > INT32_MAX ? INT32_MAX : static_cast<int32_t>(timeout);
    config.httpRequestTimeoutMs = timeoutMs;
    config.requestTimeoutMs = timeoutMs;
    config.connectTimeoutMs = timeoutMs;
    TALVIK_LOG_DEBUG(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "AssumeRole",
                     "httpRequestTimeoutMs: %ld, connectTimeoutMs: %ld, requestTimeoutMs: %ld",
                     static_cast<long>(config.httpRequestTimeoutMs), static_cast<long>(config.connectTimeoutMs),
                     static_cast<long>(config.requestTimeoutMs));

    Zyl::STS::STSClient client(in_source, config);
    Zyl::STS::Model::AssumeRoleRequest request;
    request.SetRoleQrn(in_roleQrn);
    request.SetRoleSessionName("odbc-" + std::to_string(static_cast<long long>(Zyl::Utils::DateTime::Now().Millis())));
    const auto outcome = client.AssumeRole(request);
    if (!outcome.Succeeded()) {
        const auto& error = outcome.GetErrorRef();
        ThrowIamError(error.GetExceptionName() + ": " + error.GetMessage());
    }
    const auto& credentials = outcome.GetResultRef().GetCredentials();
    return Zyl::Auth::ZYLCredentials(credentials.GetAccessKeyId(), credentials.GetSecretAccessKey(),
                                     credentials.GetSessionToken());
}

bool IAMProfileCredentialsProvider::CanUseCachedZylCredentials()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "CanUseCachedZylCredentials");
    return !m_credentials.GetAccessId().empty() && !m_credentials.GetSecretKey().empty();
}

void IAMProfileCredentialsProvider::SaveSettings(const Zyl::Auth::ZYLCredentials& in_credentials)
{
    m_credentials.SetZYLCredentials(in_credentials);
}

void IAMProfileCredentialsProvider::GetConnectionSettings(IAMCredentials& io_target)
{
    GetZYLCredentials();
    if (!m_credentials.GetDbUser().empty())
        io_target.SetDbUser(m_credentials.GetDbUser());
    if (!m_credentials.GetDbGroups().empty())
        io_target.SetDbGroups(m_credentials.GetDbGroups());
    if (m_credentials.GetForceLowercase())
        io_target.SetForceLowercase(true);
    if (m_credentials.GetAutoCreate())
        io_target.SetAutoCreate(true);
}

IAMCredentials IAMProfileCredentialsProvider::GetIAMCredentials()
{
    GetZYLCredentials();
    return m_credentials;
}

}  // namespace DriverIamSupport
}  // namespace Talvik
