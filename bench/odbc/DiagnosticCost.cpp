// What a value's diagnostic costs against the value itself, through unixODBC:
// "select 1e300::float8 from generate_series(1, 200000)" read row by row
// (SQLFetch + SQLGetData) on three roads of this driver, and on psqlODBC's
// 01004 road:
//   double  SQL_C_DOUBLE, every value converted (SQL_SUCCESS)
//   01004   SQL_C_CHAR into a 4-byte buffer, every value cut
//           (SQL_SUCCESS_WITH_INFO), the record read with SQLGetDiagRec
//   22003   SQL_C_FLOAT, every value out of range (SQL_ERROR), the record
//           read with SQLGetDiagRec
// Each road runs on one thread, then on in_threads threads at once, each
// thread on its own environment and connection; a pass is timed whole
// (execute, fetch, cells, records) and the best of PLENTH_BENCH_PASSES
// (default 3) counts. Every record read must be the first one's (SQLSTATE,
// native code and text), so a cheap wrong record cannot pass.
//   diagnostic_cost_bench   (environment: PLENTH_BENCH_OURS, PLENTH_BENCH_THEIRS_WIDE,
//                            PLENTH_BENCH_PASSES, PLENTH_BENCH_THREADS: default 8;
//                            PLENTH_BENCH_ROAD=double|01004|22003|psqlodbc runs that
//                            road alone, for a profile)
#include "BenchConnection.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const k_query = "select 1e300::float8 from generate_series(1, 200000)";
// This driver writes a number's exponent text whole or refuses it (22003):
// the 01004 road reads a value whose text is cut in its fraction ("0.1").
const char* const k_cutQuery = "select 0.123456789::float8 from generate_series(1, 200000)";
const size_t k_rows = 200000;

using Connection = BenchConnection;

enum Road { DOUBLE, TRUNCATED, OUT_OF_RANGE };

struct Record {
    char state[6] = {0};
    SQLINTEGER native = 0;
    char text[512] = {0};
    bool operator==(const Record& in_other) const
    {
        return std::strcmp(state, in_other.state) == 0 && native == in_other.native &&
               std::strcmp(text, in_other.text) == 0;
    }
};

struct Pass {
    double seconds = 0;
    size_t rows = 0;
    Record first;
    bool ok = false;
    std::string why;
};

bool ReadRecord(SQLHSTMT in_stmt, Record& out_record)
{
    SQLSMALLINT length = 0;
    return SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, in_stmt, 1, (SQLCHAR*)out_record.state,
                                       &out_record.native, (SQLCHAR*)out_record.text,
                                       sizeof out_record.text, &length));
}

// One pass of the query on the road; every cell answers as the road says.
Pass ReadAll(Connection& io_conn, Road in_road)
{
    Pass out;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, io_conn.dbc, &stmt);
    const auto start = std::chrono::steady_clock::now();
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)(in_road == TRUNCATED ? k_cutQuery : k_query), SQL_NTS);
    bool ok = SQL_SUCCEEDED(rc);
    Record record;
    while (ok && SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
        SQLLEN ind = 0;
        if (in_road == DOUBLE) {
            double d = 0;
            ok = SQL_SUCCESS == SQLGetData(stmt, 1, SQL_C_DOUBLE, &d, 0, &ind) && d == 1e300;
        } else if (in_road == TRUNCATED) {
            char text[4];
            const SQLRETURN got = SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &ind);
            ReadRecord(stmt, record);
            ok = SQL_SUCCESS_WITH_INFO == got && text[0] == '0' && text[1] == '.' && text[2] == '1' && !text[3];
            if (!ok)
                out.why = "rc " + std::to_string(got);
        } else {
            float f = 0;
            ok = SQL_ERROR == SQLGetData(stmt, 1, SQL_C_FLOAT, &f, 0, &ind) && ReadRecord(stmt, record);
        }
        if (ok && in_road != DOUBLE) {
            if (out.rows == 0)
                out.first = record;
            else
                ok = record == out.first;
        }
        if (!ok)
            out.why += " row " + std::to_string(out.rows + 1) + " answered otherwise (" + record.state + " " +
                      record.text + ")";
        ++out.rows;
    }
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out.ok = ok && rc == SQL_NO_DATA && out.rows == k_rows;
    if (ok && !out.ok)
        out.why = "the fetch ended after " + std::to_string(out.rows) + " rows";
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return out;
}

// in_threads threads, each on its own connection, reading the query at once
// (they start together); the wall time of the best pass.
Pass Threads(const char* in_conn, Road in_road, unsigned in_threads, int in_passes)
{
    Pass best;
    std::vector<std::unique_ptr<Connection>> conns;
    for (unsigned t = 0; t < in_threads; ++t) {
        conns.emplace_back(new Connection(in_conn));
        if (!conns.back()->ok) {
            best.why = "connect failed";
            return best;
        }
        ReadAll(*conns.back(), in_road);  // warm: the server and the driver's first use
    }
    for (int p = 0; p < in_passes; ++p) {
        std::vector<Pass> got(in_threads);
        const double seconds = RunTogether(in_threads, [&](unsigned t) { got[t] = ReadAll(*conns[t], in_road); });
        Pass all;
        all.seconds = seconds;
        all.ok = true;
        all.first = got[0].first;
        for (const Pass& g : got) {
            if (all.ok && !g.ok)
                all.why = g.why;
            else if (all.ok && !(g.first == all.first))
                all.why = "the threads' records differ";
            all.ok = all.ok && g.ok && g.first == all.first;
            all.rows += g.rows;
        }
        if (!all.ok)
            return all;
        if (!best.ok || all.seconds < best.seconds)
            best = all;
    }
    return best;
}

struct Measured {
    const char* name;
    Pass one;
    Pass many;
};

}  // namespace

int main()
{
    const char* ours = std::getenv("PLENTH_BENCH_OURS");
    const char* theirs = std::getenv("PLENTH_BENCH_THEIRS_WIDE");
    const char* passesText = std::getenv("PLENTH_BENCH_PASSES");
    const char* threadsText = std::getenv("PLENTH_BENCH_THREADS");
    const int passes = passesText ? std::max(1, std::atoi(passesText)) : 3;
    const unsigned n = threadsText ? static_cast<unsigned>(std::max(1, std::atoi(threadsText))) : 8;
    if (!ours || !theirs) {
        std::fprintf(stderr, "usage: PLENTH_BENCH_OURS=... PLENTH_BENCH_THEIRS_WIDE=... diagnostic_cost_bench\n");
        return 2;
    }
    if (const char* only = std::getenv("PLENTH_BENCH_ROAD")) {
        const char* const names[] = {"double", "01004", "22003", "psqlodbc"};
        const Road alone[] = {DOUBLE, TRUNCATED, OUT_OF_RANGE, TRUNCATED};
        for (int i = 0; i < 4; ++i) {
            if (std::strcmp(only, names[i]) != 0)
                continue;
            const Pass p = Threads(i == 3 ? theirs : ours, alone[i], n, passes);
            std::printf("%s on %u threads: %.3f s%s%s\n", names[i], n, p.seconds, p.ok ? "" : "  FAIL: ",
                        p.why.c_str());
            return p.ok ? 0 : 1;
        }
        std::fprintf(stderr, "PLENTH_BENCH_ROAD: double, 01004, 22003 or psqlodbc\n");
        return 2;
    }
    Measured m[] = {{"this driver, SQL_C_DOUBLE (converted)", {}, {}},
                    {"this driver, SQL_C_CHAR[4] (01004)", {}, {}},
                    {"this driver, SQL_C_FLOAT (22003)", {}, {}},
                    {"psqlODBC, SQL_C_CHAR[4] (01004)", {}, {}}};
    const Road roads[] = {DOUBLE, TRUNCATED, OUT_OF_RANGE, TRUNCATED};
    int failures = 0;
    for (int i = 0; i < 4; ++i) {
        const char* conn = i == 3 ? theirs : ours;
        m[i].one = Threads(conn, roads[i], 1, passes);
        m[i].many = Threads(conn, roads[i], n, passes);
    }
    std::printf("%s (01004: %s), row by row; best of %d passes; %u threads on %u connections\n", k_query,
                k_cutQuery, passes, n, n);
    std::printf("%-40s %10s %10s %8s\n", "road", "1 thread", "threads", "n / 1");
    for (const Measured& r : m) {
        if (!r.one.ok || !r.many.ok) {
            ++failures;
            std::printf("%-40s FAIL: %s\n", r.name, (!r.one.ok ? r.one : r.many).why.c_str());
            continue;
        }
        std::printf("%-40s %8.3f s %8.3f s %8.2f\n", r.name, r.one.seconds, r.many.seconds,
                    r.many.seconds / r.one.seconds);
    }
    if (failures)
        return 1;
    for (int i = 1; i < 4; ++i)
        std::printf("  record of %-30s %s %d \"%s\"\n", m[i].name, m[i].one.first.state,
                    static_cast<int>(m[i].one.first.native), m[i].one.first.text);
    const double ratio = m[0].many.seconds / m[0].one.seconds;
    std::printf("\n01004, one thread:  this / psqlODBC %.2f   (goal: at most 1)\n",
                m[1].one.seconds / m[3].one.seconds);
    std::printf("22003, one thread:  this / converted  %.2f   (goal: at most 2)\n",
                m[2].one.seconds / m[0].one.seconds);
    std::printf("01004, one thread:  this / converted  %.2f\n", m[1].one.seconds / m[0].one.seconds);
    std::printf("%u / 1 of 01004 over the converted road's %u / 1: %.2f   (goal: at most 1.3)\n", n, n,
                (m[1].many.seconds / m[1].one.seconds) / ratio);
    std::printf("%u / 1 of 22003 over the converted road's %u / 1: %.2f   (goal: at most 1.3)\n", n, n,
                (m[2].many.seconds / m[2].one.seconds) / ratio);
    return 0;
}
