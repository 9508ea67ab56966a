// Hex and Base64 coders. The Base64 coders take the AVX2 unit for the bulk of
// long inputs when the process decided for AVX2 and the processor really has
// it; both paths give the same answer for every input.
#include "zyl/common/encoding.h"

#include <string.h>

#include "encoding_private.h"
#include "zyl/common/error.h"

namespace {

// The largest length that can still be doubled without wrapping size_t.
const size_t kMaxSigned = SIZE_MAX >> 1;
const char kHexDigits[] = "0123456789abcdef";
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Real values are 0 to 63, so one test for 64 or more catches both this mark and the invalid one.
const uint8_t kBase64Pad = 0xFE;
const uint8_t kBase64Invalid = 0xFF;

struct Base64DecodeTable {
  uint8_t value[256];
  // Order matters: everything is marked invalid first, then the 64 letters and the pad overwrite
  // their own entries.
  constexpr Base64DecodeTable() : value() {
    for (int i = 0; i < 256; ++i) {
      value[i] = kBase64Invalid;
    }
    for (int i = 0; i < 64; ++i) {
      value[static_cast<uint8_t>(kBase64Alphabet[i])] = static_cast<uint8_t>(i);
    }
    value[static_cast<uint8_t>('=')] = kBase64Pad;
  }
};

constexpr Base64DecodeTable kDecode;

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// A processor without AVX2 takes the scalar path even when the environment
// asks for AVX2: the vector instructions would end the process.
bool UseAvx2() {
  // The processor's answer is looked up once and kept. The process decision is asked for anew on
  // each call, because it can be reset.
  static const bool s_cpu_has_avx2 = zyl_cpu_has_feature(ZYL_CPU_FEATURE_AVX2);
  return s_cpu_has_avx2 && zyl_common_private_has_avx2();
}

void EncodeScalar(const uint8_t* in, size_t len, uint8_t* out) {
  size_t i = 0;
  for (; i + 3 <= len; i += 3) {
    // Three bytes form 24 bits, cut into four 6-bit indexes. "Man" is 0x4D616E, giving 19, 22, 5
    // and 46, or "TWFu".
    uint32_t group = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    *out++ = kBase64Alphabet[(group >> 18) & 0x3F];
    *out++ = kBase64Alphabet[(group >> 12) & 0x3F];
    *out++ = kBase64Alphabet[(group >> 6) & 0x3F];
    *out++ = kBase64Alphabet[group & 0x3F];
  }
  // One byte left over gives two letters and "==", two give three letters and "=": "M" becomes
  // "TQ==" and "Ma" becomes "TWE=".
  size_t rest = len - i;
  if (rest > 0) {
    uint32_t group = uint32_t{in[i]} << 16;
    if (rest == 2) {
      group |= uint32_t{in[i + 1]} << 8;
    }
    *out++ = kBase64Alphabet[(group >> 18) & 0x3F];
    *out++ = kBase64Alphabet[(group >> 12) & 0x3F];
    *out++ = rest == 2 ? kBase64Alphabet[(group >> 6) & 0x3F] : '=';
    *out++ = '=';
  }
}

// Decodes whole quartets; only the last one may end in "=" or "==". The low
// bits of the last character that do not fill a byte are ignored.
bool DecodeScalar(const uint8_t* in, size_t len, uint8_t* out) {
  // len must be a multiple of 4, or the last quartet would read past the input. A length of 0
  // succeeds without writing.
  for (size_t i = 0; i < len; i += 4) {
    uint8_t v[4];
    for (int k = 0; k < 4; ++k) {
      v[k] = kDecode.value[in[i + k]];
    }
    bool last = i + 4 == len;
    // The first two characters carry the first byte, so a pad there is as wrong as a foreign
    // character.
    if (v[0] >= 64 || v[1] >= 64) {
      return false;
    }
    int bytes = 3;
    // A pad in third place needs a pad after it and must be in the last quartet.
    if (v[2] == kBase64Pad) {
      if (!last || v[3] != kBase64Pad) {
        return false;
      }
      bytes = 1;
    } else if (v[2] >= 64) {
      return false;
    } else if (v[3] == kBase64Pad) {
      if (!last) {
        return false;
      }
      bytes = 2;
    } else if (v[3] >= 64) {
      return false;
    }
    // For "TQ==" the values 19 and 16 give 0x4C0000 | 0x010000 = 0x4D0000, whose top byte is "M".
    uint32_t group = (uint32_t{v[0]} << 18) | (uint32_t{v[1]} << 12);
    if (bytes >= 2) {
      group |= uint32_t{v[2]} << 6;
    }
    if (bytes == 3) {
      group |= v[3];
    }
    *out++ = static_cast<uint8_t>(group >> 16);
    // Padded-out bytes are not written, which keeps the output within the computed decoded length.
    if (bytes >= 2) {
      *out++ = static_cast<uint8_t>(group >> 8);
    }
    if (bytes == 3) {
      *out++ = static_cast<uint8_t>(group);
    }
  }
  return true;
}

}  // namespace

int zyl_hex_compute_encoded_len(size_t to_encode_len, size_t* encoded_length) {
  size_t doubled = 0;
  // Two digits per byte plus a NUL: 3 bytes need 7.
  if (__builtin_mul_overflow(to_encode_len, static_cast<size_t>(2), &doubled) ||
      __builtin_add_overflow(doubled, static_cast<size_t>(1), encoded_length)) {
    return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
  }
  return ZYL_OP_SUCCESS;
}

int zyl_hex_encode(const struct zyl_byte_cursor* to_encode, struct zyl_byte_buf* output) {
  size_t encoded_len = 0;
  if (zyl_hex_compute_encoded_len(to_encode->len, &encoded_len) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  // Compared with the full capacity, since this coder writes from the start of the buffer and
  // replaces what was there.
  if (output->capacity < encoded_len) {
    return zyl_raise_error(ZYL_ERROR_SHORT_BUFFER);
  }
  uint8_t* out = output->buffer;
  for (size_t i = 0; i < to_encode->len; ++i) {
    *out++ = static_cast<uint8_t>(kHexDigits[to_encode->ptr[i] >> 4]);
    *out++ = static_cast<uint8_t>(kHexDigits[to_encode->ptr[i] & 0x0F]);
  }
  *out = 0;
  // The NUL is counted in len here, unlike in the appending hex coder, which writes none, and the
  // Base64 coder, which leaves it out of len.
  output->len = encoded_len;
  return ZYL_OP_SUCCESS;
}

int zyl_hex_encode_append_dynamic(const struct zyl_byte_cursor* to_encode, struct zyl_byte_buf* output) {
  if (to_encode->len > kMaxSigned) {
    return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
  }
  size_t added = to_encode->len * 2;
  // Room is reserved before output->buffer is read below, as growing may move the storage.
  if (zyl_byte_buf_reserve_relative(output, added) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  uint8_t* out = output->buffer + output->len;
  for (size_t i = 0; i < to_encode->len; ++i) {
    *out++ = static_cast<uint8_t>(kHexDigits[to_encode->ptr[i] >> 4]);
    *out++ = static_cast<uint8_t>(kHexDigits[to_encode->ptr[i] & 0x0F]);
  }
  output->len += added;
  return ZYL_OP_SUCCESS;
}

int zyl_hex_compute_decoded_len(size_t to_decode_len, size_t* decoded_len) {
  // Adding 1 to round up would wrap to 0. An odd count is valid: 3 digits give 2 bytes.
  if (to_decode_len == SIZE_MAX) {
    return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
  }
  *decoded_len = (to_decode_len + 1) / 2;
  return ZYL_OP_SUCCESS;
}

int zyl_hex_decode(const struct zyl_byte_cursor* to_decode, struct zyl_byte_buf* output) {
  size_t decoded_len = 0;
  if (zyl_hex_compute_decoded_len(to_decode->len, &decoded_len) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  if (output->capacity < decoded_len) {
    return zyl_raise_error(ZYL_ERROR_SHORT_BUFFER);
  }
  const uint8_t* in = to_decode->ptr;
  size_t i = 0;
  size_t written = 0;
  // With an odd count the first digit stands alone as a low half, as if a 0 came before it: "abc"
  // decodes to 0x0A 0xBC. The rest then pairs up evenly.
  if (to_decode->len % 2 == 1) {
    int v = HexValue(in[0]);
    if (v < 0) {
      return zyl_raise_error(ZYL_ERROR_INVALID_HEX_STR);
    }
    output->buffer[written++] = static_cast<uint8_t>(v);
    i = 1;
  }
  for (; i < to_decode->len; i += 2) {
    int hi = HexValue(in[i]);
    int lo = HexValue(in[i + 1]);
    if (hi < 0 || lo < 0) {
      // Bytes decoded so far stay in the buffer, but len keeps its old value.
      return zyl_raise_error(ZYL_ERROR_INVALID_HEX_STR);
    }
    output->buffer[written++] = static_cast<uint8_t>((hi << 4) | lo);
  }
  output->len = decoded_len;
  return ZYL_OP_SUCCESS;
}

int zyl_base64_compute_encoded_len(size_t to_encode_len, size_t* encoded_len) {
  // Dividing first avoids the wrap that adding 2 to a huge length would cause. 4 bytes make 2
  // groups, so 8 characters plus the NUL, 9.
  size_t groups = to_encode_len / 3 + (to_encode_len % 3 != 0 ? 1 : 0);
  size_t chars = 0;
  if (__builtin_mul_overflow(groups, static_cast<size_t>(4), &chars) ||
      __builtin_add_overflow(chars, static_cast<size_t>(1), encoded_len)) {
    return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
  }
  return ZYL_OP_SUCCESS;
}

int zyl_base64_encode(const struct zyl_byte_cursor* to_encode, struct zyl_byte_buf* output) {
  size_t encoded_len = 0;
  if (zyl_base64_compute_encoded_len(to_encode->len, &encoded_len) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  size_t needed = 0;
  if (__builtin_add_overflow(output->len, encoded_len, &needed)) {
    return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
  }
  // The new text goes after the existing content, and the NUL needs room too.
  if (needed > output->capacity) {
    return zyl_raise_error(ZYL_ERROR_SHORT_BUFFER);
  }
  uint8_t* out = output->buffer + output->len;
  size_t done = 0;
  if (UseAvx2()) {
    done = zyl_base64_private_encode_avx2(to_encode->ptr, to_encode->len, out);
  }
  // The scalar coder finishes what the vector unit left, including the padding. done has to be a
  // multiple of 3 for the output offset to fit: 24 bytes done means 32 characters written.
  EncodeScalar(to_encode->ptr + done, to_encode->len - done, out + done / 3 * 4);
  out[encoded_len - 1] = 0;
  // The NUL stays outside len, so a further append overwrites it.
  output->len += encoded_len - 1;
  return ZYL_OP_SUCCESS;
}

int zyl_base64_compute_decoded_len(const struct zyl_byte_cursor* to_decode, size_t* decoded_len) {
  size_t len = to_decode->len;
  if (len == 0) {
    *decoded_len = 0;
    return ZYL_OP_SUCCESS;
  }
  if (len % 4 != 0) {
    return zyl_raise_error(ZYL_ERROR_INVALID_BASE64_STR);
  }
  size_t tripled = 0;
  if (__builtin_mul_overflow(len, static_cast<size_t>(3), &tripled)) {
    return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
  }
  size_t result = tripled / 4;
  // Looks at the ending alone; wrong characters are found while decoding. A length of at least 4
  // makes len - 2 valid. "TWE=" gives 3 - 1 = 2 bytes.
  if (to_decode->ptr[len - 1] == '=') {
    --result;
    if (to_decode->ptr[len - 2] == '=') {
      --result;
    }
  }
  *decoded_len = result;
  return ZYL_OP_SUCCESS;
}

int zyl_base64_decode(const struct zyl_byte_cursor* to_decode, struct zyl_byte_buf* output) {
  size_t decoded_len = 0;
  if (zyl_base64_compute_decoded_len(to_decode, &decoded_len) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  if (output->capacity < decoded_len) {
    return zyl_raise_error(ZYL_ERROR_SHORT_BUFFER);
  }
  size_t done = 0;
  if (UseAvx2()) {
    done = zyl_base64_private_decode_avx2(to_decode->ptr, to_decode->len, output->buffer);
    // SIZE_MAX is the vector unit's mark for bad input; other values are the number of characters
    // it has dealt with.
    if (done == SIZE_MAX) {
      return zyl_raise_error(ZYL_ERROR_INVALID_BASE64_STR);
    }
  }
  // Takes over at a quartet boundary, 4 characters in for 3 bytes out. The end of its share is the
  // end of the text, so its rule on padding still holds.
  if (!DecodeScalar(to_decode->ptr + done, to_decode->len - done, output->buffer + done / 4 * 3)) {
    return zyl_raise_error(ZYL_ERROR_INVALID_BASE64_STR);
  }
  output->len = decoded_len;
  return ZYL_OP_SUCCESS;
}
