// 100,000 prepared INSERTs of eight text parameters through the driver's
// server session. Run with bench/client/run.sh.
#include <benchmark/benchmark.h>

#include <memory>

#include "DSProductHelper.h"
#include "ErrorException.h"
#include "InsertBench.h"
#include "PGOClient.h"
#include "PGOProductUtils.h"
#include "PGOResultSetInterface.h"
#include "PGOSettings.h"

using namespace Talvik::PostgreSQLODBC;

namespace {

// Results are only counted.
struct CountingResultSet : IPGOResultSet {
    void AddRowCount(uint64_t) override {}
    bool GetRowCount(uint64_t&) override { return false; }
    int GetInputParamNum() override { return 0; }
    Oid GetParamOid(int) override { return 0; }
};

struct CountingFactory : IPGOResultSetFactory {
    IPGOResultSet* CreatePGOResultSet(PGOClient&, pg_result*, Talvik::Support::ILogger*, bool,
                                      bool, int, uint32_t) override
    {
        return new CountingResultSet();
    }
};

void BM_PGOClientPreparedInsert(benchmark::State& state)
{
    const Talvik::Support::talvik_wstring name = PGOProductUtils::GetDefaultDriverName();
    Talvik::DriverSupport::DSProductHelper::SetProductInfo(
        PGOProductUtils::GetDriverDIdFileName(), name, PGOProductUtils::GetStartupVersion(),
        name.GetAsAnsiString(Talvik::Support::ENC_UTF_8), nullptr, nullptr,
        Talvik::Support::talvik_wstring("Talvik"));
    PGOSettings settings;
    settings.m_server = client_bench::Env("PLENTH_BENCH_HOST", "127.0.0.1");
    settings.m_port = std::stoi(client_bench::Env("PLENTH_BENCH_PORT", "5432"));
    settings.m_user = "scram_user";
    settings.m_password = "scram_user_pw";
    settings.m_database = "postgres";
    settings.m_sslMode = "disable";
    settings.m_keepAlives = 1;
    settings.m_clientProtocolVersion = 1;
    CountingFactory factory;
    long long rows = 0;
    try {
        PGOClient client(settings, nullptr, nullptr);
        client.SetResultSetFactory(&factory);
        delete client.Prepare(client_bench::InsertSql(), std::vector<std::string>(), "bench_insert", 1);
        std::vector<std::vector<std::string>> texts;
        for (int i = 0; i < client_bench::ROWS; ++i)
            texts.push_back(client_bench::RowTexts(i));
        for (auto _ : state) {
            for (const auto& row : texts) {
                client.ExecutePrepared(row, "bench_insert", 1);
                delete client.GetNextResult(1);
                delete client.GetNextResult(1);
            }
            rows += client_bench::ROWS;
        }
        client.FinishExecution(1);
    } catch (const Talvik::Support::ErrorException& e) {
        state.SkipWithError(e.ToString().GetAsAnsiString(Talvik::Support::ENC_UTF_8).c_str());
        return;
    }
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_PGOClientPreparedInsert)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
