// IAMConfiguration: the bag of federated-login settings that the login client
// builds and hands to every credentials provider and plug-in: the credentials
// (platform keys, database user and groups, two flags) and a map of named
// settings with typed accessors. Keys are compared byte by byte.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "IAMCredentials.h"
#include "Variant.h"

namespace Talvik {
namespace DriverIamSupport {

// The text settings as X(Name, "key"): SetName takes UTF-8, GetName answers
// UTF-8 and "" when the key is absent.
#define IAM_CONFIGURATION_TEXT_SETTINGS(X)        \
    X(ProviderName, "provider_name")              \
    X(WebIdentityToken, "web_identity_token")     \
    X(ProfileName, "profile_name")                \
    X(User, "user")                               \
    X(Region, "region")                           \
    X(Password, "password")                       \
    X(IdpHost, "idp_host")                        \
    X(IdpTenant, "idp_tenant")                    \
    X(ClientSecret, "client_secret")              \
    X(ClientId, "client_id")                      \
    X(LoginURL, "login_url")                      \
    X(DbGroupsFilter, "dbgroups_filter")          \
    X(PreferredRole, "preferred_role")            \
    X(AppId, "app_id")                            \
    X(AppName, "app_name")                        \
    X(PartnerSpId, "partner_spid")                \
    X(LoginToRp, "loginToRp")                     \
    X(CaFile, "CaFile")                           \
    X(HTTPSProxyHost, "https_proxy_host")         \
    X(HTTPSProxyUser, "https_proxy_username")     \
    X(HTTPSProxyPassword, "https_proxy_password") \
    X(EndpointUrl, "EndpointUrl")                 \
    X(StsEndpointUrl, "StsEndpointUrl")           \
    X(AuthProfile, "AuthProfile")

// Unsigned 16-bit settings; the getter answers 0 when the key is absent or
// its text is not a number in range.
#define IAM_CONFIGURATION_UINT16_SETTINGS(X)        \
    X(IdpPort, "idp_port")                          \
    X(IdpResponseTimeout, "idp_response_timeout")   \
    X(ListenPort, "listen_port")                    \
    X(HTTPSProxyPort, "https_proxy_port")

// Boolean settings, read by the Variant Boolean rule; false when absent.
#define IAM_CONFIGURATION_BOOL_SETTINGS(X) \
    X(SslInsecure, "ssl_insecure")         \
    X(UseProxyIdpAuth, "idp_use_https_proxy")

class IAMConfiguration {
public:
    explicit IAMConfiguration(const IAMCredentials& in_credentials);

    // Forwarded to the credentials.
    Zyl::Auth::ZYLCredentials GetZYLCredentials() const;
    void SetZYLCredentials(const Zyl::Auth::ZYLCredentials& in_credentials);
    std::string GetAccessId() const;
    void SetAccessId(const std::string& in_accessId);
    std::string GetSecretKey() const;
    void SetSecretKey(const std::string& in_secretKey);
    std::string GetSessionToken() const;
    void SetSessionToken(const std::string& in_sessionToken);
    std::string GetDbUser() const;
    void SetDbUser(const std::string& in_dbUser);
    std::string GetDbGroups() const;
    void SetDbGroups(const std::string& in_dbGroups);
    bool GetForceLowercase() const;
    void SetForceLowercase(bool in_forceLowercase);
    bool GetAutoCreate() const;
    void SetAutoCreate(bool in_autoCreate);

    bool GetUsingHTTPSProxy() const { return m_usingHttpsProxy; }
    void SetUsingHTTPSProxy(bool in_usingHttpsProxy) { m_usingHttpsProxy = in_usingHttpsProxy; }

    // A copy of the stored value; the null Variant when the key is absent.
    Support::Variant GetSetting(const std::string& in_key) const;
    void SetSetting(const std::string& in_key, const Support::Variant& in_value);
    void RemoveSetting(const std::string& in_key);

#define IAM_CONFIGURATION_DECLARE_TEXT(name, key) \
    void Set##name(const std::string& in_value);  \
    std::string Get##name() const;
    IAM_CONFIGURATION_TEXT_SETTINGS(IAM_CONFIGURATION_DECLARE_TEXT)
#undef IAM_CONFIGURATION_DECLARE_TEXT
#define IAM_CONFIGURATION_DECLARE_UINT16(name, key) \
    void Set##name(uint16_t in_value);              \
    uint16_t Get##name() const;
    IAM_CONFIGURATION_UINT16_SETTINGS(IAM_CONFIGURATION_DECLARE_UINT16)
#undef IAM_CONFIGURATION_DECLARE_UINT16
#define IAM_CONFIGURATION_DECLARE_BOOL(name, key) \
    void Set##name(bool in_value);                \
    bool Get##name() const;
    IAM_CONFIGURATION_BOOL_SETTINGS(IAM_CONFIGURATION_DECLARE_BOOL)
#undef IAM_CONFIGURATION_DECLARE_BOOL

    // "plugin_name"; the getter answers "ADFS" when the value is absent or empty.
    void SetPluginName(const std::string& in_value);
    std::string GetPluginName() const;
    // "StsConnectionTimeout" in milliseconds; a value of 0 or less stores
    // 60000, and 60000 is the answer when the key is absent or unreadable.
    void SetStsConnectionTimeout(int64_t in_milliseconds);
    int64_t GetStsConnectionTimeout() const;

private:
    std::string GetText(const char* in_key) const;
    void SetText(const char* in_key, const std::string& in_utf8);
    uint16_t GetUInt16(const char* in_key) const;

    IAMCredentials m_credentials;
    std::map<std::string, Support::Variant> m_settings;
    bool m_usingHttpsProxy;
};

}  // namespace DriverIamSupport
}  // namespace Talvik
