// A canned HTTP reply: status, headers (stored lower-cased) and body.
#pragma once

#include <sstream>
#include <string>
#include <utility>

#include "core/http/HttpResponse.h"
#include "core/utils/StringUtils.h"
#include "core/utils/stream/ResponseStream.h"

namespace sdk_test {

class FakeHttpResponse : public Zyl::Http::HttpResponse {
 public:
  FakeHttpResponse(int32_t status, const std::string& body) : m_status(status), m_body(body) {}
  FakeHttpResponse& With(const std::string& name, const std::string& value) {
    m_headers[Zyl::Utils::StringUtils::ToLower(name.c_str())] = value;
    return *this;
  }
  Zyl::Http::HttpResponseCode GetResponseCode() const override {
    return static_cast<Zyl::Http::HttpResponseCode>(m_status);
  }
  Zyl::Http::HeaderValueCollection GetHeaders() const override { return m_headers; }
  bool HasHeader(const char* name) const override {
    return m_headers.count(Zyl::Utils::StringUtils::ToLower(name)) != 0;
  }
  const std::string& GetHeader(const std::string& name) const override {
    static const std::string empty;
    auto found = m_headers.find(Zyl::Utils::StringUtils::ToLower(name.c_str()));
    return found == m_headers.end() ? empty : found->second;
  }
  std::iostream& GetResponseBody() const override { return m_body; }
  Zyl::Utils::Stream::ResponseStream& SwapResponseStreamOwnership() override { return m_unusedStream; }
  void AddHeader(const std::string& name, const std::string& value) override { With(name, value); }

 private:
  int32_t m_status;
  mutable std::stringstream m_body;
  Zyl::Http::HeaderValueCollection m_headers;
  Zyl::Utils::Stream::ResponseStream m_unusedStream;
};

}  // namespace sdk_test
