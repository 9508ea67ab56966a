#include "EntryFrame.h"

#include <cerrno>
#include <vector>

#include "Connection.h"
#include "Descriptor.h"
#include "DiagManager.h"
#include "Environment.h"
#include "ILogger.h"
#include "Statement.h"
#include "TalvikAssert.h"
#include "trace.h"

namespace {

#if !(defined(__x86_64__) && defined(__GNUC__) && defined(__GLIBC__))
int EnabledTraps()
{
    return fegetexcept();
}

int RaisedFlags()
{
    return fetestexcept(FE_ALL_EXCEPT);
}
#endif

// With a trap enabled: the whole environment is saved and every trap masked
// for the call, then given back with the flags raised inside dropped.
bool HoldEnvironment(fenv_t& out_saved)
{
    errno = 0;
    const bool held = 0 == feholdexcept(&out_saved);
    if (!held)
        TALVIK_TRACE(1, "feholdexcept failed: %d", errno);
    return held;
}

void RestoreHeldEnvironment(const fenv_t& in_saved)
{
    errno = 0;
    if (0 != feclearexcept(FE_ALL_EXCEPT))
        TALVIK_TRACE(1, "feclearexcept(FE_ALL_EXCEPT) failed: %d", errno);
    errno = 0;
    if (0 != feupdateenv(&in_saved))
        TALVIK_TRACE(1, "feupdateenv() failed: %d", errno);
}

}  // namespace

#if defined(__x86_64__) && defined(__GNUC__) && defined(__GLIBC__)
void FPExceptionDisabler::Hold() { m_isHeld = HoldEnvironment(m_savedEnvironment); }

void FPExceptionDisabler::Restore() { RestoreHeldEnvironment(m_savedEnvironment); }
#else
FPExceptionDisabler::FPExceptionDisabler() : m_isHeld(false), m_callerFlags(-1)
{
    // With every trap masked (the usual case) nothing inside can trap: only
    // the caller's flags need keeping, which costs far less than saving the
    // whole environment.
    if (0 == EnabledTraps()) {
        m_callerFlags = RaisedFlags();
        return;
    }
    m_isHeld = HoldEnvironment(m_savedEnvironment);
}

FPExceptionDisabler::~FPExceptionDisabler()
{
    if (m_callerFlags >= 0) {
        const int flags = RaisedFlags();
        if (flags != m_callerFlags) {
            feclearexcept(flags & ~m_callerFlags);
            feraiseexcept(m_callerFlags & ~flags);  // masked: sets the flags only
        }
        return;
    }
    if (m_isHeld)
        RestoreHeldEnvironment(m_savedEnvironment);
}
#endif

namespace Talvik {
namespace ODBC {

namespace {

const char* const MODULE_NAME = "CInterface/CInterface";
const char* const NS = "";
const char* const CLS = "CInterface";

enum FunctionEvent { EVENT_ENVIRONMENT = 2, EVENT_CONNECTION = 3, EVENT_STATEMENT = 4, EVENT_END = 5 };

// A failure of the logging itself is traced under in_traceFunction (the
// frame that reports, "DoTask" for the dispatcher), else under this one.
void LogCurrentExceptionSwallowing(const char* in_functionName, const char* in_traceFunction)
{
    try {
        Support::ErrorException::LogCurrentException(GetDriverLog(), MODULE_NAME, NS, CLS,
                                                     in_functionName, __LINE__);
    } catch (...) {
        if (talvik_trace_mode.load(std::memory_order_relaxed))
            talvik_trace(1, in_traceFunction ? in_traceFunction : __func__, __FILE__, __LINE__,
                         "Exception thrown during EXCEPTION_LOG_SWALLOW_EXCEPTIONS.");
    }
}

}  // namespace

void LogCInterfaceError(const char* in_functionName, const char* in_text)
{
    try {
        TALVIK_LOG_ERROR(GetDriverLog(), MODULE_NAME, NS, CLS, in_functionName, "%s", in_text);
    } catch (...) {
        TALVIK_TRACE(1, "Exception thrown during %s", "ERROR_LOG");
    }
}

EventHandlerHelper::~EventHandlerHelper()
{
    if (!m_handler)
        return;
    try {
        m_handler(static_cast<Support::ThreadEventID>(EVENT_END),
                  reinterpret_cast<void*>(static_cast<uintptr_t>(m_functionId)));
    } catch (...) {
        try {
            Support::ErrorException::LogCurrentException(GetDriverLog(), "CInterface/EntryFrame.cpp",
                                                         "Talvik::ODBC", "EventHandlerHelper",
                                                         "~EventHandlerHelper", __LINE__);
        } catch (...) {
            TALVIK_TRACE(1, "Exception thrown during EXCEPTION_LOG_SWALLOW_EXCEPTIONS.");
        }
    }
}

void EventHandlerHelper::Start(int in_event, void* in_data)
{
    m_handler = Driver::GetDriverUnchecked()->GetEventHandler();
    if (m_handler)
        m_handler(static_cast<Support::ThreadEventID>(in_event), in_data);
}

void EventHandlerHelper::StartEnvironmentFunction(DSI::IEnvironment* in_environment)
{
    TALVIK_ASSERT(in_environment);
    Start(EVENT_ENVIRONMENT, in_environment);
}

void EventHandlerHelper::StartConnectionFunction(DSI::IConnection* in_connection)
{
    TALVIK_ASSERT(in_connection);
    Start(EVENT_CONNECTION, in_connection);
}

void EventHandlerHelper::StartStatementFunction(DSI::IStatement* in_statement)
{
    TALVIK_ASSERT(in_statement);
    Start(EVENT_STATEMENT, in_statement);
}

void ProfileLogger::LogEntrance()
{
    // The entrance line drops whatever the log raises by itself.
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, MODULE_NAME, NS, CLS, m_functionName);
}

void ProfileLogger::LogFailure()
{
    try {
        Support::ErrorException::LogCurrentException(m_log, MODULE_NAME, NS, CLS, m_functionName,
                                                     __LINE__);
    } catch (...) {
        TALVIK_TRACE(1, "Exception thrown during ENTRANCE_LOG_SWALLOW_EXCEPTIONS.");
    }
}

void ProfileLogger::LogExit()
{
    try {
        TALVIK_LOG_TRACE(m_log, MODULE_NAME, NS, CLS, m_functionName, "----- exit -----");
    } catch (...) {
        try {
            Support::ErrorException::LogCurrentException(m_log, MODULE_NAME, NS, CLS, m_functionName,
                                                         __LINE__);
        } catch (...) {
            TALVIK_TRACE(1, "Exception thrown during %s", "TRACE_LOG");
        }
    }
}

template <>
Environment* GetHandleObject<Environment>(SQLHANDLE in_handle, const char* in_functionName)
{
    Environment* object = Driver::GetDriverUnchecked()->GetEnvironment(in_handle);
    if (!object)
        LogCInterfaceError(in_functionName, "Invalid environment handle.");
    return object;
}

template <>
Connection* GetHandleObject<Connection>(SQLHANDLE in_handle, const char* in_functionName)
{
    Connection* object =
        Driver::GetDriverUnchecked()->GetConnectionHandleMap().MapConnectionHandle(in_handle);
    if (!object)
        LogCInterfaceError(in_functionName, "Invalid connection handle.");
    return object;
}

template <>
Descriptor* GetHandleObject<Descriptor>(SQLHANDLE in_handle, const char* in_functionName)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetDriverLog(), MODULE_NAME, NS, CLS, in_functionName);
    Descriptor* object = Driver::GetDriverUnchecked()->GetDescriptor(in_handle);
    if (!object)
        LogCInterfaceError(in_functionName, "Invalid descriptor handle.");
    return object;
}

Descriptor* EnterDescriptorObject(SQLHANDLE in_handle, const char* in_functionName, HandleSlotHold& io_hold)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetDriverLog(), MODULE_NAME, NS, CLS, in_functionName);
    Descriptor* object = Driver::GetDriverUnchecked()->EnterDescriptor(in_handle, io_hold);
    if (!object)
        LogCInterfaceError(in_functionName, "Invalid descriptor handle.");
    return object;
}

template <>
DiagManager* FindDiagManager<Environment>(SQLHANDLE in_handle)
{
    Environment* object = Driver::GetDriverUnchecked()->GetEnvironment(in_handle);
    return object ? &object->GetDiagManager() : nullptr;
}

template <>
DiagManager* FindDiagManager<Connection>(SQLHANDLE in_handle)
{
    Connection* object =
        Driver::GetDriverUnchecked()->GetConnectionHandleMap().MapConnectionHandle(in_handle);
    return object ? &object->GetDiagManager() : nullptr;
}

template <>
DiagManager* FindDiagManager<Descriptor>(SQLHANDLE in_handle)
{
    Descriptor* object = Driver::GetDriverUnchecked()->GetDescriptor(in_handle);
    return object ? &object->GetDiagManager() : nullptr;
}

template <>
DiagManager* FindDiagManager<Statement>(SQLHANDLE in_handle)
{
    Statement* object =
        Driver::GetDriverUnchecked()->GetStatementHandleMap().MapStatementHandle(in_handle);
    return object ? &object->GetDiagManager() : nullptr;
}

void LogErrorMessage(DiagManager* in_diagnostics, const Support::ErrorException& in_exception,
                     const char* in_functionName)
{
    try {
        if (Support::ILogger* log = GetDriverLog())
            log->LogError(NS, CLS, in_functionName, in_exception);
    } catch (...) {
    }
    try {
        if (in_diagnostics) {
            in_diagnostics->Clear();
            in_diagnostics->PostError(in_exception);
        }
    } catch (...) {
    }
}

SQLRETURN ReportCurrentException(DiagManager* (*in_find)(SQLHANDLE), SQLHANDLE in_handle,
                                 const char* in_functionName, bool in_tellOutOfMemory,
                                 const char* in_traceFunction)
{
    auto find = [&]() -> DiagManager* {
        try {
            return in_find(in_handle);
        } catch (...) {
            return nullptr;
        }
    };
    try {
        try {
            throw;
        } catch (const Support::ErrorException& exception) {
            LogErrorMessage(find(), exception, in_functionName);
        } catch (const std::bad_alloc&) {
            if (!in_tellOutOfMemory)
                throw;
            LogErrorMessage(find(),
                            Support::ErrorException(Support::DIAG_MEM_ALLOC_ERR, 1,
                                                    Support::talvik_wstring("MemAllocErr")),
                            in_functionName);
        }
    } catch (const Support::ErrorException&) {
        // Reporting itself failed.
        LogCurrentExceptionSwallowing(in_functionName, in_traceFunction);
        LogErrorMessage(find(), Support::ErrorException(Support::DIAG_GENERAL_ERROR, 1, Support::talvik_wstring("GenErr")),
                        in_functionName);
    } catch (...) {
        try {
            const std::vector<Support::talvik_wstring> params{
                Support::ErrorException::GetCurrentExceptionMessage()};
            LogErrorMessage(find(),
                            Support::ErrorException(Support::DIAG_GENERAL_ERROR, 1,
                                                    Support::talvik_wstring("GenErr1"), params),
                            in_functionName);
        } catch (...) {
            LogCurrentExceptionSwallowing(in_functionName, in_traceFunction);
            try {
                LogErrorMessage(find(),
                                Support::ErrorException(Support::DIAG_GENERAL_ERROR, 1,
                                                        Support::talvik_wstring("GenErr")),
                                in_functionName);
            } catch (...) {
            }
        }
    }
    return SQL_ERROR;
}

void StartFunctionEvent(EventHandlerHelper& io_events, Environment& in_object)
{
    io_events.StartEnvironmentFunction(in_object.GetDSIEnvironment());
}

void StartFunctionEvent(EventHandlerHelper& io_events, Connection& in_object)
{
    io_events.StartConnectionFunction(in_object.GetDSIConnection());
}

void StartFunctionEvent(EventHandlerHelper& io_events, Descriptor& in_object)
{
    Connection* conn = in_object.GetParentConnection();
    TALVIK_ASSERT(conn);
    io_events.StartConnectionFunction(conn->GetDSIConnection());
}

void StartFunctionEvent(EventHandlerHelper& io_events, Statement& in_object)
{
    io_events.StartStatementFunction(in_object.GetDSIStatement());
}

bool RefuseStatementCall(Statement& io_statement, bool)
{
    // A disconnect or a free under way destroys the handle once the call's
    // mark is gone: the record is posted under it, and read while the
    // handle stays (a disconnect that then fails keeps it).
    io_statement.GetDiagManager().Clear();
    io_statement.GetDiagManager().PostError(Support::ErrorException(
        Support::DIAG_FUNC_SQNCE_ERR, Support::ODBC_ERROR, Support::talvik_wstring("FuncSeqErr"), -1, -1));
    return false;
}

bool GateOpen(Descriptor& in_descriptor)
{
    Connection* connection = in_descriptor.GetParentConnection();
    return !connection || connection->AdmitsCall();
}

}  // namespace ODBC
}  // namespace Talvik
