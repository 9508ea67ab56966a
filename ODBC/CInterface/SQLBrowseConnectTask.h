// SQLBrowseConnect and SQLBrowseConnectW: a connection string completed over
// several calls by Connection::SQLBrowseConnectW, each returning the keys
// still missing (SQL_NEED_DATA) or the completed string. The plain body makes
// the input wide and converts the result back into the application's buffer.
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
class SQLBrowseConnectTask : public ConnectionTask<SQLBrowseConnectTask<WIDE>> {
public:
    typedef Connection HandleType;
    typedef typename std::conditional<WIDE, SQLWCHAR, SQLCHAR>::type Char;
    static constexpr uint16_t FUNCTION_ID = SQL_API_SQLBROWSECONNECT;
    static constexpr int ASYNC_SLOT = AsyncConfig::SLOT_BROWSE_CONNECT;
    static constexpr const char* TASK_NAME = "SQLBrowseConnectTask";
    static constexpr bool HAS_GET_RESULTS = true;

    struct TaskParameters {
        Char* m_inConnectionString;
        SQLSMALLINT m_stringLength1;
        Char* m_outConnectionString;
        SQLSMALLINT m_bufferLength;
        SQLSMALLINT* m_stringLength2Ptr;
    };

    // Made only for the pool (its slot never allows it): as
    // SQLDriverConnectTask's.
    SQLBrowseConnectTask(Connection* in_connection, const TaskParameters& in_parameters)
        : ConnectionTask<SQLBrowseConnectTask>(in_connection), m_parameters(in_parameters), m_outStringLength(0)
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
            return io_connection.SQLBrowseConnectW(in_p.m_inConnectionString, in_p.m_stringLength1,
                                                   in_p.m_outConnectionString, in_p.m_bufferLength,
                                                   in_p.m_stringLength2Ptr);
        } else {
            return ConnectText::RunPlainConnectString(
                io_connection, in_p.m_inConnectionString, in_p.m_stringLength1, in_p.m_outConnectionString,
                in_p.m_bufferLength, in_p.m_stringLength2Ptr, true,
                [&](SQLWCHAR* in_text, SQLSMALLINT in_length, SQLWCHAR* out_text, SQLSMALLINT in_capacity) {
                    return io_connection.SQLBrowseConnectW(in_text, in_length, out_text, in_capacity,
                                                           in_p.m_stringLength2Ptr);
                });
        }
    }

    // The finished task's code for the polling call (io_parameters); the
    // wide form first hands over its result string (the completed string,
    // or the keys still missing) and length.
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
