// HTTP message, request and response wrappers over the HTTP library's
// reference-counted messages.
#pragma once

#include <istream>
#include <memory>
#include <optional>

#include "zyl/crt/Types.h"
#include "zyl/http/request_response.h"

namespace Zyl {
namespace Crt {
namespace Io {
class InputStream;
}  // namespace Io

namespace Http {

using HttpHeader = zyl_http_header;

// Holds one reference on its runtime message, which others may share.
class HttpMessage {
 public:
  virtual ~HttpMessage();
  HttpMessage(const HttpMessage&) = delete;
  HttpMessage(HttpMessage&&) = delete;
  HttpMessage& operator=(const HttpMessage&) = delete;
  HttpMessage& operator=(HttpMessage&&) = delete;

  std::shared_ptr<Io::InputStream> GetBody() const noexcept { return m_bodyStream; }
  // An empty pointer leaves the message without a body.
  bool SetBody(const std::shared_ptr<std::istream>& body) noexcept;
  // An invalid stream is kept but gives the runtime message no body.
  bool SetBody(const std::shared_ptr<Io::InputStream>& body) noexcept;

  size_t GetHeaderCount() const noexcept;
  std::optional<HttpHeader> GetHeader(size_t index) const noexcept;
  // The runtime copies name and value.
  bool AddHeader(const HttpHeader& header) noexcept;
  bool EraseHeader(size_t index) noexcept;

  explicit operator bool() const noexcept { return m_message != nullptr; }
  zyl_http_message* GetUnderlyingMessage() const noexcept { return m_message; }

 protected:
  HttpMessage(Allocator* allocator, zyl_http_message* message) noexcept;

  Allocator* m_allocator;
  zyl_http_message* m_message;
  std::shared_ptr<Io::InputStream> m_bodyStream;
};

class HttpRequest : public HttpMessage {
 public:
  explicit HttpRequest(Allocator* allocator = nullptr);
  // Adds a reference to an existing request message.
  HttpRequest(Allocator* allocator, zyl_http_message* message);

  std::optional<ByteCursor> GetMethod() const noexcept;
  bool SetMethod(ByteCursor method) noexcept;
  // With the query string.
  std::optional<ByteCursor> GetPath() const noexcept;
  bool SetPath(ByteCursor path) noexcept;
};

class HttpResponse : public HttpMessage {
 public:
  explicit HttpResponse(Allocator* allocator = nullptr);

  std::optional<int> GetResponseCode() const noexcept;
  bool SetResponseCode(int response) noexcept;
};

}  // namespace Http
}  // namespace Crt
}  // namespace Zyl
