// Input streams over a cursor and over a file.
#include "zyl/io/stream.h"

#include <errno.h>

#include "zyl/common/system_info.h"
#include "zyl/io/file_utils.h"
#include "zyl/io/io.h"

int zyl_input_stream_seek(struct zyl_input_stream* stream, int64_t offset, enum zyl_stream_seek_basis basis) {
  return stream->vtable->seek(stream, offset, basis);
}

int zyl_input_stream_read(struct zyl_input_stream* stream, struct zyl_byte_buf* dest) {
  if (dest->capacity == dest->len) {
    return ZYL_OP_SUCCESS;
  }
  // The implementation sees exactly the free space, so it cannot write over
  // what the destination already holds.
  uint8_t* const safe_buf_start = dest->buffer + dest->len;
  const size_t safe_buf_capacity = dest->capacity - dest->len;
  zyl_byte_buf safe_buf = zyl_byte_buf_from_empty_array(safe_buf_start, safe_buf_capacity);
  const int result = stream->vtable->read(stream, &safe_buf);
  ZYL_FATAL_ASSERT((safe_buf.buffer == safe_buf_start) && (safe_buf.capacity == safe_buf_capacity) &&
                   (safe_buf.len <= safe_buf_capacity));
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

namespace {

struct CursorStream {
  zyl_byte_cursor original;
  zyl_byte_cursor current;
};

CursorStream* CursorOf(zyl_input_stream* stream) { return static_cast<CursorStream*>(stream->impl); }

int CursorSeek(zyl_input_stream* stream, int64_t offset, zyl_stream_seek_basis basis) {
  CursorStream* impl = CursorOf(stream);
  const uint64_t total = impl->original.len;
  uint64_t final_offset = 0;
  switch (basis) {
    case ZYL_SSB_BEGIN:
      if (offset < 0 || static_cast<uint64_t>(offset) > total) {
        return zyl_raise_error(ZYL_IO_STREAM_INVALID_SEEK_POSITION);
      }
      final_offset = static_cast<uint64_t>(offset);
      break;
    case ZYL_SSB_END: {
      // Negating INT64_MIN overflows, so it is refused first.
      if (offset > 0 || offset == INT64_MIN || static_cast<uint64_t>(-offset) > total) {
        return zyl_raise_error(ZYL_IO_STREAM_INVALID_SEEK_POSITION);
      }
      final_offset = total - static_cast<uint64_t>(-offset);
      break;
    }
    default:
      return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  impl->current = impl->original;
  zyl_byte_cursor_advance(&impl->current, static_cast<size_t>(final_offset));
  return ZYL_OP_SUCCESS;
}

int CursorRead(zyl_input_stream* stream, zyl_byte_buf* dest) {
  CursorStream* impl = CursorOf(stream);
  const size_t free_space = dest->capacity - dest->len;
  const size_t to_read = impl->current.len < free_space ? impl->current.len : free_space;
  zyl_byte_cursor chunk = zyl_byte_cursor_advance(&impl->current, to_read);
  if (!zyl_byte_buf_write_from_whole_cursor(dest, chunk)) {
    return zyl_raise_error(ZYL_IO_STREAM_READ_FAILED);
  }
  return ZYL_OP_SUCCESS;
}

int CursorStatus(zyl_input_stream* stream, zyl_stream_status* status) {
  status->is_end_of_stream = CursorOf(stream)->current.len == 0;
  status->is_valid = true;
  return ZYL_OP_SUCCESS;
}

int CursorLength(zyl_input_stream* stream, int64_t* out_length) {
  *out_length = static_cast<int64_t>(CursorOf(stream)->original.len);
  return ZYL_OP_SUCCESS;
}

void CursorDestroy(zyl_input_stream* stream) { zyl_mem_release(stream->allocator, stream); }

const zyl_input_stream_vtable s_cursor_vtable = {CursorSeek, CursorRead, CursorStatus, CursorLength, CursorDestroy};

struct FileStream {
  FILE* file;
  bool close_on_clean_up;
};

FileStream* FileOf(zyl_input_stream* stream) { return static_cast<FileStream*>(stream->impl); }

int FileSeek(zyl_input_stream* stream, int64_t offset, zyl_stream_seek_basis basis) {
  return zyl_fseek(FileOf(stream)->file, offset, basis == ZYL_SSB_BEGIN ? SEEK_SET : SEEK_END);
}

int FileRead(zyl_input_stream* stream, zyl_byte_buf* dest) {
  FILE* file = FileOf(stream)->file;
  const size_t count = fread(dest->buffer + dest->len, 1, dest->capacity - dest->len, file);
  if (count == 0 && ferror(file)) {
    return zyl_raise_error(ZYL_IO_STREAM_READ_FAILED);
  }
  dest->len += count;
  return ZYL_OP_SUCCESS;
}

int FileStatus(zyl_input_stream* stream, zyl_stream_status* status) {
  FILE* file = FileOf(stream)->file;
  status->is_end_of_stream = feof(file) != 0;
  status->is_valid = ferror(file) == 0;
  return ZYL_OP_SUCCESS;
}

int FileLength(zyl_input_stream* stream, int64_t* out_length) {
  return zyl_file_get_length(FileOf(stream)->file, out_length);
}

void FileDestroy(zyl_input_stream* stream) {
  FileStream* impl = FileOf(stream);
  if (impl->close_on_clean_up && impl->file != nullptr) {
    fclose(impl->file);
  }
  zyl_mem_release(stream->allocator, stream);
}

const zyl_input_stream_vtable s_file_vtable = {FileSeek, FileRead, FileStatus, FileLength, FileDestroy};

// The stream record and its implementation in one allocation.
template <typename Impl>
zyl_input_stream* NewStream(zyl_allocator* allocator, const zyl_input_stream_vtable* vtable, Impl** impl) {
  zyl_input_stream* stream = nullptr;
  if (zyl_mem_acquire_many(allocator, 2, reinterpret_cast<void**>(&stream), sizeof(zyl_input_stream),
                           reinterpret_cast<void**>(impl), sizeof(Impl)) == nullptr) {
    return nullptr;
  }
  stream->allocator = allocator;
  stream->impl = *impl;
  stream->vtable = vtable;
  return stream;
}

}  // namespace

struct zyl_input_stream* zyl_input_stream_new_from_cursor(struct zyl_allocator* allocator,
                                                           const struct zyl_byte_cursor* cursor) {
  CursorStream* impl = nullptr;
  zyl_input_stream* stream = NewStream(allocator, &s_cursor_vtable, &impl);
  if (stream == nullptr) {
    return nullptr;
  }
  impl->original = *cursor;
  impl->current = *cursor;
  return stream;
}

struct zyl_input_stream* zyl_input_stream_new_from_file(struct zyl_allocator* allocator, const char* file_name) {
  FileStream* impl = nullptr;
  zyl_input_stream* stream = NewStream(allocator, &s_file_vtable, &impl);
  if (stream == nullptr) {
    return nullptr;
  }
  impl->file = zyl_fopen(file_name, "rb");
  if (impl->file == nullptr) {
    zyl_translate_and_raise_io_error(errno);
    zyl_mem_release(allocator, stream);
    return nullptr;
  }
  impl->close_on_clean_up = true;
  return stream;
}

struct zyl_input_stream* zyl_input_stream_new_from_open_file(struct zyl_allocator* allocator, FILE* file) {
  FileStream* impl = nullptr;
  zyl_input_stream* stream = NewStream(allocator, &s_file_vtable, &impl);
  if (stream == nullptr) {
    return nullptr;
  }
  impl->file = file;
  impl->close_on_clean_up = false;
  return stream;
}
