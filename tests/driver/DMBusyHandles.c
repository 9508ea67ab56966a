/* A statement freed, its connection disconnected, or the connection itself
 * freed, from another thread while a call of the statement runs, in one
 * fetch mode. The call either runs on the server (held there by an advisory
 * lock of a second connection), or, in the modes whose cursor holds the
 * session across calls, waits for the session that another statement's open
 * cursor holds, or is an inline call (SQLFreeStmt SQL_CLOSE of an open
 * cursor) held by the step hook inside the driver before its first lock.
 * SQLFreeHandle of the statement waits for the call and then succeeds, and
 * the call answers as it would have; afterwards the connection has no cursor
 * and no transaction left and a fresh statement on a fresh thread runs at
 * once. SQLDisconnect ends a call that waits for the session at once (HY008),
 * waits for one on the server or inline, which answers as it would have, and
 * then succeeds: the server has the session no more. SQLFreeHandle of the
 * connected connection answers HY010 and frees nothing.
 * A call on the server that the disconnect or free waits for is held once
 * out of its marks, before it leaves the driver ("call_leaves"): the
 * disconnect or free, woken by its end, waits for it there
 * ("disconnect_waits_for_leaving", "free_waits_for_leaving") and does not
 * return before it.
 * The disconnect is held once it found the calls ended until their threads
 * have returned from unixODBC, which frees its own records of the
 * statements as the disconnect succeeds (a call still returning through it
 * meets them freed: that order is the application's to keep).
 * SQLDisconnect goes through unixODBC (Threading 1 and 0) and to the driver's
 * own entries; the frees to the driver's own entries only: unixODBC with
 * Threading 0 releases its own statement record after the driver's free
 * while the call's thread is still inside unixODBC, with Threading 1 it
 * holds the free itself until the call has returned, and it refuses the free
 * of a connected connection itself.
 * Usage: dm_busy_handles DRIVER.so MESSAGES_DIR MODE, under with_gateway.sh. */
#include <sql.h>
#include <sqlext.h>

#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include "DMSetup.h"
#include "DMThreaded.h"
#include "DirectEntries.h"
#include "StepHost.h"
#include "DMBothRoads.h"

/* The call of another thread that runs beside the main thread's steps, with
 * its step record: each step is answered at once and noted. */
typedef enum { CALL_EXECUTE, CALL_FREE, CALL_DISCONNECT, CALL_FREE_CONNECTION, CALL_CLOSE } CallKind;

typedef struct {
    Entries* api;
    CallKind kind;
    SQLHANDLE handle;
    const char* sql;
    StepClient client;
    int peer;
    pthread_t thread, pump;
    pthread_mutex_t lock;
    pthread_cond_t changed;
    int turnWait;  /* "turn_wait" seen: the call waits for the session */
    pid_t tid;     /* the call's thread, once it runs */
    int freeWaits; /* "free_waits_for_call" or "disconnect_waits_for_call" seen */
    int leaveWaits; /* "free_waits_for_leaving" or "disconnect_waits_for_leaving" seen */
    const char* holdAt; /* a step the call is held at until released */
    int held, released;
    /* With a disconnect: held again once it found the calls ended, until
     * released again (the calls' threads have left the driver manager). */
    int endHeld, endReleased;
    int done;
    int joined;
    SQLRETURN rc;
    char state[6];
} Call;

static void* PumpSteps(void* in_call)
{
    Call* call = (Call*)in_call;
    char step[128];
    while (ReadStep(call->peer, step, sizeof step)) {
        pthread_mutex_lock(&call->lock);
        if (strcmp(step, "turn_wait") == 0)
            call->turnWait = 1;
        if (strcmp(step, "free_waits_for_call") == 0 || strcmp(step, "disconnect_waits_for_call") == 0)
            call->freeWaits = 1;
        if (strcmp(step, "free_waits_for_leaving") == 0 || strcmp(step, "disconnect_waits_for_leaving") == 0)
            call->leaveWaits = 1;
        if (call->kind == CALL_DISCONNECT && strcmp(step, "disconnect_calls_ended") == 0) {
            call->endHeld = 1;
            pthread_cond_broadcast(&call->changed);
            while (!call->endReleased)
                pthread_cond_wait(&call->changed, &call->lock);
        }
        if (call->holdAt && strcmp(step, call->holdAt) == 0 && !call->released) {
            call->held = 1;
            pthread_cond_broadcast(&call->changed);
            while (!call->released)
                pthread_cond_wait(&call->changed, &call->lock);
        }
        pthread_cond_broadcast(&call->changed);
        pthread_mutex_unlock(&call->lock);
        Answer(call->peer);
    }
    return NULL;
}


static void* RunCall(void* in_call)
{
    Call* call = (Call*)in_call;
    __atomic_store_n(&call->tid, (pid_t)syscall(SYS_gettid), __ATOMIC_RELEASE);
    pthread_setspecific(g_stepKey, &call->client);
    SQLRETURN rc = SQL_ERROR;
    SQLSMALLINT type = SQL_HANDLE_STMT;
    switch (call->kind) {
    case CALL_EXECUTE:
        rc = call->api->ExecDirect(call->handle, (SQLCHAR*)call->sql, SQL_NTS);
        break;
    case CALL_FREE:
        rc = call->api->FreeHandle(SQL_HANDLE_STMT, call->handle);
        break;
    case CALL_DISCONNECT:
        rc = call->api->Disconnect(call->handle);
        type = SQL_HANDLE_DBC;
        break;
    case CALL_FREE_CONNECTION:
        rc = call->api->FreeHandle(SQL_HANDLE_DBC, call->handle);
        type = SQL_HANDLE_DBC;
        break;
    case CALL_CLOSE:
        rc = call->api->FreeStmt(call->handle, SQL_CLOSE);
        break;
    }
    pthread_setspecific(g_stepKey, NULL);
    const char* state = rc == SQL_SUCCESS || call->kind == CALL_FREE ? "" : StateOf(call->api, type, call->handle);
    pthread_mutex_lock(&call->lock);
    call->rc = rc;
    snprintf(call->state, sizeof call->state, "%s", state);
    call->done = 1;
    pthread_cond_broadcast(&call->changed);
    pthread_mutex_unlock(&call->lock);
    return NULL;
}

static void StartCall(Call* out_call, Entries* in_api, CallKind in_kind, SQLHANDLE in_handle, const char* in_sql,
                      const char* in_holdAt)
{
    memset(out_call, 0, sizeof *out_call);
    out_call->holdAt = in_holdAt;
    out_call->api = in_api;
    out_call->kind = in_kind;
    out_call->handle = in_handle;
    out_call->sql = in_sql;
    snprintf(out_call->client.prefix, sizeof out_call->client.prefix, "@%d:", (int)in_kind);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
        printf("FAIL no step socket\n");
        exit(1);
    }
    out_call->client.sock = pair[0];
    out_call->peer = pair[1];
    pthread_mutex_init(&out_call->lock, NULL);
    pthread_cond_init(&out_call->changed, NULL);
    pthread_create(&out_call->pump, NULL, PumpSteps, out_call);
    pthread_create(&out_call->thread, NULL, RunCall, out_call);
}

/* Until the flag is set or the call has returned; whether it has returned. */
static int AwaitStep(Call* io_call, const int* in_flag)
{
    pthread_mutex_lock(&io_call->lock);
    while (!*in_flag && !io_call->done)
        pthread_cond_wait(&io_call->changed, &io_call->lock);
    const int done = io_call->done;
    pthread_mutex_unlock(&io_call->lock);
    return done;
}

static void ReleaseEnd(Call* io_call)
{
    pthread_mutex_lock(&io_call->lock);
    io_call->endReleased = 1;
    pthread_cond_broadcast(&io_call->changed);
    pthread_mutex_unlock(&io_call->lock);
}

static void Release(Call* io_call)
{
    pthread_mutex_lock(&io_call->lock);
    io_call->released = 1;
    pthread_cond_broadcast(&io_call->changed);
    pthread_mutex_unlock(&io_call->lock);
}

static int IsDone(Call* io_call)
{
    pthread_mutex_lock(&io_call->lock);
    const int done = io_call->done;
    pthread_mutex_unlock(&io_call->lock);
    return done;
}

/* Whether the thread sleeps in the kernel on a futex. */
static int SleepsOnFutex(pid_t in_tid)
{
    char path[96], text[256];
    snprintf(path, sizeof path, "/proc/self/task/%d/syscall", (int)in_tid);
    FILE* f = fopen(path, "r");
    if (!f)
        return 0;
    const size_t got = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[got] = 0;
    return text[0] >= '0' && text[0] <= '9' && strtol(text, NULL, 10) == SYS_futex;
}

/* A call that said "turn_wait" goes on to its wait for the session, which
 * a disconnect ends only once the call sleeps in it: until the call's thread
 * sleeps on a futex (after that step it takes no lock that another thread
 * holds before its wait begins), or the call has returned. */
static void AwaitWaitForSession(Call* io_call)
{
    const pid_t tid = __atomic_load_n(&io_call->tid, __ATOMIC_ACQUIRE);
    while (!IsDone(io_call) && !SleepsOnFutex(tid))
        usleep(1000);
}

static void JoinCall(Call* io_call)
{
    if (!io_call->joined)
        pthread_join(io_call->thread, NULL);
    io_call->joined = 1;
}

static void FinishCall(Call* io_call)
{
    JoinCall(io_call);
    shutdown(io_call->client.sock, SHUT_RDWR);
    pthread_join(io_call->pump, NULL);
    close(io_call->client.sock);
    close(io_call->peer);
}

/* The first column of a query's first row on the connection, -1 on failure. */
static long Value(Entries* in_api, SQLHDBC dbc, const char* in_sql)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLINTEGER value = -1;
    if (!SQL_SUCCEEDED(in_api->AllocHandle(SQL_HANDLE_STMT, dbc, &stmt)))
        return -1;
    SQLRETURN rc = in_api->ExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = in_api->Fetch(stmt);
    if (SQL_SUCCEEDED(rc))
        rc = in_api->GetData(stmt, 1, SQL_C_SLONG, &value, 0, NULL);
    if (!SQL_SUCCEEDED(rc))
        value = -1;
    in_api->FreeHandle(SQL_HANDLE_STMT, stmt);
    return (long)value;
}

/* What a fresh statement on a fresh thread finds on the connection. */
typedef struct {
    Entries* api;
    SQLHDBC dbc;
    long runs, cursors, pid;
} Probe;

static void* RunProbe(void* in_probe)
{
    Probe* probe = (Probe*)in_probe;
    probe->runs = Value(probe->api, probe->dbc, "select 1");
    probe->cursors =
        Value(probe->api, probe->dbc, "select count(*) from pg_cursors where statement not like '%pg_cursors%'");
    probe->pid = Value(probe->api, probe->dbc, "select pg_backend_pid()");
    return NULL;
}

/* The second connection's look at the first one's server session: 1 when
 * it is idle outside a transaction. */
static long IsIdle(SQLHDBC in_control, long in_pid)
{
    char sql[160];
    snprintf(sql, sizeof sql, "select count(*) from pg_stat_activity where pid = %ld and state = 'idle'", in_pid);
    return Value(&g_manager, in_control, sql);
}

/* The second connection's look at the server's processes: 1 once the
 * session's is gone. Its end follows the disconnect's close of the socket, so
 * it is waited for; one left behind stays, and the bound names it. */
static int SessionGone(SQLHDBC in_control, long in_pid)
{
    char sql[160];
    snprintf(sql, sizeof sql, "select count(*) from pg_stat_activity where pid = %ld", in_pid);
    for (int slice = 0; slice < 3000; slice++) {
        if (Value(&g_manager, in_control, sql) == 0)
            return 1;
        usleep(10000);
    }
    return 0;
}

static void CheckSessionFree(const char* in_label, Entries* in_api, SQLHDBC dbc, SQLHDBC in_control)
{
    Probe probe = {in_api, dbc, -1, -1, -1};
    pthread_t thread;
    pthread_create(&thread, NULL, RunProbe, &probe);
    pthread_join(thread, NULL);
    const long idle = IsIdle(in_control, probe.pid);
    CHECK(probe.runs == 1 && probe.cursors == 0 && idle == 1,
          "%s: afterwards select 1 gives %ld, cursors left %ld, idle outside a transaction %ld", in_label,
          probe.runs, probe.cursors, idle);
}

/* The second connection's control of the advisory lock. */
static void Control(SQLHDBC in_control, const char* in_sql)
{
    CHECK(Value(&g_manager, in_control, in_sql) != -1, "control %s", in_sql);
}

typedef enum { HELD_ON_SERVER, WAITING_FOR_SESSION, INLINE_CALL } Hold;
static const char* const HOLDS[] = {"call on the server", "call waiting for the session",
                                    "inline call held before its lock"};

static void RunCase(const Road* in_road, size_t in_mode, Hold in_hold, CallKind in_action, SQLHDBC in_control,
                    SQLHENV env, const char* in_conn)
{
    char label[160];
    snprintf(label, sizeof label, "%s %s %s %s", FETCH_MODES[in_mode].name, in_road->name, HOLDS[in_hold],
             in_action == CALL_FREE          ? "SQLFreeHandle"
             : in_action == CALL_DISCONNECT ? "SQLDisconnect"
                                            : "SQLFreeHandle of the connection");
    g_label = label;
    alarm(120);
    Entries* api = in_road->api;
    SQLHDBC dbc = ConnectRoad(api, env, in_conn, label);
    if (dbc == SQL_NULL_HDBC)
        return;
    SQLRETURN rc;
    const long pid = Value(api, dbc, "select pg_backend_pid()");
    SQLHSTMT holder = SQL_NULL_HSTMT, stmt = SQL_NULL_HSTMT;
    api->AllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    Call call, action;
    if (in_hold == HELD_ON_SERVER) {
        Control(in_control, "select 1 from (select pg_advisory_lock(189)) l");
        /* Held again once out of its marks, before it leaves the driver:
         * the disconnect or free that its end woke waits for its return. */
        StartCall(&call, api, CALL_EXECUTE, stmt, "select 7 from (select pg_advisory_xact_lock(189)) l",
                  in_action == CALL_FREE_CONNECTION ? NULL : "call_leaves");
        /* The call is inside the driver once the server has it waiting. */
        while (Value(&g_manager, in_control,
                     "select count(*) from pg_locks where locktype = 'advisory' and not granted") < 1)
            usleep(1000);
    } else if (in_hold == WAITING_FOR_SESSION) {
        api->AllocHandle(SQL_HANDLE_STMT, dbc, &holder);
        rc = api->ExecDirect(holder, (SQLCHAR*)"select g from generate_series(1, 3000) g", SQL_NTS);
        if (SQL_SUCCEEDED(rc))
            rc = api->Fetch(holder);
        CHECK(SQL_SUCCEEDED(rc), "%s: the holder's cursor rc %d", label, rc);
        StartCall(&call, api, CALL_EXECUTE, stmt, "select 7", NULL);
        CHECK(!AwaitStep(&call, &call.turnWait), "%s: the call did not wait for the session", label);
        AwaitWaitForSession(&call);
    } else {
        rc = api->ExecDirect(stmt, (SQLCHAR*)"select g from generate_series(1, 3000) g", SQL_NTS);
        if (SQL_SUCCEEDED(rc))
            rc = api->Fetch(stmt);
        CHECK(SQL_SUCCEEDED(rc), "%s: the cursor rc %d", label, rc);
        StartCall(&call, api, CALL_CLOSE, stmt, NULL, "holder_close");
        CHECK(!AwaitStep(&call, &call.held), "%s: the close was not held", label);
    }
    const int disconnect = in_action == CALL_DISCONNECT;
    /* The disconnect is held once it has ended the calls that wait and found
     * the others, so that their answers are read before it frees them. */
    StartCall(&action, api, in_action, in_action == CALL_FREE ? (SQLHANDLE)stmt : (SQLHANDLE)dbc, NULL,
              disconnect ? "disconnect_waits_for_call" : NULL);
    if (in_action == CALL_FREE) {
        CHECK(!AwaitStep(&action, &action.freeWaits), "%s: the free returned %d while the call ran", label,
              action.rc);
        /* Asleep in its wait for the call, which its end then wakes. */
        if (in_hold == HELD_ON_SERVER)
            AwaitWaitForSession(&action);
    } else if (disconnect) {
        CHECK(!AwaitStep(&action, &action.held), "%s: the disconnect returned %d %s beside the call", label,
              action.rc, action.state);
        if (in_hold == WAITING_FOR_SESSION) {
            /* Nothing of the call went out: it ends at once. */
            FinishCall(&call);
            CHECK(call.rc == SQL_ERROR && strcmp(call.state, "HY008") == 0,
                  "%s: the call waiting for the session beside the disconnect rc %d %s", label, call.rc,
                  call.state);
        } else {
            CHECK(!IsDone(&call), "%s: the call ended with the disconnect", label);
        }
        Release(&action);
    } else {
        JoinCall(&action);
        CHECK(action.rc == SQL_ERROR && strcmp(action.state, "HY010") == 0,
              "%s: the connection's free beside the call rc %d %s", label, action.rc, action.state);
        CHECK(!IsDone(&call), "%s: the call ended with the connection's free", label);
    }
    /* The call goes on. */
    if (in_hold == HELD_ON_SERVER) {
        Control(in_control, "select pg_advisory_unlock(189)");
        if (in_action != CALL_FREE_CONNECTION) {
            CHECK(!AwaitStep(&call, &call.held), "%s: the call ended without its leave", label);
            CHECK(!AwaitStep(&action, &action.leaveWaits),
                  "%s: the %s returned %d while the call it waited for had not left the driver", label,
                  disconnect ? "disconnect" : "free", action.rc);
            Release(&call);
        }
    }
    else if (in_hold == WAITING_FOR_SESSION && !disconnect)
        CHECK(SQL_SUCCEEDED(api->FreeStmt(holder, SQL_CLOSE)), "%s: the holder's close", label);
    else if (in_hold == INLINE_CALL)
        Release(&call);
    if (!disconnect || in_hold != WAITING_FOR_SESSION) {
        FinishCall(&call);
        CHECK(call.rc == SQL_SUCCESS, "%s: the call rc %d %s", label, call.rc, call.state);
    }
    /* The call's thread has returned from the driver manager, which frees
     * its statement records as the disconnect succeeds. */
    if (disconnect) {
        CHECK(!AwaitStep(&action, &action.endHeld), "%s: the disconnect did not wait for the call", label);
        ReleaseEnd(&action);
    }
    FinishCall(&action);
    if (disconnect) {
        /* It waited for the call and then disconnected, freeing the
         * statements: the server has the session no more. */
        CHECK(action.rc == SQL_SUCCESS, "%s: the disconnect beside the call rc %d %s", label, action.rc,
              action.state);
        CHECK(SessionGone(in_control, pid), "%s: the server still has the session after the disconnect", label);
        api->FreeHandle(SQL_HANDLE_DBC, dbc);
        alarm(0);
        return;
    }
    if (in_action == CALL_FREE) {
        CHECK(action.rc == SQL_SUCCESS, "%s: the free rc %d", label, action.rc);
    } else {
        /* Nothing was freed: the call's row is there to read (after the
         * close, a new one's). */
        SQLINTEGER value = -1;
        if (in_hold == INLINE_CALL)
            api->ExecDirect(stmt, (SQLCHAR*)"select 7", SQL_NTS);
        rc = api->Fetch(stmt);
        if (SQL_SUCCEEDED(rc))
            rc = api->GetData(stmt, 1, SQL_C_SLONG, &value, 0, NULL);
        CHECK(SQL_SUCCEEDED(rc) && value == 7, "%s: the call's row after the refused free rc %d value %d", label,
              rc, (int)value);
        api->FreeHandle(SQL_HANDLE_STMT, stmt);
    }
    if (holder != SQL_NULL_HSTMT)
        api->FreeHandle(SQL_HANDLE_STMT, holder);
    CheckSessionFree(label, api, dbc, in_control);
    rc = api->Disconnect(dbc);
    CHECK(rc == SQL_SUCCESS, "%s: the last disconnect rc %d %s", label, rc, StateOf(api, SQL_HANDLE_DBC, dbc));
    api->FreeHandle(SQL_HANDLE_DBC, dbc);
    alarm(0);
}

int main(int argc, char** argv)
{
    BothRoads both;
    const size_t mode = StartBothRoads(argc, argv, &both);
    Road ROADS[ROAD_COUNT];
    ListRoads(ROADS);
    for (size_t r = 0; r < ROAD_COUNT; r++) {
        char conn[700];
        const SQLHENV env = RoadConnection(&both, ROADS[r].driver, FETCH_MODES[mode].connection, conn, sizeof conn);
        for (int hold = HELD_ON_SERVER; hold <= INLINE_CALL; hold++) {
            /* Only a streaming cursor keeps the session between its calls. */
            if (hold == WAITING_FOR_SESSION && !FETCH_MODES[mode].streams)
                continue;
            for (int action = CALL_FREE; action <= CALL_FREE_CONNECTION; action++) {
                if (action != CALL_DISCONNECT && ROADS[r].driver)
                    continue;
                RunCase(&ROADS[r], mode, (Hold)hold, (CallKind)action, both.control, env, conn);
            }
        }
    }
    CloseBothRoads(&both);
    printf("%s %s: %d failures\n", g_failures ? "FAIL" : "ok", FETCH_MODES[mode].name, g_failures);
    return g_failures ? 1 : 0;
}
