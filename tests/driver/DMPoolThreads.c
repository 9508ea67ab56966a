/* One connection's calls taken by a pool's threads, as node's odbc package
 * runs them: any thread runs any handle's next call. Through unixODBC
 * (Threading 1 and 0) in a fetch mode whose cursor holds the session across
 * calls, with the driver's step hook holding a call at a named point: the
 * thread that ran a cursor's execution commits while another thread's fetch
 * of that cursor is inside its call. The commit must not go to the session
 * until that fetch has ended: it finds the fetch under way
 * ("SessionHolderBusy"), and only then is the fetch let go. The cursor then
 * reads on in order. A call that never ends fails the run by the alarm.
 * Usage: dm_pool_threads DRIVER.so MESSAGES_DIR MODE, under with_gateway.sh. */
#include <sql.h>
#include <sqlext.h>

#include <poll.h>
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

#define ROWS 20
/* A case that takes longer has a call that never ends. */
#define CASE_SECONDS 60

static const char* volatile g_case = "";

static void OnStall(int in_signal)
{
    (void)in_signal;
    char line[256];
    const int length = snprintf(line, sizeof line, "FAIL %s: a call did not end\n", g_case);
    if (write(1, line, (size_t)length) < 0) {
    }
    _exit(1);
}

/* A pool thread: runs one job at a time, with its step client while it runs. */
typedef struct Worker Worker;
typedef SQLRETURN (*Job)(void* in_argument);
struct Worker {
    pthread_t thread;
    pthread_mutex_t lock;
    pthread_cond_t changed;
    Job job;
    void* argument;
    StepClient* client;
    int running;
    SQLRETURN rc;
    int done[2]; /* written once per finished job */
};

static void* RunWorker(void* in_worker)
{
    Worker* w = (Worker*)in_worker;
    for (;;) {
        pthread_mutex_lock(&w->lock);
        while (!w->running)
            pthread_cond_wait(&w->changed, &w->lock);
        Job job = w->job;
        void* argument = w->argument;
        StepClient* client = w->client;
        pthread_mutex_unlock(&w->lock);
        if (!job)
            return NULL;
        pthread_setspecific(g_stepKey, client);
        const SQLRETURN rc = job(argument);
        pthread_setspecific(g_stepKey, NULL);
        pthread_mutex_lock(&w->lock);
        w->rc = rc;
        w->running = 0;
        pthread_mutex_unlock(&w->lock);
        const char one = 1;
        if (write(w->done[1], &one, 1) != 1)
            Fail("a worker's end was not told");
    }
}

static void StartWorker(Worker* w)
{
    memset(w, 0, sizeof *w);
    pthread_mutex_init(&w->lock, NULL);
    pthread_cond_init(&w->changed, NULL);
    if (pipe(w->done) != 0) {
        printf("FAIL no pipe\n");
        exit(1);
    }
    pthread_create(&w->thread, NULL, RunWorker, w);
}

static void Submit(Worker* w, Job in_job, void* in_argument, StepClient* in_client)
{
    pthread_mutex_lock(&w->lock);
    w->job = in_job;
    w->argument = in_argument;
    w->client = in_client;
    w->running = 1;
    pthread_cond_broadcast(&w->changed);
    pthread_mutex_unlock(&w->lock);
}

/* The job's code once it ended. */
static SQLRETURN Finished(Worker* w)
{
    char one;
    if (read(w->done[0], &one, 1) != 1)
        Fail("a worker's end was not read");
    pthread_mutex_lock(&w->lock);
    const SQLRETURN rc = w->rc;
    pthread_mutex_unlock(&w->lock);
    return rc;
}

static SQLRETURN Run(Worker* w, Job in_job, void* in_argument)
{
    Submit(w, in_job, in_argument, NULL);
    return Finished(w);
}

static void StopWorker(Worker* w)
{
    Submit(w, NULL, NULL, NULL);
    pthread_join(w->thread, NULL);
    close(w->done[0]);
    close(w->done[1]);
}

/* Answers the steps on in_sock until the worker's job ends; its code. */
static SQLRETURN FinishedAnswering(Worker* w, int in_sock)
{
    char step[128];
    while (!Readable(w->done[0], 1))
        if (Readable(in_sock, 0) && ReadStep(in_sock, step, sizeof step))
            Answer(in_sock);
    return Finished(w);
}

static SQLHDBC g_dbc;
static SQLHSTMT g_cursor;
static int g_value;
static char g_label[128];

static SQLRETURN OpenCursor(void* in_unused)
{
    (void)in_unused;
    SQLRETURN rc = SQLExecDirect(g_cursor, (SQLCHAR*)"select k from generate_series(1, 20) k", SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = SQLFetch(g_cursor);
    if (SQL_SUCCEEDED(rc))
        rc = SQLGetData(g_cursor, 1, SQL_C_SLONG, &g_value, 0, NULL);
    return rc;
}

static SQLRETURN FetchOne(void* in_unused)
{
    (void)in_unused;
    g_value = -1;
    SQLRETURN rc = SQLFetch(g_cursor);
    if (SQL_SUCCEEDED(rc))
        rc = SQLGetData(g_cursor, 1, SQL_C_SLONG, &g_value, 0, NULL);
    return rc;
}

static SQLRETURN Commit(void* in_unused)
{
    (void)in_unused;
    return SQLEndTran(SQL_HANDLE_DBC, g_dbc, SQL_COMMIT);
}

static SQLRETURN CloseCursor(void* in_unused)
{
    (void)in_unused;
    return SQLFreeStmt(g_cursor, SQL_CLOSE);
}

static void CheckCall(SQLRETURN in_rc, SQLSMALLINT in_type, SQLHANDLE in_handle, const char* in_call)
{
    if (SQL_SUCCEEDED(in_rc))
        return;
    Diag d;
    ReadRecords(in_type, in_handle, &d);
    Fail("%s: %s rc %d [%s] %s", g_label, in_call, (int)in_rc, d.states, d.text);
}

/* The commit of the thread that ran the cursor's execution, while another
 * thread's fetch of the cursor is held inside its call. */
static void CommitBesideHeldFetch(Worker* in_pool, int in_fetchSock, StepClient* in_fetchClient,
                                  int in_endSock, StepClient* in_endClient)
{
    g_case = "commit beside a held fetch";
    CheckCall(Run(&in_pool[0], OpenCursor, NULL), SQL_HANDLE_STMT, g_cursor, "the cursor's execution");
    CHECK(g_value == 1, "%s: first row %d", g_label, g_value);
    Submit(&in_pool[1], FetchOne, NULL, in_fetchClient);
    if (!HoldAt(in_fetchSock, "SetCancelable_SQLFetch")) {
        Fail("%s: the fetch sent no step", g_label);
        return;
    }
    Submit(&in_pool[0], Commit, NULL, in_endClient);
    int busy = 0, released = 0;
    char step[128];
    while (!Readable(in_pool[0].done[0], 1)) {
        if (!Readable(in_endSock, 0) || !ReadStep(in_endSock, step, sizeof step))
            continue;
        if (strcmp(step, "SessionHolderBusy") == 0 && !released) {
            busy = 1;
            released = 1;
            Answer(in_fetchSock);
        }
        Answer(in_endSock);
    }
    CHECK(busy, "%s: the commit ended while the cursor's fetch was inside its call", g_label);
    if (!released)
        Answer(in_fetchSock);
    CheckCall(Finished(&in_pool[0]), SQL_HANDLE_DBC, g_dbc, "the commit");
    CheckCall(FinishedAnswering(&in_pool[1], in_fetchSock), SQL_HANDLE_STMT, g_cursor, "the held fetch");
    CHECK(g_value == 2, "%s: the held fetch read %d", g_label, g_value);
    /* The rest in order, from either thread. */
    for (int k = 3; k <= ROWS; k++) {
        const SQLRETURN rc = Run(&in_pool[k % 2], FetchOne, NULL);
        CheckCall(rc, SQL_HANDLE_STMT, g_cursor, "a later fetch");
        CHECK(g_value == k, "%s: row %d read %d", g_label, k, g_value);
        if (!SQL_SUCCEEDED(rc))
            break;
    }
    CHECK(SQL_NO_DATA == Run(&in_pool[1], FetchOne, NULL), "%s: rows after the last", g_label);
    Run(&in_pool[0], CloseCursor, NULL);
    CheckCall(Run(&in_pool[1], Commit, NULL), SQL_HANDLE_DBC, g_dbc, "the last commit");
}

int main(int argc, char** argv)
{
    const size_t mode = FetchModeOf(argc, argv);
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
    Worker pool[2];
    for (int i = 0; i < 2; i++)
        StartWorker(&pool[i]);

    SQLHENV env = SQL_NULL_HENV;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    static const char* const DRIVERS[] = {"Orvane Plenth", "Orvane Plenth unlocked"};
    static const char* const LABELS[] = {"Threading 1", "Threading 0"};
    for (int d = 0; d < 2; d++) {
        snprintf(g_label, sizeof g_label, "%s, %s", FETCH_MODES[mode].name, LABELS[d]);
        char conn[512];
        snprintf(conn, sizeof conn,
                 "DRIVER={%s};Server=127.0.0.1;Port=%s;Database=postgres;SSLmode=disable;"
                 "UID=scram_user;PWD=scram_user_pw%s",
                 DRIVERS[d], port, FETCH_MODES[mode].connection);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &g_dbc);
        SQLRETURN rc = SQLDriverConnect(g_dbc, NULL, (SQLCHAR*)conn, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc)) {
            CheckCall(rc, SQL_HANDLE_DBC, g_dbc, "connect");
            return 1;
        }
        rc = SQLSetConnectAttr(g_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
        CheckCall(rc, SQL_HANDLE_DBC, g_dbc, "autocommit off");
        SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &g_cursor);
        alarm(CASE_SECONDS);
        CommitBesideHeldFetch(pool, fetchSock, &fetchClient, endSock, &endClient);
        alarm(0);
        g_case = "";
        SQLFreeHandle(SQL_HANDLE_STMT, g_cursor);
        SQLDisconnect(g_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, g_dbc);
    }
    for (int i = 0; i < 2; i++)
        StopWorker(&pool[i]);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    printf("%s '%s': %d failures\n", g_failures ? "FAIL" : "ok", FETCH_MODES[mode].name, g_failures);
    return g_failures ? 1 : 0;
}
