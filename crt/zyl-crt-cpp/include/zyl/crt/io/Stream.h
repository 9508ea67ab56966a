// Input streams of the object wrapper: a derived class becomes a runtime input
// stream, and StdIOStreamInputStream adapts a shared standard input stream.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>

#include "zyl/crt/Types.h"
#include "zyl/io/stream.h"

namespace Zyl {
namespace Crt {
namespace Io {

using StreamStatus = zyl_stream_status;

enum class StreamSeekBasis {
  Begin = ZYL_SSB_BEGIN,
  End = ZYL_SSB_END,
};

// Lives as long as its shared owners do; the runtime never frees it.
class InputStream {
 public:
  virtual ~InputStream();
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;
  InputStream(InputStream&&) = delete;
  InputStream& operator=(InputStream&&) = delete;

  explicit operator bool() const noexcept { return IsValid(); }
  virtual bool IsValid() const noexcept = 0;

  // The record to hand to the runtime.
  zyl_input_stream* GetUnderlyingStream() noexcept { return &m_underlying_stream; }

 protected:
  explicit InputStream(Allocator* allocator = nullptr);

  // Appends to the buffer's free space; false on failure.
  virtual bool ReadImpl(ByteBuf& buffer) noexcept = 0;
  virtual StreamStatus GetStatusImpl() const noexcept = 0;
  // Negative when the length cannot be known.
  virtual int64_t GetLengthImpl() const noexcept = 0;
  virtual bool SeekImpl(int64_t offset, StreamSeekBasis seekBasis) noexcept = 0;

  Allocator* m_allocator;
  zyl_input_stream m_underlying_stream;

 private:
  static int s_Seek(zyl_input_stream* stream, int64_t offset, enum zyl_stream_seek_basis basis);
  static int s_Read(zyl_input_stream* stream, zyl_byte_buf* dest);
  static int s_GetStatus(zyl_input_stream* stream, zyl_stream_status* status);
  static int s_GetLength(zyl_input_stream* stream, int64_t* out_length);
  static void s_Destroy(zyl_input_stream* stream);

  static const zyl_input_stream_vtable s_vtable;
};

class StdIOStreamInputStream : public InputStream {
 public:
  StdIOStreamInputStream(std::shared_ptr<std::istream> stream, Allocator* allocator = nullptr) noexcept;

  // End of file alone still counts as valid.
  bool IsValid() const noexcept override;

 protected:
  bool ReadImpl(ByteBuf& buffer) noexcept override;
  StreamStatus GetStatusImpl() const noexcept override;
  int64_t GetLengthImpl() const noexcept override;
  bool SeekImpl(int64_t offset, StreamSeekBasis seekBasis) noexcept override;

 private:
  std::shared_ptr<std::istream> m_stream;
};

}  // namespace Io
}  // namespace Crt
}  // namespace Zyl
