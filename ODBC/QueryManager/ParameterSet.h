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

// The input sources of an execution kept, with the room of their list, for
// the next execution of the same owner; deletes those it still holds.
class SpareParamSources {
public:
    SpareParamSources() = default;
    ~SpareParamSources();
    SpareParamSources(const SpareParamSources&) = delete;
    SpareParamSources& operator=(const SpareParamSources&) = delete;

private:
    friend class InputParameterSet;
    std::vector<ExecuteParamSource*> m_sources;
};

class InputParameterSet : public ParameterSet {
public:
    // With io_spares the set takes the sources and the list kept there,
    // readies them for this execution's records (ExecuteParamSource::
    // ReuseForInput) and gives them back when it ends.
    InputParameterSet(ImplParamDescriptor* in_ipd, uint16_t in_numParams,
                      SpareParamSources* io_spares = nullptr);
    ~InputParameterSet() override;

private:
    SpareParamSources* m_spares;
};

class OutputParameterSet : public ParameterSet {
public:
    OutputParameterSet(ImplParamDescriptor* in_ipd, uint16_t in_numParams);
    ~OutputParameterSet() override;
};

}  // namespace ODBC
}  // namespace Talvik
