// SQLParamData: the statement names the next parameter that needs data at
// execution, or executes once none does; never on the pool.
// Included by ExecutionEntries.cpp alone, whose exports dispatch it.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include "AsyncConfig.h"
#include "Statement.h"
#include "StatementEntryTask.h"

namespace Talvik {
namespace ODBC {

namespace {

struct SQLParamDataParameters {
    SQLPOINTER* m_valuePtrPtr;  // where the statement writes the token of the parameter
};

class SQLParamDataTask : public StatementTask<SQLParamDataTask> {
public:
    TALVIK_STATEMENT_TASK_RECORD(SQLParamDataTask, SQL_API_SQLPARAMDATA, AsyncConfig::SLOT_PARAM_DATA, SQLParamDataParameters)
    static constexpr const char* TASK_NAME = "SQLParamDataTask";
    static SQLRETURN DoSynchronously(Statement& io_statement, const TaskParameters& in_p)
    {
        return io_statement.SQLParamData(in_p.m_valuePtrPtr);
    }
};

}  // namespace

}  // namespace ODBC
}  // namespace Talvik
