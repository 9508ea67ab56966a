// Questions about ODBC C type codes, and the signedness a bound C type gives
// a parameter's SQL type.
#pragma once

#include <cstdint>

#include "AttributeType.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

class SqlCTypeMetadata;
class SqlTypeMetadata;

// Arguments are 16-bit ODBC C type codes. Composite predicates ask the
// simpler ones through the virtual operations. No state.
class SqlCDataTypeUtilities {
public:
    SqlCDataTypeUtilities() {}
    virtual ~SqlCDataTypeUtilities();

    virtual bool IsCharacterOrBinaryType(int16_t in_cType) const;
    virtual bool IsApproximateNumericType(int16_t in_cType) const;
    virtual bool IsExactNumericType(int16_t in_cType) const;
    // TYPE_DATE, TYPE_TIME or a time type; SQL_C_DATE (9) is not among them.
    virtual bool IsDatetimeType(int16_t in_cType) const;
    virtual bool IsIntegerType(int16_t in_cType) const;
    virtual bool IsIntervalType(int16_t in_cType) const;
    // Driver hooks; the base knows no custom type or field.
    virtual bool IsSupportedCustomType(int16_t in_cType) const;
    virtual bool IsSupportedCustomMetadataField(int16_t in_cType, int16_t in_fieldId) const;
    virtual AttributeType GetCustomMetadataFieldType(int16_t in_fieldId) const;
    virtual bool IsTimeType(int16_t in_cType) const;
    // "SQL_C_CHAR", ...; any other code (SQL_C_GUID and SQL_C_DEFAULT
    // included) as signed decimal text.
    virtual talvik_wstring GetStringForCType(int16_t in_cType) const;
    virtual bool RequiresPrecision(int16_t in_cType) const;
    virtual bool IsUnsigned(int16_t in_cType) const;

    // For a bound input parameter: true when the C type fixes the signedness
    // of the parameter's SQL type, which is then written to out_isUnsigned;
    // false leaves the signedness (and out_isUnsigned) alone.
    virtual bool ChangeSignedness(const SqlCTypeMetadata& in_cMetadata,
                                  const SqlTypeMetadata& in_sqlMetadata,
                                  bool& out_isUnsigned) const;
};

}  // namespace Support
}  // namespace Talvik
