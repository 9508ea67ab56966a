// The SDK's HTTP client over libcurl's easy interface.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/http/HttpClient.h"
#include "core/http/curl/CurlHandleContainer.h"

namespace Zyl {
namespace Client {
struct ClientConfiguration;
}  // namespace Client

namespace Http {

class HttpRequest;

class CurlHttpClient : public HttpClient {
 public:
  explicit CurlHttpClient(const Client::ClientConfiguration& clientConfig);

  // Redirects are followed by the client itself, at most this many hops: to
  // https (or http from an http request) for a request without credentials,
  // only to the same scheme, host and port for one with them.
  static const int MAX_REDIRECTS = 5;

  std::shared_ptr<HttpResponse> MakeRequest(
      const std::shared_ptr<HttpRequest>& request,
      Utils::RateLimits::RateLimiterInterface* readLimiter = nullptr,
      Utils::RateLimits::RateLimiterInterface* writeLimiter = nullptr) const override;

  static void InitGlobalState();
  static void CleanupGlobalState();

  // For the tests of the pool's behaviour under this client.
  const CurlHandleContainer& GetHandleContainer() const { return m_curlHandleContainer; }

 protected:
  // Called just before each transfer; a derived client may set more options.
  virtual void OverrideOptionsOnConnectionHandle(CURL*) const {}

 private:
  mutable CurlHandleContainer m_curlHandleContainer;
  bool m_isUsingProxy;
  std::string m_proxyUserName;
  std::string m_proxyPassword;
  std::string m_proxyScheme;
  std::string m_proxyHost;
  uint32_t m_proxyPort;
  std::string m_nonProxyHosts;
  bool m_verifySSL;
  std::string m_caPath;
  std::string m_caFile;
  bool m_disableExpectHeader;
  bool m_allowRedirects;
  int32_t m_httpRequestTimeoutMs;
  int32_t m_connectTimeoutMs;
  int32_t m_requestTimeoutMs;
  uint32_t m_lowSpeedLimit;

  static std::atomic<bool> isInit;
};

// The method options of one transfer.
void SetOptCodeForHttpMethod(CURL* requestHandle, const std::shared_ptr<HttpRequest>& request);

}  // namespace Http
}  // namespace Zyl
