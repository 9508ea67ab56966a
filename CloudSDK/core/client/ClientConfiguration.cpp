#include "core/client/ClientConfiguration.h"

#include "core/Version.h"
#include "core/auth/ProfileConfigFileZYLCredentialsProvider.h"
#include "core/client/RetryStrategy.h"
#include "core/config/ConfigAndCredentialsCacheManager.h"
#include "core/internal/ZYLHttpResourceClient.h"
#include "core/platform/FileSystem.h"
#include "core/utils/StringUtils.h"
#include "core/utils/logging/ZylLogging.h"
#include "core/utils/ratelimiter/RateLimiterInterface.h"
#include "core/utils/threading/Executor.h"

namespace Zyl {
namespace Client {

namespace {

const char LOG_TAG[] = "ClientConfiguration";
const char FALLBACK_REGION[] = "us-east-1";

// The environment variable, else the key of the active config profile.
std::string EnvOrConfig(const char* variable, const char* key) {
  std::string value = Environment::GetEnv(variable);
  if (value.empty()) value = Config::GetCachedConfigValue(key);
  return value;
}

int32_t ResolveMaxAttempts() {
  const std::string text = EnvOrConfig("ZYL_MAX_ATTEMPTS", "max_attempts");
  if (text == "0") return 0;
  const int32_t maxAttempts = Utils::StringUtils::ConvertToInt32(text.c_str());
  if (maxAttempts == 0) {
    ZYL_LOGSTREAM_WARN(LOG_TAG, "Retry Strategy will use the default max attempts.");
    return -1;
  }
  return maxAttempts;
}

std::shared_ptr<RetryStrategy> ResolveRetryStrategy() {
  const int32_t maxAttempts = ResolveMaxAttempts();
  if (EnvOrConfig("ZYL_RETRY_MODE", "retry_mode") == "standard") {
    return std::make_shared<StandardRetryStrategy>(maxAttempts < 0 ? 3 : maxAttempts);
  }
  return std::make_shared<DefaultRetryStrategy>(10, 25);
}

std::string ResolveRegion() {
  std::string region = Environment::GetEnv("ZYL_DEFAULT_REGION");
  if (!region.empty()) return region;
  region = Environment::GetEnv("ZYL_REGION");
  if (!region.empty()) return region;
  region = Config::GetCachedConfigValue("region");
  if (!region.empty()) return region;

  std::shared_ptr<Internal::NodexMetadataClient> metadata = Internal::GetNodexMetadataClient();
  const std::string disabled = Environment::GetEnv("ZYL_NODEX_METADATA_DISABLED");
  if (!Utils::StringUtils::CaselessCompare(disabled.c_str(), "true") && metadata != nullptr) {
    region = metadata->GetCurrentRegion();
    if (!region.empty()) return region;
  }

  const std::string endpoint = Environment::GetEnv("ZYL_NODEX_METADATA_SERVICE_ENDPOINT");
  if (!endpoint.empty() && metadata != nullptr) metadata->SetEndpoint(endpoint);
  return FALLBACK_REGION;
}

}  // namespace

ClientConfiguration::ClientConfiguration()
    : executor(std::make_shared<Utils::Threading::DefaultExecutor>()), profileName(Auth::GetConfigProfileName()) {
  ZYL_LOGSTREAM_DEBUG(LOG_TAG, "ClientConfiguration will use SDK Auto Resolved profile: ["
                                   << profileName << "] if not specified by users.");
  retryStrategy = ResolveRetryStrategy();
  region = ResolveRegion();
}

ClientConfiguration::ClientConfiguration(const char* profile) : ClientConfiguration() {
  if (profile != nullptr && Config::HasCachedConfigProfile(profile)) {
    profileName = profile;
    ZYL_LOGSTREAM_DEBUG(LOG_TAG, "Use user specified profile: [" << profileName << "] for ClientConfiguration.");
    const Config::Profile applied = Config::GetCachedConfigProfile(profileName);
    if (!applied.GetRegion().empty()) region = applied.GetRegion();
    return;
  }
  ZYL_LOGSTREAM_WARN(LOG_TAG, "User specified profile: [" << (profile != nullptr ? profile : "")
                                                           << "] is not found, will use the SDK resolved one.");
}

std::string ComputeUserAgentString() {
  return std::string("zyl-sdk-cpp/") + Version::GetVersionString() + " " + OSVersionInfo::ComputeOSVersionString() +
         " " + Version::GetCompilerVersionString();
}

}  // namespace Client

namespace Region {

namespace {
const std::string FIPS_PREFIX = "fips-";
const std::string FIPS_SUFFIX = "-fips";

bool StartsWithFips(const std::string& region) { return region.compare(0, FIPS_PREFIX.size(), FIPS_PREFIX) == 0; }
bool EndsWithFips(const std::string& region) {
  return region.size() >= FIPS_SUFFIX.size() &&
         region.compare(region.size() - FIPS_SUFFIX.size(), FIPS_SUFFIX.size(), FIPS_SUFFIX) == 0;
}
}  // namespace

std::string ComputeSignerRegion(const std::string& region) {
  if (region == "zyl-global" || region == "fips-zyl-global" || region == "vesk-external-1") return "us-east-1";
  if (StartsWithFips(region)) return region.substr(FIPS_PREFIX.size());
  if (EndsWithFips(region)) return region.substr(0, region.size() - FIPS_SUFFIX.size());
  return region;
}

bool IsFipsRegion(const std::string& region) { return StartsWithFips(region) || EndsWithFips(region); }

}  // namespace Region
}  // namespace Zyl
