// libFuzzer target over PEM sanitising: a kept result starts with a block
// header and sanitising it again changes nothing. Built only with
// -DPLENTH_BUILD_FUZZ=ON under clang.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "zyl/common/allocator.h"
#include "zyl/io/file_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zyl_byte_buf buf;
  zyl_byte_cursor input = zyl_byte_cursor_from_array(data, size);
  if (zyl_byte_buf_init_copy_from_cursor(&buf, zyl_default_allocator(), input) != 0) return 0;
  if (zyl_sanitize_pem(&buf, zyl_default_allocator()) == 0) {
    if (buf.len < 10 || memcmp(buf.buffer, "-----BEGIN", 10) != 0) abort();
    zyl_byte_buf again;
    zyl_byte_cursor kept = zyl_byte_cursor_from_buf(&buf);
    if (zyl_byte_buf_init_copy_from_cursor(&again, zyl_default_allocator(), kept) == 0) {
      if (zyl_sanitize_pem(&again, zyl_default_allocator()) != 0 || !zyl_byte_buf_eq(&again, &buf)) abort();
      zyl_byte_buf_clean_up(&again);
    }
  }
  zyl_byte_buf_clean_up(&buf);
  return 0;
}
