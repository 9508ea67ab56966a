#include "ImplParamSource.h"

#include <sql.h>
#include <sqlext.h>

#include <limits>

#include "AttributeData.h"
#include "DSIException.h"
#include "EncodingInfo.h"
#include "ErrorException.h"
#include "LocalizableString.h"
#include "TalvikNumberCast.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Talvik {
namespace ODBC {

using Support::talvik_wstring;

namespace {

[[noreturn]] void ThrowBadState(const char* in_key)
{
    TALVIK_THROW(DSI::BadStateException(Support::ODBC_ERROR, talvik_wstring(in_key)));
}

[[noreturn]] void ThrowCallback(const char* in_key)
{
    TALVIK_THROW(DSI::CallbackException(Support::ODBC_ERROR, talvik_wstring(in_key)));
}

[[noreturn]] void Rewrap(const Support::ErrorException& in_error)
{
    TALVIK_THROW(DSI::CallbackException(in_error.GetLocalizableDiagnostic(), in_error.GetRowNumber(),
                                        in_error.GetColumnNumber()));
}

// 0 false, 1 true; anything else is a value the source does not know.
bool FlagField(int32_t in_value)
{
    if (in_value != 0 && in_value != 1)
        ThrowCallback("DescFieldNotRecg");
    return in_value == 1;
}

}  // namespace

ImplParamSource::ImplParamSource(ImplParamDescriptorRecord* in_record, bool in_copy)
    : m_record(in_record), m_bindingChanged(in_record->HasBindingChanged())
{
    if (in_copy) {
        m_ownRecord.Reset(new ImplParamDescriptorRecord(*in_record));
        m_record = m_ownRecord.Get();
        if (m_record->GetParameterType() != SQL_PARAM_INPUT_OUTPUT)
            m_record->SetBindingChanged(false);
    }
}

ImplParamSource::~ImplParamSource() {}

int32_t ImplParamSource::ReadRecordField(int16_t in_field) const
{
    try {
        if (in_field == SQL_DESC_CASE_SENSITIVE) {
            int32_t value = 0;
            m_record->GetField(nullptr, in_field, &value, 0, nullptr, false);
            return value;
        }
        int16_t value = 0;
        m_record->GetField(nullptr, in_field, &value, 0, nullptr, false);
        return value;
    } catch (const Support::ErrorException& error) {
        Rewrap(error);
    }
}

int32_t ImplParamSource::GetIntervalPrecision() const
{
    return TALVIK_NUMBER_CAST(int32_t, GetMetadata()->GetLengthOrIntervalPrecision());
}

uint32_t ImplParamSource::GetLength() const
{
    return GetMetadata()->GetLengthOrIntervalPrecision();
}

talvik_wstring ImplParamSource::GetName() const
{
    return m_record->GetName();
}

uint32_t ImplParamSource::GetNumPrecRadix() const
{
    return GetMetadata()->GetRadix();
}

DSI::DSIParameterType ImplParamSource::GetParameterType() const
{
    switch (ReadRecordField(SQL_DESC_PARAMETER_TYPE)) {
    case SQL_PARAM_INPUT:
        return DSI::DSI_PARAM_INPUT;
    case SQL_PARAM_INPUT_OUTPUT:
        return DSI::DSI_PARAM_INPUT_OUTPUT;
    case SQL_PARAM_OUTPUT:
        return DSI::DSI_PARAM_OUTPUT;
    default:
        ThrowCallback("InvalidParameterType");
    }
}

int16_t ImplParamSource::GetPrecision() const
{
    return GetMetadata()->GetPrecision();
}

int16_t ImplParamSource::GetScale() const
{
    return GetMetadata()->GetScale();
}

Support::EncodingType ImplParamSource::GetEncoding() const
{
    return GetMetadata()->GetEncoding();
}

int16_t ImplParamSource::GetSqlType() const
{
    return GetMetadata()->GetSqlType();
}

DSI::DSINullable ImplParamSource::IsNullable() const
{
    switch (ReadRecordField(SQL_DESC_NULLABLE)) {
    case SQL_NO_NULLS:
        return DSI::DSI_NO_NULLS;
    case SQL_NULLABLE:
        return DSI::DSI_NULLABLE;
    case SQL_NULLABLE_UNKNOWN:
        return DSI::DSI_NULLABLE_UNKNOWN;
    default:
        ThrowCallback("DescFieldNotRecg");
    }
}

bool ImplParamSource::IsUnsigned() const
{
    return GetMetadata()->IsUnsigned();
}

uint16_t ImplParamSource::GetParameterNumber() const
{
    return m_record->GetRecordNumber();
}

bool ImplParamSource::IsCaseSensitive() const
{
    return FlagField(ReadRecordField(SQL_DESC_CASE_SENSITIVE));
}

bool ImplParamSource::IsUnnamed() const
{
    return FlagField(ReadRecordField(SQL_DESC_UNNAMED));
}

Support::SqlTypeMetadata* ImplParamSource::GetMetadata() const
{
    return m_record->GetMetadata();
}

uint64_t ImplParamSource::GetOctetLength() const
{
    const Support::SqlTypeMetadata* meta = GetMetadata();
    const uint64_t length = meta->GetLengthOrIntervalPrecision();
    if (meta->IsWideCharacterType())
        return length * 2;
    if (meta->IsCharacterType() || meta->IsBinaryType())
        return length;
    return meta->GetOctetLength();
}

int16_t ImplParamSource::GetDataSourceType() const
{
    return GetMetadata()->GetDataSourceType();
}

bool ImplParamSource::HasBindingChanged() const
{
    return m_bindingChanged;
}

AutoPopulateParamSource::AutoPopulateParamSource(ImplParamDescriptorRecord* in_record)
    : ImplParamSource(in_record, false)
{
    in_record->SetBindingChanged(false);
}

AutoPopulateParamSource::~AutoPopulateParamSource() {}

void AutoPopulateParamSource::WriteRecordField(int16_t in_field, void* in_value, int32_t in_length)
{
    try {
        m_record->SetField(in_field, in_value, in_length);
    } catch (const Support::ErrorException& error) {
        Rewrap(error);
    }
}

void AutoPopulateParamSource::SetCaseSensitive(bool in_isCaseSensitive)
{
    int32_t value = in_isCaseSensitive ? 1 : 0;
    WriteRecordField(SQL_DESC_CASE_SENSITIVE, &value, SQL_IS_INTEGER);
}

void AutoPopulateParamSource::SetIntervalPrecision(int32_t in_precision)
{
    GetMetadata()->SetLengthOrIntervalPrecision(static_cast<uint32_t>(in_precision));
}

void AutoPopulateParamSource::SetLength(uint32_t in_length)
{
    Support::SqlTypeMetadata* meta = GetMetadata();
    meta->SetLengthOrIntervalPrecision(in_length);
    if (meta->IsBinaryType()) {
        meta->SetOctetLength(in_length);
    } else if (meta->IsAnyCharacterType()) {
        // Saturates: a wrapped byte count would under-size every buffer.
        const uint64_t bytes = static_cast<uint64_t>(in_length) *
                               Support::EncodingInfo::GetNumBytesInCodeUnit(meta->GetEncoding());
        const uint64_t max = std::numeric_limits<uint32_t>::max();
        meta->SetOctetLength(static_cast<uint32_t>(bytes > max ? max : bytes));
    }
}

void AutoPopulateParamSource::SetName(const talvik_wstring& in_name)
{
    m_record->SetName(in_name);
}

void AutoPopulateParamSource::SetParameterType(DSI::DSIParameterType in_type)
{
    int16_t value = 0;
    switch (in_type) {
    case DSI::DSI_PARAM_INPUT:
        value = SQL_PARAM_INPUT;
        break;
    case DSI::DSI_PARAM_INPUT_OUTPUT:
        value = SQL_PARAM_INPUT_OUTPUT;
        break;
    case DSI::DSI_PARAM_OUTPUT:
    case DSI::DSI_PARAM_RETURN_VALUE:
        value = SQL_PARAM_OUTPUT;
        break;
    default:
        ThrowCallback("InvalidParameterType");
    }
    WriteRecordField(SQL_DESC_PARAMETER_TYPE, &value, SQL_IS_SMALLINT);
}

void AutoPopulateParamSource::SetPrecision(int16_t in_precision)
{
    GetMetadata()->SetPrecision(in_precision);
}

void AutoPopulateParamSource::SetScale(int16_t in_scale)
{
    GetMetadata()->SetScale(in_scale);
}

void AutoPopulateParamSource::SetEncoding(Support::EncodingType in_encoding)
{
    GetMetadata()->SetEncoding(in_encoding);
}

void AutoPopulateParamSource::SetNullable(DSI::DSINullable in_nullable)
{
    int16_t value = SQL_NULLABLE_UNKNOWN;
    if (in_nullable == DSI::DSI_NO_NULLS)
        value = SQL_NO_NULLS;
    else if (in_nullable == DSI::DSI_NULLABLE)
        value = SQL_NULLABLE;
    WriteRecordField(SQL_DESC_NULLABLE, &value, SQL_IS_SMALLINT);
}

void AutoPopulateParamSource::SetSQLType(int16_t in_sqlType)
{
    WriteRecordField(SQL_DESC_CONCISE_TYPE, &in_sqlType, SQL_IS_SMALLINT);
}

void AutoPopulateParamSource::SetUnnamed(bool in_isUnnamed)
{
    int16_t value = in_isUnnamed ? SQL_UNNAMED : SQL_NAMED;
    WriteRecordField(SQL_DESC_UNNAMED, &value, SQL_IS_SMALLINT);
}

void AutoPopulateParamSource::SetUnsigned(bool in_isUnsigned)
{
    int16_t value = in_isUnsigned ? 1 : 0;
    WriteRecordField(SQL_DESC_UNSIGNED, &value, SQL_IS_SMALLINT);
}

void AutoPopulateParamSource::SetCustomField(int16_t in_field,
                                             Support::AutoPtr<Support::AttributeData> in_value)
{
    try {
        m_record->SetCustomField(in_field, std::move(in_value));
    } catch (const Support::ErrorException& error) {
        Rewrap(error);
    }
}

Support::SqlData* AutoPopulateParamSource::GetSqlDataForOutput()
{
    ThrowBadState("CannotQueryParmSrcDuringPopulate");
}

bool AutoPopulateParamSource::IsPushedValue() const
{
    ThrowBadState("PushValueStatusUnknown");
}

bool AutoPopulateParamSource::IsNull() const
{
    ThrowBadState("CannotQueryParmSrcDuringPopulate");
}

bool AutoPopulateParamSource::IsInputDefaultValue() const
{
    ThrowBadState("CannotQueryParmSrcDuringPopulate");
}

const void* AutoPopulateParamSource::GetInputData(uint32_t&)
{
    ThrowBadState("CannotQueryParmSrcDuringPopulate");
}

Support::SqlData* AutoPopulateParamSource::GetInputSqlData()
{
    ThrowBadState("CannotQueryParmSrcDuringPopulate");
}

const Support::AttributeData* AutoPopulateParamSource::GetCustomField(int16_t) const
{
    ThrowBadState("CannotQueryParmSrcDuringPopulate");
}

}  // namespace ODBC
}  // namespace Talvik
