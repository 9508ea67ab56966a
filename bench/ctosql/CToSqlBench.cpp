// A million application texts through the C-to-SQL parsing functors (into
// SINTEGER, DOUBLE, NUMERIC(18,4) and TIMESTAMP) and through glibc strtoll,
// strtod_l and strptime; and a million SQL_C_DOUBLE, SQL_C_SLONG and
// SQL_C_NUMERIC values into VARCHAR and through snprintf("%.15g") and
// std::to_chars, in the same run. The time ratios follow the table.
#include <benchmark/benchmark.h>

#include <locale.h>
#include <sql.h>
#include <sqltypes.h>
#include <time.h>

#include <cstdio>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DoubleTexts.h"
#include "CountingListener.h"
#include "TimeKeepingReporter.h"
#include "TypedDataWrapper/ConversionFunctors/CApproxNumToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CCharToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CNumericToSqlFunctor.h"
#include "TypedDataWrapper/IConversionListener.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWTimestamp.h"

using namespace Talvik::Support;

namespace {

// Each iteration of a benchmark in this program walks one whole vector of this many elements, so a
// time in milliseconds reads directly as nanoseconds per conversion: 25 ms for 1000000 texts is 25
// ns each. Both sides of a ratio must handle the same count, or the ratio means nothing.
const size_t COUNT = 1000000;

using plenth_bench::CountingListener;

const std::vector<std::string>& IntegerTexts()
{
    // A function-local static is built on the first call and returned by reference afterwards, so
    // the functor and strtoll parse the very same strings.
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
        // The seed is fixed, so repeated runs of one build measure the same texts.
        std::mt19937_64 rng(5);
        std::vector<std::string> texts(COUNT);
        char buffer[40];
        for (auto& t : texts) {
            // The first modulus leaves at most 14 digits and %04u pads the fraction to exactly
            // four, so 5 and 42 give "5.0042". The longest text is a sign, 14 digits, a point and
            // 4 digits, 20 characters, well inside the buffer. The compiler chooses the order in
            // which the three rng() calls are evaluated, so another compiler may make other texts
            // from the same seed.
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
            // Days stop at 28, so each date exists in any month and year without a leap-year
            // check. Years run from 1900 to 2099, and there is no fractional part.
            std::snprintf(buffer, sizeof(buffer), "%04u-%02u-%02u %02u:%02u:%02u",
                          1900 + rng() % 200, 1 + rng() % 12, 1 + rng() % 28, rng() % 24,
                          rng() % 60, rng() % 60);
            t = buffer;
        }
        return texts;
    }();
    return v;
}

// S and T appear in no parameter, so callers must name them, while Setup is deduced. T has to be
// the C++ type that the functor writes for S, because its size is passed as the target length.
template <TDWType S, typename T, typename Setup>
void RunFunctor(benchmark::State& state, const std::vector<std::string>& in_texts, Setup in_setup)
{
    CToSqlFunctor<TDW_C_CHAR, S> functor;
    // The functor is configured once, before the timed loop, and then reused for each text.
    in_setup(functor);
    CountingListener listener;
    T value;
    for (auto _ : state) {
        for (const std::string& t : in_texts) {
            // The length is a fresh variable for each text, so whatever Convert does with it
            // cannot carry over into the next conversion.
            int32_t length = static_cast<int32_t>(sizeof(T));
            functor.Convert(t.data(), static_cast<int32_t>(t.size()), &value, length, listener);
            // Makes the compiler treat the value as used; without it the conversion could be
            // dropped as dead code.
            benchmark::DoNotOptimize(value);
        }
    }
    // Tested after the loop to keep the check out of the timing. One refused text is enough to
    // turn the result into an error, since the time of a failing path would not be comparable.
    if (listener.posts)
        state.SkipWithError("a text was refused");
}

// A generic lambda, so it accepts each functor type that needs no settings beyond its defaults.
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
        // These two settings must agree with NumericTexts(): 14 integer digits plus 4 fraction
        // digits make 18, so "-99999999999999.9999" just fits.
        f.m_precision = 18;
        f.m_scale = 4;
    });
}
void BM_ToTimestamp(benchmark::State& state)
{
    // The texts end at the seconds, so no fractional digits are asked for.
    RunFunctor<TDW_SQL_TYPE_TIMESTAMP, TDWTimestamp>(
        state, TimestampTexts(), [](auto& f) { f.m_fractionalPrecision = 0; });
}

void BM_Strtoll(benchmark::State& state)
{
    for (auto _ : state) {
        // Adding up the results lets a single DoNotOptimize after the inner loop keep all the
        // calls alive.
        long long sum = 0;
        for (const std::string& t : IntegerTexts())
            sum += std::strtoll(t.c_str(), nullptr, 10);
        benchmark::DoNotOptimize(sum);
    }
}

void StrtodOver(benchmark::State& state, const std::vector<std::string>& in_texts)
{
    // An explicit "C" locale fixes the decimal point as a period whatever the process locale is.
    // It is created and freed outside the loop, so neither cost is timed.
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
// The same texts as to_numeric_18_4, but the result is a double. Eighteen digits can exceed the 53
// bits of its significand, so this baseline rounds where an exact numeric would not.
void BM_StrtodNumeric(benchmark::State& state) { StrtodOver(state, NumericTexts()); }

void BM_Strptime(benchmark::State& state)
{
    for (auto _ : state) {
        // Cleared once per pass, not per text: the format sets all six date and time fields each
        // time, so no field from an earlier text shows through.
        struct tm tm = {};
        for (const std::string& t : TimestampTexts()) {
            strptime(t.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
            benchmark::DoNotOptimize(tm);
        }
    }
}

// ---- Values into VARCHAR.

const std::vector<double>& Doubles()
{
    static const std::vector<double> v = [] {
        std::mt19937_64 rng(7);
        // The generator's sequence is fixed by the C++ standard but the distribution's mapping is
        // not, so another standard library may give other doubles.
        std::uniform_real_distribution<double> dist(-1e6, 1e6);
        std::vector<double> values(COUNT);
        for (double& d : values)
            d = dist(rng);
        return values;
    }();
    return v;
}
const std::vector<int32_t>& Slongs()
{
    static const std::vector<int32_t> v = [] {
        std::mt19937 rng(8);
        // Casting the full 32-bit output covers the whole int32_t range; 4294967295, for instance,
        // becomes -1.
        std::vector<int32_t> values(COUNT);
        for (int32_t& i : values)
            i = static_cast<int32_t>(rng());
        return values;
    }();
    return v;
}
// 18-digit magnitudes at the application's scale 4.
const std::vector<SQL_NUMERIC_STRUCT>& Numerics()
{
    static const std::vector<SQL_NUMERIC_STRUCT> v = [] {
        std::mt19937_64 rng(9);
        std::vector<SQL_NUMERIC_STRUCT> values(COUNT);
        for (SQL_NUMERIC_STRUCT& n : values) {
            // Only the low 8 of the 16 bytes of val are written below, so the rest must be zero or
            // they would add to the magnitude.
            std::memset(&n, 0, sizeof(n));
            n.precision = 18;
            n.scale = 4;
            // In ODBC 1 means positive and 0 negative.
            n.sign = static_cast<SQLCHAR>(rng() % 2);
            const uint64_t magnitude = rng() % 1000000000000000000ULL;
            // val holds the magnitude with the lowest byte first, so this plain copy relies on a
            // little-endian host. A magnitude of 12345 at scale 4 stands for 1.2345. The modulus
            // of 10^18 keeps it within 18 digits and within uint64_t.
            std::memcpy(n.val, &magnitude, sizeof(magnitude));
        }
        return values;
    }();
    return v;
}

template <TDWType C, typename T, typename Setup>
void RunToVarchar(benchmark::State& state, const std::vector<T>& in_values, Setup in_setup)
{
    CToSqlFunctor<C, TDW_SQL_VARCHAR> functor;
    // The same 40 appears as the size of out and as the length handed over per value; change all
    // three together.
    functor.m_targetLength = 40;
    in_setup(functor);
    CountingListener listener;
    char out[40];
    for (auto _ : state) {
        for (const T& v : in_values) {
            int32_t length = 40;
            // The branch not taken is never instantiated, so the double functor needs only
            // operator() and the others only a Convert that takes the two extra flags.
            if constexpr (C == TDW_C_DOUBLE)
                functor(&v, sizeof(T), out, length, listener);
            else
                functor.Convert(&v, sizeof(T), out, length, listener, false, false);
            benchmark::DoNotOptimize(out);
        }
    }
    if (listener.posts)
        state.SkipWithError("a value was refused");
}

void BM_DoubleToVarchar(benchmark::State& state)
{
    RunToVarchar<TDW_C_DOUBLE>(state, Doubles(), NoSetup);
}
void BM_SlongToVarchar(benchmark::State& state)
{
    RunToVarchar<TDW_C_SLONG>(state, Slongs(), NoSetup);
}
void BM_NumericToVarchar(benchmark::State& state)
{
    // Must equal the scale that Numerics() stores in each struct.
    RunToVarchar<TDW_C_NUMERIC>(state, Numerics(), [](auto& f) { f.m_sourceScale = 4; });
}

void BM_Snprintf15g(benchmark::State& state)
{
    char out[40];
    for (auto _ : state) {
        for (double d : Doubles()) {
            // Fifteen significant digits: -123456.789012345678 becomes "-123456.789012346".
            std::snprintf(out, sizeof(out), "%.15g", d);
            benchmark::DoNotOptimize(out);
        }
    }
}
void BM_ToCharsDouble(benchmark::State& state)
{
    char out[40];
    for (auto _ : state) {
        for (double d : Doubles()) {
            // By definition this gives the text of %.15g in the C locale, but to_chars writes no
            // terminating null, so out is not a C string here.
            std::to_chars(out, out + sizeof(out), d, std::chars_format::general, 15);
            benchmark::DoNotOptimize(out);
        }
    }
}
void BM_ToCharsSlong(benchmark::State& state)
{
    char out[40];
    for (auto _ : state) {
        for (int32_t i : Slongs()) {
            std::to_chars(out, out + sizeof(out), i);
            benchmark::DoNotOptimize(out);
        }
    }
}
void BM_SnprintfSlong(benchmark::State& state)
{
    char out[40];
    for (auto _ : state) {
        for (int32_t i : Slongs()) {
            std::snprintf(out, sizeof(out), "%d", i);
            benchmark::DoNotOptimize(out);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Each row is the converter's benchmark and then its baseline. The strings repeat the names
    // registered below, so a rename has to be made in both places. The numeric rows are set
    // against the formatting of doubles, which are different values from those in Numerics().
    const char* pairs[][2] = {{"to_sinteger", "strtoll"},
                              {"to_double", "strtod_l"},
                              {"to_numeric_18_4", "strtod_l_numeric_texts"},
                              {"to_timestamp", "strptime"},
                              {"double_to_varchar", "snprintf_15g"},
                              {"double_to_varchar", "to_chars_double_15"},
                              {"slong_to_varchar", "snprintf_d"},
                              {"slong_to_varchar", "to_chars_slong"},
                              {"numeric_to_varchar", "snprintf_15g"},
                              {"numeric_to_varchar", "to_chars_double_15"}};
    benchmark::RegisterBenchmark("to_sinteger", BM_ToSinteger)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("strtoll", BM_Strtoll)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("to_double", BM_ToDouble)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("strtod_l", BM_Strtod)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("to_numeric_18_4", BM_ToNumeric)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("strtod_l_numeric_texts", BM_StrtodNumeric)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("to_timestamp", BM_ToTimestamp)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("strptime", BM_Strptime)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("double_to_varchar", BM_DoubleToVarchar)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("snprintf_15g", BM_Snprintf15g)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("to_chars_double_15", BM_ToCharsDouble)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("slong_to_varchar", BM_SlongToVarchar)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("snprintf_d", BM_SnprintfSlong)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("to_chars_slong", BM_ToCharsSlong)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("numeric_to_varchar", BM_NumericToVarchar)
        ->Unit(benchmark::kMillisecond);
    // The texts and values are made before any timing starts.
    IntegerTexts();
    DoubleTexts();
    NumericTexts();
    TimestampTexts();
    Doubles();
    Slongs();
    Numerics();
    // Takes the library's own flags, such as a benchmark filter, out of argc and argv, so it has
    // to come before the run.
    benchmark::Initialize(&argc, argv);
    // The same reporter object serves the run and the ratios, so PrintRatios can only follow
    // RunSpecifiedBenchmarks.
    plenth_bench::TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(pairs);
    benchmark::Shutdown();
    return 0;
}
