// DSCommonSSLUtils: the minimum TLS version a user asks for, its product
// default from the driver-ID file, the TLS library's option bits that forbid
// older protocols, and the standardised TLS connection errors.
#pragma once

#include "DSMinTLSVersion.h"
#include "DSSSLSettings.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace DriverSupport {

class DSCommonSSLUtils {
public:
    // "1.0"/"0", "1.1"/"1", "1.2"/"2" or "unrestricted" (trimmed, any case)
    // set the version; other text leaves the caller's value.
    static void ParseMinTlsVersion(const Support::talvik_wstring& in_text,
                                   DSMinTLSVersion& io_version);
    // Applies the driver-ID "min-tls" when it is set.
    static void GetDefaultMinTlsFromDID(DSMinTLSVersion& io_version);
    static Support::talvik_wstring GetDefaultMinTlsStr();
    // Rewrites the text as "1.0", "1.1", "1.2", or "unrestricted" when SSL 2
    // and 3 are allowed; anything else becomes the default, never empty.
    static void RectifyMinTlsString(Support::talvik_wstring& io_text);

    // The driver-ID "allow-ssl2-and-ssl3" when it is "1" or "0", else the flag.
    static bool IsAllowSsl2AndSsl3();
    static void SetAllowSsl2AndSsl3(bool in_allow);

    // SSL_OP_NO_* bits for a minimum version; TLS 1.3 is never forbidden.
    static unsigned long GetSSslProtocolVersionRestrictionFlag(DSMinTLSVersion in_version);
    // The per-connection extra-data index reserved at load time.
    static int GetSslSettingsUserDataIdx();

    // Raises "DSSslErrorMessage" for a certificate-verification error,
    // unless the system trust store is in use.
    static void CheckAndThrowDetailedSSLErrorException(const DSSSLSettings& in_settings);
    [[noreturn]] static void ThrowStandardizedSslConnectError(DSMinTLSVersion in_version,
                                                              int in_componentId);
    [[noreturn]] static void ThrowStandardizedSslConnectError(const DSSSLSettings& in_settings);

    DSCommonSSLUtils() = delete;

private:
    static Support::talvik_wstring ToText(DSMinTLSVersion in_version);
};

}  // namespace DriverSupport
}  // namespace Talvik
