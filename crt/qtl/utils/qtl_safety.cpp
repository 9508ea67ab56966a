/*
 * Integer helpers widen to 64 bits or compare first, and store a result only once it is known to
 * fit 32 bits. The copy, compare and unpad helpers combine bytes with masks instead of branching
 * on them, so timing does not depend on secret contents, though lengths are treated as public. The
 * PKCS#1 unpadding gathers every padding error into one byte and hands it to the conditional copy,
 * so its return value says nothing about the padding. The text helpers write into a caller's
 * buffer and end it with a NUL.
 */
#include "utils/qtl_safety.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include "utils/qtl_blob.h"

namespace {
// Process-wide flag, false until qtl_in_unit_test_set changes it.
bool s_in_unit_test = false;
}

// The product of two 32-bit values fits 64 bits, so the range check sees the true result: 65536 *
// 65536 gives 4294967296, one above UINT32_MAX, and fails with out untouched.
int qtl_mul_overflow(uint32_t a, uint32_t b, uint32_t* out) {
  QTL_ENSURE_REF(out);
  uint64_t r = static_cast<uint64_t>(a) * b;
  QTL_ENSURE(r <= UINT32_MAX, QTL_ERR_INTEGER_OVERFLOW);
  *out = static_cast<uint32_t>(r);
  return 0;
}

int qtl_add_overflow(uint32_t a, uint32_t b, uint32_t* out) {
  QTL_ENSURE_REF(out);
  uint64_t r = static_cast<uint64_t>(a) + b;
  QTL_ENSURE(r <= UINT32_MAX, QTL_ERR_INTEGER_OVERFLOW);
  *out = static_cast<uint32_t>(r);
  return 0;
}

// Compares before subtracting because an unsigned difference would wrap: 3 - 5 would become
// 4294967294. Equal inputs give 0.
int qtl_sub_overflow(uint32_t a, uint32_t b, uint32_t* out) {
  QTL_ENSURE_REF(out);
  QTL_ENSURE(a >= b, QTL_ERR_INTEGER_OVERFLOW);
  *out = a - b;
  return 0;
}

// Rounds initial up to a multiple of alignment, which need not be a power of two. For 13 and 8, 12
// / 8 + 1 is 2 and the result 16; for 16 and 8, 15 / 8 + 1 is also 2, so an exact multiple stays
// as it is.
int qtl_align_to(uint32_t initial, uint32_t alignment, uint32_t* out) {
  QTL_ENSURE_REF(out);
  QTL_ENSURE(alignment != 0, QTL_ERR_SAFETY);
  // Zero is answered here because initial - 1 would wrap to UINT32_MAX below.
  if (initial == 0) {
    *out = 0;
    return 0;
  }
  uint64_t r = (static_cast<uint64_t>(initial - 1) / alignment + 1) * alignment;
  QTL_ENSURE(r <= UINT32_MAX, QTL_ERR_INTEGER_OVERFLOW);
  *out = static_cast<uint32_t>(r);
  return 0;
}

// A null pointer is refused even when size is 0. On success the result is to, so a caller tells
// failure by null. The regions must not overlap, as memcpy requires.
void* qtl_ensure_memcpy_trace(void* to, const void* from, size_t size, const char* debug_str) {
  if (to == nullptr || from == nullptr) {
    qtl_errno = QTL_ERR_NULL;
    qtl_debug_str = debug_str;
    qtl_calculate_stacktrace();
    return nullptr;
  }
  return std::memcpy(to, from, size);
}

// Appends str and returns the position of the NUL, so calls can be chained by passing the result
// as the next buf. last is one past the end of the buffer. With four bytes and "hello" it stores
// "hel" and returns buf + 3; a further call there has no room and just rewrites the NUL. A null
// str appends nothing.
char* qtl_strcpy(char* buf, char* last, const char* str) {
  if (buf >= last) return buf;
  if (str != nullptr) {
    size_t room = static_cast<size_t>(last - buf) - 1;
    while (room > 0 && *str != '\0') {
      *buf++ = *str++;
      --room;
    }
  }
  *buf = '\0';
  return buf;
}

// Differences are ORed into x and examined after the loop, so the time does not show where the
// first mismatch lies. A zero length is equal even with null pointers.
bool qtl_constant_time_equals(const uint8_t* a, const uint8_t* b, uint32_t len) {
  if (len == 0) return true;
  if (a == nullptr || b == nullptr) return false;
  uint8_t x = 0;
  for (uint32_t i = 0; i < len; ++i) x |= a[i] ^ b[i];
  return x == 0;
}

int qtl_constant_time_copy_or_dont(uint8_t* dst, const uint8_t* src, uint32_t len, uint8_t dont) {
  // mask is 0xFF exactly when dont is 0: (dont - 1) borrows into bit 8 only then.
  uint8_t mask = static_cast<uint8_t>(((static_cast<uint32_t>(dont) - 1) >> 8) & 0xFF);
  // Each destination byte is read and written back in both cases, so the memory accesses do not
  // reveal dont. dst must therefore hold initialized bytes beforehand.
  for (uint32_t i = 0; i < len; ++i) {
    uint8_t old = dst[i];
    dst[i] = static_cast<uint8_t>((old & ~mask) | (src[i] & mask));
  }
  return 0;
}

// Expects 0x00, 0x02, nonzero padding, 0x00 and then expectlen bytes of payload. With srclen 10
// and expectlen 4, start is 6: bytes 2 to 4 are padding, byte 5 the separator and bytes 6 to 9 the
// payload. Bad padding leaves dst as it was and still returns 0, so the caller fills dst with a
// fallback value first.
int qtl_constant_time_pkcs1_unpad_or_dont(uint8_t* dst, const uint8_t* src, uint32_t srclen,
                                          uint32_t expectlen) {
  // The 3 covers the two leading bytes and the separator. This exit depends on lengths alone.
  if (srclen < expectlen + 3) return 0;
  uint32_t start = srclen - expectlen;
  uint8_t fail = 0;
  fail |= src[0];
  fail |= src[1] ^ 0x02;
  fail |= src[start - 1];
  for (uint32_t i = 2; i < start - 1; ++i) {
    // 0xFF when the padding byte is zero, without a branch on it.
    uint8_t zero = static_cast<uint8_t>(((static_cast<uint32_t>(src[i]) - 1) >> 8) & 0xFF);
    fail |= zero;
  }
  qtl_constant_time_copy_or_dont(dst, src + start, expectlen, fail);
  return 0;
}

// Family 2 turns four bytes into dotted decimal, family 10 turns sixteen bytes into
// colon-separated hex groups. Other families are an invalid argument.
qtl_result qtl_inet_ntop(int af, const void* addr, qtl_blob* dst) {
  QTL_ENSURE_REF_RES(addr);
  QTL_ENSURE_REF_RES(dst);
  const uint8_t* b = static_cast<const uint8_t*>(addr);
  static const char kHex[] = "0123456789abcdef";
  if (af == 2) {
    // Four numbers of three digits, three dots and the NUL take 16 bytes.
    QTL_ENSURE_RES(dst->size >= 16, QTL_ERR_SIZE_MISMATCH);
    QTL_ENSURE_REF_RES(dst->data);
    char* out = reinterpret_cast<char*>(dst->data);
    for (int i = 0; i < 4; ++i) {
      if (i > 0) *out++ = '.';
      unsigned v = b[i];
      if (v >= 100) *out++ = static_cast<char>('0' + v / 100);
      // The % 10 keeps the tens digit alone: 105 prints 1, then 10 % 10 = 0, then 5.
      if (v >= 10) *out++ = static_cast<char>('0' + (v / 10) % 10);
      *out++ = static_cast<char>('0' + v % 10);
    }
    *out = '\0';
    return QTL_RESULT_OK;
  }
  if (af == 10) {
    // Eight groups of four digits, seven colons and the NUL take 40 bytes.
    QTL_ENSURE_RES(dst->size >= 40, QTL_ERR_SIZE_MISMATCH);
    QTL_ENSURE_REF_RES(dst->data);
    uint16_t g[8];
    for (int i = 0; i < 8; ++i) g[i] = static_cast<uint16_t>((b[2 * i] << 8) | b[2 * i + 1]);
    int best = -1, best_len = 0;
    for (int i = 0; i < 8;) {
      if (g[i] != 0) {
        ++i;
        continue;
      }
      int j = i;
      while (j < 8 && g[j] == 0) ++j;
      // A single zero group is not shortened, and the strict comparison keeps the first of equally
      // long runs: 2001:db8:0:0:1:0:0:1 becomes 2001:db8::1:0:0:1.
      if (j - i >= 2 && j - i > best_len) {
        best = i;
        best_len = j - i;
      }
      i = j;
    }
    char* out = reinterpret_cast<char*>(dst->data);
    for (int i = 0; i < 8;) {
      if (i == best) {
        *out++ = ':';
        *out++ = ':';
        i += best_len;
        continue;
      }
      // The group right after the shortened run gets no colon, since the run already wrote two.
      // Without a run, best + best_len is -1 and never matches i.
      if (i > 0 && i != best + best_len) *out++ = ':';
      bool started = false;
      for (int shift = 12; shift >= 0; shift -= 4) {
        unsigned nib = (g[i] >> shift) & 0xF;
        // Leading zero digits are dropped, so 0x0db8 prints db8; the shift == 0 case makes a zero
        // group print one 0.
        if (nib != 0 || started || shift == 0) {
          *out++ = kHex[nib];
          started = true;
        }
      }
      ++i;
    }
    *out = '\0';
    return QTL_RESULT_OK;
  }
  QTL_BAIL_RES(QTL_ERR_INVALID_ARGUMENT);
}

// Asks the kernel directly, so a process id cached by the C library cannot be returned.
pid_t qtl_actual_getpid() { return static_cast<pid_t>(syscall(SYS_getpid)); }

bool qtl_in_unit_test() { return s_in_unit_test; }

int qtl_in_unit_test_set(bool newval) {
  s_in_unit_test = newval;
  return 0;
}
