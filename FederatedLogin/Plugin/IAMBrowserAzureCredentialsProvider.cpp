#include "IAMBrowserAzureCredentialsProvider.h"

#include "Http/WEBServer.h"
#include "IAMAzureCredentialsProvider.h"
#include "IAMText.h"
#include "ILogger.h"
#include "core/json/JsonSerializer.h"

namespace Talvik {
namespace DriverIamSupport {

namespace {

const char FILE_NAME[] = "Plugin/IAMBrowserAzureCredentialsProvider.cpp";
const char NAMESPACE[] = "Talvik::DriverIamSupport";
const char CLASS_NAME[] = "IAMBrowserAzureCredentialsProvider";

const char ACCESS_TOKEN_KEY[] = "access_token";

std::string ArgumentOf(const IAMPluginCredentialsProvider::ArgumentsMap& in_map, const char* in_key)
{
    const auto it = in_map.find(in_key);
    return it == in_map.end() ? std::string() : it->second;
}

}  // namespace

IAMBrowserAzureCredentialsProvider::IAMBrowserAzureCredentialsProvider(Support::ILogger* in_log,
                                                                       const IAMConfiguration& in_config,
                                                                       const ArgumentsMap& in_arguments)
    : IAMSamlPluginCredentialsProvider(in_log, in_config, in_arguments), m_browser(in_log)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "IAMBrowserAzureCredentialsProvider");
    IAMBrowserAzureCredentialsProvider::InitArgumentsMap();
}

IAMBrowserAzureCredentialsProvider::~IAMBrowserAzureCredentialsProvider() = default;

void IAMBrowserAzureCredentialsProvider::InitArgumentsMap()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "InitArgumentsMap");
    IAMPluginCredentialsProvider::InitArgumentsMap();
}

void IAMBrowserAzureCredentialsProvider::ValidateArgumentsMap()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "ValidateArgumentsMap");
    if (m_argumentsMap.count("idp_tenant") == 0)
        ThrowIamError("Authentication failed, please verify that IDP_TENANT is provided.");
    if (m_argumentsMap.count("client_id") == 0)
        ThrowIamError("Authentication failed, please verify that CLIENT_ID is provided.");
    if (m_argumentsMap.count("idp_response_timeout") == 0)
        m_argumentsMap["idp_response_timeout"] = std::to_string(120);
}

std::string IAMBrowserAzureCredentialsProvider::GetSamlAssertion()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "GetSamlAssertion");
    return BrowserOauthBasedAuthentication();
}

std::string IAMBrowserAzureCredentialsProvider::BrowserOauthBasedAuthentication()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "BrowserOauthBasedAuthentication");
    const std::string code = RequestAuthorizationCode();
    if (code.empty())
        ThrowIamError("Failed to retrieve authorization code token. Please verify the connection settings.");
    const std::string token = RequestAccessToken(code);
    if (token.empty())
        ThrowIamError("Failed to retrieve access token. Please verify the connection settings.");
    return RetrieveSamlFromAccessToken(token);
}

std::string IAMBrowserAzureCredentialsProvider::RequestAuthorizationCode()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "RequestAuthorizationCode");
    const std::string state = GenerateState();
    // A time-out that is no 32-bit decimal number ends the login here, with
    // the parse error, before any listener starts.
    const int32_t timeout = IAMBrowserLogin::BoundResponseTimeout(std::stoi(m_argumentsMap["idp_response_timeout"]));
    WEBServer server(m_log, state, "0", timeout);
    server.LaunchServer();
    try {
        WaitForServer(server);
        m_argumentsMap["listen_port"] = std::to_string(server.GetListenPort());
        const std::string url = std::string("https://") + AZURE_SIGN_IN_HOST + "/" +
                                ArgumentOf(m_argumentsMap, "idp_tenant") + "/oauth2/authorize?client_id=" +
                                ArgumentOf(m_argumentsMap, "client_id") +
                                "&response_type=code&redirect_uri=http%3A%2F%2Flocalhost%3A" +
                                m_argumentsMap["listen_port"] + "%2Fplenth%2F&response_mode=form_post&scope=openid" +
                                "&state=" + state;
        ValidateURL(url);
        LaunchBrowser(url);
    } catch (...) {
        server.Join();
        IAMBrowserLogin::ReapOpeners();
        throw;
    }
    server.Join();
    IAMBrowserLogin::ReapOpeners();
    if (server.IsTimeout())
        IAMBrowserLogin::ThrowResponseTimeout(std::string(AZURE_SIGN_IN_HOST));
    return server.GetCode();
}

std::string IAMBrowserAzureCredentialsProvider::RequestAccessToken(const std::string& in_code)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "RequestAccessToken");
    const std::string clientId = ArgumentOf(m_argumentsMap, "client_id");
    const std::map<std::string, std::string> fields = {
        {"client_id", clientId},
        {"code", in_code},
        {"grant_type", "authorization_code"},
        {"redirect_uri", "http://localhost:" + ArgumentOf(m_argumentsMap, "listen_port") + "/plenth/"},
        {"requested_token_type", "urn:ietf:params:oauth:token-type:saml2"},
        {"resource", clientId},
        {"scope", "openid"}};
    const HttpClientConfig config = GetIdpHttpClientConfig();
    TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "RequestAccessToken", "HttpClientConfig.m_timeout: %ld",
                     static_cast<long>(config.m_timeout));
    const std::shared_ptr<IAMHttpClient> client = GetHttpClient(config);
    const std::string url =
        std::string("https://") + AZURE_SIGN_IN_HOST + "/" + ArgumentOf(m_argumentsMap, "idp_tenant") + "/oauth2/token";
    ValidateURL(url);
    const HttpResponse response = client->MakeHttpRequest(
        url, Zyl::Http::HttpMethod::POST,
        {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}, {"Accept", "application/json"}},
        IAMHttpClient::CreateHttpFormRequestBody(fields));
    IAMHttpClient::CheckHttpResponseStatus(
        response, "Authentication failed on the Browser server. Please check the IdP Tenant and Client ID.");
    const Zyl::Utils::Json::JsonValue json(response.m_body);
    if (!json.WasParseSuccessful())
        return std::string();
    return GetValueByKeyFromJson(json, ACCESS_TOKEN_KEY);
}

std::string IAMBrowserAzureCredentialsProvider::RetrieveSamlFromAccessToken(const std::string& in_token)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "RetrieveSamlFromAccessToken");
    return IAMAzureCredentialsProvider::WrapToken(in_token);
}

}  // namespace DriverIamSupport
}  // namespace Talvik
