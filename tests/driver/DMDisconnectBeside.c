/* A statement's calls made in a loop by a second thread while the main
 * thread disconnects the statement's connection, round after round, in one
 * fetch mode: SQLNumResultCols on an executed statement, and SQLGetStmtAttr.
 * The loop goes on after a refusal until the handle is gone. Every call that
 * begins while the disconnect runs either ran before it destroyed the
 * statement or answers an error without going in: SQL_ERROR (HY010, or HY008
 * for a call that sent nothing; no record once the handle went), or
 * SQL_INVALID_HANDLE once the handle is gone. The process lives on,
 * the disconnect succeeds and the server has the session no more. Through
 * the driver's own entries and unixODBC (Threading 1 and 0). unixODBC frees
 * its own statement records once the driver's disconnect returned, so the
 * disconnect is held at its last step ("disconnect_done", the gate still
 * shut) until the loop's thread has stopped: a call still inside unixODBC
 * then would meet its records freed, an order that is the application's to
 * keep.
 * Usage: dm_disconnect_beside DRIVER.so MESSAGES_DIR MODE [ROUNDS], under
 * with_gateway.sh (30 rounds by default). */
#include <sql.h>
#include <sqlext.h>

#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "DMSetup.h"
#include "DMThreaded.h"
#include "DirectEntries.h"
#include "StepHost.h"
#include "DMBothRoads.h"

typedef enum { LOOP_NUM_RESULT_COLS, LOOP_GET_STMT_ATTR } LoopCall;
static const char* const LOOP_NAMES[] = {"SQLNumResultCols", "SQLGetStmtAttr"};

/* The second thread's loop: its calls until the handle is gone (the
 * driver's SQL_INVALID_HANDLE), going on after a refusal; the refusals are
 * counted, and the first answer that is neither kept. */
typedef struct {
    Entries* api;
    SQLHSTMT stmt;
    LoopCall kind;
    pthread_mutex_t lock;
    pthread_cond_t changed;
    int began; /* one call succeeded */
    int done;
    long calls, refusals;
    SQLRETURN wrongRc; /* SQL_SUCCESS: none */
    char wrongState[6];
    int wrongAnswer; /* a successful call answered other than before */
} Loop;

static void* RunLoop(void* in_loop)
{
    Loop* loop = (Loop*)in_loop;
    long calls = 0, refusals = 0;
    for (;;) {
        SQLRETURN rc;
        if (loop->kind == LOOP_NUM_RESULT_COLS) {
            SQLSMALLINT columns = -1;
            rc = loop->api->NumResultCols(loop->stmt, &columns);
            if (rc == SQL_SUCCESS && columns != 2)
                loop->wrongAnswer = 1;
        } else {
            SQLULEN size = 0;
            rc = loop->api->GetStmtAttr(loop->stmt, SQL_ATTR_ROW_ARRAY_SIZE, &size, 0, NULL);
            if (rc == SQL_SUCCESS && size != 1)
                loop->wrongAnswer = 1;
        }
        ++calls;
        if (rc == SQL_ERROR) {
            /* Refused: HY010, or HY008 for a call that sent nothing; no
             * record once the handle went. */
            char state[6];
            snprintf(state, sizeof state, "%s", StateOf(loop->api, SQL_HANDLE_STMT, loop->stmt));
            ++refusals;
            if (strcmp(state, "HY010") != 0 && strcmp(state, "HY008") != 0 && strcmp(state, "none") != 0 &&
                loop->wrongRc == SQL_SUCCESS) {
                loop->wrongRc = rc;
                memcpy(loop->wrongState, state, sizeof state);
            }
        } else if (rc != SQL_SUCCESS && rc != SQL_INVALID_HANDLE && loop->wrongRc == SQL_SUCCESS) {
            loop->wrongRc = rc;
            strcpy(loop->wrongState, "-");
        }
        if (rc == SQL_INVALID_HANDLE || calls == 1) {
            pthread_mutex_lock(&loop->lock);
            loop->began = 1;
            if (rc == SQL_INVALID_HANDLE) {
                loop->calls = calls;
                loop->refusals = refusals;
                loop->done = 1;
            }
            pthread_cond_broadcast(&loop->changed);
            pthread_mutex_unlock(&loop->lock);
            if (rc == SQL_INVALID_HANDLE)
                return NULL;
        }
    }
}

/* The disconnect's steps, answered at once but for "disconnect_done", which
 * waits until the loop has stopped. */
typedef struct {
    int peer;
    Loop* loop;
    int doneSeen;
} Pump;

static void* PumpSteps(void* in_pump)
{
    Pump* pump = (Pump*)in_pump;
    char step[128];
    while (ReadStep(pump->peer, step, sizeof step)) {
        if (strcmp(step, "disconnect_done") == 0) {
            pump->doneSeen = 1;
            pthread_mutex_lock(&pump->loop->lock);
            while (!pump->loop->done)
                pthread_cond_wait(&pump->loop->changed, &pump->loop->lock);
            pthread_mutex_unlock(&pump->loop->lock);
        }
        Answer(pump->peer);
    }
    return NULL;
}

/* The second connection's count of the server's processes with the pid: 0
 * once the session is gone, which follows the disconnect's close of the
 * socket and is waited for. */
static long CountSessions(SQLHDBC in_control, long in_pid)
{
    char sql[160];
    snprintf(sql, sizeof sql, "select count(*) from pg_stat_activity where pid = %ld", in_pid);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLINTEGER value = -1;
    SQLAllocHandle(SQL_HANDLE_STMT, in_control, &stmt);
    if (SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(stmt)))
        SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, NULL);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return value;
}

static int SessionGone(SQLHDBC in_control, long in_pid)
{
    for (int slice = 0; slice < 3000; slice++) {
        if (CountSessions(in_control, in_pid) == 0)
            return 1;
        usleep(10000);
    }
    return 0;
}

static void RunRound(const Road* in_road, SQLHENV in_env, const char* in_conn, LoopCall in_kind, int in_round,
                     SQLHDBC in_control, long* io_refused)
{
    char label[200];
    snprintf(label, sizeof label, "%s %s round %d", in_road->name, LOOP_NAMES[in_kind], in_round);
    g_label = label;
    alarm(120);
    Entries* api = in_road->api;
    SQLHDBC dbc = SQL_NULL_HDBC;
    api->AllocHandle(SQL_HANDLE_DBC, in_env, &dbc);
    SQLRETURN rc = api->DriverConnect(dbc, NULL, (SQLCHAR*)in_conn, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        Fail("%s: connect rc %d %s", label, rc, StateOf(api, SQL_HANDLE_DBC, dbc));
        api->FreeHandle(SQL_HANDLE_DBC, dbc);
        return;
    }
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    api->AllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLINTEGER pid = -1;
    rc = api->ExecDirect(stmt, (SQLCHAR*)"select pg_backend_pid(), 2 from generate_series(1, 50)", SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = api->Fetch(stmt);
    if (SQL_SUCCEEDED(rc))
        rc = api->GetData(stmt, 1, SQL_C_SLONG, &pid, 0, NULL);
    CHECK(SQL_SUCCEEDED(rc), "%s: the statement's execution rc %d", label, rc);

    Loop loop;
    memset(&loop, 0, sizeof loop);
    loop.api = api;
    loop.stmt = stmt;
    loop.kind = in_kind;
    pthread_mutex_init(&loop.lock, NULL);
    pthread_cond_init(&loop.changed, NULL);
    pthread_t loopThread, pumpThread;
    pthread_create(&loopThread, NULL, RunLoop, &loop);
    pthread_mutex_lock(&loop.lock);
    while (!loop.began && !loop.done)
        pthread_cond_wait(&loop.changed, &loop.lock);
    pthread_mutex_unlock(&loop.lock);

    StepClient client;
    Pump pump = {OpenStepClient(&client, "@D:"), &loop, 0};
    if (pump.peer < 0) {
        printf("FAIL no step socket\n");
        exit(1);
    }
    pthread_create(&pumpThread, NULL, PumpSteps, &pump);
    pthread_setspecific(g_stepKey, &client);
    rc = api->Disconnect(dbc);
    pthread_setspecific(g_stepKey, NULL);
    char state[6] = "";
    if (rc != SQL_SUCCESS)
        snprintf(state, sizeof state, "%s", StateOf(api, SQL_HANDLE_DBC, dbc));
    pthread_join(loopThread, NULL);
    shutdown(client.sock, SHUT_RDWR);
    pthread_join(pumpThread, NULL);
    close(client.sock);
    close(pump.peer);

    CHECK(rc == SQL_SUCCESS, "%s: the disconnect beside the calls rc %d %s", label, rc, state);
    CHECK(pump.doneSeen, "%s: the disconnect did not reach its last step", label);
    CHECK(!loop.wrongAnswer, "%s: a call that went in answered wrong", label);
    CHECK(loop.wrongRc == SQL_SUCCESS, "%s: a call beside the disconnect rc %d %s", label, loop.wrongRc,
          loop.wrongState);
    *io_refused += loop.refusals;
    CHECK(SessionGone(in_control, pid), "%s: the server still has the session after the disconnect", label);
    api->FreeHandle(SQL_HANDLE_DBC, dbc);
    alarm(0);
}

int main(int argc, char** argv)
{
    BothRoads both;
    const size_t mode = StartBothRoads(argc, argv, &both);
    const int rounds = argc > 4 ? atoi(argv[4]) : 30;
    Road ROADS[ROAD_COUNT];
    ListRoads(ROADS);
    for (size_t r = 0; r < ROAD_COUNT; r++) {
        char conn[700];
        const SQLHENV env = RoadConnection(&both, ROADS[r].driver, FETCH_MODES[mode].connection, conn, sizeof conn);
        for (int kind = LOOP_NUM_RESULT_COLS; kind <= LOOP_GET_STMT_ATTR; kind++) {
            long refused = 0;
            for (int round = 0; round < rounds; round++)
                RunRound(&ROADS[r], env, conn, (LoopCall)kind, round, both.control, &refused);
            printf("%s %s %s: %d rounds, %ld calls refused beside the disconnect\n", FETCH_MODES[mode].name,
                   ROADS[r].name, LOOP_NAMES[kind], rounds, refused);
        }
    }
    CloseBothRoads(&both);
    printf("%s %s: %d failures\n", g_failures ? "FAIL" : "ok", FETCH_MODES[mode].name, g_failures);
    return g_failures ? 1 : 0;
}
