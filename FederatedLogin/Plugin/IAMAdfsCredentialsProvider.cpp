#include "IAMAdfsCredentialsProvider.h"

#include "IAMText.h"
#include "IAMUtils.h"
#include "ILogger.h"

namespace Talvik {
namespace DriverIamSupport {

namespace {

const char FILE_NAME[] = "Plugin/IAMAdfsCredentialsProvider.cpp";
const char NAMESPACE[] = "Talvik::DriverIamSupport";
const char CLASS_NAME[] = "IAMAdfsCredentialsProvider";

const char DEFAULT_LOGIN_TO_RP[] = "urn:orvane:webservices";
const char FORM_CONTENT_TYPE[] = "application/x-www-form-urlencoded; charset=utf-8";

std::string ArgumentOf(const IAMPluginCredentialsProvider::ArgumentsMap& in_map, const char* in_key)
{
    const auto it = in_map.find(in_key);
    return it == in_map.end() ? std::string() : it->second;
}

}  // namespace

IAMAdfsCredentialsProvider::IAMAdfsCredentialsProvider(Support::ILogger* in_log, const IAMConfiguration& in_config,
                                                       const ArgumentsMap& in_arguments)
    : IAMSamlPluginCredentialsProvider(in_log, in_config, in_arguments)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "IAMAdfsCredentialsProvider");
    IAMAdfsCredentialsProvider::InitArgumentsMap();
}

IAMAdfsCredentialsProvider::~IAMAdfsCredentialsProvider() = default;

void IAMAdfsCredentialsProvider::InitArgumentsMap()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "InitArgumentsMap");
    IAMPluginCredentialsProvider::InitArgumentsMap();
    SetArgumentKeyValuePair("loginToRp", m_config.GetLoginToRp(), DEFAULT_LOGIN_TO_RP, true);
}

std::string IAMAdfsCredentialsProvider::GetSamlAssertion()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "GetSamlAssertion");
    if (ArgumentOf(m_argumentsMap, "user").empty() || ArgumentOf(m_argumentsMap, "password").empty())
        WindowsIntegratedAuthentication();
    return FormBasedAuthentication();
}

std::string IAMAdfsCredentialsProvider::FormBasedAuthentication()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "FormBasedAuthentication");
    const HttpClientConfig config = GetIdpHttpClientConfig();
    TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "FormBasedAuthentication", "verifySSL: %s",
                     config.m_verifySSL ? "true" : "false");
    TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "FormBasedAuthentication",
                     "HttpClientConfig.m_timeout: %ld", static_cast<long>(config.m_timeout));
    const std::shared_ptr<IAMHttpClient> client = GetHttpClient(config);

    const std::string origin =
        "https://" + ArgumentOf(m_argumentsMap, "idp_host") + ":" + ArgumentOf(m_argumentsMap, "idp_port");
    const std::string signOnUrl =
        origin + "/adfs/ls/IdpInitiatedSignOn.aspx?loginToRp=" + ArgumentOf(m_argumentsMap, "loginToRp");
    TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "FormBasedAuthentication", "Using URI: %s",
                     signOnUrl.c_str());
    ValidateURL(signOnUrl);

    const HttpResponse page = client->MakeHttpRequest(signOnUrl, Zyl::Http::HttpMethod::GET, {}, "");
    IAMHttpClient::CheckHttpResponseStatus(
        page, "Connection to the AD FS server failed. Please check the IdP Host and IdP Port.");

    const std::map<std::string, std::string> fields = GetNameValuePairFromInputTag(GetInputTagsFromHtml(page.m_body));
    const std::string action = GetFormActionFromHtml(page.m_body);
    std::string postUrl = signOnUrl;
    if (!action.empty() && action[0] == '/') {
        postUrl = origin + action;
        ValidateURL(postUrl);
    }

    const HttpResponse answer =
        client->MakeHttpRequest(postUrl, Zyl::Http::HttpMethod::POST, {{"Content-Type", FORM_CONTENT_TYPE}},
                                IAMHttpClient::CreateHttpFormRequestBody(fields));
    IAMHttpClient::CheckHttpResponseStatus(
        answer, "Authentication failed on the AD FS server. Please check the user, password, or Login To RP.");
    return ExtractSamlAssertion(answer.m_body, &PatternMatchers::SamlResponseValue);
}

void IAMAdfsCredentialsProvider::WindowsIntegratedAuthentication()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "WindowsIntegratedAuthentication");
    ThrowIamError(
        "ADFS Integrated Authentication is only supported on Windows. Please use Form Based ADFS Authentication.");
}

}  // namespace DriverIamSupport
}  // namespace Talvik
