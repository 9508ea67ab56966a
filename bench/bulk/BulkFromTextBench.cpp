// A million server-text cells per family through the bulk converters, the
// row-by-row values (holder and row-by-row converter per cell, where the
// driver support library has the holder) and a glibc loop (strtol, strtoll,
// strtod_l in the C locale) in one run; the ratios follow the table.
#include <benchmark/benchmark.h>

#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "ConnectionFixture.h"
#include "DSCharBaseDataType.h"
#include "PGOSqlToCBulkBuilderFuncGenerator.h"
#include "TDWTypeCodes.h"
#include "TimeKeepingReporter.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/Conversions/SqlToCConverterTableBuilder.h"
#include "TypedDataWrapper/ISqlToCConverter.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

using namespace Talvik::Support;
using tdw_test::TypeRow;
using tdw_test::kCTypes;
using tdw_test::kSqlTypes;

namespace {

// Builds a column of generated server text for each family, times up to three ways of turning it
// into C values, and compares them. main fills a family before registering its runs, and each run
// gets a pointer to that same family, so the ways being compared read identical cells. The
// metadata factories, the connection and the row-by-row table sit in one shared World, built on
// first use. Each run makes its converter and output buffers ahead of the timed loop. Once the
// runs are over, main divides the bulk time by the other times.
const size_t COUNT = 1000000;

// Posted results are only counted. RegisterRowNumberSource is ignored, so the row number is read
// by reference from counter and the listener has to outlive the Convert call.
struct Listener : IBulkConversionListener {
    uint32_t counter = 0;
    size_t posts = 0;
    void Post(const ConversionResult&) override { ++posts; }
    const uint32_t& GetRowNumberSource() const override { return counter; }
    void RegisterRowNumberSource(const uint32_t&) override {}
    void Reset() override {}
};

// One family: its cells as one text arena and a segment over it.
struct Family {
    const char* name;
    int sql, c;
    int elementLength;
    // The cells point into this string, so it must not grow or be replaced once they are built.
    std::string arena;
    std::vector<DataLengthColumn> cells;
};

// Holds for 0 to 99 only: 7 gives "07", while 100 would start with the character after '9'.
std::string Two(int v) { return std::string(1, char('0' + v / 10)) + char('0' + v % 10); }

std::string Text(int in_sql, std::mt19937_64& io_rng)
{
    switch (in_sql) {
    case 55: return std::to_string(static_cast<int32_t>(io_rng()));
    // A right shift of 0 to 61 bits varies the digit count: no shift leaves up to 19 digits, a
    // shift of 61 leaves -4 to 3.
    case 57: return std::to_string(static_cast<long long>(io_rng()) >> (io_rng() % 62));
    case 49: {
        // At most 14 whole digits, and the fraction below is 1000 to 9999, always four digits. The
        // longest value, 99999999999999.9999, thus has 18 digits with 4 after the point, which is
        // just what Target sets as precision and scale.
        const long long whole = static_cast<long long>(io_rng() % 100000000000000ULL);
        return std::to_string(io_rng() & 1 ? -whole : whole) + "." +
               std::to_string(1000 + io_rng() % 9000);
    }
    case 61: {
        char b[32];
        std::snprintf(b, sizeof b, "%.17g",
                      std::uniform_real_distribution<double>(-1e9, 1e9)(io_rng));
        return b;
    }
    case 62:
        return std::to_string(1900 + io_rng() % 200) + "-" + Two(1 + io_rng() % 12) + "-" +
               Two(1 + io_rng() % 28);
    case 64:
        return std::to_string(1900 + io_rng() % 200) + "-" + Two(1 + io_rng() % 12) + "-" +
               Two(1 + io_rng() % 28) + " " + Two(io_rng() % 24) + ":" + Two(io_rng() % 60) +
               ":" + Two(io_rng() % 60) + "." + std::to_string(100000 + io_rng() % 900000);
    default: {
        static const char hex[] = "0123456789abcdef";
        std::string g;
        for (int i = 0; i < 32; ++i) {
            if (i == 8 || i == 12 || i == 16 || i == 20)
                g += '-';
            g += hex[io_rng() % 16];
        }
        return g;
    }
    }
}

// Works in two passes because appending can move the arena: offsets are noted while it grows, and
// pointers are taken only when it is complete. Call it once per family, since a second call would
// append and could leave the first cells dangling.
void Fill(Family& io_f)
{
    // The seed depends on both type numbers, so a family gets the same cells each time the program
    // runs, while numeric_numeric (4904) and numeric_double (4917) get different ones.
    std::mt19937_64 rng(static_cast<unsigned>(io_f.sql * 100 + io_f.c));
    std::vector<size_t> offsets;
    for (size_t i = 0; i < COUNT; ++i) {
        offsets.push_back(io_f.arena.size());
        io_f.arena += Text(io_f.sql, rng);
    }
    offsets.push_back(io_f.arena.size());
    for (size_t i = 0; i < COUNT; ++i)
        io_f.cells.push_back({io_f.arena.data() + offsets[i],
                              static_cast<int32_t>(offsets[i + 1] - offsets[i])});
}

// The two numbers select rows of kSqlTypes and kCTypes and also index the row-by-row table. The
// length is that of the ODBC C type, for example 19 for SQL_NUMERIC_STRUCT: three one-byte fields
// and 16 value bytes.
Family g_families[] = {
    {"int4_slong", 55, 13, 4, {}, {}},       {"int8_sbigint", 57, 8, 8, {}, {}},
    {"numeric_numeric", 49, 4, 19, {}, {}},  {"numeric_double", 49, 17, 8, {}, {}},
    {"float8_double", 61, 17, 8, {}, {}},    {"date_date", 62, 18, 6, {}, {}},
    {"timestamp_timestamp", 64, 20, 16, {}, {}}, {"uuid_guid", 78, 34, 16, {}, {}},
};

// Members are built in declaration order, and that order matters: the factory uses the connection,
// and each metadata factory is given the address of the utilities declared before it.
struct World {
    conntest::ConnectionWorld world;
    Talvik::PostgreSQLODBC::PGOSqlToCBulkConverterFactory factory{*world.connection};
    SqlDataTypeUtilities sqlUtilities;
    SqlTypeMetadataFactory sqlMeta{&sqlUtilities, ENC_UTF_8, ENC_UTF_16LE};
    SqlCDataTypeUtilities cUtilities;
    SqlCTypeMetadataFactory cMeta{&cUtilities};
    SqlConverterFactory::SqlToCBuilder rowTable[SqlConverterFactory::TABLE_SIZE] = {};
    World() { InitializeSqlToCConverterTable(nullptr, rowTable); }

    AutoPtr<SqlTypeMetadata> Source(int in_sql)
    {
        for (const TypeRow& r : kSqlTypes)
            if (r.number == in_sql)
                return AutoPtr<SqlTypeMetadata>(sqlMeta.CreateNewSqlTypeMetadata(
                    static_cast<int16_t>(r.code), !r.isSigned, TDW_BUFFER_OWNED));
        std::abort();
    }
    static int16_t CCode(int in_c)
    {
        for (const TypeRow& r : kCTypes)
            if (r.number == in_c)
                return static_cast<int16_t>(r.code);
        std::abort();
    }
    AutoPtr<SqlCTypeMetadata> Target(int in_c, int in_length)
    {
        AutoPtr<SqlCTypeMetadata> m = cMeta.CreateNewSqlCTypeMetadata(CCode(in_c));
        m->SetOctetLength(static_cast<uint32_t>(in_length));
        if (in_c == TDW_C_NUMERIC) {
            m->SetPrecision(18);
            m->SetScale(4);
        }
        return m;
    }
};

World& TheWorld()
{
    static World* w = new World();
    return *w;
}

void BM_Bulk(benchmark::State& state, Family* f)
{
    World& w = TheWorld();
    AutoPtr<SqlTypeMetadata> s = w.Source(f->sql);
    AutoPtr<SqlCTypeMetadata> c = w.Target(f->c, f->elementLength);
    AutoPtr<ISqlToCBulkConverter> converter =
        w.factory.GetBuilder(f->sql, f->c)(*w.world.connection, *s, *c);
    std::vector<unsigned char> out(COUNT * static_cast<size_t>(f->elementLength));
    std::vector<SQLLEN> lengths(COUNT);
    AbstractColumnSegment segment{};
    segment.m_kind = COLSEG_DATA_LENGTH;
    segment.m_rowCount = static_cast<uint32_t>(COUNT);
    segment.m_cells = f->cells.data();
    Listener listener;
    for (auto _ : state) {
        listener.counter = 0;
        // The element length is passed twice, as the room for a value and as the step to the next,
        // so values are packed without gaps: timestamp row 3 starts at byte 48.
        converter->Convert(segment, out.data(), f->elementLength, f->elementLength,
                           lengths.data(), sizeof(SQLLEN), listener);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

// Returns an empty pointer for types 62 and 64; main tests for that to decide whether to register
// a row-by-row run. The metadata stays with the caller and has to outlive the holder.
AutoPtr<Talvik::DriverSupport::DSCharBaseDataType> Holder(int in_sql, SqlTypeMetadata* in_meta)
{
    using namespace Talvik::DriverSupport;
    AutoPtr<DSCharBaseDataType> h;
    switch (in_sql) {
    case 55: h.Attach(new DSCharIntType<int>(in_meta)); break;
    case 57: h.Attach(new DSCharIntType<long long>(in_meta)); break;
    case 49: h.Attach(new DSCharExactNumericType(in_meta)); break;
    case 61: h.Attach(new DSCharDoubleType(in_meta)); break;
    case 78: h.Attach(new DSCharGuidType(in_meta)); break;
    default: break;
    }
    return h;
}

// One holder and one converter for the column, a cell attached per row.
void BM_RowByRow(benchmark::State& state, Family* f)
{
    World& w = TheWorld();
    AutoPtr<SqlTypeMetadata> s = w.Source(f->sql);
    AutoPtr<SqlCTypeMetadata> cMeta = w.Target(f->c, f->elementLength);
    // Used below without a null check, which holds because main registers this function only for
    // types that have a holder.
    AutoPtr<Talvik::DriverSupport::DSCharBaseDataType> holder = Holder(f->sql, s.Get());
    AutoPtr<ISqlToCConverter> converter(w.rowTable[SqlConverterFactory::Index(
        static_cast<TDWType>(f->sql), static_cast<TDWType>(f->c))](*s, *cMeta, nullptr));
    // The target carries metadata of its own, apart from cMeta, so length, precision and scale
    // have to be set again.
    SqlCData target(w.cMeta, World::CCode(f->c));
    target.GetMetadata()->SetOctetLength(static_cast<uint32_t>(f->elementLength));
    if (f->c == TDW_C_NUMERIC) {
        target.GetMetadata()->SetPrecision(18);
        target.GetMetadata()->SetScale(4);
    }
    std::vector<unsigned char> out(COUNT * static_cast<size_t>(f->elementLength));
    for (auto _ : state) {
        for (size_t i = 0; i < COUNT; ++i) {
            holder->AttachCharBuffer(static_cast<const char*>(f->cells[i].m_data),
                                     static_cast<uint32_t>(f->cells[i].m_length));
            target.SetBuffer(out.data() + i * static_cast<size_t>(f->elementLength));
            // The AutoPtr frees each result at once, so that cost is part of the row-by-row time.
            AutoPtr<ConversionResult> r(converter->Convert(*holder, target));
            benchmark::DoNotOptimize(r.Get());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

// glibc on the same cells (copied to a NUL-terminated scratch buffer, as
// strtol needs it).
void BM_Glibc(benchmark::State& state, Family* f)
{
    locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    std::vector<unsigned char> out(COUNT * 8);
    // Large enough for the families run here: the longest is a %.17g text of about 24 characters,
    // plus the terminator.
    char scratch[64];
    for (auto _ : state) {
        for (size_t i = 0; i < COUNT; ++i) {
            const DataLengthColumn& cell = f->cells[i];
            std::memcpy(scratch, cell.m_data, static_cast<size_t>(cell.m_length));
            scratch[cell.m_length] = '\0';
            unsigned char* slot = out.data() + i * 8;
            if (f->sql == 55) {
                const int32_t v = static_cast<int32_t>(std::strtol(scratch, nullptr, 10));
                std::memcpy(slot, &v, 4);
            } else if (f->sql == 57) {
                const long long v = std::strtoll(scratch, nullptr, 10);
                std::memcpy(slot, &v, 8);
            } else {
                const double v = strtod_l(scratch, nullptr, cLocale);
                std::memcpy(slot, &v, 8);
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    freelocale(cLocale);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> names;
    for (Family& f : g_families) {
        Fill(f);
        const std::string name = f.name;
        benchmark::RegisterBenchmark((name + "/bulk").c_str(), BM_Bulk, &f)
            ->Unit(benchmark::kMillisecond);
        AutoPtr<SqlTypeMetadata> s = TheWorld().Source(f.sql);
        if (Holder(f.sql, s.Get()).Get())
            benchmark::RegisterBenchmark((name + "/row_by_row").c_str(), BM_RowByRow, &f)
                ->Unit(benchmark::kMillisecond);
        // numeric_numeric gets no such run because the loop can only produce a double for type 49.
        if (f.sql == 55 || f.sql == 57 || (f.sql == 49 && f.c == TDW_C_DOUBLE) || f.sql == 61)
            benchmark::RegisterBenchmark((name + "/glibc").c_str(), BM_Glibc, &f)
                ->Unit(benchmark::kMillisecond);
        names.push_back(name);
    }
    // Flags are read after all families are filled, so a filter shortens the runs but not the
    // preparation.
    benchmark::Initialize(&argc, argv);
    plenth_bench::TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const std::string& name : names) {
        const double bulk = reporter.TimeOf(name + "/bulk");
        for (const char* other : {"row_by_row", "glibc"}) {
            const double theirs = reporter.TimeOf(name + "/" + other);
            // A ratio needs both times to be positive. Below 1 bulk is faster: 20 against 80
            // prints 0.25.
            if (bulk > 0 && theirs > 0)
                std::printf("%s bulk / %s time ratio: %.2f\n", name.c_str(), other, bulk / theirs);
        }
    }
    benchmark::Shutdown();
    return 0;
}
