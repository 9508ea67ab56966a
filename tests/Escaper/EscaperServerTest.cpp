// PostgreSQL statements run through the escaper with a pass-through replacer
// give the server's results of the originals: every statement runs in one
// session as written and in another as rewritten, and status, SQLSTATE,
// column names and cells are compared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingReplacer.h"
#include "TestEnv.h"
#include "WireTestUtil.h"

using namespace plenth_test;
using namespace escaper_test;

namespace {

// The order counts: esc_t is created before the statements that fill, read and change it. Being a
// temporary table, it belongs to one session, so both connections can create it under the same
// name.
const char* const kCorpus[] = {
    "SELECT 1 AS one, 'a''b' AS q, E'x\\ty\\'z' AS e, U&'\\0041' AS u",
    "SELECT $$ ? {fn x} $$ AS d, $t$ it's $$ ? $t$ AS tagged",
    "SELECT /* outer /* inner ? */ still ? */ 2 AS nested_comment -- trailing ?\n",
    "SELECT \"x?{\" FROM (SELECT 3 AS \"x?{\") s",
    "SELECT '{1,2,3}'::int[] AS arr, (ARRAY[4,5,6])[2:3] AS slice",
    "SELECT '{\"a\":1}'::jsonb ? 'a' AS has_a, '{\"a\":1}'::jsonb ?| ARRAY['b'] AS has_any",
    "SELECT convert(convert_to('abc', 'UTF8'), 'UTF8', 'LATIN1') AS converted",
    "SELECT CONVERT('x'::bytea,'UTF8','UTF8')",
    "SELECT 'a_b' LIKE 'a\\_b' ESCAPE '\\' AS esc, 'axb' LIKE 'a!_b' ESCAPE '!' AS bang",
    "SELECT 'abc' like 'a%' AS l1, 'ABC' ILIKE 'a%' AS l2, 'abc' NOT LIKE 'b%' AS l3",
    "SELECT 'abc' LIKE 'a' || '%' AS concat_pattern",
    "CREATE TEMP TABLE esc_t (id int, name text, tags text[])",
    "INSERT INTO esc_t VALUES (1, 'o''brien ?', '{x,y}'), (2, E'back\\\\slash', '{}'), (3, $$dollar ? $$, NULL)",
    "SELECT id, name, tags FROM esc_t WHERE name LIKE '%?%' OR name LIKE '%\\\\%' ESCAPE '#' ORDER BY id",
    "SELECT id, length(name) FROM esc_t WHERE tags @> '{x}' ORDER BY id",
    "UPDATE esc_t SET name = name || ' {fn}' WHERE id = 1",
    "SELECT name FROM esc_t ORDER BY id",
    "SELECT count(*) FROM esc_t t1 LEFT OUTER JOIN esc_t t2 ON t1.id = t2.id + 1",
    "DO $body$ BEGIN PERFORM 1; END $body$",
    "SELECT 1/0",
    "SELECT * FROM no_such_table WHERE a = $$?$$",
    "SELECT 'unterminated",
    "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 3) SELECT sum(n) FROM r",
    "SELECT 'Grüße 日本' AS text, length('😀') AS len",
};

// What is compared of one result. The status is the number of the libpq status, followed on a
// fatal error by a space and the SQLSTATE, as in "7 22012" for a division by zero. The cells begin
// with the column names and go on row by row.
struct Outcome {
    std::string m_status;
    std::vector<std::string> m_cells;
};

Outcome RunSql(pg_conn* in_conn, const std::string& in_sql)
{
    ResultPtr r(PQexec(in_conn, in_sql.c_str()));
    Outcome o;
    const ExecStatusType status = PQresultStatus(r.get());
    o.m_status = std::to_string(static_cast<int>(status));
    if (status == PGRES_FATAL_ERROR) {
        const char* state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
        // libpq returns null for a field the error lacks, as when the connection itself fails. The
        // status then ends in the space, which still marks it as an error.
        o.m_status += std::string(" ") + (state ? state : "");
        return o;
    }
    for (int c = 0; c < PQnfields(r.get()); ++c)
        o.m_cells.push_back(PQfname(r.get(), c));
    for (int row = 0; row < PQntuples(r.get()); ++row)
        for (int c = 0; c < PQnfields(r.get()); ++c)
            o.m_cells.push_back(PQgetisnull(r.get(), row, c) ? "<null>" : PQgetvalue(r.get(), row, c));
    return o;
}

TEST(ODBCEscaperServer, PassThroughRewriteGivesTheSameResults)
{
    PgServer& srv = SharedPgServer();
    ASSERT_TRUE(srv.Running()) << srv.Error();
    const std::string conninfo = srv.ConnInfo("trust_user", "sslmode=disable");
    // Two sessions are needed because the corpus changes data: in a single one the INSERT and
    // UPDATE would take effect twice and the CREATE would fail the second time.
    ConnPtr original(PQconnectdb(conninfo.c_str()));
    ConnPtr rewritten(PQconnectdb(conninfo.c_str()));
    ASSERT_EQ(CONN_OK, PQstatus(original.get())) << PQerrorMessage(original.get());
    ASSERT_EQ(CONN_OK, PQstatus(rewritten.get())) << PQerrorMessage(rewritten.get());

    ODBCEscaper escaper;
    int calls = 0;
    std::vector<std::string> failures;
    for (const char* sql : kCorpus) {
        PassThroughReplacer same;
        // Both sessions take the statements in step, so a rewrite that changed stored data would
        // also show in the later SELECTs.
        const std::string text = U8(escaper.Apply(same, W(sql)));
        calls += same.m_calls;
        const Outcome want = RunSql(original.get(), sql);
        const Outcome got = RunSql(rewritten.get(), text);
        // Only the error branch of RunSql puts a space in the status, so "7 42P01" adds "42P01"
        // here and a plain "2" adds nothing. The list keeps the corpus order, and the final check
        // relies on that.
        if (want.m_status.find(' ') != std::string::npos)
            failures.push_back(want.m_status.substr(want.m_status.find(' ') + 1));
        EXPECT_EQ(want.m_status, got.m_status) << sql << "\n => " << text;
        EXPECT_EQ(want.m_cells, got.m_cells) << sql << "\n => " << text;
    }
    // The corpus does reach the replacer: jsonb "?" operators, CONVERT calls
    // and LIKE ... ESCAPE.
    EXPECT_GE(calls, 7);
    // Only the statements meant to fail did (so the rest was compared).
    EXPECT_EQ(std::vector<std::string>({"22012", "42P01", "42601"}), failures);
}

}  // namespace
