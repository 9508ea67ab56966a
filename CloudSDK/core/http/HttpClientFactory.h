// The process-wide entry to the HTTP layer: the installed client factory and
// the start-up and clean-up of libcurl's global state.
#pragma once

#include <memory>
#include <string>

#include "core/http/HttpRequest.h"

namespace Zyl {
namespace Client {
struct ClientConfiguration;
}  // namespace Client

namespace Http {

class HttpClient;

class HttpClientFactory {
 public:
  virtual ~HttpClientFactory() = default;
  virtual std::shared_ptr<HttpClient> CreateHttpClient(const Client::ClientConfiguration& clientConfiguration) const = 0;
  virtual std::shared_ptr<HttpRequest> CreateHttpRequest(const std::string& uri, HttpMethod method,
                                                         const ResponseStreamFactory& streamFactory) const = 0;
  virtual std::shared_ptr<HttpRequest> CreateHttpRequest(const URI& uri, HttpMethod method,
                                                         const ResponseStreamFactory& streamFactory) const = 0;
  virtual void InitStaticState() {}
  virtual void CleanupStaticState() {}
};

// Always the curl client and the standard request.
class DefaultHttpClientFactory : public HttpClientFactory {
 public:
  std::shared_ptr<HttpClient> CreateHttpClient(const Client::ClientConfiguration& clientConfiguration) const override;
  std::shared_ptr<HttpRequest> CreateHttpRequest(const std::string& uri, HttpMethod method,
                                                 const ResponseStreamFactory& streamFactory) const override;
  std::shared_ptr<HttpRequest> CreateHttpRequest(const URI& uri, HttpMethod method,
                                                 const ResponseStreamFactory& streamFactory) const override;
  // libcurl's global state when the curl switch is on; the SIGPIPE handler
  // when its switch is on.
  void InitStaticState() override;
  void CleanupStaticState() override;
};

void SetInitCleanupCurlFlag(bool initCleanupFlag);
void SetInstallSigPipeHandlerFlag(bool installHandler);
// Installs the default factory when none is, then runs its InitStaticState.
void InitHttp();
// The installed factory's CleanupStaticState, then the slot is emptied.
void CleanupHttp();
// CleanupHttp, then installs the given factory (its InitStaticState runs at
// the next InitHttp).
void SetHttpClientFactory(const std::shared_ptr<HttpClientFactory>& factory);
// Null while no factory is installed.
std::shared_ptr<HttpClient> CreateHttpClient(const Client::ClientConfiguration& clientConfiguration);
std::shared_ptr<HttpRequest> CreateHttpRequest(const std::string& uri, HttpMethod method,
                                               const ResponseStreamFactory& streamFactory);
std::shared_ptr<HttpRequest> CreateHttpRequest(const URI& uri, HttpMethod method,
                                               const ResponseStreamFactory& streamFactory);

// The SIGPIPE handler: it only counts the signal (logging inside a signal
// handler can deadlock); the next request logs one line per signal.
void LogAndSwallowHandler(int signal);
// Logs the signals counted since the last call; MakeRequest calls it.
void LogSwallowedSignals();

}  // namespace Http
}  // namespace Zyl
