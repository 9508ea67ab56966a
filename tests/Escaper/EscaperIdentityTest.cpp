// Text without escapes comes back byte for byte, whatever it holds inside
// strings, dollar quotes, quoted names and comments; the replacer is not called.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingReplacer.h"

using namespace Talvik::Support;
using namespace escaper_test;

namespace {

// Self-contained pieces of PostgreSQL text; the quoted ones hold every
// character the escaper acts on.
const std::vector<std::string> kFragments = {
    "SELECT a, b FROM t WHERE x = 1",
    "'{fn F(?)} {d ''2020''} CONVERT(x, y) LIKE ''a'' ESCAPE ''b'''",
    "E'it\\'s {?} \\\\' ",
    "e'a''b ? $$'",
    "$$ {oj ?} CONVERT(a) $tag$ $$",
    "$body$ BEGIN RETURN '?'; END $body$",
    "\"Col {?}\"\"x\"",
    "-- {call p(?)} LIKE 'x' ESCAPE 'y'\n",
    "/* outer /* {fn ?} */ still comment ? */",
    "U&'\\0041 ?'",
    "$1 + $2::int",
    "arr[1:2]",
    "ARRAY[1, 2]",
    "'{1,2,3}'::int[]",
    "x LIKE 'a%'",
    "col ILIKE '%?%'",
    "1.5e3 <> -.5",
    "'Grüße ? 日本 😀' || \"日本{?}\"",
    "`back {?}`",
    "myconvert(x) + xlike",
    "(a, (b))",
    "\t\r\n",
};

TEST(ODBCEscaperIdentity, TextWithoutEscapesIsCopiedExactly)
{
    ODBCEscaper escaper;
    RecordingReplacer replacer;
    std::vector<std::string> texts = kFragments;
    for (const std::string& a : kFragments)
        for (const std::string& b : kFragments) {
            texts.push_back(a + " " + b);
            texts.push_back(a + "\n" + b + " " + a);
        }
    for (const std::string& text : texts) {
        EXPECT_EQ(text, U8(escaper.Apply(replacer, W(text)))) << text;
        ASSERT_TRUE(replacer.m_calls.empty()) << text << " -> " << replacer.m_calls[0];
    }
}

TEST(ODBCEscaperIdentity, LongTextsAreCopiedExactly)
{
    std::string text;
    while (text.size() < 300000)
        for (const std::string& f : kFragments)
            text += f + "\n";
    // A run without any stop, and one long string.
    text += std::string(200000, 'x') + " '" + std::string(200000, '?') + "'";
    ODBCEscaper escaper;
    RecordingReplacer replacer;
    EXPECT_TRUE(escaper.Apply(replacer, W(text)).IsEqual(W(text), true));
    EXPECT_TRUE(replacer.m_calls.empty());
}

TEST(ODBCEscaperIdentity, PassThroughReplacerRebuildsClauses)
{
    ODBCEscaper escaper;
    PassThroughReplacer same;
    for (const char* text :
         {"SELECT ?, {fn UCASE(a)}, {d '2020-01-01'}FROM {oj t LEFT JOIN u ON t.a = u.a}",
          "{call p(?, ?)}", "{?= call p(1)}", "x LIKE 'a' ESCAPE 'b'", "convert(a, b)"})
        EXPECT_EQ(text, U8(escaper.Apply(same, W(text))));
}

}  // namespace
