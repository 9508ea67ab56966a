// Feeds the HTTP/1.1 decoder random input in request or response mode (first
// byte), split at random points (the next bytes), as a connection would:
// every piece is decoded until it is used up or the decoder fails.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "zyl/common/allocator.h"
#include "zyl/http/http.h"
#include "zyl/http/private/h1_decoder.h"

namespace {

int OnHeader(const zyl_h1_decoded_header* h, void*) { return h->name_data.len == 0 ? -1 : 0; }
int OnBody(const zyl_byte_cursor*, bool, void*) { return 0; }
int OnRequest(zyl_http_method, const zyl_byte_cursor*, const zyl_byte_cursor*, void*) { return 0; }
int OnResponse(int status, void*) { return status < 0 || status > 999 ? -1 : 0; }
int OnDone(void*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool initialised = [] {
    zyl_http_library_init(zyl_default_allocator());
    return true;
  }();
  (void)initialised;
  if (size < 3) return 0;
  zyl_h1_decoder_params params = {};
  params.alloc = zyl_default_allocator();
  params.scratch_space_initial_size = 16;
  params.is_decoding_requests = (data[0] & 1) != 0;
  params.vtable = {OnHeader, OnBody, OnRequest, OnResponse, OnDone};
  params.max_line_size = 4096;
  params.max_head_size = 16384;
  zyl_h1_decoder* decoder = zyl_h1_decoder_new(&params);
  const bool head = (data[0] & 2) != 0;
  const size_t split_step = 1 + data[1] % 64;
  data += 2;
  size -= 2;
  for (size_t offset = 0; offset < size;) {
    const size_t n = split_step < size - offset ? split_step : size - offset;
    zyl_byte_cursor piece = zyl_byte_cursor_from_array(data + offset, n);
    offset += n;
    bool failed = false;
    while (piece.len > 0) {
      zyl_h1_decoder_set_body_headers_ignored(decoder, head);
      if (zyl_h1_decode(decoder, &piece) != 0) {
        failed = true;
        break;
      }
    }
    if (failed) break;
  }
  zyl_h1_decoder_destroy(decoder);
  return 0;
}
