#include "PGOIamClient.h"

#include <cstdlib>
#include <limits>

#include "CriticalSection.h"
#include "IAMFactory.h"
#include "IAMProfileCredentialsProvider.h"
#include "ILogger.h"
#include "PGOConnectionKeys.h"
#include "PGOProductUtils.h"
#include "PGOUtils.h"
#include "core/Api.h"
#include "core/auth/ZYLCredentialsProvider.h"
#include "core/client/ClientConfiguration.h"
#include "core/runtimeauth/RuntimeAuthServices.h"
#include "plenth-serverless/PlenthBriselFennicServiceClient.h"
#include "plenth/PlenthClient.h"
#include "plenth/PlenthErrors.h"
#include "plenth/model/Cluster.h"
#include "plenth/model/ClusterCredentials.h"
#include "talvik_string.h"

namespace Talvik {
namespace PostgreSQLODBC {

using DriverIamSupport::IAMConfiguration;
using DriverIamSupport::IAMCredentials;
using DriverIamSupport::IAMFactory;
using Support::talvik_wstring;

namespace {

const char FILE_NAME[] = "IAM/PGOIamClient.cpp";
const char NAMESPACE[] = "Talvik::PostgreSQLODBC";
const char CLASS_NAME[] = "PGOIamClient";
const char PGO_IAM_ERROR_SSL_DISABLED[] = "IAM Authentication requires SSL connection.";
const char SERVERLESS_LABEL[] = "serverless";

// The live clients of the process and the lock over their count and the SDK's
// start-up and shut-down.
Support::CriticalSection& ClientCountLock()
{
    static Support::CriticalSection s_criticalSection;
    return s_criticalSection;
}
int s_iamClientCount = 0;

// The cloud runtime the SDK starts over: its handle, default bootstrap and
// TLS options, and the signer of elliptic-curve requests. Lives until the
// process ends, beyond every SDK start-up.
Zyl::Internal::RuntimeAuthServices& CloudRuntime()
{
    static Zyl::Internal::RuntimeAuthServices s_runtime;
    return s_runtime;
}

talvik_wstring FromUtf8(const std::string& in_text)
{
    if (in_text.empty())
        return talvik_wstring(std::string());
    return talvik_wstring(reinterpret_cast<const unsigned char*>(in_text.data()),
                          static_cast<int>(in_text.size()), Support::ENC_UTF_8);
}

std::string ToUtf8(const talvik_wstring& in_text)
{
    return in_text.IsNull() ? std::string() : in_text.GetAsAnsiString(Support::ENC_UTF_8);
}

talvik_wstring Lowered(talvik_wstring in_text)
{
    if (!in_text.IsNull())
        in_text.ToLower(talvik_wstring::LOCALE_DEFAULT);
    return in_text;
}

// StsConnectionTimeout seconds as milliseconds, saturated at the bounds of T
// instead of wrapping.
template <typename T>
T TimeoutMillis(int64_t in_seconds)
{
    const int64_t limit = static_cast<int64_t>(std::numeric_limits<T>::max()) / 1000;
    if (in_seconds > limit)
        return std::numeric_limits<T>::max();
    if (in_seconds < -limit)
        return std::numeric_limits<T>::min();
    return static_cast<T>(in_seconds * 1000);
}

// The proxy port as the 16-bit value the services take; 0 (the HTTP
// library's default proxy port) when out of range, since the low 16 bits of
// a larger number would name some other port on the proxy host.
uint16_t ProxyPort(int32_t in_port)
{
    return in_port >= 0 && in_port <= std::numeric_limits<uint16_t>::max() ? static_cast<uint16_t>(in_port) : 0;
}

[[noreturn]] void ThrowConnectionError(const char* in_text)
{
    PGOUtils::ThrowConnectionExceptionWithInfo(talvik_wstring(in_text));
}

}  // namespace

PGOIamClient::PGOIamClient(PGOSettings& in_settings, Support::ILogger* in_log)
    : m_settings(in_settings), m_credentials(std::string(), std::string(), std::string()), m_log(in_log)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "PGOIamClient");
    Support::CriticalSectionLock lock(ClientCountLock());
    if (s_iamClientCount == 0) {
        // Installed only while the SDK is down, as the SDK requires.
        Zyl::SetRuntimeServices(&CloudRuntime());
        Zyl::InitAPI(Zyl::SDKOptions());
    }
    ++s_iamClientCount;
}

PGOIamClient::~PGOIamClient()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "~PGOIamClient");
    Support::CriticalSectionLock lock(ClientCountLock());
    if (s_iamClientCount-- == 1) {
        Zyl::ShutdownAPI(Zyl::SDKOptions());
        Zyl::SetRuntimeServices(nullptr);
    }
}

void PGOIamClient::Connect()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "Connect");
    ValidateConnectionAttributes();
    const std::string kind = InferCredentialsProvider();
    TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "Connect", "IAM AuthType: %s",
                     kind.empty() ? "Default" : kind.c_str());
    const IAMConfiguration config = CreateIAMConfiguration(kind);

    ProviderPtr provider;
    if (kind == PGO_IAM_AUTH_TYPE_PLUGIN) {
        const std::shared_ptr<DriverIamSupport::IAMCredentialsProvider> plugin =
            IAMFactory::CreatePluginCredentialsProvider(m_log, config);
        // The identity-provider sign-in; it copies the user, groups and flags it learned.
        if (plugin)
            plugin->GetConnectionSettings(m_credentials);
        provider = plugin;
    } else if (kind == PGO_IAM_AUTH_TYPE_PROFILE) {
        // A profile's plug-in hands over what it learned the same way.
        const std::shared_ptr<DriverIamSupport::IAMProfileCredentialsProvider> profile =
            IAMFactory::CreateProfileCredentialsProvider(m_log, config);
        if (profile)
            profile->GetConnectionSettings(m_credentials);
        provider = profile;
    } else if (kind == PGO_IAM_AUTH_TYPE_INSTANCE_PROFILE) {
        provider = IAMFactory::CreateInstanceProfileCredentialsProvider();
    } else if (kind == PGO_IAM_AUTH_TYPE_STATIC) {
        provider = IAMFactory::CreateStaticCredentialsProvider(config);
    } else {
        provider = IAMFactory::CreateDefaultCredentialsProvider();
    }

    if (provider)
        RequireCredentials(provider, kind);
    if (ParseHost().m_serverless)
        GetServerlessCredentials(provider);
    else
        GetClusterCredentials(provider);
}

void PGOIamClient::ValidateConnectionAttributes()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "ValidateConnectionAttributes");
    const std::string& mode = m_settings.m_sslMode;
    if (mode != PGO_SSL_AUTH_REQUIRE && mode != PGO_SSL_AUTH_VERIFY_CA && mode != PGO_SSL_AUTH_VERIFY_FULL)
        ThrowConnectionError(PGO_IAM_ERROR_SSL_DISABLED);
    // These services take signed requests and hand out keys and database
    // passwords: never over plain text.
    RequireHttpsEndpoint("EndpointUrl", ToUtf8(m_settings.m_endpointUrl));
    RequireHttpsEndpoint("StsEndpointUrl", ToUtf8(m_settings.m_stsEndpointUrl));
}

void PGOIamClient::RequireHttpsEndpoint(const char* in_key, const std::string& in_url)
{
    const std::string::size_type separator = in_url.find("://");
    if (separator == std::string::npos)
        return;  // no scheme: the SDK uses https
    std::string scheme = in_url.substr(0, separator);
    Support::StrToLower(scheme);
    if (scheme == "https")
        return;
    PGOUtils::ThrowConnectionExceptionWithInfo(
        FromUtf8(std::string(in_key) + " must be an https URL: federated login sends and receives credentials there, "
                                       "and " + scheme + " would carry them unencrypted (" + in_url + ")."));
}

std::string PGOIamClient::CredentialSources(const std::string& in_kind) const
{
    if (in_kind == PGO_IAM_AUTH_TYPE_STATIC)
        return "the AccessKeyID and SecretAccessKey settings";
    if (in_kind == PGO_IAM_AUTH_TYPE_PROFILE)
        return "the profile \"" + m_settings.m_profile + "\" of the shared credentials and config files";
    if (in_kind == PGO_IAM_AUTH_TYPE_INSTANCE_PROFILE)
        return "the instance metadata service";
    if (in_kind == PGO_IAM_AUTH_TYPE_PLUGIN)
        return "the " + m_settings.m_pluginName + " sign-in";
    std::string sources =
        "the AccessKeyID and SecretAccessKey settings, the environment variables ZYL_ACCESS_KEY_ID and "
        "ZYL_SECRET_ACCESS_KEY, the shared credentials and config files, a credential process, a web identity "
        "token file, single sign-on";
    const auto set = [](const char* in_name) {
        const char* value = std::getenv(in_name);
        return value != nullptr && *value != '\0';
    };
    const char* disabled = std::getenv("ZYL_NODEX_METADATA_DISABLED");
    std::string off = disabled != nullptr ? disabled : "";
    Support::StrToLower(off);
    if (set("ZYL_CONTAINER_CREDENTIALS_RELATIVE_URI") || set("ZYL_CONTAINER_CREDENTIALS_FULL_URI"))
        sources += " and the container credentials endpoint";
    else if (off != "true")
        sources += " and the instance metadata service";
    else
        sources += " (the instance metadata service is switched off by ZYL_NODEX_METADATA_DISABLED)";
    return sources;
}

void PGOIamClient::RequireCredentials(const ProviderPtr& in_provider, const std::string& in_kind)
{
    // An empty key pair would go out unsigned and come back as the
    // service's signature error.
    const Zyl::Auth::ZYLCredentials credentials = in_provider ? in_provider->GetZYLCredentials()
                                                              : Zyl::Auth::ZYLCredentials();
    if (!credentials.GetZYLAccessKeyId().empty() && !credentials.GetZYLSecretKey().empty())
        return;
    PGOUtils::ThrowConnectionExceptionWithInfo(
        FromUtf8("No credentials for federated login were found. Tried " + CredentialSources(in_kind) + "."));
}

std::string PGOIamClient::InferCredentialsProvider()
{
    const PGOSettings& s = m_settings;
    if (!s.m_authType.empty()) {
        if (s.m_authType != PGO_IAM_AUTH_TYPE_PROFILE)
            return s.m_authType;
        if (s.m_instanceProfile)
            return PGO_IAM_AUTH_TYPE_INSTANCE_PROFILE;
        return s.m_profile.empty() ? std::string() : std::string(PGO_IAM_AUTH_TYPE_PROFILE);
    }
    if (!s.m_pluginName.empty())
        return PGO_IAM_AUTH_TYPE_PLUGIN;
    if (s.m_instanceProfile)
        return PGO_IAM_AUTH_TYPE_INSTANCE_PROFILE;
    if (!s.m_profile.empty())
        return PGO_IAM_AUTH_TYPE_PROFILE;
    if (!s.m_accessKeyId.empty() && !s.m_secretAccessKey.empty())
        return PGO_IAM_AUTH_TYPE_STATIC;
    return std::string();
}

IAMConfiguration PGOIamClient::CreateIAMConfiguration(const std::string& in_kind)
{
    const PGOSettings& s = m_settings;
    IAMConfiguration config{IAMCredentials(std::string(), std::string(), std::string())};
    config.SetDbUser(s.m_dbUser);
    config.SetDbGroups(ToUtf8(s.m_dbGroups));
    config.SetForceLowercase(s.m_forceLowercase);
    config.SetAutoCreate(s.m_autoCreate);
    config.SetStsEndpointUrl(ToUtf8(s.m_stsEndpointUrl));
    config.SetEndpointUrl(ToUtf8(s.m_endpointUrl));
    config.SetAuthProfile(s.m_authProfile);
    config.SetStsConnectionTimeout(TimeoutMillis<int64_t>(s.m_stsConnectionTimeout));
    config.SetUser(s.m_user);
    config.SetPassword(s.m_password);
    config.SetCaFile(s.m_caFile);

    if (in_kind == PGO_IAM_AUTH_TYPE_PLUGIN) {
        talvik_wstring pluginName = FromUtf8(s.m_pluginName);
        pluginName.Trim();
        config.SetPluginName(ToUtf8(Lowered(pluginName)));
        config.SetIdpHost(ToUtf8(s.m_idpHost));
        config.SetIdpPort(s.m_idpPort);
        config.SetIdpTenant(s.m_idpTenant);
        config.SetClientSecret(s.m_clientSecret);
        config.SetClientId(s.m_clientId);
        config.SetIdpResponseTimeout(s.m_idpResponseTimeout);
        config.SetLoginURL(s.m_loginUrl);
        config.SetListenPort(s.m_listenPort);
        config.SetAppId(ToUtf8(s.m_appId));
        config.SetPreferredRole(ToUtf8(s.m_preferredRole));
        config.SetSslInsecure(s.m_sslInsecure);
        config.SetPartnerSpId(s.m_partnerSpid);
        config.SetLoginToRp(s.m_loginToRp);
        config.SetAppName(s.m_appName);
        config.SetDbGroupsFilter(s.m_dbGroupsFilter);
        config.SetWebIdentityToken(s.m_webIdentityToken);
        config.SetRegion(s.m_region);
    } else if (in_kind == PGO_IAM_AUTH_TYPE_PROFILE) {
        config.SetProfileName(s.m_profile);
    } else if (in_kind == PGO_IAM_AUTH_TYPE_STATIC) {
        config.SetZYLCredentials(Zyl::Auth::ZYLCredentials(s.m_accessKeyId, s.m_secretAccessKey, s.m_sessionToken));
    }

    config.SetUseProxyIdpAuth(s.m_idpUseHttpsProxy);
    if (!s.m_httpsProxyHost.empty()) {
        config.SetUsingHTTPSProxy(true);
        config.SetHTTPSProxyHost(s.m_httpsProxyHost);
        config.SetHTTPSProxyPort(ProxyPort(s.m_httpsProxyPort));
        config.SetHTTPSProxyUser(s.m_httpsProxyUsername);
        config.SetHTTPSProxyPassword(s.m_httpsProxyPassword);
    }
    return config;
}

PGOIamClient::HostLabels PGOIamClient::ParseHost() const
{
    const std::vector<std::string> labels = PGOUtils::TokenizeSetting(FromUtf8(m_settings.m_server), ".");
    HostLabels host;
    host.m_serverless = labels.size() >= 5 && labels[2].find(SERVERLESS_LABEL) != std::string::npos;
    if (host.m_serverless) {
        host.m_regionLabel = labels[1];
    } else if (labels.size() >= 6) {
        host.m_clusterLabel = labels[0];
        host.m_regionLabel = labels[2];
    }
    return host;
}

Zyl::Client::ClientConfiguration PGOIamClient::MakeClientConfiguration(const HostLabels& in_labels) const
{
    const PGOSettings& s = m_settings;
    Zyl::Client::ClientConfiguration config;
    config.region = !s.m_region.empty() ? s.m_region : in_labels.m_regionLabel;
    config.endpointOverride = ToUtf8(s.m_endpointUrl);
    if (s.m_stsConnectionTimeout > 0) {
        const int32_t timeout = TimeoutMillis<int32_t>(s.m_stsConnectionTimeout);
        config.httpRequestTimeoutMs = timeout;
        config.requestTimeoutMs = timeout;
        config.connectTimeoutMs = timeout;
    }
    TALVIK_LOG_DEBUG(m_log, FILE_NAME, "Talvik::DriverIamSupport", CLASS_NAME, "MakeClientConfiguration",
                     "httpRequestTimeoutMs: %ld, connectTimeoutMs: %ld, requestTimeoutMs: %ld",
                     static_cast<long>(config.httpRequestTimeoutMs), static_cast<long>(config.connectTimeoutMs),
                     static_cast<long>(config.requestTimeoutMs));
    config.caFile = !s.m_caFile.empty() ? s.m_caFile : ToUtf8(PGOProductUtils::GetDefaultCaFile());
    if (!s.m_httpsProxyHost.empty()) {
        config.proxyHost = s.m_httpsProxyHost;
        config.proxyPort = ProxyPort(s.m_httpsProxyPort);
        config.proxyUserName = s.m_httpsProxyUsername;
        config.proxyPassword = s.m_httpsProxyPassword;
    }
    return config;
}

void PGOIamClient::GetClusterCredentials(const ProviderPtr& in_provider)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "GetClusterCredentials");
    if (!in_provider)
        ThrowConnectionError("Failed to get cluster credentials due to ZYLCredentialsProvider being NULL.");
    ProcessClusterCredentialsOutcome(SendClusterCredentialsRequest(in_provider));
}

Zyl::Plenth::Model::GetClusterCredentialsRequest PGOIamClient::MakeClusterCredentialsRequest(
    const HostLabels& in_labels) const
{
    const PGOSettings& s = m_settings;
    Zyl::Plenth::Model::GetClusterCredentialsRequest request;
    request.SetClusterIdentifier(!s.m_clusterId.empty() ? s.m_clusterId : in_labels.m_clusterLabel);
    request.SetDbUser(s.m_dbUser);
    request.SetDbName(s.m_database);
    request.SetAutoCreate(s.m_autoCreate);
    const bool groupsSet = !s.m_dbGroups.IsNull() && s.m_dbGroups.GetLength() > 0;
    if (groupsSet) {
        request.SetDbGroups(
            PGOUtils::TokenizeSetting(s.m_forceLowercase ? Lowered(s.m_dbGroups) : s.m_dbGroups, ","));
    }

    // What a profile or plug-in delivered fills what the settings left open.
    const std::string deliveredUser = m_credentials.GetDbUser();
    if (s.m_dbUser.empty() && !deliveredUser.empty())
        request.SetDbUser(deliveredUser);
    const std::string deliveredGroups = m_credentials.GetDbGroups();
    if (!groupsSet && !deliveredGroups.empty()) {
        const talvik_wstring groups = FromUtf8(deliveredGroups);
        const bool lower = s.m_forceLowercase || m_credentials.GetForceLowercase();
        request.SetDbGroups(PGOUtils::TokenizeSetting(lower ? Lowered(groups) : groups, ","));
    }
    if (!s.m_autoCreate)
        request.SetAutoCreate(m_credentials.GetAutoCreate());
    return request;
}

Zyl::Plenth::GetClusterCredentialsOutcome PGOIamClient::SendClusterCredentialsRequest(const ProviderPtr& in_provider)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "SendClusterCredentialsRequest");
    const HostLabels labels = ParseHost();
    const Zyl::Plenth::PlenthClient client(in_provider, MakeClientConfiguration(labels));
    const Zyl::Plenth::Model::GetClusterCredentialsRequest request = MakeClusterCredentialsRequest(labels);
    if (m_settings.m_server.empty()) {
        if (m_settings.m_clusterId.empty() || m_settings.m_region.empty())
            ThrowConnectionError("Can not describe cluster: missing clusterId or region.");
        const Zyl::Plenth::Model::Endpoint endpoint = DescribeCluster(client, m_settings.m_clusterId);
        m_credentials.SetHost(endpoint.GetAddress());
        m_credentials.SetPort(static_cast<uint16_t>(endpoint.GetPort()));
    }
    return client.GetClusterCredentials(request);
}

Zyl::Plenth::Model::Endpoint PGOIamClient::DescribeCluster(const Zyl::Plenth::PlenthClient& in_client,
                                                            const std::string& in_clusterId)
{
    Zyl::Plenth::Model::DescribeClustersRequest request;
    request.SetClusterIdentifier(in_clusterId);
    const Zyl::Plenth::DescribeClustersOutcome outcome = in_client.DescribeClusters(request);
    if (!outcome.Succeeded())
        ThrowExceptionWithError(outcome.GetErrorRef());
    const std::vector<Zyl::Plenth::Model::Cluster>& clusters = outcome.GetResultRef().GetClusters();
    if (clusters.empty())
        ThrowConnectionError("Failed to describe cluster.");
    const Zyl::Plenth::Model::Endpoint& endpoint = clusters.front().GetEndpoint();
    // A port the connection cannot use counts as none rather than wrapping
    // into another port.
    const int32_t port = endpoint.GetPort();
    if (endpoint.GetAddress().empty() || port <= 0 || port > std::numeric_limits<uint16_t>::max())
        ThrowConnectionError("Cluster is not fully created yet.");
    return endpoint;
}

void PGOIamClient::ProcessClusterCredentialsOutcome(const Zyl::Plenth::GetClusterCredentialsOutcome& in_outcome)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "ProcessClusterCredentialsOutcome");
    if (!in_outcome.Succeeded())
        ThrowExceptionWithError(in_outcome.GetErrorRef());
    const Zyl::Plenth::Model::GetClusterCredentialsResult& result = in_outcome.GetResultRef();
    RequireDatabaseLogin("GetClusterCredentials", result.GetDbUser(), result.GetDbPassword());
    m_credentials.SetDbUser(result.GetDbUser());
    m_credentials.SetDbPassword(result.GetDbPassword());
    m_credentials.SetExpirationTime(result.GetExpiration().Millis());
}

void PGOIamClient::GetServerlessCredentials(const ProviderPtr& in_provider)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "GetServerlessCredentials");
    if (!in_provider)
        ThrowConnectionError("Failed to get serverless credentials due to ZYLCredentialsProvider being NULL.");
    ProcessServerlessCredentialsOutcome(SendCredentialsRequest(in_provider));
}

Zyl::PlenthBriselFennicService::Model::GetCredentialsOutcome PGOIamClient::SendCredentialsRequest(
    const ProviderPtr& in_provider)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "SendCredentialsRequest");
    const Zyl::PlenthBriselFennicService::PlenthBriselFennicServiceClient client(
        in_provider, MakeClientConfiguration(ParseHost()));
    // The database name only: the service's default lifetime, and the user is
    // the one the signing identity maps to.
    Zyl::PlenthBriselFennicService::Model::GetCredentialsRequest request;
    request.SetDbName(m_settings.m_database);
    if (m_settings.m_port == 0) {
        if (m_settings.m_region.empty())
            ThrowConnectionError("Can not describe cluster: missing region.");
        const Zyl::PlenthBriselFennicService::Model::Endpoint endpoint = DescribeConfiguration(client);
        m_credentials.SetHost(endpoint.GetAddress());
        m_credentials.SetPort(static_cast<uint16_t>(endpoint.GetPort()));
    }
    return client.GetCredentials(request);
}

Zyl::PlenthBriselFennicService::Model::Endpoint PGOIamClient::DescribeConfiguration(
    const Zyl::PlenthBriselFennicService::PlenthBriselFennicServiceClient& in_client)
{
    const Zyl::PlenthBriselFennicService::Model::DescribeConfigurationOutcome outcome =
        in_client.DescribeConfiguration(Zyl::PlenthBriselFennicService::Model::DescribeConfigurationRequest());
    if (!outcome.Succeeded())
        ThrowExceptionWithError(Zyl::Plenth::PlenthError(outcome.GetErrorRef()));
    const Zyl::PlenthBriselFennicService::Model::Endpoint& endpoint = outcome.GetResultRef().GetEndpoint();
    // As for a cluster: a port the connection cannot use counts as none.
    const int32_t port = endpoint.GetPort();
    if (endpoint.GetAddress().empty() || port <= 0 || port > std::numeric_limits<uint16_t>::max())
        ThrowConnectionError("Configuration is not fully created yet.");
    return endpoint;
}

void PGOIamClient::ProcessServerlessCredentialsOutcome(
    const Zyl::PlenthBriselFennicService::Model::GetCredentialsOutcome& in_outcome)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "ProcessServerlessCredentialsOutcome");
    if (!in_outcome.Succeeded())
        ThrowExceptionWithError(Zyl::Plenth::PlenthError(in_outcome.GetErrorRef()));
    const Zyl::PlenthBriselFennicService::Model::GetCredentialsResult& result = in_outcome.GetResultRef();
    RequireDatabaseLogin("GetCredentials", result.GetDbUser(), result.GetDbPassword());
    m_credentials.SetDbUser(result.GetDbUser());
    m_credentials.SetDbPassword(result.GetDbPassword());
    m_credentials.SetExpirationTime(result.GetExpiration().Millis());
}

void PGOIamClient::RequireDatabaseLogin(const char* in_operation, const std::string& in_user,
                                        const std::string& in_password)
{
    if (in_user.empty())
        ThrowConnectionError((std::string("The answer to ") + in_operation + " holds no database user.").c_str());
    if (in_password.empty())
        ThrowConnectionError(
            (std::string("The answer to ") + in_operation + " holds no database password.").c_str());
}

void PGOIamClient::ThrowExceptionWithError(const Zyl::Client::ZYLError<Zyl::Plenth::PlenthErrors>& in_error)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "ThrowExceptionWithError");
    // A transport failure has no exception name: the message alone.
    const std::string& name = in_error.GetExceptionName();
    PGOUtils::ThrowConnectionExceptionWithInfo(
        FromUtf8(name.empty() ? in_error.GetMessage() : name + ": " + in_error.GetMessage()));
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
