// A stand-in ODBC driver for the driver-manager detection tests: the first
// environment allocation detects the manager that loaded it and writes the
// result to the file named by PLENTH_DM_PROBE_OUT, then refuses to go on.
// With PLENTH_DM_PROBE_DIAG set it lets the manager connect instead, fails
// every SQLExecDirect, and each diagnostic call appends its name and whether
// the diagnostic-message workaround applies to that file.
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DMCharacteristics.h"

using Talvik::Support::DMCharacteristics;

namespace {

void Probe()
{
    const char* out = std::getenv("PLENTH_DM_PROBE_OUT");
    if (!out)
        return;
    DMCharacteristics dm;
    if (FILE* f = std::fopen(out, "w")) {
        std::fprintf(f, "%s\n%d\n%s\n%s\n", dm.GetDMName().c_str(),
                     static_cast<int>(dm.GetDMEncoding()),
                     dm.GetDMODBCInstLibs().empty() ? "" : dm.GetDMODBCInstLibs()[0].c_str(),
                     dm.GetDMVersion().c_str());
        std::fclose(f);
    }
}

const char* DiagLog() { return std::getenv("PLENTH_DM_PROBE_DIAG"); }

// Handles the manager only passes back; their addresses are all they need.
char s_handles[3];

void LogDiagCall(const char* in_function)
{
    static DMCharacteristics s_dm;
    if (FILE* f = std::fopen(DiagLog(), "a")) {
        std::fprintf(f, "%s %d\n", in_function, s_dm.NeedsDiagMessageTruncWorkaround() ? 1 : 0);
        std::fclose(f);
    }
}

SQLRETURN AllocateInDiagMode(SQLSMALLINT in_type, SQLHANDLE* out_handle)
{
    if (in_type < SQL_HANDLE_ENV || in_type > SQL_HANDLE_STMT || !out_handle)
        return SQL_ERROR;
    *out_handle = &s_handles[in_type - SQL_HANDLE_ENV];
    return SQL_SUCCESS;
}

}  // namespace

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

PROBE_EXPORT SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT in_type, SQLHANDLE, SQLHANDLE* out_handle)
{
    if (DiagLog())
        return AllocateInDiagMode(in_type, out_handle);
    if (in_type == SQL_HANDLE_ENV)
        Probe();
    if (out_handle)
        *out_handle = nullptr;
    return SQL_ERROR;
}

PROBE_EXPORT SQLRETURN SQL_API SQLAllocEnv(SQLHENV* out_env)
{
    Probe();
    if (out_env)
        *out_env = nullptr;
    return SQL_ERROR;
}

PROBE_EXPORT SQLRETURN SQL_API SQLAllocConnect(SQLHENV, SQLHDBC* out_dbc)
{
    if (out_dbc)
        *out_dbc = nullptr;
    return SQL_ERROR;
}

PROBE_EXPORT SQLRETURN SQL_API SQLConnect(SQLHDBC, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                          SQLCHAR*, SQLSMALLINT)
{
    return DiagLog() ? SQL_SUCCESS : SQL_ERROR;
}

// "info" succeeds with information, anything else fails.
PROBE_EXPORT SQLRETURN SQL_API SQLExecDirect(SQLHSTMT, SQLCHAR* in_text, SQLINTEGER)
{
    return in_text && std::strcmp(reinterpret_cast<const char*>(in_text), "info") == 0
               ? SQL_SUCCESS_WITH_INFO
               : SQL_ERROR;
}
PROBE_EXPORT SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT, SQLUSMALLINT) { return SQL_SUCCESS; }

PROBE_EXPORT SQLRETURN SQL_API SQLDriverConnect(SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                                SQLSMALLINT, SQLSMALLINT*, SQLUSMALLINT)
{
    return SQL_ERROR;
}

PROBE_EXPORT SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT, SQLHANDLE) { return SQL_SUCCESS; }
PROBE_EXPORT SQLRETURN SQL_API SQLFreeEnv(SQLHENV) { return SQL_SUCCESS; }
PROBE_EXPORT SQLRETURN SQL_API SQLFreeConnect(SQLHDBC) { return SQL_SUCCESS; }
PROBE_EXPORT SQLRETURN SQL_API SQLDisconnect(SQLHDBC) { return SQL_SUCCESS; }
PROBE_EXPORT SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER)
{
    return SQL_SUCCESS;
}
PROBE_EXPORT SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*,
                                             SQLINTEGER*, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*)
{
    if (DiagLog())
        LogDiagCall("SQLGetDiagRec");
    return SQL_NO_DATA;
}
PROBE_EXPORT SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLSMALLINT,
                                               SQLPOINTER, SQLSMALLINT, SQLSMALLINT*)
{
    if (DiagLog())
        LogDiagCall("SQLGetDiagField");
    return SQL_NO_DATA;
}
PROBE_EXPORT SQLRETURN SQL_API SQLError(SQLHENV, SQLHDBC, SQLHSTMT, SQLCHAR*, SQLINTEGER*, SQLCHAR*,
                                        SQLSMALLINT, SQLSMALLINT*)
{
    if (DiagLog())
        LogDiagCall("SQLError");
    return SQL_NO_DATA;
}
