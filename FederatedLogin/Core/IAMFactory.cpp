#include "IAMFactory.h"

#include "ILogger.h"
#include "IAMPluginFactory.h"
#include "IAMUtils.h"
#include "core/auth/DefaultZYLCredentialsProviderChain.h"
#include "core/auth/InstanceCredentialsProviders.h"

namespace Talvik {
namespace DriverIamSupport {

using Support::talvik_wstring;

namespace {

const char FILE_NAME[] = "Core/IAMFactory.cpp";
const char NAMESPACE[] = "Talvik::DriverIamSupport";
const char CLASS_NAME[] = "IAMFactory";
const long INSTANCE_PROFILE_REFRESH_MS = 300000;

talvik_wstring FromUtf8(const std::string& in_text)
{
    if (in_text.empty())
        return talvik_wstring(std::string());
    return talvik_wstring(reinterpret_cast<const unsigned char*>(in_text.data()),
                          static_cast<int>(in_text.size()), Support::ENC_UTF_8);
}

}  // namespace

IAMFactory::ProviderPtr IAMFactory::CreateStaticCredentialsProvider(const IAMConfiguration& in_config)
{
    return std::make_shared<Zyl::Auth::SimpleZYLCredentialsProvider>(
        Zyl::Auth::ZYLCredentials(in_config.GetAccessId(), in_config.GetSecretKey(), in_config.GetSessionToken()));
}

IAMFactory::ProviderPtr IAMFactory::CreateDefaultCredentialsProvider()
{
    return std::make_shared<Zyl::Auth::DefaultZYLCredentialsProviderChain>();
}

IAMFactory::ProviderPtr IAMFactory::CreateInstanceProfileCredentialsProvider()
{
    return std::make_shared<Zyl::Auth::InstanceProfileCredentialsProvider>(INSTANCE_PROFILE_REFRESH_MS);
}

std::shared_ptr<IAMProfileCredentialsProvider> IAMFactory::CreateProfileCredentialsProvider(
    Support::ILogger* in_log, const IAMConfiguration& in_config)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(in_log, FILE_NAME, NAMESPACE, CLASS_NAME, "CreateProfileCredentialsProvider");
    return std::make_shared<IAMProfileCredentialsProvider>(in_log, in_config);
}

IAMFactory::PluginProviderPtr IAMFactory::CreatePluginCredentialsProvider(Support::ILogger* in_log,
                                                                          const IAMConfiguration& in_config)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(in_log, FILE_NAME, NAMESPACE, CLASS_NAME, "CreatePluginCredentialsProvider");
    return PluginProviderPtr(IAMPluginFactory::CreatePlugin(FromUtf8(in_config.GetPluginName()), in_log, in_config,
                                                            IAMPluginFactory::ArgumentsMap()));
}

#define IAM_FACTORY_PLUGIN_CREATOR(creator, pluginCreator)                                            \
    IAMFactory::PluginProviderPtr IAMFactory::creator(Support::ILogger* in_log,                       \
                                                      const IAMConfiguration& in_config)             \
    {                                                                                                 \
        TALVIK_LOG_FUNCTION_ENTRANCE(in_log, FILE_NAME, NAMESPACE, CLASS_NAME, #creator);             \
        return PluginProviderPtr(                                                                     \
            IAMPluginFactory::pluginCreator(in_log, in_config, IAMPluginFactory::ArgumentsMap()));    \
    }
IAM_FACTORY_PLUGIN_CREATOR(CreateAdfsCredentialsProvider, CreateAdfsPlugin)
IAM_FACTORY_PLUGIN_CREATOR(CreateAzureCredentialsProvider, CreateAzurePlugin)
IAM_FACTORY_PLUGIN_CREATOR(CreateBrowserAzureCredentialsProvider, CreateBrowserAzurePlugin)
IAM_FACTORY_PLUGIN_CREATOR(CreateBrowserSamlCredentialsProvider, CreateBrowserSamlPlugin)
IAM_FACTORY_PLUGIN_CREATOR(CreateOktaCredentialsProvider, CreateOktaPlugin)
IAM_FACTORY_PLUGIN_CREATOR(CreatePingCredentialsProvider, CreatePingPlugin)
IAM_FACTORY_PLUGIN_CREATOR(CreateExternalCredentialsProvider, CreateExternalPlugin)
#undef IAM_FACTORY_PLUGIN_CREATOR

IAMFactory::ProviderPtr IAMFactory::CreateCredentialsProvider(const DriverIamSettings& in_settings,
                                                              Support::ILogger& in_log)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(&in_log, FILE_NAME, NAMESPACE, CLASS_NAME, "CreateCredentialsProvider");
    IAMConfiguration config{IAMCredentials(std::string(), std::string(), std::string())};
    if (in_settings.m_useDbUserSettings) {
        config.SetDbUser(in_settings.m_dbUser);
        config.SetDbGroups(in_settings.m_dbGroups);
        config.SetForceLowercase(in_settings.m_forceLowercase);
        config.SetAutoCreate(in_settings.m_autoCreate);
    }
    config.SetUser(in_settings.m_user);
    config.SetPassword(in_settings.m_password);
    config.SetCaFile(in_settings.m_caFile);
    config.SetUseProxyIdpAuth(in_settings.m_useProxyForIdp);
    if (!in_settings.m_httpsProxyHost.empty()) {
        config.SetUsingHTTPSProxy(true);
        config.SetHTTPSProxyHost(in_settings.m_httpsProxyHost);
        config.SetHTTPSProxyPort(in_settings.m_httpsProxyPort);
        config.SetHTTPSProxyUser(in_settings.m_httpsProxyUser);
        config.SetHTTPSProxyPassword(in_settings.m_httpsProxyPassword);
    }
    switch (in_settings.m_authType) {
    case IAM_AUTH_TYPE_PLUGIN:
        config.SetPluginName(in_settings.m_pluginName);
        config.SetIdpHost(in_settings.m_idpHost);
        config.SetIdpPort(in_settings.m_idpPort);
        config.SetIdpTenant(in_settings.m_idpTenant);
        config.SetClientSecret(in_settings.m_clientSecret);
        config.SetClientId(in_settings.m_clientId);
        config.SetIdpResponseTimeout(in_settings.m_idpResponseTimeout);
        config.SetLoginURL(in_settings.m_loginUrl);
        config.SetListenPort(in_settings.m_listenPort);
        config.SetAppId(in_settings.m_appId);
        config.SetPreferredRole(in_settings.m_preferredRole);
        config.SetSslInsecure(in_settings.m_sslInsecure);
        config.SetPartnerSpId(in_settings.m_partnerSpId);
        config.SetAppName(in_settings.m_appName);
        config.SetDbGroupsFilter(in_settings.m_dbGroupsFilter);
        config.SetWebIdentityToken(in_settings.m_webIdentityToken);
        return CreatePluginCredentialsProvider(&in_log, config);
    case IAM_AUTH_TYPE_PROFILE:
        config.SetProfileName(in_settings.m_profileName);
        return CreateProfileCredentialsProvider(&in_log, config);
    case IAM_AUTH_TYPE_STATIC:
        config.SetZYLCredentials(Zyl::Auth::ZYLCredentials(in_settings.m_accessKeyId, in_settings.m_secretAccessKey,
                                                           in_settings.m_sessionToken));
        return CreateStaticCredentialsProvider(config);
    case IAM_AUTH_TYPE_INSTANCE_PROFILE:
        return CreateInstanceProfileCredentialsProvider();
    default:
        return CreateDefaultCredentialsProvider();
    }
}

}  // namespace DriverIamSupport
}  // namespace Talvik
