// Fuzz target: arbitrary bytes as a bare headers region, and as a whole
// message (validation, header decoding, the debug printer), once as given
// and once with its total length and checksums made right.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <vector>

#include "zyl/checksums/crc.h"
#include "zyl/event-stream/event_stream.h"

namespace {

void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

void AsMessage(const std::vector<uint8_t>& bytes) {
  static FILE* sink = fopen("/dev/null", "w");
  zyl_array_list headers;
  zyl_byte_buf buf = zyl_byte_buf_from_array(bytes.data(), bytes.size());
  zyl_event_stream_message message;
  if (zyl_event_stream_message_from_buffer(&message, zyl_default_allocator(), &buf) == ZYL_OP_SUCCESS) {
    zyl_event_stream_headers_list_init(&headers, zyl_default_allocator());
    zyl_event_stream_message_headers(&message, &headers);
    zyl_event_stream_headers_list_cleanup(&headers);
    zyl_event_stream_message_to_debug_str(sink, &message);
    zyl_event_stream_message_clean_up(&message);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so any read past the input is caught.
  std::vector<uint8_t> bytes(data, data + size);
  zyl_array_list headers;
  zyl_event_stream_headers_list_init(&headers, zyl_default_allocator());
  zyl_event_stream_read_headers_from_buffer(&headers, bytes.data(), bytes.size());
  zyl_event_stream_headers_list_cleanup(&headers);
  AsMessage(bytes);
  if (bytes.size() >= 16) {
    PutBe32(bytes.data(), static_cast<uint32_t>(bytes.size()));
    PutBe32(bytes.data() + 8, zyl_checksums_crc32(bytes.data(), 8, 0));
    PutBe32(bytes.data() + bytes.size() - 4,
            zyl_checksums_crc32(bytes.data(), static_cast<int>(bytes.size() - 4), 0));
    AsMessage(bytes);
  }
  return 0;
}
