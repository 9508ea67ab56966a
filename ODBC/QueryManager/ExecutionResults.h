// The results an execution leaves behind, as the list the statement walks
// (SQLRowCount, SQLNumResultCols, SQLFetch, SQLMoreResults).
//
// ExecutionResults reads ahead over the leading results that report zero
// affected rows, so the first result is known before SQLExecute returns; it
// answers each of them as a row count of 0 with its own executed-statement
// code and text, then hands over to IQueryExecutorResultsToIResults, the
// adapter over the data store's remaining results. Output parameters and
// statuses are written while the adapter moves; the rows-processed count is
// final at the latest when the list runs out.
#pragma once

#include <sqltypes.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "DSISimpleResultSet.h"
#include "ExecutedSQLInfo.h"
#include "IQueryExecutor.h"
#include "IResults.h"
#include "SpareBlocks.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {
class IWarningListener;
}  // namespace Support

namespace ODBC {

class OutputParamSetIter;
class ParameterSetStatusSet;
class QueryExecutorStatement;

class IQueryExecutorResultsToIResults : public DSI::IResults {
public:
    IQueryExecutorResultsToIResults(std::unique_ptr<DSI::IQueryExecutor::Results> in_results,
                                    Support::IWarningListener* in_listener,
                                    ParameterSetStatusSet* in_statusSet,
                                    OutputParamSetIter* in_outputIter,
                                    QueryExecutorStatement* in_statement,
                                    DSI::IResult* in_current, uint32_t* io_paramsProcessed);
    ~IQueryExecutorResultsToIResults() override;

    DSI::IResult* GetCurrentResult() override { return m_current; }
    bool GetSourceParameterSet(uint32_t& out_paramSet) const override;
    // The data store's count, at most 65535; 1 when it knows none.
    uint16_t GetResultsCount() override;
    bool Next() override;
    // Not supported: InvalidOperationException.
    void Reset() override;

private:
    std::unique_ptr<DSI::IQueryExecutor::Results> m_results;
    Support::IWarningListener* m_listener;
    ParameterSetStatusSet* m_statusSet;
    OutputParamSetIter* m_outputIter;
    QueryExecutorStatement* m_statement;
    DSI::IResult* m_current;
    uint32_t* m_paramsProcessed;
};

// Made in the statement's spare blocks (QueryExecutorStatement::GetSpareBlocks).
class ExecutionResults : public DSI::IResults,
                         public DSI::DSISimpleRowCountResult,
                         public Support::MadeInSpareBlocks {
public:
    explicit ExecutionResults(QueryExecutorStatement& in_statement);
    ~ExecutionResults() override;

    // Reads the data store's results ahead and answers the execution's return
    // code: SQL_SUCCESS, SQL_SUCCESS_WITH_INFO, SQL_NO_DATA, or SQL_ERROR when
    // the execution as a whole counts as failed (the results are then of no use).
    SQLRETURN Initialize(DSI::IQueryExecutor& in_executor, ParameterSetStatusSet& in_statusSet,
                         OutputParamSetIter& in_outputIter);

    // IResults
    DSI::IResult* GetCurrentResult() override;
    bool GetSourceParameterSet(uint32_t& out_paramSet) const override;
    uint16_t GetResultsCount() override;
    bool Next() override;
    void Reset() override;
    // IResult face: the current cached zero-row count.
    const DSI::ExecutedSQLInfo& GetExecutedSQLInfo() const override { return m_executedSQLInfo; }

private:
    enum State { NOTHING_AFTER_CACHED = 1, ADAPTER_AFTER_CACHED = 2 };

    // True when the execution counts as failed although the data store raised nothing.
    bool CheckExecutionFailed(ParameterSetStatusSet& in_statusSet);
    // The first result that is not a known zero row count, or null.
    DSI::IResult* CacheRowcountResults(DSI::IQueryExecutor::Results& io_results,
                                       Support::IWarningListener& in_listener,
                                       ParameterSetStatusSet& in_statusSet,
                                       OutputParamSetIter& in_outputIter);
    void StoreParamsProcessed(uint32_t in_count);
    void LoadTop();

    QueryExecutorStatement* m_statement;
    std::set<Support::talvik_wstring> m_descriptions;
    std::vector<std::pair<const Support::talvik_wstring*, int16_t>> m_cachedRowCounts;  // top at the end
    DSI::ExecutedSQLInfo m_executedSQLInfo;
    // In place: one allocation less per execution.
    std::optional<IQueryExecutorResultsToIResults> m_adapter;
    uint32_t m_paramsProcessed;
    State m_state;
    bool m_paramsProcessedPending;
};

}  // namespace ODBC
}  // namespace Talvik
