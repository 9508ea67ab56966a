// The exports handled by the entry-point module itself: handle allocation and
// release, the diagnostics and the environment attributes.
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "AutoPtr.h"
#include "CInterfaceState.h"
#include "CInterfaceUtilities.h"
#include "Connection.h"
#include "DSIDriverSingleton.h"
#include "Descriptor.h"
#include "DiagManager.h"
#include "Driver.h"
#include "EncodingInfo.h"
#include "EntryFrame.h"
#include "Environment.h"
#include "ErrorException.h"
#include "IDriver.h"
#include "ILogger.h"
#include "IMessageSource.h"
#include "ODBCStringConverter.h"
#include "Platform.h"
#include "Statement.h"
#include "TalvikAbort.h"
#include "talvik_wstring.h"
#include "trace.h"

#define TALVIK_EXPORT extern "C" __attribute__((visibility("default")))

using namespace Talvik::ODBC;
using Talvik::Support::AutoPtr;
using Talvik::Support::ErrorException;
using Talvik::Support::talvik_wstring;
namespace State = Talvik::ODBC::CInterfaceState;

namespace {

const char* const MODULE_NAME = "CInterface/CInterface";
const char* const NS = "";
const char* const CLS = "CInterface";

void LogInfo(const char* in_functionName, const char* in_text)
{
    try {
        TALVIK_LOG_INFO(GetDriverLog(), MODULE_NAME, NS, CLS, in_functionName, "%s", in_text);
    } catch (...) {
        TALVIK_TRACE(1, "Exception thrown during %s", "INFO_LOG");
    }
}

// Holds the allocation lock for environments and connections only.
class AllocationLock {
public:
    explicit AllocationLock(SQLSMALLINT in_handleType)
        : m_locked(SQL_HANDLE_ENV == in_handleType || SQL_HANDLE_DBC == in_handleType)
    {
        if (m_locked)
            State::GetAllocationLock().Enter();
    }
    ~AllocationLock()
    {
        if (m_locked)
            State::GetAllocationLock().Leave();
    }

private:
    bool m_locked;
};

// Posts the exception in flight on a parent's diagnostics after clearing them.
void PostOnParent(DiagManager* in_diagnostics, const ErrorException& in_exception)
{
    if (in_diagnostics) {
        in_diagnostics->Clear();
        in_diagnostics->PostError(in_exception);
    }
}

SQLRETURN DoSQLFreeHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle);

// The environment case of SQLAllocHandle; in_stateAtEntry says whether this
// call made the driver. Returns the code; *io_keptEnvironment says whether an
// environment remains.
SQLRETURN AllocateEnvironment(Driver& in_driver, SQLHANDLE in_inputHandle, SQLHANDLE* out_handle,
                              int32_t in_stateAtEntry, bool& io_keptEnvironment, bool& io_undone)
{
    LogInfo("SQLAllocHandle", "Allocating environment handle.");
    if (in_inputHandle) {
        LogCInterfaceError("SQLAllocHandle", "Invalid non-null handle.");
        return SQL_INVALID_HANDLE;
    }
    SQLHANDLE handle = SQL_NULL_HANDLE;
    const SQLRETURN rc = in_driver.CreateEnvironment(&handle);
    if (!SQL_SUCCEEDED(rc))
        return rc;
    io_keptEnvironment = true;
    *out_handle = handle;
    if (State::DRIVER_NOT_INITIALIZED != in_stateAtEntry)
        return rc;

    bool registered = false;
    try {
        State::SetFakeCleanupDuringStaticDestruction();
        registered = State::RegisterMarkDriverDestroyed();
        if (!registered) {
            TALVIK_TRACE(1, "atexit() failed:");
            TALVIK_LOG_ERROR(in_driver.GetDSILog(), MODULE_NAME, "<GLOBAL NAMESPACE>", "<NAMESPACE SCOPE>",
                             "SQLAllocHandle", "atexit() failed:");
        }
    } catch (...) {
        try {
            ErrorException::LogCurrentException(in_driver.GetDSILog(), MODULE_NAME, "<ANONYMOUS NAMESPACE>",
                                                "<NAMESPACE SCOPE>", "SetFakeCleanupDuringStaticDestruction",
                                                __LINE__);
        } catch (...) {
            TALVIK_TRACE(1, "Exception thrown during %s", "ERROR_LOG");
        }
    }
    if (registered) {
        State::s_driverState = State::DRIVER_ALIVE;
        return rc;
    }
    // Undo: the environment goes and, being the last, takes the driver along.
    io_undone = true;
    io_keptEnvironment = false;
    if (!SQL_SUCCEEDED(DoSQLFreeHandle(SQL_HANDLE_ENV, handle)))
        talvik_abort(__FILE__, __LINE__, "Assertion Failed: %s",
                     "SQL_SUCCEEDED(DoSQLFreeHandle(SQL_HANDLE_ENV, *OutputHandle))");
    *out_handle = SQL_NULL_HANDLE;
    return SQL_ERROR;
}

SQLRETURN AllocateHandle(Driver& in_driver, SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle,
                         SQLHANDLE* out_handle, int32_t in_stateAtEntry, bool& io_keptEnvironment,
                         bool& io_undone)
{
    ProfileLogger profile("SQLAllocHandle");
    EventHandlerHelper events(SQL_API_SQLALLOCHANDLE);
    switch (in_handleType) {
    case SQL_HANDLE_ENV:
        return AllocateEnvironment(in_driver, in_inputHandle, out_handle, in_stateAtEntry,
                                   io_keptEnvironment, io_undone);
    case SQL_HANDLE_DBC: {
        LogInfo("SQLAllocHandle", "Allocating connection handle.");
        Environment* environment = in_driver.GetEnvironment(in_inputHandle);
        if (!environment) {
            LogCInterfaceError("SQLAllocHandle", "Invalid environment handle.");
            return SQL_INVALID_HANDLE;
        }
        StartFunctionEvent(events, *environment);
        return environment->SQLAllocHandle(SQL_HANDLE_DBC, in_inputHandle, out_handle);
    }
    case SQL_HANDLE_STMT:
    case SQL_HANDLE_DESC: {
        if (SQL_HANDLE_STMT == in_handleType)
            LogInfo("SQLAllocHandle", "Allocating statement handle.");
        Connection* connection = in_driver.GetConnectionHandleMap().MapConnectionHandle(in_inputHandle);
        if (!connection) {
            LogCInterfaceError("SQLAllocHandle", "Invalid connection handle.");
            return SQL_INVALID_HANDLE;
        }
        StartFunctionEvent(events, *connection);
        return connection->SQLAllocHandle(in_handleType, in_inputHandle, out_handle);
    }
    default:
        return SQL_ERROR;
    }
}

void ReportAllocationFailure(SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle)
{
    try {
        if (State::DRIVER_ALIVE != State::s_driverState.load())
            return;
        const ErrorException exception = ErrorException::GetCurrentExceptionAsErrorException();
        TALVIK_TRACE(1, "SQLAllocHandle failed");
        if (Talvik::Support::ILogger* log = GetDriverLog())
            log->LogError(NS, CLS, "SQLAllocHandle", exception);
        Driver* driver = Driver::GetDriverUnchecked();
        if (SQL_HANDLE_DBC == in_handleType) {
            Environment* environment = driver->GetEnvironment(in_inputHandle);
            PostOnParent(environment ? &environment->GetDiagManager() : nullptr, exception);
        } else if (SQL_HANDLE_STMT == in_handleType || SQL_HANDLE_DESC == in_handleType) {
            Connection* connection = driver->GetConnectionHandleMap().MapConnectionHandle(in_inputHandle);
            PostOnParent(connection ? &connection->GetDiagManager() : nullptr, exception);
        } else {
            Talvik::Support::Platform::LogToStdErr(
                "[ODBC] Failed to allocate environment handle: " +
                exception.GetMessageKeyOrText().GetAsAnsiString(Talvik::Support::ENC_UTF_8));
        }
    } catch (...) {
        Talvik::Support::Platform::LogToStdErr("[ODBC] Unknown error.");
    }
}

SQLRETURN DoSQLFreeHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle)
{
    // Made first, gone last (CallExit): a statement's free is a counted call.
    CallExit exit;
    AutoPtr<Driver> releasedDriver;
    SQLRETURN rc = SQL_ERROR;
    {
        ProfileLogger profile("SQLFreeHandle");
        EventHandlerHelper events(SQL_API_SQLFREEHANDLE);
        Driver* driver = Driver::GetDriverUnchecked();
        try {
            switch (in_handleType) {
            case SQL_HANDLE_ENV:
                LogInfo("SQLFreeHandle", "Freeing environment handle.");
                rc = driver->FreeEnvironment(in_handle, releasedDriver);
                if (!releasedDriver.IsNull())
                    State::s_driverState = State::DRIVER_NOT_INITIALIZED;
                break;
            case SQL_HANDLE_DBC: {
                LogInfo("SQLFreeHandle", "Freeing connection handle.");
                Connection* connection = GetHandleObject<Connection>(in_handle, "SQLFreeHandle");
                if (!connection) {
                    TALVIK_TRACE(1, "Invalid connection handle.");
                    return SQL_INVALID_HANDLE;
                }
                StartFunctionEvent(events, *connection);
                if (!connection->CloseForFree())
                    return SQL_ERROR;
                rc = connection->GetParentEnvironment()->SQLFreeHandle(SQL_HANDLE_DBC, in_handle);
                // Refused before the destruction: the connection stays.
                if (!SQL_SUCCEEDED(rc))
                    connection->ReopenAfterFailedFree();
                break;
            }
            case SQL_HANDLE_STMT: {
                LogInfo("SQLFreeHandle", "Freeing statement handle.");
                // Counted on the connection, not on the statement (whose
                // calls the free waits for), from the lookup to the end: a
                // disconnect or the connection's free waits for it, or, once
                // it has begun, refuses it.
                HandleEntry<Statement> entry;
                Statement* statement = entry.Find(in_handle, "SQLFreeHandle");
                if (!statement)
                    return SQL_INVALID_HANDLE;
                Connection* connection = statement->GetConnection();
                // A free that finds the gate shut marks nothing.
                if (!connection->AdmitsCall())
                    return RefuseEntered(entry, *statement, in_handle, "SQLFreeHandle", false, []() {});
                connection->BeginCountedCall();
                if (!connection->AdmitsCall())
                    return RefuseEntered(entry, *statement, in_handle, "SQLFreeHandle", false,
                                         [connection, &exit]() { connection->EndCountedCall(exit); });
                entry.End();
                struct EndCounted {
                    Connection* connection;
                    CallExit& exit;
                    ~EndCounted() { connection->EndCountedCall(exit); }
                } counted{connection, exit};
                try {
                    StartFunctionEvent(events, *statement);
                    rc = connection->SQLFreeHandle(SQL_HANDLE_STMT, in_handle);
                } catch (...) {
                    try {
                        ErrorException::LogCurrentException(GetDriverLog(), MODULE_NAME, NS, CLS, "SQLFreeHandle",
                                                            __LINE__);
                    } catch (...) {
                    }
                    return ReportCurrentException<Statement>(in_handle, "SQLFreeHandle");
                }
                break;
            }
            case SQL_HANDLE_DESC: {
                LogInfo("SQLFreeHandle", "Freeing descriptor handle.");
                Descriptor* descriptor = GetHandleObject<Descriptor>(in_handle, "SQLFreeHandle");
                if (!descriptor)
                    return SQL_INVALID_HANDLE;
                Connection* connection = descriptor->GetParentConnection();
                if (!connection)
                    talvik_abort(__FILE__, __LINE__, "Assertion Failed: %s", "conn");
                StartFunctionEvent(events, *connection);
                rc = connection->SQLFreeHandle(SQL_HANDLE_DESC, in_handle);
                break;
            }
            default:
                return SQL_ERROR;
            }
        } catch (...) {
            try {
                ErrorException::LogCurrentException(GetDriverLog(), MODULE_NAME, NS, CLS, "SQLFreeHandle",
                                                    __LINE__);
            } catch (...) {
            }
            switch (in_handleType) {
            case SQL_HANDLE_ENV:
                rc = ReportCurrentException<Environment>(in_handle, "SQLFreeHandle");
                break;
            case SQL_HANDLE_DBC:
                rc = ReportCurrentException<Connection>(in_handle, "SQLFreeHandle");
                break;
            case SQL_HANDLE_STMT:
                rc = ReportCurrentException<Statement>(in_handle, "SQLFreeHandle");
                break;
            case SQL_HANDLE_DESC:
                rc = ReportCurrentException<Descriptor>(in_handle, "SQLFreeHandle");
                break;
            default:
                rc = SQL_ERROR;
            }
        }
    }
    // The driver goes after the exit line was written with its still valid log.
    releasedDriver = AutoPtr<Driver>();
    return rc;
}

SQLRETURN SQLFreeHandle_IMPL(SQLSMALLINT in_handleType, SQLHANDLE in_handle)
{
    if (State::DRIVER_ALIVE != State::s_driverState.load() &&
        State::s_fakeCleanupDuringStaticDestruction.load())
        return SQL_SUCCESS;
    if (!TALVIK_CHECK_DRIVER_STATE("SQLFreeHandle_IMPL"))
        return SQL_ERROR;
    FPExceptionDisabler fpGuard;
    AllocationLock lock(in_handleType);
    return DoSQLFreeHandle(in_handleType, in_handle);
}

}  // namespace

TALVIK_EXPORT SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT HandleType, SQLHANDLE InputHandle,
                                               SQLHANDLE* OutputHandle)
{
    const int32_t state = State::s_driverState.load();
    if (State::DRIVER_ALIVE != state &&
        (SQL_HANDLE_ENV != HandleType || State::DRIVER_DESTROYED == state ||
         State::s_staticDestructorsHaveRun.load())) {
        TALVIK_CHECK_DRIVER_STATE("SQLAllocHandle");
        return SQL_ERROR;
    }
    FPExceptionDisabler fpGuard;
    if (!OutputHandle) {
        // Nothing is made without a place to put it.
        if (SQL_HANDLE_DBC == HandleType || SQL_HANDLE_STMT == HandleType || SQL_HANDLE_DESC == HandleType) {
            try {
                Driver* driver = Driver::GetDriverUnchecked();
                DiagManager* parent = CInterfaceUtilities::GetDiagManager(
                    *driver, SQL_HANDLE_DBC == HandleType ? SQL_HANDLE_ENV : SQL_HANDLE_DBC, InputHandle);
                if (!parent) {
                    LogCInterfaceError("SQLAllocHandle", SQL_HANDLE_DBC == HandleType
                                                             ? "Invalid environment handle."
                                                             : "Invalid connection handle.");
                    return SQL_INVALID_HANDLE;
                }
                LogErrorMessage(parent,
                                ErrorException(Talvik::Support::DIAG_INVALID_NULL_PTR, 1,
                                               talvik_wstring("NullOutputHandlePtr")),
                                "SQLAllocHandle");
            } catch (...) {
            }
        }
        return SQL_ERROR;
    }
    *OutputHandle = SQL_NULL_HANDLE;

    AllocationLock lock(HandleType);
    const int32_t stateAtEntry = State::s_driverState.load();
    bool keptEnvironment = false;
    bool undone = false;
    SQLRETURN rc = SQL_ERROR;
    try {
        Driver* driver =
            State::DRIVER_NOT_INITIALIZED == stateAtEntry ? Driver::GetDriver() : Driver::GetDriverUnchecked();
        if (!driver->GetDSILog()) {
            Talvik::Support::Platform::LogToStdErr(
                "[ODBC] Failed to initialize IDriver log, check that a non-null log is being returned "
                "for your IDriver instance.");
        } else {
            rc = AllocateHandle(*driver, HandleType, InputHandle, OutputHandle, stateAtEntry,
                                keptEnvironment, undone);
            if (SQL_ERROR == rc)
                *OutputHandle = SQL_NULL_HANDLE;
        }
    } catch (...) {
        ReportAllocationFailure(HandleType, InputHandle);
        *OutputHandle = SQL_NULL_HANDLE;
        rc = SQL_ERROR;
    }
    // A driver made for this call that kept no environment goes again.
    if (State::DRIVER_NOT_INITIALIZED == stateAtEntry && !keptEnvironment && !undone) {
        try {
            if (Driver::HasDriver() && 0 == Driver::GetDriverUnchecked()->GetEnvironmentCount())
                Driver::TakeDriver();
        } catch (...) {
        }
    }
    return rc;
}

TALVIK_EXPORT SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT HandleType, SQLHANDLE Handle)
{
    return SQLFreeHandle_IMPL(HandleType, Handle);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV EnvironmentHandle, SQLINTEGER Attribute,
                                              SQLPOINTER Value, SQLINTEGER BufferLength,
                                              SQLINTEGER* StringLength)
{
    TALVIK_INLINE_EXPORT(Environment, "SQLGetEnvAttr", SQL_API_SQLGETENVATTR, EnvironmentHandle, false,
                         [&](Environment& in_environment) {
                             return in_environment.SQLGetEnvAttr(Attribute, Value, BufferLength,
                                                                 StringLength);
                         });
}

TALVIK_EXPORT SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV EnvironmentHandle, SQLINTEGER Attribute,
                                              SQLPOINTER Value, SQLINTEGER StringLength)
{
    TALVIK_INLINE_EXPORT(Environment, "SQLSetEnvAttr", SQL_API_SQLSETENVATTR, EnvironmentHandle, false,
                         [&](Environment& in_environment) {
                             return in_environment.SQLSetEnvAttr(Attribute, Value, StringLength);
                         });
}

namespace {

// Writes "StrRightTruncWarn" to the driver log; the diagnostic exports never
// post a record for their own cut.
void LogTruncationWarning(const char* in_functionName)
{
    Talvik::Support::ILogger* log = GetDriverLog();
    if (!log)
        return;
    talvik_wstring message;
    Talvik::DSI::DSIDriverSingleton::GetDSIDriver()->GetMessageSource()->LoadMessage(
        log->GetLocale(), talvik_wstring("StrRightTruncWarn"), 1, message);
    TALVIK_LOG_WARNING(log, MODULE_NAME, NS, CLS, in_functionName, "%s",
                       message.GetAsAnsiString(Talvik::Support::ENC_UTF_8).c_str());
}

// A failure inside a diagnostic export is logged, never posted.
SQLRETURN LogDiagnosticsFailure(const char* in_functionName, bool in_tellOutOfMemory)
{
    try {
        try {
            throw;
        } catch (const std::bad_alloc&) {
            if (!in_tellOutOfMemory)
                throw;
            if (Talvik::Support::ILogger* log = GetDriverLog())
                log->LogError(NS, CLS, in_functionName,
                              ErrorException(Talvik::Support::DIAG_MEM_ALLOC_ERR, 1, talvik_wstring("MemAllocErr")));
        }
    } catch (...) {
        try {
            ErrorException::LogCurrentException(GetDriverLog(), MODULE_NAME, NS, CLS, in_functionName, __LINE__);
        } catch (...) {
            TALVIK_TRACE(1, "Exception thrown during EXCEPTION_LOG_SWALLOW_EXCEPTIONS.");
        }
    }
    return SQL_ERROR;
}

bool FindsDiagnostics(SQLSMALLINT in_handleType, SQLHANDLE in_handle, const char* in_functionName)
{
    if (CInterfaceUtilities::GetDiagManager(*Driver::GetDriverUnchecked(), in_handleType, in_handle))
        return true;
    LogCInterfaceError(in_functionName, "Invalid handle.");
    return false;
}

// Bytes per code unit of the driver manager's wide text.
size_t DMUnitWidth()
{
    return Talvik::Support::EncodingInfo::GetNumBytesInCodeUnit(talvik_wstring::s_driverManagerEncoding);
}

// The plain text of a wide result into the application's buffer: the larger
// of the two lengths is reported, a cut is logged and gives SQL_SUCCESS_WITH_INFO.
// The text is made in the process's application encoding. The connection's
// cached encoding would only bound the copy, which the buffer length bounds
// already, so it is not looked up: a diagnostics read reaches no object but
// the handle's records (a lookup would also log "Invalid ... handle." for a
// handle the read itself accepts).
// A wide buffer of a size in code units and a terminator, empty and
// terminated. Only its first unit is cleared: the reads write their text and
// its terminator, and the buffer is read up to the first NUL unit.
class WideBuffer {
public:
    WideBuffer() : m_size(0) {}
    explicit WideBuffer(size_t in_units)
        : m_size((in_units + 1) * DMUnitWidth()), m_bytes(new unsigned char[m_size])
    {
        std::memset(m_bytes.get(), 0, DMUnitWidth());
    }
    unsigned char* data() const { return m_bytes.get(); }

private:
    size_t m_size;
    std::unique_ptr<unsigned char[]> m_bytes;
};

template <class LengthT>
SQLRETURN DeliverPlainText(const WideBuffer& in_wide, SQLCHAR* out_buffer,
                           SQLSMALLINT in_bufferLength, LengthT* io_length, SQLRETURN in_rc,
                           const char* in_functionName)
{
    bool truncated = false;
    int32_t converted = 0;
    CInterfaceUtilities::ConvertSQLWCHARBufferToSQLCHARBuffer(
        reinterpret_cast<const SQLWCHAR*>(in_wide.data()), SQL_NTS, out_buffer, in_bufferLength,
        &converted, false, talvik_wstring::s_appCharEncoding, truncated);
    if (io_length && *io_length < converted)
        *io_length = SaturateToSmallInt(converted);
    if (!truncated)
        return in_rc;
    LogTruncationWarning(in_functionName);
    return SQL_SUCCESS_WITH_INFO;
}


bool IsStringDiagField(SQLSMALLINT in_identifier)
{
    return SQL_DIAG_SQLSTATE == in_identifier ||
           (SQL_DIAG_MESSAGE_TEXT <= in_identifier && in_identifier <= SQL_DIAG_SERVER_NAME);
}

// A read of a statement's or a descriptor's diagnostics, holding the
// handle's slot from its lookup to its end (HandleMap::Enter): a free or a
// disconnect destroys the records only once the handle is out of its map and
// the holds on it have ended. Unlike the handle's other calls it goes in
// while the gate is shut, and is no call the disconnect waits for or ends:
// it waits for nothing, and reads the HY010 that a call refused meanwhile
// posted.
class DiagnosticsCallMark {
public:
    DiagnosticsCallMark(SQLSMALLINT in_handleType, SQLHANDLE in_handle)
    {
        Driver* driver = Driver::GetDriverUnchecked();
        if (SQL_HANDLE_STMT == in_handleType)
            driver->GetStatementHandleMap().EnterStatementHandle(in_handle, m_hold);
        else if (SQL_HANDLE_DESC == in_handleType)
            driver->EnterDescriptor(in_handle, m_hold);
    }
    ~DiagnosticsCallMark() { m_hold.Release(); }

private:
    DiagnosticsCallMark(const DiagnosticsCallMark&) = delete;
    DiagnosticsCallMark& operator=(const DiagnosticsCallMark&) = delete;
    HandleSlotHold m_hold;
};

// The short road of a diagnostics read, the frame's first: with no entrance
// and exit lines to write, in_read (under the handle's hold, as the frame
// takes it) answers the read from a record as it stands, or declines. It
// runs without the floating-point guard: it does no floating-point work
// (integer fields, a lock, a sort of record pointers by integer ranks, unit
// copies), so the caller's flags and modes stay as they are without it; and
// nothing in it throws. False when the read is left to the rest of the frame.
template <class Read>
bool ReadsDiagnosticsDirectly(SQLSMALLINT in_handleType, SQLHANDLE in_handle, SQLRETURN& out_rc, Read in_read)
{
    try {
        if (TakesTraceLines(GetDriverLog()))
            return false;
    } catch (...) {
        return false;
    }
    DiagnosticsCallMark mark(in_handleType, in_handle);
    DiagManager* diagnostics =
        CInterfaceUtilities::GetDiagManager(*Driver::GetDriverUnchecked(), in_handleType, in_handle);
    return diagnostics && in_read(*diagnostics, out_rc);
}

// A diagnostics read with no short road: the frame alone answers it.
struct NoShortRoad {};

// The reduced frame of the diagnostics exports: no start event and nothing
// posted, whatever fails. A read that in_short answers (ReadsDiagnosticsDirectly)
// is done there; the others go through the guard, the profile and the catch.
template <class ShortRead, class Body>
SQLRETURN RunDiagnosticsFrame(const char* in_functionName, uint32_t in_functionId, SQLSMALLINT in_handleType,
                              SQLHANDLE in_handle, bool in_tellOutOfMemory, ShortRead in_short, Body in_body)
{
    if (!State::CheckDriverState(in_functionName, __LINE__))
        return SQL_ERROR;
    if constexpr (!std::is_same<ShortRead, NoShortRoad>::value) {
        SQLRETURN direct = SQL_SUCCESS;
        if (ReadsDiagnosticsDirectly(in_handleType, in_handle, direct, in_short))
            return direct;
    }
    FPExceptionDisabler fpGuard;
    ProfileLogger profile(in_functionName);
    EventHandlerHelper events(in_functionId);
    try {
        DiagnosticsCallMark mark(in_handleType, in_handle);
        return in_body();
    } catch (...) {
        return LogDiagnosticsFailure(in_functionName, in_tellOutOfMemory);
    }
}

}  // namespace

TALVIK_EXPORT SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT HandleType, SQLHANDLE Handle,
                                                 SQLSMALLINT RecNumber, SQLSMALLINT DiagIdentifier,
                                                 SQLPOINTER DiagInfo, SQLSMALLINT BufferLength,
                                                 SQLSMALLINT* StringLength)
{
    return RunDiagnosticsFrame("SQLGetDiagFieldW", SQL_API_SQLGETDIAGFIELD, HandleType, Handle, false, NoShortRoad(),
                               [&]() -> SQLRETURN {
        if (!FindsDiagnostics(HandleType, Handle, "SQLGetDiagFieldW"))
            return SQL_INVALID_HANDLE;
        return CInterfaceUtilities::DoGetDiagFieldW(HandleType, Handle, RecNumber, DiagIdentifier,
                                                    DiagInfo, BufferLength, StringLength);
    });
}

TALVIK_EXPORT SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT HandleType, SQLHANDLE Handle,
                                               SQLSMALLINT RecNumber, SQLWCHAR* Sqlstate,
                                               SQLINTEGER* NativeError, SQLWCHAR* MessageText,
                                               SQLSMALLINT BufferLength, SQLSMALLINT* TextLength)
{
    const auto whole = [&](DiagManager& io_diagnostics, SQLRETURN& out_rc) {
        return BufferLength >= 0 && io_diagnostics.ReadWholeRecordW(RecNumber, Sqlstate, NativeError, MessageText,
                                                                    BufferLength, TextLength, out_rc);
    };
    return RunDiagnosticsFrame("SQLGetDiagRecW", SQL_API_SQLGETDIAGREC, HandleType, Handle, false, whole,
                               [&]() -> SQLRETURN {
        if (BufferLength < 0)
            return SQL_ERROR;
        if (!FindsDiagnostics(HandleType, Handle, "SQLGetDiagRecW"))
            return SQL_INVALID_HANDLE;
        return CInterfaceUtilities::DoGetDiagRecW(HandleType, Handle, RecNumber, Sqlstate, NativeError,
                                                  MessageText, BufferLength, TextLength);
    });
}

TALVIK_EXPORT SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT HandleType, SQLHANDLE Handle,
                                                SQLSMALLINT RecNumber, SQLSMALLINT DiagIdentifier,
                                                SQLPOINTER DiagInfo, SQLSMALLINT BufferLength,
                                                SQLSMALLINT* StringLength)
{
    return RunDiagnosticsFrame("SQLGetDiagField", SQL_API_SQLGETDIAGFIELD, HandleType, Handle, true, NoShortRoad(),
                               [&]() -> SQLRETURN {
        if (!IsStringDiagField(DiagIdentifier))
            return CInterfaceUtilities::DoGetDiagFieldW(HandleType, Handle, RecNumber, DiagIdentifier,
                                                        DiagInfo, BufferLength, StringLength);
        if (BufferLength < 0)
            return SQL_ERROR;
        WideBuffer wide;
        SQLSMALLINT wideLength = BufferLength;
        if (DiagInfo) {
            const int64_t bytes = int64_t(BufferLength) * Talvik::Support::EncodingInfo::GetMaxBytesInCodePoint(
                                                              talvik_wstring::s_driverManagerEncoding);
            wideLength = bytes > 32766 ? SQLSMALLINT(32767) : SQLSMALLINT(bytes);
            wide = WideBuffer(size_t(wideLength) / DMUnitWidth() + 1);
        }
        SQLSMALLINT wideResult = -1;
        const SQLRETURN rc = CInterfaceUtilities::DoGetDiagFieldW(
            HandleType, Handle, RecNumber, DiagIdentifier, DiagInfo ? wide.data() : nullptr, wideLength,
            &wideResult);
        if (!SQL_SUCCEEDED(rc) || -1 == wideResult)
            return rc;
        if (StringLength)
            *StringLength = SQLSMALLINT(wideResult / SQLSMALLINT(DMUnitWidth()));
        if (!DiagInfo)
            return rc;
        return DeliverPlainText(wide, static_cast<SQLCHAR*>(DiagInfo), BufferLength, StringLength, rc,
                                "SQLGetDiagField");
    });
}

TALVIK_EXPORT SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT HandleType, SQLHANDLE Handle,
                                              SQLSMALLINT RecNumber, SQLCHAR* Sqlstate,
                                              SQLINTEGER* NativeError, SQLCHAR* MessageText,
                                              SQLSMALLINT BufferLength, SQLSMALLINT* TextLength)
{
    const size_t maxUnits =
        Talvik::Support::EncodingInfo::GetMaxCodeUnitsInCodePoint(talvik_wstring::s_driverManagerEncoding);
    const int64_t units = int64_t(BufferLength) * int64_t(maxUnits);
    const SQLSMALLINT plainWideLength = units > 32766 ? SQLSMALLINT(32767) : SQLSMALLINT(units);
    // A record the plain buffer cuts is left to the rest of the frame, which
    // writes it again and logs the cut.
    const auto whole = [&](DiagManager& io_diagnostics, SQLRETURN& out_rc) {
        bool cut = false;
        return BufferLength >= 0 &&
               io_diagnostics.GetPlainDiagRec(RecNumber, Sqlstate, NativeError, MessageText, BufferLength,
                                              MessageText ? plainWideLength : BufferLength, TextLength, out_rc,
                                              cut) &&
               !cut;
    };
    return RunDiagnosticsFrame("SQLGetDiagRec", SQL_API_SQLGETDIAGREC, HandleType, Handle, true, whole,
                               [&]() -> SQLRETURN {
        if (BufferLength < 0)
            return SQL_ERROR;
        {
            // A record the wide road gives whole is written straight from it
            // (a handle without records takes the wide road, which answers it).
            SQLRETURN rc = SQL_SUCCESS;
            bool cut = false;
            DiagManager* diagnostics =
                CInterfaceUtilities::GetDiagManager(*Driver::GetDriverUnchecked(), HandleType, Handle);
            if (diagnostics &&
                diagnostics->GetPlainDiagRec(RecNumber, Sqlstate, NativeError, MessageText, BufferLength,
                                             MessageText ? plainWideLength : BufferLength, TextLength, rc,
                                             cut)) {
                if (!cut)
                    return rc;
                LogTruncationWarning("SQLGetDiagRec");
                return SQL_SUCCESS_WITH_INFO;
            }
        }
        WideBuffer wideState;
        if (Sqlstate)
            wideState = WideBuffer(6 * maxUnits);
        WideBuffer wideMessage;
        SQLSMALLINT wideLength = BufferLength;
        if (MessageText) {
            const int64_t units = int64_t(BufferLength) * int64_t(maxUnits);
            wideLength = units > 32766 ? SQLSMALLINT(32767) : SQLSMALLINT(units);
            wideMessage = WideBuffer(size_t(wideLength));
        }
        const SQLRETURN rc = CInterfaceUtilities::DoGetDiagRecW(
            HandleType, Handle, RecNumber,
            Sqlstate ? reinterpret_cast<SQLWCHAR*>(wideState.data()) : nullptr, NativeError,
            MessageText ? reinterpret_cast<SQLWCHAR*>(wideMessage.data()) : nullptr, wideLength,
            TextLength);
        if (!SQL_SUCCEEDED(rc))
            return rc;
        if (Sqlstate) {
            talvik_wstring state;
            Talvik::Support::Platform::s_platform->GetODBCStringConverter()->ConvertSQLWCHARCharsToWString(
                wideState.data(), 5, false, state, false);
            if (5 != state.GetLength())
                return SQL_ERROR;
            const std::string plain = state.GetAsAnsiString(talvik_wstring::s_appCharEncoding);
            std::memset(Sqlstate, 0, 6);
            std::memcpy(Sqlstate, plain.data(), plain.size() < 5 ? plain.size() : 5);
        }
        if (!MessageText)
            return rc;
        return DeliverPlainText(wideMessage, MessageText, BufferLength, TextLength, rc, "SQLGetDiagRec");
    });
}
