// The reply the HTTP client fills: lower-case header names, values as
// received, a body made by the request's response stream factory.
#pragma once

#include "core/http/HttpRequest.h"
#include "core/http/HttpResponse.h"
#include "core/utils/stream/ResponseStream.h"

namespace Zyl {
namespace Http {
namespace Standard {

class StandardHttpResponse : public HttpResponse {
 public:
  // Calls the request's response stream factory once; an empty factory gives
  // the default body stream.
  explicit StandardHttpResponse(const std::shared_ptr<const HttpRequest>& originatingRequest);

  HeaderValueCollection GetHeaders() const override { return m_headerMap; }
  bool HasHeader(const char* headerName) const override;
  const std::string& GetHeader(const std::string& headerName) const override;
  std::iostream& GetResponseBody() const override { return *m_bodyStream.GetUnderlyingStream(); }
  Utils::Stream::ResponseStream& SwapResponseStreamOwnership() override { return m_bodyStream; }
  void AddHeader(const std::string& headerName, const std::string& headerValue) override;

 private:
  HeaderValueCollection m_headerMap;
  Utils::Stream::ResponseStream m_bodyStream;
};

}  // namespace Standard
}  // namespace Http
}  // namespace Zyl
