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

SpareParamSources::~SpareParamSources()
{
    for (ExecuteParamSource* source : m_sources)
        delete source;
}

InputParameterSet::InputParameterSet(ImplParamDescriptor* in_ipd, uint16_t in_numParams,
                                     SpareParamSources* io_spares)
    : ParameterSet(in_ipd, in_numParams), m_spares(nullptr)
{
    if (in_numParams == 0)
        return;
    // The previous execution's sources, in order, serve this one's first
    // input parameters; until readied they are not read.
    if (io_spares) {
        m_spares = io_spares;
        m_sources.swap(m_spares->m_sources);
    }
    size_t used = 0;
    // Nearly every parameter is input; output ones are few and listed apart.
    if (m_sources.capacity() < in_numParams)
        m_sources.reserve(in_numParams);
    for (uint16_t param = 1; param <= in_numParams && param != 0; ++param) {
        CheckRecord(param);
        ImplParamDescriptorRecord* record = m_ipd->FindRecord(param);
        const int16_t type = record->GetParameterType();
        if (type != SQL_PARAM_INPUT && type != SQL_PARAM_INPUT_OUTPUT)
            continue;
        if (used < m_sources.size())
            m_sources[used]->ReuseForInput(record);
        else
            m_sources.push_back(m_ipd->MakeNewExecuteParamSource(param, true));
        ++used;
    }
    for (size_t index = used; index < m_sources.size(); ++index)
        delete m_sources[index];
    m_sources.resize(used);
}

InputParameterSet::~InputParameterSet()
{
    if (m_spares && m_spares->m_sources.empty())
        m_sources.swap(m_spares->m_sources);
}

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

OutputParameterSet::~OutputParameterSet() {}

}  // namespace ODBC
}  // namespace Talvik
