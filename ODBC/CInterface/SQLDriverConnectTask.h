// SQLDriverConnect and SQLDriverConnectW: a connection string, a window for
// a prompt and a completion mode for Connection::SQLDriverConnectW, which
// returns the completed connection string. The plain body makes the input
// wide and converts the result back into the application's buffer.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <type_traits>

#include "AsyncConfig.h"
#include "AutoPtr.h"
#include "CInterfaceUtilities.h"
#include "Connection.h"
#include "ConnectText.h"
#include "ODBCTask.h"

namespace Talvik {
namespace ODBC {

template <bool WIDE>
class SQLDriverConnectTask : public ConnectionTask<SQLDriverConnectTask<WIDE>> {
public:
    typedef Connection HandleType;
    typedef typename std::conditional<WIDE, SQLWCHAR, SQLCHAR>::type Char;
    static constexpr uint16_t FUNCTION_ID = SQL_API_SQLDRIVERCONNECT;
    static constexpr int ASYNC_SLOT = AsyncConfig::SLOT_DRIVER_CONNECT;
    static constexpr const char* TASK_NAME = "SQLDriverConnectTask";
    static constexpr bool HAS_GET_RESULTS = true;

    struct TaskParameters {
        SQLHWND m_windowHandle;
        Char* m_inConnectionString;
        SQLSMALLINT m_stringLength1;
        Char* m_outConnectionString;
        SQLSMALLINT m_bufferLength;
        SQLSMALLINT* m_stringLength2Ptr;
        SQLUSMALLINT m_driverCompletion;
    };

    // Made only for the pool (its slot never allows it): the wide form
    // copies the input and gives the connection the task's own output
    // buffer and length, which GetResults hands to the polling call; the
    // plain form keeps the application's pointers.
    SQLDriverConnectTask(Connection* in_connection, const TaskParameters& in_parameters)
        : ConnectionTask<SQLDriverConnectTask>(in_connection), m_parameters(in_parameters), m_outStringLength(0)
    {
        if constexpr (WIDE) {
            ConnectText::CopyInputText(m_parameters.m_inConnectionString, m_parameters.m_stringLength1,
                                       m_inConnectionStringCopy);
            ConnectText::OwnOutput(m_parameters, m_outConnectionStringBuffer, m_outStringLength);
        }
    }

    static SQLRETURN DoSynchronously(Connection& io_connection, const TaskParameters& in_p)
    {
        if constexpr (WIDE) {
            CInterfaceUtilities::CheckSQLWCHARText(in_p.m_inConnectionString, in_p.m_stringLength1);
            return io_connection.SQLDriverConnectW(in_p.m_windowHandle, in_p.m_inConnectionString,
                                                   in_p.m_stringLength1, in_p.m_outConnectionString,
                                                   in_p.m_bufferLength, in_p.m_stringLength2Ptr,
                                                   in_p.m_driverCompletion);
        } else {
            return ConnectText::RunPlainConnectString(
                io_connection, in_p.m_inConnectionString, in_p.m_stringLength1, in_p.m_outConnectionString,
                in_p.m_bufferLength, in_p.m_stringLength2Ptr, false,
                [&](SQLWCHAR* in_text, SQLSMALLINT in_length, SQLWCHAR* out_text, SQLSMALLINT in_capacity) {
                    return io_connection.SQLDriverConnectW(in_p.m_windowHandle, in_text, in_length, out_text,
                                                           in_capacity, in_p.m_stringLength2Ptr,
                                                           in_p.m_driverCompletion);
                });
        }
    }

    // The finished task's code for the polling call (io_parameters); the
    // wide form first hands over its result string and length.
    SQLRETURN GetResults(TaskParameters& io_parameters)
    {
        const SQLRETURN rc = this->GetResult();
        if constexpr (WIDE)
            return ConnectText::CollectOutput(*this->m_handle, rc, m_parameters, m_outConnectionStringBuffer,
                                              m_outStringLength, io_parameters);
        else
            return rc;
    }

    TaskParameters m_parameters;

private:
    Support::AutoArrayPtr<unsigned char> m_inConnectionStringCopy;
    Support::AutoArrayPtr<unsigned char> m_outConnectionStringBuffer;
    SQLSMALLINT m_outStringLength;
};

}  // namespace ODBC
}  // namespace Talvik
