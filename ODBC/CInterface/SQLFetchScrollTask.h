// SQLFetchScroll: the statement fetches the rowset the orientation and offset
// name; may run on the pool.
// The record keeps the driver manager's type (SQLLEN), pointer-sized on this
// platform.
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

struct SQLFetchScrollParameters {
    SQLSMALLINT m_fetchOrientation;
    SQLLEN m_fetchOffset;
};

class SQLFetchScrollTask : public StatementTask<SQLFetchScrollTask> {
public:
    TALVIK_STATEMENT_TASK_RECORD(SQLFetchScrollTask, SQL_API_SQLFETCHSCROLL, AsyncConfig::SLOT_FETCH_SCROLL, SQLFetchScrollParameters)
    static constexpr const char* TASK_NAME = "SQLFetchScrollTask";
    static SQLRETURN DoSynchronously(Statement& io_statement, const TaskParameters& in_p)
    {
        return io_statement.SQLFetchScroll(in_p.m_fetchOrientation, in_p.m_fetchOffset);
    }
};

}  // namespace

}  // namespace ODBC
}  // namespace Talvik
