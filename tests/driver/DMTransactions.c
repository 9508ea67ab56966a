/* Transactions, cursors and the connection as applications use them, through
 * unixODBC against PostgreSQL behind the gateway, in every fetch mode: a fetch
 * after SQLEndTran, a commit the server turned into a rollback, a timeout or
 * an error inside a declare/fetch block, a statement with nothing left to
 * read beside a second one, and the session ended by the server.
 * Usage: dm_transactions DRIVER.so MESSAGES_DIR (under with_gateway.sh).
 * Prints "FAIL ..." for every failed check. */
#include <sql.h>
#include <sqlext.h>

#include <stdio.h>
#include <string.h>

#include "DMSession.h"

static SQLHENV g_env;
static char g_conn[512];

static const char* const MODES[] = {"", ";UseDeclareFetch=1;Fetch=7", ";SingleRowMode=1", ";UseMultipleStatements=1"};
#define MODE_COUNT (sizeof MODES / sizeof MODES[0])

static SQLHDBC Connect(const char* extra) { return ConnectTo(g_env, g_conn, extra); }

static void Run(SQLHDBC dbc, const char* sql)
{
    SQLHSTMT stmt = NewStatement(dbc);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA, "%s: rc %d %s", sql, rc, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static int HasState(SQLSMALLINT kind, SQLHANDLE handle, const char* state)
{
    return 0 == strncmp(Why(kind, handle), state, 5);
}

/* Fetches and reads column 1 as a number; the return code of SQLFetch. */
static SQLRETURN FetchNumber(SQLHSTMT stmt, long* out_value)
{
    SQLRETURN rc = SQLFetch(stmt);
    if (SQL_SUCCEEDED(rc)) {
        SQLINTEGER value = -1;
        SQLLEN length = 0;
        SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, &length);
        *out_value = value;
    }
    return rc;
}

/* Autocommit off: 10 of 3,210 rows, then the transaction ends (through the
 * connection or the environment, by commit or rollback). Where the cursor
 * behaviour the connection reports is SQL_CB_PRESERVE every row comes back;
 * otherwise the cursor is closed and the next fetch is refused. */
static void TestFetchAcrossEndTran(void)
{
    static const SQLSMALLINT completions[] = {SQL_COMMIT, SQL_ROLLBACK};
    for (size_t m = 0; m < MODE_COUNT; m++) {
        for (int c = 0; c < 2; c++) {
            for (int way = 0; way < 4; way++) {
                /* Through the connection or the environment; executed directly or prepared. */
                const int viaEnv = way & 1, prepared = way >> 1;
                const SQLSMALLINT completion = completions[c];
                const char* what = completion == SQL_COMMIT ? "commit" : "rollback";
                const char* where = viaEnv ? "environment" : "connection";
                SQLHDBC dbc = Connect(MODES[m]);
                SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
                SQLUSMALLINT behaviour = 99;
                SQLGetInfo(dbc, completion == SQL_COMMIT ? SQL_CURSOR_COMMIT_BEHAVIOR : SQL_CURSOR_ROLLBACK_BEHAVIOR,
                           &behaviour, sizeof behaviour, NULL);
                /* Every mode keeps the cursor: a rollback that drops a
                 * declared server cursor reads its rest first. */
                CHECK(behaviour == SQL_CB_PRESERVE, "'%s' %s: behaviour %u", MODES[m], what, behaviour);
                SQLHSTMT stmt = NewStatement(dbc);
                SQLCHAR* query = (SQLCHAR*)"select i from generate_series(1, 3210) i";
                SQLRETURN rc = prepared ? SQLPrepare(stmt, query, SQL_NTS) : SQLExecDirect(stmt, query, SQL_NTS);
                if (prepared && SQL_SUCCEEDED(rc))
                    rc = SQLExecute(stmt);
                CHECK(SQL_SUCCEEDED(rc), "'%s' %s: execute rc %d %s", MODES[m], what, rc,
                      Why(SQL_HANDLE_STMT, stmt));
                long expected = 1, value = 0;
                for (; expected <= 10; expected++) {
                    rc = FetchNumber(stmt, &value);
                    CHECK(SQL_SUCCEEDED(rc) && value == expected, "'%s': row %ld rc %d value %ld", MODES[m],
                          expected, rc, value);
                }
                rc = viaEnv ? SQLEndTran(SQL_HANDLE_ENV, g_env, completion)
                            : SQLEndTran(SQL_HANDLE_DBC, dbc, completion);
                CHECK(SQL_SUCCEEDED(rc), "'%s' %s through the %s: rc %d %s", MODES[m], what, where, rc,
                      Why(SQL_HANDLE_DBC, dbc));
                if (behaviour == SQL_CB_PRESERVE) {
                    while ((rc = FetchNumber(stmt, &value)) != SQL_NO_DATA && SQL_SUCCEEDED(rc)) {
                        if (value != expected)
                            break;
                        expected++;
                    }
                    CHECK(rc == SQL_NO_DATA && expected == 3211,
                          "'%s' %s through the %s: rc %d after row %ld (value %ld) %s", MODES[m], what, where,
                          rc, expected - 1, value, Why(SQL_HANDLE_STMT, stmt));
                } else {
                    rc = SQLFetch(stmt);
                    /* The statement went back to allocated or prepared: HY010. */
                    CHECK(rc == SQL_ERROR && HasState(SQL_HANDLE_STMT, stmt, "HY010"),
                          "'%s' %s through the %s, closed cursor: rc %d %s", MODES[m], what, where, rc,
                          Why(SQL_HANDLE_STMT, stmt));
                }
                SQLFreeStmt(stmt, SQL_CLOSE);
                /* The statement and the connection go on. */
                rc = SQLExecDirect(stmt, (SQLCHAR*)"select 42", SQL_NTS);
                CHECK(SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(FetchNumber(stmt, &value)) && value == 42,
                      "'%s' %s: next statement rc %d %s", MODES[m], what, rc, Why(SQL_HANDLE_STMT, stmt));
                SQLFreeHandle(SQL_HANDLE_STMT, stmt);
                SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
                EndConnection(dbc);
            }
        }
    }
}

/* Autocommit off, a row inserted, a failed statement: the commit that the
 * server answers with ROLLBACK is an error (25S03) by each way of ending the
 * transaction, the connection is out of the transaction afterwards, and the
 * next transaction commits. */
static void TestCommitTurnedRollback(void)
{
    static const char* const ways[] = {"SQLEndTran(connection)", "SQLEndTran(environment)",
                                       "SQL_ATTR_AUTOCOMMIT on"};
    SQLHDBC setup = Connect("");
    Run(setup, "drop table if exists tx_rolled");
    Run(setup, "create table tx_rolled (i int)");
    for (int w = 0; w < 3; w++) {
        SQLHDBC dbc = Connect("");
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
        Run(dbc, "insert into tx_rolled values (1)");
        SQLHSTMT stmt = NewStatement(dbc);
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"select 1/0", SQL_NTS);
        CHECK(rc == SQL_ERROR, "%s: the failing statement rc %d", ways[w], rc);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (w == 0)
            rc = SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
        else if (w == 1)
            rc = SQLEndTran(SQL_HANDLE_ENV, g_env, SQL_COMMIT);
        else
            rc = SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
        if (w == 1) {
            /* unixODBC ends each connection's transaction through the
             * connection and answers a failure with its own 25S01. */
            CHECK(rc == SQL_ERROR && HasState(SQL_HANDLE_ENV, g_env, "25S01"), "%s: rc %d %s", ways[w], rc,
                  Why(SQL_HANDLE_ENV, g_env));
        } else {
            const char* text = Why(SQL_HANDLE_DBC, dbc);
            CHECK(rc == SQL_ERROR && 0 == strncmp(text, "25S03", 5) && strstr(text, "rolled back"),
                  "%s: rc %d %s", ways[w], rc, text);
        }
        CHECK(0 == Number(setup, "select count(*) from tx_rolled"), "%s: the row is gone", ways[w]);
        /* Out of the aborted transaction: the next one runs and commits. */
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
        Run(dbc, "insert into tx_rolled values (2)");
        CHECK(0 == Number(setup, "select count(*) from tx_rolled"), "%s: the next statement runs in a transaction",
              ways[w]);
        rc = SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
        CHECK(rc == SQL_SUCCESS, "%s: the next commit rc %d %s", ways[w], rc, Why(SQL_HANDLE_DBC, dbc));
        CHECK(1 == Number(setup, "select count(*) from tx_rolled"), "%s: the next transaction committed",
              ways[w]);
        Run(setup, "delete from tx_rolled");
        EndConnection(dbc);
    }
    Run(setup, "drop table tx_rolled");
    EndConnection(setup);
}

/* Declare/fetch with autocommit on: a fetch that ends in a timeout or an
 * error in the second block ends the cursor's transaction; the connection
 * then runs statements, commits them at once, and the next cursor gets a
 * transaction of its own. */
static void TestFailureInsideDeclareFetch(void)
{
    static const struct {
        const char* name;
        const char* sql;
        SQLULEN timeout;
        const char* state;
    } cases[] = {
        {"timeout", "select i, case when i = 15 then pg_sleep(30) end from generate_series(1, 30) i", 1, "HYT00"},
        {"error", "select i, 1 / (i - 15) from generate_series(1, 30) i", 0, "22012"},
    };
    SQLHDBC other = Connect("");
    Run(other, "drop table if exists tx_after");
    Run(other, "create table tx_after (i int)");
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
        SQLHDBC dbc = Connect(";UseDeclareFetch=1;Fetch=10");
        SQLHSTMT stmt = NewStatement(dbc);
        SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)cases[k].timeout, 0);
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)cases[k].sql, SQL_NTS);
        CHECK(SQL_SUCCEEDED(rc), "%s: execute rc %d %s", cases[k].name, rc, Why(SQL_HANDLE_STMT, stmt));
        int rows = 0;
        while (SQL_SUCCEEDED(rc = SQLFetch(stmt)))
            rows++;
        CHECK(rc == SQL_ERROR && HasState(SQL_HANDLE_STMT, stmt, cases[k].state) && rows == 10,
              "%s: rc %d after %d rows %s", cases[k].name, rc, rows, Why(SQL_HANDLE_STMT, stmt));
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)0, 0);
        CHECK(1 == Number(dbc, "select 1"), "%s: the connection answers", cases[k].name);
        Run(dbc, "insert into tx_after values (1)");
        CHECK(1 == Number(other, "select count(*) from tx_after"), "%s: the insert is committed", cases[k].name);
        /* The next cursor reads to its end and ends its own transaction. */
        rc = SQLExecDirect(stmt, (SQLCHAR*)"select i from generate_series(1, 25) i", SQL_NTS);
        rows = 0;
        while (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(rc = SQLFetch(stmt)))
            rows++;
        CHECK(rc == SQL_NO_DATA && rows == 25, "%s: next cursor rc %d rows %d %s", cases[k].name, rc, rows,
              Why(SQL_HANDLE_STMT, stmt));
        SQLFreeStmt(stmt, SQL_CLOSE);
        Run(dbc, "insert into tx_after values (2)");
        CHECK(2 == Number(other, "select count(*) from tx_after"), "%s: the second insert is committed",
              cases[k].name);
        CHECK(0 == Number(dbc, "select count(*) from pg_cursors where statement not like '%pg_cursors%'"), "%s: no cursor is left", cases[k].name);
        Run(other, "delete from tx_after");
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        EndConnection(dbc);
    }
    Run(other, "drop table tx_after");
    EndConnection(other);
}

/* A statement with nothing left for the server to send (an empty result, or
 * its last row fetched, also the last one SQL_ATTR_MAX_ROWS lets through)
 * does not hold the connection: a second statement runs, the first one's
 * last row stays readable and its next fetch gives SQL_NO_DATA. */
static void TestNothingLeftToRead(void)
{
    static const struct {
        const char* sql;
        int fetches;
        SQLULEN rowset; /* rows per fetch, into a bound column */
        SQLULEN maxRows;
    } cases[] = {
        {"select 1 where false", 0, 1, 0},
        {"select i from generate_series(1, 3) i", 3, 1, 0},
        {"select i from generate_series(1, 3) i", 1, 3, 0},
        {"select i from generate_series(1, 5) i", 2, 1, 2},
        /* Rows past the limit: a full declare/fetch block, rows streamed on. */
        {"select i from generate_series(1, 20) i", 1, 2, 2},
    };
    for (size_t m = 0; m < MODE_COUNT; m++) {
        for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
            SQLHDBC dbc = Connect(MODES[m]);
            SQLHSTMT first = NewStatement(dbc), second = NewStatement(dbc);
            SQLSetStmtAttr(first, SQL_ATTR_MAX_ROWS, (SQLPOINTER)cases[k].maxRows, 0);
            SQLRETURN rc = SQLExecDirect(first, (SQLCHAR*)cases[k].sql, SQL_NTS);
            CHECK(SQL_SUCCEEDED(rc), "'%s' %s: rc %d", MODES[m], cases[k].sql, rc);
            long value = 0;
            SQLINTEGER bound[3] = {0, 0, 0};
            SQLLEN lengths[3];
            if (cases[k].rowset > 1) {
                SQLSetStmtAttr(first, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)cases[k].rowset, 0);
                SQLBindCol(first, 1, SQL_C_SLONG, bound, 0, lengths);
                rc = SQLFetch(first);
                const SQLULEN n = cases[k].rowset;
                CHECK(SQL_SUCCEEDED(rc) && bound[0] == 1 && bound[n - 1] == (SQLINTEGER)n, "'%s' %s rowset rc %d: %d %d",
                      MODES[m], cases[k].sql, rc, (int)bound[0], (int)bound[n - 1]);
            } else {
                for (int f = 0; f < cases[k].fetches; f++)
                    CHECK(SQL_SUCCEEDED(FetchNumber(first, &value)) && value == f + 1, "'%s' row %d", MODES[m],
                          f + 1);
            }
            rc = SQLExecDirect(second, (SQLCHAR*)"select i from generate_series(1, 20) i", SQL_NTS);
            CHECK(SQL_SUCCEEDED(rc), "'%s' %s: second statement rc %d %s", MODES[m], cases[k].sql, rc,
                  Why(SQL_HANDLE_STMT, second));
            int rows = 0;
            while (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(rc = SQLFetch(second)))
                rows++;
            CHECK(rc == SQL_NO_DATA && rows == 20, "'%s' %s: second statement's rows %d rc %d", MODES[m],
                  cases[k].sql, rows, rc);
            if (cases[k].fetches > 0 && cases[k].rowset == 1) {
                SQLINTEGER last = -1;
                SQLLEN length = 0;
                rc = SQLGetData(first, 1, SQL_C_SLONG, &last, 0, &length);
                CHECK(SQL_SUCCEEDED(rc) && last == cases[k].fetches, "'%s' %s: last row again rc %d value %d %s",
                      MODES[m], cases[k].sql, rc, (int)last, Why(SQL_HANDLE_STMT, first));
            }
            rc = SQLFetch(first);
            CHECK(rc == SQL_NO_DATA, "'%s' %s: first statement's next fetch rc %d %s", MODES[m], cases[k].sql, rc,
                  Why(SQL_HANDLE_STMT, first));
            SQLFreeHandle(SQL_HANDLE_STMT, second);
            SQLFreeHandle(SQL_HANDLE_STMT, first);
            CHECK(7 == Number(dbc, "select 7"), "'%s': the connection answers", MODES[m]);
            EndConnection(dbc);
        }
    }
}

/* The server ends the session (pg_terminate_backend from a second
 * connection of the same user): the first call that meets the end answers
 * 08S01, in every fetch mode and whichever call it is (an execution direct
 * or prepared, a fetch of a declared cursor's next block, SQLEndTran of a
 * transaction with a row inserted), as do the calls after it; the
 * connection reads as dead and nothing of the transaction stays. With
 * autocommit on nothing is open: SQLEndTran answers SQL_SUCCESS with no
 * record, a rollback and a commit alike, as before the end, so that node's
 * close (SQLEndTran(SQL_ROLLBACK), SQLDisconnect, SQLFreeHandle) frees the
 * connection; with autocommit off the transaction went with the session,
 * and each end still answers 08S01. SQLDisconnect then succeeds, and a new
 * connect on the same handle runs statements. */
static void TestSessionEnded(void)
{
    enum { EXECUTE, PREPARED, NEXT_BLOCK, COMMIT, ROLLBACK };
    static const char* const names[] = {"execution", "prepared execution", "next block", "commit", "rollback"};
    SQLHDBC other = Connect("");
    Run(other, "drop table if exists tx_ended");
    Run(other, "create table tx_ended (i int)");
    for (size_t m = 0; m < MODE_COUNT; m++) {
        for (int c = EXECUTE; c <= ROLLBACK; c++) {
            /* A block of the cursor is read ahead only where it is declared. */
            if (c == NEXT_BLOCK && !strstr(MODES[m], "UseDeclareFetch"))
                continue;
            SQLHDBC dbc = Connect(MODES[m]);
            SQLHSTMT stmt = NewStatement(dbc);
            const long pid = Number(dbc, "select pg_backend_pid()");
            if (c == PREPARED)
                SQLPrepare(stmt, (SQLCHAR*)"select 2", SQL_NTS);
            if (c == COMMIT || c == ROLLBACK) {
                SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
                Run(dbc, "insert into tx_ended values (1)");
            }
            SQLRETURN rc;
            if (c == NEXT_BLOCK) {
                rc = SQLExecDirect(stmt, (SQLCHAR*)"select i from generate_series(1, 30) i", SQL_NTS);
                for (int row = 0; row < 7 && SQL_SUCCEEDED(rc); row++)
                    rc = SQLFetch(stmt);
                CHECK(SQL_SUCCEEDED(rc), "'%s' %s: the first block rc %d %s", MODES[m], names[c], rc,
                      Why(SQL_HANDLE_STMT, stmt));
            }
            char sql[96];
            snprintf(sql, sizeof sql, "select pg_terminate_backend(%ld, 60000)::int", pid);
            CHECK(1 == Number(other, sql), "'%s' %s: the session is ended", MODES[m], names[c]);
            SQLSMALLINT kind = SQL_HANDLE_STMT;
            SQLHANDLE handle = stmt;
            switch (c) {
            case EXECUTE:
                rc = SQLExecDirect(stmt, (SQLCHAR*)"select 1", SQL_NTS);
                break;
            case PREPARED:
                rc = SQLExecute(stmt);
                break;
            case NEXT_BLOCK:
                rc = SQLFetch(stmt);
                break;
            default:
                rc = SQLEndTran(SQL_HANDLE_DBC, dbc, c == COMMIT ? SQL_COMMIT : SQL_ROLLBACK);
                kind = SQL_HANDLE_DBC;
                handle = dbc;
                break;
            }
            CHECK(rc == SQL_ERROR && HasState(kind, handle, "08S01"), "'%s' %s: rc %d %s", MODES[m], names[c], rc,
                  Why(kind, handle));
            SQLUINTEGER dead = SQL_CD_FALSE;
            SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, NULL);
            CHECK(dead == SQL_CD_TRUE, "'%s' %s: the connection reads %u", MODES[m], names[c], (unsigned)dead);
            SQLFreeStmt(stmt, SQL_CLOSE);
            rc = SQLExecDirect(stmt, (SQLCHAR*)"select 1", SQL_NTS);
            CHECK(rc == SQL_ERROR && HasState(SQL_HANDLE_STMT, stmt, "08S01"), "'%s' %s: next call rc %d %s",
                  MODES[m], names[c], rc, Why(SQL_HANDLE_STMT, stmt));
            for (int e = 0; e < 2; e++) {
                const SQLSMALLINT completion = e == 0 ? SQL_ROLLBACK : SQL_COMMIT;
                const char* what = e == 0 ? "rollback" : "commit";
                rc = SQLEndTran(SQL_HANDLE_DBC, dbc, completion);
                if (c == COMMIT || c == ROLLBACK) {
                    CHECK(rc == SQL_ERROR && HasState(SQL_HANDLE_DBC, dbc, "08S01"),
                          "'%s' %s: a %s of the lost transaction rc %d %s", MODES[m], names[c], what, rc,
                          Why(SQL_HANDLE_DBC, dbc));
                } else {
                    SQLCHAR state[6] = "";
                    SQLINTEGER native = 0;
                    SQLSMALLINT length = 0;
                    const SQLRETURN diag = SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, NULL, 0, &length);
                    CHECK(rc == SQL_SUCCESS && diag == SQL_NO_DATA,
                          "'%s' %s: a %s with nothing open rc %d, record %s", MODES[m], names[c], what, rc,
                          (const char*)state);
                }
            }
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            CHECK(0 == Number(other, "select count(*) from tx_ended"), "'%s' %s: the row is gone", MODES[m],
                  names[c]);
            rc = SQLDisconnect(dbc);
            CHECK(SQL_SUCCEEDED(rc), "'%s' %s: disconnect rc %d %s", MODES[m], names[c], rc,
                  Why(SQL_HANDLE_DBC, dbc));
            if (c != COMMIT && c != ROLLBACK) {
                /* node's close: the handle freed. */
                rc = SQLFreeHandle(SQL_HANDLE_DBC, dbc);
                CHECK(rc == SQL_SUCCESS, "'%s' %s: the free rc %d", MODES[m], names[c], rc);
                dbc = Connect(MODES[m]);
                CHECK(3 == Number(dbc, "select 3"), "'%s' %s: a new connection answers", MODES[m], names[c]);
                EndConnection(dbc);
                continue;
            }
            char text[768];
            snprintf(text, sizeof text, "%s%s", g_conn, MODES[m]);
            rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)text, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
            CHECK(SQL_SUCCEEDED(rc), "'%s' %s: reconnect rc %d %s", MODES[m], names[c], rc, Why(SQL_HANDLE_DBC, dbc));
            CHECK(3 == Number(dbc, "select 3"), "'%s' %s: the new session answers", MODES[m], names[c]);
            EndConnection(dbc);
        }
    }
    Run(other, "drop table tx_ended");
    EndConnection(other);
}

int main(int argc, char** argv)
{
    g_env = StartSession(argc, argv, g_conn, sizeof g_conn);
    if (g_env == SQL_NULL_HENV)
        return 1;
    const char* only = argc > 3 ? argv[3] : "";
    if (!*only || strchr(only, '1'))
        TestFetchAcrossEndTran();
    if (!*only || strchr(only, '2'))
        TestCommitTurnedRollback();
    if (!*only || strchr(only, '3'))
        TestFailureInsideDeclareFetch();
    if (!*only || strchr(only, '4'))
        TestNothingLeftToRead();
    if (!*only || strchr(only, '5'))
        TestSessionEnded();
    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    printf("%s\n", g_failures ? "FAIL" : "ok");
    return g_failures ? 1 : 0;
}
