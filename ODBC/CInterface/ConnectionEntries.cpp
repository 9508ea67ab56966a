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
#include "SQLDisconnectTask.h"
#include "SQLDriverConnectTask.h"
#include "SQLEndTranTask.h"
#include "SQLSetConnectAttrTask.h"
#include "StepUtilities.h"
#include "Platform.h"
#include "TalvikNumberCast.h"
#include "TalvikThrow.h"
#include "talvik_wstring.h"

#define TALVIK_EXPORT extern "C" __attribute__((visibility("default")))

namespace Talvik {
namespace ODBC {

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
