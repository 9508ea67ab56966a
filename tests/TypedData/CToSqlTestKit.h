// The kit of the C-to-SQL converter tests: metadata factories with a flags
// source, a SQL holder that records its sizings, the builder of a pair from
// the filled table, and a result's SQLSTATE as ConversionResult::Check
// reports it.
#pragma once

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ErrorException.h"
#include "RecordingWarningListener.h"
#include "SQLState.h"
#include "TDWTypeCodes.h"
#include "TypedDataTestUtil.h"
#include "TypedDataWrapper/CToSqlConverterTableBuilder.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/ICToSqlConverter.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

namespace ctosql_test {

using namespace Talvik::Support;

// Records every sizing; the buffer is large enough for any value here.
class RecordingSqlData : public SqlData {
public:
    explicit RecordingSqlData(SqlTypeMetadata* in_metadata) : SqlData(in_metadata) {}
    void* GetBuffer() override { return m_bytes; }
    void SetLength(uint32_t in_length) override
    {
        sizes.push_back(in_length);
        m_length = in_length;
    }
    const unsigned char* Bytes() const { return m_bytes; }
    std::vector<uint32_t> sizes;

private:
    alignas(16) unsigned char m_bytes[512] = {};
};

// A flags source with set answers that counts the questions it was asked.
struct ScriptedFlags : IConversionFlagsSource {
    bool answer = false;
    int asked = 0;
    std::string log;  // the questions, in order
    explicit ScriptedFlags(bool in_answer = false) : answer(in_answer) {}
    std::map<std::string, bool> answers;  // per question, else `answer`
    bool Ask(const char* in_name)
    {
        ++asked;
        log += std::string(log.empty() ? "" : ",") + in_name;
        auto a = answers.find(in_name);
        return a == answers.end() ? answer : a->second;
    }
    bool ShouldNumericToStringKeepLeadingZero() override { return Ask("leading"); }
    bool ShouldNumericToStringTruncateZero() override { return Ask("truncate"); }
    bool IsPaddingIntervalLeadingField() override { return Ask("padding"); }
    bool IsKeepTimestampZeroFraction() override { return Ask("timestamp"); }
    bool IsKeepTimeZeroFraction() override { return Ask("time"); }
};

// The SQLSTATE of a result through Check ("" for none); deletes the result.
inline std::string StateOf(ConversionResult* in_result)
{
    AutoPtr<ConversionResult> result(in_result);
    if (!result.Get())
        return "";
    tdw_test::RecordingWarningListener listener;
    try {
        result->Check(&listener, 1, 1, true);
    } catch (const ErrorException& e) {
        return e.HasCustomState() ? e.GetCustomState().c_str() : SQLState(e.GetStateKey()).c_str();
    }
    if (listener.posts.empty())
        return "checked without a post";
    return SQLState(listener.posts.back().state).c_str();
}

class CToSqlFixture : public ::testing::Test {
protected:
    SqlDataTypeUtilities m_sqlUtilities;
    SqlTypeMetadataFactory m_metadataFactory{&m_sqlUtilities, ENC_UTF_8, ENC_UTF_16LE};
    SqlCDataTypeUtilities m_cUtilities;
    SqlCTypeMetadataFactory m_cFactory{&m_cUtilities};
    SqlDataFactory m_dataFactory;
    ScriptedFlags m_metadataFlags;
    SqlConverterFactory::CToSqlBuilder m_table[SqlConverterFactory::TABLE_DIMENSION]
                                              [SqlConverterFactory::TABLE_DIMENSION] = {};

    CToSqlFixture()
    {
        m_metadataFactory.AssociateConversionFlagsSource(&m_metadataFlags);
        InitializeCToSqlConverterTable(nullptr, m_table);
    }

    AutoPtr<SqlTypeMetadata> SqlMeta(TDWType in_type, uint32_t in_length = 0,
                                     EncodingType in_encoding = ENC_INVALID)
    {
        const tdw_test::TypeRow& row = tdw_test::kSqlTypes[in_type - TDW_SQL_CHAR];
        AutoPtr<SqlTypeMetadata> meta(m_metadataFactory.CreateNewSqlTypeMetadata(
            static_cast<int16_t>(row.odbc), !row.isSigned, TDW_BUFFER_OWNED));
        if (in_type <= TDW_SQL_LONGVARBINARY)
            meta->SetLengthOrIntervalPrecision(in_length);
        if (in_encoding != ENC_INVALID)
            meta->SetEncoding(in_encoding);
        return meta;
    }

    // The converter of the pair's cell (which must be filled).
    AutoPtr<ICToSqlConverter> Build(const SqlCData& in_source, const SqlTypeMetadata& in_sql,
                                    IConversionFlagsSource* in_flags = nullptr)
    {
        SqlConverterFactory::CToSqlBuilder builder =
            m_table[in_source.GetMetadata()->GetTDWType()][in_sql.GetTDWType()];
        if (!builder) {
            ADD_FAILURE() << "no builder for " << in_source.GetMetadata()->GetTDWType() << " x "
                          << in_sql.GetTDWType();
            return AutoPtr<ICToSqlConverter>();
        }
        return builder(*in_source.GetMetadata(), in_sql, in_flags);
    }
};

// ASCII text as UTF-16LE bytes.
inline std::string Utf16(const std::string& in_ascii)
{
    std::string out;
    for (char c : in_ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// One conversion's outcome.
struct Outcome {
    std::string state;
    uint32_t first = 0;      // the first sizing
    uint32_t length = 0;     // the holder's length afterwards
    uint32_t converted = 0;  // its converted length
    std::string bytes;       // the first `length` bytes of the holder
};

// The value a fixed-size target holds after a conversion.
template <typename T>
T As(const Outcome& in_outcome)
{
    T value{};
    if (in_outcome.bytes.size() >= sizeof(T))
        std::memcpy(&value, in_outcome.bytes.data(), sizeof(T));
    return value;
}

inline Outcome ConvertInto(ICToSqlConverter& in_converter, SqlCData& in_source,
                           RecordingSqlData& io_target)
{
    io_target.sizes.clear();
    Outcome out;
    out.state = StateOf(in_converter.Convert(in_source, io_target));
    out.first = io_target.sizes.empty() ? 0xFFFFFFFFu : io_target.sizes[0];
    out.length = io_target.GetLength();
    out.converted = io_target.GetConvertedLength();
    out.bytes.assign(reinterpret_cast<const char*>(io_target.Bytes()),
                     out.length < 512 ? out.length : 512);
    return out;
}

}  // namespace ctosql_test
