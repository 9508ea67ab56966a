// SQLNumParams: the statement's number of parameters; never on the pool.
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

struct SQLNumParamsParameters {
    SQLSMALLINT* m_parameterCount;
};

class SQLNumParamsTask : public StatementTask<SQLNumParamsTask> {
public:
    TALVIK_STATEMENT_TASK_RECORD(SQLNumParamsTask, SQL_API_SQLNUMPARAMS, AsyncConfig::SLOT_NUM_PARAMS, SQLNumParamsParameters)
    static constexpr const char* TASK_NAME = "SQLNumParamsTask";
    static SQLRETURN DoSynchronously(Statement& io_statement, const TaskParameters& in_p)
    {
        return io_statement.SQLNumParams(in_p.m_parameterCount);
    }
};

}  // namespace

}  // namespace ODBC
}  // namespace Talvik
