// Doubles read through unixODBC: SQLGetData as SQL_C_DOUBLE against
// SQL_C_CHAR on this driver and on psqlODBC, the drivers' SQL_C_DOUBLE passes
// again over several interleaved runs, and eight threads, each on its own
// connection, against one. The tables are the run script's (200,000
// float8 values each); every pass is timed whole (execute, fetch, cells) and
// the best of PLENTH_BENCH_PASSES (default 5) counts. Each double read is
// checked against the C library's reading of its SQL_C_CHAR text (read after
// the clock stops), so a fast wrong answer cannot pass. Ratios are printed in
// the same run.
//   numbervalues_bench TABLE[:LABEL]...   (environment: PLENTH_BENCH_OURS,
//   PLENTH_BENCH_THEIRS_WIDE; PLENTH_BENCH_PASSES, PLENTH_BENCH_RUNS: default 7)
#include <sys/resource.h>

#include "../odbc/BenchConnection.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Connection = BenchConnection;

struct Pass {
    double seconds = 0;
    double cpuSeconds = 0;  // the process's, user and system (threads' passes)
    size_t rows = 0;
    uint64_t hash = 0;  // of the doubles' bits (or of the texts)
    bool ok = false;
};

locale_t CLocale()
{
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

// One pass over the table's column v: SQLGetData of each cell as in_ctype.
// Texts are kept aside and read (for the check) after the clock stops.
Pass ReadAll(Connection& io_conn, const std::string& in_table, SQLSMALLINT in_ctype)
{
    enum { TEXT = 40 };
    static thread_local std::vector<char> texts;
    Pass out;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, io_conn.dbc, &stmt);
    const std::string sql = "select v from " + in_table + " order by i";
    uint64_t h = 1469598103934665603ULL;
    size_t rows = 0;
    const auto start = std::chrono::steady_clock::now();
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
    bool ok = SQL_SUCCEEDED(rc);
    while (ok && SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
        SQLLEN ind = 0;
        if (in_ctype == SQL_C_DOUBLE) {
            double d = 0;
            ok = SQL_SUCCESS == SQLGetData(stmt, 1, SQL_C_DOUBLE, &d, 0, &ind);
            uint64_t b;
            std::memcpy(&b, &d, sizeof b);
            h = (h ^ b) * 1099511628211ULL;
        } else {
            if (texts.size() < (rows + 1) * TEXT)
                texts.resize((rows + 1) * TEXT * 2);
            ok = SQL_SUCCESS == SQLGetData(stmt, 1, SQL_C_CHAR, &texts[rows * TEXT], TEXT, &ind);
        }
        ++rows;
    }
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (in_ctype == SQL_C_CHAR) {
        for (size_t r = 0; r < rows; ++r) {
            const double d = strtod_l(&texts[r * TEXT], nullptr, CLocale());
            uint64_t b;
            std::memcpy(&b, &d, sizeof b);
            h = (h ^ b) * 1099511628211ULL;
        }
    }
    out.ok = ok && rc == SQL_NO_DATA;
    out.rows = rows;
    out.hash = h;
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return out;
}

Pass Best(const char* in_conn, const std::string& in_table, SQLSMALLINT in_ctype, int in_passes)
{
    Connection conn(in_conn);
    Pass best;
    if (!conn.ok)
        return best;
    ReadAll(conn, in_table, in_ctype);  // warm: the server's cache and the driver's first use
    for (int p = 0; p < in_passes; ++p) {
        const Pass one = ReadAll(conn, in_table, in_ctype);
        if (!one.ok)
            return one;
        if (!best.ok || one.seconds < best.seconds)
            best = one;
    }
    return best;
}

// The two drivers' SQL_C_DOUBLE passes side by side: in_runs runs, each the
// best of in_passes passes of either driver, the passes taken in turn (this
// driver, psqlODBC, ...; who starts alternates by run), so that a load on the
// machine that comes and goes falls on both. Each pass's doubles must hash as
// in_wantHash. The ratio of each run, this / psqlODBC; empty when a pass failed.
std::vector<double> InterleavedRatios(const char* in_ours, const char* in_theirs,
                                      const std::string& in_table, int in_runs, int in_passes,
                                      uint64_t in_wantHash)
{
    std::vector<double> ratios;
    Connection ours(in_ours);
    Connection theirs(in_theirs);
    if (!ours.ok || !theirs.ok)
        return ratios;
    for (int run = 0; run < in_runs; ++run) {
        double best[2] = {0, 0};
        for (int p = 0; p < in_passes; ++p) {
            for (int turn = 0; turn < 2; ++turn) {
                const int who = (turn + run) % 2;
                const Pass one = ReadAll(who == 0 ? ours : theirs, in_table, SQL_C_DOUBLE);
                if (!one.ok || one.hash != in_wantHash)
                    return std::vector<double>();
                if (p == 0 || one.seconds < best[who])
                    best[who] = one.seconds;
            }
        }
        ratios.push_back(best[0] / best[1]);
    }
    return ratios;
}

double ProcessCpuSeconds()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// in_threads threads, each on its own connection, each reading the whole
// table as in_ctype at once (they start together); the wall time.
Pass Threads(const char* in_conn, const std::string& in_table, SQLSMALLINT in_ctype,
             unsigned in_threads, int in_passes, uint64_t in_wantHash)
{
    Pass best;
    std::vector<std::unique_ptr<Connection>> conns;
    for (unsigned t = 0; t < in_threads; ++t) {
        conns.emplace_back(new Connection(in_conn));
        if (!conns.back()->ok)
            return best;
        ReadAll(*conns.back(), in_table, in_ctype);
    }
    for (int p = 0; p < in_passes; ++p) {
        std::vector<Pass> got(in_threads);
        const double cpuStart = ProcessCpuSeconds();
        const double seconds = RunTogether(in_threads, [&](unsigned t) {
            got[t] = ReadAll(*conns[t], in_table, in_ctype);
        });
        Pass all;
        all.seconds = seconds;
        all.cpuSeconds = ProcessCpuSeconds() - cpuStart;
        all.ok = true;
        for (const Pass& g : got) {
            all.ok = all.ok && g.ok && g.hash == in_wantHash;
            all.rows += g.rows;
        }
        if (!all.ok)
            return all;
        if (!best.ok || all.seconds < best.seconds)
            best = all;
    }
    return best;
}

double Ns(const Pass& in_p) { return in_p.rows ? in_p.seconds * 1e9 / static_cast<double>(in_p.rows) : 0; }

}  // namespace

int main(int argc, char** argv)
{
    const char* ours = std::getenv("PLENTH_BENCH_OURS");
    const char* theirs = std::getenv("PLENTH_BENCH_THEIRS_WIDE");
    const char* passesText = std::getenv("PLENTH_BENCH_PASSES");
    const int passes = passesText ? std::max(1, std::atoi(passesText)) : 5;
    if (!ours || !theirs || argc < 2) {
        std::fprintf(stderr, "usage: PLENTH_BENCH_OURS=... PLENTH_BENCH_THEIRS_WIDE=... %s TABLE[:LABEL]...\n", argv[0]);
        return 2;
    }
    const char* runsText = std::getenv("PLENTH_BENCH_RUNS");
    const int runs = runsText ? std::max(1, std::atoi(runsText)) : 7;
    int failures = 0;
    for (int a = 1; a < argc; ++a) {
        // TABLE or TABLE:LABEL (the label names the values in the runs' line).
        const std::string arg = argv[a];
        const size_t colon = arg.find(':');
        const std::string table = arg.substr(0, colon);
        const std::string label = colon == std::string::npos ? table : arg.substr(colon + 1);
        const Pass oursDouble = Best(ours, table, SQL_C_DOUBLE, passes);
        const Pass oursChar = Best(ours, table, SQL_C_CHAR, passes);
        const Pass theirsDouble = Best(theirs, table, SQL_C_DOUBLE, passes);
        const Pass theirsChar = Best(theirs, table, SQL_C_CHAR, passes);
        const bool exact = oursDouble.ok && oursChar.ok && theirsDouble.ok && theirsChar.ok &&
                           oursDouble.hash == oursChar.hash && oursDouble.hash == theirsDouble.hash &&
                           oursDouble.hash == theirsChar.hash;
        if (!exact)
            ++failures;
        std::printf("%s (%zu values)%s\n", table.c_str(), oursDouble.rows,
                    exact ? "" : "  FAIL: the doubles differ from the texts' or a pass failed");
        std::printf("  %-10s SQL_C_DOUBLE %7.1f ns  SQL_C_CHAR %7.1f ns  DOUBLE / CHAR %.2f\n", "this", Ns(oursDouble),
                    Ns(oursChar), Ns(oursDouble) / Ns(oursChar));
        std::printf("  %-10s SQL_C_DOUBLE %7.1f ns  SQL_C_CHAR %7.1f ns  DOUBLE / CHAR %.2f\n", "psqlODBC",
                    Ns(theirsDouble), Ns(theirsChar), Ns(theirsDouble) / Ns(theirsChar));
        std::printf("  SQL_C_DOUBLE this / psqlODBC %.2f   SQL_C_CHAR this / psqlODBC %.2f\n",
                    Ns(oursDouble) / Ns(theirsDouble), Ns(oursChar) / Ns(theirsChar));
        // Several runs, the drivers' passes interleaved: the spread is the
        // machine's, and the highest ratio is the one a goal is read against.
        const std::vector<double> ratios =
            exact ? InterleavedRatios(ours, theirs, table, runs, 3, oursDouble.hash) : std::vector<double>();
        if (ratios.empty()) {
            ++failures;
            std::printf("  %s as SQL_C_DOUBLE: FAIL: a run's pass failed or its doubles differ\n", label.c_str());
        } else {
            std::vector<double> sorted = ratios;
            std::sort(sorted.begin(), sorted.end());
            std::printf("  %s as SQL_C_DOUBLE, this / psqlODBC over %zu interleaved runs: lowest %.2f, median %.2f, "
                        "highest %.2f  (", label.c_str(), ratios.size(), sorted.front(), sorted[sorted.size() / 2],
                        sorted.back());
            for (size_t r = 0; r < ratios.size(); ++r)
                std::printf(r ? " %.2f" : "%.2f", ratios[r]);
            std::printf(")\n");
        }
        if (a == 1) {
            // SQL_C_CHAR alongside: what the machine, the server and the rest
            // of the fetch allow eight connections, without the conversion.
            const unsigned n = 8;
            const SQLSMALLINT types[] = {SQL_C_DOUBLE, SQL_C_CHAR};
            for (SQLSMALLINT ctype : types) {
                const uint64_t want = ctype == SQL_C_DOUBLE ? oursDouble.hash : oursChar.hash;
                const Pass one = Threads(ours, table, ctype, 1, passes, want);
                const Pass many = Threads(ours, table, ctype, n, passes, want);
                if (!one.ok || !many.ok)
                    ++failures;
                // The client's CPU per value beside the wall time: a lock the
                // threads queue on shows as wall time without CPU.
                std::printf("  threads as %-12s 1 on 1 connection %.3f s, %u on %u connections %.3f s, "
                            "%u / 1 %.2f   client CPU per value %.0f ns and %.0f ns%s\n",
                            ctype == SQL_C_DOUBLE ? "SQL_C_DOUBLE" : "SQL_C_CHAR", one.seconds, n, n,
                            many.seconds, n, many.seconds / one.seconds, one.cpuSeconds * 1e9 / one.rows,
                            many.cpuSeconds * 1e9 / many.rows,
                            one.ok && many.ok ? "" : "  FAIL: a thread's values differ");
            }
        }
    }
    return failures ? 1 : 0;
}
