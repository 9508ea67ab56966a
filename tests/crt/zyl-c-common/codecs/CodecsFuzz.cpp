// libFuzzer target over the codec decoders: the first byte picks the decoder,
// the rest is its input. Built only with -DPLENTH_BUILD_FUZZ=ON under clang.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "zyl/common/common_library.h"
#include "zyl/common/encoding.h"
#include "zyl/common/uri.h"
#include "zyl/common/xml_parser.h"
#include "zyl/compression/compression.h"
#include "zyl/compression/huffman.h"

namespace {

// Each symbol is its own 8-bit pattern.
zyl_huffman_code Encode(uint8_t symbol, void*) { return {symbol, 8}; }

// A code where symbol s takes (s % 7) + 3 bits: incomplete on purpose, so
// unknown patterns are exercised too.
uint8_t Decode(uint32_t bits, uint8_t* symbol, void*) {
  // The top three bits choose the length: 000 gives 3 and 110 gives 9, while 111 would give 10 and
  // is answered with 0, meaning no symbol.
  uint8_t len = static_cast<uint8_t>((bits >> 29) + 3);
  if (len > 9) return 0;
  *symbol = static_cast<uint8_t>(bits >> (32 - len));
  return len;
}

// The parity of the name's length picks the action, so the input itself decides where to descend
// and where to read a body. Nested nodes come back to this same function.
bool OnNode(zyl_xml_parser* parser, zyl_xml_node* node, void*) {
  zyl_byte_cursor body;
  if ((node->name.len & 1) != 0) {
    return zyl_xml_node_traverse(parser, node, OnNode, nullptr) == ZYL_OP_SUCCESS;
  }
  return zyl_xml_node_as_body(parser, node, &body) == ZYL_OP_SUCCESS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The static initializer runs on the first call only, so the library is set up once per process.
  static bool started = [] {
    zyl_compression_library_init(zyl_default_allocator());
    return true;
  }();
  (void)started;
  // An empty input has no selector byte to read.
  if (size == 0) return 0;
  zyl_byte_cursor input = zyl_byte_cursor_from_array(data + 1, size - 1);
  zyl_allocator* alloc = zyl_default_allocator();
  switch (data[0] % 5) {
    case 0: {
      zyl_byte_buf out;
      // Large enough for an odd digit count: 3 digits need 2 bytes, and 3 / 2 + 1 is 2.
      zyl_byte_buf_init(&out, alloc, input.len / 2 + 1);
      zyl_hex_decode(&input, &out);
      zyl_byte_buf_clean_up(&out);
      break;
    }
    case 1: {
      size_t len = 0;
      if (zyl_base64_compute_decoded_len(&input, &len) == ZYL_OP_SUCCESS) {
        zyl_byte_buf out;
        zyl_byte_buf_init(&out, alloc, len);
        zyl_base64_decode(&input, &out);
        zyl_byte_buf_clean_up(&out);
      }
      break;
    }
    case 2: {
      zyl_uri uri;
      if (zyl_uri_init_parse(&uri, alloc, &input) == ZYL_OP_SUCCESS) {
        zyl_uri_param param = {};
        while (zyl_uri_query_string_next_param(&uri, &param)) {
        }
        zyl_uri_clean_up(&uri);
      }
      // Runs whether or not the parse succeeded, on the raw input. The capacity of 1 makes longer
      // output grow the buffer.
      zyl_byte_buf out;
      zyl_byte_buf_init(&out, alloc, 1);
      zyl_byte_buf_append_decoding_uri(&out, &input);
      zyl_byte_buf_clean_up(&out);
      break;
    }
    case 3: {
      zyl_xml_parser_options options = {input, 0};
      zyl_xml_parser* parser = zyl_xml_parser_new(alloc, &options);
      zyl_xml_parser_parse(parser, OnNode, nullptr);
      zyl_xml_parser_destroy(parser);
      break;
    }
    default: {
      zyl_huffman_symbol_coder coder = {Encode, Decode, nullptr};
      zyl_huffman_decoder decoder;
      zyl_huffman_decoder_init(&decoder, &coder);
      // The output buffer starts with capacity 0, so nothing could be written without growth.
      zyl_huffman_decoder_allow_growth(&decoder, true);
      zyl_byte_buf out;
      zyl_byte_buf_init(&out, alloc, 0);
      zyl_huffman_decode(&decoder, &input, &out);
      zyl_byte_buf_clean_up(&out);
      break;
    }
  }
  return 0;
}
