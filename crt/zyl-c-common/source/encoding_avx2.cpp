// The AVX2 Base64 paths. Only these functions are compiled for AVX2 (through
// the target attribute), so no inline code shared with other units is ever
// built with vector instructions that an older processor lacks.
#include <immintrin.h>
#include <string.h>

#include "encoding_private.h"

// Converts between raw bytes and Base64 text, 24 bytes against 32 characters per round, and
// returns how much input was taken so that the caller can finish the tail. Encoding splits bytes
// into six-bit indices and adds an offset per character range; decoding checks the characters,
// undoes the offset and packs the sextets. The byte shuffles cannot cross a 128-bit lane, hence
// the split load on one side and the closing permute on the other. Nothing here tests the
// processor, so the caller must.
#define ZYL_AVX2_FN __attribute__((target("avx2")))

namespace {

// 24 bytes (12 per lane) into 32 six-bit indices, one per byte.
ZYL_AVX2_FN __m256i EncodeIndices(__m256i in) {
  const __m256i spread = _mm256_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1, 10, 11, 9, 10, 7, 8, 6,
                                         7, 4, 5, 3, 4, 1, 2, 0, 1);
  in = _mm256_shuffle_epi8(in, spread);
  // Each three bytes a, b, c now lie as b, a, c, b, and the multiplies act as a different shift
  // per 16-bit half. For 4d 61 6e the low word 4d61 gives 19 and 22, the high word 616e gives 5
  // and 46.
  const __m256i t0 = _mm256_and_si256(in, _mm256_set1_epi32(0x0fc0fc00));
  const __m256i t1 = _mm256_mulhi_epu16(t0, _mm256_set1_epi32(0x04000040));
  const __m256i t2 = _mm256_and_si256(in, _mm256_set1_epi32(0x003f03f0));
  const __m256i t3 = _mm256_mullo_epi16(t2, _mm256_set1_epi32(0x01000010));
  return _mm256_or_si256(t1, t3);
}

// Indices 0..63 to the alphabet: each range gets its own offset.
ZYL_AVX2_FN __m256i IndicesToAscii(__m256i indices) {
  // The saturating subtraction sends 0..51 to 0, 52..61 to 1..10, 62 to 11 and 63 to 12; the or
  // below then moves 0..25 to 13, the slot of 'A'. Index 19 thus becomes 65 + 19, 'T'.
  __m256i offset_index = _mm256_subs_epu8(indices, _mm256_set1_epi8(51));
  const __m256i below_26 = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), indices);
  offset_index = _mm256_or_si256(offset_index, _mm256_and_si256(below_26, _mm256_set1_epi8(13)));
  const __m256i offsets = _mm256_setr_epi8(
      'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
      '+' - 62, '/' - 63, 'A', 0, 0, 'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
      '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  return _mm256_add_epi8(_mm256_shuffle_epi8(offsets, offset_index), indices);
}

// 32 six-bit values into 24 bytes at the bottom of the register.
ZYL_AVX2_FN __m256i PackSextets(__m256i values) {
  // Pairs join as 64 * first + second, then as 4096 * first + second: 19, 22, 5, 46 give 0x4d6 and
  // 0x16e, then 0x4d616e. The shuffle reverses the bytes to 4d 61 6e.
  const __m256i merged = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
  __m256i out = _mm256_madd_epi16(merged, _mm256_set1_epi32(0x00011000));
  out = _mm256_shuffle_epi8(out, _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6,
                                                  5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
  // Closes the four-byte gap the shuffle left at the top of the lower lane.
  return _mm256_permutevar8x32_epi32(out, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, -1, -1));
}

}  // namespace

ZYL_AVX2_FN size_t zyl_base64_private_encode_avx2(const uint8_t* input, size_t len, uint8_t* output) {
  size_t done = 0;
  while (len - done >= 28) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + done));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + done + 12));
    const __m256i in = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    const __m256i chars = IndicesToAscii(EncodeIndices(in));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(output), chars);
    output += 32;
    done += 24;
  }
  return done;
}

ZYL_AVX2_FN size_t zyl_base64_private_decode_avx2(const uint8_t* input, size_t len, uint8_t* output) {
  const __m256i lut_lo = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                          0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                          0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m256i lut_hi = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                          0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                          0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  const __m256i lut_roll = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4,
                                            -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i mask_2f = _mm256_set1_epi8(0x2f);
  size_t done = 0;
  while (len - done > 32) {
    __m256i str = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(input + done));
    // The 32-bit shift drags in bits of the neighbouring byte. The mask clears bit 7, which would
    // zero a lookup, and a stray bit 5 is ignored by the shuffle.
    const __m256i hi_nibbles = _mm256_and_si256(_mm256_srli_epi32(str, 4), mask_2f);
    const __m256i lo_nibbles = _mm256_and_si256(str, mask_2f);
    const __m256i hi = _mm256_shuffle_epi8(lut_hi, hi_nibbles);
    const __m256i lo = _mm256_shuffle_epi8(lut_lo, lo_nibbles);
    // A character is valid when its two class masks share no bit: 'A' gives 0x11 and 0x04, while
    // '=' gives 0x1B and 0x02 and is refused. Earlier blocks have been written by then.
    if (!_mm256_testz_si256(lo, hi)) {
      return SIZE_MAX;
    }
    const __m256i eq_2f = _mm256_cmpeq_epi8(str, mask_2f);
    // '/' shares its high nibble with '+', so the compare result of -1 moves it from entry 2 to
    // entry 1: 47 + 16 = 63, against 43 + 19 = 62.
    const __m256i roll = _mm256_shuffle_epi8(lut_roll, _mm256_add_epi8(eq_2f, hi_nibbles));
    str = PackSextets(_mm256_add_epi8(str, roll));
    // The packed register holds 24 bytes; the output may have no room for 32.
    uint8_t block[32];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(block), str);
    memcpy(output, block, 24);
    output += 24;
    done += 32;
  }
  return done;
}
