// The SDK's HTTP request: address, method, event handlers and the values the
// signer and the HTTP client record on it. StandardHttpRequest holds headers
// and body.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>

#include "core/http/HttpTypes.h"
#include "core/http/URI.h"

namespace Zyl {
namespace Crt {
namespace Http {
// A different type from Zyl::Http::HttpRequest below, despite the same name. Only a shared_ptr to
// it is used here, so the declaration is enough.
class HttpRequest;
}  // namespace Http
}  // namespace Crt

namespace Http {
// Declared ahead of the class because the handler aliases below take pointers to both types.
class HttpRequest;
class HttpResponse;
}  // namespace Http

using ResponseStreamFactory = std::function<std::iostream*()>;
using DataReceivedEventHandler =
    std::function<void(const Http::HttpRequest*, Http::HttpResponse*, long long)>;
using DataSentEventHandler = std::function<void(const Http::HttpRequest*, long long)>;
using ContinueRequestHandler = std::function<bool(const Http::HttpRequest*)>;

namespace Http {

using HeaderValuePair = std::pair<std::string, std::string>;
using HeaderValueCollection = std::map<std::string, std::string>;

// Abstract base that keeps the address, handlers, recorded values and metrics itself and leaves
// headers, body and stream factory to the derived class. None of its setters takes a lock, so a
// request shared between threads needs outside ordering.
class HttpRequest {
 public:
  HttpRequest(const URI& uri, HttpMethod method) : m_uri(uri), m_method(method) {}
  virtual ~HttpRequest() = default;

  // Returned by value, so the caller gets a snapshot: changing it does not alter the request, and
  // in a loop it should be fetched once.
  virtual HeaderValueCollection GetHeaders() const = 0;
  // Callers ask HasHeader first; an absent name gives the empty text.
  virtual const std::string& GetHeaderValue(const char* headerName) const = 0;
  virtual void SetHeaderValue(const char* headerName, const std::string& headerValue) = 0;
  virtual void SetHeaderValue(const std::string& headerName, const std::string& headerValue) = 0;
  virtual void DeleteHeader(const char* headerName) = 0;
  virtual void AddContentBody(const std::shared_ptr<std::iostream>& strContent) = 0;
  virtual const std::shared_ptr<std::iostream>& GetContentBody() const = 0;
  virtual bool HasHeader(const char* name) const = 0;
  // Header bytes: names plus values.
  virtual int64_t GetSize() const = 0;
  virtual const ResponseStreamFactory& GetResponseStreamFactory() const = 0;
  virtual void SetResponseStreamFactory(const ResponseStreamFactory& factory) = 0;
  // An existing metric keeps its value.
  virtual void AddRequestMetric(const std::string& key, int64_t value) { m_httpRequestMetrics.emplace(key, value); }
  // Replaces the whole map, including metrics added before, whereas AddRequestMetric leaves
  // existing entries alone.
  virtual void SetRequestMetrics(const std::map<std::string, int64_t>& val) { m_httpRequestMetrics = val; }
  virtual const std::map<std::string, int64_t>& GetRequestMetrics() const { return m_httpRequestMetrics; }
  // The runtime's form of this request, for the elliptic-curve signer; null
  // while no cloud runtime is installed (core/RuntimeServices.h).
  virtual std::shared_ptr<Crt::Http::HttpRequest> ToCrtHttpRequest();

  // Gives direct access to the stored address, so query parameters can be added in place. Headers
  // derived from the address, such as host, do not follow such edits.
  URI& GetUri() { return m_uri; }
  const URI& GetUri() const { return m_uri; }
  void SetUri(const URI& uri) { m_uri = uri; }
  HttpMethod GetMethod() const { return m_method; }
  void SetMethod(HttpMethod method) { m_method = method; }

  bool IsEventStreamRequest() const { return m_isEvenStreamRequest; }
  void SetEventStreamRequest(bool eventStreamRequest) { m_isEvenStreamRequest = eventStreamRequest; }

  // Each of the three setters holds one handler: a new one replaces the old, and an empty function
  // removes it.
  void SetDataReceivedEventHandler(const DataReceivedEventHandler& handler) { m_onDataReceived = handler; }
  void SetDataSentEventHandler(const DataSentEventHandler& handler) { m_onDataSent = handler; }
  void SetContinueRequestHandle(const ContinueRequestHandler& handler) { m_continueRequest = handler; }
  // The reference may be to an empty function when no handler was set, so callers must test it
  // before calling, as HttpClient::ContinueRequest does with its own.
  const DataReceivedEventHandler& GetDataReceivedEventHandler() const { return m_onDataReceived; }
  const DataSentEventHandler& GetDataSentEventHandler() const { return m_onDataSent; }
  const ContinueRequestHandler& GetContinueRequestHandler() const { return m_continueRequest; }

  // This and the two values below are plain records, empty until something sets them; nothing in
  // this class reads them.
  const std::string& GetSigningRegion() const { return m_signingRegion; }
  void SetSigningRegion(const std::string& region) { m_signingRegion = region; }
  const std::string& GetSigningAccessKey() const { return m_signingAccessKey; }
  void SetSigningAccessKey(const std::string& key) { m_signingAccessKey = key; }
  const std::string& GetResolvedRemoteHost() const { return m_resolvedRemoteHost; }
  void SetResolvedRemoteHost(const std::string& ip) { m_resolvedRemoteHost = ip; }

 private:
  URI m_uri;
  // Has no default value; the constructor is the only way to create a request and always supplies
  // it.
  HttpMethod m_method;
  bool m_isEvenStreamRequest = false;
  DataReceivedEventHandler m_onDataReceived;
  DataSentEventHandler m_onDataSent;
  ContinueRequestHandler m_continueRequest;
  std::string m_signingRegion;
  std::string m_signingAccessKey;
  std::string m_resolvedRemoteHost;
  // Keyed by metric name, one value each. The first AddRequestMetric for a key wins because
  // emplace does not overwrite.
  std::map<std::string, int64_t> m_httpRequestMetrics;
};

}  // namespace Http
}  // namespace Zyl
