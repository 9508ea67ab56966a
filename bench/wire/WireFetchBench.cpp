// Fetches the benchmark table through this client: whole result and single-row mode.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "BenchQuery.h"
#include "WireClient.h"

namespace {

// Runs the whole-result and the row-by-row fetch through this client, with loops that mirror those
// of the libpq program so that the counters can be compared. Connect hands out a connection that
// the benchmark must finish, or null after it has cleaned up and reported the error itself.
// Connecting stays outside the timed loop, while reading the cells and clearing the results are
// inside it.
pg_conn* Connect(benchmark::State& state) {
  pg_conn* conn = PQconnectdb(wire_bench::ConnInfo().c_str());
  if (PQstatus(conn) != CONN_OK) {
    state.SkipWithError(PQerrorMessage(conn));
    PQfinish(conn);
    return nullptr;
  }
  return conn;
}

void BM_WireWholeResult(benchmark::State& state) {
  pg_conn* conn = Connect(state);
  if (!conn) return;
  long long rows = 0, bytes = 0;
  for (auto _ : state) {
    pg_result* res = PQexec(conn, wire_bench::Query());
    if (PQresultStatus(res) != PGRES_TUPLES_OK) {
      state.SkipWithError(PQresultErrorMessage(res));
      PQclear(res);
      break;
    }
    int n = PQntuples(res), nf = PQnfields(res);
    // Cells are reached by indexing row and column directly, without a call for each one; the
    // table is used only before its result is cleared.
    pg_cell** it = PQgetRowIter(res);
    for (int r = 0; r < n; r++)
      for (int c = 0; c < nf; c++) bytes += it[r][c].length;
    rows += n;
    PQclear(res);
  }
  benchmark::DoNotOptimize(bytes);
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  state.counters["peak_MiB"] = wire_bench::PeakRssMiB();
  PQfinish(conn);
}

void BM_WireSingleRow(benchmark::State& state) {
  pg_conn* conn = Connect(state);
  if (!conn) return;
  long long rows = 0, bytes = 0;
  for (auto _ : state) {
    if (!PQsendQuery(conn, wire_bench::Query()) || !PQsetSingleRowMode(conn)) {
      state.SkipWithError(PQerrorMessage(conn));
      break;
    }
    while (pg_result* res = PQgetResult(conn)) {
      // A single-row result holds its row at index 0. PGRES_TUPLES_OK adds no row here, and any
      // other status is reported as an error while the loop goes on draining.
      if (PQresultStatus(res) == PGRES_SINGLE_TUPLE) {
        int nf = PQnfields(res);
        for (int c = 0; c < nf; c++) bytes += PQgetCell(res, 0, c).length;
        rows++;
      } else if (PQresultStatus(res) != PGRES_TUPLES_OK) {
        state.SkipWithError(PQresultErrorMessage(res));
      }
      PQclear(res);
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  // Read after the loop, so it includes whatever earlier benchmarks in this process needed at
  // their peak.
  state.counters["peak_MiB"] = wire_bench::PeakRssMiB();
  PQfinish(conn);
}

}  // namespace

BENCHMARK(BM_WireWholeResult)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_WireSingleRow)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_MAIN();
