// One parsed copy of the credentials file and of the config file for the
// whole process, each under its own reader/writer lock. The free functions
// reach the instance made by InitConfigAndCredentialsCacheManager; before it
// and after CleanupConfigAndCredentialsCacheManager they answer as for a
// missing file.
#pragma once

#include <string>

#include "core/config/ZYLProfileConfigLoader.h"
#include "core/utils/threading/ReaderWriterLock.h"

namespace Zyl {
namespace Config {

class ConfigAndCredentialsCacheManager {
 public:
  // Reads both files.
  ConfigAndCredentialsCacheManager();
  ConfigAndCredentialsCacheManager(const ConfigAndCredentialsCacheManager&) = delete;
  ConfigAndCredentialsCacheManager& operator=(const ConfigAndCredentialsCacheManager&) = delete;

  // Resolve the path from the environment again and reread the file.
  void ReloadConfigFile();
  void ReloadCredentialsFile();

  bool HasConfigProfile(const std::string& profileName) const;
  bool HasCredentialsProfile(const std::string& profileName) const;
  // An empty profile when absent.
  Profile GetConfigProfile(const std::string& profileName) const;
  Profile GetCredentialsProfile(const std::string& profileName) const;
  ProfileMap GetConfigProfiles() const;
  ProfileMap GetCredentialsProfiles() const;
  // Empty when the profile or the key is absent.
  std::string GetConfig(const std::string& profileName, const std::string& key) const;
  Auth::ZYLCredentials GetCredentials(const std::string& profileName) const;

 private:
  mutable Utils::Threading::ReaderWriterLock m_credentialsLock;
  ZYLConfigFileProfileConfigLoader m_credentialsFileLoader;
  mutable Utils::Threading::ReaderWriterLock m_configLock;
  ZYLConfigFileProfileConfigLoader m_configFileLoader;
};

void InitConfigAndCredentialsCacheManager();
void CleanupConfigAndCredentialsCacheManager();
void ReloadCachedConfigFile();
void ReloadCachedCredentialsFile();
bool HasCachedConfigProfile(const std::string& profileName);
bool HasCachedCredentialsProfile(const std::string& profileName);
Profile GetCachedConfigProfile(const std::string& profileName);
Profile GetCachedCredentialsProfile(const std::string& profileName);
ProfileMap GetCachedConfigProfiles();
ProfileMap GetCachedCredentialsProfiles();
std::string GetCachedConfigValue(const std::string& profileName, const std::string& key);
// For the profile of Auth::GetConfigProfileName at the time of the call.
std::string GetCachedConfigValue(const std::string& key);
Auth::ZYLCredentials GetCachedCredentials(const std::string& profileName);

}  // namespace Config
}  // namespace Zyl
