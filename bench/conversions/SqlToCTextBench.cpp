// VARCHAR text into C SLONG, C DOUBLE, C NUMERIC and C TIMESTAMP through
// kept SQL-to-C converters, against glibc strtol, strtod_l and sscanf in the
// C locale on the same texts, in the same run; the ratios follow the table.
#include <benchmark/benchmark.h>

#include <locale.h>

#include <cstdio>
#include <cstdlib>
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

#include <sql.h>
#include <sqlext.h>

using namespace Talvik::Support;

namespace {

const size_t COUNT = 100000;

struct Setup {
    Setup()
    {
        for (auto& cell : table)
            cell = nullptr;
        InitializeSqlToCConverterTable(nullptr, table);
        std::mt19937 rng(11);
        char text[64];
        for (size_t i = 0; i < COUNT; ++i) {
            integers.push_back(std::to_string(static_cast<int32_t>(rng())));
            std::snprintf(text, sizeof text, "%.15g",
                          std::uniform_real_distribution<double>(-1e6, 1e6)(rng));
            doubles.push_back(text);
            std::snprintf(text, sizeof text, "%s%u.%04u", rng() % 2 ? "-" : "", rng() % 100000000,
                          rng() % 10000);
            numerics.push_back(text);
            std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%06u", 1900 + rng() % 200,
                          1 + rng() % 12, 1 + rng() % 28, rng() % 24, rng() % 60, rng() % 60,
                          rng() % 1000000);
            timestamps.push_back(text);
        }
    }

    SqlDataTypeUtilities sqlUtilities;
    SqlTypeMetadataFactory sqlMeta{&sqlUtilities, ENC_UTF_8, ENC_UTF_16LE};
    SqlCDataTypeUtilities cUtilities;
    SqlCTypeMetadataFactory cMeta{&cUtilities};
    SqlDataFactory dataFactory;
    SqlConverterFactory::SqlToCBuilder table[SqlConverterFactory::TABLE_SIZE];
    std::vector<std::string> integers, doubles, numerics, timestamps;
};

Setup& Env()
{
    static Setup setup;
    return setup;
}

// Every text through one kept VARCHAR converter into the C type.
void ConvertAll(benchmark::State& state, int16_t in_cType, const std::vector<std::string>& in_texts)
{
    AutoPtr<SqlTypeMetadata> meta(Env().sqlMeta.CreateNewSqlTypeMetadata(SQL_VARCHAR, false, TDW_BUFFER_OWNED));
    AutoPtr<SqlData> data(Env().dataFactory.CreateNewSqlData(*meta));
    SqlCData target(Env().cMeta, in_cType);
    unsigned char buffer[64];
    target.GetMetadata()->SetOctetLength(sizeof buffer);
    target.GetMetadata()->SetPrecision(38);
    target.GetMetadata()->SetScale(4);
    if (in_cType == SQL_C_TYPE_TIMESTAMP)
        target.GetMetadata()->SetPrecision(6);
    target.SetBuffer(buffer);
    AutoPtr<ISqlToCConverter> converter = Env().table[SqlConverterFactory::Index(
        meta->GetTDWType(), target.GetMetadata()->GetTDWType())](*meta, *target.GetMetadata(), nullptr);
    for (auto _ : state) {
        for (const std::string& t : in_texts) {
            data->SetLength(static_cast<uint32_t>(t.size()));
            std::memcpy(data->GetBuffer(), t.data(), t.size());
            delete converter->Convert(*data, target);
            benchmark::DoNotOptimize(buffer);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

void BM_VarcharToSlong(benchmark::State& state) { ConvertAll(state, SQL_C_SLONG, Env().integers); }
void BM_VarcharToDouble(benchmark::State& state) { ConvertAll(state, SQL_C_DOUBLE, Env().doubles); }
void BM_VarcharToNumeric(benchmark::State& state) { ConvertAll(state, SQL_C_NUMERIC, Env().numerics); }
void BM_VarcharToTimestamp(benchmark::State& state) { ConvertAll(state, SQL_C_TYPE_TIMESTAMP, Env().timestamps); }

// The peers read the same texts in the C locale, each copied into a
// terminated buffer first as the converters' holders are filled.
template <typename P>
void ParseAll(benchmark::State& state, const std::vector<std::string>& in_texts, P in_parse)
{
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    locale_t old = uselocale(c);
    char text[64];
    for (auto _ : state) {
        for (const std::string& t : in_texts) {
            std::memcpy(text, t.c_str(), t.size() + 1);
            in_parse(text, c);
        }
    }
    uselocale(old);
    freelocale(c);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

void BM_Strtol(benchmark::State& state)
{
    ParseAll(state, Env().integers, [](const char* t, locale_t) {
        long v = std::strtol(t, nullptr, 10);
        benchmark::DoNotOptimize(v);
    });
}
void BM_StrtodL(benchmark::State& state)
{
    ParseAll(state, Env().doubles, [](const char* t, locale_t c) {
        double v = strtod_l(t, nullptr, c);
        benchmark::DoNotOptimize(v);
    });
}
// A numeric read as its whole and fraction digits.
void BM_SscanfNumeric(benchmark::State& state)
{
    ParseAll(state, Env().numerics, [](const char* t, locale_t) {
        long long whole = 0;
        unsigned fraction = 0;
        benchmark::DoNotOptimize(std::sscanf(t, "%lld.%u", &whole, &fraction));
        benchmark::DoNotOptimize(whole);
        benchmark::DoNotOptimize(fraction);
    });
}
void BM_SscanfTimestamp(benchmark::State& state)
{
    ParseAll(state, Env().timestamps, [](const char* t, locale_t) {
        unsigned f[7];
        benchmark::DoNotOptimize(
            std::sscanf(t, "%u-%u-%u %u:%u:%u.%u", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6]));
        benchmark::DoNotOptimize(f);
    });
}

}  // namespace

int main(int argc, char** argv)
{
    Env();
    const char* names[][2] = {{"varchar_to_slong", "strtol"},
                              {"varchar_to_double", "strtod_l"},
                              {"varchar_to_numeric", "sscanf_numeric"},
                              {"varchar_to_timestamp", "sscanf_timestamp"}};
    benchmark::RegisterBenchmark("varchar_to_slong", BM_VarcharToSlong)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("strtol", BM_Strtol)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("varchar_to_double", BM_VarcharToDouble)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("strtod_l", BM_StrtodL)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("varchar_to_numeric", BM_VarcharToNumeric)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("sscanf_numeric", BM_SscanfNumeric)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("varchar_to_timestamp", BM_VarcharToTimestamp)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("sscanf_timestamp", BM_SscanfTimestamp)->Unit(benchmark::kMillisecond);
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
