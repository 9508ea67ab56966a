// The kit of the SQL-to-SQL converter tests: SQL values of any type made
// through the standard factories, a holder that grants less room than asked,
// and the runner that checks the rules every converter shares (a NULL source,
// a reused converter) beside the outcome of one value.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SupportException.h"
#include "TDWTypeCodes.h"
#include "TypedDataTestUtil.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/ISqlToSqlConverter.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "TypedDataWrapper/TDWExactNumericType.h"

namespace sqltosql_test {

using namespace Talvik::Support;

// "" for no result, else "<state>/<specifier>" with the specifier of the
// overflow or fraction states (5/0 above, 5/1 below, 10/2 interval field,
// 9/1 cut down, 11, 7).
inline std::string Describe(const ConversionResult* in_result)
{
    if (!in_result)
        return "";
    std::string s = std::to_string(in_result->m_conversionState);
    if (in_result->m_conversionState == CONV_NUMERIC_OUT_OF_RANGE ||
        in_result->m_conversionState == CONV_INTERVAL_FIELD_OVERFLOW)
        s += "/" + std::to_string(in_result->m_overflowSpecifier);
    if (in_result->m_conversionState == CONV_FRACTIONAL_TRUNCATION)
        s += "/" + std::to_string(in_result->m_fractionalTruncationSpecifier);
    return s;
}

// Takes the result over.
inline std::string Take(ConversionResult* in_result)
{
    std::unique_ptr<ConversionResult> owned(in_result);
    return Describe(owned.get());
}

// The converter refuses the values with InvalidOperationException
// ("InvalidOperation", the parameters "Convert", its source file, which names
// in_file, and the line).
inline void ExpectRefused(ISqlToSqlConverter& in_cvt, SqlData& in_source, SqlData& io_target,
                          const char* in_file)
{
    try {
        Take(in_cvt.Convert(in_source, io_target));
        ADD_FAILURE() << "no exception";
    } catch (const InvalidOperationException& e) {
        EXPECT_EQ("InvalidOperation", tdw_test::U8(e.GetMessageKeyOrText()));
        ASSERT_EQ(3u, e.GetMessageParams().size());
        EXPECT_EQ("Convert", tdw_test::U8(e.GetMessageParams()[0]));
        EXPECT_NE(std::string::npos, tdw_test::U8(e.GetMessageParams()[1]).find(in_file));
    }
}

const std::string OK = "";
const std::string ABOVE = "5/0";
const std::string BELOW = "5/1";
const std::string UNPLACED = "5/2";
const std::string CUT_DOWN = "9/1";  // a positive value cut toward zero
const std::string CUT_UP = "9/0";    // a negative value cut toward zero
const std::string INVALID_CHAR = "11";
const std::string STR_CUT = "7";

// ASCII text (or any bytes) as code units of a little-endian UTF-16 or
// UTF-32 encoding.
inline std::string Widen(const std::string& in_text, EncodingType in_encoding)
{
    const size_t unit = in_encoding == ENC_UTF_32LE ? 4 : 2;
    std::string out;
    for (char c : in_text) {
        out += c;
        out.append(unit - 1, '\0');
    }
    return out;
}

// A character or binary holder that grants at most m_room bytes.
class CappedSqlData : public SqlData {
public:
    CappedSqlData(SqlTypeMetadata* in_metadata, uint32_t in_room)
        : SqlData(in_metadata), m_room(in_room), m_bytes(in_room + 1, 0xEE)
    {
    }
    void* GetBuffer() override { return m_room ? m_bytes.data() : nullptr; }
    void SetLength(uint32_t in_length) override
    {
        m_length = in_length < m_room ? in_length : m_room;
    }
    // The byte after the room keeps its mark unless a converter overran.
    bool Overran() const { return m_bytes[m_room] != 0xEE; }

private:
    uint32_t m_room;
    std::vector<unsigned char> m_bytes;
};

// One SQL value with its own metadata.
struct Value {
    std::unique_ptr<SqlTypeMetadata> meta;
    std::unique_ptr<SqlData> data;

    template <typename T>
    T& As()
    {
        return *static_cast<T*>(data->GetBuffer());
    }
    // The bytes of a character or binary value.
    std::string Bytes() const
    {
        const char* p = static_cast<const char*>(data->GetBuffer());
        return p ? std::string(p, data->GetLength()) : std::string();
    }
    void SetBytes(const std::string& in_bytes)
    {
        data->SetLength(static_cast<uint32_t>(in_bytes.size()));
        if (!in_bytes.empty())
            std::memcpy(data->GetBuffer(), in_bytes.data(), in_bytes.size());
    }
};

// The target value as text: integers in decimal, floating point with 17
// digits, exact values in their own text.
inline std::string Render(Value& in_value)
{
    char text[64];
    switch (in_value.meta->GetTDWType()) {
    case TDW_SQL_BIT:
    case TDW_SQL_UTINYINT: return std::to_string(in_value.As<unsigned char>());
    case TDW_SQL_STINYINT: return std::to_string(in_value.As<signed char>());
    case TDW_SQL_SSMALLINT: return std::to_string(in_value.As<short>());
    case TDW_SQL_USMALLINT: return std::to_string(in_value.As<unsigned short>());
    case TDW_SQL_SINTEGER: return std::to_string(in_value.As<int>());
    case TDW_SQL_UINTEGER: return std::to_string(in_value.As<unsigned int>());
    case TDW_SQL_SBIGINT: return std::to_string(in_value.As<long long>());
    case TDW_SQL_UBIGINT: return std::to_string(in_value.As<unsigned long long>());
    case TDW_SQL_REAL:
        std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(in_value.As<float>()));
        return text;
    case TDW_SQL_FLOAT:
    case TDW_SQL_DOUBLE:
        std::snprintf(text, sizeof(text), "%.17g", in_value.As<double>());
        return text;
    case TDW_SQL_NUMERIC:
    case TDW_SQL_DECIMAL: return in_value.As<TDWExactNumericType>().ToString(true);
    default: return "?";
    }
}

// Setters of a source value, for the tables.
template <typename T>
std::function<void(Value&)> Set(T in_value)
{
    return [in_value](Value& io_value) { io_value.As<T>() = in_value; };
}

inline std::function<void(Value&)> Exact(const char* in_text)
{
    return [in_text](Value& io_value) {
        io_value.As<TDWExactNumericType>() = TDWExactNumericType(in_text, false);
    };
}

class SqlToSqlFixture : public ::testing::Test {
protected:
    SqlDataTypeUtilities m_utilities;
    SqlTypeMetadataFactory m_metadataFactory{&m_utilities, ENC_UTF_8, ENC_UTF_16LE};
    SqlDataFactory m_dataFactory;

    std::unique_ptr<SqlTypeMetadata> Meta(TDWType in_type, int16_t in_precision = -1,
                                          int16_t in_scale = -1,
                                          EncodingType in_encoding = ENC_INVALID)
    {
        const tdw_test::TypeRow& row = tdw_test::kSqlTypes[in_type - TDW_SQL_CHAR];
        std::unique_ptr<SqlTypeMetadata> meta(m_metadataFactory.CreateNewSqlTypeMetadata(
            static_cast<int16_t>(row.odbc), !row.isSigned, TDW_BUFFER_OWNED));
        if (in_precision >= 0)
            meta->SetPrecision(in_precision);
        if (in_scale >= 0)
            meta->SetScale(in_scale);
        if (in_encoding != ENC_INVALID)
            meta->SetEncoding(in_encoding);
        return meta;
    }

    Value Make(TDWType in_type, int16_t in_precision = -1, int16_t in_scale = -1,
               EncodingType in_encoding = ENC_INVALID)
    {
        Value v;
        v.meta = Meta(in_type, in_precision, in_scale, in_encoding);
        v.data.reset(m_dataFactory.CreateNewSqlData(v.meta.get()));
        v.data->SetLength(0);
        return v;
    }

    // A character or binary target that grants at most in_room bytes.
    Value Capped(TDWType in_type, uint32_t in_room, EncodingType in_encoding = ENC_INVALID)
    {
        Value v;
        v.meta = Meta(in_type, -1, -1, in_encoding);
        v.data.reset(new CappedSqlData(v.meta.get(), in_room));
        return v;
    }

    // Converts in_source into in_target and returns the outcome. Checks on
    // the way that a NULL source makes a NULL target with no result and
    // leaves the rest of it alone, and that converting again with the same
    // converter gives the same outcome, value and lengths.
    std::string Run(ISqlToSqlConverter& in_cvt, Value& in_source, Value& io_target)
    {
        in_source.data->SetNull(true);
        io_target.data->SetNull(false);
        io_target.data->SetConvertedLength(12345);
        const uint32_t lengthBefore = io_target.data->GetLength();
        EXPECT_EQ(OK, Take(in_cvt.Convert(*in_source.data, *io_target.data)));
        EXPECT_TRUE(io_target.data->IsNull());
        EXPECT_EQ(12345u, io_target.data->GetConvertedLength());
        EXPECT_EQ(lengthBefore, io_target.data->GetLength());
        in_source.data->SetNull(false);

        const std::string first = Take(in_cvt.Convert(*in_source.data, *io_target.data));
        EXPECT_FALSE(io_target.data->IsNull());
        const std::string firstBytes = Snapshot(io_target);
        const uint32_t firstConverted = io_target.data->GetConvertedLength();
        const uint32_t firstLength = io_target.data->GetLength();
        const std::string second = Take(in_cvt.Convert(*in_source.data, *io_target.data));
        EXPECT_EQ(first, second) << "a reused converter";
        EXPECT_EQ(firstConverted, io_target.data->GetConvertedLength());
        EXPECT_EQ(firstLength, io_target.data->GetLength());
        if (first.empty() || first[0] != '5') {
            EXPECT_EQ(firstBytes, Snapshot(io_target));
        }
        return first;
    }

private:
    // The value's bytes: the whole buffer of a fixed-length value, the length
    // of a variable one.
    static std::string Snapshot(Value& in_value)
    {
        const char* p = static_cast<const char*>(in_value.data->GetBuffer());
        const uint32_t n = in_value.data->GetLength();
        return p ? std::string(p, n) : std::string();
    }
};

}  // namespace sqltosql_test
