// ODBCEscaper::Apply on statements of 1 MB and 10 MB: time, bytes per second
// and the process's peak resident memory. Two shapes: a batch INSERT with a
// marker and escapes per row, and one long string literal.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <string>
#include <vector>

#include "ODBCEscaper.h"

using Talvik::Support::ODBCEscaper;
using Talvik::Support::talvik_wstring;

namespace {

class CountingReplacer : public ODBCEscaper::IReplacer {
public:
    talvik_wstring operator()(ODBCEscaper::ESC_TYPE in_type, std::vector<talvik_wstring>&) override
    {
        return talvik_wstring(in_type == ODBCEscaper::PARAM ? "$1" : "x");
    }
};

double PeakRssMiB()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

talvik_wstring BatchInsert(size_t in_bytes)
{
    std::string text = "INSERT INTO t (id, name, born, note) VALUES ";
    const std::string row =
        "(?, 'it''s {fn x} ?', {d '2020-01-01'}, {fn UCASE(CONVERT(?, SQL_CHAR))}), -- row ?\n";
    while (text.size() < in_bytes)
        text += row;
    text += "(0, '', NULL, NULL)";
    talvik_wstring w;
    w.SetFromUTF8(text);
    return w;
}

talvik_wstring LongLiteral(size_t in_bytes)
{
    std::string text = "SELECT ?, '" + std::string(in_bytes, 'a') + "', $$ ? $$";
    talvik_wstring w;
    w.SetFromUTF8(text);
    return w;
}

void Run(benchmark::State& io_state, const talvik_wstring& in_text)
{
    ODBCEscaper escaper;
    CountingReplacer replacer;
    for (auto _ : io_state) {
        talvik_wstring out = escaper.Apply(replacer, in_text);
        benchmark::DoNotOptimize(out.GetConstBuffer());
    }
    io_state.SetBytesProcessed(static_cast<int64_t>(io_state.iterations()) *
                               in_text.GetLengthInBytes());
    io_state.counters["peak_MiB"] = PeakRssMiB();
}

void BM_ApplyBatchInsert(benchmark::State& io_state)
{
    Run(io_state, BatchInsert(static_cast<size_t>(io_state.range(0)) << 20));
}

void BM_ApplyLongLiteral(benchmark::State& io_state)
{
    Run(io_state, LongLiteral(static_cast<size_t>(io_state.range(0)) << 20));
}

}  // namespace

// Sizes in MB of UTF-8 text; the peak counter is the whole process's so far.
BENCHMARK(BM_ApplyBatchInsert)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyLongLiteral)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
