// A million interval texts into SQL DAY TO SECOND values (one parser facade
// reused, and a fresh facade per value), and a million timestamps to text
// through the conversion primitive and through glibc snprintf in the same
// run; the ratios follow the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "CountingListener.h"
#include "IntervalParser/IntervalParserFacade.h"
#include "TimeKeepingReporter.h"
#include "TypedDataWrapper/Conversions/CharToIntervalTypesConversion.h"
#include "TypedDataWrapper/Conversions/DateTimeTypesConversion.h"
#include "TypedDataWrapper/IConversionListener.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"

using namespace Talvik::Support;

namespace {

// Times interval parsing and timestamp formatting over COUNT values per pass. The inputs come from
// generators with fixed seeds and are built once, on first use, then shared read-only, so the
// benchmarks of a pair work on the same data. The interval benchmarks share ConvertAll and differ
// in one flag, while the timestamp ones each have their own loop. main registers them by name,
// runs them, and uses the same names to fetch the times for the ratios.
const size_t COUNT = 1000000;

using plenth_bench::CountingListener;

// Half plain field text, half literals.
const std::vector<std::string>& IntervalTexts()
{
    // The static is filled on the first call. ConvertAll makes that call before its loop, so
    // building the texts is not timed.
    static std::vector<std::string> texts = [] {
        std::mt19937 rng(26);
        std::vector<std::string> v(COUNT);
        // The longest text, a literal with three day digits, takes 50 characters, so nothing is
        // cut off.
        char buffer[96];
        for (size_t i = 0; i < COUNT; ++i) {
            // Days stay below 1000 and fractions below a million, so the values fit the DAY(3) and
            // SECOND(6) written into the literals.
            const unsigned d = rng() % 1000, h = rng() % 24, m = rng() % 60, s = rng() % 60,
                           f = rng() % 1000000;
            // Odd indexes get plain text such as 5 04:03:02.000001, even ones the full literal.
            // The two forms alternate, so each pass meets both equally often.
            if (i % 2)
                std::snprintf(buffer, sizeof(buffer), "%u %02u:%02u:%02u.%06u", d, h, m, s, f);
            else
                std::snprintf(buffer, sizeof(buffer),
                              "INTERVAL '%u %02u:%02u:%02u.%06u' DAY(3) TO SECOND(6)", d, h, m, s, f);
            v[i] = buffer;
        }
        return v;
    }();
    return texts;
}

// One timestamp split into fields; fraction counts billionths of a second.
struct Stamp {
    int16_t year;
    uint16_t month, day, hour, minute, second;
    uint32_t fraction;
};

const std::vector<Stamp>& Stamps()
{
    static std::vector<Stamp> stamps = [] {
        std::mt19937 rng(27);
        std::vector<Stamp> v(COUNT);
        for (Stamp& s : v) {
            // Days stop at 28, so each date exists whatever the month or year. The fraction is a
            // whole number of microseconds scaled up: 123456 becomes 123456000. Braces evaluate
            // left to right, which keeps the draws in a fixed order.
            s = {static_cast<int16_t>(1 + rng() % 9999), static_cast<uint16_t>(1 + rng() % 12),
                 static_cast<uint16_t>(1 + rng() % 28), static_cast<uint16_t>(rng() % 24),
                 static_cast<uint16_t>(rng() % 60), static_cast<uint16_t>(rng() % 60),
                 static_cast<uint32_t>(rng() % 1000000) * 1000};
        }
        return v;
    }();
    return stamps;
}

// Body of both interval benchmarks. The facade is built outside the loop in either case; the flag
// decides whether its address or null goes to the conversion.
void ConvertAll(benchmark::State& state, bool in_reuseFacade)
{
    const auto& texts = IntervalTexts();
    CountingListener listener;
    IntervalParserFacade facade;
    for (auto _ : state) {
        for (const std::string& t : texts) {
            // A new value for each text, so no result carries over into the next conversion.
            TDWDaySecondInterval value;
            int32_t length = 0;
            CharToIntervalTypesConversion::ConvertCharToSqlInterval<TDW_SQL_INTERVAL_DAY_TO_SECOND>(
                t.data(), static_cast<uint32_t>(t.size()), value, length, 6, 9, &listener,
                in_reuseFacade ? &facade : nullptr);
            benchmark::DoNotOptimize(value);
        }
    }
    // The count runs over all passes, so a single posted result turns the whole benchmark into an
    // error rather than a misleading time.
    if (listener.posts)
        state.SkipWithError("conversions posted results");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

void BM_IntervalReusedFacade(benchmark::State& state) { ConvertAll(state, true); }
void BM_IntervalFreshFacade(benchmark::State& state) { ConvertAll(state, false); }

void BM_TimestampToText(benchmark::State& state)
{
    const auto& stamps = Stamps();
    CountingListener listener;
    char buffer[40];
    for (auto _ : state) {
        for (const Stamp& s : stamps) {
            // Set to the full buffer size for each stamp, so nothing a call leaves in it reaches
            // the next one.
            int32_t length = sizeof(buffer);
            DateTimeTypesConversion::ConvertTimestampToChar(s.year, s.month, s.day, s.hour,
                                                            s.minute, s.second, s.fraction, 6,
                                                            buffer, length, &listener, true);
            benchmark::DoNotOptimize(buffer);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

void BM_SnprintfTimestamp(benchmark::State& state)
{
    const auto& stamps = Stamps();
    char buffer[40];
    for (auto _ : state) {
        for (const Stamp& s : stamps) {
            // Dividing by 1000 returns to microseconds: 123456000 prints as .123456. The text is
            // 26 characters long and fits the buffer.
            std::snprintf(buffer, sizeof(buffer), "%04d-%02u-%02u %02u:%02u:%02u.%06u", s.year,
                          s.month, s.day, s.hour, s.minute, s.second, s.fraction / 1000);
            benchmark::DoNotOptimize(buffer);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("interval_reused_facade", BM_IntervalReusedFacade)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("interval_fresh_facade", BM_IntervalFreshFacade)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("timestamp_to_text", BM_TimestampToText)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("snprintf_timestamp", BM_SnprintfTimestamp)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    plenth_bench::TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The first name is divided by the second. A fresh facade at 300 ms against a reused one at
    // 200 ms prints 1.50, so above 1 means that reuse pays.
    const char* ratios[][2] = {{"interval_fresh_facade", "interval_reused_facade"},
                               {"timestamp_to_text", "snprintf_timestamp"}};
    for (const auto& pair : ratios) {
        const double a = reporter.TimeOf(pair[0]);
        const double b = reporter.TimeOf(pair[1]);
        // Both times must be positive, which also rules out a division by zero.
        if (a > 0 && b > 0)
            std::printf("%s / %s time ratio: %.2f\n", pair[0], pair[1], a / b);
    }
    benchmark::Shutdown();
    return 0;
}
