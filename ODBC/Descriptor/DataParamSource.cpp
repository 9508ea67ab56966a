#include "DataParamSource.h"

#include <sql.h>
#include <sqlext.h>

#include "AttributeData.h"
#include "DSIException.h"
#include "IConnection.h"
#include "LocalizableString.h"
#include "TalvikAbort.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Talvik {
namespace ODBC {

using Support::talvik_wstring;

namespace {

[[noreturn]] void ThrowBadState(const char* in_key)
{
    TALVIK_THROW(DSI::BadStateException(Support::ODBC_ERROR, talvik_wstring(in_key)));
}

[[noreturn]] void ThrowFixedDescription()
{
    ThrowBadState("CannotSetParmSrcAttrDuringPushData");
}

Support::SqlData* NewCell(ImplParamDescriptorRecord& in_record)
{
    Support::SqlDataFactory* factory = in_record.GetConnection().GetSqlDataFactory();
    if (!factory)
        talvik_abort(__FILE__, __LINE__, "Assertion Failed: %s", "sqlDataFactory");
    return factory->CreateNewSqlData(in_record.GetMetadata());
}

}  // namespace

DataParamSource::DataParamSource(ImplParamDescriptorRecord* in_record, bool in_copy)
    : ImplParamSource(in_record, in_copy), m_sqlData(NewCell(*m_record)), m_inputDefault(false)
{
}

DataParamSource::~DataParamSource() {}

void DataParamSource::SetCaseSensitive(bool) { ThrowFixedDescription(); }
void DataParamSource::SetIntervalPrecision(int32_t) { ThrowFixedDescription(); }
void DataParamSource::SetLength(uint32_t) { ThrowFixedDescription(); }
void DataParamSource::SetName(const talvik_wstring&) { ThrowFixedDescription(); }
void DataParamSource::SetParameterType(DSI::DSIParameterType) { ThrowFixedDescription(); }
void DataParamSource::SetPrecision(int16_t) { ThrowFixedDescription(); }
void DataParamSource::SetScale(int16_t) { ThrowFixedDescription(); }
void DataParamSource::SetEncoding(Support::EncodingType) { ThrowFixedDescription(); }
void DataParamSource::SetNullable(DSI::DSINullable) { ThrowFixedDescription(); }
void DataParamSource::SetSQLType(int16_t) { ThrowFixedDescription(); }
void DataParamSource::SetUnnamed(bool) { ThrowFixedDescription(); }
void DataParamSource::SetUnsigned(bool) { ThrowFixedDescription(); }

bool DataParamSource::IsNull() const
{
    return m_sqlData->IsNull();
}

bool DataParamSource::IsInputDefaultValue() const
{
    return m_inputDefault;
}

const void* DataParamSource::CellData(uint32_t& out_length)
{
    if (m_sqlData->IsNull())
        return nullptr;
    out_length = m_sqlData->GetLength();
    return m_sqlData->GetBuffer();
}

ExecuteParamSource::ExecuteParamSource(ImplParamDescriptorRecord* in_record, bool in_isInput,
                                       bool in_copy)
    : DataParamSource(in_record, in_copy),
      m_isInput(in_isInput),
      m_isPushed(false),
      m_outputRequested(false)
{
    m_sqlData->SetNull(true);
    if (!(in_isInput && in_record->GetParameterType() == SQL_PARAM_INPUT_OUTPUT))
        in_record->SetBindingChanged(false);
}

ExecuteParamSource::~ExecuteParamSource() {}

void ExecuteParamSource::CheckReadable() const
{
    if (!m_isInput)
        TALVIK_THROW(DSI::ReadFromOutputParamException(Support::ODBC_ERROR,
                                                       talvik_wstring("CannotReadFromOutputParam")));
    if (m_isPushed)
        TALVIK_THROW(DSI::NoDataInputParamException(Support::ODBC_ERROR,
                                                    talvik_wstring("CannotReadFromPushedParam")));
}

Support::SqlData* ExecuteParamSource::GetSqlDataForOutput()
{
    if (m_isInput) {
        if (m_inputDefault)
            TALVIK_THROW(DSI::WriteToDefaultParamException(Support::ODBC_ERROR,
                                                           talvik_wstring("WriteToDefaultParam")));
        TALVIK_THROW(DSI::WriteToInputParamException(Support::ODBC_ERROR,
                                                     talvik_wstring("WriteToInputParam")));
    }
    m_outputRequested = true;
    return m_sqlData.Get();
}

bool ExecuteParamSource::IsPushedValue() const
{
    return m_isPushed;
}

const void* ExecuteParamSource::GetInputData(uint32_t& out_length)
{
    CheckReadable();
    return CellData(out_length);
}

Support::SqlData* ExecuteParamSource::GetInputSqlData()
{
    CheckReadable();
    return m_sqlData.Get();
}

const Support::AttributeData* ExecuteParamSource::GetCustomField(int16_t in_field) const
{
    return m_record->GetCustomField(in_field);
}

void ExecuteParamSource::SetCustomField(int16_t, Support::AutoPtr<Support::AttributeData>)
{
    ThrowBadState("CannotSetParmSrcAttrDuringExecution");
}

PushParamSource::PushParamSource(ImplParamDescriptorRecord* in_record)
    : DataParamSource(in_record, false)
{
    in_record->SetBindingChanged(false);
}

PushParamSource::~PushParamSource() {}

void PushParamSource::CheckNotDefault() const
{
    if (m_inputDefault)
        TALVIK_THROW(DSI::NoDataInputParamException(Support::ODBC_ERROR,
                                                    talvik_wstring("CannotReadFromDefaultParam")));
}

Support::SqlData* PushParamSource::GetSqlDataForOutput()
{
    ThrowFixedDescription();
}

bool PushParamSource::IsPushedValue() const
{
    ThrowBadState("PushValueStatusUnknown");
}

const void* PushParamSource::GetInputData(uint32_t& out_length)
{
    CheckNotDefault();
    return CellData(out_length);
}

Support::SqlData* PushParamSource::GetInputSqlData()
{
    CheckNotDefault();
    return m_sqlData.Get();
}

const Support::AttributeData* PushParamSource::GetCustomField(int16_t in_field) const
{
    return m_record->GetCustomField(in_field);
}

void PushParamSource::SetCustomField(int16_t, Support::AutoPtr<Support::AttributeData>)
{
    ThrowBadState("CannotSetParmSrcAttrDuringExecution");
}

}  // namespace ODBC
}  // namespace Talvik
