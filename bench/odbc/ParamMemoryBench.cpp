// The memory one large parameter value costs while it is sent, on this driver
// and on Debian's psqlODBC (psqlodbca), both through the same start-up
// gateway to one PostgreSQL 15: a 64 MiB bytea (SQL_C_BINARY as SQL_VARBINARY,
// which psqlODBC sends as bytea) and a 64 MiB text (SQL_C_CHAR as SQL_LONGVARCHAR),
// each sent with "select length(?::bytea)" or "select length(?::text)"
// (executed directly) and through a prepared INSERT.
//
// A case reads its resident size just before SQLExecute, after the value is
// in the application's buffer and the statement is prepared, and its peak
// resident size after the row is read. Each case must run in a process of its
// own (bench/odbc/param_memory.sh does), since the peak is the process's:
// cost_MiB is the peak less the resident size before, value_MiB the value's
// size and cost_per_value their ratio. The connection strings come from
// PLENTH_BENCH_OURS and PLENTH_BENCH_THEIRS_PLAIN.
#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "OdbcMeasures.h"

namespace {

using odbc_bench::CurrentRssMiB;
using odbc_bench::Diagnostic;
using odbc_bench::PeakRssMiB;

constexpr size_t kValueBytes = 64u << 20;

// Sends one value, bytea or text, by a road (0 a query run directly, 1 a
// prepared INSERT, 2 a query through a declare/fetch cursor, where the value
// is written into the statement's text) on the driver the first argument
// names.
void LargeParameter(benchmark::State& io_state)
{
    const bool theirs = io_state.range(0) != 0;
    const bool text = io_state.range(1) != 0;
    const bool prepared = io_state.range(2) == 1;
    const bool declareFetch = io_state.range(2) == 2;
    const char* variable = theirs ? "PLENTH_BENCH_THEIRS_PLAIN" : "PLENTH_BENCH_OURS";
    const std::string base = std::string(std::getenv(variable) ? std::getenv(variable) : "") +
                             (declareFetch ? ";UseDeclareFetch=1" : "");
    if (!std::getenv(variable)) {
        io_state.SkipWithError("the connection strings are not set (run bench/odbc/param_memory.sh)");
        return;
    }
    // Every byte value, the quote and backslash among them, so that an
    // escaped form would be large; text is printable ASCII.
    std::vector<char> value(kValueBytes);
    for (size_t i = 0; i < value.size(); ++i)
        value[i] = text ? static_cast<char>('a' + i % 26) : static_cast<char>(i * 131 % 256);
    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    std::string failure = odbc_bench::Connect(base, env, dbc);
    if (failure.empty()) {
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        if (prepared)
            SQLExecDirect(stmt,
                          (SQLCHAR*)(text ? "create temp table big_value (v text)"
                                          : "create temp table big_value (v bytea)"),
                          SQL_NTS);
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    // The cast lets psqlODBC, which types the parameter by the statement,
    // send bytea as such.
    const char* sql = prepared ? "insert into big_value values (?)"
                      : text   ? "select length(?::text)"
                               : "select length(?::bytea)";
    SQLLEN length = static_cast<SQLLEN>(value.size());
    if (failure.empty() && !SQL_SUCCEEDED(SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS)))
        failure = "prepare: " + Diagnostic(SQL_HANDLE_STMT, stmt);
    if (failure.empty() &&
        !SQL_SUCCEEDED(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, text ? SQL_C_CHAR : SQL_C_BINARY,
                                        text ? SQL_LONGVARCHAR : SQL_VARBINARY, value.size(), 0,
                                        value.data(), length, &length)))
        failure = "bind: " + Diagnostic(SQL_HANDLE_STMT, stmt);
    double before = 0;
    long long measured = 0;
    for (auto _ : io_state) {
        if (!failure.empty())
            break;
        before = CurrentRssMiB();
        if (!SQL_SUCCEEDED(SQLExecute(stmt))) {
            failure = "execute: " + Diagnostic(SQL_HANDLE_STMT, stmt);
            break;
        }
        if (!prepared) {
            SQLINTEGER count = 0;
            if (!SQL_SUCCEEDED(SQLFetch(stmt)) ||
                !SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_SLONG, &count, 0, nullptr)))
                failure = "fetch: " + Diagnostic(SQL_HANDLE_STMT, stmt);
            measured = count;
        } else {
            SQLLEN rows = 0;
            SQLRowCount(stmt, &rows);
            measured = static_cast<long long>(rows);
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    const double peak = PeakRssMiB();
    if (stmt)
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    const long long expected = prepared ? 1 : static_cast<long long>(value.size());
    if (failure.empty() && measured != expected)
        failure = "the server saw " + std::to_string(measured) + ", not " + std::to_string(expected);
    if (!failure.empty()) {
        io_state.SkipWithError(failure.c_str());
        return;
    }
    const double valueMiB = static_cast<double>(value.size()) / (1024.0 * 1024.0);
    io_state.counters["peak_MiB"] = peak;
    io_state.counters["cost_MiB"] = peak - before;
    io_state.counters["value_MiB"] = valueMiB;
    io_state.counters["cost_per_value"] = (peak - before) / valueMiB;
}

BENCHMARK(LargeParameter)
    ->ArgNames({"psqlodbc", "text", "road"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1, 2}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
