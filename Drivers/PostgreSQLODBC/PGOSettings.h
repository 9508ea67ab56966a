// PGOSettings: everything one connection was asked to do. The connect flow
// resets it to a default record and fills it from the connection keys; after
// that it is only read. A plain value: public fields, no validation.
#pragma once

#include <cstdint>
#include <string>

#include "DSMinTLSVersion.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace PostgreSQLODBC {

// The fields in declaration order (the order copies are made in), each as
// X(type, name). Narrow strings hold UTF-8; a default record has every
// narrow string empty, every wide string NULL and every number and flag 0.
#define PGO_SETTINGS_FIELDS(X)                                                             \
    X(std::string, m_server)              /* host name or IP address */                   \
    X(std::string, m_user)                                                                 \
    X(std::string, m_password)                                                             \
    X(std::string, m_database)                                                             \
    X(std::string, m_sslMode)             /* one of the six SSL modes */                  \
    X(std::string, m_proxyHost)           /* empty: no proxy */                           \
    X(std::string, m_proxyCredentials)    /* Base64 of user:password, ready to send */    \
    X(std::string, m_httpsProxyHost)      /* federated login's HTTPS proxy */             \
    X(std::string, m_httpsProxyUsername)                                                   \
    X(std::string, m_httpsProxyPassword)                                                   \
    X(Support::talvik_wstring, m_applicationName)                                          \
    X(Support::talvik_wstring, m_sslCertPath)   /* sent as sslrootcert */                  \
    X(Support::talvik_wstring, m_sslClientCert) /* sent as sslcert when not empty */       \
    X(Support::talvik_wstring, m_sslClientKey)  /* sent as sslkey when not empty */        \
    X(int32_t, m_keepAlives)                                                               \
    X(int32_t, m_keepAlivesIdle)          /* 0: not sent */                               \
    X(int32_t, m_keepAlivesInterval)      /* 0: not sent */                               \
    X(int32_t, m_keepAlivesCount)         /* 0: not sent */                               \
    X(int32_t, m_port)                                                                     \
    X(int32_t, m_cacheSize)               /* rows per declare/fetch block */              \
    X(int32_t, m_maxVarchar)                                                               \
    X(int32_t, m_maxLongVarchar)                                                           \
    X(int32_t, m_maxBytea)                                                                 \
    X(int32_t, m_proxyPort)                                                                \
    X(int32_t, m_httpsProxyPort)                                                           \
    X(int32_t, m_clientProtocolVersion)                                                    \
    X(uint32_t, m_connectionTimeout)      /* seconds; 0: not sent */                      \
    X(int64_t, m_stsConnectionTimeout)                                                     \
    X(DriverSupport::DSMinTLSVersion, m_minTlsVersion)                                     \
    X(bool, m_odbc3)                                                                       \
    X(bool, m_useUnicode)                                                                  \
    X(bool, m_textAsLongVarchar)                                                           \
    X(bool, m_byteaAsLongVarBinary)                                                        \
    X(bool, m_moneyAsDecimal)                                                              \
    X(bool, m_timetzAsVarchar)                                                             \
    X(bool, m_singleRowMode)                                                               \
    X(bool, m_boolsAsChar)                                                                 \
    X(bool, m_useDeclareFetch)                                                             \
    X(bool, m_useMultipleStatements)                                                       \
    X(bool, m_useSystemTrustStore)        /* stored; nothing consults it */               \
    X(bool, m_allowSelfSignedServerCert)  /* stored; nothing consults it */               \
    X(bool, m_checkCertRevocation)        /* stored; nothing consults it */               \
    X(bool, m_enforceSingleStatement)     /* a second execution fails, never waits */     \
    X(bool, m_idpUseHttpsProxy)                                                            \
    X(bool, m_useKerberos)                /* always false */                              \
    X(bool, m_isConnected)                                                                 \
    X(bool, m_enableTableTypes)                                                            \
    X(bool, m_readOnly)                                                                    \
    X(bool, m_currentDbOnly)                                                               \
    X(bool, m_datashareEnabled)                                                            \
    X(std::string, m_accessKeyId)                                                          \
    X(std::string, m_secretAccessKey)                                                      \
    X(std::string, m_sessionToken)                                                         \
    X(std::string, m_region)                                                               \
    X(std::string, m_clusterId)                                                            \
    X(std::string, m_profile)                                                              \
    X(std::string, m_dbUser)                                                               \
    X(std::string, m_authType)            /* Static, Profile, InstanceProfile, Plugin */  \
    X(std::string, m_caPath)                                                               \
    X(std::string, m_caFile)                                                               \
    X(std::string, m_partnerSpid)                                                          \
    X(std::string, m_loginToRp)                                                            \
    X(std::string, m_appName)                                                              \
    X(int32_t, m_iamDuration)                                                              \
    X(uint16_t, m_idpPort)                                                                 \
    X(std::string, m_pluginName)                                                           \
    X(Support::talvik_wstring, m_dbGroups)                                                 \
    X(Support::talvik_wstring, m_endpointUrl)                                              \
    X(Support::talvik_wstring, m_stsEndpointUrl)                                           \
    X(Support::talvik_wstring, m_idpHost)                                                  \
    X(std::string, m_idpTenant)                                                            \
    X(uint16_t, m_idpResponseTimeout)                                                      \
    X(std::string, m_loginUrl)                                                             \
    X(std::string, m_dbGroupsFilter)                                                       \
    X(uint16_t, m_listenPort)                                                              \
    X(std::string, m_clientSecret)                                                         \
    X(std::string, m_clientId)                                                             \
    X(Support::talvik_wstring, m_appId)                                                    \
    X(Support::talvik_wstring, m_preferredRole)                                            \
    X(std::string, m_webIdentityToken)    /* sent to the server as aad_token */           \
    X(std::string, m_providerName)                                                         \
    X(std::string, m_authProfile)                                                          \
    X(bool, m_iamAuth)                                                                     \
    X(bool, m_disableCache)                                                                \
    X(bool, m_forceLowercase)                                                              \
    X(bool, m_autoCreate)                                                                  \
    X(bool, m_sslInsecure)                                                                 \
    X(bool, m_instanceProfile)

// Copies, assignments and destruction are member by member in declaration
// order (reverse for destruction); wide strings are deep copies.
struct PGOSettings {
#define PGO_SETTINGS_DECLARE_FIELD(type, name) type name{};
    PGO_SETTINGS_FIELDS(PGO_SETTINGS_DECLARE_FIELD)
#undef PGO_SETTINGS_DECLARE_FIELD
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
