// 1M-cell segments through the generic bulk converters (VARCHAR into C SLONG,
// C DOUBLE and C TYPE_TIMESTAMP; BIT, VARBINARY(16) and DAY TO SECOND records
// into C CHAR), against the row-by-row converters of the same pairs and a
// glibc loop (strtol, strtod_l and sscanf in the C locale, snprintf) on the
// same cells, in one run; the ratios follow the table.
#include <benchmark/benchmark.h>

#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "TimeKeepingReporter.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/Conversions/SqlToCBulkGenericBuilders.h"
#include "TypedDataWrapper/Conversions/SqlToCConverterTableBuilder.h"
#include "TypedDataWrapper/IConversionFlagsSource.h"
#include "TypedDataWrapper/ISqlToCConverter.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlToCBulkConverter.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"

using namespace Talvik::Support;

namespace {

// Makes six columns of a million cells and times three ways of converting each to its C type.
// Setup generates the cells and owns the factories, flags and converter table, and main builds it
// through Env before anything is timed. Bulk and RowByRow take a column, make Metadata from its
// types and pick their converter by the same type pair; Glibc runs a small step function per cell
// instead. Ratios are looked up by run name, so the names given at registration must stay in step
// with those put together at the end.
const size_t COUNT = 1000000;

// One instance goes to both the bulk and the row-by-row builders, so they format under the same
// settings.
struct NoFlags : IConversionFlagsSource {
    bool ShouldNumericToStringKeepLeadingZero() override { return false; }
    bool ShouldNumericToStringTruncateZero() override { return false; }
    bool IsPaddingIntervalLeadingField() override { return false; }
    bool IsKeepTimestampZeroFraction() override { return false; }
    bool IsKeepTimeZeroFraction() override { return false; }
};

struct Listener : IBulkConversionListener {
    uint32_t counter = 1;
    size_t posts = 0;
    void Post(const ConversionResult&) override { ++posts; }
    const uint32_t& GetRowNumberSource() const override { return counter; }
    void RegisterRowNumberSource(const uint32_t&) override {}
    void Reset() override {}
};

// One workload: a column of cells of SQL type (an ODBC code) bound as a C type.
struct Column {
    int16_t sqlType, cType;
    // Output bytes per cell, used by Bulk as both buffer length and row step; text targets include
    // the terminator.
    int element;
    // Raw bytes, not always text: bit, binary and interval cells can hold zero bytes, so the
    // string's own length counts.
    std::vector<std::string> cells;
};

struct Setup {
    Setup()
    {
        // The table has no initializer, so its entries are cleared before the converters are
        // filled in.
        for (auto& cell : table)
            cell = nullptr;
        InitializeSqlToCConverterTable(nullptr, table);
        // One generator with a fixed seed feeds all columns in turn, so the cells repeat from run
        // to run, and adding a draw for one column changes the others too.
        std::mt19937 rng(7);
        char text[64];
        for (Column* c : {&integers, &doubles, &timestamps, &bits, &binaries, &intervals})
            c->cells.reserve(COUNT);
        for (size_t i = 0; i < COUNT; ++i) {
            integers.cells.push_back(std::to_string(static_cast<int32_t>(rng())));
            std::snprintf(text, sizeof text, "%.15g",
                          std::uniform_real_distribution<double>(-1e6, 1e6)(rng));
            doubles.cells.push_back(text);
            std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%06u",
                          1900 + rng() % 200, 1 + rng() % 12, 1 + rng() % 28, rng() % 24,
                          rng() % 60, rng() % 60, rng() % 1000000);
            timestamps.cells.push_back(text);
            // The cell is the byte 0 or 1, not the digit character.
            bits.cells.push_back(std::string(1, static_cast<char>(rng() % 2)));
            std::string bytes(16, '\0');
            for (char& b : bytes)
                b = static_cast<char>(rng());
            binaries.cells.push_back(bytes);
            const TDWDaySecondInterval v(rng() % 100, rng() % 24, rng() % 60, rng() % 60,
                                         rng() % 1000000, rng() % 2 == 0);
            // The record is stored as its object bytes; the glibc step copies them back into a
            // record the same way.
            intervals.cells.push_back(std::string(reinterpret_cast<const char*>(&v), sizeof v));
        }
    }

    SqlDataTypeUtilities sqlUtilities;
    SqlTypeMetadataFactory sqlMeta{&sqlUtilities, ENC_UTF_8, ENC_UTF_16LE};
    SqlCDataTypeUtilities cUtilities;
    SqlCTypeMetadataFactory cMeta{&cUtilities};
    SqlDataFactory dataFactory;
    NoFlags flags;
    SqlConverterFactory::SqlToCBuilder table[SqlConverterFactory::TABLE_SIZE];
    Column integers{SQL_VARCHAR, SQL_C_SLONG, 4, {}};
    Column doubles{SQL_VARCHAR, SQL_C_DOUBLE, 8, {}};
    Column timestamps{SQL_VARCHAR, SQL_C_TYPE_TIMESTAMP, 16, {}};
    // One digit and the terminator.
    Column bits{SQL_BIT, SQL_C_CHAR, 2, {}};
    // Two hex digits for each of 16 bytes, plus the terminator.
    Column binaries{SQL_VARBINARY, SQL_C_CHAR, 33, {}};
    // The longest value, such as -99 23:59:59.999999, takes 19 characters and a terminator.
    Column intervals{SQL_INTERVAL_DAY_TO_SECOND, SQL_C_CHAR, 32, {}};
};

Setup& Env()
{
    static Setup setup;
    return setup;
}

struct Metadata {
    explicit Metadata(const Column& in_column)
        : source(Env().sqlMeta.CreateNewSqlTypeMetadata(in_column.sqlType, false, TDW_BUFFER_OWNED)),
          target(Env().cMeta, in_column.cType)
    {
        // Precision 2 for the leading field and 6 for the fraction fit the interval cells, whose
        // days stay below 100 and fractions below 1,000,000. The other columns get the same two
        // values.
        source->SetLengthOrIntervalPrecision(2);
        source->SetPrecision(6);
        target.GetMetadata()->SetOctetLength(static_cast<uint32_t>(in_column.element));
    }
    AutoPtr<SqlTypeMetadata> source;
    SqlCData target;
};

// The column as one segment (BIT strided, as the driver fills it) through
// the pair's bulk converter.
void Bulk(benchmark::State& state, const Column& in_column)
{
    Metadata m(in_column);
    const SqlToCBulkGenericBuilder builder = GetGenericSqlToCBulkBuilder(
        m.source->GetTDWType(), m.target.GetMetadata()->GetTDWType());
    AutoPtr<ISqlToCBulkConverter> converter = builder(Env().flags, *m.source, *m.target.GetMetadata());
    // These cells only point into the column's strings, which must stay unchanged while the
    // benchmark runs.
    std::vector<DataLengthColumn> cells;
    std::vector<char> bitValues;
    std::vector<int32_t> bitLengths(COUNT, 1);
    for (const std::string& c : in_column.cells) {
        cells.push_back({c.data(), static_cast<int32_t>(c.size())});
        bitValues.push_back(c[0]);
    }
    AbstractColumnSegment segment{};
    segment.m_rowCount = COUNT;
    // In the strided form row i has its value i bytes and its length i * 4 bytes from the start of
    // its array; all lengths are 1. The other columns give a pointer and a length per cell.
    if (in_column.sqlType == SQL_BIT) {
        segment.m_kind = COLSEG_STRIDED;
        segment.m_strided.m_values = bitValues.data();
        segment.m_strided.m_valueStride = 1;
        segment.m_strided.m_lengths = bitLengths.data();
        segment.m_strided.m_lengthStride = sizeof(int32_t);
    } else {
        segment.m_kind = COLSEG_DATA_LENGTH;
        segment.m_cells = cells.data();
    }
    std::vector<char> buffer(COUNT * static_cast<size_t>(in_column.element));
    std::vector<SQLLEN> lengths(COUNT);
    Listener listener;
    for (auto _ : state) {
        listener.counter = 1;
        converter->Convert(segment, buffer.data(), in_column.element, in_column.element,
                           lengths.data(), sizeof(SQLLEN), listener);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

// Every cell through one kept row-by-row converter of the pair.
void RowByRow(benchmark::State& state, const Column& in_column)
{
    Metadata m(in_column);
    AutoPtr<SqlData> data(Env().dataFactory.CreateNewSqlData(*m.source));
    // Holds one cell and is overwritten by each row, whereas Bulk writes a full column of results.
    std::vector<char> buffer(static_cast<size_t>(in_column.element) + 8);
    m.target.SetBuffer(buffer.data());
    AutoPtr<ISqlToCConverter> converter = Env().table[SqlConverterFactory::Index(
        m.source->GetTDWType(), m.target.GetMetadata()->GetTDWType())](
        *m.source, *m.target.GetMetadata(), &Env().flags);
    for (auto _ : state) {
        for (const std::string& c : in_column.cells) {
            // The length is set before the buffer is asked for, and the pointer is fetched anew
            // for each cell, so none is kept across a change of size.
            data->SetLength(static_cast<uint32_t>(c.size()));
            std::memcpy(data->GetBuffer(), c.data(), c.size());
            // The returned result belongs to the caller; deleting a null pointer does nothing, so
            // no test is needed.
            delete converter->Convert(*data, m.target);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

// The glibc peer of each column, on the same cells, each text copied into a
// terminated buffer first.
template <typename P>
void Glibc(benchmark::State& state, const Column& in_column, P in_step)
{
    char text[64];
    char out[64];
    for (auto _ : state) {
        for (const std::string& c : in_column.cells) {
            // Copies at most 63 bytes to leave room for the terminator. The bit, binary and
            // interval steps read the cell itself instead, as a zero byte would end the text
            // early, but their time still includes this copy.
            const size_t n = c.size() < sizeof text - 1 ? c.size() : sizeof text - 1;
            std::memcpy(text, c.data(), n);
            text[n] = '\0';
            in_step(text, c, out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

locale_t CLocale()
{
    // Made on the first call and reused, so only one cell pays for it. It fixes the point as the
    // decimal sign whatever the process locale is.
    static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
}

}  // namespace

int main(int argc, char** argv)
{
    Setup& e = Env();
    const struct {
        const char* name;
        const Column* column;
    } columns[] = {{"varchar_slong", &e.integers},   {"varchar_double", &e.doubles},
                   {"varchar_timestamp", &e.timestamps}, {"bit_char", &e.bits},
                   {"varbinary_char", &e.binaries},  {"daysecond_char", &e.intervals}};
    std::vector<std::string> names;
    for (const auto& c : columns) {
        names.push_back(std::string(c.name) + "/bulk");
        benchmark::RegisterBenchmark(names.back().c_str(), Bulk, *c.column)
            ->Unit(benchmark::kMillisecond);
        names.push_back(std::string(c.name) + "/row_by_row");
        benchmark::RegisterBenchmark(names.back().c_str(), RowByRow, *c.column)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("varchar_slong/glibc", [&](benchmark::State& s) {
        Glibc(s, e.integers, [](const char* t, const std::string&, char* o) {
            const long v = std::strtol(t, nullptr, 10);
            std::memcpy(o, &v, sizeof v);
        });
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("varchar_double/glibc", [&](benchmark::State& s) {
        Glibc(s, e.doubles, [](const char* t, const std::string&, char* o) {
            const double v = strtod_l(t, nullptr, CLocale());
            std::memcpy(o, &v, sizeof v);
        });
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("varchar_timestamp/glibc", [&](benchmark::State& s) {
        Glibc(s, e.timestamps, [](const char* t, const std::string&, char* o) {
            // Leading zeros are dropped by %u: .000120 reads as 120, a count of microseconds since
            // six digits are always written. Seven values take 28 of the 64 output bytes.
            unsigned f[7] = {};
            std::sscanf(t, "%u-%u-%u %u:%u:%u.%u", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6]);
            std::memcpy(o, f, sizeof f);
        });
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("bit_char/glibc", [&](benchmark::State& s) {
        Glibc(s, e.bits, [](const char*, const std::string& c, char* o) {
            std::snprintf(o, 2, "%d", c[0] != 0);
        });
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("varbinary_char/glibc", [&](benchmark::State& s) {
        Glibc(s, e.binaries, [](const char*, const std::string& c, char* o) {
            // Each call writes two digits and a terminator that the next call overwrites; the last
            // one covers bytes 30 to 32, so 33 are used in all. The cast to unsigned char keeps
            // byte 0xFF as FF instead of a sign-extended FFFFFFFF.
            for (size_t i = 0; i < c.size(); ++i)
                std::snprintf(o + 2 * i, 3, "%02X", static_cast<unsigned char>(c[i]));
        });
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("daysecond_char/glibc", [&](benchmark::State& s) {
        Glibc(s, e.intervals, [](const char*, const std::string& c, char* o) {
            TDWDaySecondInterval v;
            std::memcpy(&v, c.data(), sizeof v);
            // Days are not padded and the sign appears only when negative, as in -5
            // 03:07:09.000120.
            std::snprintf(o, 32, "%s%u %02u:%02u:%02u.%06u", v.IsNegative ? "-" : "", v.Day,
                          v.Hour, v.Minute, v.Second, v.Fraction);
        });
    })->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    plenth_bench::TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Asks for twelve ratios, two for each of the six columns.
    for (const auto& c : columns)
        for (const char* other : {"/row_by_row", "/glibc"})
            reporter.PrintRatio(std::string(c.name) + "/bulk", std::string(c.name) + other);
    benchmark::Shutdown();
    return 0;
}
