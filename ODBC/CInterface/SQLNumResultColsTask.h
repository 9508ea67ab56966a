// SQLNumResultCols: the number of columns of the statement's result; never
// on the pool.
// Included by DescribeEntries.cpp alone, whose exports dispatch it.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include "AsyncConfig.h"
#include "ODBCTask.h"
#include "Statement.h"

namespace Talvik {
namespace ODBC {

namespace {

class SQLNumResultColsTask : public StatementTask<SQLNumResultColsTask> {
public:
    typedef Statement HandleType;
    static constexpr uint16_t FUNCTION_ID = SQL_API_SQLNUMRESULTCOLS;
    static constexpr int ASYNC_SLOT = AsyncConfig::SLOT_NUM_RESULT_COLS;
    static constexpr const char* TASK_NAME = "SQLNumResultColsTask";
    struct TaskParameters {
        SQLSMALLINT* m_columnCount;
    };
    SQLNumResultColsTask(Statement* in_statement, const TaskParameters& in_parameters)
        : StatementTask<SQLNumResultColsTask>(in_statement), m_parameters(in_parameters)
    {
    }
    static SQLRETURN DoSynchronously(Statement& io_statement, const TaskParameters& in_p)
    {
        return io_statement.SQLNumResultCols(in_p.m_columnCount);
    }
    TaskParameters m_parameters;
};

}  // namespace

}  // namespace ODBC
}  // namespace Talvik
