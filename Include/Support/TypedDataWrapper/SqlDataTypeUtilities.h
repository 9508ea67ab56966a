// Questions about ODBC SQL type codes: families, names, default column sizes
// and the TDW and OLE DB type of each code.
#pragma once

#include <cstdint>
#include <map>

#include "AttributeType.h"
#include "TypedDataWrapper/TDWType.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

// Every composite predicate asks the simpler ones through the virtual
// operations, so a driver that widens a simple one widens the composites too.
// Arguments are 16-bit ODBC concise SQL type codes. Read-only after
// construction; shared by every thread.
class SqlDataTypeUtilities {
public:
    SqlDataTypeUtilities();
    virtual ~SqlDataTypeUtilities();

    virtual bool IsAnyCharacterType(int16_t in_sqlType) const;
    virtual bool IsApproximateNumericType(int16_t in_sqlType) const;
    virtual bool IsBinaryType(int16_t in_sqlType) const;
    virtual bool IsCharacterType(int16_t in_sqlType) const;
    virtual bool IsCharacterOrBinaryType(int16_t in_sqlType) const;
    virtual bool IsDatetimeType(int16_t in_sqlType) const;
    virtual bool IsExactNumericType(int16_t in_sqlType) const;
    // TINYINT, SMALLINT, INTEGER, BIGINT; not BIT.
    virtual bool IsIntegerType(int16_t in_sqlType) const;
    virtual bool IsIntervalType(int16_t in_sqlType) const;
    virtual bool IsLOBType(int16_t in_sqlType) const;
    virtual bool IsNumericType(int16_t in_sqlType) const;
    // Driver hook; the base knows no custom type.
    virtual bool IsSupportedCustomType(int16_t in_sqlType) const;
    // Character or binary, numeric, datetime, interval or GUID, else
    // IsSupportedCustomType. BIT is none of them.
    virtual bool IsSupportedType(int16_t in_sqlType) const;
    virtual bool IsTimeType(int16_t in_sqlType) const;
    virtual bool IsGUIDType(int16_t in_sqlType) const;
    virtual bool IsWideCharacterType(int16_t in_sqlType) const;
    // Driver hook: whether a descriptor field is a custom field of the type.
    virtual bool IsSupportedCustomMetadataField(int16_t in_sqlType, int16_t in_fieldId) const;
    // The attribute type of a custom field's value; the base gives ATTR_UINT32.
    virtual AttributeType GetCustomMetadataFieldType(int16_t in_fieldId) const;
    // Default column size; in_isUnsigned matters for SQL_BIGINT only (20, else 19).
    virtual uint32_t GetColumnSizeForSqlType(int16_t in_sqlType, bool in_isUnsigned) const;
    // "SQL_CHAR", ...; "UNKNOWN" for a code not listed.
    virtual talvik_wstring GetStringForSqlType(int16_t in_sqlType) const;
    // The enumerator's name for the SQL numbers 39 to 78 and 80,
    // "TDW_SQL_NOTYPE" for every other number.
    virtual talvik_wstring GetStringForTDWType(TDWType in_tdwType) const;

    // The code of a type name (blanks at both ends ignored, case-sensitive),
    // 0 when there is none.
    int16_t GetTypeForSqlTypeString(talvik_wstring in_name) const;

    // The TDW type of a code; in_isSigned picks the signed integer numbers.
    // SQL_DATE, SQL_TIME and SQL_TIMESTAMP give the numbers of their TYPE_
    // forms; anything else unlisted gives TDW_SQL_NOTYPE.
    TDWType GetTDWTypeForSQLType(int16_t in_sqlType, bool in_isSigned) const;

    // The OLE DB DBTYPE code of a code, 0 when there is none.
    uint16_t GetDBTYPEForSQLType(int16_t in_sqlType, bool in_isSigned) const;

    // SQL_DATETIME (9) for the datetime codes, SQL_INTERVAL (10) for the
    // intervals, the code itself otherwise.
    int16_t GetVerboseTypeFromConciseType(int16_t in_sqlType) const;

    // Datetime sub-codes 1 to 3, interval sub-codes 1 to 13, otherwise 0.
    int16_t GetIntervalCodeFromConciseType(int16_t in_sqlType) const;

private:
    void InitializeSqlTypeMap();

    std::map<talvik_wstring, int16_t> m_sqlTypeMap;
};

}  // namespace Support
}  // namespace Talvik
