// The object wrapper's input streams.
#include "zyl/crt/io/Stream.h"

#include "zyl/common/error.h"
#include "zyl/crt/Api.h"
#include "zyl/io/io.h"

namespace Zyl {
namespace Crt {
namespace Io {

// Lets C code read from C++ stream objects. The C stream embedded in InputStream points back to
// its object through impl, and static trampolines in the table forward each call to a virtual
// method, turning its result into a C code. StdIOStreamInputStream implements those methods on a
// shared std::istream.
const zyl_input_stream_vtable InputStream::s_vtable = {InputStream::s_Seek, InputStream::s_Read,
                                                       InputStream::s_GetStatus, InputStream::s_GetLength,
                                                       InputStream::s_Destroy};

InputStream::InputStream(Allocator* allocator) : m_allocator(allocator != nullptr ? allocator : g_allocator) {
  m_underlying_stream.allocator = m_allocator;
  m_underlying_stream.impl = this;
  m_underlying_stream.vtable = &s_vtable;
}

InputStream::~InputStream() = default;

int InputStream::s_Seek(zyl_input_stream* stream, int64_t offset, enum zyl_stream_seek_basis basis) {
  auto* self = static_cast<InputStream*>(stream->impl);
  return self->SeekImpl(offset, static_cast<StreamSeekBasis>(basis)) ? ZYL_OP_SUCCESS : ZYL_OP_ERR;
}

int InputStream::s_Read(zyl_input_stream* stream, zyl_byte_buf* dest) {
  auto* self = static_cast<InputStream*>(stream->impl);
  return self->ReadImpl(*dest) ? ZYL_OP_SUCCESS : ZYL_OP_ERR;
}

int InputStream::s_GetStatus(zyl_input_stream* stream, zyl_stream_status* status) {
  *status = static_cast<InputStream*>(stream->impl)->GetStatusImpl();
  return ZYL_OP_SUCCESS;
}

int InputStream::s_GetLength(zyl_input_stream* stream, int64_t* out_length) {
  const int64_t length = static_cast<InputStream*>(stream->impl)->GetLengthImpl();
  // A negative length is how GetLengthImpl reports failure; out_length is then left untouched.
  if (length < 0) {
    return zyl_raise_error(ZYL_IO_STREAM_READ_FAILED);
  }
  *out_length = length;
  return ZYL_OP_SUCCESS;
}

// Does nothing because the C++ object belongs to its shared_ptr, not to the C side.
void InputStream::s_Destroy(zyl_input_stream*) {}

StdIOStreamInputStream::StdIOStreamInputStream(std::shared_ptr<std::istream> stream, Allocator* allocator) noexcept
    : InputStream(allocator), m_stream(std::move(stream)) {}

bool StdIOStreamInputStream::IsValid() const noexcept { return !m_stream->bad() && !m_stream->fail(); }

// Appends to buffer up to its capacity. With capacity 16, len 4 and 5 bytes left in the stream, it
// asks for 12, gets 5, sets len to 9 and returns true.
bool StdIOStreamInputStream::ReadImpl(ByteBuf& buffer) noexcept {
  const size_t free_space = buffer.capacity - buffer.len;
  m_stream->read(reinterpret_cast<char*>(buffer.buffer + buffer.len), static_cast<std::streamsize>(free_space));
  const std::streamsize read = m_stream->gcount();
  buffer.len += static_cast<size_t>(read);
  // Reaching the end is not an error: a read that yields 0 bytes at end of stream still succeeds,
  // and the caller learns of the end from GetStatusImpl.
  if (read > 0 || (read == 0 && m_stream->eof())) {
    return true;
  }
  return IsValid() && !m_stream->eof();
}

StreamStatus StdIOStreamInputStream::GetStatusImpl() const noexcept {
  StreamStatus status;
  status.is_end_of_stream = m_stream->eof();
  status.is_valid = IsValid();
  return status;
}

// Measures by seeking to the end and back, so the result is the full length and not what remains:
// a 100-byte stream at position 40 gives 100. A stream that cannot seek gives -1.
int64_t StdIOStreamInputStream::GetLengthImpl() const noexcept {
  const std::istream::pos_type current = m_stream->tellg();
  m_stream->seekg(0, std::ios_base::end);
  int64_t length = -1;
  if (IsValid()) {
    length = static_cast<int64_t>(m_stream->tellg());
  }
  m_stream->seekg(current);
  return length;
}

bool StdIOStreamInputStream::SeekImpl(int64_t offset, StreamSeekBasis seekBasis) noexcept {
  // An earlier read to the end leaves eof and fail flags set, and seekg does nothing on a failed
  // stream, so they are cleared first to allow rewinding.
  m_stream->clear();
  std::ios_base::seekdir dir;
  if (seekBasis == StreamSeekBasis::Begin) {
    dir = std::ios_base::beg;
  } else if (seekBasis == StreamSeekBasis::End) {
    dir = std::ios_base::end;
  } else {
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return false;
  }
  m_stream->seekg(offset, dir);
  return true;
}

}  // namespace Io
}  // namespace Crt
}  // namespace Zyl
