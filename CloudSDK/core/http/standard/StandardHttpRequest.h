// The SDK's only request implementation: lower-case header names, trimmed
// values, a shared body stream.
#pragma once

#include "core/http/HttpRequest.h"

namespace Zyl {
namespace Http {
namespace Standard {

class StandardHttpRequest : public HttpRequest {
 public:
  // Sets the "host" header from the authority and, unless it is the scheme's
  // default, the port.
  StandardHttpRequest(const URI& uri, HttpMethod method);

  HeaderValueCollection GetHeaders() const override { return m_headerMap; }
  const std::string& GetHeaderValue(const char* headerName) const override;
  void SetHeaderValue(const char* headerName, const std::string& headerValue) override;
  void SetHeaderValue(const std::string& headerName, const std::string& headerValue) override;
  void DeleteHeader(const char* headerName) override;
  void AddContentBody(const std::shared_ptr<std::iostream>& strContent) override { m_bodyStream = strContent; }
  const std::shared_ptr<std::iostream>& GetContentBody() const override { return m_bodyStream; }
  bool HasHeader(const char* name) const override;
  int64_t GetSize() const override;
  const ResponseStreamFactory& GetResponseStreamFactory() const override { return m_responseStreamFactory; }
  void SetResponseStreamFactory(const ResponseStreamFactory& factory) override { m_responseStreamFactory = factory; }

 private:
  HeaderValueCollection m_headerMap;
  std::shared_ptr<std::iostream> m_bodyStream;
  ResponseStreamFactory m_responseStreamFactory;
};

}  // namespace Standard
}  // namespace Http
}  // namespace Zyl
