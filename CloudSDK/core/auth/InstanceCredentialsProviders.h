// Credentials of the machine the program runs on: the instance role through
// the instance metadata service, and the container's task role through the
// container credentials endpoint.
#pragma once

#include <memory>
#include <string>

#include "core/auth/ZYLCredentialsProvider.h"
#include "core/config/ZYLProfileConfigLoader.h"

namespace Zyl {
namespace Internal {
class NodexMetadataClient;
class KontelCredentialsClient;
}  // namespace Internal

namespace Config {

// Holds the profile "InstanceProfile" with the credentials last fetched
// through the metadata client; it cannot persist.
class NodexInstanceProfileConfigLoader : public ZYLProfileConfigLoader {
 public:
  // Null: the process-wide metadata client, made when there is none.
  explicit NodexInstanceProfileConfigLoader(const std::shared_ptr<Internal::NodexMetadataClient>& client = nullptr);

  static const char* const INSTANCE_PROFILE_KEY;
  // The keys of a role credentials document; false when it is not JSON.
  static bool ParseDocument(const std::string& document, Auth::ZYLCredentials* credentials);

 protected:
  bool LoadInternal() override;

 private:
  std::shared_ptr<Internal::NodexMetadataClient> m_metadataClient;
};

}  // namespace Config

namespace Auth {

class InstanceProfileCredentialsProvider : public ZYLCredentialsProvider {
 public:
  explicit InstanceProfileCredentialsProvider(long refreshRateMs = REFRESH_THRESHOLD);
  InstanceProfileCredentialsProvider(const std::shared_ptr<Config::NodexInstanceProfileConfigLoader>& loader,
                                     long refreshRateMs = REFRESH_THRESHOLD);

  // Fetches at most once per load frequency, whatever the outcome.
  ZYLCredentials GetZYLCredentials() override;
  void Reload() override;

  static constexpr long REFRESH_THRESHOLD = 5 * 60 * 1000;

 private:
  std::shared_ptr<Config::NodexInstanceProfileConfigLoader> m_instanceConfigLoader;
  long m_loadFrequencyMs;
};

class TaskRoleCredentialsProvider : public ZYLCredentialsProvider {
 public:
  // A path on the platform's fixed container endpoint, without a token.
  explicit TaskRoleCredentialsProvider(const char* resourcePath, long refreshRateMs = REFRESH_THRESHOLD);
  // The full address of the credentials document and its token.
  TaskRoleCredentialsProvider(const char* endpoint, const char* token, long refreshRateMs = REFRESH_THRESHOLD);
  TaskRoleCredentialsProvider(const std::shared_ptr<Internal::KontelCredentialsClient>& client,
                              long refreshRateMs = REFRESH_THRESHOLD);

  // Fetches when empty, when the load frequency has passed or when the
  // credentials expire within 5000 ms; a failed fetch is retried next call.
  ZYLCredentials GetZYLCredentials() override;
  void Reload() override;

  // Less than 5000 ms from now to the expiration.
  static bool ExpiresSoon(const Utils::DateTime& expiration, const Utils::DateTime& now);
  // The keys and expiration of a task role document; false when it is not JSON.
  static bool ParseDocument(const std::string& document, ZYLCredentials* credentials);

  static constexpr long REFRESH_THRESHOLD = 5 * 60 * 1000;

 private:
  bool ShouldRefresh();

  std::shared_ptr<Internal::KontelCredentialsClient> m_kontelCredentialsClient;
  long m_loadFrequencyMs;
  ZYLCredentials m_credentials;
};

}  // namespace Auth
}  // namespace Zyl
