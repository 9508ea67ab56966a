/*
 * Presents what the data store produced as the statement's sequence of results. Initialize reads
 * ahead over leading row counts of zero, keeps just their text and code, and hands the rest to an
 * adapter that fetches each further result when asked. GetCurrentResult and Next serve the cached
 * row counts first and then the adapter's results. The number of processed parameter sets is
 * stored at once when it is final, otherwise when the last result has been passed. The adapter
 * borrows the status set and output iterator of the execution's context, which must outlive it.
 */
#include "ExecutionResults.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <limits>
#include <string>

#include "AppDescriptor.h"
#include "AttributeData.h"
#include "DiagManager.h"
#include "IConnection.h"
#include "ILogger.h"
#include "IResult.h"
#include "ImplParamDescriptor.h"
#include "OutputParamSetIter.h"
#include "ParameterSetStatusSet.h"
#include "QueryExecutorStatement.h"
#include "SupportError.h"
#include "SupportException.h"
#include "TalvikAbort.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "trace.h"

namespace Talvik {
namespace ODBC {

namespace {

const char FILE_NAME[] = "QueryManager/ExecutionResults.cpp";
const char NAMESPACE[] = "Talvik::ODBC";

// The caller passes its own line, because __LINE__ in here would name this helper.
[[noreturn]] void ThrowResetNotSupported(int in_line)
{
    TALVIK_THROW(Support::InvalidOperationException(
        Support::SupportError(Support::SI_ERR_INVALID_OPR),
        std::vector<Support::talvik_wstring>{Support::talvik_wstring("Reset"),
                                             Support::talvik_wstring(FILE_NAME),
                                             Support::talvik_wstring(std::to_string(in_line).c_str())}));
}


}  // namespace

// Owns only in_results. in_current is a result that has already been fetched, so the first Next
// moves past it. io_paramsProcessed points into the owning ExecutionResults and is written when
// the sequence ends.
IQueryExecutorResultsToIResults::IQueryExecutorResultsToIResults(
    std::unique_ptr<DSI::IQueryExecutor::Results> in_results, Support::IWarningListener* in_listener,
    ParameterSetStatusSet* in_statusSet, OutputParamSetIter* in_outputIter,
    QueryExecutorStatement* in_statement, DSI::IResult* in_current, uint32_t* io_paramsProcessed)
    : m_results(std::move(in_results)),
      m_listener(in_listener),
      m_statusSet(in_statusSet),
      m_outputIter(in_outputIter),
      m_statement(in_statement),
      m_current(in_current),
      m_paramsProcessed(io_paramsProcessed)
{
}

IQueryExecutorResultsToIResults::~IQueryExecutorResultsToIResults() {}

bool IQueryExecutorResultsToIResults::GetSourceParameterSet(uint32_t& out_paramSet) const
{
    return m_results->GetSourceParameterSet(out_paramSet);
}

uint16_t IQueryExecutorResultsToIResults::GetResultsCount()
{
    // A data store that cannot tell its count is reported as having one result.
    uint64_t count = 0;
    if (!m_results->GetResultsCount(count))
        return 1;
    // Capped, not cut to the low 16 bits: 65536 results must not read as 0.
    return static_cast<uint16_t>(std::min<uint64_t>(count, std::numeric_limits<uint16_t>::max()));
}

// Once the data store has answered null, m_current is null and further calls return false without
// asking it again. The processed count is written only at that end, since sets may still run while
// the results are being moved.
bool IQueryExecutorResultsToIResults::Next()
{
    if (m_current) {
        AppDescriptor* apd = m_statement->GetAPD();
        ImplParamDescriptor* ipd = m_statement->GetIPD();
        try {
            // The data store writes output through the APD and statuses
            // through the IPD's array while it moves.
            Support::CriticalSectionLock apdLock(apd->GetCriticalSection());
            Support::CriticalSectionLock ipdLock(ipd->GetCriticalSection());
            // The descriptors are taken from the statement at each move, so the output and the
            // statuses go to what the application has bound now, not to what it had bound at
            // execution. The iterator is detached again on both ways out.
            m_outputIter->UpdateAPD(apd);
            m_statusSet->UpdateStatusArrayPtr(*ipd);
            m_current = m_results->Next(*m_listener, *m_outputIter, *m_statusSet);
        } catch (...) {
            m_outputIter->UpdateAPD(nullptr);
            TALVIK_TRACE(1, "Rethrowing current exception");
            throw;
        }
        m_outputIter->UpdateAPD(nullptr);
        if (m_current)
            return true;
    }
    *m_paramsProcessed = m_statusSet->GetParamsProcessed();
    return false;
}

void IQueryExecutorResultsToIResults::Reset()
{
    ThrowResetNotSupported(__LINE__);
}

// The object is itself the result shown for a cached row count. The base can hold a fixed 0
// because CacheRowcountResults caches no other count.
ExecutionResults::ExecutionResults(QueryExecutorStatement& in_statement)
    : DSISimpleRowCountResult(static_cast<uint32_t>(0)),
      m_statement(&in_statement),
      m_paramsProcessed(1),
      m_state(NOTHING_AFTER_CACHED),
      m_paramsProcessedPending(false)
{
}

ExecutionResults::~ExecutionResults() {}

void ExecutionResults::StoreParamsProcessed(uint32_t in_count)
{
    ParameterSetStatusSet::StoreParamsProcessed(*m_statement->GetIPD(), in_count);
}

// An ODBC 2.x application gets an error as soon as one set failed. Otherwise an error needs
// statuses and no success among them, and the property can still suppress it: bit 4 for a
// single-set execution, bit 2 for a multi-set one.
bool ExecutionResults::CheckExecutionFailed(ParameterSetStatusSet& in_statusSet)
{
    Support::ILogger* log = m_statement->GetLog();
    if (m_statement->GetODBCVersion() == SQL_OV_ODBC2 && in_statusSet.AnyFailed()) {
        TALVIK_LOG_ERROR(log, FILE_NAME, NAMESPACE, "QueryExecutor", "CheckExecutionFailed",
                         "One or more parameter sets failed in ODBC 2.x mode, considering an error...");
        return true;
    }
    if (in_statusSet.GetStatusSetCount() == 0 || in_statusSet.AnySucceeded())
        return false;
    uint32_t behaviour = 0;
    if (Support::AttributeData* value = m_statement->GetDSIConnection().GetProperty(
            DSI::DSI_CONN_ODBC_PARAMSET_EXECUTION_ERROR_BEHAVIOUR))
        behaviour = value->GetUInt32Value();
    // Bit 1 makes the total number of sets decide alone. With one status out of three sets in
    // total, the execution counts as single while bit 1 is clear and as multi-set when it is set.
    const bool single = (!(behaviour & 1) && in_statusSet.GetStatusSetCount() < 2) ||
                        in_statusSet.GetParameterSets().GetTotalNumParameterSets() < 2;
    if (single) {
        if (behaviour & 4)
            return false;
        TALVIK_LOG_ERROR(log, FILE_NAME, NAMESPACE, "QueryExecutor", "CheckExecutionFailed",
                         "No parameter sets succeeded for non-multi-parameter-set execution, "
                         "considering an error...");
        return true;
    }
    if (behaviour & 2)
        return false;
    TALVIK_LOG_ERROR(log, FILE_NAME, NAMESPACE, "QueryExecutor", "CheckExecutionFailed",
                     "No parameter sets succeeded for multi-parameter-set execution, considering "
                     "an error...");
    return true;
}

// Stops at the first result that is not a row count of zero and returns it uncached. For two
// updates that touch no row and then a query, both updates are cached and the query's result is
// returned; an update of 5 rows in front would be returned at once, with nothing after it read.
// Null means that the data store has no more results, which a second Next confirms.
DSI::IResult* ExecutionResults::CacheRowcountResults(DSI::IQueryExecutor::Results& io_results,
                                                     Support::IWarningListener& in_listener,
                                                     ParameterSetStatusSet& in_statusSet,
                                                     OutputParamSetIter& in_outputIter)
{
    bool first = true;
    for (;;) {
        DSI::IResult* result = io_results.Next(in_listener, in_outputIter, in_statusSet);
        if (!result) {
            if (m_cachedRowCounts.empty())
                m_statement->GetDiagManager().OnNoResult();
            if (io_results.Next(in_listener, in_outputIter, in_statusSet))
                TALVIK_ABORT("Should have no more results once Next() returns NULL.");
            return nullptr;
        }
        // The statement is told of the first result only, whether or not that one is then cached.
        if (first) {
            m_statement->OnNewResult(*result);
            first = false;
        }
        const DSI::DSIResultType type = result->GetResultType();
        if (type == DSI::ROW_COUNT) {
            uint64_t count = 0;
            // A row count that the data store cannot tell is not taken for zero; such a result is
            // returned as it is.
            if (result->GetRowCount(count) && count == 0) {
                const DSI::ExecutedSQLInfo& info = result->GetExecutedSQLInfo();
                // Equal texts share one stored string. The cache keeps its address, so
                // m_descriptions must not move its elements when it grows and must live as long as
                // the cache.
                const Support::talvik_wstring* text =
                    &*m_descriptions.insert(info.GetDescription()).first;
                m_cachedRowCounts.emplace_back(text, info.GetCode());
                continue;
            }
            return result;
        }
        if (DSI::RESULT_SET != result->GetResultType())
            TALVIK_ABORT("Assertion Failed: %s", "RESULT_SET == currResult->GetResultType()");
        return result;
    }
}

SQLRETURN ExecutionResults::Initialize(DSI::IQueryExecutor& in_executor,
                                       ParameterSetStatusSet& in_statusSet,
                                       OutputParamSetIter& in_outputIter)
{
    SQLRETURN code = SQL_SUCCESS;
    DSI::IQueryExecutor::Result kind = DSI::IQueryExecutor::RESULT_0;
    std::unique_ptr<DSI::IQueryExecutor::Results> results(in_executor.GetResults(kind));
    switch (kind) {
    // The count is final here, so it is stored before the failure check: the application can read
    // it even when SQL_ERROR is returned. The other two kinds leave it pending and skip that
    // check.
    case DSI::IQueryExecutor::RESULT_0:
        StoreParamsProcessed(in_statusSet.GetParamsProcessed());
        if (CheckExecutionFailed(in_statusSet))
            return SQL_ERROR;
        break;
    case DSI::IQueryExecutor::RESULT_2:
        code = SQL_SUCCESS_WITH_INFO;
        m_paramsProcessedPending = true;
        break;
    case DSI::IQueryExecutor::RESULT_1:
        m_paramsProcessedPending = true;
        break;
    default:
        TALVIK_INVALID_ENUM(kind);
    }
    TALVIK_ASSERT(results);

    Support::IWarningListener* listener = m_statement->GetDSIWarningListener();
    DSI::IResult* current = CacheRowcountResults(*results, *listener, in_statusSet, in_outputIter);
    m_adapter.emplace(std::move(results), listener, &in_statusSet, &in_outputIter, m_statement, current,
                      &m_paramsProcessed);
    if (!m_cachedRowCounts.empty()) {
        // Reversed so that the oldest row count is at the back, where Next can drop it with
        // pop_back.
        std::reverse(m_cachedRowCounts.begin(), m_cachedRowCounts.end());
        LoadTop();
    }
    if (current) {
        m_state = ADAPTER_AFTER_CACHED;
    } else {
        m_state = NOTHING_AFTER_CACHED;
        if (m_paramsProcessedPending) {
            StoreParamsProcessed(in_statusSet.GetParamsProcessed());
            m_paramsProcessedPending = false;
        }
        // With no result left to show, SQL_NO_DATA replaces the earlier code, unless a set failed.
        // An update that touches no row thus gives SQL_NO_DATA to an ODBC 3.x application, while
        // an ODBC 2.x one keeps the earlier code because the cached row count is there.
        if (!in_statusSet.AnyFailed() &&
            (m_statement->GetODBCVersion() != SQL_OV_ODBC2 || m_cachedRowCounts.empty()))
            code = SQL_NO_DATA;
    }
    return code;
}

// Copies the text and code into the base's info, so the cache must not be empty. It has to run
// whenever the back changes, or the object would describe the row count just dropped.
void ExecutionResults::LoadTop()
{
    const std::pair<const Support::talvik_wstring*, int16_t>& top = m_cachedRowCounts.back();
    m_executedSQLInfo = DSI::ExecutedSQLInfo(top.second, *top.first);
}

DSI::IResult* ExecutionResults::GetCurrentResult()
{
    if (!m_cachedRowCounts.empty())
        return static_cast<DSI::DSISimpleRowCountResult*>(this);
    if (m_state == ADAPTER_AFTER_CACHED)
        return m_adapter->GetCurrentResult();
    return nullptr;
}

bool ExecutionResults::GetSourceParameterSet(uint32_t& out_paramSet) const
{
    return m_adapter && m_adapter->GetSourceParameterSet(out_paramSet);
}

uint16_t ExecutionResults::GetResultsCount()
{
    return m_adapter ? m_adapter->GetResultsCount() : 0;
}

// With row counts A and B cached before a result set S, the first call shows B and the second S,
// without moving the adapter, because S was fetched by Initialize. Only the third call asks the
// data store.
bool ExecutionResults::Next()
{
    if (!m_cachedRowCounts.empty()) {
        m_cachedRowCounts.pop_back();
        if (!m_cachedRowCounts.empty()) {
            LoadTop();
            return true;
        }
        return m_state == ADAPTER_AFTER_CACHED;
    }
    if (m_state == NOTHING_AFTER_CACHED || !m_adapter)
        return false;
    if (m_adapter->Next())
        return true;
    m_state = NOTHING_AFTER_CACHED;
    if (m_paramsProcessedPending) {
        // m_paramsProcessed was filled by the adapter's Next as it returned false. Clearing the
        // flag keeps the count from being stored twice.
        StoreParamsProcessed(m_paramsProcessed);
        m_paramsProcessedPending = false;
    }
    return false;
}

void ExecutionResults::Reset()
{
    ThrowResetNotSupported(__LINE__);
}

}  // namespace ODBC
}  // namespace Talvik
