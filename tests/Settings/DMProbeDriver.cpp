// A stand-in ODBC driver for the driver-manager detection tests: the first
// environment allocation detects the manager that loaded it and writes the
// result to the file named by PLENTH_DM_PROBE_OUT, then refuses to go on.
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>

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
        std::fprintf(f, "%s\n%d\n%s\n", dm.GetDMName().c_str(), static_cast<int>(dm.GetDMEncoding()),
                     dm.GetDMODBCInstLibs().empty() ? "" : dm.GetDMODBCInstLibs()[0].c_str());
        std::fclose(f);
    }
}

}  // namespace

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

PROBE_EXPORT SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT in_type, SQLHANDLE, SQLHANDLE* out_handle)
{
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
    return SQL_ERROR;
}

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
    return SQL_NO_DATA;
}
PROBE_EXPORT SQLRETURN SQL_API SQLError(SQLHENV, SQLHDBC, SQLHSTMT, SQLCHAR*, SQLINTEGER*, SQLCHAR*,
                                        SQLSMALLINT, SQLSMALLINT*)
{
    return SQL_NO_DATA;
}
