// Whole-file reads, path helpers and PEM sanitising.
#include "zyl/io/file_utils.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include "zyl/common/string.h"
#include "zyl/common/system_info.h"
#include "zyl/io/io.h"

// Loads a whole file into a byte buffer, strips the text around PEM blocks, and answers small
// questions about paths, the home directory and open streams. The functions share no state and
// work on what the caller passes in. Errors from opening, seeking and fstat are translated from
// errno into the library's own codes. Loading measures the file by seeking to its end, allocates,
// rewinds and reads; sanitising builds a second buffer and copies it back over the first.
int zyl_byte_buf_init_from_file(struct zyl_byte_buf* out_buf, struct zyl_allocator* alloc, const char* filename) {
  // Cleared first, so a caller sees an empty buffer if the open, the seek or the size check fails.
  memset(out_buf, 0, sizeof(*out_buf));
  FILE* fp = zyl_fopen(filename, "rb");
  if (fp == nullptr) {
    // errno is saved at once because logging and fclose may overwrite it before it is translated.
    const int saved = errno;
    ZYL_LOGF_ERROR(ZYL_LS_IO_FILE_UTILS, "static: Failed to open file %s with errno %d", filename, saved);
    return zyl_translate_and_raise_io_error(saved);
  }
  if (fseeko(fp, 0, SEEK_END) != 0) {
    const int saved = errno;
    ZYL_LOGF_ERROR(ZYL_LS_IO_FILE_UTILS, "static: Failed to seek file %s with errno %d", filename, saved);
    fclose(fp);
    return zyl_translate_and_raise_io_error(saved);
  }
  const off_t position = ftello(fp);
  if (position < 0) {
    const int saved = errno;
    ZYL_LOGF_ERROR(ZYL_LS_IO_FILE_UTILS, "static: Failed to seek file %s with errno %d", filename, saved);
    fclose(fp);
    return zyl_translate_and_raise_io_error(saved);
  }
  const uint64_t file_size = static_cast<uint64_t>(position);
  // SIZE_MAX itself is refused too, since size + 1 below would wrap to 0.
  if (file_size >= SIZE_MAX) {
    fclose(fp);
    return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
  }
  const size_t size = static_cast<size_t>(file_size);
  // One byte more, always zero, so the contents can be used as C text.
  if (zyl_byte_buf_init(out_buf, alloc, size + 1) != ZYL_OP_SUCCESS) {
    fclose(fp);
    return ZYL_OP_ERR;
  }
  // The extra byte is not counted: a 10-byte file gets 11 bytes of storage, len 10 and a zero at
  // index 10.
  out_buf->len = size;
  out_buf->buffer[size] = 0;
  if (fseeko(fp, 0, SEEK_SET) != 0) {
    const int saved = errno;
    ZYL_LOGF_ERROR(ZYL_LS_IO_FILE_UTILS, "static: Failed to seek file %s with errno %d", filename, saved);
    zyl_byte_buf_clean_up(out_buf);
    fclose(fp);
    return zyl_translate_and_raise_io_error(saved);
  }
  const size_t read = fread(out_buf->buffer, 1, size, fp);
  const int read_errno = errno;
  fclose(fp);
  // An empty file passes here, as 0 < 0 is false, and yields len 0. A file that shrank after it
  // was measured fails.
  if (read < size) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_FILE_UTILS, "static: Failed to read file %s with errno %d", filename, read_errno);
    zyl_byte_buf_clean_up_secure(out_buf);
    return zyl_raise_error(ZYL_IO_FILE_VALIDATION_FAILURE);
  }
  return ZYL_OP_SUCCESS;
}

bool zyl_is_any_directory_separator(char value) { return value == '/' || value == '\\'; }

char zyl_get_platform_directory_separator(void) { return '/'; }

struct zyl_string* zyl_get_home_directory(struct zyl_allocator* allocator) {
  zyl_string* name = zyl_string_new_from_c_str(allocator, "HOME");
  if (name == nullptr) {
    return nullptr;
  }
  zyl_string* value = nullptr;
  const int rc = zyl_get_environment_value(allocator, name, &value);
  zyl_string_destroy(name);
  return rc == ZYL_OP_SUCCESS ? value : nullptr;
}

// False means that stat failed for whatever reason, so an unreachable path or a dangling symbolic
// link also counts as absent.
bool zyl_path_exists(const char* path) {
  struct stat buffer;
  return stat(path, &buffer) == 0;
}

int zyl_fseek(FILE* file, int64_t offset, int whence) {
  if (fseeko(file, static_cast<off_t>(offset), whence) != 0) {
    return zyl_translate_and_raise_io_error(errno);
  }
  return ZYL_OP_SUCCESS;
}

// Asks the descriptor rather than seeking, so the stream position stays put. *length is written
// only on success.
int zyl_file_get_length(FILE* file, int64_t* length) {
  const int fd = fileno(file);
  if (fd == -1) {
    return zyl_raise_error(ZYL_IO_INVALID_FILE_HANDLE);
  }
  struct stat file_stats;
  if (fstat(fd, &file_stats) != 0) {
    return zyl_translate_and_raise_io_error(errno);
  }
  *length = static_cast<int64_t>(file_stats.st_size);
  return ZYL_OP_SUCCESS;
}

namespace {

// True when the whole of text lies in the input from at onwards.
bool StartsAt(const zyl_byte_buf* in, size_t at, const zyl_byte_cursor& text) {
  // Callers keep at below in->len, so the subtraction cannot wrap, and testing the length first
  // keeps memcmp inside the buffer.
  return in->len - at >= text.len && memcmp(in->buffer + at, text.ptr, text.len) == 0;
}

}  // namespace

int zyl_sanitize_pem(struct zyl_byte_buf* pem, struct zyl_allocator* allocator) {
  if (pem->len == 0) {
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  zyl_byte_buf clean;
  if (zyl_byte_buf_init(&clean, allocator, pem->len) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  static const zyl_byte_cursor kBegin = zyl_byte_cursor_from_c_str("-----BEGIN");
  static const zyl_byte_cursor kEnd = zyl_byte_cursor_from_c_str("-----END");
  static const zyl_byte_cursor kDashes = zyl_byte_cursor_from_c_str("-----");
  enum { kOutside, kInBlock, kEndLine } state = kOutside;
  // The line feed added after each closing dash run can make the kept text
  // one byte per block longer than the input, so the work buffer grows.
  int rc = ZYL_OP_SUCCESS;
  size_t i = 0;
  while (i < pem->len && rc == ZYL_OP_SUCCESS) {
    const uint8_t c = pem->buffer[i];
    if (state == kOutside) {
      // i stays where it is: the next pass, now in the block, copies the BEGIN marker byte by
      // byte.
      if (c == '-' && StartsAt(pem, i, kBegin)) {
        state = kInBlock;
      } else {
        ++i;
      }
    } else if (state == kInBlock && c == '-' && StartsAt(pem, i, kEnd)) {
      rc = zyl_byte_buf_append_dynamic_secure(&clean, &kEnd);
      i += kEnd.len;
      state = kEndLine;
    } else if (state == kEndLine && c == '-' && StartsAt(pem, i, kDashes)) {
      rc = zyl_byte_buf_append_dynamic_secure(&clean, &kDashes);
      if (rc == ZYL_OP_SUCCESS) {
        rc = zyl_byte_buf_append_byte_dynamic_secure(&clean, '\n');
      }
      i += kDashes.len;
      state = kOutside;
    } else {
      rc = zyl_byte_buf_append_byte_dynamic_secure(&clean, c);
      ++i;
    }
  }
  if (rc != ZYL_OP_SUCCESS) {
    zyl_byte_buf_clean_up_secure(&clean);
    return ZYL_OP_ERR;
  }
  // Without any BEGIN marker nothing was kept; this is an error and pem still holds its input.
  if (clean.len == 0) {
    zyl_byte_buf_clean_up(&clean);
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  // pem is overwritten only now, once the kept text is complete in clean.
  zyl_byte_buf_reset(pem, true);
  zyl_byte_cursor kept = zyl_byte_cursor_from_buf(&clean);
  rc = zyl_byte_buf_append_dynamic_secure(pem, &kept);
  zyl_byte_buf_clean_up_secure(&clean);
  return rc;
}
