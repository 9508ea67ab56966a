// IAMPluginCredentialsProvider: the base of every identity-provider plug-in.
// It keeps the plug-in's arguments (from a profile's pairs, then the login
// settings), reads HTML login forms, JSON and XML answers, checks the
// identity-provider host, makes the HTTP client and stores a login's outcome.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HttpClientConfig.h"
#include "IAMCredentialsProvider.h"
#include "IAMHttpClient.h"

namespace Zyl {
namespace Utils {
namespace Json {
class JsonValue;
}
namespace Xml {
class XmlNode;
}
}  // namespace Utils
}  // namespace Zyl

namespace Talvik {
namespace DriverIamSupport {

class IAMPluginCredentialsProvider : public IAMCredentialsProvider {
public:
    using ArgumentsMap = std::map<std::string, std::string>;

    ~IAMPluginCredentialsProvider() override;

    Zyl::Auth::ZYLCredentials GetZYLCredentials() override = 0;
    // The credentials, then "dbuser" and "dbgroups" when present and the two
    // flags when they read as true.
    void SaveSettings(const Zyl::Auth::ZYLCredentials& in_credentials) override;

    // Checks the arguments before a login.
    virtual void ValidateArgumentsMap() = 0;
    // A non-empty value replaces the entry; else an absent or empty entry
    // takes the default; with in_urlEncode the entry is then percent-encoded.
    virtual void SetArgumentKeyValuePair(const std::string& in_key, const std::string& in_value,
                                         const std::string& in_default, bool in_urlEncode);
    // Depth first: the child texts of every element named in_elementName whose
    // in_attributeName is in_attributeValue. A matching element without
    // children ends the walk of its own subtree and of its later siblings.
    virtual void GetXmlAttributeValues(const Zyl::Utils::Xml::XmlNode& in_node, const std::string& in_elementName,
                                       const std::string& in_attributeName, const std::string& in_attributeValue,
                                       std::vector<std::string>& io_values, bool in_stripPrefix);
    virtual std::vector<std::string> GetInputTagsFromHtml(const std::string& in_page);
    // Form fields by name as written: the user and password arguments for
    // fields whose names hold "username" or "password", else non-empty values.
    virtual std::map<std::string, std::string> GetNameValuePairFromInputTag(const std::vector<std::string>& in_tags);
    virtual std::string GetFormActionFromHtml(const std::string& in_page);
    // Decodes &amp; &apos; &quot; &lt; &gt; in one pass.
    virtual std::string EscapeHtmlEntity(const std::string& in_text);
    virtual std::string GetValueByKeyFromInput(const std::string& in_tag, const std::string& in_key);
    virtual std::string GetValueByKeyFromJson(const Zyl::Utils::Json::JsonValue& in_json, const std::string& in_key);
    virtual std::shared_ptr<IAMHttpClient> GetHttpClient(const HttpClientConfig& in_config);
    // Each login setting that is given replaces the argument of its name.
    virtual void InitArgumentsMap();

    // Raises "IDP_HOST contains invalid character(s)" unless the host is
    // letters, digits, dots and hyphens after a letter or digit (or empty).
    void ValidateHost(const std::string& in_host);
    // The client settings every plug-in uses towards its identity provider.
    HttpClientConfig GetIdpHttpClientConfig();

    const ArgumentsMap& GetArgumentsMap() const { return m_argumentsMap; }

protected:
    IAMPluginCredentialsProvider(Support::ILogger* in_log, const IAMConfiguration& in_config,
                                 const ArgumentsMap& in_arguments);

    ArgumentsMap m_argumentsMap;
    std::string m_dbGroupsFilter;
};

}  // namespace DriverIamSupport
}  // namespace Talvik
