// The settings an HTTP client is built from, with their plain defaults. The
// resolving default constructor (retry mode, region lookup, profile) comes
// with the rest of the client configuration.
#pragma once

#include <cstdint>
#include <string>

#include "core/http/HttpTypes.h"
#include "core/utils/Array.h"

namespace Zyl {
namespace Client {

enum class FollowRedirectsPolicy : int32_t { DEFAULT = 0, ALWAYS = 1, NEVER = 2 };

struct ClientConfiguration {
  std::string region;
  uint32_t maxConnections = 25;
  // 0: no limit on the whole transfer.
  int32_t httpRequestTimeoutMs = 0;
  // How long a transfer may stay below lowSpeedLimit.
  int32_t requestTimeoutMs = 3000;
  int32_t connectTimeoutMs = 1000;
  bool enableTcpKeepAlive = true;
  uint32_t tcpKeepAliveIntervalMs = 30000;
  uint32_t lowSpeedLimit = 1;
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
  bool verifySSL = true;
  std::string caPath;
  std::string caFile;
  FollowRedirectsPolicy followRedirects = FollowRedirectsPolicy::DEFAULT;
  bool disableExpectHeader = false;
};

}  // namespace Client
}  // namespace Zyl
