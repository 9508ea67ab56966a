// Number text out: the NumberConverter forms against snprintf on the same
// values, and the cost of a log statement that no channel takes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "ILogger.h"
#include "NumberConverter.h"

using namespace Talvik::Support;

namespace {

// The fixed seed gives the two integer benchmarks the same values, so their times compare like
// with like.
std::vector<long long> Integers()
{
    std::mt19937_64 rng(42);
    std::vector<long long> values(4096);
    // The right shift of 0 to 59 bits keeps the sign and leaves 5 to 64 significant bits, so short
    // and long numbers both occur.
    for (auto& v : values)
        v = static_cast<long long>(rng()) >> (rng() % 60);
    return values;
}

std::vector<double> Doubles()
{
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> dist(-100000.0, 100000.0);
    std::vector<double> values(4096);
    for (auto& v : values)
        v = dist(rng);
    return values;
}

void BM_Int64BufferForm(benchmark::State& state)
{
    const auto values = Integers();
    // The longest value, -9223372036854775808, takes 20 characters plus the terminator.
    char buffer[21];
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index (4096 becomes 0) only because the vector's size is a power of
        // two; change both together.
        benchmark::DoNotOptimize(
            NumberConverter::ConvertInt64ToString(values[i++ & 4095], sizeof buffer, buffer));
    }
}

void BM_Int64Snprintf(benchmark::State& state)
{
    const auto values = Integers();
    char buffer[21];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(snprintf(buffer, sizeof buffer, "%lld", values[i++ & 4095]));
    }
}

void BM_DoubleCharArray(benchmark::State& state)
{
    const auto values = Doubles();
    char buffer[26];
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(NumberConverter::ConvertDouble64ToCharArray(values[i++ & 4095], buffer));
}

void BM_DoubleSnprintf(benchmark::State& state)
{
    const auto values = Doubles();
    // At 15 significant digits the longest texts here, such as -1.23456789012345e-05, take 21
    // characters plus the terminator, so nothing is truncated.
    char buffer[26];
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(snprintf(buffer, sizeof buffer, "%.15g", values[i++ & 4095]));
}

void BM_DisabledLogStatement(benchmark::State& state)
{
    for (auto _ : state) {
        // The argument is a constant, so preparing it adds no work to the timed statement.
        TALVIK_LOG_DEBUG(nullptr, "Bench.cpp", "NS", "C", "F", "value %d", 5);
    }
}

}  // namespace

BENCHMARK(BM_Int64BufferForm);
BENCHMARK(BM_Int64Snprintf);
BENCHMARK(BM_DoubleCharArray);
BENCHMARK(BM_DoubleSnprintf);
BENCHMARK(BM_DisabledLogStatement);
BENCHMARK_MAIN();
