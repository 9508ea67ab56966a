// Rewritten ODBC statements on the PostgreSQL peer (with the dialect fixture)
// return what hand-written statements of the same meaning return; the
// fixture's date functions and procedure catalog view read as the driver
// reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialectFixture.h"
#include "DialectTestUtil.h"
#include "PGOReplacer.h"
#include "TestEnv.h"
#include "WireTestUtil.h"

using namespace dialecttest;
using plenth_test::ConnPtr;
using plenth_test::ResultPtr;

namespace {

// Runs ODBC statements through Rewrite and executes the result on a live PostgreSQL server next to
// a hand-written equivalent, so a rewrite is judged by the cells it returns and not by its text.
// The fixture loads the dialect objects into a shared server and opens one connection per test.
// Procedures created in pg_temp belong to that session, so whatever uses them has to run on the
// same connection. A Pair's parameters are bound to the rewritten statement alone; the native one
// has its values written out.
struct Pair {
    const char* odbc;
    const char* native;
    std::vector<const char*> params;  // of the rewritten statement
};

// TIMESTAMPDIFF counts completed units and truncates toward zero: 47 hours are 1 day, January 31
// to July 30 falls short of six months and gives 1 quarter, and March 15 back to January 1 gives
// -2 months. Fractional seconds are microseconds, so 1.5 seconds give 1500000. Adding a month to
// January 31 stops at February 29. Cells are compared as text, so a new native statement must also
// match in format, as the padding of 'Friday   ' shows. The call in the last row needs the
// procedure that the test creates first.
const Pair kPairs[] = {
    {"SELECT {fn UCASE('abc')}, {fn LCASE('ABC')}, {fn CONCAT('a', 1)}, {fn LENGTH('abcd')}",
     "SELECT 'ABC', 'abc', 'a1', 4", {}},
    {"SELECT {fn CHARACTER_LENGTH('ab')}, {fn ASCII('A')}, {fn LTRIM('  x')}, {fn RTRIM('x  ')} || '|'",
     "SELECT 2, 65, 'x', 'x|'", {}},
    {"SELECT {fn CEILING(1.2)}, {fn CHAR(66)}, {fn IFNULL(NULL, 3)}, {fn LOG10(100)}, {fn LOG(1)}, "
     "{fn POWER(2, 10)}, {fn TRUNCATE(1.567, 2)}",
     "SELECT 2, 'B', 3, 2, 0, 1024, 1.56", {}},
    {"SELECT {fn LEFT('abcdef', 3)}, {fn LEFT(12 * 100, 2)}, {fn RIGHT('abcdef', 2)}, {fn RIGHT('abcdef', 4 - 1)}, "
     "{fn SUBSTRING('abcdef', 2, 3)}, {fn INSERT('abcdef', 2, 3, 'XY')}",
     "SELECT 'abc', '12', 'ef', 'def', 'bcd', 'aXYef'", {}},
    {"SELECT {fn LOCATE('b', 'abcb')}, {fn LOCATE('b', 'abcb', 1)}, {fn LOCATE('b', 'abcb', 3)}, "
     "{fn LOCATE('z', 'abcb', 2)}, {fn LOCATE('a', 'abcb', 0)}",
     "SELECT 2, 2, 4, 0, 1", {}},
    {"SELECT {fn SPACE(3)} || 'x', {fn DATABASE()}, {fn USER()}", "SELECT '   x', 'dialect', 'trust_user'", {}},
    {"SELECT {fn DAYOFMONTH('2024-03-15')}, {fn DAYOFWEEK('2024-03-15')}, {fn DAYOFYEAR('2024-03-15')}, "
     "{fn MONTH('2024-03-15')}, {fn QUARTER('2024-03-15')}, {fn WEEK('2024-03-15')}, {fn YEAR('2024-03-15')}",
     "SELECT 15, 6, 75, 3, 1, 11, 2024", {}},
    {"SELECT {fn HOUR('10:20:30')}, {fn MINUTE('10:20:30')}, {fn SECOND('10:20:30' )}, "
     "{fn HOUR({ts '2024-01-01 07:08:09'})}, {fn HOUR(NULL)}",
     "SELECT 10, 20, 30, 7, NULL::int", {}},
    {"SELECT {fn DAYNAME({d '2024-03-15'})}, {fn MONTHNAME({d '2024-03-15'})}", "SELECT 'Friday   ', 'March    '",
     {}},
    {"SELECT {fn CONVERT('12', SQL_INTEGER)} + 1, {fn CONVERT(1.5, SQL_DOUBLE)}, {fn CONVERT('2024-01-02', SQL_TYPE_DATE)}, "
     "{fn CONVERT('1 day', SQL_INTERVAL_DAY_TO_SECOND)}, {fn CONVERT(12, SQL_WVARCHAR)}, {fn CONVERT('ab', SQL_VARBINARY)}",
     "SELECT 13, 1.5, DATE '2024-01-02', interval '1 day', '12', 'ab'::bytea", {}},
    {"SELECT {fn TIMESTAMPDIFF(SQL_TSI_DAY, {ts '2024-01-01 12:00:00'}, {ts '2024-01-03 11:00:00'})}, "
     "{fn TIMESTAMPDIFF(SQL_TSI_QUARTER, {d '2024-01-31'}, {d '2024-07-30'})}, "
     "{fn TIMESTAMPDIFF(SQL_TSI_MONTH, {d '2024-03-15'}, {d '2024-01-01'})}, "
     "{fn TIMESTAMPDIFF(SQL_TSI_FRAC_SECOND, {ts '2024-01-01 00:00:00'}, {ts '2024-01-01 00:00:01.5'})}, "
     "{fn TIMESTAMPDIFF(SQL_TSI_WEEK, {d '2024-01-01'}, {d '2024-01-15'})} FROM odbc_units",
     "SELECT 1, 1, -2, 1500000, 2", {}},
    {"SELECT {fn TIMESTAMPADD(SQL_TSI_MONTH, 1, {ts '2024-01-31 00:00:00'})}, "
     "{fn TIMESTAMPADD(SQL_TSI_QUARTER, -1, {d '2024-05-31'})}, "
     "{fn TIMESTAMPADD(SQL_TSI_FRAC_SECOND, 5, {ts '2024-01-01 00:00:00'})} FROM odbc_units",
     "SELECT TIMESTAMP '2024-02-29', TIMESTAMP '2024-02-29', TIMESTAMP '2024-01-01 00:00:00.000005'", {}},
    {"SELECT {d '2024-01-31'}, {t '10:20:30'}, {ts '2024-01-31 10:00:00'}, {guid '6F9619FF-8B86-D011-B42D-00C04FC964FF'}",
     "SELECT DATE '2024-01-31', TIME '10:20:30', TIMESTAMP '2024-01-31 10:00:00', "
     "'6f9619ff-8b86-d011-b42d-00c04fc964ff'::uuid", {}},
    {"SELECT {interval '1-2' YEAR TO MONTH}, {interval -'1 02' DAY TO HOUR}, {interval '1 02:03:04.5' DAY TO SECOND(1)}, "
     "{interval '-10:20' MINUTE TO SECOND}, {interval '163' HOUR(3)}, {interval '5' day}, {interval '-1-2' YEAR TO MONTH}",
     "SELECT interval '1 year 2 months', interval '-1 day -2 hours', interval '1 day 02:03:04.5', "
     "interval '-10 minutes -20 seconds', interval '163 hours', interval '5 days', interval '-1 year -2 months'", {}},
    {"SELECT 'a_b' LIKE 'a\\_b' {escape '\\'}, 'axb' LIKE 'a\\_b' {escape '\\'}", "SELECT true, false", {}},
    {"SELECT count(*) FROM {oj (VALUES (1), (2)) a(k) LEFT OUTER JOIN (VALUES (1)) b(k) ON a.k = b.k}", "SELECT 2",
     {}},
    {"SELECT {fn RAND(0.5)} = {fn RAND(0.5)}, {fn RAND()} < 1", "SELECT true, true", {}},
    {"SELECT {fn UCASE(?)}, {fn LEFT(?, 2)}, ? + 1", "SELECT 'ABC', 'xy', 42", {"abc", "xyz", "41"}},
    {"{call pg_temp.dialect_bump(41)}", "SELECT 42", {}},
};

// Flattens a result into strings, row by row. A failed statement becomes a single cell starting
// with "error: ", so a comparison shows the server's message.
std::vector<std::string> Cells(pg_conn* in_conn, const std::string& in_sql, const std::vector<const char*>& in_params)
{
    // With parameters the extended call is used: the null type array leaves the types to the
    // server, and the final 0 asks for text results, which is also what PQexec returns.
    ResultPtr r(in_params.empty()
                    ? PQexec(in_conn, in_sql.c_str())
                    : PQexecParams(in_conn, in_sql.c_str(), static_cast<int>(in_params.size()), nullptr,
                                   in_params.data(), nullptr, nullptr, 0));
    std::vector<std::string> cells;
    const ExecStatusType status = PQresultStatus(r.get());
    if (status != PGRES_TUPLES_OK) {
        cells.push_back(std::string("error: ") + PQresultErrorMessage(r.get()));
        return cells;
    }
    // SQL NULL becomes "<null>", because PQgetvalue returns an empty string for it and the two
    // could not be told apart.
    for (int row = 0; row < PQntuples(r.get()); ++row)
        for (int c = 0; c < PQnfields(r.get()); ++c)
            cells.push_back(PQgetisnull(r.get(), row, c) ? "<null>" : PQgetvalue(r.get(), row, c));
    return cells;
}

class PGODialectServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plenth_test::PgServer& server = plenth_test::SharedPgServer();
        // The assertions stop the setup at the first failure, since loading the fixture and
        // connecting both need a running server.
        ASSERT_TRUE(server.Running()) << server.Error();
        std::string error;
        ASSERT_TRUE(LoadDialectFixture(server, &error)) << error;
        // The user name is part of the expected data: the {fn USER()} pair compares with
        // 'trust_user'.
        m_conn.reset(PQconnectdb(DialectConnInfo(server, "trust_user").c_str()));
        ASSERT_EQ(CONN_OK, PQstatus(m_conn.get())) << PQerrorMessage(m_conn.get());
    }
    // Temporary procedures last as long as this session, so one test does not see those of
    // another.
    ConnPtr m_conn;
};

TEST_F(PGODialectServerTest, RewrittenStatementsReturnWhatHandWrittenOnesDo)
{
    // Called by the last pair. The INOUT parameter makes CALL return a row, so 41 comes back as 42
    // and can be compared with a plain SELECT.
    ResultPtr made(PQexec(m_conn.get(), "CREATE PROCEDURE pg_temp.dialect_bump(INOUT n int) LANGUAGE plpgsql "
                                         "AS $$ BEGIN n := n + 1; END $$"));
    ASSERT_EQ(PGRES_COMMAND_OK, PQresultStatus(made.get())) << PQresultErrorMessage(made.get());
    for (const Pair& p : kPairs) {
        std::string rewritten = Rewrite(p.odbc);
        {
            // The process locale does not change the rewrite.
            ScopedIcuLocale turkish("tr_TR");
            // Turkish case mapping turns "i" into a dotted capital and "I" into a dotless small
            // letter, so keyword matching that followed the locale would change the rewrite here.
            EXPECT_EQ(rewritten, Rewrite(p.odbc)) << p.odbc;
        }
        const std::vector<std::string> want = Cells(m_conn.get(), p.native, {});
        // If both statements failed with the same message, the comparison below would pass, so a
        // failure of the native one is ruled out first.
        ASSERT_EQ(std::string::npos, want.front().find("error")) << p.native << ": " << want.front();
        EXPECT_EQ(want, Cells(m_conn.get(), rewritten, p.params)) << p.odbc << "\n => " << rewritten;
    }
}

}  // namespace

namespace {

TEST_F(PGODialectServerTest, ProcedureCatalogViewCarriesRegisteredModifiers)
{
    // The order matters: the INSERT finds the procedure by name in pg_proc, so it must exist by
    // then. The list has one modifier per argument: varchar(20) is 20 + 4 = 24, numeric(10,2) is
    // 10 * 65536 + 2 + 4 = 655366, and -1 stands for an int without a modifier.
    for (const char* sql :
         {"CREATE PROCEDURE pg_temp.dialect_proc(a varchar(20), INOUT b numeric(10,2), OUT c int) "
          "LANGUAGE plpgsql AS $$ BEGIN c := 1; END $$",
          "CREATE FUNCTION pg_temp.dialect_fn(x int) RETURNS int LANGUAGE sql AS 'SELECT x'",
          "INSERT INTO pg_catalog.pg_proc_info_typmods SELECT oid, '24,655366,-1' FROM pg_proc "
          "WHERE proname = 'dialect_proc'"}) {
        ResultPtr r(PQexec(m_conn.get(), sql));
        // CREATE and INSERT return no rows, so success is PGRES_COMMAND_OK and not
        // PGRES_TUPLES_OK.
        ASSERT_EQ(PGRES_COMMAND_OK, PQresultStatus(r.get())) << sql << ": " << PQresultErrorMessage(r.get());
    }
    // The procedure lookup and the modifier arithmetic of the catalog queries.
    const char* const lookup =
        "SELECT proargmodes, proallargtypes, proargtypes, prokind, "
        "(string_to_array(textin(byteaout(substring(probin FROM 1 FOR length(probin)-3))), ','))[1]::integer - 4, "
        "((string_to_array(textin(byteaout(substring(probin FROM 1 FOR length(probin)-3))), ','))[2]::integer - 4) / 65536, "
        "((string_to_array(textin(byteaout(substring(probin FROM 1 FOR length(probin)-3))), ','))[2]::integer - 4) % 65536 "
        "FROM pg_proc_info p LEFT JOIN pg_namespace n ON n.oid = p.pronamespace "
        "WHERE n.nspname = pg_my_temp_schema()::regnamespace::text AND proname = $1";
    // The modes and the full type list cover all three arguments, while proargtypes leaves out the
    // OUT argument c. The last three cells undo the encoding: 24 - 4 = 20, 655362 / 65536 = 10 and
    // 655362 % 65536 = 2.
    EXPECT_EQ(std::vector<std::string>({"{i,b,o}", "{1043,1700,23}", "1043 1700", "p", "20", "10", "2"}),
              Cells(m_conn.get(), lookup, {"dialect_proc"}));
    // Without OUT arguments PostgreSQL stores no modes and no full type list, so both are null. No
    // modifiers were registered for the function either, so the three computed cells are null as
    // well.
    EXPECT_EQ(std::vector<std::string>({"<null>", "<null>", "23", "f", "<null>", "<null>", "<null>"}),
              Cells(m_conn.get(), lookup, {"dialect_fn"}));
}

TEST_F(PGODialectServerTest, DateFunctionsRefuseUnknownUnits)
{
    // In the first statement the subquery supplies a column named century, so the bare word
    // resolves to a text value and reaches the function instead of failing as an unknown column.
    for (const char* sql : {"SELECT DATEDIFF(century, now()::timestamp, now()::timestamp) FROM (SELECT 'century' AS century) u",
                            "SELECT DATEADD('fortnight', 1, now()::timestamp)"}) {
        ResultPtr r(PQexec(m_conn.get(), sql));
        ASSERT_EQ(PGRES_FATAL_ERROR, PQresultStatus(r.get())) << sql;
        // 22023 is PostgreSQL's invalid_parameter_value. Checking it separates a refused unit from
        // other failures, such as a function that does not exist.
        EXPECT_STREQ("22023", PQresultErrorField(r.get(), PG_DIAG_SQLSTATE)) << sql;
    }
}

}  // namespace
