// IAMHttpClient: the HTTP client of the identity-provider plug-ins, with the
// helpers they share for request bodies, status checks and the cloud SDK's
// own request and response objects.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "HttpClientConfig.h"
#include "core/client/ClientConfiguration.h"
#include "core/http/HttpTypes.h"

namespace Zyl {
namespace Http {
class HttpRequest;
class HttpResponse;
}  // namespace Http
}  // namespace Zyl

namespace Talvik {
namespace DriverIamSupport {

// The outcome of one exchange: the last status, every header line libcurl
// delivered (redirects and proxy replies included) and the last body.
struct HttpResponse {
    uint16_t m_statusCode = 0;
    std::string m_header;
    std::string m_body;
};

class IAMHttpClient {
public:
    using Headers = std::map<std::string, std::string>;

    virtual ~IAMHttpClient() = default;

    HttpResponse MakeHttpRequest(const std::string& in_url, Zyl::Http::HttpMethod in_method, const Headers& in_headers,
                                 const std::string& in_body) const;

    // name=value pairs in name order, percent-encoded, joined by "&", blanks as "+".
    static std::string CreateHttpFormRequestBody(const std::map<std::string, std::string>& in_fields);
    // One string member per entry, in name order, as indented JSON.
    static std::string CreateHttpJsonRequestBody(const std::map<std::string, std::string>& in_fields);
    // Passes 200; otherwise raises the message, " Response code: " and the status.
    static void CheckHttpResponseStatus(const HttpResponse& in_response, const std::string& in_message);
    static Zyl::Client::ClientConfiguration GetClientConfiguration(const HttpClientConfig& in_config);
    static std::string GetHttpResponseContentBody(const std::shared_ptr<Zyl::Http::HttpResponse>& in_response);
    static void SetHttpPostRequestBody(const std::shared_ptr<Zyl::Http::HttpRequest>& io_request,
                                       const std::string& in_body);

protected:
    virtual HttpResponse DoMakeHttpRequest(const std::string& in_url, Zyl::Http::HttpMethod in_method,
                                           const Headers& in_headers, const std::string& in_body) const = 0;
};

}  // namespace DriverIamSupport
}  // namespace Talvik
