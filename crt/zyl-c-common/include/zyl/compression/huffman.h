// A streaming Huffman encoder and decoder over a code table that the caller
// supplies as a symbol coder.
#pragma once

#include "zyl/common/byte_buf.h"

struct zyl_huffman_code {
  // Right-aligned bit pattern.
  uint32_t pattern;
  uint8_t num_bits;
};

// encode: length 0 means the symbol has no code. decode: the number of bits of
// the code at the top of the 32 bits, 0 when none matches.
typedef struct zyl_huffman_code(zyl_huffman_symbol_encoder_fn)(uint8_t symbol, void* userdata);
typedef uint8_t(zyl_huffman_symbol_decoder_fn)(uint32_t bits, uint8_t* symbol, void* userdata);

struct zyl_huffman_symbol_coder {
  zyl_huffman_symbol_encoder_fn* encode;
  zyl_huffman_symbol_decoder_fn* decode;
  void* userdata;
};

struct zyl_huffman_encoder {
  struct zyl_huffman_symbol_coder* coder;
  // Padding bits are ones.
  uint8_t eos_padding;
  // Left-aligned bits that did not fit into the output at the previous call
  // (a code and the unwritten part of the byte before it).
  uint64_t overflow_bits;
  uint8_t overflow_num_bits;
};

struct zyl_huffman_decoder {
  struct zyl_huffman_symbol_coder* coder;
  bool allow_growth;
  // Left-aligned.
  uint64_t working_bits;
  uint8_t num_bits;
};

void zyl_huffman_encoder_init(struct zyl_huffman_encoder* encoder, struct zyl_huffman_symbol_coder* coder);
void zyl_huffman_encoder_reset(struct zyl_huffman_encoder* encoder);
void zyl_huffman_decoder_init(struct zyl_huffman_decoder* decoder, struct zyl_huffman_symbol_coder* coder);
void zyl_huffman_decoder_reset(struct zyl_huffman_decoder* decoder);
void zyl_huffman_decoder_allow_growth(struct zyl_huffman_decoder* decoder, bool allow_growth);

// The encoded size in whole bytes; unknown symbols count 0 bits.
size_t zyl_huffman_get_encoded_length(struct zyl_huffman_encoder* encoder, struct zyl_byte_cursor to_encode);
// 0 when all input was encoded and padded; -1 with ZYL_ERROR_SHORT_BUFFER
// (call again with room: encoding resumes where it stopped) or
// ZYL_ERROR_COMPRESSION_UNKNOWN_SYMBOL.
int zyl_huffman_encode(struct zyl_huffman_encoder* encoder, struct zyl_byte_cursor* to_encode,
                       struct zyl_byte_buf* output);
// Bits that do not form a complete code stay in the decoder for the next call.
int zyl_huffman_decode(struct zyl_huffman_decoder* decoder, struct zyl_byte_cursor* to_decode,
                       struct zyl_byte_buf* output);
