// QueryExecutor: the ODBC layer's side of one prepared query. It has the data
// engine prepare the text into a data-store executor and fills the IPD and
// IRD from what the data store reports; each execution runs through an
// Execution (classic or streaming, by the data store's pushed-parameter
// mode), whose results it keeps until the next execution.
#pragma once

#include <sqltypes.h>

#include <cstdint>
#include <memory>

#include "talvik_wstring.h"

namespace Talvik {
namespace DSI {
class IDataEngine;
class IQueryExecutor;
class IResult;
class IResults;
}  // namespace DSI

namespace ODBC {

class Execution;
class QueryExecutorStatement;

class QueryExecutor {
public:
    enum Mode {
        MODE_PREPARE = 0,           // SQLPrepare: the data store may adjust the IPD records
        MODE_PREPARE_AUTO_IPD = 1,  // SQLPrepare with SQL_ATTR_ENABLE_AUTO_IPD: the text's markers are described
        MODE_EXECUTE_DIRECT = 2     // SQLExecDirect's prepare: no IRD from the prepare
    };

    // Prepares; throws what the data engine throws, and HY000
    // "InvalidExecResults" when it gives no executor.
    QueryExecutor(Mode in_mode, DSI::IDataEngine& in_engine, const Support::talvik_wstring& in_sql,
                  QueryExecutorStatement& in_statement);
    ~QueryExecutor();

    DSI::IQueryExecutor* GetDSIQueryExecutor() const { return m_executor.get(); }
    // The current execution, made first when there is none.
    Execution* GetExecution();
    // Drops the previous results and readies the execution for a new one (a
    // classic execution is restarted, another made anew); the parameter
    // checks run either way.
    void ResetAndCheckExecuteErrors();
    // SQL_SUCCESS, SQL_SUCCESS_WITH_INFO, SQL_NO_DATA, SQL_NEED_DATA or SQL_ERROR.
    SQLRETURN Execute();
    // SQLParamData: the data pointer bound for the next parameter that needs
    // data; io_needMoreData is cleared (and null answered) when none is left.
    void* GetNextNeedDataPtr(bool& io_needMoreData);
    // SQLPutData: one piece for the parameter last announced.
    void PutData(void* in_data, SQLLEN in_lengthOrIndicator);
    // Executes once GetNextNeedDataPtr found nothing more.
    SQLRETURN CompleteExecution();
    // in_isInCall: the cancel comes from another thread while a call runs,
    // which may be making, restarting or dropping the execution meanwhile: it
    // then reaches the data store's executor only, never the execution.
    void CancelExecute(bool in_isInCall);
    // Borrowed; null past the last result.
    DSI::IResult* GetCurrentResult();
    bool MoveToNextResult();

private:
    QueryExecutor(const QueryExecutor&) = delete;
    QueryExecutor& operator=(const QueryExecutor&) = delete;

    // Stores the results of codes 0, 1 and 100; others leave none.
    SQLRETURN Keep(SQLRETURN in_code, std::unique_ptr<DSI::IResults>& io_results);
    // Deletes the execution, or keeps it beside results that still read it.
    void DiscardExecution();

    QueryExecutorStatement& m_statement;
    // Set by the constructor and unchanged until the destructor: a cancel
    // from another thread reads both.
    std::unique_ptr<DSI::IQueryExecutor> m_executor;
    // The data store's pushed-parameter mode (0 classic, 1 streaming), the
    // kind of every execution of the query.
    int32_t m_pushedParamMode;
    // Only the statement's own calls read and change it.
    std::unique_ptr<Execution> m_execution;
    // An execution discarded while its results are still read.
    std::unique_ptr<Execution> m_retiredExecution;
    std::unique_ptr<DSI::IResults> m_results;
};

}  // namespace ODBC
}  // namespace Talvik
