// DriverIamSettings: the driver's federated-login settings as one record, read
// by IAMFactory::CreateCredentialsProvider. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

namespace Talvik {
namespace DriverIamSupport {

// Values of m_authType; any other value chooses the default chain.
enum DriverIamAuthType : int32_t {
    IAM_AUTH_TYPE_STATIC = 1,
    IAM_AUTH_TYPE_PROFILE = 2,
    IAM_AUTH_TYPE_PLUGIN = 3,
    IAM_AUTH_TYPE_INSTANCE_PROFILE = 4
};

struct DriverIamSettings {
    std::string m_httpsProxyUser;
    std::string m_httpsProxyPassword;
    std::string m_httpsProxyHost;  // not empty: a proxy is used
    uint16_t m_httpsProxyPort = 0;
    std::string m_user;
    std::string m_password;
    std::string m_dbUser;
    std::string m_dbGroups;
    std::string m_pluginName;
    std::string m_idpHost;
    uint16_t m_idpPort = 0;
    std::string m_idpTenant;
    uint16_t m_idpResponseTimeout = 0;
    uint16_t m_listenPort = 0;
    std::string m_loginUrl;
    std::string m_dbGroupsFilter;
    std::string m_clientSecret;
    std::string m_clientId;
    std::string m_appId;
    std::string m_preferredRole;
    std::string m_partnerSpId;
    std::string m_appName;
    std::string m_profileName;
    std::string m_accessKeyId;
    std::string m_secretAccessKey;
    std::string m_sessionToken;
    std::string m_caFile;
    std::string m_webIdentityToken;
    int32_t m_authType = 0;
    bool m_sslInsecure = false;
    bool m_useDbUserSettings = false;  // pass the database user, groups and both flags on
    bool m_forceLowercase = false;
    bool m_autoCreate = false;
    bool m_useProxyForIdp = false;
};

}  // namespace DriverIamSupport
}  // namespace Talvik
