// The platform's profile files: IAMProfile is one named profile,
// IAMProfileConfigLoader keeps the profiles of one source, and
// IAMConfigFileProfileConfigLoader reads and writes one file of bracketed
// section headers and key=value lines.
#pragma once

#include <map>
#include <string>

#include "core/auth/ZYLCredentials.h"
#include "core/utils/DateTime.h"

namespace Talvik {
namespace DriverIamSupport {

struct IAMProfile {
    std::string m_name;
    std::string m_region;
    Zyl::Auth::ZYLCredentials m_credentials;  // never expire
    std::string m_roleQrn;
    std::string m_sourceProfile;
    std::map<std::string, std::string> m_keyValues;  // every accepted pair, keys lower-case
};

class IAMProfileConfigLoader {
public:
    using Profiles = std::map<std::string, IAMProfile>;

    virtual ~IAMProfileConfigLoader() = default;

    // Replaces the profiles with those of the source; true when any was read.
    bool Load() { return LoadInternal(); }
    // Writes the profiles; on success they become this loader's profiles.
    bool PersistProfiles(const Profiles& in_profiles);
    const Profiles& GetProfiles() const { return m_profiles; }
    const Zyl::Utils::DateTime& GetLastLoadTime() const { return m_lastLoadTime; }

protected:
    virtual bool LoadInternal() = 0;
    virtual bool PersistInternal(const Profiles&) { return false; }

    Profiles m_profiles;
    Zyl::Utils::DateTime m_lastLoadTime;
};

class IAMConfigFileProfileConfigLoader : public IAMProfileConfigLoader {
public:
    // in_useProfilePrefix only changes how headers are written ("[profile x]").
    IAMConfigFileProfileConfigLoader(const std::string& in_fileName, bool in_useProfilePrefix);

protected:
    bool LoadInternal() override;
    bool PersistInternal(const Profiles& in_profiles) override;

private:
    std::string m_fileName;
    bool m_useProfilePrefix;
};

}  // namespace DriverIamSupport
}  // namespace Talvik
