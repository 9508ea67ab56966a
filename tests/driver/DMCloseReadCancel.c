/* SQLCancel from another thread while a cursor's close reads what its query
 * still sends, through unixODBC (Threading 1) against PostgreSQL behind the
 * gateway, in one fetch mode whose cursor holds the session across calls
 * (SingleRowMode, UseDeclareFetch: the others' closes read nothing and keep
 * the section). Each cell opens the application's transaction
 * (autocommit off), inserts row 1, runs a query whose rows never end on
 * their own (a sleep of 10 ms per row of 20,000, each of 2 kB, so that the
 * server sends them as they come), reads 10 rows and
 * closes the cursor (SQLCloseCursor or SQLFreeStmt(SQL_CLOSE)) on a thread
 * that the step hook holds inside the close's read: where the close has let
 * SQLCancel in ("close_read"), or, where the rows stream, where its drain
 * of them begins ("close_drain"). SQLCancel must return while the close is
 * held there; the close is then let go.
 * - Where the rows stream (SingleRowMode), the close reads them to keep the
 *   transaction: the cancel ends that read, and the close answers as for any
 *   failure of it: SQLCloseCursor SQL_SUCCESS_WITH_INFO with a 01000
 *   warning that the transaction is aborted (SQLFreeStmt, which the driver
 *   lets answer no warning, SQL_SUCCESS). The server has the
 *   session idle in its aborted transaction, the next insert answers 25P02
 *   and the commit 25S03 (a rollback SQL_SUCCESS), and nothing is kept.
 * - A declared cursor's close reads nothing of the query (it sends "close"):
 *   SQLCancel ends nothing, the close answers SQL_SUCCESS, the
 *   server has the session idle in its transaction, and rows 1 and 2 commit
 *   (or roll back).
 * The query runs direct or prepared, on a fresh statement or on one that
 * ran and closed a query before. The server, read on a second connection,
 * is the oracle. Usage: dm_close_read_cancel DRIVER.so MESSAGES_DIR MODE,
 * under with_gateway.sh. */
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <unistd.h>

#include "DMSession.h"
#include "StepHost.h"

typedef enum { CLOSE_CURSOR, FREE_CLOSE } Close;
static const char* const CLOSE_NAMES[] = {"SQLCloseCursor", "SQLFreeStmt(SQL_CLOSE)"};

typedef struct {
    Close close;
    int prepared;
    int reused;
    const char* hold; /* the close's step at which SQLCancel comes */
} Cell;

static const Cell CELLS[] = {
    {CLOSE_CURSOR, 0, 0, "close_read"},  {FREE_CLOSE, 0, 0, "close_read"},  {CLOSE_CURSOR, 1, 0, "close_read"},
    {FREE_CLOSE, 1, 1, "close_read"},    {CLOSE_CURSOR, 0, 1, "close_read"}, {CLOSE_CURSOR, 0, 0, "close_drain"},
    {FREE_CLOSE, 0, 1, "close_drain"},   {CLOSE_CURSOR, 1, 1, "close_drain"}, {FREE_CLOSE, 1, 0, "close_drain"},
};

/* Rows that outlast any hold of the close. */
#define QUERY "select g, pg_sleep(0.01), repeat('x', 2000) from generate_series(1, 20000) g"

static const char* g_stalled = "";

static void OnStall(int in_signal)
{
    (void)in_signal;
    char line[300];
    const int length = snprintf(line, sizeof line, "FAIL %s: a call did not end\n", g_stalled);
    if (write(1, line, (size_t)length) < 0) {
    }
    _exit(1);
}

typedef struct {
    SQLHSTMT stmt;
    Close close;
    StepClient* steps;
    SQLRETURN rc;
    volatile int done;
} CloseCall;

static void* RunClose(void* in_call)
{
    CloseCall* call = (CloseCall*)in_call;
    pthread_setspecific(g_stepKey, call->steps);
    call->rc = call->close == CLOSE_CURSOR ? SQLCloseCursor(call->stmt) : SQLFreeStmt(call->stmt, SQL_CLOSE);
    pthread_setspecific(g_stepKey, NULL);
    __atomic_store_n(&call->done, 1, __ATOMIC_RELEASE);
    return NULL;
}

static int Run(const char* in_cell, SQLHDBC in_dbc, const char* in_sql, int in_expectSuccess)
{
    SQLHSTMT s = NewStatement(in_dbc);
    const SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)in_sql, SQL_NTS);
    if (in_expectSuccess)
        CHECK(SQL_SUCCEEDED(rc), "%s: %s: rc %d %s", in_cell, in_sql, (int)rc, Why(SQL_HANDLE_STMT, s));
    else
        CHECK(rc == SQL_ERROR && StatementHasState(s, "25P02"), "%s: %s in the aborted transaction: rc %d %s",
              in_cell, in_sql, (int)rc, Why(SQL_HANDLE_STMT, s));
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return SQL_SUCCEEDED(rc);
}

/* Whether one of the statement's records is the close's 01000 that says the
 * transaction is aborted. */
static int ToldAborted(SQLHSTMT s)
{
    SQLCHAR state[6] = "", text[1024] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    for (SQLSMALLINT n = 1; n < 10; n++) {
        if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, s, n, state, &native, text, sizeof text, &length)))
            return 0;
        if (strcmp((const char*)state, "01000") == 0 && strstr((const char*)text, "aborted the transaction"))
            return 1;
    }
    return 0;
}

static void RunCell(SQLHENV env, const char* in_conn, SQLHDBC look, const char* in_mode, int in_key,
                    const Cell* in_c, int in_harness, StepClient* in_steps)
{
    char cell[256];
    snprintf(cell, sizeof cell, "%s: %s held at %s, %s query on a %s statement", in_mode, CLOSE_NAMES[in_c->close],
             in_c->hold, in_c->prepared ? "prepared" : "direct", in_c->reused ? "reused" : "fresh");
    g_stalled = cell;
    const int streams = strcmp(in_mode, "singlerow") == 0;
    SQLHDBC dbc = ConnectTo(env, in_conn, "");
    const long pid = Number(dbc, "select pg_backend_pid()");
    SQLHSTMT s = NewStatement(dbc);
    if (in_c->reused) {
        SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)"select 1", SQL_NTS);
        CHECK(SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(s)), "%s: the first query rc %d", cell, (int)rc);
        SQLFreeStmt(s, SQL_CLOSE);
    }
    SQLRETURN rc = SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    CHECK(rc == SQL_SUCCESS, "%s: autocommit off rc %d", cell, (int)rc);
    char sql[128];
    snprintf(sql, sizeof sql, "insert into close_read_cancel values (%d, 1)", in_key);
    if (!Run(cell, dbc, sql, 1))
        goto done;
    if (in_c->prepared) {
        rc = SQLPrepare(s, (SQLCHAR*)QUERY, SQL_NTS);
        if (SQL_SUCCEEDED(rc))
            rc = SQLExecute(s);
    } else {
        rc = SQLExecDirect(s, (SQLCHAR*)QUERY, SQL_NTS);
    }
    CHECK(SQL_SUCCEEDED(rc), "%s: the query rc %d %s", cell, (int)rc, Why(SQL_HANDLE_STMT, s));
    if (!SQL_SUCCEEDED(rc))
        goto done;
    for (int i = 0; i < 10; i++) {
        SQLINTEGER value = -1;
        SQLLEN length = 0;
        rc = SQLFetch(s);
        if (SQL_SUCCEEDED(rc))
            rc = SQLGetData(s, 1, SQL_C_SLONG, &value, 0, &length);
        CHECK(SQL_SUCCEEDED(rc) && value == i + 1, "%s: row %d rc %d value %d %s", cell, i + 1, (int)rc,
              (int)value, Why(SQL_HANDLE_STMT, s));
        if (!SQL_SUCCEEDED(rc))
            goto done;
    }

    CloseCall call = {s, in_c->close, in_steps, SQL_ERROR, 0};
    pthread_t closer;
    if (pthread_create(&closer, NULL, RunClose, &call) != 0) {
        CHECK(0, "%s: no thread", cell);
        goto done;
    }
    alarm(120);
    const int held = HoldAt(in_harness, in_c->hold);
    CHECK(held, "%s: the close never reached %s", cell, in_c->hold);
    /* Held inside its read: SQLCancel must not wait for the close's end. */
    const SQLRETURN cancel = SQLCancel(s);
    CHECK(cancel == SQL_SUCCESS, "%s: SQLCancel rc %d", cell, (int)cancel);
    CHECK(!__atomic_load_n(&call.done, __ATOMIC_ACQUIRE), "%s: the close ended while held", cell);
    if (held)
        Answer(in_harness);
    /* The close's later steps, until it returns. */
    while (!__atomic_load_n(&call.done, __ATOMIC_ACQUIRE)) {
        if (!Readable(in_harness, 20))
            continue;
        char step[128];
        if (ReadStep(in_harness, step, sizeof step))
            Answer(in_harness);
    }
    pthread_join(closer, NULL);
    alarm(0);

    const SQLRETURN expected = streams && in_c->close == CLOSE_CURSOR ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    CHECK(call.rc == expected, "%s: the close rc %d, expected %d %s", cell, (int)call.rc, (int)expected,
          Why(SQL_HANDLE_STMT, s));
    /* unixODBC reads no records after SQL_SUCCESS: SQLFreeStmt's warning
     * stays unseen there, and the statements after it tell. */
    if (streams && in_c->close == CLOSE_CURSOR)
        CHECK(ToldAborted(s), "%s: the close's records do not say the transaction is aborted: %s", cell,
              Why(SQL_HANDLE_STMT, s));
    else if (!streams)
        CHECK(!ToldAborted(s), "%s: the close says the transaction is aborted", cell);
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    s = SQL_NULL_HSTMT;

    /* The server: no query runs, the transaction as the close said. */
    snprintf(sql, sizeof sql, "select count(*) from pg_stat_activity where pid = %ld and state = '%s'", pid,
             streams ? "idle in transaction (aborted)" : "idle in transaction");
    CHECK(Number(look, sql) == 1, "%s: the session is not %s", cell,
          streams ? "idle in its aborted transaction" : "idle in its transaction");
    snprintf(sql, sizeof sql, "insert into close_read_cancel values (%d, 2)", in_key);
    Run(cell, dbc, sql, !streams);
    /* Every other cell rolls back, which needs no block to be healthy. */
    const int rollback = in_key % 2 == 0;
    rc = SQLEndTran(SQL_HANDLE_DBC, dbc, rollback ? SQL_ROLLBACK : SQL_COMMIT);
    if (rollback) {
        CHECK(rc == SQL_SUCCESS, "%s: rollback rc %d %s", cell, (int)rc, Why(SQL_HANDLE_DBC, dbc));
    } else if (streams) {
        SQLCHAR state[6] = "", text[8];
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, text, sizeof text, &length);
        CHECK(rc == SQL_ERROR && strcmp((const char*)state, "25S03") == 0, "%s: commit rc %d %s", cell, (int)rc,
              Why(SQL_HANDLE_DBC, dbc));
    } else {
        CHECK(rc == SQL_SUCCESS, "%s: commit rc %d %s", cell, (int)rc, Why(SQL_HANDLE_DBC, dbc));
    }
    snprintf(sql, sizeof sql, "select coalesce(sum(v), 0) + 10 * count(*) from close_read_cancel where k = %d",
             in_key);
    const long kept = Number(look, sql);
    CHECK(kept == (streams || rollback ? 0 : 23), "%s: rows kept: %ld (23 is rows 1 and 2)", cell, kept);
    /* The session runs the next statement. */
    CHECK(Number(dbc, "select 42") == 42, "%s: the next query", cell);
done:
    if (s != SQL_NULL_HSTMT)
        SQLFreeHandle(SQL_HANDLE_STMT, s);
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    EndConnection(dbc);
}

int main(int argc, char** argv)
{
    if (argc < 4) {
        printf("FAIL usage: %s DRIVER.so MESSAGES_DIR MODE\n", argv[0]);
        return 1;
    }
    size_t mode = FETCH_MODE_COUNT;
    for (size_t m = 0; m < FETCH_MODE_COUNT; m++)
        if (strcmp(argv[3], FETCH_MODE_NAMES[m]) == 0)
            mode = m;
    if (mode == FETCH_MODE_COUNT) {
        printf("FAIL no fetch mode named %s\n", argv[3]);
        return 1;
    }
    char base[512];
    SQLHENV env = StartSession(argc, argv, base, sizeof base);
    if (!env)
        return 1;
    /* SQLCancel reaches the driver while another thread's close runs. */
    LockStatementsApart();
    signal(SIGALRM, OnStall);
    StepClient steps;
    const int harness = OpenStepClient(&steps, "@close:");
    if (pthread_key_create(&g_stepKey, NULL) != 0 || harness < 0) {
        printf("FAIL no step hook\n");
        return 1;
    }
    static char conn[768];
    snprintf(conn, sizeof conn, "%s%s", base, FETCH_MODE_KEYS[mode]);
    SQLHDBC look = ConnectTo(env, base, "");
    Run("setup", look, "drop table if exists close_read_cancel", 1);
    Run("setup", look, "create table close_read_cancel (k int, v int)", 1);
    const int streams = strcmp(FETCH_MODE_NAMES[mode], "singlerow") == 0;
    for (size_t i = 0; i < sizeof CELLS / sizeof CELLS[0]; i++) {
        /* Only streaming rows are drained. */
        if (!streams && strcmp(CELLS[i].hold, "close_drain") == 0)
            continue;
        RunCell(env, conn, look, FETCH_MODE_NAMES[mode], (int)i + 1, &CELLS[i], harness, &steps);
    }
    EndConnection(look);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    printf("%s: %d failures\n", argv[0], g_failures);
    return g_failures ? 1 : 0;
}
