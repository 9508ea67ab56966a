// SQLDisconnect: the connection ends its session; never on the pool.
// Included by ConnectionEntries.cpp alone, whose exports dispatch it.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include "AsyncConfig.h"
#include "Connection.h"
#include "ODBCTask.h"

namespace Talvik {
namespace ODBC {

class SQLDisconnectTask : public ConnectionTask<SQLDisconnectTask> {
public:
    typedef Connection HandleType;
    static constexpr uint16_t FUNCTION_ID = SQL_API_SQLDISCONNECT;
    static constexpr int ASYNC_SLOT = AsyncConfig::SLOT_DISCONNECT;
    static constexpr const char* TASK_NAME = "SQLDisconnectTask";
    struct TaskParameters {
    };
    SQLDisconnectTask(Connection* in_connection, const TaskParameters& in_parameters)
        : ConnectionTask<SQLDisconnectTask>(in_connection), m_parameters(in_parameters)
    {
    }
    static SQLRETURN DoSynchronously(Connection& io_connection, const TaskParameters&)
    {
        return io_connection.SQLDisconnect();
    }
    TaskParameters m_parameters;
};

}  // namespace ODBC
}  // namespace Talvik
