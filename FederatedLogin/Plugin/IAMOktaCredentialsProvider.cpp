#include "IAMOktaCredentialsProvider.h"

#include "IAMText.h"
#include "IAMUtils.h"
#include "ILogger.h"
#include "core/json/JsonSerializer.h"

namespace Talvik {
namespace DriverIamSupport {

namespace {

const char FILE_NAME[] = "Plugin/IAMOktaCredentialsProvider.cpp";
const char NAMESPACE[] = "Talvik::DriverIamSupport";
const char CLASS_NAME[] = "IAMOktaCredentialsProvider";

const char STATUS_KEY[] = "status";
const char SUCCESS_STATUS[] = "SUCCESS";
const char SESSION_TOKEN_KEY[] = "sessionToken";
const char DEFAULT_APP_NAME[] = "orvane_zyl";
const char MASK[] = "*****";

std::string ArgumentOf(const IAMPluginCredentialsProvider::ArgumentsMap& in_map, const char* in_key)
{
    const auto it = in_map.find(in_key);
    return it == in_map.end() ? std::string() : it->second;
}

bool EqualsIgnoringAsciiCase(const std::string& in_a, const std::string& in_b)
{
    if (in_a.size() != in_b.size())
        return false;
    for (size_t i = 0; i < in_a.size(); ++i) {
        const char x = (in_a[i] >= 'a' && in_a[i] <= 'z') ? static_cast<char>(in_a[i] - 'a' + 'A') : in_a[i];
        const char y = (in_b[i] >= 'a' && in_b[i] <= 'z') ? static_cast<char>(in_b[i] - 'a' + 'A') : in_b[i];
        if (x != y)
            return false;
    }
    return true;
}

void ReplaceAll(std::string& io_text, const std::string& in_from, const std::string& in_to)
{
    for (size_t at = io_text.find(in_from); at != std::string::npos; at = io_text.find(in_from, at + in_to.size()))
        io_text.replace(at, in_from.size(), in_to);
}

}  // namespace

IAMOktaCredentialsProvider::IAMOktaCredentialsProvider(Support::ILogger* in_log, const IAMConfiguration& in_config,
                                                       const ArgumentsMap& in_arguments)
    : IAMSamlPluginCredentialsProvider(in_log, in_config, in_arguments)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "IAMOktaCredentialsProvider");
    IAMOktaCredentialsProvider::InitArgumentsMap();
}

IAMOktaCredentialsProvider::~IAMOktaCredentialsProvider() = default;

void IAMOktaCredentialsProvider::InitArgumentsMap()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "InitArgumentsMap");
    IAMPluginCredentialsProvider::InitArgumentsMap();
    const std::string appId = m_config.GetAppId();
    if (!appId.empty())
        m_argumentsMap["app_id"] = appId;
    SetArgumentKeyValuePair("app_name", m_config.GetAppName(), DEFAULT_APP_NAME, true);
}

void IAMOktaCredentialsProvider::ValidateArgumentsMap()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "ValidateArgumentsMap");
    IAMSamlPluginCredentialsProvider::ValidateArgumentsMap();
    if (m_argumentsMap.count("app_id") == 0)
        ThrowIamError("Missing required connection attribute: app_id");
}

std::string IAMOktaCredentialsProvider::GetSamlAssertion()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "GetSamlAssertion");
    const HttpClientConfig config = GetIdpHttpClientConfig();
    TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "GetSamlAssertion", "verifySSL: %s",
                     config.m_verifySSL ? "true" : "false");
    TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "GetSamlAssertion", "HttpClientConfig.m_timeout: %ld",
                     static_cast<long>(config.m_timeout));
    const std::shared_ptr<IAMHttpClient> client = GetHttpClient(config);
    const std::string token = GetAuthSessionToken(client);

    const std::string base = "https://" + ArgumentOf(m_argumentsMap, "idp_host") + "/home/" +
                             ArgumentOf(m_argumentsMap, "app_name") + "/" + ArgumentOf(m_argumentsMap, "app_id") +
                             "?onetimetoken=";
    TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "GetSamlAssertion", "Using URI: %s",
                     (base + MASK).c_str());
    const std::string url = base + token;
    ValidateURL(url);
    const HttpResponse page = client->MakeHttpRequest(url, Zyl::Http::HttpMethod::GET, {}, "");
    IAMHttpClient::CheckHttpResponseStatus(
        page, "Failed to retrieve SAML assertion from the Okta server. Please check App ID and App Name.");
    std::string value = ExtractSamlAssertion(page.m_body, &PatternMatchers::SamlResponseValue);
    ReplaceAll(value, "&#x2b;", "+");
    ReplaceAll(value, "&#x3d;", "=");
    return value;
}

std::string IAMOktaCredentialsProvider::GetAuthSessionToken(const std::shared_ptr<IAMHttpClient>& in_client)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "GetAuthSessionToken");
    if (!in_client)
        ThrowIamError("Invalid HttpClient Exception.");
    const std::string url = "https://" + ArgumentOf(m_argumentsMap, "idp_host") + "/api/v1/authn";
    TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "GetAuthSessionToken", "Using URI: %s", url.c_str());
    ValidateURL(url);
    const IAMHttpClient::Headers headers = {{"Accept", "application/json"},
                                            {"Content-Type", "application/json; charset=utf-8"},
                                            {"Cache-Control", "no-cache"}};
    const std::string body = IAMHttpClient::CreateHttpJsonRequestBody(
        {{"username", ArgumentOf(m_argumentsMap, "user")}, {"password", ArgumentOf(m_argumentsMap, "password")}});
    const HttpResponse response = in_client->MakeHttpRequest(url, Zyl::Http::HttpMethod::POST, headers, body);
    TALVIK_LOG_TRACE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "GetAuthSessionToken",
                     "Response Code: %d, Response Header: %s, Response Body: %s",
                     static_cast<int>(response.m_statusCode), MASK, MASK);
    IAMHttpClient::CheckHttpResponseStatus(
        response,
        "Connection or authentication failed to the Okta server. Please check the IdP Host, user and password.");
    const Zyl::Utils::Json::JsonValue json(response.m_body);
    if (!json.WasParseSuccessful())
        ThrowIamError("Failed to retrieve Okta session token. Please verify the connection settings.");
    if (!EqualsIgnoringAsciiCase(GetValueByKeyFromJson(json, STATUS_KEY), SUCCESS_STATUS))
        return std::string();
    return GetValueByKeyFromJson(json, SESSION_TOKEN_KEY);
}

}  // namespace DriverIamSupport
}  // namespace Talvik
