/*
 * Classifies ODBC SQL type codes and translates them into names, column sizes, TDW types, OLE DB
 * type codes and the verbose type with its sub-code. Constant tables supply the names and the
 * interval types. The constructor copies the ODBC names into m_sqlTypeMap, which serves the lookup
 * from name to code, while the opposite direction scans the table itself. The group predicates
 * build on one another up to IsSupportedType, which ends with the custom hook. A code that a
 * translation doesn't know gives a fallback such as 0, "UNKNOWN" or TDW_SQL_NOTYPE, not an error.
 */
#include "TypedDataWrapper/SqlDataTypeUtilities.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

namespace Talvik {
namespace Support {

namespace {

// One ODBC code with the spelling of its macro. The same entries serve both directions: name to
// code through the map, code to name by a scan.
struct SqlTypeName {
    int16_t code;
    const char* name;
};

// Holds the older SQL_DATE, SQL_TIME and SQL_TIMESTAMP next to the SQL_TYPE_ codes. Their numbers
// differ, so each keeps its own name: 9 gives "SQL_DATE" and 91 gives "SQL_TYPE_DATE".
const SqlTypeName SQL_TYPE_NAMES[] = {
    {SQL_CHAR, "SQL_CHAR"},
    {SQL_NUMERIC, "SQL_NUMERIC"},
    {SQL_DECIMAL, "SQL_DECIMAL"},
    {SQL_INTEGER, "SQL_INTEGER"},
    {SQL_SMALLINT, "SQL_SMALLINT"},
    {SQL_FLOAT, "SQL_FLOAT"},
    {SQL_REAL, "SQL_REAL"},
    {SQL_DOUBLE, "SQL_DOUBLE"},
    {SQL_DATE, "SQL_DATE"},
    {SQL_TIME, "SQL_TIME"},
    {SQL_TIMESTAMP, "SQL_TIMESTAMP"},
    {SQL_VARCHAR, "SQL_VARCHAR"},
    {SQL_TYPE_DATE, "SQL_TYPE_DATE"},
    {SQL_TYPE_TIME, "SQL_TYPE_TIME"},
    {SQL_TYPE_TIMESTAMP, "SQL_TYPE_TIMESTAMP"},
    {SQL_INTERVAL_YEAR, "SQL_INTERVAL_YEAR"},
    {SQL_INTERVAL_MONTH, "SQL_INTERVAL_MONTH"},
    {SQL_INTERVAL_DAY, "SQL_INTERVAL_DAY"},
    {SQL_INTERVAL_HOUR, "SQL_INTERVAL_HOUR"},
    {SQL_INTERVAL_MINUTE, "SQL_INTERVAL_MINUTE"},
    {SQL_INTERVAL_SECOND, "SQL_INTERVAL_SECOND"},
    {SQL_INTERVAL_YEAR_TO_MONTH, "SQL_INTERVAL_YEAR_TO_MONTH"},
    {SQL_INTERVAL_DAY_TO_HOUR, "SQL_INTERVAL_DAY_TO_HOUR"},
    {SQL_INTERVAL_DAY_TO_MINUTE, "SQL_INTERVAL_DAY_TO_MINUTE"},
    {SQL_INTERVAL_DAY_TO_SECOND, "SQL_INTERVAL_DAY_TO_SECOND"},
    {SQL_INTERVAL_HOUR_TO_MINUTE, "SQL_INTERVAL_HOUR_TO_MINUTE"},
    {SQL_INTERVAL_HOUR_TO_SECOND, "SQL_INTERVAL_HOUR_TO_SECOND"},
    {SQL_INTERVAL_MINUTE_TO_SECOND, "SQL_INTERVAL_MINUTE_TO_SECOND"},
    {SQL_GUID, "SQL_GUID"},
    {SQL_WLONGVARCHAR, "SQL_WLONGVARCHAR"},
    {SQL_WVARCHAR, "SQL_WVARCHAR"},
    {SQL_WCHAR, "SQL_WCHAR"},
    {SQL_BIT, "SQL_BIT"},
    {SQL_TINYINT, "SQL_TINYINT"},
    {SQL_BIGINT, "SQL_BIGINT"},
    {SQL_LONGVARBINARY, "SQL_LONGVARBINARY"},
    {SQL_VARBINARY, "SQL_VARBINARY"},
    {SQL_BINARY, "SQL_BINARY"},
    {SQL_LONGVARCHAR, "SQL_LONGVARCHAR"},
};
static_assert(sizeof(SQL_TYPE_NAMES) / sizeof(SQL_TYPE_NAMES[0]) == 39, "39 named SQL types");

// Names of the SQL TDW numbers 39 to 78, in order.
const char* const TDW_SQL_NAMES[] = {
    "TDW_SQL_CHAR", "TDW_SQL_VARCHAR", "TDW_SQL_LONGVARCHAR", "TDW_SQL_WCHAR",
    "TDW_SQL_WVARCHAR", "TDW_SQL_WLONGVARCHAR", "TDW_SQL_BIT", "TDW_SQL_BINARY",
    "TDW_SQL_VARBINARY", "TDW_SQL_LONGVARBINARY", "TDW_SQL_NUMERIC", "TDW_SQL_DECIMAL",
    "TDW_SQL_STINYINT", "TDW_SQL_UTINYINT", "TDW_SQL_SSMALLINT", "TDW_SQL_USMALLINT",
    "TDW_SQL_SINTEGER", "TDW_SQL_UINTEGER", "TDW_SQL_SBIGINT", "TDW_SQL_UBIGINT",
    "TDW_SQL_REAL", "TDW_SQL_FLOAT", "TDW_SQL_DOUBLE", "TDW_SQL_TYPE_DATE",
    "TDW_SQL_TYPE_TIME", "TDW_SQL_TYPE_TIMESTAMP", "TDW_SQL_INTERVAL_DAY",
    "TDW_SQL_INTERVAL_DAY_TO_HOUR", "TDW_SQL_INTERVAL_DAY_TO_MINUTE",
    "TDW_SQL_INTERVAL_DAY_TO_SECOND", "TDW_SQL_INTERVAL_HOUR", "TDW_SQL_INTERVAL_HOUR_TO_MINUTE",
    "TDW_SQL_INTERVAL_HOUR_TO_SECOND", "TDW_SQL_INTERVAL_MINUTE",
    "TDW_SQL_INTERVAL_MINUTE_TO_SECOND", "TDW_SQL_INTERVAL_MONTH", "TDW_SQL_INTERVAL_SECOND",
    "TDW_SQL_INTERVAL_YEAR", "TDW_SQL_INTERVAL_YEAR_TO_MONTH", "TDW_SQL_GUID",
};
// Only the count is checked here. The order must follow the enum by hand, because
// GetStringForTDWType indexes by distance from TDW_SQL_CHAR: TDW_SQL_BIT is 45, and 45 - 39 = 6
// picks the seventh name.
static_assert(sizeof(TDW_SQL_NAMES) / sizeof(TDW_SQL_NAMES[0]) == TDW_SQL_GUID - TDW_SQL_CHAR + 1,
              "one name per SQL number");

inline bool IsIntervalCode(int16_t in_sqlType)
{
    // ODBC numbers the interval codes without gaps from 101 to 113, so two comparisons cover all
    // thirteen. The same fact lets callers turn a code into a table index or a sub-code by
    // subtraction.
    return in_sqlType >= SQL_INTERVAL_YEAR && in_sqlType <= SQL_INTERVAL_MINUTE_TO_SECOND;
}

// The interval TDW numbers by interval sub-code 1 (YEAR) to 13 (MINUTE TO SECOND).
const TDWType INTERVAL_TDW_TYPES[] = {
    TDW_SQL_INTERVAL_YEAR, TDW_SQL_INTERVAL_MONTH, TDW_SQL_INTERVAL_DAY,
    TDW_SQL_INTERVAL_HOUR, TDW_SQL_INTERVAL_MINUTE, TDW_SQL_INTERVAL_SECOND,
    TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDW_SQL_INTERVAL_DAY_TO_HOUR, TDW_SQL_INTERVAL_DAY_TO_MINUTE,
    TDW_SQL_INTERVAL_DAY_TO_SECOND, TDW_SQL_INTERVAL_HOUR_TO_MINUTE,
    TDW_SQL_INTERVAL_HOUR_TO_SECOND, TDW_SQL_INTERVAL_MINUTE_TO_SECOND,
};

}  // namespace

SqlDataTypeUtilities::SqlDataTypeUtilities()
{
    // GetTypeForSqlTypeString reads only this map, so it has to be filled before the object is
    // used.
    InitializeSqlTypeMap();
}

SqlDataTypeUtilities::~SqlDataTypeUtilities() {}

void SqlDataTypeUtilities::InitializeSqlTypeMap()
{
    // A failure part-way leaves the member to be destroyed with the object.
    for (const SqlTypeName& entry : SQL_TYPE_NAMES)
        m_sqlTypeMap[talvik_wstring(entry.name)] = entry.code;
}

bool SqlDataTypeUtilities::IsAnyCharacterType(int16_t in_sqlType) const
{
    return IsCharacterType(in_sqlType) || IsWideCharacterType(in_sqlType);
}

bool SqlDataTypeUtilities::IsApproximateNumericType(int16_t in_sqlType) const
{
    return in_sqlType == SQL_FLOAT || in_sqlType == SQL_REAL || in_sqlType == SQL_DOUBLE;
}

bool SqlDataTypeUtilities::IsBinaryType(int16_t in_sqlType) const
{
    return in_sqlType == SQL_BINARY || in_sqlType == SQL_VARBINARY ||
           in_sqlType == SQL_LONGVARBINARY;
}

bool SqlDataTypeUtilities::IsCharacterType(int16_t in_sqlType) const
{
    return in_sqlType == SQL_CHAR || in_sqlType == SQL_VARCHAR || in_sqlType == SQL_LONGVARCHAR;
}

bool SqlDataTypeUtilities::IsCharacterOrBinaryType(int16_t in_sqlType) const
{
    return IsBinaryType(in_sqlType) || IsCharacterType(in_sqlType) ||
           IsWideCharacterType(in_sqlType);
}

bool SqlDataTypeUtilities::IsDatetimeType(int16_t in_sqlType) const
{
    // IsTimeType already takes in the timestamps, so only the two date codes are added here.
    return in_sqlType == SQL_DATE || in_sqlType == SQL_TYPE_DATE || IsTimeType(in_sqlType);
}

bool SqlDataTypeUtilities::IsExactNumericType(int16_t in_sqlType) const
{
    return in_sqlType == SQL_NUMERIC || in_sqlType == SQL_DECIMAL;
}

bool SqlDataTypeUtilities::IsIntegerType(int16_t in_sqlType) const
{
    return in_sqlType == SQL_TINYINT || in_sqlType == SQL_SMALLINT || in_sqlType == SQL_INTEGER ||
           in_sqlType == SQL_BIGINT;
}

bool SqlDataTypeUtilities::IsIntervalType(int16_t in_sqlType) const
{
    return IsIntervalCode(in_sqlType);
}

bool SqlDataTypeUtilities::IsLOBType(int16_t in_sqlType) const
{
    // One long type from each family, so a code accepted here also passes IsCharacterOrBinaryType.
    return in_sqlType == SQL_LONGVARCHAR || in_sqlType == SQL_WLONGVARCHAR ||
           in_sqlType == SQL_LONGVARBINARY;
}

bool SqlDataTypeUtilities::IsNumericType(int16_t in_sqlType) const
{
    return IsApproximateNumericType(in_sqlType) || IsExactNumericType(in_sqlType) ||
           IsIntegerType(in_sqlType);
}

bool SqlDataTypeUtilities::IsSupportedCustomType(int16_t /*in_sqlType*/) const
{
    // The built-in answer is that no custom type exists, which leaves IsSupportedType with its own
    // groups alone.
    return false;
}

bool SqlDataTypeUtilities::IsSupportedType(int16_t in_sqlType) const
{
    if (IsCharacterOrBinaryType(in_sqlType) || IsNumericType(in_sqlType) ||
        IsDatetimeType(in_sqlType) || IsIntervalType(in_sqlType) || IsGUIDType(in_sqlType))
        return true;
    // The hook is asked last, and only about codes that the built-in groups have turned down; it
    // can add types but not remove any.
    return IsSupportedCustomType(in_sqlType);
}

bool SqlDataTypeUtilities::IsTimeType(int16_t in_sqlType) const
{
    // A timestamp counts as a time type because it has a time part; a plain date does not.
    return in_sqlType == SQL_TIME || in_sqlType == SQL_TIMESTAMP || in_sqlType == SQL_TYPE_TIME ||
           in_sqlType == SQL_TYPE_TIMESTAMP;
}

bool SqlDataTypeUtilities::IsGUIDType(int16_t in_sqlType) const
{
    return in_sqlType == SQL_GUID;
}

bool SqlDataTypeUtilities::IsWideCharacterType(int16_t in_sqlType) const
{
    return in_sqlType == SQL_WCHAR || in_sqlType == SQL_WVARCHAR || in_sqlType == SQL_WLONGVARCHAR;
}

bool SqlDataTypeUtilities::IsSupportedCustomMetadataField(int16_t /*in_sqlType*/,
                                                          int16_t /*in_fieldId*/) const
{
    return false;
}

AttributeType SqlDataTypeUtilities::GetCustomMetadataFieldType(int16_t /*in_fieldId*/) const
{
    // The same answer for every field id. It says nothing about whether the field exists, which is
    // the question IsSupportedCustomMetadataField answers.
    return ATTR_UINT32;
}

// The flag has the opposite sense of in_isSigned in GetTDWTypeForSQLType and GetDBTYPEForSQLType,
// so one variable can't be passed to all three unchanged. A result of 0 means that no figure is
// held for the code, as with the character, binary and exact numeric types, whose size depends on
// the column.
uint32_t SqlDataTypeUtilities::GetColumnSizeForSqlType(int16_t in_sqlType, bool in_isUnsigned) const
{
    switch (in_sqlType) {
    case SQL_INTEGER:
    case SQL_DATE:
    case SQL_TYPE_DATE:
        return 10;
    case SQL_SMALLINT:
    case SQL_INTERVAL_YEAR_TO_MONTH:
    case SQL_INTERVAL_DAY_TO_HOUR:
    case SQL_INTERVAL_HOUR_TO_MINUTE:
        return 5;
    case SQL_REAL:
        return 7;
    case SQL_DOUBLE:
    case SQL_INTERVAL_HOUR_TO_SECOND:
        return 15;
    case SQL_INTERVAL_YEAR:
    case SQL_INTERVAL_MONTH:
    case SQL_INTERVAL_DAY:
    case SQL_INTERVAL_HOUR:
    case SQL_INTERVAL_MINUTE:
        return 2;
    case SQL_INTERVAL_SECOND:
        return 9;
    case SQL_INTERVAL_DAY_TO_MINUTE:
        return 8;
    // The figure equals the length of "dd hh:mm:ss.ffffff": 2+1+2+1+2+1+2+1+6 = 18. Dropping the
    // day and its separator gives the 15 of HOUR TO SECOND.
    case SQL_INTERVAL_DAY_TO_SECOND:
        return 18;
    case SQL_INTERVAL_MINUTE_TO_SECOND:
        return 12;
    case SQL_GUID:
        return 36;
    case SQL_BIT:
        return 1;
    case SQL_TINYINT:
        return 3;
    case SQL_BIGINT:
        // The largest unsigned value, 18446744073709551615, has 20 digits, and the largest signed
        // one, 9223372036854775807, has 19. The flag matters for no other type here.
        return in_isUnsigned ? 20 : 19;
    default:
        return 0;
    }
}

talvik_wstring SqlDataTypeUtilities::GetStringForSqlType(int16_t in_sqlType) const
{
    for (const SqlTypeName& entry : SQL_TYPE_NAMES) {
        if (entry.code == in_sqlType)
            return talvik_wstring(entry.name);
    }
    return talvik_wstring("UNKNOWN");
}

talvik_wstring SqlDataTypeUtilities::GetStringForTDWType(TDWType in_tdwType) const
{
    // Both bounds are needed, as the difference is used directly as an index into the name table.
    if (in_tdwType >= TDW_SQL_CHAR && in_tdwType <= TDW_SQL_GUID)
        return talvik_wstring(TDW_SQL_NAMES[in_tdwType - TDW_SQL_CHAR]);
    // Tested by itself because the name table ends at TDW_SQL_GUID. Any other number outside the
    // table is reported as TDW_SQL_NOTYPE.
    if (in_tdwType == TDW_SQL_CUSTOM)
        return talvik_wstring("TDW_SQL_CUSTOM");
    return talvik_wstring("TDW_SQL_NOTYPE");
}

int16_t SqlDataTypeUtilities::GetTypeForSqlTypeString(talvik_wstring in_name) const
{
    // The name is taken by value, so trimming doesn't touch the caller's string. The map's keys
    // carry the SQL_ prefix, so " SQL_CHAR " is found but "CHAR" is not and gives 0.
    in_name.Trim();
    std::map<talvik_wstring, int16_t>::const_iterator it = m_sqlTypeMap.find(in_name);
    return it == m_sqlTypeMap.end() ? 0 : it->second;
}

// Signedness matters only for the four integer codes. The older and the newer date, time and
// timestamp codes fold into the same TDW types, so the original code can't be recovered from the
// result.
TDWType SqlDataTypeUtilities::GetTDWTypeForSQLType(int16_t in_sqlType, bool in_isSigned) const
{
    switch (in_sqlType) {
    case SQL_CHAR: return TDW_SQL_CHAR;
    case SQL_VARCHAR: return TDW_SQL_VARCHAR;
    case SQL_LONGVARCHAR: return TDW_SQL_LONGVARCHAR;
    case SQL_WCHAR: return TDW_SQL_WCHAR;
    case SQL_WVARCHAR: return TDW_SQL_WVARCHAR;
    case SQL_WLONGVARCHAR: return TDW_SQL_WLONGVARCHAR;
    case SQL_BIT: return TDW_SQL_BIT;
    case SQL_BINARY: return TDW_SQL_BINARY;
    case SQL_VARBINARY: return TDW_SQL_VARBINARY;
    case SQL_LONGVARBINARY: return TDW_SQL_LONGVARBINARY;
    case SQL_NUMERIC: return TDW_SQL_NUMERIC;
    case SQL_DECIMAL: return TDW_SQL_DECIMAL;
    case SQL_TINYINT: return in_isSigned ? TDW_SQL_STINYINT : TDW_SQL_UTINYINT;
    case SQL_SMALLINT: return in_isSigned ? TDW_SQL_SSMALLINT : TDW_SQL_USMALLINT;
    case SQL_INTEGER: return in_isSigned ? TDW_SQL_SINTEGER : TDW_SQL_UINTEGER;
    case SQL_BIGINT: return in_isSigned ? TDW_SQL_SBIGINT : TDW_SQL_UBIGINT;
    case SQL_REAL: return TDW_SQL_REAL;
    case SQL_FLOAT: return TDW_SQL_FLOAT;
    case SQL_DOUBLE: return TDW_SQL_DOUBLE;
    case SQL_DATE:
    case SQL_TYPE_DATE: return TDW_SQL_TYPE_DATE;
    case SQL_TIME:
    case SQL_TYPE_TIME: return TDW_SQL_TYPE_TIME;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP: return TDW_SQL_TYPE_TIMESTAMP;
    case SQL_GUID: return TDW_SQL_GUID;
    default:
        // The range test guards the index. SQL_INTERVAL_DAY is 103, and 103 - 101 = 2 picks the
        // third entry, TDW_SQL_INTERVAL_DAY.
        if (IsIntervalCode(in_sqlType))
            return INTERVAL_TDW_TYPES[in_sqlType - SQL_INTERVAL_YEAR];
        return TDW_SQL_NOTYPE;
    }
}

uint16_t SqlDataTypeUtilities::GetDBTYPEForSQLType(int16_t in_sqlType, bool in_isSigned) const
{
    // OLE DB type codes.
    enum : uint16_t {
        // The values are fixed by OLE DB and leave this method as plain numbers, so they must not
        // be renumbered. The enum is unscoped with a uint16_t base, which lets the returns convert
        // without a cast.
        DBTYPE_I2 = 2, DBTYPE_I4 = 3, DBTYPE_R4 = 4, DBTYPE_R8 = 5, DBTYPE_BOOL = 11,
        DBTYPE_DECIMAL = 14, DBTYPE_I1 = 16, DBTYPE_UI1 = 17, DBTYPE_UI2 = 18, DBTYPE_UI4 = 19,
        DBTYPE_I8 = 20, DBTYPE_UI8 = 21, DBTYPE_GUID = 72, DBTYPE_BYTES = 128, DBTYPE_STR = 129,
        DBTYPE_WSTR = 130, DBTYPE_NUMERIC = 131, DBTYPE_DBDATE = 133, DBTYPE_DBTIME = 134,
        DBTYPE_DBTIMESTAMP = 135
    };
    switch (in_sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_INTERVAL_SECOND:
    case SQL_INTERVAL_YEAR_TO_MONTH:
    case SQL_INTERVAL_DAY_TO_HOUR:
    case SQL_INTERVAL_DAY_TO_MINUTE:
    case SQL_INTERVAL_DAY_TO_SECOND:
    case SQL_INTERVAL_HOUR_TO_MINUTE:
    case SQL_INTERVAL_HOUR_TO_SECOND:
    case SQL_INTERVAL_MINUTE_TO_SECOND:
        return DBTYPE_STR;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        return DBTYPE_WSTR;
    case SQL_NUMERIC: return DBTYPE_NUMERIC;
    case SQL_DECIMAL: return DBTYPE_DECIMAL;
    case SQL_INTEGER: return in_isSigned ? DBTYPE_I4 : DBTYPE_UI4;
    case SQL_SMALLINT: return in_isSigned ? DBTYPE_I2 : DBTYPE_UI2;
    case SQL_TINYINT: return in_isSigned ? DBTYPE_I1 : DBTYPE_UI1;
    case SQL_BIGINT: return in_isSigned ? DBTYPE_I8 : DBTYPE_UI8;
    case SQL_FLOAT:
    case SQL_REAL:
        return DBTYPE_R4;
    case SQL_DOUBLE: return DBTYPE_R8;
    case SQL_DATE:
    case SQL_TYPE_DATE:
        return DBTYPE_DBDATE;
    case SQL_TIME:
    case SQL_TYPE_TIME:
        return DBTYPE_DBTIME;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
        return DBTYPE_DBTIMESTAMP;
    // An interval of one whole-number field is typed as a four-byte integer, while SECOND and the
    // multi-field intervals are typed as strings above.
    case SQL_INTERVAL_YEAR:
    case SQL_INTERVAL_MONTH:
    case SQL_INTERVAL_DAY:
    case SQL_INTERVAL_HOUR:
    case SQL_INTERVAL_MINUTE:
        return DBTYPE_I4;
    case SQL_GUID: return DBTYPE_GUID;
    case SQL_BIT: return DBTYPE_BOOL;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return DBTYPE_BYTES;
    default:
        return 0;
    }
}

// The result is not a concise code and must not be passed in again: SQL_INTERVAL has the number
// 10, which is also SQL_TIME, so a second call would answer SQL_DATETIME.
int16_t SqlDataTypeUtilities::GetVerboseTypeFromConciseType(int16_t in_sqlType) const
{
    switch (in_sqlType) {
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
        return SQL_DATETIME;
    default:
        return IsIntervalCode(in_sqlType) ? static_cast<int16_t>(SQL_INTERVAL) : in_sqlType;
    }
}

// Sub-codes repeat between the two families: 1 is both SQL_CODE_DATE and the code for YEAR. The
// result therefore has meaning only together with the verbose type. Types of neither family give
// 0.
int16_t SqlDataTypeUtilities::GetIntervalCodeFromConciseType(int16_t in_sqlType) const
{
    switch (in_sqlType) {
    case SQL_DATE:
    case SQL_TYPE_DATE:
        return SQL_CODE_DATE;
    case SQL_TIME:
    case SQL_TYPE_TIME:
        return SQL_CODE_TIME;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
        return SQL_CODE_TIMESTAMP;
    default:
        // Interval codes are 100 plus their sub-code, so SQL_INTERVAL_DAY_TO_SECOND, 110, gives
        // 10.
        return IsIntervalCode(in_sqlType) ? static_cast<int16_t>(in_sqlType - 100) : 0;
    }
}

}  // namespace Support
}  // namespace Talvik
