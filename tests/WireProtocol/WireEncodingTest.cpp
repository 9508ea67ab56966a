// Client encodings and encoding names.
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <cstdlib>
#include <string>

#include "WireTestUtil.h"

namespace {

// The tests hand fixed byte strings to the client library's encoding and address helpers and
// compare the answers with constants written beside them; no connection is opened. Per-character
// checks run from tables, so a new character usually needs only a new row. Conversions go to wide
// values and back, which catches an error in either direction. The environment test changes a
// process-wide variable that the library reads at call time, so it has to remove it again before
// later tests run.
struct WidthCase {
  const char* bytes;
  // Columns taken by the first character; -1 marks bytes that cannot be displayed, such as a
  // control character or a stray trail byte, while the empty string takes 0.
  int width;
};

TEST(WireEncoding, Utf8DisplayWidth) {
  // Widths follow the library's own table: the combining accent U+0301 takes 0, U+4E00 takes 2,
  // but U+300A and U+1F600 take 1. Swapping in another width table can break these rows.
  const WidthCase cases[] = {{"a", 1},           {"\xcc\x81", 0},     {"\xe4\xb8\x80", 2},
                             {"\xea\xb0\x80", 2}, {"\xe3\x80\x8a", 1}, {"\xf0\x9f\x98\x80", 1},
                             {"\x80", -1},        {"\x07", -1},        {"", 0}};
  for (const WidthCase& c : cases) EXPECT_EQ(PQdsplen(c.bytes, PG_UTF8), c.width) << c.bytes;
}

TEST(WireEncoding, LengthsAndVerifiers) {
  // The length comes from the lead byte: 0xB1 is a complete one-byte character in SJIS, while 0x82
  // calls for a trail byte.
  EXPECT_EQ(PQmblen("\xb1", PG_SJIS), 1);
  EXPECT_EQ(PQmblen("\x82\xa0", PG_SJIS), 2);
  EXPECT_EQ(PQmblen("\xe4\xb8\x80", PG_UTF8), 3);
  // An encoding number out of range is treated as single-byte, here and in the verifier call with
  // 99 below, instead of failing.
  EXPECT_EQ(PQmblen("\xe4", 99), 1);
  // A digit as second byte announces the four-byte form of GB18030, so the same first two bytes
  // alone are incomplete and give -1.
  EXPECT_EQ(pg_encoding_verifymb(PG_GB18030, "\x81\x30\x81\x30", 4), 4);
  EXPECT_EQ(pg_encoding_verifymb(PG_GB18030, "\x81\x30", 2), -1);
  // These three bytes would decode to U+D800, a surrogate. The next two rows straddle the upper
  // end: F4 90 80 80 would be 0x110000 and is refused, F4 8F BF BF is U+10FFFF and passes.
  EXPECT_EQ(pg_encoding_verifymb(PG_UTF8, "\xed\xa0\x80", 3), -1);
  EXPECT_EQ(pg_encoding_verifymb(PG_UTF8, "\xf4\x90\x80\x80", 4), -1);
  EXPECT_EQ(pg_encoding_verifymb(PG_UTF8, "\xf4\x8f\xbf\xbf", 4), 4);
  EXPECT_EQ(pg_encoding_verifymb(PG_UTF8, "\xe4\xb8", 2), -1);
  EXPECT_EQ(pg_encoding_verifymb(99, "x", 1), 1);
  EXPECT_EQ(pg_encoding_max_length(PG_UTF8), 4);
}

TEST(WireEncoding, WideConversionsRoundTrip) {
  // One character of each UTF-8 length, 1 + 2 + 3 + 4 = 10 bytes, giving four wide values.
  const char* text = "a\xc3\xa9\xe4\xb8\x80\xf0\x9f\x98\x80";
  uint32_t wide[16];
  int n = pg_encoding_mb2wchar_with_len(PG_UTF8, text, wide, static_cast<int>(strlen(text)));
  ASSERT_EQ(n, 4);
  EXPECT_EQ(wide[1], 0xe9u);
  EXPECT_EQ(wide[3], 0x1f600u);
  char back[32];
  // The returned size leaves out the terminator, yet the buffer starts uninitialised, so the
  // string comparison below also relies on the conversion writing a NUL.
  EXPECT_EQ(pg_encoding_wchar2mb_with_len(PG_UTF8, wide, back, n), static_cast<int>(strlen(text)));
  EXPECT_STREQ(back, text);
  // EUC-JP: SS2 + byte, then a two-byte character.
  n = pg_encoding_mb2wchar_with_len(1, "\x8e\xb1\xb0\xa1", wide, 4);
  ASSERT_EQ(n, 2);
  // EUC wide values are the bytes packed high to low: 0x8E then 0xB1 gives 0x8EB1.
  EXPECT_EQ(wide[0], 0x8eb1u);
  EXPECT_EQ(wide[1], 0xb0a1u);
  // A character cut off by the limit: its lead byte alone.
  n = pg_encoding_mb2wchar_with_len(1, "a\x8f\xb0\xa1", wide, 3);
  // The limit of 3 admits a, 8F and B0. 8F needs two more bytes and has one, so it stands alone
  // and B0 becomes a third value.
  ASSERT_EQ(n, 3);
  EXPECT_EQ(wide[1], 0x8fu);
  // -1 means that the encoding has no wide conversion, which a count of 0 could not express.
  EXPECT_EQ(pg_encoding_mb2wchar_with_len(PG_SJIS, "x", wide, 1), -1);
}

// Characters of the other multi-byte families. The bytes are PostgreSQL's own
// (convert_to from UTF8, or convert from EUC_JP, EUC_TW and LATIN1 into
// MULE_INTERNAL), except the MULE private charset, taken from the encoding's
// definition; the sequences marked refused are refused by the server too.
struct FamilyCase {
  const char* encoding;
  const char* bytes;
  int size;      // bytes given to the verifier
  // Taken from the lead bytes alone, so refused rows have a length too.
  int length;    // character length
  int width;     // display width
  // Either the full size or -1; the loop uses the sign to tell accepted rows from refused ones.
  int verified;  // the verifier's answer
  // Refused rows of the convertible families also hold 0, which makes the loop skip their round
  // trip.
  uint32_t wide; // the wide value; 0 for the families without conversions
};

// Takes an explicit count because one row contains a zero byte. C7 D1 becomes "c7d1" in the
// failure trace.
std::string Hex(const char* in, int n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < n; i++) {
    // Plain char may be signed; without the cast 0xC7 would be negative and index in front of the
    // digit table.
    const unsigned char b = static_cast<unsigned char>(in[i]);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

TEST(WireEncoding, OtherMultiByteFamilies) {
  // MULE wide values keep the charset in bits 16 to 23 and the character below: 81 E9 gives
  // 0x8100E9. A private charset drops its prefix byte, so 9D F6 A1 A1 gives 0xF6A1A1, and the way
  // back has to restore 9D to reach four bytes again.
  const FamilyCase cases[] = {
      {"EUC_KR", "\xc7\xd1", 2, 2, 2, 2, 0xc7d1},                  // U+D55C
      {"EUC_KR", "\x8c\x63", 2, 2, 2, -1, 0},                      // U+B620 in UHC only: refused
      {"EUC_CN", "\xd6\xd0", 2, 2, 2, 2, 0xd6d0},                  // U+4E2D
      {"EUC_TW", "\xc4\xe3", 2, 2, 2, 2, 0xc4e3},                  // U+4E2D, plane 1
      {"EUC_TW", "\x8e\xa2\xa1\xa1", 4, 4, 2, 4, 0x8ea2a1a1},      // U+4E42, plane 2
      {"EUC_TW", "\x8e\xa3\xa1\xa1", 4, 4, 2, 4, 0x8ea3a1a1},      // plane 3
      {"EUC_TW", "\x8e\xa8\xa1\xa1", 4, 4, 2, -1, 0},            // no plane 8
      {"EUC_TW", "\x8f\xa1\xa1", 3, 3, 2, -1, 0},                 // SS3 is unused
      {"MULE_INTERNAL", "\x81\xe9", 2, 2, 1, 2, 0x8100e9},         // LATIN1 U+00E9
      {"MULE_INTERNAL", "\x92\xa4\xa2", 3, 3, 2, 3, 0x92a4a2},      // JIS X 0208 U+3042
      {"MULE_INTERNAL", "\x95\xc4\xe3", 3, 3, 2, 3, 0x95c4e3},      // CNS plane 1 U+4E2D
      {"MULE_INTERNAL", "\x9d\xf6\xa1\xa1", 4, 4, 2, 4, 0xf6a1a1}, // CNS plane 3
      {"MULE_INTERNAL", "\x9a\xa0\xc1", 3, 3, 1, 3, 0xa000c1},      // private one-byte charset 0xA0
      {"MULE_INTERNAL", "\x92\xa4\x22", 3, 3, 2, -1, 0},          // trail byte not high
      {"JOHAB", "\x88\xa1", 2, 2, 2, 2, 0},                        // U+AC38
      {"JOHAB", "\x88\x61", 2, 2, 2, -1, 0},                       // U+AC00: refused
      {"BIG5", "\xa4\xa4", 2, 2, 2, 2, 0},                         // U+4E2D
      {"BIG5", "\xa4\x40", 2, 2, 2, 2, 0},                         // U+4E00
      {"BIG5", "\xa4\x00", 2, 2, 2, -1, 0},                        // a zero trail byte
      {"GBK", "\xd6\xd0", 2, 2, 2, 2, 0},                          // U+4E2D
      {"GBK", "\x81\x40", 2, 2, 2, 2, 0},                          // U+4E02
      {"UHC", "\x8c\x63", 2, 2, 2, 2, 0},                          // U+B620
      {"UHC", "\xc7\xd1", 2, 2, 2, 2, 0},                          // U+D55C
  };
  for (const FamilyCase& c : cases) {
    const int enc = pg_char_to_encoding(c.encoding);
    SCOPED_TRACE(std::string(c.encoding) + " " + Hex(c.bytes, c.size));
    // Leaves the whole test, since a negative number must not reach the calls below; the trace set
    // before it names the row.
    ASSERT_GE(enc, 0);
    EXPECT_EQ(PQmblen(c.bytes, enc), c.length);
    EXPECT_EQ(PQdsplen(c.bytes, enc), c.width);
    EXPECT_EQ(pg_encoding_verifymb(enc, c.bytes, c.size), c.verified);
    // An accepted character must be refused when one byte is missing, for instance 8E A2 A1 for
    // the four-byte EUC_TW row.
    if (c.verified > 0) {
      EXPECT_EQ(pg_encoding_verifymb(enc, c.bytes, c.size - 1), -1);
    }
    // ASCII stays one byte of width 1 in every family.
    EXPECT_EQ(pg_encoding_verifymb(enc, "a", 1), 1);
    EXPECT_EQ(PQdsplen("a", enc), 1);
    uint32_t wide[4] = {};
    const int n = pg_encoding_mb2wchar_with_len(enc, c.bytes, wide, c.size);
    const std::string name = c.encoding;
    if (name == "JOHAB" || name == "BIG5" || name == "GBK" || name == "UHC") {
      EXPECT_EQ(n, -1);  // no wide conversions
      continue;
    }
    // The conversion has run on refused bytes as well, but its result is not pinned down.
    if (c.wide == 0) continue;
    ASSERT_EQ(n, 1);
    EXPECT_EQ(wide[0], c.wide);
    char back[8] = {};
    EXPECT_EQ(pg_encoding_wchar2mb_with_len(enc, wide, back, 1), c.size);
    EXPECT_EQ(std::string(back, static_cast<size_t>(c.size)), std::string(c.bytes, static_cast<size_t>(c.size)));
  }
}

TEST(WireEncoding, NamesAndAliases) {
  // Case and punctuation do not count in a name, so these spellings meet at one number. The whole
  // name must match, though: "latin11" does not fall back to "latin1".
  EXPECT_EQ(pg_char_to_encoding("UTF-8"), 6);
  EXPECT_EQ(pg_char_to_encoding("utf8"), 6);
  EXPECT_EQ(pg_char_to_encoding("Unicode"), 6);
  EXPECT_EQ(pg_char_to_encoding("ISO_8859-1"), 8);
  EXPECT_EQ(pg_char_to_encoding("latin11"), -1);
  EXPECT_EQ(pg_char_to_encoding("windows-1252"), 24);
  EXPECT_EQ(pg_char_to_encoding(""), -1);
  EXPECT_EQ(pg_char_to_encoding(std::string(64, 'a').c_str()), -1);
  // A number without an encoding gives an empty string, not null.
  EXPECT_STREQ(pg_encoding_to_char(42), "");
  EXPECT_STREQ(pg_encoding_to_char(41), "SHIFT_JIS_2004");
  // SJIS serves clients only: its trail bytes can fall in the ASCII range, so the server check
  // answers -1 where the client check gives the number.
  EXPECT_EQ(pg_valid_server_encoding("SJIS"), -1);
  EXPECT_EQ(pg_valid_client_encoding("SJIS"), 35);
  EXPECT_EQ(pg_valid_server_encoding("KOI8U"), 34);
}

TEST(WireEncoding, LocaleAndEnvironment) {
  EXPECT_EQ(pg_get_encoding_from_locale("C", false), 0);
  EXPECT_EQ(pg_get_encoding_from_locale("posix", false), 0);
  EXPECT_EQ(pg_get_encoding_from_locale("C.UTF-8", false), PG_UTF8);
  EXPECT_EQ(pg_get_encoding_from_locale("no_such_locale.XYZ", false), -1);
  // An unknown name falls back to 0, the same answer as an unset variable, and not to the -1 that
  // the name lookup gives.
  setenv("PGCLIENTENCODING", "nonsense", 1);
  EXPECT_EQ(PQenv2encoding(), 0);
  setenv("PGCLIENTENCODING", "latin1", 1);
  EXPECT_EQ(PQenv2encoding(), PG_LATIN1);
  unsetenv("PGCLIENTENCODING");
  EXPECT_EQ(PQenv2encoding(), 0);
}

TEST(WireHelpers, NumericAddressText) {
  unsigned char v4[4] = {192, 0, 2, 1};
  char buf[64];
  EXPECT_STREQ(pg_inet_net_ntop(AF_INET, v4, 32, buf, sizeof(buf)), "192.0.2.1");
  // A prefix below the full width is appended, and the host bits stay: the text is not cut to
  // 192.0.2.0.
  EXPECT_STREQ(pg_inet_net_ntop(AF_INET, v4, 24, buf, sizeof(buf)), "192.0.2.1/24");
  EXPECT_EQ(pg_inet_net_ntop(AF_INET, v4, 33, buf, sizeof(buf)), nullptr);
  EXPECT_EQ(errno, EINVAL);
  // The text needs nine characters and a NUL, so five bytes are too few; errno tells this from a
  // bad prefix length.
  EXPECT_EQ(pg_inet_net_ntop(AF_INET, v4, 32, buf, 5), nullptr);
  EXPECT_EQ(errno, EMSGSIZE);
  unsigned char mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 0, 2, 1};
  EXPECT_STREQ(pg_inet_net_ntop(AF_INET6, mapped, 128, buf, sizeof(buf)), "::ffff:192.0.2.1");
  unsigned char two_runs[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  // The groups are 2001:db8:0:0:1:0:0:1. Both zero runs have length two, and the first one is
  // shortened.
  EXPECT_STREQ(pg_inet_net_ntop(AF_INET6, two_runs, 128, buf, sizeof(buf)), "2001:db8::1:0:0:1");
  unsigned char loop[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_STREQ(pg_inet_net_ntop(AF_INET6, loop, 128, buf, sizeof(buf)), "::1");
  unsigned char any[16] = {};
  EXPECT_STREQ(pg_inet_net_ntop(AF_INET6, any, 64, buf, sizeof(buf)), "::/64");
  EXPECT_EQ(pg_inet_net_ntop(AF_UNIX, v4, 32, buf, sizeof(buf)), nullptr);
  EXPECT_EQ(errno, EAFNOSUPPORT);
}

TEST(WireHelpers, UnixLookupTextAndCopy) {
  struct addrinfo hints = {};
  hints.ai_family = AF_UNIX;
  struct addrinfo* list = nullptr;
  // On Linux a socket path has 108 bytes including its NUL, so 107 characters is the longest that
  // fits.
  std::string ok(107, 'p'), tooLong(108, 'p');
  ASSERT_EQ(pg_getaddrinfo_all(nullptr, ok.c_str(), &hints, &list), 0);
  char host[64], serv[256];
  ASSERT_EQ(pg_getnameinfo_all(reinterpret_cast<sockaddr_storage*>(list->ai_addr), list->ai_addrlen, host,
                               sizeof(host), serv, sizeof(serv), 0),
            0);
  EXPECT_STREQ(host, "[local]");
  EXPECT_EQ(std::string(serv), ok);
  // The family is passed because the library builds Unix-socket entries itself and must release
  // them differently from those of getaddrinfo.
  pg_freeaddrinfo_all(AF_UNIX, list);
  EXPECT_EQ(pg_getaddrinfo_all(nullptr, tooLong.c_str(), &hints, &list), EAI_FAIL);
  // The pointer still held the freed list before the call, so this shows that failure clears it.
  EXPECT_EQ(list, nullptr);

  char small[4];
  // The result is the source length, not the number copied; 6 against a size of 4 tells the caller
  // that the text was cut.
  EXPECT_EQ(pqStrlcpy(small, "abcdef", sizeof(small)), 6u);
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(pg_strcasecmp("ABC", "abc"), 0);
  // The sign depends on folding: by raw bytes "a" sorts after "A" and the result would be
  // positive.
  EXPECT_LT(pg_strncasecmp("abc", "ABD", 3), 0);
  EXPECT_EQ(pg_strncasecmp("abX", "ABy", 2), 0);
}

}  // namespace
