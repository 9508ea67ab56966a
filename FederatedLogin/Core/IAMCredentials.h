// IAMCredentials: platform credentials together with what a login may learn
// about the database user: its name, its groups and the force-lowercase and
// auto-create flags. A plain value; derived results override the user.
#pragma once

#include <string>

#include "core/auth/ZYLCredentials.h"

namespace Talvik {
namespace DriverIamSupport {

class IAMCredentials {
public:
    // Never-expiring platform credentials; no user or groups, both flags off.
    IAMCredentials(const std::string& in_accessId, const std::string& in_secretKey,
                   const std::string& in_sessionToken);
    explicit IAMCredentials(const Zyl::Auth::ZYLCredentials& in_credentials);
    IAMCredentials(const IAMCredentials&) = default;
    IAMCredentials& operator=(const IAMCredentials&) = default;

    virtual Zyl::Auth::ZYLCredentials GetZYLCredentials() const;
    virtual void SetZYLCredentials(const Zyl::Auth::ZYLCredentials& in_credentials);
    virtual std::string GetAccessId() const;
    virtual void SetAccessId(const std::string& in_accessId);
    virtual std::string GetSecretKey() const;
    virtual void SetSecretKey(const std::string& in_secretKey);
    virtual std::string GetSessionToken() const;
    virtual void SetSessionToken(const std::string& in_sessionToken);
    virtual std::string GetDbUser() const;
    virtual void SetDbUser(const std::string& in_dbUser);
    virtual std::string GetDbGroups() const;
    virtual void SetDbGroups(const std::string& in_dbGroups);
    virtual bool GetForceLowercase() const;
    virtual void SetForceLowercase(bool in_forceLowercase);
    virtual bool GetAutoCreate() const;
    virtual void SetAutoCreate(bool in_autoCreate);

    virtual ~IAMCredentials();

private:
    Zyl::Auth::ZYLCredentials m_platformCredentials;
    std::string m_dbUser;
    std::string m_dbGroups;
    bool m_forceLowercase;
    bool m_autoCreate;
};

}  // namespace DriverIamSupport
}  // namespace Talvik
