// 1,000,000 rows of eight bound character columns converted in bulk, one
// converter wrapper per column, for rowsets of 10 to 10,000 rows: on a
// pool of min(columns, cores) workers made per result set, and serially on
// the fetching thread. The pool/serial time ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DiagManager.h"
#include "ISqlToCBulkConverterFactory.h"
#include "SizeBoundedThreadPool.h"
#include "SqlToCBulkConverterWrapper.h"
#include "TestMessageSource.h"
#include "TypedDataWrapper/Conversions/TypeConversionInfo.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlToCBulkConverter.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

namespace {

using namespace Talvik;

// Splits the same million rows into rowsets and sends eight columns through their wrappers, either
// as one task per column on a thread pool or one after the other. Both benchmarks call Convert and
// differ only in its flag, so buffers, wrappers and cells are set up alike. For each rowset the
// wrappers are reset, then processed, and all must be done before the next reset. RatioReporter
// files each time by mode and rowset size, and main pairs them up after the runs.
const uint32_t ROWS = 1000000;
const int COLUMNS = 8;
const int DISTINCT = 1000;
// Fits the longest text with its terminator: entry 104 has 6 characters of prefix, 104 % 15 = 14
// of filler and 3 digits, 23 bytes in all.
const SQLLEN BUFFER = 24;

class CharacterFactory : public DSI::ISqlToCBulkConverterFactory {
public:
    Support::AutoPtr<Support::ISqlToCBulkConverter>
    Create(const Support::SqlTypeMetadata& in_source, const Support::SqlCTypeMetadata& in_target,
           Support::IWarningListener&) const override
    {
        return Support::MakeCharacterPairBulkConverter(in_source, in_target);
    }
};

struct Task {
    std::function<void()> m_function;
    void Run() { m_function(); }
};

// The cells of every column: DISTINCT texts of 4 to 20 bytes, repeated.
struct Cells {
    std::vector<std::string> texts;
    std::vector<Support::DataLengthColumn> column;
    Cells()
    {
        // All texts are in place before any pointer is taken. Short strings keep their bytes
        // inside the string object, so a later growth of the vector would move them and leave the
        // cells dangling.
        for (int i = 0; i < DISTINCT; ++i)
            texts.push_back("value " + std::string(static_cast<size_t>(i % 15), 'x') +
                            std::to_string(i));
        column.reserve(ROWS);
        for (uint32_t r = 0; r < ROWS; ++r) {
            const std::string& text = texts[r % DISTINCT];
            column.push_back({text.data(), static_cast<int32_t>(text.size())});
        }
    }
};

const Cells& SharedCells()
{
    static const Cells s_cells;
    return s_cells;
}

// Real time per iteration by rowset size: [0] serial, [1] pool.
std::map<int64_t, double> g_seconds[2];

void Convert(benchmark::State& io_state, bool in_pool)
{
    const uint32_t rowset = static_cast<uint32_t>(io_state.range(0));
    const Cells& cells = SharedCells();
    Support::SqlDataTypeUtilities sqlUtilities;
    Support::SqlCDataTypeUtilities cUtilities;
    Support::TypeConversionInfo typeInfo(&cUtilities, &sqlUtilities, nullptr);
    plenth_test::TestMessageSource messages;
    ODBC::DiagManager diag(messages);
    CharacterFactory factory;
    Support::SqlTypeMetadataFactory sqlFactory(&sqlUtilities, Support::ENC_UTF_8,
                                               Support::ENC_UTF_16LE);
    Support::SqlCTypeMetadataFactory cFactory(&cUtilities);
    Support::AutoPtr<Support::SqlTypeMetadata> source(
        sqlFactory.CreateNewSqlTypeMetadata(SQL_VARCHAR, false, Support::TDW_BUFFER_OWNED));
    source->SetEncoding(Support::ENC_UTF_8);
    Support::AutoPtr<Support::SqlCTypeMetadata> target =
        cFactory.CreateNewSqlCTypeMetadata(SQL_C_CHAR);
    target->SetEncoding(Support::ENC_UTF_8);
    target->SetOctetLength(static_cast<uint32_t>(BUFFER));

    std::vector<std::vector<char>> data(COLUMNS, std::vector<char>(rowset * BUFFER));
    std::vector<std::vector<SQLLEN>> lengths(COLUMNS, std::vector<SQLLEN>(rowset));
    std::vector<std::unique_ptr<ODBC::SqlToCBulkConverterWrapper>> wrappers;
    for (int c = 0; c < COLUMNS; ++c)
        wrappers.emplace_back(new ODBC::SqlToCBulkConverterWrapper(
            static_cast<uint16_t>(c), *source, *target, data[c].data(), BUFFER, BUFFER,
            lengths[c].data(), lengths[c].data(), sizeof(SQLLEN), diag,
            typeInfo, factory));

    for (auto _ : io_state) {
        // One result set: its pool lives as long as its rows.
        const uint32_t cores = std::max(1u, std::thread::hardware_concurrency());
        // Made inside the timed loop, so starting and ending the threads counts towards the pool's
        // time. The core count may be reported as 0, which is raised to 1 to keep at least one
        // worker.
        std::unique_ptr<DriverSupport::SizeBoundedThreadPool<Task>> pool;
        if (in_pool)
            pool.reset(
                new DriverSupport::SizeBoundedThreadPool<Task>(std::min<uint32_t>(COLUMNS, cores)));
        for (uint32_t first = 0; first < ROWS; first += rowset) {
            // The last rowset may be short: with 256 rows, 3906 full rowsets leave 64.
            const uint32_t n = std::min(rowset, ROWS - first);
            std::vector<Support::AbstractColumnSegment> segments(COLUMNS);
            for (int c = 0; c < COLUMNS; ++c) {
                segments[c].m_kind = Support::COLSEG_DATA_LENGTH;
                segments[c].m_rowCount = n;
                segments[c].m_cells = cells.column.data() + first;
                wrappers[c]->Reset(data[c].data(), BUFFER, BUFFER, lengths[c].data(),
                                   lengths[c].data(), sizeof(SQLLEN));
            }
            if (pool) {
                // The count is set before the first post because a worker can finish a task while
                // others are still being posted.
                pool->SetPendingTaskCount(COLUMNS);
                for (int c = 0; c < COLUMNS; ++c) {
                    ODBC::SqlToCBulkConverterWrapper* w = wrappers[c].get();
                    const Support::AbstractColumnSegment* s = &segments[c];
                    // The pointers are captured by value, as c may have moved on by the time a
                    // worker runs the task.
                    pool->PostTask(new Task{[w, s] { w->Process(*s); }});
                }
                // Nothing may go on before the batch is done: the tasks read segments, which dies
                // with this pass, and write buffers that the next pass reuses.
                pool->WaitForBatch();
            } else {
                for (int c = 0; c < COLUMNS; ++c)
                    wrappers[c]->Process(segments[c]);
            }
            benchmark::DoNotOptimize(data[COLUMNS - 1].data());
        }
    }
    io_state.SetItemsProcessed(static_cast<int64_t>(io_state.iterations()) * ROWS);
}

void BM_Pool(benchmark::State& io_state)
{
    Convert(io_state, true);
}
void BM_Serial(benchmark::State& io_state)
{
    Convert(io_state, false);
}

// Real time is used because the conversion happens on worker threads, whose CPU time the main
// thread's clock would miss. Both benchmarks need the same sizes, or a size gets no ratio.
BENCHMARK(BM_Pool)->Arg(10)->Arg(100)->Arg(256)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Serial)->Arg(10)->Arg(100)->Arg(256)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the real time of each run, then prints pool/serial per rowset size.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& in_runs) override
    {
        for (const Run& run : in_runs) {
            const std::string name = run.benchmark_name();
            const size_t slash = name.find('/');
            const bool pool = name.compare(0, 7, "BM_Pool") == 0;
            // The name looks like BM_Pool/256/real_time; stoll stops at the second slash and gives
            // 256.
            const int64_t rowset = std::stoll(name.substr(slash + 1));
            // The value is in the run's own unit, milliseconds here, which cancels out in the
            // ratio. A repeated size overwrites the earlier time.
            g_seconds[pool ? 1 : 0][rowset] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(in_runs);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& entry : g_seconds[0]) {
        // find adds no entry, so a size that ran only serially, say under a filter, prints
        // nothing.
        const auto pool = g_seconds[1].find(entry.first);
        if (pool != g_seconds[1].end() && entry.second > 0)
            std::printf("rowset %lld: pool/serial time ratio %.3f\n",
                        static_cast<long long>(entry.first), pool->second / entry.second);
    }
    benchmark::Shutdown();
    return 0;
}
