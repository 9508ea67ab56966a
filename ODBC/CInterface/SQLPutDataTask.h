// SQLPutData: the next piece of a data-at-execution parameter; never on the
// pool.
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

struct SQLPutDataParameters {
    SQLPOINTER m_dataPtr;
    SQLLEN m_strLenOrInd;
};

class SQLPutDataTask : public StatementTask<SQLPutDataTask> {
public:
    TALVIK_STATEMENT_TASK_RECORD(SQLPutDataTask, SQL_API_SQLPUTDATA, AsyncConfig::SLOT_PUT_DATA, SQLPutDataParameters)
    static constexpr const char* TASK_NAME = "SQLPutDataTask";
    static SQLRETURN DoSynchronously(Statement& io_statement, const TaskParameters& in_p)
    {
        return io_statement.SQLPutData(in_p.m_dataPtr, in_p.m_strLenOrInd);
    }
};

}  // namespace

}  // namespace ODBC
}  // namespace Talvik
