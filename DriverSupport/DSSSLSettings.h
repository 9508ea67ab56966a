// DSSSLSettings: one connection's TLS settings as the setting readers fill
// them. The caller sets every field to its default before a read.
#pragma once

#include <cstdint>
#include <string>

#include "DSMinTLSVersion.h"

namespace Talvik {
namespace DriverSupport {

struct DSSSLSettings {
    std::string m_trustedCerts;
    std::string m_clientCert;
    std::string m_clientPrivateKey;
    std::string m_clientPrivateKeyPwd;  // a secret: never logged
    DSMinTLSVersion m_minTlsVersion = DS_MIN_TLS_1_2;
    bool m_isSSL = false;
    bool m_isTwoWaySSL = false;
    bool m_allowInvalidCACert = false;
    bool m_allowSelfSignedServerCert = false;
    bool m_allowHostNameCNMismatch = false;
    bool m_useSystemTrustStore = false;
    bool m_checkCertRevocation = false;
    bool m_enableErrorMessageStandardization = false;
    bool m_allowDetailedSSLErrorMessages = false;
    // The server certificate's X.509 verification result, 0 for none; filled
    // by the layer that verifies the certificate.
    int32_t m_certVerifyError = 0;
};

}  // namespace DriverSupport
}  // namespace Talvik
