// Profile files: the profile record of one section, the line parser, the
// loader base and the loader that reads and rewrites one file.
#pragma once

#include <iosfwd>
#include <map>
#include <string>

#include "core/auth/ZYLCredentials.h"
#include "core/utils/DateTime.h"

namespace Zyl {
namespace Config {

class Profile {
 public:
  const std::string& GetName() const { return m_name; }
  void SetName(const std::string& value) { m_name = value; }
  const std::string& GetRegion() const { return m_region; }
  void SetRegion(const std::string& value) { m_region = value; }
  const Auth::ZYLCredentials& GetCredentials() const { return m_credentials; }
  void SetCredentials(const Auth::ZYLCredentials& value) { m_credentials = value; }
  const std::string& GetRoleQrn() const { return m_roleQrn; }
  void SetRoleQrn(const std::string& value) { m_roleQrn = value; }
  const std::string& GetExternalId() const { return m_externalId; }
  void SetExternalId(const std::string& value) { m_externalId = value; }
  const std::string& GetSourceProfile() const { return m_sourceProfile; }
  void SetSourceProfile(const std::string& value) { m_sourceProfile = value; }
  const std::string& GetCredentialProcess() const { return m_credentialProcess; }
  void SetCredentialProcess(const std::string& value) { m_credentialProcess = value; }
  const std::string& GetSsoStartUrl() const { return m_ssoStartUrl; }
  void SetSsoStartUrl(const std::string& value) { m_ssoStartUrl = value; }
  const std::string& GetSsoRegion() const { return m_ssoRegion; }
  void SetSsoRegion(const std::string& value) { m_ssoRegion = value; }
  const std::string& GetSsoAccountId() const { return m_ssoAccountId; }
  void SetSsoAccountId(const std::string& value) { m_ssoAccountId = value; }
  const std::string& GetSsoRoleName() const { return m_ssoRoleName; }
  void SetSsoRoleName(const std::string& value) { m_ssoRoleName = value; }
  const std::map<std::string, std::string>& GetAllKeyValPairs() const { return m_allKeyValPairs; }
  void SetAllKeyValPairs(const std::map<std::string, std::string>& map) { m_allKeyValPairs = map; }
  // Empty when the key is absent.
  std::string GetValue(const std::string& key) const {
    auto found = m_allKeyValPairs.find(key);
    return found == m_allKeyValPairs.end() ? std::string() : found->second;
  }

 private:
  std::string m_name;
  std::string m_region;
  Auth::ZYLCredentials m_credentials;
  std::string m_roleQrn;
  std::string m_externalId;
  std::string m_sourceProfile;
  std::string m_credentialProcess;
  std::string m_ssoStartUrl;
  std::string m_ssoRegion;
  std::string m_ssoAccountId;
  std::string m_ssoRoleName;
  std::map<std::string, std::string> m_allKeyValPairs;
};

using ProfileMap = std::map<std::string, Profile>;

// Reads one stream of the profile-file format; one parser per stream.
class ConfigFileProfileFSM {
 public:
  enum class State { AwaitingSection, SectionHeaderRead, KeyRead };

  const ProfileMap& GetProfiles() const { return m_foundProfiles; }
  void ParseStream(std::istream& stream);

 private:
  // Stores the section being read, then opens the one the header names when
  // both bracket positions are given (npos for none).
  void FlushProfileAndReset(const std::string& line, std::string::size_type openPos,
                            std::string::size_type closePos);

  State m_parserState = State::AwaitingSection;
  std::string m_currentWorkingProfile;
  std::map<std::string, std::string> m_currentKeyValues;
  ProfileMap m_foundProfiles;
};

class ZYLProfileConfigLoader {
 public:
  virtual ~ZYLProfileConfigLoader() = default;

  bool Load();
  bool PersistProfiles(const ProfileMap& profiles);
  const ProfileMap& GetProfiles() const { return m_profiles; }
  const Utils::DateTime& LastLoadTime() const { return m_lastLoadTime; }

 protected:
  virtual bool LoadInternal() = 0;
  virtual bool PersistInternal(const ProfileMap&) { return false; }

  ProfileMap m_profiles;
  Utils::DateTime m_lastLoadTime;
};

class ZYLConfigFileProfileConfigLoader : public ZYLProfileConfigLoader {
 public:
  // useProfilePrefix: write "[profile name]" headers (the config file).
  ZYLConfigFileProfileConfigLoader(const std::string& fileName, bool useProfilePrefix = false);

  const std::string& GetFileName() const { return m_fileName; }
  void SetFileName(const std::string& fileName) { m_fileName = fileName; }

 protected:
  bool LoadInternal() override;
  // A file it creates gets mode 0600; an existing file keeps its mode.
  bool PersistInternal(const ProfileMap& profiles) override;

 private:
  std::string m_fileName;
  bool m_useProfilePrefix;
};

}  // namespace Config
}  // namespace Zyl
