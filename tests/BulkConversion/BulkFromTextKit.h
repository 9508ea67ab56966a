// The kit of the server-text bulk converter tests: converters straight from
// the driver's bulk table, segments of cell texts, and what each row got.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ConnectionFixture.h"
#include "ErrorException.h"
#include "PGOSqlToCBulkBuilderFuncGenerator.h"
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

// nullptr in the cells is a NULL row.
inline Outcome RunSegment(ISqlToCBulkConverter& in_converter,
                          const std::vector<const char*>& in_cells, int in_elementLength,
                          bool in_nullTarget = false)
{
    const size_t stride = static_cast<size_t>(in_elementLength) + GUARD_BYTES;
    std::vector<unsigned char> buffer(stride * in_cells.size() + 1, GUARD);
    std::vector<SQLLEN> slots(in_cells.size(), static_cast<SQLLEN>(0x5A5A5A5A));
    std::vector<DataLengthColumn> cells;
    for (const char* c : in_cells)
        cells.push_back({c, c ? static_cast<int32_t>(std::strlen(c)) : COLSEG_NULL_LENGTH});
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
    for (size_t r = 0; r < in_cells.size(); ++r)
        out.elements.emplace_back(buffer.begin() + r * stride, buffer.begin() + (r + 1) * stride);
    out.slots = slots;
    out.posts = listener.posts;
    out.counter = listener.counter;
    return out;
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

}  // namespace fromtext_test
