// ParameterSet: the parameter sources of one execution, as the data store
// reads them through IParameterSet. The input set holds the input and
// input/output parameters, the output set the input/output and output ones,
// so an input/output parameter has one source in each.
#pragma once

#include <cstdint>
#include <vector>

#include "IParameters.h"

namespace Talvik {
namespace ODBC {

class ExecuteParamSource;
class ImplParamDescriptor;

class ParameterSet : public DSI::IParameterSet {
public:
    ParameterSet(ImplParamDescriptor* in_ipd, uint16_t in_numParams);
    // Deletes every source.
    ~ParameterSet() override;

    void GetParamSources(std::vector<DSI::IParameterSource*>& out_sources) override;
    uint16_t GetTotalNumParams() override { return m_numParams; }

    const std::vector<ExecuteParamSource*>& GetSources() const { return m_sources; }
    uint32_t GetParameterSetIndex() const { return m_index; }
    void Next() { ++m_index; }
    bool IsEmpty() const { return m_sources.empty(); }

protected:
    // HY000 "DescRecNotFound" unless the IPD holds record in_param.
    void CheckRecord(uint16_t in_param) const;

    ImplParamDescriptor* m_ipd;
    std::vector<ExecuteParamSource*> m_sources;
    uint16_t m_numParams;
    uint32_t m_index;

private:
    ParameterSet(const ParameterSet&) = delete;
    ParameterSet& operator=(const ParameterSet&) = delete;
};

class InputParameterSet : public ParameterSet {
public:
    InputParameterSet(ImplParamDescriptor* in_ipd, uint16_t in_numParams);
    ~InputParameterSet() override;
};

class OutputParameterSet : public ParameterSet {
public:
    OutputParameterSet(ImplParamDescriptor* in_ipd, uint16_t in_numParams);
    // Deletes the owned objects too.
    ~OutputParameterSet() override;

private:
    // Objects the set owns beside its sources; nothing here adds one.
    std::vector<ExecuteParamSource*> m_owned;
};

}  // namespace ODBC
}  // namespace Talvik
