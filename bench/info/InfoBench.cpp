// SQLGetInfo and SQLGetConnectAttr, plain and wide, through unixODBC on a
// connection of this driver and one of Debian's psqlODBC (the Unicode build),
// in one process: calls per second and the time ratio of each pair. The
// connection strings come from PLENTH_BENCH_OURS and PLENTH_BENCH_THEIRS
// (bench/info/run.sh sets them).
#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "TimeKeepingReporter.h"

namespace {

// Times ODBC information and attribute calls on two connections whose handles are shared here by
// all the benchmarks. main fills them in order: environment first, then both connections, and then
// the benchmarks run. Each benchmark picks a handle through Target and passes its call to Measure.
// A handle that stays SQL_NULL_HDBC marks a failed connection; its benchmarks report an error
// while those of the other one still run.
SQLHENV g_env = SQL_NULL_HENV;
SQLHDBC g_ours = SQL_NULL_HDBC;
SQLHDBC g_theirs = SQL_NULL_HDBC;

// Returns a connected handle that the caller must disconnect and free, or SQL_NULL_HDBC after
// printing the reason. g_env must already have its ODBC version set, or the driver manager refuses
// to allocate a connection on it.
SQLHDBC Connect(const char* in_variable)
{
    const char* text = std::getenv(in_variable);
    if (!text) {
        std::fprintf(stderr, "%s is not set (run bench/info/run.sh)\n", in_variable);
        return SQL_NULL_HDBC;
    }
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, g_env, &dbc);
    // SQL_DRIVER_NOPROMPT makes an incomplete connection string fail here instead of opening a
    // dialog.
    const SQLRETURN rc =
        SQLDriverConnect(dbc, nullptr, (SQLCHAR*)text, SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (SQL_SUCCEEDED(rc))
        return dbc;
    // A SQLSTATE is five characters plus the terminator. Zero filling keeps both texts printable
    // when there is no diagnostic record to fetch.
    SQLCHAR state[6] = {0}, message[512] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // Diagnostics belong to the handle, so they have to be read before it is freed.
    SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, message, sizeof message, &length);
    std::fprintf(stderr, "%s: connect failed: %s %s\n", in_variable, state, message);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return SQL_NULL_HDBC;
}

// Runs in_call until the state stops; a failed call ends the run with its code.
template <class Call>
void Measure(benchmark::State& io_state, SQLHDBC in_dbc, Call in_call)
{
    if (!in_dbc) {
        io_state.SkipWithError("not connected");
        return;
    }
    // This untimed call checks that the request works at all, because the timed loop doesn't look
    // at return codes.
    const SQLRETURN rc = in_call(in_dbc);
    if (!SQL_SUCCEEDED(rc)) {
        io_state.SkipWithError(("rc " + std::to_string(rc)).c_str());
        return;
    }
    for (auto _ : io_state)
        benchmark::DoNotOptimize(in_call(in_dbc));
    // One item is one call, so the reported items per second are calls per second.
    io_state.SetItemsProcessed(io_state.iterations());
}

// The benchmark argument picks the connection: 0 is this driver, 1 is psqlODBC.
SQLHDBC Target(const benchmark::State& in_state) { return in_state.range(0) ? g_theirs : g_ours; }

void InfoTextPlain(benchmark::State& io_state)
{
    SQLCHAR value[256];
    SQLSMALLINT length = 0;
    Measure(io_state, Target(io_state),
            [&](SQLHDBC dbc) { return SQLGetInfo(dbc, SQL_DBMS_NAME, value, sizeof value, &length); });
}

void InfoTextWide(benchmark::State& io_state)
{
    // SQLGetInfoW takes the buffer size in bytes, not characters, so sizeof is right: 512 with a
    // two-byte SQLWCHAR.
    SQLWCHAR value[256];
    SQLSMALLINT length = 0;
    Measure(io_state, Target(io_state),
            [&](SQLHDBC dbc) { return SQLGetInfoW(dbc, SQL_DBMS_NAME, value, sizeof value, &length); });
}

void InfoNumber(benchmark::State& io_state)
{
    // SQL_TXN_CAPABLE yields an SQLUSMALLINT, a fixed size, so no length is asked for.
    SQLUSMALLINT value = 0;
    Measure(io_state, Target(io_state),
            [&](SQLHDBC dbc) { return SQLGetInfo(dbc, SQL_TXN_CAPABLE, &value, sizeof value, nullptr); });
}

void AttrTextPlain(benchmark::State& io_state)
{
    SQLCHAR value[256];
    SQLINTEGER length = 0;
    Measure(io_state, Target(io_state), [&](SQLHDBC dbc) {
        return SQLGetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, value, sizeof value, &length);
    });
}

void AttrTextWide(benchmark::State& io_state)
{
    SQLWCHAR value[256];
    SQLINTEGER length = 0;
    Measure(io_state, Target(io_state), [&](SQLHDBC dbc) {
        return SQLGetConnectAttrW(dbc, SQL_ATTR_CURRENT_CATALOG, value, sizeof value, &length);
    });
}

void AttrNumberPlain(benchmark::State& io_state)
{
    // SQL_ATTR_AUTOCOMMIT is an SQLUINTEGER; the buffer length counts for text and binary values,
    // hence the 0.
    SQLUINTEGER value = 0;
    Measure(io_state, Target(io_state),
            [&](SQLHDBC dbc) { return SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &value, 0, nullptr); });
}

void AttrNumberWide(benchmark::State& io_state)
{
    SQLUINTEGER value = 0;
    Measure(io_state, Target(io_state),
            [&](SQLHDBC dbc) { return SQLGetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT, &value, 0, nullptr); });
}

// Registers fn twice, as fn/psqlodbc:0 and fn/psqlodbc:1. The pairs in main spell out these names,
// so a changed label or argument must be changed there too.
#define PLENTH_INFO_BENCH(fn) BENCHMARK(fn)->ArgName("psqlodbc")->Arg(0)->Arg(1)
PLENTH_INFO_BENCH(InfoTextPlain);
PLENTH_INFO_BENCH(InfoTextWide);
PLENTH_INFO_BENCH(InfoNumber);
PLENTH_INFO_BENCH(AttrTextPlain);
PLENTH_INFO_BENCH(AttrTextWide);
PLENTH_INFO_BENCH(AttrNumberPlain);
PLENTH_INFO_BENCH(AttrNumberWide);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &g_env);
    // The version travels as an integer inside the pointer argument, not as an address.
    SQLSetEnvAttr(g_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    g_ours = Connect("PLENTH_BENCH_OURS");
    g_theirs = Connect("PLENTH_BENCH_THEIRS");
    plenth_bench::TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    static const char* const pairs[][2] = {
        {"InfoTextPlain/psqlodbc:0", "InfoTextPlain/psqlodbc:1"},
        {"InfoTextWide/psqlodbc:0", "InfoTextWide/psqlodbc:1"},
        {"InfoNumber/psqlodbc:0", "InfoNumber/psqlodbc:1"},
        {"AttrTextPlain/psqlodbc:0", "AttrTextPlain/psqlodbc:1"},
        {"AttrTextWide/psqlodbc:0", "AttrTextWide/psqlodbc:1"},
        {"AttrNumberPlain/psqlodbc:0", "AttrNumberPlain/psqlodbc:1"},
        {"AttrNumberWide/psqlodbc:0", "AttrNumberWide/psqlodbc:1"},
    };
    reporter.PrintRatios(pairs);
    // A connection must be disconnected before its handle can be freed, and both must be gone
    // before the environment is freed below.
    for (SQLHDBC dbc : {g_ours, g_theirs}) {
        if (dbc) {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
    }
    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    benchmark::Shutdown();
    return 0;
}
