#include "IAMCredentials.h"

namespace Talvik {
namespace DriverIamSupport {

IAMCredentials::IAMCredentials(const std::string& in_accessId, const std::string& in_secretKey,
                               const std::string& in_sessionToken)
    : m_platformCredentials(in_accessId, in_secretKey, in_sessionToken),
      m_forceLowercase(false),
      m_autoCreate(false)
{
}

IAMCredentials::IAMCredentials(const Zyl::Auth::ZYLCredentials& in_credentials)
    : m_platformCredentials(in_credentials), m_forceLowercase(false), m_autoCreate(false)
{
}

IAMCredentials::~IAMCredentials() = default;

Zyl::Auth::ZYLCredentials IAMCredentials::GetZYLCredentials() const { return m_platformCredentials; }

void IAMCredentials::SetZYLCredentials(const Zyl::Auth::ZYLCredentials& in_credentials)
{
    m_platformCredentials = in_credentials;
}

std::string IAMCredentials::GetAccessId() const { return m_platformCredentials.GetZYLAccessKeyId(); }

void IAMCredentials::SetAccessId(const std::string& in_accessId)
{
    m_platformCredentials.SetZYLAccessKeyId(in_accessId);
}

std::string IAMCredentials::GetSecretKey() const { return m_platformCredentials.GetZYLSecretKey(); }

void IAMCredentials::SetSecretKey(const std::string& in_secretKey)
{
    m_platformCredentials.SetZYLSecretKey(in_secretKey);
}

std::string IAMCredentials::GetSessionToken() const { return m_platformCredentials.GetSessionToken(); }

void IAMCredentials::SetSessionToken(const std::string& in_sessionToken)
{
    m_platformCredentials.SetSessionToken(in_sessionToken);
}

std::string IAMCredentials::GetDbUser() const { return m_dbUser; }
void IAMCredentials::SetDbUser(const std::string& in_dbUser) { m_dbUser = in_dbUser; }
std::string IAMCredentials::GetDbGroups() const { return m_dbGroups; }
void IAMCredentials::SetDbGroups(const std::string& in_dbGroups) { m_dbGroups = in_dbGroups; }
bool IAMCredentials::GetForceLowercase() const { return m_forceLowercase; }
void IAMCredentials::SetForceLowercase(bool in_forceLowercase) { m_forceLowercase = in_forceLowercase; }
bool IAMCredentials::GetAutoCreate() const { return m_autoCreate; }
void IAMCredentials::SetAutoCreate(bool in_autoCreate) { m_autoCreate = in_autoCreate; }

}  // namespace DriverIamSupport
}  // namespace Talvik
