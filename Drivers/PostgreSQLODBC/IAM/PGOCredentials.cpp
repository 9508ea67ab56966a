#include "PGOCredentials.h"

namespace Talvik {
namespace PostgreSQLODBC {

PGOCredentials::PGOCredentials(const std::string& in_accessId, const std::string& in_secretKey,
                               const std::string& in_sessionToken)
    : IAMCredentials(in_accessId, in_secretKey, in_sessionToken), m_expirationTime(0), m_port(0)
{
}

PGOCredentials::PGOCredentials(const std::string& in_dbUser, const std::string& in_dbPassword,
                               int64_t in_expirationTime)
    : IAMCredentials(std::string(), std::string(), std::string()),
      m_dbUser(in_dbUser),
      m_dbPassword(in_dbPassword),
      m_expirationTime(in_expirationTime),
      m_port(0)
{
}

PGOCredentials::PGOCredentials(const Zyl::Auth::ZYLCredentials& in_credentials)
    : IAMCredentials(in_credentials), m_expirationTime(0), m_port(0)
{
}

PGOCredentials::~PGOCredentials() = default;

}  // namespace PostgreSQLODBC
}  // namespace Talvik
