#include "IAMAzureCredentialsProvider.h"

#include "IAMText.h"
#include "IAMUtils.h"
#include "ILogger.h"
#include "core/json/JsonSerializer.h"
#include "core/utils/Base64.h"

namespace Talvik {
namespace DriverIamSupport {

const char AZURE_SIGN_IN_HOST[] = "login.microsoftonline.com";

namespace {

const char FILE_NAME[] = "Plugin/IAMAzureCredentialsProvider.cpp";
const char NAMESPACE[] = "Talvik::DriverIamSupport";
const char CLASS_NAME[] = "IAMAzureCredentialsProvider";

// Only the token is read. The response's "error" and "error_description"
// members come with a refusal, which the status check has already reported;
// after it they would change nothing.
const char ACCESS_TOKEN_KEY[] = "access_token";

const char WRAPPER_HEAD[] =
    "<samlp:Response xmlns:samlp=\"urn:oasis:names:tc:SAML:2.0:protocol\"><samlp:Status>"
    "<samlp:StatusCode Value=\"urn:oasis:names:tc:SAML:2.0:status:Success\"/></samlp:Status>";
const char WRAPPER_TAIL[] = "</samlp:Response>";

std::string ArgumentOf(const IAMPluginCredentialsProvider::ArgumentsMap& in_map, const char* in_key)
{
    const auto it = in_map.find(in_key);
    return it == in_map.end() ? std::string() : it->second;
}

void ReplaceAll(std::string& io_text, const std::string& in_from, const std::string& in_to)
{
    for (size_t at = io_text.find(in_from); at != std::string::npos; at = io_text.find(in_from, at + in_to.size()))
        io_text.replace(at, in_from.size(), in_to);
}

}  // namespace

IAMAzureCredentialsProvider::IAMAzureCredentialsProvider(Support::ILogger* in_log, const IAMConfiguration& in_config,
                                                         const ArgumentsMap& in_arguments)
    : IAMSamlPluginCredentialsProvider(in_log, in_config, in_arguments)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "IAMAzureCredentialsProvider");
    IAMAzureCredentialsProvider::InitArgumentsMap();
}

IAMAzureCredentialsProvider::~IAMAzureCredentialsProvider() = default;

void IAMAzureCredentialsProvider::InitArgumentsMap()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "InitArgumentsMap");
    IAMPluginCredentialsProvider::InitArgumentsMap();
}

void IAMAzureCredentialsProvider::ValidateArgumentsMap()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "ValidateArgumentsMap");
    static const std::pair<const char*, const char*> required[] = {
        {"idp_tenant", "IDP_TENANT"}, {"user", "USER"}, {"password", "PASSWORD"},
        {"client_secret", "CLIENT_SECRET"}, {"client_id", "CLIENT_ID"}};
    for (const auto& entry : required) {
        if (m_argumentsMap.count(entry.first) == 0)
            ThrowIamError(std::string("Authentication failed, please verify that ") + entry.second + " is provided.");
    }
}

std::string IAMAzureCredentialsProvider::GetSamlAssertion()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "GetSamlAssertion");
    return AzureOauthBasedAuthentication();
}

std::string IAMAzureCredentialsProvider::AzureOauthBasedAuthentication()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "AzureOauthBasedAuthentication");
    const HttpClientConfig config = GetIdpHttpClientConfig();
    TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "AzureOauthBasedAuthentication", "verifySSL: %s",
                     config.m_verifySSL ? "true" : "false");
    TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "AzureOauthBasedAuthentication",
                     "HttpClientConfig.m_timeout: %ld", static_cast<long>(config.m_timeout));
    const std::shared_ptr<IAMHttpClient> client = GetHttpClient(config);

    const std::string url =
        std::string("https://") + AZURE_SIGN_IN_HOST + "/" + ArgumentOf(m_argumentsMap, "idp_tenant") + "/oauth2/token";
    TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "AzureOauthBasedAuthentication", "Using URI: %s",
                     url.c_str());
    ValidateURL(url);
    const std::string clientId = ArgumentOf(m_argumentsMap, "client_id");
    const std::map<std::string, std::string> fields = {
        {"grant_type", "password"},
        {"requested_token_type", "urn:ietf:params:oauth:token-type:saml2"},
        {"username", ArgumentOf(m_argumentsMap, "user")},
        {"password", ArgumentOf(m_argumentsMap, "password")},
        {"client_secret", ArgumentOf(m_argumentsMap, "client_secret")},
        {"client_id", clientId},
        {"resource", clientId}};
    const HttpResponse response = client->MakeHttpRequest(
        url, Zyl::Http::HttpMethod::POST,
        {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}, {"Accept", "application/json"}},
        IAMHttpClient::CreateHttpFormRequestBody(fields));
    IAMHttpClient::CheckHttpResponseStatus(response,
                                           "Authentication failed on the Azure server. Please check the IdP Tenant, "
                                           "User, Password, Client Secret and Client ID.");
    const Zyl::Utils::Json::JsonValue json(response.m_body);
    if (!json.WasParseSuccessful())
        ThrowIamError("Failed to retrieve Azure json response. Please verify the connection settings.");
    return WrapToken(GetValueByKeyFromJson(json, ACCESS_TOKEN_KEY));
}

std::string IAMAzureCredentialsProvider::WrapToken(const std::string& in_token)
{
    std::string token = in_token;
    ReplaceAll(token, "-", "+");
    ReplaceAll(token, "_", "/");
    ReplaceAll(token, "&#x3d;", "=");
    while (token.size() % 4 != 0)
        token += '=';
    const Zyl::Utils::Array<unsigned char> bytes = Zyl::Utils::Base64::Base64().Decode(token);
    std::string wrapper = WRAPPER_HEAD;
    if (bytes.GetSize() != 0)
        wrapper.append(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize());
    wrapper += WRAPPER_TAIL;
    const Zyl::Utils::Array<unsigned char> out(reinterpret_cast<const unsigned char*>(wrapper.data()),
                                               static_cast<uint32_t>(wrapper.size()));
    return Zyl::Utils::Base64::Base64().Encode(out);
}

}  // namespace DriverIamSupport
}  // namespace Talvik
