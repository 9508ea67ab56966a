#include "TypedDataWrapper/SqlCDataTypeUtilities.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "NumberConverter.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Talvik {
namespace Support {

namespace {

struct CTypeName {
    int16_t code;
    const char* name;
};

const CTypeName C_TYPE_NAMES[] = {
    {SQL_C_CHAR, "SQL_C_CHAR"},
    {SQL_C_NUMERIC, "SQL_C_NUMERIC"},
    {SQL_C_LONG, "SQL_C_LONG"},
    {SQL_C_SHORT, "SQL_C_SHORT"},
    {SQL_C_FLOAT, "SQL_C_FLOAT"},
    {SQL_C_DOUBLE, "SQL_C_DOUBLE"},
    {SQL_C_DATE, "SQL_C_DATE"},
    {SQL_C_TIME, "SQL_C_TIME"},
    {SQL_C_TIMESTAMP, "SQL_C_TIMESTAMP"},
    {SQL_C_TYPE_DATE, "SQL_C_TYPE_DATE"},
    {SQL_C_TYPE_TIME, "SQL_C_TYPE_TIME"},
    {SQL_C_TYPE_TIMESTAMP, "SQL_C_TYPE_TIMESTAMP"},
    {SQL_C_INTERVAL_YEAR, "SQL_C_INTERVAL_YEAR"},
    {SQL_C_INTERVAL_MONTH, "SQL_C_INTERVAL_MONTH"},
    {SQL_C_INTERVAL_DAY, "SQL_C_INTERVAL_DAY"},
    {SQL_C_INTERVAL_HOUR, "SQL_C_INTERVAL_HOUR"},
    {SQL_C_INTERVAL_MINUTE, "SQL_C_INTERVAL_MINUTE"},
    {SQL_C_INTERVAL_SECOND, "SQL_C_INTERVAL_SECOND"},
    {SQL_C_INTERVAL_YEAR_TO_MONTH, "SQL_C_INTERVAL_YEAR_TO_MONTH"},
    {SQL_C_INTERVAL_DAY_TO_HOUR, "SQL_C_INTERVAL_DAY_TO_HOUR"},
    {SQL_C_INTERVAL_DAY_TO_MINUTE, "SQL_C_INTERVAL_DAY_TO_MINUTE"},
    {SQL_C_INTERVAL_DAY_TO_SECOND, "SQL_C_INTERVAL_DAY_TO_SECOND"},
    {SQL_C_INTERVAL_HOUR_TO_MINUTE, "SQL_C_INTERVAL_HOUR_TO_MINUTE"},
    {SQL_C_INTERVAL_HOUR_TO_SECOND, "SQL_C_INTERVAL_HOUR_TO_SECOND"},
    {SQL_C_INTERVAL_MINUTE_TO_SECOND, "SQL_C_INTERVAL_MINUTE_TO_SECOND"},
    {SQL_C_UTINYINT, "SQL_C_UTINYINT"},
    {SQL_C_UBIGINT, "SQL_C_UBIGINT"},
    {SQL_C_STINYINT, "SQL_C_STINYINT"},
    {SQL_C_SBIGINT, "SQL_C_SBIGINT"},
    {SQL_C_ULONG, "SQL_C_ULONG"},
    {SQL_C_USHORT, "SQL_C_USHORT"},
    {SQL_C_SLONG, "SQL_C_SLONG"},
    {SQL_C_SSHORT, "SQL_C_SSHORT"},
    {SQL_C_WCHAR, "SQL_C_WCHAR"},
    {SQL_C_BIT, "SQL_C_BIT"},
    {SQL_C_TINYINT, "SQL_C_TINYINT"},
    {SQL_C_BINARY, "SQL_C_BINARY"},
};
static_assert(sizeof(C_TYPE_NAMES) / sizeof(C_TYPE_NAMES[0]) == 37, "37 named C types");

}  // namespace

SqlCDataTypeUtilities::~SqlCDataTypeUtilities() {}

bool SqlCDataTypeUtilities::IsCharacterOrBinaryType(int16_t in_cType) const
{
    return in_cType == SQL_C_CHAR || in_cType == SQL_C_WCHAR || in_cType == SQL_C_BINARY;
}

bool SqlCDataTypeUtilities::IsApproximateNumericType(int16_t in_cType) const
{
    return in_cType == SQL_C_FLOAT || in_cType == SQL_C_DOUBLE;
}

bool SqlCDataTypeUtilities::IsExactNumericType(int16_t in_cType) const
{
    return in_cType == SQL_C_NUMERIC;
}

bool SqlCDataTypeUtilities::IsDatetimeType(int16_t in_cType) const
{
    return in_cType == SQL_C_TYPE_DATE || in_cType == SQL_C_TYPE_TIME || IsTimeType(in_cType);
}

bool SqlCDataTypeUtilities::IsIntegerType(int16_t in_cType) const
{
    switch (in_cType) {
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
        return true;
    default:
        return false;
    }
}

bool SqlCDataTypeUtilities::IsIntervalType(int16_t in_cType) const
{
    return in_cType >= SQL_C_INTERVAL_YEAR && in_cType <= SQL_C_INTERVAL_MINUTE_TO_SECOND;
}

bool SqlCDataTypeUtilities::IsSupportedCustomType(int16_t /*in_cType*/) const
{
    return false;
}

bool SqlCDataTypeUtilities::IsSupportedCustomMetadataField(int16_t /*in_cType*/,
                                                           int16_t /*in_fieldId*/) const
{
    return false;
}

AttributeType SqlCDataTypeUtilities::GetCustomMetadataFieldType(int16_t /*in_fieldId*/) const
{
    return ATTR_UINT32;
}

bool SqlCDataTypeUtilities::IsTimeType(int16_t in_cType) const
{
    return in_cType == SQL_C_TIME || in_cType == SQL_C_TIMESTAMP || in_cType == SQL_C_TYPE_TIME ||
           in_cType == SQL_C_TYPE_TIMESTAMP;
}

talvik_wstring SqlCDataTypeUtilities::GetStringForCType(int16_t in_cType) const
{
    for (const CTypeName& entry : C_TYPE_NAMES) {
        if (entry.code == in_cType)
            return talvik_wstring(entry.name);
    }
    return NumberConverter::ConvertInt16ToWString(in_cType);
}

bool SqlCDataTypeUtilities::RequiresPrecision(int16_t in_cType) const
{
    switch (in_cType) {
    case SQL_C_UTINYINT:
    case SQL_C_UBIGINT:
    case SQL_C_STINYINT:
    case SQL_C_SBIGINT:
    case SQL_C_ULONG:
    case SQL_C_USHORT:
    case SQL_C_SLONG:
    case SQL_C_SSHORT:
    case SQL_C_WCHAR:
    case SQL_C_TINYINT:
    case SQL_C_BINARY:
    case SQL_C_CHAR:
    case SQL_C_LONG:
    case SQL_C_SHORT:
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE:
    case SQL_C_DEFAULT:
        return false;
    default:
        return true;
    }
}

bool SqlCDataTypeUtilities::IsUnsigned(int16_t in_cType) const
{
    return in_cType == SQL_C_UTINYINT || in_cType == SQL_C_UBIGINT || in_cType == SQL_C_ULONG ||
           in_cType == SQL_C_USHORT;
}

bool SqlCDataTypeUtilities::ChangeSignedness(const SqlCTypeMetadata& in_cMetadata,
                                             const SqlTypeMetadata& in_sqlMetadata,
                                             bool& out_isUnsigned) const
{
    const int16_t sqlType = in_sqlMetadata.GetSqlType();
    const bool sqlIntegerOrBigint = sqlType == SQL_INTEGER || sqlType == SQL_BIGINT;
    bool change = false;
    bool isUnsigned = false;
    switch (in_cMetadata.GetSqlCType()) {
    case SQL_C_UTINYINT:
    case SQL_C_UBIGINT:
    case SQL_C_ULONG:
    case SQL_C_USHORT:
        change = true;
        isUnsigned = true;
        break;
    case SQL_C_STINYINT:
        change = true;
        break;
    case SQL_C_SBIGINT:
        change = sqlType == SQL_BIGINT;
        break;
    case SQL_C_SLONG:
        change = sqlIntegerOrBigint;
        break;
    case SQL_C_SSHORT:
        change = sqlType != SQL_TINYINT;
        break;
    case SQL_C_TINYINT:
        change = true;
        isUnsigned = IsUnsigned(SQL_C_TINYINT);
        break;
    case SQL_C_LONG:
        isUnsigned = IsUnsigned(SQL_C_LONG);
        change = isUnsigned || sqlIntegerOrBigint;
        break;
    case SQL_C_SHORT:
        isUnsigned = IsUnsigned(SQL_C_SHORT);
        change = isUnsigned || sqlType != SQL_TINYINT;
        break;
    default:
        return false;
    }
    // On false the caller leaves the signedness alone; the out-argument is
    // written only when the answer is true.
    if (change)
        out_isUnsigned = isUnsigned;
    return change;
}

}  // namespace Support
}  // namespace Talvik
