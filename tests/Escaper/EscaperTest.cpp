// The escape scanner and rewriter with a recording replacer: kinds, pieces,
// call order and output.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ErrorException.h"
#include "RecordingReplacer.h"

using namespace Talvik::Support;
using namespace escaper_test;

namespace {

// One text with its expected rewrite and the calls expected on the way, in order. A call is
// written as its kind, a colon and the pieces joined by semicolons. In the output a marker becomes
// its number, as in ($1), and other kinds become the call in square brackets.
struct Case {
    const char* m_input;
    const char* m_output;
    std::vector<std::string> m_calls;
};

// The replacer is new for each case, so marker numbers start again at ($1). The escaper is kept,
// so state left over from one text would spoil the next.
void ExpectCases(const std::vector<Case>& in_cases)
{
    ODBCEscaper escaper;  // one escaper for many texts
    for (const Case& c : in_cases) {
        RecordingReplacer replacer;
        EXPECT_EQ(c.m_output, U8(escaper.Apply(replacer, W(c.m_input)))) << c.m_input;
        EXPECT_EQ(c.m_calls, replacer.m_calls) << c.m_input;
    }
}

TEST(ODBCEscaper, NullAndEmptyTextsComeBackWithoutCalls)
{
    ODBCEscaper escaper;
    RecordingReplacer replacer;
    // Null and empty are kept apart: a null text comes back null, an empty one comes back empty
    // but not null.
    EXPECT_TRUE(escaper.Apply(replacer, talvik_wstring()).IsNull());
    talvik_wstring empty = escaper.Apply(replacer, W(""));
    EXPECT_FALSE(empty.IsNull());
    EXPECT_EQ(0, empty.GetLength());
    EXPECT_TRUE(replacer.m_calls.empty());
    EXPECT_EQ(0, escaper.Scan(talvik_wstring(), 0, "?"));
    // A start beyond the end gives the length of the text, here 0, and not the start that was
    // passed.
    EXPECT_EQ(0, escaper.Scan(W(""), 5, "?"));
}

TEST(ODBCEscaper, KindNamesInKindOrder)
{
    const char* expected[] = {"UNKNOWN", "PARAM",    "FUNC",      "LIKEESCAPE", "DATE",
                              "ESCAPE",  "GUID",     "INTERVAL",  "TIME",       "TIMESTAMP",
                              "OUTERJOIN", "CALL",   "RESULT",    "FN"};
    // type_name is indexed by the kind, so the names must stay in enum order. A new kind needs an
    // entry in both lists.
    for (int k = 0; k < ODBCEscaper::ESC_TYPE_COUNT; ++k)
        EXPECT_STREQ(expected[k], ODBCEscaper::type_name[k]);
    EXPECT_EQ(13, ODBCEscaper::FN);
}

// The first piece is the name and the rest are the arguments, split at commas outside inner
// parentheses: F(a, (b, c), d) gives F, a, (b, c) and d. Empty parentheses add one empty piece, so
// "NOW()" gives "NOW;" while "PI" without them gives the name alone.
TEST(ODBCEscaper, FunctionAndProcedureClauses)
{
    // Inner clauses are replaced first and the outer one receives their output, so G is called
    // before F. The "?" of "?=" makes no call of its own, which leaves ($1) to the argument. A
    // marker's call carries the pieces gathered so far, here "P;". Text between the closing
    // parenthesis and the brace moves behind the replacement, and a space is put in where a clause
    // directly follows a letter.
    ExpectCases({
        {"SELECT {fn UCASE(name)} FROM t", "SELECT [FN:UCASE;name] FROM t", {"FN:UCASE;name"}},
        {"{fn F(a, (b, c), d)}", "[FN:F;a;(b, c);d]", {"FN:F;a;(b, c);d"}},
        {"{fn F({fn G(x)})}", "[FN:F;[FN:G;x]]", {"FN:G;x", "FN:F;[FN:G;x]"}},
        {"{fn NOW()}x", "[FN:NOW;]x", {"FN:NOW;"}},
        {"{FN ucase( x )}", "[FN:ucase;x ]", {"FN:ucase;x "}},
        {"{fn PI}", "[FN:PI]", {"FN:PI"}},
        {"{call P}", "[CALL:P]", {"CALL:P"}},
        {"{call P()}", "[CALL:P;]", {"CALL:P;"}},
        {"{?= call P(?)}", "[RESULT:P;($1)]", {"PARAM:P;", "RESULT:P;($1)"}},
        {"{ ? = Call s . \"P x\" (1,2) }", "[RESULT:s . \"P x\";1;2] ", {"RESULT:s . \"P x\";1;2"}},
        {"{call P(a) /*x*/ }", "[CALL:P;a] /*x*/ ", {"CALL:P;a"}},
        {"x{fn F(a)}", "x [FN:F;a]", {"FN:F;a"}},
    });
}

// These clauses hand over their whole body as one piece, quotes and trailing blanks included.
// Keywords match in either case. The blanks after a date clause are dropped, so "{d '2020-01-01'}
// FROM" ends up as "]FROM". A space is added after the letter in "a{t" but not after the sign in
// "x={ts".
TEST(ODBCEscaper, ValueClausesAndMarkers)
{
    ExpectCases({
        {"SELECT ? , {d '2020-01-01'}  FROM t", "SELECT ($1) , [DATE:'2020-01-01']FROM t",
         {"PARAM", "DATE:'2020-01-01'"}},
        {"x={ts '2020-01-01 10:00:00'}", "x=[TIMESTAMP:'2020-01-01 10:00:00']",
         {"TIMESTAMP:'2020-01-01 10:00:00'"}},
        {"a{t '10:00:00'}", "a [TIME:'10:00:00']", {"TIME:'10:00:00'"}},
        {"{interval - '1 02' DAY TO HOUR }", "[INTERVAL:- '1 02' DAY TO HOUR ]",
         {"INTERVAL:- '1 02' DAY TO HOUR "}},
        {"{guid '12345678-1234-1234-1234-123456789012'}",
         "[GUID:'12345678-1234-1234-1234-123456789012']",
         {"GUID:'12345678-1234-1234-1234-123456789012'"}},
        {"{escape '\\'}", "[ESCAPE:'\\']", {"ESCAPE:'\\'"}},
        {"{D '2020-01-01'}", "[DATE:'2020-01-01']", {"DATE:'2020-01-01'"}},
        {"?,?", "($1),($2)", {"PARAM", "PARAM"}},
    });
}

// Both spellings, ESCAPE '!' and {escape '!'}, lead to the same LIKEESCAPE call with the pattern
// and the escape character, made after the calls for markers inside them. Without an escape part
// there is no call, though the keyword then comes out as "LIKE" even if written "like".
TEST(ODBCEscaper, OuterJoinLikeAndConvert)
{
    // An outer join's body is one piece, in which markers, CONVERT and functions are already
    // replaced from left to right. "unlike" and "dislike(" are not taken for the keyword. In "{fn
    // F(a}" the brace ends the clause although the parenthesis is still open.
    ExpectCases({
        {"{oj t1 LEFT OUTER JOIN t2 ON t1.a = t2.a}", "[OUTERJOIN:t1 LEFT OUTER JOIN t2 ON t1.a = t2.a]",
         {"OUTERJOIN:t1 LEFT OUTER JOIN t2 ON t1.a = t2.a"}},
        {"{oj a JOIN b ON a.x = ? AND CONVERT(a.y, SQL_CHAR) = {fn F(b.y)}}",
         "[OUTERJOIN:a JOIN b ON a.x = ($1) AND [FUNC:CONVERT;a.y;SQL_CHAR] = [FN:F;b.y]]",
         {"PARAM:a JOIN b ON a.x = ", "FUNC:CONVERT;a.y;SQL_CHAR", "FN:F;b.y",
          "OUTERJOIN:a JOIN b ON a.x = ($1) AND [FUNC:CONVERT;a.y;SQL_CHAR] = [FN:F;b.y]"}},
        {"a LIKE 'x%' ESCAPE '\\'", "a LIKE [LIKEESCAPE:'x%';'\\']", {"LIKEESCAPE:'x%';'\\'"}},
        {"a LIKE ? {escape '!'}", "a LIKE [LIKEESCAPE:($1);'!']", {"PARAM", "LIKEESCAPE:($1);'!'"}},
        {"a like ? escape ? x", "a like [LIKEESCAPE:($1);($2)] x",
         {"PARAM", "PARAM", "LIKEESCAPE:($1);($2)"}},
        {"a like b", "a LIKE b", {}},
        {"a unlike b, dislike(c)", "a unlike b, dislike(c)", {}},
        {"CONVERT(x, SQL_INTEGER)", "[FUNC:CONVERT;x;SQL_INTEGER]", {"FUNC:CONVERT;x;SQL_INTEGER"}},
        {"SELECT convert(f(a, b), c)+1", "SELECT [FUNC:convert;f(a, b);c]+1", {"FUNC:convert;f(a, b);c"}},
        {"CONVERT (x)", "CONVERT (x)", {}},
        {"{fn F(CONVERT(x, SQL_CHAR), a LIKE 'b' ESCAPE 'c')}",
         "[FN:F;[FUNC:CONVERT;x;SQL_CHAR];a LIKE [LIKEESCAPE:'b';'c']]",
         {"FUNC:CONVERT;x;SQL_CHAR", "LIKEESCAPE:'b';'c'",
          "FN:F;[FUNC:CONVERT;x;SQL_CHAR];a LIKE [LIKEESCAPE:'b';'c']"}},
        {"{fn F(a} CONVERT(b, SQL_CHAR)", "[FN:F;a] [FUNC:CONVERT;b;SQL_CHAR]",
         {"FN:F;a", "FUNC:CONVERT;b;SQL_CHAR"}},
    });
}

TEST(ODBCEscaper, QuotedTextAndCommentsAreCopied)
{
    ExpectCases({
        {"SELECT '{fn x}?', \"a?{\", `b?`, -- {d ?}\n /* ? {fn} */ 1",
         "SELECT '{fn x}?', \"a?{\", `b?`, -- {d ?}\n /* ? {fn} */ 1", {}},
        // Brackets are array syntax, not quotes: their markers are parameters.
        {"SELECT ARRAY[?, '?'], a[?:2] FROM t WHERE id = ANY(ARRAY[?])",
         "SELECT ARRAY[($1), '?'], a[($2):2] FROM t WHERE id = ANY(ARRAY[($3)])",
         {"PARAM", "PARAM", "PARAM"}},
        {"SELECT 'it''s ?', E'a\\' ?', e'b'' ?' , ?", "SELECT 'it''s ?', E'a\\' ?', e'b'' ?' , ($1)",
         {"PARAM"}},
        {"SELECT $$ ? {fn x} $$, $tag$ ? $x$ ? $tag$, ?", "SELECT $$ ? {fn x} $$, $tag$ ? $x$ ? $tag$, ($1)",
         {"PARAM"}},
        {"/* a /* ? */ ? */ ? /*/ x */ ?", "/* a /* ? */ ? */ ($1) /*/ x */ ($2)", {"PARAM", "PARAM"}},
        {"-- ?\r? --?", "-- ?\r($1) --?", {"PARAM"}},
        {"SELECT $1, a$$b ?", "SELECT $1, a$$b ($1)", {"PARAM"}},
        {"SELECT U&'?', U&\"?\", E'x'\n'\\'?', ?", "SELECT U&'?', U&\"?\", E'x'\n'\\'?', ($1)", {"PARAM"}},
        // Unclosed quotes and comments do not hide the rest.
        {"SELECT 'abc, ?", "SELECT 'abc, ($1)", {"PARAM"}},
        {"SELECT E'abc, ?", "SELECT E'abc, ($1)", {"PARAM"}},
        {"x \"y ? /* z ? $$ ?", "x \"y ($1) /* z ($2) $$ ($3)", {"PARAM", "PARAM", "PARAM"}},
        {"SELECT 'ö{fn ?}' || ?", "SELECT 'ö{fn ?}' || ($1)", {"PARAM"}},
    });
}

// A session with standard_conforming_strings off: a backslash escapes the
// next character in a plain string too; with the mode off again it is text.
TEST(ODBCEscaper, BackslashQuotesFollowTheSession)
{
    // The first case shows the difference. With backslash quotes on, 'a\'?' is one string and only
    // the later marker counts. With them off the string ends right after the backslash, so the
    // first "?" becomes ($1), the quote after it is never closed, and the second becomes ($2). E
    // strings read the same in both modes.
    const struct {
        const char* m_input;
        const char* m_backslash;
        const char* m_standard;
    } cases[] = {
        {"select 'a\\'?' as a, ? as b", "select 'a\\'?' as a, ($1) as b",
         "select 'a\\'($1)' as a, ($2) as b"},
        {"select 'a\\'' || ? as b, '?' as c", "select 'a\\'' || ($1) as b, '?' as c",
         "select 'a\\'' || ? as b, '($1)' as c"},
        {"select 'a\\\\' || ?, 'b''?' , ?", "select 'a\\\\' || ($1), 'b''?' , ($2)",
         "select 'a\\\\' || ($1), 'b''?' , ($2)"},
        {"select E'a\\'?', ?", "select E'a\\'?', ($1)", "select E'a\\'?', ($1)"},
        // Unclosed: the rest is still read.
        {"select 'a\\', ?", "select 'a\\', ($1)", "select 'a\\', ($1)"},
    };
    ODBCEscaper escaper;
    for (const auto& c : cases) {
        RecordingReplacer backslash;
        // The mode is switched on a live escaper between two texts and has to hold for the very
        // next Apply.
        escaper.SetBackslashQuotes(true);
        EXPECT_EQ(c.m_backslash, U8(escaper.Apply(backslash, W(c.m_input)))) << c.m_input;
        RecordingReplacer standard;
        escaper.SetBackslashQuotes(false);
        EXPECT_EQ(c.m_standard, U8(escaper.Apply(standard, W(c.m_input)))) << c.m_input;
    }
    escaper.SetBackslashQuotes(true);
    // The "$" at 11 still lies inside the string, because the quote at 10 is escaped. The first
    // one outside is at 16.
    EXPECT_EQ(16, escaper.Scan(W("SELECT 'a\\'$1', $2"), 0, "$"));
}

// From a clause that can't be read, the text is copied unchanged to its end, so the last "?" of "?
// {d 2020} ?" makes no call. An unreadable inner clause spoils the outer one too. Calls made
// before the failure still happened: G is called in "{fn F({fn G(x)}, " and its result is then
// dropped, so a replacer can't take a call as proof that its text is used.
TEST(ODBCEscaper, UnknownAndUnterminatedClausesKeepTheirTextVerbatim)
{
    ExpectCases({
        {"{x 1} ?", "{x 1} ?", {}},
        {"? {d 2020} ?", "($1) {d 2020} ?", {"PARAM"}},
        {"SELECT {fn F(a, ?", "SELECT {fn F(a, ?", {"PARAM:F;a; "}},
        {"SELECT CONVERT(x, y", "SELECT CONVERT(x, y", {}},
        {"? {oj a LEFT JOIN b", "($1) {oj a LEFT JOIN b", {"PARAM"}},
        {"{call P(x) ", "{call P(x) ", {}},
        {"{fn F({fn G(x)}, ", "{fn F({fn G(x)}, ", {"FN:G;x"}},
        {"SELECT {fn F({x}) } ?", "SELECT {fn F({x}) } ?", {}},
        {"{fn F(a LIKE 'b' ", "{fn F(a LIKE 'b' ", {}},
    });
}

TEST(ODBCEscaper, NestingIsBounded)
{
    auto nested = [](int in_depth) {
        std::string text;
        for (int i = 0; i < in_depth; ++i)
            text += "{fn F(";
        text += "x";
        for (int i = 0; i < in_depth; ++i)
            text += ")}";
        return text;
    };
    ODBCEscaper escaper;
    RecordingReplacer ok;
    // The limit itself is still accepted, with one call for each level.
    escaper.Apply(ok, W(nested(ODBCEscaper::MAX_NESTING_DEPTH)));
    EXPECT_EQ(static_cast<size_t>(ODBCEscaper::MAX_NESTING_DEPTH), ok.m_calls.size());

    RecordingReplacer deep;
    try {
        escaper.Apply(deep, W(nested(ODBCEscaper::MAX_NESTING_DEPTH + 2)));
        FAIL() << "no error for a nest too deep";
    } catch (const ErrorException& e) {
        EXPECT_EQ("ODBCEscapeNestingTooDeep", U8(e.GetMessageKeyOrText()));
        EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetStateKey());
    }
    // Clauses are replaced from the inside out, and the error comes before the innermost one is
    // complete, so the replacer has seen nothing.
    EXPECT_TRUE(deep.m_calls.empty());
    // Far deeper text fails the same way (no stack overflow), and the
    // escaper is ready for the next text.
    EXPECT_THROW(escaper.Apply(deep, W(nested(100000))), ErrorException);
    RecordingReplacer next;
    EXPECT_EQ("[FN:F;x]", U8(escaper.Apply(next, W("{fn F(x)}"))));
}

TEST(ODBCEscaper, ReplacerExceptionsPassThrough)
{
    struct Throwing : ODBCEscaper::IReplacer {
        talvik_wstring operator()(ODBCEscaper::ESC_TYPE, std::vector<talvik_wstring>&) override
        {
            throw std::runtime_error("replacer failed");
        }
    } throwing;
    ODBCEscaper escaper;
    // The throw comes from the call for "?", while the clause around it is still open. The
    // exception must leave Apply with its own type, and the next text must not find remains of
    // that clause.
    EXPECT_THROW(escaper.Apply(throwing, W("SELECT {fn F(?)}")), std::runtime_error);
    RecordingReplacer next;
    EXPECT_EQ("($1)", U8(escaper.Apply(next, W("?"))));
}

// The marker's call comes while the pieces of F are still being gathered, so the escaper can't
// count on any piece being there once a call returns. The output depends on the returned text
// alone.
TEST(ODBCEscaper, ReplacerMayChangeOrEmptyThePieces)
{
    struct Clearing : ODBCEscaper::IReplacer {
        talvik_wstring operator()(ODBCEscaper::ESC_TYPE in_type,
                                  std::vector<talvik_wstring>& io_args) override
        {
            io_args.clear();
            return W(in_type == ODBCEscaper::PARAM ? "$" : "F");
        }
    } clearing;
    ODBCEscaper escaper;
    EXPECT_EQ("F", U8(escaper.Apply(clearing, W("{fn F(a, ?, b)}"))));
}

TEST(ODBCEscaper, ScanStopsOutsideQuotedText)
{
    ODBCEscaper escaper;
    const talvik_wstring text = W("SELECT '$1', $2");
    // Positions are zero-based: the "$" at 8 is inside the string, the one at 13 is not.
    EXPECT_EQ(13, escaper.Scan(text, 0, "$"));
    // With no stop left, Scan returns the length of the text, 15, so a caller must compare the
    // result with the length before reading there.
    EXPECT_EQ(15, escaper.Scan(text, 14, "$"));
    const talvik_wstring dollars = W("SELECT $$a$1$$, $q$ $2 $q$ || $3");
    EXPECT_EQ(30, escaper.Scan(dollars, 0, "$"));
    // Keywords stop whatever the set; other specials only when asked for.
    const talvik_wstring keywords = W("a (b) LIKE c CONVERT(d)");
    // LIKE starts at 6. The parenthesis at 2 is passed over here and found by the next call, which
    // asks for it.
    EXPECT_EQ(6, escaper.Scan(keywords, 0, ""));
    EXPECT_EQ(2, escaper.Scan(keywords, 0, "("));
    EXPECT_EQ(13, escaper.Scan(keywords, 7, "?"));
    // Starting at 14, inside CONVERT, the rest of the word is no keyword, so the scan runs to the
    // end at 23.
    EXPECT_EQ(23, escaper.Scan(keywords, 14, "{"));
    // A name goes on over "$" and digits (nor is a keyword inside it one); a
    // "$" after a number or an operator stops.
    const talvik_wstring names = W("SELECT a$1, x_2$1$2, \u00e9$1, 1$1, -$2");
    // The "$" at 8, 15, 17 and 22 belong to names, the last of them to a name that begins with a
    // letter outside ASCII. The one at 27 follows the number 1.
    EXPECT_EQ(27, escaper.Scan(names, 0, "$"));
    EXPECT_EQ(32, escaper.Scan(names, 28, "$"));
    EXPECT_EQ(9, escaper.Scan(W("a$like b LIKE c"), 0, ""));
}

// The patterns are compiled once for the process and shared; escapers made
// and used on many threads at once (the first uses among them) give each
// text the same rewrite, and the escaper's matchers follow each new text.
TEST(ODBCEscaper, EscapersOnManyThreadsShareThePatterns)
{
    const std::vector<Case> cases = {
        {"SELECT {fn UCASE(name)} FROM t WHERE a LIKE 'x%' ESCAPE '\\'",
         "SELECT [FN:UCASE;name] FROM t WHERE a LIKE [LIKEESCAPE:'x%';'\\']",
         {"FN:UCASE;name", "LIKEESCAPE:'x%';'\\'"}},
        {"select 1", "select 1", {}},
        {"x={ts '2020-01-01 10:00:00'} and b like ? {escape '!'}",
         "x=[TIMESTAMP:'2020-01-01 10:00:00']and b like [LIKEESCAPE:($1);'!']",
         {"TIMESTAMP:'2020-01-01 10:00:00'", "PARAM", "LIKEESCAPE:($1);'!'"}},
    };
    // A first pass on one thread shows that the cases hold by themselves, so a failure counted
    // below points to the threads.
    ExpectCases(cases);
    // Each thread writes only its own slot and the vector keeps its size while they run, so no
    // lock is needed.
    std::vector<int> failures(8, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < failures.size(); ++t) {
        threads.emplace_back([&cases, &failures, t] {
            for (int round = 0; round < 50; ++round) {
                ODBCEscaper escaper;
                for (size_t i = 0; i < cases.size(); ++i) {
                    // The shift by thread and round puts different texts side by side: in round 0
                    // thread 0 takes the cases as 0, 1, 2 and thread 1 as 1, 2, 0.
                    const Case& c = cases[(i + t + round) % cases.size()];
                    RecordingReplacer replacer;
                    if (U8(escaper.Apply(replacer, W(c.m_input))) != c.m_output ||
                        replacer.m_calls != c.m_calls)
                        ++failures[t];
                }
            }
        });
    }
    // The threads hold references to cases and failures, so they must all have ended before the
    // counts are read and the locals go away.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(std::vector<int>(failures.size(), 0), failures);
}

}  // namespace
