// SQLFetch: the statement fetches its next rowset; may run on the pool.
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

struct SQLFetchParameters {
};

class SQLFetchTask : public StatementTask<SQLFetchTask> {
public:
    TALVIK_STATEMENT_TASK_RECORD(SQLFetchTask, SQL_API_SQLFETCH, AsyncConfig::SLOT_FETCH, SQLFetchParameters)
    static constexpr const char* TASK_NAME = "SQLFetchTask";
    static SQLRETURN DoSynchronously(Statement& io_statement, const TaskParameters&)
    {
        return io_statement.SQLFetch();
    }
};

}  // namespace

}  // namespace ODBC
}  // namespace Talvik
