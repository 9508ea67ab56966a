// The driver's utility, SQL data and SQL converter factories: server values
// held as text, character buffers filled with that text unchanged, and GUIDs
// to and from 16-byte binary buffers.
#pragma once

#include <cstdint>
#include <utility>

#include "DSCharBaseDataType.h"
#include "TypedDataWrapper/ICToSqlConverter.h"
#include "TypedDataWrapper/ISqlToCConverter.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/UtilityFactory.h"

namespace Talvik {
namespace PostgreSQLODBC {

class PGOUtilityFactory : public Support::UtilityFactory {
public:
    Support::AutoPtr<Support::SqlConverterFactory> CreateSqlConverterFactory() override;
    Support::AutoPtr<Support::SqlDataFactory> CreateSqlDataFactory() override;
};

// Character-backed values for bit, numbers, dates, times, timestamps,
// day-to-second intervals and GUIDs; null (the standard value) otherwise.
class PGOSqlDataFactory : public Support::SqlDataFactory {
public:
    Support::SqlData* CreateNewCustomSqlData(Support::SqlTypeMetadata* in_metadata) override;
};

class PGOSqlConverterFactory : public Support::SqlConverterFactory {
public:
    Support::AutoPtr<Support::ISqlToCConverter> CreateNewCustomSqlToCConverter(
        const Support::SqlData& in_source, const Support::SqlCData& in_target,
        Support::IWarningListener* in_warningListener) override;
    Support::AutoPtr<Support::ICToSqlConverter> CreateNewCustomCToSqlConverter(
        const Support::SqlCData& in_source, const Support::SqlData& in_target,
        Support::IWarningListener* in_warningListener) override;
};

// NUMERIC and DECIMAL (not money) into a C double or float: NaN and the
// infinities, which the exact value cannot hold, are written as the server's
// casts give them; for a double, plain decimal text is read straight into it,
// as the way through the exact value would give it. Any other value, and text
// made stale by a write to the value, takes the tables' converter.
class PGONumericFloatingConverter : public Support::ISqlToCConverter {
public:
    // in_fallback: the tables' converter of the pair; in_capacity: the C
    // value's capacity in bytes; in_isDouble: a C double, else a C float.
    PGONumericFloatingConverter(Support::AutoPtr<Support::ISqlToCConverter> in_fallback,
                                int32_t in_capacity, bool in_isDouble)
        : m_fallback(std::move(in_fallback)), m_capacity(in_capacity), m_isDouble(in_isDouble)
    {
    }

    Support::ConversionResult* Convert(Support::SqlData& in_source,
                                       Support::SqlCData& io_target) override;

private:
    Support::AutoPtr<Support::ISqlToCConverter> m_fallback;
    DriverSupport::DSCharHolderLookup m_holders;
    int32_t m_capacity;
    bool m_isDouble;
};

// A GUID as the 16 bytes of the C GUID structure (first three fields in the
// machine's byte order).
class PGOGuidBinaryConverter : public Support::ISqlToCConverter, public Support::ICToSqlConverter {
public:
    // The C value's capacity in bytes.
    explicit PGOGuidBinaryConverter(int32_t in_capacity) : m_capacity(in_capacity) {}
    // 22003 when the buffer holds fewer than 16 bytes.
    Support::ConversionResult* Convert(Support::SqlData& in_source,
                                       Support::SqlCData& io_target) override;
    // 22003 unless the value is exactly 16 bytes.
    Support::ConversionResult* Convert(Support::SqlCData& in_source,
                                       Support::SqlData& io_target) override;

private:
    int32_t m_capacity;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
