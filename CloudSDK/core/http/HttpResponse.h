// The SDK's HTTP reply. StandardHttpResponse is the HTTP client's; the error
// marshallers and retry strategies read a reply through this interface.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>


namespace Zyl {
namespace Client {
enum class CoreErrors : int32_t;
}  // namespace Client

namespace Utils {
namespace Stream {
class ResponseStream;
}  // namespace Stream
}  // namespace Utils

namespace Http {

class HttpRequest;

// The HTTP status number, or REQUEST_NOT_MADE when no status arrived.
enum class HttpResponseCode : int32_t {
  REQUEST_NOT_MADE = -1,
  OK = 200,
  MOVED_PERMANENTLY = 301,
  FOUND = 302,
  SEE_OTHER = 303,
  TEMPORARY_REDIRECT = 307,
  PERMANENT_REDIRECT = 308,
  BAD_REQUEST = 400,
  UNAUTHORIZED = 401,
  FORBIDDEN = 403,
  NOT_FOUND = 404,
  REQUEST_TIMEOUT = 408,
  AUTHENTICATION_TIMEOUT = 419,
  TOO_MANY_REQUESTS = 429,
  LOGIN_TIMEOUT = 440,
  INTERNAL_SERVER_ERROR = 500,
  BAD_GATEWAY = 502,
  SERVICE_UNAVAILABLE = 503,
  GATEWAY_TIMEOUT = 504,
  BANDWIDTH_LIMIT_EXCEEDED = 509,
  NETWORK_READ_TIMEOUT = 598,
  NETWORK_CONNECT_TIMEOUT = 599
};

// Header names of a reply are stored lower-cased.
using HeaderValueCollection = std::map<std::string, std::string>;

class HttpResponse {
 public:
  explicit HttpResponse(const std::shared_ptr<const HttpRequest>& originatingRequest = nullptr)
      : m_httpRequest(originatingRequest) {}
  virtual ~HttpResponse() = default;

  virtual const HttpRequest& GetOriginatingRequest() const { return *m_httpRequest; }
  virtual void SetOriginatingRequest(const std::shared_ptr<const HttpRequest>& httpRequest) {
    m_httpRequest = httpRequest;
  }
  virtual HeaderValueCollection GetHeaders() const = 0;
  // Names match without regard to case.
  virtual bool HasHeader(const char* headerName) const = 0;
  // Callers ask HasHeader first; an absent name gives the empty text.
  virtual const std::string& GetHeader(const std::string& headerName) const = 0;
  virtual HttpResponseCode GetResponseCode() const { return m_responseCode; }
  virtual void SetResponseCode(HttpResponseCode httpResponseCode) { m_responseCode = httpResponseCode; }
  virtual const std::string& GetContentType() const;
  // The body stream; read from its current read position.
  virtual std::iostream& GetResponseBody() const = 0;
  virtual Utils::Stream::ResponseStream& SwapResponseStreamOwnership() = 0;
  // Stores the value unchanged under the lower-cased name.
  virtual void AddHeader(const std::string& headerName, const std::string& headerValue) = 0;
  virtual void SetContentType(const std::string& contentType);

  bool HasClientError() const { return m_hasClientError; }
  Client::CoreErrors GetClientErrorType() const { return m_clientErrorType; }
  // Also raises the client-error flag.
  void SetClientErrorType(Client::CoreErrors errorType) {
    m_hasClientError = true;
    m_clientErrorType = errorType;
  }
  const std::string& GetClientErrorMessage() const { return m_clientErrorMessage; }
  void SetClientErrorMessage(const std::string& message) { m_clientErrorMessage = message; }

 private:
  std::shared_ptr<const HttpRequest> m_httpRequest;
  HttpResponseCode m_responseCode = HttpResponseCode::REQUEST_NOT_MADE;
  bool m_hasClientError = false;
  Client::CoreErrors m_clientErrorType{};
  std::string m_clientErrorMessage;
};

}  // namespace Http
}  // namespace Zyl
