// The narrow string helpers.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "LocaleFixture.h"
#include "buf.h"
#include "talvik_string.h"

using namespace Talvik::Support;

// Tests the helpers on std::string and std::wstring: case-insensitive comparison, formatting,
// trimming, replacing, case mapping and splitting. Most come in overloads that take a text either
// as a string object or as a pointer, with or without a count, and the tests mix these forms on
// purpose. Trimming, replacing and case mapping change the string passed in, so many checks reuse
// one variable and depend on the lines before them. Two tests also change process-wide state, the
// C locale and buf_local_max, and restore it at their end.
TEST(NarrowString, CaseInsensitiveTests)
{
    const std::string select("SELECT * FROM t");
    EXPECT_TRUE(DoesStringBeginWithCI(select, std::string("select")));
    // The count comes after its pointer: 15 is the length of the statement, 6 that of the prefix.
    EXPECT_TRUE(DoesStringBeginWithCI(select.data(), 15, "sElEcT", 6));
    EXPECT_TRUE(DoesStringBeginWithCI(select, "select", 6));
    EXPECT_TRUE(DoesStringBeginWithCI("select", 6, std::string("SEL")));
    // A text shorter than the prefix is no match, even though its three characters agree.
    EXPECT_FALSE(DoesStringBeginWithCI(std::string("sel"), std::string("select")));
    EXPECT_FALSE(DoesStringBeginWithCI(select, std::string("insert")));
    EXPECT_TRUE(DoesStringBeginWithCI(select, std::string()));
    EXPECT_TRUE(DoesStringBeginWithCI(std::string(), std::string()));

    EXPECT_TRUE(IsEqualCI(std::string("Trace"), std::string("TRACE")));
    EXPECT_TRUE(IsEqualCI("Trace", 5, std::string("tRACE")));
    EXPECT_TRUE(IsEqualCI(std::string("Trace"), "trace", 5));
    // The lengths are tried both ways round, so neither text may pass as a prefix of the other.
    EXPECT_FALSE(IsEqualCI(std::string("Trace"), std::string("Traces")));
    EXPECT_FALSE(IsEqualCI(std::string("Traces"), std::string("Trace")));
    EXPECT_FALSE(IsEqualCI(std::string("abc"), std::string("abd")));
    EXPECT_TRUE(IsEqualCI(std::string(), std::string()));
    // Bytes above 127 are not folded in the C locale.
    EXPECT_FALSE(IsEqualCI(std::string("\xC9"), std::string("\xE9")));
    // The comparison ends at a NUL both texts hold.
    EXPECT_TRUE(IsEqualCI("a\0x", 3, "A\0y", 3));
}

// The same answers when the host runs under Turkish character types, where the
// C library's strncasecmp tells "I" from "i" and toupper leaves "i" alone.
TEST(NarrowString, CaseInsensitiveTestsIgnoreTheCLibraryLocale)
{
    std::string why;
    // The Turkish locale may not be installed on the host, in which case the test is skipped with
    // the reason.
    if (!plenth_test::UseTurkishCType(&why))
        GTEST_SKIP() << why;
    EXPECT_TRUE(DoesStringBeginWithCI(std::string("INSERT INTO t"), std::string("insert")));
    EXPECT_TRUE(IsEqualCI(std::string("LIMIT"), std::string("limit")));
    EXPECT_FALSE(IsEqualCI(std::string("\xC9"), std::string("\xE9")));
    EXPECT_TRUE(IsEqualCI("i\0x", 3, "I\0y", 3));
    std::string mapped("Limit");
    StrToUpper(mapped);
    EXPECT_EQ("LIMIT", mapped);
    StrToLower(mapped);
    EXPECT_EQ("limit", mapped);
    // EXPECT_ checks do not leave the test when they fail, so this line still runs and later tests
    // get the normal locale back.
    plenth_test::RestoreCType();
}

TEST(NarrowString, Formatting)
{
    EXPECT_EQ("abc-7", FormatString("%s-%d", "abc", 7));
    EXPECT_EQ("", FormatString("%s", ""));
    // Long enough to show that the result is not cut to a fixed buffer size.
    const std::string longText(10000, 'q');
    EXPECT_EQ(longText + "!", FormatString("%s!", longText.c_str()));

    const uint32_t saved = buf_local_max;
    // The output must not depend on this limit. The 10000-character text is larger than each value
    // tried, the 5-character one only larger than 0.
    for (uint32_t limit : {0u, 16u, 1007u, 2000u}) {
        buf_local_max = limit;
        EXPECT_EQ(longText, FormatString("%s", longText.c_str())) << limit;
        EXPECT_EQ("x=1.5", FormatString("x=%.1f", 1.5)) << limit;
    }
    buf_local_max = saved;

    // The first call records what formatting leaves in errno when it starts from 0; the second
    // must leave the same.
    errno = 0;
    FormatString("%d", 42);
    const int after = errno;
    errno = 0;
    EXPECT_EQ("42", FormatString("%d", 42));
    EXPECT_EQ(after, errno);
}

namespace {
// Supplies the va_list that FormatStringV needs. The format parameter is a plain pointer because
// va_start must not be given a class object or a reference; the std::string is built only for the
// call.
std::string ViaV(const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    std::string result = FormatStringV(std::string(in_format), args);
    va_end(args);
    return result;
}
} // namespace

TEST(NarrowString, FormattingFromAStdStringFormat)
{
    EXPECT_EQ("7 of 9", ViaV("%d of %u", 7, 9u));
}

TEST(NarrowString, Trimming)
{
    std::string s("\t\v x \r\n");
    EXPECT_EQ("x \r\n", LTrim(s));
    // LTrim has changed s, so only the trailing blanks are left to remove here.
    EXPECT_EQ("x", RTrim(s));
    std::string blanks("\t\v \f\r\n");
    EXPECT_EQ("", LTrim(blanks));
    std::string lead(" a\r\n");
    EXPECT_EQ(" a", RTrim(lead));
    // A zero byte is not a blank: the outer spaces go and the three inner bytes stay. The count
    // keeps the literal from ending at its first zero.
    std::string nul(std::string(" \0a\0 ", 5));
    EXPECT_EQ(std::string("\0a\0", 3), RTrim(LTrim(nul)));
}

TEST(NarrowString, RemoveAndReplace)
{
    std::string s("aabb");
    // One pass only: removing the middle "ab" joins a new "ab", which stays.
    RemoveAll(s, "ab");
    EXPECT_EQ("ab", s);
    s = "aabb";
    // An empty, null or zero-length search text matches nothing and leaves the string alone.
    RemoveAll(s, std::string());
    RemoveAll(s, static_cast<const char*>(nullptr));
    RemoveAll(s, "ab", 0);
    EXPECT_EQ("aabb", s);
    s = "xxx";
    RemoveAll(s, 'x');
    EXPECT_EQ("", s);
    s = "a-b--c";
    RemoveAll(s, std::string("-"));
    EXPECT_EQ("abc", s);

    s = "banana";
    // Inserted text is not searched again; otherwise this replacement would never end.
    ReplaceAll(s, "a", "aa");
    EXPECT_EQ("baanaanaa", s);
    s = "banana";
    ReplaceAll(s, "", "x");
    ReplaceAll(s, static_cast<const char*>(nullptr), std::string("x"));
    EXPECT_EQ("banana", s);
    s = "/a/b/";
    ReplaceAll(s, '/', "");
    EXPECT_EQ("ab", s);
    s = "/a/b/";
    // A null replacement counts as empty, so the matches are deleted.
    ReplaceAll(s, '/', static_cast<const char*>(nullptr));
    EXPECT_EQ("ab", s);
    s = "aaa";
    // Matches are taken from the left and do not overlap: the first two letters become b and the
    // third stays.
    ReplaceAll(s, "aa", 'b');
    EXPECT_EQ("ba", s);
    s = "a.b.c";
    ReplaceAll(s, '.', ',');
    EXPECT_EQ("a,b,c", s);
    s = "a.b";
    ReplaceAll(s, '.', std::string(".."));
    EXPECT_EQ("a..b", s);
    s = "a.b";
    // The count cuts the replacement to its first character.
    ReplaceAll(s, '.', "::", 1);
    EXPECT_EQ("a:b", s);
    s = "x--y";
    ReplaceAll(s, std::string("--"), std::string("-+-"));
    EXPECT_EQ("x-+-y", s);
    s = "x--y";
    ReplaceAll(s, "--", 2, "=", 1);
    EXPECT_EQ("x=y", s);
    s = "x--y";
    ReplaceAll(s, "--", 2, std::string("~"));
    EXPECT_EQ("x~y", s);
    s = "x--y";
    ReplaceAll(s, "--", std::string("~~"));
    EXPECT_EQ("x~~y", s);
    s = "x--y";
    ReplaceAll(s, std::string("--"), "!");
    EXPECT_EQ("x!y", s);
    s = "x--y";
    ReplaceAll(s, std::string("--"), "!?", 1);
    EXPECT_EQ("x!y", s);
    s = "x--y";
    ReplaceAll(s, std::string("-"), '+');
    EXPECT_EQ("x++y", s);
    s = "x--y";
    ReplaceAll(s, "-", '+');
    EXPECT_EQ("x++y", s);
    s = "x--y";
    // Only the first 2 characters are searched for, so the y is kept.
    ReplaceAll(s, "--y", 2, '+');
    EXPECT_EQ("x+y", s);
    // Counted texts may hold NUL bytes.
    s = std::string("a\0b", 3);
    ReplaceAll(s, std::string("\0", 1), std::string("0"));
    EXPECT_EQ("a0b", s);
}

TEST(NarrowString, CaseMapping)
{
    // Only ASCII letters are mapped in narrow text; the byte C9 passes through both ways.
    std::string s("Abc\xC9z");
    StrToUpper(s);
    EXPECT_EQ("ABC\xC9Z", s);
    StrToLower(s);
    EXPECT_EQ("abc\xC9z", s);

    // Wide text uses full mappings that can change its length: sharp s becomes SS, and lowering
    // that gives ss, not the original letter.
    std::wstring w(L"stra\u00DFe");
    StrToUpper(w);
    EXPECT_EQ(L"STRASSE", w);
    StrToLower(w);
    EXPECT_EQ(L"strasse", w);
    std::wstring smile(L"\u00C9\U0001F600");
    StrToLower(smile);
    EXPECT_EQ(L"\u00E9\U0001F600", smile);
}

TEST(NarrowString, Split)
{
    // Split appends to the vector and does not clear it, so the earlier element must survive.
    std::vector<std::string> pieces{"kept"};
    Split("a,,b,", ',', pieces);
    EXPECT_EQ((std::vector<std::string>{"kept", "a", "", "b", ""}), pieces);
    pieces.clear();
    // Empty text adds no piece at all, while a lone delimiter adds two empty ones.
    Split("", ',', pieces);
    EXPECT_TRUE(pieces.empty());
    Split("whole text", ',', pieces);
    EXPECT_EQ((std::vector<std::string>{"whole text"}), pieces);
    pieces.clear();
    Split(",", ',', pieces);
    EXPECT_EQ((std::vector<std::string>{"", ""}), pieces);
}
