#include "ParameterSet.h"

#include <sql.h>
#include <sqlext.h>

#include "DataParamSource.h"
#include "ImplParamDescriptor.h"
#include "ImplParamDescriptorRecord.h"
#include "ODBCInternalException.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace ODBC {

ParameterSet::ParameterSet(ImplParamDescriptor* in_ipd, uint16_t in_numParams)
    : m_ipd(in_ipd), m_numParams(in_numParams), m_index(0)
{
    if (in_numParams)
        m_sources.reserve(in_numParams);
}

ParameterSet::~ParameterSet()
{
    for (ExecuteParamSource* source : m_sources)
        delete source;
}

void ParameterSet::GetParamSources(std::vector<DSI::IParameterSource*>& out_sources)
{
    out_sources.clear();
    out_sources.insert(out_sources.end(), m_sources.begin(), m_sources.end());
}

void ParameterSet::CheckRecord(uint16_t in_param) const
{
    if (!m_ipd->FindRecord(in_param))
        TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("DescRecNotFound")));
}

InputParameterSet::InputParameterSet(ImplParamDescriptor* in_ipd, uint16_t in_numParams)
    : ParameterSet(in_ipd, in_numParams)
{
    for (uint16_t param = 1; param <= in_numParams && param != 0; ++param) {
        CheckRecord(param);
        const int16_t type = m_ipd->FindRecord(param)->GetParameterType();
        if (type == SQL_PARAM_INPUT || type == SQL_PARAM_INPUT_OUTPUT)
            m_sources.push_back(m_ipd->MakeNewExecuteParamSource(param, true));
    }
}

InputParameterSet::~InputParameterSet() {}

OutputParameterSet::OutputParameterSet(ImplParamDescriptor* in_ipd, uint16_t in_numParams)
    : ParameterSet(in_ipd, in_numParams)
{
    for (uint16_t param = 1; param <= in_numParams && param != 0; ++param) {
        CheckRecord(param);
        ImplParamDescriptorRecord* record = m_ipd->FindRecord(param);
        const int16_t type = record->GetParameterType();
        if (type == SQL_PARAM_INPUT_OUTPUT || type == SQL_PARAM_OUTPUT)
            m_sources.push_back(new ExecuteParamSource(record, false, true));
    }
}

OutputParameterSet::~OutputParameterSet()
{
    for (ExecuteParamSource* object : m_owned)
        delete object;
}

}  // namespace ODBC
}  // namespace Talvik
