#include "ImplParamDescriptorRecord.h"

#include <sql.h>
#include <sqlext.h>

#include <limits>

#include "AttributeData.h"
#include "Attributes.h"
#include "DescFieldType.h"
#include "DescFieldValue.h"
#include "DescriptorHelper.h"
#include "Driver.h"
#include "ErrorException.h"
#include "IConnection.h"
#include "IEnvironment.h"
#include "ILogger.h"
#include "LocalizableString.h"
#include "ODBCInternalException.h"
#include "ODBCSemantics.h"
#include "ODBCStringConverter.h"
#include "Platform.h"
#include "TalvikAbort.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/Conversions/TypeConversionInfo.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

namespace Talvik {
namespace ODBC {

using Support::talvik_wstring;

namespace {

const char* const FILE_NAME = "Descriptor/ImplParamDescriptorRecord.cpp";
const char* const NS = "Talvik::ODBC";
const char* const CLS = "ImplParamDescriptorRecord";

Support::SqlTypeMetadataFactory& MetadataFactory(DSI::IConnection& in_connection)
{
    Support::SqlTypeMetadataFactory* factory = in_connection.GetSqlTypeMetadataFactory();
    if (!factory)
        talvik_abort(__FILE__, __LINE__, "Assertion Failed: %s", "metadataFactory");
    return *factory;
}

int32_t EnvironmentOdbcVersion(DSI::IConnection& in_connection)
{
    DSI::IEnvironment* environment = in_connection.GetParentEnvironment();
    const Support::AttributeData* version =
        environment ? environment->GetProperty(DSI::DSI_ENV_ODBC_VERSION) : nullptr;
    return version ? version->GetInt32Value() : SQL_OV_ODBC3;
}

uint32_t ClampToUInt32(SQLULEN in_value)
{
    const SQLULEN max = std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(in_value > max ? max : in_value);
}

uint32_t ClampOctetLength(SQLLEN in_value)
{
    if (in_value < 0)
        return 0;
    return ClampToUInt32(static_cast<SQLULEN>(in_value));
}

}  // namespace

ImplParamDescriptorRecord::ImplParamDescriptorRecord(DSI::IConnection& in_connection,
                                                     uint16_t in_recordNumber)
    : DescriptorRecord(in_connection, 99, 0),
      m_metadata(MetadataFactory(in_connection)
                     .CreateNewSqlTypeMetadata(0, false, Support::TDW_BUFFER_OWNED)),
      m_parameterType(SQL_PARAM_INPUT),
      m_nullable(SQL_NULLABLE),
      m_caseSensitive(0),
      m_unnamed(SQL_UNNAMED),
      m_recordNumber(in_recordNumber),
      m_bindingChanged(true),
      m_odbcVersion(EnvironmentOdbcVersion(in_connection))
{
}

ImplParamDescriptorRecord::ImplParamDescriptorRecord(const ImplParamDescriptorRecord& in_other)
    : DescriptorRecord(in_other),
      m_metadata(in_other.m_metadata->Clone()),
      m_parameterType(in_other.m_parameterType),
      m_nullable(in_other.m_nullable),
      m_caseSensitive(in_other.m_caseSensitive),
      m_name(in_other.m_name),
      m_unnamed(in_other.m_unnamed),
      m_recordNumber(in_other.m_recordNumber),
      m_bindingChanged(in_other.m_bindingChanged),
      m_odbcVersion(in_other.m_odbcVersion)
{
}

ImplParamDescriptorRecord::~ImplParamDescriptorRecord() {}

bool ImplParamDescriptorRecord::IsLegalGeneralType(int16_t in_type) const
{
    return m_connection->GetTypeConversionInfo()->IsSupportedSQLType(in_type);
}

bool ImplParamDescriptorRecord::SetConciseType(int16_t in_conciseType)
{
    if (!IsLegalConciseType(in_conciseType))
        TALVIK_THROW(InvalidSQLTypeException(talvik_wstring("IllegalDescConciseType")));
    const int16_t oldType = GetConciseType();
    MetadataFactory(*m_connection).SetTypeDefaults(in_conciseType, *m_metadata);
    SetTypeAndIntervalCode(in_conciseType);
    return in_conciseType != oldType;
}

int16_t ImplParamDescriptorRecord::GetConciseType() const
{
    return m_metadata->GetSqlType();
}

int16_t ImplParamDescriptorRecord::GetParameterType() const
{
    if (m_parameterType != SQL_PARAM_INPUT && m_parameterType != SQL_PARAM_INPUT_OUTPUT &&
        m_parameterType != SQL_PARAM_OUTPUT)
        talvik_abort(__FILE__, __LINE__, "Invalid parameter type %d",
                     static_cast<int>(m_parameterType));
    return m_parameterType;
}

bool ImplParamDescriptorRecord::IsSupportedField(int16_t in_field)
{
    switch (in_field) {
    case SQL_DESC_CONCISE_TYPE:
    case SQL_DESC_UNSIGNED:
    case SQL_DESC_FIXED_PREC_SCALE:
    case SQL_DESC_CASE_SENSITIVE:
    case SQL_DESC_TYPE_NAME:
    case SQL_DESC_DATETIME_INTERVAL_PRECISION:
    case SQL_DESC_LOCAL_TYPE_NAME:
    case SQL_DESC_NUM_PREC_RADIX:
    case SQL_DESC_PARAMETER_TYPE:
    case SQL_DESC_TYPE:
    case SQL_DESC_LENGTH:
    case SQL_DESC_PRECISION:
    case SQL_DESC_SCALE:
    case SQL_DESC_DATETIME_INTERVAL_CODE:
    case SQL_DESC_NULLABLE:
    case SQL_DESC_NAME:
    case SQL_DESC_UNNAMED:
    case SQL_DESC_OCTET_LENGTH:
        return true;
    default:
        return false;
    }
}

bool ImplParamDescriptorRecord::IsSupportedSDKField(int16_t in_field)
{
    return in_field == SQL_DESC_ENCODING || in_field == SQL_DESC_DATA_TYPE_VERSION;
}

bool ImplParamDescriptorRecord::IsDatetimeOrIntervalRecord() const
{
    return m_type == SQL_DATETIME || m_type == SQL_INTERVAL;
}

bool ImplParamDescriptorRecord::IsLengthKnown() const
{
    return Driver::GetDriverUnchecked()->GetSemantics().IsLengthKnown(*m_metadata);
}

void ImplParamDescriptorRecord::GetField(Support::IWarningListener* in_listener, int16_t in_field,
                                         void* out_value, int32_t in_bufferLength,
                                         int32_t* out_length, bool in_isLengthInChars) const
{
    const Support::SqlTypeMetadata& meta = *m_metadata;
    switch (in_field) {
    case SQL_DESC_CONCISE_TYPE:
        WriteFieldValue(meta.GetSqlType(), out_value, out_length);
        break;
    case SQL_DESC_UNSIGNED:
        WriteFieldValue(static_cast<int16_t>(meta.IsUnsigned() ? 1 : 0), out_value, out_length);
        break;
    case SQL_DESC_FIXED_PREC_SCALE:
        WriteFieldValue(static_cast<int16_t>(meta.IsFixedPrecScale() ? 1 : 0), out_value,
                        out_length);
        break;
    case SQL_DESC_CASE_SENSITIVE:
        WriteFieldValue(m_caseSensitive, out_value, out_length);
        break;
    case SQL_DESC_TYPE_NAME:
        DescriptorHelper::ExtractStringData(in_listener, meta.GetTypeName(), in_bufferLength,
                                            out_value, out_length, in_isLengthInChars);
        break;
    case SQL_DESC_LOCAL_TYPE_NAME:
        DescriptorHelper::ExtractStringData(in_listener, meta.GetLocalTypeName(), in_bufferLength,
                                            out_value, out_length, in_isLengthInChars);
        break;
    case SQL_DESC_DATETIME_INTERVAL_PRECISION: {
        const int32_t v = meta.IsExactNumericType()
                              ? static_cast<int32_t>(meta.GetPrecision())
                              : static_cast<int32_t>(meta.GetLengthOrIntervalPrecision());
        WriteFieldValue(v, out_value, out_length);
        break;
    }
    case SQL_DESC_NUM_PREC_RADIX:
        WriteFieldValue(static_cast<int32_t>(meta.GetRadix()), out_value, out_length);
        break;
    case SQL_DESC_PARAMETER_TYPE:
        WriteFieldValue(m_parameterType, out_value, out_length);
        break;
    case SQL_DESC_TYPE:
        WriteFieldValue(m_type, out_value, out_length);
        break;
    // Lengths travel at the width of their ODBC field type (SQLULEN, SQLLEN).
    case SQL_DESC_LENGTH: {
        const SQLULEN v =
            IsLengthKnown()
                ? static_cast<SQLULEN>(meta.GetColumnSize(meta.GetLengthOrIntervalPrecision()))
                : 0;
        WriteFieldValue(v, out_value, out_length);
        break;
    }
    case SQL_DESC_PRECISION: {
        int16_t v = 0;
        if (meta.IsApproximateNumericType() || meta.IsExactNumericType() ||
            meta.IsDatetimeType() || meta.IsIntervalType())
            v = meta.GetPrecision();
        else if (IsLengthKnown() && meta.GetLengthOrIntervalPrecision() <= 32767)
            v = static_cast<int16_t>(meta.GetLengthOrIntervalPrecision());
        WriteFieldValue(v, out_value, out_length);
        break;
    }
    case SQL_DESC_SCALE:
        WriteFieldValue(IsDatetimeOrIntervalRecord() ? meta.GetPrecision() : meta.GetScale(),
                        out_value, out_length);
        break;
    case SQL_DESC_DATETIME_INTERVAL_CODE:
        WriteFieldValue(m_datetimeIntervalCode, out_value, out_length);
        break;
    case SQL_DESC_NULLABLE:
        WriteFieldValue(m_nullable, out_value, out_length);
        break;
    case SQL_DESC_NAME:
        DescriptorHelper::ExtractStringData(in_listener, m_name, in_bufferLength, out_value,
                                            out_length, in_isLengthInChars);
        break;
    case SQL_DESC_UNNAMED:
        WriteFieldValue(m_unnamed, out_value, out_length);
        break;
    case SQL_DESC_OCTET_LENGTH: {
        const SQLLEN v =
            IsLengthKnown() ? static_cast<SQLLEN>(meta.GetOctetLength()) : SQL_NO_TOTAL;
        WriteFieldValue(v, out_value, out_length);
        break;
    }
    case SQL_DESC_ENCODING:
        WriteFieldValue(static_cast<int32_t>(meta.GetEncoding()), out_value, out_length);
        break;
    case SQL_DESC_DATA_TYPE_VERSION:
        WriteFieldValue(meta.GetDataTypeVersion(), out_value, out_length);
        break;
    default:
        TALVIK_THROW(ODBCInternalException(talvik_wstring("InvalidDescFieldIdent")));
    }
}

void ImplParamDescriptorRecord::SetField(int16_t in_field, void* in_value, int32_t in_length)
{
    m_bindingChanged = true;
    Support::SqlTypeMetadata& meta = *m_metadata;
    switch (in_field) {
    case SQL_DESC_UNSIGNED:
        meta.SetIsUnsigned(ReadFieldValue<int16_t>(in_value) == 1);
        break;
    case SQL_DESC_CASE_SENSITIVE:
        m_caseSensitive = ReadFieldValue<int32_t>(in_value);
        break;
    case SQL_DESC_DATETIME_INTERVAL_PRECISION: {
        const int32_t v = ReadFieldValue<int32_t>(in_value);
        meta.SetLengthOrIntervalPrecision(static_cast<uint32_t>(v));
        if (!IsDatetimeOrIntervalRecord() && !meta.IsApproximateNumericType())
            meta.SetPrecision(static_cast<int16_t>(v));
        break;
    }
    case SQL_DESC_PARAMETER_TYPE: {
        const int16_t v = ReadFieldValue<int16_t>(in_value);
        if (v != SQL_PARAM_INPUT && v != SQL_PARAM_INPUT_OUTPUT && v != SQL_PARAM_OUTPUT) {
            DSI::IConnection& connection = *m_connection;
            if ((v == 8 || v == 16) && m_odbcVersion >= 380)
                TALVIK_LOG_INFO(connection.GetLog(), FILE_NAME, NS, CLS, "SetField",
                                "Stream parameters not supported YET");
            else
                TALVIK_LOG_INFO(connection.GetLog(), FILE_NAME, NS, CLS, "SetField",
                                "InvalidParameterType: %d", static_cast<int>(v));
            TALVIK_THROW(Support::ErrorException(Support::DIAG_INVALID_PARAM_TYPE, Support::ODBC_ERROR,
                                                 talvik_wstring("InvalidParameterType")));
        }
        m_parameterType = v;
        break;
    }
    case SQL_DESC_TYPE: {
        const int16_t v = ReadFieldValue<int16_t>(in_value);
        if (IsLegalConciseType(v))
            SetConciseType(v);
        else
            SetType(v);
        break;
    }
    case SQL_DESC_CONCISE_TYPE:
        SetConciseType(ReadFieldValue<int16_t>(in_value));
        break;
    case SQL_DESC_LENGTH: {
        const SQLULEN v = ReadFieldValue<SQLULEN>(in_value);
        if (m_type == SQL_INTERVAL) {
            meta.SetColumnSize(ClampToUInt32(v));
        } else {
            meta.SetLengthOrIntervalPrecision(ClampToUInt32(v));
            if (m_type != SQL_DATETIME && !meta.IsApproximateNumericType())
                meta.SetPrecision(static_cast<int16_t>(v));
        }
        break;
    }
    case SQL_DESC_PRECISION: {
        if (meta.IsApproximateNumericType())
            break;
        const int16_t v = ReadFieldValue<int16_t>(in_value);
        meta.SetPrecision(v);
        if (IsDatetimeOrIntervalRecord())
            meta.SetScale(v);
        else
            meta.SetLengthOrIntervalPrecision(static_cast<uint32_t>(static_cast<int32_t>(v)));
        break;
    }
    case SQL_DESC_SCALE: {
        const int16_t v = ReadFieldValue<int16_t>(in_value);
        meta.SetScale(v);
        if (IsDatetimeOrIntervalRecord())
            meta.SetPrecision(v);
        break;
    }
    case SQL_DESC_DATETIME_INTERVAL_CODE:
        m_datetimeIntervalCode = ReadFieldValue<int16_t>(in_value);
        break;
    case SQL_DESC_NULLABLE:
        m_nullable = ReadFieldValue<int16_t>(in_value);
        break;
    case SQL_DESC_DATA_PTR:
        CheckConsistency(GetConciseType(), m_metadata.Get());
        break;
    case SQL_DESC_NAME: {
        talvik_wstring name;
        if (in_value)
            Support::Platform::s_platform->GetODBCStringConverter()->ConvertSQLWCHARCharsToWString(
                in_value, in_length, true, name, false);
        m_name = name;
        m_unnamed = SQL_NAMED;
        break;
    }
    case SQL_DESC_UNNAMED:
        m_unnamed = ReadFieldValue<int16_t>(in_value);
        break;
    case SQL_DESC_OCTET_LENGTH:
        meta.SetOctetLength(ClampOctetLength(ReadFieldValue<SQLLEN>(in_value)));
        break;
    default:
        TALVIK_THROW(ODBCInternalException(talvik_wstring("InvalidDescFieldIdent")));
    }
}

const Support::AttributeData* ImplParamDescriptorRecord::GetCustomField(int16_t in_field) const
{
    return m_metadata->GetField(in_field);
}

void ImplParamDescriptorRecord::GetCustomField(Support::IWarningListener* in_listener,
                                               int16_t in_field, void* out_value,
                                               int32_t in_bufferLength, int32_t* out_length) const
{
    const Support::AttributeData* value = m_metadata->GetField(in_field);
    if (!value)
        TALVIK_THROW(Support::ErrorException(Support::DIAG_INVALID_DSCPTR_FIELD_IDENT, Support::ODBC_ERROR,
                                             talvik_wstring("InvalidDescFieldIdent")));
    SQLINTEGER length = 0;
    Attributes::ExtractAttrData(in_listener, *value, static_cast<SQLINTEGER>(in_bufferLength),
                                out_value, out_length ? &length : nullptr);
    if (out_length)
        *out_length = static_cast<int32_t>(length);
}

void ImplParamDescriptorRecord::SetCustomField(int16_t in_field,
                                               Support::AutoPtr<Support::AttributeData> in_value)
{
    m_bindingChanged = true;
    m_metadata->SetField(in_field, std::move(in_value));
}

void ImplParamDescriptorRecord::SetCustomField(int16_t in_field, void* in_value, int32_t in_length)
{
    Support::AutoPtr<Support::AttributeData> value(Attributes::MakeNewAttrData(
        in_value, m_sqlTypeUtilities->GetCustomMetadataFieldType(in_field),
        static_cast<SQLINTEGER>(in_length)));
    SetCustomField(in_field, std::move(value));
}

}  // namespace ODBC
}  // namespace Talvik
