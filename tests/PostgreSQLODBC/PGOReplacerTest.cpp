// The escape replacer behind the escaper: markers, literals, procedure calls,
// scalar functions and intervals as the server receives them, also under a
// Turkish process locale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClientTestUtil.h"
#include "DialectTestUtil.h"
#include "PGOReplacer.h"

using Talvik::PostgreSQLODBC::PGOReplacer;
using Talvik::Support::ODBCEscaper;
using namespace dialecttest;

namespace {

// Both pointers refer to string literals, which live for the whole run, so the table needs no
// owning strings and no cleanup.
struct Case {
    const char* sql;
    const char* expected;
};

// Rows are compared character by character, so the odd blanks in the expected text ("AS VARCHAR
// )", "1 ,2") count. A row's numbering starts at ($1) because no replacer is carried from row to
// row. For LOCATE with a start, take s = 'abcb' and start 3: the substring is 'cb', 'b' is at 2 in
// it, and 3 + 2 - 1 = 4 is its place in s; a miss must give 0 rather than 2, hence the CASE. For
// RIGHT, take s = 'abcdef' and n = 4: 6 - (4 - 1) + 1 = 4, so the text from position 4 is 'def'.
const Case kCases[] = {
    // Plain text and markers.
    {"SELECT * FROM t WHERE a = 'x?' -- ?\n", "SELECT * FROM t WHERE a = 'x?' -- ?\n"},
    {"SELECT * FROM t WHERE a = ? AND b = ?", "SELECT * FROM t WHERE a = ($1) AND b = ($2)"},
    // Literals, LIKE escapes and outer joins.
    {"SELECT {d '2024-01-31'}", "SELECT DATE '2024-01-31'"},
    {"SELECT {t '10:20:30'}", "SELECT TIME '10:20:30'"},
    {"SELECT {ts '2024-01-31 10:00:00'}", "SELECT TIMESTAMP '2024-01-31 10:00:00'"},
    {"SELECT {guid '6F9619FF-8B86-D011-B42D-00C04FC964FF'}",
     "SELECT '6F9619FF-8B86-D011-B42D-00C04FC964FF'::UUID "},
    {"WHERE name LIKE 'a\\_%' {escape '\\'}", "WHERE name LIKE 'a\\_%' ESCAPE '\\'"},
    {"WHERE name LIKE ? ESCAPE ?", "WHERE name LIKE ($1) ESCAPE ($2)"},
    {"SELECT * FROM {oj t1 LEFT OUTER JOIN t2 ON t1.k = t2.k}",
     "SELECT * FROM (t1 LEFT OUTER JOIN t2 ON t1.k = t2.k)"},
    {"SELECT CONVERT(a,'UTF8',  'LATIN1')", "SELECT CONVERT(a, 'UTF8', 'LATIN1')"},
    // Procedure calls go through the function table.
    {"{call p}", "CALL p"},
    {"{call p()}", "CALL p()"},
    {"{call p(1, 'x')}", "CALL p(1, 'x')"},
    {"{call proc(?, ?)}", "CALL proc(($1), ($2))"},
    {"{?= call f(?)}", "CALL f(($1))"},
    {"{call LEFT(a, 2)}", "CALL substring((a)::text, 1 ,2)"},
    // Scalar functions: renamed, cast to text, or rebuilt.
    {"SELECT {fn ucase(name)}", "SELECT UPPER((name)::text)"},
    {"SELECT {fn LCASE(name)}", "SELECT LOWER((name)::text)"},
    {"SELECT {fn CONCAT('a', b)}", "SELECT TEXTCAT(('a')::text, (b)::text)"},
    {"SELECT {fn LENGTH(s)}, {fn length(s)}", "SELECT LENGTH((s)::text), length((s)::text)"},
    {"SELECT {fn ifnull(a,  b)}", "SELECT COALESCE(a, b)"},
    {"SELECT {fn CEILING(1.5)}, {fn char(65)}, {fn LOG10(100)}, {fn log(2)}",
     "SELECT CEIL(1.5), CHR(65), LOG(100), LN(2)"},
    {"SELECT {fn POWER(2, 3)}, {fn TRUNCATE(1.55, 1)}, {fn DATABASE()}",
     "SELECT POW(2, 3), TRUNC(1.55, 1), CURRENT_DATABASE()"},
    // LEFT's argument is bracketed before its cast and RIGHT's count before
    // the subtraction: written bare, "1 + 2::text" would cast only the 2 and
    // "- n - 1" would subtract the wrong amount.
    {"SELECT {fn LEFT(s, 3)}, {fn LEFT(s , 3)}, {fn LEFT(s)}",
     "SELECT substring((s)::text, 1 ,3), substring((s )::text, 1 ,3), LEFT(s)"},
    {"SELECT {fn LEFT(1 + 2, 1)}", "SELECT substring((1 + 2)::text, 1 ,1)"},
    {"SELECT {fn RIGHT(s, n - 1)}", "SELECT substring((s)::text, length((s)::text) - (n - 1) +1)"},
    {"SELECT {fn LOCATE('b', s)}, {fn LOCATE('b', s,  1 )}",
     "SELECT POSITION(('b')::text IN (s)::text), POSITION(('b')::text IN (s)::text)"},
    {"SELECT {fn LOCATE('b', s, 3)}",
     "SELECT CASE WHEN 3 <= 1 THEN POSITION(('b')::text IN (s)::text) WHEN POSITION(('b')::text IN "
     "SUBSTRING( (s)::text FROM 3)) = 0 THEN 0 ELSE 3 + POSITION(('b')::text IN SUBSTRING( (s)::text "
     "FROM 3)) - 1 END"},
    {"SELECT {fn SUBSTRING(s, 2, 3)}, {fn SUBSTRING(s, 2)}",
     "SELECT SUBSTRING((s)::text, 2, 3), SUBSTRING(s, 2)"},
    {"SELECT {fn INSERT(s, 2, 3, 'xy')}",
     "SELECT SUBSTRING((s)::text FROM 1 FOR (2)-1) || 'xy' || SUBSTRING((s)::text FROM (2) + (3))"},
    {"SELECT {fn HOUR('10:20:30')}, {fn hour(col)}",
     "SELECT CAST(EXTRACT(HOUR FROM ('10:20:30')::TIME) AS INTEGER), CAST(EXTRACT(HOUR FROM (col)) AS INTEGER)"},
    {"SELECT {fn minute(NULL)}, {fn SECOND('10:20:30' )}",
     "SELECT CAST(EXTRACT(MINUTE FROM (NULL)::TIME) AS INTEGER), CAST(EXTRACT(SECOND FROM ('10:20:30' )::TIME) AS INTEGER)"},
    {"SELECT {fn DAYOFWEEK(d)}", "SELECT CAST(EXTRACT(DOW FROM (d)::DATE) AS INTEGER)+1"},
    {"SELECT {fn DAYOFMONTH(d)}, {fn dayofyear(d)}",
     "SELECT CAST(EXTRACT(DAY FROM (d)::DATE) AS INTEGER), CAST(EXTRACT(DOY FROM (d)::DATE) AS INTEGER)"},
    {"SELECT {fn QUARTER(d)}, {fn WEEK(d)}",
     "SELECT CAST(EXTRACT(QUARTER FROM (d)::DATE) AS INTEGER), CAST(EXTRACT(WEEK FROM (d)::DATE) AS INTEGER)"},
    {"SELECT {fn DAYNAME(d)}, {fn MONTHNAME(d)}", "SELECT TO_CHAR((d), 'Day'), TO_CHAR((d)::DATE, 'Month')"},
    {"SELECT {fn RAND()}, {fn RAND(7)}",
     "SELECT RANDOM(), (SELECT random FROM (SELECT SETSEED(7), RANDOM()) AS RAND)"},
    {"SELECT {fn SPACE(3)}, {fn USER()}, {fn CURDATE()}, {fn CURRENT_DATE()}",
     "SELECT REPEAT(' ',3), CURRENT_USER, CURRENT_DATE, CURRENT_DATE"},
    {"SELECT {fn CURRENT_TIME(3)}, {fn current_time()}, {fn CURTIME()}, {fn CURRENT_TIMESTAMP()}",
     "SELECT CURRENT_TIME(3), CURRENT_TIME, CURRENT_TIME, CURRENT_TIMESTAMP"},
    {"SELECT {fn curdate}", "SELECT curdate"},
    {"SELECT {fn NOW()}, {fn ABS(-2)}", "SELECT NOW(), ABS(-2)"},
    {"SELECT {fn UCASE({fn LEFT(s, 2)})}", "SELECT UPPER((substring((s)::text, 1 ,2))::text)"},
    // TIMESTAMPDIFF and TIMESTAMPADD: a unit too short to hold SQL_TSI_ stays.
    {"SELECT {fn TIMESTAMPDIFF(SQL_TSI_QUARTER, a, b)}", "SELECT DATEDIFF(qtr,a,b)"},
    {"SELECT {fn timestampdiff(sql_tsi_minute , a, b)}", "SELECT DATEDIFF(minute,a,b)"},
    {"SELECT {fn TIMESTAMPDIFF(SQL_TSI_FRAC_SECOND, a, b)}", "SELECT DATEDIFF(microsecond,a,b)"},
    {"SELECT {fn TIMESTAMPDIFF(SQL_TSI_CENTURY, a, b)}", "SELECT TIMESTAMPDIFF(SQL_TSI_CENTURY, a, b)"},
    {"SELECT {fn TIMESTAMPDIFF(DAY , a, b)}", "SELECT TIMESTAMPDIFF(DAY, a, b)"},
    {"SELECT {fn TIMESTAMPADD(SQL_TSI_QUARTER, 1, ts)}", "SELECT DATEADD(quarter,1,ts)"},
    {"SELECT {fn TIMESTAMPADD(SQL_TSI_MINUTE, 1, ts)}", "SELECT DATEADD(minute,1,ts)"},
    {"SELECT {fn TIMESTAMPADD(SQL_TSI_FRAC_SECOND, 5, ts)}", "SELECT DATEADD(microsecond,5,ts)"},
    {"SELECT {fn TIMESTAMPADD(SQL_TSI, 1, ts)}", "SELECT TIMESTAMPADD(SQL_TSI, 1, ts)"},
    {"SELECT {fn TIMESTAMPADD(SQL_TSI_, 1, ts)}, {fn TIMESTAMPDIFF(SQL_TSI_, a, b)}",
     "SELECT DATEADD(,1,ts), TIMESTAMPDIFF(SQL_TSI_, a, b)"},
    // CONVERT types: a type too short to hold SQL_ stays.
    {"SELECT {fn CONVERT(x, SQL_WVARCHAR )}, {fn CONVERT(x, SQL_TYPE_DATE)}, {fn CONVERT(x, SQL_BIGINT)}",
     "SELECT CAST(x AS VARCHAR ), CAST(x AS DATE ), CAST(x AS BIGINT )"},
    {"SELECT {fn CONVERT(x, sql_binary)}, {fn CONVERT(x, SQL_DOUBLE)}, {fn CONVERT(x, SQL_WLONGVARCHAR)}",
     "SELECT CAST(x AS BYTEA ), CAST(x AS DOUBLE PRECISION ), CAST(x AS TEXT )"},
    {"SELECT {fn CONVERT(x, SQL_INTERVAL_DAY_TO_SECOND)}, {fn CONVERT(x, SQL_VARBINARY)}",
     "SELECT CAST(x AS INTERVAL DAY TO SECOND ), CAST(x AS BYTEA )"},
    {"SELECT {fn CONVERT(x, INT)}, {fn CONVERT(x, SQL_)}", "SELECT CONVERT(x, INT), CAST(x AS  )"},
    // Intervals: one value per unit of the range, the sign on every value.
    {"SELECT {interval '1-2' YEAR TO MONTH}", "SELECT interval '1 YEAR 2 MONTH'"},
    {"SELECT {interval '5' DAY}, {interval -'5' DAY}", "SELECT interval '5 DAY', interval '-5 DAY'"},
    {"SELECT {interval '163' HOUR(3)}", "SELECT interval '163 HOUR'"},
    {"SELECT {interval '10:20' MINUTE TO SECOND}", "SELECT interval '10 MINUTE 20 SECOND'"},
    {"SELECT {interval '1 02:03:04.5' DAY TO SECOND(1)}",
     "SELECT interval '1 DAY 02 HOUR 03 MINUTE 04.5 SECOND'"},
    {"SELECT {interval '10:20:30.5' HOUR(2) TO SECOND(2, 1)}",
     "SELECT interval '10 HOUR 20 MINUTE 30.5 SECOND'"},
    {"SELECT {interval '4 05' DAY TO HOUR}", "SELECT interval '4 DAY 05 HOUR'"},
    {"SELECT {interval -'1 02' DAY TO HOUR}", "SELECT interval '-1 DAY -02 HOUR'"},
    {"SELECT {interval '-1-2' YEAR TO MONTH}", "SELECT interval '-1 YEAR -2 MONTH'"},
    {"SELECT {interval '5' day}, {interval '2 3' Day To Hour}", "SELECT interval '5 DAY', interval '2 DAY 3 HOUR'"},
    // Separators or range missing: the literal as written after INTERVAL.
    {"SELECT {interval '5' DAY TO HOUR}", "SELECT INTERVAL '5' DAY TO HOUR"},
    {"SELECT {interval -'5' DAY TO HOUR}", "SELECT INTERVAL '-5' DAY TO HOUR"},
    {"SELECT {interval '5'}", "SELECT INTERVAL '5'"},
    {"SELECT {interval '1 2' HOUR TO DAY}", "SELECT INTERVAL '1 2' HOUR TO DAY"},
};

// The parameter is the name of the ICU locale the whole table runs under; the fixture itself holds
// no state.
class PGOReplacerTable : public ::testing::TestWithParam<const char*> {};

// Under Turkish rules "i" uppercases to a dotted capital and "I" lowercases to a dotless letter.
// Names matched with the rules of the locale would then miss rows such as "ifnull", "minute" or
// "sql_tsi_minute", and the escape would come out unconverted.
TEST_P(PGOReplacerTable, RewritesEveryClause)
{
    // Declared outside the loop so that it stays in force while the rows are rewritten.
    ScopedIcuLocale locale(GetParam());
    // EXPECT instead of ASSERT lets the rows after a failing one still run, and the streamed SQL
    // tells which row failed.
    for (const Case& c : kCases)
        EXPECT_EQ(c.expected, Rewrite(c.sql)) << c.sql;
}

// en_US is the baseline: a row that fails under tr_TR alone points to case mapping by locale,
// while one that fails under both points to the rewriting itself.
INSTANTIATE_TEST_SUITE_P(Locales, PGOReplacerTable, ::testing::Values("en_US", "tr_TR"));

// Here the replacer is passed in, so its count and its return-value flag carry over from one
// Rewrite to the next. The steps build on one another and cannot be reordered without changing the
// expected numbers.
TEST(PGOReplacer, CountsMarkersAndTheReturnValueForm)
{
    // One object serves the whole test; a new one per statement would hide whether the count goes
    // on.
    PGOReplacer r;
    EXPECT_EQ("SELECT 1", Rewrite("SELECT 1", r));
    EXPECT_EQ(0, r.GetNumParams());
    EXPECT_FALSE(r.GetOneOutputParamOnly());

    // The text has three question marks but two parameters: the one before "= call" stands for the
    // return value, takes no number and is dropped, so the first argument is still ($1).
    EXPECT_EQ("CALL f(($1), ($2))", Rewrite("{?= call f(?, ?)}", r));
    EXPECT_EQ(2, r.GetNumParams());
    EXPECT_TRUE(r.GetOneOutputParamOnly());
    // The last procedure-call clause decides; the count goes on.
    EXPECT_EQ("CALL g(($3)); CALL h", Rewrite("{call g(?)}; {call h}", r));
    // Two parameters from the statement before plus one from g; no Reset came between them.
    EXPECT_EQ(3, r.GetNumParams());
    EXPECT_FALSE(r.GetOneOutputParamOnly());

    // Numbering off keeps the markers; Reset turns it on again from 1.
    r.Reset();
    // This has to come after Reset, which would otherwise switch numbering back on and turn the
    // markers into ($1) and ($2).
    r.SetParameterReplacer(false);
    EXPECT_EQ("INSERT INTO t VALUES (?, ?)", Rewrite("INSERT INTO t VALUES (?, ?)", r));
    // Markers left as "?" are not counted either, so a count of 0 here does not mean that the text
    // has no markers.
    EXPECT_EQ(0, r.GetNumParams());
    r.Reset();
    // The brackets of the statement stay and the marker brings its own, which gives the double
    // pair in "(($1))".
    EXPECT_EQ("VALUES (($1)), (($2))", Rewrite("VALUES (?), (?)", r));
    EXPECT_EQ(2, r.GetNumParams());
}

// These calls go to the replacer's call operator directly, without the escaper, because no SQL
// text would produce such kinds.
TEST(PGOReplacer, UnknownKindsAreWrittenOutAsSuch)
{
    PGOReplacer r;
    std::vector<talvik_wstring> args;
    // The argument list is empty, so the reply is built from the kind alone: by name if it has
    // one, otherwise by number as in the next check.
    EXPECT_EQ("PGOReplacer undefined case: UNKNOWN", U8(r(ODBCEscaper::UNKNOWN, args)));
    EXPECT_EQ("PGOReplacer undefined case: 14", U8(r(static_cast<ODBCEscaper::ESC_TYPE>(14), args)));
    // The operand goes in exactly as passed, with no brackets and no cast added; a caller that
    // needs "(d)::DATE" has to pass it in that form.
    EXPECT_EQ("CAST(EXTRACT(YEAR FROM d) AS INTEGER)", U8(PGOReplacer::CastPart(W("d"), "YEAR")));
}

// A qualifier word that is no unit would reach the server as a column alias
// ('1' bogus reads as 00:00:01): the escape is refused instead.
TEST(PGOReplacer, UnknownIntervalQualifierIsASyntaxError)
{
    // The three texts put the fault in different places: as the only unit, as the unit after TO,
    // and as a precision standing where the unit should come first.
    for (const char* sql : {"SELECT {interval '1' bogus}", "SELECT {interval '1' DAY TO bogus}",
                            "SELECT {interval '1' (3) DAY}"}) {
        // The expected error is the same for the three texts, so the trace is what names the
        // failing one.
        SCOPED_TRACE(sql);
        // 42000 is the SQLSTATE for a syntax error or access violation. The rewritten text is
        // ignored, since only the throw counts.
        clienttest::ExpectError([&] { Rewrite(sql); }, "PGOIntervalQualifierError", "42000", "");
    }
}

// The protocol's Bind message holds the number of parameters in 16 bits, so 65535 is the highest
// count it can state.
TEST(PGOReplacer, MoreMarkersThanTheProtocolCarriesFailToPrepare)
{
    PGOReplacer r;
    std::vector<talvik_wstring> args;
    talvik_wstring last;
    // The markers are requested directly instead of through a statement with 65535 question marks;
    // after the loop "last" holds the text of the final one.
    for (int i = 0; i < PGOReplacer::MAX_PARAMS; ++i)
        last = r(ODBCEscaper::PARAM, args);
    // Numbers start at 1, so the last permitted marker carries the limit itself and not the limit
    // less one.
    EXPECT_EQ("($65535)", U8(last));
    EXPECT_EQ(65535, r.GetNumParams());
    // This is marker 65536. It is refused while the statement is being rewritten, before a server
    // is involved.
    clienttest::ExpectError([&] { r(ODBCEscaper::PARAM, args); }, "PGOPrepareError", "HY000",
                            "[SQLState HY000] ");
    // The refused marker leaves the count untouched, so it still equals the highest number handed
    // out.
    EXPECT_EQ(65535, r.GetNumParams());
    // Markers that stay "?" are not limited.
    r.SetParameterReplacer(false);
    // The replacer is still at its limit here, which shows that the limit applies to numbered
    // markers and not to the call as such.
    EXPECT_EQ("?", U8(r(ODBCEscaper::PARAM, args)));
}

}  // namespace
