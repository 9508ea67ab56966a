/* A bounded storm of statement calls beside disconnects, through the driver's
 * own entries, in one fetch mode: 8 threads on 4 connections (2 each, a
 * statement each) call at random (SQLExecDirect, SQLFetch, SQLGetData,
 * SQLNumResultCols, SQLGetStmtAttr, SQLFreeStmt with SQL_CLOSE) while a
 * ninth disconnects one connection after another and connects it again, a
 * fixed number of times. Only a wrong answer fails: a call that answered
 * SQL_ERROR whose own next SQLGetDiagRec on the same handle answered
 * SQL_NO_DATA (every error has its record while the handle stays; a handle
 * already gone answers SQL_INVALID_HANDLE), a disconnect or a connect that
 * failed, or a call that never ended (the stall alarm). A thread whose
 * handle went waits until its connection is back and allocates a new
 * statement; the disconnecting thread connects again only once both threads
 * of the connection saw their handle gone, so that no handle value freed by
 * one disconnect goes to another statement while a thread still calls with
 * it. (Through unixODBC a call still inside the manager when its disconnect
 * frees the manager's statements is the application's fault, so the storm
 * runs on the driver's own entries.)
 * Usage: dm_disconnect_storm DRIVER.so MESSAGES_DIR MODE [CYCLES], under
 * with_gateway.sh (200 disconnects by default). */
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

#define CONNECTIONS 4
#define PER_CONNECTION 2

/* A connection, its generation (one more at each connect) and how many of
 * its threads saw their statement gone since its last disconnect. */
typedef struct {
    SQLHDBC dbc;
    int generation, gone;
} Link;

static Link g_links[CONNECTIONS];
static pthread_mutex_t g_linkLock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_linkChanged = PTHREAD_COND_INITIALIZER;
static int g_stop;

typedef struct {
    int link;
    unsigned seed;
    long calls, errors, gone, wrong;
    char wrongCall[40];
} Worker;

/* The statement's handle went (or none could be allocated, the next
 * disconnect begun): counted once on its connection. */
static void SeeGone(Worker* w, SQLHSTMT* io_stmt)
{
    pthread_mutex_lock(&g_linkLock);
    g_links[w->link].gone++;
    pthread_cond_broadcast(&g_linkChanged);
    pthread_mutex_unlock(&g_linkLock);
    *io_stmt = SQL_NULL_HSTMT;
    w->gone++;
}

static void* RunWorker(void* in_worker)
{
    Worker* w = (Worker*)in_worker;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    int generation = 0; /* the connection's generation the statement was allocated in */
    for (;;) {
        if (!stmt) {
            /* Back once the connection is connected again. */
            pthread_mutex_lock(&g_linkLock);
            while (!g_stop && g_links[w->link].generation <= generation)
                pthread_cond_wait(&g_linkChanged, &g_linkLock);
            const int stop = g_stop;
            generation = g_links[w->link].generation;
            pthread_mutex_unlock(&g_linkLock);
            if (stop)
                break;
            const SQLRETURN rc = drv.AllocHandle(SQL_HANDLE_STMT, g_links[w->link].dbc, &stmt);
            if (!SQL_SUCCEEDED(rc))
                SeeGone(w, &stmt);
            continue;
        }
        if (__atomic_load_n(&g_stop, __ATOMIC_SEQ_CST)) {
            drv.FreeHandle(SQL_HANDLE_STMT, stmt);
            break;
        }
        const StatementCall call = (StatementCall)(rand_r(&w->seed) % STMT_CALLS);
        const SQLRETURN rc = CallStatement(&drv, stmt, call);
        w->calls++;
        if (rc == SQL_INVALID_HANDLE) {
            SeeGone(w, &stmt);
            continue;
        }
        if (rc != SQL_ERROR)
            continue;
        w->errors++;
        SQLCHAR state[6] = "", text[256];
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN diag = drv.GetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, text, sizeof text, &length);
        if (diag == SQL_NO_DATA && !w->wrong++)
            snprintf(w->wrongCall, sizeof w->wrongCall, "%s", StatementCallName(call));
        if (diag == SQL_INVALID_HANDLE)
            SeeGone(w, &stmt);
    }
    return NULL;
}

static int ConnectLink(const char* in_conn, SQLHDBC dbc)
{
    const SQLRETURN rc =
        drv.DriverConnect(dbc, NULL, (SQLCHAR*)in_conn, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    CHECK(SQL_SUCCEEDED(rc), "connect rc %d %s", rc, StateOf(&drv, SQL_HANDLE_DBC, dbc));
    return SQL_SUCCEEDED(rc);
}

int main(int argc, char** argv)
{
    BothRoads both;
    const size_t mode = StartBothRoads(argc, argv, &both);
    const int cycles = argc > 4 ? atoi(argv[4]) : 200;
    char conn[700];
    const SQLHENV env = RoadConnection(&both, NULL, FETCH_MODES[mode].connection, conn, sizeof conn);
    g_label = "storm";
    alarm(300);
    for (int k = 0; k < CONNECTIONS; k++) {
        drv.AllocHandle(SQL_HANDLE_DBC, env, &g_links[k].dbc);
        if (!ConnectLink(conn, g_links[k].dbc))
            return 1;
        g_links[k].generation = 1;
    }
    Worker workers[CONNECTIONS * PER_CONNECTION];
    pthread_t threads[CONNECTIONS * PER_CONNECTION];
    memset(workers, 0, sizeof workers);
    for (int i = 0; i < CONNECTIONS * PER_CONNECTION; i++) {
        workers[i].link = i / PER_CONNECTION;
        workers[i].seed = 7919u * (unsigned)(i + 1);
        pthread_create(&threads[i], NULL, RunWorker, &workers[i]);
    }
    unsigned seed = 104729u;
    for (int cycle = 0; cycle < cycles && !g_failures; cycle++) {
        Link* link = &g_links[cycle % CONNECTIONS];
        /* The threads call a while before the disconnect begins. */
        usleep((useconds_t)(rand_r(&seed) % 2000));
        const SQLRETURN rc = drv.Disconnect(link->dbc);
        CHECK(rc == SQL_SUCCESS, "cycle %d: the disconnect rc %d %s", cycle, rc,
              StateOf(&drv, SQL_HANDLE_DBC, link->dbc));
        if (rc != SQL_SUCCESS)
            break;
        pthread_mutex_lock(&g_linkLock);
        while (link->gone < PER_CONNECTION)
            pthread_cond_wait(&g_linkChanged, &g_linkLock);
        link->gone = 0;
        pthread_mutex_unlock(&g_linkLock);
        if (!ConnectLink(conn, link->dbc))
            break;
        pthread_mutex_lock(&g_linkLock);
        link->generation++;
        pthread_cond_broadcast(&g_linkChanged);
        pthread_mutex_unlock(&g_linkLock);
    }
    pthread_mutex_lock(&g_linkLock);
    __atomic_store_n(&g_stop, 1, __ATOMIC_SEQ_CST);
    pthread_cond_broadcast(&g_linkChanged);
    pthread_mutex_unlock(&g_linkLock);
    long calls = 0, errors = 0, wrong = 0;
    for (int i = 0; i < CONNECTIONS * PER_CONNECTION; i++) {
        pthread_join(threads[i], NULL);
        calls += workers[i].calls;
        errors += workers[i].errors;
        wrong += workers[i].wrong;
        CHECK(!workers[i].wrong, "thread %d: %ld calls answered SQL_ERROR with no record (first: %s)", i,
              workers[i].wrong, workers[i].wrongCall);
    }
    for (int k = 0; k < CONNECTIONS; k++) {
        drv.Disconnect(g_links[k].dbc);
        drv.FreeHandle(SQL_HANDLE_DBC, g_links[k].dbc);
    }
    alarm(0);
    printf("%s: %d disconnects beside 8 threads on 4 connections, %ld calls, %ld answered SQL_ERROR, %ld of them "
           "with no record\n",
           FETCH_MODES[mode].name, cycles, calls, errors, wrong);
    CloseBothRoads(&both);
    printf("%s %s: %d failures\n", g_failures ? "FAIL" : "ok", FETCH_MODES[mode].name, g_failures);
    return g_failures ? 1 : 0;
}
