// PGOCredentials: the result of one federated login: the temporary database
// user and password, their expiry and the endpoint the login looked up. As an
// IAMCredentials it lets providers write the user, groups and flags they learn;
// the user goes to this class's own field through the overrides.
#pragma once

#include <cstdint>
#include <string>

#include "IAMCredentials.h"
#include "PGOSettings.h"

namespace Talvik {
namespace PostgreSQLODBC {

class PGOCredentials : public DriverIamSupport::IAMCredentials {
public:
    // Never-expiring platform credentials; no user, password, expiry or endpoint.
    PGOCredentials(const std::string& in_accessId, const std::string& in_secretKey,
                   const std::string& in_sessionToken);
    // In_expirationTime in milliseconds since the epoch.
    PGOCredentials(const std::string& in_dbUser, const std::string& in_dbPassword, int64_t in_expirationTime);
    explicit PGOCredentials(const Zyl::Auth::ZYLCredentials& in_credentials);
    PGOCredentials(const PGOCredentials&) = default;
    PGOCredentials& operator=(const PGOCredentials&) = default;
    ~PGOCredentials() override;

    std::string GetDbUser() const override { return m_dbUser; }
    void SetDbUser(const std::string& in_dbUser) override { m_dbUser = in_dbUser; }
    std::string GetDbPassword() const { return m_dbPassword; }
    void SetDbPassword(const std::string& in_dbPassword) { m_dbPassword = in_dbPassword; }
    // Milliseconds since the epoch; 0 when none was given.
    int64_t GetExpirationTime() const { return m_expirationTime; }
    void SetExpirationTime(int64_t in_expirationTime) { m_expirationTime = in_expirationTime; }
    // Empty: keep the configured server.
    std::string GetHost() const { return m_host; }
    void SetHost(const std::string& in_host) { m_host = in_host; }
    // 0: keep the configured port.
    uint16_t GetPort() const { return m_port; }
    void SetPort(uint16_t in_port) { m_port = in_port; }
    // A default record that travels with the copies.
    const PGOSettings& GetSettings() const { return m_settings; }

private:
    PGOSettings m_settings;
    std::string m_dbUser;
    std::string m_dbPassword;
    int64_t m_expirationTime;
    std::string m_host;
    uint16_t m_port;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
