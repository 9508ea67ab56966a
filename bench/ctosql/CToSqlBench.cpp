// A million application texts through the C-to-SQL parsing functors (into
// SINTEGER, DOUBLE, NUMERIC(18,4) and TIMESTAMP) and through glibc strtoll,
// strtod_l and strptime in the same run; the time ratios follow the table.
#include <benchmark/benchmark.h>

#include <locale.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "DoubleTexts.h"
#include "CountingListener.h"
#include "TimeKeepingReporter.h"
#include "TypedDataWrapper/ConversionFunctors/CCharToSqlFunctor.h"
#include "TypedDataWrapper/IConversionListener.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWTimestamp.h"

using namespace Talvik::Support;

namespace {

const size_t COUNT = 1000000;

using plenth_bench::CountingListener;

const std::vector<std::string>& IntegerTexts()
{
    static const std::vector<std::string> v = plenth_bench::MakeIntegerTexts(COUNT, 3);
    return v;
}
const std::vector<std::string>& DoubleTexts()
{
    static const std::vector<std::string> v = plenth_bench::MakeDoubleTexts(COUNT, 4);
    return v;
}
// Up to 14 integer and 4 fraction digits, as NUMERIC(18,4) holds.
const std::vector<std::string>& NumericTexts()
{
    static const std::vector<std::string> v = [] {
        std::mt19937_64 rng(5);
        std::vector<std::string> texts(COUNT);
        char buffer[40];
        for (auto& t : texts) {
            std::snprintf(buffer, sizeof(buffer), "%s%llu.%04u", rng() % 2 ? "-" : "",
                          static_cast<unsigned long long>(rng() % 100000000000000ULL),
                          static_cast<unsigned>(rng() % 10000));
            t = buffer;
        }
        return texts;
    }();
    return v;
}
const std::vector<std::string>& TimestampTexts()
{
    static const std::vector<std::string> v = [] {
        std::mt19937 rng(6);
        std::vector<std::string> texts(COUNT);
        char buffer[40];
        for (auto& t : texts) {
            std::snprintf(buffer, sizeof(buffer), "%04u-%02u-%02u %02u:%02u:%02u",
                          1900 + rng() % 200, 1 + rng() % 12, 1 + rng() % 28, rng() % 24,
                          rng() % 60, rng() % 60);
            t = buffer;
        }
        return texts;
    }();
    return v;
}

template <TDWType S, typename T, typename Setup>
void RunFunctor(benchmark::State& state, const std::vector<std::string>& in_texts, Setup in_setup)
{
    CToSqlFunctor<TDW_C_CHAR, S> functor;
    in_setup(functor);
    CountingListener listener;
    T value;
    for (auto _ : state) {
        for (const std::string& t : in_texts) {
            int32_t length = static_cast<int32_t>(sizeof(T));
            functor.Convert(t.data(), static_cast<int32_t>(t.size()), &value, length, listener);
            benchmark::DoNotOptimize(value);
        }
    }
    if (listener.posts)
        state.SkipWithError("a text was refused");
}

const auto NoSetup = [](auto&) {};

void BM_ToSinteger(benchmark::State& state)
{
    RunFunctor<TDW_SQL_SINTEGER, int>(state, IntegerTexts(), NoSetup);
}
void BM_ToDouble(benchmark::State& state)
{
    RunFunctor<TDW_SQL_DOUBLE, double>(state, DoubleTexts(), NoSetup);
}
void BM_ToNumeric(benchmark::State& state)
{
    RunFunctor<TDW_SQL_NUMERIC, TDWExactNumericType>(state, NumericTexts(), [](auto& f) {
        f.m_precision = 18;
        f.m_scale = 4;
    });
}
void BM_ToTimestamp(benchmark::State& state)
{
    RunFunctor<TDW_SQL_TYPE_TIMESTAMP, TDWTimestamp>(
        state, TimestampTexts(), [](auto& f) { f.m_fractionalPrecision = 0; });
}

void BM_Strtoll(benchmark::State& state)
{
    for (auto _ : state) {
        long long sum = 0;
        for (const std::string& t : IntegerTexts())
            sum += std::strtoll(t.c_str(), nullptr, 10);
        benchmark::DoNotOptimize(sum);
    }
}

void StrtodOver(benchmark::State& state, const std::vector<std::string>& in_texts)
{
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& t : in_texts)
            sum += strtod_l(t.c_str(), nullptr, c);
        benchmark::DoNotOptimize(sum);
    }
    freelocale(c);
}
void BM_Strtod(benchmark::State& state) { StrtodOver(state, DoubleTexts()); }
void BM_StrtodNumeric(benchmark::State& state) { StrtodOver(state, NumericTexts()); }

void BM_Strptime(benchmark::State& state)
{
    for (auto _ : state) {
        struct tm tm = {};
        for (const std::string& t : TimestampTexts()) {
            strptime(t.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
            benchmark::DoNotOptimize(tm);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const char* pairs[][2] = {{"to_sinteger", "strtoll"},
                              {"to_double", "strtod_l"},
                              {"to_numeric_18_4", "strtod_l_numeric_texts"},
                              {"to_timestamp", "strptime"}};
    benchmark::RegisterBenchmark("to_sinteger", BM_ToSinteger)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("strtoll", BM_Strtoll)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("to_double", BM_ToDouble)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("strtod_l", BM_Strtod)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("to_numeric_18_4", BM_ToNumeric)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("strtod_l_numeric_texts", BM_StrtodNumeric)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("to_timestamp", BM_ToTimestamp)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("strptime", BM_Strptime)->Unit(benchmark::kMillisecond);
    // The texts are made before any timing starts.
    IntegerTexts();
    DoubleTexts();
    NumericTexts();
    TimestampTexts();
    benchmark::Initialize(&argc, argv);
    plenth_bench::TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& pair : pairs) {
        const double ours = reporter.TimeOf(pair[0]);
        const double theirs = reporter.TimeOf(pair[1]);
        if (ours > 0 && theirs > 0)
            std::printf("%s / %s time ratio: %.2f\n", pair[0], pair[1], ours / theirs);
    }
    benchmark::Shutdown();
    return 0;
}
