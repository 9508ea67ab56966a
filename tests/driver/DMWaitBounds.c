/* A statement that waits for its connection while another thread's
 * statement uses it keeps its own SQL_ATTR_QUERY_TIMEOUT and can be
 * cancelled, through unixODBC (locks per statement) against PostgreSQL
 * behind the gateway. The holder is an execution blocked in the server on an
 * advisory lock that a second connection of the test holds (every fetch
 * mode), or, where rows stream (SingleRowMode, UseDeclareFetch), a cursor
 * left open after its first row. Beside it, in a table of cases: a waiter
 * with a timeout of 1 s, alone or queued behind a first waiter without a
 * timeout or with one of 30 s, must end with HYT00 while the holder still
 * holds and the first waiter still waits; a waiter without a timeout must
 * end with HY008 when another thread calls SQLCancel on it. The holder is
 * released only after the waiter's end has been checked, so no time bound
 * decides the result: a waiter that has not ended 20 s after its timeout
 * fails the case. Then every statement runs again, and the first waiter's
 * execution has run.
 * Usage: dm_wait_bounds DRIVER.so MESSAGES_DIR MODE, under with_gateway.sh
 * with_dialect.sh; MODE is default, singlerow, declarefetch or
 * multistatements. */
#include <sql.h>
#include <sqlext.h>

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "DMSetup.h"
#include "DMThreaded.h"

/* How long past its own timeout a waiter may take to end. */
#define GRACE_SECONDS 20
#define ADVISORY_KEY 167167

static SQLHENV g_env;
static SQLHDBC g_dbc;
/* Holds the advisory lock the holder's execution waits for. */
static SQLHDBC g_locker;

static void State(SQLSMALLINT in_type, SQLHANDLE in_handle, char* out_state, char* out_text, size_t in_size)
{
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    out_state[0] = 0;
    out_text[0] = 0;
    SQLGetDiagRec(in_type, in_handle, 1, (SQLCHAR*)out_state, &native, (SQLCHAR*)out_text, (SQLSMALLINT)in_size,
                  &length);
}

/* One execution on its own thread: "select N", its value read back. */
typedef struct {
    SQLHSTMT stmt;
    char sql[200];
    pthread_t thread;
    SQLRETURN rc;
    SQLINTEGER value;
    char state[6];
    char text[300];
    int done;
} Call;

static void* RunCall(void* in_call)
{
    Call* c = (Call*)in_call;
    c->rc = SQLExecDirect(c->stmt, (SQLCHAR*)c->sql, SQL_NTS);
    if (SQL_SUCCEEDED(c->rc)) {
        SQLLEN ind = 0;
        if (SQL_SUCCEEDED(SQLFetch(c->stmt)))
            SQLGetData(c->stmt, 1, SQL_C_SLONG, &c->value, 0, &ind);
        SQLFreeStmt(c->stmt, SQL_CLOSE);
    } else {
        State(SQL_HANDLE_STMT, c->stmt, c->state, c->text, sizeof c->text);
    }
    __atomic_store_n(&c->done, 1, __ATOMIC_RELEASE);
    return NULL;
}

static void Start(Call* c, SQLHSTMT in_stmt, const char* in_sql)
{
    c->stmt = in_stmt;
    snprintf(c->sql, sizeof c->sql, "%s", in_sql);
    c->rc = SQL_INVALID_HANDLE;
    c->value = -1;
    c->state[0] = 0;
    c->text[0] = 0;
    c->done = 0;
    pthread_create(&c->thread, NULL, RunCall, c);
}

static int IsDone(Call* c) { return __atomic_load_n(&c->done, __ATOMIC_ACQUIRE); }

/* Whether the call ended within in_seconds; with in_cancel, SQLCancel is
 * called on its statement every tenth of a second meanwhile. */
static int AwaitEnd(Call* c, int in_seconds, int in_cancel)
{
    for (int tenths = 0; tenths < in_seconds * 10; tenths++) {
        if (IsDone(c))
            return 1;
        if (in_cancel)
            SQLCancel(c->stmt);
        usleep(100000);
    }
    return IsDone(c);
}

static SQLHSTMT NewStatement(SQLHDBC in_dbc, uintptr_t in_timeout)
{
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &s);
    SQLSetStmtAttr(s, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)in_timeout, 0);
    return s;
}

static int Run(SQLHDBC in_dbc, const char* in_sql)
{
    SQLHSTMT s = NewStatement(in_dbc, 0);
    const SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)in_sql, SQL_NTS);
    if (!SQL_SUCCEEDED(rc)) {
        char state[6], text[300];
        State(SQL_HANDLE_STMT, s, state, text, sizeof text);
        printf("FAIL %s: rc %d [%s] %s\n", in_sql, (int)rc, state, text);
        g_failures++;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return SQL_SUCCEEDED(rc);
}

/* The number of sessions waiting for the advisory lock, as the server sees it. */
static int LockWaiters(void)
{
    SQLHSTMT s = NewStatement(g_locker, 0);
    SQLINTEGER count = -1;
    SQLLEN ind = 0;
    if (SQL_SUCCEEDED(SQLExecDirect(s,
                                    (SQLCHAR*)"select count(*)::int from pg_locks where locktype = 'advisory' "
                                              "and not granted",
                                    SQL_NTS)) &&
        SQL_SUCCEEDED(SQLFetch(s)))
        SQLGetData(s, 1, SQL_C_SLONG, &count, 0, &ind);
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return count;
}

/* What holds the connection while the waiters wait. */
typedef struct {
    const char* name;
    int streamingOnly;
} Holder;
static const Holder HOLDERS[] = {
    {"an execution blocked in the server", 0},
    {"a cursor left open after its first row", 1},
};

typedef struct {
    const char* name;
    /* The first waiter's timeout, -1 for none ahead of the waiter. */
    int firstTimeout;
    /* The waiter has no timeout and is cancelled from another thread. */
    int cancel;
} WaitCase;
static const WaitCase CASES[] = {
    {"a waiter of 1 s", -1, 0},
    {"a waiter of 1 s behind one without a timeout", 0, 0},
    {"a waiter of 1 s behind one of 30 s", 30, 0},
    {"a waiter without a timeout, cancelled", -1, 1},
};

static void RunCase(const Holder* in_holder, const WaitCase* in_case)
{
    char label[200];
    snprintf(label, sizeof label, "%s, %s", in_holder->name, in_case->name);
    SQLHSTMT holder = NewStatement(g_dbc, 0);
    Call held;
    memset(&held, 0, sizeof held);
    int holding = 0;
    if (!in_holder->streamingOnly) {
        char sql[120];
        snprintf(sql, sizeof sql, "select pg_advisory_lock(%d)", ADVISORY_KEY);
        if (!Run(g_locker, sql))
            return;
        snprintf(sql, sizeof sql, "select 7 from (select pg_advisory_xact_lock(%d)) x", ADVISORY_KEY);
        Start(&held, holder, sql);
        /* Blocked in the server, the connection's: no timing. */
        for (int tenths = 0; tenths < 300 && LockWaiters() != 1 && !IsDone(&held); tenths++)
            usleep(100000);
        holding = !IsDone(&held) && LockWaiters() == 1;
    } else {
        SQLRETURN rc = SQLExecDirect(holder, (SQLCHAR*)"select g from generate_series(1, 200000) g", SQL_NTS);
        holding = SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(holder));
    }
    CHECK(holding, "%s: the holder does not hold the connection", label);

    SQLHSTMT firstStmt = NewStatement(g_dbc, in_case->firstTimeout > 0 ? (uintptr_t)in_case->firstTimeout : 0);
    SQLHSTMT waiterStmt = NewStatement(g_dbc, in_case->cancel ? 0 : 1);
    Call first, waiter;
    memset(&first, 0, sizeof first);
    if (in_case->firstTimeout >= 0) {
        Start(&first, firstStmt, "select 2");
        /* Most likely queued first; the waiter's check holds in either order. */
        usleep(300000);
    }
    Start(&waiter, waiterStmt, "select 3");
    const int ended = AwaitEnd(&waiter, 1 + GRACE_SECONDS, in_case->cancel);
    const char* expected = in_case->cancel ? "HY008" : "HYT00";
    CHECK(ended, "%s: the waiter still waits %d s after its timeout", label, GRACE_SECONDS);
    if (ended) {
        CHECK(waiter.rc == SQL_ERROR && strcmp(waiter.state, expected) == 0,
              "%s: the waiter ended with rc %d [%s] %s, expected %s", label, (int)waiter.rc, waiter.state,
              waiter.text, expected);
        CHECK(in_holder->streamingOnly || !IsDone(&held), "%s: the holder ended before the waiter", label);
        if (in_case->firstTimeout >= 0)
            CHECK(!IsDone(&first), "%s: the first waiter ended (rc %d [%s]) before the waiter", label,
                  (int)first.rc, first.state);
    }

    /* The holder lets go. */
    if (!in_holder->streamingOnly) {
        char sql[120];
        snprintf(sql, sizeof sql, "select pg_advisory_unlock(%d)", ADVISORY_KEY);
        Run(g_locker, sql);
        pthread_join(held.thread, NULL);
        CHECK(held.rc == SQL_SUCCESS && held.value == 7, "%s: the holder's execution: rc %d [%s] value %d", label,
              (int)held.rc, held.state, (int)held.value);
    } else {
        SQLCloseCursor(holder);
    }
    pthread_join(waiter.thread, NULL);
    if (in_case->firstTimeout >= 0) {
        pthread_join(first.thread, NULL);
        CHECK(first.rc == SQL_SUCCESS && first.value == 2, "%s: the first waiter: rc %d [%s] %s, value %d", label,
              (int)first.rc, first.state, first.text, (int)first.value);
    }
    /* Nothing of the failed wait stays with the statement. */
    Start(&waiter, waiterStmt, "select 4");
    pthread_join(waiter.thread, NULL);
    CHECK(waiter.rc == SQL_SUCCESS && waiter.value == 4, "%s: the waiter afterwards: rc %d [%s] %s, value %d", label,
          (int)waiter.rc, waiter.state, waiter.text, (int)waiter.value);
    SQLFreeHandle(SQL_HANDLE_STMT, holder);
    SQLFreeHandle(SQL_HANDLE_STMT, firstStmt);
    SQLFreeHandle(SQL_HANDLE_STMT, waiterStmt);
    printf("%s: checked\n", label);
}

static SQLHDBC Connect(const char* in_conn)
{
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, g_env, &dbc);
    const SQLRETURN rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)in_conn, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        char state[6], text[300];
        State(SQL_HANDLE_DBC, dbc, state, text, sizeof text);
        printf("FAIL connect rc %d [%s] %s\n", (int)rc, state, text);
        exit(1);
    }
    return dbc;
}

int main(int argc, char** argv)
{
    const size_t mode = FetchModeOf(argc, argv);
    const char* port = WriteDataSources(argv[1], argv[2], "", "");
    LockStatementsApart();
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &g_env);
    SQLSetEnvAttr(g_env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    char conn[512];
    snprintf(conn, sizeof conn,
             "DRIVER={Orvane Plenth};Server=127.0.0.1;Port=%s;Database=dialect;SSLmode=disable;"
             "UID=scram_user;PWD=scram_user_pw%s",
             port, FETCH_MODES[mode].connection);
    g_dbc = Connect(conn);
    snprintf(conn, sizeof conn,
             "DRIVER={Orvane Plenth};Server=127.0.0.1;Port=%s;Database=dialect;SSLmode=disable;"
             "UID=scram_user;PWD=scram_user_pw",
             port);
    g_locker = Connect(conn);
    for (size_t h = 0; h < sizeof HOLDERS / sizeof HOLDERS[0]; h++) {
        /* Elsewhere an open cursor leaves the connection free. */
        if (HOLDERS[h].streamingOnly && !FETCH_MODES[mode].streams)
            continue;
        for (size_t c = 0; c < sizeof CASES / sizeof CASES[0]; c++)
            RunCase(&HOLDERS[h], &CASES[c]);
    }
    SQLDisconnect(g_locker);
    SQLFreeHandle(SQL_HANDLE_DBC, g_locker);
    SQLDisconnect(g_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, g_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    printf("%s '%s': %d failures\n", g_failures ? "FAIL" : "ok", FETCH_MODES[mode].name, g_failures);
    return g_failures ? 1 : 0;
}
