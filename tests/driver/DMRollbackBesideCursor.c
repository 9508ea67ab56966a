/* A rollback on one thread beside other threads' declared cursors, through
 * unixODBC (Threading 1 and 0), UseDeclareFetch with blocks of 3 rows,
 * autocommit off, with the driver's step hook holding calls at named points.
 * The driver manager applies the cursor behaviour the driver answers for a
 * rollback to every statement once the driver's SQLEndTran has returned, so
 * what the driver answers must hold for a cursor opened in between:
 *  1. H has a cursor open, a row inserted in the transaction, and its next
 *     fetch is held inside its call on thread F; thread R rolls back. R finds
 *     the fetch under way and waits for it without spinning: it makes no
 *     further try while the fetch is held. F's fetch then reads row 2.
 *  2. R is held after its driver call let the connection go, before the
 *     driver manager's bookkeeping: H reads the rest of its rows in order,
 *     then X executes a query of 3,000 rows (a new cursor). R returns
 *     SQL_SUCCESS.
 *  3. X reads all its rows in order on another thread, the inserted row is
 *     gone, and a fresh statement on a fresh thread runs at once (a query
 *     timeout bounds a session still held, which fails the run).
 * Before the rounds, the cursor behaviours the driver manager asks for
 * inside SQLEndTran (and SQL_TXN_CAPABLE) are answered, SQL_CB_PRESERVE,
 * while another thread's execution is held inside its call, which holds the
 * connection lock.
 * ROUNDS (default 1) repeats the sequence on each connection.
 * Usage: dm_rollback_beside_cursor DRIVER.so MESSAGES_DIR declarefetch [ROUNDS],
 * under with_gateway.sh. */
#include <sql.h>
#include <sqlext.h>

#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "DMSetup.h"
#include "DMThreaded.h"
#include "StepHost.h"

#define H_ROWS 50
#define X_ROWS 3000
/* A round that takes longer has a call that never ends. */
#define ROUND_SECONDS 60
/* How long a spinning wait has to show itself with another try. */
#define SPIN_WATCH_MS 300

static const char* volatile g_case = "";
static char g_label[160];
static SQLHDBC g_dbc;
static SQLHSTMT g_h, g_x;
static char g_table[64];

static void OnStall(int in_signal)
{
    (void)in_signal;
    char line[256];
    const int length = snprintf(line, sizeof line, "FAIL %s: %s: a call did not end\n", g_label, g_case);
    if (write(1, line, (size_t)length) < 0) {
    }
    _exit(1);
}

/* A call on a thread of its own, with a step client while it runs. */
typedef struct {
    pthread_t thread;
    SQLRETURN (*call)(void);
    StepClient* client;
    SQLRETURN rc;
    int done[2];
} Call;

static void* RunCall(void* in_call)
{
    Call* c = (Call*)in_call;
    pthread_setspecific(g_stepKey, c->client);
    c->rc = c->call();
    pthread_setspecific(g_stepKey, NULL);
    const char one = 1;
    if (write(c->done[1], &one, 1) != 1)
        Fail("a call's end was not told");
    return NULL;
}

static void Start(Call* c, SQLRETURN (*in_call)(void), StepClient* in_client)
{
    memset(c, 0, sizeof *c);
    c->call = in_call;
    c->client = in_client;
    if (pipe(c->done) != 0 || pthread_create(&c->thread, NULL, RunCall, c) != 0) {
        printf("FAIL no thread\n");
        exit(1);
    }
}

static SQLRETURN Join(Call* c)
{
    pthread_join(c->thread, NULL);
    close(c->done[0]);
    close(c->done[1]);
    return c->rc;
}

static int Ended(const Call* c) { return Readable(c->done[0], 0); }

static void CheckCall(SQLRETURN in_rc, SQLSMALLINT in_type, SQLHANDLE in_handle, const char* in_call)
{
    if (SQL_SUCCEEDED(in_rc))
        return;
    Diag d;
    ReadRecords(in_type, in_handle, &d);
    Fail("%s: %s: %s rc %d [%s] %s", g_label, g_case, in_call, (int)in_rc, d.states, d.text);
}

/* The next row's value; -1 when the fetch did not succeed (checked). */
static int FetchValue(SQLHSTMT in_stmt, const char* in_what)
{
    SQLINTEGER value = -1;
    SQLRETURN rc = SQLFetch(in_stmt);
    if (SQL_SUCCEEDED(rc))
        rc = SQLGetData(in_stmt, 1, SQL_C_SLONG, &value, 0, NULL);
    CheckCall(rc, SQL_HANDLE_STMT, in_stmt, in_what);
    return SQL_SUCCEEDED(rc) ? (int)value : -1;
}

/* Reads in_stmt's rows from in_first to in_last and its end, in order. */
static void ReadRest(SQLHSTMT in_stmt, int in_first, int in_last, const char* in_what)
{
    for (int k = in_first; k <= in_last; k++) {
        const int value = FetchValue(in_stmt, in_what);
        if (value != k) {
            Fail("%s: %s: %s row %d read %d", g_label, g_case, in_what, k, value);
            return;
        }
    }
    const SQLRETURN rc = SQLFetch(in_stmt);
    CHECK(rc == SQL_NO_DATA, "%s: %s: %s after its last row: rc %d", g_label, g_case, in_what, (int)rc);
}

static int g_fetched;
static SQLRETURN FetchH(void)
{
    g_fetched = -1;
    SQLINTEGER value = -1;
    SQLRETURN rc = SQLFetch(g_h);
    if (SQL_SUCCEEDED(rc))
        rc = SQLGetData(g_h, 1, SQL_C_SLONG, &value, 0, NULL);
    g_fetched = value;
    return rc;
}

static SQLRETURN Rollback(void) { return SQLEndTran(SQL_HANDLE_DBC, g_dbc, SQL_ROLLBACK); }

/* As node's odbc package ends a cursor: SQLCloseCursor, never
 * SQLFreeStmt(SQL_CLOSE) after it. */
static SQLRETURN ReadX(void)
{
    ReadRest(g_x, 1, X_ROWS, "X's cursor");
    return SQLCloseCursor(g_x);
}

/* A new statement on this fresh thread: its answer is the session's state. */
static SQLRETURN FreshStatement(void)
{
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &s);
    SQLSetStmtAttr(s, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)(SQLULEN)10, 0);
    SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)"select 41 + 1", SQL_NTS);
    CheckCall(rc, SQL_HANDLE_STMT, s, "a fresh statement");
    if (SQL_SUCCEEDED(rc)) {
        const int value = FetchValue(s, "a fresh statement");
        CHECK(value == 42, "%s: a fresh statement read %d", g_label, value);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return rc;
}

static void Exec(SQLHSTMT in_stmt, const char* in_sql)
{
    CheckCall(SQLExecDirect(in_stmt, (SQLCHAR*)in_sql, SQL_NTS), SQL_HANDLE_STMT, in_stmt, in_sql);
}

static int RowsInTable(void)
{
    char sql[128];
    snprintf(sql, sizeof sql, "select count(*) from %s", g_table);
    Exec(g_x, sql);
    const int count = FetchValue(g_x, "the count");
    SQLFreeStmt(g_x, SQL_CLOSE);
    return count;
}

static SQLUSMALLINT g_infos[3];
static SQLRETURN AskConstants(void)
{
    static const SQLUSMALLINT TYPES[] = {SQL_CURSOR_COMMIT_BEHAVIOR, SQL_CURSOR_ROLLBACK_BEHAVIOR, SQL_TXN_CAPABLE};
    SQLRETURN rc = SQL_SUCCESS;
    for (int i = 0; i < 3 && SQL_SUCCEEDED(rc); i++)
        rc = SQLGetInfo(g_dbc, TYPES[i], &g_infos[i], sizeof g_infos[i], NULL);
    return rc;
}

static SQLRETURN ExecuteX(void)
{
    SQLRETURN rc = SQLExecDirect(g_x, (SQLCHAR*)"select 5", SQL_NTS);
    SQLFreeStmt(g_x, SQL_CLOSE);
    return rc;
}

/* The constants answered while X's execution holds the connection. */
static void InfoBesideExecution(int in_sock, StepClient* in_client)
{
    g_case = "SQLGetInfo beside an execution in its call";
    Call exec, info;
    Start(&exec, ExecuteX, in_client);
    if (!HoldAt(in_sock, "command_send")) {
        Fail("%s: the execution sent no step", g_label);
        return;
    }
    Start(&info, AskConstants, NULL);
    /* A wait for the execution never ends while it is held: bounded here. */
    const int answered = Readable(info.done[0], 20000);
    CHECK(answered, "%s: SQLGetInfo waited for another thread's execution", g_label);
    Answer(in_sock);
    char step[128];
    while (!Ended(&exec))
        if (Readable(in_sock, 1) && ReadStep(in_sock, step, sizeof step))
            Answer(in_sock);
    CheckCall(Join(&exec), SQL_HANDLE_STMT, g_x, "the held execution");
    CheckCall(Join(&info), SQL_HANDLE_DBC, g_dbc, "SQLGetInfo");
    CHECK(g_infos[0] == SQL_CB_PRESERVE && g_infos[1] == SQL_CB_PRESERVE && g_infos[2] != SQL_TC_NONE,
          "%s: commit %u, rollback %u, transactions %u", g_label, g_infos[0], g_infos[1], g_infos[2]);
}

static void Round(int in_fetchSock, StepClient* in_fetchClient, int in_endSock, StepClient* in_endClient)
{
    char sql[160];
    g_case = "H's cursor opened";
    snprintf(sql, sizeof sql, "insert into %s values (7)", g_table);
    Exec(g_x, sql);
    SQLFreeStmt(g_x, SQL_CLOSE);
    Exec(g_h, "select g from generate_series(1, 50) g");
    const int first = FetchValue(g_h, "H's first row");
    CHECK(first == 1, "%s: H's first row read %d", g_label, first);

    /* 1. H's fetch held inside its call; R's rollback finds it under way. */
    g_case = "a rollback beside H's fetch in its call";
    Call fetch, end;
    Start(&fetch, FetchH, in_fetchClient);
    if (!HoldAt(in_fetchSock, "SetCancelable_SQLFetch")) {
        Fail("%s: H's fetch sent no step", g_label);
        return;
    }
    Start(&end, Rollback, in_endClient);
    if (!HoldAt(in_endSock, "SessionHolderBusy")) {
        Fail("%s: the rollback never found H's fetch under way", g_label);
        return;
    }
    Answer(in_endSock);
    int tries = 0;
    char step[128];
    /* The fetch is still held: a wait that sleeps makes no further try. */
    while (Readable(in_endSock, SPIN_WATCH_MS) && ReadStep(in_endSock, step, sizeof step)) {
        if (strcmp(step, "end_try_lock") == 0)
            tries++;
        Answer(in_endSock);
        if (tries > 0)
            break;
    }
    CHECK(tries == 0, "%s: the rollback tried H's statement again while H's fetch was held: a spinning wait",
          g_label);
    /* 2. F's fetch goes on; R is held once its driver call let the
     * connection go, before the driver manager's bookkeeping. */
    Answer(in_fetchSock);
    int endHeld = 0;
    while (!Ended(&fetch) || !endHeld) {
        if (Readable(in_fetchSock, 0) && ReadStep(in_fetchSock, step, sizeof step))
            Answer(in_fetchSock);
        if (!endHeld && Readable(in_endSock, 1) && ReadStep(in_endSock, step, sizeof step)) {
            if (strcmp(step, "end_return") == 0)
                endHeld = 1;
            else
                Answer(in_endSock);
        }
        if (!endHeld && Ended(&end)) {
            Fail("%s: the rollback returned without its last step", g_label);
            break;
        }
    }
    CheckCall(Join(&fetch), SQL_HANDLE_STMT, g_h, "H's held fetch");
    CHECK(g_fetched == 2, "%s: H's held fetch read %d", g_label, g_fetched);
    g_case = "H and X while the rollback returns";
    ReadRest(g_h, 3, H_ROWS, "H's cursor");
    SQLFreeStmt(g_h, SQL_CLOSE);
    Exec(g_x, "select g from generate_series(1, 3000) g");
    if (endHeld)
        Answer(in_endSock);
    while (!Ended(&end))
        if (Readable(in_endSock, 1) && ReadStep(in_endSock, step, sizeof step))
            Answer(in_endSock);
    const SQLRETURN rc = Join(&end);
    CHECK(rc == SQL_SUCCESS, "%s: the rollback rc %d", g_label, (int)rc);
    CheckCall(rc, SQL_HANDLE_DBC, g_dbc, "the rollback");

    /* 3. X's cursor after the driver manager's bookkeeping. */
    g_case = "after the rollback";
    Call reader, fresh;
    Start(&reader, ReadX, NULL);
    CheckCall(Join(&reader), SQL_HANDLE_STMT, g_x, "X's close");
    Start(&fresh, FreshStatement, NULL);
    Join(&fresh);
    SQLFreeStmt(g_x, SQL_CLOSE);
    CHECK(RowsInTable() == 0, "%s: the row inserted before the rollback is still there", g_label);
    CheckCall(SQLEndTran(SQL_HANDLE_DBC, g_dbc, SQL_ROLLBACK), SQL_HANDLE_DBC, g_dbc, "the last rollback");
}

int main(int argc, char** argv)
{
    const size_t mode = FetchModeOf(argc, argv);
    const int rounds = argc > 4 ? atoi(argv[4]) : 1;
    const char* port = WriteDataSources(argv[1], argv[2], "", "");
    AddUnlockedEntry(argv[1]);
    signal(SIGALRM, OnStall);
    StepClient fetchClient, endClient;
    const int fetchSock = OpenStepClient(&fetchClient, "@fetch:");
    const int endSock = OpenStepClient(&endClient, "@end:");
    if (pthread_key_create(&g_stepKey, NULL) != 0 || fetchSock < 0 || endSock < 0) {
        printf("FAIL no step hook\n");
        return 1;
    }
    snprintf(g_table, sizeof g_table, "rollback_beside_%d", (int)getpid());

    SQLHENV env = SQL_NULL_HENV;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    static const char* const DRIVERS[] = {"Orvane Plenth", "Orvane Plenth unlocked"};
    static const char* const LABELS[] = {"Threading 1", "Threading 0"};
    for (int d = 0; d < 2; d++) {
        char conn[512];
        snprintf(conn, sizeof conn,
                 "DRIVER={%s};Server=127.0.0.1;Port=%s;Database=postgres;SSLmode=disable;"
                 "UID=scram_user;PWD=scram_user_pw%s",
                 DRIVERS[d], port, FETCH_MODES[mode].connection);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &g_dbc);
        snprintf(g_label, sizeof g_label, "%s, %s", FETCH_MODES[mode].name, LABELS[d]);
        SQLRETURN rc = SQLDriverConnect(g_dbc, NULL, (SQLCHAR*)conn, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc)) {
            CheckCall(rc, SQL_HANDLE_DBC, g_dbc, "connect");
            return 1;
        }
        SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &g_h);
        SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &g_x);
        char sql[128];
        snprintf(sql, sizeof sql, "create table if not exists %s (k int)", g_table);
        Exec(g_x, sql);
        SQLFreeStmt(g_x, SQL_CLOSE);
        CheckCall(SQLSetConnectAttr(g_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_HANDLE_DBC,
                  g_dbc, "autocommit off");
        alarm(ROUND_SECONDS);
        InfoBesideExecution(fetchSock, &fetchClient);
        alarm(0);
        for (int r = 1; r <= rounds; r++) {
            snprintf(g_label, sizeof g_label, "%s, %s, round %d", FETCH_MODES[mode].name, LABELS[d], r);
            alarm(ROUND_SECONDS);
            const int failures = g_failures;
            Round(fetchSock, &fetchClient, endSock, &endClient);
            alarm(0);
            if (g_failures != failures)
                break;
        }
        g_case = "";
        SQLSetConnectAttr(g_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
        snprintf(sql, sizeof sql, "drop table if exists %s", g_table);
        SQLExecDirect(g_x, (SQLCHAR*)sql, SQL_NTS);
        SQLFreeHandle(SQL_HANDLE_STMT, g_h);
        SQLFreeHandle(SQL_HANDLE_STMT, g_x);
        SQLDisconnect(g_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, g_dbc);
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    printf("%s '%s': %d failures\n", g_failures ? "FAIL" : "ok", FETCH_MODES[mode].name, g_failures);
    return g_failures ? 1 : 0;
}
