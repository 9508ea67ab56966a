/* What the programs share that call both unixODBC and the driver's own
 * entries (a "road" each, the same table of calls): the manager's entries,
 * the roads, the two environments and a control connection through
 * unixODBC, and the checks and the stall alarm of their rounds. Include
 * after DMSetup.h, DMThreaded.h, DirectEntries.h and StepHost.h. */
#ifndef PLENTH_TESTS_DRIVER_DM_BOTH_ROADS_H
#define PLENTH_TESTS_DRIVER_DM_BOTH_ROADS_H

#include <sql.h>
#include <sqlext.h>

#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The entries a road calls: the driver's own (drv) or unixODBC's. */
typedef __typeof__(drv) Entries;
static Entries g_manager;

static inline void LoadManagerEntries(void)
{
    *(void**)&g_manager.AllocHandle = (void*)SQLAllocHandle;
    *(void**)&g_manager.FreeHandle = (void*)SQLFreeHandle;
    *(void**)&g_manager.SetEnvAttr = (void*)SQLSetEnvAttr;
    *(void**)&g_manager.DriverConnect = (void*)SQLDriverConnect;
    *(void**)&g_manager.Disconnect = (void*)SQLDisconnect;
    *(void**)&g_manager.GetDiagRec = (void*)SQLGetDiagRec;
    *(void**)&g_manager.ExecDirect = (void*)SQLExecDirect;
    *(void**)&g_manager.Fetch = (void*)SQLFetch;
    *(void**)&g_manager.GetData = (void*)SQLGetData;
    *(void**)&g_manager.FreeStmt = (void*)SQLFreeStmt;
    *(void**)&g_manager.NumResultCols = (void*)SQLNumResultCols;
    *(void**)&g_manager.GetStmtAttr = (void*)SQLGetStmtAttr;
    *(void**)&g_manager.EndTran = (void*)SQLEndTran;
}

typedef struct {
    const char* name;
    Entries* api;
    const char* driver; /* unixODBC's driver entry, or null for the driver's own entries */
} Road;

/* The driver's own entries, and unixODBC with Threading 1 and 0. */
#define ROAD_COUNT 3
static inline void ListRoads(Road out_roads[ROAD_COUNT])
{
    const Road roads[ROAD_COUNT] = {
        {"driver entries", &drv, NULL},
        {"unixODBC Threading 1", &g_manager, "Orvane Plenth"},
        {"unixODBC Threading 0", &g_manager, "Orvane Plenth unlocked"},
    };
    memcpy(out_roads, roads, sizeof roads);
}

/* The first record's state ("none" without one), per thread. */
static inline const char* StateOf(Entries* in_api, SQLSMALLINT in_type, SQLHANDLE in_handle)
{
    static __thread char state[6];
    SQLCHAR text[256];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(in_api->GetDiagRec(in_type, in_handle, 1, (SQLCHAR*)state, &native, text, sizeof text,
                                          &length)))
        strcpy(state, "none");
    return state;
}

/* The statement calls made beside a disconnect, by either road. */
typedef enum {
    STMT_FETCH,
    STMT_NUM_RESULT_COLS,
    STMT_GET_STMT_ATTR,
    STMT_GET_DATA,
    STMT_EXEC_DIRECT,
    STMT_CLOSE,
    STMT_CALLS
} StatementCall;

static inline const char* StatementCallName(StatementCall in_call)
{
    static const char* const names[] = {"SQLFetch",   "SQLNumResultCols", "SQLGetStmtAttr",
                                        "SQLGetData", "SQLExecDirect",    "SQLFreeStmt"};
    return names[in_call];
}

/* The call on the statement: SQLGetData of column 1 as a number, the row
 * array size, SQLExecDirect of a query of 20 rows, SQLFreeStmt with
 * SQL_CLOSE. */
static inline SQLRETURN CallStatement(Entries* in_api, SQLHSTMT in_stmt, StatementCall in_call)
{
    SQLSMALLINT columns = 0;
    SQLULEN size = 0;
    SQLINTEGER value = 0;
    SQLLEN length = 0;
    switch (in_call) {
    case STMT_FETCH:
        return in_api->Fetch(in_stmt);
    case STMT_NUM_RESULT_COLS:
        return in_api->NumResultCols(in_stmt, &columns);
    case STMT_GET_STMT_ATTR:
        return in_api->GetStmtAttr(in_stmt, SQL_ATTR_ROW_ARRAY_SIZE, &size, 0, NULL);
    case STMT_GET_DATA:
        return in_api->GetData(in_stmt, 1, SQL_C_SLONG, &value, 0, &length);
    case STMT_EXEC_DIRECT:
        return in_api->ExecDirect(in_stmt, (SQLCHAR*)"select g from generate_series(1, 20) g", SQL_NTS);
    default:
        return in_api->FreeStmt(in_stmt, SQL_CLOSE);
    }
}

/* The round that an alarm names as stalled. */
static const char* g_label = "";

static inline void OnStall(int in_signal)
{
    (void)in_signal;
    char line[200];
    const int length = snprintf(line, sizeof line, "FAIL %s: a call did not end\n", g_label);
    if (write(1, line, (size_t)length) < 0) {
    }
    _exit(1);
}

/* The two environments of a program that calls both unixODBC and the
 * driver's own entries (ODBC 3 each), the connection string's common part on
 * the gateway's in_port, and a connection through unixODBC for the checks;
 * a FAIL line and exit without one. */
typedef struct {
    SQLHENV managerEnv, driverEnv;
    SQLHDBC control;
    char base[512];
} BothRoads;

static inline void OpenBothRoads(BothRoads* out_roads, const char* in_port)
{
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &out_roads->managerEnv);
    SQLSetEnvAttr(out_roads->managerEnv, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    drv.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &out_roads->driverEnv);
    drv.SetEnvAttr(out_roads->driverEnv, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    snprintf(out_roads->base, sizeof out_roads->base,
             "Server=127.0.0.1;Port=%s;Database=postgres;SSLmode=disable;UID=scram_user;PWD=scram_user_pw", in_port);
    char controlConn[640];
    snprintf(controlConn, sizeof controlConn, "DRIVER={Orvane Plenth};%s", out_roads->base);
    out_roads->control = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, out_roads->managerEnv, &out_roads->control);
    if (!SQL_SUCCEEDED(SQLDriverConnect(out_roads->control, NULL, (SQLCHAR*)controlConn, SQL_NTS, NULL, 0, NULL,
                                        SQL_DRIVER_NOPROMPT))) {
        printf("FAIL no control connection\n");
        exit(1);
    }
}

/* A road's connection string (in_driver: unixODBC's driver entry, or null
 * for the driver's own entries, through the data source) with in_extra
 * added, and the environment it connects in. */
static inline SQLHENV RoadConnection(const BothRoads* in_roads, const char* in_driver, const char* in_extra,
                                     char* out_conn, size_t in_size)
{
    if (in_driver)
        snprintf(out_conn, in_size, "DRIVER={%s};%s%s", in_driver, in_roads->base, in_extra);
    else
        snprintf(out_conn, in_size, "DSN=plenth;%s%s", in_roads->base, in_extra);
    return in_driver ? in_roads->managerEnv : in_roads->driverEnv;
}

/* A new connection of the road's entries in in_env, or SQL_NULL_HDBC after
 * a FAIL line naming in_label. */
static inline SQLHDBC ConnectRoad(Entries* in_api, SQLHENV in_env, const char* in_conn, const char* in_label)
{
    SQLHDBC dbc = SQL_NULL_HDBC;
    in_api->AllocHandle(SQL_HANDLE_DBC, in_env, &dbc);
    const SQLRETURN rc =
        in_api->DriverConnect(dbc, NULL, (SQLCHAR*)in_conn, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    if (SQL_SUCCEEDED(rc))
        return dbc;
    Fail("%s: connect rc %d %s", in_label, rc, StateOf(in_api, SQL_HANDLE_DBC, dbc));
    return SQL_NULL_HDBC;
}

/* The start of a program run as "PROGRAM DRIVER.so MESSAGES_DIR MODE ...":
 * its fetch mode, the data sources (with the unlocked driver entry), the
 * stall alarm, the step key (StepHost.h), both roads' entries and the
 * environments; a FAIL line and exit on failure. */
static inline size_t StartBothRoads(int argc, char** argv, BothRoads* out_roads)
{
    const size_t mode = FetchModeOf(argc, argv);
    const char* port = WriteDataSources(argv[1], argv[2], "", "");
    AddUnlockedEntry(argv[1]);
    signal(SIGALRM, OnStall);
    if (pthread_key_create(&g_stepKey, NULL) != 0) {
        printf("FAIL no step key\n");
        exit(1);
    }
    LoadDriver(argv[1]);
    LoadManagerEntries();
    OpenBothRoads(out_roads, port);
    return mode;
}

static inline void CloseBothRoads(BothRoads* io_roads)
{
    SQLDisconnect(io_roads->control);
    SQLFreeHandle(SQL_HANDLE_DBC, io_roads->control);
    SQLFreeHandle(SQL_HANDLE_ENV, io_roads->managerEnv);
    drv.FreeHandle(SQL_HANDLE_ENV, io_roads->driverEnv);
}

#endif
