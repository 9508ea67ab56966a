#include "OutputParamSetIter.h"

#include <sql.h>
#include <sqlext.h>

#include <limits>

#include "AppDescriptor.h"
#include "DataParamSource.h"
#include "DiagManager.h"
#include "ErrorException.h"
#include "IConnection.h"
#include "ParameterSetStatusSet.h"
#include "QueryExecutorStatement.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/Conversions/ConversionUtilities.h"
#include "TypedDataWrapper/ISqlToCConverter.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlData.h"

namespace Talvik {
namespace ODBC {

OutputParamSetIter::OutputParamSetIter(QueryExecutorStatement& in_statement,
                                       ParameterSetStatusSet& in_statusSet, uint16_t in_numParams)
    : m_apd(nullptr),
      m_set(in_statement.GetIPD(), in_numParams),
      m_listener(&in_statement.GetDiagManager()),
      m_statusSet(&in_statusSet),
      m_walk(in_statusSet.GetParameterSets(), false),
      m_factory(in_statement.GetDSIConnection().GetSqlConverterFactory()),
      m_current(false)
{
    UpdateAPD(in_statement.GetAPD());
}

OutputParamSetIter::~OutputParamSetIter()
{
    DeleteConverters();
}

void OutputParamSetIter::DeleteConverters()
{
    for (std::pair<Support::ISqlToCConverter*, int16_t>& slot : m_converters) {
        delete slot.first;
        slot.first = nullptr;
    }
}

void OutputParamSetIter::UpdateAPD(AppDescriptor* in_apd)
{
    DeleteConverters();
    m_converters.assign(m_set.GetTotalNumParams(), std::make_pair(nullptr, int16_t(0)));
    m_apd = in_apd;
    m_bindings.clear();
    if (!in_apd)
        return;
    for (ExecuteParamSource* source : m_set.GetSources()) {
        const uint16_t param = source->GetParameterNumber();
        if (param < in_apd->GetRecordListSize()) {
            if (AppDescriptorRecord* record = in_apd->GetAllocatedRecord(param))
                m_bindings.emplace_back(source, record);
        }
    }
}

void OutputParamSetIter::SetOffsetOnAPD(uint32_t in_row)
{
    for (std::pair<ExecuteParamSource*, AppDescriptorRecord*>& binding : m_bindings)
        binding.second->SetOffset(in_row);
}

int32_t OutputParamSetIter::DiagRow() const
{
    const uint32_t set = m_set.GetParameterSetIndex();
    return set > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())
               ? SQL_ROW_NUMBER_UNKNOWN
               : static_cast<int32_t>(set);
}

bool OutputParamSetIter::Next()
{
    if (!m_apd)
        TALVIK_ABORT("APD not set!");
    if (m_current) {
        try {
            SetOffsetOnAPD(m_walk.GetCurrentRow());
            PushOutput();
        } catch (...) {
            m_statusSet->SetStatus(m_set.GetParameterSetIndex(), DSI::DSI_PARAMSET_ERROR);
            m_set.Next();
            m_current = m_walk.GetNextParameterSet();
            throw;
        }
    }
    m_set.Next();
    m_current = m_walk.GetNextParameterSet();
    return m_current;
}

void OutputParamSetIter::PushOutput()
{
    for (std::pair<ExecuteParamSource*, AppDescriptorRecord*>& binding : m_bindings) {
        ExecuteParamSource& source = *binding.first;
        AppDescriptorRecord& record = *binding.second;
        const uint16_t param = source.GetParameterNumber();
        Support::SqlCData& cData = record.GetSqlCData();
        SQLLEN* indicator = record.GetIndicatorElement();
        if (!cData.GetBuffer()) {
            // Only a NULL-indicating row may leave its value unbound.
            if (indicator && *indicator == SQL_NULL_DATA)
                continue;
            TALVIK_THROW(Support::ErrorException(Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH,
                                                 Support::ODBC_ERROR,
                                                 Support::talvik_wstring("InvalidStrOrBuffLen"),
                                                 DiagRow(), param));
        }
        SQLLEN* octet = record.GetOctetLengthElement();
        Support::SqlData* value = source.GetSqlData();
        if (source.GetParameterType() == DSI::DSI_PARAM_INPUT_OUTPUT && !indicator &&
            !source.WasSqlDataForOutputRequested())
            continue;  // the buffer keeps its input value

        std::pair<Support::ISqlToCConverter*, int16_t>& slot = m_converters[param - 1];
        const int16_t cType = record.GetConciseType();
        if (!slot.first || slot.second != cType) {
            delete slot.first;
            slot.first = nullptr;
            slot.first = m_factory->CreateNewSqlToCConverter(*value, cData, m_listener).Detach();
            slot.second = cType;
        }
        cData.SetWriteData(true);
        Support::AutoPtr<Support::ConversionResult> result(slot.first->Convert(*value, cData));
        if (cData.IsNull()) {
            if (!indicator)
                TALVIK_THROW(Support::ErrorException(
                    Support::DIAG_INDICATOR_VAR_REQD_NOT_SUPPLIED, Support::ODBC_ERROR,
                    Support::talvik_wstring("NullIndPtrNotSupplied"), DiagRow(), param));
            *indicator = SQL_NULL_DATA;
        } else {
            if (octet)
                *octet = cData.GetConvertedLength();
            if (indicator && indicator != octet)
                *indicator = 0;
        }
        if (result.Get())
            Support::ConversionUtilities::CheckConversionResultUnsafe(
                m_listener, result.Get(), param, static_cast<uint32_t>(DiagRow()));
    }
}

}  // namespace ODBC
}  // namespace Talvik
