// HttpClientConfig: the settings of one identity-provider HTTP client.
#pragma once

#include <cstdint>
#include <string>

namespace Talvik {
namespace DriverIamSupport {

// The user agent of a configuration that names none.
constexpr const char DEFAULT_USER_AGENT[] = "curl/7.44.0";

struct HttpClientConfig {
    std::string m_userAgent;  // empty: DEFAULT_USER_AGENT
    std::string m_caPath;     // empty: libcurl's default directory
    std::string m_caFile;     // empty: the driver's default CA file
    std::string m_proxyHost;  // without scheme; empty: no proxy at all
    std::string m_proxyUserName;
    std::string m_proxyPassword;
    uint16_t m_proxyPort = 0;
    bool m_verifySSL = true;
    int32_t m_followRedirects = 0;  // 2: never follow
    int64_t m_timeout = 0;          // milliseconds, for the whole request and for connecting; 0: none
};

}  // namespace DriverIamSupport
}  // namespace Talvik
