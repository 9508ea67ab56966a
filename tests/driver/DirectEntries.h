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

/* Keeps one table of function pointers into a driver library, so that a test calls the driver's
   exports as drv.Fetch and the like, with nothing in between. LoadDriver must run before the first
   use, since the table starts out all null; FirstState reads diagnostics through the same table.
   Being static, the table belongs to the source file that includes it, and another file would have
   to load its own. */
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
    SQLRETURN (*EndTran)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT);
} drv;

/* RTLD_LOCAL keeps the driver's SQL names out of the global scope, where they could answer for the
   same names elsewhere in the program. The library is never closed, so the pointers hold until the
   process ends. */
static void LoadDriver(const char* in_path)
{
    void* lib = dlopen(in_path, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        printf("FAIL cannot load %s: %s\n", in_path, dlerror());
        exit(1);
    }
/* ISO C has no conversion from an object pointer to a function pointer, so the address is stored
   through a void** view of the member. */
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
    LOAD(EndTran, "SQLEndTran");
#undef LOAD
}

/* The first record's state ("none" without one) and text. */
static const char* FirstState(SQLSMALLINT in_type, SQLHANDLE in_handle, char* out_text, size_t in_size)
{
    /* Five characters and the terminator, one copy per thread; the next call on the same thread
       overwrites what the last one returned. */
    static __thread char state[6];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    state[0] = 0;
    /* Written before the call, so in_size must be at least 1. */
    out_text[0] = 0;
    if (!SQL_SUCCEEDED(drv.GetDiagRec(in_type, in_handle, 1, (SQLCHAR*)state, &native, (SQLCHAR*)out_text,
                                      (SQLSMALLINT)in_size, &length)))
        strcpy(state, "none");
    return state;
}

#endif
