// The same 100,000 prepared INSERTs through the system's PostgreSQL client
// library, for comparison.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <string>
#include <vector>

#include "InsertBench.h"

namespace {

void BM_LibpqPreparedInsert(benchmark::State& state)
{
    const std::string conninfo = "host=" + client_bench::Env("PLENTH_BENCH_HOST", "127.0.0.1") +
                                 " port=" + client_bench::Env("PLENTH_BENCH_PORT", "5432") +
                                 " dbname=postgres user=scram_user password=scram_user_pw"
                                 " sslmode=disable options='-c extra_float_digits=2'";
    PGconn* conn = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        state.SkipWithError(PQerrorMessage(conn));
        PQfinish(conn);
        return;
    }
    PQclear(PQprepare(conn, "bench_insert", client_bench::InsertSql(), 8, nullptr));
    std::vector<std::vector<std::string>> texts;
    for (int i = 0; i < client_bench::ROWS; ++i)
        texts.push_back(client_bench::RowTexts(i));
    const int formats[8] = {0};
    long long rows = 0;
    for (auto _ : state) {
        for (const auto& row : texts) {
            const char* values[8];
            for (int c = 0; c < 8; ++c)
                values[c] = row[c].c_str();
            PGresult* res = PQexecPrepared(conn, "bench_insert", 8, values, nullptr, formats, 0);
            if (PQresultStatus(res) != PGRES_COMMAND_OK) {
                state.SkipWithError(PQresultErrorMessage(res));
                PQclear(res);
                PQfinish(conn);
                return;
            }
            PQclear(res);
        }
        rows += client_bench::ROWS;
    }
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    PQfinish(conn);
}

}  // namespace

BENCHMARK(BM_LibpqPreparedInsert)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
