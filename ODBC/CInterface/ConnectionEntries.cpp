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
#include "StepUtilities.h"
#include "Platform.h"
#include "TalvikNumberCast.h"
#include "TalvikThrow.h"
#include "talvik_wstring.h"

#define TALVIK_EXPORT extern "C" __attribute__((visibility("default")))

namespace Talvik {
namespace ODBC {

namespace {

using Support::ErrorException;
using Support::talvik_wstring;

// The most wide code units a plain output buffer maps to. A larger buffer is
// used up to this capacity rather than refused: every plain buffer length an
// application may give (up to 32767) is valid, and under UTF-16 a length
// above 16383 would otherwise fail a connection that works.
const int64_t MAX_WIDE_CAPACITY = 32767;

// The range-tested cast of a plain connect body: a failure names the task's
// DoSynchronously and its file (in_file), as the task's record.
template <typename T, typename S>
T BodyCast(S in_value, const char* in_file, long in_line)
{
    return Support::Impl::talvik_number_cast_Impl<T, S>()(in_value, &Support::Impl::ThrowErrorBehavior<T, S>,
                                                           "DoSynchronously", in_file, in_line);
}

// A plain input text as wide text in the driver manager's encoding: a buffer
// owned for one call, or the null text with the application's length.
class WideInput {
public:
    // in_file: the task's file, for the cast failures. in_sent: the text goes
    // to the server (a connection string, a user name or a password), so
    // text not valid in the application's encoding is 22018, never sent with
    // U+FFFD in its place.
    WideInput(const SQLCHAR* in_text, SQLSMALLINT in_length, const char* in_file, bool in_sent = true)
        : m_text(nullptr), m_length(in_length)
    {
        if (!in_text)
            return;
        if (in_sent)
            CInterfaceUtilities::CheckSQLCHARText(in_text, in_length);
        Support::IODBCStringConverter* converter = Support::Platform::s_platform->GetODBCStringConverter();
        const int32_t units = BodyCast<int32_t>(
            converter->GetSQLCHARToSQLWCHARMaxBufferLength(in_text, in_length, false, true), in_file, __LINE__);
        m_buffer.assign(size_t(units) + 1, 0);
        bool truncated = false;
        const int32_t written = CInterfaceUtilities::ConvertSQLCHARBufferToSQLWCHARBuffer(
            in_text, in_length, reinterpret_cast<SQLWCHAR*>(m_buffer.data()), units, false, truncated);
        // The wide entry takes its length as SQLSMALLINT: a longer text is
        // "NumberCastError" (HY000), before anything is connected.
        m_length = BodyCast<SQLSMALLINT>(written, in_file, __LINE__);
        if (truncated)
            TALVIK_THROW(ErrorException(Support::DIAG_GENERAL_ERROR, 1, talvik_wstring("InputStringToUnicodeConvErr")));
        m_text = reinterpret_cast<SQLWCHAR*>(m_buffer.data());
    }
    SQLWCHAR* Text() { return m_text; }
    SQLSMALLINT Length() const { return m_length; }

private:
    std::vector<uint32_t> m_buffer;  // wide enough for any code unit
    SQLWCHAR* m_text;
    SQLSMALLINT m_length;
};

// The wide buffer behind a plain output buffer of in_bufferLength bytes, of at
// most MAX_WIDE_CAPACITY code units; a null output gives a null buffer.
class WideOutput {
public:
    WideOutput(SQLCHAR* in_buffer, SQLSMALLINT in_bufferLength) : m_capacity(in_bufferLength)
    {
        if (!in_buffer)
            return;
        const int64_t units = Support::Platform::s_platform->GetODBCStringConverter()
                                  ->GetSQLCHARToSQLWCHARMaxBufferLength(in_buffer, in_bufferLength, false, false);
        m_capacity = SQLSMALLINT(units > MAX_WIDE_CAPACITY ? MAX_WIDE_CAPACITY : units);
        m_buffer.assign(size_t(m_capacity) + 1, 0);
    }
    SQLWCHAR* Buffer() { return m_buffer.empty() ? nullptr : reinterpret_cast<SQLWCHAR*>(m_buffer.data()); }
    SQLSMALLINT Capacity() const { return m_capacity; }

private:
    std::vector<uint32_t> m_buffer;
    SQLSMALLINT m_capacity;
};

// The connection's wide result back into the application's plain buffer: the
// larger of the wide and the byte length is reported; a cut posts 01004 and
// turns SQL_SUCCESS into SQL_SUCCESS_WITH_INFO.
SQLRETURN DeliverConnectionString(Connection& io_connection, WideOutput& in_wide, SQLCHAR* out_buffer,
                                  SQLSMALLINT in_bufferLength, SQLSMALLINT* io_length, SQLRETURN in_rc)
{
    if (!out_buffer || 0 == in_bufferLength)
        return in_rc;
    bool truncated = false;
    int32_t converted = 0;
    CInterfaceUtilities::ConvertSQLWCHARBufferToSQLCHARBuffer(in_wide.Buffer(), SQL_NTS, out_buffer,
                                                            in_bufferLength, &converted, false,
                                                            io_connection.GetAppCharEncoding(), truncated);
    if (io_length && *io_length < converted)
        *io_length = SaturateToSmallInt(converted);
    if (!truncated)
        return in_rc;
    io_connection.GetDiagManager().PostWarning(Support::DIAG_STR_RIGHT_TRUNC_WARNING, 1,
                                               talvik_wstring("StrRightTruncWarn"), -1, -1);
    return SQL_SUCCESS == in_rc ? SQL_SUCCESS_WITH_INFO : in_rc;
}

// The plain body of driver-connect and browse-connect around the wide call
// in_call(input, input length, output, output capacity). A negative buffer
// length is HY090 before anything is read (for browse only with an output
// buffer); the result is copied back on success, and for browse on
// SQL_NEED_DATA too.
template <class Call>
SQLRETURN RunPlainConnectString(Connection& io_connection, SQLCHAR* in_text, SQLSMALLINT in_textLength,
                                SQLCHAR* out_buffer, SQLSMALLINT in_bufferLength, SQLSMALLINT* io_length,
                                bool in_isBrowse, Call in_call)
{
    if (in_bufferLength < 0 && (out_buffer || (in_text && !in_isBrowse)))
        TALVIK_THROW(ErrorException(Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, 1, talvik_wstring("InvalidStrOrBuffLen")));
    WideInput input(in_text, in_textLength,
                    in_isBrowse ? "CInterface/SQLBrowseConnectTask" : "CInterface/SQLDriverConnectTask");
    WideOutput output(out_buffer, in_bufferLength);
    const SQLRETURN rc = in_call(input.Text(), input.Length(), output.Buffer(), output.Capacity());
    if (!SQL_SUCCEEDED(rc) && !(in_isBrowse && SQL_NEED_DATA == rc))
        return rc;
    return DeliverConnectionString(io_connection, output, out_buffer, in_bufferLength, io_length, rc);
}

}  // namespace

// The record every connection task class shares. None runs on the pool, so
// none has GetResults, SQLDriverConnectTask and SQLBrowseConnectTask
// included: the hand-back of a finished task's connection string and length
// to a later call (with 01004 when that call's buffer is smaller) can only
// follow a run on the pool. The one call writes its own buffers and reports
// its own truncation.
template <class T, uint16_t ID, int SLOT, const char* const* NAME>
class SyncConnectionTask : public ConnectionTask<T> {
public:
    typedef Connection HandleType;
    static constexpr bool NEVER_ASYNC = true;
    static constexpr uint16_t FUNCTION_ID = ID;
    static constexpr int ASYNC_SLOT = SLOT;
    static constexpr const char* const& TASK_NAME = *NAME;

protected:
    explicit SyncConnectionTask(Connection* in_connection) : ConnectionTask<T>(in_connection) {}
};

namespace {
const char* const CONNECT_NAME = "SQLConnectTask";
const char* const DRIVER_CONNECT_NAME = "SQLDriverConnectTask";
const char* const BROWSE_CONNECT_NAME = "SQLBrowseConnectTask";
const char* const SET_CONNECT_ATTR_NAME = "SQLSetConnectAttrTask";
const char* const END_TRAN_NAME = "SQLEndTranTask";
const char* const DISCONNECT_NAME = "SQLDisconnectTask";
}  // namespace

template <bool WIDE>
class SQLConnectTask
    : public SyncConnectionTask<SQLConnectTask<WIDE>, SQL_API_SQLCONNECT, AsyncConfig::SLOT_CONNECT, &CONNECT_NAME> {
public:
    typedef typename std::conditional<WIDE, SQLWCHAR, SQLCHAR>::type Char;
    struct TaskParameters {
        Char* m_serverName;
        SQLSMALLINT m_nameLength1;
        Char* m_userName;
        SQLSMALLINT m_nameLength2;
        Char* m_authentication;
        SQLSMALLINT m_nameLength3;
    };
    SQLConnectTask(Connection* in_connection, const TaskParameters& in_parameters)
        : SQLConnectTask::SyncConnectionTask(in_connection), m_parameters(in_parameters)
    {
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
            const char* const file = "CInterface/SQLConnectTask";
            WideInput server(in_p.m_serverName, in_p.m_nameLength1, file, false);
            WideInput user(in_p.m_userName, in_p.m_nameLength2, file);
            WideInput password(in_p.m_authentication, in_p.m_nameLength3, file);
            return io_connection.SQLConnectW(server.Text(), server.Length(), user.Text(), user.Length(),
                                             password.Text(), password.Length());
        }
    }
    TaskParameters m_parameters;
};

template <bool WIDE>
class SQLDriverConnectTask
    : public SyncConnectionTask<SQLDriverConnectTask<WIDE>, SQL_API_SQLDRIVERCONNECT,
                                AsyncConfig::SLOT_DRIVER_CONNECT, &DRIVER_CONNECT_NAME> {
public:
    typedef typename std::conditional<WIDE, SQLWCHAR, SQLCHAR>::type Char;
    struct TaskParameters {
        SQLHWND m_windowHandle;
        Char* m_inConnectionString;
        SQLSMALLINT m_stringLength1;
        Char* m_outConnectionString;
        SQLSMALLINT m_bufferLength;
        SQLSMALLINT* m_stringLength2Ptr;
        SQLUSMALLINT m_driverCompletion;
    };
    SQLDriverConnectTask(Connection* in_connection, const TaskParameters& in_parameters)
        : SQLDriverConnectTask::SyncConnectionTask(in_connection), m_parameters(in_parameters)
    {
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
            return RunPlainConnectString(
                io_connection, in_p.m_inConnectionString, in_p.m_stringLength1, in_p.m_outConnectionString,
                in_p.m_bufferLength, in_p.m_stringLength2Ptr, false,
                [&](SQLWCHAR* in_text, SQLSMALLINT in_length, SQLWCHAR* out_text, SQLSMALLINT in_capacity) {
                    return io_connection.SQLDriverConnectW(in_p.m_windowHandle, in_text, in_length, out_text,
                                                           in_capacity, in_p.m_stringLength2Ptr,
                                                           in_p.m_driverCompletion);
                });
        }
    }
    TaskParameters m_parameters;
};

template <bool WIDE>
class SQLBrowseConnectTask
    : public SyncConnectionTask<SQLBrowseConnectTask<WIDE>, SQL_API_SQLBROWSECONNECT,
                                AsyncConfig::SLOT_BROWSE_CONNECT, &BROWSE_CONNECT_NAME> {
public:
    typedef typename std::conditional<WIDE, SQLWCHAR, SQLCHAR>::type Char;
    struct TaskParameters {
        Char* m_inConnectionString;
        SQLSMALLINT m_stringLength1;
        Char* m_outConnectionString;
        SQLSMALLINT m_bufferLength;
        SQLSMALLINT* m_stringLength2Ptr;
    };
    SQLBrowseConnectTask(Connection* in_connection, const TaskParameters& in_parameters)
        : SQLBrowseConnectTask::SyncConnectionTask(in_connection), m_parameters(in_parameters)
    {
    }
    static SQLRETURN DoSynchronously(Connection& io_connection, const TaskParameters& in_p)
    {
        if constexpr (WIDE) {
            CInterfaceUtilities::CheckSQLWCHARText(in_p.m_inConnectionString, in_p.m_stringLength1);
            return io_connection.SQLBrowseConnectW(in_p.m_inConnectionString, in_p.m_stringLength1,
                                                   in_p.m_outConnectionString, in_p.m_bufferLength,
                                                   in_p.m_stringLength2Ptr);
        } else {
            return RunPlainConnectString(
                io_connection, in_p.m_inConnectionString, in_p.m_stringLength1, in_p.m_outConnectionString,
                in_p.m_bufferLength, in_p.m_stringLength2Ptr, true,
                [&](SQLWCHAR* in_text, SQLSMALLINT in_length, SQLWCHAR* out_text, SQLSMALLINT in_capacity) {
                    return io_connection.SQLBrowseConnectW(in_text, in_length, out_text, in_capacity,
                                                           in_p.m_stringLength2Ptr);
                });
        }
    }
    TaskParameters m_parameters;
};

template <bool WIDE>
class SQLSetConnectAttrTask
    : public SyncConnectionTask<SQLSetConnectAttrTask<WIDE>, SQL_API_SQLSETCONNECTATTR,
                                AsyncConfig::SLOT_SET_CONNECT_ATTR, &SET_CONNECT_ATTR_NAME> {
public:
    struct TaskParameters {
        SQLINTEGER m_attribute;
        SQLPOINTER m_value;
        SQLINTEGER m_stringLength;
    };
    SQLSetConnectAttrTask(Connection* in_connection, const TaskParameters& in_parameters)
        : SQLSetConnectAttrTask::SyncConnectionTask(in_connection), m_parameters(in_parameters)
    {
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

};

class SQLEndTranTask : public SyncConnectionTask<SQLEndTranTask, SQL_API_SQLENDTRAN, AsyncConfig::SLOT_END_TRAN,
                                                 &END_TRAN_NAME> {
public:
    struct TaskParameters {
        SQLSMALLINT m_completionType;
    };
    SQLEndTranTask(Connection* in_connection, const TaskParameters& in_parameters)
        : SyncConnectionTask(in_connection), m_parameters(in_parameters)
    {
    }
    static SQLRETURN DoSynchronously(Connection& io_connection, const TaskParameters& in_p)
    {
        return io_connection.SQLEndTran(SQL_HANDLE_DBC, in_p.m_completionType);
    }
    TaskParameters m_parameters;
};

class SQLDisconnectTask : public SyncConnectionTask<SQLDisconnectTask, SQL_API_SQLDISCONNECT,
                                                    AsyncConfig::SLOT_DISCONNECT, &DISCONNECT_NAME> {
public:
    struct TaskParameters {
    };
    SQLDisconnectTask(Connection* in_connection, const TaskParameters& in_parameters)
        : SyncConnectionTask(in_connection), m_parameters(in_parameters)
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
