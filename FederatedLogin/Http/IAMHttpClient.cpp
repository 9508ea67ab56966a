/*
 * Builds the request bodies and the client configuration for the identity-provider plug-ins, and
 * wraps each exchange in a named deadline step. MakeHttpRequest is the public entry and passes its
 * arguments unchanged to the subclass's DoMakeHttpRequest. The remaining helpers are static and
 * keep no state, so they can be called in any order and without a client object.
 */
#include "IAMHttpClient.h"

#include <sstream>

#include "IAMText.h"
#include "core/http/HttpRequest.h"
#include "core/http/HttpResponse.h"
#include "core/http/URI.h"
#include "core/json/JsonSerializer.h"
#include "core/utils/StringUtils.h"
#include "core/utils/threading/Deadline.h"

namespace Talvik {
namespace DriverIamSupport {

using Zyl::Utils::StringUtils;

HttpResponse IAMHttpClient::MakeHttpRequest(const std::string& in_url, Zyl::Http::HttpMethod in_method,
                                            const Headers& in_headers, const std::string& in_body) const
{
    const Zyl::Http::URI uri(in_url);
    // A named object, so the step stays in scope until the exchange below has returned; a
    // temporary would end at the semicolon.
    const Zyl::Utils::Threading::ScopedDeadlineStep step("the identity provider at " + uri.GetAuthority() + ":" +
                                                         std::to_string(uri.GetPort()));
    return DoMakeHttpRequest(in_url, in_method, in_headers, in_body);
}

std::string IAMHttpClient::CreateHttpFormRequestBody(const std::map<std::string, std::string>& in_fields)
{
    std::string body;
    for (const auto& field : in_fields) {
        // Each field adds at least its "=", so the body is empty only before the first field and
        // no "&" leads or trails.
        if (!body.empty())
            body += '&';
        body += StringUtils::URLEncode(field.first.c_str());
        body += '=';
        body += StringUtils::URLEncode(field.second.c_str());
    }
    // Blanks are turned into "+" after encoding, when a "+" that was part of a value is already
    // percent-encoded. The value "x y" under "a" goes from "a=x%20y" to "a=x+y".
    StringUtils::Replace(body, "%20", "+");
    return body;
}

std::string IAMHttpClient::CreateHttpJsonRequestBody(const std::map<std::string, std::string>& in_fields)
{
    Zyl::Utils::Json::JsonValue json;
    for (const auto& field : in_fields)
        json.WithString(field.first, field.second);
    return json.View().WriteReadable(true);
}

void IAMHttpClient::CheckHttpResponseStatus(const HttpResponse& in_response, const std::string& in_message)
{
    // Only 200 passes; other success codes such as 201 or 204 raise as well.
    if (in_response.m_statusCode != 200)
        ThrowIamError(in_message + " Response code: " + std::to_string(in_response.m_statusCode));
}

Zyl::Client::ClientConfiguration IAMHttpClient::GetClientConfiguration(const HttpClientConfig& in_config)
{
    Zyl::Client::ClientConfiguration config;
    // An empty text means "not configured" and leaves the value the SDK's own constructor chose.
    // The same holds for the fields below.
    if (!in_config.m_userAgent.empty())
        config.userAgent = in_config.m_userAgent;
    if (!in_config.m_caPath.empty())
        config.caPath = in_config.m_caPath;
    if (!in_config.m_caFile.empty())
        config.caFile = in_config.m_caFile;
    // Port and credentials are taken over only along with a host; without one they are ignored,
    // even when set.
    if (!in_config.m_proxyHost.empty()) {
        config.proxyHost = in_config.m_proxyHost;
        config.proxyPort = in_config.m_proxyPort;
        if (!in_config.m_proxyUserName.empty())
            config.proxyUserName = in_config.m_proxyUserName;
        if (!in_config.m_proxyPassword.empty())
            config.proxyPassword = in_config.m_proxyPassword;
    }
    config.verifySSL = in_config.m_verifySSL;
    config.redirectPolicy = static_cast<Zyl::Client::FollowRedirectsPolicy>(in_config.m_followRedirects);
    // The SDK's time-outs are 32-bit; a larger value saturates.
    const int32_t timeout = in_config.m_timeout > INT32_MAX   ? INT32_MAX
                            : in_config.m_timeout < INT32_MIN ? INT32_MIN
                                                              : static_cast<int32_t>(in_config.m_timeout);
    // One limit serves all three time-outs, in milliseconds and unscaled. A configured 3000000000
    // arrives here as 2147483647 instead of wrapping to a negative number.
    config.httpRequestTimeoutMs = timeout;
    config.requestTimeoutMs = timeout;
    config.connectTimeoutMs = timeout;
    return config;
}

std::string IAMHttpClient::GetHttpResponseContentBody(const std::shared_ptr<Zyl::Http::HttpResponse>& in_response)
{
    if (!in_response)
        return std::string();
    std::ostringstream text;
    // This reads the response's stream to its end, so a second call on the same response finds
    // nothing left. An empty body only sets the fail state of the local stream, and the result is
    // an empty string.
    text << in_response->GetResponseBody().rdbuf();
    return text.str();
}

void IAMHttpClient::SetHttpPostRequestBody(const std::shared_ptr<Zyl::Http::HttpRequest>& io_request,
                                           const std::string& in_body)
{
    auto stream = std::make_shared<std::stringstream>();
    *stream << in_body;
    io_request->AddContentBody(stream);
    // The stream was created just above, so its write position is the number of bytes written,
    // which is the length of the body.
    io_request->SetHeaderValue("content-length", std::to_string(static_cast<long long>(stream->tellp())));
}

}  // namespace DriverIamSupport
}  // namespace Talvik
