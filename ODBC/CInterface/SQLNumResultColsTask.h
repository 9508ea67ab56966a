// SQLNumResultCols: the number of columns of the statement's result; never
// on the pool.
// Included by DescribeEntries.cpp alone, whose exports dispatch it.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include "AsyncConfig.h"
#include "Statement.h"
#include "StatementEntryTask.h"

namespace Talvik {
namespace ODBC {

namespace {

struct SQLNumResultColsParameters {
    SQLSMALLINT* m_columnCount;
};

class SQLNumResultColsTask : public StatementTask<SQLNumResultColsTask> {
public:
    TALVIK_STATEMENT_TASK_RECORD(SQLNumResultColsTask, SQL_API_SQLNUMRESULTCOLS, AsyncConfig::SLOT_NUM_RESULT_COLS, SQLNumResultColsParameters)
    static constexpr const char* TASK_NAME = "SQLNumResultColsTask";
    static SQLRETURN DoSynchronously(Statement& io_statement, const TaskParameters& in_p)
    {
        return io_statement.SQLNumResultCols(in_p.m_columnCount);
    }
};

}  // namespace

}  // namespace ODBC
}  // namespace Talvik
