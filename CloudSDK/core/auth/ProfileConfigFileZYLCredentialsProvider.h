// Which profile and profile files are meant, and the provider that takes
// credentials from a profile of the credentials file.
#pragma once

#include <string>

#include "core/auth/ZYLCredentialsProvider.h"
#include "core/config/ZYLProfileConfigLoader.h"

namespace Zyl {
namespace Auth {

// "ZYL_DEFAULT_PROFILE", else "ZYL_PROFILE", else "default".
std::string GetConfigProfileName();
// "ZYL_CONFIG_FILE", else <home>.zyl/config.
std::string GetConfigProfileFilename();

class ProfileConfigFileZYLCredentialsProvider : public ZYLCredentialsProvider {
 public:
  // The profile of GetConfigProfileName.
  explicit ProfileConfigFileZYLCredentialsProvider(long refreshRateMs = REFRESH_THRESHOLD);
  ProfileConfigFileZYLCredentialsProvider(const char* profile, long refreshRateMs = REFRESH_THRESHOLD);

  // Rereads the file when more than the load frequency has passed.
  ZYLCredentials GetZYLCredentials() override;
  // Rereads the credentials file, then stamps the reload time.
  void Reload() override;

  // "ZYL_SHARED_CREDENTIALS_FILE", else <home>.zyl/credentials.
  static std::string GetCredentialsProfileFilename();
  // The credentials path up to its last '/'; empty without one.
  static std::string GetProfileDirectory();

  static constexpr long REFRESH_THRESHOLD = 5 * 60 * 1000;

 private:
  void RefreshIfExpired();

  std::string m_profileToUse;
  Config::ZYLConfigFileProfileConfigLoader m_credentialsFileLoader;
  long m_loadFrequencyMs;
};

}  // namespace Auth
}  // namespace Zyl
