// The records of the grouped setting readers: user name and password (plain,
// hex-encrypted or under older keys) and an HTTP proxy.
#pragma once

#include <cstdint>
#include <string>

#include "DSEncryptionProperties.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace DriverSupport {

struct DSUidPwdSettings {
    std::string m_uid;
    std::string m_pwd;  // a secret: never logged
};

// How the encrypted password is deciphered, then the keys.
struct DSUidPwdProperties : DSEncryptionProperties {
    Support::talvik_wstring m_uidKey;
    Support::talvik_wstring m_pwdKey;
    Support::talvik_wstring m_encryptedPwdKey;
    // Put before the three names; NULL for none.
    Support::talvik_wstring m_keyPrefix;
    // The older keys (their own prefix and names); not owned, may be null.
    const DSUidPwdProperties* m_legacyProperties = nullptr;
    bool m_isUidRequired = false;
    bool m_isPwdRequired = false;
};

// The proxy's credentials, then three keys used without the prefix.
struct DSHttpProxyProperties : DSUidPwdProperties {
    Support::talvik_wstring m_useProxyKey;
    Support::talvik_wstring m_proxyHostKey;
    Support::talvik_wstring m_proxyPortKey;
};

struct DSSSLProperties {
    // Keys of the client private key (as its user name) and of the key's
    // password; not owned, may be null.
    const DSUidPwdProperties* m_clientKeyProperties = nullptr;
    // Before every TLS key; NULL for none.
    Support::talvik_wstring m_keyPrefix;
    // Older prefix of the fallback keys; not owned, may be null.
    const Support::talvik_wstring* m_legacyKeyPrefix = nullptr;
    bool m_isTwoWaySSLSupported = false;
    bool m_allowDetailedSSLErrorMessagesDefault = false;
};

struct DSHttpProxySettings : DSUidPwdSettings {
    std::string m_proxyHost;
    uint16_t m_proxyPort = 0;
    // 1 once a proxy user name was read; otherwise as the caller set it.
    int32_t m_proxyAuthType = 0;
    bool m_useProxy = false;
};

}  // namespace DriverSupport
}  // namespace Talvik
