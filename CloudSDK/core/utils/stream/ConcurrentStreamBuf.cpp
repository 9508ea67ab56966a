/*
 * Carries bytes from a writing thread to a reading thread through three vectors: put area, back
 * buffer and get area. The writer fills the put area without locking; FlushPutArea appends it to
 * the back buffer, and underflow copies the back buffer into the get area. The mutex guards the
 * back buffer and the end flag, and one condition variable serves both waits. Only bytes flushed
 * before SetEof reach the reader.
 */
#include "core/utils/stream/ConcurrentStreamBuf.h"

#include "core/utils/logging/ZylLogging.h"

namespace Zyl {
namespace Utils {
namespace Stream {

namespace {
const char* const TAG = "ConcurrentStreamBuf";
}

ConcurrentStreamBuf::ConcurrentStreamBuf(size_t bufferLength) : m_putArea(bufferLength, 0), m_eof(false) {
  m_getArea.reserve(bufferLength);
  m_backbuf.reserve(bufferLength);
  char* g = reinterpret_cast<char*>(m_getArea.data());
  // An empty get area makes the first read call underflow.
  setg(g, g, g);
  ResetPutArea();
}

void ConcurrentStreamBuf::ResetPutArea() {
  char* p = reinterpret_cast<char*>(m_putArea.data());
  setp(p, p + m_putArea.size());
}

void ConcurrentStreamBuf::SetEof() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_eof = true;
  }
  // Wakes whichever side is blocked: a writer waiting for room gives up, a reader waiting for
  // bytes sees the end.
  m_signal.notify_all();
}

void ConcurrentStreamBuf::FlushPutArea() {
  const size_t pending = static_cast<size_t>(pptr() - pbase());
  if (pending == 0) return;
  {
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_eof) return;
    // Waits until the whole batch fits in the reserved capacity, so the insert below never
    // reallocates. An emptied back buffer has room for a full put area, so a read is enough to end
    // the wait.
    m_signal.wait(lock, [this, pending] { return m_eof || m_backbuf.capacity() - m_backbuf.size() >= pending; });
    if (m_eof) return;
    m_backbuf.insert(m_backbuf.end(), pbase(), pptr());
  }
  m_signal.notify_one();
  ResetPutArea();
}

ConcurrentStreamBuf::pos_type ConcurrentStreamBuf::seekoff(off_type, std::ios_base::seekdir,
                                                           std::ios_base::openmode) {
  return pos_type(off_type(-1));
}

ConcurrentStreamBuf::pos_type ConcurrentStreamBuf::seekpos(pos_type, std::ios_base::openmode) {
  return pos_type(off_type(-1));
}

int ConcurrentStreamBuf::sync() {
  FlushPutArea();
  return 0;
}

// Counts flushed bytes only; what still lies in the writer's put area is left out.
std::streamsize ConcurrentStreamBuf::showmanyc() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_backbuf.empty()) return 0;
  ZYL_LOGSTREAM_TRACE(TAG, "Stream characters in buffer: " << m_backbuf.size());
  return static_cast<std::streamsize>(m_backbuf.size());
}

ConcurrentStreamBuf::int_type ConcurrentStreamBuf::underflow() {
  {
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_backbuf.empty()) {
      if (m_eof) return traits_type::eof();
      m_signal.wait(lock, [this] { return m_eof || !m_backbuf.empty(); });
      // Woken with nothing buffered means the end was set; bytes flushed earlier are still
      // delivered first.
      if (m_backbuf.empty()) return traits_type::eof();
    }
    m_getArea.clear();
    m_getArea.insert(m_getArea.end(), m_backbuf.begin(), m_backbuf.end());
    m_backbuf.clear();
  }
  // One wake-up is enough: the writer waits only while the back buffer holds bytes, the reader
  // only while it is empty, so they do not wait together.
  m_signal.notify_one();
  char* g = reinterpret_cast<char*>(m_getArea.data());
  setg(g, g, g + m_getArea.size());
  return traits_type::to_int_type(*gptr());
}

ConcurrentStreamBuf::int_type ConcurrentStreamBuf::overflow(int_type ch) {
  // Empties the full put area first, so ch goes to its start. With a length of 4, writing "abcde"
  // sends "abcd" to the back buffer and stores 'e' at offset 0.
  FlushPutArea();
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::eof();
  std::lock_guard<std::mutex> lock(m_lock);
  // After SetEof the put area may still be full of dropped bytes.
  if (m_eof || pptr() == epptr()) return traits_type::eof();
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  return ch;
}

}  // namespace Stream
}  // namespace Utils
}  // namespace Zyl
