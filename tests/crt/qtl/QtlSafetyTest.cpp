/*
 * Checks small helpers that report failure in different ways: the arithmetic, alignment and
 * address-formatting calls return a result, the copy macro returns a pointer and sets qtl_errno,
 * and the constant-time copies return 0 whether or not they copied. For the last kind the
 * destination buffer is the only evidence, so those tests fill it with a known pattern first. The
 * tests don't depend on each other's order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QtlTestSupport.h"
#include "utils/qtl_safety.h"

namespace {

TEST(QtlSafety, CheckedArithmetic) {
  uint32_t out = 7;
  EXPECT_QTL_ERROR(qtl_add_overflow(0xFFFFFFFFu, 1, &out), QTL_ERR_INTEGER_OVERFLOW);
  EXPECT_QTL_ERROR(qtl_sub_overflow(3, 4, &out), QTL_ERR_INTEGER_OVERFLOW);
  EXPECT_QTL_ERROR(qtl_mul_overflow(65536, 65536, &out), QTL_ERR_INTEGER_OVERFLOW);
  EXPECT_EQ(out, 7u);  // untouched on overflow
  // 65535 * 65537 is 65536 * 65536 - 1, the largest 32-bit value, so this product just fits where
  // the one above just failed.
  EXPECT_QTL_OK(qtl_mul_overflow(65535, 65537, &out));
  EXPECT_EQ(out, 0xFFFFFFFFu);
  EXPECT_QTL_ERROR(qtl_add_overflow(1, 1, nullptr), QTL_ERR_NULL);

  struct {
    uint32_t in;
    uint32_t align;
    uint32_t want;
  } ok[] = {{1, 4096, 4096}, {4096, 4096, 4096}, {4097, 4096, 8192}, {0, 4096, 0}, {5, 3, 6}};
  // The row {5, 3, 6} shows that the alignment need not be a power of two.
  for (auto& c : ok) {
    EXPECT_QTL_OK(qtl_align_to(c.in, c.align, &out));
    EXPECT_EQ(out, c.want) << c.in;
  }
  EXPECT_QTL_ERROR(qtl_align_to(5, 0, &out), QTL_ERR_SAFETY);
  // Rounding up would give 4294967296, one more than 32 bits hold.
  EXPECT_QTL_ERROR(qtl_align_to(0xFFFFFFFFu, 4096, &out), QTL_ERR_INTEGER_OVERFLOW);
}

TEST(QtlSafety, CopiesAndStrcpy) {
  uint8_t a[4] = {1, 2, 3, 4}, b[4] = {};
  EXPECT_EQ(QTL_CHECKED_MEMCPY(b, a, 4), b);
  EXPECT_EQ(std::memcmp(a, b, 4), 0);
  EXPECT_EQ(QTL_CHECKED_MEMCPY(nullptr, a, 4), nullptr);
  EXPECT_EQ(qtl_errno, QTL_ERR_NULL);
  // The debug string carries the path of the calling file, so moving this test means changing the
  // text.
  EXPECT_NE(std::strstr(qtl_debug_str, "tests/crt/qtl/QtlSafetyTest.cpp:"), nullptr);

  char buf[4] = {'x', 'x', 'x', 'x'};
  // Four bytes of room keep three characters and the terminator, and the returned pointer is the
  // terminator's place.
  char* end = qtl_strcpy(buf, buf + 4, "hello");
  EXPECT_STREQ(buf, "hel");
  EXPECT_EQ(end, buf + 3);
  buf[0] = 'x';
  // With no room at all, not even a terminator is written.
  EXPECT_EQ(qtl_strcpy(buf, buf, "hello"), buf);
  EXPECT_EQ(buf[0], 'x');
  EXPECT_EQ(qtl_strcpy(buf, buf + 4, nullptr), buf);
  EXPECT_EQ(buf[0], '\0');
}

TEST(QtlSafety, ConstantTime) {
  uint8_t a[3] = {1, 2, 3}, b[3] = {1, 2, 4};
  EXPECT_TRUE(qtl_constant_time_equals(nullptr, nullptr, 0));
  EXPECT_FALSE(qtl_constant_time_equals(a, nullptr, 1));
  EXPECT_TRUE(qtl_constant_time_equals(a, a, 3));
  EXPECT_FALSE(qtl_constant_time_equals(a, b, 3));
  EXPECT_TRUE(qtl_constant_time_equals(a, b, 2));

  // Zero alone asks for the copy; 1, 0x80 and 0xFF show that a single set bit anywhere prevents
  // it.
  for (uint8_t dont : {0, 1, 0x80, 0xFF}) {
    uint8_t dst[3] = {9, 9, 9};
    EXPECT_EQ(qtl_constant_time_copy_or_dont(dst, a, 3, dont), 0);
    if (dont == 0) { EXPECT_EQ(std::memcmp(dst, a, 3), 0); }
    else { EXPECT_EQ(dst[0] + dst[1] + dst[2], 27) << int(dont); }
  }
}

TEST(QtlSafety, Pkcs1Unpad) {
  const uint32_t k = 48, n = 128;
  std::vector<uint8_t> msg = qtl_test::Pattern(k, 1);
  // Builds 00 02, then 77 non-zero bytes at 2 to 78, a zero at 79 and the message at 80 to 127.
  auto padded = [&] {
    std::vector<uint8_t> s(n);
    s[0] = 0x00;
    s[1] = 0x02;
    for (uint32_t i = 2; i < n - k - 1; ++i) s[i] = static_cast<uint8_t>(1 + i % 250);
    s[n - k - 1] = 0x00;
    std::memcpy(s.data() + n - k, msg.data(), k);
    return s;
  };
  struct Case {
    const char* what;
    int index;
    uint8_t value;
    bool copies;
  } cases[] = {{"valid", -1, 0, true},
               {"zero in padding", 20, 0x00, false},
               {"first byte 01", 0, 0x01, false},
               {"second byte 01", 1, 0x01, false},
               {"non-zero separator", static_cast<int>(n - k - 1), 0x05, false}};
  for (const Case& c : cases) {
    std::vector<uint8_t> src = padded();
    if (c.index >= 0) src[c.index] = c.value;
    std::vector<uint8_t> dst(k, 0xAB);
    EXPECT_EQ(qtl_constant_time_pkcs1_unpad_or_dont(dst.data(), src.data(), n, k), 0);
    if (c.copies) { EXPECT_EQ(dst, msg) << c.what; }
    else { EXPECT_EQ(dst, std::vector<uint8_t>(k, 0xAB)) << c.what; }
  }
  std::vector<uint8_t> src = padded();
  std::vector<uint8_t> dst(k, 0xAB);
  // Passes the last 50 bytes, which start with a padding byte and leave no room for a full header.
  qtl_constant_time_pkcs1_unpad_or_dont(dst.data(), src.data() + (n - k - 2), k + 2, k);
  EXPECT_EQ(dst, std::vector<uint8_t>(k, 0xAB));
}

TEST(QtlSafety, InetNtop) {
  char text[48];
  qtl_blob out{reinterpret_cast<uint8_t*>(text), 48, 0, 0};
  struct V4 {
    uint8_t a[4];
    const char* want;
  } v4[] = {{{192, 168, 0, 10}, "192.168.0.10"}, {{0x0A, 0x64, 0xFF, 0x00}, "10.100.255.0"}, {{0, 0, 0, 0}, "0.0.0.0"}};
  for (auto& c : v4) {
    EXPECT_QTL_OK(qtl_inet_ntop(2, c.a, &out));
    EXPECT_STREQ(text, c.want);
  }
  // The longest run of zero groups is shortened, the first one on a tie, and a lone zero group
  // stays.
  struct V6 {
    uint16_t g[8];
    const char* want;
  } v6[] = {
      {{0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
      {{0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}, "2001:db8::1:0:0:1"},
      {{1, 0, 0, 2, 0, 0, 3, 4}, "1::2:0:0:3:4"},
      {{1, 0, 0, 2, 0, 0, 0, 3}, "1:0:0:2::3"},
      {{1, 2, 0, 0, 0, 0, 0, 0}, "1:2::"},
      {{0, 0, 0, 0, 0, 0, 0, 0}, "::"},
      {{1, 0, 2, 3, 4, 5, 6, 7}, "1:0:2:3:4:5:6:7"},
      {{0xABCD, 0x0f00, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff}, "abcd:f00:ffff:ffff:ffff:ffff:ffff:ffff"},
  };
  for (auto& c : v6) {
    uint8_t a[16];
    for (int i = 0; i < 8; ++i) {
      a[2 * i] = static_cast<uint8_t>(c.g[i] >> 8);
      a[2 * i + 1] = static_cast<uint8_t>(c.g[i]);
    }
    EXPECT_QTL_OK(qtl_inet_ntop(10, a, &out));
    EXPECT_STREQ(text, c.want);
  }
  uint8_t a16[16] = {};
  // Full-length text needs 39 characters plus a terminator, so 39 bytes are refused although "::"
  // would fit; 15 bytes fail likewise for IPv4.
  qtl_blob small{reinterpret_cast<uint8_t*>(text), 39, 0, 0};
  EXPECT_QTL_ERROR(qtl_inet_ntop(10, a16, &small), QTL_ERR_SIZE_MISMATCH);
  qtl_blob small4{reinterpret_cast<uint8_t*>(text), 15, 0, 0};
  EXPECT_QTL_ERROR(qtl_inet_ntop(2, a16, &small4), QTL_ERR_SIZE_MISMATCH);
  EXPECT_QTL_ERROR(qtl_inet_ntop(7, a16, &out), QTL_ERR_INVALID_ARGUMENT);
}

TEST(QtlSafety, UnitTestFlagAndPid) {
  EXPECT_FALSE(qtl_in_unit_test());
  qtl_in_unit_test_set(true);
  EXPECT_TRUE(qtl_in_unit_test());
  qtl_in_unit_test_set(false);
  EXPECT_EQ(qtl_actual_getpid(), getpid());
}

}  // namespace
