/*
 * Runs a query on a data store that pulls its data-at-execution values while it already executes.
 * BeginExecution sets up a walk over the application's rows for each parameter and starts the
 * store, LocateNextNeedDataParam turns the store's requests into the row and parameter to supply,
 * and DoCompleteExecution ends the run. The walks only move forward, so the requests for one
 * parameter must come in rising row order. m_executing tells whether there is a run for
 * StopExecution to cancel.
 */
#include "StreamingExecution.h"

#include <sql.h>
#include <sqlext.h>

#include "AppDescriptor.h"
#include "ErrorException.h"
#include "ILogger.h"
#include "IQueryExecutor.h"
#include "ODBCInternalException.h"
#include "QueryExecutorStatement.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace ODBC {

namespace {

const char FILE_NAME[] = "QueryManager/StreamingExecution.cpp";
const char NAMESPACE[] = "Talvik::ODBC";
const char CLASS_NAME[] = "StreamingQueryExecutor";

}  // namespace

StreamingExecution::StreamingExecution(QueryExecutorStatement& in_statement,
                                       DSI::IQueryExecutor& in_executor)
    : Execution(in_statement, in_executor), m_executing(false)
{
}

StreamingExecution::~StreamingExecution()
{
    StopExecution();
}

void StreamingExecution::StopExecution()
{
    // Makes a second stop harmless, such as the destructor's after a cancel.
    if (!m_executing)
        return;
    try {
        m_executor->CancelExecute();
    } catch (...) {
        try {
            TALVIK_LOG_FATAL(m_statement.GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "CancelExecute",
                             "Illegal exception thrown by IQueryExecute::CancelExecute. Aborting.");
        } catch (...) {
        }
        // The destructor comes through here and must let no exception out, so a failing cancel
        // ends the process.
        TALVIK_ABORT("Unexpected exception occurred: %s",
                     talvik_getCurrentExceptionMessageNoFail(nullptr));
    }
    m_executing = false;
}

bool StreamingExecution::CancelExecute(bool in_isInCall)
{
    // With a call in progress on another thread the run is left as it is, and false tells the
    // caller that nothing was stopped.
    if (in_isInCall)
        return false;
    StopExecution();
    return true;
}

void StreamingExecution::BeginExecution(ExecutionContext& io_context)
{
    try {
        ParameterSets& sets = m_factory.GetParameterSets();
        ParameterSetMapperScope mapper(m_statement, sets);
        if (sets.GetNumParameterSets() > 0) {
            const uint16_t numParams = m_factory.GetNumParams();
            m_layerHandled.assign(numParams, false);
            m_rowWalks.clear();
            m_rowWalks.resize(numParams);
            AppDescriptor* apd = m_statement.GetAPD();
            // The counter is wider than the parameter number: with 65535 parameters a uint16_t
            // would wrap to 0 and the loop would not end.
            for (uint32_t param = 1; param <= numParams; ++param) {
                const uint16_t number = static_cast<uint16_t>(param);
                if (IsLayerHandled(number)) {
                    m_layerHandled[param - 1] = true;
                    continue;
                }
                std::optional<ParameterSets::Iterator>& walk = m_rowWalks[param - 1];
                walk.emplace(sets, false);
                // Puts the walk on the parameter's first data-at-execution row; an empty walk
                // means it has none.
                if (!walk->GetNextParameterSet() || !apd->FindNextDataAtExecParam(*walk, number))
                    walk.reset();
            }
        }
        ExecuteOnDataStore(io_context);
        // Set only once the store has started, so a failed start leaves nothing to cancel.
        m_executing = true;
    } catch (...) {
        try {
            Support::ErrorException::LogCurrentException(m_statement.GetLog(), FILE_NAME, NAMESPACE,
                                                         CLASS_NAME, "Execute", __LINE__);
        } catch (...) {
        }
        SetParamsProcessed();
        throw;
    }
}

SQLRETURN StreamingExecution::DoExecute(ExecutionContext& io_context,
                                        std::unique_ptr<DSI::IResults>& out_results)
{
    // LocateNextNeedDataParam may have started the run already; starting it again would rebuild
    // the walks.
    if (!m_executing)
        BeginExecution(io_context);
    if (FindNextNeedDataParam())
        return SQL_NEED_DATA;
    return DoCompleteExecution(io_context, out_results);
}

SQLRETURN StreamingExecution::DoCompleteExecution(ExecutionContext& io_context,
                                                  std::unique_ptr<DSI::IResults>& out_results)
{
    // Comes before the flag is cleared: if it throws, the run still counts as executing and a
    // later StopExecution cancels it.
    m_executor->FinalizePushedParamData();
    m_executing = false;
    return FinishExecution(io_context, out_results);
}

void StreamingExecution::ThrowNoDataAtExec()
{
    TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("NoDataAtExecParameter")));
}

// Hands out the row the parameter's walk stands on and moves the walk to the next one. With
// data-at-execution rows 3 and 5 and a request for row 5, the first call gives row 3 as FOUND_DROP
// and keeps the request pending; the second gives row 5 as FOUND. With rows 3 and 7 the second
// call finds 7 past 5 and throws.
Execution::LocateResult StreamingExecution::Serve(const Request& in_request,
                                                  PushedParamCoord& out_coord)
{
    std::optional<ParameterSets::Iterator>& walk = m_rowWalks[in_request.Param - 1];
    if (!walk || walk->GetCurrentRow() > in_request.Row) {
        TALVIK_LOG_ERROR(m_statement.GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME,
                         "LocateNextNeedDataParam",
                         "DSII requested a param set out of order for parameter %u",
                         static_cast<unsigned>(in_request.Param));
        ThrowNoDataAtExec();
    }
    const bool atRequest = walk->GetCurrentRow() == in_request.Row;
    // Taken before the walk advances, which changes its current row.
    out_coord = PushedParamCoord{walk->GetCurrentRow(), in_request.Param};
    if (!walk->GetNextParameterSet() ||
        !m_statement.GetAPD()->FindNextDataAtExecParam(*walk, in_request.Param))
        walk.reset();
    if (atRequest) {
        m_pending.reset();
        return FOUND;
    }
    m_pending = in_request;
    return FOUND_DROP;
}

Execution::LocateResult StreamingExecution::LocateNextNeedDataParam(PushedParamCoord& out_coord)
{
    if (!m_executing) {
        ExecutionContext* context = m_factory.GetContext();
        if (!context)
            TALVIK_ABORT("Assertion Failed: %s", "result");
        BeginExecution(*context);
    }
    try {
        // A request still being skipped towards is finished before the store is asked for another.
        if (m_pending)
            return Serve(*m_pending, out_coord);
        uint32_t set = 0;
        uint16_t param = 0;
        ParameterSets& sets = m_factory.GetParameterSets();
        bool requested = false;
        {
            ParameterSetMapperScope mapper(m_statement, sets);
            requested = m_executor->GetNextPushedParamRequested(set, param);
        }
        if (!requested)
            return NONE_LEFT;
        // Set numbers start at 1. With no parameter sets every number is refused here, so Serve
        // never indexes walks that BeginExecution did not build.
        if (set < 1 || set > sets.GetNumParameterSets()) {
            TALVIK_LOG_ERROR(m_statement.GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME,
                             "LocateNextNeedDataParam",
                             "An invalid parameter set number (%zu) was returned from "
                             "IQueryExecutor::GetNextPushedParamRequested.",
                             static_cast<size_t>(set));
            ThrowNoDataAtExec();
        }
        // The range checks come first because they guard the index into m_layerHandled.
        if (param < 1 || param > m_factory.GetNumParams() || param > m_layerHandled.size() ||
            m_layerHandled[param - 1]) {
            TALVIK_LOG_ERROR(m_statement.GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME,
                             "LocateNextNeedDataParam",
                             "An invalid parameter number (%u) was returned from "
                             "IQueryExecutor::GetNextPushedParamRequested.",
                             static_cast<unsigned>(param));
            ThrowNoDataAtExec();
        }
        // The walks count in application rows, so the store's set number is mapped before Serve
        // compares the two.
        const Request request{sets.MapDSIIParameterSetToApplicationParameterSetStrict(set), param};
        return Serve(request, out_coord);
    } catch (...) {
        // A refused request also ends the store's run, so the next execution starts afresh.
        StopExecution();
        SetParamsProcessed();
        throw;
    }
}

}  // namespace ODBC
}  // namespace Talvik
