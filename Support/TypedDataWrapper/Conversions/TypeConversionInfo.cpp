/*
 * Translates ODBC's SQL and C type codes to and from the dense TDWType numbers, and answers which
 * types convert into each other and what they are called. FillMaps spreads two constant row tables
 * into arrays indexed by code minus MIN_MAPPED_CODE, where TDW_SQL_NOTYPE marks a code without a
 * type. A conversion query checks the range of its codes, turns them into type numbers through
 * these arrays and then asks the converter factory; custom C codes go to the utilities or the
 * factory directly. The helper objects are either passed in or fetched from singletons at each
 * use.
 */
#include "TypedDataWrapper/Conversions/TypeConversionInfo.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "NumberConverter.h"
#include "SingletonWrapperT.h"
#include "SupportError.h"
#include "SupportException.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/TypeMetadata.h"

namespace Talvik {
namespace Support {

// Turns each TALVIK_TYPE_NAME row of the include into a wide string constant. The macro is
// undefined right after, so that another expansion of the same list can give it a different
// meaning.
#define TALVIK_TYPE_NAME(constant, text) const talvik_wstring constant(text);
#include "TypedDataWrapper/Conversions/TypeNames.inc"
#undef TALVIK_TYPE_NAME

namespace {

// One row of the tables that FillMaps reads. Both the SQL and the C table use it, so a row does
// not say which family its code belongs to; that follows from the table it stands in.
struct CodeToType {
    // Must lie between MIN_MAPPED_CODE and MAX_MAPPED_CODE, because FillMaps turns it into an
    // array index without a range check.
    int16_t code;
    // Several codes may share a type, as SQL_DATE and SQL_TYPE_DATE do, but a code repeated within
    // one table would keep only its last row.
    TDWType type;
};

// ODBC SQL type codes with a type number; every other code maps to TDW_SQL_NOTYPE.
// SQL_TINYINT reads as unsigned, as the data store reports it.
const CodeToType SQL_MAP[] = {
    {SQL_CHAR, TDW_SQL_CHAR},
    {SQL_VARCHAR, TDW_SQL_VARCHAR},
    {SQL_LONGVARCHAR, TDW_SQL_LONGVARCHAR},
    {SQL_WCHAR, TDW_SQL_WCHAR},
    {SQL_WVARCHAR, TDW_SQL_WVARCHAR},
    {SQL_WLONGVARCHAR, TDW_SQL_WLONGVARCHAR},
    {SQL_BIT, TDW_SQL_BIT},
    {SQL_BINARY, TDW_SQL_BINARY},
    {SQL_VARBINARY, TDW_SQL_VARBINARY},
    {SQL_LONGVARBINARY, TDW_SQL_LONGVARBINARY},
    {SQL_NUMERIC, TDW_SQL_NUMERIC},
    {SQL_DECIMAL, TDW_SQL_DECIMAL},
    {SQL_TINYINT, TDW_SQL_UTINYINT},
    {SQL_SMALLINT, TDW_SQL_SSMALLINT},
    {SQL_INTEGER, TDW_SQL_SINTEGER},
    {SQL_BIGINT, TDW_SQL_SBIGINT},
    {SQL_REAL, TDW_SQL_REAL},
    {SQL_FLOAT, TDW_SQL_FLOAT},
    {SQL_DOUBLE, TDW_SQL_DOUBLE},
    {SQL_DATE, TDW_SQL_TYPE_DATE},
    {SQL_TYPE_DATE, TDW_SQL_TYPE_DATE},
    {SQL_TIME, TDW_SQL_TYPE_TIME},
    {SQL_TYPE_TIME, TDW_SQL_TYPE_TIME},
    {SQL_TIMESTAMP, TDW_SQL_TYPE_TIMESTAMP},
    {SQL_TYPE_TIMESTAMP, TDW_SQL_TYPE_TIMESTAMP},
    {SQL_INTERVAL_YEAR, TDW_SQL_INTERVAL_YEAR},
    {SQL_INTERVAL_MONTH, TDW_SQL_INTERVAL_MONTH},
    {SQL_INTERVAL_DAY, TDW_SQL_INTERVAL_DAY},
    {SQL_INTERVAL_HOUR, TDW_SQL_INTERVAL_HOUR},
    {SQL_INTERVAL_MINUTE, TDW_SQL_INTERVAL_MINUTE},
    {SQL_INTERVAL_SECOND, TDW_SQL_INTERVAL_SECOND},
    {SQL_INTERVAL_YEAR_TO_MONTH, TDW_SQL_INTERVAL_YEAR_TO_MONTH},
    {SQL_INTERVAL_DAY_TO_HOUR, TDW_SQL_INTERVAL_DAY_TO_HOUR},
    {SQL_INTERVAL_DAY_TO_MINUTE, TDW_SQL_INTERVAL_DAY_TO_MINUTE},
    {SQL_INTERVAL_DAY_TO_SECOND, TDW_SQL_INTERVAL_DAY_TO_SECOND},
    {SQL_INTERVAL_HOUR_TO_MINUTE, TDW_SQL_INTERVAL_HOUR_TO_MINUTE},
    {SQL_INTERVAL_HOUR_TO_SECOND, TDW_SQL_INTERVAL_HOUR_TO_SECOND},
    {SQL_INTERVAL_MINUTE_TO_SECOND, TDW_SQL_INTERVAL_MINUTE_TO_SECOND},
    {SQL_GUID, TDW_SQL_GUID},
};

// ODBC C type codes with a type number. The plain SQL_C_TINYINT, SQL_C_SHORT
// and SQL_C_LONG are the signed kinds: an unsigned reading would turn -1 into 255.
const CodeToType C_MAP[] = {
    {SQL_C_CHAR, TDW_C_CHAR},
    {SQL_C_BIT, TDW_C_BIT},
    {SQL_C_WCHAR, TDW_C_WCHAR},
    {SQL_C_BINARY, TDW_C_BINARY},
    {SQL_C_NUMERIC, TDW_C_NUMERIC},
    {SQL_C_STINYINT, TDW_C_STINYINT},
    {SQL_C_UTINYINT, TDW_C_UTINYINT},
    {SQL_C_TINYINT, TDW_C_STINYINT},
    {SQL_C_SBIGINT, TDW_C_SBIGINT},
    {SQL_C_UBIGINT, TDW_C_UBIGINT},
    {SQL_C_SSHORT, TDW_C_SSHORT},
    {SQL_C_USHORT, TDW_C_USHORT},
    {SQL_C_SHORT, TDW_C_SSHORT},
    {SQL_C_SLONG, TDW_C_SLONG},
    {SQL_C_ULONG, TDW_C_ULONG},
    {SQL_C_LONG, TDW_C_SLONG},
    {SQL_C_FLOAT, TDW_C_FLOAT},
    {SQL_C_DOUBLE, TDW_C_DOUBLE},
    {SQL_C_DATE, TDW_C_TYPE_DATE},
    {SQL_C_TYPE_DATE, TDW_C_TYPE_DATE},
    {SQL_C_TIME, TDW_C_TYPE_TIME},
    {SQL_C_TYPE_TIME, TDW_C_TYPE_TIME},
    {SQL_C_TIMESTAMP, TDW_C_TYPE_TIMESTAMP},
    {SQL_C_TYPE_TIMESTAMP, TDW_C_TYPE_TIMESTAMP},
    {SQL_C_INTERVAL_YEAR, TDW_C_INTERVAL_YEAR},
    {SQL_C_INTERVAL_MONTH, TDW_C_INTERVAL_MONTH},
    {SQL_C_INTERVAL_DAY, TDW_C_INTERVAL_DAY},
    {SQL_C_INTERVAL_HOUR, TDW_C_INTERVAL_HOUR},
    {SQL_C_INTERVAL_MINUTE, TDW_C_INTERVAL_MINUTE},
    {SQL_C_INTERVAL_SECOND, TDW_C_INTERVAL_SECOND},
    {SQL_C_INTERVAL_YEAR_TO_MONTH, TDW_C_INTERVAL_YEAR_TO_MONTH},
    {SQL_C_INTERVAL_DAY_TO_HOUR, TDW_C_INTERVAL_DAY_TO_HOUR},
    {SQL_C_INTERVAL_DAY_TO_MINUTE, TDW_C_INTERVAL_DAY_TO_MINUTE},
    {SQL_C_INTERVAL_DAY_TO_SECOND, TDW_C_INTERVAL_DAY_TO_SECOND},
    {SQL_C_INTERVAL_HOUR_TO_MINUTE, TDW_C_INTERVAL_HOUR_TO_MINUTE},
    {SQL_C_INTERVAL_HOUR_TO_SECOND, TDW_C_INTERVAL_HOUR_TO_SECOND},
    {SQL_C_INTERVAL_MINUTE_TO_SECOND, TDW_C_INTERVAL_MINUTE_TO_SECOND},
    {SQL_C_GUID, TDW_C_GUID},
    {SQL_C_DEFAULT, TDW_C_DEFAULT},
};

// The ODBC code of every type number 0 to 79 (TDW_SQL_NOTYPE gives 0). The
// SQL intervals give their interval codes, which no map reads back wrongly.
const int8_t TDW_TO_ODBC[TDW_SQL_NOTYPE + 1] = {
    SQL_C_CHAR, SQL_C_BIT, SQL_C_WCHAR, SQL_C_BINARY, SQL_C_NUMERIC, SQL_C_STINYINT,
    SQL_C_UTINYINT, SQL_C_TINYINT, SQL_C_SBIGINT, SQL_C_UBIGINT, SQL_C_SSHORT, SQL_C_USHORT,
    SQL_C_SHORT, SQL_C_SLONG, SQL_C_ULONG, SQL_C_LONG, SQL_C_FLOAT, SQL_C_DOUBLE,
    SQL_C_TYPE_DATE, SQL_C_TYPE_TIME, SQL_C_TYPE_TIMESTAMP,
    // C intervals 21 to 33, alphabetical by name
    SQL_C_INTERVAL_DAY, SQL_C_INTERVAL_DAY_TO_HOUR, SQL_C_INTERVAL_DAY_TO_MINUTE,
    SQL_C_INTERVAL_DAY_TO_SECOND, SQL_C_INTERVAL_HOUR, SQL_C_INTERVAL_HOUR_TO_MINUTE,
    SQL_C_INTERVAL_HOUR_TO_SECOND, SQL_C_INTERVAL_MINUTE, SQL_C_INTERVAL_MINUTE_TO_SECOND,
    SQL_C_INTERVAL_MONTH, SQL_C_INTERVAL_SECOND, SQL_C_INTERVAL_YEAR,
    SQL_C_INTERVAL_YEAR_TO_MONTH,
    SQL_C_GUID, SQL_C_DEFAULT, 0, 0, 0,
    SQL_CHAR, SQL_VARCHAR, SQL_LONGVARCHAR, SQL_WCHAR, SQL_WVARCHAR, SQL_WLONGVARCHAR, SQL_BIT,
    SQL_BINARY, SQL_VARBINARY, SQL_LONGVARBINARY, SQL_NUMERIC, SQL_DECIMAL, SQL_TINYINT,
    SQL_TINYINT, SQL_SMALLINT, SQL_SMALLINT, SQL_INTEGER, SQL_INTEGER, SQL_BIGINT, SQL_BIGINT,
    SQL_REAL, SQL_FLOAT, SQL_DOUBLE, SQL_TYPE_DATE, SQL_TYPE_TIME, SQL_TYPE_TIMESTAMP,
    // SQL intervals 65 to 77
    SQL_INTERVAL_DAY, SQL_INTERVAL_DAY_TO_HOUR, SQL_INTERVAL_DAY_TO_MINUTE,
    SQL_INTERVAL_DAY_TO_SECOND, SQL_INTERVAL_HOUR, SQL_INTERVAL_HOUR_TO_MINUTE,
    SQL_INTERVAL_HOUR_TO_SECOND, SQL_INTERVAL_MINUTE, SQL_INTERVAL_MINUTE_TO_SECOND,
    SQL_INTERVAL_MONTH, SQL_INTERVAL_SECOND, SQL_INTERVAL_YEAR, SQL_INTERVAL_YEAR_TO_MONTH,
    SQL_GUID, 0};

// Names of the C types 0 to 36 for messages.
const char* const C_TYPE_NAMES[] = {
    "SQL_C_CHAR", "SQL_C_BIT", "SQL_C_WCHAR", "SQL_C_BINARY", "SQL_C_NUMERIC", "SQL_C_STINYINT",
    "SQL_C_UTINYINT", "SQL_C_TINYINT", "SQL_C_SBIGINT", "SQL_C_UBIGINT", "SQL_C_SSHORT",
    "SQL_C_USHORT", "SQL_C_SHORT", "SQL_C_SLONG", "SQL_C_ULONG", "SQL_C_LONG", "SQL_C_FLOAT",
    "SQL_C_DOUBLE", "SQL_C_TYPE_DATE", "SQL_C_TYPE_TIME", "SQL_C_TYPE_TIMESTAMP",
    "SQL_C_INTERVAL_DAY", "SQL_C_INTERVAL_DAY_TO_HOUR", "SQL_C_INTERVAL_DAY_TO_MINUTE",
    "SQL_C_INTERVAL_DAY_TO_SECOND", "SQL_C_INTERVAL_HOUR", "SQL_C_INTERVAL_HOUR_TO_MINUTE",
    "SQL_C_INTERVAL_HOUR_TO_SECOND", "SQL_C_INTERVAL_MINUTE", "SQL_C_INTERVAL_MINUTE_TO_SECOND",
    "SQL_C_INTERVAL_MONTH", "SQL_C_INTERVAL_SECOND", "SQL_C_INTERVAL_YEAR",
    "SQL_C_INTERVAL_YEAR_TO_MONTH", "SQL_C_GUID", "SQL_C_DEFAULT", "SQL_C_XML"};

// Names of the SQL types 39 to 78; signed and unsigned integers share one.
const talvik_wstring* SqlTypeName(TDWType in_type)
{
    // The order must follow the TDWType numbers from TDW_SQL_CHAR on, since the position is the
    // only link between a name and its type.
    static const talvik_wstring* const s_names[] = {
        &TN_CHAR, &TN_VARCHAR, &TN_LONGVARCHAR, &TN_WCHAR, &TN_WVARCHAR, &TN_WLONGVARCHAR,
        &TN_BIT, &TN_BINARY, &TN_VARBINARY, &TN_LONGVARBINARY, &TN_NUMERIC, &TN_DECIMAL,
        &TN_TINYINT, &TN_TINYINT, &TN_SMALLINT, &TN_SMALLINT, &TN_INTEGER, &TN_INTEGER,
        &TN_BIGINT, &TN_BIGINT, &TN_REAL, &TN_FLOAT, &TN_DOUBLE, &TN_TYPE_DATE, &TN_TYPE_TIME,
        &TN_TYPE_TIMESTAMP, &TN_INTERVAL_DAY, &TN_INTERVAL_DAY_TO_HOUR, &TN_INTERVAL_DAY_TO_MINUTE,
        &TN_INTERVAL_DAY_TO_SECOND, &TN_INTERVAL_HOUR, &TN_INTERVAL_HOUR_TO_MINUTE,
        &TN_INTERVAL_HOUR_TO_SECOND, &TN_INTERVAL_MINUTE, &TN_INTERVAL_MINUTE_TO_SECOND,
        &TN_INTERVAL_MONTH, &TN_INTERVAL_SECOND, &TN_INTERVAL_YEAR, &TN_INTERVAL_YEAR_TO_MONTH,
        &TN_GUID};
    // Catches a missing or surplus name (78 - 39 + 1 = 40 entries), but not two names in swapped
    // places.
    static_assert(sizeof(s_names) / sizeof(s_names[0]) == TDW_SQL_GUID - TDW_SQL_CHAR + 1,
                  "one name per SQL type");
    // The caller must have checked that the type lies between TDW_SQL_CHAR and TDW_SQL_GUID. For
    // example, type 51 gives index 12, which is TN_TINYINT.
    return s_names[in_type - TDW_SQL_CHAR];
}

// Builds the table behind GetCDefaultType. NUMERIC and DECIMAL default to character data, and SQL
// FLOAT becomes a C double while only REAL becomes a C float. C types and TDW_SQL_NOTYPE get no
// entry, so a lookup for them fails. The interval loop turns TDW_SQL_INTERVAL_DAY, 65, into 65 -
// 44 = 21, TDW_C_INTERVAL_DAY; renumbering either interval block breaks this arithmetic.
std::map<TDWType, TDWType> MakeDefaultTypesMap()
{
    std::map<TDWType, TDWType> m{
        {TDW_SQL_CHAR, TDW_C_CHAR},          {TDW_SQL_VARCHAR, TDW_C_CHAR},
        {TDW_SQL_LONGVARCHAR, TDW_C_CHAR},   {TDW_SQL_WCHAR, TDW_C_WCHAR},
        {TDW_SQL_WVARCHAR, TDW_C_WCHAR},     {TDW_SQL_WLONGVARCHAR, TDW_C_WCHAR},
        {TDW_SQL_BIT, TDW_C_BIT},            {TDW_SQL_BINARY, TDW_C_BINARY},
        {TDW_SQL_VARBINARY, TDW_C_BINARY},   {TDW_SQL_LONGVARBINARY, TDW_C_BINARY},
        {TDW_SQL_NUMERIC, TDW_C_CHAR},       {TDW_SQL_DECIMAL, TDW_C_CHAR},
        {TDW_SQL_STINYINT, TDW_C_STINYINT},  {TDW_SQL_UTINYINT, TDW_C_UTINYINT},
        {TDW_SQL_SSMALLINT, TDW_C_SSHORT},   {TDW_SQL_USMALLINT, TDW_C_USHORT},
        {TDW_SQL_SINTEGER, TDW_C_SLONG},     {TDW_SQL_UINTEGER, TDW_C_ULONG},
        {TDW_SQL_SBIGINT, TDW_C_SBIGINT},    {TDW_SQL_UBIGINT, TDW_C_UBIGINT},
        {TDW_SQL_REAL, TDW_C_FLOAT},         {TDW_SQL_FLOAT, TDW_C_DOUBLE},
        {TDW_SQL_DOUBLE, TDW_C_DOUBLE},      {TDW_SQL_TYPE_DATE, TDW_C_TYPE_DATE},
        {TDW_SQL_TYPE_TIME, TDW_C_TYPE_TIME}, {TDW_SQL_TYPE_TIMESTAMP, TDW_C_TYPE_TIMESTAMP},
        {TDW_SQL_GUID, TDW_C_GUID},          {TDW_SQL_CUSTOM, TDW_C_BINARY}};
    // The interval blocks share their order, 44 numbers apart.
    for (int t = TDW_SQL_INTERVAL_DAY; t <= TDW_SQL_INTERVAL_YEAR_TO_MONTH; ++t)
        m[static_cast<TDWType>(t)] = static_cast<TDWType>(t - 44);
    return m;
}

// Passes the message parameters in a fixed order, the type's name first and then its code in
// decimal. Being noreturn, it lets the callers go on as if the type had been found.
[[noreturn]] void ThrowTypeNotFound(SupportErrorType in_error, const talvik_wstring& in_name,
                                    int16_t in_code)
{
    TALVIK_THROW(SupportException(
        SupportError(in_error),
        std::vector<talvik_wstring>{in_name, NumberConverter::ConvertInt16ToWString(in_code)}));
}

// Guards the arrays, which are indexed without a check of their own. A code that passes may still
// have no type: the range has gaps, and those entries hold TDW_SQL_NOTYPE.
bool InMap(int16_t in_code)
{
    return in_code >= TypeConversionInfo::MIN_MAPPED_CODE &&
           in_code <= TypeConversionInfo::MAX_MAPPED_CODE;
}

}  // namespace

// Built during static initialization. Its constructor reads only the row tables and leaves the
// helper pointers null, so no singleton is requested that early.
const TypeConversionInfo TypeConversionInfo::s_instance;
const std::map<TDWType, TDWType> TypeConversionInfo::m_defaultTypesMap = MakeDefaultTypesMap();

// Null helpers mean that each accessor below falls back to the shared singleton.
TypeConversionInfo::TypeConversionInfo()
    : m_converterFactory(nullptr), m_cTypeUtilities(nullptr), m_sqlTypeUtilities(nullptr)
{
    FillMaps();
}

// Lets a caller substitute its own helpers. A null argument is allowed and falls back to the
// singleton for that helper alone.
TypeConversionInfo::TypeConversionInfo(SqlCDataTypeUtilities* in_cTypeUtilities,
                                       SqlDataTypeUtilities* in_sqlTypeUtilities,
                                       SqlConverterFactory* in_converterFactory)
    : m_converterFactory(in_converterFactory),
      m_cTypeUtilities(in_cTypeUtilities),
      m_sqlTypeUtilities(in_sqlTypeUtilities)
{
    FillMaps();
}

// Runs once from each constructor and makes every array entry defined before any lookup.
void TypeConversionInfo::FillMaps()
{
    // The fill has to come before the rows, or it would wipe them. It cannot be left out in favour
    // of zeroed memory either, because type number 0 is TDW_C_CHAR and an unknown code would then
    // read as character data.
    for (int32_t i = 0; i < MAP_SIZE; ++i) {
        m_sqlMap[i] = TDW_SQL_NOTYPE;
        m_cMap[i] = TDW_SQL_NOTYPE;
    }
    // Subtracting MIN_MAPPED_CODE moves the negative ODBC codes to indexes from 0 up, so the
    // lowest mapped code lands on entry 0.
    for (const CodeToType& row : SQL_MAP)
        m_sqlMap[row.code - MIN_MAPPED_CODE] = row.type;
    for (const CodeToType& row : C_MAP)
        m_cMap[row.code - MIN_MAPPED_CODE] = row.type;
}

// Chooses on every call instead of storing the singleton, so the member stays null for an object
// built without helpers.
const SqlCDataTypeUtilities& TypeConversionInfo::CTypeUtilities() const
{
    return m_cTypeUtilities ? *m_cTypeUtilities
                            : *SingletonWrapperT<SqlCDataTypeUtilities>::GetInstance();
}

const SqlDataTypeUtilities& TypeConversionInfo::SqlTypeUtilities() const
{
    return m_sqlTypeUtilities ? *m_sqlTypeUtilities
                              : *SingletonWrapperT<SqlDataTypeUtilities>::GetInstance();
}

const SqlConverterFactory& TypeConversionInfo::ConverterFactory() const
{
    return m_converterFactory ? *m_converterFactory
                              : *SingletonWrapperT<SqlConverterFactory>::GetInstance();
}

// Unlike MappedSqlTypeOrThrow, this returns TDW_SQL_NOTYPE for a code without a type and leaves
// the reaction to the caller. The code itself must be within the mapped range.
TDWType TypeConversionInfo::GetSqlMapEntry(int16_t in_sqlType) const
{
    TALVIK_ASSERT(InMap(in_sqlType));
    return m_sqlMap[in_sqlType - MIN_MAPPED_CODE];
}

TDWType TypeConversionInfo::GetCMapEntry(int16_t in_cType) const
{
    TALVIK_ASSERT(InMap(in_cType));
    return m_cMap[in_cType - MIN_MAPPED_CODE];
}

// Codes below SQL_GUID and codes from SQL_DRIVER_C_TYPE_BASE up are answered by
// SqlTypeUtilities().
bool TypeConversionInfo::IsSupportedSQLType(int16_t in_sqlType) const
{
    // The lower bound is SQL_GUID, the smallest code in SQL_MAP, and not MIN_MAPPED_CODE: the
    // codes beneath it in the array, such as SQL_C_SBIGINT, exist only as C types.
    if (in_sqlType >= SQL_GUID && in_sqlType <= MAX_MAPPED_CODE)
        return m_sqlMap[in_sqlType - MIN_MAPPED_CODE] != TDW_SQL_NOTYPE;
    if (in_sqlType > MAX_MAPPED_CODE && in_sqlType < SQL_DRIVER_C_TYPE_BASE)
        return SingletonWrapperT<SqlDataTypeUtilities>::GetInstance()->IsSupportedCustomType(
            in_sqlType);
    return SqlTypeUtilities().IsSupportedCustomType(in_sqlType);
}

// Codes from SQL_DRIVER_C_TYPE_BASE up are custom and decided by the utilities. Codes that are
// neither custom nor within the mapped range are unsupported.
bool TypeConversionInfo::IsSupportedCType(int16_t in_cType) const
{
    if (in_cType >= SQL_DRIVER_C_TYPE_BASE)
        return CTypeUtilities().IsSupportedCustomType(in_cType);
    if (InMap(in_cType))
        return m_cMap[in_cType - MIN_MAPPED_CODE] != TDW_SQL_NOTYPE;
    return false;
}

// Returns 0 both for a number outside the table and for a type without an ODBC code, so a caller
// cannot tell the two apart.
int16_t TypeConversionInfo::GetSqlTypeForTDWType(TDWType in_type)
{
    if (in_type < 0 || in_type > TDW_SQL_NOTYPE)
        return 0;
    // Signedness is lost for SQL integers, so a round trip may change the type: TDW_SQL_USMALLINT
    // gives SQL_SMALLINT, which SQL_MAP reads back as TDW_SQL_SSMALLINT.
    return TDW_TO_ODBC[in_type];
}

// Throws InvalidArgumentException for a type without an entry instead of returning a marker, so
// the result is always usable as a C type.
TDWType TypeConversionInfo::GetCDefaultType(TDWType in_srcTDWType)
{
    std::map<TDWType, TDWType>::const_iterator it = m_defaultTypesMap.find(in_srcTDWType);
    if (it == m_defaultTypesMap.end()) {
        TALVIK_THROW(InvalidArgumentException(SupportError(SI_ERR_INVALID_ARG_PARAM),
                                              TALVIK_BROKEN_CALL_PARAMS("in_srcTDWType")));
    }
    return it->second;
}

// Works for either direction, as CanConvertCToSql passes the C type first and CanConvertSqlToC the
// SQL type first. One matching builder of any of the three kinds is enough.
bool TypeConversionInfo::CanConvert(TDWType in_sourceType, TDWType in_targetType) const
{
    TALVIK_ASSERT(in_sourceType >= 0 && in_sourceType < TDW_SQL_NOTYPE);
    TALVIK_ASSERT(in_targetType >= 0 && in_targetType < TDW_SQL_NOTYPE);
    const SqlConverterFactory& factory = ConverterFactory();
    return factory.HasSqlToCBuilder(in_sourceType, in_targetType) ||
           factory.HasCToSqlBuilder(in_sourceType, in_targetType) ||
           factory.HasSqlToSqlBuilder(in_sourceType, in_targetType);
}

// Indexes the array without a check, so callers test InMap first. A gap in the range raises an
// error that carries the type's name and code.
TDWType TypeConversionInfo::MappedSqlTypeOrThrow(int16_t in_sqlType) const
{
    const TDWType sqlType = m_sqlMap[in_sqlType - MIN_MAPPED_CODE];
    if (sqlType == TDW_SQL_NOTYPE) {
        ThrowTypeNotFound(SI_ERR_TDW_SQL_TYPE_NOT_FOUND,
                          SqlTypeUtilities().GetStringForSqlType(in_sqlType), in_sqlType);
    }
    return sqlType;
}

// The C counterpart of MappedSqlTypeOrThrow, with the same need for a prior InMap test.
TDWType TypeConversionInfo::MappedCTypeOrThrow(int16_t in_cType) const
{
    const TDWType cType = m_cMap[in_cType - MIN_MAPPED_CODE];
    if (cType == TDW_SQL_NOTYPE) {
        ThrowTypeNotFound(SI_ERR_TDW_C_TYPE_NOT_FOUND, CTypeUtilities().GetStringForCType(in_cType),
                          in_cType);
    }
    return cType;
}

// The order of the tests decides the outcome. The C type should have passed IsSupportedCType,
// since a code that is neither mapped nor custom can end in the abort at the bottom.
bool TypeConversionInfo::CanConvertCToSql(int16_t in_cType, int16_t in_sqlType) const
{
    // Comes first, so a default C type is accepted whatever the SQL code is, even one that would
    // throw below.
    if (in_cType == SQL_C_DEFAULT)
        return true;
    // SQL_C_DEFAULT has no row in SQL_MAP; without this test it would be reported as a type that
    // was not found instead of an invalid SQL type parameter.
    if (in_sqlType == SQL_C_DEFAULT)
        TALVIK_THROW(SupportException(SupportError(SI_ERR_INVALID_PARAM_SQL_TYPE)));
    // An SQL code outside the arrays is accepted without asking the factory or looking at the C
    // type.
    if (!InMap(in_sqlType))
        return true;
    // Resolved before the C type, so when neither code has a type the error names the SQL one.
    const TDWType sqlType = MappedSqlTypeOrThrow(in_sqlType);
    if (InMap(in_cType))
        return CanConvert(MappedCTypeOrThrow(in_cType), sqlType);
    if (in_cType >= SQL_DRIVER_C_TYPE_BASE)
        return ConverterFactory().CanConvertCustomCTypeToSql(in_cType, sqlType);
    TALVIK_ABORT("Assertion Failed: %s", "IsSupportedCType(in_cType)");
}

// Mirrors CanConvertCToSql, but has no separate error for SQL_C_DEFAULT given as the SQL type:
// unless the C type is the default too, that ends in the type-not-found error.
bool TypeConversionInfo::CanConvertSqlToC(int16_t in_sqlType, int16_t in_cType) const
{
    if (!InMap(in_sqlType) || in_cType == SQL_C_DEFAULT)
        return true;
    const TDWType sqlType = MappedSqlTypeOrThrow(in_sqlType);
    if (InMap(in_cType))
        return CanConvert(sqlType, MappedCTypeOrThrow(in_cType));
    if (in_cType >= SQL_DRIVER_C_TYPE_BASE)
        return ConverterFactory().CanConvertSqlToCustomCType(sqlType, in_cType);
    TALVIK_ABORT("Assertion Failed: %s", "IsSupportedCType(in_cType)");
}

// Picks the name by type number where the number is enough. Custom types and TDW_SQL_NOTYPE need
// more, so the concrete metadata class is asked.
talvik_wstring TypeConversionInfo::GetNameStringForTypeMetadata(
    const TypeMetadata& in_metadata) const
{
    const TDWType type = in_metadata.GetTDWType();
    if (type >= TDW_C_CHAR && type <= TDW_C_XML)
        return talvik_wstring(C_TYPE_NAMES[type]);
    if (type == TDW_C_CUSTOM) {
        // All custom C types share one type number, so the name has to come from the ODBC code in
        // the metadata. Metadata of another class yields TN_UNKNOWN.
        const SqlCTypeMetadata* cMeta = dynamic_cast<const SqlCTypeMetadata*>(&in_metadata);
        if (cMeta)
            return CTypeUtilities().GetStringForCType(cMeta->GetSqlCType());
        return TN_UNKNOWN;
    }
    if (type >= TDW_SQL_CHAR && type <= TDW_SQL_GUID)
        return *SqlTypeName(type);
    // Null when the metadata is not SQL metadata; both branches below test it before use.
    const SqlTypeMetadata* sqlMeta = dynamic_cast<const SqlTypeMetadata*>(&in_metadata);
    if (type == TDW_SQL_NOTYPE) {
        // A nonzero user data type means that the metadata carries a type name of its own, which
        // is preferred to the generic text.
        if (sqlMeta && sqlMeta->GetUserDataType() != 0)
            return sqlMeta->GetTypeName();
        return talvik_wstring("SQL_NOTYPE");
    }
    if (type == TDW_SQL_CUSTOM && sqlMeta)
        return SqlTypeUtilities().GetStringForSqlType(sqlMeta->GetSqlType());
    return TN_UNKNOWN;
}

}  // namespace Support
}  // namespace Talvik
