/* SQLDisconnect beside calls that begin once its gate is shut, each order
 * forced by the driver's step hook, in one fetch mode, through the driver's
 * own entries and unixODBC (Threading 1 and 0):
 *   refused  a thread calls on a statement in a loop (SQLNumResultCols, or
 *            SQLGetStmtAttr reading each error with SQLGetDiagRec) while the
 *            disconnect is held once its gate is shut
 *            ("disconnect_shuts_gate"): each of its next calls is refused at
 *            the gate (HY010) without going in, and the disconnect then
 *            finds no call inside ("disconnect_waits_for_call" never comes),
 *            so a caller that keeps calling never holds it. The last refused
 *            call is held after the refusal, inside the driver, while the
 *            disconnect goes on: the disconnect waits for it before it
 *            destroys the statement ("refused_calls_wait"), and a
 *            disconnect that did not would have the call post its record on
 *            a freed statement (AddressSanitizer reports it), since the held
 *            call is let go at the disconnect's last step then;
 *   waiter   (fetch modes whose cursor holds the session) autocommit on, a
 *            query's second fetch held inside its call while another
 *            thread's SQLEndTran(SQL_ROLLBACK) finds it working and marks it
 *            ("end_marks_call"); the third fetch then sleeps so that the
 *            rollback gets in ("call_defers"), the rollback returns, and a
 *            third thread's SQLDisconnect finds the fetch inside
 *            ("disconnect_waits_for_call"): the fetch, which waits for no
 *            session, answers its row as it would have without the
 *            disconnect, never HY008 (node's odbc close() beside a query);
 *   record   a statement call (SQLFetch, SQLNumResultCols, SQLGetStmtAttr,
 *            SQLGetData) refused while the disconnect is held with its gate
 *            shut, then the disconnect let go and held again once it has
 *            closed the statement's cursor ("FreeConnectionLock_
 *            SQLCloseCursor"): the refusal's record is still on the handle
 *            (SQLGetDiagRec answers it, never SQL_NO_DATA), and once the
 *            disconnect returned the handle is gone (SQL_INVALID_HANDLE);
 *   alloc    (driver's own entries) a thread allocates statements in a
 *            loop from right before the disconnect on: it gets statements,
 *            then refusals (HY010) once the gate is shut, then 08003; a
 *            statement allocated while the disconnect is held with its gate
 *            shut is refused (HY010); and every statement the loop got is
 *            gone after the disconnect (SQLFreeHandle answers
 *            SQL_INVALID_HANDLE).
 * Usage: dm_gate_bounds DRIVER.so MESSAGES_DIR MODE [ROUNDS], under
 * with_gateway.sh (10 rounds by default). */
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

/* The refused calls counted while the disconnect is held with its gate shut. */
#define REFUSED_WHILE_HELD 50

typedef enum { LOOP_NUM_RESULT_COLS, LOOP_GET_STMT_ATTR } LoopCall;
static const char* const LOOP_NAMES[] = {"SQLNumResultCols", "SQLGetStmtAttr"};

typedef struct {
    Entries* api;
    SQLHSTMT stmt;
    LoopCall kind;
    StepClient client;
    long calls, refusals, wrong;
    char wrongState[6];
    int done;
} Caller;

static void* RunCaller(void* in_caller)
{
    Caller* c = (Caller*)in_caller;
    pthread_setspecific(g_stepKey, &c->client);
    for (;;) {
        SQLRETURN rc;
        if (c->kind == LOOP_NUM_RESULT_COLS) {
            SQLSMALLINT columns = -1;
            rc = c->api->NumResultCols(c->stmt, &columns);
        } else {
            SQLULEN size = 0;
            rc = c->api->GetStmtAttr(c->stmt, SQL_ATTR_ROW_ARRAY_SIZE, &size, 0, NULL);
        }
        ++c->calls;
        if (rc == SQL_INVALID_HANDLE)
            break;
        if (rc == SQL_ERROR) {
            /* The refusal's record, read each time; none once the handle
             * went. */
            const char* state = StateOf(c->api, SQL_HANDLE_STMT, c->stmt);
            ++c->refusals;
            if (strcmp(state, "HY010") != 0 && strcmp(state, "none") != 0 && !c->wrong++)
                snprintf(c->wrongState, sizeof c->wrongState, "%s", state);
        } else if (rc != SQL_SUCCESS && !c->wrong++) {
            snprintf(c->wrongState, sizeof c->wrongState, "rc%d", rc);
        }
    }
    pthread_setspecific(g_stepKey, NULL);
    __atomic_store_n(&c->done, 1, __ATOMIC_SEQ_CST);
    return NULL;
}

/* Answers the steps on in_sock until in_name comes (left waiting); also
 * notes whether in_also came meanwhile. */
static int HoldAtNoting(int in_sock, const char* in_name, const char* in_also, int* io_seen)
{
    char step[128];
    while (ReadStep(in_sock, step, sizeof step)) {
        if (strcmp(step, in_name) == 0)
            return 1;
        if (in_also && strcmp(step, in_also) == 0)
            *io_seen = 1;
        Answer(in_sock);
    }
    return 0;
}

typedef struct {
    int peer;
    int callerPeer;
    Caller* caller;
    pthread_t callerThread;
    int callerStarted, waitsForCall, waitedForRefused, callerHeld, doneSeen, orderFailed;
    long refusedWhileHeld;
} Harness;

/* The disconnect's side of the order: held at its shut, where the caller
 * begins, until the caller's calls were refused and its last one is held;
 * then on, letting the held call go at its wait for refused calls (or, when
 * that never came, at its last step); its last step waits until the caller
 * has stopped. */
static void* RunHarness(void* in_harness)
{
    Harness* h = (Harness*)in_harness;
    if (!HoldAt(h->peer, "disconnect_shuts_gate"))
        return NULL;
    pthread_create(&h->callerThread, NULL, RunCaller, h->caller);
    h->callerStarted = 1;
    /* The caller: each refusal answered at once, up to the last, kept. */
    while (h->refusedWhileHeld < REFUSED_WHILE_HELD) {
        if (!HoldAt(h->callerPeer, "call_refused")) {
            h->orderFailed = 1;
            break;
        }
        if (++h->refusedWhileHeld < REFUSED_WHILE_HELD)
            Answer(h->callerPeer);
    }
    h->callerHeld = !h->orderFailed;
    Answer(h->peer);
    char step[128];
    while (ReadStep(h->peer, step, sizeof step)) {
        if (strcmp(step, "disconnect_waits_for_call") == 0)
            h->waitsForCall = 1;
        if (strcmp(step, "refused_calls_wait") == 0 && h->callerHeld) {
            h->waitedForRefused = 1;
            h->callerHeld = 0;
            Answer(h->callerPeer);
        }
        if (strcmp(step, "disconnect_done") == 0) {
            h->doneSeen = 1;
            if (h->callerHeld) {
                h->callerHeld = 0;
                Answer(h->callerPeer);
            }
            /* The caller's later steps answered until it stops. */
            while (!__atomic_load_n(&h->caller->done, __ATOMIC_SEQ_CST)) {
                if (Readable(h->callerPeer, 10) && ReadStep(h->callerPeer, step, sizeof step))
                    Answer(h->callerPeer);
            }
        }
        Answer(h->peer);
    }
    return NULL;
}

static int Connect(Entries* api, SQLHENV in_env, const char* in_conn, SQLHDBC* out_dbc)
{
    *out_dbc = SQL_NULL_HDBC;
    api->AllocHandle(SQL_HANDLE_DBC, in_env, out_dbc);
    const SQLRETURN rc =
        api->DriverConnect(*out_dbc, NULL, (SQLCHAR*)in_conn, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        Fail("%s: connect rc %d %s", g_label, rc, StateOf(api, SQL_HANDLE_DBC, *out_dbc));
        api->FreeHandle(SQL_HANDLE_DBC, *out_dbc);
        return 0;
    }
    return 1;
}

static void RunRefusedRound(const Road* in_road, SQLHENV in_env, const char* in_conn, LoopCall in_kind, int in_round)
{
    char label[200];
    snprintf(label, sizeof label, "%s refused %s round %d", in_road->name, LOOP_NAMES[in_kind], in_round);
    g_label = label;
    alarm(120);
    Entries* api = in_road->api;
    SQLHDBC dbc;
    if (!Connect(api, in_env, in_conn, &dbc))
        return;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    api->AllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLRETURN rc = api->ExecDirect(stmt, (SQLCHAR*)"select 1, 2", SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s: the statement's execution rc %d", label, rc);

    Caller caller;
    memset(&caller, 0, sizeof caller);
    caller.api = api;
    caller.stmt = stmt;
    caller.kind = in_kind;
    Harness h;
    memset(&h, 0, sizeof h);
    h.caller = &caller;
    StepClient client;
    h.peer = OpenStepClient(&client, "@D:");
    h.callerPeer = OpenStepClient(&caller.client, "@C:");
    if (h.peer < 0 || h.callerPeer < 0) {
        printf("FAIL no step socket\n");
        exit(1);
    }
    pthread_t harnessThread;
    pthread_create(&harnessThread, NULL, RunHarness, &h);
    pthread_setspecific(g_stepKey, &client);
    rc = api->Disconnect(dbc);
    pthread_setspecific(g_stepKey, NULL);
    char state[6] = "";
    if (rc != SQL_SUCCESS)
        snprintf(state, sizeof state, "%s", StateOf(api, SQL_HANDLE_DBC, dbc));
    shutdown(client.sock, SHUT_RDWR);
    pthread_join(harnessThread, NULL);
    if (h.callerStarted)
        pthread_join(h.callerThread, NULL);
    close(client.sock);
    close(h.peer);
    close(caller.client.sock);
    close(h.callerPeer);

    CHECK(rc == SQL_SUCCESS, "%s: the disconnect rc %d %s", label, rc, state);
    CHECK(h.callerStarted && !h.orderFailed && h.refusedWhileHeld == REFUSED_WHILE_HELD,
          "%s: %ld calls refused at the shut gate, not %d", label, h.refusedWhileHeld, REFUSED_WHILE_HELD);
    CHECK(!h.waitsForCall, "%s: the disconnect waited for a call begun after its gate shut", label);
    CHECK(h.waitedForRefused, "%s: the disconnect went on without waiting for the refused call inside", label);
    CHECK(h.doneSeen, "%s: the disconnect did not reach its last step", label);
    CHECK(!caller.wrong, "%s: a call beside the disconnect answered %s", label, caller.wrongState);
    api->FreeHandle(SQL_HANDLE_DBC, dbc);
    alarm(0);
}

/* Allocations beside a disconnect (driver's own entries). */
#define ALLOCATED_MAX 20000
typedef struct {
    SQLHDBC dbc;
    SQLHSTMT handles[ALLOCATED_MAX];
    long count, refused, wrong;
    char wrongState[6];
    int go, ready;
} Allocator;

/* The statements allocated before the disconnect begins. */
#define ALLOCATED_FIRST 20

static void* RunAllocator(void* in_allocator)
{
    Allocator* a = (Allocator*)in_allocator;
    while (!__atomic_load_n(&a->go, __ATOMIC_SEQ_CST))
        ;
    while (a->count < ALLOCATED_MAX) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        const SQLRETURN rc = drv.AllocHandle(SQL_HANDLE_STMT, a->dbc, &stmt);
        if (SQL_SUCCEEDED(rc)) {
            a->handles[a->count++] = stmt;
            if (a->count == ALLOCATED_FIRST)
                __atomic_store_n(&a->ready, 1, __ATOMIC_SEQ_CST);
            continue;
        }
        const char* state = StateOf(&drv, SQL_HANDLE_DBC, a->dbc);
        if (strcmp(state, "08003") == 0)
            break;
        /* The connection's records are the last call's, the other thread's
         * allocation among them: a refusal may find none. */
        ++a->refused;
        if (strcmp(state, "HY010") != 0 && strcmp(state, "none") != 0 && !a->wrong++)
            snprintf(a->wrongState, sizeof a->wrongState, "%s", state);
    }
    return NULL;
}

typedef struct {
    int peer;
    SQLHDBC dbc;
    Allocator* a;
    SQLRETURN heldRc;
    char heldState[6];
    SQLHSTMT heldStmt;
    int held;
} Held;

/* Held at the disconnect's shut: one allocation (the allocating thread's
 * loop goes on meanwhile), then the disconnect goes on; its later steps are
 * answered at once. */
static void* RunAllocationPump(void* in_held)
{
    Held* h = (Held*)in_held;
    if (HoldAt(h->peer, "disconnect_shuts_gate")) {
        h->held = 1;
        h->heldRc = drv.AllocHandle(SQL_HANDLE_STMT, h->dbc, &h->heldStmt);
        snprintf(h->heldState, sizeof h->heldState, "%s",
                 SQL_SUCCEEDED(h->heldRc) ? "-" : StateOf(&drv, SQL_HANDLE_DBC, h->dbc));
        Answer(h->peer);
    }
    char step[128];
    while (ReadStep(h->peer, step, sizeof step))
        Answer(h->peer);
    return NULL;
}

static void RunAllocationRound(SQLHENV in_env, const char* in_conn, int in_round, long* io_allocated,
                               long* io_refused)
{
    char label[200];
    snprintf(label, sizeof label, "driver entries alloc round %d", in_round);
    g_label = label;
    alarm(120);
    SQLHDBC dbc;
    if (!Connect(&drv, in_env, in_conn, &dbc))
        return;
    /* Held with its gate shut: an allocation is refused. */
    StepClient client;
    int peer = OpenStepClient(&client, "@D:");
    if (peer < 0) {
        printf("FAIL no step socket\n");
        exit(1);
    }
    static Allocator a;
    memset(&a, 0, sizeof a);
    a.dbc = dbc;
    pthread_t allocThread;
    pthread_create(&allocThread, NULL, RunAllocator, &a);
    Held held;
    memset(&held, 0, sizeof held);
    held.peer = peer;
    held.dbc = dbc;
    held.a = &a;
    pthread_t pumpThread;
    pthread_create(&pumpThread, NULL, RunAllocationPump, &held);
    pthread_setspecific(g_stepKey, &client);
    /* The loop's first statements come before the disconnect, the rest
     * beside it. */
    __atomic_store_n(&a.go, 1, __ATOMIC_SEQ_CST);
    while (!__atomic_load_n(&a.ready, __ATOMIC_SEQ_CST))
        usleep(100);
    SQLRETURN rc = drv.Disconnect(dbc);
    pthread_setspecific(g_stepKey, NULL);
    shutdown(client.sock, SHUT_RDWR);
    pthread_join(pumpThread, NULL);
    pthread_join(allocThread, NULL);
    close(client.sock);
    close(peer);
    CHECK(rc == SQL_SUCCESS, "%s: the disconnect rc %d", label, rc);
    CHECK(held.held && held.heldRc == SQL_ERROR &&
              (strcmp(held.heldState, "HY010") == 0 || strcmp(held.heldState, "none") == 0),
          "%s: an allocation with the gate shut answered %d %s, not -1 HY010", label, held.heldRc,
          held.heldState);
    CHECK(!a.wrong, "%s: an allocation beside the disconnect answered %s", label, a.wrongState);
    long left = SQL_SUCCEEDED(held.heldRc) && drv.FreeHandle(SQL_HANDLE_STMT, held.heldStmt) != SQL_INVALID_HANDLE;
    for (long i = 0; i < a.count; i++)
        if (drv.FreeHandle(SQL_HANDLE_STMT, a.handles[i]) != SQL_INVALID_HANDLE)
            ++left;
    CHECK(left == 0, "%s: %ld of %ld statements allocated beside the disconnect outlived it", label, left, a.count);
    *io_allocated += a.count;
    *io_refused += a.refused;
    drv.FreeHandle(SQL_HANDLE_DBC, dbc);
    alarm(0);
}

/* The end's waiter: a fetch asleep so that another thread's SQLEndTran gets
 * in before it, met by a disconnect (what node's odbc close() does: a
 * rollback, then SQLDisconnect, beside a query's fetches). */
typedef struct {
    Entries* api;
    SQLHANDLE handle;
    StepClient client;
    SQLRETURN rc;
    char state[6];
    int done;
} Role;

/* The fetching thread: its second fetch, then its third, whose answer is
 * kept. */
static void* RunFetches(void* in_role)
{
    Role* r = (Role*)in_role;
    pthread_setspecific(g_stepKey, &r->client);
    r->api->Fetch(r->handle);
    r->rc = r->api->Fetch(r->handle);
    /* (Its row's value is not read: a call begun now meets the shut gate.) */
    if (r->rc != SQL_SUCCESS)
        snprintf(r->state, sizeof r->state, "%s", StateOf(r->api, SQL_HANDLE_STMT, r->handle));
    pthread_setspecific(g_stepKey, NULL);
    __atomic_store_n(&r->done, 1, __ATOMIC_SEQ_CST);
    return NULL;
}

static void* RunRollback(void* in_role)
{
    Role* r = (Role*)in_role;
    pthread_setspecific(g_stepKey, &r->client);
    r->rc = r->api->EndTran(SQL_HANDLE_DBC, r->handle, SQL_ROLLBACK);
    pthread_setspecific(g_stepKey, NULL);
    __atomic_store_n(&r->done, 1, __ATOMIC_SEQ_CST);
    return NULL;
}

static void* RunDisconnectRole(void* in_role)
{
    Role* r = (Role*)in_role;
    pthread_setspecific(g_stepKey, &r->client);
    r->rc = r->api->Disconnect(r->handle);
    pthread_setspecific(g_stepKey, NULL);
    __atomic_store_n(&r->done, 1, __ATOMIC_SEQ_CST);
    return NULL;
}

/* Answers the role's steps until in_name comes (left waiting: 1) or the
 * role's call has returned (0). */
static int HoldUnlessDone(int in_peer, const Role* in_role, const char* in_name)
{
    char step[128];
    for (;;) {
        if (Readable(in_peer, 10)) {
            if (!ReadStep(in_peer, step, sizeof step))
                return 0;
            if (in_name && strcmp(step, in_name) == 0)
                return 1;
            Answer(in_peer);
        } else if (__atomic_load_n(&in_role->done, __ATOMIC_SEQ_CST)) {
            return 0;
        }
    }
}

/* A round's connection and a statement with its query's first row fetched,
 * the round named in_label (kept) and the stall alarm set; 0 when the
 * connect failed. */
static int StartQueryRound(Entries* api, SQLHENV in_env, const char* in_conn, const char* in_label, SQLHDBC* out_dbc,
                           SQLHSTMT* out_stmt)
{
    g_label = in_label;
    alarm(120);
    if (!Connect(api, in_env, in_conn, out_dbc))
        return 0;
    *out_stmt = SQL_NULL_HSTMT;
    api->AllocHandle(SQL_HANDLE_STMT, *out_dbc, out_stmt);
    SQLRETURN rc = api->ExecDirect(*out_stmt, (SQLCHAR*)"select g from generate_series(1, 100) g", SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = api->Fetch(*out_stmt);
    CHECK(SQL_SUCCEEDED(rc), "%s: the query's execution and first fetch rc %d", in_label, rc);
    return 1;
}

/* Whether the order ran as named; the answers are checked either way. */
static int RunWaiterRound(const Road* in_road, SQLHENV in_env, const char* in_conn, int in_round)
{
    char label[200];
    snprintf(label, sizeof label, "%s end's waiter round %d", in_road->name, in_round);
    Entries* api = in_road->api;
    SQLHDBC dbc;
    SQLHSTMT stmt;
    if (!StartQueryRound(api, in_env, in_conn, label, &dbc, &stmt))
        return 1;
    Role q = {api, stmt}, e = {api, dbc}, d = {api, dbc};
    const int qPeer = OpenStepClient(&q.client, "@Q:");
    const int ePeer = OpenStepClient(&e.client, "@E:");
    const int dPeer = OpenStepClient(&d.client, "@D:");
    if (qPeer < 0 || ePeer < 0 || dPeer < 0) {
        printf("FAIL no step socket\n");
        exit(1);
    }
    pthread_t qThread, eThread, dThread;
    int named = 0, dStarted = 0;
    pthread_create(&qThread, NULL, RunFetches, &q);
    /* The second fetch inside its call, holding the statement's lock; the
     * rollback finds it working and marks it; the third fetch then sleeps
     * for the rollback, which goes in and returns; the disconnect then
     * finds the third fetch inside. */
    if (HoldUnlessDone(qPeer, &q, "SetCancelable_SQLFetch")) {
        pthread_create(&eThread, NULL, RunRollback, &e);
        if (HoldUnlessDone(ePeer, &e, "end_marks_call")) {
            Answer(qPeer);
            if (HoldUnlessDone(qPeer, &q, "call_defers")) {
                Answer(ePeer);
                HoldUnlessDone(ePeer, &e, NULL);
                pthread_create(&dThread, NULL, RunDisconnectRole, &d);
                dStarted = 1;
                named = HoldUnlessDone(dPeer, &d, "disconnect_waits_for_call");
                Answer(qPeer);
            }
        } else {
            Answer(qPeer);
        }
        /* Whatever came: every role's later steps answered until it ends. */
        HoldUnlessDone(ePeer, &e, NULL);
        pthread_join(eThread, NULL);
    }
    HoldUnlessDone(qPeer, &q, NULL);
    pthread_join(qThread, NULL);
    if (!dStarted) {
        pthread_create(&dThread, NULL, RunDisconnectRole, &d);
        dStarted = 1;
    } else if (named) {
        Answer(dPeer);
    }
    HoldUnlessDone(dPeer, &d, NULL);
    pthread_join(dThread, NULL);
    close(q.client.sock);
    close(qPeer);
    close(e.client.sock);
    close(ePeer);
    close(d.client.sock);
    close(dPeer);
    CHECK(e.rc == SQL_SUCCESS, "%s: the rollback rc %d", label, e.rc);
    CHECK(d.rc == SQL_SUCCESS, "%s: the disconnect rc %d", label, d.rc);
    /* The third fetch had its row on the client and was not waiting for the
     * session: it answers as it would have without the disconnect. */
    CHECK(q.rc == SQL_SUCCESS, "%s: the fetch asleep for the rollback answered %d %s, not its row", label, q.rc,
          q.state);
    api->FreeHandle(SQL_HANDLE_DBC, dbc);
    alarm(0);
    return named;
}

/* The first record's return code and state ("-" without one). */
static SQLRETURN FirstRecord(Entries* api, SQLHSTMT stmt, char out_state[6])
{
    SQLCHAR text[256];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    const SQLRETURN rc = api->GetDiagRec(SQL_HANDLE_STMT, stmt, 1, (SQLCHAR*)out_state, &native, text, sizeof text,
                                         &length);
    if (rc != SQL_SUCCESS)
        strcpy(out_state, "-");
    return rc;
}

/* Whether the order ran as named (the record read while the disconnect had
 * closed the cursor and the handle was still there); checked either way. */
static int RunRecordRound(const Road* in_road, SQLHENV in_env, const char* in_conn, StatementCall in_call,
                          int in_round)
{
    char label[200];
    snprintf(label, sizeof label, "%s record of a refused %s round %d", in_road->name, StatementCallName(in_call),
             in_round);
    Entries* api = in_road->api;
    SQLHDBC dbc;
    SQLHSTMT stmt;
    if (!StartQueryRound(api, in_env, in_conn, label, &dbc, &stmt))
        return 1;
    Role d = {api, dbc};
    const int dPeer = OpenStepClient(&d.client, "@D:");
    if (dPeer < 0) {
        printf("FAIL no step socket\n");
        exit(1);
    }
    pthread_t dThread;
    pthread_create(&dThread, NULL, RunDisconnectRole, &d);
    /* This thread has no step record: its calls are held nowhere. */
    int named = 0, refusedHeld = 0;
    SQLRETURN refusedRc = SQL_SUCCESS, readRc = SQL_SUCCESS;
    char readState[6] = "";
    if (HoldUnlessDone(dPeer, &d, "disconnect_shuts_gate")) {
        refusedHeld = 1;
        refusedRc = CallStatement(api, stmt, in_call);
        Answer(dPeer);
        if (HoldUnlessDone(dPeer, &d, "FreeConnectionLock_SQLCloseCursor")) {
            named = 1;
            readRc = FirstRecord(api, stmt, readState);
            Answer(dPeer);
        }
    }
    HoldUnlessDone(dPeer, &d, NULL);
    pthread_join(dThread, NULL);
    close(d.client.sock);
    close(dPeer);
    if (refusedHeld) {
        /* Its record is read only once the disconnect closed the cursor: a
         * read right after the call would have the driver manager keep a
         * copy. */
        CHECK(refusedRc == SQL_ERROR, "%s: the call with the gate shut answered %d", label, refusedRc);
        CHECK(!named || (readRc == SQL_SUCCESS && strcmp(readState, "HY010") == 0),
              "%s: the refused call's record read once the disconnect closed the cursor: rc %d %s, not HY010",
              label, readRc, readState);
    }
    CHECK(d.rc == SQL_SUCCESS, "%s: the disconnect rc %d", label, d.rc);
    char goneState[6];
    const SQLRETURN goneRc = FirstRecord(api, stmt, goneState);
    CHECK(goneRc == SQL_INVALID_HANDLE, "%s: the statement's records after the disconnect: rc %d %s", label, goneRc,
          goneState);
    api->FreeHandle(SQL_HANDLE_DBC, dbc);
    alarm(0);
    return named;
}

int main(int argc, char** argv)
{
    BothRoads both;
    const size_t mode = StartBothRoads(argc, argv, &both);
    const int rounds = argc > 4 ? atoi(argv[4]) : 10;
    Road ROADS[ROAD_COUNT];
    ListRoads(ROADS);
    for (size_t r = 0; r < ROAD_COUNT; r++) {
        char conn[700];
        const SQLHENV env = RoadConnection(&both, ROADS[r].driver, FETCH_MODES[mode].connection, conn, sizeof conn);
        for (int kind = LOOP_NUM_RESULT_COLS; kind <= LOOP_GET_STMT_ATTR; kind++) {
            for (int round = 0; round < rounds; round++)
                RunRefusedRound(&ROADS[r], env, conn, (LoopCall)kind, round);
            printf("%s %s %s: %d rounds, each %d calls refused at the shut gate\n", FETCH_MODES[mode].name,
                   ROADS[r].name, LOOP_NAMES[kind], rounds, REFUSED_WHILE_HELD);
        }
        /* The calls of a statement with a row fetched. */
        for (int call = STMT_FETCH; call <= STMT_GET_DATA; call++) {
            int named = 0;
            for (int round = 0; round < rounds; round++)
                named += RunRecordRound(&ROADS[r], env, conn, (StatementCall)call, round);
            printf("%s %s record of a refused %s: %d rounds, %d ran as named (read once the disconnect closed the "
                   "cursor)\n",
                   FETCH_MODES[mode].name, ROADS[r].name, StatementCallName((StatementCall)call), rounds, named);
        }
        if (FETCH_MODES[mode].streams) {
            int named = 0;
            for (int round = 0; round < rounds; round++)
                named += RunWaiterRound(&ROADS[r], env, conn, round);
            printf("%s %s end's waiter: %d rounds, %d ran as named (the fetch asleep for the rollback inside the "
                   "disconnect)\n",
                   FETCH_MODES[mode].name, ROADS[r].name, rounds, named);
        }
        if (!ROADS[r].driver) {
            long allocated = 0, refused = 0;
            for (int round = 0; round < rounds; round++)
                RunAllocationRound(env, conn, round, &allocated, &refused);
            printf("%s %s allocations: %d rounds, %ld statements allocated and %ld refused beside the "
                   "disconnect, none left\n",
                   FETCH_MODES[mode].name, ROADS[r].name, rounds, allocated, refused);
        }
    }
    CloseBothRoads(&both);
    printf("%s %s: %d failures\n", g_failures ? "FAIL" : "ok", FETCH_MODES[mode].name, g_failures);
    return g_failures ? 1 : 0;
}
