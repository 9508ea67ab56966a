// A growable in-memory stream buffer that doubles from 100 bytes and hands
// out its text without an intermediate string buffer, and the string streams
// over it. The written text runs from the buffer's start to the put position.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>

namespace Zyl {
namespace Utils {
namespace Stream {

class SimpleStreamBuf : public std::streambuf {
 public:
  SimpleStreamBuf();
  explicit SimpleStreamBuf(const std::string& value);
  ~SimpleStreamBuf() override;
  SimpleStreamBuf(const SimpleStreamBuf&) = delete;
  SimpleStreamBuf& operator=(const SimpleStreamBuf&) = delete;

  std::string str() const;
  void str(const std::string& value);
  uint32_t BufferSize() const { return m_bufferSize; }

 protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                   std::ios_base::openmode which = std::ios_base::in | std::ios_base::out) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which = std::ios_base::in | std::ios_base::out) override;
  int_type underflow() override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int_type overflow(int_type c = std::char_traits<char>::eof()) override;

 private:
  // Doubles the buffer; fails on a size of 0, when the doubled size would not
  // fit 32 bits, or when the allocation fails.
  bool GrowBuffer();

  char* m_buffer;
  uint32_t m_bufferSize;
};

}  // namespace Stream
}  // namespace Utils

// A string stream of the given standard stream type over one SimpleStreamBuf.
template <typename StreamBase>
class SimpleStringStreamOf : public StreamBase {
 public:
  SimpleStringStreamOf() : StreamBase(nullptr) { StreamBase::rdbuf(&m_streambuf); }
  explicit SimpleStringStreamOf(const std::string& value) : StreamBase(nullptr), m_streambuf(value) {
    StreamBase::rdbuf(&m_streambuf);
  }
  std::string str() const { return m_streambuf.str(); }
  void str(const std::string& value) { m_streambuf.str(value); }

 private:
  Utils::Stream::SimpleStreamBuf m_streambuf;
};

using SimpleStringStream = SimpleStringStreamOf<std::iostream>;
using SimpleIStringStream = SimpleStringStreamOf<std::istream>;
using SimpleOStringStream = SimpleStringStreamOf<std::ostream>;

}  // namespace Zyl
