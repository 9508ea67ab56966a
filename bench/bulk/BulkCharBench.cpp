// A million VARCHAR cells (UTF-8, some of them non-ASCII) into C CHAR and
// UTF-16 C WCHAR: the driver's bulk converters against the row-by-row
// converters and a glibc loop (memcpy, iconv) on the same cells, in one run;
// then the cost of one Create and of filling the driver's table. The ratios
// follow the table.
#include <benchmark/benchmark.h>

#include <iconv.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ConnectionFixture.h"
#include "PGOSqlToCBulkBuilderFuncGenerator.h"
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

using namespace Talvik::Support;

namespace {

const size_t COUNT = 1000000;
// Element of the targets: room for every cell (at most 24 UTF-8 bytes).
const int CHAR_ELEMENT = 32;
// The longest cell in UTF-16 is eleven surrogate pairs and one letter, 46 bytes, which leaves
// space for the two-byte terminator.
const int WCHAR_ELEMENT = 64;

// Drops whatever is posted and lends out counter by reference as the row number; BM_Bulk puts it
// back to 0 before each pass.
struct Listener : IBulkConversionListener {
    uint32_t counter = 0;
    void Post(const ConversionResult&) override {}
    const uint32_t& GetRowNumberSource() const override { return counter; }
    void RegisterRowNumberSource(const uint32_t&) override {}
    void Reset() override {}
};

// Everything the runs share: the connection, the metadata factories, both converter tables and the
// cells. The cells point into arena, so arena must not change once the constructor is done.
struct World {
    World()
    {
        InitializeSqlToCConverterTable(nullptr, rowTable);
        // Words of 1 to 12 characters, one in four with 2- to 4-byte characters.
        static const char* const extras[] = {"\xc3\xa9", "\xe6\x97\xa5", "\xf0\x9f\x98\x80"};
        // The fixed seed makes the same sequence of random numbers, and so the same cells, in each
        // execution.
        std::mt19937 rng(11);
        // Offsets are kept instead of pointers because arena moves its storage while it grows; the
        // pointers are taken in the second loop, when the text is complete.
        std::vector<size_t> offsets;
        for (size_t i = 0; i < COUNT; ++i) {
            offsets.push_back(arena.size());
            const unsigned n = 1 + rng() % 12;
            for (unsigned k = 0; k < n; ++k) {
                // The last character of a word is a plain letter, so a one-character word is pure
                // ASCII.
                if (rng() % 4 == 0 && k + 1 < n)
                    arena += extras[rng() % 3];
                else
                    arena += static_cast<char>('a' + rng() % 26);
            }
        }
        // One more offset closes the last cell, since each length is the distance to the next
        // offset. Words of 3 and 5 bytes give offsets 0, 3, 8 and lengths 3 and 5. No NUL stands
        // between cells.
        offsets.push_back(arena.size());
        for (size_t i = 0; i < COUNT; ++i)
            cells.push_back({arena.data() + offsets[i],
                             static_cast<int32_t>(offsets[i + 1] - offsets[i])});
    }

    AutoPtr<SqlTypeMetadata> Source()
    {
        return AutoPtr<SqlTypeMetadata>(
            sqlMeta.CreateNewSqlTypeMetadata(SQL_VARCHAR, false, TDW_BUFFER_OWNED));
    }
    // The octet length is the size of one target element, the same number the bulk run passes to
    // Convert and the row run uses to step through its output.
    AutoPtr<SqlCTypeMetadata> Target(int16_t in_c, int in_element)
    {
        AutoPtr<SqlCTypeMetadata> m = cMeta.CreateNewSqlCTypeMetadata(in_c);
        m->SetOctetLength(static_cast<uint32_t>(in_element));
        return m;
    }

    // The pair's cell of the driver's table, as the factory's Create calls it.
    AutoPtr<ISqlToCBulkConverter> Make(const SqlTypeMetadata& in_s, const SqlCTypeMetadata& in_c)
    {
        return factory.GetBuilder(in_s.GetTDWType(), in_c.GetTDWType())(*world.connection, in_s,
                                                                          in_c);
    }

    // Members are built in this order, and it matters: factory takes the connection from world,
    // and the two metadata factories take the addresses of the utilities declared before them.
    conntest::ConnectionWorld world;
    Talvik::PostgreSQLODBC::PGOSqlToCBulkConverterFactory factory{*world.connection};
    SqlDataTypeUtilities sqlUtilities;
    SqlTypeMetadataFactory sqlMeta{&sqlUtilities, ENC_UTF_8, ENC_UTF_16LE};
    SqlCDataTypeUtilities cUtilities;
    SqlCTypeMetadataFactory cMeta{&cUtilities};
    SqlDataFactory dataFactory;
    SqlConverterFactory::SqlToCBuilder rowTable[SqlConverterFactory::TABLE_SIZE] = {};
    std::string arena;
    std::vector<DataLengthColumn> cells;
};

// Built on the first call and never destroyed, so no teardown runs at exit. main calls it before
// any run, which keeps the making of a million cells out of the timings.
World& TheWorld()
{
    static World* w = new World();
    return *w;
}

// One iteration converts the whole column in a single Convert call. Converter, segment and output
// buffers are made before the loop, so their cost is not measured.
void BM_Bulk(benchmark::State& state, int16_t in_c, int in_element)
{
    World& w = TheWorld();
    AutoPtr<SqlTypeMetadata> s = w.Source();
    AutoPtr<SqlCTypeMetadata> c = w.Target(in_c, in_element);
    AutoPtr<ISqlToCBulkConverter> converter = w.Make(*s, *c);
    // A pair without a bulk converter ends as a failed run. The reporter then keeps no time for
    // it, and main leaves out the ratios that need it.
    if (converter.IsNull()) {
        state.SkipWithError("no bulk converter");
        return;
    }
    std::vector<char> out(COUNT * static_cast<size_t>(in_element));
    std::vector<SQLLEN> lengths(COUNT);
    // The braces zero the fields not set below. The segment borrows the shared cells and copies
    // none of them.
    AbstractColumnSegment segment{};
    segment.m_kind = COLSEG_DATA_LENGTH;
    segment.m_rowCount = static_cast<uint32_t>(COUNT);
    segment.m_cells = w.cells.data();
    Listener listener;
    for (auto _ : state) {
        listener.counter = 0;
        converter->Convert(segment, out.data(), in_element, in_element, lengths.data(),
                           sizeof(SQLLEN), listener);
        // Makes the compiler treat the output as used, so the work that fills it is not removed.
        benchmark::DoNotOptimize(out.data());
    }
    // Each iteration counts as COUNT items, so the table shows cells per second and the peers can
    // be compared directly.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

// One kept row-by-row converter; each cell copied into the column's value
// first, as a result set hands it over.
void BM_RowByRow(benchmark::State& state, int16_t in_c, int in_element)
{
    World& w = TheWorld();
    AutoPtr<SqlTypeMetadata> s = w.Source();
    AutoPtr<SqlData> data(w.dataFactory.CreateNewSqlData(*s));
    SqlCData target(w.cMeta, in_c);
    target.GetMetadata()->SetOctetLength(static_cast<uint32_t>(in_element));
    // Index turns the two type codes into a slot of rowTable, and the builder found there makes
    // the converter. It is made once and used for each row, so creation stays out of the timing.
    AutoPtr<ISqlToCConverter> converter(w.rowTable[SqlConverterFactory::Index(
        s->GetTDWType(), target.GetMetadata()->GetTDWType())](*s, *target.GetMetadata(), nullptr));
    std::vector<char> out(COUNT * static_cast<size_t>(in_element));
    for (auto _ : state) {
        for (size_t i = 0; i < COUNT; ++i) {
            const DataLengthColumn& cell = w.cells[i];
            // The buffer is asked for again after each length change, so the copy does not depend
            // on SetLength leaving it in place.
            data->SetLength(static_cast<uint32_t>(cell.m_length));
            std::memcpy(data->GetBuffer(), cell.m_data, static_cast<size_t>(cell.m_length));
            // Moves the target on by one element per row: row 3 of the CHAR run starts at byte 96.
            // The output is thus spread over as much memory as in the bulk run.
            target.SetBuffer(out.data() + i * static_cast<size_t>(in_element));
            // The result object of each row is released at the end of the loop body, so that cost
            // is part of the row-by-row time.
            AutoPtr<ConversionResult> r(converter->Convert(*data, target));
            benchmark::DoNotOptimize(r.Get());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

// The peer for CHAR targets: copy, terminator and length for each cell, with no look at the
// characters and no dispatch on types.
void BM_Memcpy(benchmark::State& state)
{
    World& w = TheWorld();
    std::vector<char> out(COUNT * CHAR_ELEMENT);
    std::vector<SQLLEN> lengths(COUNT);
    for (auto _ : state) {
        for (size_t i = 0; i < COUNT; ++i) {
            const DataLengthColumn& cell = w.cells[i];
            char* to = out.data() + i * CHAR_ELEMENT;
            std::memcpy(to, cell.m_data, static_cast<size_t>(cell.m_length));
            to[cell.m_length] = '\0';
            lengths[i] = cell.m_length;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

void BM_Iconv(benchmark::State& state)
{
    World& w = TheWorld();
    // Opened once for all cells, as the converters are, and closed after the loop. A failed open
    // returns -1 cast to the handle type, not null.
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv_open");
        return;
    }
    std::vector<char> out(COUNT * WCHAR_ELEMENT);
    std::vector<SQLLEN> lengths(COUNT);
    for (auto _ : state) {
        for (size_t i = 0; i < COUNT; ++i) {
            const DataLengthColumn& cell = w.cells[i];
            // iconv advances the pointers and lowers the counts it is given, so each cell starts
            // with fresh copies. The cast is there because its input parameter is not const.
            char* in = const_cast<char*>(static_cast<const char*>(cell.m_data));
            size_t inLeft = static_cast<size_t>(cell.m_length);
            char* to = out.data() + i * WCHAR_ELEMENT;
            // Two bytes are held back, so the terminator written at the advanced pointer stays
            // inside the element.
            size_t outLeft = WCHAR_ELEMENT - 2;
            iconv(cd, &in, &inLeft, &to, &outLeft);
            to[0] = to[1] = '\0';
            // Length in bytes without the terminator: three ASCII letters leave 56 of 62 bytes,
            // and 64 - 2 - 56 gives 6.
            lengths[i] = static_cast<SQLLEN>(WCHAR_ELEMENT - 2 - outLeft);
        }
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

// One converter made from the driver's table, as a fetch makes one per column.
void BM_Create(benchmark::State& state, int16_t in_c, int in_element)
{
    World& w = TheWorld();
    AutoPtr<SqlTypeMetadata> s = w.Source();
    AutoPtr<SqlCTypeMetadata> c = w.Target(in_c, in_element);
    for (auto _ : state) {
        // The converter is destroyed at the end of each iteration, so the time covers making and
        // releasing it.
        AutoPtr<ISqlToCBulkConverter> converter = w.Make(*s, *c);
        benchmark::DoNotOptimize(converter.Get());
    }
}

// The driver's table filled, as once per connection.
void BM_TableFill(benchmark::State& state)
{
    World& w = TheWorld();
    for (auto _ : state) {
        // A local factory, separate from the one in World; its construction and destruction are
        // both timed.
        Talvik::PostgreSQLODBC::PGOSqlToCBulkConverterFactory factory(*w.world.connection);
        benchmark::DoNotOptimize(&factory);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    TheWorld();
    // The part before the slash and the part after it are put together again below to look up the
    // times, so a renamed run loses its ratio line without any error.
    benchmark::RegisterBenchmark("varchar_char/bulk", BM_Bulk, SQL_C_CHAR, CHAR_ELEMENT)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("varchar_char/row_by_row", BM_RowByRow, SQL_C_CHAR, CHAR_ELEMENT)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("varchar_char/glibc", BM_Memcpy)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("varchar_wchar/bulk", BM_Bulk, SQL_C_WCHAR, WCHAR_ELEMENT)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("varchar_wchar/row_by_row", BM_RowByRow, SQL_C_WCHAR,
                                 WCHAR_ELEMENT)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("varchar_wchar/glibc", BM_Iconv)->Unit(benchmark::kMillisecond);
    // These three keep the default time unit, unlike the runs above. The reporter stores times in
    // the unit of the run, so both sides of a ratio must share one.
    benchmark::RegisterBenchmark("create/varchar_char", BM_Create, SQL_C_CHAR, CHAR_ELEMENT);
    benchmark::RegisterBenchmark("create/varchar_wchar", BM_Create, SQL_C_WCHAR, WCHAR_ELEMENT);
    benchmark::RegisterBenchmark("table_fill", BM_TableFill);

    benchmark::Initialize(&argc, argv);
    plenth_bench::TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : {"varchar_char", "varchar_wchar"}) {
        const double bulk = reporter.TimeOf(std::string(name) + "/bulk");
        for (const char* other : {"row_by_row", "glibc"}) {
            const double theirs = reporter.TimeOf(std::string(name) + "/" + other);
            // A run left out by a filter or ended by an error has time 0 and prints no ratio.
            // Values below 1 mean the bulk converter is faster.
            if (bulk > 0 && theirs > 0)
                std::printf("%s bulk / %s time ratio: %.2f\n", name, other, bulk / theirs);
        }
    }
    // A fill against the converters it saves: how many Creates it costs.
    const double fill = reporter.TimeOf("table_fill");
    const double create = reporter.TimeOf("create/varchar_char");
    if (fill > 0 && create > 0)
        std::printf("table_fill / create(varchar_char) time ratio: %.2f\n", fill / create);
    benchmark::Shutdown();
    return 0;
}
