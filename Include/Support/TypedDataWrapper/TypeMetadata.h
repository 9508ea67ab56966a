// The description of a typed value: its TDW type, radix, octet length,
// character encoding and type families.
#pragma once

#include <cstdint>
#include <map>

#include "AttributeType.h"
#include "AutoPtr.h"
#include "EncodingType.h"
#include "TypedDataWrapper/TDWType.h"

namespace Talvik {
namespace Support {

class AttributeData;

// Custom descriptor field identifier to the attribute type of its value.
typedef std::map<int16_t, AttributeType> CustomFieldMap;

class TypeMetadata {
public:
    TypeMetadata();
    TypeMetadata(const TypeMetadata& in_other);
    TypeMetadata& operator=(const TypeMetadata& in_other) = default;
    virtual ~TypeMetadata();

    // Throws when the description is invalid.
    virtual void CheckValidity() const = 0;

    // Custom descriptor fields. The base has none: both throw
    // InvalidOperationException.
    virtual void SetField(int16_t in_fieldId, AutoPtr<AttributeData> in_value);
    virtual AttributeData* GetField(int16_t in_fieldId) const;

    // The base gives one process-wide empty map.
    virtual const CustomFieldMap& GetCustomFields() const;

    TDWType GetTDWType() const { return m_tdwType; }
    void SetTDWType(TDWType in_type) { m_tdwType = in_type; }
    // 10 for exact and integer types, 2 for approximate ones, 0 otherwise.
    uint32_t GetRadix() const { return m_radix; }
    void SetRadix(uint32_t in_radix) { m_radix = in_radix; }
    uint32_t GetOctetLength() const { return m_octetLength; }
    void SetOctetLength(uint32_t in_length) { m_octetLength = in_length; }
    EncodingType GetEncoding() const { return m_encoding; }
    void SetEncoding(EncodingType in_encoding) { m_encoding = in_encoding; }

    bool IsAnyCharacterType() const { return m_isCharacter || m_isWideCharacter; }
    bool IsApproximateNumericType() const { return m_isApproximateNumeric; }
    bool IsBinaryType() const { return m_isBinary; }
    bool IsCharacterType() const { return m_isCharacter; }
    bool IsDatetimeType() const { return m_isDatetime; }
    bool IsExactNumericType() const { return m_isExactNumeric; }
    bool IsIntegerType() const { return m_isInteger; }
    bool IsIntervalType() const { return m_isInterval; }
    bool IsLOBType() const { return m_isLOB; }
    bool IsTimeType() const { return m_isTime; }
    bool IsWideCharacterType() const { return m_isWideCharacter; }

    void SetIsApproximateNumericType(bool in_flag) { m_isApproximateNumeric = in_flag; }
    void SetIsBinaryType(bool in_flag) { m_isBinary = in_flag; }
    void SetIsCharacterType(bool in_flag) { m_isCharacter = in_flag; }
    void SetIsDatetimeType(bool in_flag) { m_isDatetime = in_flag; }
    void SetIsExactNumericType(bool in_flag) { m_isExactNumeric = in_flag; }
    void SetIsIntegerType(bool in_flag) { m_isInteger = in_flag; }
    void SetIsIntervalType(bool in_flag) { m_isInterval = in_flag; }
    void SetIsLOBType(bool in_flag) { m_isLOB = in_flag; }
    void SetIsTimeType(bool in_flag) { m_isTime = in_flag; }
    void SetIsWideCharacterType(bool in_flag) { m_isWideCharacter = in_flag; }

    // Sets all ten family flags false.
    void ClearTypeFlags();

private:
    TDWType m_tdwType;
    uint32_t m_radix;
    uint32_t m_octetLength;
    EncodingType m_encoding;
    bool m_isApproximateNumeric;
    bool m_isBinary;
    bool m_isCharacter;
    bool m_isDatetime;
    bool m_isExactNumeric;
    bool m_isInteger;
    bool m_isInterval;
    bool m_isLOB;
    bool m_isTime;
    bool m_isWideCharacter;
};

}  // namespace Support
}  // namespace Talvik
