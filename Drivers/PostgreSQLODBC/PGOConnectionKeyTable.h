// Every connection key the driver reads, once, with its aliases, the form of
// its value and the default that applies when it is absent or empty. The user
// guide (docs/configuration.md) is checked against this table, and the table
// against the keys the connection code looks up, so neither can drift.
//
// X(group, key, aliases, type, default)
//   group    the guide's section: odbc, server, tls, fetch, types, catalog,
//            session, logging, proxy, kerberos, iam, idp, idp_proxy
//   aliases  further names of the same setting, blank-separated ("" for none);
//            the first of the key and its aliases that is present wins
//   type     text, secret, number, flag or path
//   default  as the guide shows it; "" when absent means empty or not sent
#pragma once

#define PGO_CONNECTION_KEY_TABLE(X)                                                                \
    X(odbc, "DSN", "", text, "")                                                                   \
    X(odbc, "Driver", "", text, "")                                                                \
    X(odbc, "FILEDSN", "", path, "")                                                               \
    X(odbc, "ConfigsFromFileDSN", "", text, "")                                                    \
    X(server, "Server", "Servername Host", text, "")                                               \
    X(server, "Port", "", number, "5439")                                                          \
    X(server, "Database", "", text, "")                                                            \
    X(server, "UID", "Username User", text, "")                                                    \
    X(server, "PWD", "Password", secret, "")                                                       \
    X(server, "EPWD", "", secret, "")                                                              \
    X(server, "ConnectionTimeout", "", number, "login time-out")                                   \
    X(server, "KeepAlive", "KeepAlives", number, "1")                                              \
    X(server, "KeepAliveTime", "KeepAlivesIdle", number, "0")                                      \
    X(server, "KeepAliveInterval", "KeepAlivesInterval", number, "0")                              \
    X(server, "KeepAliveCount", "KeepAlivesCount", number, "0")                                    \
    X(server, "client_protocol_version", "", number, "1")                                          \
    X(tls, "SSLmode", "", text, "verify-ca")                                                       \
    X(tls, "SSLCertPath", "", path, "root.crt beside the driver")                                  \
    X(tls, "Min_TLS", "MIN_TLS", text, "1.2")                                                      \
    X(tls, "UseSystemTrustStore", "", flag, "1")                                                   \
    X(tls, "AllowSelfSignedServerCert", "", flag, "0")                                             \
    X(tls, "CheckCertRevocation", "", flag, "0")                                                   \
    X(fetch, "SingleRowMode", "", flag, "0")                                                       \
    X(fetch, "UseDeclareFetch", "DeclareFetchMode", flag, "0")                                     \
    X(fetch, "Fetch", "CacheSize", number, "100")                                                  \
    X(fetch, "UseMultipleStatements", "", flag, "0")                                               \
    X(fetch, "EnforceSingleStatement", "", flag, "0")                                              \
    X(types, "UseUnicode", "", flag, "1")                                                          \
    X(types, "BoolsAsChar", "", flag, "1")                                                         \
    X(types, "TextAsLongVarchar", "", flag, "1")                                                   \
    X(types, "ByteaAsLongVarBinary", "", flag, "1")                                                \
    X(types, "MoneyAsDecimal", "", flag, "0")                                                      \
    X(types, "TimetzAsVarchar", "", flag, "0")                                                     \
    X(types, "MaxVarchar", "", number, "255")                                                      \
    X(types, "MaxLongVarchar", "", number, "8190")                                                 \
    X(types, "MaxBytea", "", number, "255")                                                        \
    X(catalog, "DatabaseMetadataCurrentDbOnly", "", flag, "1")                                     \
    X(catalog, "EnableTableTypes", "", flag, "0")                                                  \
    X(catalog, "MaxCatalogNameLen", "", number, "")                                                \
    X(catalog, "MaxSchemaNameLen", "", number, "")                                                 \
    X(catalog, "MaxTableNameLen", "", number, "")                                                  \
    X(catalog, "MaxColumnNameLen", "", number, "")                                                 \
    X(session, "ReadOnly", "", flag, "0")                                                          \
    X(session, "IgnoreTransactions", "", flag, "0")                                                \
    X(session, "LOCALE", "", text, "en-US")                                                        \
    X(session, "SystemWideEncryption", "", flag, "0")                                              \
    X(logging, "LogLevel", "", text, "")                                                           \
    X(logging, "LogPath", "", path, ".")                                                           \
    X(logging, "LogFileCount", "", number, "50")                                                   \
    X(logging, "LogFileSize", "", number, "20971520")                                              \
    X(logging, "UseLogPrefix", "", flag, "0")                                                      \
    X(logging, "ActivityId", "", text, "")                                                         \
    X(logging, "ConfigValToTest", "", text, "")                                                    \
    X(proxy, "ProxyHost", "", text, "")                                                            \
    X(proxy, "ProxyPort", "", number, "0")                                                         \
    X(proxy, "ProxyUid", "", text, "")                                                             \
    X(proxy, "ProxyPwd", "", secret, "")                                                           \
    X(proxy, "EPROXYPWD", "", secret, "")                                                          \
    X(kerberos, "UseKerberos", "", flag, "0")                                                      \
    X(kerberos, "KerberosServiceName", "", text, "")                                               \
    X(iam, "IAM", "", flag, "0")                                                                   \
    X(iam, "AuthType", "", text, "")                                                               \
    X(iam, "AccessKeyID", "", text, "")                                                            \
    X(iam, "SecretAccessKey", "", secret, "")                                                      \
    X(iam, "SecretAccessKeyEncrypted", "", secret, "")                                             \
    X(iam, "SessionToken", "", secret, "")                                                         \
    X(iam, "Profile", "", text, "")                                                                \
    X(iam, "InstanceProfile", "", flag, "0")                                                       \
    X(iam, "AuthProfile", "", text, "")                                                            \
    X(iam, "Region", "", text, "")                                                                 \
    X(iam, "ClusterId", "", text, "")                                                              \
    X(iam, "DbUser", "", text, "")                                                                 \
    X(iam, "DbGroups", "", text, "")                                                               \
    X(iam, "ForceLowercase", "", flag, "0")                                                        \
    X(iam, "AutoCreate", "", flag, "0")                                                            \
    X(iam, "IAMDuration", "", number, "900")                                                       \
    X(iam, "DisableCache", "", flag, "1")                                                          \
    X(iam, "EndpointUrl", "", text, "")                                                            \
    X(iam, "StsEndpointUrl", "", text, "")                                                         \
    X(iam, "StsConnectionTimeout", "", number, "0")                                                \
    X(iam, "CaFile", "", path, "root.crt beside the driver")                                       \
    X(iam, "CaPath", "", path, "")                                                                 \
    X(idp, "plugin_name", "", text, "")                                                            \
    X(idp, "idp_host", "", text, "")                                                               \
    X(idp, "idp_port", "", number, "0")                                                            \
    X(idp, "idp_tenant", "", text, "")                                                             \
    X(idp, "client_id", "", text, "")                                                              \
    X(idp, "client_secret", "", secret, "")                                                        \
    X(idp, "client_secret_encrypted", "", secret, "")                                              \
    X(idp, "app_id", "", text, "")                                                                 \
    X(idp, "app_name", "", text, "")                                                               \
    X(idp, "partner_spid", "", text, "")                                                           \
    X(idp, "loginToRp", "", text, "")                                                              \
    X(idp, "preferred_role", "", text, "")                                                         \
    X(idp, "dbgroups_filter", "", text, "")                                                        \
    X(idp, "login_url", "", text, "")                                                              \
    X(idp, "listen_port", "", number, "0")                                                         \
    X(idp, "idp_response_timeout", "", number, "0")                                                \
    X(idp, "web_identity_token", "", secret, "")                                                   \
    X(idp, "provider_name", "", text, "")                                                          \
    X(idp, "ssl_insecure", "", flag, "0")                                                          \
    X(idp_proxy, "https_proxy_host", "", text, "")                                                 \
    X(idp_proxy, "https_proxy_port", "", number, "0")                                              \
    X(idp_proxy, "https_proxy_username", "", text, "")                                             \
    X(idp_proxy, "https_proxy_password", "", secret, "")                                           \
    X(idp_proxy, "https_proxy_encrypted_password", "", secret, "")                                 \
    X(idp_proxy, "idp_use_https_proxy", "", flag, "0")
