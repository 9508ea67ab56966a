// The connection's side of federated login: reading the federated-login keys,
// resolving a named authentication profile through the cluster service, and
// obtaining temporary database credentials, reused from a process-wide cache
// while they are unexpired and the settings that fetched them are unchanged.
#include <chrono>
#include <memory>
#include <string>

#include "ErrorException.h"
#include "ILogger.h"
#include "PGOConnection.h"
#include "PGOConnectionKeys.h"
#include "PGOError.h"
#include "PGOCredentials.h"
#include "PGOIamClient.h"
#include "PGOProductUtils.h"
#include "PGOPropertyUtils.h"
#include "PGOUtils.h"
#include "core/auth/ZYLCredentialsProvider.h"
#include "core/client/ClientConfiguration.h"
#include "core/internal/HostTable.h"
#include "core/json/JsonSerializer.h"
#include "core/utils/threading/Deadline.h"
#include "plenth/PlenthClient.h"
#include "plenth/model/ClusterCredentials.h"
#include "talvik_string.h"

namespace Talvik {
namespace PostgreSQLODBC {

using DSI::DSIConnSettingRequestMap;
using Support::talvik_wstring;
using Support::Variant;

std::unordered_map<std::string, PGOCredentials> PGOConnection::s_iamCredentialsCache;
PGOSettings PGOConnection::s_pgoSettings;
Support::CriticalSection PGOConnection::s_criticalSection;

namespace {

const char FILE_NAME[] = "Core/PGOConnectionIam.cpp";
const char NAMESPACE[] = "Talvik::PostgreSQLODBC";
const char CLASS_NAME[] = "PGOConnection";
const char IAM_SSL_REQUIRED[] = "IAM Authentication requires SSL connection.";

talvik_wstring W(const char* in_key) { return talvik_wstring(in_key); }

std::string Utf8(const talvik_wstring& in_text)
{
    return in_text.IsNull() ? std::string() : in_text.GetAsAnsiString(Support::ENC_UTF_8);
}

[[noreturn]] void ThrowConnectionError(const std::string& in_text)
{
    talvik_wstring text;
    text.SetFromUTF8(in_text);
    PGOUtils::ThrowConnectionExceptionWithInfo(text);
}

// The settings whose change makes a cached entry unusable, compared exactly.
#define PGO_IAM_CACHE_COMPARED_FIELDS(X)                                                            \
    X(m_server) X(m_user) X(m_password) X(m_database) X(m_sslMode) X(m_disableCache) X(m_authType) \
    X(m_dbUser) X(m_accessKeyId) X(m_secretAccessKey) X(m_sessionToken) X(m_region) X(m_clusterId) \
    X(m_dbGroups) X(m_forceLowercase) X(m_autoCreate) X(m_endpointUrl) X(m_stsEndpointUrl)         \
    X(m_authProfile) X(m_iamDuration) X(m_pluginName) X(m_idpHost) X(m_idpPort) X(m_idpTenant)     \
    X(m_clientSecret) X(m_clientId) X(m_idpResponseTimeout) X(m_loginUrl) X(m_webIdentityToken)    \
    X(m_providerName) X(m_dbGroupsFilter) X(m_listenPort) X(m_appId) X(m_appName)                 \
    X(m_partnerSpid) X(m_loginToRp) X(m_preferredRole) X(m_sslInsecure)

bool SameComparedSettings(const PGOSettings& in_left, const PGOSettings& in_right)
{
#define PGO_IAM_COMPARE_FIELD(name) \
    if (!(in_left.name == in_right.name)) \
        return false;
    PGO_IAM_CACHE_COMPARED_FIELDS(PGO_IAM_COMPARE_FIELD)
#undef PGO_IAM_COMPARE_FIELD
    return true;
}

int64_t NowMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// ---- Federated-login keys ----

void PGOConnection::SetIamSettings(const DSIConnSettingRequestMap& in_settings, EncryptionMethod in_method)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "SetIamSettings");
    PGOSettings& s = m_settings;
    s.m_iamAuth = ReadSecurityFlag("IAM", in_settings);
    if (!s.m_iamAuth)
        return;

    const Variant* value = nullptr;
    s.m_disableCache = GetOptionalSettingDefault(W("DisableCache"), in_settings, true);
    ReadIamText("AccessKeyID", in_settings, s.m_accessKeyId);
    ReadIamText(PGO_IAM_SECRET_ACCESS_KEY, in_settings, s.m_secretAccessKey);
    // A protected value given beside its plain twin replaces it, as the
    // connect flow's key table has it, rather than being read only when the
    // plain key is absent (the login settings' own reading): a protected
    // secret the caller gave is always used, or its failure to decipher
    // ends the connect with that error, so a stale plain key left beside it
    // never logs in in its place and no given key is silently dropped.
    ReadIamProtected(PGO_IAM_SECRET_ACCESS_KEY_ENCRYPTED, in_settings, in_method, s.m_secretAccessKey);
    ReadIamText("AuthProfile", in_settings, s.m_authProfile);
    // From here on the profile's members stand in for absent keys.
    if (!s.m_authProfile.empty())
        ResolveAuthProfile();
    ReadIamText("SessionToken", in_settings, s.m_sessionToken);
    if (GetOptionalSetting(W("Region"), in_settings, &value)) {
        talvik_wstring region = value->GetWStringValue();
        region.Trim();
        region.ToLower(talvik_wstring::LOCALE_US);
        s.m_region = Utf8(region);
    }
    const int32_t duration = GetOptionalSettingDefault(W("IAMDuration"), in_settings, 900);
    s.m_iamDuration = duration > 3600 ? 3600 : (duration < 900 ? 900 : duration);
    ReadIamText("ClusterId", in_settings, s.m_clusterId);
    ReadIamText("DbUser", in_settings, s.m_dbUser);
    ReadIamWideText("DbGroups", in_settings, s.m_dbGroups);
    s.m_forceLowercase = GetOptionalSettingDefault(W("ForceLowercase"), in_settings, false);
    ReadIamText("Profile", in_settings, s.m_profile);
    ReadIamWideText("EndpointUrl", in_settings, s.m_endpointUrl);
    ReadIamWideText("StsEndpointUrl", in_settings, s.m_stsEndpointUrl);
    ReadIamText("AuthType", in_settings, s.m_authType);
    s.m_autoCreate = GetOptionalSettingDefault(W("AutoCreate"), in_settings, false);
    ReadIamText("CaPath", in_settings, s.m_caPath);
    if (GetOptionalSetting(W("CaFile"), in_settings, &value))
        s.m_caFile = value->GetStringValue();
    else  // the directory's text came from its bytes in the application encoding
        s.m_caFile = PGOProductUtils::GetDefaultCaFile().GetAsAnsiString(talvik_wstring::s_appCharEncoding);
    ReadIamText("app_name", in_settings, s.m_appName);
    ReadIamText("partner_spid", in_settings, s.m_partnerSpid);
    ReadIamText("loginToRp", in_settings, s.m_loginToRp);
    ReadIamText("plugin_name", in_settings, s.m_pluginName);
    ReadIamWideText("idp_host", in_settings, s.m_idpHost);
    s.m_idpPort = ReadIamUInt16("idp_port", in_settings);
    ReadIamText("idp_tenant", in_settings, s.m_idpTenant);
    ReadIamText("client_secret", in_settings, s.m_clientSecret);
    // Replaces the plain one, for the reason of SecretAccessKeyEncrypted.
    ReadIamProtected("client_secret_encrypted", in_settings, in_method, s.m_clientSecret);
    ReadIamText("client_id", in_settings, s.m_clientId);
    s.m_idpResponseTimeout = ReadIamUInt16("idp_response_timeout", in_settings);
    ReadIamText("login_url", in_settings, s.m_loginUrl);
    ReadIamText("web_identity_token", in_settings, s.m_webIdentityToken);
    ReadIamText("provider_name", in_settings, s.m_providerName);
    ReadIamText("dbgroups_filter", in_settings, s.m_dbGroupsFilter);
    s.m_listenPort = ReadIamUInt16("listen_port", in_settings);
    ReadIamWideText("app_id", in_settings, s.m_appId);
    ReadIamWideText("preferred_role", in_settings, s.m_preferredRole);
    s.m_sslInsecure = ReadSecurityFlag("ssl_insecure", in_settings);
    s.m_instanceProfile = GetOptionalSettingDefault(W("InstanceProfile"), in_settings, false);
    ReadIamText("https_proxy_host", in_settings, s.m_httpsProxyHost);
    // The proxy's other keys only with its host; here the plain password
    // wins and its protected twin is read only when it is absent or empty,
    // with or without a user name, as the connect flow's key table has it,
    // rather than only beside a user name and only when the plain key is
    // absent (the login settings' own reading): an empty plain entry does
    // not hide the protected one, and a protected password that was given is
    // always deciphered, or its failure reported, never silently ignored.
    if (!s.m_httpsProxyHost.empty()) {
        s.m_httpsProxyPort = GetOptionalSettingDefault(W("https_proxy_port"), in_settings, 0);
        ReadIamText("https_proxy_username", in_settings, s.m_httpsProxyUsername);
        ReadIamText("https_proxy_password", in_settings, s.m_httpsProxyPassword);
        if (s.m_httpsProxyPassword.empty())
            ReadIamProtected("https_proxy_encrypted_password", in_settings, in_method, s.m_httpsProxyPassword);
    }
    s.m_idpUseHttpsProxy = GetOptionalSettingDefault(W("idp_use_https_proxy"), in_settings, false);
}

void PGOConnection::ReadIamText(const char* in_key, const DSIConnSettingRequestMap& in_settings,
                                std::string& io_field)
{
    const Variant* value = nullptr;
    if (GetOptionalSetting(W(in_key), in_settings, &value))
        io_field = value->GetStringValue();
}

void PGOConnection::ReadIamWideText(const char* in_key, const DSIConnSettingRequestMap& in_settings,
                                    talvik_wstring& io_field)
{
    const Variant* value = nullptr;
    if (GetOptionalSetting(W(in_key), in_settings, &value))
        io_field = value->GetWStringValue();
}

void PGOConnection::ReadIamProtected(const char* in_key, const DSIConnSettingRequestMap& in_settings,
                                     EncryptionMethod in_method, std::string& io_field)
{
    // A value that cannot be deciphered fails the connect.
    const Variant* value = nullptr;
    if (GetOptionalSetting(W(in_key), in_settings, &value))
        io_field = PGOPropertyUtils::DecryptProperty(value->GetStringValue(), in_method);
}

uint16_t PGOConnection::ReadIamUInt16(const char* in_key, const DSIConnSettingRequestMap& in_settings)
{
    const int32_t number = GetOptionalSettingDefault(W(in_key), in_settings, 0);
    // Outside the field's width: the conversion error of the text, never a
    // wrapped port.
    if (number < 0 || number > 0xFFFF)
        return Variant(std::to_string(number)).GetUInt16Value();
    return static_cast<uint16_t>(number);
}

void PGOConnection::ResolveAuthProfile()
{
    static const char FUNCTION[] = "ResolveAuthProfile";
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, FUNCTION);
    const PGOSettings& s = m_settings;
    // Only the keys read so far count: the password stands in later.
    if (s.m_accessKeyId.empty() || s.m_secretAccessKey.empty())
        ThrowConnectionError("Missing AccessKeyID or SecretAccessKey for AuthProfile.");
    // Creating the login client starts the SDK.
    if (!m_iamClient)
        m_iamClient.reset(new PGOIamClient(m_settings, GetLog()));

    Zyl::Plenth::Model::DescribeAuthenticationProfilesResult result;
    {
        const auto provider = std::make_shared<Zyl::Auth::SimpleZYLCredentialsProvider>(
            Zyl::Auth::ZYLCredentials(s.m_accessKeyId, s.m_secretAccessKey, std::string()));
        // The SDK's own defaults; none of the connection's keys apply. The CA
        // file is empty outside tests: the system's trust store.
        Zyl::Client::ClientConfiguration config;
        config.caFile = Zyl::Internal::GetHostTable().regionalCaFileForTesting;
        const Zyl::Plenth::PlenthClient client(provider, config);
        Zyl::Plenth::Model::DescribeAuthenticationProfilesRequest request;
        request.SetAuthenticationProfileName(s.m_authProfile);
        const Zyl::Plenth::DescribeAuthenticationProfilesOutcome outcome =
            client.DescribeAuthenticationProfiles(request);
        if (!outcome.Succeeded())
            TALVIK_LOG_ERROR(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, FUNCTION,
                             "DescribeAuthenticationProfiles failed: %s: %s",
                             outcome.GetErrorRef().GetExceptionName().c_str(),
                             outcome.GetErrorRef().GetMessage().c_str());
        result = outcome.GetResultRef();
    }
    const std::vector<Zyl::Plenth::Model::AuthenticationProfile>& profiles = result.GetAuthenticationProfiles();
    if (profiles.empty())
        ThrowConnectionError("AuthProfile " + s.m_authProfile + " not found.");

    const Zyl::Utils::Json::JsonValue content(profiles.front().GetAuthenticationProfileContent());
    if (!content.WasParseSuccessful())
        TALVIK_LOG_WARNING(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, FUNCTION,
                           "The content of AuthProfile %s is not valid JSON; it supplies no keys.",
                           s.m_authProfile.c_str());
    SetAuthProfile(content);
}

void PGOConnection::SetAuthProfile(const Zyl::Utils::Json::JsonValue& in_content)
{
    // Null content loads nothing, but a profile loaded before stays in use
    // (with the new, empty content).
    if (in_content.View().IsNull() && !m_hasAuthProfile)
        return;
    m_authProfileJson = in_content;
    m_hasAuthProfile = true;
}

bool PGOConnection::FindProfileMember(const std::string& in_name, PGOProfileMember& out_member) const
{
    if (!m_hasAuthProfile)
        return false;
    const Zyl::Utils::Json::JsonView root = m_authProfileJson.View();
    if (!root.ValueExists(in_name))
        return false;
    const Zyl::Utils::Json::JsonView member = root.GetObject(in_name);
    out_member = PGOProfileMember();
    if (member.IsBool()) {
        out_member.kind = PGOProfileMember::BOOLEAN;
        out_member.boolean = member.AsBool();
    } else if (member.IsIntegerType()) {
        out_member.kind = PGOProfileMember::INTEGER;
        out_member.integer = member.AsInt64();
    } else {
        out_member.text = member.IsString() ? member.AsString() : member.WriteCompact(false);
    }
    return true;
}

// ---- Within the login timeout ----

void PGOConnection::ReadSettingsAndLogIn(const DSIConnSettingRequestMap& in_settings, EncryptionMethod in_method)
{
    namespace Deadline = Zyl::Utils::Threading::Deadline;
    const uint32_t timeout = ReadLoginTimeout(in_settings);
    m_sslRaisedForIam = false;
    // Every request of the federated login, its retries and waits, shares
    // this bound.
    const Zyl::Utils::Threading::ScopedDeadline deadline(static_cast<int64_t>(timeout) * 1000);
    try {
        SetIamSettings(in_settings, in_method);
        ReadSettings(in_settings, in_method);
        EnableIamAuthentication();
    } catch (...) {
        // Whatever a step reported once the time ran out, the time ran out.
        if (m_settings.m_iamAuth && Deadline::Expired())
            ThrowLoginTimeout(timeout);
        throw;
    }
    if (!m_settings.m_iamAuth || timeout == 0)
        return;
    if (Deadline::Expired())
        ThrowLoginTimeout(timeout);
    m_settings.m_connectionTimeout = static_cast<uint32_t>((Deadline::RemainingMs() + 999) / 1000);
}

void PGOConnection::ThrowLoginTimeout(uint32_t in_seconds)
{
    std::string step = Zyl::Utils::Threading::Deadline::ExpiredStep();
    if (step.empty())
        step = "the federated login";
    const std::string text = "Login timeout expired: no answer from " + step + " within the login timeout of " +
                             std::to_string(in_seconds) + " s.";
    TALVIK_LOG_ERROR(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "Connect", "%s", text.c_str());
    talvik_wstring message;
    message.SetFromUTF8(text);
    PGOUtils::ThrowPGOError(PGOError(message, "HYT00", CONN_BAD, std::string(), true), "PGOConnectionError");
}

void PGOConnection::ExplainIamCertificateFailure(const Support::ErrorException& in_error) const
{
    if (!m_sslRaisedForIam || in_error.GetMessageParams().empty())
        return;
    // The wrapped text without its "[SQLState ...] " prefix, which the new
    // error adds again.
    std::string detail = Utf8(in_error.GetMessageParams().front());
    const std::string::size_type prefix = detail.rfind("[SQLState ", 0) == 0 ? detail.find("] ") : std::string::npos;
    if (prefix != std::string::npos)
        detail.erase(0, prefix + 2);
    std::string lower = detail;
    Support::StrToLower(lower);
    if (lower.find("certificate verif") == std::string::npos)
        return;
    const std::string state = in_error.GetCustomState().c_str();
    talvik_wstring message;
    message.SetFromUTF8("Federated login needs a verified server certificate, so SSLmode require is checked as "
                        "verify-ca; set SSLCertPath to the file of the CA that signed the server's certificate. " +
                        detail);
    PGOUtils::ThrowPGOError(PGOError(message, state.empty() ? "08001" : state, CONN_BAD, std::string(), true),
                            "PGOConnectionError");
}

// ---- Temporary credentials ----

void PGOConnection::EnableIamAuthentication()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "EnableIamAuthentication");
    if (!m_settings.m_iamAuth)
        return;
    // The identity token travels in the start-up message: no credentials to
    // fetch, and the token never goes out without TLS.
    if (!m_settings.m_pluginName.empty() && Support::IsEqualCI(m_settings.m_pluginName, "JWT")) {
        RequireVerifiedSslForIam();
        return;
    }
    if (!m_iamClient)
        m_iamClient.reset(new PGOIamClient(m_settings, GetLog()));
    PGOCredentials credentials{std::string(), std::string(), std::string()};
    if (!GetIamCachedSettings(credentials, m_settings)) {
        // Outside the cache lock: concurrent misses each log in, the later
        // store wins.
        m_iamClient->Connect();
        credentials = m_iamClient->GetCredentials();
        SetIamCachedSettings(credentials, m_settings);
    }
    RequireVerifiedSslForIam();
    UpdateConnectionSettingsWithCredentials(credentials);
}

// Temporary credentials and identity tokens go only to a server whose
// certificate was checked: under "require" any server could collect them, so
// that mode is checked as verify-ca for a federated login.
void PGOConnection::RequireVerifiedSslForIam()
{
    std::string& mode = m_settings.m_sslMode;
    if (mode != PGO_SSL_AUTH_REQUIRE && mode != PGO_SSL_AUTH_VERIFY_CA && mode != PGO_SSL_AUTH_VERIFY_FULL)
        ThrowConnectionError(IAM_SSL_REQUIRED);
    if (mode != PGO_SSL_AUTH_REQUIRE)
        return;
    mode = PGO_SSL_AUTH_VERIFY_CA;
    m_sslRaisedForIam = true;
    TALVIK_LOG_INFO(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "EnableIamAuthentication",
                    "SSL mode require checks no server certificate; with IAM the session uses verify-ca.");
}

std::string PGOConnection::GetCacheKey(const PGOSettings& in_settings)
{
    // The wide names go in as UTF-8, not in the application's encoding: that
    // encoding can map characters it lacks to one replacement, so that two
    // identity-provider hosts or roles would share a key.
    return in_settings.m_user + in_settings.m_password + in_settings.m_pluginName + Utf8(in_settings.m_idpHost) +
           std::to_string(static_cast<int>(in_settings.m_idpPort)) + Utf8(in_settings.m_preferredRole);
}

bool PGOConnection::IsValidIamCachedSettings(const PGOSettings& in_settings)
{
    Support::CriticalSectionLock lock(s_criticalSection);
    const int64_t now = NowMillis();
    // Credentials from profiles and instance roles are never served.
    if (in_settings.m_authType == PGO_IAM_AUTH_TYPE_PROFILE || !in_settings.m_profile.empty() ||
        in_settings.m_instanceProfile)
        return false;
    const auto entry = s_iamCredentialsCache.find(GetCacheKey(in_settings));
    if (entry == s_iamCredentialsCache.end())
        return false;
    const PGOCredentials& cached = entry->second;
    const int64_t expiry = cached.GetExpirationTime();
    if (cached.GetDbUser().empty() || cached.GetDbPassword().empty() || expiry == 0 || expiry < now) {
        s_iamCredentialsCache.erase(entry);
        return false;
    }
    return SameComparedSettings(in_settings, s_pgoSettings);
}

bool PGOConnection::GetIamCachedSettings(PGOCredentials& out_credentials, const PGOSettings& in_settings)
{
    Support::CriticalSectionLock lock(s_criticalSection);
    if (m_settings.m_disableCache || !IsValidIamCachedSettings(in_settings))
        return false;
    out_credentials = s_iamCredentialsCache.at(GetCacheKey(in_settings));
    return true;
}

void PGOConnection::SetIamCachedSettings(const PGOCredentials& in_credentials, const PGOSettings& in_settings)
{
    Support::CriticalSectionLock lock(s_criticalSection);
    const std::string key = GetCacheKey(in_settings);
    const auto entry = s_iamCredentialsCache.find(key);
    if (entry != s_iamCredentialsCache.end())
        entry->second = in_credentials;
    else
        s_iamCredentialsCache.emplace(key, in_credentials);
    s_pgoSettings = in_settings;
}

void PGOConnection::UpdateConnectionSettingsWithCredentials(const PGOCredentials& in_credentials)
{
    m_settings.m_user = in_credentials.GetDbUser();
    m_settings.m_password = in_credentials.GetDbPassword();
    if (!in_credentials.GetHost().empty())
        m_settings.m_server = in_credentials.GetHost();
    if (in_credentials.GetPort() != 0)
        m_settings.m_port = in_credentials.GetPort();
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
