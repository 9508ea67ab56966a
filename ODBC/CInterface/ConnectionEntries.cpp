// The connection exports: connect, driver-connect and browse-connect in both
// forms, setting a connection attribute, ending a transaction and
// disconnecting. Each dispatches a task class of its own; none ever runs on
// the pool. The plain forms convert their texts to the driver manager's wide
// encoding around the connection's wide operations.
#include <sql.h>
#include <sqlext.h>

#include <vector>

#include "AttributeType.h"
#include "CInterfaceState.h"
#include "CInterfaceUtilities.h"
#include "Connection.h"
#include "ConnectionAttributes.h"
#include "ConnectionAttributesInfo.h"
#include "DoTask.h"
#include "Driver.h"
#include "EncodingInfo.h"
#include "EntryFrame.h"
#include "Environment.h"
#include "ErrorException.h"
#include "NumberConverter.h"
#include "ODBCStringConverter.h"
#include "ODBCTask.h"
#include "PlainStringResult.h"
#include "SQLBrowseConnectTask.h"
#include "SQLConnectTask.h"
#include "SQLDriverConnectTask.h"
#include "StepUtilities.h"
#include "Platform.h"
#include "TalvikNumberCast.h"
#include "TalvikThrow.h"
#include "talvik_wstring.h"

#define TALVIK_EXPORT extern "C" __attribute__((visibility("default")))

namespace Talvik {
namespace ODBC {

template <bool WIDE>
class SQLSetConnectAttrTask : public ConnectionTask<SQLSetConnectAttrTask<WIDE>> {
public:
    typedef Connection HandleType;
    static constexpr uint16_t FUNCTION_ID = SQL_API_SQLSETCONNECTATTR;
    static constexpr int ASYNC_SLOT = AsyncConfig::SLOT_SET_CONNECT_ATTR;
    static constexpr const char* TASK_NAME = "SQLSetConnectAttrTask";
    // Never on the pool, whatever the configuration says: an attribute
    // changes how the connection's next calls run.
    static constexpr bool NEVER_ASYNC = true;

    struct TaskParameters {
        SQLINTEGER m_attribute;
        SQLPOINTER m_value;
        SQLINTEGER m_stringLength;
    };
    // Made only for the pool, which it never reaches: the wide form copies a
    // string value out of the driver manager's buffer (an unknown attribute
    // is refused here, as by the plain body); the plain form keeps the
    // application's pointer.
    SQLSetConnectAttrTask(Connection* in_connection, const TaskParameters& in_parameters)
        : ConnectionTask<SQLSetConnectAttrTask>(in_connection), m_parameters(in_parameters)
    {
        if constexpr (WIDE) {
            if (!CInterfaceUtilities::IsStringConnectAttribute(*in_connection, in_parameters.m_attribute) ||
                !in_parameters.m_value)
                return;
            // A string attribute's length counts bytes; the copy counts code
            // units, and the task's length is its bytes again.
            const int32_t width = int32_t(
                Support::EncodingInfo::GetNumBytesInCodeUnit(Support::talvik_wstring::s_driverManagerEncoding));
            const int32_t units = in_parameters.m_stringLength < 0 ? in_parameters.m_stringLength
                                                                     : in_parameters.m_stringLength / width;
            const int32_t copied = CInterfaceUtilities::CopySQLWCHARBufferFromDriverManager(
                static_cast<const SQLWCHAR*>(in_parameters.m_value), units, m_stringValueCopy);
            static uint32_t s_empty = 0;
            m_parameters.m_value = m_stringValueCopy.Get() ? static_cast<SQLPOINTER>(m_stringValueCopy.Get())
                                                           : static_cast<SQLPOINTER>(&s_empty);
            m_parameters.m_stringLength = copied * width;
        }
    }
    static SQLRETURN DoSynchronously(Connection& io_connection, const TaskParameters& in_p)
    {
        if constexpr (!WIDE) {
            if (CInterfaceUtilities::IsStringConnectAttribute(io_connection, in_p.m_attribute) && in_p.m_value) {
                std::vector<uint32_t> buffer;
                const int32_t written = WidenPlainText(static_cast<const SQLCHAR*>(in_p.m_value),
                                                       in_p.m_stringLength, false, buffer);
                return io_connection.SQLSetConnectAttr(in_p.m_attribute, buffer.data(), written);
            }
        }
        return io_connection.SQLSetConnectAttr(in_p.m_attribute, in_p.m_value, in_p.m_stringLength);
    }
    TaskParameters m_parameters;

private:
    Support::AutoArrayPtr<unsigned char> m_stringValueCopy;
};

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

// The frame of a dispatched connection export: the state check with the
// export's name, the floating-point hold, then the dispatcher.
template <class T>
SQLRETURN DispatchConnectionExport(const char* in_exportName, const char* in_taskName, SQLHDBC in_handle,
                                   typename T::TaskParameters& io_parameters)
{
    if (!TALVIK_CHECK_DRIVER_STATE(in_exportName))
        return SQL_ERROR;
    FPExceptionDisabler fpGuard;
    return DoTask<T>(in_taskName, in_handle, io_parameters);
}

}  // namespace ODBC
}  // namespace Talvik

using namespace Talvik::ODBC;

TALVIK_EXPORT SQLRETURN SQL_API SQLConnect(SQLHDBC ConnectionHandle, SQLCHAR* ServerName, SQLSMALLINT NameLength1,
                                           SQLCHAR* UserName, SQLSMALLINT NameLength2, SQLCHAR* Authentication,
                                           SQLSMALLINT NameLength3)
{
    SQLConnectTask<false>::TaskParameters p{ServerName, NameLength1, UserName, NameLength2, Authentication,
                                            NameLength3};
    return DispatchConnectionExport<SQLConnectTask<false>>("SQLConnect", "SQLConnect", ConnectionHandle, p);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLConnectW(SQLHDBC ConnectionHandle, SQLWCHAR* ServerName, SQLSMALLINT NameLength1,
                                            SQLWCHAR* UserName, SQLSMALLINT NameLength2, SQLWCHAR* Authentication,
                                            SQLSMALLINT NameLength3)
{
    SQLConnectTask<true>::TaskParameters p{ServerName, NameLength1, UserName, NameLength2, Authentication,
                                           NameLength3};
    return DispatchConnectionExport<SQLConnectTask<true>>("SQLConnectW", "SQLConnectW", ConnectionHandle, p);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLDriverConnect(SQLHDBC ConnectionHandle, SQLHWND WindowHandle,
                                                 SQLCHAR* InConnectionString, SQLSMALLINT StringLength1,
                                                 SQLCHAR* OutConnectionString, SQLSMALLINT BufferLength,
                                                 SQLSMALLINT* StringLength2Ptr, SQLUSMALLINT DriverCompletion)
{
    SQLDriverConnectTask<false>::TaskParameters p{WindowHandle,        InConnectionString, StringLength1,
                                                  OutConnectionString, BufferLength,       StringLength2Ptr,
                                                  DriverCompletion};
    return DispatchConnectionExport<SQLDriverConnectTask<false>>("SQLDriverConnect", "SQLDriverConnect",
                                                                 ConnectionHandle, p);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC ConnectionHandle, SQLHWND WindowHandle,
                                                  SQLWCHAR* InConnectionString, SQLSMALLINT StringLength1,
                                                  SQLWCHAR* OutConnectionString, SQLSMALLINT BufferLength,
                                                  SQLSMALLINT* StringLength2Ptr, SQLUSMALLINT DriverCompletion)
{
    SQLDriverConnectTask<true>::TaskParameters p{WindowHandle,        InConnectionString, StringLength1,
                                                 OutConnectionString, BufferLength,       StringLength2Ptr,
                                                 DriverCompletion};
    return DispatchConnectionExport<SQLDriverConnectTask<true>>("SQLDriverConnectW", "SQLDriverConnectW",
                                                                ConnectionHandle, p);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLBrowseConnect(SQLHDBC ConnectionHandle, SQLCHAR* InConnectionString,
                                                 SQLSMALLINT StringLength1, SQLCHAR* OutConnectionString,
                                                 SQLSMALLINT BufferLength, SQLSMALLINT* StringLength2Ptr)
{
    SQLBrowseConnectTask<false>::TaskParameters p{InConnectionString, StringLength1, OutConnectionString,
                                                  BufferLength, StringLength2Ptr};
    return DispatchConnectionExport<SQLBrowseConnectTask<false>>("SQLBrowseConnect", "SQLBrowseConnect",
                                                                 ConnectionHandle, p);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLBrowseConnectW(SQLHDBC ConnectionHandle, SQLWCHAR* InConnectionString,
                                                  SQLSMALLINT StringLength1, SQLWCHAR* OutConnectionString,
                                                  SQLSMALLINT BufferLength, SQLSMALLINT* StringLength2Ptr)
{
    SQLBrowseConnectTask<true>::TaskParameters p{InConnectionString, StringLength1, OutConnectionString,
                                                 BufferLength, StringLength2Ptr};
    return DispatchConnectionExport<SQLBrowseConnectTask<true>>("SQLBrowseConnectW", "SQLBrowseConnectW",
                                                                ConnectionHandle, p);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                                  SQLINTEGER StringLength)
{
    SQLSetConnectAttrTask<false>::TaskParameters p{Attribute, Value, StringLength};
    return DispatchConnectionExport<SQLSetConnectAttrTask<false>>("SQLSetConnectAttr", "SQLSetConnectAttr",
                                                                  ConnectionHandle, p);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                                   SQLINTEGER StringLength)
{
    SQLSetConnectAttrTask<true>::TaskParameters p{Attribute, Value, StringLength};
    return DispatchConnectionExport<SQLSetConnectAttrTask<true>>("SQLSetConnectAttrW", "SQLSetConnectAttr",
                                                                 ConnectionHandle, p);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLEndTran(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT CompletionType)
{
    if (!TALVIK_CHECK_DRIVER_STATE("SQLEndTran"))
        return SQL_ERROR;
    FPExceptionDisabler fpGuard;
    ProfileLogger profile("SQLEndTran");
    if (SQL_HANDLE_DBC == HandleType) {
        SQLEndTranTask::TaskParameters p{CompletionType};
        const SQLRETURN rc = DoTask<SQLEndTranTask>("SQLEndTran", Handle, p);
        // The driver's end is over and its locks are given back; a driver
        // manager applies the cursor behaviours to its statements after this.
        Talvik::Support::StepUtilities::SendStepMessage("end_return");
        return rc;
    }
    EventHandlerHelper events(SQL_API_SQLENDTRAN);
    try {
        if (SQL_HANDLE_ENV != HandleType) {
            LogCInterfaceError("SQLEndTran", "Invalid handle.");
            return SQL_INVALID_HANDLE;
        }
        Environment* environment = GetHandleObject<Environment>(Handle, "SQLEndTran");
        if (!environment)
            return SQL_INVALID_HANDLE;
        StartFunctionEvent(events, *environment);
        return environment->SQLEndTran(CompletionType);
    } catch (...) {
        return ReportCurrentException<Environment>(Handle, "SQLEndTran", true);
    }
}

TALVIK_EXPORT SQLRETURN SQL_API SQLDisconnect(SQLHDBC ConnectionHandle)
{
    namespace State = Talvik::ODBC::CInterfaceState;
    // While the process unloads the driver, a relaxed driver lets the
    // disconnect pass silently.
    if (State::DRIVER_ALIVE != State::s_driverState.load() && State::s_fakeCleanupDuringStaticDestruction.load())
        return SQL_SUCCESS;
    SQLDisconnectTask::TaskParameters p{};
    return DispatchConnectionExport<SQLDisconnectTask>("SQLDisconnect", "SQLDisconnect", ConnectionHandle, p);
}
