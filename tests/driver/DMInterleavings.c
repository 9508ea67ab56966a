/* Every interleaving of the named steps of threads sharing one connection,
 * through unixODBC against PostgreSQL behind the gateway, in one fetch mode,
 * under unixODBC's Threading 1 and Threading 0 (the failing group's walks,
 * whose orders are the same under both, under Threading 0 alone: see main's
 * table of walks). The roles:
 *   H  the holder: a statement whose cursor has rows left (in SingleRowMode
 *      and UseDeclareFetch it holds the session across calls) reads its next
 *      row and closes its cursor; beside an end or a new cursor, which may
 *      read its rows ahead for it, it reads every row left first and checks
 *      each value (with O: after an insert with autocommit off, it reads a
 *      row, commits on its own thread, reads on and closes);
 *   W  the waiter: another statement inserts a row of a key unique to the
 *      order (beside a streaming holder it waits for the session);
 *   X  a waiter whose execution opens a new streaming cursor (a new
 *      holder); after the order it reads every row, unless the driver
 *      manager takes its statement for closed;
 *   Y  a second waiter, inserting a row of a third key;
 *   P  SQLPrepare of an insert of the third key (with autocommit off it
 *      begins the transaction), executed after the order;
 *   K  a catalog call, SQLGetTypeInfo, read to its end and closed: the
 *      same rows as alone before the order;
 *   C  SQLCancel of the waiter's statement;
 *   E  another thread's end or attribute with autocommit off after an insert
 *      of its own: SQLEndTran commit or rollback, or SQLSetConnectAttr
 *      access mode, isolation level or autocommit on; each has one answer
 *      in every order, a refusal too;
 *   S  with C, a server lock held by a third connection keeps the waiter's
 *      insert on the wire until S lets it go, so that the cancel's request
 *      meets the running command;
 *   F  SQLFreeHandle of the holder's statement, whose order is then one
 *      call, a fetch into a bound column: the free succeeds, and the
 *      session goes to whoever waits for it. It goes to the driver's own
 *      entry with the driver's handle (a driver manager holds it until the
 *      call returns, or releases its own record under the call), so it
 *      may come during the holder's call, and then returns only after it;
 *   D  SQLDisconnect at any point, also while another role is inside a
 *      call (a dispatched one, an inline one such as SQLCloseCursor), the
 *      holder's order then one fetch as with F: a call that has sent
 *      nothing answers HY008 or its own answer, the disconnect returns only
 *      after the calls begun before it and succeeds, and the server has the
 *      session no more (the connection is made again for the checks). No
 *      role begins after it, and it is held once it found the calls
 *      ended: the driver manager frees its records of the statements as
 *      the disconnect succeeds, also one a call still returns through;
 *   G  the connection's SQLFreeHandle, at the driver's own entry (a driver
 *      manager refuses it for a connected connection itself), while another
 *      role is held inside a call: HY010, nothing freed, every call goes on
 *      as without it;
 *   I  SQLCancel of the holder's statement while it is idle between calls,
 *      its cursor executed and one row read before the order: beside an
 *      end, one waits for the other (the end for the cancel's close of the
 *      cursor, the cancel for the end's commands sent for the holder);
 *   Q  a pool's other thread: the holder's cursor is executed and read on
 *      Q's thread, its next row on H's, and the rest read and the cursor
 *      closed on Q's again, once H's call has returned;
 *   A  an execution whose first FETCH fails (division by zero) with
 *      autocommit off: 22012; its failure gives the session back, and a
 *      SQLPrepare after it answers 25P02 (the transaction is aborted);
 *      then, unheld, its rollback, and autocommit on;
 *   L  as A, failing after its first three rows (a later FETCH under
 *      UseDeclareFetch with Fetch=3; its first rows unheld): the rows 3, 5,
 *      10 where they stream, then 22012, or 22012 at once;
 *   B  a call beginning beside the disconnect: SQLNumResultCols of an
 *      executed statement of its own, at the driver's own entry with the
 *      driver's handle (a driver manager frees its records under a call as
 *      the disconnect succeeds), at any point, also once the disconnect has
 *      begun. The disconnect is held once its gate is shut, before it
 *      looks for calls inside ("disconnect_shuts_gate"), and the call once the gate
 *      refused it ("call_refused"), so that the call's entry comes after
 *      the disconnect's look and the disconnect goes on while the call is
 *      still in the handle; the call is held too inside its entry, its
 *      handle found and its mark not yet made ("handle_found"), where a
 *      disconnect must wait for it before it frees the statement: looked
 *      at the gate before the disconnect began it answers 2 columns, while
 *      the disconnect shuts it 2 columns or a refusal, after it -1 with
 *      HY010 (or no record, the handle gone by
 *      the time it reads them) without going in, or -2 once the disconnect
 *      has taken the handles out, and after the disconnect -2.
 * The program hosts the driver's step hook: each role's thread is held at
 * its named steps and released one at a time, so every order of the steps
 * of the scenarios' roles runs once, chosen by a depth-first walk over the
 * choices each order met. A released thread runs to its next step or the
 * end of its call, or until it blocks for a lock or for the session another
 * role holds (the kernel says it sleeps on a futex, all of the threads at
 * once; or, for the waiter held by S's lock, the server says so); a thread
 * whose sleep ends on its own (a lock's wait cut into slices to look for a
 * cancel) has woken and looked once more; the next choice is made only
 * then, so no order depends on timing, and orders that cannot happen are
 * never met. Under this host the driver's slices are STEP_SLICE_MS long
 * (the step hook's slice), not 20 or 50 ms: the wait for each sleeper's
 * look was most of an order's time where one sleeps so (SingleRowMode), and
 * a look made with every other thread held or asleep finds the same
 * whenever it comes. The waiter's tick on the wire, which sends an unanswered
 * cancel's request again, comes when the machine's clock has it: the walk
 * names it as a choice (W.cancel_resend) once the request is unanswered,
 * and holds the thread there until it is chosen. A run whose choices at a
 * named point differ from those the name was made from went another way
 * (two threads let go by one release that race for a lock): it is neither
 * checked nor walked on from, and runs again until it runs as named; one
 * that never does is named and not counted as run (a failure under
 * PLENTH_INTERLEAVINGS_STRICT=1). In the cancel group a run that goes
 * another way fails only where every release before the point was the
 * walk's alone (see main's table of walks). Each group's runs that went
 * another way and orders that never ran as named are summed at the end. Each order is
 * named by its releases ("singlerow T1 HWC:
 * W.enter W.turn_wait C.enter C.cancel_mark ..."); a failure names its
 * order. Checked after each order: a fresh statement on a fresh thread runs
 * at once, with every statement the driver manager took for closed left as
 * it is; then, from another connection, each waiter's row (and the prepared
 * insert's) is in the table iff its insert answered success (beside a rollback: not when it ended before
 * the rollback began, kept when it began after the rollback ended); SQLCancel
 * begun and ended within the waiter's call before its command was sent, or
 * whose request met the command on the wire, makes it answer HY008 (never
 * the server's 57014), and one before or after the call changes nothing; the end answers as it must, its
 * earlier insert is kept unless it rolled back, and the final commit
 * succeeds; the holder and the new cursor read their rows in order, close,
 * and the holder's own commit succeeds and keeps its insert; every call
 * ends (all threads blocked with none held is a deadlock, and an alarm ends
 * an order that never ends: each names the order, and the walk goes on in a
 * new process). PLENTH_INTERLEAVINGS_VERBOSE=1 prints every order, and
 * PLENTH_INTERLEAVINGS_TIMES=1 each walk's mean time per order in its
 * phases (setup, releases with the looks at the threads, the waits while
 * they move and for a chosen tick, the calls after, the fresh statement,
 * teardown, the checks against the table).
 * Usage: dm_interleavings DRIVER.so MESSAGES_DIR MODE [GROUP|SCENARIO [T1|T0 [K/N]]],
 * under with_gateway.sh; the groups are in main's table, T1 or T0 walks
 * one driver entry alone, and K/N the K-th of N parts of each walk (the
 * orders below a branch of the first releases: see PartOf), so that the
 * longest walks run as several tests beside each other. */
#define _GNU_SOURCE
#include <sql.h>
#include <sqlext.h>

#include <errno.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <libpq-fe.h>

#include "DMSetup.h"
#include "DMThreaded.h"
#include "DirectEntries.h"
#include "StepHost.h"

/* The driver's waits cut into slices (a lock's wait that looks for a cancel,
 * a wait for a call's end that looks for a call beginning to wait) look
 * again every this many milliseconds under this host, rather than every 20
 * or 50: before each choice the walk waits for every such sleeper to wake
 * and look once (Moving), and that wait was most of an order's time where a
 * thread sleeps so (34 of 41 ms in SingleRowMode's failing walks). Made
 * while every other thread is held or asleep, a look finds the same
 * whenever it comes, so the orders and what each order's threads see at its
 * choices are the same; each sleeper still looks once after every release.
 * PLENTH_INTERLEAVINGS_SLICE_MS sets another (0: the driver's own). */
#define STEP_SLICE_MS 2
__attribute__((visibility("default"))) uint32_t Talvik_GetStepSliceMs(void)
{
    const char* const set = getenv("PLENTH_INTERLEAVINGS_SLICE_MS");
    return set ? (uint32_t)strtoul(set, NULL, 10) : STEP_SLICE_MS;
}

/* An order that has not ended for this long never will; one takes
 * milliseconds. */
#define ORDER_SECONDS 30
/* All unfinished threads blocked, none held: a deadlock once nothing moves
 * for this long (a lock's wait is cut into slices, of STEP_SLICE_MS here). */
#define DEADLOCK_CONFIRM_MS 2000
#define MAX_DECISIONS 64
#define MAX_LABEL 48
#define FAILURES_SHOWN 40
/* A prefix whose run went another way than named is run again; one that
 * goes another way this often is met as named only by the scheduler's
 * chance (which of two woken threads takes a lock first): named in the
 * walk's summary, and a failure under PLENTH_INTERLEAVINGS_STRICT=1. */
#define DIVERTED_RUNS 50

/* ---- Roles ---- */

enum { ROLE_H, ROLE_W, ROLE_C, ROLE_E, ROLE_S, ROLE_X, ROLE_Y, ROLE_P, ROLE_K, ROLE_F, ROLE_D, ROLE_Q, ROLE_A, ROLE_L,
       ROLE_G, ROLE_I, ROLE_B, ROLE_COUNT };
static const char ROLE_LETTERS[ROLE_COUNT] = {'H', 'W', 'C', 'E', 'S', 'X', 'Y', 'P',
                                              'K', 'F', 'D', 'Q', 'A', 'L', 'G', 'I', 'B'};
/* The rows of the holder's and of the new streaming cursor's queries. */
#define HOLDER_ROWS 20
#define STREAM_ROWS 300
/* The walk's table, and the server lock that keeps a slow waiter's insert
 * on the wire until S lets it go: each walk's own. */
static char g_table[32] = "interleave_rows";
static int g_lockKey = 184;
/* The steps each role is held at; any other step message goes on at once.
 * The end's "end_find_holder" goes on: it comes right before its first
 * "end_try_lock", with nothing taken or given between them. A cancel's
 * request sent again ("cancel_resend") goes out from the waiting call's own
 * thread, once the first is left unanswered. */
static const char* const HELD[ROLE_COUNT][6] = {
    {"holder_fetch", "holder_close", "turn_give", "holder_end", NULL},
    {"turn_wait", "turn_woken", "command_send", "cancel_resend", NULL},
    {"cancel_mark", "cancel_send", NULL},
    {"end_try_lock", "end_send", "end_protect", "end_return", NULL},
    {NULL},
    {"turn_wait", "turn_woken", "command_send", "cancel_resend", NULL},
    {"turn_wait", "turn_woken", "command_send", "cancel_resend", NULL},
    {"turn_wait", "turn_woken", "command_send", "cancel_resend", NULL},
    {"turn_wait", "turn_woken", "command_send", "cancel_resend", NULL},
    {"free_waits_for_call", "holder_close", "turn_give", NULL},
    {"disconnect_calls_ended", NULL},
    {"holder_fetch", "holder_close", "turn_give", NULL},
    {"turn_wait", "turn_woken", "command_send", "turn_give", NULL},
    {"turn_wait", "turn_woken", "command_send", "turn_give", NULL},
    {NULL},
    {"cancel_mark", "holder_close", "turn_give", NULL},
    {"handle_found", "call_refused", NULL},
};


enum { IDLE, RUNNING, PARKED, DONE };
enum { CMD_NONE, CMD_SETUP, CMD_RUN, CMD_AFTER, CMD_TEARDOWN, CMD_QUIT };

/* The end role's calls and the answer each must give in every order: inside
 * the end's own transaction the isolation level is refused before anything
 * is sent, and the access mode is refused by the server (PostgreSQL has no
 * such setting) with a warning: the refusal aborts the transaction, whose
 * statements after it answer 25P02, whose commit answers 25S03 and whose
 * rows are lost (aborts). */
enum { END_COMMIT, END_ROLLBACK, END_READ_ONLY, END_ISOLATION, END_AUTOCOMMIT, END_COUNT };
static const struct {
    const char* name;
    SQLRETURN rc;
    const char* states;
    int aborts;
} ENDS[END_COUNT] = {
    {"commit", SQL_SUCCESS, "none", 0},          {"rollback", SQL_SUCCESS, "none", 0},
    {"readonly", SQL_SUCCESS_WITH_INFO, "01S02", 1}, {"isolation", SQL_ERROR, "HY011", 0},
    {"autocommit", SQL_SUCCESS, "none", 0},
};
#define END_BIT(kind) (1u << (kind))

typedef struct {
    int index;
    pthread_t thread;
    pid_t tid;
    /* The kernel's account of the thread, kept open: it is read several
     * times a release (SleepOf). */
    int statusFd, statFd, schedstatFd, syscallFd;
    int harnessSock;
    StepClient client;
    /* The command, under lock. */
    pthread_mutex_t lock;
    pthread_cond_t changed;
    int command;
    int started; /* set once the command's calls are about to begin */
    /* Main thread only. */
    int state;
    char step[MAX_LABEL];
    int spinning;
    unsigned releasedAt;
    int sends;
    /* A sleep that ends on its own (Sleep.sliced) seen since every thread
     * last stood still, and its count of sleeps then. */
    int lookSeen;
    unsigned long lookFrom;
    /* Its statement's handle found in this order (B holds the first). */
    int handlesFound;
    /* The answers of the order's calls. */
    SQLRETURN rc, rc2, rc3;
    char states[64], states2[64], states3[64];
    SQLINTEGER value, value2;
    /* A cursor read to its end: the fetch that ended it, the value it
     * expected next, and whether the driver manager had taken it for
     * closed (its fetch answered HY010 without reaching the driver). */
    SQLRETURN restRc;
    char restStates[64];
    SQLINTEGER next;
    int closedByManager;
} Role;

static Role g_roles[ROLE_COUNT];
static int g_doneFds[2];
static SQLHENV g_env;
static SQLHDBC g_dbc, g_keptDbc;
/* The walk's own connections, the checks' and S's lock's: libpq's, to the
 * server itself (its address in PGPEER_PORT), as what they read or lock is
 * the server's and not the driver's; through the driver, the driver manager
 * and the gateway each check cost several times as much. */
static PGconn *g_checkConn, *g_lockConn;
static SQLHSTMT g_holderStmt, g_waiterStmt, g_endStmt, g_streamStmt, g_secondStmt,
    g_prepareStmt, g_catalogStmt;
/* The order being run (child). */
static int g_endKind;
/* The second waiter's and the prepared insert's key is the third. */
static long g_waiterKey, g_endKey, g_otherKey;
static int g_inScenario[ROLE_COUNT];
/* B's statement and its driver's handle. */
static SQLHSTMT g_calledStmt, g_driverCalledStmt;
/* The release after which the disconnect shut its gate, -1 before; and the
 * release of B from inside its entry (its looks at the gate come after it),
 * -1 when it was not held there. */
static int g_gateShutAt, g_callLookAt;
/* Held only beside the call that begins beside the disconnect (B). */
static int IsHeldBesideCall(int in_role, const char* in_step)
{
    return in_role == ROLE_D && g_inScenario[ROLE_B] && strcmp(in_step, "disconnect_shuts_gate") == 0;
}
/* The holder ends its own transaction between two fetches ('O'). */
static int g_holderEnds;
/* The holder reads every row before it closes. */
static int g_holderReadsAll;
/* The holder's order is its one fetch (F frees its statement, or Q reads on). */
static int g_holderFetchOnly;
/* unixODBC serializes each statement's calls (Threading 1). */
static int g_managerLocks;
/* The shared connection's string, and its server process (the server's
 * account of its session after a disconnect). */
static const char* g_conn;
static long g_dbcPid;
static void Reconnect(void);
/* The driver's own handles behind the manager's holder statement and
 * connection, for F and G. */
static SQLHANDLE g_driverHolderStmt, g_driverDbc;
static int g_resultFd = -1;
/* Whether a cancel's request went out in this order (SQLCancel's, or the
 * waiting call's own resend), and the waiter's command. */
static int g_cancelSent, g_waiterSent;
/* The waiter's command is held on the wire by S's lock, as the last look
 * found it. */
static int g_waiterOnWire;
/* The role the last release let go (or started), and whether anything but
 * that role's own thread moved before the next choice: a release the walk
 * does not hold in full (see main's table of walks). */
static int g_releasedRole = -1;
static int g_loose;
static void Report(const char* in_format, ...) __attribute__((format(printf, 1, 2)));
/* Marks the release loose, once: "U" tells the parent. */
static void Loosen(void)
{
    if (g_loose)
        return;
    g_loose = 1;
    Report("U");
}

static void States(SQLSMALLINT in_type, SQLHANDLE in_handle, char* out_states, size_t in_size)
{
    Diag diag;
    ReadRecords(in_type, in_handle, &diag);
    snprintf(out_states, in_size, "%s", diag.states[0] ? diag.states : "none");
}

/* A statement of the shared connection run to its end; 1 on success. */
static int Run(SQLHSTMT in_stmt, const char* in_sql)
{
    const SQLRETURN rc = SQLExecDirect(in_stmt, (SQLCHAR*)in_sql, SQL_NTS);
    SQLFreeStmt(in_stmt, SQL_CLOSE);
    return SQL_SUCCEEDED(rc);
}

/* A statement of one of the walk's own connections; 1 on success. With
 * out_values, its one row's first in_count integers (-1 each when it
 * failed). */
static int Exec(PGconn* in_conn, const char* in_sql, SQLINTEGER* out_values, int in_count)
{
    PGresult* const result = PQexec(in_conn, in_sql);
    const ExecStatusType status = PQresultStatus(result);
    int ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (out_values) {
        ok = ok && status == PGRES_TUPLES_OK && PQntuples(result) == 1 && PQnfields(result) >= in_count;
        for (int i = 0; i < in_count; i++)
            out_values[i] = ok && !PQgetisnull(result, 0, i) ? (SQLINTEGER)atol(PQgetvalue(result, 0, i)) : -1;
    }
    PQclear(result);
    return ok;
}

/* Reads a cursor of the values io_role->next.. in_last to its end: stops at
 * the first fetch that fails or reads another value, so that io_role->next
 * is in_last + 1 and restRc SQL_NO_DATA only when every row came, in order.
 * With in_holdFirst the first fetch is held at its steps; the rest go on as
 * one move. */
static void ReadRest(SQLHSTMT in_stmt, SQLINTEGER in_last, int in_holdFirst, Role* io_role)
{
    void* const stepping = pthread_getspecific(g_stepKey);
    if (!in_holdFirst)
        pthread_setspecific(g_stepKey, NULL);
    for (;;) {
        io_role->restRc = SQLFetch(in_stmt);
        pthread_setspecific(g_stepKey, NULL);
        if (!SQL_SUCCEEDED(io_role->restRc))
            break;
        SQLINTEGER value = -1;
        io_role->restRc = SQLGetData(in_stmt, 1, SQL_C_SLONG, &value, 0, NULL);
        if (!SQL_SUCCEEDED(io_role->restRc) || value != io_role->next || value > in_last) {
            if (SQL_SUCCEEDED(io_role->restRc))
                io_role->restRc = SQL_ERROR;
            snprintf(io_role->restStates, sizeof io_role->restStates, "read %d", (int)value);
            pthread_setspecific(g_stepKey, stepping);
            return;
        }
        io_role->next++;
    }
    States(SQL_HANDLE_STMT, in_stmt, io_role->restStates, sizeof io_role->restStates);
    pthread_setspecific(g_stepKey, stepping);
}

/* The catalog's rows of SQL_BIGINT, the table's column's type, counted into
 * out_rows; then the cursor closed (its answer in io_role->rc2). (The
 * catalog functions over tables read the service's own catalog views,
 * which the plain server behind the gateway lacks.) */
static SQLRETURN TypeRows(SQLINTEGER* out_rows, Role* io_role)
{
    *out_rows = 0;
    const SQLRETURN rc = SQLGetTypeInfo(g_catalogStmt, SQL_BIGINT);
    while (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(g_catalogStmt))) {
        SQLSMALLINT type = 0;
        SQLGetData(g_catalogStmt, 2, SQL_C_SSHORT, &type, 0, NULL);
        *out_rows += type == SQL_BIGINT;
    }
    States(SQL_HANDLE_STMT, g_catalogStmt, io_role->states, sizeof io_role->states);
    if (SQL_SUCCEEDED(rc))
        io_role->rc2 = SQLCloseCursor(g_catalogStmt);
    return rc;
}

/* The role's calls before the order: unheld, on its own thread. */
static void Setup(Role* r)
{
    char sql[128];
    switch (r->index) {
    case ROLE_E:
        SQLSetConnectAttr(g_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
        snprintf(sql, sizeof sql, "insert into %s values (%ld)", g_table, g_endKey);
        r->rc2 = SQLExecDirect(g_endStmt, (SQLCHAR*)sql, SQL_NTS);
        States(SQL_HANDLE_STMT, g_endStmt, r->states2, sizeof r->states2);
        SQLFreeStmt(g_endStmt, SQL_CLOSE);
        break;
    case ROLE_K:
        /* Alone, for what the call must answer beside the others. */
        r->rc3 = TypeRows(&r->value2, r);
        break;
    case ROLE_H:
    case ROLE_Q:
    case ROLE_I:
        /* The holder's cursor, on Q's thread when Q is in the order, on I's
         * when the holder is idle. */
        r = &g_roles[ROLE_H];
        if (g_holderEnds) {
            SQLSetConnectAttr(g_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
            snprintf(sql, sizeof sql, "insert into %s values (%ld)", g_table, g_endKey);
            if (!Run(g_holderStmt, sql)) {
                r->rc2 = SQL_ERROR;
                strcpy(r->states2, "insert");
                break;
            }
        }
        snprintf(sql, sizeof sql, "select k from generate_series(1, %d) k", HOLDER_ROWS);
        r->rc2 = SQLExecDirect(g_holderStmt, (SQLCHAR*)sql, SQL_NTS);
        if (SQL_SUCCEEDED(r->rc2))
            r->rc2 = SQLFetch(g_holderStmt);
        r->value = -1;
        if (SQL_SUCCEEDED(r->rc2))
            r->rc2 = SQLGetData(g_holderStmt, 1, SQL_C_SLONG, &r->value, 0, NULL);
        if (SQL_SUCCEEDED(r->rc2) && r->value != 1)
            r->rc2 = SQL_ERROR;
        if (SQL_SUCCEEDED(r->rc2) && (g_inScenario[ROLE_F] || g_inScenario[ROLE_D]))
            r->rc2 = SQLBindCol(g_holderStmt, 1, SQL_C_SLONG, &r->value, 0, NULL);
        States(SQL_HANDLE_STMT, g_holderStmt, r->states2, sizeof r->states2);
        break;
    default:
        break;
    }
}

/* ---- The failing executions (A, L) ---- */

static SQLHSTMT g_failingStmt[2];

static SQLHSTMT FailingStatement(const Role* r)
{
    SQLHSTMT* stmt = &g_failingStmt[r->index == ROLE_L];
    if (!*stmt)
        SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, stmt);
    return *stmt;
}

/* The query and, for L, its rows: r->value counts the rows read, r->rc is
 * the failing call's answer and r->states its records. */
static void FailingScript(Role* r)
{
    static const SQLINTEGER LATER_ROWS[] = {3, 5, 10};
    SQLHSTMT stmt = FailingStatement(r);
    const int later = r->index == ROLE_L;
    void* const stepping = pthread_getspecific(g_stepKey);
    pthread_setspecific(g_stepKey, NULL);
    SQLSetConnectAttr(g_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    pthread_setspecific(g_stepKey, stepping);
    r->value = 0;
    r->rc = SQLExecDirect(stmt,
                          (SQLCHAR*)(later ? "select 10/(4 - g) from generate_series(1, 10) g"
                                           : "select 1/(g - g) from generate_series(1, 10) g"),
                          SQL_NTS);
    while (SQL_SUCCEEDED(r->rc)) {
        /* The rows' fetches go on at once; the one after them is held. */
        pthread_setspecific(g_stepKey, r->value == 3 ? stepping : NULL);
        r->rc = SQLFetch(stmt);
        pthread_setspecific(g_stepKey, stepping);
        if (!SQL_SUCCEEDED(r->rc))
            break;
        SQLINTEGER value = -1;
        SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, NULL);
        if (!later || r->value >= 3 || value != LATER_ROWS[r->value]) {
            r->rc = SQL_SUCCESS;
            snprintf(r->states, sizeof r->states, "read %d", (int)value);
            break;
        }
        r->value++;
    }
    if (r->rc != SQL_SUCCESS)
        States(SQL_HANDLE_STMT, stmt, r->states, sizeof r->states);
    pthread_setspecific(g_stepKey, NULL);
    SQLFreeStmt(stmt, SQL_CLOSE);
    r->rc3 = SQLEndTran(SQL_HANDLE_DBC, g_dbc, SQL_ROLLBACK);
    States(SQL_HANDLE_DBC, g_dbc, r->states3, sizeof r->states3);
    SQLSetConnectAttr(g_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
    pthread_setspecific(g_stepKey, stepping);
}

/* The role's calls in the order, held at its steps. */
static void Script(Role* r)
{
    char sql[128];
    switch (r->index) {
    case ROLE_H:
        r->value = -1;
        /* Before the free or the disconnect, one call only: its column is
         * bound, and its records go with the statement. */
        if (g_inScenario[ROLE_F] || g_inScenario[ROLE_D]) {
            r->rc = SQLFetch(g_holderStmt);
            strcpy(r->states, "not read");
            break;
        }
        r->rc = SQLFetch(g_holderStmt);
        if (SQL_SUCCEEDED(r->rc))
            SQLGetData(g_holderStmt, 1, SQL_C_SLONG, &r->value, 0, NULL);
        States(SQL_HANDLE_STMT, g_holderStmt, r->states, sizeof r->states);
        if (g_holderFetchOnly)
            break;
        if (g_holderEnds) {
            /* Its own commit, then the cursor reads on (SQL_CB_PRESERVE). */
            r->rc3 = SQLEndTran(SQL_HANDLE_DBC, g_dbc, SQL_COMMIT);
            States(SQL_HANDLE_DBC, g_dbc, r->states3, sizeof r->states3);
            r->value2 = -1;
            if (SQL_SUCCEEDED(SQLFetch(g_holderStmt)))
                SQLGetData(g_holderStmt, 1, SQL_C_SLONG, &r->value2, 0, NULL);
        }
        /* Every row left, each value checked, where another call may read
         * them ahead for the holder; beside a waiter or a cancel only, the
         * cursor closes with rows left. Beside another thread's end, the
         * end may also come between two of the fetches, each of which may
         * meet rows read ahead. */
        r->next = (g_holderEnds ? r->value2 : r->value) + 1;
        if (g_holderReadsAll)
            ReadRest(g_holderStmt, HOLDER_ROWS,
                     g_inScenario[ROLE_E] && !g_inScenario[ROLE_X] && !g_inScenario[ROLE_P] && !g_inScenario[ROLE_K] &&
                         !g_holderEnds,
                     r);
        r->rc2 = SQLCloseCursor(g_holderStmt);
        States(SQL_HANDLE_STMT, g_holderStmt, r->states2, sizeof r->states2);
        break;
    case ROLE_W:
        /* Beside S, the insert waits on the server for S's lock. */
        if (g_inScenario[ROLE_S])
            snprintf(sql, sizeof sql, "insert into %s select %ld from pg_advisory_xact_lock_shared(%d)", g_table,
                     g_waiterKey, g_lockKey);
        else
            snprintf(sql, sizeof sql, "insert into %s values (%ld)", g_table, g_waiterKey);
        r->rc = SQLExecDirect(g_waiterStmt, (SQLCHAR*)sql, SQL_NTS);
        States(SQL_HANDLE_STMT, g_waiterStmt, r->states, sizeof r->states);
        break;
    case ROLE_Y:
        snprintf(sql, sizeof sql, "insert into %s values (%ld)", g_table, g_otherKey);
        r->rc = SQLExecDirect(g_secondStmt, (SQLCHAR*)sql, SQL_NTS);
        States(SQL_HANDLE_STMT, g_secondStmt, r->states, sizeof r->states);
        break;
    case ROLE_P:
        /* With autocommit off the preparation begins the transaction; the
         * statement runs after the order. */
        snprintf(sql, sizeof sql, "insert into %s values (%ld)", g_table, g_otherKey);
        r->rc = SQLPrepare(g_prepareStmt, (SQLCHAR*)sql, SQL_NTS);
        States(SQL_HANDLE_STMT, g_prepareStmt, r->states, sizeof r->states);
        break;
    case ROLE_K:
        r->rc = TypeRows(&r->value, r);
        break;
    case ROLE_A:
    case ROLE_L:
        FailingScript(r);
        break;
    case ROLE_X:
        /* A new cursor: in SingleRowMode and UseDeclareFetch it holds the
         * session from its execution on. */
        snprintf(sql, sizeof sql, "select g from generate_series(1, %d) g", STREAM_ROWS);
        r->rc = SQLExecDirect(g_streamStmt, (SQLCHAR*)sql, SQL_NTS);
        States(SQL_HANDLE_STMT, g_streamStmt, r->states, sizeof r->states);
        break;
    case ROLE_S:
        snprintf(sql, sizeof sql, "select pg_advisory_unlock(%d)", g_lockKey);
        r->rc = Exec(g_lockConn, sql, NULL, 0) ? SQL_SUCCESS : SQL_ERROR;
        break;
    case ROLE_Q:
        /* The holder's rest from another thread than its last fetch's. */
        r->next = 3;
        ReadRest(g_holderStmt, HOLDER_ROWS, 1, r);
        r->rc2 = SQLCloseCursor(g_holderStmt);
        States(SQL_HANDLE_STMT, g_holderStmt, r->states2, sizeof r->states2);
        break;
    case ROLE_F:
        r->rc = drv.FreeHandle(SQL_HANDLE_STMT, g_driverHolderStmt);
        if (!SQL_SUCCEEDED(r->rc)) {
            char text[256];
            snprintf(r->states, sizeof r->states, "%s", FirstState(SQL_HANDLE_STMT, g_driverHolderStmt, text, sizeof text));
        }
        break;
    case ROLE_G: {
        r->rc = drv.FreeHandle(SQL_HANDLE_DBC, g_driverDbc);
        char text[256];
        snprintf(r->states, sizeof r->states, "%s", FirstState(SQL_HANDLE_DBC, g_driverDbc, text, sizeof text));
        break;
    }
    case ROLE_I:
        r->rc = SQLCancel(g_holderStmt);
        States(SQL_HANDLE_STMT, g_holderStmt, r->states, sizeof r->states);
        break;
    case ROLE_D:
        r->rc = SQLDisconnect(g_dbc);
        States(SQL_HANDLE_DBC, g_dbc, r->states, sizeof r->states);
        break;
    case ROLE_B: {
        SQLSMALLINT columns = -1;
        r->rc = drv.NumResultCols(g_driverCalledStmt, &columns);
        r->value = columns;
        char text[256];
        if (r->rc == SQL_ERROR)
            snprintf(r->states, sizeof r->states, "%s",
                     FirstState(SQL_HANDLE_STMT, g_driverCalledStmt, text, sizeof text));
        break;
    }
    case ROLE_C:
        /* The waiter's records are not read here: under Threading 1 the
         * manager would wait for the waiter's call to end. */
        r->rc = SQLCancel(g_waiterStmt);
        break;
    case ROLE_E:
        switch (g_endKind) {
        case END_COMMIT:
            r->rc = SQLEndTran(SQL_HANDLE_DBC, g_dbc, SQL_COMMIT);
            break;
        case END_ROLLBACK:
            r->rc = SQLEndTran(SQL_HANDLE_DBC, g_dbc, SQL_ROLLBACK);
            break;
        case END_READ_ONLY:
            r->rc = SQLSetConnectAttr(g_dbc, SQL_ATTR_ACCESS_MODE, (SQLPOINTER)SQL_MODE_READ_ONLY, 0);
            break;
        case END_ISOLATION:
            r->rc = SQLSetConnectAttr(g_dbc, SQL_ATTR_TXN_ISOLATION, (SQLPOINTER)SQL_TXN_SERIALIZABLE, 0);
            break;
        default:
            r->rc = SQLSetConnectAttr(g_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
            break;
        }
        States(SQL_HANDLE_DBC, g_dbc, r->states, sizeof r->states);
        break;
    }
}

/* The calls after the order, unheld, before the checks: the new cursor is
 * read to its end, unless the driver manager takes it for closed. */
static void After(Role* r)
{
    if (r->index == ROLE_P && SQL_SUCCEEDED(r->rc)) {
        r->rc2 = SQLExecute(g_prepareStmt);
        States(SQL_HANDLE_STMT, g_prepareStmt, r->states2, sizeof r->states2);
    }
    if (r->index != ROLE_X || !SQL_SUCCEEDED(r->rc))
        return;
    r->next = 1;
    ReadRest(g_streamStmt, STREAM_ROWS, 0, r);
    r->closedByManager = r->next == 1 && r->restRc == SQL_ERROR && strncmp(r->restStates, "HY010", 5) == 0;
    if (!r->closedByManager)
        r->rc2 = SQLCloseCursor(g_streamStmt);
    States(SQL_HANDLE_STMT, g_streamStmt, r->states2, sizeof r->states2);
}

/* The calls after the order, unheld: the transaction committed and the
 * connection's settings back. */
static void Teardown(Role* r)
{
    switch (r->index) {
    case ROLE_I:
        SQLFreeStmt(g_holderStmt, SQL_CLOSE);
        break;
    case ROLE_H:
        /* A freed statement's handle is allocated again. */
        if (g_inScenario[ROLE_F] && SQL_SUCCEEDED(g_roles[ROLE_F].rc)) {
            SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &g_holderStmt);
        } else {
            SQLFreeStmt(g_holderStmt, SQL_CLOSE);
            SQLFreeStmt(g_holderStmt, SQL_UNBIND);
        }
        if (g_holderEnds) {
            SQLEndTran(SQL_HANDLE_DBC, g_dbc, SQL_COMMIT);
            SQLSetConnectAttr(g_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
        }
        break;
    case ROLE_W:
    case ROLE_X:
    case ROLE_Y:
    case ROLE_P:
    case ROLE_K: {
        SQLHSTMT own[ROLE_COUNT] = {0};
        own[ROLE_W] = g_waiterStmt;
        own[ROLE_X] = g_streamStmt;
        own[ROLE_Y] = g_secondStmt;
        own[ROLE_P] = g_prepareStmt;
        own[ROLE_K] = g_catalogStmt;
        SQLFreeStmt(own[r->index], SQL_CLOSE);
        break;
    }
    case ROLE_A:
    case ROLE_L:
        SQLFreeStmt(FailingStatement(r), SQL_CLOSE);
        break;
    case ROLE_E:
        r->rc2 = SQLEndTran(SQL_HANDLE_DBC, g_dbc, SQL_COMMIT);
        States(SQL_HANDLE_DBC, g_dbc, r->states2, sizeof r->states2);
        if (!SQL_SUCCEEDED(r->rc2))
            SQLEndTran(SQL_HANDLE_DBC, g_dbc, SQL_ROLLBACK);
        /* Only what the end changed goes back. */
        SQLSetConnectAttr(g_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
        if (g_endKind == END_READ_ONLY)
            SQLSetConnectAttr(g_dbc, SQL_ATTR_ACCESS_MODE, (SQLPOINTER)SQL_MODE_READ_WRITE, 0);
        if (g_endKind == END_ISOLATION)
            SQLSetConnectAttr(g_dbc, SQL_ATTR_TXN_ISOLATION, (SQLPOINTER)SQL_TXN_READ_COMMITTED, 0);
        break;
    default:
        break;
    }
}

static void* RoleThread(void* in_role)
{
    Role* r = (Role*)in_role;
    __atomic_store_n(&r->tid, (pid_t)syscall(SYS_gettid), __ATOMIC_RELEASE);
    for (;;) {
        pthread_mutex_lock(&r->lock);
        while (r->command == CMD_NONE)
            pthread_cond_wait(&r->changed, &r->lock);
        const int command = r->command;
        r->command = CMD_NONE;
        pthread_mutex_unlock(&r->lock);
        if (command == CMD_QUIT)
            return NULL;
        /* From here to the end of the calls no harness lock is taken: a
         * futex sleep is the driver's or the manager's. */
        __atomic_store_n(&r->started, 1, __ATOMIC_RELEASE);
        if (command == CMD_RUN) {
            pthread_setspecific(g_stepKey, &r->client);
            Script(r);
            pthread_setspecific(g_stepKey, NULL);
        } else if (command == CMD_SETUP) {
            Setup(r);
        } else if (command == CMD_AFTER) {
            After(r);
        } else {
            Teardown(r);
        }
        const unsigned char which = (unsigned char)r->index;
        if (write(g_doneFds[1], &which, 1) != 1)
            _exit(4);
    }
}

/* Hands the role a command and, for an unheld one, waits for its end. */
static void Command(Role* r, int in_command)
{
    __atomic_store_n(&r->started, 0, __ATOMIC_RELEASE);
    pthread_mutex_lock(&r->lock);
    r->command = in_command;
    pthread_cond_signal(&r->changed);
    pthread_mutex_unlock(&r->lock);
}

/* A step message that its thread sent without waiting for an answer (see
 * Talvik_SendStep) begins so, in the place of the prefix's '@'. */
#define STEP_PASSED '!'

/* The next step message's name, as ReadStep has it, taken in two reads
 * rather than a read a byte: the walk takes a few dozen an order. The
 * message is looked at first, and only its bytes up to its NUL are taken,
 * so that nothing of a later one is. 1 for a thread that waits for the
 * answer, 2 for one that went on (STEP_PASSED), 0 at the socket's end. */
static int TakeStep(int in_sock, char* out_name, size_t in_size)
{
    char message[256];
    ssize_t got;
    do
        got = recv(in_sock, message, sizeof message, MSG_PEEK);
    while (got < 0 && errno == EINTR);
    const int kind = got > 0 && message[0] == STEP_PASSED ? 2 : 1;
    const char* const end = got > 0 ? (const char*)memchr(message, 0, (size_t)got) : NULL;
    if (!end)
        return ReadStep(in_sock, out_name, in_size) ? kind : 0;
    const size_t length = (size_t)(end - message) + 1;
    size_t taken = 0;
    while (taken < length) {
        const ssize_t n = recv(in_sock, message + taken, length - taken, 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return 0;
        }
        taken += (size_t)n;
    }
    const char* colon = strchr(message, ':');
    snprintf(out_name, in_size, "%s", colon ? colon + 1 : message);
    return kind;
}

/* Waits for a done byte of an unheld command (setup, teardown): any step
 * message meanwhile goes on at once. */
static void AwaitUnheld(Role* r)
{
    for (;;) {
        struct pollfd fds[2] = {{g_doneFds[0], POLLIN, 0}, {r->harnessSock, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            _exit(4);
        if (fds[1].revents & POLLIN) {
            char name[MAX_LABEL];
            if (TakeStep(r->harnessSock, name, sizeof name) == 1)
                Answer(r->harnessSock);
        }
        if (fds[0].revents & POLLIN) {
            unsigned char which;
            if (read(g_doneFds[0], &which, 1) == 1 && which == r->index)
                return;
        }
    }
}

static int IsHeld(int in_role, const char* in_step)
{
    for (int i = 0; HELD[in_role][i]; i++)
        if (strcmp(HELD[in_role][i], in_step) == 0)
            return 1;
    return 0;
}

/* A step the walk never holds for the role in this order, whatever came
 * before it: one of none of its held steps, or the driver's end returned
 * where no new cursor may meet the driver manager's bookkeeping after it
 * (TakeEvents). The steps held or not by what the order did before them (a
 * later send, handle found or resend) are asked. */
static int PassesStep(int in_role, const char* in_step)
{
    if (strcmp(in_step, "end_return") == 0 && !g_inScenario[ROLE_X])
        return 1;
    return !IsHeld(in_role, in_step) && !IsHeldBesideCall(in_role, in_step);
}

/* The driver's step on a role's thread (the step hook calls the host's
 * "Talvik_SendStep" in place of its own send). Every step goes to the walk,
 * which reads each for what the order did (which threads moved, the end's,
 * the cancel's and the gate's steps); one that PassesStep goes marked
 * STEP_PASSED and its thread goes on at once, where it would wait for an
 * answer the walk gives at once: about half of an order's steps, each a
 * round trip of two threads that both had to run. The others wait for the
 * walk's answer, as ReadStep's senders do; a failed send or answer switches
 * the thread's stepping off, as the driver's own send does. */
__attribute__((visibility("default"))) void Talvik_SendStep(void* in_record, const char* in_step)
{
    StepClient* const client = (StepClient*)in_record;
    if (client->sock < 0)
        return;
    int role = -1;
    for (int i = 0; i < ROLE_COUNT && role < 0; i++)
        if (&g_roles[i].client == client)
            role = i;
    char message[256];
    int length = snprintf(message, sizeof message, "%s%s", client->prefix, in_step);
    if (length < 0)
        return;
    if (length > (int)sizeof message - 1)
        length = (int)sizeof message - 1;
    const int passes = role >= 0 && PassesStep(role, in_step);
    if (passes)
        message[0] = STEP_PASSED;
    unsigned char answer = 1;
    ssize_t sent = 0;
    for (ssize_t n; sent < length + 1; sent += n)
        if ((n = send(client->sock, message + sent, (size_t)(length + 1 - sent), MSG_NOSIGNAL)) <= 0) {
            if (n < 0 && errno == EINTR) {
                n = 0;
                continue;
            }
            break;
        }
    if (sent == length + 1 && passes)
        return;
    ssize_t got = -1;
    if (sent == length + 1)
        do
            got = recv(client->sock, &answer, 1, 0);
        while (got < 0 && errno == EINTR);
    if (got != 1 || answer != 0) {
        close(client->sock);
        client->sock = -1;
    }
}

/* A sleep that lasts at most this long ends on its own: a lock's wait cut
 * into slices (STEP_SLICE_MS under this host) to look for a cancel, the wire's wait into ticks
 * (250 ms) to send an unanswered cancel again. A longer one (a query
 * timeout's) is taken for one without end. */
#define SLICE_LIMIT_MS 1000

/* The kernel's account of a thread, not a guess from time. */
typedef struct {
    /* The system call it sleeps in; -1 when it runs, or was woken and is
     * runnable ('R'). */
    long call;
    /* The sleep ends on its own within SLICE_LIMIT_MS. */
    int sliced;
    /* Its voluntary context switches: one more each time it sleeps again,
     * so one more than before means it woke and looked meanwhile. */
    unsigned long sleeps;
} Sleep;

/* Milliseconds left of the timespec at in_address in this process (a
 * sleeping thread's argument), relative or absolute on in_clock; -1 when it
 * cannot be read. */
static long TimeLeftMs(unsigned long in_address, int in_absolute, clockid_t in_clock)
{
    struct timespec at;
    struct iovec local = {&at, sizeof at};
    struct iovec remote = {(void*)in_address, sizeof at};
    if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) != (ssize_t)sizeof at)
        return -1;
    struct timespec now = {0, 0};
    if (in_absolute)
        clock_gettime(in_clock, &now);
    /* In seconds first: a wait without end may pass the largest time. */
    if (at.tv_sec < now.tv_sec)
        return 0;
    if (at.tv_sec - now.tv_sec > SLICE_LIMIT_MS / 1000 + 1)
        return SLICE_LIMIT_MS + 1;
    const long long ms = (long long)(at.tv_sec - now.tv_sec) * 1000 + (at.tv_nsec - now.tv_nsec) / 1000000;
    return ms < 0 ? 0 : ms > SLICE_LIMIT_MS ? SLICE_LIMIT_MS + 1 : (long)ms;
}

/* The thread's /proc file NAME whole into out_text (empty when it cannot be
 * read), through in_fd when one is open, from its start. */
static void ReadTaskFile(pid_t in_tid, int in_fd, const char* in_name, char* out_text, size_t in_size)
{
    out_text[0] = 0;
    int fd = in_fd;
    if (fd < 0) {
        char path[96];
        snprintf(path, sizeof path, "/proc/self/task/%d/%s", (int)in_tid, in_name);
        fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
    }
    size_t got = 0;
    for (ssize_t n; got < in_size - 1 && (n = pread(fd, out_text + got, in_size - 1 - got, (off_t)got)) > 0;)
        got += (size_t)n;
    out_text[got] = 0;
    if (fd != in_fd)
        close(fd);
}

static int OpenTaskFile(pid_t in_tid, const char* in_name)
{
    char path[96];
    snprintf(path, sizeof path, "/proc/self/task/%d/%s", (int)in_tid, in_name);
    return open(path, O_RDONLY | O_CLOEXEC);
}

/* The times the thread was put on a processor, from its schedstat (0 where
 * the kernel keeps none). */
static unsigned long RunsOf(pid_t in_tid, int in_fd)
{
    char text[128];
    ReadTaskFile(in_tid, in_fd, "schedstat", text, sizeof text);
    char* next = text;
    strtoull(next, &next, 10);
    strtoull(next, &next, 10);
    return strtoul(next, NULL, 10);
}

static void OpenTaskFiles(Role* io_role)
{
    io_role->statusFd = OpenTaskFile(io_role->tid, "status");
    io_role->syscallFd = OpenTaskFile(io_role->tid, "syscall");
    /* Where the kernel counts a thread's runs, the short stat and schedstat
     * take the long status's place: see SleepOfTask. */
    io_role->statFd = io_role->schedstatFd = -1;
    const int schedstat = OpenTaskFile(io_role->tid, "schedstat");
    if (schedstat >= 0 && RunsOf(io_role->tid, schedstat) > 0) {
        io_role->schedstatFd = schedstat;
        io_role->statFd = OpenTaskFile(io_role->tid, "stat");
    } else if (schedstat >= 0) {
        close(schedstat);
    }
}

/* Whether the thread sleeps ('S'), and a count that grows each time it
 * wakes: its voluntary context switches (one more each time it sleeps
 * again), or, cheaper to read where the kernel keeps it, the times it was
 * put on a processor (one more each time it runs again). Seen asleep at
 * two looks, the thread slept from the first to the second iff the count
 * is the same at both. The runs are read before the state: a thread seen
 * asleep after a count has not run since it was seen asleep, unless the
 * next count differs. */
static int AsleepOf(pid_t in_tid, int in_statusFd, int in_statFd, int in_schedstatFd, unsigned long* out_count)
{
    char text[2048];
    if (in_statFd >= 0 && in_schedstatFd >= 0) {
        *out_count = RunsOf(in_tid, in_schedstatFd);
        ReadTaskFile(in_tid, in_statFd, "stat", text, sizeof text);
        /* "PID (NAME) STATE ...", the name as the thread set it. */
        const char* const name = strrchr(text, ')');
        return name && name[1] == ' ' && name[2] == 'S';
    }
    ReadTaskFile(in_tid, in_statusFd, "status", text, sizeof text);
    const char* state = strstr(text, "\nState:");
    const char* sleeps = strstr(text, "\nvoluntary_ctxt_switches:");
    if (!state || !sleeps)
        return 0;
    state += strlen("\nState:");
    while (*state == ' ' || *state == '\t')
        state++;
    if (*state != 'S')
        return 0;
    *out_count = strtoul(sleeps + strlen("\nvoluntary_ctxt_switches:"), NULL, 10);
    return 1;
}

static void SleepOfTask(pid_t in_tid, int in_statusFd, int in_statFd, int in_schedstatFd, int in_syscallFd,
                        Sleep* out_sleep)
{
    out_sleep->call = -1;
    out_sleep->sliced = 0;
    out_sleep->sleeps = 0;
    char text[2048];
    if (!AsleepOf(in_tid, in_statusFd, in_statFd, in_schedstatFd, &out_sleep->sleeps))
        return;
    ReadTaskFile(in_tid, in_syscallFd, "syscall", text, sizeof text);
    if (text[0] < '0' || text[0] > '9')
        return;
    /* "NUMBER ARG0 ARG1 ... SP PC", the arguments in hexadecimal. */
    char* next = NULL;
    const long call = strtol(text, &next, 10);
    unsigned long args[6] = {0};
    for (int a = 0; a < 6; a++)
        args[a] = strtoul(next, &next, 16);
    out_sleep->call = call;
    if (call == SYS_futex) {
        /* The waits with a timeout: FUTEX_WAIT's is relative; the bitset
         * wait's and the priority-inheriting locks' are absolute. */
        const unsigned long op = args[1] & ~(unsigned long)(FUTEX_PRIVATE_FLAG | FUTEX_CLOCK_REALTIME);
        const clockid_t clock =
            (args[1] & FUTEX_CLOCK_REALTIME) || op == FUTEX_LOCK_PI ? CLOCK_REALTIME : CLOCK_MONOTONIC;
        const int timed = op == FUTEX_WAIT || op == FUTEX_WAIT_BITSET || op == FUTEX_LOCK_PI ||
                          op == FUTEX_WAIT_REQUEUE_PI;
        if (timed && args[3]) {
            const long left = TimeLeftMs(args[3], op != FUTEX_WAIT, clock);
            out_sleep->sliced = left >= 0 && left <= SLICE_LIMIT_MS;
        }
    } else if (call == SYS_poll) {
        const int timeout = (int)(unsigned)args[2];
        out_sleep->sliced = timeout >= 0 && timeout <= SLICE_LIMIT_MS;
    } else if (call == SYS_ppoll && args[2]) {
        const long left = TimeLeftMs(args[2], 0, CLOCK_MONOTONIC);
        out_sleep->sliced = left >= 0 && left <= SLICE_LIMIT_MS;
    }
}

static void SleepOf(const Role* in_role, Sleep* out_sleep)
{
    SleepOfTask(in_role->tid, in_role->statusFd, in_role->statFd, in_role->schedstatFd, in_role->syscallFd, out_sleep);
}

/* The system call the thread sleeps in, -1 when it runs. */
static long SleepingIn(pid_t in_tid)
{
    Sleep sleep;
    SleepOfTask(in_tid, -1, -1, -1, -1, &sleep);
    return sleep.call;
}

/* Whether every running role's thread but in_role's sleeps now. */
static int OthersAsleep(int in_role)
{
    for (int i = 0; i < ROLE_COUNT; i++)
        if (i != in_role && g_roles[i].state == RUNNING) {
            Sleep sleep;
            SleepOf(&g_roles[i], &sleep);
            if (sleep.call < 0)
                return 0;
        }
    return 1;
}

/* A disconnect that runs this long beside B held inside its entry, the
 * others asleep, waits for B (see RunOrder). */
#define ENTRY_WAIT_MS 50

static long long NowMs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static long long NowUs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

/* Where an order's time goes (PLENTH_INTERLEAVINGS_TIMES=1): microseconds
 * per phase, summed by the walk. */
/* The order's setup; its releases, and in them the looks at the threads
 * (Moving), the waits for their next event while they move, and the waits
 * for a tick the walk chose; the calls after it, the fresh statement's
 * check, the teardown and the checks against the table. */
enum { PHASE_SETUP, PHASE_RELEASES, PHASE_LOOKS, PHASE_WAITS, PHASE_TICK, PHASE_AFTER, PHASE_FRESH, PHASE_TEARDOWN,
       PHASE_CHECKS, PHASE_COUNT };
static const char* const PHASE_NAMES[PHASE_COUNT] = {"setup", "releases", "looks", "waits", "tick", "after",
                                                     "fresh", "teardown", "checks"};
static long long g_phaseUs[PHASE_COUNT];

/* Whether a session waits for S's lock, by the server's account. */
static int WaiterHeldByServer(void)
{
    SQLINTEGER count = 0;
    char sql[128];
    snprintf(sql, sizeof sql, "select count(*) from pg_locks where locktype = 'advisory' and objid = %d and not granted",
             g_lockKey);
    Exec(g_checkConn, sql, &count, 1);
    return count > 0;
}

/* ---- One order in the child ---- */

static void Report(const char* in_format, ...) __attribute__((format(printf, 1, 2)));
static void Report(const char* in_format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, in_format);
    int length = vsnprintf(line, sizeof line - 1, in_format, args);
    va_end(args);
    if (length < 0)
        return;
    if (length > (int)sizeof line - 2)
        length = (int)sizeof line - 2;
    line[length++] = '\n';
    if (write(g_resultFd, line, (size_t)length) != length)
        _exit(4);
}

/* Every thread stood still: a sleep that ends on its own is to be seen
 * again, and its thread to look once more, before the next choice. */
static void ResetLooks(void)
{
    for (int i = 0; i < ROLE_COUNT; i++)
        g_roles[i].lookSeen = 0;
}

static void OnOrderAlarm(int in_signal)
{
    (void)in_signal;
    static const char line[] = "S\n";
    if (write(g_resultFd, line, sizeof line - 1) < 0) {
    }
    _exit(2);
}

/* Takes in the step messages and done bytes that are there (waiting up to
 * in_timeout microseconds for the first); returns whether anything came. */
static unsigned g_releases;
/* After how many releases the end first sent a command for the holder, its
 * driver's end returned, and the idle holder's cancel reached its mark (-1:
 * not in this order): the end acts for the holder from the first to the
 * second, the cancel holds the holder's cancel section at the third. */
static int g_endSendAt, g_endReturnAt, g_idleCancelAt;
static int TakeEvents(long in_timeout)
{
    /* Only the sockets of the order's roles (the others send nothing): the
     * walk looks here several times a release. */
    struct pollfd fds[ROLE_COUNT + 1];
    int polled[ROLE_COUNT + 1];
    int count = 1;
    fds[0].fd = g_doneFds[0];
    fds[0].events = POLLIN;
    for (int i = 0; i < ROLE_COUNT; i++)
        if (g_inScenario[i]) {
            fds[count].fd = g_roles[i].harnessSock;
            fds[count].events = POLLIN;
            polled[count++] = i;
        }
    const struct timespec wait = {in_timeout / 1000000, in_timeout % 1000000 * 1000};
    const int ready = ppoll(fds, (nfds_t)count, &wait, NULL);
    if (ready <= 0)
        return 0;
    ResetLooks();
    if (fds[0].revents & POLLIN) {
        unsigned char which;
        if (read(g_doneFds[0], &which, 1) == 1 && which < ROLE_COUNT) {
            g_roles[which].state = DONE;
            if (which != g_releasedRole)
                Loosen();
        }
    }
    for (int f = 1; f < count; f++) {
        if (!(fds[f].revents & POLLIN))
            continue;
        const int i = polled[f];
        Role* r = &g_roles[i];
        char name[MAX_LABEL];
        const int kind = TakeStep(r->harnessSock, name, sizeof name);
        if (!kind)
            _exit(4);
        const int asks = kind == 1;
        if (i != g_releasedRole)
            Loosen();
        /* The end's later commands for the holder go on: from its first
         * on it holds the connection and the holder's statement, so the
         * others wait for it alike wherever they are held. */
        if (i == ROLE_E && strcmp(name, "end_send") == 0 && g_endSendAt < 0)
            g_endSendAt = (int)g_releases;
        if (i == ROLE_E && strcmp(name, "end_return") == 0 && g_endReturnAt < 0)
            g_endReturnAt = (int)g_releases;
        if (i == ROLE_I && strcmp(name, "cancel_mark") == 0 && g_idleCancelAt < 0)
            g_idleCancelAt = (int)g_releases;
        if (i == ROLE_D && strcmp(name, "disconnect_shuts_gate") == 0 && g_gateShutAt < 0)
            g_gateShutAt = (int)g_releases;
        const int laterSend = i == ROLE_E && strcmp(name, "end_send") == 0 && r->sends++ > 0;
        /* B's call is held once inside its entry, its handle found and its
         * mark not yet made; its later calls (its records) go on. */
        const int laterFound = strcmp(name, "handle_found") == 0 && r->handlesFound++ > 0;
        /* A cancel's request sent again from the waiting call's thread is
         * held while no request has gone out in the order; once one has,
         * the next tick meets the server's answer or not as the machine's
         * timing has it, and what it sends again changes nothing. */
        const int laterResend = strcmp(name, "cancel_resend") == 0 && g_cancelSent;
        /* The driver's end returned, the driver manager's bookkeeping still
         * to come: held only beside a new cursor, which it may meet. */
        const int bookkeeping = strcmp(name, "end_return") == 0 && !g_inScenario[ROLE_X];
        if ((!IsHeld(i, name) && !IsHeldBesideCall(i, name)) || laterSend || laterFound || laterResend ||
            bookkeeping) {
            if (asks)
                Answer(r->harnessSock);
            continue;
        }
        /* PassesStep lets only unheld steps go on. */
        if (!asks) {
            Report("F %c.%s went on unheld, where the walk holds it", ROLE_LETTERS[i], name);
            Report("X");
            _exit(3);
        }
        /* The end's try of the holder's lock again with nothing else
         * released since: it tries again for what another holds, and waits
         * for that one to move. (Other steps come twice in a row without a
         * loop: a declare/fetch close is held at its call and again at the
         * server cursor's close.) */
        r->spinning = strcmp(name, "end_try_lock") == 0 && strcmp(r->step, name) == 0 &&
                      r->releasedAt == g_releases;
        snprintf(r->step, sizeof r->step, "%s", name);
        r->state = PARKED;
    }
    return 1;
}

/* Whether a role's thread still moves: 1 while one runs or waits for the
 * server's answer; 2 while one whose sleep ends on its own (a lock's wait
 * cut into slices looks for a cancel) has not woken and looked since the
 * others stood still, so that what it does on waking comes before the next
 * choice, whenever the machine wakes it; 0 when each sleeps until another
 * moves. The threads are looked at one after another, twice: a thread that
 * slept at both looks with no sleep between them slept throughout, so that
 * all of them slept at once between the two rounds (one that woke another
 * as it went to sleep is seen). */
static int Moving(void)
{
    Sleep first[ROLE_COUNT];
    int sliced[ROLE_COUNT] = {0};
    g_waiterOnWire = 0;
    for (int i = 0; i < ROLE_COUNT; i++) {
        Role* r = &g_roles[i];
        if (r->state != RUNNING)
            continue;
        if (!__atomic_load_n(&r->started, __ATOMIC_ACQUIRE)) {
            ResetLooks();
            if (i != g_releasedRole)
                Loosen();
            return 1;
        }
        SleepOf(r, &first[i]);
        sliced[i] = first[i].sliced;
        if (first[i].call == SYS_futex) {
            /* A lock's or a condition's wait. */
        } else if (i == ROLE_W && g_inScenario[ROLE_S] && g_roles[ROLE_S].state != DONE && !g_cancelSent &&
                   (first[i].call == SYS_poll || first[i].call == SYS_ppoll) && WaiterHeldByServer()) {
            /* The slow waiter's command on the wire, held by the server
             * until S lets it go: a poll for the reply while the server says
             * so. Its ticks send a cancel's unanswered request again, which
             * the walk names as a choice of its own (Choices). Once a cancel
             * request went out, the server's account may lag it: the waiter
             * is then waited for until its call ends. */
            sliced[i] = 0;
            g_waiterOnWire = 1;
        } else {
            ResetLooks();
            if (i != g_releasedRole)
                Loosen();
            return 1;
        }
    }
    int looking = 0;
    for (int i = 0; i < ROLE_COUNT; i++) {
        Role* r = &g_roles[i];
        if (r->state != RUNNING)
            continue;
        Sleep again;
        SleepOf(r, &again);
        if (again.call < 0 || again.sleeps != first[i].sleeps) {
            ResetLooks();
            if (i != g_releasedRole)
                Loosen();
            return 1;
        }
        if (!sliced[i])
            continue;
        if (!r->lookSeen) {
            r->lookSeen = 1;
            r->lookFrom = again.sleeps;
            looking = 1;
        } else if (again.sleeps == r->lookFrom) {
            looking = 1;
        }
    }
    /* What a sleep that ends on its own does on waking is the machine's
     * timing, not a release of the walk's. */
    if (looking)
        Loosen();
    return looking ? 2 : 0;
}

/* Whether the role's thread, waiting on the wire, sends a cancel's request
 * again at its next tick, which the machine's clock brings: SQLCancel is held
 * at its send, the request made unanswered before it, and none has gone out.
 * The tick is then a choice like a held step, so that it comes before or
 * after the others as the walk names it; chosen, the thread is waited for
 * at its "cancel_resend", and not chosen, one that gets there first is held
 * there. */
static int ResendsAtTick(int in_role)
{
    return in_role == ROLE_W && g_roles[ROLE_W].state == RUNNING && g_waiterOnWire && !g_cancelSent &&
           g_roles[ROLE_C].state == PARKED && strcmp(g_roles[ROLE_C].step, "cancel_send") == 0;
}

/* The choices at a quiet point, in role order: a held role's release or an
 * idle role's start. */
static int Choices(char out_labels[ROLE_COUNT][MAX_LABEL], int out_roles[ROLE_COUNT])
{
    int count = 0;
    for (int i = 0; i < ROLE_COUNT; i++) {
        const Role* r = &g_roles[i];
        if (!g_inScenario[i])
            continue;
        /* S lets the lock go only once the waiter's command may be on the
         * wire: before, the orders are those without S. */
        if (i == ROLE_S && !g_waiterSent && g_roles[ROLE_W].state != DONE)
            continue;
        /* The holder's statement is freed after the holder's call has
         * returned, or, where unixODBC holds the free until then, at any
         * point; the pool's thread takes the holder's next calls once its
         * call has returned. */
        if (r->state == IDLE && i == ROLE_Q && g_roles[ROLE_H].state != DONE)
            continue;
        /* No call begins once the disconnect has: the driver manager frees
         * its statement records as the disconnect succeeds. */
        if (r->state == IDLE && i != ROLE_D && i != ROLE_B && g_inScenario[ROLE_D] && g_roles[ROLE_D].state != IDLE)
            continue;
        /* The connection's free comes while another role is held inside a
         * call (one that sleeps may be on its way out of it); the
         * disconnect at any point, as it ends or waits for every call. */
        if (r->state == IDLE && i == ROLE_G) {
            int inCall = 0;
            for (int o = 0; o < ROLE_COUNT; o++)
                inCall |= o != i && g_inScenario[o] && g_roles[o].state == PARKED;
            if (!inCall)
                continue;
        }
        if (r->state == IDLE)
            snprintf(out_labels[count], MAX_LABEL, "%c.%s", ROLE_LETTERS[i], i == ROLE_S ? "unlock" : "enter");
        else if (r->state == PARKED && !r->spinning)
            snprintf(out_labels[count], MAX_LABEL, "%c.%s", ROLE_LETTERS[i], r->step);
        else if (ResendsAtTick(i))
            snprintf(out_labels[count], MAX_LABEL, "%c.cancel_resend", ROLE_LETTERS[i]);
        else
            continue;
        out_roles[count++] = i;
    }
    return count;
}

static void DescribeRoles(char* out_text, size_t in_size)
{
    size_t used = 0;
    out_text[0] = 0;
    for (int i = 0; i < ROLE_COUNT; i++) {
        if (!g_inScenario[i])
            continue;
        const Role* r = &g_roles[i];
        const char* what = r->state == IDLE      ? "not started"
                           : r->state == DONE    ? "ended"
                           : r->state == PARKED  ? (r->spinning ? "retrying at" : "held at")
                                                 : "blocked after";
        used += (size_t)snprintf(out_text + used, in_size - used, "%s%c %s %s", used ? ", " : "",
                                 ROLE_LETTERS[i], what, r->state == RUNNING || r->state == PARKED ? r->step : "");
        if (used >= in_size)
            break;
    }
}

/* The rows of the waiter's, the end's and the third key, in one query. */
static void CountRows(SQLINTEGER* out_waiterRows, SQLINTEGER* out_endRows, SQLINTEGER* out_otherRows)
{
    char sql[224];
    snprintf(sql, sizeof sql,
             "select count(*) filter (where k = %ld), count(*) filter (where k = %ld), "
             "count(*) filter (where k = %ld) from %s",
             g_waiterKey, g_endKey, g_otherKey, g_table);
    SQLINTEGER rows[3];
    Exec(g_checkConn, sql, rows, 3);
    *out_waiterRows = rows[0];
    *out_endRows = rows[1];
    *out_otherRows = rows[2];
}

/* A statement of the shared connection on a thread of its own. */
typedef struct {
    pid_t tid;
    int done;
    /* Written to once the statement has ended, so that its end is seen at
     * once rather than at the next look. */
    int doneFds[2];
    SQLRETURN rc;
    SQLINTEGER value;
    char states[64];
} Fresh;

static void* FreshThread(void* in_fresh)
{
    Fresh* f = (Fresh*)in_fresh;
    __atomic_store_n(&f->tid, (pid_t)syscall(SYS_gettid), __ATOMIC_RELEASE);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    f->value = -1;
    f->rc = SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &stmt);
    if (SQL_SUCCEEDED(f->rc))
        f->rc = SQLExecDirect(stmt, (SQLCHAR*)"select 7", SQL_NTS);
    if (SQL_SUCCEEDED(f->rc))
        f->rc = SQLFetch(stmt);
    if (SQL_SUCCEEDED(f->rc))
        f->rc = SQLGetData(stmt, 1, SQL_C_SLONG, &f->value, 0, NULL);
    if (stmt != SQL_NULL_HSTMT) {
        States(SQL_HANDLE_STMT, stmt, f->states, sizeof f->states);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    } else {
        States(SQL_HANDLE_DBC, g_dbc, f->states, sizeof f->states);
    }
    __atomic_store_n(&f->done, 1, __ATOMIC_RELEASE);
    const unsigned char end = 1;
    if (write(f->doneFds[1], &end, 1) != 1)
        _exit(4);
    return NULL;
}

/* After the order's calls, with every statement the driver manager takes
 * for closed left as it is: a fresh statement on a fresh thread runs at
 * once, and the connection answers it after any end, one that failed too.
 * One that sleeps on a lock with nothing else running waits for a session
 * nobody gives back (confirmed over a while, as a deadlock is). */
static void CheckSessionFree(const char* in_closed)
{
    Fresh fresh;
    memset(&fresh, 0, sizeof fresh);
    if (pipe(fresh.doneFds) != 0)
        _exit(4);
    pthread_t thread;
    if (pthread_create(&thread, NULL, FreshThread, &fresh) != 0)
        _exit(4);
    /* Looked at every 20 ms until its end byte comes (a thread not yet
     * begun sleeps on nothing). */
    int asleep = 0;
    while (!__atomic_load_n(&fresh.done, __ATOMIC_ACQUIRE)) {
        if (Readable(fresh.doneFds[0], 20))
            break;
        const pid_t tid = __atomic_load_n(&fresh.tid, __ATOMIC_ACQUIRE);
        asleep = tid && SleepingIn(tid) == SYS_futex ? asleep + 1 : 0;
        if (asleep > DEADLOCK_CONFIRM_MS / 20) {
            Report("F a fresh statement on a fresh thread waits for the session after the order%s", in_closed);
            Report("X");
            _exit(3);
        }
    }
    pthread_join(thread, NULL);
    close(fresh.doneFds[0]);
    close(fresh.doneFds[1]);
    const int aborted = g_inScenario[ROLE_E] && ENDS[g_endKind].aborts;
    if (aborted ? fresh.rc != SQL_ERROR || strncmp(fresh.states, "25P02", 5) != 0
                : !SQL_SUCCEEDED(fresh.rc) || fresh.value != 7)
        Report("F a fresh statement after the order answered %d %s with %d", fresh.rc, fresh.states,
               (int)fresh.value);
}

/* A failing execution's answer: 22012, after its three rows or none. */
static void CheckFailing(const Role* r)
{
    const int rows = r->index == ROLE_L ? (int)r->value : 0;
    if (r->rc != SQL_ERROR || strncmp(r->states, "22012", 5) != 0 || (rows != 0 && rows != 3))
        Report("F the execution failing at its %s FETCH answered %d %s after %d rows", r->index == ROLE_L ? "later" : "first",
               r->rc, r->states, (int)r->value);
    if (!SQL_SUCCEEDED(r->rc3))
        Report("F the rollback after the failing execution answered %d %s", r->rc3, r->states3);
    Report("A %s %d %s", r->index == ROLE_L ? "later FETCH" : "first FETCH", r->rc, r->states);
}

/* Runs the order that follows in_prefix (then the first choice at each
 * further point), reporting each choice ("D chosen other..."), each failed
 * check ("F text") and the end ("E"). */
static void RunOrder(char in_prefix[][MAX_LABEL], int in_prefixLength)
{
    g_releases = 0;
    for (int i = 0; i < ROLE_COUNT; i++) {
        Role* r = &g_roles[i];
        r->state = g_inScenario[i] ? IDLE : DONE;
        r->step[0] = 0;
        r->spinning = 0;
        r->releasedAt = 0;
        r->sends = 0;
        r->handlesFound = 0;
        r->rc = r->rc2 = r->rc3 = SQL_SUCCESS;
        strcpy(r->states, "none");
        strcpy(r->states2, "none");
        strcpy(r->states3, "none");
        strcpy(r->restStates, "none");
        r->restRc = SQL_SUCCESS;
        r->next = 0;
        r->closedByManager = 0;
    }
    alarm(ORDER_SECONDS);
    memset(g_phaseUs, 0, sizeof g_phaseUs);
    long long phaseFrom = NowUs();
    /* The catalog call, the end's insert, then the holder's cursor, each
     * alone. */
    if (g_inScenario[ROLE_K]) {
        Command(&g_roles[ROLE_K], CMD_SETUP);
        AwaitUnheld(&g_roles[ROLE_K]);
        if (!SQL_SUCCEEDED(g_roles[ROLE_K].rc3) || g_roles[ROLE_K].value2 < 1)
            Report("F SQLGetTypeInfo alone answered %d %s with %d rows of the type", g_roles[ROLE_K].rc3,
                   g_roles[ROLE_K].states, (int)g_roles[ROLE_K].value2);
    }
    if (g_inScenario[ROLE_E]) {
        Command(&g_roles[ROLE_E], CMD_SETUP);
        AwaitUnheld(&g_roles[ROLE_E]);
        if (!SQL_SUCCEEDED(g_roles[ROLE_E].rc2))
            Report("F the end's first insert answered %d %s", g_roles[ROLE_E].rc2, g_roles[ROLE_E].states2);
    }
    if (g_inScenario[ROLE_S]) {
        char lock[64];
        snprintf(lock, sizeof lock, "select pg_advisory_lock(%d)", g_lockKey);
        if (!Exec(g_lockConn, lock, NULL, 0))
            Report("F the waiter's server lock was not taken");
    }
    if (g_inScenario[ROLE_B]) {
        g_calledStmt = g_driverCalledStmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &g_calledStmt);
        /* Its cursor stays open, read to its end before the holder's (so
         * that it holds no session): the call has columns to count. */
        SQLRETURN rc = SQLExecDirect(g_calledStmt, (SQLCHAR*)"select 1, 2", SQL_NTS);
        while (SQL_SUCCEEDED(rc))
            rc = SQLFetch(g_calledStmt);
        if (rc != SQL_NO_DATA)
            Report("F the called statement's execution answered %d", rc);
        g_driverCalledStmt = g_calledStmt;
        SQLGetInfo(g_dbc, SQL_DRIVER_HSTMT, &g_driverCalledStmt, sizeof g_driverCalledStmt, NULL);
    }
    if (g_inScenario[ROLE_H] || g_inScenario[ROLE_I]) {
        Role* on = &g_roles[g_inScenario[ROLE_Q] ? ROLE_Q : g_inScenario[ROLE_H] ? ROLE_H : ROLE_I];
        Command(on, CMD_SETUP);
        AwaitUnheld(on);
        if (!SQL_SUCCEEDED(g_roles[ROLE_H].rc2))
            Report("F the holder's query answered %d %s", g_roles[ROLE_H].rc2, g_roles[ROLE_H].states2);
    }
    /* The driver's handles behind the manager's, for the frees at its own
     * entry. */
    if (g_inScenario[ROLE_F]) {
        g_driverHolderStmt = g_holderStmt;
        SQLGetInfo(g_dbc, SQL_DRIVER_HSTMT, &g_driverHolderStmt, sizeof g_driverHolderStmt, NULL);
    }
    if (g_inScenario[ROLE_G])
        SQLGetInfo(g_dbc, SQL_DRIVER_HDBC, &g_driverDbc, sizeof g_driverDbc, NULL);
    g_gateShutAt = g_callLookAt = -1;
    /* The order: the positions of the releases that the checks read. The
     * holder's fetch begins at once: it is held before it takes a lock. */
    int depth = 0;
    long long entryWaitFrom = 0;
    long idleWait = 100;
    int sendAt = -1, cancelSendAt = -1;
    g_endSendAt = g_endReturnAt = g_idleCancelAt = -1;
    g_cancelSent = g_waiterSent = 0;
    int enterAt[ROLE_COUNT], doneAt[ROLE_COUNT];
    for (int i = 0; i < ROLE_COUNT; i++)
        enterAt[i] = doneAt[i] = -1;
    g_releasedRole = ROLE_H;
    g_loose = 0;
    g_phaseUs[PHASE_SETUP] = NowUs() - phaseFrom;
    phaseFrom = NowUs();
    if (g_inScenario[ROLE_H]) {
        g_roles[ROLE_H].state = RUNNING;
        Command(&g_roles[ROLE_H], CMD_RUN);
    }
    for (;;) {
        while (TakeEvents(0)) {
        }
        for (int i = 0; i < ROLE_COUNT; i++)
            if (doneAt[i] < 0 && g_inScenario[i] && g_roles[i].state == DONE)
                doneAt[i] = depth;
        const long long lookFrom = NowUs();
        const int moving = Moving();
        g_phaseUs[PHASE_LOOKS] += NowUs() - lookFrom;
        /* A disconnect waits for a call inside its entry (its handle found,
         * its mark not yet made) by yielding, never asleep: beside B held
         * there, one that runs on without a step for ENTRY_WAIT_MS while the
         * others sleep waits for B, whose release is then a choice. One
         * slower than that, not yet at its wait, meets B's look as it comes
         * (the checks take either), and the release is not the walk's alone.
         * A disconnect that took the statement without waiting gets to its
         * gate's step and is held there: B then marks a freed statement. */
        const int entryWait = moving == 1 && g_inScenario[ROLE_B] && g_roles[ROLE_B].state == PARKED &&
                              strcmp(g_roles[ROLE_B].step, "handle_found") == 0 &&
                              g_roles[ROLE_D].state == RUNNING && OthersAsleep(ROLE_D);
        if (!entryWait)
            entryWaitFrom = 0;
        else if (!entryWaitFrom)
            entryWaitFrom = NowMs();
        if (moving && !(entryWait && NowMs() - entryWaitFrom >= ENTRY_WAIT_MS)) {
            /* A thread that looks again wakes on its own: its next event
             * is waited for a while longer. While the threads run on, the
             * looks come less often (up to every 2 ms), so that they take
             * less of the machine from the threads they wait for; a step or
             * an end ends the wait at once. */
            const long long waitFrom = NowUs();
            const int took = TakeEvents(moving == 2 ? 2000 : idleWait);
            g_phaseUs[PHASE_WAITS] += NowUs() - waitFrom;
            if (took)
                idleWait = 100;
            else if (idleWait < 2000)
                idleWait *= 2;
            continue;
        }
        idleWait = 100;
        if (entryWait)
            Loosen();
        /* A step or an end sent before the threads all slept. */
        if (TakeEvents(0))
            continue;
        /* A role not begun when the disconnect began is not made. */
        if (g_inScenario[ROLE_D] && g_roles[ROLE_D].state != IDLE)
            for (int i = 0; i < ROLE_COUNT; i++)
                if (i != ROLE_D && i != ROLE_B && g_inScenario[i] && g_roles[i].state == IDLE) {
                    g_roles[i].state = DONE;
                    g_roles[i].rc = SQL_NO_DATA;
                    doneAt[i] = depth;
                }
        /* A free of the connection that no call was left to meet is not
         * made: its orders are the others' alone. */
        if (g_inScenario[ROLE_G] && g_roles[ROLE_G].state == IDLE) {
            int open = 0;
            for (int i = 0; i < ROLE_COUNT; i++)
                open += i != ROLE_G && g_roles[i].state != DONE;
            if (!open) {
                g_roles[ROLE_G].state = DONE;
                g_roles[ROLE_G].rc = SQL_NO_DATA;
                doneAt[ROLE_G] = depth;
            }
        }
        char labels[ROLE_COUNT][MAX_LABEL];
        int roles[ROLE_COUNT];
        int count = Choices(labels, roles);
        if (count == 0) {
            int open = 0;
            for (int i = 0; i < ROLE_COUNT; i++)
                open += g_roles[i].state != DONE;
            if (!open)
                break;
            /* Nothing held and nothing moves: confirmed over a while, since
             * a lock's wait wakes now and then to look for a cancel. */
            int moved = 0;
            for (int waited = 0; waited < DEADLOCK_CONFIRM_MS / 20 && !moved; waited++)
                moved = TakeEvents(20000) || Moving();
            if (moved)
                continue;
            char text[512];
            DescribeRoles(text, sizeof text);
            Report("F deadlock: %s", text);
            Report("X");
            _exit(3);
        }
        int pick = 0;
        if (depth < in_prefixLength) {
            pick = -1;
            for (int c = 0; c < count; c++)
                if (strcmp(labels[c], in_prefix[depth]) == 0)
                    pick = c;
            if (pick < 0) {
                /* Not met this time: the walk's count of such orders. */
                Report("V %s", in_prefix[depth]);
                pick = 0;
            }
        }
        {
            char line[512];
            size_t used = (size_t)snprintf(line, sizeof line, "D %s", labels[pick]);
            for (int c = 0; c < count; c++)
                if (c != pick)
                    used += (size_t)snprintf(line + used, sizeof line - used, " %s", labels[c]);
            Report("%s", line);
        }
        Role* r = &g_roles[roles[pick]];
        const char* const step = labels[pick] + 2;
        g_releasedRole = roles[pick];
        g_loose = 0;
        /* S lets the server's lock go: the waiter's command goes on inside
         * the server, whose progress no step holds. */
        if (roles[pick] == ROLE_S)
            Loosen();
        /* A tick chosen before it came (ResendsAtTick). */
        const long long tickFrom = NowUs();
        while (r->state == RUNNING)
            TakeEvents(1000000);
        g_phaseUs[PHASE_TICK] += NowUs() - tickFrom;
        if (strcmp(step, r->state == IDLE ? step : r->step) != 0)
            Report("F %s, chosen, came to %s", labels[pick], r->step);
        if (strcmp(labels[pick], "B.handle_found") == 0 && g_callLookAt < 0)
            g_callLookAt = depth;
        if (strcmp(labels[pick], "W.command_send") == 0 && sendAt < 0) {
            sendAt = depth;
            g_waiterSent = 1;
        }
        /* The first cancel request out, SQLCancel's or the waiting call's
         * own. */
        if ((strcmp(labels[pick], "C.cancel_send") == 0 || strcmp(step, "cancel_resend") == 0) && cancelSendAt < 0) {
            cancelSendAt = depth;
            g_cancelSent = 1;
        }
        if (r->state == IDLE)
            enterAt[roles[pick]] = depth;
        depth++;
        g_releases++;
        r->releasedAt = g_releases;

        for (int i = 0; i < ROLE_COUNT; i++)
            if (i != roles[pick])
                g_roles[i].spinning = 0;
        if (r->state == IDLE) {
            r->state = RUNNING;
            Command(r, CMD_RUN);
        } else {
            r->state = RUNNING;
            Answer(r->harnessSock);
        }
        if (depth >= MAX_DECISIONS) {
            Report("F more than %d steps", MAX_DECISIONS);
            Report("X");
            _exit(3);
        }
    }

    g_phaseUs[PHASE_RELEASES] = NowUs() - phaseFrom;
    phaseFrom = NowUs();
    /* A disconnect freed the connection's statements: the server has the
     * session no more, and the connection is made again for the checks. */
    if (g_inScenario[ROLE_D] && SQL_SUCCEEDED(g_roles[ROLE_D].rc))
        Reconnect();
    else if (g_inScenario[ROLE_B])
        SQLFreeHandle(SQL_HANDLE_STMT, g_calledStmt);
    /* The new cursor read on, then the session's check, then the answers
     * against the table. */
    for (int i = ROLE_X; i <= ROLE_P; i++)
        if (g_inScenario[i]) {
            Command(&g_roles[i], CMD_AFTER);
            AwaitUnheld(&g_roles[i]);
        }
    g_phaseUs[PHASE_AFTER] = NowUs() - phaseFrom;
    phaseFrom = NowUs();
    CheckSessionFree(g_roles[ROLE_X].closedByManager ? " (the new cursor's statement taken for closed by the driver "
                                                       "manager)"
                                                     : "");
    g_phaseUs[PHASE_FRESH] = NowUs() - phaseFrom;
    phaseFrom = NowUs();
    for (int i = 0; i < ROLE_COUNT; i++)
        if (g_inScenario[i] && i != ROLE_C && i != ROLE_S) {
            Command(&g_roles[i], CMD_TEARDOWN);
            AwaitUnheld(&g_roles[i]);
        }
    g_phaseUs[PHASE_TEARDOWN] = NowUs() - phaseFrom;
    phaseFrom = NowUs();
    const Role* h = &g_roles[ROLE_H];
    const Role* w = &g_roles[ROLE_W];
    const Role* c = &g_roles[ROLE_C];
    const Role* e = &g_roles[ROLE_E];
    const Role* x = &g_roles[ROLE_X];
    const int rollback = g_inScenario[ROLE_E] && g_endKind == END_ROLLBACK;
    const int endAborted = g_inScenario[ROLE_E] && ENDS[g_endKind].aborts;
    SQLINTEGER waiterRows, endRows, otherRows;
    CountRows(&waiterRows, &endRows, &otherRows);
    const Role* d = &g_roles[ROLE_D];
    /* The disconnect ended a call that had sent nothing yet: HY008, its
     * record gone when the disconnect freed the statement before the role
     * read it. */
    const int disconnected = g_inScenario[ROLE_D] && d->rc != SQL_NO_DATA;
#define ENDED_BY_DISCONNECT(role)                                                                 \
    (disconnected && g_roles[role].rc == SQL_ERROR &&                                               \
     (strncmp(g_roles[role].states, "HY008", 5) == 0 || strcmp(g_roles[role].states, "none") == 0))
    if (g_inScenario[ROLE_H] && !ENDED_BY_DISCONNECT(ROLE_H)) {
        if (!SQL_SUCCEEDED(h->rc) || h->value != 2)
            Report("F the holder's next fetch answered %d %s with %d, not row 2", h->rc, h->states, (int)h->value);
    }
    if (g_inScenario[ROLE_H] && !g_holderFetchOnly) {
        /* A declared cursor's fetch in the aborted transaction is refused. */
        const int restAborted = endAborted && h->restRc == SQL_ERROR && strncmp(h->restStates, "25P02", 5) == 0;
        if (g_holderReadsAll && !restAborted && (h->restRc != SQL_NO_DATA || h->next != HOLDER_ROWS + 1))
            Report("F the holder's rows after row %d answered %d %s at row %d of %d",
                   (int)(g_holderEnds ? h->value2 : h->value), h->restRc, h->restStates, (int)h->next, HOLDER_ROWS);
        if (!SQL_SUCCEEDED(h->rc2))
            Report("F the holder's SQLCloseCursor answered %d %s", h->rc2, h->states2);
        if (g_holderEnds) {
            if (!SQL_SUCCEEDED(h->rc3))
                Report("F the holder's own commit answered %d %s", h->rc3, h->states3);
            else if (endRows != 1)
                Report("F the holder's own commit answered %d, and its earlier insert is lost", h->rc3);
            if (h->value2 != 3)
                Report("F the holder's fetch after its own commit read %d, not row 3", (int)h->value2);
            Report("A own commit %d %s", h->rc3, h->states3);
        }
    }
    if (g_inScenario[ROLE_C] && !SQL_SUCCEEDED(c->rc))
        Report("F SQLCancel answered %d %s", c->rc, c->states);
    if (g_inScenario[ROLE_W] && w->rc != SQL_NO_DATA) {
        const long rows = waiterRows;
        const int ran = SQL_SUCCEEDED(w->rc);
        /* Beside a rollback the insert is the rolled back transaction's
         * when its call ended before the end's began, the next one's when it
         * began after the end's ended, and either when the two overlap. */
        const int before = rollback && doneAt[ROLE_W] <= enterAt[ROLE_E];
        const int after = !rollback || enterAt[ROLE_W] >= doneAt[ROLE_E];
        /* Beside the aborting end the insert succeeds before the refusal and
         * is lost with the transaction, or is refused after it (25P02). */
        const int refused = endAborted && w->rc == SQL_ERROR && strncmp(w->states, "25P02", 5) == 0;
        if (endAborted ? rows != 0 || (ran && enterAt[ROLE_W] >= doneAt[ROLE_E]) ||
                          (refused && doneAt[ROLE_W] <= enterAt[ROLE_E])
                    : ran ? (before && rows != 0) || (after && rows != 1) || rows > 1 : rows != 0)
            Report("F the waiter's insert answered %d %s, and its row is %s", w->rc, w->states,
                   rows > 0 ? "in the table" : "not in the table");
        /* SQLCancel begun and ended within the call, before its command
         * went out, ends it; one before or after the call reaches no call.
         * (An end seen at depth d came before the d-th release.) */
        const int canceled = g_inScenario[ROLE_C] && enterAt[ROLE_W] < enterAt[ROLE_C] && enterAt[ROLE_C] < doneAt[ROLE_W] &&
                             (sendAt < 0 || doneAt[ROLE_C] <= sendAt);
        const int apart = !g_inScenario[ROLE_C] || doneAt[ROLE_C] <= enterAt[ROLE_W] ||
                          enterAt[ROLE_C] >= doneAt[ROLE_W];
        if (canceled && !(w->rc == SQL_ERROR && strncmp(w->states, "HY008", 5) == 0))
            Report("F the waiter's call, canceled before its command was sent, answered %d %s", w->rc, w->states);
        /* A request sent while the server held the command: the call ends
         * before S lets the lock go, canceled. */
        const int canceledOnWire = g_inScenario[ROLE_S] && sendAt >= 0 && sendAt < cancelSendAt &&
                                   cancelSendAt < enterAt[ROLE_S];
        if (canceledOnWire && !(w->rc == SQL_ERROR && strncmp(w->states, "HY008", 5) == 0))
            Report("F the waiter's command, canceled on the wire, answered %d %s", w->rc, w->states);
        /* The server's 57014 answers only a request of SQLCancel's (sent
         * by it or again by the waiting call): the call answers HY008 for
         * it, whenever the request met the command. */
        else if (strncmp(w->states, "57014", 5) == 0)
            Report("F the waiter's command, canceled, answered %d %s", w->rc, w->states);
        if (apart && !ran && !refused && !ENDED_BY_DISCONNECT(ROLE_W))
            Report("F the waiter's insert, with no cancel during its call, answered %d %s", w->rc, w->states);
    }
    const Role* y = &g_roles[ROLE_Y];
    if (g_inScenario[ROLE_Y] && otherRows != (SQL_SUCCEEDED(y->rc) ? 1 : 0))
        Report("F the second waiter's insert answered %d %s, and its row is %s", y->rc, y->states,
               otherRows > 0 ? "in the table" : "not in the table");
    if (g_inScenario[ROLE_Y] && !SQL_SUCCEEDED(y->rc))
        Report("F the second waiter's insert answered %d %s", y->rc, y->states);
    const Role* p = &g_roles[ROLE_P];
    /* After a failure in the transaction the server refuses to prepare. */
    const int aborted = (g_inScenario[ROLE_A] || g_inScenario[ROLE_L]) && p->rc == SQL_ERROR &&
                        strncmp(p->states, "25P02", 5) == 0;
    if (g_inScenario[ROLE_P] && !aborted) {
        if (!SQL_SUCCEEDED(p->rc))
            Report("F SQLPrepare answered %d %s", p->rc, p->states);
        else if (!SQL_SUCCEEDED(p->rc2) || otherRows != 1)
            Report("F the prepared insert answered %d %s, and its row is %s", p->rc2, p->states2,
                   otherRows > 0 ? "in the table" : "not in the table");
    }
    for (int i = ROLE_A; i <= ROLE_L; i++)
        if (g_inScenario[i])
            CheckFailing(&g_roles[i]);
    const Role* k = &g_roles[ROLE_K];
    if (g_inScenario[ROLE_K] && (!SQL_SUCCEEDED(k->rc) || k->value != k->value2 || !SQL_SUCCEEDED(k->rc2)))
        Report("F SQLGetTypeInfo answered %d %s with %d rows of the type (alone %d %d), then SQLCloseCursor %d",
               k->rc, k->states, (int)k->value, k->rc3, (int)k->value2, k->rc2);
    if (g_inScenario[ROLE_X]) {
        if (!SQL_SUCCEEDED(x->rc))
            Report("F the new cursor's execution answered %d %s", x->rc, x->states);
        else if (x->restRc != SQL_NO_DATA || x->next != STREAM_ROWS + 1)
            Report("F the new cursor's rows answered %d %s at row %d of %d", x->restRc, x->restStates, (int)x->next,
                   STREAM_ROWS);
        else if (!SQL_SUCCEEDED(x->rc2))
            Report("F the new cursor's SQLCloseCursor answered %d %s", x->rc2, x->states2);
    }
    if (g_inScenario[ROLE_E]) {
        const long rows = endRows;
        const char* expected = ENDS[g_endKind].states;
        /* Each end answers the same in every order; one that fails leaves
         * the transaction as it was, for the commit after it, unless the
         * server aborted it. */
        if (e->rc != ENDS[g_endKind].rc || strncmp(e->states, expected, strlen(expected)) != 0)
            Report("F the %s answered %d %s, not %d %s", ENDS[g_endKind].name, e->rc, e->states, ENDS[g_endKind].rc,
                   expected);
        if (endAborted ? e->rc2 != SQL_ERROR || strncmp(e->states2, "25S03", 5) != 0 : !SQL_SUCCEEDED(e->rc2))
            Report("F the %s answered %d %s, then the commit answered %d %s", ENDS[g_endKind].name, e->rc, e->states,
                   e->rc2, e->states2);
        if (rows != (rollback || endAborted ? 0 : 1))
            Report("F the %s answered %d %s, and the transaction's earlier insert is %s", ENDS[g_endKind].name, e->rc,
                   e->states, rows > 0 ? "kept" : "lost");
        Report("A %s %d %s", ENDS[g_endKind].name, e->rc, e->states);
    }
    const Role* q = &g_roles[ROLE_Q];
    if (g_inScenario[ROLE_Q]) {
        if (q->restRc != SQL_NO_DATA || q->next != HOLDER_ROWS + 1)
            Report("F the holder's rows after row 2, on the pool's other thread, answered %d %s at row %d of %d",
                   q->restRc, q->restStates, (int)q->next, HOLDER_ROWS);
        if (!SQL_SUCCEEDED(q->rc2))
            Report("F the holder's SQLCloseCursor on the pool's other thread answered %d %s", q->rc2, q->states2);
    }
    const Role* f = &g_roles[ROLE_F];
    if (g_inScenario[ROLE_F]) {
        if (f->rc != SQL_SUCCESS)
            Report("F SQLFreeHandle of the holder's statement answered %d %s", f->rc, f->states);
        /* Begun during the holder's call, it ends after it. */
        if (enterAt[ROLE_F] < doneAt[ROLE_H] && doneAt[ROLE_F] < doneAt[ROLE_H])
            Report("F SQLFreeHandle of the holder's statement returned during the holder's call");
        Report("A free %d %s", f->rc, f->states);
    }
    if (disconnected) {
        if (d->rc != SQL_SUCCESS)
            Report("F SQLDisconnect during another role's call answered %d %s, not 0", d->rc, d->states);
        /* It returns once the calls begun before it have ended. */
        for (int o = 0; o < ROLE_COUNT; o++)
            if (o != ROLE_D && g_inScenario[o] && enterAt[o] < enterAt[ROLE_D] && doneAt[ROLE_D] < doneAt[o])
                Report("F SQLDisconnect returned during the %c role's call", ROLE_LETTERS[o]);
        Report("A disconnect %d %s", d->rc, d->states);
    }
    const Role* g = &g_roles[ROLE_G];
    if (g_inScenario[ROLE_G] && g->rc != SQL_NO_DATA) {
        if (g->rc != SQL_ERROR || strncmp(g->states, "HY010", 5) != 0)
            Report("F the connection's SQLFreeHandle during another role's call answered %d %s, not -1 HY010", g->rc,
                   g->states);
        Report("A connection free %d %s", g->rc, g->states);
    }
    const Role* b = &g_roles[ROLE_B];
    if (g_inScenario[ROLE_B]) {
        /* Begun before the disconnect's gate shut, the call went in (and the
         * disconnect waited for it); begun after, it was refused without
         * going in, or found its handle gone; after the disconnect, its
         * handle was gone. */
        const int lookAt = g_callLookAt >= 0 ? g_callLookAt : enterAt[ROLE_B];
        const int afterGate = g_gateShutAt >= 0 && lookAt >= g_gateShutAt;
        const int afterDisconnect = doneAt[ROLE_D] >= 0 && enterAt[ROLE_B] >= doneAt[ROLE_D];
        const int refused =
            b->rc == SQL_ERROR && (strncmp(b->states, "HY010", 5) == 0 || strcmp(b->states, "none") == 0);
        /* Its look at the gate after the disconnect began and before the
         * disconnect's step at its shut gate: in before the gate shut (and
         * waited for), or refused. */
        const int duringShut = !afterGate && enterAt[ROLE_D] >= 0 && lookAt > enterAt[ROLE_D];
        if (duringShut ? !refused && (b->rc != SQL_SUCCESS || b->value != 2)
                       : !afterGate && (b->rc != SQL_SUCCESS || b->value != 2))
            Report("F the call begun before the disconnect's gate shut answered %d %s with %d columns", b->rc,
                   b->states, (int)b->value);
        if (afterGate && afterDisconnect && b->rc != SQL_INVALID_HANDLE)
            Report("F the call begun after the disconnect answered %d %s, not -2", b->rc, b->states);
        if (afterGate && !afterDisconnect && !refused && b->rc != SQL_INVALID_HANDLE)
            Report("F the call begun once the disconnect's gate shut answered %d %s, not -1 HY010 or -2", b->rc,
                   b->states);
        Report("A call beside the disconnect %d %s", b->rc, b->states);
    }
    const Role* idle = &g_roles[ROLE_I];
    if (g_inScenario[ROLE_I]) {
        if (!SQL_SUCCEEDED(idle->rc))
            Report("F SQLCancel of the idle holder answered %d %s", idle->rc, idle->states);
        /* The end acts for the holder (its commands sent for it) and the
         * cancel closes the holder's cursor one after the other, never both
         * on the session at once. */
        const int endReturn = g_endReturnAt >= 0 ? g_endReturnAt : doneAt[ROLE_E];
        if (g_endSendAt >= 0 && g_idleCancelAt >= 0 &&
            ((g_endSendAt <= g_idleCancelAt && g_idleCancelAt < endReturn) ||
             (g_idleCancelAt <= g_endSendAt && g_endSendAt < doneAt[ROLE_I])))
            Report("F SQLCancel of the idle holder closed its cursor while the end acted for it");
        Report("A idle cancel %d %s", idle->rc, idle->states);
    }
#undef ENDED_BY_DISCONNECT
    if (g_inScenario[ROLE_W])
        Report("A waiter %d %s", w->rc, w->states);
    alarm(0);
    g_phaseUs[PHASE_CHECKS] = NowUs() - phaseFrom;
    if (getenv("PLENTH_INTERLEAVINGS_TIMES")) {
        char line[512];
        size_t used = (size_t)snprintf(line, sizeof line, "T");
        for (int p = 0; p < PHASE_COUNT; p++)
            used += (size_t)snprintf(line + used, sizeof line - used, " %lld", g_phaseUs[p]);
        Report("%s", line);
    }
    Report("E");
}

static void ConnectWith(SQLHDBC in_dbc, const char* in_conn)
{
    const SQLRETURN rc = SQLDriverConnect(in_dbc, NULL, (SQLCHAR*)in_conn, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        Diag diag;
        ReadRecords(SQL_HANDLE_DBC, in_dbc, &diag);
        Report("F connect rc %d: %s %s", rc, diag.states, diag.text);
        Report("X");
        _exit(3);
    }
}

static void Connect(SQLHDBC in_dbc) { ConnectWith(in_dbc, g_conn); }

/* The shared connection's statements, and its server process. */
static void AllocateShared(void)
{
    SQLHSTMT* const shared[] = {&g_holderStmt, &g_waiterStmt, &g_endStmt,   &g_streamStmt,
                                &g_secondStmt, &g_prepareStmt, &g_catalogStmt};
    for (size_t i = 0; i < sizeof shared / sizeof shared[0]; i++)
        SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, shared[i]);
    SQLINTEGER pid = -1;
    if (SQL_SUCCEEDED(SQLExecDirect(g_endStmt, (SQLCHAR*)"select pg_backend_pid()", SQL_NTS)) &&
        SQL_SUCCEEDED(SQLFetch(g_endStmt)))
        SQLGetData(g_endStmt, 1, SQL_C_SLONG, &pid, 0, NULL);
    SQLFreeStmt(g_endStmt, SQL_CLOSE);
    g_dbcPid = pid;
}

/* After a disconnect beside the calls: by the server's account, from the
 * other connection, the session's process ends (once the disconnect has
 * closed the socket, so it is waited for; one left behind stays), then the
 * shared connection is made again with statements of its own. */
static void Reconnect(void)
{
    char sql[96];
    snprintf(sql, sizeof sql, "select count(*) from pg_stat_activity where pid = %ld", g_dbcPid);
    SQLINTEGER count = 1;
    for (int slice = 0; slice < 20000 && count != 0; slice++) {
        if (slice)
            usleep(1000);
        Exec(g_checkConn, sql, &count, 1);
    }
    if (count != 0)
        Report("F the server still has the session after the disconnect beside the calls (%d)", (int)count);
    Connect(g_dbc);
    AllocateShared();
}

/* One of the walk's own connections, to the server behind the gateway. */
static PGconn* ConnectServer(void)
{
    const char* const port = getenv("PGPEER_PORT");
    char conninfo[256];
    snprintf(conninfo, sizeof conninfo,
             "host=127.0.0.1 port=%s dbname=postgres user=scram_user password=scram_user_pw sslmode=disable "
             "gssencmode=disable",
             port ? port : "");
    PGconn* const conn = PQconnectdb(conninfo);
    if (PQstatus(conn) != CONNECTION_OK) {
        Report("F the walk's own connection to the server (port %s): %s", port ? port : "unset",
               PQerrorMessage(conn));
        Report("X");
        _exit(3);
    }
    return conn;
}

/* The child: connects, then runs the orders the parent asks for, one a line:
 * "SCENARIO END_KIND KEY LABEL...". */
static void Child(const char* in_conn, int in_requests)
{
    signal(SIGALRM, OnOrderAlarm);
    if (pipe(g_doneFds) != 0)
        _exit(4);
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &g_env);
    SQLSetEnvAttr(g_env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    g_conn = in_conn;
    SQLAllocHandle(SQL_HANDLE_DBC, g_env, &g_dbc);
    Connect(g_dbc);
    /* A second connection of the driver's, open and idle: the driver manager
     * frees the driver's environment with its last connection, and the
     * disconnect's orders are walked with the environment kept, as an
     * application with other connections keeps it (a call after the
     * disconnect then finds its handle gone). */
    SQLAllocHandle(SQL_HANDLE_DBC, g_env, &g_keptDbc);
    Connect(g_keptDbc);
    g_checkConn = ConnectServer();
    g_lockConn = ConnectServer();
    AllocateShared();
    char create[96];
    snprintf(create, sizeof create, "create table %s (k bigint)", g_table);
    Exec(g_checkConn, create, NULL, 0);
    for (int i = 0; i < ROLE_COUNT; i++) {
        Role* r = &g_roles[i];
        memset(r, 0, sizeof *r);
        r->index = i;
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
            _exit(4);
        r->client.sock = pair[0];
        snprintf(r->client.prefix, sizeof r->client.prefix, "@%c:", ROLE_LETTERS[i]);
        r->harnessSock = pair[1];
        pthread_mutex_init(&r->lock, NULL);
        pthread_cond_init(&r->changed, NULL);
        pthread_create(&r->thread, NULL, RoleThread, r);
    }
    for (int i = 0; i < ROLE_COUNT; i++) {
        while (!__atomic_load_n(&g_roles[i].tid, __ATOMIC_ACQUIRE))
            sched_yield();
        OpenTaskFiles(&g_roles[i]);
    }
    FILE* requests = fdopen(in_requests, "r");
    char line[4096];
    while (requests && fgets(line, sizeof line, requests)) {
        char prefix[MAX_DECISIONS][MAX_LABEL];
        int length = 0;
        char* save = NULL;
        const char* scenario = strtok_r(line, " \n", &save);
        const char* kind = strtok_r(NULL, " \n", &save);
        const char* key = strtok_r(NULL, " \n", &save);
        if (!scenario || !kind || !key)
            break;
        for (const char* label; length < MAX_DECISIONS && (label = strtok_r(NULL, " \n", &save));)
            snprintf(prefix[length++], MAX_LABEL, "%s", label);
        for (int i = 0; i < ROLE_COUNT; i++)
            g_inScenario[i] = strchr(scenario, ROLE_LETTERS[i]) != NULL;
        g_holderEnds = strchr(scenario, 'O') != NULL;
        g_holderFetchOnly = g_inScenario[ROLE_F] || g_inScenario[ROLE_Q] || g_inScenario[ROLE_D];
        g_holderReadsAll = g_holderEnds || g_inScenario[ROLE_E] || g_inScenario[ROLE_X] || g_inScenario[ROLE_P] ||
                           g_inScenario[ROLE_K];
        g_endKind = atoi(kind);
        g_waiterKey = atol(key);
        g_endKey = g_waiterKey + 1;
        g_otherKey = g_waiterKey + 2;
        RunOrder(prefix, length);
    }
    _exit(0);
}

/* ---- The parent: the walk over the choices ---- */

/* An order's releases, and at each the choices it was made from (a hash of
 * their labels in any order): a run of the prefix that meets other choices
 * at one of its points went another way, even where the named release is
 * among them. */
typedef struct {
    char labels[MAX_DECISIONS][MAX_LABEL];
    uint64_t choices[MAX_DECISIONS];
    int length;
    /* The runs of this prefix that went another way so far. */
    int runs;
} Prefix;

/* The same for the same labels in any order. */
static uint64_t ChoicesHash(char* io_labels)
{
    uint64_t sum = 0, mix = 0;
    char* save = NULL;
    for (const char* label = strtok_r(io_labels, " ", &save); label; label = strtok_r(NULL, " ", &save)) {
        uint64_t h = 1469598103934665603ull;
        for (const char* c = label; *c; c++)
            h = (h ^ (unsigned char)*c) * 1099511628211ull;
        sum += h;
        mix ^= h * 0x9e3779b97f4a7c15ull;
    }
    return sum ^ (mix << 1);
}

typedef struct {
    pid_t pid;
    int requests; /* write end */
    int results;  /* read end */
    /* Its server lock's key (S), the order it runs, and what it wrote of
     * the order's run so far. */
    int lockKey;
    int busy;
    Prefix prefix;
    long long from;
    char* lines;
    size_t used, size;
} Worker;
/* The most workers a walk runs its orders in, and the cancel group's. */
#define MAX_WORKERS 4
#define TICK_WORKERS 3
/* The walker's workers: a worker just started closes its ends of the
 * others' pipes, which would keep them open after the walker closed them. */
static Worker* g_workers;

static void StartWorker(Worker* out_worker, const char* in_conn)
{
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) {
        printf("FAIL no pipes\n");
        exit(1);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(toChild[1]);
        close(fromChild[0]);
        for (int w = 0; w < MAX_WORKERS; w++)
            if (&g_workers[w] != out_worker && g_workers[w].pid > 0) {
                close(g_workers[w].requests);
                close(g_workers[w].results);
            }
        g_resultFd = fromChild[1];
        g_lockKey = out_worker->lockKey;
        Child(in_conn, toChild[0]);
    }
    close(toChild[0]);
    close(fromChild[1]);
    out_worker->pid = pid;
    out_worker->requests = toChild[1];
    out_worker->results = fromChild[0];
    out_worker->used = 0;
}

/* Takes in what the worker wrote since; 1 once its run has ended: its end
 * ("E"), its failure's ("X", "S"), or the worker's own end. */
static int Gather(Worker* io_worker)
{
    char chunk[4096];
    const ssize_t got = read(io_worker->results, chunk, sizeof chunk);
    if (got < 0)
        return errno != EINTR && errno != EAGAIN;
    if (got == 0)
        return 1;
    if (io_worker->used + (size_t)got + 1 > io_worker->size) {
        io_worker->size = (io_worker->used + (size_t)got + 1) * 2;
        io_worker->lines = (char*)realloc(io_worker->lines, io_worker->size);
        if (!io_worker->lines) {
            printf("FAIL out of memory\n");
            exit(1);
        }
    }
    memcpy(io_worker->lines + io_worker->used, chunk, (size_t)got);
    io_worker->used += (size_t)got;
    io_worker->lines[io_worker->used] = 0;
    static const char* const ENDS_OF_RUN[] = {"E\n", "X\n", "S\n"};
    for (size_t e = 0; e < sizeof ENDS_OF_RUN / sizeof ENDS_OF_RUN[0]; e++) {
        char line[8];
        snprintf(line, sizeof line, "\n%s", ENDS_OF_RUN[e]);
        if (strncmp(io_worker->lines, ENDS_OF_RUN[e], 2) == 0 || strstr(io_worker->lines, line))
            return 1;
    }
    return 0;
}

static void StopWorker(Worker* io_worker)
{
    if (io_worker->pid <= 0)
        return;
    close(io_worker->requests);
    close(io_worker->results);
    int status = 0;
    waitpid(io_worker->pid, &status, 0);
    io_worker->pid = 0;
}

/* One part of a walk (a sixth argument "K/N"): the orders whose first
 * PART_DEPTH releases hash to part K of N. The parts' orders together are
 * the whole walk's; an order that branches above that depth runs in every
 * part, as each part must reach its own branches through it. */
#define PART_DEPTH 8
static unsigned g_part, g_parts = 1;

static unsigned PartOf(const Prefix* in_prefix)
{
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < PART_DEPTH; i++)
        for (const char* c = in_prefix->labels[i]; *c; c++)
            h = (h ^ (unsigned char)*c) * 1099511628211ull;
    return (unsigned)((h >> 17) % g_parts);
}

/* The walk's stack of prefixes still to run. */
static Prefix* g_stack;
static size_t g_stackUsed, g_stackSize;

static void Push(const Prefix* in_prefix)
{
    if (g_stackUsed == g_stackSize) {
        g_stackSize = g_stackSize ? g_stackSize * 2 : 256;
        g_stack = (Prefix*)realloc(g_stack, g_stackSize * sizeof *g_stack);
        if (!g_stack) {
            printf("FAIL out of memory\n");
            exit(1);
        }
    }
    g_stack[g_stackUsed++] = *in_prefix;
}

typedef struct {
    int orders, failing, deadlocks, diverged, unmet;
    /* Microseconds per phase over the orders that reported them, and each
     * run's whole time as the walk saw it. */
    long long phaseUs[PHASE_COUNT], runUs;
    int timed;
    /* Answers seen, as "what rc states" with counts. */
    char answers[16][64];
    int answerCounts[16];
    int answerKinds;
} Tally;

static void CountAnswer(Tally* io_tally, const char* in_answer)
{
    for (int i = 0; i < io_tally->answerKinds; i++)
        if (strcmp(io_tally->answers[i], in_answer) == 0) {
            io_tally->answerCounts[i]++;
            return;
        }
    if (io_tally->answerKinds < 16) {
        snprintf(io_tally->answers[io_tally->answerKinds], sizeof io_tally->answers[0], "%s", in_answer);
        io_tally->answerCounts[io_tally->answerKinds++] = 1;
    }
}

/* Each phase's mean per order, in microseconds, under
 * PLENTH_INTERLEAVINGS_TIMES=1. */
static void PrintTimes(const char* in_label, const Tally* in_tally)
{
    if (!getenv("PLENTH_INTERLEAVINGS_TIMES") || in_tally->timed == 0)
        return;
    char line[1024];
    size_t used = (size_t)snprintf(line, sizeof line, "times %s: %d runs, %.1f ms each; us per run:", in_label,
                                   in_tally->timed, in_tally->runUs / 1000.0 / in_tally->timed);
    for (int p = 0; p < PHASE_COUNT; p++)
        used += (size_t)snprintf(line + used, sizeof line - used, " %s %lld", PHASE_NAMES[p],
                                 in_tally->phaseUs[p] / in_tally->timed);
    printf("%s\n", line);
}

/* Gives the worker (started when it is not) the order that follows the
 * prefix to run, with keys of its own. */
static void Dispatch(Worker* io_worker, const Prefix* in_prefix, const char* in_scenario, int in_endKind,
                     const char* in_conn, long* io_key)
{
    io_worker->from = NowUs();
    if (io_worker->pid <= 0)
        StartWorker(io_worker, in_conn);
    *io_key += 3;
    char request[4096];
    size_t used = (size_t)snprintf(request, sizeof request, "%s %d %ld", in_scenario, in_endKind, *io_key);
    for (int i = 0; i < in_prefix->length; i++)
        used += (size_t)snprintf(request + used, sizeof request - used, " %s", in_prefix->labels[i]);
    used += (size_t)snprintf(request + used, sizeof request - used, "\n");
    if (write(io_worker->requests, request, used) != (ssize_t)used) {
        printf("FAIL the worker took no request\n");
        exit(1);
    }
    io_worker->prefix = *in_prefix;
    io_worker->busy = 1;
}

/* Reads the worker's run to its end: checks it, and pushes the orders to
 * walk on from it (or its prefix again, when it went another way). With
 * in_forced, a run that goes another way where every release before the
 * point let only its own thread move fails; after a release that the walk
 * does not hold in full it is run again. */
static void Collect(const char* in_label, int in_forced, Worker* io_worker, Tally* out_tally)
{
    Prefix prefix = io_worker->prefix;
    io_worker->busy = 0;
    FILE* const results = fmemopen(io_worker->lines, io_worker->used, "r");
    if (!results) {
        printf("FAIL no stream of the run's lines\n");
        exit(1);
    }
    /* The order's releases, its failures and its end. */
    Prefix order;
    order.length = 0;
    order.runs = 0;
    char failures[8][512];
    int failureCount = 0;
    int ended = 0, died = 0, diverted = 0;
    /* The first release of this run that the walk did not hold in full
     * ("U"), and the point at which the run first went another way. */
    int firstLoose = MAX_DECISIONS, divertedAt = MAX_DECISIONS;
    char line[1024];
    while (fgets(line, sizeof line, results)) {
        line[strcspn(line, "\n")] = 0;
        if (line[0] == 'D' && order.length < MAX_DECISIONS) {
            char labels[sizeof line];
            snprintf(labels, sizeof labels, "%s", line + 2);
            order.choices[order.length] = ChoicesHash(labels);
            if (order.length < prefix.length && order.choices[order.length] != prefix.choices[order.length] &&
                !diverted) {
                diverted = 1;
                divertedAt = order.length;
            }
            char* save = NULL;
            strtok_r(line, " ", &save);
            const char* chosen = strtok_r(NULL, " ", &save);
            snprintf(order.labels[order.length], MAX_LABEL, "%s", chosen ? chosen : "?");
            /* The other choices at this point are walked later, each
             * after the same releases before it. */
            if (order.length >= prefix.length && !diverted)
                for (const char* other; (other = strtok_r(NULL, " ", &save));) {
                    Prefix next = order;
                    snprintf(next.labels[next.length], MAX_LABEL, "%s", other);
                    next.length++;
                    if (next.length < PART_DEPTH || PartOf(&next) == g_part)
                        Push(&next);
                }
            order.length++;
        } else if (line[0] == 'F' && failureCount < 8) {
            snprintf(failures[failureCount++], sizeof failures[0], "%s", line + 2);
        } else if (line[0] == 'A') {
            if (!diverted)
                CountAnswer(out_tally, line + 2);
        } else if (line[0] == 'V') {
            /* The named release was not among the choices: this run
             * took another branch, and is neither checked nor walked on
             * from (nor is one whose choices differed). Every thread is
             * held or asleep until another moves at each point, so only
             * two threads let go by one release that race for a lock
             * (or a thread whose wait the walk cannot see) go another
             * way. */
            if (!diverted)
                divertedAt = order.length;
            diverted = 1;
        } else if (line[0] == 'U') {
            /* After the last release named (or the holder's start). */
            if (firstLoose > order.length - 1)
                firstLoose = order.length - 1;
        } else if (line[0] == 'S') {
            snprintf(failures[failureCount < 8 ? failureCount++ : 7], sizeof failures[0],
                     "a call never ended (%d s)", ORDER_SECONDS);
            died = 1;
            break;
        } else if (line[0] == 'X') {
            died = 1;
            break;
        } else if (line[0] == 'T') {
            const char* at = line + 1;
            for (int p = 0; p < PHASE_COUNT; p++) {
                char* end = NULL;
                out_tally->phaseUs[p] += strtoll(at, &end, 10);
                at = end;
            }
            out_tally->timed++;
        } else if (line[0] == 'E') {
            ended = 1;
            break;
        }
    }
    fclose(results);
    io_worker->used = 0;
    out_tally->runUs += NowUs() - io_worker->from;
    if (!ended && !died)
        snprintf(failures[failureCount < 8 ? failureCount++ : 7], sizeof failures[0], "the worker ended");
    if (died || !ended)
        StopWorker(io_worker);
    /* The same prefix again until it runs as named; one that never
     * does is named, and not counted as run. */
    if (diverted) {
        out_tally->diverged++;
        /* Forced: every release before the point was the walk's alone. */
        const int forcedFault = in_forced && firstLoose >= divertedAt;
        if (!forcedFault && ++prefix.runs < DIVERTED_RUNS) {
            Push(&prefix);
            return;
        }
        out_tally->unmet++;
        char name[MAX_DECISIONS * MAX_LABEL];
        size_t n = 0;
        name[0] = 0;
        for (int i = 0; i < prefix.length; i++)
            n += (size_t)snprintf(name + n, sizeof name - n, " %s", prefix.labels[i]);
        if (forcedFault) {
            out_tally->failing++;
            Fail("%s:%s: went another way at release %d, where the walk held every release before it", in_label,
                 name, divertedAt + 1);
        } else if (getenv("PLENTH_INTERLEAVINGS_STRICT")) {
            out_tally->failing++;
            Fail("%s:%s: went another way in each of %d runs", in_label, name, prefix.runs);
        } else
            printf("never ran as named %s:%s: went another way in each of %d runs\n", in_label, name, prefix.runs);
        return;
    }
    out_tally->orders++;
    if (getenv("PLENTH_INTERLEAVINGS_VERBOSE")) {
        printf("order %s:", in_label);
        for (int i = 0; i < order.length; i++)
            printf(" %s", order.labels[i]);
        printf("%s\n", failureCount ? " (failing)" : "");
    }
    if (failureCount) {
        out_tally->failing++;
        if (died)
            out_tally->deadlocks++;
        if (out_tally->failing <= FAILURES_SHOWN) {
            char name[MAX_DECISIONS * MAX_LABEL];
            size_t n = 0;
            name[0] = 0;
            for (int i = 0; i < order.length; i++)
                n += (size_t)snprintf(name + n, sizeof name - n, " %s", order.labels[i]);
            for (int f = 0; f < failureCount; f++)
                Fail("%s:%s: %s", in_label, name, failures[f]);
        }
    }
}

/* Every order of one scenario, each run by one of in_workers workers: a
 * process of its own connections and threads, held at its own steps, whose
 * runs meet another's only on the server, in rows of keys of their own and
 * under a server lock of their own. Which worker runs an order, and when,
 * changes nothing of it: the orders walked are those the runs' choices
 * name, in whatever sequence they run. */
static void Walk(const char* in_label, const char* in_scenario, int in_endKind, int in_forced, const char* in_conn,
                 Worker* io_workers, int in_workers, long* io_key, Tally* out_tally)
{
    memset(out_tally, 0, sizeof *out_tally);
    g_stackUsed = 0;
    Prefix start;
    start.length = 0;
    start.runs = 0;
    Push(&start);
    for (;;) {
        struct pollfd fds[MAX_WORKERS];
        int busy[MAX_WORKERS];
        nfds_t count = 0;
        for (int w = 0; w < in_workers; w++) {
            if (!io_workers[w].busy && g_stackUsed > 0) {
                g_stackUsed--;
                Dispatch(&io_workers[w], &g_stack[g_stackUsed], in_scenario, in_endKind, in_conn, io_key);
            }
            if (io_workers[w].busy) {
                fds[count].fd = io_workers[w].results;
                fds[count].events = POLLIN;
                fds[count].revents = 0;
                busy[count++] = w;
            }
        }
        if (count == 0)
            break;
        /* Each run is taken in as it comes and read once it has ended, so
         * that no worker waits for another's run to be read. */
        if (poll(fds, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            printf("FAIL no poll of the workers\n");
            exit(1);
        }
        for (nfds_t f = 0; f < count; f++)
            if (fds[f].revents && Gather(&io_workers[busy[f]]))
                Collect(in_label, in_forced, &io_workers[busy[f]], out_tally);
    }
}

int main(int argc, char** argv)
{
    const size_t mode = FetchModeOf(argc, argv);
    const char* port = WriteDataSources(argv[1], argv[2], "", "");
    AddUnlockedEntry(argv[1]);
    if (pthread_key_create(&g_stepKey, NULL) != 0) {
        printf("FAIL no step key\n");
        return 1;
    }
    /* The library the driver manager loads, for the calls at the driver's
     * own entries. */
    LoadDriver(argv[1]);
    /* Only the group or the scenario named by a fourth argument, when
     * given. */
    const char* only = argc > 4 ? argv[4] : NULL;
    /* Only the entry named by a fifth argument (T1 or T0), when given. */
    const char* entry = argc > 5 ? argv[5] : NULL;
    /* Only part K of N of each walk, with a sixth argument "K/N". */
    if (argc > 6 && (sscanf(argv[6], "%u/%u", &g_part, &g_parts) != 2 || g_parts == 0 || g_part < 1 ||
                     g_part > g_parts)) {
        printf("FAIL part %s is not K/N\n", argv[6]);
        return 1;
    }
    if (argc > 6)
        g_part--;
    static const char* const DRIVERS[] = {"Orvane Plenth", "Orvane Plenth unlocked"};
    static const char* const LABELS[] = {"T1", "T0"};
    /* Which orders the walk holds. A release lets one held thread go; the
     * walk holds what follows only while that thread alone moves until every
     * thread is held or asleep again. It does not hold: the server's
     * progress once S lets its lock go (the waiter's command goes on inside
     * the server, and whether the waiter or the cancel moves first is the
     * machine's); what a sliced wait does on its own wake-up; and two
     * threads moving at once after one release (one woken by the other, or
     * both let go by one lock), which may race for a lock. The child reports
     * such a release ("U"). A run that goes another way after one is run
     * again, and one that never runs as named is named in the summary as
     * unmet, never failed: only a wrong answer, a wait without end or a
     * sanitizer's report fails. In the cancel group, where every role is
     * held at each step or asleep until another moves, a run that went
     * another way with every release before the point held fails: there the
     * walk's own hold broke.
     * What is cut and why it keeps every order: the orders are all walked,
     * each once (the counts per scenario are those of the driver's own
     * slices); only the wait before each choice for the threads whose sleep
     * ends on its own is shorter, since the step hook makes the driver's
     * slices STEP_SLICE_MS long. Such a thread looks once after every
     * release, as before, and with every other thread held or asleep its
     * look finds the same at 2 ms as at 50; a look that comes while another
     * thread still moves was already the machine's timing (the release is
     * loose, as any point with a sliced sleeper is).
     * What an order costs, cut with its orders and checks the same: the
     * walk's own connections (the checks' and S's lock's) are libpq's,
     * straight to the server, as what they read or lock is the server's (a
     * check through the driver, the driver manager and the gateway cost
     * several times as much), with one driver connection kept open beside
     * the shared one so that the driver's environment outlives a disconnect
     * as an application's would; a step the order never holds is sent by
     * its thread without waiting for the walk's answer (Talvik_SendStep),
     * the walk still reading it for what it tells; the looks at the threads
     * read short /proc files kept open, and poll only the order's roles'
     * sockets (the others send nothing). What is left is the order's own
     * calls, the fresh statement's (a thread, a statement allocated, run and
     * freed) and the server's work: a native relay in the gateway's place
     * saved a few microseconds a round trip, the relayed hop's cost being
     * the kernel's, and was left out. The cancel group's
     * orders wait most of their time for the waiter's tick on the wire
     * (W.cancel_resend), which comes when the clock has it: they run in
     * TICK_WORKERS worker processes beside each other, each with its own
     * connections, threads, rows (the keys are the walk's, one set an
     * order) and server lock (S's key is the worker's). Every step of an
     * order is held in its own worker's threads as with one worker; the
     * workers meet only on the server, in no row or lock of another's; and
     * the set of orders walked is the one the runs' choices name, whatever
     * worker runs each and in whatever sequence, so the counts are the same.
     * Each scenario's group and the ends it walks with. O: the holder ends
     * its own transaction between two fetches. Beside the waiter too, the
     * isolation level is refused inside a transaction before anything is
     * sent, and autocommit switched on sends the commit's commands: the
     * triples' orders with them add nothing to the pairs' and the
     * commit's.
     * Walks under one entry (oneEntry). Where each role calls through the
     * driver manager on a statement of its own and only one role calls on
     * the connection (the failing group: H, A or L, and P; the only
     * connection calls are A's or L's rollback and autocommit), Threading 1
     * takes for each call the lock of that call's own handle alone, which no
     * other role's thread takes: no role ever waits for the driver manager,
     * so each release moves the same thread to the same step as under
     * Threading 0, and every choice and every state the driver meets are the
     * same. The two entries' walks are then one set of orders (they name the
     * same orders, in the same sequence, in every fetch mode), and such a
     * walk runs under Threading 0 alone, where the driver's own locks are
     * all that orders the calls. The other walks run under both: there a
     * role calls on another's statement (C, F, I, Q), at the driver's own
     * entry (F, G, B), or on the connection beside another role's call on
     * it, where the driver manager's locks change which thread waits. */
    const unsigned ATTRIBUTES = END_BIT(END_READ_ONLY) | END_BIT(END_ISOLATION) | END_BIT(END_AUTOCOMMIT);
    const struct {
        const char* group;
        const char* scenario;
        unsigned ends;
        /* Walked under Threading 0 alone (see above). */
        int oneEntry;
    } WALKS[] = {
        {"cancel", "HW", 0},
        {"cancel", "WC", 0},
        {"cancel", "HWC", 0},
        {"cancel", "WCS", 0},
        {"cancel", "HWCS", 0},
        {"ends", "HOW", 0},
        {"ends", "HE", END_BIT(END_COMMIT) | ATTRIBUTES},
        {"ends", "WE", END_BIT(END_COMMIT) | ATTRIBUTES},
        {"ends", "HWE", END_BIT(END_COMMIT) | END_BIT(END_READ_ONLY)},
        {"stream", "HX", 0},
        {"stream", "XE", END_BIT(END_COMMIT)},
        {"stream", "HXE", END_BIT(END_COMMIT)},
        {"calls", "HWY", 0},
        {"calls", "HP", 0},
        {"calls", "PE", END_BIT(END_COMMIT)},
        {"calls", "HPE", END_BIT(END_COMMIT)},
        {"calls", "HK", 0},
        {"calls", "KE", END_BIT(END_COMMIT)},
        {"calls", "HKE", END_BIT(END_COMMIT)},
        {"rollback", "HE", END_BIT(END_ROLLBACK)},
        {"rollback", "WE", END_BIT(END_ROLLBACK)},
        {"rollback", "HWE", END_BIT(END_ROLLBACK)},
        {"rollback", "XE", END_BIT(END_ROLLBACK)},
        {"rollback", "HXE", END_BIT(END_ROLLBACK)},
        {"free", "HF", 0},
        {"free", "HFW", 0},
        {"free", "HFE", END_BIT(END_COMMIT) | END_BIT(END_ROLLBACK)},
        {"free", "HD", 0},
        {"free", "HWD", 0},
        {"free", "HG", 0},
        {"free", "HWG", 0},
        {"free", "BD", 0},
        {"free", "HBD", 0},
        {"ends", "IE", END_BIT(END_COMMIT) | END_BIT(END_AUTOCOMMIT)},
        {"pool", "HQW", 0},
        {"pool", "HQE", END_BIT(END_COMMIT) | END_BIT(END_ROLLBACK)},
        {"pool", "HQX", 0},
        {"failing", "AP", 0, 1},
        {"failing", "LP", 0, 1},
        {"failing", "HAP", 0, 1},
        {"failing", "HLP", 0, 1},
    };
    /* The two entries' walks side by side, each in a process of its own
     * with keys of its own; each line is written whole. */
    pid_t walkers[2] = {0, 0};
    for (int d = 0; d < 2; d++) {
        if (entry && strcmp(entry, LABELS[d]) != 0)
            continue;
        walkers[d] = fork();
        if (walkers[d] < 0) {
            printf("FAIL no walker\n");
            return 1;
        }
        if (walkers[d] > 0)
            continue;
        /* A buffer of its own: stdout was unbuffered, and the other walker's
         * lines would interleave with this one's character by character. */
        static char lines[1 << 16];
        setvbuf(stdout, lines, _IOLBF, sizeof lines);
        snprintf(g_table, sizeof g_table, "interleave_rows_%s", LABELS[d]);
        g_managerLocks = d == 0;
        long key = (long)d * 1000000000L;
        int orders = 0, failing = 0;
        /* Each group's sums, in the table's order. */
        struct {
            const char* group;
            Tally sum;
        } groups[16];
        size_t groupCount = 0;
        char conn[512];
        snprintf(conn, sizeof conn,
                 "DRIVER={%s};Server=127.0.0.1;Port=%s;Database=postgres;SSLmode=disable;"
                 "UID=scram_user;PWD=scram_user_pw%s",
                 DRIVERS[d], port, FETCH_MODES[mode].connection);
        static Worker workers[MAX_WORKERS];
        memset(workers, 0, sizeof workers);
        g_workers = workers;
        for (int w = 0; w < MAX_WORKERS; w++) {
            workers[w].requests = workers[w].results = -1;
            /* Beside the other entry's 184 + d. */
            workers[w].lockKey = 184 + d + 2 * w;
        }
        for (size_t s = 0; s < sizeof WALKS / sizeof WALKS[0]; s++) {
            const char* scenario = WALKS[s].scenario;
            const int ends = WALKS[s].ends != 0;
            if (only && strcmp(only, WALKS[s].group) != 0 && strcmp(only, scenario) != 0)
                continue;
            if (WALKS[s].oneEntry && d == 0) {
                printf("ok %s %s %s: not walked, its orders are T0's\n", FETCH_MODES[mode].name,
                       LABELS[d], scenario);
                continue;
            }
            for (int kind = 0; kind < (ends ? END_COUNT : 1); kind++) {
                if (ends && !(WALKS[s].ends & END_BIT(kind)))
                    continue;
                char label[96];
                snprintf(label, sizeof label, "%s %s %s%s%s", FETCH_MODES[mode].name, LABELS[d], scenario,
                         ends ? " " : "", ends ? ENDS[kind].name : "");
                Tally tally;
                /* The cancel group's roles are held at every step or asleep
                 * until another moves, the waiter's tick a choice too. Its
                 * orders wait most of their time for that tick, which comes
                 * when the clock has it (every 250 ms on the wire),
                 * not for the machine: they run in TICK_WORKERS workers
                 * beside each other. */
                const int cancel = strcmp(WALKS[s].group, "cancel") == 0;
                Walk(label, scenario, kind, cancel, conn, workers, cancel ? TICK_WORKERS : 1, &key, &tally);
                orders += tally.orders;
                failing += tally.failing;
                size_t g = 0;
                while (g < groupCount && strcmp(groups[g].group, WALKS[s].group) != 0)
                    g++;
                if (g == groupCount && groupCount < sizeof groups / sizeof groups[0]) {
                    groups[groupCount].group = WALKS[s].group;
                    memset(&groups[groupCount++].sum, 0, sizeof(Tally));
                }
                if (g < groupCount) {
                    Tally* sum = &groups[g].sum;
                    sum->orders += tally.orders;
                    sum->failing += tally.failing;
                    sum->deadlocks += tally.deadlocks;
                    sum->diverged += tally.diverged;
                    sum->unmet += tally.unmet;
                    for (int p = 0; p < PHASE_COUNT; p++)
                        sum->phaseUs[p] += tally.phaseUs[p];
                    sum->runUs += tally.runUs;
                    sum->timed += tally.timed;
                }
                PrintTimes(label, &tally);
                char answers[512];
                size_t used = 0;
                answers[0] = 0;
                for (int a = 0; a < tally.answerKinds; a++)
                    used += (size_t)snprintf(answers + used, sizeof answers - used, "%s%s x%d", a ? "; " : "",
                                             tally.answers[a], tally.answerCounts[a]);
                printf("%s %s: %d orders, %d failing (%d never ended), %d runs went another way and ran again, %d orders never ran as named, "
                       "answers: %s\n",
                       tally.failing ? "FAIL" : "ok", label, tally.orders, tally.failing, tally.deadlocks,
                       tally.diverged, tally.unmet, answers);
            }
        }
        for (int w = 0; w < MAX_WORKERS; w++)
            StopWorker(&workers[w]);
        for (size_t g = 0; g < groupCount; g++) {
            const Tally* sum = &groups[g].sum;
            printf("%s '%s' %s group %s: %d orders, %d failing, %d runs went another way, %d orders never ran as "
                   "named\n",
                   sum->failing ? "FAIL" : "ok", FETCH_MODES[mode].name, LABELS[d], groups[g].group, sum->orders,
                   sum->failing, sum->diverged, sum->unmet);
            char label[96];
            snprintf(label, sizeof label, "%s %s group %s", FETCH_MODES[mode].name, LABELS[d], groups[g].group);
            PrintTimes(label, sum);
        }
        printf("%s '%s' %s: %d orders, %d failing\n", failing ? "FAIL" : "ok", FETCH_MODES[mode].name, LABELS[d],
               orders, failing);
        fflush(stdout);
        _exit(failing ? 1 : 0);
    }
    int failed = 0;
    for (int d = 0; d < 2; d++) {
        int status = 0;
        if (walkers[d] == 0)
            continue;
        if (waitpid(walkers[d], &status, 0) != walkers[d] || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            failed = 1;
    }
    printf("%s '%s'\n", failed ? "FAIL" : "ok", FETCH_MODES[mode].name);
    return failed;
}
