// StreamingExecution: the execution for a data store whose pushed-parameter
// mode is 1. The data store starts executing first and then asks, set by
// set, for the data-at-execution values it needs
// (IQueryExecutor::GetNextPushedParamRequested); the application's
// SQLParamData/SQLPutData sequence feeds those requests. When the data store
// jumps ahead in a parameter, the rows before are asked for and dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Execution.h"

namespace Talvik {
namespace ODBC {

class StreamingExecution : public Execution {
public:
    StreamingExecution(QueryExecutorStatement& in_statement, DSI::IQueryExecutor& in_executor);
    // Stops a running data-store execution first.
    ~StreamingExecution() override;

    bool CancelExecute(bool in_isInCall) override;
    bool UseClearCancel() const override { return false; }
    SQLRETURN DoExecute(ExecutionContext& io_context, std::unique_ptr<DSI::IResults>& out_results) override;
    SQLRETURN DoCompleteExecution(ExecutionContext& io_context,
                                  std::unique_ptr<DSI::IResults>& out_results) override;
    // "NoDataAtExecParameter" (HY000) for a request of an invalid set, an
    // invalid or layer-handled parameter, or a row the walk has passed.
    LocateResult LocateNextNeedDataParam(PushedParamCoord& out_coord) override;

    void BeginExecution(ExecutionContext& io_context);
    void StopExecution();
    bool IsExecuting() const { return m_executing; }

private:
    struct Request {
        uint32_t Row;
        uint16_t Param;
    };

    LocateResult Serve(const Request& in_request, PushedParamCoord& out_coord);
    [[noreturn]] void ThrowNoDataAtExec();

    std::vector<bool> m_layerHandled;
    std::vector<std::optional<ParameterSets::Iterator>> m_rowWalks;
    std::optional<Request> m_pending;
    bool m_executing;
};

}  // namespace ODBC
}  // namespace Talvik
