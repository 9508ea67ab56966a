// Server numeric text into TDWExactNumericType and back, a million cells per
// iteration, with the heap allocations per value counted by a replaced global
// operator new. Run: exactnumeric_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "TypedDataWrapper/TDWExactNumericType.h"

using Talvik::Support::TDWExactNumericType;

namespace {

std::atomic<unsigned long long> g_allocations{0};

// The text PostgreSQL sends for numeric columns: money-like amounts, integers
// of every width, ratios with long fractions, small and wide values.
const std::vector<std::string>& Corpus()
{
    static const std::vector<std::string> s_corpus = [] {
        std::vector<std::string> texts;
        texts.reserve(1000000);
        std::mt19937_64 rng(2026);
        char buf[200];
        while (texts.size() < 1000000) {
            switch (rng() % 5) {
            case 0:
                std::snprintf(buf, sizeof buf, "%s%llu.%02u", rng() % 8 ? "" : "-",
                              static_cast<unsigned long long>(rng() % 10000000),
                              static_cast<unsigned>(rng() % 100));
                break;
            case 1:
                std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(rng()) >> (rng() % 63));
                break;
            case 2:
                std::snprintf(buf, sizeof buf, "0.%020llu", static_cast<unsigned long long>(rng()));
                break;
            case 3: {
                // 20 to 60 significant digits around the point.
                std::string s;
                const int digits = 20 + static_cast<int>(rng() % 41);
                for (int i = 0; i < digits; ++i)
                    s += static_cast<char>('0' + (i ? rng() % 10 : 1 + rng() % 9));
                s.insert(1 + rng() % (digits - 1), ".");
                std::snprintf(buf, sizeof buf, "%s", s.c_str());
                break;
            }
            default: {
                std::string s(1 + rng() % 130, '9');
                std::snprintf(buf, sizeof buf, "%s", s.c_str());
                break;
            }
            }
            texts.emplace_back(buf);
        }
        return texts;
    }();
    return s_corpus;
}

void SetAllocationCounters(benchmark::State& state, unsigned long long in_before)
{
    const double values = static_cast<double>(state.iterations()) * Corpus().size();
    state.counters["allocs_per_value"] =
        static_cast<double>(g_allocations.load() - in_before) / values;
    state.counters["values"] = benchmark::Counter(values, benchmark::Counter::kIsRate);
}

// Parses every text of the corpus per iteration and hands the value to
// in_use; the counters give values per second and allocations per value.
template <typename F>
void ForEachParsed(benchmark::State& state, F in_use)
{
    const auto& corpus = Corpus();
    const unsigned long long before = g_allocations.load();
    for (auto _ : state) {
        for (const std::string& text : corpus) {
            TDWExactNumericType value;
            value.Set(text.data(), static_cast<unsigned int>(text.size()), false);
            in_use(text, value);
        }
    }
    SetAllocationCounters(state, before);
}

void BM_ParseServerText(benchmark::State& state)
{
    ForEachParsed(state, [](const std::string&, TDWExactNumericType& value) {
        benchmark::DoNotOptimize(value);
    });
}
BENCHMARK(BM_ParseServerText)->Unit(benchmark::kMillisecond);

// Parse, then the plain text with the leading zero (what the server sent).
void BM_ParseAndWriteBack(benchmark::State& state)
{
    size_t mismatches = 0;
    ForEachParsed(state, [&](const std::string& text, TDWExactNumericType& value) {
        const std::string back = value.ToString(true);
        mismatches += back.size() != text.size();
        benchmark::DoNotOptimize(back.data());
    });
    if (mismatches)
        state.SkipWithError("text did not round-trip");
}
BENCHMARK(BM_ParseAndWriteBack)->Unit(benchmark::kMillisecond);

// The canonical key text and hash, as the data-store hashers use them.
void BM_ParseAndHash(benchmark::State& state)
{
    ForEachParsed(state, [](const std::string&, TDWExactNumericType& value) {
        benchmark::DoNotOptimize(value.Hash(17));
    });
}
BENCHMARK(BM_ParseAndHash)->Unit(benchmark::kMillisecond);

}  // namespace

void* operator new(std::size_t in_size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(in_size ? in_size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* in_pointer) noexcept
{
    std::free(in_pointer);
}

void operator delete(void* in_pointer, std::size_t) noexcept
{
    std::free(in_pointer);
}

BENCHMARK_MAIN();
