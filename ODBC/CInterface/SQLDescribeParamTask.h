// SQLDescribeParam: the type, size, digits and nullability of a parameter;
// never on the pool.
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

class SQLDescribeParamTask : public StatementTask<SQLDescribeParamTask> {
public:
    typedef Statement HandleType;
    static constexpr uint16_t FUNCTION_ID = SQL_API_SQLDESCRIBEPARAM;
    static constexpr int ASYNC_SLOT = AsyncConfig::SLOT_DESCRIBE_PARAM;
    static constexpr const char* TASK_NAME = "SQLDescribeParamTask";
    struct TaskParameters {
        SQLUSMALLINT m_parameterNumber;
        SQLSMALLINT* m_dataType;
        SQLULEN* m_parameterSize;
        SQLSMALLINT* m_decimalDigits;
        SQLSMALLINT* m_nullable;
    };
    SQLDescribeParamTask(Statement* in_statement, const TaskParameters& in_parameters)
        : StatementTask<SQLDescribeParamTask>(in_statement), m_parameters(in_parameters)
    {
    }
    static SQLRETURN DoSynchronously(Statement& io_statement, const TaskParameters& in_p)
    {
        return io_statement.SQLDescribeParam(in_p.m_parameterNumber, in_p.m_dataType, in_p.m_parameterSize,
                                             in_p.m_decimalDigits, in_p.m_nullable);
    }
    TaskParameters m_parameters;
};

}  // namespace

}  // namespace ODBC
}  // namespace Talvik
