// Slicing-by-16 CRCs over tables computed at compile time, and the dispatch
// that picks an implementation on the first call.
#include "zyl/checksums/crc.h"

#include <stddef.h>

#include <atomic>

#include "zyl/common/common.h"

namespace {

// Table 0 is the byte table; table k is the effect of a byte followed by k
// zero bytes.
struct SliceTables {
  uint32_t t[16][256];
  // Builds row 0 bit by bit, then derives each further row from the one before. The polynomial is
  // in reflected form, so bits leave at the low end and the shifts go right.
  constexpr explicit SliceTables(uint32_t reflected_poly) : t() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t crc = i;
      for (int bit = 0; bit < 8; ++bit) {
        crc = (crc & 1) != 0 ? (crc >> 1) ^ reflected_poly : crc >> 1;
      }
      t[0][i] = crc;
    }
    for (int k = 1; k < 16; ++k) {
      for (int i = 0; i < 256; ++i) {
        // Feeds one more zero byte through the CRC, the same operation as Step1 with b equal to 0.
        // Row k - 1 must be complete first.
        t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
      }
    }
  }
};

constexpr SliceTables kCrc32Tables(0xEDB88320u);
constexpr SliceTables kCrc32cTables(0x82F63B78u);

// Checks one known entry per polynomial at compile time, so a wrong constant or shift direction
// stops the build.
static_assert(kCrc32Tables.t[0][1] == 0x77073096u, "CRC-32 table");
static_assert(kCrc32cTables.t[0][1] == 0xF26B8303u, "CRC-32C table");

// Building the word from single bytes gives the same value on any host: 01 02 03 04 becomes
// 0x04030201.
inline uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The low byte of crc belongs to p[0], which has three bytes after it, hence table 3; the last
// byte uses table 0.
inline uint32_t Step4(const SliceTables& tb, uint32_t crc, const uint8_t* p) {
  crc ^= ReadLe32(p);
  return tb.t[3][crc & 0xFF] ^ tb.t[2][(crc >> 8) & 0xFF] ^ tb.t[1][(crc >> 16) & 0xFF] ^ tb.t[0][crc >> 24];
}

inline uint32_t Step8(const SliceTables& tb, uint32_t crc, const uint8_t* p) {
  crc ^= ReadLe32(p);
  return tb.t[7][crc & 0xFF] ^ tb.t[6][(crc >> 8) & 0xFF] ^ tb.t[5][(crc >> 16) & 0xFF] ^ tb.t[4][crc >> 24] ^
         tb.t[3][p[4]] ^ tb.t[2][p[5]] ^ tb.t[1][p[6]] ^ tb.t[0][p[7]];
}

// The 32-bit state mixes only with the first four bytes; the other twelve index their tables
// directly, p[4] in table 11 down to p[15] in table 0.
inline uint32_t Step16(const SliceTables& tb, uint32_t crc, const uint8_t* p) {
  crc ^= ReadLe32(p);
  uint32_t r = tb.t[15][crc & 0xFF] ^ tb.t[14][(crc >> 8) & 0xFF] ^ tb.t[13][(crc >> 16) & 0xFF] ^
               tb.t[12][crc >> 24];
  for (int k = 4; k < 16; ++k) {
    r ^= tb.t[15 - k][p[k]];
  }
  return r;
}

inline uint32_t Step1(const SliceTables& tb, uint32_t crc, uint8_t b) { return (crc >> 8) ^ tb.t[0][(crc ^ b) & 0xFF]; }

// previous is the finished CRC of the data before this block, or 0 at the start. The inversions on
// entry and exit cancel between calls, so a buffer may be fed in pieces. A length of zero or less
// returns previous without reading p.
uint32_t Compute(const SliceTables& tb, const uint8_t* p, int length, uint32_t previous) {
  if (length <= 0) {
    return previous;
  }
  size_t n = static_cast<size_t>(length);
  uint32_t crc = ~previous;
  // Aligning takes at most 3 bytes, so with n of at least 4 the count cannot underflow.
  if (n >= 4) {
    while ((reinterpret_cast<uintptr_t>(p) & 3) != 0) {
      crc = Step1(tb, crc, *p++);
      --n;
    }
  }
  if (n >= 16) {
    // From an aligned start, 29 bytes take one Step16, three Step4 and one Step1.
    for (; n >= 16; n -= 16, p += 16) {
      crc = Step16(tb, crc, p);
    }
  } else if (n >= 8) {
    crc = Step8(tb, crc, p);
    p += 8;
    n -= 8;
  }
  for (; n >= 4; n -= 4, p += 4) {
    crc = Step4(tb, crc, p);
  }
  while (n-- > 0) {
    crc = Step1(tb, crc, *p++);
  }
  return ~crc;
}

typedef uint32_t (*CrcFn)(const uint8_t*, int, uint32_t);

// Chosen on first use; two threads choosing at once pick the same function.
std::atomic<CrcFn> s_crc32_fn{nullptr};
std::atomic<CrcFn> s_crc32c_fn{nullptr};

}  // namespace

uint32_t zyl_checksums_crc32_sw(const uint8_t* input, int length, uint32_t previous_crc32) {
  return Compute(kCrc32Tables, input, length, previous_crc32);
}

uint32_t zyl_checksums_crc32c_sw(const uint8_t* input, int length, uint32_t previous_crc32c) {
  return Compute(kCrc32cTables, input, length, previous_crc32c);
}

// Runs the same table code as the _sw function, so the dispatcher's choice does not affect the
// result.
uint32_t zyl_checksums_crc32_hw(const uint8_t* input, int length, uint32_t previous_crc32) {
  return zyl_checksums_crc32_sw(input, length, previous_crc32);
}

uint32_t zyl_checksums_crc32c_hw(const uint8_t* input, int length, uint32_t previous_crc32c) {
  return zyl_checksums_crc32c_sw(input, length, previous_crc32c);
}

uint32_t zyl_checksums_crc32(const uint8_t* input, int length, uint32_t previous_crc32) {
  // Relaxed ordering is enough because the pointer refers to a function and publishes no other
  // data.
  CrcFn fn = s_crc32_fn.load(std::memory_order_relaxed);
  if (fn == nullptr) {
    fn = zyl_cpu_has_feature(ZYL_CPU_FEATURE_ARM_CRC) ? zyl_checksums_crc32_hw : zyl_checksums_crc32_sw;
    s_crc32_fn.store(fn, std::memory_order_relaxed);
  }
  return fn(input, length, previous_crc32);
}

uint32_t zyl_checksums_crc32c(const uint8_t* input, int length, uint32_t previous_crc32c) {
  CrcFn fn = s_crc32c_fn.load(std::memory_order_relaxed);
  if (fn == nullptr) {
    fn = zyl_cpu_has_feature(ZYL_CPU_FEATURE_SSE_4_2) || zyl_cpu_has_feature(ZYL_CPU_FEATURE_ARM_CRC)
             ? zyl_checksums_crc32c_hw
             : zyl_checksums_crc32c_sw;
    s_crc32c_fn.store(fn, std::memory_order_relaxed);
  }
  return fn(input, length, previous_crc32c);
}
