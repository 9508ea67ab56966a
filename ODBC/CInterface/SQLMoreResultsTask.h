// SQLMoreResults: the statement moves to its next result; always completes
// before it returns.
// Included by FetchEntries.cpp alone, whose exports dispatch it.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include "AsyncConfig.h"
#include "Statement.h"
#include "StatementEntryTask.h"

namespace Talvik {
namespace ODBC {

namespace {

struct SQLMoreResultsParameters {
};

class SQLMoreResultsTask : public StatementTask<SQLMoreResultsTask> {
public:
    TALVIK_STATEMENT_TASK_RECORD(SQLMoreResultsTask, SQL_API_SQLMORERESULTS, AsyncConfig::SLOT_MORE_RESULTS, SQLMoreResultsParameters)
    static constexpr const char* TASK_NAME = "SQLMoreResultsTask";
    static SQLRETURN DoSynchronously(Statement& io_statement, const TaskParameters&)
    {
        return io_statement.SQLMoreResults();
    }
};

}  // namespace

}  // namespace ODBC
}  // namespace Talvik
