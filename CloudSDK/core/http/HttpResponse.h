// What the error marshallers, retry strategies and results read of an HTTP
// reply. The HTTP client's reply type derives from HttpResponse.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

namespace Zyl {
namespace Http {

// The HTTP status number, or REQUEST_NOT_MADE when no status arrived.
enum class HttpResponseCode : int32_t {
  REQUEST_NOT_MADE = -1,
  OK = 200,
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

// Header names of a reply arrive lower-cased.
using HeaderValueCollection = std::map<std::string, std::string>;

class HttpResponse {
 public:
  virtual ~HttpResponse() = default;
  virtual HttpResponseCode GetResponseCode() const = 0;
  virtual HeaderValueCollection GetHeaders() const = 0;
  // Names match without regard to case.
  virtual bool HasHeader(const char* headerName) const = 0;
  virtual const std::string& GetHeader(const std::string& headerName) const = 0;
  // The body stream; read from its current read position.
  virtual std::iostream& GetResponseBody() const = 0;
};

}  // namespace Http
}  // namespace Zyl
