// Correctly rounded decimal text to double.
//
// The scanner below fixes the accepted syntax and the end position itself, so
// nothing depends on the process locale. Short significands whose value and
// power of ten are exact doubles are converted with one correctly rounded
// operation; significands of up to 19 digits by the Eisel-Lemire method (a
// 64 x 128-bit product with a table of powers of five, integer arithmetic
// only); everything else is handed, as a normalised digit string, to the C
// library's conversion under a private "C" locale object, which is correctly
// rounded for any number of digits and safe from any thread.
//
// Why not the classic big-integer conversion with its recycled records: that
// one keeps process-wide mutable state (free lists, a static pool that is
// never returned, a lazily grown power-of-five chain) behind two global locks
// that every long or extreme input takes, and it can run out of memory in the
// middle of a conversion. The methods here give the same value for every text
// (nearest, ties to even, gradual underflow, the same syntax and end
// positions, errno untouched), keep nothing between calls, take no lock and
// allocate nothing of their own, so concurrent conversions never wait on one
// another and the only failure left is the missing C locale object (ENOMEM).
#include "talvik_strtod.h"

#include <cerrno>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

// Exponents beyond this magnitude count as this magnitude.
const int kExponentCap = 19999;

// Significant digits handed to the library conversion. Every double and every
// midpoint between two adjacent doubles has at most 768 significant digits,
// so a longer significand can be cut here and replaced by a sticky 1 digit
// without moving it across any rounding boundary.
const int kKeptDigits = 800;

// Largest significand, in digits, whose integer value is exact in a double.
const int kExactDigits = 15;

const double kExactTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
const int kMaxExactTen = 22;

// Significand digits that always fit in 64 bits.
const int kWordDigits = 19;

// 5^q for q = kMinPower5 .. kMaxPower5, 128 bits each, top bit set.
const int kMinPower5 = -342;
const int kMaxPower5 = 308;
const uint64_t kPowersOfFive[] = {
#include "talvik_strtod_powers.inc"
};
static_assert(sizeof kPowersOfFive / sizeof kPowersOfFive[0] == 2 * (kMaxPower5 - kMinPower5 + 1),
              "one 128-bit entry per power");

// The 128-bit product of two 64-bit words (no wider integer type needed).
inline void Multiply(uint64_t a, uint64_t b, uint64_t& out_high, uint64_t& out_low) {
  const uint64_t aLow = a & 0xFFFFFFFFu;
  const uint64_t aHigh = a >> 32;
  const uint64_t bLow = b & 0xFFFFFFFFu;
  const uint64_t bHigh = b >> 32;
  const uint64_t p0 = aLow * bLow;
  const uint64_t p1 = aLow * bHigh;
  const uint64_t p2 = aHigh * bLow;
  const uint64_t p3 = aHigh * bHigh;
  const uint64_t middle = (p0 >> 32) + (p1 & 0xFFFFFFFFu) + (p2 & 0xFFFFFFFFu);
  out_low = (middle << 32) | (p0 & 0xFFFFFFFFu);
  out_high = p3 + (p1 >> 32) + (p2 >> 32) + (middle >> 32);
}

// The double nearest w * 10^q (w > 0 exact, kMinPower5 <= q <= kMaxPower5),
// by Eisel and Lemire's method; the 128-bit product decides every case for
// an exact significand of at most 19 digits (Mushtak and Lemire).
double EiselLemire(uint64_t w, int q) {
  const int kMantissaBits = 52;
  const int kMinimumExponent = -1023;
  const int kInfinitePower = 0x7FF;

  const int lz = __builtin_clzll(w);
  w <<= lz;
  const uint64_t* power = &kPowersOfFive[2 * (q - kMinPower5)];
  uint64_t high;
  uint64_t low;
  Multiply(w, power[0], high, low);
  const uint64_t precisionMask = ~0ULL >> (kMantissaBits + 3);
  if ((high & precisionMask) == precisionMask) {
    uint64_t high2;
    uint64_t low2;
    Multiply(w, power[1], high2, low2);
    low += high2;
    if (high2 > low) {
      ++high;
    }
  }

  const int upperBit = static_cast<int>(high >> 63);
  const int shift = upperBit + 64 - kMantissaBits - 3;
  uint64_t mantissa = high >> shift;
  // floor(log2(10^q)) + 63, then the biased exponent.
  int power2 = ((217706 * q) >> 16) + 63 + upperBit - lz - kMinimumExponent;

  uint64_t bits;
  if (power2 <= 0) {
    // Subnormal (or zero). Ties cannot occur this far from 10^0.
    if (-power2 + 1 >= 64) {
      return 0.0;
    }
    mantissa >>= -power2 + 1;
    mantissa += (mantissa & 1);
    mantissa >>= 1;
    power2 = (mantissa < (uint64_t(1) << kMantissaBits)) ? 0 : 1;
    bits = (mantissa & ~(uint64_t(1) << kMantissaBits)) | (static_cast<uint64_t>(power2) << kMantissaBits);
  } else {
    // Round half up, except a tie exactly between two doubles goes to even;
    // exact ties need a small power of ten.
    if (low <= 1 && q >= -4 && q <= 23 && (mantissa & 3) == 1 &&
        (mantissa << shift) == high) {
      mantissa &= ~uint64_t(1);
    }
    mantissa += (mantissa & 1);
    mantissa >>= 1;
    if (mantissa >= (uint64_t(2) << kMantissaBits)) {
      mantissa = uint64_t(1) << kMantissaBits;
      ++power2;
    }
    mantissa &= ~(uint64_t(1) << kMantissaBits);
    if (power2 >= kInfinitePower) {
      return HUGE_VAL;
    }
    bits = mantissa | (static_cast<uint64_t>(power2) << kMantissaBits);
  }
  double out;
  std::memcpy(&out, &bits, sizeof out);
  return out;
}

inline bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

locale_t CLocale() {
  // newlocale for "C" hands out glibc's static C locale object: nothing to free.
  static const locale_t s_cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return s_cLocale;
}

// Forces round-to-nearest for the library conversion and restores the
// caller's mode afterwards.
class NearestRounding {
 public:
  NearestRounding() : m_saved(fegetround()) {
    if (m_saved != FE_TONEAREST) {
      fesetround(FE_TONEAREST);
    }
  }
  ~NearestRounding() {
    if (m_saved != FE_TONEAREST) {
      fesetround(m_saved);
    }
  }
  NearestRounding(const NearestRounding&) = delete;
  NearestRounding& operator=(const NearestRounding&) = delete;

 private:
  int m_saved;
};

// Writes the decimal form of v at p; returns the position after it.
char* WriteInt(char* p, long long v) {
  unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v)
                               : static_cast<unsigned long long>(v);
  if (v < 0) {
    *p++ = '-';
  }
  char tmp[24];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  while (n > 0) {
    *p++ = tmp[--n];
  }
  return p;
}

#if FLT_EVAL_METHOD == 0
// True when double arithmetic rounds to nearest. Asked of the arithmetic unit
// itself: cheaper than a library query of the mode, and it tests the unit the
// operations below use. 1 + 1.5 ulp/2 rounds up only to nearest or upward,
// 1 + ulp/4 stays 1 only to nearest or downward (and toward zero).
inline bool RoundsToNearest() {
  static const volatile double kOne = 1.0;
  static const volatile double kAboveHalf = 0x1.8p-53;
  static const volatile double kQuarter = 0x1p-54;
  const double one = kOne;
  return one + kAboveHalf != one && one + kQuarter == one;
}
#endif

// w * 10^e10 with one correctly rounded operation, when w (nd digits) and the
// power of ten are exact doubles and the rounding is to nearest.
bool ExactFastPath(uint64_t w, long long nd, long long e10, double& out) {
#if FLT_EVAL_METHOD == 0
  if (nd > kExactDigits || !RoundsToNearest()) {
    return false;
  }
  const double dv = static_cast<double>(w);
  if (e10 == 0) {
    out = dv;
    return true;
  }
  if (e10 > 0 && e10 <= kMaxExactTen) {
    out = dv * kExactTens[e10];
    return true;
  }
  const long long slack = kExactDigits - nd;  // w * 10^slack stays exact
  if (e10 > kMaxExactTen && e10 <= kMaxExactTen + slack) {
    out = (dv * kExactTens[slack]) * kExactTens[e10 - slack];
    return true;
  }
  if (e10 < 0 && e10 >= -kMaxExactTen) {
    out = dv / kExactTens[-e10];
    return true;
  }
#else
  (void)w;
  (void)nd;
  (void)e10;
  (void)out;
#endif
  return false;
}

// The value of the significand digits D (nd of them, from `first`, the
// decimal point skipped) times 10^e10, rounded to nearest; nd >= 1 and the
// first digit is not zero. Returns false only when the C locale object cannot
// be had.
bool Convert(const char* first, const char* point, long long nd, long long e10,
             double& out) {
  const long long lead = nd + e10;  // 10^(lead-1) <= value < 10^lead
  if (lead >= 310) {
    out = HUGE_VAL;
    return true;
  }
  if (lead <= -324) {
    out = 0.0;  // below half the smallest subnormal
    return true;
  }

  if (nd <= kWordDigits) {
    uint64_t d = 0;
    const char* c = first;
    for (long long i = 0; i < nd; ++c) {
      if (c != point) {
        d = d * 10 + static_cast<uint64_t>(*c - '0');
        ++i;
      }
    }
    if (!ExactFastPath(d, nd, e10, out)) {
      out = EiselLemire(d, static_cast<int>(e10));
    }
    return true;
  }

  const locale_t cLocale = CLocale();
  if (cLocale == static_cast<locale_t>(0)) {
    return false;
  }
  char buf[kKeptDigits + 1 + 32];
  char* w = buf;
  const long long kept = nd > kKeptDigits ? kKeptDigits : nd;
  const char* c = first;
  for (long long i = 0; i < kept; ++c) {
    if (c != point) {
      *w++ = *c;
      ++i;
    }
  }
  if (nd > kKeptDigits) {
    // The dropped digits end in a non-zero digit: a sticky 1 keeps the value
    // strictly above the cut significand.
    *w++ = '1';
    e10 += nd - (kKeptDigits + 1);
  }
  *w++ = 'e';
  w = WriteInt(w, e10);
  *w = '\0';

  NearestRounding nearest;
  out = strtod_l(buf, nullptr, cLocale);
  return true;
}

}  // namespace

double talvik_strtod(const char* in_text, char** out_end) {
  const int savedErrno = errno;

  const char* p = in_text;
  while (IsBlank(*p)) {
    ++p;
  }
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = (*p == '-');
    ++p;
  }

  // Significand: digits with at most one point.
  const char* const digits = p;
  const char* point = nullptr;
  const char* firstNonZero = nullptr;
  const char* lastNonZero = nullptr;
  bool anyDigit = false;
  for (;; ++p) {
    const char c = *p;
    if (IsDigit(c)) {
      anyDigit = true;
      if (c != '0') {
        if (firstNonZero == nullptr) {
          firstNonZero = p;
        }
        lastNonZero = p;
      }
    } else if (c == '.' && point == nullptr) {
      point = p;
    } else {
      break;
    }
  }
  if (!anyDigit) {
    if (out_end != nullptr) {
      *out_end = const_cast<char*>(in_text);
    }
    return 0.0;
  }
  const char* end = p;

  // Exponent: taken only when at least one digit follows "e" and its sign.
  long long exponent = 0;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    bool expNegative = false;
    if (*q == '+' || *q == '-') {
      expNegative = (*q == '-');
      ++q;
    }
    if (IsDigit(*q)) {
      while (*q == '0') {
        ++q;
      }
      int significant = 0;
      long value = 0;
      for (; IsDigit(*q); ++q) {
        if (significant < 9) {
          value = value * 10 + (*q - '0');
        }
        ++significant;
      }
      if (significant > 8 || value > kExponentCap) {
        value = kExponentCap;
      }
      exponent = expNegative ? -value : value;
      end = q;
    }
  }
  if (out_end != nullptr) {
    *out_end = const_cast<char*>(end);
  }

  if (firstNonZero == nullptr) {
    errno = savedErrno;
    return negative ? -0.0 : 0.0;
  }

  // Positions in the digit sequence, the point not counted.
  const char* const afterDigits = (point != nullptr) ? point : p;
  const long long intDigits = afterDigits - digits;
  auto indexOf = [&](const char* d) -> long long {
    return static_cast<long long>(d - digits) - ((point != nullptr && d > point) ? 1 : 0);
  };
  const long long iFirst = indexOf(firstNonZero);
  const long long iLast = indexOf(lastNonZero);
  const long long nd = iLast - iFirst + 1;
  const long long e10 = exponent + intDigits - 1 - iLast;

  double value = 0.0;
  if (!Convert(firstNonZero, point, nd, e10, value)) {
    if (out_end != nullptr) {
      *out_end = const_cast<char*>(in_text);
    }
    errno = ENOMEM;
    return 0.0;
  }
  errno = savedErrno;
  return negative ? -value : value;
}

bool talvik_strtod_plain(const char* in_text, size_t in_length, double* out_value) {
#if FLT_EVAL_METHOD == 0
  const char* p = in_text;
  const char* const end = in_text + in_length;
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) {
    ++p;
  }
  // Nineteen digits always fit in 64 bits; whether the value is exact is
  // asked of the value itself afterwards.
  if (end - p > kWordDigits + 1) {
    return false;
  }
  const char* const digits = p;
  uint64_t w = 0;
  unsigned d = 0;
  while (p < end && (d = static_cast<unsigned char>(*p) - static_cast<unsigned>('0')) <= 9) {
    w = w * 10 + d;
    ++p;
  }
  const char* const point = p;
  long fraction = 0;
  if (p < end && *p == '.') {
    ++p;
    const char* const first = p;
    while (p < end && (d = static_cast<unsigned char>(*p) - static_cast<unsigned>('0')) <= 9) {
      w = w * 10 + d;
      ++p;
    }
    fraction = p - first;
  }
  const long count = (point - digits) + fraction;
  if (p != end || count == 0 || count > kWordDigits || fraction > kMaxExactTen ||
      w > (uint64_t{1} << 53) || !RoundsToNearest()) {
    return false;
  }
  // w and 10^fraction are exact: one correctly rounded division, the value
  // the general reader gives the same text.
  const double value = static_cast<double>(w) / kExactTens[fraction];
  *out_value = negative ? -value : value;
  return true;
#else
  (void)in_text;
  (void)in_length;
  (void)out_value;
  return false;
#endif
}
