// What the ODBC benchmarks read of their own process and of a handle (the
// peak and the current resident size, a handle's first diagnostic), and
// their connection.
#pragma once

#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace odbc_bench {

inline double PeakRssMiB()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

inline double CurrentRssMiB()
{
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    std::fclose(f);
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

// "STATE message" of the handle's first record.
inline std::string Diagnostic(SQLSMALLINT in_type, SQLHANDLE in_handle)
{
    SQLCHAR state[6] = {0}, message[512] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(in_type, in_handle, 1, state, &native, message,
                                     sizeof message, &length)))
        return "no diagnostic";
    return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(message);
}

// Allocates an ODBC 3 environment and a connection and connects it with
// in_conn: empty, or what failed.
inline std::string Connect(const std::string& in_conn, SQLHENV& out_env, SQLHDBC& out_dbc)
{
    out_env = SQL_NULL_HENV;
    out_dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &out_env);
    SQLSetEnvAttr(out_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, out_env, &out_dbc);
    if (!SQL_SUCCEEDED(SQLDriverConnect(out_dbc, nullptr, (SQLCHAR*)in_conn.c_str(), SQL_NTS, nullptr, 0,
                                        nullptr, SQL_DRIVER_NOPROMPT)))
        return "connect: " + Diagnostic(SQL_HANDLE_DBC, out_dbc);
    return std::string();
}

}  // namespace odbc_bench
