// The type-information rows: one per type name the server accepts, shaped by
// the type-mapping settings, sorted by data type and name.
#include "PGOTypeInfoMetadataSource.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <climits>

#include "DSIException.h"
#include "DSITypeUtilities.h"
#include "ErrorException.h"
#include "NumberConverter.h"
#include "PGOClient.h"
#include "PGOMessageComponent.h"
#include "PGOSettings.h"
#include "PGOUtils.h"
#include "SingletonWrapperT.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"

namespace Talvik {
namespace PostgreSQLODBC {

using Support::SqlData;
using Support::talvik_wstring;

namespace {

const int16_t NO_VALUE = -1;

// The process-wide type utilities; before start-up (tools, tests) a plain
// instance answers the same.
const Support::SqlDataTypeUtilities& TypeUtilities()
{
    typedef Support::SingletonWrapperT<Support::SqlDataTypeUtilities> Utilities;
    if (Utilities::HasInstance())
        return *Utilities::GetInstance();
    static const Support::SqlDataTypeUtilities s_fallback;
    return s_fallback;
}

bool IsNumeric(int16_t in_type)
{
    const Support::SqlDataTypeUtilities& utilities = TypeUtilities();
    return utilities.IsApproximateNumericType(in_type) || utilities.IsExactNumericType(in_type) ||
           utilities.IsIntegerType(in_type);
}

bool HasScale(int16_t in_type)
{
    const Support::SqlDataTypeUtilities& utilities = TypeUtilities();
    return utilities.IsExactNumericType(in_type) || utilities.IsIntegerType(in_type) ||
           in_type == SQL_TIME || in_type == SQL_TIMESTAMP || in_type == SQL_TYPE_TIME ||
           in_type == SQL_TYPE_TIMESTAMP;
}

// The type a server column of this row has under the default mapping: the
// verbose type, with the narrow and alias codes folded onto it.
int16_t SqlDataType(int16_t in_type)
{
    const int16_t verbose = TypeUtilities().GetVerboseTypeFromConciseType(in_type);
    switch (verbose) {
    case SQL_CHAR: return SQL_WCHAR;
    case SQL_DECIMAL: return SQL_NUMERIC;
    case SQL_DOUBLE: return SQL_FLOAT;
    case SQL_LONGVARCHAR: return SQL_WLONGVARCHAR;
    case SQL_TINYINT: return SQL_SMALLINT;
    case SQL_VARCHAR: return SQL_WVARCHAR;
    default: return verbose;
    }
}

// The server's name for the ODBC type, for rows that store no local name.
talvik_wstring DerivedLocalTypeName(int16_t in_type)
{
    struct Alias {
        const char* odbcName;
        const char* serverName;
    };
    static const Alias aliases[] = {
        {"BIGINT", "int8"},           {"GUID", "uuid"},
        {"CHAR", "char"},             {"REAL", "float4"},
        {"DOUBLE", "float8"},         {"BIT", "bit"},
        {"NUMERIC", "numeric"},       {"DECIMAL", "numeric"},
        {"FLOAT", "float8"},          {"INTEGER", "int4"},
        {"LONGVARCHAR", "text"},      {"LONGVARBINARY", "bytea"},
        {"VARBINARY", "bytea"},       {"SMALLINT", "int2"},
        {"TINYINT", "int2"},          {"TIME", "time"},
        {"TYPE_TIME", "time"},        {"TIMESTAMP", "timestamp"},
        {"TYPE_TIMESTAMP", "timestamp"}, {"DATE", "date"},
        {"TYPE_DATE", "date"},        {"VARCHAR", "varchar"},
        {"WCHAR", "char"},            {"WLONGVARCHAR", "text"},
        {"WVARCHAR", "varchar"},
    };
    // Without its "SQL_" prefix.
    const talvik_wstring name = TypeUtilities().GetStringForSqlType(in_type).Substr(4);
    for (const Alias& alias : aliases) {
        if (name == talvik_wstring(alias.odbcName))
            return talvik_wstring(alias.serverName);
    }
    return name;
}

// The output helpers take 32-bit pieces; the framework never asks for more.
// A negative offset reads from the start, a negative size reads all.
int32_t Offset(intptr_t in_value)
{
    const int64_t value = in_value;
    return value < 0 ? 0 : value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

int32_t MaxSize(intptr_t in_value)
{
    const int64_t value = in_value;
    return value < 0 ? -1 : value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

bool OutputInt16(int16_t in_value, SqlData* io_data)
{
    io_data->SetNull(false);
    *static_cast<int16_t*>(io_data->GetBuffer()) = in_value;
    return false;
}

bool OutputInt32(int32_t in_value, SqlData* io_data)
{
    io_data->SetNull(false);
    *static_cast<int32_t*>(io_data->GetBuffer()) = in_value;
    return false;
}

bool OutputNull(SqlData* io_data)
{
    io_data->SetNull(true);
    return false;
}

}  // namespace

PGOTypeInfoMetadataSource::PGOTypeInfoMetadataSource(
    const DSI::DSIMetadataRestrictions& in_restrictions, bool in_isODBC3, PGOClient* in_client)
    : DSIMetadataSource(in_restrictions),
      m_current(0),
      m_maxRows(0),
      m_rowCounter(0),
      m_hasStarted(false)
{
    if (!in_client)
        PGOUtils::ThrowNotAvailable("server session");
    m_maxRows = in_client->GetMaxRows();
    InitializeData(in_isODBC3, in_client);
    std::sort(m_rows.begin(), m_rows.end(), [](const _SQLTypeInfo& a, const _SQLTypeInfo& b) {
        if (a.m_dataType != b.m_dataType)
            return a.m_dataType < b.m_dataType;
        return a.m_typeName < b.m_typeName;
    });
    // The framework filters by the data-type argument after the rows leave
    // the source, so a row limit counted over all rows could end the result
    // before the first row of the asked type. Keeping only the rows the
    // filter passes makes the limit count the rows the application sees.
    const auto dataType = m_restrictions.find(DSI::DSI_TAG_DATA_TYPE);
    if (dataType != m_restrictions.end() && !dataType->second.IsNull()) {
        m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(),
                                    [&](const _SQLTypeInfo& row) {
                                        return Support::NumberConverter::ConvertInt16ToWString(
                                                   row.m_dataType) != dataType->second;
                                    }),
                     m_rows.end());
    }
}

PGOTypeInfoMetadataSource::~PGOTypeInfoMetadataSource() {}

void PGOTypeInfoMetadataSource::InitializeData(bool in_isODBC3, PGOClient* in_client)
{
    const PGOSettings& settings = in_client->GetSettings();
    const bool unicode = settings.m_useUnicode;
    const int32_t maxVarchar = settings.m_maxVarchar;
    const talvik_wstring quote("'");
    const talvik_wstring maxLength("max. length");
    const talvik_wstring none;

    // Columns that differ between rows; every row is nullable and of no
    // fixed precision and scale. Numeric rows report 0 as unsigned and
    // auto-unique attribute, the others nothing.
    auto add = [&](const char* in_name, int16_t in_type, int32_t in_size, const talvik_wstring& in_quote,
                   const talvik_wstring& in_createParams, int16_t in_caseSensitive, int16_t in_searchable,
                   const char* in_localName, int16_t in_minScale, int16_t in_maxScale,
                   int16_t in_intervalPrecision) {
        const int16_t numericAttribute = IsNumeric(in_type) ? 0 : NO_VALUE;
        m_rows.push_back(_SQLTypeInfo{talvik_wstring(in_name), in_type, in_size, in_quote, in_quote,
                                      in_createParams,
                                      in_localName ? talvik_wstring(in_localName) : talvik_wstring(),
                                      SQL_NULLABLE, in_caseSensitive, in_searchable, numericAttribute,
                                      SQL_FALSE, numericAttribute, in_minScale, in_maxScale,
                                      in_intervalPrecision});
    };

    // Character types. Without UseUnicode they take the narrow codes, and
    // the long ones offer no length parameter.
    const int16_t longType = unicode ? SQL_WLONGVARCHAR : SQL_LONGVARCHAR;
    const talvik_wstring& longParams = unicode ? maxLength : none;
    add("super", longType, 4194304, quote, longParams, 1, SQL_SEARCHABLE, "super", 0, 0, 0);
    add("text", longType, settings.m_textAsLongVarchar ? settings.m_maxLongVarchar : maxVarchar, quote,
        longParams, 0, SQL_SEARCHABLE, nullptr, 0, 0, 0);
    for (const char* name : {"character varying", "nvarchar", "varchar"}) {
        add(name, unicode ? SQL_WVARCHAR : SQL_VARCHAR, maxVarchar, quote, maxLength, unicode ? 1 : 0,
            unicode ? SQL_SEARCHABLE : SQL_ALL_EXCEPT_LIKE, nullptr, 0, 0, 0);
    }
    for (const char* name : {"bpchar", "char", "character", "nchar"})
        add(name, unicode ? SQL_WCHAR : SQL_CHAR, maxVarchar, quote, maxLength, 0, SQL_SEARCHABLE, nullptr, 0,
            0, 0);

    // Numeric types; only the integers of eight bytes are quoted.
    add("int2", SQL_TINYINT, 5, none, none, 0, SQL_ALL_EXCEPT_LIKE, nullptr, 0, 0, 0);
    for (const char* name : {"bigint", "int8"})
        add(name, SQL_BIGINT, 19, quote, none, 0, SQL_ALL_EXCEPT_LIKE, nullptr, 0, 0, 0);
    add("numeric", SQL_NUMERIC, 28, none, talvik_wstring("precision, scale"), 0, SQL_ALL_EXCEPT_LIKE, nullptr,
        0, 6, 0);
    for (const char* name : {"decimal", "numeric"})
        add(name, SQL_DECIMAL, 28, none, none, 0, SQL_ALL_EXCEPT_LIKE, nullptr, 0, 0, 0);
    for (const char* name : {"int", "int4", "integer"})
        add(name, SQL_INTEGER, 10, none, none, 0, SQL_ALL_EXCEPT_LIKE, nullptr, 0, 0, 0);
    for (const char* name : {"int2", "smallint"})
        add(name, SQL_SMALLINT, 5, none, none, 0, SQL_ALL_EXCEPT_LIKE, nullptr, 0, 0, 0);
    for (const char* name : {"double precision", "float", "float8"})
        add(name, SQL_FLOAT, 17, none, none, 0, SQL_ALL_EXCEPT_LIKE, nullptr, 0, 0, 0);
    for (const char* name : {"float4", "real"})
        add(name, SQL_REAL, 9, none, none, 0, SQL_ALL_EXCEPT_LIKE, nullptr, 0, 0, 0);
    add("double precision", SQL_DOUBLE, 17, none, none, 0, SQL_ALL_EXCEPT_LIKE, nullptr, 0, 0, 0);

    // Binary types carry sizes of their own (the MaxBytea setting plays no
    // part) and no interval precision. The size of "geometry" is the
    // no-total marker.
    add("binary varying", SQL_LONGVARBINARY, 1024000, quote, none, 1, SQL_SEARCHABLE, "varbyte", 0, 0,
        NO_VALUE);
    add("geography", SQL_LONGVARBINARY, 16384000, quote, none, 0, SQL_SEARCHABLE, "geography", 0, 0,
        NO_VALUE);
    add("geometry", SQL_LONGVARBINARY, SQL_NO_TOTAL, quote, none, 0, SQL_UNSEARCHABLE, "geometry", 0, 0,
        NO_VALUE);
    add("varbyte", SQL_LONGVARBINARY, 1024000, quote, none, 1, SQL_SEARCHABLE, "varbyte", 0, 0, NO_VALUE);

    // Booleans: as character text, or as one BIT type.
    if (settings.m_boolsAsChar) {
        for (const char* name : {"bool", "boolean"})
            // bool takes no length: a declaration from these rows is plain
            // "bool", and "bool(5)" built from a length parameter would be
            // refused by the server.
            add(name, SQL_VARCHAR, 5, quote, none, 0, SQL_ALL_EXCEPT_LIKE, "boolean", 0, 0, 0);
    } else {
        add("bool", SQL_BIT, 1, quote, none, 0, SQL_SEARCHABLE, "boolean", 0, 0, 0);
    }

    // Date and time types, under the codes of the application's ODBC version.
    add("date", in_isODBC3 ? SQL_TYPE_DATE : SQL_DATE, 10, quote, none, 0, SQL_ALL_EXCEPT_LIKE, nullptr, 0, 0,
        0);
    const int16_t timeType = in_isODBC3 ? SQL_TYPE_TIME : SQL_TIME;
    add("time", timeType, 15, quote, none, 0, SQL_ALL_EXCEPT_LIKE, "time", 0, 6, 0);
    add("time with time zone", timeType, 21, quote, none, 0, SQL_ALL_EXCEPT_LIKE, "timetz", 0, 6, 0);
    add("time without time zone", timeType, 15, quote, none, 0, SQL_ALL_EXCEPT_LIKE, "time", 0, 6, 0);
    add("timetz", timeType, 21, quote, none, 0, SQL_ALL_EXCEPT_LIKE, "timetz", 0, 6, 0);
    const int16_t timestampType = in_isODBC3 ? SQL_TYPE_TIMESTAMP : SQL_TIMESTAMP;
    for (const char* name :
         {"timestamp", "timestamp with timezone", "timestamp without timezone", "timestamptz"})
        add(name, timestampType, 26, quote, none, 0, SQL_ALL_EXCEPT_LIKE, nullptr, 0, 6, 0);
}

void PGOTypeInfoMetadataSource::CloseCursor()
{
    m_hasStarted = false;
}

bool PGOTypeInfoMetadataSource::GetMetadata(DSI::DSIOutputMetadataColumnTag in_tag, SqlData* io_data,
                                            intptr_t in_offset, intptr_t in_maxSize)
{
    if (!m_hasStarted || m_current >= m_rows.size())
        TALVIK_THROW(DSI::DSIException(Support::DIAG_INVALID_CURSOR_STATE, talvik_wstring(L"InvalidCursorPos")));
    const _SQLTypeInfo& row = m_rows[m_current];
    const int32_t offset = Offset(in_offset);
    const int32_t maxSize = MaxSize(in_maxSize);
    switch (in_tag) {
    case DSI::DSI_TAG_TYPE_NAME:
        return DSI::DSITypeUtilities::OutputWVarCharStringData(&row.m_typeName, io_data, offset, maxSize);
    case DSI::DSI_TAG_LITERAL_PREFIX:
        return DSI::DSITypeUtilities::OutputWVarCharStringData(&row.m_literalPrefix, io_data, offset, maxSize);
    case DSI::DSI_TAG_LITERAL_SUFFIX:
        return DSI::DSITypeUtilities::OutputWVarCharStringData(&row.m_literalSuffix, io_data, offset, maxSize);
    case DSI::DSI_TAG_CREATE_PARAMS:
        return DSI::DSITypeUtilities::OutputWVarCharStringData(&row.m_createParams, io_data, offset, maxSize);
    case DSI::DSI_TAG_LOCAL_TYPE_NAME: {
        talvik_wstring name(row.m_localTypeName);
        if (name.GetLength() == 0)
            name = DerivedLocalTypeName(row.m_dataType);
        return DSI::DSITypeUtilities::OutputWVarCharStringData(&name, io_data, offset, maxSize);
    }
    case DSI::DSI_TAG_DATA_TYPE:
        return OutputInt16(row.m_dataType, io_data);
    case DSI::DSI_TAG_COLUMN_SIZE:
        return row.m_columnSize == -1 ? OutputNull(io_data) : OutputInt32(row.m_columnSize, io_data);
    case DSI::DSI_TAG_NUM_PREC_RADIX:
        return IsNumeric(row.m_dataType) ? OutputInt32(10, io_data) : OutputNull(io_data);
    case DSI::DSI_TAG_NULLABLE:
        return OutputInt16(row.m_nullable, io_data);
    case DSI::DSI_TAG_CASE_SENSITIVE:
        return OutputInt16(row.m_caseSensitive, io_data);
    case DSI::DSI_TAG_SEARCHABLE:
        return OutputInt16(row.m_searchable, io_data);
    case DSI::DSI_TAG_FIXED_PREC_SCALE:
        return OutputInt16(row.m_fixedPrecScale, io_data);
    case DSI::DSI_TAG_UNSIGNED_ATTRIBUTE:
        return IsNumeric(row.m_dataType) && row.m_unsignedAttribute != NO_VALUE
                   ? OutputInt16(row.m_unsignedAttribute, io_data)
                   : OutputNull(io_data);
    case DSI::DSI_TAG_AUTO_UNIQUE_VALUE:
        return IsNumeric(row.m_dataType) && row.m_autoUniqueValue != NO_VALUE
                   ? OutputInt16(row.m_autoUniqueValue, io_data)
                   : OutputNull(io_data);
    case DSI::DSI_TAG_MINIMUM_SCALE:
        return HasScale(row.m_dataType) ? OutputInt16(row.m_minimumScale, io_data) : OutputNull(io_data);
    case DSI::DSI_TAG_MAXIMUM_SCALE:
        return HasScale(row.m_dataType) ? OutputInt16(row.m_maximumScale, io_data) : OutputNull(io_data);
    case DSI::DSI_TAG_SQL_DATA_TYPE:
        return OutputInt16(SqlDataType(row.m_dataType), io_data);
    case DSI::DSI_TAG_SQL_DATETIME_SUB: {
        const int16_t subCode = TypeUtilities().GetIntervalCodeFromConciseType(row.m_dataType);
        return subCode == 0 ? OutputNull(io_data) : OutputInt16(subCode, io_data);
    }
    case DSI::DSI_TAG_INTERVAL_PRECISION:
        return row.m_intervalPrecision == NO_VALUE ? OutputNull(io_data)
                                                   : OutputInt16(row.m_intervalPrecision, io_data);
    case DSI::DSI_TAG_USER_DATA_TYPE:
        return OutputInt16(0, io_data);
    default:
        TALVIK_THROW(DSI::BadColumnException(
            talvik_wstring(L"InvalidColumnNum"),
            DSI::ParamVector(1, Support::NumberConverter::ConvertInt32ToWString(in_tag))));
    }
}

bool PGOTypeInfoMetadataSource::Move(DSI::DSIDirection in_direction, intptr_t)
{
    if (in_direction != DSI::DSI_DIR_NEXT) {
        TALVIK_THROW(Support::ErrorException(Support::DIAG_GENERAL_ERROR, PGO_COMPONENT_ID,
                                             talvik_wstring("PGOResultSetTraverseDirNotSupported"), -1, -1));
    }
    if (!m_hasStarted) {
        m_hasStarted = true;
        m_current = 0;
    } else {
        // Saturating, so that endless calls past the limit never wrap to rows.
        if (m_rowCounter != UINT32_MAX)
            ++m_rowCounter;
        if (m_current < m_rows.size())
            ++m_current;
    }
    if (m_maxRows != 0 && m_rowCounter >= m_maxRows)
        return false;
    return m_current < m_rows.size();
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
