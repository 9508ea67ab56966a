/* Another thread's SQLCancel of a running synchronous SQLExecDirect of a
 * pg_sleep(60), round after round, through the driver's own entries (loaded
 * with dlopen: unixODBC's own SQLCancel from another thread is not safe to
 * call), in one fetch mode. The program hosts the driver's step hook, so it
 * knows when the running thread's call has begun its cancelable work: it
 * cancels while the call is held there, or lets it go on and cancels after a
 * spin of varying length, so that the cancel lands anywhere between the call's
 * cancel point, its turn on the connection, the query's send and the server's
 * work. Every round must end in SQL_ERROR with HY008; a lost cancel would run
 * the full minute, which the alarm turns into a failure. A cancel between
 * calls reaches no later call.
 * Usage: direct_cancel_window DRIVER.so MESSAGES_DIR MODE, under with_gateway.sh. */
#include <sql.h>
#include <sqlext.h>

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "DMSetup.h"
#include "DMThreaded.h"
#include "DirectEntries.h"
#include "StepHook.h"

#define ROUNDS 200
/* A round that takes longer lost its cancel. */
#define ROUND_SECONDS 20

static StepClient g_stepClient = {-1, "@runner:"};

static volatile sig_atomic_t g_round = -1;

static void OnStall(int in_signal)
{
    (void)in_signal;
    char line[96];
    const int length = snprintf(line, sizeof line, "FAIL round %d: the canceled execution did not end\n",
                                (int)g_round);
    if (write(1, line, (size_t)length) < 0) {
    }
    _exit(1);
}

typedef struct {
    SQLHSTMT stmt;
    pthread_mutex_t lock;
    pthread_cond_t changed;
    int go;   /* rounds asked for */
    int done; /* rounds ended */
    SQLRETURN rc;
    char state[6];
    char text[512];
} Runner;

/* Runs each round's sleep with the step hook on, and reads its answer. */
static void* RunSleeps(void* in_runner)
{
    Runner* runner = (Runner*)in_runner;
    for (int round = 0; round < ROUNDS; round++) {
        pthread_mutex_lock(&runner->lock);
        while (runner->go <= round)
            pthread_cond_wait(&runner->changed, &runner->lock);
        const int stop = runner->go > ROUNDS;
        pthread_mutex_unlock(&runner->lock);
        if (stop)
            break;
        pthread_setspecific(g_stepKey, &g_stepClient);
        const SQLRETURN rc = drv.ExecDirect(runner->stmt, (SQLCHAR*)"select pg_sleep(60)", SQL_NTS);
        pthread_setspecific(g_stepKey, NULL);
        char text[512];
        const char* state = FirstState(SQL_HANDLE_STMT, runner->stmt, text, sizeof text);
        pthread_mutex_lock(&runner->lock);
        runner->rc = rc;
        snprintf(runner->state, sizeof runner->state, "%s", state);
        snprintf(runner->text, sizeof runner->text, "%s", text);
        runner->done = round + 1;
        pthread_cond_broadcast(&runner->changed);
        pthread_mutex_unlock(&runner->lock);
    }
    return NULL;
}

static void Spin(unsigned in_count)
{
    for (volatile unsigned spin = in_count; spin > 0; spin--) {
    }
}

/* A synchronous "select N" answers N. */
static int Answers(SQLHSTMT stmt, int in_number)
{
    char sql[32];
    snprintf(sql, sizeof sql, "select %d", in_number);
    SQLRETURN rc = drv.ExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    SQLINTEGER value = -1;
    if (SQL_SUCCEEDED(rc))
        rc = drv.Fetch(stmt);
    if (SQL_SUCCEEDED(rc))
        rc = drv.GetData(stmt, 1, SQL_C_SLONG, &value, 0, NULL);
    char text[512];
    CHECK(SQL_SUCCEEDED(rc) && value == in_number, "select %d rc %d: %d %s %s", in_number, rc, (int)value,
          FirstState(SQL_HANDLE_STMT, stmt, text, sizeof text), text);
    drv.FreeStmt(stmt, SQL_CLOSE);
    return SQL_SUCCEEDED(rc) && value == in_number;
}

int main(int argc, char** argv)
{
    const size_t mode = FetchModeOf(argc, argv);
    WriteDataSources(argv[1], argv[2], "", "");
    signal(SIGALRM, OnStall);
    int pair[2];
    if (pthread_key_create(&g_stepKey, NULL) != 0 || socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
        printf("FAIL no step hook\n");
        return 1;
    }
    g_stepClient.sock = pair[0];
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
    snprintf(conn, sizeof conn, "DSN=plenth;UID=scram_user;PWD=scram_user_pw%s", FETCH_MODES[mode].connection);
    SQLRETURN rc = drv.DriverConnect(dbc, NULL, (SQLCHAR*)conn, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        char text[512];
        printf("FAIL connect rc %d: %s %s\n", rc, FirstState(SQL_HANDLE_DBC, dbc, text, sizeof text), text);
        return 1;
    }

    Runner runner;
    memset(&runner, 0, sizeof runner);
    pthread_mutex_init(&runner.lock, NULL);
    pthread_cond_init(&runner.changed, NULL);
    drv.AllocHandle(SQL_HANDLE_STMT, dbc, &runner.stmt);
    pthread_t thread;
    pthread_create(&thread, NULL, RunSleeps, &runner);
    unsigned seed = 777;
    int failures = 0;
    int round = 0;
    for (; round < ROUNDS && failures < 5; round++) {
        g_round = round;
        alarm(ROUND_SECONDS);
        pthread_mutex_lock(&runner.lock);
        runner.go = round + 1;
        pthread_cond_broadcast(&runner.changed);
        pthread_mutex_unlock(&runner.lock);
        /* Every step of the call is answered; the cancel is timed from the
         * one where its cancelable work begins. */
        char step[128];
        int canceled = 0;
        while (!canceled && ReadStep(pair[1], step, sizeof step)) {
            if (strcmp(step, "SetCancelable_SQLExecDirect") != 0) {
                Answer(pair[1]);
                continue;
            }
            seed = seed * 1103515245u + 12345u;
            if (round % 4 == 0) {
                rc = drv.Cancel(runner.stmt);
                Answer(pair[1]);
            } else {
                Answer(pair[1]);
                Spin((seed >> 8) % 400000);
                rc = drv.Cancel(runner.stmt);
            }
            CHECK(SQL_SUCCESS == rc, "round %d: cancel rc %d", round, rc);
            canceled = 1;
        }
        CHECK(canceled, "round %d: the call sent no step", round);
        /* Later steps of the call go on at once. */
        pthread_mutex_lock(&runner.lock);
        while (runner.done <= round) {
            pthread_mutex_unlock(&runner.lock);
            struct timeval wait = {0, 1000};
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(pair[1], &readable);
            if (select(pair[1] + 1, &readable, NULL, NULL, &wait) > 0 && ReadStep(pair[1], step, sizeof step))
                Answer(pair[1]);
            pthread_mutex_lock(&runner.lock);
        }
        const SQLRETURN ran = runner.rc;
        char state[6], text[512];
        snprintf(state, sizeof state, "%s", runner.state);
        snprintf(text, sizeof text, "%s", runner.text);
        pthread_mutex_unlock(&runner.lock);
        if (SQL_ERROR != ran || strcmp(state, "HY008") != 0) {
            Fail("%s round %d: canceled execution rc %d %s %s", FETCH_MODES[mode].name, round, ran, state, text);
            failures++;
        }
        drv.FreeStmt(runner.stmt, SQL_CLOSE);
    }
    g_round = -1;
    pthread_mutex_lock(&runner.lock);
    runner.go = ROUNDS + 1;
    pthread_cond_broadcast(&runner.changed);
    pthread_mutex_unlock(&runner.lock);
    pthread_join(thread, NULL);

    /* A cancel with nothing running, and one after a call ended, reach no
     * later call. */
    alarm(ROUND_SECONDS * 3);
    CHECK(SQL_SUCCESS == drv.Cancel(runner.stmt), "idle cancel");
    Answers(runner.stmt, 1);
    for (int late = 0; late < 20; late++) {
        rc = drv.ExecDirect(runner.stmt, (SQLCHAR*)"select 2", SQL_NTS);
        CHECK(SQL_SUCCEEDED(rc), "late round %d: select 2 rc %d", late, rc);
        CHECK(SQL_SUCCESS == drv.Cancel(runner.stmt), "late round %d: cancel", late);
        drv.FreeStmt(runner.stmt, SQL_CLOSE);
        if (!Answers(runner.stmt, 3 + late))
            break;
    }
    alarm(0);
    printf("%s: %d rounds canceled\n", FETCH_MODES[mode].name, round);
    drv.FreeHandle(SQL_HANDLE_STMT, runner.stmt);
    drv.Disconnect(dbc);
    drv.FreeHandle(SQL_HANDLE_DBC, dbc);
    drv.FreeHandle(SQL_HANDLE_ENV, env);
    printf("%s: %d failures\n", g_failures ? "FAIL" : "ok", g_failures);
    return g_failures ? 1 : 0;
}
