// Platform credentials: an access key id, a secret key, a session token for
// temporary credentials, and the instant they stop being valid.
#pragma once

#include <chrono>
#include <string>
#include <utility>

#include "core/utils/DateTime.h"

namespace Zyl {
namespace Auth {

class ZYLCredentials {
 public:
  // Never expires.
  ZYLCredentials() : m_expiration(std::chrono::system_clock::time_point::max()) {}
  ZYLCredentials(std::string accessKeyId, std::string secretKey, std::string sessionToken = "")
      : m_accessKeyId(std::move(accessKeyId)),
        m_secretKey(std::move(secretKey)),
        m_sessionToken(std::move(sessionToken)),
        m_expiration(std::chrono::system_clock::time_point::max()) {}

  // Both the access key id and the secret key are empty.
  bool IsEmpty() const { return m_accessKeyId.empty() && m_secretKey.empty(); }
  // The expiration is not later than now.
  bool IsExpired() const { return m_expiration <= Utils::DateTime::Now(); }
  bool IsExpiredOrEmpty() const { return IsEmpty() || IsExpired(); }

  const std::string& GetZYLAccessKeyId() const { return m_accessKeyId; }
  const std::string& GetZYLSecretKey() const { return m_secretKey; }
  const std::string& GetSessionToken() const { return m_sessionToken; }
  Utils::DateTime GetExpiration() const { return m_expiration; }
  void SetZYLAccessKeyId(const std::string& accessKeyId) { m_accessKeyId = accessKeyId; }
  void SetZYLSecretKey(const std::string& secretKey) { m_secretKey = secretKey; }
  void SetSessionToken(const std::string& sessionToken) { m_sessionToken = sessionToken; }
  void SetExpiration(Utils::DateTime expiration) { m_expiration = expiration; }

  bool operator==(const ZYLCredentials& other) const {
    return m_accessKeyId == other.m_accessKeyId && m_secretKey == other.m_secretKey &&
           m_sessionToken == other.m_sessionToken && m_expiration == other.m_expiration;
  }
  bool operator!=(const ZYLCredentials& other) const { return !(*this == other); }

 private:
  std::string m_accessKeyId;
  std::string m_secretKey;
  std::string m_sessionToken;
  Utils::DateTime m_expiration;
};

}  // namespace Auth
}  // namespace Zyl
