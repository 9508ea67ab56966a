// A million typed cells through the default bulk factory of the data-store
// connection (SINTEGER into C SLONG and C CHAR, DOUBLE and TIMESTAMP into
// C CHAR), against the row-by-row converters of the same pairs and a glibc
// loop (memcpy, snprintf in the C locale) on the same values, in one run;
// the ratios follow the table.
#include <benchmark/benchmark.h>

#include <locale.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ConnectionFixture.h"
#include "RecordingWarningListener.h"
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
#include "TypedDataWrapper/SqlToCBulkConverter.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "TypedDataWrapper/TDWTimestamp.h"

using namespace Talvik::Support;

namespace {

const size_t COUNT = 1000000;

// Counts posted results, so that Bulk can fail a run in which a conversion had something to
// report.
struct Listener : IBulkConversionListener {
    uint32_t counter = 1;
    size_t posts = 0;
    void Post(const ConversionResult&) override { ++posts; }
    const uint32_t& GetRowNumberSource() const override { return counter; }
    void RegisterRowNumberSource(const uint32_t&) override {}
    void Reset() override {}
};

// One workload: typed values of a SQL type (an ODBC code) bound as a C type.
struct Column {
    int16_t sqlType, cType;
    int element;
    size_t valueSize;
    std::vector<char> values;  // COUNT values of valueSize bytes
    // Values lie packed without gaps: value 3 of the doubles starts at byte 24.
    const char* Value(size_t in_i) const { return values.data() + in_i * valueSize; }
};

// Shared state of all runs: the connection, the row converter table and the four columns of
// values. Each column is filled once, so all peers of a column read the same bytes.
struct Setup {
    Setup()
    {
        // The table has no initializer, so each slot is set to null before the builders are
        // entered.
        for (auto& cell : table)
            cell = nullptr;
        InitializeSqlToCConverterTable(nullptr, table);
        std::mt19937 rng(7);
        // The sizes must be set before the loop below, which copies straight into the storage by
        // offset.
        for (Column* c : {&integers, &integersText, &doubles, &timestamps})
            c->values.resize(COUNT * c->valueSize);
        for (size_t i = 0; i < COUNT; ++i) {
            // Both integer columns get the same number, so the SLONG and CHAR runs work on equal
            // input.
            const int32_t v = static_cast<int32_t>(rng());
            std::memcpy(integers.values.data() + i * sizeof v, &v, sizeof v);
            std::memcpy(integersText.values.data() + i * sizeof v, &v, sizeof v);
            const double d = std::uniform_real_distribution<double>(-1e6, 1e6)(rng);
            std::memcpy(doubles.values.data() + i * sizeof d, &d, sizeof d);
            // Days stop at 28, so each date exists in any month. The fraction is a whole number of
            // microseconds held in nanoseconds, for example 123456 * 1000.
            const TDWTimestamp t(static_cast<int16_t>(1900 + rng() % 200),
                                 static_cast<uint16_t>(1 + rng() % 12),
                                 static_cast<uint16_t>(1 + rng() % 28),
                                 static_cast<uint16_t>(rng() % 24), static_cast<uint16_t>(rng() % 60),
                                 static_cast<uint16_t>(rng() % 60), (rng() % 1000000) * 1000);
            std::memcpy(timestamps.values.data() + i * sizeof t, &t, sizeof t);
        }
    }

    conntest::ConnectionWorld world;
    // Each utilities object stands before the factory that takes its address, since members are
    // built in the order of declaration.
    SqlDataTypeUtilities sqlUtilities;
    SqlTypeMetadataFactory sqlMeta{&sqlUtilities, ENC_UTF_8, ENC_UTF_16LE};
    SqlCDataTypeUtilities cUtilities;
    SqlCTypeMetadataFactory cMeta{&cUtilities};
    SqlDataFactory dataFactory;
    SqlConverterFactory::SqlToCBuilder table[SqlConverterFactory::TABLE_SIZE];
    Column integers{SQL_INTEGER, SQL_C_SLONG, 4, sizeof(int32_t), {}};
    // The element must hold the longest text and its NUL: "-2147483648" takes 11 characters and so
    // needs 12 bytes.
    Column integersText{SQL_INTEGER, SQL_C_CHAR, 12, sizeof(int32_t), {}};
    Column doubles{SQL_DOUBLE, SQL_C_CHAR, 24, sizeof(double), {}};
    // The glibc text of a timestamp is 26 characters, 19 up to the seconds, then a point and six
    // digits, so 30 bytes leave space for the NUL.
    Column timestamps{SQL_TYPE_TIMESTAMP, SQL_C_CHAR, 30, sizeof(TDWTimestamp), {}};
};

// Built on the first call, which main makes before registering the runs, so filling the columns is
// not timed.
Setup& Env()
{
    static Setup setup;
    return setup;
}

// The source and target descriptions of one column, made the same way for the bulk and the row
// converter. It calls Env, so it must not be used from the constructor of Setup.
struct Metadata {
    explicit Metadata(const Column& in_column)
        : source(Env().sqlMeta.CreateNewSqlTypeMetadata(in_column.sqlType, false, TDW_BUFFER_OWNED)),
          target(Env().cMeta, in_column.cType)
    {
        // The same six digits that the glibc peer prints for the fraction of a timestamp; set for
        // each column, whatever its type.
        source->SetPrecision(6);
        target.GetMetadata()->SetOctetLength(static_cast<uint32_t>(in_column.element));
        target.GetMetadata()->SetPrecision(6);
    }
    AutoPtr<SqlTypeMetadata> source;
    SqlCData target;
};

// The column as one strided segment through the default factory's converter.
void Bulk(benchmark::State& state, const Column& in_column)
{
    Metadata m(in_column);
    Listener listener;
    tdw_test::RecordingWarningListener warnings;
    AutoPtr<ISqlToCBulkConverter> converter =
        Env().world.connection->GetSqlToCBulkConverterFactory()->Create(
            *m.source, *m.target.GetMetadata(), warnings);
    // All values of a column have one size, so the length array repeats it. It is still a full
    // array, since the segment describes lengths with a pointer and a stride.
    std::vector<int32_t> valueLengths(COUNT, static_cast<int32_t>(in_column.valueSize));
    AbstractColumnSegment segment{};
    // A strided segment describes the column by a start address and a step for the values and
    // likewise for the lengths. The vectors behind it must outlive the loop.
    segment.m_kind = COLSEG_STRIDED;
    segment.m_rowCount = COUNT;
    segment.m_strided.m_values = in_column.values.data();
    segment.m_strided.m_valueStride = static_cast<int32_t>(in_column.valueSize);
    segment.m_strided.m_lengths = valueLengths.data();
    segment.m_strided.m_lengthStride = sizeof(int32_t);
    std::vector<char> buffer(COUNT * static_cast<size_t>(in_column.element));
    std::vector<SQLLEN> lengths(COUNT);
    for (auto _ : state) {
        // Back to the first row, so each pass starts with the same row number.
        listener.counter = 1;
        converter->Convert(segment, buffer.data(), in_column.element, in_column.element,
                           lengths.data(), sizeof(SQLLEN), listener);
        benchmark::DoNotOptimize(buffer.data());
    }
    // Looked at after the loop, so the check adds nothing to the measured time. One post in any
    // pass marks the run as failed, and its ratios are then not printed.
    if (listener.posts)
        state.SkipWithError("conversion results posted");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

// Every value through one kept row-by-row converter of the pair.
void RowByRow(benchmark::State& state, const Column& in_column)
{
    Metadata m(in_column);
    AutoPtr<SqlData> data(Env().dataFactory.CreateNewSqlData(*m.source));
    std::vector<char> buffer(static_cast<size_t>(in_column.element) + 8);
    // Set once: each row overwrites the same small buffer, whereas the bulk run writes a full
    // column of output.
    m.target.SetBuffer(buffer.data());
    // The slot is found from the two type codes, and its builder is called with the connection as
    // third argument. The converter is kept for all rows.
    AutoPtr<ISqlToCConverter> converter = Env().table[SqlConverterFactory::Index(
        m.source->GetTDWType(), m.target.GetMetadata()->GetTDWType())](
        *m.source, *m.target.GetMetadata(), Env().world.connection.get());
    for (auto _ : state) {
        for (size_t i = 0; i < COUNT; ++i) {
            // No length is set here, because the values of these types have a fixed size.
            std::memcpy(data->GetBuffer(), in_column.Value(i), in_column.valueSize);
            // The caller owns the returned result, so it is deleted for each row within the timed
            // loop; a null result needs no test, as delete accepts it.
            delete converter->Convert(*data, m.target);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

// The glibc peer of each column on the same values.
template <typename P>
void Glibc(benchmark::State& state, const Column& in_column, P in_step)
{
    std::vector<char> out(static_cast<size_t>(in_column.element) + 8);
    for (auto _ : state) {
        for (size_t i = 0; i < COUNT; ++i) {
            in_step(in_column.Value(i), out.data(), in_column.element);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

}  // namespace

int main(int argc, char** argv)
{
    Setup& e = Env();
    // Number text as the C locale writes it, whatever the environment says.
    uselocale(newlocale(LC_ALL_MASK, "C", nullptr));
    // One table drives both the registration and the ratio lines at the end, so a column added
    // here gets bulk and row runs; its glibc run is registered by hand below.
    const struct {
        const char* name;
        const Column* column;
    } columns[] = {{"sinteger_slong", &e.integers},
                   {"sinteger_char", &e.integersText},
                   {"double_char", &e.doubles},
                   {"timestamp_char", &e.timestamps}};
    std::vector<std::string> names;
    for (const auto& c : columns) {
        names.push_back(std::string(c.name) + "/bulk");
        benchmark::RegisterBenchmark(names.back().c_str(), Bulk, *c.column)
            ->Unit(benchmark::kMillisecond);
        names.push_back(std::string(c.name) + "/row_by_row");
        benchmark::RegisterBenchmark(names.back().c_str(), RowByRow, *c.column)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("sinteger_slong/glibc", [&](benchmark::State& s) {
        Glibc(s, e.integers, [](const char* v, char* o, int) { std::memcpy(o, v, 4); });
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("sinteger_char/glibc", [&](benchmark::State& s) {
        // The steps copy each value into a typed local first, because the column stores plain
        // bytes. The size n is the column's element size and bounds the text.
        Glibc(s, e.integersText, [](const char* v, char* o, int n) {
            int32_t i;
            std::memcpy(&i, v, sizeof i);
            std::snprintf(o, static_cast<size_t>(n), "%d", i);
        });
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("double_char/glibc", [&](benchmark::State& s) {
        Glibc(s, e.doubles, [](const char* v, char* o, int n) {
            double d;
            std::memcpy(&d, v, sizeof d);
            std::snprintf(o, static_cast<size_t>(n), "%.15g", d);
        });
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("timestamp_char/glibc", [&](benchmark::State& s) {
        Glibc(s, e.timestamps, [](const char* v, char* o, int n) {
            TDWTimestamp t;
            std::memcpy(&t, v, sizeof t);
            // Dividing by 1000 turns nanoseconds into the six digits printed: 123456000 becomes
            // 123456.
            std::snprintf(o, static_cast<size_t>(n), "%04d-%02u-%02u %02u:%02u:%02u.%06u", t.Year,
                          t.Month, t.Day, t.Hour, t.Minute, t.Second, t.Fraction / 1000);
        });
    })->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    plenth_bench::TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The lookup names must equal the registered ones. PrintRatio stays silent when either run has
    // no time, as after a filter; a ratio below 1 means bulk is faster.
    for (const auto& c : columns)
        for (const char* other : {"/row_by_row", "/glibc"})
            reporter.PrintRatio(std::string(c.name) + "/bulk", std::string(c.name) + other);
    benchmark::Shutdown();
    return 0;
}
