// A million numeric texts to integers and to doubles, and a million doubles
// to text, through the conversion primitives and through glibc (strtoll,
// strtod_l in the C locale, snprintf "%.15g") in the same run; the ratios
// follow the table.
#include <benchmark/benchmark.h>

#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "DoubleTexts.h"
#include "CountingListener.h"
#include "TimeKeepingReporter.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/Conversions/NumericTypesConversion.h"
#include "TypedDataWrapper/Conversions/StringTypesConversion.h"
#include "TypedDataWrapper/IConversionListener.h"

using namespace Talvik::Support;

namespace {

const size_t COUNT = 1000000;

using plenth_bench::CountingListener;

const std::vector<std::string>& IntegerTexts()
{
    static std::vector<std::string> texts = [] {
        std::mt19937_64 rng(1);
        std::vector<std::string> v(COUNT);
        for (auto& t : v)
            t = std::to_string(static_cast<long long>(rng()) >> (rng() % 62));
        return v;
    }();
    return texts;
}

const std::vector<std::string>& DoubleTexts()
{
    static const std::vector<std::string> texts = plenth_bench::MakeDoubleTexts(COUNT, 2);
    return texts;
}

const std::vector<double>& Doubles()
{
    static std::vector<double> values = [] {
        std::mt19937_64 rng(3);
        std::uniform_real_distribution<double> dist(-1e6, 1e6);
        std::vector<double> v(COUNT);
        for (auto& d : v)
            d = dist(rng);
        return v;
    }();
    return values;
}

void BM_TextToInteger(benchmark::State& state)
{
    const auto& texts = IntegerTexts();
    CountingListener listener;
    for (auto _ : state) {
        long long sum = 0;
        for (const std::string& t : texts) {
            long long v = 0;
            StringTypesConversion::StringToInteger<long long>(t.data(), static_cast<uint32_t>(t.size()),
                                                              false, v, &listener);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

void BM_Strtoll(benchmark::State& state)
{
    const auto& texts = IntegerTexts();
    for (auto _ : state) {
        long long sum = 0;
        for (const std::string& t : texts)
            sum += std::strtoll(t.c_str(), nullptr, 10);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

void BM_TextToDouble(benchmark::State& state)
{
    const auto& texts = DoubleTexts();
    CountingListener listener;
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& t : texts) {
            double v = 0;
            int32_t length = 0;
            StringTypesConversion::ConvertCharToApproxNum(t.data(), static_cast<uint32_t>(t.size()),
                                                          &v, length, &listener, true);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

void BM_StrtodL(benchmark::State& state)
{
    const auto& texts = DoubleTexts();
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& t : texts)
            sum += strtod_l(t.c_str(), nullptr, c);
        benchmark::DoNotOptimize(sum);
    }
    freelocale(c);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

void BM_DoubleToText(benchmark::State& state)
{
    const auto& values = Doubles();
    CountingListener listener;
    char buffer[64];
    for (auto _ : state) {
        for (double d : values) {
            int32_t length = sizeof(buffer);
            ApproxNumTypesConversion::ConvertToChar<TDW_SQL_DOUBLE, true>(&d, 0, buffer, length,
                                                                          &listener);
            benchmark::DoNotOptimize(buffer);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

void BM_Snprintf15g(benchmark::State& state)
{
    const auto& values = Doubles();
    char buffer[64];
    for (auto _ : state) {
        for (double d : values) {
            std::snprintf(buffer, sizeof(buffer), "%.15g", d);
            benchmark::DoNotOptimize(buffer);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

}  // namespace

int main(int argc, char** argv)
{
    const char* names[][2] = {{"text_to_integer", "strtoll"},
                              {"text_to_double", "strtod_l"},
                              {"double_to_text", "snprintf_15g"}};
    benchmark::RegisterBenchmark("text_to_integer", BM_TextToInteger)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("strtoll", BM_Strtoll)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("text_to_double", BM_TextToDouble)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("strtod_l", BM_StrtodL)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("double_to_text", BM_DoubleToText)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("snprintf_15g", BM_Snprintf15g)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    plenth_bench::TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& pair : names) {
        const double ours = reporter.TimeOf(pair[0]);
        const double glibc = reporter.TimeOf(pair[1]);
        if (ours > 0 && glibc > 0)
            std::printf("%s / %s time ratio: %.2f\n", pair[0], pair[1], ours / glibc);
    }
    benchmark::Shutdown();
    return 0;
}
