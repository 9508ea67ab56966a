/*
 * Answers, from one constant table, which value type and log name a descriptor field has, and
 * converts between the three ways ODBC writes a type: verbose type, concise type, and datetime or
 * interval subcode. A field lookup goes to the table first and to the caller's data-type utilities
 * only when the table gives no type. The type conversions are plain arithmetic on the ODBC
 * numbers, so they rely on each family being consecutive. No state here changes after static
 * initialization.
 */
#include "DescriptorHelper.h"

#include <sql.h>
#include <sqlext.h>

#include "ErrorException.h"
#include "LocalizableString.h"
#include "ODBCInternalException.h"
#include "TalvikThrow.h"
#include "TalvikWStringHelper.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"

namespace Talvik {
namespace ODBC {

using Support::talvik_wstring;

namespace {

// One row per identifier. FindField takes the first row with an id while MakeFieldStrings keeps
// the name of the last, so a duplicate could pair a type and a name from different rows.
struct FieldEntry {
    int16_t id;
    const char* name;  // null: not in the log's name table
    DescFieldType type;
};

// Every field the descriptors know. SQL_DESC_BIND_TYPE is a SQLINTEGER for the
// application, so it travels as 32 bits on every word size.
const FieldEntry s_fields[] = {
    {2, "SQL_DESC_CONCISE_TYPE", DESC_FIELD_INT16},
    {3, "SQL_COLUMN_LENGTH", DESC_FIELD_INT_NATIVE},
    {4, "SQL_COLUMN_PRECISION", DESC_FIELD_INT32},
    {5, "SQL_COLUMN_SCALE", DESC_FIELD_INT16},
    {6, "SQL_DESC_DISPLAY_SIZE", DESC_FIELD_INT_NATIVE},
    {8, "SQL_DESC_UNSIGNED", DESC_FIELD_INT16},
    {9, "SQL_DESC_FIXED_PREC_SCALE", DESC_FIELD_INT16},
    {10, "SQL_DESC_UPDATABLE", DESC_FIELD_INT16},
    {11, "SQL_DESC_AUTO_UNIQUE_VALUE", DESC_FIELD_INT32},
    {12, "SQL_DESC_CASE_SENSITIVE", DESC_FIELD_INT32},
    {13, "SQL_DESC_SEARCHABLE", DESC_FIELD_INT16},
    {14, "SQL_DESC_TYPE_NAME", DESC_FIELD_WSTRING},
    {15, "SQL_DESC_TABLE_NAME", DESC_FIELD_WSTRING},
    {16, "SQL_DESC_SCHEMA_NAME", DESC_FIELD_WSTRING},
    {17, "SQL_DESC_CATALOG_NAME", DESC_FIELD_WSTRING},
    {18, "SQL_DESC_LABEL", DESC_FIELD_WSTRING},
    {20, "SQL_DESC_ARRAY_SIZE", DESC_FIELD_UINT_NATIVE},
    {21, "SQL_DESC_ARRAY_STATUS_PTR", DESC_FIELD_POINTER},
    {22, "SQL_DESC_BASE_COLUMN_NAME", DESC_FIELD_WSTRING},
    {23, "SQL_DESC_BASE_TABLE_NAME", DESC_FIELD_WSTRING},
    {24, "SQL_DESC_BIND_OFFSET_PTR", DESC_FIELD_POINTER},
    {25, "SQL_DESC_BIND_TYPE", DESC_FIELD_UINT32},
    {26, "SQL_DESC_DATETIME_INTERVAL_PRECISION", DESC_FIELD_INT32},
    {27, "SQL_DESC_LITERAL_PREFIX", DESC_FIELD_WSTRING},
    {28, "SQL_DESC_LITERAL_SUFFIX", DESC_FIELD_WSTRING},
    {29, "SQL_DESC_LOCAL_TYPE_NAME", DESC_FIELD_WSTRING},
    {30, "SQL_DESC_MAXIMUM_SCALE", DESC_FIELD_UNKNOWN},
    {31, "SQL_DESC_MINIMUM_SCALE", DESC_FIELD_UNKNOWN},
    {32, "SQL_DESC_NUM_PREC_RADIX", DESC_FIELD_INT32},
    {33, "SQL_DESC_PARAMETER_TYPE", DESC_FIELD_INT16},
    {34, "SQL_DESC_ROWS_PROCESSED_PTR", DESC_FIELD_POINTER},
    {35, "SQL_DESC_ROWVER", DESC_FIELD_INT16},
    {1001, "SQL_DESC_COUNT", DESC_FIELD_INT16},
    {1002, "SQL_DESC_TYPE", DESC_FIELD_INT16},
    {1003, "SQL_DESC_LENGTH", DESC_FIELD_UINT_NATIVE},
    {1004, "SQL_DESC_OCTET_LENGTH_PTR", DESC_FIELD_POINTER},
    {1005, "SQL_DESC_PRECISION", DESC_FIELD_INT16},
    {1006, "SQL_DESC_SCALE", DESC_FIELD_INT16},
    {1007, "SQL_DESC_DATETIME_INTERVAL_CODE", DESC_FIELD_INT16},
    {1008, "SQL_DESC_NULLABLE", DESC_FIELD_INT16},
    {1009, "SQL_DESC_INDICATOR_PTR", DESC_FIELD_POINTER},
    {1010, "SQL_DESC_DATA_PTR", DESC_FIELD_POINTER},
    {1011, "SQL_DESC_NAME", DESC_FIELD_WSTRING},
    {1012, "SQL_DESC_UNNAMED", DESC_FIELD_INT16},
    {1013, "SQL_DESC_OCTET_LENGTH", DESC_FIELD_INT_NATIVE},
    {1099, "SQL_DESC_ALLOC_TYPE", DESC_FIELD_INT16},
    {SQL_DESC_DATA_SOURCE_TYPE, "SQL_DESC_DATA_SOURCE_TYPE", DESC_FIELD_INT16},
    {SQL_DESC_ENCODING, nullptr, DESC_FIELD_INT32},
    {SQL_DESC_DATA_TYPE_VERSION, nullptr, DESC_FIELD_INT16},
};

const FieldEntry* FindField(int16_t in_field)
{
    for (const FieldEntry& entry : s_fields)
        if (entry.id == in_field)
            return &entry;
    return nullptr;
}

// Rows without a name are skipped rather than stored as null, so a find that succeeds gives a
// printable string. SQL_DESC_ENCODING therefore has a type but logs as unknown.
std::map<int16_t, const char*> MakeFieldStrings()
{
    std::map<int16_t, const char*> out;
    for (const FieldEntry& entry : s_fields)
        if (entry.name)
            out[entry.id] = entry.name;
    return out;
}

}  // namespace

// Filled by dynamic initialization. s_fields holds only constants and is ready by then, but a
// static initializer in another source file must not count on this map or on the two strings
// below.
const std::map<int16_t, const char*> DescriptorHelper::s_descFieldStrings = MakeFieldStrings();
const talvik_wstring DescriptorHelper::OdbcErrDescFieldNotSupported("DescFieldNotSupported");
const talvik_wstring DescriptorHelper::OdbcErrInvalidOutputBuff("InvalidOutputBuff");

DescFieldType DescriptorHelper::GetStandardFieldType(int16_t in_field)
{
    const FieldEntry* entry = FindField(in_field);
    return entry ? entry->type : DESC_FIELD_UNKNOWN;
}

DescFieldType DescriptorHelper::GetFieldType(int16_t in_field,
                                             const Support::SqlDataTypeUtilities& in_utilities)
{
    // The table wins: 1001 is DESC_FIELD_INT16 whatever the utilities hold for it, while 30,
    // listed with a name but no type, goes on to them. A custom type without a counterpart makes
    // MapToDescFieldType throw, so DESC_FIELD_UNKNOWN does not come out of here.
    const DescFieldType standard = GetStandardFieldType(in_field);
    if (standard != DESC_FIELD_UNKNOWN)
        return standard;
    return MapToDescFieldType(in_utilities.GetCustomMetadataFieldType(in_field));
}

DescFieldType DescriptorHelper::MapToDescFieldType(Support::AttributeType in_type)
{
    switch (in_type) {
    case Support::ATTR_POINTER:
        return DESC_FIELD_POINTER;
    case Support::ATTR_WSTRING:
        return DESC_FIELD_WSTRING;
    case Support::ATTR_INT16:
        return DESC_FIELD_INT16;
    case Support::ATTR_UINT16:
        return DESC_FIELD_UINT16;
    case Support::ATTR_INT32:
        return DESC_FIELD_INT32;
    case Support::ATTR_UINT32:
        return DESC_FIELD_UINT32;
    case Support::ATTR_INT_NATIVE:
        return DESC_FIELD_INT_NATIVE;
    case Support::ATTR_UINT_NATIVE:
        return DESC_FIELD_UINT_NATIVE;
    default:
        TALVIK_THROW(Support::ErrorException(Support::DIAG_INVALID_DSCPTR_FIELD_IDENT, Support::ODBC_ERROR,
                                             talvik_wstring("InvalidDescFieldIdent")));
    }
}

// Goes by identifier alone, so a custom string field gives false. The cases are the same eleven
// identifiers that s_fields lists as DESC_FIELD_WSTRING; a string field added to one list must be
// added to the other.
bool DescriptorHelper::IsStringField(int16_t in_field)
{
    switch (in_field) {
    case SQL_DESC_TYPE_NAME:
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_SCHEMA_NAME:
    case SQL_DESC_CATALOG_NAME:
    case SQL_DESC_LABEL:
    case SQL_DESC_BASE_COLUMN_NAME:
    case SQL_DESC_BASE_TABLE_NAME:
    case SQL_DESC_LITERAL_PREFIX:
    case SQL_DESC_LITERAL_SUFFIX:
    case SQL_DESC_LOCAL_TYPE_NAME:
    case SQL_DESC_NAME:
        return true;
    default:
        return false;
    }
}

int16_t DescriptorHelper::GetConciseTypeForDatetimeSubcode(int16_t in_code)
{
    if (!IsDatetimeCode(in_code))
        TALVIK_THROW(Support::ErrorException(Support::DIAG_INCONSISTENT_DSCPTR_INFO, Support::ODBC_ERROR,
                                             talvik_wstring("InvalidDatetimeSubcodeIdent")));
    // SQL_TYPE_DATE is 91 and the codes start at 1, so code 3 gives 91 + 3 - 1 = 93,
    // SQL_TYPE_TIMESTAMP. The range check comes first because code 0, which a plain type leaves
    // behind, would give 90.
    return static_cast<int16_t>(SQL_TYPE_DATE + in_code - 1);
}

int16_t DescriptorHelper::GetConciseTypeForIntervalSubcode(int16_t in_code)
{
    if (!IsIntervalCode(in_code))
        TALVIK_THROW(Support::ErrorException(Support::DIAG_INCONSISTENT_DSCPTR_INFO, Support::ODBC_ERROR,
                                             talvik_wstring("InvalidIntevalSubcodeIdent")));
    return static_cast<int16_t>(100 + in_code);
}

// Takes concise types only. 9, 10 and 11 are the ODBC 2 date, time and timestamp codes, but 10 is
// also SQL_INTERVAL, so that verbose type passed in would come back as SQL_DATETIME.
int16_t DescriptorHelper::GetDescTypeFromConciseType(int16_t in_conciseType)
{
    switch (in_conciseType) {
    case 9:
    case 10:
    case 11:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
        return SQL_DATETIME;
    default:
        if (in_conciseType >= 101 && in_conciseType <= 113)
            return SQL_INTERVAL;
        return in_conciseType;
    }
}

// Must recognize the same values as GetDescTypeFromConciseType, since a record stores both results
// as a pair. It undoes the subcode conversions, as 110 gives 10 and 10 gives 110 again, but an
// ODBC 2 code does not survive the round trip: 9 gives 1, and 1 gives 91.
int16_t DescriptorHelper::GetIntervalCodeFromConciseType(int16_t in_conciseType)
{
    switch (in_conciseType) {
    case 9:
    case SQL_TYPE_DATE:
        return SQL_CODE_DATE;
    case 10:
    case SQL_TYPE_TIME:
        return SQL_CODE_TIME;
    case 11:
    case SQL_TYPE_TIMESTAMP:
        return SQL_CODE_TIMESTAMP;
    default:
        if (in_conciseType >= 101 && in_conciseType <= 113)
            return static_cast<int16_t>(in_conciseType - 100);
        return 0;
    }
}

// Shifts only the three datetime codes. For ODBC 2, 92 becomes 92 - 91 + 9 = 10; for ODBC 3, 11
// becomes 11 - 9 + 91 = 93. A code already in the wanted form falls outside the tested range, so
// adapting twice changes nothing more.
int16_t DescriptorHelper::AdaptConciseTypeWithOdbcVersion(int16_t in_conciseType,
                                                          uint32_t in_odbcVersion)
{
    switch (in_odbcVersion) {
    case SQL_OV_ODBC2:
        if (in_conciseType >= SQL_TYPE_DATE && in_conciseType <= SQL_TYPE_TIMESTAMP)
            return static_cast<int16_t>(in_conciseType - SQL_TYPE_DATE + 9);
        return in_conciseType;
    case SQL_OV_ODBC3:
    case SQL_OV_ODBC3_80:
        if (in_conciseType >= 9 && in_conciseType <= 11)
            return static_cast<int16_t>(in_conciseType - 9 + SQL_TYPE_DATE);
        return in_conciseType;
    default:
        TALVIK_THROW(ODBCInternalException(
            Support::LocalizableDiagnosticBuilder(Support::ODBC_ERROR, talvik_wstring("GenErr1"))
                .AddParameter(talvik_wstring("Invalid ODBC version value."))
                .Build()));
    }
}

void DescriptorHelper::ExtractStringData(Support::IWarningListener* in_listener,
                                         const talvik_wstring& in_value, int32_t in_bufferLength,
                                         void* out_buffer, int32_t* out_length,
                                         bool in_isLengthInChars)
{
    // A local is needed because SQLINTEGER and int32_t can be different types of the same width,
    // whose pointers do not convert. The caller's length keeps its value when the extraction
    // throws.
    SQLINTEGER length = 0;
    TalvikWStringHelper::ExtractWStringForODBCReturnValue(
        in_value, in_isLengthInChars, out_buffer, static_cast<SQLINTEGER>(in_bufferLength),
        out_length ? &length : nullptr, in_listener, nullptr);
    if (out_length)
        *out_length = static_cast<int32_t>(length);
}

const char* DescriptorHelper::GetFieldName(int16_t in_field)
{
    const auto it = s_descFieldStrings.find(in_field);
    return it == s_descFieldStrings.end() ? "Unknown FieldIdentifier" : it->second;
}

}  // namespace ODBC
}  // namespace Talvik
