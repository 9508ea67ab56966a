/*
 * Turns header descriptions into real event-stream headers, and turns descriptions and decoded
 * headers into the same text, so a test can compare what it put in with what came out. The
 * recorder hands a streaming decoder four callbacks and its own address as their user data; bytes
 * go in through the pump call, and the callbacks add to the recorder's event list and payload.
 * Because the decoder keeps that address from construction on, a recorder must not be copied or
 * moved while in use.
 */
#include "EventStreamTestSupport.h"

#include <gtest/gtest.h>

#include <string.h>

namespace es_test {

// An unknown type leaves rc at -1, so the assertion fails. ASSERT_EQ returns from this helper
// alone: the calling test goes on unless it checks for the failure itself.
void AddHeader(zyl_array_list* list, const HeaderSpec& spec) {
  const char* name = spec.name.data();
  // Names must fit in 255 bytes, since the cast keeps the low eight bits: a size of 256 would
  // become 0.
  const auto len = static_cast<uint8_t>(spec.name.size());
  int rc = -1;
  switch (spec.type) {
    case 0: rc = zyl_event_stream_add_bool_header(list, name, len, 1); break;
    case 1: rc = zyl_event_stream_add_bool_header(list, name, len, 0); break;
    case 2: rc = zyl_event_stream_add_byte_header(list, name, len, static_cast<int8_t>(spec.number)); break;
    case 3: rc = zyl_event_stream_add_int16_header(list, name, len, static_cast<int16_t>(spec.number)); break;
    case 4: rc = zyl_event_stream_add_int32_header(list, name, len, static_cast<int32_t>(spec.number)); break;
    case 5: rc = zyl_event_stream_add_int64_header(list, name, len, spec.number); break;
    case 6:
      rc = zyl_event_stream_add_bytebuf_header(list, name, len,
                                               reinterpret_cast<uint8_t*>(const_cast<char*>(spec.bytes.data())),
                                               static_cast<uint16_t>(spec.bytes.size()), 1);
      break;
    case 7:
      rc = zyl_event_stream_add_string_header(list, name, len, spec.bytes.data(),
                                              static_cast<uint16_t>(spec.bytes.size()), 1);
      break;
    case 8: rc = zyl_event_stream_add_timestamp_header(list, name, len, spec.number); break;
    // No length is passed along, so spec.bytes has to hold a full 16-byte UUID.
    case 9: rc = zyl_event_stream_add_uuid_header(list, name, len, reinterpret_cast<const uint8_t*>(spec.bytes.data()));
      break;
  }
  ASSERT_EQ(0, rc) << spec.name;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // Reading the bytes as unsigned keeps the shift within 0 to 15. 0xAB gives the digits 10 and 11,
  // "ab"; as a negative char it would index before the table.
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Fixed-size values return straight from the switch; the byte-like kinds fall out of it to share
// the length check and the hex step.
std::string Describe(zyl_event_stream_header_value_pair* h) {
  const zyl_byte_buf name = zyl_event_stream_header_name(h);
  std::string out = std::string(reinterpret_cast<const char*>(name.buffer), name.len) + "|" +
                    std::to_string(h->header_value_type) + "|";
  zyl_byte_buf bytes = {};
  switch (h->header_value_type) {
    case ZYL_EVENT_STREAM_HEADER_BOOL_TRUE:
    case ZYL_EVENT_STREAM_HEADER_BOOL_FALSE:
      return out + (zyl_event_stream_header_value_as_bool(h) ? "true" : "false");
    case ZYL_EVENT_STREAM_HEADER_BYTE: return out + std::to_string(zyl_event_stream_header_value_as_byte(h));
    case ZYL_EVENT_STREAM_HEADER_INT16: return out + std::to_string(zyl_event_stream_header_value_as_int16(h));
    case ZYL_EVENT_STREAM_HEADER_INT32: return out + std::to_string(zyl_event_stream_header_value_as_int32(h));
    case ZYL_EVENT_STREAM_HEADER_INT64: return out + std::to_string(zyl_event_stream_header_value_as_int64(h));
    case ZYL_EVENT_STREAM_HEADER_TIMESTAMP:
      return out + std::to_string(zyl_event_stream_header_value_as_timestamp(h));
    case ZYL_EVENT_STREAM_HEADER_BYTE_BUF: bytes = zyl_event_stream_header_value_as_bytebuf(h); break;
    case ZYL_EVENT_STREAM_HEADER_STRING: bytes = zyl_event_stream_header_value_as_string(h); break;
    case ZYL_EVENT_STREAM_HEADER_UUID: bytes = zyl_event_stream_header_value_as_uuid(h); break;
  }
  EXPECT_EQ(bytes.len, zyl_event_stream_header_value_length(h));
  return out + Hex(std::string(reinterpret_cast<const char*>(bytes.buffer), bytes.len));
}

// Has to match the decoded header's text exactly, which prints the library's type number;
// spec.type therefore uses the same numbering.
std::string Describe(const HeaderSpec& spec) {
  std::string out = spec.name + "|" + std::to_string(spec.type) + "|";
  if (spec.type == 0) return out + "true";
  if (spec.type == 1) return out + "false";
  if (spec.type == 6 || spec.type == 7 || spec.type == 9) return out + Hex(spec.bytes);
  return out + std::to_string(spec.number);
}

std::string Pattern(size_t count) {
  std::string out(count, '\0');
  // Values run from 0 to 250 and repeat after 251 bytes: index 36 gives 252 mod 251 = 1. Reducing
  // i first keeps the product at 1750 or less.
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<char>((i % 251) * 7 % 251);
  return out;
}

namespace {

Recorder* Of(void* ud) { return static_cast<Recorder*>(ud); }

// The bytes are copied out during the call. The end event carries the running total, which is not
// reset between messages: payloads of 5 and 3 bytes give "payload end 5" and then "payload end 8".
void OnPayload(zyl_event_stream_streaming_decoder*, zyl_byte_buf* payload, int8_t final_segment, void* ud) {
  Recorder* r = Of(ud);
  r->payload.append(reinterpret_cast<const char*>(payload->buffer), payload->len);
  ++r->payload_calls;
  if (final_segment) {
    ++r->final_flags;
    r->events.push_back("payload end " + std::to_string(r->payload.size()));
  }
}

void OnPrelude(zyl_event_stream_streaming_decoder*, zyl_event_stream_message_prelude* prelude, void* ud) {
  Of(ud)->events.push_back("prelude " + std::to_string(prelude->total_len) + " " +
                           std::to_string(prelude->headers_len));
}

void OnHeader(zyl_event_stream_streaming_decoder*, zyl_event_stream_message_prelude*,
              zyl_event_stream_header_value_pair* header, void* ud) {
  Of(ud)->events.push_back("header " + Describe(header));
}

void OnError(zyl_event_stream_streaming_decoder*, zyl_event_stream_message_prelude*, int error_code,
             const char* message, void* ud) {
  Of(ud)->events.push_back("error " + std::string(zyl_error_name(error_code)) + " " + message);
}

}  // namespace

Recorder::Recorder(zyl_allocator* alloc) {
  zyl_event_stream_streaming_decoder_init(&decoder, alloc != nullptr ? alloc : zyl_default_allocator(), OnPayload,
                                          OnPrelude, OnHeader, OnError, this);
}

Recorder::~Recorder() { zyl_event_stream_streaming_decoder_clean_up(&decoder); }

// May be called repeatedly with pieces of one message; the decoder keeps its state between calls.
int Recorder::Pump(const uint8_t* data, size_t len) {
  const zyl_byte_buf buf = zyl_byte_buf_from_array(data, len);
  return zyl_event_stream_streaming_decoder_pump(&decoder, &buf);
}

}  // namespace es_test
