/* A cursor closed before its rows have all arrived keeps the application's
 * transaction, through unixODBC against PostgreSQL behind the gateway. Each
 * cell opens the transaction (autocommit off, or a "begin" of the
 * application's own text), inserts row 1, runs a query of 1,000,000 rows,
 * fetches 10 (or, with SQL_ATTR_MAX_ROWS 2, fetches to SQL_NO_DATA), closes
 * the cursor one way (SQLCloseCursor, SQLFreeStmt(SQL_CLOSE), SQLFreeHandle)
 * on the statement's thread or on another, inserts row 2 and commits. The
 * query runs on a fresh statement or on one that ran and closed a query
 * before. A second connection checks that both rows are kept; every call
 * must succeed. Usage: dm_early_close DRIVER.so MESSAGES_DIR MODE, under
 * with_gateway.sh; MODE is default, singlerow, declarefetch or
 * multistatements. */
#include <pthread.h>
#include <stdint.h>

#include "DMSession.h"

#define QUERY "select x from generate_series(1, 1000000) x"

typedef enum { CLOSE_CURSOR, FREE_CLOSE, FREE_HANDLE } Close;
static const char* const CLOSE_NAMES[] = {"SQLCloseCursor", "SQLFreeStmt(SQL_CLOSE)", "SQLFreeHandle"};

typedef struct {
    Close close;
    int otherThread; /* the close runs on a thread of its own */
    int reused;      /* the statement ran and closed a query before */
    int maxRows;     /* SQL_ATTR_MAX_ROWS 2, fetched to SQL_NO_DATA */
    int textBegin;   /* autocommit on, the block begun by "begin" and ended by "commit" texts */
} Cell;

static const Cell CELLS[] = {
    {CLOSE_CURSOR, 0, 0, 0, 0}, {FREE_CLOSE, 0, 0, 0, 0}, {FREE_HANDLE, 0, 0, 0, 0},
    {CLOSE_CURSOR, 1, 0, 0, 0}, {FREE_CLOSE, 1, 0, 0, 0}, {FREE_HANDLE, 1, 0, 0, 0},
    {CLOSE_CURSOR, 0, 1, 0, 0}, {FREE_CLOSE, 1, 1, 0, 0}, {FREE_HANDLE, 0, 1, 0, 0},
    {CLOSE_CURSOR, 0, 0, 1, 0}, {FREE_CLOSE, 1, 1, 1, 0}, {FREE_HANDLE, 0, 1, 1, 0},
    {CLOSE_CURSOR, 0, 0, 0, 1}, {FREE_HANDLE, 1, 1, 0, 1},
};

typedef struct {
    SQLHSTMT stmt;
    Close close;
    SQLRETURN rc;
} CloseCall;

static void* RunClose(void* in_call)
{
    CloseCall* call = (CloseCall*)in_call;
    switch (call->close) {
    case CLOSE_CURSOR:
        call->rc = SQLCloseCursor(call->stmt);
        break;
    case FREE_CLOSE:
        call->rc = SQLFreeStmt(call->stmt, SQL_CLOSE);
        break;
    case FREE_HANDLE:
        call->rc = SQLFreeHandle(SQL_HANDLE_STMT, call->stmt);
        break;
    }
    return NULL;
}

static int Run(const char* in_cell, SQLHDBC in_dbc, const char* in_sql)
{
    SQLHSTMT s = NewStatement(in_dbc);
    const SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)in_sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s: %s: rc %d %s", in_cell, in_sql, (int)rc, Why(SQL_HANDLE_STMT, s));
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return SQL_SUCCEEDED(rc);
}

static int Insert(const char* in_cell, SQLHDBC in_dbc, int in_key, int in_row)
{
    char sql[96];
    snprintf(sql, sizeof sql, "insert into early_close values (%d, %d)", in_key, in_row);
    return Run(in_cell, in_dbc, sql);
}

/* The query on s, read as the cell reads it, then closed the cell's way;
 * false after a failure (s is freed then). */
static int ReadAndClose(const char* in_cell, const Cell* in_c, SQLHSTMT s)
{
    SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)QUERY, SQL_NTS);
    int ok = SQL_SUCCEEDED(rc);
    CHECK(ok, "%s: the query: rc %d %s", in_cell, (int)rc, Why(SQL_HANDLE_STMT, s));
    const int wanted = in_c->maxRows ? 2 : 10;
    int rows = 0;
    while (ok && (in_c->maxRows || rows < wanted)) {
        rc = SQLFetch(s);
        if (rc == SQL_NO_DATA)
            break;
        SQLINTEGER value = -1;
        SQLLEN length = 0;
        if (SQL_SUCCEEDED(rc))
            rc = SQLGetData(s, 1, SQL_C_SLONG, &value, 0, &length);
        ok = SQL_SUCCEEDED(rc) && value == rows + 1;
        CHECK(ok, "%s: row %d: rc %d value %d %s", in_cell, rows + 1, (int)rc, (int)value,
              Why(SQL_HANDLE_STMT, s));
        rows++;
    }
    CHECK(!ok || rows == wanted, "%s: %d rows read, expected %d", in_cell, rows, wanted);
    CloseCall call = {s, in_c->close, SQL_ERROR};
    if (in_c->otherThread) {
        pthread_t thread;
        if (pthread_create(&thread, NULL, RunClose, &call) != 0) {
            CHECK(0, "%s: no thread", in_cell);
            RunClose(&call);
        } else {
            pthread_join(thread, NULL);
        }
    } else {
        RunClose(&call);
    }
    CHECK(call.rc == SQL_SUCCESS, "%s: %s rc %d %s", in_cell, CLOSE_NAMES[in_c->close], (int)call.rc,
          in_c->close == FREE_HANDLE ? "" : Why(SQL_HANDLE_STMT, s));
    if (in_c->close != FREE_HANDLE)
        SQLFreeHandle(SQL_HANDLE_STMT, s);
    return ok && call.rc == SQL_SUCCESS;
}

static void RunCell(SQLHENV env, const char* in_conn, SQLHDBC look, const char* in_mode, int in_key,
                    const Cell* in_c)
{
    char cell[256];
    snprintf(cell, sizeof cell, "%s: %s on %s thread, %s statement%s%s", in_mode, CLOSE_NAMES[in_c->close],
             in_c->otherThread ? "another" : "the statement's", in_c->reused ? "a reused" : "a fresh",
             in_c->maxRows ? ", SQL_ATTR_MAX_ROWS 2" : "", in_c->textBegin ? ", begun by its text" : "");
    SQLHDBC dbc = ConnectTo(env, in_conn, "");
    SQLHSTMT s = NewStatement(dbc);
    if (in_c->maxRows)
        SQLSetStmtAttr(s, SQL_ATTR_MAX_ROWS, (SQLPOINTER)(uintptr_t)2, 0);
    if (in_c->reused) {
        const SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)"select 1", SQL_NTS);
        CHECK(SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(s)), "%s: the first query rc %d", cell, (int)rc);
        SQLFreeStmt(s, SQL_CLOSE);
    }
    if (in_c->textBegin) {
        if (!Run(cell, dbc, "begin"))
            goto done;
    } else {
        const SQLRETURN rc = SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
        CHECK(rc == SQL_SUCCESS, "%s: autocommit off rc %d", cell, (int)rc);
    }
    if (!Insert(cell, dbc, in_key, 1))
        goto done;
    const int closed = ReadAndClose(cell, in_c, s);
    s = SQL_NULL_HSTMT;
    if (!closed || !Insert(cell, dbc, in_key, 2))
        goto done;
    if (in_c->textBegin) {
        Run(cell, dbc, "commit");
    } else {
        const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
        CHECK(rc == SQL_SUCCESS, "%s: commit rc %d %s", cell, (int)rc, Why(SQL_HANDLE_DBC, dbc));
    }
    char sql[96];
    snprintf(sql, sizeof sql, "select coalesce(sum(v), 0) + 10 * count(*) from early_close where k = %d", in_key);
    const long kept = Number(look, sql);
    CHECK(kept == 23, "%s: rows kept: %ld (23 is rows 1 and 2)", cell, kept);
done:
    if (s != SQL_NULL_HSTMT)
        SQLFreeHandle(SQL_HANDLE_STMT, s);
    EndConnection(dbc);
}

static void Test(SQLHENV env, const char* in_conn, SQLHDBC look, size_t in_mode)
{
    static char conn[768];
    snprintf(conn, sizeof conn, "%s%s", in_conn, FETCH_MODE_KEYS[in_mode]);
    SQLHSTMT s = NewStatement(look);
    SQLExecDirect(s, (SQLCHAR*)"drop table if exists early_close", SQL_NTS);
    SQLFreeStmt(s, SQL_CLOSE);
    const SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)"create table early_close (k int, v int)", SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "create table rc %d %s", (int)rc, Why(SQL_HANDLE_STMT, s));
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    for (size_t i = 0; i < sizeof CELLS / sizeof CELLS[0]; i++)
        RunCell(env, conn, look, FETCH_MODE_NAMES[in_mode], (int)i + 1, &CELLS[i]);
}

int main(int argc, char** argv) { return RunInFetchModes(argc, argv, Test); }
