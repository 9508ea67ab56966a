#include "ImplRowDescriptor.h"

#include <sql.h>
#include <sqlext.h>

#include <limits>
#include <vector>

#include "AttributeData.h"
#include "Attributes.h"
#include "Connection.h"
#include "DescFieldType.h"
#include "DescFieldValue.h"
#include "DescriptorHelper.h"
#include "Driver.h"
#include "EncodingInfo.h"
#include "ErrorException.h"
#include "IColumn.h"
#include "IColumns.h"
#include "IDescriptorOwner.h"
#include "LocalizableString.h"
#include "NumberConverter.h"
#include "ODBCInternalException.h"
#include "ODBCSemantics.h"
#include "TalvikAbort.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/Conversions/TypeConversionInfo.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Talvik {
namespace ODBC {

using Support::talvik_wstring;

namespace {

[[noreturn]] void ThrowError(Support::DiagState in_state, const char* in_key)
{
    TALVIK_THROW(Support::ErrorException(in_state, Support::ODBC_ERROR, talvik_wstring(in_key)));
}

[[noreturn]] void ThrowValueNotSupported(const char* in_field, int32_t in_value)
{
    TALVIK_THROW(ODBCInternalException(
        talvik_wstring("DescFieldValueNotSupported"),
        std::vector<talvik_wstring>{talvik_wstring(in_field),
                                    Support::NumberConverter::ConvertToWString(in_value)}));
}

// Passes values 0 to in_max through; anything else is an answer the
// descriptor cannot give.
int16_t InRange(int32_t in_value, int32_t in_max, const char* in_field)
{
    if (in_value < 0 || in_value > in_max)
        ThrowValueNotSupported(in_field, in_value);
    return static_cast<int16_t>(in_value);
}

void WriteString(Support::IWarningListener* in_listener, const talvik_wstring& in_value,
                 int32_t in_bufferLength, void* out_value, int32_t* out_length,
                 bool in_lengthsInChars)
{
    DescriptorHelper::ExtractStringData(in_listener, in_value, in_bufferLength, out_value,
                                        out_length, in_lengthsInChars);
}

// A byte count of the native length type, SQL_NO_TOTAL when it does not fit.
// The length fields (octet length, display size, length) are SQLLEN or
// SQLULEN as the 64-bit ODBC headers declare them, so a 64-bit application
// reads a whole value of the width it passes; the 32-bit build writes 32 bits.
SQLLEN NativeLength(int64_t in_value)
{
    if (in_value < 0 || static_cast<uint64_t>(in_value) >
                            static_cast<uint64_t>(std::numeric_limits<SQLLEN>::max()))
        return SQL_NO_TOTAL;
    return static_cast<SQLLEN>(in_value);
}

bool IsLengthKnown(const Support::SqlTypeMetadata& in_metadata)
{
    return Driver::GetDriverUnchecked()->GetSemantics().IsLengthKnown(in_metadata);
}

}  // namespace

ImplRowDescriptor::ImplRowDescriptor(void* in_handle, Support::IMessageSource* in_messageSource,
                                     Support::ILogger* in_log, IDescriptorOwner* in_statement)
    : Descriptor(in_handle, in_messageSource, in_log, in_statement->GetCriticalSection(),
                 in_statement->GetParentConnection()),
      m_columns(nullptr),
      m_populated(false),
      m_statement(in_statement)
{
    m_header.m_allocType = SQL_DESC_ALLOC_AUTO;
    m_header.m_arrayStatusPtr = nullptr;
    m_header.m_rowsProcessedPtr = nullptr;
    m_header.m_count = 0;
}

ImplRowDescriptor::~ImplRowDescriptor() {}

void ImplRowDescriptor::PopulateRecords(const DSI::IColumns* in_columns)
{
    m_columns = in_columns;
    // SQL_DESC_COUNT is a SQLSMALLINT: columns past 32767 cannot be numbered
    // as records, so the count stops there rather than wrapping negative.
    m_header.m_count = in_columns ? static_cast<int16_t>(std::min<uint16_t>(
                                        in_columns->GetColumnCount(), 32767))
                                  : 0;
    m_populated = true;
}

void ImplRowDescriptor::Reset()
{
    m_columns = nullptr;
    m_populated = false;
    m_header.m_count = 0;
}

bool ImplRowDescriptor::HasRecord(uint16_t in_record) const
{
    return in_record != 0 && static_cast<int32_t>(in_record) <= m_header.m_count;
}

bool ImplRowDescriptor::DynamicHasRecord(uint16_t in_record) const
{
    return HasRecord(in_record);
}

DSI::IColumn* ImplRowDescriptor::GetColumn(uint16_t in_record) const
{
    if (!HasRecord(in_record) || !m_columns)
        TALVIK_THROW(NoDataException(talvik_wstring("DescRecNotFound")));
    return m_columns->GetColumn(static_cast<uint16_t>(in_record - 1));
}

bool ImplRowDescriptor::IsSupportedHeaderField(int16_t in_field) const
{
    return in_field == SQL_DESC_ARRAY_STATUS_PTR || in_field == SQL_DESC_ROWS_PROCESSED_PTR ||
           in_field == SQL_DESC_COUNT || in_field == SQL_DESC_ALLOC_TYPE;
}

bool ImplRowDescriptor::IsRecordField(int16_t in_field)
{
    switch (in_field) {
    case SQL_DESC_CONCISE_TYPE:
    case SQL_COLUMN_LENGTH:
    case SQL_COLUMN_PRECISION:
    case SQL_COLUMN_SCALE:
    case SQL_DESC_DISPLAY_SIZE:
    case SQL_DESC_UNSIGNED:
    case SQL_DESC_FIXED_PREC_SCALE:
    case SQL_DESC_UPDATABLE:
    case SQL_DESC_AUTO_UNIQUE_VALUE:
    case SQL_DESC_CASE_SENSITIVE:
    case SQL_DESC_SEARCHABLE:
    case SQL_DESC_TYPE_NAME:
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_SCHEMA_NAME:
    case SQL_DESC_CATALOG_NAME:
    case SQL_DESC_LABEL:
    case SQL_DESC_BASE_COLUMN_NAME:
    case SQL_DESC_BASE_TABLE_NAME:
    case SQL_DESC_DATETIME_INTERVAL_PRECISION:
    case SQL_DESC_LITERAL_PREFIX:
    case SQL_DESC_LITERAL_SUFFIX:
    case SQL_DESC_LOCAL_TYPE_NAME:
    case SQL_DESC_NUM_PREC_RADIX:
    case SQL_DESC_TYPE:
    case SQL_DESC_LENGTH:
    case SQL_DESC_PRECISION:
    case SQL_DESC_SCALE:
    case SQL_DESC_DATETIME_INTERVAL_CODE:
    case SQL_DESC_NULLABLE:
    case SQL_DESC_NAME:
    case SQL_DESC_UNNAMED:
    case SQL_DESC_OCTET_LENGTH:
    case SQL_DESC_DATA_SOURCE_TYPE:
    case SQL_DESC_ENCODING:
    case SQL_DESC_DATA_TYPE_VERSION:
        return true;
    default:
        return false;
    }
}

void ImplRowDescriptor::CheckPopulated() const
{
    if (!m_populated)
        ThrowError(Support::DIAG_STMT_NOT_PREPARED, "StmtNotPrep");
}

bool ImplRowDescriptor::UsesBookmarks() const
{
    Attributes* attributes = m_statement->GetAttributes();
    if (!attributes)
        return false;
    SQLULEN value = 0;
    attributes->GetAttribute(SQL_ATTR_USE_BOOKMARKS, &value, 0, nullptr);
    return value != SQL_UB_OFF;
}

void ImplRowDescriptor::GetField(Support::IWarningListener* in_listener, uint16_t in_record,
                                 int16_t in_field, void* out_value, int32_t in_bufferLength,
                                 int32_t* out_length, bool in_lengthsInChars) const
{
    Support::CriticalSectionLock lock(*m_criticalSection);
    if (IsSupportedHeaderField(in_field)) {
        if (in_field == SQL_DESC_COUNT) {
            CheckPopulated();
            if (m_header.m_count == 0)
                TALVIK_THROW(NoDataException(talvik_wstring("InvalidDescCount")));
        }
        m_header.GetField(in_field, out_value, out_length);
        return;
    }
    if (!IsRecordField(in_field)) {
        if (in_field == SQL_DESC_ARRAY_SIZE || in_field == SQL_DESC_BIND_OFFSET_PTR ||
            in_field == SQL_DESC_BIND_TYPE)
            ThrowError(Support::DIAG_INVALID_DSCPTR_FIELD_IDENT, "InvalidDescFieldIdent");
        GetCustomField(in_listener, in_record, in_field, out_value, in_bufferLength, out_length,
                       in_lengthsInChars);
        return;
    }
    CheckPopulated();
    if (in_record == 0) {
        if (UsesBookmarks())
            TALVIK_THROW(ODBCInternalException(talvik_wstring("BookmarkColumnNotSupported")));
        ThrowError(Support::DIAG_INVALID_DSCPTR_INDEX, "BookmarkColumnNotSupported");
    }
    GetRecordField(in_listener, *GetColumn(in_record), in_field, out_value, in_bufferLength,
                   out_length, in_lengthsInChars);
}

void ImplRowDescriptor::GetCustomField(Support::IWarningListener* in_listener,
                                       uint16_t in_record, int16_t in_field, void* out_value,
                                       int32_t in_bufferLength, int32_t* out_length,
                                       bool in_lengthsInChars) const
{
    const Support::SqlTypeMetadata* meta = GetColumn(in_record)->GetMetadata();
    const Support::CustomFieldMap& fields = meta->GetCustomFields();
    if (fields.find(in_field) == fields.end())
        ThrowError(Support::DIAG_INVALID_DSCPTR_FIELD_IDENT, "InvalidDescFieldIdent");
    if (in_lengthsInChars)
        talvik_abort(__FILE__, __LINE__, "Assertion Failed: %s", "!in_lengthsInChars");
    const Support::AttributeData* value = meta->GetField(in_field);
    if (!value)
        ThrowError(Support::DIAG_INVALID_DSCPTR_FIELD_IDENT, "InvalidDescFieldIdent");
    SQLINTEGER length = 0;
    Attributes::ExtractAttrData(in_listener, *value, static_cast<SQLINTEGER>(in_bufferLength),
                                out_value, out_length ? &length : nullptr);
    if (out_length)
        *out_length = static_cast<int32_t>(length);
}

SQLLEN ImplRowDescriptor::GetOctetLength(const DSI::IColumn& in_column) const
{
    const Support::SqlTypeMetadata& meta = *in_column.GetMetadata();
    const int64_t size = in_column.GetColumnSize();
    if (meta.IsWideCharacterType()) {
        const int16_t cType = Support::TypeConversionInfo::GetSqlTypeForTDWType(
            Support::TypeConversionInfo::GetCDefaultType(meta.GetTDWType()));
        const Support::EncodingType encoding =
            cType == SQL_C_CHAR ? m_parentConnection->GetAppCharEncoding()
                                : talvik_wstring::s_driverManagerEncoding;
        return NativeLength(size * Support::EncodingInfo::GetNumBytesInCodeUnit(encoding));
    }
    if (meta.IsCharacterType() || meta.IsBinaryType())
        return NativeLength(size);
    return NativeLength(meta.GetOctetLength());
}

void ImplRowDescriptor::GetRecordField(Support::IWarningListener* in_listener,
                                       const DSI::IColumn& in_column, int16_t in_field,
                                       void* out_value, int32_t in_bufferLength,
                                       int32_t* out_length, bool in_lengthsInChars) const
{
    const Support::SqlTypeMetadata& meta = *in_column.GetMetadata();
    const uint32_t size = in_column.GetColumnSize();
    talvik_wstring text;
    switch (in_field) {
    case SQL_DESC_CONCISE_TYPE:
        WriteFieldValue(DescriptorHelper::AdaptConciseTypeWithOdbcVersion(
                            meta.GetSqlType(), m_statement->GetDiagManager().GetODBCVersion()),
                        out_value, out_length);
        break;
    case SQL_COLUMN_LENGTH:
    case SQL_DESC_OCTET_LENGTH:
        WriteFieldValue(IsLengthKnown(meta) ? GetOctetLength(in_column) : SQLLEN(SQL_NO_TOTAL),
                        out_value, out_length);
        break;
    case SQL_COLUMN_PRECISION:
    case SQL_DESC_DATETIME_INTERVAL_PRECISION: {
        int32_t v = static_cast<int32_t>(size);
        if (meta.IsExactNumericType())
            v = meta.GetPrecision();
        else if (meta.IsIntervalType())
            v = static_cast<int32_t>(meta.GetLengthOrIntervalPrecision());
        WriteFieldValue(v, out_value, out_length);
        break;
    }
    case SQL_COLUMN_SCALE:
    case SQL_DESC_SCALE:
        WriteFieldValue(meta.IsTimeType() || meta.IsIntervalType() ? meta.GetPrecision()
                                                                  : meta.GetScale(),
                        out_value, out_length);
        break;
    case SQL_DESC_DISPLAY_SIZE: {
        SQLLEN v = SQL_NO_TOTAL;
        if (IsLengthKnown(meta)) {
            const int32_t display = static_cast<int32_t>(meta.GetDisplaySize(size));
            v = display < 0 ? SQL_NO_TOTAL : static_cast<SQLLEN>(display);
        }
        WriteFieldValue(v, out_value, out_length);
        break;
    }
    case SQL_DESC_UNSIGNED:
        WriteFieldValue(static_cast<int16_t>(meta.IsUnsigned() ? 1 : 0), out_value, out_length);
        break;
    case SQL_DESC_FIXED_PREC_SCALE:
        WriteFieldValue(static_cast<int16_t>(meta.IsFixedPrecScale() ? 1 : 0), out_value,
                        out_length);
        break;
    case SQL_DESC_UPDATABLE:
        WriteFieldValue(InRange(in_column.GetUpdatable(), 2, "SQL_DESC_UPDATABLE"), out_value,
                        out_length);
        break;
    case SQL_DESC_AUTO_UNIQUE_VALUE:
        WriteFieldValue(static_cast<int32_t>(in_column.IsAutoUnique() ? 1 : 0), out_value,
                        out_length);
        break;
    case SQL_DESC_CASE_SENSITIVE:
        WriteFieldValue(static_cast<int32_t>(in_column.IsCaseSensitive() ? 1 : 0), out_value,
                        out_length);
        break;
    case SQL_DESC_SEARCHABLE:
        WriteFieldValue(InRange(in_column.GetSearchable(), 3, "SQL_DESC_SEARCHABLE"), out_value,
                        out_length);
        break;
    case SQL_DESC_TYPE_NAME:
        text = meta.GetTypeName();
        break;
    case SQL_DESC_TABLE_NAME:
        in_column.GetTableName(text);
        break;
    case SQL_DESC_SCHEMA_NAME:
        in_column.GetSchemaName(text);
        break;
    case SQL_DESC_CATALOG_NAME:
        in_column.GetCatalogName(text);
        break;
    case SQL_DESC_LABEL:
        in_column.GetLabel(text);
        break;
    case SQL_DESC_BASE_COLUMN_NAME:
        text = in_column.GetBaseName();
        break;
    case SQL_DESC_BASE_TABLE_NAME:
        text = in_column.GetBaseTableName();
        break;
    case SQL_DESC_LITERAL_PREFIX:
        text = meta.GetLiteralPrefix();
        break;
    case SQL_DESC_LITERAL_SUFFIX:
        text = meta.GetLiteralSuffix();
        break;
    case SQL_DESC_LOCAL_TYPE_NAME:
        text = meta.GetLocalTypeName();
        break;
    case SQL_DESC_NAME:
        if (!in_column.IsUnnamed())
            in_column.GetName(text);
        break;
    case SQL_DESC_NUM_PREC_RADIX:
        WriteFieldValue(static_cast<int32_t>(meta.GetRadix()), out_value, out_length);
        break;
    case SQL_DESC_TYPE:
        WriteFieldValue(DescriptorHelper::GetDescTypeFromConciseType(meta.GetSqlType()),
                        out_value, out_length);
        break;
    case SQL_DESC_LENGTH: {
        SQLULEN v = 0;
        if (IsLengthKnown(meta))
            v = meta.IsExactNumericType()
                    ? static_cast<SQLULEN>(static_cast<SQLLEN>(meta.GetPrecision()))
                    : static_cast<SQLULEN>(size);
        WriteFieldValue(v, out_value, out_length);
        break;
    }
    case SQL_DESC_PRECISION: {
        int16_t v = 0;
        if (meta.IsApproximateNumericType() || meta.IsExactNumericType() ||
            meta.IsIntervalType() || meta.IsDatetimeType())
            v = meta.GetPrecision();
        else if (IsLengthKnown(meta) && size <= 32767)
            v = static_cast<int16_t>(size);
        WriteFieldValue(v, out_value, out_length);
        break;
    }
    case SQL_DESC_DATETIME_INTERVAL_CODE:
        WriteFieldValue(DescriptorHelper::GetIntervalCodeFromConciseType(meta.GetSqlType()),
                        out_value, out_length);
        break;
    case SQL_DESC_NULLABLE:
        WriteFieldValue(InRange(in_column.IsNullable(), 2, "SQL_DESC_NULLABLE"), out_value,
                        out_length);
        break;
    case SQL_DESC_UNNAMED:
        WriteFieldValue(static_cast<int16_t>(in_column.IsUnnamed() ? SQL_UNNAMED : SQL_NAMED),
                        out_value, out_length);
        break;
    case SQL_DESC_DATA_SOURCE_TYPE:
        WriteFieldValue(meta.GetDataSourceType(), out_value, out_length);
        break;
    case SQL_DESC_ENCODING:
        WriteFieldValue(static_cast<int32_t>(meta.GetEncoding()), out_value, out_length);
        break;
    case SQL_DESC_DATA_TYPE_VERSION:
        WriteFieldValue(meta.GetDataTypeVersion(), out_value, out_length);
        break;
    default:
        TALVIK_THROW(ODBCInternalException(talvik_wstring("InvalidDescFieldIdent")));
    }
    if (DescriptorHelper::IsStringField(in_field))
        WriteString(in_listener, text, in_bufferLength, out_value, out_length, in_lengthsInChars);
}

void ImplRowDescriptor::SetField(uint16_t, int16_t in_field, void* in_value, int32_t)
{
    Support::CriticalSectionLock lock(*m_criticalSection);
    if (!IsSupportedHeaderField(in_field))
        TALVIK_THROW(ODBCInternalException(DescriptorHelper::OdbcErrDescFieldNotSupported));
    m_header.SetField(in_field, in_value);
}

void ImplRowDescriptor::RejectReadOnlyField(int16_t in_field) const
{
    if (in_field != SQL_DESC_ARRAY_STATUS_PTR && in_field != SQL_DESC_ROWS_PROCESSED_PTR)
        ThrowError(Support::DIAG_CANT_MODIFY_ROW_DSCPTR, "CannotModImpRowDesc");
}

void ImplRowDescriptor::CopyDesc(const Descriptor*)
{
    ThrowError(Support::DIAG_CANT_MODIFY_ROW_DSCPTR, "CannotModImpRowDesc");
}

void ImplRowDescriptor::SetRecord(uint16_t, int16_t, int16_t, SQLLEN, int16_t, int16_t, void*,
                                  SQLLEN*, SQLLEN*)
{
    ThrowError(Support::DIAG_CANT_MODIFY_ROW_DSCPTR, "CannotModImpRowDesc");
}

void ImplRowDescriptor::GetRecord(Support::IWarningListener* in_listener, uint16_t in_record,
                                  SQLWCHAR* out_name, int16_t in_bufferLength,
                                  int16_t* out_stringLength, int16_t* out_type,
                                  int16_t* out_subType, SQLLEN* out_length,
                                  int16_t* out_precision, int16_t* out_scale,
                                  int16_t* out_nullable) const
{
    Support::CriticalSectionLock lock(*m_criticalSection);
    if (in_record == 0)
        ThrowError(Support::DIAG_INVALID_DSCPTR_INDEX, "BookmarkColumnNotSupported");
    CheckPopulated();
    GetColumn(in_record);
    GetRecordThroughFields(in_listener, in_record, out_name, in_bufferLength, out_stringLength,
                           out_type, out_subType, out_length, out_precision, out_scale,
                           out_nullable);
}

}  // namespace ODBC
}  // namespace Talvik
