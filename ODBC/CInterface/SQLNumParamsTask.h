// SQLNumParams: the statement's number of parameters; never on the pool.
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

class SQLNumParamsTask : public StatementTask<SQLNumParamsTask> {
public:
    typedef Statement HandleType;
    static constexpr uint16_t FUNCTION_ID = SQL_API_SQLNUMPARAMS;
    static constexpr int ASYNC_SLOT = AsyncConfig::SLOT_NUM_PARAMS;
    static constexpr const char* TASK_NAME = "SQLNumParamsTask";
    struct TaskParameters {
        SQLSMALLINT* m_parameterCount;
    };
    SQLNumParamsTask(Statement* in_statement, const TaskParameters& in_parameters)
        : StatementTask<SQLNumParamsTask>(in_statement), m_parameters(in_parameters)
    {
    }
    static SQLRETURN DoSynchronously(Statement& io_statement, const TaskParameters& in_p)
    {
        return io_statement.SQLNumParams(in_p.m_parameterCount);
    }
    TaskParameters m_parameters;
};

}  // namespace

}  // namespace ODBC
}  // namespace Talvik
