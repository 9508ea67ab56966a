// SQLSetPos: positions the cursor within the rowset (or refreshes, updates,
// deletes); always completes before it returns.
// The record keeps the driver manager's type (SQLSETPOSIROW), pointer-sized on this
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

struct SQLSetPosParameters {
    SQLSETPOSIROW m_rowNumber;
    SQLUSMALLINT m_operation;
    SQLUSMALLINT m_lockType;
};

class SQLSetPosTask : public StatementTask<SQLSetPosTask> {
public:
    TALVIK_STATEMENT_TASK_RECORD(SQLSetPosTask, SQL_API_SQLSETPOS, AsyncConfig::SLOT_SET_POS, SQLSetPosParameters)
    static constexpr const char* TASK_NAME = "SQLSetPosTask";
    static SQLRETURN DoSynchronously(Statement& io_statement, const TaskParameters& in_p)
    {
        return io_statement.SQLSetPos(in_p.m_rowNumber, in_p.m_operation, in_p.m_lockType);
    }
};

}  // namespace

}  // namespace ODBC
}  // namespace Talvik
