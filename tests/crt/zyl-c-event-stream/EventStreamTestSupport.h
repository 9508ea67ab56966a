// Helpers of the event-stream tests: typed header descriptions, and a
// decoder that records every callback.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "zyl/event-stream/event_stream_decoder.h"

namespace es_test {

struct HeaderSpec {
  std::string name;
  int type;
  int64_t number;     // types 2 to 5 and 8
  std::string bytes;  // types 6, 7 and 9
};

// Appends the header through its adder (string and byte-buffer values copied).
void AddHeader(zyl_array_list* list, const HeaderSpec& spec);
// The header as text: "name|type|value", the value in decimal or hex.
std::string Describe(zyl_event_stream_header_value_pair* header);
std::string Describe(const HeaderSpec& spec);
std::string Hex(const std::string& bytes);
// (i * 7) mod 251, as the Python reference makes it.
std::string Pattern(size_t count);

// Records every callback of a streaming decoder.
struct Recorder {
  std::vector<std::string> events;  // "prelude T H", "header ...", "error CODE TEXT"
  std::string payload;
  size_t payload_calls = 0;
  size_t final_flags = 0;
  zyl_event_stream_streaming_decoder decoder;

  explicit Recorder(zyl_allocator* alloc = nullptr);
  ~Recorder();
  int Pump(const uint8_t* data, size_t len);
  int Pump(const std::string& data) { return Pump(reinterpret_cast<const uint8_t*>(data.data()), data.size()); }
};

}  // namespace es_test
