/* A SELECT that locks its rows (FOR UPDATE, FOR NO KEY UPDATE, FOR SHARE,
 * FOR KEY SHARE) answers them in every fetch mode, through unixODBC against
 * PostgreSQL behind the gateway: executed directly (on a statement that ran
 * a query before) and prepared (on a fresh one), with a parameter,
 * autocommit on and off. With autocommit off the rows are locked
 * from the execution on, also those not fetched yet, and stay locked after
 * the cursor is closed until the commit: a second connection's
 * "for update nowait" of the last row answers 55P03 meanwhile and succeeds
 * after it. A locking clause's words in a string or a comment lock nothing:
 * with UseDeclareFetch such a SELECT still reads through the cursor held
 * over the transaction's end (the query sees it in pg_cursors).
 * Usage: dm_locking_reads DRIVER.so MESSAGES_DIR MODE, under with_gateway.sh;
 * MODE is default, singlerow, declarefetch or multistatements. */
#include <stdint.h>

#include "DMSession.h"

static const char* const CLAUSES[] = {"update", "no key update", "share", "key share"};
enum { CLAUSE_COUNT = sizeof CLAUSES / sizeof CLAUSES[0], ROWS = 5 };

/* The second connection's lock of the last row: 1 when taken (and given
 * back at once), 0 when refused with 55P03, -1 otherwise. */
static int TakeLastRow(SQLHDBC in_other)
{
    SQLHSTMT s = NewStatement(in_other);
    SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)"select id from lock_reads where id = 5 for update nowait", SQL_NTS);
    int taken = -1;
    if (SQL_SUCCEEDED(rc))
        taken = SQL_SUCCEEDED(SQLFetch(s)) ? 1 : -1;
    else if (StatementHasState(s, "55P03"))
        taken = 0;
    else
        printf("the second connection's lock: rc %d %s\n", (int)rc, Why(SQL_HANDLE_STMT, s));
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return taken;
}

/* Row in_row (from 1) of s: its id and its count of held cursors; false when
 * the fetch or a read fails. */
static int FetchRow(const char* in_cell, SQLHSTMT s, int in_row, SQLINTEGER* out_held)
{
    SQLRETURN rc = SQLFetch(s);
    SQLINTEGER id = -1;
    SQLLEN length = 0;
    *out_held = -1;
    if (SQL_SUCCEEDED(rc))
        rc = SQLGetData(s, 1, SQL_C_SLONG, &id, 0, &length);
    if (SQL_SUCCEEDED(rc))
        rc = SQLGetData(s, 2, SQL_C_SLONG, out_held, 0, &length);
    CHECK(SQL_SUCCEEDED(rc) && id == in_row, "%s: row %d: rc %d id %d %s", in_cell, in_row, (int)rc, (int)id,
          Why(SQL_HANDLE_STMT, s));
    return SQL_SUCCEEDED(rc) && id == in_row;
}

static void RunCell(SQLHDBC dbc, SQLHDBC other, const char* in_mode, const char* in_clause, int in_autocommit,
                    int in_prepared)
{
    char cell[160];
    snprintf(cell, sizeof cell, "%s: for %s, autocommit %s, %s", in_mode, in_clause, in_autocommit ? "on" : "off",
             in_prepared ? "prepared" : "direct");
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                      (SQLPOINTER)(uintptr_t)(in_autocommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0);
    char sql[256];
    snprintf(sql, sizeof sql,
             "select id, (select count(*) from pg_cursors where is_holdable)::int from lock_reads"
             " where id >= ? order by id for %s",
             in_clause);
    SQLHSTMT s = NewStatement(dbc);
    /* Direct executions run on a statement that ran a query before. */
    if (!in_prepared) {
        const SQLRETURN first = SQLExecDirect(s, (SQLCHAR*)"select 1", SQL_NTS);
        CHECK(SQL_SUCCEEDED(first) && SQL_SUCCEEDED(SQLFetch(s)), "%s: the first query rc %d", cell, (int)first);
        SQLFreeStmt(s, SQL_CLOSE);
    }
    SQLINTEGER from = 1;
    SQLLEN fromLength = 0;
    SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &from, 0, &fromLength);
    SQLRETURN rc = in_prepared ? SQLPrepare(s, (SQLCHAR*)sql, SQL_NTS) : SQL_SUCCESS;
    if (SQL_SUCCEEDED(rc))
        rc = in_prepared ? SQLExecute(s) : SQLExecDirect(s, (SQLCHAR*)sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s: execution rc %d %s", cell, (int)rc, Why(SQL_HANDLE_STMT, s));
    int ok = SQL_SUCCEEDED(rc);
    SQLINTEGER held = -1;
    ok = ok && FetchRow(cell, s, 1, &held);
    /* The rows are read whole: the query holds no cursor over its end. */
    CHECK(!ok || held == 0, "%s: the query sees %d held cursors", cell, (int)held);
    if (ok && !in_autocommit)
        CHECK(0 == TakeLastRow(other), "%s: the unfetched last row is not locked", cell);
    for (int row = 2; ok && row <= ROWS; row++)
        ok = FetchRow(cell, s, row, &held);
    if (ok) {
        rc = SQLFetch(s);
        CHECK(rc == SQL_NO_DATA, "%s: after the last row rc %d %s", cell, (int)rc, Why(SQL_HANDLE_STMT, s));
    }
    rc = SQLCloseCursor(s);
    CHECK(rc == SQL_SUCCESS, "%s: close rc %d %s", cell, (int)rc, Why(SQL_HANDLE_STMT, s));
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    if (!in_autocommit) {
        if (ok)
            CHECK(0 == TakeLastRow(other), "%s: the lock is not kept after the close", cell);
        rc = SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
        CHECK(rc == SQL_SUCCESS, "%s: commit rc %d %s", cell, (int)rc, Why(SQL_HANDLE_DBC, dbc));
    }
    CHECK(1 == TakeLastRow(other), "%s: the row stays locked after the statement's end", cell);
}

/* A locking clause's words in a string, a comment and a quoted name: the
 * query reads through a held cursor where the setting declares one. */
static void RunWordsOnly(SQLHDBC dbc, const char* in_mode, int in_declared)
{
    static const char* const sql =
        "select id, (select count(*) from pg_cursors where is_holdable)::int as \"for update\","
        " 'for update' /* for share */ from lock_reads order by id -- for update";
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
    SQLHSTMT s = NewStatement(dbc);
    const SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s: words only: rc %d %s", in_mode, (int)rc, Why(SQL_HANDLE_STMT, s));
    SQLINTEGER held = -1;
    if (SQL_SUCCEEDED(rc) && FetchRow(in_mode, s, 1, &held))
        CHECK(held == in_declared, "%s: words only: the query sees %d held cursors", in_mode, (int)held);
    SQLFreeHandle(SQL_HANDLE_STMT, s);
}

static void Test(SQLHENV env, const char* in_conn, SQLHDBC dbc, size_t in_mode)
{
    const char* mode = FETCH_MODE_NAMES[in_mode];
    SQLHDBC other = ConnectTo(env, in_conn, "");
    FreshTable(other, "lock_reads", "create table lock_reads (id int primary key)",
               "insert into lock_reads select generate_series(1, 5)");
    for (int c = 0; c < CLAUSE_COUNT; c++)
        for (int autocommit = 1; autocommit >= 0; autocommit--)
            for (int prepared = 0; prepared <= 1; prepared++)
                RunCell(dbc, other, mode, CLAUSES[c], autocommit, prepared);
    RunWordsOnly(dbc, mode, strcmp(mode, "declarefetch") == 0);
    EndConnection(other);
}

int main(int argc, char** argv) { return RunInFetchModes(argc, argv, Test); }
