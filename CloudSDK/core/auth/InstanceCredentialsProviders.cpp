#include "core/auth/InstanceCredentialsProviders.h"

#include "core/internal/HostTable.h"
#include "core/internal/ZYLHttpResourceClient.h"
#include "core/json/JsonSerializer.h"
#include "core/utils/logging/ZylLogging.h"

namespace Zyl {
namespace Config {

namespace {
const char LOADER_LOG_TAG[] = "Zyl::Config::NodexInstanceProfileConfigLoader";
}  // namespace

const char* const NodexInstanceProfileConfigLoader::INSTANCE_PROFILE_KEY = "InstanceProfile";

NodexInstanceProfileConfigLoader::NodexInstanceProfileConfigLoader(
    const std::shared_ptr<Internal::NodexMetadataClient>& client) {
  if (client != nullptr) {
    m_metadataClient = client;
    return;
  }
  Internal::InitNodexMetadataClient();
  m_metadataClient = Internal::GetNodexMetadataClient();
}

bool NodexInstanceProfileConfigLoader::ParseDocument(const std::string& document, Auth::ZYLCredentials* credentials) {
  const Utils::Json::JsonValue json(document);
  if (!json.WasParseSuccessful()) return false;
  const Utils::Json::JsonView view = json.View();
  // The document's expiry is not read: the credentials stay until the next load.
  *credentials = Auth::ZYLCredentials(view.GetString("AccessKeyId"), view.GetString("SecretAccessKey"),
                                      view.GetString("Token"));
  return true;
}

bool NodexInstanceProfileConfigLoader::LoadInternal() {
  if (m_metadataClient == nullptr) return false;
  const std::string document = m_metadataClient->GetDefaultCredentialsSecurely();
  if (document.empty()) return false;
  Auth::ZYLCredentials credentials;
  if (!ParseDocument(document, &credentials)) {
    ZYL_LOGSTREAM_ERROR(LOADER_LOG_TAG, "Failed to parse output from NodexMetadataService.");
    return false;
  }
  ZYL_LOGSTREAM_INFO(LOADER_LOG_TAG, "Successfully pulled credentials from metadata service with access key "
                                         << credentials.GetZYLAccessKeyId());
  const std::string region = m_metadataClient->GetCurrentRegion();

  Profile profile;
  profile.SetName(INSTANCE_PROFILE_KEY);
  profile.SetCredentials(credentials);
  profile.SetRegion(region);
  m_profiles[INSTANCE_PROFILE_KEY] = profile;
  return true;
}

}  // namespace Config

namespace Auth {

namespace {
const char INSTANCE_LOG_TAG[] = "InstanceProfileCredentialsProvider";
const char TASK_ROLE_LOG_TAG[] = "TaskRoleCredentialsProvider";
const int64_t EXPIRATION_GRACE_MS = 5000;
}  // namespace

InstanceProfileCredentialsProvider::InstanceProfileCredentialsProvider(long refreshRateMs)
    : m_instanceConfigLoader(std::make_shared<Config::NodexInstanceProfileConfigLoader>()),
      m_loadFrequencyMs(refreshRateMs) {
  ZYL_LOGSTREAM_INFO(INSTANCE_LOG_TAG,
                     "Creating Instance with default NodexMetadataClient and refresh rate " << refreshRateMs);
}

InstanceProfileCredentialsProvider::InstanceProfileCredentialsProvider(
    const std::shared_ptr<Config::NodexInstanceProfileConfigLoader>& loader, long refreshRateMs)
    : m_instanceConfigLoader(loader), m_loadFrequencyMs(refreshRateMs) {
  ZYL_LOGSTREAM_INFO(INSTANCE_LOG_TAG,
                     "Creating Instance with injected NodexMetadataClient and refresh rate " << refreshRateMs);
}

ZYLCredentials InstanceProfileCredentialsProvider::GetZYLCredentials() {
  ZYL_LOGSTREAM_DEBUG(INSTANCE_LOG_TAG, "Checking if latest credential pull has expired.");
  RefreshIfNeeded([this] { return IsTimeToRefresh(m_loadFrequencyMs); });
  Utils::Threading::ReaderLockGuard guard(m_reloadLock);
  if (m_instanceConfigLoader == nullptr) return ZYLCredentials();
  const Config::ProfileMap& profiles = m_instanceConfigLoader->GetProfiles();
  auto found = profiles.find(Config::NodexInstanceProfileConfigLoader::INSTANCE_PROFILE_KEY);
  return found != profiles.end() ? found->second.GetCredentials() : ZYLCredentials();
}

void InstanceProfileCredentialsProvider::Reload() {
  ZYL_LOGSTREAM_INFO(INSTANCE_LOG_TAG, "Credentials have expired attempting to repull from Nodex Metadata Service.");
  if (m_instanceConfigLoader != nullptr) m_instanceConfigLoader->Load();
  ZYLCredentialsProvider::Reload();
}

TaskRoleCredentialsProvider::TaskRoleCredentialsProvider(const char* resourcePath, long refreshRateMs)
    : m_kontelCredentialsClient(std::make_shared<Internal::KontelCredentialsClient>(
          resourcePath != nullptr ? resourcePath : "", Internal::GetHostTable().containerEndpoint.c_str(), "")),
      m_loadFrequencyMs(refreshRateMs) {
  ZYL_LOGSTREAM_INFO(TASK_ROLE_LOG_TAG,
                     "Creating TaskRole with default KontelCredentialsClient and refresh rate " << refreshRateMs);
}

TaskRoleCredentialsProvider::TaskRoleCredentialsProvider(const char* endpoint, const char* token, long refreshRateMs)
    : m_kontelCredentialsClient(std::make_shared<Internal::KontelCredentialsClient>(
          "", endpoint != nullptr ? endpoint : "", token != nullptr ? token : "")),
      m_loadFrequencyMs(refreshRateMs) {
  ZYL_LOGSTREAM_INFO(TASK_ROLE_LOG_TAG,
                     "Creating TaskRole with default KontelCredentialsClient and refresh rate " << refreshRateMs);
}

TaskRoleCredentialsProvider::TaskRoleCredentialsProvider(
    const std::shared_ptr<Internal::KontelCredentialsClient>& client, long refreshRateMs)
    : m_kontelCredentialsClient(client), m_loadFrequencyMs(refreshRateMs) {
  ZYL_LOGSTREAM_INFO(TASK_ROLE_LOG_TAG,
                     "Creating TaskRole with default KontelCredentialsClient and refresh rate " << refreshRateMs);
}

bool TaskRoleCredentialsProvider::ExpiresSoon(const Utils::DateTime& expiration, const Utils::DateTime& now) {
  return (expiration - now).count() < EXPIRATION_GRACE_MS;
}

bool TaskRoleCredentialsProvider::ShouldRefresh() {
  return m_credentials.IsEmpty() || IsTimeToRefresh(m_loadFrequencyMs) ||
         ExpiresSoon(m_credentials.GetExpiration(), Utils::DateTime::Now());
}

ZYLCredentials TaskRoleCredentialsProvider::GetZYLCredentials() {
  ZYL_LOGSTREAM_DEBUG(TASK_ROLE_LOG_TAG, "Checking if latest credential pull has expired.");
  RefreshIfNeeded([this] { return ShouldRefresh(); });
  Utils::Threading::ReaderLockGuard guard(m_reloadLock);
  return m_credentials;
}

void TaskRoleCredentialsProvider::Reload() {
  ZYL_LOGSTREAM_INFO(TASK_ROLE_LOG_TAG,
                     "Credentials have expired or will expire, attempting to repull from Kontel IAM Service.");
  if (m_kontelCredentialsClient == nullptr) return;
  const std::string document = m_kontelCredentialsClient->GetKontelCredentials();
  if (document.empty()) return;
  ZYLCredentials credentials;
  if (!ParseDocument(document, &credentials)) {
    ZYL_LOGSTREAM_ERROR(TASK_ROLE_LOG_TAG, "Failed to parse output from KontelCredentialService.");
    return;
  }
  ZYL_LOGSTREAM_DEBUG(TASK_ROLE_LOG_TAG, "Successfully pulled credentials from metadata service with access key "
                                             << credentials.GetZYLAccessKeyId());
  m_credentials = credentials;
  ZYLCredentialsProvider::Reload();
}

bool TaskRoleCredentialsProvider::ParseDocument(const std::string& document, ZYLCredentials* credentials) {
  const Utils::Json::JsonValue json(document);
  if (!json.WasParseSuccessful()) return false;
  const Utils::Json::JsonView view = json.View();
  *credentials = ZYLCredentials(view.GetString("AccessKeyId"), view.GetString("SecretAccessKey"),
                                view.GetString("Token"));
  // Missing or unparsable: the epoch, which counts as expiring.
  credentials->SetExpiration(Utils::DateTime(view.GetString("Expiration"), Utils::DateFormat::ISO_8601));
  return true;
}

}  // namespace Auth
}  // namespace Zyl
