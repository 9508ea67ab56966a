#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <streambuf>
#include <vector>

namespace Zyl {
namespace Utils {
namespace Stream {

// A bounded pipe from one writing thread to one reading thread. The writer's
// put area is flushed into a back buffer of the same length, which the reader
// swaps into its get area. Open until SetEof; afterwards writes fail and reads
// drain what is buffered, then see end-of-file.
class ConcurrentStreamBuf : public std::streambuf {
 public:
  explicit ConcurrentStreamBuf(size_t bufferLength);
  ConcurrentStreamBuf(const ConcurrentStreamBuf&) = delete;
  ConcurrentStreamBuf& operator=(const ConcurrentStreamBuf&) = delete;
  void SetEof();

 protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
  int sync() override;
  std::streamsize showmanyc() override;
  int_type underflow() override;
  int_type overflow(int_type ch) override;

 private:
  void FlushPutArea();
  void ResetPutArea();

  std::vector<unsigned char> m_getArea;
  std::vector<unsigned char> m_putArea;
  std::vector<unsigned char> m_backbuf;
  std::mutex m_lock;
  std::condition_variable m_signal;
  bool m_eof;
};

}  // namespace Stream
}  // namespace Utils
}  // namespace Zyl
