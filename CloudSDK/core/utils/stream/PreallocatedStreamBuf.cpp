/*
 * Reads and writes in place over a fixed block of memory that the caller must keep alive as long
 * as the buffer. Relative seeks go through SeekOffset to seekpos, which checks the range. With no
 * underflow or overflow override, running off the end gives end-of-file or a failed write.
 */
#include "core/utils/stream/PreallocatedStreamBuf.h"

#include "core/utils/stream/SeekHelper.h"

namespace Zyl {
namespace Utils {
namespace Stream {

PreallocatedStreamBuf::PreallocatedStreamBuf(unsigned char* buffer, uint64_t lengthToRead)
    : m_underlyingBuffer(buffer), m_lengthToRead(lengthToRead) {
  char* begin = Begin();
  setg(begin, begin, begin + m_lengthToRead);
  setp(begin, begin + m_lengthToRead);
}

PreallocatedStreamBuf::pos_type PreallocatedStreamBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  const std::streamoff offset = pos;
  // The end itself is a valid position: with a length of 10, offset 10 is accepted and 11 is
  // refused.
  if (offset < 0 || static_cast<uint64_t>(offset) > m_lengthToRead) return pos_type(off_type(-1));
  char* begin = Begin();
  if (which == std::ios_base::in) {
    setg(begin, begin + offset, begin + m_lengthToRead);
  } else if (which == std::ios_base::out) {
    setp(begin + offset, begin + m_lengthToRead);
  }
  return pos;
}

PreallocatedStreamBuf::pos_type PreallocatedStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                               std::ios_base::openmode which) {
  char* begin = Begin();
  // Offsets are taken from the block's start, not from pbase, which an output seek moves.
  return Detail::SeekOffset(off, dir, which, gptr() - begin, pptr() - begin,
                            static_cast<std::streamoff>(m_lengthToRead),
                            [this](std::streamoff p, std::ios_base::openmode w) { return seekpos(p, w); });
}

}  // namespace Stream
}  // namespace Utils
}  // namespace Zyl
