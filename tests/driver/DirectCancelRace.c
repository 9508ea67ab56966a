/* SQLCancel on the driver's own entry from a second thread, in a loop, while
 * the first thread runs short executions and re-executions of a prepared
 * statement: the driver is loaded with dlopen and called without a driver
 * manager (unixODBC's own SQLCancel from another thread is not safe to call),
 * against PostgreSQL behind the start-up gateway, in one fetch mode. A cancel
 * lands anywhere: before an execution, while the previous one is replaced,
 * during the server's work or between two calls (where it closes the
 * cursor). Every call answers success, HY008 for a canceled call, or the
 * refusal of a statement whose cursor a cancel between calls closed (a cancel
 * between calls also clears the records of the call before it, so a failure
 * without records passes only when a cancel began since the call did); the
 * values read are the ones asked for, and both statements run normally
 * afterwards. Made for ThreadSanitizer (scripts/clang.sh tsan), which reports
 * a cancel that reaches an execution another thread replaces; an alarm ends a
 * stall.
 * Usage: direct_cancel_race DRIVER.so MESSAGES_DIR MODE, under with_gateway.sh
 * with_dialect.sh; MODE is default, singlerow, declarefetch or multistatements. */
#include <sql.h>
#include <sqlext.h>

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "DMSetup.h"
#include "DMThreaded.h"
#include "DirectEntries.h"

#define ROUNDS 1500
#define STALL_SECONDS 900

static void OnStall(int in_signal)
{
    (void)in_signal;
    static const char line[] = "FAIL stalled: the cancel loop did not end\n";
    if (write(1, line, sizeof line - 1) < 0) {
    }
    _exit(1);
}

typedef struct {
    SQLHSTMT direct;
    SQLHSTMT prepared;
    int done;
    long cancels; /* begun; counted before each SQLCancel */
    int cancelFailures;
} Shared;

/* Cancels the two statements by turns until the executions end; a varying
 * spin between two cancels lets them land anywhere in a call. */
static void* CancelLoop(void* in_shared)
{
    Shared* shared = (Shared*)in_shared;
    unsigned seed = 12345;
    while (!__atomic_load_n(&shared->done, __ATOMIC_ACQUIRE)) {
        const long count = __atomic_load_n(&shared->cancels, __ATOMIC_RELAXED);
        SQLHSTMT target = count % 2 ? shared->prepared : shared->direct;
        __atomic_store_n(&shared->cancels, count + 1, __ATOMIC_SEQ_CST);
        const SQLRETURN rc = drv.Cancel(target);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && shared->cancelFailures++ < 5) {
            char text[512];
            Fail("SQLCancel rc %d %s %s", rc, FirstState(SQL_HANDLE_STMT, target, text, sizeof text), text);
        }
        seed = seed * 1103515245u + 12345u;
        for (volatile unsigned spin = (seed >> 16) % 20000; spin > 0; spin--) {
        }
    }
    return NULL;
}

typedef struct {
    const Shared* shared;
    long cancelsBefore; /* cancels begun before the current call */
    int executed;       /* executions that succeeded */
    int canceled;       /* calls that answered HY008 */
    int closed;         /* calls refused after a cancel between calls closed the cursor */
    int cleared;        /* failures whose records a later cancel cleared */
} Tally;

static void BeginCall(Tally* io_tally)
{
    io_tally->cancelsBefore = __atomic_load_n(&io_tally->shared->cancels, __ATOMIC_SEQ_CST);
}

/* A failed call's state: HY008 for a canceled call, HY010 or 24000 where
 * in_closedAllowed (a cancel between the calls closed the cursor). */
static int Expected(Tally* io_tally, SQLHSTMT in_stmt, SQLRETURN in_rc, const char* in_what, int in_round,
                    int in_closedAllowed)
{
    char text[512];
    const char* state = FirstState(SQL_HANDLE_STMT, in_stmt, text, sizeof text);
    if (in_rc == SQL_ERROR && strcmp(state, "none") == 0 &&
        __atomic_load_n(&io_tally->shared->cancels, __ATOMIC_SEQ_CST) != io_tally->cancelsBefore) {
        io_tally->cleared++;
        return 1;
    }
    if (in_rc == SQL_ERROR && strcmp(state, "HY008") == 0) {
        io_tally->canceled++;
        return 1;
    }
    if (in_rc == SQL_ERROR && in_closedAllowed && (strcmp(state, "HY010") == 0 || strcmp(state, "24000") == 0)) {
        io_tally->closed++;
        return 1;
    }
    Fail("round %d: %s rc %d %s %s", in_round, in_what, in_rc, state, text);
    return 0;
}

/* Fetches the one row and reads its number; 1 when it was read. */
static int ReadNumber(Tally* io_tally, SQLHSTMT in_stmt, int in_expected, const char* in_what, int in_round)
{
    BeginCall(io_tally);
    SQLRETURN rc = drv.Fetch(in_stmt);
    if (!SQL_SUCCEEDED(rc)) {
        Expected(io_tally, in_stmt, rc, in_what, in_round, 1);
        return 0;
    }
    SQLINTEGER value = -1;
    SQLLEN indicator = 0;
    BeginCall(io_tally);
    rc = drv.GetData(in_stmt, 1, SQL_C_SLONG, &value, 0, &indicator);
    if (!SQL_SUCCEEDED(rc)) {
        Expected(io_tally, in_stmt, rc, in_what, in_round, 1);
        return 0;
    }
    if (value != in_expected)
        Fail("round %d: %s read %d, expected %d", in_round, in_what, (int)value, in_expected);
    return 1;
}

static void CloseStatement(SQLHSTMT in_stmt, int in_round)
{
    const SQLRETURN rc = drv.FreeStmt(in_stmt, SQL_CLOSE);
    if (!SQL_SUCCEEDED(rc)) {
        char text[512];
        Fail("round %d: close rc %d %s %s", in_round, rc, FirstState(SQL_HANDLE_STMT, in_stmt, text, sizeof text),
             text);
    }
}

int main(int argc, char** argv)
{
    const size_t mode = FetchModeOf(argc, argv);
    WriteDataSources(argv[1], argv[2], "", "");
    signal(SIGALRM, OnStall);
    alarm(STALL_SECONDS);
    LoadDriver(argv[1]);

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(drv.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        printf("FAIL no environment\n");
        return 1;
    }
    drv.SetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    drv.AllocHandle(SQL_HANDLE_DBC, env, &dbc);
    char conn[512];
    snprintf(conn, sizeof conn,
             "DSN=plenth;UID=scram_user;PWD=scram_user_pw%s",
             FETCH_MODES[mode].connection);
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    SQLRETURN rc = drv.DriverConnect(dbc, NULL, (SQLCHAR*)conn, SQL_NTS, out, sizeof out, &outLength,
                                     SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        char text[512];
        printf("FAIL connect rc %d: %s %s\n", rc, FirstState(SQL_HANDLE_DBC, dbc, text, sizeof text), text);
        return 1;
    }

    Shared shared = {SQL_NULL_HSTMT, SQL_NULL_HSTMT, 0, 0, 0};
    drv.AllocHandle(SQL_HANDLE_STMT, dbc, &shared.direct);
    drv.AllocHandle(SQL_HANDLE_STMT, dbc, &shared.prepared);
    SQLINTEGER parameter = 0;
    rc = drv.Prepare(shared.prepared, (SQLCHAR*)"select ?::int4 + 1", SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "prepare rc %d", rc);
    rc = drv.BindParameter(shared.prepared, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &parameter, 0,
                           NULL);
    CHECK(SQL_SUCCEEDED(rc), "bind rc %d", rc);

    rc = drv.ExecDirect(shared.direct, (SQLCHAR*)"create table cancel_race_rows (k int primary key)", SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "create table rc %d", rc);
    CloseStatement(shared.direct, -1);
    /* The inserts' answers by round: 1 success, 0 failure, -1 not run. */
    static signed char inserted[ROUNDS];
    memset(inserted, -1, sizeof inserted);

    pthread_t canceller;
    pthread_create(&canceller, NULL, CancelLoop, &shared);
    Tally tally = {&shared, 0, 0, 0, 0, 0};
    for (int round = 0; round < ROUNDS; round++) {
        char sql[64];
        snprintf(sql, sizeof sql, "select %d", round);
        BeginCall(&tally);
        rc = drv.ExecDirect(shared.direct, (SQLCHAR*)sql, SQL_NTS);
        if (SQL_SUCCEEDED(rc)) {
            tally.executed++;
            ReadNumber(&tally, shared.direct, round, "direct fetch", round);
        } else {
            Expected(&tally, shared.direct, rc, "SQLExecDirect", round, 0);
        }
        CloseStatement(shared.direct, round);

        parameter = round;
        BeginCall(&tally);
        rc = drv.Execute(shared.prepared);
        if (SQL_SUCCEEDED(rc)) {
            tally.executed++;
            ReadNumber(&tally, shared.prepared, round + 1, "prepared fetch", round);
        } else {
            Expected(&tally, shared.prepared, rc, "SQLExecute", round, 0);
        }
        CloseStatement(shared.prepared, round);

        snprintf(sql, sizeof sql, "insert into cancel_race_rows values (%d)", round);
        BeginCall(&tally);
        rc = drv.ExecDirect(shared.direct, (SQLCHAR*)sql, SQL_NTS);
        inserted[round] = SQL_SUCCEEDED(rc) ? 1 : 0;
        if (!SQL_SUCCEEDED(rc))
            Expected(&tally, shared.direct, rc, "insert", round, 0);
        CloseStatement(shared.direct, round);
        if (g_failures > 20)
            break;
    }
    __atomic_store_n(&shared.done, 1, __ATOMIC_RELEASE);
    pthread_join(canceller, NULL);

    /* No cancel is left to meet: both statements run as before. */
    rc = drv.ExecDirect(shared.direct, (SQLCHAR*)"select 7", SQL_NTS);
    Tally after = {&shared, 0, 0, 0, 0, 0};
    char afterText[512];
    CHECK(SQL_SUCCEEDED(rc) && ReadNumber(&after, shared.direct, 7, "direct after the loop", -1),
          "direct after the loop rc %d %s %s", rc,
          FirstState(SQL_HANDLE_STMT, shared.direct, afterText, sizeof afterText), afterText);
    CloseStatement(shared.direct, -1);
    parameter = 41;
    rc = drv.Execute(shared.prepared);
    CHECK(SQL_SUCCEEDED(rc) && ReadNumber(&after, shared.prepared, 42, "prepared after the loop", -1),
          "prepared after the loop rc %d %s %s", rc,
          FirstState(SQL_HANDLE_STMT, shared.prepared, afterText, sizeof afterText), afterText);
    CloseStatement(shared.prepared, -1);
    CHECK(after.canceled == 0 && after.closed == 0 && after.cleared == 0, "a cancel reached the calls after the loop");

    /* A row is there if and only if its insert answered success. */
    static signed char stored[ROUNDS];
    memset(stored, 0, sizeof stored);
    rc = drv.ExecDirect(shared.direct, (SQLCHAR*)"select k from cancel_race_rows", SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "reading the rows rc %d", rc);
    SQLINTEGER key = -1;
    SQLLEN keyIndicator = 0;
    while (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(drv.Fetch(shared.direct)) &&
           SQL_SUCCEEDED(drv.GetData(shared.direct, 1, SQL_C_SLONG, &key, 0, &keyIndicator)))
        if (key >= 0 && key < ROUNDS)
            stored[key] = 1;
    CloseStatement(shared.direct, -1);
    int insertsRun = 0, insertsFailed = 0;
    for (int round = 0; round < ROUNDS; round++) {
        if (inserted[round] < 0)
            continue;
        insertsRun++;
        insertsFailed += inserted[round] == 0;
        CHECK(stored[round] == inserted[round], "round %d: the insert answered %s, and its row is %s", round,
              inserted[round] ? "success" : "failure", stored[round] ? "there" : "not there");
    }
    printf("%s: %d inserts, %d answered failure\n", FETCH_MODES[mode].name, insertsRun, insertsFailed);

    printf("%s: %d executions, %d canceled calls, %d refused after a close, %d records cleared, %ld cancels\n",
           FETCH_MODES[mode].name, tally.executed, tally.canceled, tally.closed, tally.cleared, shared.cancels);
    drv.FreeHandle(SQL_HANDLE_STMT, shared.direct);
    drv.FreeHandle(SQL_HANDLE_STMT, shared.prepared);
    drv.Disconnect(dbc);
    drv.FreeHandle(SQL_HANDLE_DBC, dbc);
    drv.FreeHandle(SQL_HANDLE_ENV, env);
    printf("%s: %d failures\n", g_failures ? "FAIL" : "ok", g_failures);
    return g_failures ? 1 : 0;
}
