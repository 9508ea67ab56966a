#include "core/auth/ProfileConfigFileZYLCredentialsProvider.h"

#include "core/platform/FileSystem.h"
#include "core/utils/logging/ZylLogging.h"

namespace Zyl {
namespace Auth {

namespace {
const char* const LOG_TAG = "ProfileConfigFileZYLCredentialsProvider";
const char* const DEFAULT_PROFILE_ENV_VAR = "ZYL_DEFAULT_PROFILE";
const char* const PROFILE_ENV_VAR = "ZYL_PROFILE";
const char* const CONFIG_FILE_ENV_VAR = "ZYL_CONFIG_FILE";
const char* const CREDENTIALS_FILE_ENV_VAR = "ZYL_SHARED_CREDENTIALS_FILE";
const char* const DEFAULT_PROFILE = "default";
const char* const PROFILE_DIRECTORY = ".zyl";
const char* const DEFAULT_CONFIG_FILE = "config";
const char* const DEFAULT_CREDENTIALS_FILE = "credentials";

// The variable's value, else <home>.zyl/<file>.
std::string ProfileFilename(const char* envVar, const char* fileName) {
  std::string path = Environment::GetEnv(envVar);
  if (!path.empty()) return path;
  return FileSystem::GetHomeDirectory() + PROFILE_DIRECTORY + FileSystem::PATH_DELIM + fileName;
}
}  // namespace

std::string GetConfigProfileName() {
  std::string profile = Environment::GetEnv(DEFAULT_PROFILE_ENV_VAR);
  if (!profile.empty()) return profile;
  profile = Environment::GetEnv(PROFILE_ENV_VAR);
  return profile.empty() ? std::string(DEFAULT_PROFILE) : profile;
}

std::string GetConfigProfileFilename() { return ProfileFilename(CONFIG_FILE_ENV_VAR, DEFAULT_CONFIG_FILE); }

std::string ProfileConfigFileZYLCredentialsProvider::GetCredentialsProfileFilename() {
  return ProfileFilename(CREDENTIALS_FILE_ENV_VAR, DEFAULT_CREDENTIALS_FILE);
}

std::string ProfileConfigFileZYLCredentialsProvider::GetProfileDirectory() {
  const std::string credentialsFileName = GetCredentialsProfileFilename();
  const std::string::size_type lastSeparator = credentialsFileName.rfind(FileSystem::PATH_DELIM);
  return lastSeparator == std::string::npos ? std::string() : credentialsFileName.substr(0, lastSeparator);
}

ProfileConfigFileZYLCredentialsProvider::ProfileConfigFileZYLCredentialsProvider(long refreshRateMs)
    : ProfileConfigFileZYLCredentialsProvider(GetConfigProfileName().c_str(), refreshRateMs) {}

ProfileConfigFileZYLCredentialsProvider::ProfileConfigFileZYLCredentialsProvider(const char* profile,
                                                                                 long refreshRateMs)
    : m_profileToUse(profile != nullptr ? profile : ""),
      m_credentialsFileLoader(GetCredentialsProfileFilename()),
      m_loadFrequencyMs(refreshRateMs) {
  ZYL_LOGSTREAM_INFO(LOG_TAG, "Setting provider to read credentials from "
                                  << GetCredentialsProfileFilename() << " for credentials file"
                                  << " and " << GetConfigProfileFilename() << " for the config file "
                                  << ", for use with profile " << m_profileToUse);
}

ZYLCredentials ProfileConfigFileZYLCredentialsProvider::GetZYLCredentials() {
  RefreshIfExpired();
  Utils::Threading::ReaderLockGuard guard(m_reloadLock);
  const Config::ProfileMap& profiles = m_credentialsFileLoader.GetProfiles();
  auto found = profiles.find(m_profileToUse);
  return found != profiles.end() ? found->second.GetCredentials() : ZYLCredentials();
}

void ProfileConfigFileZYLCredentialsProvider::Reload() {
  m_credentialsFileLoader.Load();
  ZYLCredentialsProvider::Reload();
}

void ProfileConfigFileZYLCredentialsProvider::RefreshIfExpired() {
  RefreshIfNeeded([this] { return IsTimeToRefresh(m_loadFrequencyMs); });
}

}  // namespace Auth
}  // namespace Zyl
