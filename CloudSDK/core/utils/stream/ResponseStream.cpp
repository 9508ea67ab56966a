/*
 * Supplies the stream a reply body is written to and the move-only holder that deletes it.
 * DefaultUnderlyingStream ties a buffer's lifetime to its stream, and ResponseStream passes a
 * stream pointer along so that one holder frees it.
 */
#include "core/utils/stream/ResponseStream.h"

#include <sstream>

namespace Zyl {
namespace Utils {
namespace Stream {

namespace {
const char* const DEFAULT_STREAM_TAG = "DefaultUnderlyingStream";
const char* const RESPONSE_STREAM_FACTORY_TAG = "ResponseStreamFactory";
}  // namespace

DefaultUnderlyingStream::DefaultUnderlyingStream()
    : std::iostream(nullptr),
      m_streambuf(Zyl::NewObject<std::stringbuf>(DEFAULT_STREAM_TAG, std::ios_base::in | std::ios_base::out)) {
  // The base is built before m_streambuf exists, so it starts with a null buffer and gets the real
  // one here; rdbuf also clears the error state the null buffer had set.
  rdbuf(m_streambuf.get());
  if (m_streambuf == nullptr) setstate(std::ios_base::badbit);
}

DefaultUnderlyingStream::DefaultUnderlyingStream(Zyl::UniquePtr<std::streambuf> buf)
    : std::iostream(nullptr), m_streambuf(std::move(buf)) {
  rdbuf(m_streambuf.get());
}

// Unhooks the buffer before the member destroys it, so the base part is not left with a dangling
// pointer.
DefaultUnderlyingStream::~DefaultUnderlyingStream() { rdbuf(nullptr); }

ResponseStream::ResponseStream(ResponseStream&& toMove) noexcept : m_underlyingStream(toMove.m_underlyingStream) {
  toMove.m_underlyingStream = nullptr;
}

ResponseStream& ResponseStream::operator=(ResponseStream&& toMove) noexcept {
  if (this == &toMove) return *this;
  // When both hold the same stream, releasing it would leave this holder with a deleted pointer,
  // so only the source is cleared.
  if (m_underlyingStream != toMove.m_underlyingStream) {
    ReleaseStream();
    m_underlyingStream = toMove.m_underlyingStream;
  }
  toMove.m_underlyingStream = nullptr;
  return *this;
}

void ResponseStream::ReleaseStream() {
  if (m_underlyingStream != nullptr) {
    m_underlyingStream->flush();
    Zyl::Delete(m_underlyingStream);
  }
  m_underlyingStream = nullptr;
}

std::iostream* DefaultResponseStreamFactoryMethod() {
  return Zyl::NewObject<DefaultUnderlyingStream>(RESPONSE_STREAM_FACTORY_TAG);
}

}  // namespace Stream
}  // namespace Utils
}  // namespace Zyl
