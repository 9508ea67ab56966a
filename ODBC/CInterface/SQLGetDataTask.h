// SQLGetData: one column of the current row into the application's buffer;
// always completes before it returns.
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

struct SQLGetDataParameters {
    SQLUSMALLINT m_columnNumber;
    SQLSMALLINT m_targetType;
    SQLPOINTER m_targetValue;
    SQLLEN m_bufferLength;
    SQLLEN* m_strLenOrInd;
};

class SQLGetDataTask : public StatementTask<SQLGetDataTask> {
public:
    TALVIK_STATEMENT_TASK_RECORD(SQLGetDataTask, SQL_API_SQLGETDATA, AsyncConfig::SLOT_GET_DATA, SQLGetDataParameters)
    static constexpr const char* TASK_NAME = "SQLGetDataTask";
    static SQLRETURN DoSynchronously(Statement& io_statement, const TaskParameters& in_p)
    {
        return io_statement.SQLGetData(in_p.m_columnNumber, in_p.m_targetType, in_p.m_targetValue,
                                       in_p.m_bufferLength, in_p.m_strLenOrInd);
    }
};

}  // namespace

}  // namespace ODBC
}  // namespace Talvik
