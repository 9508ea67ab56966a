// Fuzz target: the streaming decoder fed the input in random pieces. The
// first two bytes seed the piece sizes; the rest is the stream. A message
// whose checksums are wrong stops at the prelude, so the fuzzer also gets
// the input with its checksums made right.
#include <stddef.h>
#include <stdint.h>

#include <random>
#include <vector>

#include "zyl/checksums/crc.h"
#include "zyl/event-stream/event_stream_decoder.h"

namespace {

void OnPayload(zyl_event_stream_streaming_decoder*, zyl_byte_buf* payload, int8_t, void* ud) {
  *static_cast<size_t*>(ud) += payload->len;
}
void OnPrelude(zyl_event_stream_streaming_decoder*, zyl_event_stream_message_prelude*, void*) {}
void OnHeader(zyl_event_stream_streaming_decoder*, zyl_event_stream_message_prelude*,
              zyl_event_stream_header_value_pair* header, void* ud) {
  // Touch every byte of the value while it is valid.
  zyl_byte_buf value = {};
  if (header->header_value_type == ZYL_EVENT_STREAM_HEADER_STRING ||
      header->header_value_type == ZYL_EVENT_STREAM_HEADER_BYTE_BUF) {
    value = zyl_event_stream_header_value_as_string(header);
  }
  for (size_t i = 0; i < value.len; ++i) *static_cast<size_t*>(ud) += value.buffer[i];
}
void OnError(zyl_event_stream_streaming_decoder*, zyl_event_stream_message_prelude*, int, const char*, void*) {}

void Feed(const std::vector<uint8_t>& stream, uint32_t seed) {
  size_t sink = 0;
  zyl_event_stream_streaming_decoder decoder;
  zyl_event_stream_streaming_decoder_init(&decoder, zyl_default_allocator(), OnPayload, OnPrelude, OnHeader, OnError,
                                          &sink);
  std::mt19937 rng(seed);
  size_t at = 0;
  while (at < stream.size()) {
    const size_t piece = std::min<size_t>(stream.size() - at, 1 + rng() % 64);
    // Each piece in its own exact-size block: views must not outlive it.
    std::vector<uint8_t> copy(stream.begin() + at, stream.begin() + at + piece);
    const zyl_byte_buf buf = zyl_byte_buf_from_array(copy.data(), copy.size());
    if (zyl_event_stream_streaming_decoder_pump(&decoder, &buf) != ZYL_OP_SUCCESS) break;
    at += piece;
  }
  zyl_event_stream_streaming_decoder_clean_up(&decoder);
}

void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t seed = static_cast<uint32_t>(data[0]) << 8 | data[1];
  std::vector<uint8_t> stream(data + 2, data + size);
  Feed(stream, seed);
  // One message over the whole rest: its total length and both checksums set.
  if (stream.size() >= 16) {
    PutBe32(stream.data(), static_cast<uint32_t>(stream.size()));
    PutBe32(stream.data() + 8, zyl_checksums_crc32(stream.data(), 8, 0));
    const int body = static_cast<int>(stream.size() - 4);
    PutBe32(stream.data() + stream.size() - 4, zyl_checksums_crc32(stream.data(), body, 0));
    Feed(stream, seed);
  }
  return 0;
}
