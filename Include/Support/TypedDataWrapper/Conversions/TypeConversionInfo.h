// The dictionary between ODBC type codes and type numbers (TDWType): the SQL
// and C maps, the type number back to its ODBC code, the default C type of
// each SQL type, which codes are supported, whether a conversion exists, and
// type names for messages.
#pragma once

#include <cstdint>
#include <map>

#include "SpecialFloatStrings.h"
#include "TypedDataWrapper/TDWType.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

class SqlCDataTypeUtilities;
class SqlConverterFactory;
class SqlDataTypeUtilities;
class TypeMetadata;

// TN_ names SQL types in messages, LTN_ are the local names without the
// prefix, CP_ the create-parameter texts.
#define TALVIK_TYPE_NAME(constant, text) extern const talvik_wstring constant;
#include "TypedDataWrapper/Conversions/TypeNames.inc"
#undef TALVIK_TYPE_NAME

// Read-only after construction, so any thread may use an instance.
class TypeConversionInfo {
public:
    // ODBC codes -28 to 113 are mapped; entry i is code i - 28.
    static const int16_t MIN_MAPPED_CODE = -28;
    static const int16_t MAX_MAPPED_CODE = 113;
    static const int32_t MAP_SIZE = MAX_MAPPED_CODE - MIN_MAPPED_CODE + 1;

    // Maps filled; the process-wide factory and utilities serve the questions.
    TypeConversionInfo();
    // The three objects are borrowed; a null one stands for the process-wide instance.
    TypeConversionInfo(SqlCDataTypeUtilities* in_cTypeUtilities,
                       SqlDataTypeUtilities* in_sqlTypeUtilities,
                       SqlConverterFactory* in_converterFactory);

    static bool IsSqlType(TDWType in_type) { return in_type > 38; }

    // TDW_SQL_NOTYPE for a code without a SQL type; the code must lie in the map.
    TDWType GetSqlMapEntry(int16_t in_sqlType) const;
    TDWType GetCMapEntry(int16_t in_cType) const;

    bool IsSupportedSQLType(int16_t in_sqlType) const;
    bool IsSupportedCType(int16_t in_cType) const;

    // The ODBC code of a type number; 0 for types without one.
    static int16_t GetSqlTypeForTDWType(TDWType in_type);

    // The meaning of SQL_C_DEFAULT for a SQL type; throws "InvalidArgumentParam"
    // for a type without a default.
    static TDWType GetCDefaultType(TDWType in_srcTDWType);

    // Whether any of the factory's builder tables converts the pair; both
    // types must be below TDW_SQL_NOTYPE.
    bool CanConvert(TDWType in_sourceType, TDWType in_targetType) const;

    // Whether an application C type converts to a SQL type (binding and
    // executing a parameter), and the reverse (binding or reading a column).
    // Unmapped codes throw "TDWTypeNotFoundForSqlType" or
    // "TDWTypeNotFoundForCType"; SQL code SQL_C_DEFAULT throws "InvalidParamSqlDataType".
    bool CanConvertCToSql(int16_t in_cType, int16_t in_sqlType) const;
    bool CanConvertSqlToC(int16_t in_sqlType, int16_t in_cType) const;

    // The type's name for messages ("SQL_C_CHAR", "SQL_INTEGER", ...).
    talvik_wstring GetNameStringForTypeMetadata(const TypeMetadata& in_metadata) const;

    // The process-wide instance: maps only, no borrowed objects.
    static const TypeConversionInfo s_instance;

    // The SQL type to default C type table (41 entries).
    static const std::map<TDWType, TDWType> m_defaultTypesMap;

private:
    void FillMaps();
    // The map entry of a code in the map; "TDWTypeNotFoundFor..." when it has none.
    TDWType MappedSqlTypeOrThrow(int16_t in_sqlType) const;
    TDWType MappedCTypeOrThrow(int16_t in_cType) const;
    const SqlCDataTypeUtilities& CTypeUtilities() const;
    const SqlDataTypeUtilities& SqlTypeUtilities() const;
    const SqlConverterFactory& ConverterFactory() const;

    TDWType m_sqlMap[MAP_SIZE];
    TDWType m_cMap[MAP_SIZE];
    SqlConverterFactory* m_converterFactory;
    SqlCDataTypeUtilities* m_cTypeUtilities;
    SqlDataTypeUtilities* m_sqlTypeUtilities;
};

}  // namespace Support
}  // namespace Talvik
