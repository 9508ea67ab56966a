// A million TIMESTAMP(6) cells and a million INTERVAL DAY TO SECOND(6)
// cells through their SQL-to-C functors into SQL_C_CHAR, and the same texts
// made by glibc strftime plus snprintf (timestamps) and snprintf
// (intervals) in the same run; the time ratios follow the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "TimeKeepingReporter.h"
#include "TypedDataWrapper/ConversionFunctors/SqlDateTimeToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlIntervalToCFunctor.h"
#include "TypedDataWrapper/IConversionListener.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWTimestamp.h"

using namespace Talvik::Support;

namespace {

// Timestamps() and Intervals() each build a vector of this many random cells once, and main calls
// both ahead of the run. Each benchmark then walks a whole vector per iteration and formats cell
// after cell into one small stack buffer, so no output is stored. The functor benchmarks configure
// their functor once before the loop. main registers the benchmarks under plain names and uses
// those names again to pair the times.
const size_t COUNT = 1000000;

// The functors take a listener for their conversion results. This one just counts the calls, which
// adds very little to the measured time.
class CountingListener : public IConversionListener {
public:
    void Post(const ConversionResult&) override { ++posts; }
    size_t posts = 0;
};

const std::vector<TDWTimestamp>& Timestamps()
{
    static const std::vector<TDWTimestamp> v = [] {
        // The fixed seed makes both timestamp benchmarks, and repeated runs, see the same cells.
        std::mt19937 rng(6);
        std::vector<TDWTimestamp> cells;
        cells.reserve(COUNT);
        // Days stop at 28 so that each month and year gives a valid date. The fraction is in
        // nanoseconds but always a whole number of microseconds, so six digits show it without
        // loss.
        for (size_t i = 0; i < COUNT; ++i)
            cells.emplace_back(static_cast<int16_t>(1 + rng() % 9999),
                               static_cast<uint16_t>(1 + rng() % 12),
                               static_cast<uint16_t>(1 + rng() % 28),
                               static_cast<uint16_t>(rng() % 24), static_cast<uint16_t>(rng() % 60),
                               static_cast<uint16_t>(rng() % 60), (rng() % 1000000) * 1000);
        return cells;
    }();
    return v;
}

const std::vector<TDWDaySecondInterval>& Intervals()
{
    static const std::vector<TDWDaySecondInterval> v = [] {
        std::mt19937 rng(7);
        std::vector<TDWDaySecondInterval> cells;
        cells.reserve(COUNT);
        // Days go up to 99999, which fits the leading precision of 6 set below. The fraction here
        // is directly in microseconds, unlike the timestamp's, and about half the cells are
        // negative.
        for (size_t i = 0; i < COUNT; ++i)
            cells.emplace_back(rng() % 100000, rng() % 24, rng() % 60, rng() % 60,
                               rng() % 1000000, rng() % 2 == 1);
        return cells;
    }();
    return v;
}

void BM_TimestampToChar(benchmark::State& state)
{
    SqlToCFunctor<TDW_SQL_TYPE_TIMESTAMP, TDW_C_CHAR> functor;
    // The snprintf version prints six fraction digits even when they are all zero; these two
    // settings ask for the same text.
    functor.m_sourcePrecision = 6;
    functor.m_keepZeroFraction = true;
    char out[64];
    CountingListener listener;
    for (auto _ : state) {
        for (const TDWTimestamp& t : Timestamps()) {
            // Declared inside the loop so that each call starts from the full buffer size,
            // whatever the previous call left in the variable.
            int32_t length = sizeof(out);
            functor(&t, 16, out, length, listener);
            benchmark::DoNotOptimize(out);
        }
    }
}

void BM_StrftimeSnprintf(benchmark::State& state)
{
    char out[64];
    for (auto _ : state) {
        for (const TDWTimestamp& t : Timestamps()) {
            struct tm parts = {};
            // struct tm counts years from 1900 and months from 0, so March 2024 is stored as 124
            // and 2.
            parts.tm_year = t.Year - 1900;
            parts.tm_mon = t.Month - 1;
            parts.tm_mday = t.Day;
            parts.tm_hour = t.Hour;
            parts.tm_min = t.Minute;
            parts.tm_sec = t.Second;
            // The result excludes the terminating null, so the fraction is appended at out + n,
            // over that null.
            const size_t n = std::strftime(out, sizeof(out), "%Y-%m-%d %H:%M:%S", &parts);
            // Dividing by 1000 turns nanoseconds into microseconds: 123456000 prints as ".123456".
            std::snprintf(out + n, sizeof(out) - n, ".%06u",
                          static_cast<unsigned>(t.Fraction / 1000));
            benchmark::DoNotOptimize(out);
        }
    }
}

void BM_IntervalToChar(benchmark::State& state)
{
    SqlToCFunctor<TDW_SQL_INTERVAL_DAY_TO_SECOND, TDW_C_CHAR> functor;
    functor.m_sourceLeadingPrecision = 6;
    functor.m_sourcePrecision = 6;
    // Matches the size of out.
    functor.m_targetLength = 64;
    char out[64];
    CountingListener listener;
    for (auto _ : state) {
        for (const TDWDaySecondInterval& v : Intervals()) {
            int32_t length = sizeof(out);
            functor(&v, 24, out, length, listener);
            benchmark::DoNotOptimize(out);
        }
    }
}

void BM_IntervalSnprintf(benchmark::State& state)
{
    char out[64];
    for (auto _ : state) {
        for (const TDWDaySecondInterval& v : Intervals()) {
            // A negative interval of 12 days, 3:04:05 and 678 microseconds gives "-12
            // 03:04:05.000678".
            std::snprintf(out, sizeof(out), "%s%u %02u:%02u:%02u.%06u", v.IsNegative ? "-" : "",
                          v.Day, v.Hour, v.Minute, v.Second, v.Fraction);
            benchmark::DoNotOptimize(out);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // The functor comes first in each pair, so a ratio below 1 means it was faster. The names must
    // equal those registered below.
    const char* pairs[][2] = {{"timestamp_to_char", "strftime_snprintf"},
                              {"interval_to_char", "interval_snprintf"}};
    benchmark::RegisterBenchmark("timestamp_to_char", BM_TimestampToChar)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("strftime_snprintf", BM_StrftimeSnprintf)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("interval_to_char", BM_IntervalToChar)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("interval_snprintf", BM_IntervalSnprintf)->Unit(benchmark::kMillisecond);
    // The cells are made before any timing starts.
    Timestamps();
    Intervals();
    benchmark::Initialize(&argc, argv);
    plenth_bench::TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& pair : pairs) {
        // A pair without two positive times prints no line.
        const double ours = reporter.TimeOf(pair[0]);
        const double theirs = reporter.TimeOf(pair[1]);
        if (ours > 0 && theirs > 0)
            std::printf("%s / %s time ratio: %.2f\n", pair[0], pair[1], ours / theirs);
    }
    benchmark::Shutdown();
    return 0;
}
