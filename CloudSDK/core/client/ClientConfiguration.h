// The settings every service client and HTTP client is built from. The
// default constructor resolves the retry strategy from the environment and
// the active config profile, and the region from the environment, the config
// profile and, last, the instance metadata service.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/http/HttpTypes.h"
#include "core/utils/Array.h"

namespace Zyl {
namespace Utils {
namespace Threading {
class Executor;
}  // namespace Threading
namespace RateLimits {
class RateLimiterInterface;
}  // namespace RateLimits
}  // namespace Utils

namespace Client {

class RetryStrategy;

enum class FollowRedirectsPolicy : int32_t { DEFAULT = 0, ALWAYS = 1, NEVER = 2 };
enum class HttpClientKind : int32_t { DEFAULT = 0 };

// A flag that may be left unset.
class OptionalFlag {
 public:
  bool HasValue() const { return m_set; }
  bool Value() const { return m_value; }
  void Set(bool value) {
    m_set = true;
    m_value = value;
  }

 private:
  bool m_set = false;
  bool m_value = false;
};

struct ClientConfiguration {
  ClientConfiguration();
  // The default resolution, then the region of the named config profile when
  // the config file has it. Null: nothing is applied.
  explicit ClientConfiguration(const char* profileName);

  // Empty: the client base computes its own.
  std::string userAgent;
  Http::Scheme scheme = Http::Scheme::HTTPS;
  std::string region;
  bool dualStack = false;
  uint32_t maxConnections = 25;
  // 0: no limit on the whole transfer.
  int32_t httpRequestTimeoutMs = 0;
  // How long a transfer may stay below lowSpeedLimit.
  int32_t requestTimeoutMs = 3000;
  int32_t connectTimeoutMs = 1000;
  bool tcpKeepAlive = true;
  uint32_t tcpKeepAliveIntervalMs = 30000;
  uint32_t lowSpeedLimit = 1;
  std::shared_ptr<RetryStrategy> retryStrategy;
  std::string endpointOverride;
  Http::Scheme proxyScheme = Http::Scheme::HTTP;
  std::string proxyHost;
  uint32_t proxyPort = 0;
  std::string proxyUserName;
  std::string proxyPassword;
  // Copied by the HTTP client and never applied.
  std::string proxySSLCertPath;
  std::string proxySSLCertType;
  std::string proxySSLKeyPath;
  std::string proxySSLKeyType;
  std::string proxySSLKeyPassword;
  Utils::Array<std::string> nonProxyHosts;
  std::shared_ptr<Utils::Threading::Executor> executor;
  bool verifySSL = true;
  std::string caPath;
  std::string caFile;
  std::shared_ptr<Utils::RateLimits::RateLimiterInterface> writeRateLimiter;
  std::shared_ptr<Utils::RateLimits::RateLimiterInterface> readRateLimiter;
  // The HTTP client factory always makes the same client.
  HttpClientKind httpClientKind = HttpClientKind::DEFAULT;
  FollowRedirectsPolicy redirectPolicy = FollowRedirectsPolicy::DEFAULT;
  bool disableExpectHeader = false;
  bool enableClockSkewAdjustment = true;
  bool hostPrefixInjection = true;
  OptionalFlag endpointDiscovery;
  // The profile whose settings were applied.
  std::string profileName;
};

// "zyl-sdk-cpp/<version> <os text> <compiler>", computed on every call.
std::string ComputeUserAgentString();

}  // namespace Client

namespace Region {
// The plain region a global or FIPS variant signs for.
std::string ComputeSignerRegion(const std::string& region);
bool IsFipsRegion(const std::string& region);
}  // namespace Region

}  // namespace Zyl
