// HTTP message, request and response wrappers.
#include "zyl/crt/http/HttpRequestResponse.h"

#include <new>

#include "zyl/crt/Api.h"
#include "zyl/crt/io/Stream.h"

namespace Zyl {
namespace Crt {
namespace Http {

// Wraps a reference-counted zyl_http_message and forwards header, method, path and status calls to
// it, turning C result codes into bool or std::optional. The message is given only a plain pointer
// to its body, while m_bodyStream owns the object behind it, so SetBody changes both. Each wrapper
// takes a reference of its own and drops it on destruction. Constructors that create the message
// therefore have to give back the reference of creation.
HttpMessage::HttpMessage(Allocator* allocator, zyl_http_message* message) noexcept
    : m_allocator(allocator), m_message(message) {
  if (m_message != nullptr) {
    zyl_http_message_acquire(m_message);
  }
}

HttpMessage::~HttpMessage() {
  if (m_message != nullptr) {
    zyl_input_stream* body = zyl_http_message_get_body_stream(m_message);
    // The message may have no body. For a body set through SetBody this call ends in
    // InputStream::s_Destroy, which does nothing; the memory is freed when m_bodyStream goes away.
    if (body != nullptr) {
      zyl_input_stream_destroy(body);
    }
    zyl_http_message_release(m_message);
    m_message = nullptr;
  }
}

bool HttpMessage::SetBody(const std::shared_ptr<std::istream>& body) noexcept {
  // The message lets go of the old body before m_bodyStream drops it, so it never points to a
  // freed stream. If the allocation below fails, the message is therefore left without a body, not
  // with the old one.
  zyl_http_message_set_body_stream(m_message, nullptr);
  m_bodyStream = nullptr;
  if (body == nullptr) {
    return true;
  }
  try {
    m_bodyStream = std::allocate_shared<Io::StdIOStreamInputStream>(
        StlAllocator<Io::StdIOStreamInputStream>(m_allocator), body, m_allocator);
  } catch (const std::bad_alloc&) {
    return false;
  }
  zyl_http_message_set_body_stream(m_message, m_bodyStream->GetUnderlyingStream());
  return true;
}

bool HttpMessage::SetBody(const std::shared_ptr<Io::InputStream>& body) noexcept {
  m_bodyStream = body;
  // A null or invalid stream leaves the message without a body, and the result is still true. An
  // invalid stream remains held in m_bodyStream.
  zyl_http_message_set_body_stream(
      m_message, m_bodyStream != nullptr && m_bodyStream->IsValid() ? m_bodyStream->GetUnderlyingStream() : nullptr);
  return true;
}

size_t HttpMessage::GetHeaderCount() const noexcept { return zyl_http_message_get_header_count(m_message); }

std::optional<HttpHeader> HttpMessage::GetHeader(size_t index) const noexcept {
  HttpHeader header;
  if (zyl_http_message_get_header(m_message, &header, index) != ZYL_OP_SUCCESS) {
    return std::nullopt;
  }
  return header;
}

bool HttpMessage::AddHeader(const HttpHeader& header) noexcept {
  return zyl_http_message_add_header(m_message, header) == ZYL_OP_SUCCESS;
}

bool HttpMessage::EraseHeader(size_t index) noexcept {
  return zyl_http_message_erase_header(m_message, index) == ZYL_OP_SUCCESS;
}

HttpRequest::HttpRequest(Allocator* allocator)
    : HttpMessage(allocator, zyl_http_message_new_request(allocator != nullptr ? allocator : g_allocator)) {
  // The base received the argument unchanged, so a null is replaced here; SetBody later builds its
  // wrapper with m_allocator.
  if (m_allocator == nullptr) {
    m_allocator = g_allocator;
  }
  // The base took its own reference; drop the one of creation.
  if (m_message != nullptr) {
    zyl_http_message_release(m_message);
  }
}

HttpRequest::HttpRequest(Allocator* allocator, zyl_http_message* message)
    : HttpMessage(allocator != nullptr ? allocator : g_allocator, message) {}

std::optional<ByteCursor> HttpRequest::GetMethod() const noexcept {
  ByteCursor method;
  if (zyl_http_message_get_request_method(m_message, &method) != ZYL_OP_SUCCESS) {
    return std::nullopt;
  }
  return method;
}

bool HttpRequest::SetMethod(ByteCursor method) noexcept {
  return zyl_http_message_set_request_method(m_message, method) == ZYL_OP_SUCCESS;
}

std::optional<ByteCursor> HttpRequest::GetPath() const noexcept {
  ByteCursor path;
  if (zyl_http_message_get_request_path(m_message, &path) != ZYL_OP_SUCCESS) {
    return std::nullopt;
  }
  return path;
}

bool HttpRequest::SetPath(ByteCursor path) noexcept {
  return zyl_http_message_set_request_path(m_message, path) == ZYL_OP_SUCCESS;
}

HttpResponse::HttpResponse(Allocator* allocator)
    : HttpMessage(allocator, zyl_http_message_new_response(allocator != nullptr ? allocator : g_allocator)) {
  if (m_allocator == nullptr) {
    m_allocator = g_allocator;
  }
  // The count is 1 at creation, 2 after the base constructor and 1 again after this release, which
  // leaves the wrapper as sole owner.
  if (m_message != nullptr) {
    zyl_http_message_release(m_message);
  }
}

std::optional<int> HttpResponse::GetResponseCode() const noexcept {
  int status = 0;
  if (zyl_http_message_get_response_status(m_message, &status) != ZYL_OP_SUCCESS) {
    return std::nullopt;
  }
  return status;
}

bool HttpResponse::SetResponseCode(int response) noexcept {
  return zyl_http_message_set_response_status(m_message, response) == ZYL_OP_SUCCESS;
}

}  // namespace Http
}  // namespace Crt
}  // namespace Zyl
