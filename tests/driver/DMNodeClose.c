/* node's odbc close of a connection whose query is in flight, as its worker
 * threads make the calls: a query thread runs node's calls of a query
 * (SQLExecDirect, SQLNumResultCols, SQLFetch and SQLGetData until the rows
 * end or a call fails, SQLMoreResults, SQLFreeHandle of the statement) while
 * a second thread, once the query's call is inside the driver, closes the
 * connection: SQLEndTran(ROLLBACK), SQLDisconnect, SQLFreeHandle(DBC). Round
 * after round, through the driver's own entries and unixODBC (Threading 1 and
 * 0), autocommit on and off, a pg_sleep and a streaming select, each road and
 * setting in a child process of its own: no process dies, and no call of the
 * query thread that went in (answered its row, SQL_SUCCESS or SQL_NO_DATA)
 * returns after SQLDisconnect returned, where that disconnect waited for it.
 * The order is taken from one counter, with nothing held.
 * The driver's named steps reach this program in-process (Talvik_SendStep,
 * no round trip, nothing held): a call that the disconnect waited for says
 * "call_leaves" as its last step in the driver. Its return may still come
 * after the disconnect's where the machine stops the query thread between
 * that step and the return (not the driver's to hold): such a round is
 * counted and reported, not failed. unixODBC frees its own statement records
 * as its SQLDisconnect returns, so the disconnect's last step
 * ("disconnect_done") waits, in that case alone, until the query thread is out
 * of its call: a call still returning through unixODBC would meet its records
 * freed.
 * Usage: dm_node_close DRIVER.so MESSAGES_DIR MODE [ROUNDS], under
 * with_gateway.sh (8 rounds per setting by default). */
#include <sql.h>
#include <sqlext.h>

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DMSetup.h"
#include "DMThreaded.h"
#include "DirectEntries.h"
#include "StepHost.h"
#include "DMBothRoads.h"

/* The one order of events: every step and every call's begin and return
 * takes the next number. */
static long g_order;
static long Next(void) { return __atomic_add_fetch(&g_order, 1, __ATOMIC_SEQ_CST); }

/* A thread's record under the step key: which thread, and what it saw. */
typedef struct {
    int query;               /* the query thread, else the closing one */
    long callBegun;          /* the query thread: its current call's number, 0 outside one */
    long leftAt;             /* the query thread: "call_leaves" of its current call */
    long steps;              /* the query thread: steps sent, for the close's start */
    int waitedForCall;       /* the closing thread: "disconnect_waits_for_call" */
} Record;

static Record g_query, g_close;
static const char* g_driverPath;

/* Each step of a thread with a record, in-process. At the disconnect's last
 * step, with the query thread's call out of the driver but not yet returned
 * (through unixODBC), the disconnect waits for that return. */
__attribute__((visibility("default"))) void Talvik_SendStep(void* in_record, const char* in_name)
{
    Record* record = (Record*)in_record;
    const long at = Next();
    if (record->query) {
        if (strcmp(in_name, "call_leaves") == 0 && __atomic_load_n(&record->callBegun, __ATOMIC_ACQUIRE))
            __atomic_store_n(&record->leftAt, at, __ATOMIC_RELEASE);
        __atomic_add_fetch(&record->steps, 1, __ATOMIC_SEQ_CST);
        return;
    }
    if (strcmp(in_name, "disconnect_waits_for_call") == 0)
        record->waitedForCall = 1;
    if (strcmp(in_name, "disconnect_done") == 0)
        while (__atomic_load_n(&g_query.callBegun, __ATOMIC_ACQUIRE) && __atomic_load_n(&g_query.leftAt, __ATOMIC_ACQUIRE))
            sched_yield();
}

/* The entries the two roads lack in DirectEntries.h. */
typedef struct {
    SQLRETURN (*SetConnectAttr)(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER);
    SQLRETURN (*MoreResults)(SQLHSTMT);
} MoreEntries;

/* One call of the query thread: its numbers and its answer. */
typedef struct {
    const char* name;
    long begun, returned, leftAt;
    SQLRETURN rc;
} CallRecord;

#define MAX_CALLS 4096
typedef struct {
    Entries* api;
    MoreEntries* more;
    SQLHSTMT stmt;
    const char* sql;
    CallRecord calls[MAX_CALLS];
    int count;
    long rows;
    int done;
} Query;

static SQLRETURN Noted(Query* io_query, const char* in_name, SQLRETURN in_rc, long in_begun)
{
    const long returned = Next();
    if (io_query->count < MAX_CALLS) {
        CallRecord* call = &io_query->calls[io_query->count++];
        call->name = in_name;
        call->begun = in_begun;
        call->returned = returned;
        call->leftAt = __atomic_load_n(&g_query.leftAt, __ATOMIC_ACQUIRE);
        call->rc = in_rc;
    }
    __atomic_store_n(&g_query.leftAt, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&g_query.callBegun, 0, __ATOMIC_RELEASE);
    return in_rc;
}

static long Begin(void)
{
    const long begun = Next();
    __atomic_store_n(&g_query.callBegun, begun, __ATOMIC_RELEASE);
    return begun;
}

#define CALL(query, name, expression)                  \
    do {                                               \
        const long begun_ = Begin();                   \
        rc = (expression);                             \
        Noted((query), (name), rc, begun_);            \
    } while (0)

/* node's calls of one query; it stops at the first failure, as node does. */
static void* RunQuery(void* in_query)
{
    Query* query = (Query*)in_query;
    pthread_setspecific(g_stepKey, &g_query);
    SQLRETURN rc;
    CALL(query, "SQLExecDirect", query->api->ExecDirect(query->stmt, (SQLCHAR*)query->sql, SQL_NTS));
    if (SQL_SUCCEEDED(rc)) {
        SQLSMALLINT columns = 0;
        CALL(query, "SQLNumResultCols", query->api->NumResultCols(query->stmt, &columns));
        while (SQL_SUCCEEDED(rc)) {
            CALL(query, "SQLFetch", query->api->Fetch(query->stmt));
            if (!SQL_SUCCEEDED(rc))
                break;
            query->rows++;
            for (SQLUSMALLINT column = 1; column <= columns && SQL_SUCCEEDED(rc); column++) {
                char value[256];
                SQLLEN length = 0;
                CALL(query, "SQLGetData",
                     query->api->GetData(query->stmt, column, SQL_C_CHAR, value, sizeof value, &length));
            }
        }
        if (rc == SQL_NO_DATA)
            CALL(query, "SQLMoreResults", query->more->MoreResults(query->stmt));
    }
    CALL(query, "SQLFreeHandle(STMT)", query->api->FreeHandle(SQL_HANDLE_STMT, query->stmt));
    pthread_setspecific(g_stepKey, NULL);
    __atomic_store_n(&query->done, 1, __ATOMIC_RELEASE);
    return NULL;
}

static const char* const QUERIES[] = {
    "select pg_sleep(0.03)",
    "select g, repeat('x', 100) from generate_series(1, 400) g",
};
#define QUERY_COUNT (sizeof QUERIES / sizeof QUERIES[0])

typedef struct {
    long rounds, closedInside, leftLate, disconnectRefused;
} Tally;

/* One round: the query, and the close once the query's call has sent
 * in_steps steps (or has ended). */
static void RunRound(Entries* in_api, MoreEntries* in_more, SQLHENV in_env, const char* in_conn, int in_autocommit,
                     const char* in_sql, long in_steps, const char* in_label, Tally* io_tally)
{
    SQLHDBC dbc = ConnectRoad(in_api, in_env, in_conn, in_label);
    if (dbc == SQL_NULL_HDBC)
        return;
    SQLRETURN rc;
    if (!in_autocommit)
        in_more->SetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    static Query query;
    memset(&query, 0, sizeof query);
    query.api = in_api;
    query.more = in_more;
    query.sql = in_sql;
    in_api->AllocHandle(SQL_HANDLE_STMT, dbc, &query.stmt);
    memset(&g_query, 0, sizeof g_query);
    memset(&g_close, 0, sizeof g_close);
    g_query.query = 1;
    pthread_t thread;
    pthread_create(&thread, NULL, RunQuery, &query);
    /* Once the query is inside the driver (in_steps of its steps), or done. */
    while (__atomic_load_n(&g_query.steps, __ATOMIC_SEQ_CST) < in_steps && !__atomic_load_n(&query.done, __ATOMIC_ACQUIRE))
        sched_yield();
    pthread_setspecific(g_stepKey, &g_close);
    const long inside = __atomic_load_n(&g_query.callBegun, __ATOMIC_ACQUIRE);
    in_api->EndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    const SQLRETURN disconnected = in_api->Disconnect(dbc);
    const long disconnectReturned = Next();
    pthread_setspecific(g_stepKey, NULL);
    if (disconnected == SQL_SUCCESS) {
        const SQLRETURN freed = in_api->FreeHandle(SQL_HANDLE_DBC, dbc);
        CHECK(freed == SQL_SUCCESS, "%s: the connection's free after the disconnect rc %d", in_label, freed);
    } else {
        /* Refused (a transaction the query's next call began): nothing went,
         * and the query goes on to its end. */
        io_tally->disconnectRefused++;
    }
    pthread_join(thread, NULL);
    if (disconnected != SQL_SUCCESS) {
        in_api->EndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
        rc = in_api->Disconnect(dbc);
        CHECK(rc == SQL_SUCCESS, "%s: the disconnect after the query rc %d %s", in_label, rc,
              StateOf(in_api, SQL_HANDLE_DBC, dbc));
        in_api->FreeHandle(SQL_HANDLE_DBC, dbc);
    }
    io_tally->rounds++;
    if (inside)
        io_tally->closedInside++;
    if (disconnected != SQL_SUCCESS)
        return;
    for (int c = 0; c < query.count; c++) {
        const CallRecord* call = &query.calls[c];
        if (call->returned < disconnectReturned || !g_close.waitedForCall ||
            !(SQL_SUCCEEDED(call->rc) || call->rc == SQL_NO_DATA))
            continue;
        if (call->leftAt && call->leftAt < disconnectReturned) {
            io_tally->leftLate++;
            continue;
        }
        Fail("%s: %s (the query's call %d, rc %d) returned after SQLDisconnect had returned, which waited for "
             "it, and the call had not left the driver before",
             in_label, call->name, c + 1, call->rc);
    }
}

/* A road and autocommit setting, all its rounds, in this (child) process. */
static void RunSetting(const Road* in_road, const BothRoads* in_both, size_t in_mode, int in_autocommit,
                       int in_rounds)
{
    static MoreEntries more;
    if (in_road->driver) {
        *(void**)&more.SetConnectAttr = (void*)SQLSetConnectAttr;
        *(void**)&more.MoreResults = (void*)SQLMoreResults;
    } else {
        void* lib = dlopen(g_driverPath, RTLD_NOW | RTLD_LOCAL);
        *(void**)&more.SetConnectAttr = NeedFunction(lib, "SQLSetConnectAttr");
        *(void**)&more.MoreResults = NeedFunction(lib, "SQLMoreResults");
    }
    char conn[700];
    const SQLHENV env = RoadConnection(in_both, in_road->driver, FETCH_MODES[in_mode].connection, conn, sizeof conn);
    for (size_t q = 0; q < QUERY_COUNT; q++) {
        Tally tally = {0, 0, 0, 0};
        for (int round = 0; round < in_rounds; round++) {
            char label[200];
            snprintf(label, sizeof label, "%s %s autocommit %s, %s, round %d", FETCH_MODES[in_mode].name,
                     in_road->name, in_autocommit ? "on" : "off", QUERIES[q], round);
            g_label = label;
            alarm(120);
            /* The close comes at a different step of the query each round. */
            RunRound(in_road->api, &more, env, conn, in_autocommit, QUERIES[q], 1 + (round * 3) % 17, label, &tally);
            alarm(0);
        }
        printf("%s %s autocommit %s, %s: %ld rounds, %ld closed with a call inside, %ld calls returned after the "
               "disconnect once they had left, %ld disconnects refused\n",
               FETCH_MODES[in_mode].name, in_road->name, in_autocommit ? "on" : "off", QUERIES[q], tally.rounds,
               tally.closedInside, tally.leftLate, tally.disconnectRefused);
    }
}

int main(int argc, char** argv)
{
    BothRoads both;
    const size_t mode = StartBothRoads(argc, argv, &both);
    const int rounds = argc > 4 ? atoi(argv[4]) : 8;
    g_driverPath = argv[1];
    Road ROADS[ROAD_COUNT];
    ListRoads(ROADS);
    int children = 0;
    for (size_t r = 0; r < ROAD_COUNT; r++) {
        for (int autocommit = 1; autocommit >= 0; autocommit--) {
            const pid_t child = fork();
            if (child < 0) {
                printf("FAIL no child\n");
                return 1;
            }
            if (child == 0) {
                static char lines[1 << 14];
                setvbuf(stdout, lines, _IOLBF, sizeof lines);
                RunSetting(&ROADS[r], &both, mode, autocommit, rounds);
                fflush(stdout);
                _exit(g_failures ? 1 : 0);
            }
            int status = 0;
            waitpid(child, &status, 0);
            children++;
            if (WIFSIGNALED(status))
                Fail("%s %s autocommit %s: the process died of signal %d", FETCH_MODES[mode].name, ROADS[r].name,
                     autocommit ? "on" : "off", WTERMSIG(status));
            else if (WEXITSTATUS(status) != 0)
                Fail("%s %s autocommit %s: the process failed", FETCH_MODES[mode].name, ROADS[r].name,
                     autocommit ? "on" : "off");
        }
    }
    CloseBothRoads(&both);
    printf("%s %s: %d settings, %d failures\n", g_failures ? "FAIL" : "ok", FETCH_MODES[mode].name, children,
           g_failures);
    return g_failures ? 1 : 0;
}
