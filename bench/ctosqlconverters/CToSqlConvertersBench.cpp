// C-to-SQL converters, one converter built once per column and reused for
// every value, against the plain library call that does the same work:
// integers, character and binary copies against memcpy, UTF-16 into UTF-8 against
// ICU's ucnv_convert, doubles and timestamps as text against snprintf. The time ratios of each
// pair, measured in the same run, follow the table.
#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>
#include <unicode/ucnv.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "TimeKeepingReporter.h"
#include "CToSqlWorld.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/ICToSqlConverter.h"
#include "TypedDataWrapper/SqlCData.h"

using namespace Talvik::Support;

namespace {

// One iteration converts this many values, so 5000 ns per iteration is 5 ns per value.
constexpr int VALUES = 1000;

ctosql_test::CToSqlWorld& TheWorld()
{
    // Built on first use and kept until the program exits, so it outlives each Column, which takes
    // its factories and converter table from here.
    static ctosql_test::CToSqlWorld world;
    return world;
}

// One column: its metadata, holder and converter from an application type.
struct Column {
    AutoPtr<SqlTypeMetadata> meta;
    AutoPtr<SqlData> holder;
    SqlCData source;
    AutoPtr<ICToSqlConverter> converter;
    Column(int16_t in_cType, EncodingType in_cEncoding, int16_t in_sqlType, uint32_t in_length)
        : meta(TheWorld().metadataFactory.CreateNewSqlTypeMetadata(in_sqlType, false,
                                                                   TDW_BUFFER_OWNED)),
          source(TheWorld().cFactory, in_cType)
    {
        // The length and the encoding are set before the holder and the converter are created, as
        // both creations are handed the metadata and might read it at that point.
        meta->SetLengthOrIntervalPrecision(in_length);
        source.GetMetadata()->SetEncoding(in_cEncoding);
        holder = TheWorld().dataFactory.CreateNewSqlData(*meta);
        // The table is indexed by the application type first and the SQL type second. The entry is
        // called with both sets of metadata and yields the converter, which the AutoPtr then owns.
        converter = TheWorld().table[source.GetMetadata()->GetTDWType()][meta->GetTDWType()](
            *source.GetMetadata(), *meta, nullptr);
    }
    // The one step that the converter benchmarks time. It takes a pointer to non-const, which is
    // why callers cast the const away from their shared values.
    void Convert(void* in_value, int32_t in_length)
    {
        source.SetBuffer(in_value);
        source.SetLength(in_length);
        // The result object belongs to the caller and is deleted at once, so its cost counts in
        // the measured time. Deleting a null result does nothing.
        delete converter->Convert(source, *holder);
    }
};

const std::vector<std::string>& Texts()
{
    static const std::vector<std::string> texts = [] {
        std::mt19937 random(5);
        std::vector<std::string> out;
        for (int i = 0; i < VALUES; ++i) {
            std::string t;
            // The length is drawn once, in the loop's initialiser, and lies between 4 and 43
            // letters.
            for (unsigned n = 4 + random() % 40; n > 0; --n)
                t += static_cast<char>('a' + random() % 26);
            out.push_back(t);
        }
        return out;
    }();
    return texts;
}
const std::vector<std::u16string>& WideTexts()
{
    static const std::vector<std::u16string> texts = [] {
        std::vector<std::u16string> out;
        // Made from Texts(), so each wide text has as many units as its narrow twin. With "bed"
        // the e turns into a two-byte character: 6 bytes of UTF-16 go in and 4 bytes of UTF-8 come
        // out.
        for (const std::string& t : Texts()) {
            std::u16string w;
            for (char c : t)
                w += static_cast<char16_t>(c == 'e' ? 0xE9 : c);  // some two-byte UTF-8
            out.push_back(w);
        }
        return out;
    }();
    return texts;
}
const std::vector<int32_t>& Integers()
{
    static const std::vector<int32_t> values = [] {
        std::mt19937 random(7);
        std::vector<int32_t> out;
        for (int i = 0; i < VALUES; ++i)
            out.push_back(static_cast<int32_t>(random()));
        return out;
    }();
    return values;
}
const std::vector<double>& Doubles()
{
    static const std::vector<double> values = [] {
        // Dividing by 1000 leaves at most three decimals: 12345678 becomes 12345.678. The largest
        // value is 99999.999, so the texts stay short.
        std::mt19937 random(8);
        std::vector<double> out;
        for (int i = 0; i < VALUES; ++i)
            out.push_back(static_cast<double>(random() % 100000000) / 1000.0);
        return out;
    }();
    return values;
}
const std::vector<SQL_TIMESTAMP_STRUCT>& Timestamps()
{
    static const std::vector<SQL_TIMESTAMP_STRUCT> values = [] {
        std::mt19937 random(6);
        std::vector<SQL_TIMESTAMP_STRUCT> out;
        // Inside braces the random() calls run from left to right, so the seed alone decides the
        // values. Days stop at 28 to be valid in any month. The fraction is in nanoseconds but
        // always a whole number of microseconds: 123456 is stored as 123456000.
        for (int i = 0; i < VALUES; ++i)
            out.push_back({static_cast<SQLSMALLINT>(1 + random() % 9999),
                           static_cast<SQLUSMALLINT>(1 + random() % 12),
                           static_cast<SQLUSMALLINT>(1 + random() % 28),
                           static_cast<SQLUSMALLINT>(random() % 24),
                           static_cast<SQLUSMALLINT>(random() % 60),
                           static_cast<SQLUSMALLINT>(random() % 60),
                           static_cast<SQLUINTEGER>((random() % 1000000) * 1000)});
        return out;
    }();
    return values;
}

void BM_SlongIntoSinteger(benchmark::State& state)
{
    // The column is built before the loop, so the lookup of the converter and the creation of the
    // holder are not timed. The same holds for the other converter benchmarks.
    Column column(SQL_C_SLONG, ENC_UTF_8, SQL_INTEGER, 0);
    for (auto _ : state)
        for (const int32_t& v : Integers())
            column.Convert(const_cast<int32_t*>(&v), 4);
}
void BM_IntegerMemcpy(benchmark::State& state)
{
    int32_t target = 0;
    for (auto _ : state) {
        for (const int32_t& v : Integers()) {
            std::memcpy(&target, &v, 4);
            // Needed after each copy; otherwise the compiler could keep only the last one, as each
            // copy overwrites the same target.
            benchmark::DoNotOptimize(target);
        }
    }
}

void BM_DoubleIntoVarchar(benchmark::State& state)
{
    // A length of 100 leaves ample room for a number of 15 significant digits.
    Column column(SQL_C_DOUBLE, ENC_UTF_8, SQL_VARCHAR, 100);
    for (auto _ : state)
        for (const double& v : Doubles())
            column.Convert(const_cast<double*>(&v), 8);
}
void BM_DoubleSnprintf(benchmark::State& state)
{
    char text[64];
    for (auto _ : state) {
        for (const double& v : Doubles()) {
            std::snprintf(text, sizeof(text), "%.15g", v);
            benchmark::DoNotOptimize(text);
        }
    }
}

void BM_CharIntoVarchar(benchmark::State& state)
{
    // The length passed with each text is its size in bytes, without a terminating null.
    Column column(SQL_C_CHAR, ENC_UTF_8, SQL_VARCHAR, 0);
    for (auto _ : state)
        for (const std::string& t : Texts())
            column.Convert(const_cast<char*>(t.data()), static_cast<int32_t>(t.size()));
}
void BM_Memcpy(benchmark::State& state)
{
    // Larger than the longest text, 43 bytes, so the copies need no bounds check.
    std::vector<char> buffer(256);
    for (auto _ : state) {
        for (const std::string& t : Texts()) {
            std::memcpy(buffer.data(), t.data(), t.size());
            benchmark::DoNotOptimize(buffer.data());
        }
    }
}

void BM_WcharIntoUtf8Varchar(benchmark::State& state)
{
    // The char16_t units are in the host's byte order, so naming them UTF-16LE assumes a
    // little-endian host. Lengths are given in bytes, hence size() * 2.
    Column column(SQL_C_WCHAR, ENC_UTF_16LE, SQL_VARCHAR, 0);
    for (auto _ : state)
        for (const std::u16string& t : WideTexts())
            column.Convert(const_cast<char16_t*>(t.data()), static_cast<int32_t>(t.size() * 2));
}
void BM_IcuConvert(benchmark::State& state)
{
    // The longest text has 43 units, and none of them takes more than two bytes in UTF-8, so at
    // most 86 bytes are needed.
    std::vector<char> buffer(512);
    for (auto _ : state) {
        for (const std::u16string& t : WideTexts()) {
            // Reset for each text, because ICU functions return without working when the code
            // already holds an error.
            UErrorCode error = U_ZERO_ERROR;
            // This call opens both converters by name and closes them again each time, so its time
            // includes a setup that the reused Column pays only once. Both lengths are in bytes.
            const int32_t n = ucnv_convert("UTF-8", "UTF-16LE", buffer.data(),
                                           static_cast<int32_t>(buffer.size()),
                                           reinterpret_cast<const char*>(t.data()),
                                           static_cast<int32_t>(t.size() * 2), &error);
            benchmark::DoNotOptimize(n);
        }
    }
}

void BM_TimestampIntoVarchar(benchmark::State& state)
{
    Column column(SQL_C_TYPE_TIMESTAMP, ENC_UTF_8, SQL_VARCHAR, 100);
    for (auto _ : state)
        for (const SQL_TIMESTAMP_STRUCT& ts : Timestamps())
            column.Convert(const_cast<SQL_TIMESTAMP_STRUCT*>(&ts), sizeof(ts));
}
void BM_TimestampSnprintf(benchmark::State& state)
{
    char text[64];
    for (auto _ : state) {
        for (const SQL_TIMESTAMP_STRUCT& ts : Timestamps()) {
            // Dividing by 1000 turns nanoseconds into the six digits of microseconds. Years never
            // exceed 9999, so the text is 26 characters long.
            std::snprintf(text, sizeof(text), "%04d-%02u-%02u %02u:%02u:%02u.%06u", ts.year,
                          ts.month, ts.day, ts.hour, ts.minute, ts.second, ts.fraction / 1000);
            benchmark::DoNotOptimize(text);
        }
    }
}

// SQL_C_BINARY into VARBINARY of 1 KB and 1 MB, one value over and over,
// against a memcpy into a buffer of the same size.
const std::vector<unsigned char>& Blob(size_t in_size)
{
    static std::vector<unsigned char> blobs[2];
    // Slot 0 serves sizes up to 1024 and slot 1 anything larger, so the two sizes used here, 1024
    // and 1048576, do not displace each other.
    std::vector<unsigned char>& blob = blobs[in_size > 1024];
    // A slot is refilled only when the size differs. Asking for a third size would change the
    // contents behind a reference returned earlier; the benchmarks avoid that by copying.
    if (blob.size() != in_size) {
        std::mt19937 random(35);
        blob.resize(in_size);
        for (unsigned char& b : blob)
            b = static_cast<unsigned char>(random());
    }
    return blob;
}
void BM_BinaryIntoVarbinary(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    Column column(SQL_C_BINARY, ENC_UTF_8, SQL_VARBINARY, static_cast<uint32_t>(size));
    // A private copy gives Convert a writable buffer, and it is made before timing starts.
    std::vector<unsigned char> value = Blob(size);
    for (auto _ : state) {
        column.Convert(value.data(), static_cast<int32_t>(size));
        benchmark::DoNotOptimize(column.holder->GetBuffer());
    }
    // Lets the library report throughput, which makes the two sizes comparable with each other.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
void BM_BlobMemcpy(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<unsigned char> value = Blob(size);
    std::vector<unsigned char> target(size);
    for (auto _ : state) {
        std::memcpy(target.data(), value.data(), size);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

}  // namespace

int main(int argc, char** argv)
{
    // The library appends the argument to the name, so 1 << 20 appears as "/1048576". The binary
    // rows must spell out that full name, unlike the registrations below.
    static const char* const pairs[][2] = {{"slong_into_sinteger", "integer_memcpy"},
                                           {"char_into_varchar", "memcpy"},
                                           {"wchar_into_utf8_varchar", "icu_ucnv_convert"},
                                           {"double_into_varchar", "double_snprintf"},
                                           {"timestamp_into_varchar", "timestamp_snprintf"},
                                           {"binary_into_varbinary/1024", "blob_memcpy/1024"},
                                           {"binary_into_varbinary/1048576", "blob_memcpy/1048576"}};
    benchmark::RegisterBenchmark("slong_into_sinteger", BM_SlongIntoSinteger);
    benchmark::RegisterBenchmark("integer_memcpy", BM_IntegerMemcpy);
    benchmark::RegisterBenchmark("char_into_varchar", BM_CharIntoVarchar);
    benchmark::RegisterBenchmark("memcpy", BM_Memcpy);
    benchmark::RegisterBenchmark("wchar_into_utf8_varchar", BM_WcharIntoUtf8Varchar);
    benchmark::RegisterBenchmark("icu_ucnv_convert", BM_IcuConvert);
    benchmark::RegisterBenchmark("double_into_varchar", BM_DoubleIntoVarchar);
    benchmark::RegisterBenchmark("double_snprintf", BM_DoubleSnprintf);
    benchmark::RegisterBenchmark("timestamp_into_varchar", BM_TimestampIntoVarchar);
    benchmark::RegisterBenchmark("timestamp_snprintf", BM_TimestampSnprintf);
    // Each Arg makes a separate run, which reads its size through state.range(0).
    benchmark::RegisterBenchmark("binary_into_varbinary", BM_BinaryIntoVarbinary)
        ->Arg(1024)
        ->Arg(1 << 20);
    benchmark::RegisterBenchmark("blob_memcpy", BM_BlobMemcpy)->Arg(1024)->Arg(1 << 20);
    // The values are made before any timing starts.
    Integers();
    Doubles();
    Texts();
    // WideTexts() calls Texts() itself, so the order of these calls does not matter, only that
    // they all come before the run.
    WideTexts();
    Timestamps();
    Blob(1024);
    Blob(1 << 20);
    benchmark::Initialize(&argc, argv);
    plenth_bench::TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Has to follow the run, since the reporter has no times before it.
    reporter.PrintRatios(pairs);
    benchmark::Shutdown();
    return 0;
}
