// Feeds the HPACK decoder random header blocks, split at random points (the
// first byte), with a random protocol table-size bound (the second).
#include <stddef.h>
#include <stdint.h>

#include "zyl/common/allocator.h"
#include "zyl/http/http.h"
#include "zyl/http/private/hpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool initialised = [] {
    zyl_http_library_init(zyl_default_allocator());
    return true;
  }();
  (void)initialised;
  if (size < 2) return 0;
  zyl_hpack_context* ctx = zyl_hpack_context_new(zyl_default_allocator(), ZYL_LS_HTTP_DECODER, nullptr);
  // The step runs from 1 to 32, never 0, so each pass moves offset forward and the loop ends. A
  // first byte of 33 gives a step of 2.
  const size_t split_step = 1 + data[0] % 32;
  // One byte times 64 gives bounds from 0 to 16320, so tables both smaller and larger than HPACK's
  // default 4096 are tried.
  zyl_hpack_set_protocol_max_size_setting(ctx, static_cast<uint32_t>(data[1]) * 64);
  data += 2;
  size -= 2;
  for (size_t offset = 0; offset < size;) {
    const size_t n = split_step < size - offset ? split_step : size - offset;
    zyl_byte_cursor piece = zyl_byte_cursor_from_array(data + offset, n);
    offset += n;
    bool failed = false;
    while (piece.len > 0) {
      zyl_hpack_decode_result result;
      if (zyl_hpack_decode(ctx, &piece, &result) != 0) {
        failed = true;
        break;
      }
    }
    // After an error the remaining pieces are not fed to this context, which is still destroyed
    // below.
    if (failed) break;
  }
  zyl_hpack_context_destroy(ctx);
  return 0;
}
