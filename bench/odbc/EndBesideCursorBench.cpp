// The memory and time of a commit that another thread makes while a cursor
// still has most of its rows left, in each fetch mode, through unixODBC on
// this driver behind the start-up gateway to one PostgreSQL 15.
//
// The holder executes a query of PLENTH_BENCH_END_ROWS rows (default
// 1,000,000: an int, its md5 and 100 bytes of text) with autocommit off and
// fetches the first row; a second thread then commits. In the default fetch
// mode the whole result is on the client once executed; in single-row mode
// the commit cannot go out while rows stream, so it first reads the holder's
// remaining rows off the wire and keeps them for it; under declare/fetch the
// rows stay in the server's cursor. Once the commit has returned, the holder
// reads every row on and checks each value.
//
// Each case must run in a process of its own (bench/odbc/end_beside_cursor.sh
// does), since the peak resident size is the process's: peak_MiB is it,
// before_MiB the resident size just before the query, execute_ms its
// SQLExecDirect (in the default mode, the whole result's transfer),
// commit_ms the other thread's SQLEndTran and fetch_ms the holder's reading
// of the rest. The connection string comes from PLENTH_BENCH_OURS.
#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "OdbcMeasures.h"

namespace {

using odbc_bench::CurrentRssMiB;
using odbc_bench::Diagnostic;
using odbc_bench::PeakRssMiB;

double MillisecondsSince(std::chrono::steady_clock::time_point in_start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - in_start)
        .count();
}

const char* const MODES[] = {"", ";SingleRowMode=1", ";UseDeclareFetch=1;Fetch=1000"};

// Row k of the query, checked as the holder reads it: k, then a 32-digit md5,
// then 100 characters that begin with k.
bool RowIsRight(long in_k, SQLINTEGER in_value, const char* in_md5, SQLLEN in_md5Length,
                const char* in_text, SQLLEN in_textLength)
{
    char prefix[32];
    const int n = std::snprintf(prefix, sizeof prefix, "%ld", in_k);
    return in_value == in_k && in_md5Length == 32 && std::strspn(in_md5, "0123456789abcdef") == 32 &&
           in_textLength == 100 && std::strncmp(in_text, prefix, static_cast<size_t>(n)) == 0;
}

void CommitBesideCursor(benchmark::State& io_state)
{
    const int mode = static_cast<int>(io_state.range(0));
    const char* ours = std::getenv("PLENTH_BENCH_OURS");
    if (!ours) {
        io_state.SkipWithError("the connection string is not set (run bench/odbc/end_beside_cursor.sh)");
        return;
    }
    const char* rowsText = std::getenv("PLENTH_BENCH_END_ROWS");
    const long rows = rowsText ? std::strtol(rowsText, nullptr, 10) : 1000000;
    const std::string conn = std::string(ours) + MODES[mode];
    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    std::string failure = odbc_bench::Connect(conn, env, dbc);
    if (failure.empty()) {
        if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                             reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
            failure = "autocommit off: " + Diagnostic(SQL_HANDLE_DBC, dbc);
        else
            SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    }
    const std::string sql = "select k, md5(k::text), rpad(k::text, 100, 'x') from generate_series(1, " +
                            std::to_string(rows) + ") k";
    double before = 0, executeMs = 0, commitMs = 0, fetchMs = 0;
    long read = 0;
    for (auto _ : io_state) {
        if (!failure.empty())
            break;
        before = CurrentRssMiB();
        const auto executed = std::chrono::steady_clock::now();
        if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS))) {
            failure = "execute: " + Diagnostic(SQL_HANDLE_STMT, stmt);
            break;
        }
        executeMs = MillisecondsSince(executed);
        SQLINTEGER value = 0;
        char md5[40] = "", text[128] = "";
        SQLLEN valueLength = 0, md5Length = 0, textLength = 0;
        SQLBindCol(stmt, 1, SQL_C_SLONG, &value, 0, &valueLength);
        SQLBindCol(stmt, 2, SQL_C_CHAR, md5, sizeof md5, &md5Length);
        SQLBindCol(stmt, 3, SQL_C_CHAR, text, sizeof text, &textLength);
        if (!SQL_SUCCEEDED(SQLFetch(stmt))) {
            failure = "first fetch: " + Diagnostic(SQL_HANDLE_STMT, stmt);
            break;
        }
        read = 1;
        if (!RowIsRight(read, value, md5, md5Length, text, textLength)) {
            failure = "row 1 is wrong";
            break;
        }
        SQLRETURN commit = SQL_SUCCESS;
        std::thread ender([&] {
            const auto start = std::chrono::steady_clock::now();
            commit = SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
            commitMs = MillisecondsSince(start);
        });
        ender.join();
        if (!SQL_SUCCEEDED(commit)) {
            failure = "commit: " + Diagnostic(SQL_HANDLE_DBC, dbc);
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        SQLRETURN rc;
        while (SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
            ++read;
            if (!RowIsRight(read, value, md5, md5Length, text, textLength)) {
                failure = "row " + std::to_string(read) + " is wrong";
                break;
            }
        }
        fetchMs = MillisecondsSince(start);
        if (failure.empty() && rc != SQL_NO_DATA)
            failure = "fetch after row " + std::to_string(read) + ": " +
                      Diagnostic(SQL_HANDLE_STMT, stmt);
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLFreeStmt(stmt, SQL_UNBIND);
    }
    const double peak = PeakRssMiB();
    if (stmt)
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failure.empty() && read != rows)
        failure = "the cursor gave " + std::to_string(read) + " rows of " + std::to_string(rows);
    if (!failure.empty()) {
        io_state.SkipWithError(failure.c_str());
        return;
    }
    io_state.counters["rows"] = static_cast<double>(rows);
    io_state.counters["before_MiB"] = before;
    io_state.counters["peak_MiB"] = peak;
    io_state.counters["execute_ms"] = executeMs;
    io_state.counters["commit_ms"] = commitMs;
    io_state.counters["fetch_ms"] = fetchMs;
}

// mode: 0 the default, 1 single-row mode, 2 declare/fetch.
BENCHMARK(CommitBesideCursor)
    ->ArgNames({"mode"})
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
