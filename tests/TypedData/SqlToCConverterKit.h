// The kit of the SQL-to-C converter tests: metadata factories with a flags
// source, value holders by type number, C targets over canary-guarded
// buffers, and the SQLSTATE a result checks to.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "AutoPtr.h"
#include "SQLState.h"
#include "TDWTypeCodes.h"
#include "TypedDataTestUtil.h"
#include "RecordingWarningListener.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/Conversions/SqlToCConverterTableBuilder.h"
#include "TypedDataWrapper/ISqlToCConverter.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "talvik_wstring.h"

namespace tdw_test {

using namespace Talvik::Support;

// Flags set per test; Throw makes every question throw.
struct SettableFlags : IConversionFlagsSource {
    // Each flag starts false and the counter at 0, so a test sets just the flag it is about.
    bool keepLeadingZero = false, truncateZero = false, padInterval = false;
    bool keepTimestampZero = false, keepTimeZero = false, doThrow = false;
    int asked = 0;

    // The count goes up before the throw, so a question that ends in an exception is still
    // counted.
    bool Ask(bool in_value)
    {
        ++asked;
        if (doThrow)
            throw std::runtime_error("flags source failed");
        return in_value;
    }
    bool ShouldNumericToStringKeepLeadingZero() override { return Ask(keepLeadingZero); }
    bool ShouldNumericToStringTruncateZero() override { return Ask(truncateZero); }
    bool IsPaddingIntervalLeadingField() override { return Ask(padInterval); }
    bool IsKeepTimestampZeroFraction() override { return Ask(keepTimestampZero); }
    bool IsKeepTimeZeroFraction() override { return Ask(keepTimeZero); }
};

// Scans the type table by row number. The out parameter is written only on a match; an unknown
// number throws, so a mistyped number stops the test instead of building metadata for another
// type.
inline int SqlCodeOf(int in_number, bool* out_unsigned)
{
    for (const TypeRow& row : kSqlTypes) {
        if (row.number == in_number) {
            *out_unsigned = !row.isSigned;
            return row.code;
        }
    }
    throw std::logic_error("no SQL type " + std::to_string(in_number));
}

// Works like SqlCodeOf without the signedness. Target calls it while initializing its first
// member, so an unknown number throws before any buffer exists.
inline int CCodeOf(int in_number)
{
    for (const TypeRow& row : kCTypes) {
        if (row.number == in_number)
            return row.code;
    }
    throw std::logic_error("no C type " + std::to_string(in_number));
}

// A SQL value of a type number with its metadata.
struct Source {
    AutoPtr<SqlTypeMetadata> meta;
    // Declared after the metadata it is created from, and therefore destroyed before it.
    AutoPtr<SqlData> data;

    // Nothing checks T against the metadata: the caller must name the type the buffer really
    // holds, such as TDWTime for type 63.
    template <typename T>
    T& As()
    {
        return *static_cast<T*>(data->GetBuffer());
    }
    // The length is set first and the buffer address fetched afterwards, so the copy goes to the
    // buffer as it stands for the new length. An empty string sets length 0 and skips the copy.
    void SetBytes(const std::string& in_bytes)
    {
        data->SetLength(static_cast<uint32_t>(in_bytes.size()));
        if (!in_bytes.empty())
            std::memcpy(data->GetBuffer(), in_bytes.data(), in_bytes.size());
    }
};

// An application buffer of `capacity` bytes followed by canary bytes.
struct Target {
    static constexpr size_t CANARY = 16;
    // Not zero, so a stray terminator or zero padding behind the limit shows up as a change.
    static constexpr unsigned char FILL = 0xA5;

    // The 64 bytes on top of the canary leave room for fixed-size types, whose size can exceed the
    // octet length. With octet length 0 the vector still has 0 + 16 + 64 = 80 bytes.
    Target(SqlCTypeMetadataFactory& in_factory, int in_cType, uint32_t in_octetLength)
        : data(in_factory, static_cast<int16_t>(CCodeOf(in_cType))),
          bytes(in_octetLength + CANARY + 64, FILL),
          capacity(in_octetLength)
    {
        // Must happen before a converter is built, because the builders read the capacity from
        // this metadata once.
        data.GetMetadata()->SetOctetLength(in_octetLength);
        // Done in the body because bytes is constructed after data. The raw address is handed
        // over, so the vector must not be resized afterwards.
        data.SetBuffer(bytes.data());
    }
    SqlCTypeMetadata& Meta() { return *data.GetMetadata(); }
    unsigned char* Bytes() { return bytes.data(); }
    // Nothing written past the application's buffer (nor past a fixed
    // type's size when that is smaller).
    bool CanaryIntact(size_t in_limit) const
    {
        // Runs to the end of the vector, so it covers the canary, the 64 extra bytes and, with a
        // limit below the capacity, the unused rest of the application's buffer.
        for (size_t i = in_limit; i < bytes.size(); ++i)
            if (bytes[i] != FILL) return false;
        return true;
    }
    bool Untouched() const { return CanaryIntact(0); }

    SqlCData data;
    std::vector<unsigned char> bytes;
    uint32_t capacity;
};

// The SQLSTATE that ConversionResult::Check reports ("" for none).
inline std::string CheckedState(const ConversionResult* in_result)
{
    // A missing result gives "", while a result that posts nothing when checked gives "?", so the
    // two cases stay apart in a failed comparison.
    if (!in_result)
        return "";
    RecordingWarningListener listener;
    in_result->Check(&listener, 1, 1, false);
    if (listener.posts.empty())
        return "?";
    // The returned string copies the characters before the temporary SQLState is destroyed.
    return SQLState(listener.posts.back().state).c_str();
}

// A SQL-to-C table whose cells start as in_empty, then filled.
struct FilledSqlToCTable {
    explicit FilledSqlToCTable(SqlConverterFactory::SqlToCBuilder in_empty = nullptr)
    {
        // Filled before the initializer runs, so a cell the initializer leaves alone still holds
        // in_empty. With the default null, callers can test for a pair without a builder.
        for (auto& cell : cells)
            cell = in_empty;
        InitializeSqlToCConverterTable(nullptr, cells);
    }
    SqlConverterFactory::SqlToCBuilder At(int in_source, int in_target) const
    {
        // One row per source type: source 45 with target 13 is cell 45 * TABLE_DIMENSION + 13. The
        // indexes are not checked.
        return cells[in_source * SqlConverterFactory::TABLE_DIMENSION + in_target];
    }
    SqlConverterFactory::SqlToCBuilder cells[SqlConverterFactory::TABLE_SIZE];
};

// Owns the factories and switches the process-wide driver manager encoding to UTF-16LE for its
// lifetime. Environments that overlap must end in reverse order of creation, or the wrong encoding
// is put back.
class ConverterEnvironment {
public:
    ConverterEnvironment() : m_savedDmEncoding(talvik_wstring::s_driverManagerEncoding)
    {
        talvik_wstring::s_driverManagerEncoding = ENC_UTF_16LE;
        // The metadata's own flag answers come from m_metaFlags, until a test associates another
        // source or null.
        m_sqlMeta.AssociateConversionFlagsSource(&m_metaFlags);
        m_cMeta.SetCCharEncoding(ENC_UTF_8);
    }
    ~ConverterEnvironment() { talvik_wstring::s_driverManagerEncoding = m_savedDmEncoding; }

    Source MakeSource(int in_sqlType)
    {
        bool isUnsigned = false;
        const int code = SqlCodeOf(in_sqlType, &isUnsigned);
        Source s;
        s.meta.Attach(m_sqlMeta.CreateNewSqlTypeMetadata(static_cast<int16_t>(code), isUnsigned,
                                                         TDW_BUFFER_OWNED));
        // Guards the number table: the factory must map the looked-up code back to the number
        // asked for. The check is not fatal, so the value is still returned.
        EXPECT_EQ(static_cast<int>(s.meta->GetTDWType()), in_sqlType);
        s.data = m_dataFactory.CreateNewSqlData(*s.meta);
        return s;
    }

    // Declared before the factory that takes its address, so it is constructed first and destroyed
    // last. The C utilities and their factory follow the same order.
    SqlDataTypeUtilities m_sqlUtilities;
    SqlTypeMetadataFactory m_sqlMeta{&m_sqlUtilities, ENC_UTF_8, ENC_UTF_16LE};
    SqlCDataTypeUtilities m_cUtilities;
    SqlCTypeMetadataFactory m_cMeta{&m_cUtilities};
    SqlDataFactory m_dataFactory;
    SettableFlags m_metaFlags;

private:
    EncodingType m_savedDmEncoding;
};

}  // namespace tdw_test
