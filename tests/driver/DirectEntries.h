/* The driver's own ODBC entries, loaded with dlopen, for the programs that
 * call the driver without a driver manager (unixODBC's own SQLCancel from
 * another thread is not safe to call). Include after DMSetup.h. */
#ifndef PLENTH_TESTS_DRIVER_DIRECT_ENTRIES_H
#define PLENTH_TESTS_DRIVER_DIRECT_ENTRIES_H

#include <sql.h>
#include <sqlext.h>

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static struct {
    SQLRETURN (*AllocHandle)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*);
    SQLRETURN (*FreeHandle)(SQLSMALLINT, SQLHANDLE);
    SQLRETURN (*SetEnvAttr)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER);
    SQLRETURN (*DriverConnect)(SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                               SQLUSMALLINT);
    SQLRETURN (*Disconnect)(SQLHDBC);
    SQLRETURN (*GetDiagRec)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*, SQLCHAR*, SQLSMALLINT,
                            SQLSMALLINT*);
    SQLRETURN (*ExecDirect)(SQLHSTMT, SQLCHAR*, SQLINTEGER);
    SQLRETURN (*Prepare)(SQLHSTMT, SQLCHAR*, SQLINTEGER);
    SQLRETURN (*Execute)(SQLHSTMT);
    SQLRETURN (*BindParameter)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN, SQLSMALLINT,
                               SQLPOINTER, SQLLEN, SQLLEN*);
    SQLRETURN (*Fetch)(SQLHSTMT);
    SQLRETURN (*GetData)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*);
    SQLRETURN (*FreeStmt)(SQLHSTMT, SQLUSMALLINT);
    SQLRETURN (*Cancel)(SQLHSTMT);
    SQLRETURN (*NumResultCols)(SQLHSTMT, SQLSMALLINT*);
    SQLRETURN (*GetStmtAttr)(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*);
} drv;

static void LoadDriver(const char* in_path)
{
    void* lib = dlopen(in_path, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        printf("FAIL cannot load %s: %s\n", in_path, dlerror());
        exit(1);
    }
#define LOAD(member, name) *(void**)&drv.member = NeedFunction(lib, name)
    LOAD(AllocHandle, "SQLAllocHandle");
    LOAD(FreeHandle, "SQLFreeHandle");
    LOAD(SetEnvAttr, "SQLSetEnvAttr");
    LOAD(DriverConnect, "SQLDriverConnect");
    LOAD(Disconnect, "SQLDisconnect");
    LOAD(GetDiagRec, "SQLGetDiagRec");
    LOAD(ExecDirect, "SQLExecDirect");
    LOAD(Prepare, "SQLPrepare");
    LOAD(Execute, "SQLExecute");
    LOAD(BindParameter, "SQLBindParameter");
    LOAD(Fetch, "SQLFetch");
    LOAD(GetData, "SQLGetData");
    LOAD(FreeStmt, "SQLFreeStmt");
    LOAD(Cancel, "SQLCancel");
    LOAD(NumResultCols, "SQLNumResultCols");
    LOAD(GetStmtAttr, "SQLGetStmtAttr");
#undef LOAD
}

/* The first record's state ("none" without one) and text. */
static const char* FirstState(SQLSMALLINT in_type, SQLHANDLE in_handle, char* out_text, size_t in_size)
{
    static __thread char state[6];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    state[0] = 0;
    out_text[0] = 0;
    if (!SQL_SUCCEEDED(drv.GetDiagRec(in_type, in_handle, 1, (SQLCHAR*)state, &native, (SQLCHAR*)out_text,
                                      (SQLSMALLINT)in_size, &length)))
        strcpy(state, "none");
    return state;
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

static inline void CloseBothRoads(BothRoads* io_roads)
{
    SQLDisconnect(io_roads->control);
    SQLFreeHandle(SQL_HANDLE_DBC, io_roads->control);
    SQLFreeHandle(SQL_HANDLE_ENV, io_roads->managerEnv);
    drv.FreeHandle(SQL_HANDLE_ENV, io_roads->driverEnv);
}

#endif
