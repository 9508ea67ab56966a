// The description of one application buffer of the ODBC interface.
#pragma once

#include <cstdint>

#include "TypedDataWrapper/TypeMetadata.h"

namespace Talvik {
namespace Support {

// Made with the defaults of its C type by SqlCTypeMetadataFactory; the C
// type never changes. One owner (an application value holder).
class SqlCTypeMetadata : public TypeMetadata {
public:
    SqlCTypeMetadata(int16_t in_sqlCType, bool in_requiresPrecision);
    ~SqlCTypeMetadata() override;

    // SQL_C_NUMERIC with a negative precision throws; nothing else is checked.
    void CheckValidity() const override;

    int16_t GetSqlCType() const { return m_sqlCType; }
    int32_t GetFixedCapacity() const { return m_fixedCapacity; }
    bool IsFixedLength() const { return m_isFixedLength; }
    bool RequiresPrecision() const { return m_requiresPrecision; }
    uint32_t GetLengthOrIntervalPrecision() const { return m_lengthOrIntervalPrecision; }
    int16_t GetPrecision() const { return m_precision; }
    int16_t GetScale() const { return m_scale; }

    // Plain stores; they leave the default markers alone.
    void SetLengthOrIntervalPrecision(uint32_t in_value) { m_lengthOrIntervalPrecision = in_value; }
    void SetPrecision(int16_t in_precision) { m_precision = in_precision; }
    void SetScale(int16_t in_scale) { m_scale = in_scale; }

    // Whether the application has set the field; only a new object starts
    // with the default.
    bool IsLengthOrIntervalPrecisionDefault() const { return m_isLengthOrIntervalPrecisionDefault; }
    bool IsPrecisionDefault() const { return m_isPrecisionDefault; }
    void SetLengthOrIntervalPrecisionOverridden() { m_isLengthOrIntervalPrecisionDefault = false; }
    void SetPrecisionOverridden() { m_isPrecisionDefault = false; }

    // Stores the byte size of a fixed-size value and marks it fixed-length.
    void SetFixedCapacity(int32_t in_capacity)
    {
        m_fixedCapacity = in_capacity;
        m_isFixedLength = true;
    }

private:
    int16_t m_sqlCType;
    int32_t m_fixedCapacity;
    uint32_t m_lengthOrIntervalPrecision;
    int16_t m_precision;
    int16_t m_scale;
    bool m_isFixedLength;
    bool m_requiresPrecision;
    bool m_isLengthOrIntervalPrecisionDefault;
    bool m_isPrecisionDefault;
};

}  // namespace Support
}  // namespace Talvik
