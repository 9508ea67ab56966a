// The kit of the server-text bulk converter tests: converters straight from
// the driver's bulk table, segments of cell texts, and what each row got.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ConnectionFixture.h"
#include "CustomDataTypes/PGOFactories.h"
#include "DSCharBaseDataType.h"
#include "ErrorException.h"
#include "PGOSqlToCBulkBuilderFuncGenerator.h"
#include "PGOSqlToCBulkPairs.h"
#include "SqlToCConverterKit.h"
#include "TypedDataWrapper/SqlToCBulkConverter.h"

namespace fromtext_test {

using namespace Talvik::Support;

constexpr unsigned char GUARD = 0xA5;
constexpr int GUARD_BYTES = 8;

// How the column and the binding differ from the metadata factories'
// defaults (-1: as made).
struct Binding {
    int32_t octetLength = 64;
    int16_t precision = -1;
    int16_t scale = -1;
    int32_t leading = -1;
    int16_t dataSourceType = 0;
};

struct PostRecord {
    uint32_t row;
    int state;
    int overflow;
    int truncation;
};

// Records posts with the row the counter names.
class RowListener : public IBulkConversionListener {
public:
    uint32_t counter = 0;
    std::vector<PostRecord> posts;

    void Post(const ConversionResult& in_result) override
    {
        posts.push_back({counter, static_cast<int>(in_result.m_conversionState),
                         static_cast<int>(in_result.m_overflowSpecifier),
                         static_cast<int>(in_result.m_fractionalTruncationSpecifier)});
    }
    const uint32_t& GetRowNumberSource() const override { return counter; }
    void RegisterRowNumberSource(const uint32_t&) override {}
    void Reset() override {}
};

// What a segment's conversion left: each row's element bytes (guard bytes
// included), each length slot, the posts, and the exception if one left.
struct Outcome {
    std::vector<std::vector<unsigned char>> elements;
    std::vector<SQLLEN> slots;
    std::vector<PostRecord> posts;
    int thrownAtRow = -1;
    std::string thrownKey;
    std::string thrownParam;
    int thrownState = -1;
    uint32_t counter = 0;

    // The bytes written in row r, up to n bytes.
    std::string Bytes(size_t in_row, size_t in_n) const
    {
        return std::string(elements[in_row].begin(), elements[in_row].begin() + in_n);
    }
    bool Untouched(size_t in_row, size_t in_from = 0) const
    {
        for (size_t i = in_from; i < elements[in_row].size(); ++i)
            if (elements[in_row][i] != GUARD)
                return false;
        return true;
    }
};

// The cells as one COLSEG_DATA_LENGTH segment.
inline Outcome RunDataLengthCells(ISqlToCBulkConverter& in_converter,
                                  const std::vector<DataLengthColumn>& in_cells,
                                  int in_elementLength, bool in_nullTarget = false)
{
    const std::vector<DataLengthColumn>& cells = in_cells;
    const size_t stride = static_cast<size_t>(in_elementLength) + GUARD_BYTES;
    std::vector<unsigned char> buffer(stride * cells.size() + 1, GUARD);
    std::vector<SQLLEN> slots(cells.size(), static_cast<SQLLEN>(0x5A5A5A5A));
    AbstractColumnSegment segment{};
    segment.m_kind = COLSEG_DATA_LENGTH;
    segment.m_rowCount = static_cast<uint32_t>(cells.size());
    segment.m_cells = cells.data();
    RowListener listener;
    Outcome out;
    try {
        in_converter.Convert(segment, in_nullTarget ? nullptr : buffer.data(), in_elementLength,
                             static_cast<int>(stride), slots.data(), sizeof(SQLLEN), listener);
    } catch (const Talvik::Support::ErrorException& e) {
        out.thrownAtRow = static_cast<int>(listener.counter);
        out.thrownKey = conntest::U8(e.GetMessageKeyOrText());
        if (!e.GetMessageParams().empty())
            out.thrownParam = conntest::U8(e.GetMessageParams()[0]);
        out.thrownState = static_cast<int>(e.GetStateKey());
    }
    for (size_t r = 0; r < cells.size(); ++r)
        out.elements.emplace_back(buffer.begin() + r * stride, buffer.begin() + (r + 1) * stride);
    out.slots = slots;
    out.posts = listener.posts;
    out.counter = listener.counter;
    return out;
}

// nullptr in the cells is a NULL row.
inline Outcome RunSegment(ISqlToCBulkConverter& in_converter,
                          const std::vector<const char*>& in_cells, int in_elementLength,
                          bool in_nullTarget = false)
{
    std::vector<DataLengthColumn> cells;
    for (const char* c : in_cells)
        cells.push_back({c, c ? static_cast<int32_t>(std::strlen(c)) : COLSEG_NULL_LENGTH});
    return RunDataLengthCells(in_converter, cells, in_elementLength, in_nullTarget);
}

template <typename T>
std::string BytesOf(const T& in_value)
{
    return std::string(reinterpret_cast<const char*>(&in_value), sizeof in_value);
}

// Converters made by the builders of the driver's table.
struct FromTextWorld {
    conntest::ConnectionWorld world;
    Talvik::PostgreSQLODBC::PGOSqlToCBulkConverterFactory factory{*world.connection};
    tdw_test::ConverterEnvironment env;

    AutoPtr<SqlTypeMetadata> SourceMeta(int in_sql, const Binding& in_b = Binding())
    {
        bool isUnsigned = false;
        const int code = tdw_test::SqlCodeOf(in_sql, &isUnsigned);
        AutoPtr<SqlTypeMetadata> s(env.m_sqlMeta.CreateNewSqlTypeMetadata(
            static_cast<int16_t>(code), isUnsigned, TDW_BUFFER_OWNED));
        s->SetEncoding(ENC_UTF_8);
        s->SetDataSourceType(in_b.dataSourceType);
        return s;
    }
    AutoPtr<SqlCTypeMetadata> TargetMeta(int in_c, const Binding& in_b = Binding())
    {
        AutoPtr<SqlCTypeMetadata> c =
            env.m_cMeta.CreateNewSqlCTypeMetadata(static_cast<int16_t>(tdw_test::CCodeOf(in_c)));
        c->SetOctetLength(static_cast<uint32_t>(in_b.octetLength));
        if (in_b.precision >= 0)
            c->SetPrecision(in_b.precision);
        if (in_b.scale != -1)
            c->SetScale(in_b.scale);
        if (in_b.leading >= 0)
            c->SetLengthOrIntervalPrecision(static_cast<uint32_t>(in_b.leading));
        return c;
    }
    // The converter of the pair's cell (empty when the cell has none).
    AutoPtr<ISqlToCBulkConverter> Make(int in_sql, int in_c, const Binding& in_b = Binding())
    {
        const Talvik::DSI::SqlToCBulkBuilder builder = factory.GetBuilder(in_sql, in_c);
        if (!builder)
            return AutoPtr<ISqlToCBulkConverter>();
        AutoPtr<SqlTypeMetadata> s = SourceMeta(in_sql, in_b);
        AutoPtr<SqlCTypeMetadata> c = TargetMeta(in_c, in_b);
        return builder(*world.connection, *s, *c);
    }
};

// The driver support holder of a source with text, as row by row reads it
// (null for a source the holders of this library do not cover).
inline AutoPtr<Talvik::DriverSupport::DSCharBaseDataType> HolderOf(int in_sql,
                                                                  SqlTypeMetadata* in_meta)
{
    using namespace Talvik::DriverSupport;
    AutoPtr<DSCharBaseDataType> h;
    switch (in_sql) {
    case 51: h.Attach(new DSCharIntType<signed char>(in_meta)); break;
    case 52: h.Attach(new DSCharIntType<unsigned char>(in_meta)); break;
    case 53: h.Attach(new DSCharIntType<short>(in_meta)); break;
    case 54: h.Attach(new DSCharIntType<unsigned short>(in_meta)); break;
    case 55: h.Attach(new DSCharIntType<int>(in_meta)); break;
    case 56: h.Attach(new DSCharIntType<unsigned int>(in_meta)); break;
    case 57: h.Attach(new DSCharIntType<long long>(in_meta)); break;
    case 58: h.Attach(new DSCharIntType<unsigned long long>(in_meta)); break;
    case 59: h.Attach(new DSCharRealType(in_meta)); break;
    case 60:
    case 61: h.Attach(new DSCharDoubleType(in_meta)); break;
    case 49:
    case 50: h.Attach(new DSCharExactNumericType(in_meta)); break;
    case 63: h.Attach(new DSCharTimeType(in_meta)); break;
    case 78: h.Attach(new DSCharGuidType(in_meta)); break;
    default: break;
    }
    return h;
}

// Converts one cell of source in_sql into every C type the bulk table parses
// it for, in bulk and row by row (holder and row-by-row converter): the
// refusal, the post, the length and the bytes agree. Returns the pairs
// compared.
inline int CompareWithRowByRow(FromTextWorld& io_w, const tdw_test::FilledSqlToCTable& in_table,
                               int in_sql, const char* in_text)
{
    using Talvik::PostgreSQLODBC::PGOBulkFunctorKind;
    int compared = 0;
    for (int c = 0; c <= TDW_C_GUID; ++c) {
        PGOBulkFunctorKind kind;
        if (!Talvik::PostgreSQLODBC::PGOSqlToCBulkConverterFunctorMap::KindOf(in_sql, c, kind) ||
            kind != PGOBulkFunctorKind::FROM_TEXT)
            continue;
        const SqlConverterFactory::SqlToCBuilder rowBuilder = in_table.At(in_sql, c);
        AutoPtr<SqlTypeMetadata> meta = io_w.SourceMeta(in_sql);
        AutoPtr<Talvik::DriverSupport::DSCharBaseDataType> holder = HolderOf(in_sql, meta.Get());
        if (!rowBuilder || !holder.Get())
            continue;
        SCOPED_TRACE(std::to_string(in_sql) + "," + std::to_string(c) + " " + in_text);
        holder->AttachCharBuffer(in_text, static_cast<uint32_t>(std::strlen(in_text)));
        tdw_test::Target target(io_w.env.m_cMeta, c, 64);
        int rowState = -1;
        bool rowThrew = false;
        try {
            // Row by row takes the driver's own converter where it has one (a
            // numeric into a floating target or one that refuses NaN and the
            // infinities, a GUID into binary), else the tables'.
            static Talvik::PostgreSQLODBC::PGOSqlConverterFactory s_driver;
            AutoPtr<ISqlToCConverter> converter =
                s_driver.CreateNewCustomSqlToCConverter(*holder, target.data, nullptr);
            if (!converter.Get())
                converter = rowBuilder(*meta, target.Meta(), nullptr);
            AutoPtr<ConversionResult> result(converter->Convert(*holder, target.data));
            if (result.Get())
                rowState = static_cast<int>(result->m_conversionState);
        } catch (const ErrorException&) {
            rowThrew = true;
        }
        AutoPtr<ISqlToCBulkConverter> bulk = io_w.Make(in_sql, c);
        const Outcome out = RunSegment(*bulk, {in_text}, 64);
        ++compared;
        EXPECT_EQ(out.thrownAtRow == 0, rowThrew) << out.thrownKey;
        if (rowThrew || out.thrownAtRow == 0)
            continue;
        EXPECT_EQ(out.posts.empty() ? -1 : out.posts[0].state, rowState);
        if (rowState == -1 || rowState == CONV_FRACTIONAL_TRUNCATION) {
            const SQLLEN length = out.slots[0];
            EXPECT_EQ(length, target.data.GetConvertedLength());
            EXPECT_EQ(out.Bytes(0, static_cast<size_t>(length)),
                      std::string(target.bytes.begin(), target.bytes.begin() + length));
        }
    }
    return compared;
}

}  // namespace fromtext_test
