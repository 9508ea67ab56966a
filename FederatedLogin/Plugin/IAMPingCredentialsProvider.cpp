#include "IAMPingCredentialsProvider.h"

#include "IAMText.h"
#include "IAMUtils.h"
#include "ILogger.h"

namespace Talvik {
namespace DriverIamSupport {

namespace {

const char FILE_NAME[] = "Plugin/IAMPingCredentialsProvider.cpp";
const char NAMESPACE[] = "Talvik::DriverIamSupport";
const char CLASS_NAME[] = "IAMPingCredentialsProvider";

const char DEFAULT_PARTNER_SPID[] = "urn:orvane:webservices";

std::string ArgumentOf(const IAMPluginCredentialsProvider::ArgumentsMap& in_map, const char* in_key)
{
    const auto it = in_map.find(in_key);
    return it == in_map.end() ? std::string() : it->second;
}

bool Contains(const std::string& in_text, const char* in_part)
{
    return in_text.find(in_part) != std::string::npos;
}

}  // namespace

IAMPingCredentialsProvider::IAMPingCredentialsProvider(Support::ILogger* in_log, const IAMConfiguration& in_config,
                                                       const ArgumentsMap& in_arguments)
    : IAMSamlPluginCredentialsProvider(in_log, in_config, in_arguments)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "IAMPingCredentialsProvider");
    IAMPingCredentialsProvider::InitArgumentsMap();
}

IAMPingCredentialsProvider::~IAMPingCredentialsProvider() = default;

void IAMPingCredentialsProvider::InitArgumentsMap()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "InitArgumentsMap");
    IAMPluginCredentialsProvider::InitArgumentsMap();
    SetArgumentKeyValuePair("partner_spid", m_config.GetPartnerSpId(), DEFAULT_PARTNER_SPID, true);
}

std::string IAMPingCredentialsProvider::GetSamlAssertion()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "GetSamlAssertion");
    const HttpClientConfig config = GetIdpHttpClientConfig();
    TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "GetSamlAssertion", "verifySSL: %s",
                     config.m_verifySSL ? "true" : "false");
    TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "GetSamlAssertion", "HttpClientConfig.m_timeout: %ld",
                     static_cast<long>(config.m_timeout));
    const std::shared_ptr<IAMHttpClient> client = GetHttpClient(config);

    const std::string url = "https://" + ArgumentOf(m_argumentsMap, "idp_host") + ":" +
                            ArgumentOf(m_argumentsMap, "idp_port") +
                            "/idp/startSSO.ping?PartnerSpId=" + ArgumentOf(m_argumentsMap, "partner_spid");
    TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "GetSamlAssertion", "Using URI: %s", url.c_str());
    ValidateURL(url);
    const HttpResponse page = client->MakeHttpRequest(url, Zyl::Http::HttpMethod::GET, {}, "");
    IAMHttpClient::CheckHttpResponseStatus(
        page, "Connection to the Ping server failed. Please check the IdP Host, IdP Port and Partner SPID.");
    const std::map<std::string, std::string> fields = GetNameValuePairFromInputTag(GetInputTagsFromHtml(page.m_body));
    const HttpResponse answer = client->MakeHttpRequest(
        url, Zyl::Http::HttpMethod::POST,
        {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}},
        IAMHttpClient::CreateHttpFormRequestBody(fields));
    IAMHttpClient::CheckHttpResponseStatus(answer,
                                           "Authentication failed on the Ping server. Please check the user and "
                                           "password.");
    return ExtractSamlAssertion(answer.m_body, &PatternMatchers::SamlResponseValue);
}

std::map<std::string, std::string> IAMPingCredentialsProvider::GetNameValuePairFromInputTag(
    const std::vector<std::string>& in_tags)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "GetNameValuePairFromInputTag");
    std::map<std::string, std::string> result;
    bool userFound = false;
    bool passwordFound = false;
    std::string passwordName;
    std::string candidateName;
    std::string candidateValue;
    const std::string user = ArgumentOf(m_argumentsMap, "user");
    for (const std::string& tag : in_tags) {
        const std::string name = GetValueByKeyFromInput(tag, "name");
        const std::string value = GetValueByKeyFromInput(tag, "value");
        const std::string id = GetValueByKeyFromInput(tag, "id");
        const std::string type = GetValueByKeyFromInput(tag, "type");
        if (!userFound && type == "text" && id == "username") {
            result[name] = user;
            userFound = true;
        } else if (Contains(name, "pass") && type == "password") {
            if (passwordFound) {
                TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "GetNameValuePairFromInputTag",
                                 "pass field: %s, has conflict with field: %s", passwordName.c_str(), name.c_str());
                ThrowIamError("Duplicate password fields on login page.");
            }
            result[name] = ArgumentOf(m_argumentsMap, "password");
            passwordName = name;
            passwordFound = true;
        } else if ((Contains(name, "user") || Contains(name, "email")) && type == "text") {
            candidateName = name;
            candidateValue = user;
        } else if (!name.empty() && !value.empty()) {
            result[name] = value;
        }
    }
    bool userInput = userFound;
    if (!userFound && !candidateName.empty()) {
        userInput = true;
        result.emplace(candidateName, candidateValue);
    }
    if (!userInput || !passwordFound) {
        TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "GetNameValuePairFromInputTag",
                         "username found: %s, password found: %s", userInput ? "1" : "0", passwordFound ? "1" : "0");
        ThrowIamError("Failed to parse login form.");
    }
    return result;
}

}  // namespace DriverIamSupport
}  // namespace Talvik
