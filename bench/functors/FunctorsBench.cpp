// A million VARCHAR cells through the SQL-to-C functors (short and long text
// to SQL_C_CHAR and to UTF-16 SQL_C_WCHAR, text to SQL_C_SLONG and
// SQL_C_DOUBLE) and through memcpy, ICU ucnv_convert, strtol and strtod_l in
// the same run; the time ratios follow the table.
#include <benchmark/benchmark.h>

#include <locale.h>
#include <unicode/ucnv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DoubleTexts.h"
#include "CountingListener.h"
#include "TimeKeepingReporter.h"
#include "TypedDataWrapper/ConversionFunctors/SqlCharToCFunctor.h"
#include "TypedDataWrapper/IConversionListener.h"

using namespace Talvik::Support;

namespace {

// Each conversion runs beside a plain library routine over the same cells, so that their times can
// be compared within one run. The cell accessors build their million texts once, from fixed seeds,
// and hand out the same vector afterwards; main calls them first because the benchmarks call them
// inside the timed loops. The loops keep their results alive through DoNotOptimize, on the output
// buffer for text and on a sum for numbers. The reporter passed to the run then prints the ratios
// for the name pairs listed in main.
const size_t COUNT = 1000000;

using plenth_bench::CountingListener;

// Makes COUNT cells of in_length letters a to z. Each letter is one byte in UTF-8 and two in
// UTF-16, so 250 letters need 500 bytes in the wide tests. The same seed gives the same cells in
// each run.
std::vector<std::string> Texts(size_t in_length, unsigned in_seed)
{
    std::mt19937 rng(in_seed);
    std::vector<std::string> v(COUNT);
    for (auto& t : v) {
        t.resize(in_length);
        for (char& c : t)
            c = static_cast<char>('a' + rng() % 26);
    }
    return v;
}

const std::vector<std::string>& ShortTexts()
{
    static const std::vector<std::string> v = Texts(12, 1);
    return v;
}
const std::vector<std::string>& LongTexts()
{
    static const std::vector<std::string> v = Texts(250, 2);
    return v;
}
const std::vector<std::string>& IntegerTexts()
{
    static const std::vector<std::string> v = plenth_bench::MakeIntegerTexts(COUNT, 3);
    return v;
}
const std::vector<std::string>& DoubleTexts()
{
    static const std::vector<std::string> texts = plenth_bench::MakeDoubleTexts(COUNT, 4);
    return texts;
}

const std::vector<std::string>& Cells(int in_long) { return in_long ? LongTexts() : ShortTexts(); }

void BM_ToChar(benchmark::State& state)
{
    CharToCharIdentEncCvtFunctor<1> functor;
    functor.m_targetLength = 512;
    char out[512];
    CountingListener listener;
    for (auto _ : state) {
        for (const std::string& t : Cells(static_cast<int>(state.range(0)))) {
            // Set anew for each cell, so a call starts from the full 512 bytes whatever the one
            // before did to it.
            int32_t length = 512;
            functor(t.data(), static_cast<int32_t>(t.size()), out, length, listener);
            benchmark::DoNotOptimize(out);
        }
    }
}

void BM_Memcpy(benchmark::State& state)
{
    char out[512];
    for (auto _ : state) {
        for (const std::string& t : Cells(static_cast<int>(state.range(0)))) {
            std::memcpy(out, t.data(), t.size());
            // memcpy adds no terminator, so it is written here; the longest cell takes 251 of the
            // 512 bytes.
            out[t.size()] = '\0';
            benchmark::DoNotOptimize(out);
        }
    }
}

void BM_ToWChar(benchmark::State& state)
{
    CharToFromWCharCvtFunctor functor(ENC_UTF_8, ENC_UTF_16LE);
    char out[1024];
    CountingListener listener;
    for (auto _ : state) {
        for (const std::string& t : Cells(static_cast<int>(state.range(0)))) {
            int32_t length = 1024;
            functor(t.data(), static_cast<int32_t>(t.size()), out, length, listener);
            benchmark::DoNotOptimize(out);
        }
    }
}

void BM_UcnvConvert(benchmark::State& state)
{
    char out[1024];
    for (auto _ : state) {
        for (const std::string& t : Cells(static_cast<int>(state.range(0)))) {
            // ICU functions return at once when status already holds a failure, so each call gets
            // a fresh one.
            UErrorCode status = U_ZERO_ERROR;
            // ucnv_convert takes converter names and opens and closes both converters on each
            // call, so that set-up weighs more in the time of the 12-letter cells than of the
            // 250-letter ones. The capacity is in bytes.
            ucnv_convert("UTF-16LE", "UTF-8", out, sizeof(out), t.data(),
                         static_cast<int32_t>(t.size()), &status);
            benchmark::DoNotOptimize(out);
        }
    }
}

void BM_ToSlong(benchmark::State& state)
{
    SqlToCFunctor<TDW_SQL_VARCHAR, TDW_C_SLONG> functor;
    CountingListener listener;
    for (auto _ : state) {
        long long sum = 0;
        for (const std::string& t : IntegerTexts()) {
            int value = 0;
            int32_t length = 4;
            functor(t.data(), static_cast<int32_t>(t.size()), &value, length, listener);
            // A 64-bit sum cannot overflow here: a million values of at most 2^31 in magnitude
            // stay near 2.1e15.
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_Strtol(benchmark::State& state)
{
    for (auto _ : state) {
        long long sum = 0;
        // strtol finds the end by the terminator, so it gets c_str(), where the functor gets a
        // pointer and a length.
        for (const std::string& t : IntegerTexts())
            sum += std::strtol(t.c_str(), nullptr, 10);
        benchmark::DoNotOptimize(sum);
    }
}

void BM_ToDouble(benchmark::State& state)
{
    SqlToCFunctor<TDW_SQL_VARCHAR, TDW_C_DOUBLE> functor;
    CountingListener listener;
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& t : DoubleTexts()) {
            double value = 0;
            int32_t length = 8;
            functor(t.data(), static_cast<int32_t>(t.size()), &value, length, listener);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_StrtodL(benchmark::State& state)
{
    // The C locale fixes the decimal point as '.', whatever the process locale is. It is created
    // and freed outside the timed loop, since strtod_l only reads it.
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& t : DoubleTexts())
            sum += strtod_l(t.c_str(), nullptr, c);
        benchmark::DoNotOptimize(sum);
    }
    freelocale(c);
}

}  // namespace

int main(int argc, char** argv)
{
    // Names must match the registered ones, with the suffix that Arg adds: to_char with Arg(1) is
    // reported as to_char/1. The functor comes first in each pair, its baseline second.
    const char* pairs[][2] = {{"to_char/0", "memcpy/0"},       {"to_char/1", "memcpy/1"},
                              {"to_wchar/0", "ucnv_convert/0"}, {"to_wchar/1", "ucnv_convert/1"},
                              {"to_slong", "strtol"},           {"to_double", "strtod_l"}};
    // Argument 0: short cells (12 characters), 1: long cells (250).
    benchmark::RegisterBenchmark("to_char", BM_ToChar)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("memcpy", BM_Memcpy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("to_wchar", BM_ToWChar)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ucnv_convert", BM_UcnvConvert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("to_slong", BM_ToSlong)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("strtol", BM_Strtol)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("to_double", BM_ToDouble)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("strtod_l", BM_StrtodL)->Unit(benchmark::kMillisecond);
    // The cells are made before any timing starts.
    ShortTexts();
    LongTexts();
    IntegerTexts();
    DoubleTexts();
    benchmark::Initialize(&argc, argv);
    plenth_bench::TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(pairs);
    benchmark::Shutdown();
    return 0;
}
