// SQLEndTran on a connection: commits or rolls back its transaction; never
// on the pool.
// Included by ConnectionEntries.cpp alone, whose exports dispatch it.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include "AsyncConfig.h"
#include "Connection.h"
#include "ODBCTask.h"

namespace Talvik {
namespace ODBC {

class SQLEndTranTask : public ConnectionTask<SQLEndTranTask> {
public:
    typedef Connection HandleType;
    static constexpr uint16_t FUNCTION_ID = SQL_API_SQLENDTRAN;
    static constexpr int ASYNC_SLOT = AsyncConfig::SLOT_END_TRAN;
    static constexpr const char* TASK_NAME = "SQLEndTranTask";
    struct TaskParameters {
        SQLSMALLINT m_completionType;
    };
    SQLEndTranTask(Connection* in_connection, const TaskParameters& in_parameters)
        : ConnectionTask<SQLEndTranTask>(in_connection), m_parameters(in_parameters)
    {
    }
    static SQLRETURN DoSynchronously(Connection& io_connection, const TaskParameters& in_p)
    {
        return io_connection.SQLEndTran(SQL_HANDLE_DBC, in_p.m_completionType);
    }
    TaskParameters m_parameters;
};

}  // namespace ODBC
}  // namespace Talvik
