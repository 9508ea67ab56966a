// IAMCurlHttpClient: the identity-provider client over one libcurl easy
// handle, whose cookies, connections and options all requests share. Only
// https is spoken, redirects included, so a redirect can never carry a form
// body with a password to a plain-text URL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "IAMHttpClient.h"

namespace Talvik {
namespace DriverIamSupport {

class IAMCurlHttpClient : public IAMHttpClient {
public:
    explicit IAMCurlHttpClient(const HttpClientConfig& in_config);
    ~IAMCurlHttpClient() override;

    IAMCurlHttpClient(const IAMCurlHttpClient&) = delete;
    IAMCurlHttpClient& operator=(const IAMCurlHttpClient&) = delete;

    // For tests only: libcurl connect-to entries ("host:port:address:port")
    // that clients made afterwards apply. Empty unless a test sets it.
    static void SetTestConnectTo(const std::vector<std::string>& in_entries);

protected:
    // One exchange; 4xx and 5xx answers are returned like any other.
    HttpResponse DoMakeHttpRequest(const std::string& in_url, Zyl::Http::HttpMethod in_method,
                                   const Headers& in_headers, const std::string& in_body) const override;

private:
    void* m_curl;       // CURL*
    void* m_connectTo;  // curl_slist*, the test's connect-to entries
    std::string m_userAgent;
    std::string m_caPath;
    std::string m_caFile;
    bool m_verifySSL;
    int32_t m_followRedirects;
    int64_t m_timeout;
    bool m_useProxy;
    // The proxy texts are kept as UTF-8, the form libcurl's options take.
    std::string m_proxyUserName;
    std::string m_proxyPassword;
    std::string m_proxyHost;  // "http://" + host
    uint16_t m_proxyPort;
};

}  // namespace DriverIamSupport
}  // namespace Talvik
