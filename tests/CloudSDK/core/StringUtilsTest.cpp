/*
 * Checks the string helpers with tables of literal inputs and expected results, then with random
 * bytes compared against Python's quote, and last under two locales other than C. Bytes above 0x7F
 * appear in several tables, because trimming and case mapping must pass them through unchanged
 * while URL encoding escapes them one byte at a time. The random test also uses Split and
 * URLDecode on Python's output, so a fault in either shows up there too. The locale test changes
 * state of the whole process and puts the C locale back at the end of each round.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "LocaleFixture.h"
#include "TestEnv.h"
#include "core/utils/StringUtils.h"

namespace {

using Zyl::Utils::StringUtils;
using Strings = std::vector<std::string>;

TEST(SdkStringUtils, EncodeDecodeEscape) {
  struct Case {
    const char* in;
    const char* encoded;
  } cases[] = {{"a b/c~", "a%20b%2Fc~"}, {"\xE9", "%E9"}, {"", ""}, {"-._~AZaz09", "-._~AZaz09"}, {"+", "%2B"}};
  // A space becomes %20, and a literal plus becomes %2B, because the decoder reads a bare plus as
  // a space.
  for (const Case& c : cases) EXPECT_EQ(c.encoded, StringUtils::URLEncode(c.in)) << c.in;
  EXPECT_EQ("0.5", StringUtils::URLEncode(0.5));
  // 1e20 prints as 1e+20, and the plus of the exponent is then escaped like one in a text.
  EXPECT_EQ("1e%2B20", StringUtils::URLEncode(1e20));

  struct Dec {
    const char* in;
    const char* out;
  } decodes[] = {{"a%2", "a%2"}, {"%zz", "%zz"}, {"%4", "%4"}, {"%41+%42", "A B"}, {"%", "%"},
                 {"%4g1", "%4g1"}, {"%e9%C3", "\xE9\xC3"}, {"x%%41", "x%%41"}};
  // An escape needs two hex digits after the percent sign, in either case; anything else stays as
  // text. In x%%41 the failure at the first percent sign also uses up the second, so the 41 after
  // it is not decoded.
  for (const Dec& d : decodes) EXPECT_EQ(d.out, StringUtils::URLDecode(d.in)) << d.in;

  EXPECT_EQ("a%09b", StringUtils::UTF8Escape("a\tb", "%"));
  EXPECT_EQ("%FF~ ", StringUtils::UTF8Escape("\xFF~ ", "%"));
  EXPECT_EQ("\\x7F", StringUtils::UTF8Escape("\x7F", "\\x"));
}

// A part limit leaves the rest unsplit in the last piece: a,b,c with 2 gives a and b,c. A limit of
// 0 means no limit, as a,,b still splits fully.
TEST(SdkStringUtils, SplitTable) {
  const auto keep = StringUtils::KeepEmptyEntries;
  const auto drop = StringUtils::DropEmptyEntries;
  struct Case {
    const char* in;
    size_t parts;
    StringUtils::SplitOptions option;
    Strings expected;
  } cases[] = {
      {"a,,b", 0, drop, {"a", "b"}},
      {"a,,b", 0, keep, {"a", "", "b"}},
      {"a,b,", SIZE_MAX, drop, {"a", "b"}},
      {"a,b,", SIZE_MAX, keep, {"a", "b", ""}},
      {"", SIZE_MAX, keep, {}},
      {",", SIZE_MAX, drop, {}},
      {",", SIZE_MAX, keep, {"", ""}},
      {",,a,,b", 2, drop, {"a", "b"}},
      {",,a,b", 1, drop, {"a,b"}},
      {",,a,b", 1, keep, {",,a,b"}},
      {"a,b,c", 2, keep, {"a", "b,c"}},
      {"abc", SIZE_MAX, drop, {"abc"}},
      {"a,b", 3, static_cast<StringUtils::SplitOptions>(7), {"a", "b"}},
  };
  // Dropped empty pieces do not count towards the limit: ,,a,b with 1 skips both leading commas
  // and gives a,b, while keeping empties returns the whole text. An empty text gives no pieces
  // even when empties are kept, but a lone comma gives two.
  for (const Case& c : cases) EXPECT_EQ(c.expected, StringUtils::Split(c.in, ',', c.parts, c.option)) << c.in;
  // The limit of 2 keeps the second colon inside the value, and the space after the first one is
  // not trimmed.
  EXPECT_EQ((Strings{"Host", " a:b"}), StringUtils::Split("Host: a:b", ':', 2));
  EXPECT_EQ((Strings{"a", "b"}), StringUtils::Split("a..b", '.'));
  EXPECT_EQ((Strings{"a", "", "b"}), StringUtils::Split("a..b", '.', keep));
  // Only the line feed separates lines, so the carriage return before it stays in the piece.
  EXPECT_EQ((Strings{"a", "b\r"}), StringUtils::SplitOnLine("a\n\nb\r\n"));
  EXPECT_EQ(Strings{}, StringUtils::SplitOnLine("\n\n"));
}

TEST(SdkStringUtils, ReplaceTrimCase) {
  std::string s = "a-b-c";
  StringUtils::Replace(s, "-", "");
  EXPECT_EQ("abc", s);
  s = "aa";
  // Inserted text is not searched again; otherwise replacing a with aa would never end.
  StringUtils::Replace(s, "a", "aa");
  EXPECT_EQ("aaaa", s);
  // A null search text, a null replacement and an empty search text each leave the string as it
  // was.
  StringUtils::Replace(s, nullptr, "x");
  StringUtils::Replace(s, "a", nullptr);
  StringUtils::Replace(s, "", "x");
  EXPECT_EQ("aaaa", s);

  EXPECT_EQ("x y", StringUtils::Trim(" \tx y \r\n"));
  // 0xA0 is a no-break space in Latin-1 but may be one byte of a longer UTF-8 character, so
  // trimming must not remove it.
  EXPECT_EQ("\xA0x\xA0", StringUtils::Trim("\xA0x\xA0"));
  EXPECT_EQ("", StringUtils::Trim(" \v\f "));
  EXPECT_EQ("x ", StringUtils::LTrim("  x "));
  EXPECT_EQ(" x", StringUtils::RTrim(" x\t"));

  // 0xC9 and 0xE9 are a capital and small letter pair in Latin-1, yet both stay: only ASCII
  // letters are mapped.
  EXPECT_EQ("content-type\xC9", StringUtils::ToLower("Content-TYPE\xC9"));
  EXPECT_EQ("TITLE\xE9", StringUtils::ToUpper("title\xE9"));
  EXPECT_TRUE(StringUtils::CaselessCompare("X-Zyl-Date", "x-zyl-DATE"));
  EXPECT_FALSE(StringUtils::CaselessCompare("abc", "abcd"));
}

TEST(SdkStringUtils, NumberAndBoolReaders) {
  EXPECT_EQ(0, StringUtils::ConvertToInt64(nullptr));
  // Leading blanks and a sign are accepted, and reading stops at the first character that is not a
  // digit.
  EXPECT_EQ(-42, StringUtils::ConvertToInt64("  -42abc"));
  EXPECT_EQ(INT64_MAX, StringUtils::ConvertToInt64("99999999999999999999"));
  EXPECT_EQ(0, StringUtils::ConvertToInt32(nullptr));
  EXPECT_EQ(123, StringUtils::ConvertToInt32("+123"));
  // 3000000000 fits in 64 bits but not in 32. The result must stop at the limit; plain narrowing
  // would wrap it to -1294967296.
  EXPECT_EQ(INT32_MAX, StringUtils::ConvertToInt32("3000000000"));
  EXPECT_EQ(INT32_MIN, StringUtils::ConvertToInt32("-3000000000"));
  EXPECT_EQ(0, StringUtils::ConvertToInt32("x1"));
  EXPECT_DOUBLE_EQ(0.0, StringUtils::ConvertToDouble(nullptr));
  EXPECT_DOUBLE_EQ(1.5, StringUtils::ConvertToDouble("1.5"));
  struct B {
    const char* in;
    bool out;
  } bools[] = {{"1", true}, {"TrUe", true}, {"TRUE", true}, {"", false}, {" true", false}, {"yes", false},
               {"2", false}, {nullptr, false}};
  // Unlike the number readers, this one skips no leading blank. The message needs its own text for
  // the null row, because a null C string must not be streamed.
  for (const B& b : bools) EXPECT_EQ(b.out, StringUtils::ConvertToBool(b.in)) << (b.in ? b.in : "null");
}

// Gives 0 to 24 bytes with values 1 to 255. Zero is left out because the tests pass the text on as
// a C string, which would end there.
std::string RandomText(std::mt19937& rng) {
  std::uniform_int_distribution<int> len(0, 24), byte(1, 255);
  std::string s(static_cast<size_t>(len(rng)), ' ');
  for (char& c : s) c = static_cast<char>(byte(rng));
  return s;
}

// Writes two digits per byte, high half first, so 0xE9 gives e9. The unsigned loop variable keeps
// bytes above 0x7F from becoming negative indexes.
std::string Hex(const std::string& s) {
  static const char digits[] = "0123456789abcdef";
  std::string h;
  for (unsigned char c : s) {
    h += digits[c >> 4];
    h += digits[c & 15];
  }
  return h;
}

TEST(SdkStringUtils, UrlEncodeMatchesPythonQuote) {
  std::mt19937 rng(90);
  std::vector<std::string> inputs;
  std::string hexLines;
  for (int i = 0; i < 500; ++i) {
    inputs.push_back(RandomText(rng));
    // Hex keeps line feeds in the random bytes from breaking the format of one input per line; an
    // empty input becomes an empty line.
    hexLines += Hex(inputs.back()) + "\n";
  }
  const std::string dir = plenth_test::MakeTempDir("urlenc");
  const std::string in = dir + "/in.txt";
  FILE* f = std::fopen(in.c_str(), "w");
  ASSERT_NE(nullptr, f);
  std::fputs(hexLines.c_str(), f);
  std::fclose(f);
  std::string out;
  ASSERT_EQ(0, plenth_test::RunCommand(
                   "/usr/bin/python3 -c 'import sys,urllib.parse\n"
                   "for l in open(sys.argv[1]): print(urllib.parse.quote(bytes.fromhex(l.strip()), safe=\"\"))' " +
                       in,
                   &out));
  // Empty entries must be kept: an empty input prints an empty line, and dropping it would shift
  // every later result against its input. The line feed at the end of the output may add one more
  // empty piece, so the size check is not for equality.
  const Strings expected = StringUtils::Split(out, '\n', StringUtils::KeepEmptyEntries);
  ASSERT_GE(expected.size(), inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    ASSERT_EQ(expected[i], StringUtils::URLEncode(inputs[i].c_str())) << Hex(inputs[i]);
    ASSERT_EQ(inputs[i], StringUtils::URLDecode(expected[i].c_str()));
  }
}

bool Always() { return true; }

// Everything the readers and case mappers give must be what the C locale gives:
// header names, enumeration names, "true" and numbers read the same in every
// host application, whatever its locale (not the C library's locale mapping).
TEST(SdkStringUtils, SameResultsUnderTurkishAndGermanLocales) {
  struct Loc {
    const char* name;
    const char* input;
    const char* charset;
  } locales[] = {{"tr_TR.ISO-8859-9", "tr_TR", "ISO-8859-9"}, {"de_DE.UTF-8", "de_DE", "UTF-8"}};
  for (const Loc& l : locales) {
    std::string why;
    ASSERT_TRUE(plenth_test::SelectLocale(LC_ALL, l.name, l.input, l.charset, Always, &why)) << why;
    EXPECT_EQ("title", StringUtils::ToLower("TITLE")) << l.name;
    // In ISO-8859-9 the byte 0xFD is the dotless i, whose capital is a plain I, so a mapping that
    // followed the locale would change it.
    EXPECT_EQ("TITLE\xFD\xE9", StringUtils::ToUpper("title\xFD\xE9")) << l.name;
    EXPECT_TRUE(StringUtils::CaselessCompare("ID", "id")) << l.name;
    EXPECT_EQ("\xA0x\x85", StringUtils::Trim("\xA0x\x85")) << l.name;
    // Both locales write the decimal point as a comma, so a reader that followed them would stop
    // after the 1.
    EXPECT_DOUBLE_EQ(1.5, StringUtils::ConvertToDouble("1.5")) << l.name;
    EXPECT_EQ("2.5", StringUtils::URLEncode(2.5)) << l.name;
    EXPECT_TRUE(StringUtils::ConvertToBool("TRUE")) << l.name;
    // The locale belongs to the process, so later tests would inherit it.
    std::setlocale(LC_ALL, "C");
  }
  // glibc looks for locale files where LOCPATH points, and the environment outlives this test as
  // well.
  unsetenv("LOCPATH");
}

}  // namespace
