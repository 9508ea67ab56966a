// SQLDescribeParam: the type, size, digits and nullability of a parameter;
// never on the pool.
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

struct SQLDescribeParamParameters {
    SQLUSMALLINT m_parameterNumber;
    SQLSMALLINT* m_dataType;
    SQLULEN* m_parameterSize;
    SQLSMALLINT* m_decimalDigits;
    SQLSMALLINT* m_nullable;
};

class SQLDescribeParamTask : public StatementTask<SQLDescribeParamTask> {
public:
    TALVIK_STATEMENT_TASK_RECORD(SQLDescribeParamTask, SQL_API_SQLDESCRIBEPARAM, AsyncConfig::SLOT_DESCRIBE_PARAM, SQLDescribeParamParameters)
    static constexpr const char* TASK_NAME = "SQLDescribeParamTask";
    static SQLRETURN DoSynchronously(Statement& io_statement, const TaskParameters& in_p)
    {
        return io_statement.SQLDescribeParam(in_p.m_parameterNumber, in_p.m_dataType, in_p.m_parameterSize,
                                             in_p.m_decimalDigits, in_p.m_nullable);
    }
};

}  // namespace

}  // namespace ODBC
}  // namespace Talvik
