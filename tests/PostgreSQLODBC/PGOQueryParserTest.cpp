// The statement scanner: kinds, statement counts, the trailing semicolon and
// the first row of INSERT ... VALUES, also under a Turkish process locale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialectTestUtil.h"
#include "PGOQueryParser.h"
#include "SqlLexicalRules.h"

using Talvik::PostgreSQLODBC::PGOQueryParser;
using namespace dialecttest;

namespace {

// The results in one line: the flags set, then "n=" count and ";=" index,
// then the VALUES and bracket indexes when there is a VALUES list.
std::string Summary(PGOQueryParser& in_parser)
{
    std::string s;
    auto flag = [&](bool in_set, const char* in_name) {
        if (in_set)
            s += std::string(in_name) + " ";
    };
    flag(in_parser.IsSelectStatement(), "select");
    flag(in_parser.IsWithSelectStatement(), "with-select");
    flag(in_parser.IsInsertStatement(), "insert");
    flag(in_parser.IsInsertWithValuesStatement(), "values");
    flag(in_parser.IsInsertWithValuesWithMultipleRows(), "rows");
    flag(in_parser.IsExternalKeywordPresent(), "external");
    flag(in_parser.IsShowAuthenticationStatement(), "show-authentication");
    flag(in_parser.IsShowConnectionStatement(), "show-connection");
    flag(in_parser.IsShowHistoryConfigurationStatement(), "show-history-configuration");
    flag(in_parser.IsShowPlanfileStatement(), "show-planfile");
    flag(in_parser.IsShowSchedulerRuleStatement(), "show-scheduler-rule");
    flag(in_parser.IsShowSchemaStatement(), "show-schema");
    flag(in_parser.IsShowSessionStatement(), "show-session");
    flag(in_parser.IsShowTagsStatement(), "show-tags");
    s += "n=" + std::to_string(in_parser.GetQueryCount()) +
         " ;=" + std::to_string(in_parser.GetIndexTrailingSemicolon());
    if (in_parser.GetIndexValueKeyword() >= 0 || in_parser.GetIndexOfFirstOpenBracketAfterInsertValues() >= 0 ||
        in_parser.GetIndexOfFirstCloseBracketAfterInsertValues() >= 0)
        s += " v=" + std::to_string(in_parser.GetIndexValueKeyword()) +
             " (=" + std::to_string(in_parser.GetIndexOfFirstOpenBracketAfterInsertValues()) +
             " )=" + std::to_string(in_parser.GetIndexOfFirstCloseBracketAfterInsertValues());
    return s;
}

struct Case {
    const char* sql;
    const char* expected;
};

const Case kCases[] = {
    {"", "n=1 ;=-1"},
    {"select * from t", "select n=1 ;=-1"},
    // Statements and the trailing semicolon.
    {"SELECT 1;", "select n=1 ;=8"},
    {"SELECT 1; \n  -- done\n/* really */ ", "select n=1 ;=8"},
    {"SELECT 1; SELECT 2", "select n=2 ;=-1"},
    {"SELECT 1;;", "select n=2 ;=9"},
    {"SELECT ';' AS x", "select n=1 ;=-1"},
    {"SELECT 1 -- a;b", "select n=1 ;=-1"},
    {"SELECT \"a;b\", E'it\\'s;', /* ; */ 'x'", "select n=1 ;=-1"},
    {"SELECT E'x\\\\'; SELECT 2", "select n=2 ;=-1"},
    // The server's lexical rules: dollar quotes with and without a tag,
    // nested block comments, U&'' and U&"", string continuation.
    {"SELECT $$a;b$$ AS t", "select n=1 ;=-1"},
    {"SELECT $tag$a;$$b$tag$ AS t", "select n=1 ;=-1"},
    {"DO $$ BEGIN PERFORM 1; END $$", "n=1 ;=-1"},
    {"CREATE FUNCTION f() RETURNS int AS $f$ SELECT 1; $f$ LANGUAGE sql;", "n=1 ;=65"},
    {"SELECT 1 /* /* ; */ ; */ AS a", "select n=1 ;=-1"},
    {"SELECT $$a;b$$ AS t; SELECT 2", "select n=2 ;=-1"},
    {"SELECT $_x1$;$_x1$, $x$;$X$;$x$", "select n=1 ;=-1"},
    {"SELECT U&'a;b', u&\"c;d\", B'1', X'2f'", "select n=1 ;=-1"},
    {"SELECT E'a'\n  '\\'; SELECT 2'", "select n=1 ;=-1"},
    // A parameter is no tag, a "$" inside a name no quote, brackets no quotes.
    {"SELECT $1; SELECT $2", "select n=2 ;=-1"},
    {"SELECT a$$b; SELECT 2$$", "select n=2 ;=-1"},
    {"SELECT a[1]; SELECT ']'", "select n=2 ;=-1"},
    // Unclosed openers read as characters.
    {"SELECT $$a; SELECT 2", "select n=2 ;=-1"},
    {"SELECT 1 /* /* ; */ ; SELECT 2", "select n=2 ;=-1"},
    // SELECT with INTO (also in a later statement) and EXTERNAL.
    {"SELECT a INTO t2 FROM t", "n=1 ;=-1"},
    {"SELECT 1; INSERT INTO t VALUES (1)", "n=2 ;=-1"},
    {"SELECT * FROM external_t WHERE x = EXTERNAL", "select external n=1 ;=-1"},
    {"SELECT X1SELECT, $INTO, a_INTO, 9INTO", "select n=1 ;=-1"},
    {"WITH c AS (SELECT 1) SELECT * FROM c", "with-select n=1 ;=-1"},
    {"WITH c AS (VALUES (1)) TABLE c X1SELECT", "n=1 ;=-1"},
    {"CREATE EXTERNAL TABLE s.t (a int)", "external n=1 ;=-1"},
    {"EXPLAIN SELECT 1", "n=1 ;=-1"},
    // INSERT and its first row.
    {"INSERT INTO t (a, b) VALUES (?, ?)", "insert values n=1 ;=-1 v=21 (=28 )=33"},
    {"insert into t values (?, COALESCE(?, 0));", "insert values n=1 ;=40 v=14 (=21 )=39"},
    {"INSERT INTO t VALUES (1, 2), (3, 4)", "insert values rows n=1 ;=-1 v=14 (=21 )=26"},
    {"INSERT INTO t VALUES (f(1), 2)", "insert values rows n=1 ;=-1 v=14 (=21 )=25"},
    {"INSERT INTO t VALUES (')', '(,'), (1)", "insert values rows n=1 ;=-1 v=14 (=21 )=31"},
    {"INSERT INTO t SELECT * FROM u", "insert n=1 ;=-1"},
    {"INSERT INTO t VALUES (1) RETURNING (SELECT 2)", "insert n=1 ;=-1"},
    {"INSERT INTO t DEFAULT VALUES", "insert n=1 ;=-1"},
    {"INSERT INTO EXTERNAL TABLE s.t VALUES (1)", "insert external n=1 ;=-1"},
    // SHOW.
    {"SHOW HISTORY CONFIGURATION", "show-history-configuration n=1 ;=-1"},
    {"SHOW HISTORY", "n=1 ;=-1"},
    {"show tags", "show-tags n=1 ;=-1"},
    {"SHOW SCHEDULER RULE", "show-scheduler-rule n=1 ;=-1"},
    {"SHOW AUTHENTICATION; SHOW SCHEMA", "show-authentication n=2 ;=-1"},
    {"SHOW connection", "show-connection n=1 ;=-1"},
    {"SHOW PLANFILE", "show-planfile n=1 ;=-1"},
    {"SHOW SESSION", "show-session n=1 ;=-1"},
};

class PGOQueryParserTable : public ::testing::TestWithParam<const char*> {};

TEST_P(PGOQueryParserTable, ClassifiesEveryStatement)
{
    ScopedIcuLocale locale(GetParam());
    for (const Case& c : kCases) {
        PGOQueryParser parser;
        parser.ProcessStatement(W(c.sql));
        EXPECT_EQ(c.expected, Summary(parser)) << c.sql;
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, PGOQueryParserTable, ::testing::Values("en_US", "tr_TR"));

TEST(PGOQueryParser, IndexesFitTheTextAsWritten)
{
    // Letters whose capitals are longer or not ASCII stand before the row:
    // the indexes still point into the original text.
    ScopedIcuLocale locale("tr_TR");
    const std::string sql = "insert into \"straße\" (ıi) values (?, 'ﬁ')";
    PGOQueryParser parser;
    parser.ProcessStatement(W(sql));
    ASSERT_TRUE(parser.IsInsertWithValuesStatement());
    const talvik_wstring text = W(sql);
    EXPECT_EQ("values", U8(text.Substr(parser.GetIndexValueKeyword(), 6)));
    const int open = parser.GetIndexOfFirstOpenBracketAfterInsertValues();
    const int close = parser.GetIndexOfFirstCloseBracketAfterInsertValues();
    EXPECT_EQ("(?, 'ﬁ')", U8(text.Substr(open, close - open + 1)));
}

TEST(PGOQueryParser, ScanningAgainGivesTheSameResults)
{
    PGOQueryParser parser;
    EXPECT_EQ(1, parser.GetQueryCount());
    EXPECT_EQ(-1, parser.GetIndexTrailingSemicolon());
    for (int run = 0; run < 3; ++run) {
        parser.ProcessStatement(W("INSERT INTO t VALUES (($1));"));
        EXPECT_EQ("insert values n=1 ;=27 v=14 (=21 )=26", Summary(parser)) << run;
    }
    // A new text replaces every result of the last one.
    parser.ProcessStatement(W("SELECT 1; SELECT 2"));
    EXPECT_EQ("select n=2 ;=-1", Summary(parser));
}

// A session with standard_conforming_strings off reads a backslash in a
// plain string as an escape; E'' always, U&'', B'' and X'' never.
TEST(PGOQueryParser, BackslashQuotesFollowTheSession)
{
    const struct {
        const char* sql;
        int backslash;
        int standard;
    } cases[] = {
        {"SELECT 'a\\'; SELECT 2'", 1, 2},
        {"SELECT E'a\\'; SELECT 2'", 1, 1},
        {"SELECT U&'a\\'; SELECT 2'", 2, 2},
        {"SELECT X'a\\'; SELECT 2'", 2, 2},
        {"SELECT 'a\\\\'; SELECT 2", 2, 2},
    };
    PGOQueryParser parser;
    for (const auto& c : cases) {
        parser.SetBackslashQuotes(true);
        parser.ProcessStatement(W(c.sql));
        EXPECT_EQ(c.backslash, parser.GetQueryCount()) << c.sql;
        parser.SetBackslashQuotes(false);
        parser.ProcessStatement(W(c.sql));
        EXPECT_EQ(c.standard, parser.GetQueryCount()) << c.sql;
    }
}

// The shared rules themselves: what run begins at a position and where it
// ends.
TEST(SqlLexicalRules, RunsEndWhereTheServerEndsThem)
{
    using namespace Talvik::Support::SqlLexicalRules;
    const struct {
        const char* text;
        int pos;
        RunKind kind;
        int end;
    } cases[] = {
        {"'a''b' x", 0, RUN_STRING, 6},
        {"E'a\\'b' x", 0, RUN_STRING, 7},
        {"xE'a\\'b'", 2, RUN_STRING, 6},  // no E'' after a name: the quote is plain
        {"e'a\\'b'", 1, RUN_STRING, 7},    // entered at the quote of E''
        {"U&'a\\' x", 0, RUN_STRING, 6},
        {"U&\"a\"\"b\" x", 0, RUN_IDENTIFIER, 8},
        {"\"a\"\"b\" x", 0, RUN_IDENTIFIER, 6},
        {"$$a$b$$ x", 0, RUN_STRING, 7},
        {"$t_1$ $$ $t_1$ x", 0, RUN_STRING, 14},
        {"$t$ $T$ $t$", 0, RUN_STRING, 11},
        {"'a'\n 'b' x", 0, RUN_STRING, 8},
        {"'a' 'b' x", 0, RUN_STRING, 3},
        {"-- a\r\nb", 0, RUN_COMMENT, 4},
        {"-- a", 0, RUN_COMMENT, 4},
        {"/* a /* b */ c */ d", 0, RUN_COMMENT, 17},
        {"/*/ x */ y", 0, RUN_COMMENT, 8},
        // Not runs, or not closed: ordinary characters.
        {"$1 $$", 0, RUN_NONE, 0},
        {"a$$b$$", 1, RUN_NONE, 1},
        {"$$ a", 0, RUN_NONE, 0},
        {"/* /* */", 0, RUN_NONE, 0},
        {"'a", 0, RUN_NONE, 0},
        {"E'a\\'", 0, RUN_NONE, 0},
        {"\"a", 0, RUN_NONE, 0},
        {"- -", 0, RUN_NONE, 0},
        {"Ex", 0, RUN_NONE, 0},
    };
    for (const auto& c : cases) {
        const talvik_wstring text = W(c.text);
        const Talvik::Support::SqlLexicalRules::Run run =
            RunAt(text.GetConstBuffer(), text.GetLength(), c.pos, false);
        EXPECT_EQ(c.kind, run.m_kind) << c.text;
        EXPECT_EQ(c.end, run.m_end) << c.text;
    }
    const talvik_wstring plain = W("'a\\'b' x");
    EXPECT_EQ(4, EndOfRun(plain.GetConstBuffer(), plain.GetLength(), 0, false));
    EXPECT_EQ(6, EndOfRun(plain.GetConstBuffer(), plain.GetLength(), 0, true));
    const talvik_wstring filler = W(" -- a\n /* b /* c */ */ ; x");
    EXPECT_EQ(23, SkipBlanksAndComments(filler.GetConstBuffer(), filler.GetLength(), 0));
}

TEST(PGOQueryParser, ScannerReadsKeywordsOrCharacters)
{
    PGOQueryParser parser;
    PGOQueryParser::KeywordScanner& scanner = parser.GetScanner();
    const std::string sql = "a1 Select(x_y) 'in' \"on\" é_b; Z";
    auto tokens = [&](bool in_characterMode) {
        scanner.SetText(W(sql));
        std::vector<std::string> out;
        std::string token;
        while (scanner.Next(token, in_characterMode))
            out.push_back(token + "@" + std::to_string(scanner.GetTokenStart()));
        return out;
    };
    EXPECT_EQ(std::vector<std::string>({"SELECT@3", "Z@30"}), tokens(false));
    EXPECT_EQ(std::vector<std::string>({"A1@0", "SELECT@3", "(@9", "X_Y@10", ")@13", "B@27", ";@28", "Z@30"}),
              tokens(true));
}

}  // namespace
