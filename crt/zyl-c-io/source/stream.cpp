// Input streams and the cursor stream.
#include "zyl/io/stream.h"

#include <string.h>

#include "zyl/common/allocator.h"
#include "zyl/common/common.h"
#include "zyl/common/error.h"
#include "zyl/io/io.h"

namespace {

// A stream and its state share one allocation: base.impl points back to the enclosing struct, so
// Impl can recover it from the base pointer that callers hold.
struct CursorStream {
  zyl_input_stream base;
  // Stays as given at creation; length queries and seeks are measured against it.
  zyl_byte_cursor original;
  // The unread tail of original, shortened by each read.
  zyl_byte_cursor current;
};

CursorStream* Impl(zyl_input_stream* stream) { return static_cast<CursorStream*>(stream->impl); }

// Positions are checked before anything changes, so a rejected seek leaves the stream where it
// was. From the end, offset must be zero or negative: with 10 bytes and offset -3 the final offset
// is 7, leaving 3 bytes to read.
int CursorSeek(zyl_input_stream* stream, int64_t offset, zyl_stream_seek_basis basis) {
  CursorStream* impl = Impl(stream);
  const uint64_t total = impl->original.len;
  uint64_t final_offset = 0;
  switch (basis) {
    case ZYL_SSB_BEGIN:
      if (offset < 0 || static_cast<uint64_t>(offset) > total) {
        return zyl_raise_error(ZYL_IO_STREAM_INVALID_SEEK_POSITION);
      }
      final_offset = static_cast<uint64_t>(offset);
      break;
    case ZYL_SSB_END:
      // INT64_MIN is refused before the negation because its positive counterpart does not fit in
      // int64_t.
      if (offset > 0 || offset == INT64_MIN || static_cast<uint64_t>(-offset) > total) {
        return zyl_raise_error(ZYL_IO_STREAM_INVALID_SEEK_POSITION);
      }
      final_offset = total - static_cast<uint64_t>(-offset);
      break;
    default:
      return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  // Advancing only moves forward, so a backward seek has to start again from the full range.
  impl->current = impl->original;
  zyl_byte_cursor_advance(&impl->current, static_cast<size_t>(final_offset));
  return ZYL_OP_SUCCESS;
}

int CursorRead(zyl_input_stream* stream, zyl_byte_buf* dest) {
  CursorStream* impl = Impl(stream);
  // Takes the smaller of what is left and what fits. At the end of the data this is 0, and the
  // read succeeds without adding bytes; CursorStatus is what reports the end.
  const size_t n = impl->current.len < dest->capacity - dest->len ? impl->current.len : dest->capacity - dest->len;
  zyl_byte_cursor part = zyl_byte_cursor_advance(&impl->current, n);
  if (!zyl_byte_buf_write_from_whole_cursor(dest, part)) {
    return zyl_raise_error(ZYL_IO_STREAM_READ_FAILED);
  }
  return ZYL_OP_SUCCESS;
}

int CursorStatus(zyl_input_stream* stream, zyl_stream_status* status) {
  status->is_end_of_stream = Impl(stream)->current.len == 0;
  status->is_valid = true;
  return ZYL_OP_SUCCESS;
}

int CursorLength(zyl_input_stream* stream, int64_t* out_length) {
  *out_length = static_cast<int64_t>(Impl(stream)->original.len);
  return ZYL_OP_SUCCESS;
}

// The base lies inside the CursorStream, so this one release frees both.
void CursorDestroy(zyl_input_stream* stream) { zyl_mem_release(stream->allocator, Impl(stream)); }

const zyl_input_stream_vtable kCursorVtable = {CursorSeek, CursorRead, CursorStatus, CursorLength, CursorDestroy};

}  // namespace

int zyl_input_stream_seek(struct zyl_input_stream* stream, int64_t offset, enum zyl_stream_seek_basis basis) {
  return stream->vtable->seek(stream, offset, basis);
}

int zyl_input_stream_read(struct zyl_input_stream* stream, struct zyl_byte_buf* dest) {
  if (dest->capacity == dest->len) {
    return ZYL_OP_SUCCESS;
  }
  // The implementation sees only the unused tail of dest through a temporary buffer, so bytes
  // already in dest lie outside the range it is given. The assertion then checks that it did not
  // swap or resize that buffer.
  uint8_t* const safe_buf_start = dest->buffer + dest->len;
  const size_t safe_buf_capacity = dest->capacity - dest->len;
  zyl_byte_buf safe_buf = zyl_byte_buf_from_empty_array(safe_buf_start, safe_buf_capacity);
  const int result = stream->vtable->read(stream, &safe_buf);
  ZYL_FATAL_ASSERT((safe_buf.buffer == safe_buf_start) && (safe_buf.capacity == safe_buf_capacity) &&
                   (safe_buf.len <= safe_buf_capacity));
  // On failure dest keeps its old length, even if some bytes were written past it.
  if (result == ZYL_OP_SUCCESS) {
    dest->len += safe_buf.len;
  }
  return result;
}

int zyl_input_stream_get_status(struct zyl_input_stream* stream, struct zyl_stream_status* status) {
  return stream->vtable->get_status(stream, status);
}

int zyl_input_stream_get_length(struct zyl_input_stream* stream, int64_t* out_length) {
  return stream->vtable->get_length(stream, out_length);
}

void zyl_input_stream_destroy(struct zyl_input_stream* stream) {
  if (stream != nullptr) {
    stream->vtable->destroy(stream);
  }
}

struct zyl_input_stream* zyl_input_stream_new_from_cursor(struct zyl_allocator* allocator,
                                                          const struct zyl_byte_cursor* cursor) {
  auto* impl = static_cast<CursorStream*>(zyl_mem_calloc(allocator, 1, sizeof(CursorStream)));
  if (impl == nullptr) {
    return nullptr;
  }
  impl->base.allocator = allocator;
  impl->base.impl = impl;
  impl->base.vtable = &kCursorVtable;
  // Only the cursor is copied, so the bytes it points to must outlive the stream.
  impl->original = *cursor;
  impl->current = *cursor;
  return &impl->base;
}
