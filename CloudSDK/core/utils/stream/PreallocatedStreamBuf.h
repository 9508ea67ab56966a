#pragma once

#include <cstdint>
#include <streambuf>

namespace Zyl {
namespace Utils {
namespace Stream {

// A stream buffer over a caller-owned byte area: the get and the put area
// both cover it, and nothing grows.
class PreallocatedStreamBuf : public std::streambuf {
 public:
  PreallocatedStreamBuf(unsigned char* buffer, uint64_t lengthToRead);
  PreallocatedStreamBuf(const PreallocatedStreamBuf&) = delete;
  PreallocatedStreamBuf& operator=(const PreallocatedStreamBuf&) = delete;

 protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                   std::ios_base::openmode which = std::ios_base::in | std::ios_base::out) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which = std::ios_base::in | std::ios_base::out) override;

 private:
  char* Begin() { return reinterpret_cast<char*>(m_underlyingBuffer); }

  unsigned char* m_underlyingBuffer;
  const uint64_t m_lengthToRead;
};

}  // namespace Stream
}  // namespace Utils
}  // namespace Zyl
