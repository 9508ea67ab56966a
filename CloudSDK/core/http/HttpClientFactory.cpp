// The installed client factory, the HTTP layer's start-up and clean-up, the
// request-processing switch and the SIGPIPE handler.
#include "core/http/HttpClientFactory.h"

#include <csignal>

#include <atomic>
#include <chrono>

#include "core/client/ClientConfiguration.h"
#include "core/http/HttpClient.h"
#include "core/http/curl/CurlHttpClient.h"
#include "core/http/standard/StandardHttpRequest.h"
#include "core/utils/logging/ZylLogging.h"
#include "core/utils/threading/Deadline.h"

namespace Zyl {
namespace Http {

namespace {

const char HTTP_CLIENT_FACTORY_TAG[] = "HttpClientFactory";

// The default factory's InitStaticState and CleanupStaticState both read this flag at the time
// they run. It has to be set before InitHttp and keep its value until CleanupHttp, or start-up and
// clean-up do not pair.
bool s_InitCleanupCurlFlag = false;
bool s_InstallSigPipeHandler = false;

std::shared_ptr<HttpClientFactory>& GetHttpClientFactory() {
  // A function-local static is built on first use, so code running during static initialisation
  // can already reach the slot. It starts out null. No lock guards it, so installing or cleaning
  // up a factory must not overlap with the Create functions.
  static std::shared_ptr<HttpClientFactory> s_HttpClientFactory;
  return s_HttpClientFactory;
}

// Signals counted by the handler, by number; lock-free so that the handler
// may touch them.
const int kCountedSignals = 65;
// Static storage starts these at zero. Index 0 is not a real signal, and the highest index is 64.
std::atomic<unsigned> s_swallowedSignals[kCountedSignals];
// The value 2 means atomic int is lock-free in every case, which the standard requires for use
// inside a signal handler; unsigned shares that property with int.
static_assert(ATOMIC_INT_LOCK_FREE == 2, "the signal counters must be lock-free");

}  // namespace

void SetInitCleanupCurlFlag(bool initCleanupFlag) { s_InitCleanupCurlFlag = initCleanupFlag; }

void SetInstallSigPipeHandlerFlag(bool installHandler) { s_InstallSigPipeHandler = installHandler; }

void InitHttp() {
  // A factory set earlier through SetHttpClientFactory is kept. A second InitHttp without
  // CleanupHttp between runs InitStaticState on the same factory again.
  if (!GetHttpClientFactory()) GetHttpClientFactory() = std::make_shared<DefaultHttpClientFactory>();
  GetHttpClientFactory()->InitStaticState();
}

void CleanupHttp() {
  if (GetHttpClientFactory()) {
    // The factory has to undo its global state while the slot still holds it; assigning null may
    // drop the last reference. A second CleanupHttp finds the slot empty and does nothing.
    GetHttpClientFactory()->CleanupStaticState();
    GetHttpClientFactory() = nullptr;
  }
}

void SetHttpClientFactory(const std::shared_ptr<HttpClientFactory>& factory) {
  // The old factory is cleaned up before it is replaced. A null argument leaves the slot empty, so
  // the Create functions return null until InitHttp installs the default.
  CleanupHttp();
  GetHttpClientFactory() = factory;
}

std::shared_ptr<HttpClient> CreateHttpClient(const Client::ClientConfiguration& clientConfiguration) {
  const std::shared_ptr<HttpClientFactory>& factory = GetHttpClientFactory();
  return factory ? factory->CreateHttpClient(clientConfiguration) : nullptr;
}

std::shared_ptr<HttpRequest> CreateHttpRequest(const std::string& uri, HttpMethod method,
                                               const ResponseStreamFactory& streamFactory) {
  const std::shared_ptr<HttpClientFactory>& factory = GetHttpClientFactory();
  return factory ? factory->CreateHttpRequest(uri, method, streamFactory) : nullptr;
}

std::shared_ptr<HttpRequest> CreateHttpRequest(const URI& uri, HttpMethod method,
                                               const ResponseStreamFactory& streamFactory) {
  const std::shared_ptr<HttpClientFactory>& factory = GetHttpClientFactory();
  return factory ? factory->CreateHttpRequest(uri, method, streamFactory) : nullptr;
}

void LogAndSwallowHandler(int signal) {
  // The range test keeps the index inside the array. The handler does nothing beyond one lock-free
  // add, which is permitted in a signal context.
  if (signal >= 0 && signal < kCountedSignals) s_swallowedSignals[signal].fetch_add(1);
}

void LogSwallowedSignals() {
  for (int signal = 0; signal < kCountedSignals; ++signal) {
    // A plain load skips the unused counters without a read-modify-write on each of them.
    if (s_swallowedSignals[signal].load(std::memory_order_relaxed) == 0) continue;
    // The exchange takes the count and zeroes it in one step, so a signal landing while the lines
    // are written is kept for the next call, and two threads never log the same signal twice.
    for (unsigned n = s_swallowedSignals[signal].exchange(0); n > 0; --n) {
      if (signal == SIGPIPE) {
        ZYL_LOGSTREAM_ERROR(HTTP_CLIENT_FACTORY_TAG, "Received a SIGPIPE error");
      } else {
        ZYL_LOGSTREAM_ERROR(HTTP_CLIENT_FACTORY_TAG, "Unhandled system SIGNAL error" << signal);
      }
    }
  }
}

std::shared_ptr<HttpClient> DefaultHttpClientFactory::CreateHttpClient(
    const Client::ClientConfiguration& clientConfiguration) const {
  return std::make_shared<CurlHttpClient>(clientConfiguration);
}

std::shared_ptr<HttpRequest> DefaultHttpClientFactory::CreateHttpRequest(
    const std::string& uri, HttpMethod method, const ResponseStreamFactory& streamFactory) const {
  // The explicit URI picks the other overload; passing the string itself would call this method
  // again without end.
  return CreateHttpRequest(URI(uri), method, streamFactory);
}

std::shared_ptr<HttpRequest> DefaultHttpClientFactory::CreateHttpRequest(
    const URI& uri, HttpMethod method, const ResponseStreamFactory& streamFactory) const {
  auto request = std::make_shared<Standard::StandardHttpRequest>(uri, method);
  request->SetResponseStreamFactory(streamFactory);
  return request;
}

void DefaultHttpClientFactory::InitStaticState() {
  if (s_InitCleanupCurlFlag) CurlHttpClient::InitGlobalState();
  // CleanupStaticState does not restore the earlier signal disposition, so the handler stays in
  // place after CleanupHttp.
  if (s_InstallSigPipeHandler) ::signal(SIGPIPE, LogAndSwallowHandler);
}

void DefaultHttpClientFactory::CleanupStaticState() {
  if (s_InitCleanupCurlFlag) CurlHttpClient::CleanupGlobalState();
}

void HttpClient::DisableRequestProcessing() {
  m_disableRequestProcessing.store(true);
  // Passing through the lock orders the store before a sleeper's next test of
  // the flag, so no sleeper misses the wake-up.
  { std::lock_guard<std::mutex> passThrough(m_requestProcessingSignalLock); }
  m_requestProcessingSignal.notify_all();
}

void HttpClient::EnableRequestProcessing() { m_disableRequestProcessing.store(false); }

bool HttpClient::IsRequestProcessingEnabled() const { return !m_disableRequestProcessing.load(); }

void HttpClient::RetryRequestSleep(int64_t sleepTimeMs) {
  // Never past the calling thread's deadline.
  const int64_t left = Utils::Threading::Deadline::RemainingMs();
  // With 500 ms asked for and 200 ms left, the sleep is 200 ms. A zero or negative result puts the
  // deadline at or before now, and the wait times out at once.
  if (sleepTimeMs > left) sleepTimeMs = left;
  std::unique_lock<std::mutex> lock(m_requestProcessingSignalLock);
  const auto deadline = std::chrono::system_clock::now() + std::chrono::milliseconds(sleepTimeMs);
  // The flag is tested under the lock before the first wait, so a sleep begun after
  // DisableRequestProcessing returns immediately. The deadline is a fixed point in time, so a
  // spurious wake-up waits only for the remainder.
  while (!m_disableRequestProcessing.load()) {
    if (m_requestProcessingSignal.wait_until(lock, deadline) == std::cv_status::timeout) break;
    if (std::chrono::system_clock::now() >= deadline) break;
  }
}

bool HttpClient::ContinueRequest(const HttpRequest& request) const {
  const ContinueRequestHandler& handler = request.GetContinueRequestHandler();
  // The handler is tested first because calling an empty std::function throws
  // std::bad_function_call.
  return !handler || handler(&request);
}

}  // namespace Http
}  // namespace Zyl
