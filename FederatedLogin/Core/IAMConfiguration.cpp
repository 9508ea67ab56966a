#include "IAMConfiguration.h"

#include "ErrorException.h"

namespace Talvik {
namespace DriverIamSupport {

using Support::talvik_wstring;
using Support::Variant;

namespace {

const char PLUGIN_NAME_KEY[] = "plugin_name";
const char PLUGIN_NAME_DEFAULT[] = "ADFS";
const char STS_CONNECTION_TIMEOUT_KEY[] = "StsConnectionTimeout";
const int64_t STS_CONNECTION_TIMEOUT_DEFAULT_MS = 60000;

talvik_wstring FromUtf8(const std::string& in_text)
{
    if (in_text.empty())
        return talvik_wstring(std::string());
    return talvik_wstring(reinterpret_cast<const unsigned char*>(in_text.data()),
                          static_cast<int>(in_text.size()), Support::ENC_UTF_8);
}

}  // namespace

IAMConfiguration::IAMConfiguration(const IAMCredentials& in_credentials)
    : m_credentials(in_credentials), m_usingHttpsProxy(false)
{
}

Zyl::Auth::ZYLCredentials IAMConfiguration::GetZYLCredentials() const { return m_credentials.GetZYLCredentials(); }
void IAMConfiguration::SetZYLCredentials(const Zyl::Auth::ZYLCredentials& in_credentials)
{
    m_credentials.SetZYLCredentials(in_credentials);
}
std::string IAMConfiguration::GetAccessId() const { return m_credentials.GetAccessId(); }
void IAMConfiguration::SetAccessId(const std::string& in_accessId) { m_credentials.SetAccessId(in_accessId); }
std::string IAMConfiguration::GetSecretKey() const { return m_credentials.GetSecretKey(); }
void IAMConfiguration::SetSecretKey(const std::string& in_secretKey) { m_credentials.SetSecretKey(in_secretKey); }
std::string IAMConfiguration::GetSessionToken() const { return m_credentials.GetSessionToken(); }
void IAMConfiguration::SetSessionToken(const std::string& in_sessionToken)
{
    m_credentials.SetSessionToken(in_sessionToken);
}
std::string IAMConfiguration::GetDbUser() const { return m_credentials.GetDbUser(); }
void IAMConfiguration::SetDbUser(const std::string& in_dbUser) { m_credentials.SetDbUser(in_dbUser); }
std::string IAMConfiguration::GetDbGroups() const { return m_credentials.GetDbGroups(); }
void IAMConfiguration::SetDbGroups(const std::string& in_dbGroups) { m_credentials.SetDbGroups(in_dbGroups); }
bool IAMConfiguration::GetForceLowercase() const { return m_credentials.GetForceLowercase(); }
void IAMConfiguration::SetForceLowercase(bool in_forceLowercase)
{
    m_credentials.SetForceLowercase(in_forceLowercase);
}
bool IAMConfiguration::GetAutoCreate() const { return m_credentials.GetAutoCreate(); }
void IAMConfiguration::SetAutoCreate(bool in_autoCreate) { m_credentials.SetAutoCreate(in_autoCreate); }

Variant IAMConfiguration::GetSetting(const std::string& in_key) const
{
    const auto it = m_settings.find(in_key);
    return it == m_settings.end() ? Variant() : it->second;
}

void IAMConfiguration::SetSetting(const std::string& in_key, const Variant& in_value)
{
    m_settings[in_key] = in_value;
}

void IAMConfiguration::RemoveSetting(const std::string& in_key) { m_settings.erase(in_key); }

std::string IAMConfiguration::GetText(const char* in_key) const
{
    const auto it = m_settings.find(in_key);
    return it == m_settings.end() ? std::string() : it->second.GetStringValue();
}

void IAMConfiguration::SetText(const char* in_key, const std::string& in_utf8)
{
    m_settings[in_key] = Variant(FromUtf8(in_utf8));
}

uint16_t IAMConfiguration::GetUInt16(const char* in_key) const
{
    const auto it = m_settings.find(in_key);
    if (it == m_settings.end())
        return 0;
    try {
        return it->second.GetUInt16Value();
    } catch (const Support::ErrorException&) {
        return 0;
    }
}

#define IAM_CONFIGURATION_DEFINE_TEXT(name, key)                                                    \
    void IAMConfiguration::Set##name(const std::string& in_value) { SetText(key, in_value); }       \
    std::string IAMConfiguration::Get##name() const { return GetText(key); }
IAM_CONFIGURATION_TEXT_SETTINGS(IAM_CONFIGURATION_DEFINE_TEXT)
#undef IAM_CONFIGURATION_DEFINE_TEXT

#define IAM_CONFIGURATION_DEFINE_UINT16(name, key)                          \
    void IAMConfiguration::Set##name(uint16_t in_value)                     \
    {                                                                       \
        m_settings[key] = Variant(static_cast<unsigned short>(in_value));   \
    }                                                                       \
    uint16_t IAMConfiguration::Get##name() const { return GetUInt16(key); }
IAM_CONFIGURATION_UINT16_SETTINGS(IAM_CONFIGURATION_DEFINE_UINT16)
#undef IAM_CONFIGURATION_DEFINE_UINT16

#define IAM_CONFIGURATION_DEFINE_BOOL(name, key)                                           \
    void IAMConfiguration::Set##name(bool in_value) { m_settings[key] = Variant(in_value); } \
    bool IAMConfiguration::Get##name() const { return GetSetting(key).GetBoolValue(); }
IAM_CONFIGURATION_BOOL_SETTINGS(IAM_CONFIGURATION_DEFINE_BOOL)
#undef IAM_CONFIGURATION_DEFINE_BOOL

void IAMConfiguration::SetPluginName(const std::string& in_value) { SetText(PLUGIN_NAME_KEY, in_value); }

std::string IAMConfiguration::GetPluginName() const
{
    const std::string name = GetText(PLUGIN_NAME_KEY);
    return name.empty() ? std::string(PLUGIN_NAME_DEFAULT) : name;
}

void IAMConfiguration::SetStsConnectionTimeout(int64_t in_milliseconds)
{
    const int64_t value = in_milliseconds > 0 ? in_milliseconds : STS_CONNECTION_TIMEOUT_DEFAULT_MS;
    m_settings[STS_CONNECTION_TIMEOUT_KEY] = Variant(static_cast<long long>(value));
}

int64_t IAMConfiguration::GetStsConnectionTimeout() const
{
    const auto it = m_settings.find(STS_CONNECTION_TIMEOUT_KEY);
    if (it == m_settings.end())
        return STS_CONNECTION_TIMEOUT_DEFAULT_MS;
    try {
        return static_cast<int64_t>(it->second.GetInt64Value());
    } catch (const Support::ErrorException&) {
        return STS_CONNECTION_TIMEOUT_DEFAULT_MS;
    }
}

}  // namespace DriverIamSupport
}  // namespace Talvik
