// The abstract HTTP client with its request-processing switch, the
// interruptible retry sleep and the continuation test.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Zyl {
namespace Utils {
namespace RateLimits {
class RateLimiterInterface;
}  // namespace RateLimits
}  // namespace Utils

namespace Http {

class HttpRequest;
class HttpResponse;

class HttpClient {
 public:
  HttpClient() = default;
  virtual ~HttpClient() = default;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Always returns a reply; a transport failure is its client error.
  virtual std::shared_ptr<HttpResponse> MakeRequest(
      const std::shared_ptr<HttpRequest>& request,
      Utils::RateLimits::RateLimiterInterface* readLimiter = nullptr,
      Utils::RateLimits::RateLimiterInterface* writeLimiter = nullptr) const = 0;
  virtual bool SupportsChunkedTransferEncoding() const { return true; }

  // Stops transfers in progress at their next callback and wakes every
  // RetryRequestSleep.
  void DisableRequestProcessing();
  void EnableRequestProcessing();
  bool IsRequestProcessingEnabled() const;
  // Until the time has passed or request processing is switched off.
  void RetryRequestSleep(int64_t sleepTimeMs);
  // True without a continue-request handler, else the handler's answer.
  bool ContinueRequest(const HttpRequest& request) const;

 private:
  std::atomic<bool> m_disableRequestProcessing{false};
  std::mutex m_requestProcessingSignalLock;
  std::condition_variable m_requestProcessingSignal;
};

}  // namespace Http
}  // namespace Zyl
