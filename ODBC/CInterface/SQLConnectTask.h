// SQLConnect and SQLConnectW: a data-source name, a user name and a password
// for Connection::SQLConnectW. The plain body makes each text wide in a buffer
// of its own; the wide form hands the driver manager's text on unchanged.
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
class SQLConnectTask : public ConnectionTask<SQLConnectTask<WIDE>> {
public:
    typedef Connection HandleType;
    typedef typename std::conditional<WIDE, SQLWCHAR, SQLCHAR>::type Char;
    static constexpr uint16_t FUNCTION_ID = SQL_API_SQLCONNECT;
    static constexpr int ASYNC_SLOT = AsyncConfig::SLOT_CONNECT;
    static constexpr const char* TASK_NAME = "SQLConnectTask";

    struct TaskParameters {
        Char* m_serverName;
        SQLSMALLINT m_nameLength1;
        Char* m_userName;
        SQLSMALLINT m_nameLength2;
        Char* m_authentication;
        SQLSMALLINT m_nameLength3;
    };

    // Made only for the pool (its slot never allows it): the wide form
    // copies the three texts out of the driver manager's buffers, so the
    // task never reads them later; the plain form keeps the application's.
    SQLConnectTask(Connection* in_connection, const TaskParameters& in_parameters)
        : ConnectionTask<SQLConnectTask>(in_connection), m_parameters(in_parameters)
    {
        if constexpr (WIDE) {
            ConnectText::CopyInputText(m_parameters.m_serverName, m_parameters.m_nameLength1, m_serverNameCopy);
            ConnectText::CopyInputText(m_parameters.m_userName, m_parameters.m_nameLength2, m_userNameCopy);
            ConnectText::CopyInputText(m_parameters.m_authentication, m_parameters.m_nameLength3,
                                       m_authenticationCopy);
        }
    }

    static SQLRETURN DoSynchronously(Connection& io_connection, const TaskParameters& in_p)
    {
        if constexpr (WIDE) {
            // The data source's name stays with the driver; the user's name
            // and password go to the server.
            CInterfaceUtilities::CheckSQLWCHARText(in_p.m_userName, in_p.m_nameLength2);
            CInterfaceUtilities::CheckSQLWCHARText(in_p.m_authentication, in_p.m_nameLength3);
            return io_connection.SQLConnectW(in_p.m_serverName, in_p.m_nameLength1, in_p.m_userName,
                                             in_p.m_nameLength2, in_p.m_authentication, in_p.m_nameLength3);
        } else {
            ConnectText::WideInput server(in_p.m_serverName, in_p.m_nameLength1, TASK_FILE, false);
            ConnectText::WideInput user(in_p.m_userName, in_p.m_nameLength2, TASK_FILE);
            ConnectText::WideInput password(in_p.m_authentication, in_p.m_nameLength3, TASK_FILE);
            return io_connection.SQLConnectW(server.Text(), server.Length(), user.Text(), user.Length(),
                                             password.Text(), password.Length());
        }
    }

    TaskParameters m_parameters;

private:
    static constexpr const char* TASK_FILE = "CInterface/SQLConnectTask";

    Support::AutoArrayPtr<unsigned char> m_serverNameCopy;
    Support::AutoArrayPtr<unsigned char> m_userNameCopy;
    Support::AutoArrayPtr<unsigned char> m_authenticationCopy;
};

}  // namespace ODBC
}  // namespace Talvik
