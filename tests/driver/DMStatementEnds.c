/* What a statement's end leaves on the server and answers, the same in every
 * fetch mode, through unixODBC against PostgreSQL behind the gateway; the
 * server (pg_stat_activity and the rows, read on a second connection) is the
 * oracle.
 * - A prepared or parameterised query executed with autocommit off, read
 *   to its end or in part and then freed or closed, holds no snapshot: the
 *   session's backend_xmin is null (read committed).
 * - Inside the application's transaction, a cursor closed early while the
 *   statement's query timeout passes, or after the server's own
 *   statement_timeout ended its query: where the rows stream (single-row
 *   mode) the close reads them to keep the transaction, meets the failure
 *   and answers it as its warning, and the transaction is as the server has
 *   it: aborted (the next insert 25P02, the commit 25S03, nothing kept);
 *   elsewhere the inserts before and after it commit; where the query could
 *   not run, its execution answers the error.
 * - There, a query whose WITH inserts rows, closed early, keeps them.
 * - A text that is only a comment answers SQL_SUCCESS, and SQLCancel from
 *   another thread of a running SQLExecDirect makes it answer HY008, with
 *   autocommit on and off.
 * Usage: dm_statement_ends DRIVER.so MESSAGES_DIR MODE, under
 * with_gateway.sh. */
#include <pthread.h>
#include <stdint.h>
#include <time.h>
#include <unistd.h>

#include "DMSession.h"

typedef enum { PREPARED, PARAMETERISED } Execution;
typedef enum { FREE_HANDLE, FREE_CLOSE } End;

typedef struct {
    Execution execution;
    int rows; /* the query's rows; 3 are read to SQL_NO_DATA, 1000 in part */
    End end;
} SnapshotCell;

static const SnapshotCell SNAPSHOT_CELLS[] = {
    {PREPARED, 3, FREE_HANDLE},      {PREPARED, 3, FREE_CLOSE},      {PREPARED, 1000, FREE_HANDLE},
    {PREPARED, 1000, FREE_CLOSE},    {PARAMETERISED, 3, FREE_HANDLE}, {PARAMETERISED, 3, FREE_CLOSE},
    {PARAMETERISED, 1000, FREE_HANDLE}, {PARAMETERISED, 1000, FREE_CLOSE},
};

static void Exec(const char* in_what, SQLHDBC dbc, const char* in_sql)
{
    SQLHSTMT s = NewStatement(dbc);
    const SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)in_sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s: %s: rc %d %s", in_what, in_sql, (int)rc, Why(SQL_HANDLE_STMT, s));
    SQLFreeHandle(SQL_HANDLE_STMT, s);
}

/* The session of pid as pg_stat_activity shows it: 1 when it holds a
 * snapshot, 0 when not, -1 when it is not there. */
static long HoldsSnapshot(SQLHDBC look, long in_pid)
{
    char sql[160];
    snprintf(sql, sizeof sql, "select coalesce(max(case when backend_xmin is null then 0 else 1 end), -1) "
             "from pg_stat_activity where pid = %ld", in_pid);
    return Number(look, sql);
}

static void SnapshotCells(SQLHENV env, const char* in_conn, SQLHDBC look, const char* in_mode)
{
    SQLHDBC dbc = ConnectTo(env, in_conn, "");
    const long pid = Number(dbc, "select pg_backend_pid()");
    SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, (SQLPOINTER)SQL_TXN_READ_COMMITTED, 0);
    SQLRETURN rc = SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    CHECK(rc == SQL_SUCCESS, "%s: autocommit off rc %d", in_mode, (int)rc);
    for (size_t i = 0; i < sizeof SNAPSHOT_CELLS / sizeof SNAPSHOT_CELLS[0]; i++) {
        const SnapshotCell* c = &SNAPSHOT_CELLS[i];
        char cell[160];
        snprintf(cell, sizeof cell, "%s: %s query of %d rows read %s, %s", in_mode,
                 c->execution == PREPARED ? "prepared" : "parameterised", c->rows,
                 c->rows == 3 ? "to its end" : "in part", c->end == FREE_HANDLE ? "SQLFreeHandle" : "SQL_CLOSE");
        SQLHSTMT s = NewStatement(dbc);
        SQLINTEGER count = c->rows;
        SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &count, 0, NULL);
        const char* sql = "select x from generate_series(1, ?) x";
        rc = c->execution == PREPARED ? SQLPrepare(s, (SQLCHAR*)sql, SQL_NTS) : SQL_SUCCESS;
        CHECK(SQL_SUCCEEDED(rc), "%s: prepare rc %d %s", cell, (int)rc, Why(SQL_HANDLE_STMT, s));
        /* A statement closed with SQL_CLOSE runs again, reused, and is checked as a fresh one. */
        for (int round = 1; SQL_SUCCEEDED(rc) && round <= (c->end == FREE_CLOSE ? 2 : 1); round++) {
            rc = c->execution == PREPARED ? SQLExecute(s) : SQLExecDirect(s, (SQLCHAR*)sql, SQL_NTS);
            CHECK(SQL_SUCCEEDED(rc), "%s, round %d: execution rc %d %s", cell, round, (int)rc,
                  Why(SQL_HANDLE_STMT, s));
            int read = 0;
            while (SQL_SUCCEEDED(rc) && (c->rows == 3 || read < 2)) {
                rc = SQLFetch(s);
                if (SQL_SUCCEEDED(rc))
                    read++;
            }
            CHECK(read == (c->rows == 3 ? 3 : 2), "%s, round %d: %d rows read, last rc %d %s", cell, round, read,
                  (int)rc, Why(SQL_HANDLE_STMT, s));
            if (c->end == FREE_CLOSE) {
                rc = SQLFreeStmt(s, SQL_CLOSE);
                CHECK(rc == SQL_SUCCESS, "%s, round %d: SQL_CLOSE rc %d %s", cell, round, (int)rc,
                      Why(SQL_HANDLE_STMT, s));
            } else {
                rc = SQLFreeHandle(SQL_HANDLE_STMT, s);
                CHECK(rc == SQL_SUCCESS, "%s: free rc %d", cell, (int)rc);
            }
            const long held = HoldsSnapshot(look, pid);
            CHECK(held == 0, "%s, round %d: the session %s (backend_xmin)", cell, round,
                  held == 1 ? "holds a snapshot" : "is not in pg_stat_activity");
            const SQLRETURN ended = SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
            CHECK(ended == SQL_SUCCESS, "%s, round %d: commit rc %d %s", cell, round, (int)ended,
                  Why(SQL_HANDLE_DBC, dbc));
        }
        if (c->end == FREE_CLOSE)
            SQLFreeHandle(SQL_HANDLE_STMT, s);
    }
    EndConnection(dbc);
}

/* Rows 1 to 5 at once (past the server's send buffer), then one every 50 ms:
 * about 3 s of rows. */
#define SLOW_QUERY_HEAD "select x, repeat('x', 3000), case when x > 5 then pg_sleep(0.05) end from "
#define SLOW_QUERY SLOW_QUERY_HEAD "generate_series(1, ?) x"

typedef enum { QUERY_TIMEOUT, SERVER_TIMEOUT } Timeout;
static const char* const EXECUTION_NAMES[] = {"prepared", "parameterised", "direct"};

/* Whether the fetch mode reads every row at execution (default,
 * UseMultipleStatements): the slow query then cannot run inside either
 * timeout, and its execution answers the timeout. */
static int ReadsAtExecution(const char* in_mode)
{
    return strcmp(in_mode, "default") == 0 || strcmp(in_mode, "multistatements") == 0;
}

/* The slow query executed on s as in_execution (of EXECUTION_NAMES) does. */
static SQLRETURN ExecuteSlowQuery(SQLHSTMT s, int in_execution)
{
    static SQLINTEGER rows = 65;
    if (in_execution == 2)
        return SQLExecDirect(s, (SQLCHAR*)SLOW_QUERY_HEAD "generate_series(1, 65) x", SQL_NTS);
    SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &rows, 0, NULL);
    if (in_execution == PARAMETERISED)
        return SQLExecDirect(s, (SQLCHAR*)SLOW_QUERY, SQL_NTS);
    const SQLRETURN rc = SQLPrepare(s, (SQLCHAR*)SLOW_QUERY, SQL_NTS);
    return SQL_SUCCEEDED(rc) ? SQLExecute(s) : rc;
}

/* Polls until the session of pid runs no command (its query ended), at most
 * about 60 s; whether it did. */
static int WaitUntilNotActive(SQLHDBC look, long in_pid)
{
    char sql[160];
    snprintf(sql, sizeof sql, "select count(*) from pg_stat_activity where pid = %ld and state = 'active'",
             in_pid);
    for (int i = 0; i < 600; i++) {
        if (Number(look, sql) == 0)
            return 1;
        Number(look, "select 1 from pg_sleep(0.1)");
    }
    return 0;
}

static void EarlyCloseCell(SQLHENV env, const char* in_conn, SQLHDBC look, const char* in_mode, int in_key,
                           Timeout in_timeout, int in_execution)
{
    char cell[160];
    snprintf(cell, sizeof cell, "%s: early close of a %s query, %s", in_mode, EXECUTION_NAMES[in_execution],
             in_timeout == QUERY_TIMEOUT ? "query timeout during the close" : "statement_timeout before the close");
    SQLHDBC dbc = ConnectTo(env, in_conn, "");
    const long pid = Number(dbc, "select pg_backend_pid()");
    if (in_timeout == SERVER_TIMEOUT)
        Exec(cell, dbc, "set statement_timeout = 1000");
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    char sql[96];
    snprintf(sql, sizeof sql, "insert into statement_ends values (%d, 1)", in_key);
    Exec(cell, dbc, sql);
    SQLHSTMT s = NewStatement(dbc);
    if (in_timeout == QUERY_TIMEOUT)
        SQLSetStmtAttr(s, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)(uintptr_t)1, 0);
    SQLRETURN rc = ExecuteSlowQuery(s, in_execution);
    if (ReadsAtExecution(in_mode)) {
        CHECK(rc == SQL_ERROR && (StatementHasState(s, "HYT00") || StatementHasState(s, "57014")),
              "%s: the execution rc %d %s (expected the timeout)", cell, (int)rc, Why(SQL_HANDLE_STMT, s));
        SQLFreeHandle(SQL_HANDLE_STMT, s);
        SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
        EndConnection(dbc);
        return;
    }
    CHECK(SQL_SUCCEEDED(rc), "%s: the execution rc %d %s", cell, (int)rc, Why(SQL_HANDLE_STMT, s));
    for (int i = 0; i < 2 && SQL_SUCCEEDED(rc); i++) {
        rc = SQLFetch(s);
        CHECK(SQL_SUCCEEDED(rc), "%s: fetch %d rc %d %s", cell, i + 1, (int)rc, Why(SQL_HANDLE_STMT, s));
    }
    if (in_timeout == SERVER_TIMEOUT)
        CHECK(WaitUntilNotActive(look, pid), "%s: the query still runs", cell);
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    rc = SQLCloseCursor(s);
    clock_gettime(CLOCK_MONOTONIC, &end);
    /* Shown, not checked: a busy machine stretches it. */
    printf("%s: the close took %ld ms\n", cell,
           (long)((end.tv_sec - start.tv_sec) * 1000 + (end.tv_nsec - start.tv_nsec) / 1000000));
    /* The failure that ended the streaming rows reaches the application,
     * with what it did to the transaction. */
    const int aborted = strcmp(in_mode, "singlerow") == 0;
    CHECK(rc == (aborted ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS), "%s: close rc %d %s", cell, (int)rc,
          Why(SQL_HANDLE_STMT, s));
    if (aborted) {
        SQLCHAR state[6] = "", text[1024] = "";
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0, n = 1;
        int told = 0;
        while (!told && SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, s, n++, state, &native, text, sizeof text,
                                                    &length)))
            told = strcmp((const char*)state, "01000") == 0 && strstr((const char*)text, "aborted the transaction");
        CHECK(told, "%s: the close's warning does not say the transaction is aborted: %s", cell,
              Why(SQL_HANDLE_STMT, s));
    }
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    snprintf(sql, sizeof sql, "insert into statement_ends values (%d, 2)", in_key);
    if (aborted) {
        s = NewStatement(dbc);
        rc = SQLExecDirect(s, (SQLCHAR*)sql, SQL_NTS);
        CHECK(rc == SQL_ERROR && StatementHasState(s, "25P02"), "%s: the insert after the close rc %d %s", cell,
              (int)rc, Why(SQL_HANDLE_STMT, s));
        SQLFreeHandle(SQL_HANDLE_STMT, s);
    } else {
        Exec(cell, dbc, sql);
    }
    rc = SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    if (aborted) {
        SQLCHAR state[6] = "";
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLCHAR text[8];
        SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, text, sizeof text, &length);
        CHECK(rc == SQL_ERROR && strcmp((const char*)state, "25S03") == 0, "%s: commit rc %d %s", cell, (int)rc,
              Why(SQL_HANDLE_DBC, dbc));
    } else {
        CHECK(rc == SQL_SUCCESS, "%s: commit rc %d %s", cell, (int)rc, Why(SQL_HANDLE_DBC, dbc));
    }
    snprintf(sql, sizeof sql, "select coalesce(sum(v), 0) + 10 * count(*) from statement_ends where k = %d",
             in_key);
    const long kept = Number(look, sql);
    CHECK(kept == (aborted ? 0 : 23), "%s: rows kept: %ld (23 is rows 1 and 2)", cell, kept);
    EndConnection(dbc);
}

/* Inside the application's transaction, a query whose WITH inserts rows,
 * read in part and closed early (its rows well past the server's send
 * buffer), keeps every row it inserted: the close must not take its writes
 * back. */
static void WritingQueryCell(SQLHENV env, const char* in_conn, SQLHDBC look, const char* in_mode)
{
    SQLHDBC dbc = ConnectTo(env, in_conn, "");
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    SQLHSTMT s = NewStatement(dbc);
    SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)"with i as (insert into statement_ends select 100, g from "
                                 "generate_series(1, 2000) g returning v) select v, repeat('x', 3000) from i",
                                 SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s: the writing query rc %d %s", in_mode, (int)rc, Why(SQL_HANDLE_STMT, s));
    rc = SQLFetch(s);
    CHECK(SQL_SUCCEEDED(rc), "%s: the writing query's fetch rc %d %s", in_mode, (int)rc, Why(SQL_HANDLE_STMT, s));
    rc = SQLCloseCursor(s);
    CHECK(SQL_SUCCEEDED(rc), "%s: the writing query's close rc %d %s", in_mode, (int)rc, Why(SQL_HANDLE_STMT, s));
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    rc = SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    CHECK(rc == SQL_SUCCESS, "%s: the writing query's commit rc %d %s", in_mode, (int)rc, Why(SQL_HANDLE_DBC, dbc));
    const long kept = Number(look, "select count(*) from statement_ends where k = 100");
    CHECK(kept == 2000, "%s: the writing query closed early kept %ld of its 2000 rows", in_mode, kept);
    EndConnection(dbc);
}

static const char* const COMMENT_TEXTS[] = {"-- x", "/* */", ";"};

static void CommentCells(SQLHENV env, const char* in_conn, const char* in_mode)
{
    SQLHDBC dbc = ConnectTo(env, in_conn, "");
    for (int autocommit = 1; autocommit >= 0; autocommit--) {
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                          (SQLPOINTER)(uintptr_t)(autocommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0);
        for (size_t t = 0; t < sizeof COMMENT_TEXTS / sizeof COMMENT_TEXTS[0]; t++) {
            SQLHSTMT s = NewStatement(dbc);
            const SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)COMMENT_TEXTS[t], SQL_NTS);
            CHECK(rc == SQL_SUCCESS, "%s: \"%s\" with autocommit %s: rc %d %s", in_mode, COMMENT_TEXTS[t],
                  autocommit ? "on" : "off", (int)rc, Why(SQL_HANDLE_STMT, s));
            SQLFreeHandle(SQL_HANDLE_STMT, s);
        }
    }
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    EndConnection(dbc);
}

typedef struct {
    SQLHSTMT stmt;
    SQLRETURN rc;
} Sleeper;

static void* RunSleep(void* in_sleeper)
{
    Sleeper* sleeper = (Sleeper*)in_sleeper;
    sleeper->rc = SQLExecDirect(sleeper->stmt, (SQLCHAR*)"select pg_sleep(60)", SQL_NTS);
    return NULL;
}

static void CancelCells(SQLHENV env, const char* in_conn, SQLHDBC look, const char* in_mode)
{
    static int locked;
    if (!locked++)
        LockStatementsApart();
    for (int autocommit = 1; autocommit >= 0; autocommit--) {
        SQLHDBC dbc = ConnectTo(env, in_conn, "");
        const long pid = Number(dbc, "select pg_backend_pid()");
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                          (SQLPOINTER)(uintptr_t)(autocommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0);
        Sleeper sleeper = {NewStatement(dbc), SQL_SUCCESS};
        pthread_t thread;
        CHECK(pthread_create(&thread, NULL, RunSleep, &sleeper) == 0, "%s: no thread", in_mode);
        /* The call is canceled once the server runs its sleep. */
        char sql[192];
        snprintf(sql, sizeof sql, "select count(*) from pg_stat_activity where pid = %ld and state = 'active'",
                 pid);
        int running = 0;
        for (int i = 0; i < 1200 && !running; i++) {
            running = Number(look, sql) == 1;
            if (!running)
                usleep(100 * 1000);
        }
        CHECK(running, "%s: the sleep never ran", in_mode);
        const SQLRETURN rc = SQLCancel(sleeper.stmt);
        CHECK(rc == SQL_SUCCESS, "%s: SQLCancel rc %d", in_mode, (int)rc);
        pthread_join(thread, NULL);
        CHECK(sleeper.rc == SQL_ERROR && StatementHasState(sleeper.stmt, "HY008"),
              "%s: the canceled call with autocommit %s: rc %d %s", in_mode, autocommit ? "on" : "off",
              (int)sleeper.rc, Why(SQL_HANDLE_STMT, sleeper.stmt));
        SQLFreeHandle(SQL_HANDLE_STMT, sleeper.stmt);
        SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
        EndConnection(dbc);
    }
}

static void Test(SQLHENV env, const char* in_conn, SQLHDBC look, size_t in_mode)
{
    static char conn[768];
    snprintf(conn, sizeof conn, "%s%s", in_conn, FETCH_MODE_KEYS[in_mode]);
    const char* mode = FETCH_MODE_NAMES[in_mode];
    SnapshotCells(env, conn, look, mode);
    Exec(mode, look, "drop table if exists statement_ends");
    Exec(mode, look, "create table statement_ends (k int, v int)");
    for (int execution = 0; execution < 3; execution++) {
        EarlyCloseCell(env, conn, look, mode, 2 * execution + 1, QUERY_TIMEOUT, execution);
        EarlyCloseCell(env, conn, look, mode, 2 * execution + 2, SERVER_TIMEOUT, execution);
    }
    WritingQueryCell(env, conn, look, mode);
    CommentCells(env, conn, mode);
    CancelCells(env, conn, look, mode);
}

int main(int argc, char** argv) { return RunInFetchModes(argc, argv, Test); }
