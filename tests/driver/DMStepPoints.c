/* The named lock points the ODBC layer hands to a hosting harness, call by
 * call, through unixODBC against PostgreSQL behind the gateway, in one fetch
 * mode. The program hosts the driver's step hook: a harness thread reads each
 * point's name from the calling thread's stepping connection, records it and
 * answers at once. After each call the points of the connection lock and of
 * the cancelable mark it recorded must be exactly the call's row of the
 * table below: the lock's pair in order ("GetConnectionLock_" right after the
 * lock is taken, "FreeConnectionLock_" as the last step before it is
 * released), and an execution's "SetCancelable_" once, when the statement has
 * marked itself cancelable.
 * Points outside that table (the session's and the cursor's own) are the
 * layer's business and are not checked here. A thread without a connection
 * under the key passes every point: a call made then records nothing.
 * Usage: dm_step_points DRIVER.so MESSAGES_DIR MODE, under with_gateway.sh. */
#include <sql.h>
#include <sqlext.h>

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "DMSetup.h"
#include "DMThreaded.h"
#include "StepHost.h"

/* Every named point of the connection lock and the cancelable mark. */
static const char* const TABLE_POINTS[] = {
    "GetConnectionLock_SQLAllocHandle",
    "FreeConnectionLock_SQLAllocHandle",
    "GetConnectionLock_SQLExecDirect",
    "FreeConnectionLock_SQLExecDirect",
    "GetConnectionLock_SQLExecute",
    "FreeConnectionLock_SQLExecute",
    "GetConnectionLock_SQLFreeHandle",
    "FreeConnectionLock_SQLFreeHandle",
    "GetConnectionLock_ExecuteCatalogFunction",
    "FreeConnectionLock_ExecuteCatalogFunction",
    "GetConnectionLock_SQLPrepare",
    "FreeConnectionLock_SQLPrepare",
    "GetConnectionLock_SQLMoreResults",
    "FreeConnectionLock_SQLMoreResults",
    "GetConnectionLock_SQLCloseCursor",
    "FreeConnectionLock_SQLCloseCursor",
    "GetConnectionLock_SQLFreeStmt",
    "FreeConnectionLock_SQLFreeStmt",
    "SetCancelable_SQLExecute",
    "SetCancelable_SQLExecDirect",
};
#define TABLE_POINT_COUNT (sizeof TABLE_POINTS / sizeof TABLE_POINTS[0])

/* The table's points the harness met since the last Take, joined by blanks:
 * the connection lock's, and the cancelable mark's. */
static char g_seen[4096];
static char g_cancelable[512];
static int g_harnessSock = -1;

static int IsTablePoint(const char* in_name)
{
    for (size_t i = 0; i < TABLE_POINT_COUNT; i++)
        if (strcmp(in_name, TABLE_POINTS[i]) == 0)
            return 1;
    return 0;
}

static void* Harness(void* in_unused)
{
    (void)in_unused;
    char name[256];
    while (ReadStep(g_harnessSock, name, sizeof name)) {
        pthread_mutex_lock(&g_lock);
        if (IsTablePoint(name)) {
            const int cancelable = strncmp(name, "SetCancelable_", 14) == 0;
            char* list = cancelable ? g_cancelable : g_seen;
            const size_t size = cancelable ? sizeof g_cancelable : sizeof g_seen;
            const size_t used = strlen(list);
            snprintf(list + used, size - used, "%s%s", used ? " " : "", name);
        }
        pthread_mutex_unlock(&g_lock);
        Answer(g_harnessSock);
    }
    return NULL;
}

/* What the harness recorded since the last call, and a fresh start. A step
 * is recorded before it is answered, so a returned call's are all there. */
static void Take(char* out_seen, size_t in_size, char* out_cancelable, size_t in_cancelableSize)
{
    pthread_mutex_lock(&g_lock);
    snprintf(out_seen, in_size, "%s", g_seen);
    snprintf(out_cancelable, in_cancelableSize, "%s", g_cancelable);
    g_seen[0] = 0;
    g_cancelable[0] = 0;
    pthread_mutex_unlock(&g_lock);
}

static SQLHDBC g_dbc;
static SQLHSTMT g_stmt;
static SQLHDESC g_desc;

static SQLRETURN AllocStatement(void) { return SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &g_stmt); }
static SQLRETURN AllocDescriptor(void) { return SQLAllocHandle(SQL_HANDLE_DESC, g_dbc, &g_desc); }
static SQLRETURN Prepare(void) { return SQLPrepare(g_stmt, (SQLCHAR*)"select 1 union all select 2", SQL_NTS); }
static SQLRETURN Execute(void) { return SQLExecute(g_stmt); }
static SQLRETURN MoreResults(void)
{
    const SQLRETURN rc = SQLMoreResults(g_stmt);
    return rc == SQL_NO_DATA ? SQL_SUCCESS : rc;
}
static SQLRETURN ExecDirect(void) { return SQLExecDirect(g_stmt, (SQLCHAR*)"select 3 union all select 4", SQL_NTS); }
static SQLRETURN CloseCursor(void) { return SQLCloseCursor(g_stmt); }
static SQLRETURN TypeInfo(void) { return SQLGetTypeInfo(g_stmt, SQL_ALL_TYPES); }
static SQLRETURN FreeStmtClose(void) { return SQLFreeStmt(g_stmt, SQL_CLOSE); }
static SQLRETURN FreeDescriptor(void) { return SQLFreeHandle(SQL_HANDLE_DESC, g_desc); }
static SQLRETURN FreeStatement(void) { return SQLFreeHandle(SQL_HANDLE_STMT, g_stmt); }

typedef struct {
    const char* call;
    SQLRETURN (*run)(void);
    SQLSMALLINT handleType; /* whose records explain a failure */
    const char* points;
    const char* cancelable;
} Case;

static const Case CASES[] = {
    {"SQLAllocHandle(STMT)", AllocStatement, SQL_HANDLE_DBC,
     "GetConnectionLock_SQLAllocHandle FreeConnectionLock_SQLAllocHandle", ""},
    {"SQLAllocHandle(DESC)", AllocDescriptor, SQL_HANDLE_DBC,
     "GetConnectionLock_SQLAllocHandle FreeConnectionLock_SQLAllocHandle", ""},
    {"SQLPrepare", Prepare, SQL_HANDLE_STMT, "GetConnectionLock_SQLPrepare FreeConnectionLock_SQLPrepare", ""},
    {"SQLExecute", Execute, SQL_HANDLE_STMT,
     "GetConnectionLock_SQLExecute FreeConnectionLock_SQLExecute", "SetCancelable_SQLExecute"},
    {"SQLMoreResults", MoreResults, SQL_HANDLE_STMT,
     "GetConnectionLock_SQLMoreResults FreeConnectionLock_SQLMoreResults", ""},
    {"SQLExecDirect", ExecDirect, SQL_HANDLE_STMT,
     "GetConnectionLock_SQLExecDirect FreeConnectionLock_SQLExecDirect", "SetCancelable_SQLExecDirect"},
    {"SQLCloseCursor", CloseCursor, SQL_HANDLE_STMT,
     "GetConnectionLock_SQLCloseCursor FreeConnectionLock_SQLCloseCursor", ""},
    {"SQLGetTypeInfo", TypeInfo, SQL_HANDLE_STMT,
     "GetConnectionLock_ExecuteCatalogFunction FreeConnectionLock_ExecuteCatalogFunction", ""},
    {"SQLFreeStmt(SQL_CLOSE)", FreeStmtClose, SQL_HANDLE_STMT,
     "GetConnectionLock_SQLFreeStmt FreeConnectionLock_SQLFreeStmt", ""},
    {"SQLFreeHandle(DESC)", FreeDescriptor, SQL_HANDLE_DBC,
     "GetConnectionLock_SQLFreeHandle FreeConnectionLock_SQLFreeHandle", ""},
    {"SQLFreeHandle(STMT)", FreeStatement, SQL_HANDLE_DBC,
     "GetConnectionLock_SQLFreeHandle FreeConnectionLock_SQLFreeHandle", ""},
};
#define CASE_COUNT (sizeof CASES / sizeof CASES[0])

static void RunCase(const Case* in_case, const char* in_mode, StepClient* in_client)
{
    pthread_setspecific(g_stepKey, in_client);
    const SQLRETURN rc = in_case->run();
    pthread_setspecific(g_stepKey, NULL);
    char seen[4096], cancelable[512];
    Take(seen, sizeof seen, cancelable, sizeof cancelable);
    if (!SQL_SUCCEEDED(rc)) {
        Diag diag;
        ReadRecords(in_case->handleType, in_case->handleType == SQL_HANDLE_STMT ? g_stmt : g_dbc, &diag);
        Fail("%s %s: rc %d %s %s", in_mode, in_case->call, rc, diag.states, diag.text);
    }
    if (strcmp(seen, in_case->points) != 0)
        Fail("%s %s: points \"%s\", expected \"%s\"", in_mode, in_case->call, seen, in_case->points);
    if (strcmp(cancelable, in_case->cancelable) != 0)
        Fail("%s %s: cancelable points \"%s\", expected \"%s\"", in_mode, in_case->call, cancelable,
             in_case->cancelable);
}

int main(int argc, char** argv)
{
    const size_t mode = FetchModeOf(argc, argv);
    const char* port = WriteDataSources(argv[1], argv[2], "", "");
    int pair[2];
    if (pthread_key_create(&g_stepKey, NULL) != 0 || socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
        printf("FAIL no step hook\n");
        return 1;
    }
    g_harnessSock = pair[1];
    StepClient client = {pair[0], "@app:"};
    pthread_t harness;
    if (pthread_create(&harness, NULL, Harness, NULL) != 0) {
        printf("FAIL no harness thread\n");
        return 1;
    }

    SQLHENV env = SQL_NULL_HENV;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    char conn[512];
    snprintf(conn, sizeof conn,
             "DRIVER={Orvane Plenth};Server=127.0.0.1;Port=%s;Database=postgres;SSLmode=disable;"
             "UID=scram_user;PWD=scram_user_pw%s",
             port, FETCH_MODES[mode].connection);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &g_dbc);
    SQLRETURN rc = SQLDriverConnect(g_dbc, NULL, (SQLCHAR*)conn, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        Diag diag;
        ReadRecords(SQL_HANDLE_DBC, g_dbc, &diag);
        printf("FAIL connect: %s %s\n", diag.states, diag.text);
        return 1;
    }
    for (size_t i = 0; i < CASE_COUNT; i++)
        RunCase(&CASES[i], FETCH_MODES[mode].name, &client);

    /* Without a connection under the key every point is passed: the same
     * calls record nothing. */
    SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &g_stmt);
    rc = ExecDirect();
    if (SQL_SUCCEEDED(rc))
        rc = CloseCursor();
    if (SQL_SUCCEEDED(rc))
        rc = FreeStatement();
    char seen[4096], cancelable[512];
    Take(seen, sizeof seen, cancelable, sizeof cancelable);
    if (!SQL_SUCCEEDED(rc) || seen[0] != 0 || cancelable[0] != 0)
        Fail("%s without a connection under the key: rc %d, points \"%s %s\"", FETCH_MODES[mode].name, rc,
             seen, cancelable);

    SQLDisconnect(g_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, g_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    close(pair[0]);
    pthread_join(harness, NULL);
    printf("%s '%s': %d failures\n", g_failures ? "FAIL" : "ok", FETCH_MODES[mode].name, g_failures);
    return g_failures ? 1 : 0;
}
