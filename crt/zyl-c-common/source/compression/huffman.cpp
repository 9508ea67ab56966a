// Huffman coding over a caller's symbol coder. Bits run most significant
// first; both directions resume across calls that run out of output or input.
#include "zyl/compression/huffman.h"

#include "zyl/compression/compression.h"

namespace {

const int kAccumulatorBits = 64;

}  // namespace

void zyl_huffman_encoder_init(struct zyl_huffman_encoder* encoder, struct zyl_huffman_symbol_coder* coder) {
  encoder->coder = coder;
  encoder->eos_padding = 0xFF;
  zyl_huffman_encoder_reset(encoder);
}

void zyl_huffman_encoder_reset(struct zyl_huffman_encoder* encoder) {
  encoder->overflow_bits = 0;
  encoder->overflow_num_bits = 0;
}

void zyl_huffman_decoder_init(struct zyl_huffman_decoder* decoder, struct zyl_huffman_symbol_coder* coder) {
  decoder->coder = coder;
  decoder->allow_growth = false;
  zyl_huffman_decoder_reset(decoder);
}

void zyl_huffman_decoder_reset(struct zyl_huffman_decoder* decoder) {
  decoder->working_bits = 0;
  decoder->num_bits = 0;
}

void zyl_huffman_decoder_allow_growth(struct zyl_huffman_decoder* decoder, bool allow_growth) {
  decoder->allow_growth = allow_growth;
}

size_t zyl_huffman_get_encoded_length(struct zyl_huffman_encoder* encoder, struct zyl_byte_cursor to_encode) {
  size_t bits = 0;
  for (size_t i = 0; i < to_encode.len; ++i) {
    bits += encoder->coder->encode(to_encode.ptr[i], encoder->coder->userdata).num_bits;
  }
  return (bits + 7) / 8;
}

int zyl_huffman_encode(struct zyl_huffman_encoder* encoder, struct zyl_byte_cursor* to_encode,
                       struct zyl_byte_buf* output) {
  if (encoder->overflow_num_bits > 0 && output->len == output->capacity) {
    return zyl_raise_error(ZYL_ERROR_SHORT_BUFFER);
  }
  // Left-aligned pending bits: never more than 7 plus one code of 32.
  uint64_t acc = encoder->overflow_bits;
  int acc_bits = encoder->overflow_num_bits;
  encoder->overflow_bits = 0;
  encoder->overflow_num_bits = 0;
  while (true) {
    while (acc_bits >= 8) {
      if (!zyl_byte_buf_write_u8(output, static_cast<uint8_t>(acc >> (kAccumulatorBits - 8)))) {
        encoder->overflow_bits = acc;
        encoder->overflow_num_bits = static_cast<uint8_t>(acc_bits);
        return zyl_raise_error(ZYL_ERROR_SHORT_BUFFER);
      }
      acc <<= 8;
      acc_bits -= 8;
    }
    uint8_t symbol = 0;
    if (!zyl_byte_cursor_read_u8(to_encode, &symbol)) {
      break;
    }
    zyl_huffman_code code = encoder->coder->encode(symbol, encoder->coder->userdata);
    // A length above 32 has no pattern bits behind it (the pattern is 32
    // bits) and would shift past the accumulator: no code, as for 0.
    if (code.num_bits == 0 || code.num_bits > 32) {
      encoder->overflow_bits = acc;
      encoder->overflow_num_bits = static_cast<uint8_t>(acc_bits);
      return zyl_raise_error(ZYL_ERROR_COMPRESSION_UNKNOWN_SYMBOL);
    }
    uint64_t pattern = code.pattern & (code.num_bits == 32 ? 0xFFFFFFFFu : ((1u << code.num_bits) - 1));
    acc |= pattern << (kAccumulatorBits - acc_bits - code.num_bits);
    acc_bits += code.num_bits;
  }
  if (acc_bits > 0) {
    uint8_t last = static_cast<uint8_t>(acc >> (kAccumulatorBits - 8));
    last |= static_cast<uint8_t>(encoder->eos_padding >> acc_bits);
    if (!zyl_byte_buf_write_u8(output, last)) {
      encoder->overflow_bits = acc;
      encoder->overflow_num_bits = static_cast<uint8_t>(acc_bits);
      return zyl_raise_error(ZYL_ERROR_SHORT_BUFFER);
    }
  }
  return ZYL_OP_SUCCESS;
}

int zyl_huffman_decode(struct zyl_huffman_decoder* decoder, struct zyl_byte_cursor* to_decode,
                       struct zyl_byte_buf* output) {
  while (true) {
    while (decoder->num_bits < 32 && to_decode->len > 0) {
      uint8_t byte = 0;
      zyl_byte_cursor_read_u8(to_decode, &byte);
      decoder->working_bits |= uint64_t{byte} << (kAccumulatorBits - 8 - decoder->num_bits);
      decoder->num_bits = static_cast<uint8_t>(decoder->num_bits + 8);
    }
    if (decoder->num_bits == 0) {
      return ZYL_OP_SUCCESS;
    }
    uint8_t symbol = 0;
    uint8_t code_len = decoder->coder->decode(static_cast<uint32_t>(decoder->working_bits >> 32), &symbol,
                                              decoder->coder->userdata);
    if (code_len == 0) {
      // Fewer than 32 bits left in all: the rest is end-of-string padding.
      if (decoder->num_bits < 32) {
        return ZYL_OP_SUCCESS;
      }
      return zyl_raise_error(ZYL_ERROR_COMPRESSION_UNKNOWN_SYMBOL);
    }
    if (code_len > decoder->num_bits) {
      return ZYL_OP_SUCCESS;
    }
    if (output->len == output->capacity) {
      if (!decoder->allow_growth) {
        return zyl_raise_error(ZYL_ERROR_SHORT_BUFFER);
      }
      // Twice an empty buffer's length is still no room, and the symbol would
      // be lost: an empty buffer grows to one byte instead.
      size_t grown = output->len > 0 ? output->len * 2 : 1;
      if (grown <= output->len) {
        return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
      }
      if (zyl_byte_buf_reserve(output, grown) != ZYL_OP_SUCCESS) {
        return ZYL_OP_ERR;
      }
    }
    decoder->working_bits <<= code_len;
    decoder->num_bits = static_cast<uint8_t>(decoder->num_bits - code_len);
    zyl_byte_buf_write_u8(output, symbol);
  }
}
