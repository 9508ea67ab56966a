// SQL-to-C converters against the plain library calls that do the same
// work, in the same run: SINTEGER, DOUBLE, NUMERIC and TIMESTAMP into C CHAR
// against glibc snprintf in the C locale, VARCHAR into C CHAR against memcpy, UTF-8 VARCHAR into UTF-16 C
// WCHAR against ICU's ucnv_convert. Each converter runs once kept (one
// Convert per value) and once built, used and deleted per value. The ratios
// follow the table.
#include <benchmark/benchmark.h>

#include <locale.h>
#include <unicode/ucnv.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "TimeKeepingReporter.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/Conversions/SqlToCConverterTableBuilder.h"
#include "TypedDataWrapper/ISqlToCConverter.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWTimestamp.h"
#include "talvik_wstring.h"

#include <sql.h>
#include <sqlext.h>

using namespace Talvik::Support;

namespace {

const size_t COUNT = 100000;

struct Setup {
    Setup()
    {
        talvik_wstring::s_driverManagerEncoding = ENC_UTF_16LE;
        for (auto& cell : table)
            cell = nullptr;
        InitializeSqlToCConverterTable(nullptr, table);
        std::mt19937 rng(7);
        for (size_t i = 0; i < COUNT; ++i) {
            timestamps.emplace_back(static_cast<int16_t>(1900 + rng() % 200), 1 + rng() % 12,
                                    1 + rng() % 28, rng() % 24, rng() % 60, rng() % 60, 0);
            std::string t;
            const size_t n = 8 + rng() % 40;
            for (size_t k = 0; k < n; ++k)
                t += (k % 7 == 3) ? "\xC3\xA9" : std::string(1, static_cast<char>('a' + rng() % 26));
            texts.push_back(t);
            integers.push_back(static_cast<int32_t>(rng()));
            doubles.push_back(std::uniform_real_distribution<double>(-1e6, 1e6)(rng));
            const uint64_t magnitude = (static_cast<uint64_t>(rng()) << 32 | rng()) % 1000000000000000000ull;
            const short sign = rng() % 2 ? 1 : -1;
            numerics.emplace_back(static_cast<unsigned long long>(magnitude), 4, sign);
            unscaled.push_back(sign * static_cast<long long>(magnitude));
        }
    }

    SqlDataTypeUtilities sqlUtilities;
    SqlTypeMetadataFactory sqlMeta{&sqlUtilities, ENC_UTF_8, ENC_UTF_16LE};
    SqlCDataTypeUtilities cUtilities;
    SqlCTypeMetadataFactory cMeta{&cUtilities};
    SqlDataFactory dataFactory;
    SqlConverterFactory::SqlToCBuilder table[SqlConverterFactory::TABLE_SIZE];
    std::vector<TDWTimestamp> timestamps;
    std::vector<std::string> texts;
    std::vector<int32_t> integers;
    std::vector<double> doubles;
    std::vector<TDWExactNumericType> numerics;
    std::vector<long long> unscaled;  // the numerics times 10^4
};

Setup& Env()
{
    static Setup setup;
    return setup;
}

// One source holder and one C target of a pair.
struct Pair {
    Pair(int16_t in_sqlType, int16_t in_cType)
        : meta(Env().sqlMeta.CreateNewSqlTypeMetadata(in_sqlType, false, TDW_BUFFER_OWNED)),
          data(Env().dataFactory.CreateNewSqlData(*meta)),
          target(Env().cMeta, in_cType)
    {
        target.GetMetadata()->SetOctetLength(sizeof(buffer));
        target.SetBuffer(buffer);
    }
    AutoPtr<ISqlToCConverter> Build()
    {
        return Env().table[SqlConverterFactory::Index(meta->GetTDWType(),
                                                      target.GetMetadata()->GetTDWType())](
            *meta, *target.GetMetadata(), nullptr);
    }
    // One value through the kept converter, or through a new one.
    template <bool Rebuild>
    void Step(ISqlToCConverter& in_kept)
    {
        if (Rebuild) {
            AutoPtr<ISqlToCConverter> c = Build();
            Run(*c);
        } else {
            Run(in_kept);
        }
    }
    void Run(ISqlToCConverter& in_converter)
    {
        ConversionResult* r = in_converter.Convert(*data, target);
        if (r)
            delete r;
        benchmark::DoNotOptimize(buffer);
    }

    AutoPtr<SqlTypeMetadata> meta;
    AutoPtr<SqlData> data;
    SqlCData target;
    unsigned char buffer[256];
};

void SetText(SqlData& io_data, const std::string& in_text)
{
    io_data.SetLength(static_cast<uint32_t>(in_text.size()));
    std::memcpy(io_data.GetBuffer(), in_text.data(), in_text.size());
}

// Every value of in_values through the pair's converter into C CHAR.
template <int16_t SqlType, typename T, bool Rebuild>
void ConvertAll(benchmark::State& state, const std::vector<T>& in_values)
{
    Pair pair(SqlType, SQL_C_CHAR);
    AutoPtr<ISqlToCConverter> kept = pair.Build();
    T& value = *static_cast<T*>(pair.data->GetBuffer());
    for (auto _ : state) {
        for (const T& v : in_values) {
            value = v;
            pair.Step<Rebuild>(*kept);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

template <bool Rebuild>
void BM_TimestampToChar(benchmark::State& state)
{
    ConvertAll<SQL_TYPE_TIMESTAMP, TDWTimestamp, Rebuild>(state, Env().timestamps);
}
template <bool Rebuild>
void BM_IntegerToChar(benchmark::State& state)
{
    ConvertAll<SQL_INTEGER, int32_t, Rebuild>(state, Env().integers);
}
template <bool Rebuild>
void BM_DoubleToChar(benchmark::State& state)
{
    ConvertAll<SQL_DOUBLE, double, Rebuild>(state, Env().doubles);
}
template <bool Rebuild>
void BM_NumericToChar(benchmark::State& state)
{
    ConvertAll<SQL_NUMERIC, TDWExactNumericType, Rebuild>(state, Env().numerics);
}

// snprintf of each value in the C locale, made by in_print.
template <typename T, typename P>
void PrintAll(benchmark::State& state, const std::vector<T>& in_values, P in_print)
{
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    locale_t old = uselocale(c);
    char buffer[256];
    for (auto _ : state) {
        for (const T& v : in_values) {
            in_print(buffer, sizeof(buffer), v);
            benchmark::DoNotOptimize(buffer);
        }
    }
    uselocale(old);
    freelocale(c);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

void BM_SnprintfInteger(benchmark::State& state)
{
    PrintAll(state, Env().integers, [](char* b, size_t n, int32_t v) { std::snprintf(b, n, "%d", v); });
}
void BM_SnprintfDouble(benchmark::State& state)
{
    PrintAll(state, Env().doubles, [](char* b, size_t n, double v) { std::snprintf(b, n, "%.15g", v); });
}
// The numeric peer prints the same values from their 64-bit unscaled form.
void BM_SnprintfNumeric(benchmark::State& state)
{
    PrintAll(state, Env().unscaled, [](char* b, size_t n, long long v) {
        std::snprintf(b, n, "%lld.%04lld", v / 10000, (v < 0 ? -v : v) % 10000);
    });
}

void BM_SnprintfTimestamp(benchmark::State& state)
{
    PrintAll(state, Env().timestamps, [](char* b, size_t n, const TDWTimestamp& ts) {
        std::snprintf(b, n, "%04d-%02u-%02u %02u:%02u:%02u", ts.Year, ts.Month, ts.Day, ts.Hour,
                      ts.Minute, ts.Second);
    });
}

template <int16_t CType, bool Rebuild>
void BM_VarcharTo(benchmark::State& state)
{
    Pair pair(SQL_VARCHAR, CType);
    AutoPtr<ISqlToCConverter> kept = pair.Build();
    for (auto _ : state) {
        for (const std::string& t : Env().texts) {
            SetText(*pair.data, t);
            pair.Step<Rebuild>(*kept);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

// The peers get the same work: the value moved into its holder, then copied
// or transcoded into the buffer with a terminator.
void BM_Memcpy(benchmark::State& state)
{
    Pair pair(SQL_VARCHAR, SQL_C_CHAR);
    for (auto _ : state) {
        for (const std::string& t : Env().texts) {
            SetText(*pair.data, t);
            const size_t n = pair.data->GetLength();
            std::memcpy(pair.buffer, pair.data->GetBuffer(), n);
            pair.buffer[n] = 0;
            benchmark::DoNotOptimize(pair.buffer);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

void BM_UcnvConvert(benchmark::State& state)
{
    Pair pair(SQL_VARCHAR, SQL_C_CHAR);
    for (auto _ : state) {
        for (const std::string& t : Env().texts) {
            SetText(*pair.data, t);
            UErrorCode status = U_ZERO_ERROR;
            ucnv_convert("UTF-16LE", "UTF-8", reinterpret_cast<char*>(pair.buffer),
                         sizeof(pair.buffer), static_cast<const char*>(pair.data->GetBuffer()),
                         static_cast<int32_t>(pair.data->GetLength()), &status);
            benchmark::DoNotOptimize(pair.buffer);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

}  // namespace

int main(int argc, char** argv)
{
    Env();
    const char* names[][2] = {{"sinteger_to_char", "snprintf_integer"},
                              {"sinteger_to_char_build", "snprintf_integer"},
                              {"double_to_char", "snprintf_double"},
                              {"double_to_char_build", "snprintf_double"},
                              {"numeric_to_char", "snprintf_numeric"},
                              {"numeric_to_char_build", "snprintf_numeric"},
                              {"timestamp_to_char", "snprintf_timestamp"},
                              {"timestamp_to_char_build", "snprintf_timestamp"},
                              {"varchar_to_char", "memcpy"},
                              {"varchar_to_char_build", "memcpy"},
                              {"utf8_to_utf16_wchar", "ucnv_convert"},
                              {"utf8_to_utf16_wchar_build", "ucnv_convert"}};
    benchmark::RegisterBenchmark("sinteger_to_char", BM_IntegerToChar<false>)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("sinteger_to_char_build", BM_IntegerToChar<true>)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("snprintf_integer", BM_SnprintfInteger)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("double_to_char", BM_DoubleToChar<false>)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("double_to_char_build", BM_DoubleToChar<true>)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("snprintf_double", BM_SnprintfDouble)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("numeric_to_char", BM_NumericToChar<false>)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("numeric_to_char_build", BM_NumericToChar<true>)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("snprintf_numeric", BM_SnprintfNumeric)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("timestamp_to_char", BM_TimestampToChar<false>)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("timestamp_to_char_build", BM_TimestampToChar<true>)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("snprintf_timestamp", BM_SnprintfTimestamp)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("varchar_to_char", BM_VarcharTo<SQL_C_CHAR, false>)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("varchar_to_char_build", BM_VarcharTo<SQL_C_CHAR, true>)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("memcpy", BM_Memcpy)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("utf8_to_utf16_wchar", BM_VarcharTo<SQL_C_WCHAR, false>)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("utf8_to_utf16_wchar_build", BM_VarcharTo<SQL_C_WCHAR, true>)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ucnv_convert", BM_UcnvConvert)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    plenth_bench::TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& pair : names) {
        const double ours = reporter.TimeOf(pair[0]);
        const double peer = reporter.TimeOf(pair[1]);
        if (ours > 0 && peer > 0)
            std::printf("%s / %s time ratio: %.2f\n", pair[0], pair[1], ours / peer);
    }
    benchmark::Shutdown();
    return 0;
}
