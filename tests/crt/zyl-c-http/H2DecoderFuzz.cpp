// Feeds the HTTP/2 frame decoder random bytes in client or server mode (first
// byte), split at random points (the second). A server decoder skips the
// preface every other run so that frames are reached.
#include <stddef.h>
#include <stdint.h>

#include "zyl/common/allocator.h"
#include "zyl/http/http.h"
#include "zyl/http/private/h2_decoder.h"

namespace {

zyl_h2err OnHeader(uint32_t, const zyl_http_header* h, zyl_http_header_name, zyl_http_header_block, void*) {
  // Delivered names are never empty.
  return h->name.len == 0 ? zyl_h2err_from_zyl_code(ZYL_ERROR_INVALID_STATE) : ZYL_H2ERR_SUCCESS;
}
zyl_h2err OnData(uint32_t, zyl_byte_cursor, void*) { return ZYL_H2ERR_SUCCESS; }

const zyl_h2_decoder_vtable kVtable = {nullptr, OnHeader, nullptr, nullptr, nullptr, nullptr, nullptr, OnData, nullptr,
                                       nullptr, nullptr,  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool initialised = [] {
    zyl_http_library_init(zyl_default_allocator());
    return true;
  }();
  (void)initialised;
  if (size < 2) return 0;
  zyl_h2_decoder_params params = {zyl_default_allocator(), &kVtable, nullptr, nullptr, (data[0] & 1) != 0,
                                  (data[0] & 2) != 0};
  zyl_h2_decoder* decoder = zyl_h2_decoder_new(&params);
  zyl_h2_decoder_set_setting_max_header_list_size(decoder, 1 << 16);
  const size_t split_step = 1 + data[1] % 64;
  data += 2;
  size -= 2;
  for (size_t offset = 0; offset < size;) {
    const size_t n = split_step < size - offset ? split_step : size - offset;
    zyl_byte_cursor piece = zyl_byte_cursor_from_array(data + offset, n);
    offset += n;
    if (zyl_h2err_failed(zyl_h2_decode(decoder, &piece))) break;
  }
  zyl_h2_decoder_destroy(decoder);
  return 0;
}
