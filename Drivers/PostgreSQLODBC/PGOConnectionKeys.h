// The driver's vocabulary of connection keys and the other names its source
// files share. Keys are matched without regard to case where they are looked
// up; the values here are exact, since they are also compared exactly and
// passed as message parameters. Narrow constants are byte strings, wide ones
// wide literals that a talvik_wstring is made from.
#pragma once

namespace Talvik {
namespace PostgreSQLODBC {

// Connection keys, in the order the connect flow reads them; aliases follow
// the key they stand for.
constexpr const char PGO_UID_KEY[] = "UID";
constexpr const char PGO_USERNAME_KEY[] = "Username";
constexpr const char PGO_USERNAME_KEY_ALT[] = "User";
constexpr const char PGO_BOOL_AS_CHAR_KEY[] = "BoolsAsChar";
constexpr const char PGO_TEXT_AS_LONGVARCHAR[] = "TextAsLongVarchar";
constexpr const char PGO_TIMETZ_AS_VARCHAR[] = "TimetzAsVarchar";
constexpr const char PGO_CHECK_UNICODE[] = "UseUnicode";
constexpr const char PGO_MONEY_AS_DECIMAL_KEY[] = "MoneyAsDecimal";
constexpr const char PGO_BYTEA_AS_LONGVARBINARY_KEY[] = "ByteaAsLongVarBinary";
constexpr const char PGO_USE_KERBEROS_KEY[] = "UseKerberos";
constexpr const char PGO_SSL_MODE[] = "SSLmode";
constexpr const char PGO_PWD_KEY[] = "PWD";
constexpr const char PGO_PASSWORD_KEY[] = "Password";
constexpr const char PGO_SERVERNAME_KEY[] = "Servername";
constexpr const char PGO_HOST_KEY[] = "Server";
constexpr const char PGO_HOST_KEY_ALT[] = "Host";
constexpr const char PGO_DATABASE_KEY[] = "Database";
constexpr const char PGO_PORT_KEY[] = "Port";
constexpr const char PGO_PROXYHOST_KEY[] = "ProxyHost";
constexpr const char PGO_PROXYPORT_KEY[] = "ProxyPort";
constexpr const char PGO_PROXYUID_KEY[] = "ProxyUid";
constexpr const char PGO_PROXYPWD_KEY[] = "ProxyPwd";
constexpr const char PGO_SINGLE_ROW_MODE[] = "SingleRowMode";
constexpr const char PGO_USE_DECLARE_FETCH_MODE[] = "UseDeclareFetch";
constexpr const char PGO_USE_DECLARE_FETCH_MODE_ALT[] = "DeclareFetchMode";
constexpr const char PGO_USE_MULTIPLE_STATEMENTS[] = "UseMultipleStatements";
constexpr const char PGO_FETCH_KEY[] = "Fetch";
constexpr const char PGO_FETCH_KEY_ALT[] = "CacheSize";
constexpr const char PGO_MAX_LONGVARCHAR[] = "MaxLongVarchar";
constexpr const char PGO_MAX_VARCHAR[] = "MaxVarchar";
constexpr const char PGO_MAX_BYTEA[] = "MaxBytea";
constexpr const char PGO_CONNECTION_TIMEOUT_KEY[] = "ConnectionTimeout";
constexpr const char PGO_DATABASE_METADATA_CURRENT_DB_ONLY[] = "DatabaseMetadataCurrentDbOnly";
constexpr const char PGO_KEEPALIVES[] = "KeepAlive";
constexpr const char PGO_KEEPALIVES_ALT[] = "KeepAlives";
constexpr const char PGO_KEEPALIVE_TIME[] = "KeepAliveTime";
constexpr const char PGO_KEEPALIVE_TIME_ALT[] = "KeepAlivesIdle";
constexpr const char PGO_KEEPALIVE_INTERVAL[] = "KeepAliveInterval";
constexpr const char PGO_KEEPALIVE_INTERVAL_ALT[] = "KeepAlivesInterval";
constexpr const char PGO_KEEPALIVES_COUNT[] = "KeepAliveCount";
constexpr const char PGO_KEEPALIVES_COUNT_ALT[] = "KeepAlivesCount";

// SSL modes; verify-ca is the last-resort default.
constexpr const char PGO_SSL_AUTH_DISABLE[] = "disable";
constexpr const char PGO_SSL_AUTH_ALLOW[] = "allow";
constexpr const char PGO_SSL_AUTH_PREFER[] = "prefer";
constexpr const char PGO_SSL_AUTH_REQUIRE[] = "require";
constexpr const char PGO_SSL_AUTH_VERIFY_CA[] = "verify-ca";
constexpr const char PGO_SSL_AUTH_VERIFY_FULL[] = "verify-full";
// Driver-ID key of the default SSL mode.
constexpr const wchar_t PGO_SSL_DRIVER_ID_KEY[] = L"default-ssl";
// Declared; nothing reads it.
constexpr const wchar_t PGO_KRBSRVNAME_KEY[] = L"KerberosServiceName";

// Values of AuthType.
constexpr const char PGO_IAM_AUTH_TYPE_STATIC[] = "Static";
constexpr const char PGO_IAM_AUTH_TYPE_PROFILE[] = "Profile";
constexpr const char PGO_IAM_AUTH_TYPE_INSTANCE_PROFILE[] = "InstanceProfile";
constexpr const char PGO_IAM_AUTH_TYPE_PLUGIN[] = "Plugin";
// Federated-login secrets; masked in logs.
constexpr const char PGO_IAM_SECRET_ACCESS_KEY[] = "SecretAccessKey";
constexpr const char PGO_IAM_SECRET_ACCESS_KEY_ENCRYPTED[] = "SecretAccessKeyEncrypted";

constexpr const char ROLLBACK[] = "ROLLBACK;";
// The vendor name for which start-up relaxes error reporting during unload.
constexpr const wchar_t PGO_VENDOR_NAME_ORVANE[] = L"Orvane";
constexpr const char PGO_FAKE_CLEANUP_DURING_STATIC_DESTRUCTION[] = "RelaxedErrorReportingDuringUnload";
// Server parameter read after the session opens.
constexpr const char PGO_DATASHARE_ENABLED[] = "datashare_enabled";

}  // namespace PostgreSQLODBC
}  // namespace Talvik
