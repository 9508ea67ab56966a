/*
 * Keeps text in one heap block that doubles when full. Positions are measured from m_buffer, since
 * setp moves pbase along with the put position. Writes go through xsputn and overflow, which call
 * GrowBuffer when no room is left; reads see new text once underflow or xsputn has moved the end
 * of the get area up to the put position.
 */
#include "core/utils/stream/SimpleStreamBuf.h"

#include <algorithm>
#include <cstring>

#include "core/memory/ZylMemory.h"
#include "core/utils/stream/SeekHelper.h"

namespace Zyl {
namespace Utils {
namespace Stream {

namespace {
const char* const SIMPLE_STREAMBUF_ALLOCATION_TAG = "SimpleStreamBufTag";
const uint32_t DEFAULT_BUFFER_SIZE = 100;
}  // namespace

SimpleStreamBuf::SimpleStreamBuf()
    : m_buffer(static_cast<char*>(Zyl::Malloc(SIMPLE_STREAMBUF_ALLOCATION_TAG, DEFAULT_BUFFER_SIZE))),
      m_bufferSize(m_buffer != nullptr ? DEFAULT_BUFFER_SIZE : 0) {
  setp(m_buffer, m_buffer + m_bufferSize);
  setg(m_buffer, m_buffer, m_buffer);
}

// Later writes append to the value. A value of 30 characters gets a block of 100 with 70 free; one
// of 250 fills its block exactly, and the next write doubles it to 500.
SimpleStreamBuf::SimpleStreamBuf(const std::string& value) : m_buffer(nullptr), m_bufferSize(0) {
  const size_t wanted = std::max<size_t>(DEFAULT_BUFFER_SIZE, value.size());
  if (wanted <= UINT32_MAX) {
    m_buffer = static_cast<char*>(Zyl::Malloc(SIMPLE_STREAMBUF_ALLOCATION_TAG, wanted));
  }
  if (m_buffer != nullptr) {
    m_bufferSize = static_cast<uint32_t>(wanted);
    if (!value.empty()) std::memcpy(m_buffer, value.data(), value.size());
    setp(m_buffer + value.size(), m_buffer + m_bufferSize);
  } else {
    setp(nullptr, nullptr);
  }
  // The get area starts empty even with a value present; the first read extends it through
  // underflow.
  setg(m_buffer, m_buffer, m_buffer);
}

SimpleStreamBuf::~SimpleStreamBuf() { Zyl::Free(m_buffer); }

std::string SimpleStreamBuf::str() const { return std::string(m_buffer, static_cast<size_t>(pptr() - m_buffer)); }

// Rewinds both areas and writes the value over the old text, keeping the block and growing it if
// needed.
void SimpleStreamBuf::str(const std::string& value) {
  setg(m_buffer, m_buffer, m_buffer);
  setp(m_buffer, m_buffer + m_bufferSize);
  xsputn(value.data(), static_cast<std::streamsize>(value.size()));
}

bool SimpleStreamBuf::GrowBuffer() {
  if (m_bufferSize == 0 || m_bufferSize > UINT32_MAX / 2) return false;
  const uint32_t newSize = m_bufferSize * 2;
  char* newBuffer = static_cast<char*>(Zyl::Malloc(SIMPLE_STREAMBUF_ALLOCATION_TAG, newSize));
  if (newBuffer == nullptr) return false;
  std::memcpy(newBuffer, m_buffer, m_bufferSize);
  // Offsets must be taken before the old block is freed, as the stream pointers still point into
  // it.
  const std::ptrdiff_t getOffset = gptr() - m_buffer, getEnd = egptr() - m_buffer, putOffset = pptr() - m_buffer;
  Zyl::Free(m_buffer);
  m_buffer = newBuffer;
  m_bufferSize = newSize;
  setg(m_buffer, m_buffer + getOffset, m_buffer + getEnd);
  setp(m_buffer + putOffset, m_buffer + m_bufferSize);
  return true;
}

SimpleStreamBuf::int_type SimpleStreamBuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::eof();
  if (pptr() == epptr() && !GrowBuffer()) return traits_type::eof();
  *pptr() = traits_type::to_char_type(c);
  setp(pptr() + 1, epptr());
  return c;
}

// Copies what fits, then lets overflow grow the block and store one byte, and repeats. Writing 250
// bytes into an empty block of 100 copies 100, grows to 200 and stores 1, copies 99, grows to 400
// and stores 1, then copies 49. If growing fails, the count written so far is returned.
std::streamsize SimpleStreamBuf::xsputn(const char* s, std::streamsize n) {
  std::streamsize written = 0;
  while (written < n) {
    const std::streamsize room = epptr() - pptr();
    const std::streamsize take = std::min(room, n - written);
    if (take > 0) {
      std::memcpy(pptr(), s + written, static_cast<size_t>(take));
      written += take;
      setp(pptr() + take, epptr());
      setg(m_buffer, gptr(), pptr());
    }
    if (written < n) {
      // to_int_type keeps a byte of 0xFF distinct from eof, which overflow would refuse.
      if (traits_type::eq_int_type(overflow(traits_type::to_int_type(s[written])), traits_type::eof())) break;
      ++written;
    }
  }
  return written;
}

SimpleStreamBuf::int_type SimpleStreamBuf::underflow() {
  // Takes in bytes stored since the last read, such as single characters that went straight to the
  // put area.
  if (pptr() != egptr()) setg(m_buffer, std::min(gptr(), pptr()), pptr());
  if (gptr() >= egptr()) return traits_type::eof();
  return traits_type::to_int_type(*gptr());
}

SimpleStreamBuf::pos_type SimpleStreamBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  const std::streamoff offset = pos;
  // The put position is the upper limit, so an output seek can only go back and cuts the text
  // there: after "hello", seeking output to 2 leaves "he", and 5 can no longer be reached.
  if (offset < 0 || offset > pptr() - m_buffer) return pos_type(off_type(-1));
  if (which == std::ios_base::in) {
    setg(m_buffer, m_buffer + offset, pptr());
  } else if (which == std::ios_base::out) {
    setp(m_buffer + offset, epptr());
    // The get area ends at the put position: bytes behind it are no longer
    // written text and must not be read.
    if (egptr() > pptr()) setg(m_buffer, std::min(gptr(), pptr()), pptr());
  }
  return pos;
}

SimpleStreamBuf::pos_type SimpleStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                   std::ios_base::openmode which) {
  // The text ends at the put position, so the put offset also serves as the length.
  return Detail::SeekOffset(off, dir, which, gptr() - m_buffer, pptr() - m_buffer, pptr() - m_buffer,
                            [this](std::streamoff p, std::ios_base::openmode w) { return seekpos(p, w); });
}

}  // namespace Stream
}  // namespace Utils
}  // namespace Zyl
