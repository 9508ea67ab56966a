// DSSSLHelperMethods: what the driver reports about the TLS library it runs on.
#pragma once

namespace Talvik {
namespace Support {
class ILogger;
}  // namespace Support

namespace DriverSupport {

class DSSSLHelperMethods {
public:
    // Debug "OpenSSL Version: %s" with the library's version text.
    static void LogSslVersion(Support::ILogger& in_logger);

private:
    DSSSLHelperMethods() = delete;
};

}  // namespace DriverSupport
}  // namespace Talvik
