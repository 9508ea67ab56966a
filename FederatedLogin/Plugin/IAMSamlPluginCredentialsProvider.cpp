#include "IAMSamlPluginCredentialsProvider.h"

#include <regex>

#include "IAMSamlAttributes.h"
#include "IAMText.h"
#include "IAMUtils.h"
#include "ILogger.h"
#include "core/auth/ZYLCredentialsProvider.h"
#include "core/utils/Base64.h"
#include "core/xml/XmlSerializer.h"
#include "sts/STSClient.h"

namespace Talvik {
namespace DriverIamSupport {

namespace {

const char FILE_NAME[] = "Plugin/IAMSamlPluginCredentialsProvider.cpp";
const char NAMESPACE[] = "Talvik::DriverIamSupport";
const char CLASS_NAME[] = "IAMSamlPluginCredentialsProvider";

const std::string PLATFORM_ATTRIBUTES = std::string("https://") + SAML_PLATFORM_ATTRIBUTE_HOST + "/SAML/Attributes/";
const std::string SERVICE_ATTRIBUTES = std::string("https://") + SAML_SERVICE_ATTRIBUTE_HOST + "/SAML/Attributes/";
const std::string ROLE_ATTRIBUTE = PLATFORM_ATTRIBUTES + "Role";
const std::string ROLE_SESSION_NAME_ATTRIBUTE = PLATFORM_ATTRIBUTES + "RoleSessionName";
const std::string DB_USER_ATTRIBUTE = SERVICE_ATTRIBUTES + "DbUser";
const std::string DB_GROUPS_ATTRIBUTE = SERVICE_ATTRIBUTES + "DbGroups";
const std::string FORCE_LOWERCASE_ATTRIBUTE = SERVICE_ATTRIBUTES + "ForceLowercase";
const std::string AUTO_CREATE_ATTRIBUTE = SERVICE_ATTRIBUTES + "AutoCreate";
const char ATTRIBUTE_NAME_KEY[] = "Name";

}  // namespace

IAMSamlPluginCredentialsProvider::IAMSamlPluginCredentialsProvider(Support::ILogger* in_log,
                                                                   const IAMConfiguration& in_config,
                                                                   const ArgumentsMap& in_arguments)
    : IAMPluginCredentialsProvider(in_log, in_config, in_arguments)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "IAMSamlPluginCredentialsProvider");
}

IAMSamlPluginCredentialsProvider::~IAMSamlPluginCredentialsProvider() = default;

Zyl::Auth::ZYLCredentials IAMSamlPluginCredentialsProvider::GetZYLCredentials()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "GetZYLCredentials");
    if (CanUseCachedZylCredentials())
        return m_savedCredentials.GetZYLCredentials();
    ValidateArgumentsMap();
    const Zyl::Auth::ZYLCredentials credentials = GetZYLCredentialsWithSaml(GetSamlAssertion());
    SaveSettings(credentials);
    return credentials;
}

void IAMSamlPluginCredentialsProvider::ValidateArgumentsMap()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "ValidateArgumentsMap");
    if (m_argumentsMap.count("idp_port") == 0)
        m_argumentsMap["idp_port"] = "443";
    auto host = m_argumentsMap.find("idp_host");
    if (host == m_argumentsMap.end())
        ThrowIamError("Authentication failed, please verify that IDP_HOST is provided.");
    ValidateHost(host->second);
}

std::string IAMSamlPluginCredentialsProvider::GetSamlAssertion()
{
    return std::string();
}

void IAMSamlPluginCredentialsProvider::GetSamlXmlAttributeValues(const Zyl::Utils::Xml::XmlNode& in_node,
                                                                 const std::string& in_key, const std::string& in_value,
                                                                 std::vector<std::string>& io_values)
{
    GetXmlAttributeValues(in_node, "Attribute", in_key, in_value, io_values, true);
}

Zyl::Auth::ZYLCredentials IAMSamlPluginCredentialsProvider::GetZYLCredentialsWithSaml(const std::string& in_assertion)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "GetZYLCredentialsWithSaml");
    if (in_assertion.empty())
        ThrowIamError("Failed to retrieve SAML assertion. Please verify the connection settings.");
    const Zyl::Utils::Array<unsigned char> bytes = Zyl::Utils::Base64::Base64().Decode(in_assertion);
    const std::string xml = bytes.GetSize() == 0
                                ? std::string()
                                : std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize());
    const Zyl::Utils::Xml::XmlDocument document = Zyl::Utils::Xml::XmlDocument::CreateFromXmlString(xml);
    if (!document.WasParseSuccessful())
        ThrowIamError(document.GetErrorMessage());
    const Zyl::Utils::Xml::XmlNode root = document.GetRootElement();

    std::vector<std::string> roleValues;
    GetSamlXmlAttributeValues(root, ATTRIBUTE_NAME_KEY, ROLE_ATTRIBUTE, roleValues);
    std::map<std::string, std::string> roles;
    for (const std::string& value : roleValues) {
        const std::vector<std::string> pieces = IAMUtils::TokenizeSetting(Utf8ToWide(value), Utf8ToWide(","));
        if (pieces.size() != 2)
            continue;
        if (pieces[0].find(":saml-provider/") != std::string::npos)
            roles[pieces[1]] = pieces[0];
        else
            roles[pieces[0]] = pieces[1];
    }
    if (roles.empty())
        ThrowIamError("No role found in the SAML assertion.");

    std::string role;
    std::string principal;
    auto preferred = m_argumentsMap.find("preferred_role");
    if (preferred == m_argumentsMap.end()) {
        role = roles.begin()->first;
        principal = roles.begin()->second;
    } else {
        role = preferred->second;
        auto found = roles.find(role);
        if (found == roles.end() || found->second.empty())
            ThrowIamError("Preferred role not found in the SAML assertion.");
        principal = found->second;
    }
    TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "GetZYLCredentialsWithSaml",
                     "Using RoleQrn: %s, PrincipalQrn: %s", role.c_str(), principal.c_str());
    ExtractArgsFromSamlAssertion(root);
    return AssumeRoleWithSamlRequest(in_assertion, role, principal);
}

void IAMSamlPluginCredentialsProvider::ExtractArgsFromSamlAssertion(const Zyl::Utils::Xml::XmlNode& in_root)
{
    std::vector<std::string> values;
    if (m_argumentsMap.count("dbuser") == 0) {
        GetSamlXmlAttributeValues(in_root, ATTRIBUTE_NAME_KEY, DB_USER_ATTRIBUTE, values);
        if (values.empty())
            GetSamlXmlAttributeValues(in_root, ATTRIBUTE_NAME_KEY, ROLE_SESSION_NAME_ATTRIBUTE, values);
        if (!values.empty())
            m_argumentsMap["dbuser"] = values.front();
    }
    if (m_argumentsMap.count("dbgroups") == 0) {
        values.clear();
        GetSamlXmlAttributeValues(in_root, ATTRIBUTE_NAME_KEY, DB_GROUPS_ATTRIBUTE, values);
        FilterDbGroups(values, m_dbGroupsFilter);
        std::string joined;
        for (const std::string& group : values)
            joined += (joined.empty() ? "" : ",") + group;
        if (!values.empty())
            m_argumentsMap["dbgroups"] = joined;
    }
    const std::pair<const std::string*, const char*> flags[] = {{&FORCE_LOWERCASE_ATTRIBUTE, "forcelowercase"},
                                                                {&AUTO_CREATE_ATTRIBUTE, "autocreate"}};
    for (const auto& flag : flags) {
        values.clear();
        GetSamlXmlAttributeValues(in_root, ATTRIBUTE_NAME_KEY, *flag.first, values);
        if (!values.empty() && IAMUtils::ConvertStringToBool(values.front()))
            m_argumentsMap[flag.second] = "1";
    }
}

void IAMSamlPluginCredentialsProvider::FilterDbGroups(std::vector<std::string>& io_groups, const std::string& in_filter)
{
    TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "FilterDbGroups", "dbgroups_filter: %s",
                     in_filter.c_str());
    if (in_filter.empty() || io_groups.empty())
        return;
    std::regex filter;
    try {
        filter = std::regex(in_filter, std::regex::ECMAScript);
    } catch (const std::regex_error&) {
        // The connect fails either way; caught rather than left to the
        // regular-expression library so that the application's bad setting
        // gets a diagnostic naming it, not the library's text about
        // brackets or escapes with no word of which setting holds them.
        ThrowIamError("dbgroups_filter is not a valid regular expression.");
    }
    std::vector<std::string> kept;
    for (const std::string& group : io_groups) {
        if (std::regex_match(group, filter)) {
            TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "FilterDbGroups", "Filtered out: %s",
                             group.c_str());
        } else {
            kept.push_back(group);
        }
    }
    io_groups.swap(kept);
}

Zyl::Auth::ZYLCredentials IAMSamlPluginCredentialsProvider::AssumeRoleWithSamlRequest(
    const std::string& in_assertion, const std::string& in_roleQrn, const std::string& in_principalQrn)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "AssumeRoleWithSamlRequest");
    Zyl::Client::ClientConfiguration config;
    const std::string region = m_config.GetRegion();
    if (!region.empty())
        config.region = region;
    TALVIK_LOG_TRACE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "AssumeRoleWithSamlRequest", "Config region for STS: %s",
                     region.empty() ? "null" : region.c_str());
    const std::string caFile = m_config.GetCaFile();
    config.caFile = !caFile.empty() ? caFile : WideToUtf8(IAMUtils::GetDefaultCaFile());
    if (m_config.GetUsingHTTPSProxy()) {
        config.proxyHost = m_config.GetHTTPSProxyHost();
        config.proxyPort = m_config.GetHTTPSProxyPort();
        config.proxyUserName = m_config.GetHTTPSProxyUser();
        config.proxyPassword = m_config.GetHTTPSProxyPassword();
    }
    config.endpointOverride = m_config.GetStsEndpointUrl();
    const int64_t timeout = m_config.GetStsConnectionTimeout();
    const int32_t timeoutMs = timeout > INT32_MAX ? INT32_MAX : static_cast<int32_t>(timeout);
    config.httpRequestTimeoutMs = timeoutMs;
    config.requestTimeoutMs = timeoutMs;
    config.connectTimeoutMs = timeoutMs;
    TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "AssumeRoleWithSamlRequest",
                     "httpRequestTimeoutMs: %ld, connectTimeoutMs: %ld, requestTimeoutMs: %ld",
                     static_cast<long>(config.httpRequestTimeoutMs), static_cast<long>(config.connectTimeoutMs),
                     static_cast<long>(config.requestTimeoutMs));

    Zyl::STS::STSClient client(std::make_shared<Zyl::Auth::AnonymousZYLCredentialsProvider>(), config);
    Zyl::STS::Model::AssumeRoleWithSAMLRequest request;
    request.SetSAMLAssertion(in_assertion);
    request.SetRoleQrn(in_roleQrn);
    request.SetPrincipalQrn(in_principalQrn);
    const auto outcome = client.AssumeRoleWithSAML(request);
    if (!outcome.Succeeded()) {
        const auto& error = outcome.GetErrorRef();
        ThrowIamError(error.GetExceptionName() + ": " + error.GetMessage() +
                      " (HTTP response code: " + std::to_string(static_cast<uint16_t>(error.GetResponseCode())) + ")");
    }
    const auto& credentials = outcome.GetResultRef().GetCredentials();
    return Zyl::Auth::ZYLCredentials(credentials.GetAccessKeyId(), credentials.GetSecretAccessKey(),
                                     credentials.GetSessionToken());
}

std::string IAMSamlPluginCredentialsProvider::ExtractSamlAssertion(const std::string& in_page, PageMatcher in_matcher)
{
    std::string assertion;
    if (in_matcher == nullptr || !in_matcher(in_page, assertion))
        ThrowIamError("SAML assertion not found.");
    return assertion;
}

}  // namespace DriverIamSupport
}  // namespace Talvik
