#include "QueryExecutor.h"

#include <sql.h>
#include <sqlext.h>

#include "AppDescriptor.h"
#include "AppDescriptorRecord.h"
#include "Execution.h"
#include "IDataEngine.h"
#include "IQueryExecutor.h"
#include "IResult.h"
#include "IResults.h"
#include "ImplParamDescriptor.h"
#include "ImplRowDescriptor.h"
#include "ODBCInternalException.h"
#include "ParameterSetStatusSet.h"
#include "QueryExecutorStatement.h"
#include "StreamingExecution.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace ODBC {

namespace {


// The address of the element of application row in_row (1-based) that the
// application bound for the parameter: its data pointer, the bind offset and
// the row times the element size (or the row-wise bind type), as ODBC has
// SQLParamData answer. Never the bound pointer alone, an obvious fault: it
// names row 1 for every row, so an application that keeps each row's own
// value (an object, a handle) in its element cannot tell which row is asked
// for; pyodbc's fast_executemany would read row 1's object for every row and
// free it as often, and with a bind offset it would read a relative address.
void* NeedDataElement(QueryExecutorStatement& in_statement, uint16_t in_param, uint32_t in_row)
{
    AppDescriptorRecord* record = in_statement.GetAPD()->GetAllocatedRecord(in_param);
    if (!record)
        TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("DescRecNotFound")));
    return record->GetDataElementOfRow(in_row);
}

}  // namespace

QueryExecutorStatement::QueryExecutorStatement() {}

QueryExecutorStatement::~QueryExecutorStatement() {}

std::unique_ptr<Execution> QueryExecutorStatement::TakeSpareExecution()
{
    return std::move(m_spareExecution);
}

void QueryExecutorStatement::KeepSpareExecution(std::unique_ptr<Execution> in_execution)
{
    m_spareExecution = std::move(in_execution);
}

QueryExecutor::QueryExecutor(Mode in_mode, DSI::IDataEngine& in_engine,
                             const Support::talvik_wstring& in_sql,
                             QueryExecutorStatement& in_statement)
    : m_statement(in_statement), m_pushedParamMode(0)
{
    if (in_mode == MODE_EXECUTE_DIRECT)
        in_engine.SetDirectExecute();
    Support::AutoPtr<DSI::IQueryExecutor> executor =
        in_engine.Prepare(in_sql, in_mode == MODE_PREPARE_AUTO_IPD);
    if (!executor.Get())
        TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("InvalidExecResults")));
    m_executor.reset(executor.Detach());
    m_pushedParamMode = m_executor->GetPushedParamMode();
    ImplParamDescriptor* ipd = in_statement.GetIPD();
    if (in_mode == MODE_PREPARE_AUTO_IPD) {
        // The data store sees the parameters bound before the prepare before
        // they are described anew: their types may tell it what the text
        // alone does not.
        if (m_executor->GetNumParams() != 0)
            ipd->UpdateParameters(m_executor.get(), false);
        // Only the text's own markers are described anew: a parameter the
        // application bound past them (a text with fewer or no markers) stays
        // bound for the next text, as SQLFreeStmt(SQL_RESET_PARAMS) alone
        // unbinds it.
        ipd->DropRecordsUpTo(m_executor->GetNumParams());
        if (m_executor->GetNumParams() != 0)
            ipd->PopulateParameters(m_executor.get());
    } else if (m_executor->GetNumParams() != 0) {
        ipd->UpdateParameters(m_executor.get());
    }
    if (in_mode != MODE_EXECUTE_DIRECT)
        in_statement.GetIRD()->PopulateRecords(m_executor->GetPrepareMetadata());
}

QueryExecutor::~QueryExecutor()
{
    m_results.reset();
    m_retiredExecution.reset();
    if (m_execution && m_execution->CanRestart()) {
        // Cleared, the execution serves the statement's next query.
        try {
            m_execution->Clear();
            m_statement.KeepSpareExecution(std::move(m_execution));
        } catch (...) {
        }
    }
    m_execution.reset();
}

Execution* QueryExecutor::GetExecution()
{
    if (m_execution)
        return m_execution.get();
    switch (m_pushedParamMode) {
    case 0:
        if (std::unique_ptr<Execution> spare = m_statement.TakeSpareExecution()) {
            // Made for another query of the statement: its checks run as a
            // new execution's would, and one that fails is dropped.
            spare->Rebind(*m_executor);
            spare->Restart();
            m_execution = std::move(spare);
            break;
        }
        m_execution.reset(new ClassicExecution(m_statement, *m_executor));
        break;
    case 1:
        m_execution.reset(new StreamingExecution(m_statement, *m_executor));
        break;
    default:
        TALVIK_ABORT("Invalid enum %d", static_cast<int>(m_pushedParamMode));
    }
    return m_execution.get();
}

void QueryExecutor::DiscardExecution()
{
    if (m_results)
        m_retiredExecution = std::move(m_execution);
    m_execution.reset();
}

void QueryExecutor::ResetAndCheckExecuteErrors()
{
    m_results.reset();
    m_retiredExecution.reset();
    if (m_execution) {
        if (m_execution->UseClearCancel())
            m_executor->ClearCancel();
        if (m_execution->CanRestart()) {
            // The execution serves again instead of being made anew; one
            // whose checks fail is dropped, as a new one would not exist.
            try {
                m_execution->Restart();
            } catch (...) {
                m_execution.reset();
                throw;
            }
            return;
        }
        m_execution.reset();
    }
    GetExecution();
}

SQLRETURN QueryExecutor::Keep(SQLRETURN in_code, std::unique_ptr<DSI::IResults>& io_results)
{
    if (in_code == SQL_SUCCESS || in_code == SQL_SUCCESS_WITH_INFO || in_code == SQL_NO_DATA) {
        if (!io_results)
            TALVIK_ABORT("Assertion Failed: %s", "!results.IsNull()");
        m_results = std::move(io_results);
        m_retiredExecution.reset();
    } else if (io_results) {
        TALVIK_ABORT("Assertion Failed: %s", "results.IsNull()");
    }
    return in_code;
}

SQLRETURN QueryExecutor::Execute()
{
    Execution* execution = GetExecution();
    ExecutionContext* context =
        execution->GetFactory().GetExecutionContext(execution->GetConverter().GetValueConverter());
    if (!context)
        return SQL_NEED_DATA;
    std::unique_ptr<DSI::IResults> results;
    const SQLRETURN code = execution->DoExecute(*context, results);
    return Keep(code, results);
}

void* QueryExecutor::GetNextNeedDataPtr(bool& io_needMoreData)
{
    if (!m_execution)
        TALVIK_ABORT("%s", "!m_execution.IsNull()");
    Execution& execution = *m_execution;
    ExecutionContextFactory& factory = execution.GetFactory();
    PushedParamConverter& converter = execution.GetConverter();
    // The pieces of the parameter that had them have all come.
    converter.OnPiecesComplete();
    if (!factory.GetExecutionContext(converter.GetValueConverter())) {
        const bool stillPending = converter.IsInInitialState() ||
                                  factory.MoveToNextPushedParamToCache(true, converter.GetValueConverter());
        if (stillPending) {
            ParameterSetStatusSet::StoreParamsProcessed(*m_statement.GetIPD(), factory.GetCachingRow());
            io_needMoreData = true;
            return NeedDataElement(m_statement, factory.GetCurrentParameter(), factory.GetCachingRow());
        }
    }
    if (!execution.FindNextNeedDataParam()) {
        io_needMoreData = false;
        return nullptr;
    }
    const PushedParamCoord& coord = converter.GetCurrentCoord();
    ParameterSetStatusSet::StoreParamsProcessed(*m_statement.GetIPD(), coord.ParameterSet);
    io_needMoreData = true;
    return NeedDataElement(
        m_statement, coord.ParameterNumber,
        factory.GetParameterSets().MapDSIIParameterSetToApplicationParameterSetStrict(coord.ParameterSet));
}

void QueryExecutor::PutData(void* in_data, SQLLEN in_lengthOrIndicator)
{
    if (!m_execution)
        TALVIK_ABORT("%s", "!m_execution.IsNull()");
    m_execution->PutData(in_data, in_lengthOrIndicator);
}

SQLRETURN QueryExecutor::CompleteExecution()
{
    if (!m_execution)
        TALVIK_ABORT("%s", "!m_execution.IsNull()");
    Execution& execution = *m_execution;
    ExecutionContext* context =
        execution.GetFactory().GetExecutionContext(execution.GetConverter().GetValueConverter());
    if (!context)
        TALVIK_ABORT("Should never get here.");
    std::unique_ptr<DSI::IResults> results;
    const SQLRETURN code = execution.DoCompleteExecution(*context, results);
    return Keep(code, results);
}

void QueryExecutor::CancelExecute(bool in_isInCall)
{
    if (in_isInCall) {
        // What the execution would do, without reading it: a classic one
        // cancels the data store's executor, which accepts that beside its
        // Execute; a streaming one leaves the cancel to the data-store
        // statement, which has been told already.
        if (m_pushedParamMode == 0)
            m_executor->CancelExecute();
        return;
    }
    if (m_execution && m_execution->CancelExecute(false))
        DiscardExecution();
}

// An execution that failed, or was refused, leaves the statement without
// results: none is current and none follows. Never the process's end: the
// application reaches these after a failed execution (SQLMoreResults, a
// description of the statement), which is its input, not a broken invariant.
DSI::IResult* QueryExecutor::GetCurrentResult()
{
    return m_results ? m_results->GetCurrentResult() : nullptr;
}

bool QueryExecutor::MoveToNextResult()
{
    return m_results && m_results->Next();
}

}  // namespace ODBC
}  // namespace Talvik
