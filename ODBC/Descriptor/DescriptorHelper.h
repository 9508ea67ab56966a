// DescriptorHelper: the static rules that every descriptor kind shares, on
// field identifiers and on the type codes of SQL_DESC_TYPE,
// SQL_DESC_CONCISE_TYPE and SQL_DESC_DATETIME_INTERVAL_CODE.
#pragma once

#include <cstdint>
#include <map>

#include "AttributeType.h"
#include "DescFieldType.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {
class IWarningListener;
class SqlDataTypeUtilities;
}  // namespace Support

namespace ODBC {

class DescriptorHelper {
public:
    // The value type of a standard field; DESC_FIELD_UNKNOWN for any other.
    static DescFieldType GetStandardFieldType(int16_t in_field);
    // The standard type, else what the utilities report for a custom field.
    static DescFieldType GetFieldType(int16_t in_field,
                                      const Support::SqlDataTypeUtilities& in_utilities);
    // HY091 "InvalidDescFieldIdent" for a type without a field type.
    static DescFieldType MapToDescFieldType(Support::AttributeType in_type);

    static bool IsStringField(int16_t in_field);
    static bool IsDatetimeCode(int16_t in_code) { return in_code >= 1 && in_code <= 3; }
    static bool IsIntervalCode(int16_t in_code) { return in_code >= 1 && in_code <= 13; }

    // 1 to 3 give SQL_TYPE_DATE, SQL_TYPE_TIME, SQL_TYPE_TIMESTAMP; any
    // other code is HY021 "InvalidDatetimeSubcodeIdent".
    static int16_t GetConciseTypeForDatetimeSubcode(int16_t in_code);
    // 1 to 13 give SQL_INTERVAL_YEAR to SQL_INTERVAL_MINUTE_TO_SECOND; any
    // other code is HY021 "InvalidIntevalSubcodeIdent".
    static int16_t GetConciseTypeForIntervalSubcode(int16_t in_code);
    // SQL_DATETIME, SQL_INTERVAL, or the concise type itself.
    static int16_t GetDescTypeFromConciseType(int16_t in_conciseType);
    // The datetime or interval subcode; 0 for every other type.
    static int16_t GetIntervalCodeFromConciseType(int16_t in_conciseType);
    // The datetime codes of the application's ODBC version (2, 3 or 380);
    // any other version is an internal error.
    static int16_t AdaptConciseTypeWithOdbcVersion(int16_t in_conciseType, uint32_t in_odbcVersion);

    // Hands a string field back to the application; truncation posts 01004 on
    // the listener. The lengths count characters when in_isLengthInChars is set.
    static void ExtractStringData(Support::IWarningListener* in_listener,
                                  const Support::talvik_wstring& in_value, int32_t in_bufferLength,
                                  void* out_buffer, int32_t* out_length, bool in_isLengthInChars);

    // The field names for the log, by identifier.
    static const std::map<int16_t, const char*> s_descFieldStrings;
    // The name of a field for the log, "Unknown FieldIdentifier" when unnamed.
    static const char* GetFieldName(int16_t in_field);

    static const Support::talvik_wstring OdbcErrDescFieldNotSupported;  // "DescFieldNotSupported"
    static const Support::talvik_wstring OdbcErrInvalidOutputBuff;      // "InvalidOutputBuff"
};

}  // namespace ODBC
}  // namespace Talvik
