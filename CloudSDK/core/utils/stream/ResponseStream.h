// The default reply-body stream and the owning wrapper of a reply body.
#pragma once

#include <functional>
#include <iostream>
#include <streambuf>

#include "core/memory/ZylMemory.h"

namespace Zyl {
namespace Utils {
namespace Stream {

// An input-output stream that owns its buffer (a string buffer by default).
class DefaultUnderlyingStream : public std::iostream {
 public:
  DefaultUnderlyingStream();
  explicit DefaultUnderlyingStream(Zyl::UniquePtr<std::streambuf> buf);
  ~DefaultUnderlyingStream() override;

 private:
  Zyl::UniquePtr<std::streambuf> m_streambuf;
};

// Owns a stream made with Zyl::NewObject; movable, not copyable.
class ResponseStream {
 public:
  ResponseStream() : m_underlyingStream(nullptr) {}
  explicit ResponseStream(std::iostream* underlyingStreamToManage) : m_underlyingStream(underlyingStreamToManage) {}
  explicit ResponseStream(const std::function<std::iostream*()>& factory) : m_underlyingStream(factory()) {}
  ResponseStream(ResponseStream&& toMove) noexcept;
  ResponseStream& operator=(ResponseStream&& toMove) noexcept;
  ResponseStream(const ResponseStream&) = delete;
  ResponseStream& operator=(const ResponseStream&) = delete;
  ~ResponseStream() { ReleaseStream(); }

  // Null when no stream is held.
  std::iostream* GetUnderlyingStream() const { return m_underlyingStream; }

 private:
  void ReleaseStream();

  std::iostream* m_underlyingStream;
};

// A new DefaultUnderlyingStream, for requests that name no factory.
std::iostream* DefaultResponseStreamFactoryMethod();

}  // namespace Stream
}  // namespace Utils
}  // namespace Zyl
