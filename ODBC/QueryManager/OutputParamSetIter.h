// OutputParamSetIter: the data store's walk over the output side of an
// execution. Each step writes the output values the data store left in the
// current row's output sources into the application's bound buffers, then
// moves to the next row. A row whose output cannot be written is marked as
// failed in the status set.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "IParameters.h"
#include "ParameterSet.h"
#include "ParameterSets.h"

namespace Talvik {
namespace DSI {
class IConnection;
}  // namespace DSI

namespace ODBC {

class AppDescriptor;
class AppDescriptorRecord;
class DiagManager;
class ExecuteParamSource;
class OutputDataConverter;
class ParameterSetStatusSet;
class QueryExecutorStatement;

class OutputParamSetIter : public DSI::IParameterSetIter {
public:
    // Binds the statement's current APD; the walk starts before the first set.
    OutputParamSetIter(QueryExecutorStatement& in_statement, ParameterSetStatusSet& in_statusSet,
                       uint16_t in_numParams);
    ~OutputParamSetIter() override;

    bool Next() override;
    DSI::IParameterSet* GetParameterSet() override { return &m_set; }
    uint32_t GetParameterSetIndex() override { return m_set.GetParameterSetIndex(); }
    uint32_t GetParameterSetCount() override { return m_walk.GetNumSets(); }
    bool IsEmpty() override { return m_set.IsEmpty(); }

    // The APD whose buffers receive output; null detaches it (Next must not
    // run then). Drops the cached converters.
    void UpdateAPD(AppDescriptor* in_apd);
    // in_row: 1-based application row.
    void SetOffsetOnAPD(uint32_t in_row);
    void PushOutput();

private:
    void DeleteConverters();
    // The row number of diagnostics: the set number, -2 when it does not fit.
    int32_t DiagRow() const;

    AppDescriptor* m_apd;
    OutputParameterSet m_set;
    DiagManager* m_listener;
    ParameterSetStatusSet* m_statusSet;
    ParameterSets::Iterator m_walk;
    DSI::IConnection* m_connection;
    // Per parameter number - 1: the output converter (null until first used)
    // and whether it is an OutputDataMultipartConverter.
    std::vector<OutputDataConverter*> m_converters;
    std::vector<bool> m_multipart;
    bool m_current;
    std::vector<std::pair<ExecuteParamSource*, AppDescriptorRecord*>> m_bindings;
};

}  // namespace ODBC
}  // namespace Talvik
