// The same fetches through the system's PostgreSQL client library, for comparison.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include "BenchQuery.h"

namespace {

// Measures fetching a query result as a whole against receiving it row by row. Each benchmark
// opens one connection outside its timed loop through Connect, which marks the run as failed and
// returns null when the login does not succeed. The loops add up the value lengths so that each
// cell is visited, and the row rate covers all iterations together.
PGconn* Connect(benchmark::State& state) {
  PGconn* conn = PQconnectdb(wire_bench::ConnInfo().c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    state.SkipWithError(PQerrorMessage(conn));
    PQfinish(conn);
    return nullptr;
  }
  return conn;
}

void BM_LibpqWholeResult(benchmark::State& state) {
  PGconn* conn = Connect(state);
  if (!conn) return;
  long long rows = 0, bytes = 0;
  for (auto _ : state) {
    PGresult* res = PQexec(conn, wire_bench::Query());
    if (PQresultStatus(res) != PGRES_TUPLES_OK) {
      state.SkipWithError(PQresultErrorMessage(res));
      PQclear(res);
      break;
    }
    int n = PQntuples(res), nf = PQnfields(res);
    for (int r = 0; r < n; r++)
      for (int c = 0; c < nf; c++) bytes += PQgetlength(res, r, c);
    rows += n;
    PQclear(res);
  }
  // The sum has no other use; this keeps the compiler from dropping the length reads.
  benchmark::DoNotOptimize(bytes);
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  // The peak belongs to the process and never falls, so a later benchmark reports at least the
  // value of an earlier one.
  state.counters["peak_MiB"] = wire_bench::PeakRssMiB();
  PQfinish(conn);
}

void BM_LibpqSingleRow(benchmark::State& state) {
  PGconn* conn = Connect(state);
  if (!conn) return;
  long long rows = 0, bytes = 0;
  for (auto _ : state) {
    // Single-row mode must be chosen right after sending, before the first result is fetched.
    if (!PQsendQuery(conn, wire_bench::Query()) || !PQsetSingleRowMode(conn)) {
      state.SkipWithError(PQerrorMessage(conn));
      break;
    }
    // Results are drained down to null, since libpq takes no new query before that. The rows are
    // followed by an empty PGRES_TUPLES_OK result.
    while (PGresult* res = PQgetResult(conn)) {
      if (PQresultStatus(res) == PGRES_SINGLE_TUPLE) {
        int nf = PQnfields(res);
        for (int c = 0; c < nf; c++) bytes += PQgetlength(res, 0, c);
        rows++;
      } else if (PQresultStatus(res) != PGRES_TUPLES_OK) {
        state.SkipWithError(PQresultErrorMessage(res));
      }
      PQclear(res);
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  state.counters["peak_MiB"] = wire_bench::PeakRssMiB();
  PQfinish(conn);
}

}  // namespace

BENCHMARK(BM_LibpqWholeResult)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LibpqSingleRow)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_MAIN();
