#include "IAMPluginCredentialsProvider.h"

#include <utility>

#include "IAMCurlHttpClient.h"
#include "IAMPatternMatchers.h"
#include "IAMText.h"
#include "IAMUtils.h"
#include "ILogger.h"
#include "core/json/JsonSerializer.h"
#include "core/utils/StringUtils.h"
#include "core/xml/XmlSerializer.h"

namespace Talvik {
namespace DriverIamSupport {

namespace {

const char FILE_NAME[] = "Plugin/IAMPluginCredentialsProvider.cpp";
const char NAMESPACE[] = "Talvik::DriverIamSupport";
const char CLASS_NAME[] = "IAMPluginCredentialsProvider";

void PutText(IAMPluginCredentialsProvider::ArgumentsMap& io_map, const char* in_key, const std::string& in_value)
{
    if (!in_value.empty())
        io_map[in_key] = in_value;
}

void PutNumber(IAMPluginCredentialsProvider::ArgumentsMap& io_map, const char* in_key, uint16_t in_value)
{
    if (in_value != 0)
        io_map[in_key] = std::to_string(in_value);
}

void PutFlag(IAMPluginCredentialsProvider::ArgumentsMap& io_map, const char* in_key, bool in_value)
{
    if (in_value)
        io_map[in_key] = "1";
}

bool ReadsTrue(const IAMPluginCredentialsProvider::ArgumentsMap& in_map, const char* in_key)
{
    auto it = in_map.find(in_key);
    return it != in_map.end() && IAMUtils::ConvertStringToBool(it->second);
}

}  // namespace

IAMPluginCredentialsProvider::IAMPluginCredentialsProvider(Support::ILogger* in_log, const IAMConfiguration& in_config,
                                                           const ArgumentsMap& in_arguments)
    : IAMCredentialsProvider(in_log, in_config), m_argumentsMap(in_arguments)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "IAMPluginCredentialsProvider");
}

IAMPluginCredentialsProvider::~IAMPluginCredentialsProvider() = default;

void IAMPluginCredentialsProvider::InitArgumentsMap()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "InitArgumentsMap");
    PutText(m_argumentsMap, "dbuser", m_config.GetDbUser());
    PutText(m_argumentsMap, "dbgroups", m_config.GetDbGroups());
    PutFlag(m_argumentsMap, "forcelowercase", m_config.GetForceLowercase());
    PutFlag(m_argumentsMap, "autocreate", m_config.GetAutoCreate());
    PutText(m_argumentsMap, "user", m_config.GetUser());
    PutText(m_argumentsMap, "password", m_config.GetPassword());
    PutText(m_argumentsMap, "idp_host", m_config.GetIdpHost());
    PutNumber(m_argumentsMap, "idp_port", m_config.GetIdpPort());
    PutText(m_argumentsMap, "idp_tenant", m_config.GetIdpTenant());
    PutText(m_argumentsMap, "client_secret", m_config.GetClientSecret());
    PutText(m_argumentsMap, "client_id", m_config.GetClientId());
    PutNumber(m_argumentsMap, "idp_response_timeout", m_config.GetIdpResponseTimeout());
    PutNumber(m_argumentsMap, "listen_port", m_config.GetListenPort());
    PutText(m_argumentsMap, "login_url", m_config.GetLoginURL());
    PutText(m_argumentsMap, "preferred_role", m_config.GetPreferredRole());
    PutFlag(m_argumentsMap, "ssl_insecure", m_config.GetSslInsecure());
    PutText(m_argumentsMap, "web_identity_token", m_config.GetWebIdentityToken());
    m_dbGroupsFilter = m_config.GetDbGroupsFilter();
}

void IAMPluginCredentialsProvider::SetArgumentKeyValuePair(const std::string& in_key, const std::string& in_value,
                                                           const std::string& in_default, bool in_urlEncode)
{
    std::string& entry = m_argumentsMap[in_key];
    if (!in_value.empty())
        entry = in_value;
    else if (entry.empty())
        entry = in_default;
    if (in_urlEncode)
        entry = Zyl::Utils::StringUtils::URLEncode(entry.c_str());
}

void IAMPluginCredentialsProvider::SaveSettings(const Zyl::Auth::ZYLCredentials& in_credentials)
{
    m_savedCredentials.SetZYLCredentials(in_credentials);
    auto user = m_argumentsMap.find("dbuser");
    if (user != m_argumentsMap.end())
        m_savedCredentials.SetDbUser(user->second);
    auto groups = m_argumentsMap.find("dbgroups");
    if (groups != m_argumentsMap.end())
        m_savedCredentials.SetDbGroups(groups->second);
    if (ReadsTrue(m_argumentsMap, "forcelowercase"))
        m_savedCredentials.SetForceLowercase(true);
    if (ReadsTrue(m_argumentsMap, "autocreate"))
        m_savedCredentials.SetAutoCreate(true);
}

void IAMPluginCredentialsProvider::GetXmlAttributeValues(const Zyl::Utils::Xml::XmlNode& in_node,
                                                         const std::string& in_elementName,
                                                         const std::string& in_attributeName,
                                                         const std::string& in_attributeValue,
                                                         std::vector<std::string>& io_values, bool in_stripPrefix)
{
    // The pending visits of a walk that would visit first the node, then its
    // children, then its later siblings: a wide or deep document costs heap,
    // not stack.
    std::vector<Zyl::Utils::Xml::XmlNode> pending{in_node};
    while (!pending.empty()) {
        const Zyl::Utils::Xml::XmlNode node = pending.back();
        pending.pop_back();
        if (node.IsNull())
            continue;
        std::string name = node.GetName();
        if (in_stripPrefix) {
            const size_t colon = name.rfind(':');
            if (colon != std::string::npos)
                name.erase(0, colon + 1);
        }
        const bool hasChildren = node.HasChildren();
        if (name == in_elementName && node.GetAttributeValue(in_attributeName) == in_attributeValue) {
            if (!hasChildren)
                continue;
            for (auto child = node.FirstChild(); !child.IsNull(); child = child.NextNode())
                io_values.push_back(child.GetText());
        }
        if (node.HasNextNode())
            pending.push_back(node.NextNode());
        if (hasChildren)
            pending.push_back(node.FirstChild());
    }
}

std::vector<std::string> IAMPluginCredentialsProvider::GetInputTagsFromHtml(const std::string& in_page)
{
    return PatternMatchers::InputTags(in_page);
}

std::map<std::string, std::string> IAMPluginCredentialsProvider::GetNameValuePairFromInputTag(
    const std::vector<std::string>& in_tags)
{
    std::map<std::string, std::string> fields;
    std::vector<std::string> seen;
    for (const std::string& tag : in_tags) {
        const std::string name = GetValueByKeyFromInput(tag, "name");
        const std::string value = GetValueByKeyFromInput(tag, "value");
        Support::talvik_wstring wide = Utf8ToWide(name);
        const std::string lowered = WideToUtf8(wide.ToLower(Support::talvik_wstring::LOCALE_DEFAULT));
        if (lowered.empty())
            continue;
        bool repeated = false;
        for (const std::string& s : seen)
            repeated = repeated || s == lowered;
        if (repeated)
            continue;
        seen.push_back(lowered);
        if (lowered.find("username") != std::string::npos)
            fields[name] = m_argumentsMap["user"];
        else if (lowered.find("password") != std::string::npos)
            fields[name] = m_argumentsMap["password"];
        else if (!value.empty())
            fields[name] = value;
    }
    return fields;
}

std::string IAMPluginCredentialsProvider::GetFormActionFromHtml(const std::string& in_page)
{
    std::string action;
    return PatternMatchers::FormAction(in_page, action) ? EscapeHtmlEntity(action) : std::string();
}

std::string IAMPluginCredentialsProvider::EscapeHtmlEntity(const std::string& in_text)
{
    static const std::pair<const char*, char> entities[] = {
        {"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}};
    std::string out;
    out.reserve(in_text.size());
    for (size_t i = 0; i < in_text.size();) {
        bool decoded = false;
        if (in_text[i] == '&') {
            for (const auto& entity : entities) {
                const size_t length = std::char_traits<char>::length(entity.first);
                if (in_text.compare(i, length, entity.first) == 0) {
                    out += entity.second;
                    i += length;
                    decoded = true;
                    break;
                }
            }
        }
        if (!decoded)
            out += in_text[i++];
    }
    return out;
}

std::string IAMPluginCredentialsProvider::GetValueByKeyFromInput(const std::string& in_tag, const std::string& in_key)
{
    std::string value;
    return PatternMatchers::AttributeByKey(in_tag, in_key, value) ? EscapeHtmlEntity(value) : std::string();
}

std::string IAMPluginCredentialsProvider::GetValueByKeyFromJson(const Zyl::Utils::Json::JsonValue& in_json,
                                                                const std::string& in_key)
{
    const Zyl::Utils::Json::JsonView view = in_json.View();
    return view.ValueExists(in_key) ? view.GetString(in_key) : std::string();
}

std::shared_ptr<IAMHttpClient> IAMPluginCredentialsProvider::GetHttpClient(const HttpClientConfig& in_config)
{
    return std::make_shared<IAMCurlHttpClient>(in_config);
}

void IAMPluginCredentialsProvider::ValidateHost(const std::string& in_host)
{
    if (PatternMatchers::HostPrefixLength(in_host) != in_host.size())
        ThrowIamError("IDP_HOST contains invalid character(s)");
}

HttpClientConfig IAMPluginCredentialsProvider::GetIdpHttpClientConfig()
{
    HttpClientConfig config;
    config.m_caFile = m_config.GetCaFile();
    config.m_verifySSL = !ReadsTrue(m_argumentsMap, "ssl_insecure");
    config.m_followRedirects = 0;
    config.m_timeout = m_config.GetStsConnectionTimeout();
    if (m_config.GetUsingHTTPSProxy() && m_config.GetUseProxyIdpAuth()) {
        config.m_proxyHost = m_config.GetHTTPSProxyHost();
        config.m_proxyPort = m_config.GetHTTPSProxyPort();
        config.m_proxyUserName = m_config.GetHTTPSProxyUser();
        config.m_proxyPassword = m_config.GetHTTPSProxyPassword();
    }
    return config;
}

}  // namespace DriverIamSupport
}  // namespace Talvik
