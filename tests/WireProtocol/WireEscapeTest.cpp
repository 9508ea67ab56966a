// Escaping of strings, literals, identifiers and byte strings, and byte-string decoding.
#include <gtest/gtest.h>

#include <string>

#include "WireTestUtil.h"

using namespace plenth_test;

namespace {

struct EscCase {
  std::string in;
  size_t length;
  int encoding;
  bool stdStrings;
  std::string out;
  int error;
};

TEST(WireEscape, EscapeStringConnTable) {
  const EscCase cases[] = {
      {"it's", 4, PG_UTF8, true, "it''s", 0},
      {"a\\b", 3, PG_UTF8, true, "a\\b", 0},
      {"a\\b", 3, PG_UTF8, false, "a\\\\b", 0},
      {"'\\'", 3, PG_SQL_ASCII, false, "''\\\\''", 0},
      {"abc", 2, PG_UTF8, true, "ab", 0},  // the length ends it
      {std::string("ab\0cd", 5), 5, PG_UTF8, true, "ab", 0},  // so does a NUL
      {"", 0, PG_UTF8, false, "", 0},
      {"\xC3\xA9'", 3, PG_UTF8, true, "\xC3\xA9''", 0},
      // SJIS: the trail byte 0x5C of this character is no backslash and stays single.
      {"\x95\x5C\\", 3, PG_SJIS, false, "\x95\x5C\\\\", 0},
      // A character cut off by the length: error, a blank in place of the missing byte.
      {"a\xC3\xA9", 2, PG_UTF8, true, "a\xC3 ", 1},
      {std::string("\xE2\x82\0x", 4), 4, PG_UTF8, true, "\xE2\x82 ", 1},
  };
  for (const auto& c : cases) {
    ConnPtr conn = ParserConn();
    conn->clientEncoding = c.encoding;
    conn->stdStrings = c.stdStrings;
    std::string target(2 * c.length + 1, '\x7f');
    int error = -1;
    size_t n = PQescapeStringConn(conn.get(), &target[0], c.in.data(), c.length, &error);
    EXPECT_EQ(std::string(target.c_str()), c.out) << c.in;
    EXPECT_EQ(n, c.out.size()) << c.in;
    EXPECT_EQ(error, c.error) << c.in;
    EXPECT_STREQ(PQerrorMessage(conn.get()), c.error ? "incomplete multibyte character\n" : "") << c.in;
  }
  char target[4] = "xx";
  int error = 0;
  EXPECT_EQ(PQescapeStringConn(nullptr, target, "a", 1, &error), 0u);
  EXPECT_STREQ(target, "");
  EXPECT_EQ(error, 1);
}

TEST(WireEscape, LiteralsAndIdentifiers) {
  ConnPtr conn = ParserConn();
  conn->clientEncoding = PG_UTF8;
  struct Case {
    const char* in;
    bool ident;
    const char* out;
  } cases[] = {
      {"it's", false, "'it''s'"},
      {"a\\b", false, " E'a\\\\b'"},  // correct under either standard_conforming_strings
      {"plain", false, "'plain'"},
      {"", false, "''"},
      {"a\"b'c", true, "\"a\"\"b'c\""},
      {"x\\y", true, "\"x\\y\""},
      {"\xC3\xA9'\"", false, "'\xC3\xA9''\"'"},
  };
  for (const auto& c : cases) {
    char* r = c.ident ? PQescapeIdentifier(conn.get(), c.in, strlen(c.in)) : PQescapeLiteral(conn.get(), c.in, strlen(c.in));
    ASSERT_NE(r, nullptr) << c.in;
    EXPECT_STREQ(r, c.out);
    PQfreemem(r);
  }
  char* cut = PQescapeLiteral(conn.get(), "abc'def", 4);
  EXPECT_STREQ(cut, "'abc'''");
  PQfreemem(cut);
  // A multibyte character past the length, or holding a NUL, is refused.
  EXPECT_EQ(PQescapeLiteral(conn.get(), "a\xC3\xA9", 2), nullptr);
  EXPECT_STREQ(PQerrorMessage(conn.get()), "incomplete multibyte character\n");
  EXPECT_EQ(PQescapeIdentifier(conn.get(), "\xE2\x82\0", 3), nullptr);
  EXPECT_EQ(PQescapeLiteral(nullptr, "x", 1), nullptr);
}

TEST(WireEscape, ByteaForms) {
  const unsigned char bytes[] = {0x00, 0x41, '\'', '\\', 0x7f, 0x1f, 0xff};
  struct Case {
    int serverVersion;
    bool stdStrings;
    size_t n;
    std::string out;
  } cases[] = {
      {90000, true, 2, "\\x0041"},
      {90000, false, 2, "\\\\x0041"},
      {150000, true, 0, "\\x"},
      {80400, true, 7, "\\000A''\\\\\\177\\037\\377"},
      {80400, false, 7, "\\\\000A''\\\\\\\\\\\\177\\\\037\\\\377"},
  };
  for (const auto& c : cases) {
    ConnPtr conn = ParserConn();
    conn->serverVersion = c.serverVersion;
    conn->stdStrings = c.stdStrings;
    size_t len = 0;
    unsigned char* r = PQescapeByteaConn(conn.get(), bytes, c.n, &len);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r)), c.out) << c.serverVersion << c.stdStrings;
    EXPECT_EQ(len, c.out.size() + 1);  // the NUL counts
    PQfreemem(r);
  }
  size_t len = 0;
  EXPECT_EQ(PQescapeByteaConn(nullptr, bytes, 2, &len), nullptr);
}

TEST(WireEscape, UnescapeBytea) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"\\x4g41", "A"},  // the pair 4g is dropped
      {"\\x", ""},
      {"\\x414", "A"},   // a digit at the end is dropped
      {"\\xZ41", "A"},   // a lone non-digit is skipped by itself
      {"\\x00fFAb", std::string("\0\xff\xab", 3)},
      {"a\\\\b\\001c", std::string("a\\b\x01" "c", 5)},
      {"\\q\\", "q"},     // unknown escape: the backslash goes; a final one too
      {"\\400", "400"},   // not a byte value: taken as text
      {"\\377''", "\xff''"},
  };
  for (const auto& c : cases) {
    size_t len = 99;
    unsigned char* r = PQunescapeBytea(reinterpret_cast<const unsigned char*>(c.in.c_str()), &len);
    ASSERT_NE(r, nullptr) << c.in;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r), len), c.out) << c.in;
    PQfreemem(r);
  }
  size_t len = 0;
  EXPECT_EQ(PQunescapeBytea(nullptr, &len), nullptr);
}

}  // namespace
