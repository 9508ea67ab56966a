#include "core/config/ConfigAndCredentialsCacheManager.h"

#include "core/auth/ProfileConfigFileZYLCredentialsProvider.h"
#include "core/memory/ZylMemory.h"

namespace Zyl {
namespace Config {

namespace {
const char* const CONFIG_CREDENTIALS_CACHE_MANAGER_TAG = "ConfigAndCredentialsCacheManager";

// Set and cleared only by Init and Cleanup, which never run beside a lookup.
ConfigAndCredentialsCacheManager* s_configManager = nullptr;

using ReadLock = Utils::Threading::ReaderLockGuard;
using WriteLock = Utils::Threading::WriterLockGuard;

const Profile* FindProfile(const ProfileMap& profiles, const std::string& name) {
  auto found = profiles.find(name);
  return found == profiles.end() ? nullptr : &found->second;
}
}  // namespace

ConfigAndCredentialsCacheManager::ConfigAndCredentialsCacheManager()
    : m_credentialsFileLoader(Auth::ProfileConfigFileZYLCredentialsProvider::GetCredentialsProfileFilename()),
      m_configFileLoader(Auth::GetConfigProfileFilename(), true) {
  ReloadCredentialsFile();
  ReloadConfigFile();
}

void ConfigAndCredentialsCacheManager::ReloadConfigFile() {
  WriteLock guard(m_configLock);
  m_configFileLoader.SetFileName(Auth::GetConfigProfileFilename());
  m_configFileLoader.Load();
}

void ConfigAndCredentialsCacheManager::ReloadCredentialsFile() {
  WriteLock guard(m_credentialsLock);
  m_credentialsFileLoader.SetFileName(Auth::ProfileConfigFileZYLCredentialsProvider::GetCredentialsProfileFilename());
  m_credentialsFileLoader.Load();
}

bool ConfigAndCredentialsCacheManager::HasConfigProfile(const std::string& profileName) const {
  ReadLock guard(m_configLock);
  return FindProfile(m_configFileLoader.GetProfiles(), profileName) != nullptr;
}

bool ConfigAndCredentialsCacheManager::HasCredentialsProfile(const std::string& profileName) const {
  ReadLock guard(m_credentialsLock);
  return FindProfile(m_credentialsFileLoader.GetProfiles(), profileName) != nullptr;
}

Profile ConfigAndCredentialsCacheManager::GetConfigProfile(const std::string& profileName) const {
  ReadLock guard(m_configLock);
  const Profile* profile = FindProfile(m_configFileLoader.GetProfiles(), profileName);
  return profile != nullptr ? *profile : Profile();
}

Profile ConfigAndCredentialsCacheManager::GetCredentialsProfile(const std::string& profileName) const {
  ReadLock guard(m_credentialsLock);
  const Profile* profile = FindProfile(m_credentialsFileLoader.GetProfiles(), profileName);
  return profile != nullptr ? *profile : Profile();
}

ProfileMap ConfigAndCredentialsCacheManager::GetConfigProfiles() const {
  ReadLock guard(m_configLock);
  return m_configFileLoader.GetProfiles();
}

ProfileMap ConfigAndCredentialsCacheManager::GetCredentialsProfiles() const {
  ReadLock guard(m_credentialsLock);
  return m_credentialsFileLoader.GetProfiles();
}

std::string ConfigAndCredentialsCacheManager::GetConfig(const std::string& profileName,
                                                        const std::string& key) const {
  ReadLock guard(m_configLock);
  const Profile* profile = FindProfile(m_configFileLoader.GetProfiles(), profileName);
  return profile != nullptr ? profile->GetValue(key) : std::string();
}

Auth::ZYLCredentials ConfigAndCredentialsCacheManager::GetCredentials(const std::string& profileName) const {
  ReadLock guard(m_credentialsLock);
  const Profile* profile = FindProfile(m_credentialsFileLoader.GetProfiles(), profileName);
  return profile != nullptr ? profile->GetCredentials() : Auth::ZYLCredentials();
}

void InitConfigAndCredentialsCacheManager() {
  if (s_configManager != nullptr) return;
  s_configManager = NewObject<ConfigAndCredentialsCacheManager>(CONFIG_CREDENTIALS_CACHE_MANAGER_TAG);
}

void CleanupConfigAndCredentialsCacheManager() {
  if (s_configManager == nullptr) return;
  ConfigAndCredentialsCacheManager* manager = s_configManager;
  s_configManager = nullptr;
  Delete(manager);
}

// Outside start-up and shut-down there is no instance: a lookup then answers
// as for an absent profile and a reload does nothing, rather than following a
// null pointer from a call that came too early or too late.
void ReloadCachedConfigFile() {
  if (s_configManager != nullptr) s_configManager->ReloadConfigFile();
}

void ReloadCachedCredentialsFile() {
  if (s_configManager != nullptr) s_configManager->ReloadCredentialsFile();
}

bool HasCachedConfigProfile(const std::string& profileName) {
  return s_configManager != nullptr && s_configManager->HasConfigProfile(profileName);
}

bool HasCachedCredentialsProfile(const std::string& profileName) {
  return s_configManager != nullptr && s_configManager->HasCredentialsProfile(profileName);
}

Profile GetCachedConfigProfile(const std::string& profileName) {
  return s_configManager != nullptr ? s_configManager->GetConfigProfile(profileName) : Profile();
}

Profile GetCachedCredentialsProfile(const std::string& profileName) {
  return s_configManager != nullptr ? s_configManager->GetCredentialsProfile(profileName) : Profile();
}

ProfileMap GetCachedConfigProfiles() {
  return s_configManager != nullptr ? s_configManager->GetConfigProfiles() : ProfileMap();
}

ProfileMap GetCachedCredentialsProfiles() {
  return s_configManager != nullptr ? s_configManager->GetCredentialsProfiles() : ProfileMap();
}

std::string GetCachedConfigValue(const std::string& profileName, const std::string& key) {
  return s_configManager != nullptr ? s_configManager->GetConfig(profileName, key) : std::string();
}

std::string GetCachedConfigValue(const std::string& key) {
  return s_configManager != nullptr ? s_configManager->GetConfig(Auth::GetConfigProfileName(), key)
                                    : std::string();
}

Auth::ZYLCredentials GetCachedCredentials(const std::string& profileName) {
  return s_configManager != nullptr ? s_configManager->GetCredentials(profileName) : Auth::ZYLCredentials();
}

}  // namespace Config
}  // namespace Zyl
