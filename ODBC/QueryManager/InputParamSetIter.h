// InputParamSetIter: the data store's walk over the input side of an
// execution. Each step places the application's bound buffers on the next
// row to execute and converts every input value of that row into its
// parameter source, taking data-at-execution values this layer converted
// from the pre-converted store.
#pragma once

#include <cstdint>

#include "IParameters.h"
#include "ParamValueConverter.h"
#include "ParameterSet.h"
#include "ParameterSets.h"

namespace Talvik {
namespace ODBC {

class AppDescriptor;
class AppDescriptorRecord;
class ExecuteParamSource;
class PreConvertedPushedParameterData;
class QueryExecutorStatement;

class InputParamSetIter : public DSI::IParameterSetIter {
public:
    // Takes over the converter's cache; the walk starts before the first set.
    InputParamSetIter(QueryExecutorStatement& in_statement, uint16_t in_numParams,
                      const ParameterSets& in_paramSets, ParamValueConverter& io_converter,
                      PreConvertedPushedParameterData* in_preConverted);
    ~InputParamSetIter() override;

    // A conversion error leaves the walk on the failing row and propagates.
    bool Next() override;
    DSI::IParameterSet* GetParameterSet() override { return &m_set; }
    uint32_t GetParameterSetIndex() override { return m_set.GetParameterSetIndex(); }
    uint32_t GetParameterSetCount() override { return m_walk.GetNumSets(); }
    bool IsEmpty() override { return m_set.IsEmpty(); }
    void HoldWarnings() override { m_converter.HoldWarnings(); }
    void ReleaseWarnings() override { m_converter.ReleaseWarnings(); }
    void DropWarnings() noexcept override { m_converter.DropWarnings(); }

    // in_row: 1-based application row.
    void PullInput(uint32_t in_row);
    void ConvertOne(ExecuteParamSource& io_source, AppDescriptorRecord& io_record,
                    uint16_t in_paramNum);

private:
    // After a failure: the row's remaining data-at-execution values are
    // consumed, from source in_first on, so later rows read their own.
    void SkipPreConverted(size_t in_first, uint32_t in_row);

    AppDescriptor* m_apd;
    InputParameterSet m_set;
    ParameterSets::Iterator m_walk;
    PreConvertedPushedParameterData* m_preConverted;
    ParamValueConverter m_converter;
};

}  // namespace ODBC
}  // namespace Talvik
