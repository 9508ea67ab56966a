// SQLExecute: the connection executes the prepared statement; may run on the
// pool.
// Included by ExecutionEntries.cpp alone, whose exports dispatch it.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include "AsyncConfig.h"
#include "Statement.h"
#include "StatementEntryTask.h"
#include "Connection.h"

namespace Talvik {
namespace ODBC {

namespace {

struct SQLExecuteParameters {
};

class SQLExecuteTask : public StatementTask<SQLExecuteTask> {
public:
    TALVIK_STATEMENT_TASK_RECORD(SQLExecuteTask, SQL_API_SQLEXECUTE, AsyncConfig::SLOT_EXECUTE, SQLExecuteParameters)
    static constexpr const char* TASK_NAME = "SQLExecuteTask";
    static SQLRETURN DoSynchronously(Statement& io_statement, const TaskParameters&)
    {
        return io_statement.GetConnection()->SQLExecute(&io_statement);
    }
};

}  // namespace

}  // namespace ODBC
}  // namespace Talvik
