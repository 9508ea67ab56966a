// A million SINTEGER, SBIGINT, DOUBLE and NUMERIC(18,4) cells through their
// SQL_C_CHAR functors, and the same numbers through std::to_chars and
// glibc snprintf("%.15g") in the same run; the time ratios follow the table.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "TimeKeepingReporter.h"
#include "TypedDataWrapper/ConversionFunctors/SqlApproxNumToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlIntegerToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlNumericToCFunctor.h"
#include "TypedDataWrapper/IConversionListener.h"
#include "TypedDataWrapper/TDWExactNumericType.h"

using namespace Talvik::Support;

namespace {

// Times SQL-to-text functors against plain library formatting of the same cells. Each data set is
// a function-local static, generated from a fixed seed and filled by main before the run. The
// benchmarks loop over these sets, write every cell into one reused buffer and sum the text
// lengths, so that the compiler has a result it must keep. main then prints a time ratio for each
// functor and its baseline.
const size_t COUNT = 1000000;

// Receives what the functors post and keeps just a count, so a post costs one increment and no
// allocation.
class CountingListener : public IConversionListener {
public:
    void Post(const ConversionResult&) override { ++posts; }
    size_t posts = 0;
};

// Holds a separate vector for each T. The random shift of 0 to 59 bits spreads the values over
// many lengths: a shift of 59 leaves 5 bits, so 0 to 31. Negative numbers come from the cast: a
// long long needs a shift of 0 for that, while an int keeps the low 32 bits and is negative far
// more often.
template <typename T>
const std::vector<T>& Integers()
{
    static const std::vector<T> v = [] {
        std::mt19937_64 rng(7);
        std::vector<T> values(COUNT);
        for (T& x : values)
            x = static_cast<T>(rng() >> (rng() % 60));
        return values;
    }();
    return v;
}

// A factor between -1 and 1 times a power of ten from 0 to 11, so magnitudes stay within 1e11.
const std::vector<double>& Doubles()
{
    static const std::vector<double> v = [] {
        std::mt19937_64 rng(8);
        std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
        std::vector<double> values(COUNT);
        for (double& x : values)
            x = mantissa(rng) * std::pow(10.0, static_cast<int>(rng() % 12));
        return values;
    }();
    return v;
}

// NUMERIC(18,4) values: up to 14 whole digits and four fraction digits.
const std::vector<TDWExactNumericType>& Numerics()
{
    static const std::vector<TDWExactNumericType> v = [] {
        std::mt19937_64 rng(9);
        std::vector<TDWExactNumericType> values;
        values.reserve(COUNT);
        for (size_t i = 0; i < COUNT; ++i) {
            // At most 18 digits, which a long long holds with room to spare, so the negation below
            // can't overflow.
            const long long digits = static_cast<long long>(rng() % 1000000000000000000ULL);
            // The 4 is the scale: digits 123456 stand for 12.3456. The sign comes from a draw of
            // its own.
            values.emplace_back(rng() % 2 ? digits : -digits, 4);
        }
        return values;
    }();
    return v;
}

// S selects the functor and T the cell whose address it is given, so the two must describe the
// same type, as in TDW_SQL_SINTEGER with int.
template <TDWType S, typename T>
void BM_IntegerToChar(benchmark::State& state)
{
    SqlToCFunctor<S, TDW_C_CHAR> functor;
    functor.m_targetLength = 32;
    CountingListener listener;
    char buffer[32];
    for (auto _ : state) {
        size_t total = 0;
        for (T x : Integers<T>()) {
            // Goes in as the buffer size and is read back as the text length, so it must be set
            // again for each cell.
            int32_t length = 32;
            functor(&x, 0, buffer, length, listener);
            total += static_cast<size_t>(length);
        }
        benchmark::DoNotOptimize(total);
    }
}

template <typename T>
void BM_ToChars(benchmark::State& state)
{
    char buffer[32];
    for (auto _ : state) {
        size_t total = 0;
        for (T x : Integers<T>()) {
            // to_chars writes no terminator, so the range ends one byte early to leave room for
            // it. The longest long long takes 20 characters, so the conversion can't run out of
            // space.
            const auto r = std::to_chars(buffer, buffer + sizeof(buffer) - 1, x);
            *r.ptr = '\0';
            total += static_cast<size_t>(r.ptr - buffer);
        }
        benchmark::DoNotOptimize(total);
    }
}

void BM_DoubleToChar(benchmark::State& state)
{
    SqlToCFunctor<TDW_SQL_DOUBLE, TDW_C_CHAR> functor;
    CountingListener listener;
    char buffer[32];
    for (auto _ : state) {
        size_t total = 0;
        for (double x : Doubles()) {
            int32_t length = 32;
            functor(&x, 0, buffer, length, listener);
            total += static_cast<size_t>(length);
        }
        benchmark::DoNotOptimize(total);
    }
}

void BM_Snprintf(benchmark::State& state)
{
    char buffer[32];
    for (auto _ : state) {
        size_t total = 0;
        // snprintf returns the length without the terminator. Fifteen significant digits with
        // sign, point and exponent stay well below 32 bytes.
        for (double x : Doubles())
            total += static_cast<size_t>(std::snprintf(buffer, sizeof(buffer), "%.15g", x));
        benchmark::DoNotOptimize(total);
    }
}

void BM_NumericToChar(benchmark::State& state)
{
    SqlToCFunctor<TDW_SQL_NUMERIC, TDW_C_CHAR> functor;
    functor.m_keepLeadingZero = true;
    CountingListener listener;
    char buffer[40];
    for (auto _ : state) {
        size_t total = 0;
        for (const TDWExactNumericType& x : Numerics()) {
            int32_t length = 40;
            functor(&x, 0, buffer, length, listener);
            total += static_cast<size_t>(length);
        }
        benchmark::DoNotOptimize(total);
    }
}

// The same numbers as scaled 64-bit integers through std::to_chars, with
// the point put in by hand: the least a NUMERIC(18,4) text costs.
void BM_NumericToChars(benchmark::State& state)
{
    // The integers are prepared before the loop, so the timed part is formatting alone. Each cell
    // is copied first because the multiplication changes the object and the shared cells are
    // const: 12.3456 becomes 123456.
    std::vector<long long> scaled;
    for (const TDWExactNumericType& x : Numerics()) {
        TDWExactNumericType copy(x);
        copy.MultiplyByTenToThePowerOf(4);
        scaled.push_back(copy.GetInt64());
    }
    char buffer[40];
    for (auto _ : state) {
        size_t total = 0;
        for (long long x : scaled) {
            // Division drops the four fraction digits: 123456 gives 12. The whole part has at most
            // 14 digits and a sign, which leaves room for the point, the fraction and the
            // terminator.
            const auto r = std::to_chars(buffer, buffer + 24, x / 10000);
            char* p = r.ptr;
            *p++ = '.';
            // The remainder of a negative number is negative in C++ and would give characters
            // below '0', so the magnitude is used: -123456 gives 3456.
            long long f = (x < 0 ? -x : x) % 10000;
            // Filling from the right always writes four digits, so leading zeros survive: 45
            // becomes 0045.
            for (int i = 3; i >= 0; --i, f /= 10)
                p[i] = static_cast<char>('0' + f % 10);
            p[4] = '\0';
            // Counts up to the terminator but not the terminator itself: 12.3456 adds 7.
            total += static_cast<size_t>(p + 4 - buffer);
        }
        benchmark::DoNotOptimize(total);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Functor first, baseline second. The strings must equal the names registered below, since the
    // reporter is given nothing else to find the times by.
    static const char* const pairs[][2] = {{"sinteger_to_char", "to_chars_int"},
                              {"sbigint_to_char", "to_chars_long_long"},
                              {"double_to_char", "snprintf_15g"},
                              {"numeric_18_4_to_char", "to_chars_scaled"}};
    benchmark::RegisterBenchmark("sinteger_to_char", BM_IntegerToChar<TDW_SQL_SINTEGER, int>)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("to_chars_int", BM_ToChars<int>)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("sbigint_to_char", BM_IntegerToChar<TDW_SQL_SBIGINT, long long>)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("to_chars_long_long", BM_ToChars<long long>)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("double_to_char", BM_DoubleToChar)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("snprintf_15g", BM_Snprintf)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("numeric_18_4_to_char", BM_NumericToChar)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("to_chars_scaled", BM_NumericToChars)->Unit(benchmark::kMillisecond);
    // The cells are made before any timing starts.
    Integers<int>();
    Integers<long long>();
    Doubles();
    Numerics();
    benchmark::Initialize(&argc, argv);
    plenth_bench::TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Has to follow the run, because the reporter gathers its times while the benchmarks execute.
    reporter.PrintRatios(pairs);
    benchmark::Shutdown();
    return 0;
}
