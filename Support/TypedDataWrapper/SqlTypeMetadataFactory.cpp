/*
 * Creates SqlTypeMetadata objects and resets existing ones to the defaults of a SQL type. Both
 * paths first offer the type to a custom hook and, if that declines, end in SetupStandardMetadata,
 * which looks the type up in constant tables or hands it to a helper for its family. Resetting
 * also puts back some of the length, precision and scale the object had before, depending on the
 * type. Sign changes arrive from SqlTypeMetadata::SetIsUnsigned and pass through SetTypeSign.
 * Within the setup the order matters, because the metadata's setters look at the type, flags and
 * user data type already stored.
 */
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "AutoPtr.h"
#include "NumberConverter.h"
#include "SingletonWrapperT.h"
#include "SupportException.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypeFamilyFlags.h"

namespace Talvik {
namespace Support {

namespace {

// The rows of the character, binary, bit, GUID and no-type metadata, and of
// the datetime metadata: one layout, several types each.
struct PlainRow {
    // Key for FindRow, which returns the first match, so a code should appear once in a table.
    int16_t sqlType;
    TDWType tdwType;
    const char* name;            // type name and local type name
    const char* createParams;
    const char* prefix;
    const char* suffix;
    int16_t precision;
    uint32_t length;
    bool setSizes;               // column, display and octet length below are set
    uint32_t columnSize;
    uint32_t displaySize;
    uint32_t octetLength;
    bool ownershipArgument;      // else TDW_BUFFER_OWNED
    unsigned flags;
};

// The rows are filled by position, so the field order of PlainRow must not change without them. A
// new type also needs a case in SetStandardTypeDefaults, which throws for types it does not name.
// Datetime types appear under two SQL codes that share a TDW type.
const PlainRow PLAIN_ROWS[] = {
    {SQL_CHAR, TDW_SQL_CHAR, "CHAR", "length", "'", "'", 1, 1, false, 0, 0, 0, true, TFF_CHARACTER},
    {SQL_VARCHAR, TDW_SQL_VARCHAR, "VARCHAR", "length", "'", "'", 1, 1, false, 0, 0, 0, true,
     TFF_CHARACTER},
    {SQL_LONGVARCHAR, TDW_SQL_LONGVARCHAR, "LONGVARCHAR", "length", "'", "'", 1, 1, false, 0, 0, 0,
     true, TFF_CHARACTER | TFF_LOB},
    {SQL_WCHAR, TDW_SQL_WCHAR, "WCHAR", "max length", "'", "'", 0, 0, false, 0, 0, 0, true, TFF_WIDE},
    {SQL_WVARCHAR, TDW_SQL_WVARCHAR, "WVARCHAR", "length", "'", "'", 0, 0, false, 0, 0, 0, true,
     TFF_WIDE},
    {SQL_WLONGVARCHAR, TDW_SQL_WLONGVARCHAR, "WLONGVARCHAR", "length", "'", "'", 0, 0, false, 0, 0,
     0, true, TFF_WIDE | TFF_LOB},
    {SQL_BINARY, TDW_SQL_BINARY, "BINARY", "length", "0x", "", 1, 1, false, 0, 0, 0, true, TFF_BINARY},
    {SQL_VARBINARY, TDW_SQL_VARBINARY, "VARBINARY", "length", "0x", "", 1, 1, false, 0, 0, 0, true,
     TFF_BINARY},
    {SQL_LONGVARBINARY, TDW_SQL_LONGVARBINARY, "LONGVARBINARY", "length", "0x", "", 1, 1, false, 0,
     0, 0, true, TFF_BINARY | TFF_LOB},
    {SQL_BIT, TDW_SQL_BIT, "BIT", "", "", "", 1, 1, true, 1, 1, 1, false, 0},
    {SQL_GUID, TDW_SQL_GUID, "GUID", "", "", "", 16, 36, true, 36, 36, 16, false, 0},
    {0, TDW_SQL_NOTYPE, "", "", "", "", 1, 1, false, 0, 0, 0, false, 0},
    {SQL_DATE, TDW_SQL_TYPE_DATE, "DATE", "", "'", "'", 0, 10, true, 10, 10, 6, false, TFF_DATETIME},
    {SQL_TYPE_DATE, TDW_SQL_TYPE_DATE, "TYPE_DATE", "", "'", "'", 0, 10, true, 10, 10, 6, false,
     TFF_DATETIME},
    {SQL_TIME, TDW_SQL_TYPE_TIME, "TIME", "", "'", "'", 0, 8, true, 8, 8, 6, false,
     TFF_DATETIME | TFF_TIME},
    {SQL_TYPE_TIME, TDW_SQL_TYPE_TIME, "TYPE_TIME", "", "'", "'", 0, 8, true, 8, 8, 6, false,
     TFF_DATETIME | TFF_TIME},
    {SQL_TIMESTAMP, TDW_SQL_TYPE_TIMESTAMP, "TIMESTAMP", "", "'", "'", 6, 26, true, 26, 26, 16,
     false, TFF_DATETIME | TFF_TIME},
    {SQL_TYPE_TIMESTAMP, TDW_SQL_TYPE_TIMESTAMP, "TYPE_TIMESTAMP", "", "'", "'", 6, 26, true, 26, 26,
     16, false, TFF_DATETIME | TFF_TIME},
};

// Holds what is the same for both signs of an integer type; SetStandardTypeSign supplies the rest.
struct IntegerRow {
    int16_t sqlType;
    const char* name;
    uint32_t columnSize;   // BIGINT: set with the sign
    uint32_t octetLength;
    int16_t precision;     // BIGINT: set with the sign
    uint32_t length;
};

// Column size and precision count decimal digits: 255 and 127 both need 3, and 65535 and 32767
// both need 5. BIGINT needs 19 or 20 depending on the sign, hence its zeros here.
const IntegerRow INTEGER_ROWS[] = {
    {SQL_TINYINT, "TINYINT", 3, 1, 3, 3},
    {SQL_SMALLINT, "SMALLINT", 5, 2, 5, 5},
    {SQL_INTEGER, "INTEGER", 10, 4, 10, 10},
    // Octet length 8, not the 20 of its text: ODBC defines the transfer
    // octet length of SQL_BIGINT as the 8 bytes of its binary form, which
    // the descriptors' SQL_DESC_OCTET_LENGTH reports.
    {SQL_BIGINT, "BIGINT", 0, 8, 0, 19},
};

struct IntervalRow {
    int16_t sqlType;
    TDWType tdwType;
    const char* name;
    // Chooses between the two interval helpers and so whether the default precision is 6 or 0.
    bool hasSeconds;
};

const IntervalRow INTERVAL_ROWS[] = {
    {SQL_INTERVAL_YEAR, TDW_SQL_INTERVAL_YEAR, "INTERVAL_YEAR", false},
    {SQL_INTERVAL_MONTH, TDW_SQL_INTERVAL_MONTH, "INTERVAL_MONTH", false},
    {SQL_INTERVAL_DAY, TDW_SQL_INTERVAL_DAY, "INTERVAL_DAY", false},
    {SQL_INTERVAL_HOUR, TDW_SQL_INTERVAL_HOUR, "INTERVAL_HOUR", false},
    {SQL_INTERVAL_MINUTE, TDW_SQL_INTERVAL_MINUTE, "INTERVAL_MINUTE", false},
    {SQL_INTERVAL_SECOND, TDW_SQL_INTERVAL_SECOND, "INTERVAL_SECOND", true},
    {SQL_INTERVAL_YEAR_TO_MONTH, TDW_SQL_INTERVAL_YEAR_TO_MONTH, "INTERVAL_YEAR_TO_MONTH", false},
    {SQL_INTERVAL_DAY_TO_HOUR, TDW_SQL_INTERVAL_DAY_TO_HOUR, "INTERVAL_DAY_TO_HOUR", false},
    {SQL_INTERVAL_DAY_TO_MINUTE, TDW_SQL_INTERVAL_DAY_TO_MINUTE, "INTERVAL_DAY_TO_MINUTE", false},
    {SQL_INTERVAL_DAY_TO_SECOND, TDW_SQL_INTERVAL_DAY_TO_SECOND, "INTERVAL_DAY_TO_SECOND", true},
    {SQL_INTERVAL_HOUR_TO_MINUTE, TDW_SQL_INTERVAL_HOUR_TO_MINUTE, "INTERVAL_HOUR_TO_MINUTE", false},
    {SQL_INTERVAL_HOUR_TO_SECOND, TDW_SQL_INTERVAL_HOUR_TO_SECOND, "INTERVAL_HOUR_TO_SECOND", true},
    {SQL_INTERVAL_MINUTE_TO_SECOND, TDW_SQL_INTERVAL_MINUTE_TO_SECOND, "INTERVAL_MINUTE_TO_SECOND",
     true},
};

// Returns null if the table has no such type, which lets SetupStandardMetadata try its tables one
// after another.
template <typename Row, size_t N>
const Row* FindRow(const Row (&in_rows)[N], int16_t in_sqlType)
{
    for (const Row& row : in_rows) {
        if (row.sqlType == in_sqlType)
            return &row;
    }
    return nullptr;
}

// Leaves the local type name to the caller, because for integers it differs from the type name: a
// signed INTEGER has the local name SINTEGER.
void SetNames(SqlTypeMetadata& io_metadata, const char* in_typeName, const char* in_createParams,
              const char* in_prefix, const char* in_suffix)
{
    io_metadata.SetTypeName(talvik_wstring(in_typeName));
    io_metadata.SetCreateParams(talvik_wstring(in_createParams));
    io_metadata.SetLiteralPrefix(talvik_wstring(in_prefix));
    io_metadata.SetLiteralSuffix(talvik_wstring(in_suffix));
    io_metadata.SetIsFixedPrecScale(false);
}

}  // namespace

SqlTypeMetadataFactory::SqlTypeMetadataFactory()
    : SqlTypeMetadataFactory(nullptr, talvik_wstring::s_databaseCharEncoding,
                             talvik_wstring::s_databaseWCharEncoding)
{
}

SqlTypeMetadataFactory::SqlTypeMetadataFactory(EncodingType in_charEncoding,
                                               EncodingType in_wcharEncoding)
    : SqlTypeMetadataFactory(nullptr, in_charEncoding, in_wcharEncoding)
{
}

SqlTypeMetadataFactory::SqlTypeMetadataFactory(SqlDataTypeUtilities* in_utilities)
    : SqlTypeMetadataFactory(in_utilities, talvik_wstring::s_databaseCharEncoding,
                             talvik_wstring::s_databaseWCharEncoding)
{
}

// The other constructors delegate to this one. Null utilities are allowed and make GetUtilities
// use the shared instance.
SqlTypeMetadataFactory::SqlTypeMetadataFactory(SqlDataTypeUtilities* in_utilities,
                                               EncodingType in_charEncoding,
                                               EncodingType in_wcharEncoding)
    : m_utilities(in_utilities),
      m_sqlCharEncoding(in_charEncoding),
      m_sqlWCharEncoding(in_wcharEncoding),
      m_flagsSource(nullptr)
{
}

SqlTypeMetadataFactory::~SqlTypeMetadataFactory() {}

// Null means no custom type, and CreateNewSqlTypeMetadata then builds the standard one. Any other
// result is returned to the caller as it is, without the standard setup.
SqlTypeMetadata* SqlTypeMetadataFactory::CreateNewCustomSqlTypeMetadata(
    int16_t /*in_sqlType*/, bool /*in_isUnsigned*/, TDWBufferOwnership /*in_ownership*/)
{
    return nullptr;
}

// False asks for the standard defaults. After true, SetTypeDefaults does nothing more, so the hook
// must have set every field itself.
bool SqlTypeMetadataFactory::SetCustomTypeDefaults(int16_t /*in_sqlType*/,
                                                   SqlTypeMetadata& /*io_metadata*/)
{
    return false;
}

// False asks for the standard handling. After true nothing else stores the sign, so the hook must
// do that as well as update the fields that depend on it.
bool SqlTypeMetadataFactory::SetCustomTypeSign(SqlTypeMetadata& /*io_metadata*/,
                                               bool /*in_isUnsigned*/)
{
    return false;
}

// Only TINYINT is unsigned by default, with a range of 0 to 255. For types outside the integer
// table the setup ignores this answer.
bool SqlTypeMetadataFactory::GetStandardSignednessDefaults(int16_t in_sqlType)
{
    return in_sqlType == SQL_TINYINT;
}

SqlTypeMetadata* SqlTypeMetadataFactory::CreateNewSqlTypeMetadata(int16_t in_sqlType,
                                                                  bool in_isUnsigned,
                                                                  TDWBufferOwnership in_ownership)
{
    if (SqlTypeMetadata* custom = CreateNewCustomSqlTypeMetadata(in_sqlType, in_isUnsigned,
                                                                 in_ownership))
        return custom;
    // The smart pointer frees the object if the setup throws for an unsupported type; Detach then
    // passes ownership to the caller.
    AutoPtr<SqlTypeMetadata> metadata(new SqlTypeMetadata(this));
    SetupStandardMetadata(*metadata, in_sqlType, in_isUnsigned, in_ownership);
    return metadata.Detach();
}

void SqlTypeMetadataFactory::SetTypeDefaults(int16_t in_sqlType, SqlTypeMetadata& io_metadata)
{
    if (!SetCustomTypeDefaults(in_sqlType, io_metadata))
        SetStandardTypeDefaults(in_sqlType, io_metadata);
}

// Resets the metadata to the type's defaults but keeps those of the old length, scale and
// precision that the switch puts back. Buffer ownership is passed through, though the setup
// applies it to character and binary types only.
void SqlTypeMetadataFactory::SetStandardTypeDefaults(int16_t in_sqlType,
                                                     SqlTypeMetadata& io_metadata)
{
    // These must be read before the setup, which overwrites all three.
    const uint32_t length = io_metadata.GetLengthOrIntervalPrecision();
    const int16_t scale = io_metadata.GetScale();
    const int16_t precision = io_metadata.GetPrecision();

    SetupStandardMetadata(io_metadata, in_sqlType, GetStandardSignednessDefaults(in_sqlType),
                          io_metadata.GetBufferOwnership());

    switch (in_sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
    case SQL_GUID:
        // Only the scale survives: a VARCHAR that had length 50 comes out with length 1 and
        // precision 1.
        io_metadata.SetScale(scale);
        return;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        // Nothing is put back, so precision and length return to 38 and the scale to 0.
        return;
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        // All three survive here: a WVARCHAR of length 50 keeps it instead of falling back to the
        // 0 of its row.
        io_metadata.SetLengthOrIntervalPrecision(length);
        io_metadata.SetPrecision(precision);
        io_metadata.SetScale(scale);
        return;
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
        // Only the length survives; a timestamp's precision goes back to 6 and its scale to 0.
        io_metadata.SetLengthOrIntervalPrecision(length);
        return;
    default:
        if (FindRow(INTERVAL_ROWS, in_sqlType)) {
            // The leading precision returns to 2, and the fraction precision to 6 with seconds or
            // 0 without.
            io_metadata.SetScale(scale);
            return;
        }
        // Reached by type 0, which has a row in PLAIN_ROWS and so passes the setup. The metadata
        // has already been overwritten by then.
        ThrowTypeNotSupported(in_sqlType);
    }
}

void SqlTypeMetadataFactory::SetTypeSign(SqlTypeMetadata& io_metadata, bool in_isUnsigned)
{
    // An unchanged sign returns before the custom hook is asked. This also means that setting the
    // same sign again does not refresh the fields derived from it.
    if (io_metadata.IsUnsigned() == in_isUnsigned)
        return;
    if (!SetCustomTypeSign(io_metadata, in_isUnsigned))
        SetStandardTypeSign(io_metadata, in_isUnsigned);
}

void SqlTypeMetadataFactory::SetStandardTypeSign(SqlTypeMetadata& io_metadata, bool in_isUnsigned)
{
    // Writes the field directly, since SetIsUnsigned would lead back to this method.
    io_metadata.m_isUnsigned = in_isUnsigned;
    switch (io_metadata.GetSqlType()) {
    case SQL_INTEGER:
        io_metadata.SetTDWType(in_isUnsigned ? TDW_SQL_UINTEGER : TDW_SQL_SINTEGER);
        // Ten digits hold 4294967295, while -2147483648 needs 11 characters. The smaller types
        // follow the same pattern: 65535 and -32768, 255 and -128.
        io_metadata.SetDisplaySize(in_isUnsigned ? 10 : 11);
        io_metadata.SetLocalTypeName(talvik_wstring(in_isUnsigned ? "UINTEGER" : "SINTEGER"));
        break;
    case SQL_SMALLINT:
        io_metadata.SetTDWType(in_isUnsigned ? TDW_SQL_USMALLINT : TDW_SQL_SSMALLINT);
        io_metadata.SetDisplaySize(in_isUnsigned ? 5 : 6);
        io_metadata.SetLocalTypeName(talvik_wstring(in_isUnsigned ? "USMALLINT" : "SSMALLINT"));
        break;
    case SQL_TINYINT:
        io_metadata.SetTDWType(in_isUnsigned ? TDW_SQL_UTINYINT : TDW_SQL_STINYINT);
        io_metadata.SetDisplaySize(in_isUnsigned ? 3 : 4);
        io_metadata.SetLocalTypeName(talvik_wstring(in_isUnsigned ? "UTINYINT" : "STINYINT"));
        break;
    case SQL_BIGINT:
        io_metadata.SetTDWType(in_isUnsigned ? TDW_SQL_UBIGINT : TDW_SQL_SBIGINT);
        // 18446744073709551615 has 20 digits and 9223372036854775807 has 19. Changing the sign of
        // a BIGINT therefore replaces any precision set earlier.
        io_metadata.SetColumnSize(in_isUnsigned ? 20 : 19);
        io_metadata.SetPrecision(in_isUnsigned ? 20 : 19);
        io_metadata.SetLocalTypeName(talvik_wstring(in_isUnsigned ? "UBIGINT" : "SBIGINT"));
        break;
    // Other types have no fields that depend on the sign, so storing it is enough.
    default:
        break;
    }
}

// Gives the metadata the standard values for a SQL type, or throws if the type is in no table and
// no family. The sign argument counts for integer types only, and the ownership argument for rows
// that ask for it.
void SqlTypeMetadataFactory::SetupStandardMetadata(SqlTypeMetadata& io_metadata,
                                                   int16_t in_sqlType, bool in_isUnsigned,
                                                   TDWBufferOwnership in_ownership)
{
    io_metadata.SetSqlType(in_sqlType);
    // DECIMAL gets its fixed octet length only with user data type 0, so this has to come before
    // the precision is set.
    io_metadata.SetUserDataType(0);
    // Flags left from an earlier type would mislead the setters: as an interval, a GUID would have
    // its precision of 16 refused for exceeding 9.
    io_metadata.ClearTypeFlags();
    // Starting as unsigned makes SetIsUnsigned(true) below return at once, while
    // SetIsUnsigned(false) goes through the sign handling. Integer types call SetStandardTypeSign
    // directly, because an unsigned one would otherwise return early without its TDW type and
    // local name.
    io_metadata.m_isUnsigned = true;

    SqlDataTypeUtilities& utilities = GetUtilities();
    io_metadata.SetIntervalCode(utilities.GetIntervalCodeFromConciseType(in_sqlType));
    io_metadata.SetVerboseType(utilities.GetVerboseTypeFromConciseType(in_sqlType));

    if (const PlainRow* row = FindRow(PLAIN_ROWS, in_sqlType)) {
        // Comes before the precision, because SetPrecision recognises times and timestamps by the
        // TDW type.
        io_metadata.SetTDWType(row->tdwType);
        // Character and binary types need no stored column or display size, as the getters compute
        // both from the length they are given.
        if (row->setSizes) {
            io_metadata.SetColumnSize(row->columnSize);
            io_metadata.SetDisplaySize(row->displaySize);
            io_metadata.SetOctetLength(row->octetLength);
        }
        io_metadata.SetLocalTypeName(talvik_wstring(row->name));
        SetNames(io_metadata, row->name, row->createParams, row->prefix, row->suffix);
        io_metadata.SetIsUnsigned(true);
        io_metadata.SetPrecision(row->precision);
        io_metadata.SetScale(0);
        io_metadata.SetLengthOrIntervalPrecision(row->length);
        io_metadata.SetRadix(0);
        // Binary, bit, GUID and datetime types also get the narrow encoding; only the wide
        // character rows use the other one.
        io_metadata.SetEncoding((row->flags & TFF_WIDE) ? m_sqlWCharEncoding : m_sqlCharEncoding);
        io_metadata.SetBufferOwnership(row->ownershipArgument ? in_ownership : TDW_BUFFER_OWNED);
        io_metadata.SetIsWideType((row->flags & TFF_WIDE) != 0);
        SetTypeFamilyFlags(io_metadata, row->flags);
    } else if (const IntegerRow* row = FindRow(INTEGER_ROWS, in_sqlType)) {
        // The sign fixes the TDW type, the local type name, and the display
        // size, or for BIGINT the column size and precision.
        SetStandardTypeSign(io_metadata, in_isUnsigned);
        // BIGINT displays in 20 characters with either sign: 19 digits and a minus, or 20 digits.
        // Its column size was set with the sign, and the row's 0 must not overwrite it.
        if (in_sqlType == SQL_BIGINT) {
            io_metadata.SetDisplaySize(20);
        } else {
            io_metadata.SetColumnSize(row->columnSize);
        }
        io_metadata.SetOctetLength(row->octetLength);
        SetNames(io_metadata, row->name, "", "", "");
        // The same holds for the precision, which the sign has already set to 19 or 20.
        if (in_sqlType != SQL_BIGINT)
            io_metadata.SetPrecision(row->precision);
        io_metadata.SetScale(0);
        io_metadata.SetLengthOrIntervalPrecision(row->length);
        io_metadata.SetRadix(10);
        io_metadata.SetEncoding(m_sqlCharEncoding);
        io_metadata.SetBufferOwnership(TDW_BUFFER_OWNED);
        io_metadata.SetIsWideType(false);
        io_metadata.SetIsIntegerType(true);
    } else if (in_sqlType == SQL_NUMERIC || in_sqlType == SQL_DECIMAL) {
        SetupDecimalNumericMetadata(io_metadata, in_sqlType);
    } else if (in_sqlType == SQL_REAL || in_sqlType == SQL_FLOAT || in_sqlType == SQL_DOUBLE) {
        SetupDoubleFloatMetadata(io_metadata, in_sqlType);
    } else if (const IntervalRow* row = FindRow(INTERVAL_ROWS, in_sqlType)) {
        if (row->hasSeconds)
            SetupSecondIntervalMetadata(io_metadata, row->tdwType);
        else
            SetupNoSecondIntervalMetadata(io_metadata, row->tdwType);
        // The interval helpers leave the type name empty, so both names are filled in from the row
        // here.
        io_metadata.SetTypeName(talvik_wstring(row->name));
        io_metadata.SetLocalTypeName(talvik_wstring(row->name));
    } else {
        ThrowTypeNotSupported(in_sqlType);
    }

    // Has to follow the branches above, since it reads the family flags they set.
    io_metadata.OnSqlTypeSet();

    const talvik_wstring prefix("SQL_");
    if (io_metadata.GetTypeName().StartsWith(prefix))
        io_metadata.SetTypeName(io_metadata.GetTypeName().Substr(prefix.GetLength()));
}

// Stores no column or display size, because the getters work them out from precision and scale.
void SqlTypeMetadataFactory::SetupDecimalNumericMetadata(SqlTypeMetadata& io_metadata,
                                                         int16_t in_sqlType)
{
    const bool isDecimal = in_sqlType == SQL_DECIMAL;
    io_metadata.SetTDWType(isDecimal ? TDW_SQL_DECIMAL : TDW_SQL_NUMERIC);
    const char* name = isDecimal ? "DECIMAL" : "NUMERIC";
    io_metadata.SetLocalTypeName(talvik_wstring(name));
    SetNames(io_metadata, name, "precision,scale", "", "");
    io_metadata.SetIsUnsigned(false);
    // Set before the precision, which then sets the octet length.
    io_metadata.SetIsExactNumericType(true);
    // This also sets the octet length: 38 + 2 = 40 for NUMERIC, and 136 for DECIMAL, whose user
    // data type is 0 at this point.
    io_metadata.SetPrecision(38);
    io_metadata.SetScale(0);
    io_metadata.SetLengthOrIntervalPrecision(38);
    io_metadata.SetRadix(10);
    io_metadata.SetEncoding(m_sqlCharEncoding);
    io_metadata.SetBufferOwnership(TDW_BUFFER_OWNED);
    io_metadata.SetIsWideType(false);
}

// FLOAT and DOUBLE share all values but the TDW type and the names; REAL has its own sizes.
void SqlTypeMetadataFactory::SetupDoubleFloatMetadata(SqlTypeMetadata& io_metadata,
                                                      int16_t in_sqlType)
{
    const bool isReal = in_sqlType == SQL_REAL;
    const char* name = isReal ? "REAL" : (in_sqlType == SQL_FLOAT ? "FLOAT" : "DOUBLE");
    io_metadata.SetTDWType(isReal ? TDW_SQL_REAL
                                  : (in_sqlType == SQL_FLOAT ? TDW_SQL_FLOAT : TDW_SQL_DOUBLE));
    io_metadata.SetColumnSize(isReal ? 7 : 15);
    io_metadata.SetDisplaySize(isReal ? 14 : 24);
    io_metadata.SetOctetLength(isReal ? 4 : 8);
    io_metadata.SetLocalTypeName(talvik_wstring(name));
    SetNames(io_metadata, name, "", "", "");
    io_metadata.SetIsUnsigned(false);
    // With radix 2 the precision counts bits, the 24 or 53 of an IEEE significand, while the
    // column size above counts decimal digits, 7 or 15.
    io_metadata.SetPrecision(isReal ? 24 : 53);
    io_metadata.SetScale(0);
    io_metadata.SetLengthOrIntervalPrecision(isReal ? 14 : 24);
    io_metadata.SetRadix(2);
    io_metadata.SetEncoding(m_sqlCharEncoding);
    io_metadata.SetBufferOwnership(TDW_BUFFER_OWNED);
    io_metadata.SetIsWideType(false);
    io_metadata.SetIsApproximateNumericType(true);
}

// Sets what all interval types share. Here the 2 is the precision of the leading field, not a
// length, and the octet length of 34 does not vary with either precision.
void SqlTypeMetadataFactory::SetupNoSecondIntervalMetadata(SqlTypeMetadata& io_metadata,
                                                           TDWType in_type)
{
    io_metadata.SetTDWType(in_type);
    io_metadata.SetOctetLength(34);
    SetNames(io_metadata, "", "precision", "", "");
    io_metadata.SetIsUnsigned(true);
    io_metadata.SetPrecision(0);
    io_metadata.SetScale(0);
    io_metadata.SetLengthOrIntervalPrecision(2);
    io_metadata.SetRadix(0);
    io_metadata.SetEncoding(m_sqlCharEncoding);
    io_metadata.SetBufferOwnership(TDW_BUFFER_OWNED);
    io_metadata.SetIsWideType(false);
    // Set after both precisions, so the defaults are stored without the interval range check;
    // later calls to those setters are held to a maximum of 9.
    io_metadata.SetIsIntervalType(true);
}

// Differs from the other intervals only in having 6 fraction digits, which replace the 0 just set
// and pass the interval check.
void SqlTypeMetadataFactory::SetupSecondIntervalMetadata(SqlTypeMetadata& io_metadata,
                                                         TDWType in_type)
{
    SetupNoSecondIntervalMetadata(io_metadata, in_type);
    io_metadata.SetPrecision(6);
}

// Falls back on the shared instance at the time of the call, so a factory built without utilities
// still works.
SqlDataTypeUtilities& SqlTypeMetadataFactory::GetUtilities() const
{
    return m_utilities ? *m_utilities : *SingletonWrapperT<SqlDataTypeUtilities>::GetInstance();
}

// The message parameters are positional: first the type's text, then its number.
void SqlTypeMetadataFactory::ThrowTypeNotSupported(int16_t in_sqlType) const
{
    std::vector<talvik_wstring> params;
    params.push_back(GetUtilities().GetStringForSqlType(in_sqlType));
    params.push_back(NumberConverter::ConvertInt16ToWString(in_sqlType));
    TALVIK_THROW(SupportException(SupportError(SI_ERR_INVALID_SQL_TYPE), params));
}

}  // namespace Support
}  // namespace Talvik
