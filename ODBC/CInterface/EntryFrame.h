// The frame every export runs in: the floating-point guard, the per-call
// profile lines, the handle lookup, the driver event scope and the capture of
// every exception into a diagnostic record and an ODBC return code.
#pragma once

#include <sql.h>

#include <cfenv>
#include <cstdint>
#include <new>
#include <type_traits>

#include "CInterfaceState.h"
#include "CallGate.h"
#include "DiagState.h"
#include "Driver.h"
#include "EntranceTrace.h"
#include "ErrorException.h"
#include "StepUtilities.h"
#include "Thread.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace DSI {
class IConnection;
class IEnvironment;
class IStatement;
}  // namespace DSI
}  // namespace Talvik

// Holds the calling thread's floating-point exceptions for one call and gives
// the caller its environment back unchanged: nothing raised inside traps or
// shows in the caller's flags.
#if defined(__x86_64__) && defined(__GNUC__) && defined(__GLIBC__)
// Inline: every export makes one. With every trap masked in both units (the
// usual case) nothing inside can trap: only the caller's flags need keeping.
// The driver computes in SSE, whose register is read at the start and
// written back whole at the end (cheaper than reading it again). The x87
// unit is only asked for its trap masks: its flags change only by x87
// arithmetic, which the driver does in one place alone (the extended-
// precision reader, Tools/atod.cpp), and that place gives the x87 flags back
// itself. Reading the x87 status word at both ends cost more than the rest
// of the guard together. The C error number is cleared only on the road
// that reads a failure of feholdexcept from it: a call leaves the
// application's errno alone otherwise.
class FPExceptionDisabler {
public:
    FPExceptionDisabler() : m_isHeld(false), m_keepsSseOnly(false), m_callerMxcsr(0)
    {
        uint32_t mxcsr;
        unsigned short x87Control;
        __asm__ volatile("stmxcsr %0\n\tfnstcw %1" : "=m"(mxcsr), "=m"(x87Control));
        // The exception masks follow the six flags in the SSE register.
        const int traps = (~x87Control | ~(mxcsr >> 7)) & FE_ALL_EXCEPT;
        if (0 == traps) {
            m_callerMxcsr = mxcsr;
            m_keepsSseOnly = true;
            return;
        }
        Hold();
    }
    ~FPExceptionDisabler()
    {
        if (m_keepsSseOnly) {
            __asm__ volatile("ldmxcsr %0" : : "m"(m_callerMxcsr));
            return;
        }
        if (m_isHeld)
            Restore();
    }

private:
    FPExceptionDisabler(const FPExceptionDisabler&) = delete;
    FPExceptionDisabler& operator=(const FPExceptionDisabler&) = delete;
    // With a trap enabled: the whole environment saved and every trap masked.
    void Hold();
    void Restore();

    fenv_t m_savedEnvironment;
    bool m_isHeld;
    // No trap was enabled: the caller's SSE register is written back.
    bool m_keepsSseOnly;
    uint32_t m_callerMxcsr;
};
#else
class FPExceptionDisabler {
public:
    FPExceptionDisabler();
    ~FPExceptionDisabler();

private:
    FPExceptionDisabler(const FPExceptionDisabler&) = delete;
    FPExceptionDisabler& operator=(const FPExceptionDisabler&) = delete;

    fenv_t m_savedEnvironment;
    bool m_isHeld;
    // The caller's flags when no trap was enabled, else -1.
    int m_callerFlags;
};
#endif

namespace Talvik {
namespace ODBC {

class DiagManager;
class Environment;
class Connection;
class Descriptor;
class Statement;

// Reports the start and end of an ODBC function to the data-store driver's
// event handler, when it supplies one. At most one start per instance.
class EventHandlerHelper {
public:
    explicit EventHandlerHelper(uint32_t in_functionId) : m_functionId(in_functionId), m_handler(nullptr) {}
    ~EventHandlerHelper();

    void StartEnvironmentFunction(DSI::IEnvironment* in_environment);
    void StartConnectionFunction(DSI::IConnection* in_connection);
    void StartStatementFunction(DSI::IStatement* in_statement);

private:
    EventHandlerHelper(const EventHandlerHelper&) = delete;
    EventHandlerHelper& operator=(const EventHandlerHelper&) = delete;
    void Start(int in_event, void* in_data);

    uint32_t m_functionId;
    Support::ThreadEventHandler m_handler;
};

// The driver's log, or null while there is no driver. Inline: every export
// asks once, for its profile lines.
inline Support::ILogger* GetDriverLog()
{
    return Driver::HasDriver() ? Driver::GetDriverUnchecked()->GetDSILog() : nullptr;
}

// One per export call: the entrance line at construction and the exit line at
// destruction, each only when the driver log is at trace level or the trace
// above level 3. The level is looked at once, at construction. Never throws.
class ProfileLogger {
public:
    // Inline: a call that writes no line costs the level check only.
    explicit ProfileLogger(const char* in_functionName)
        : m_functionName(in_functionName), m_log(nullptr), m_isTraced(false)
    {
        try {
            m_log = GetDriverLog();
            // Entrance and exit lines are both of trace level.
            m_isTraced = TakesTraceLines(m_log);
        } catch (...) {
            LogFailure();
            return;
        }
        if (m_isTraced)
            LogEntrance();
    }
    ~ProfileLogger()
    {
        if (m_isTraced)
            LogExit();
    }

private:
    ProfileLogger(const ProfileLogger&) = delete;
    ProfileLogger& operator=(const ProfileLogger&) = delete;

    // Each swallows every exception of its own.
    void LogEntrance();
    void LogExit();
    void LogFailure();

    const char* m_functionName;
    Support::ILogger* m_log;
    bool m_isTraced;
};

// An error line on the driver log that never throws.
void LogCInterfaceError(const char* in_functionName, const char* in_text);

// The object behind an application's handle, or null after the "Invalid ...
// handle." line. Never creates the driver; the caller has checked it is alive.
template <class T>
T* GetHandleObject(SQLHANDLE in_handle, const char* in_functionName);
template <>
Environment* GetHandleObject<Environment>(SQLHANDLE in_handle, const char* in_functionName);
template <>
Connection* GetHandleObject<Connection>(SQLHANDLE in_handle, const char* in_functionName);
template <>
Descriptor* GetHandleObject<Descriptor>(SQLHANDLE in_handle, const char* in_functionName);
// Inline: every statement export looks its handle up, most in the driver it
// holds already.
inline Statement* FindStatementObject(Driver* in_driver, SQLHANDLE in_handle, const char* in_functionName)
{
    Statement* object = in_driver->GetStatementHandleMap().MapStatementHandle(in_handle);
    if (!object)
        LogCInterfaceError(in_functionName, "Invalid statement handle.");
    return object;
}
template <>
inline Statement* GetHandleObject<Statement>(SQLHANDLE in_handle, const char* in_functionName)
{
    return FindStatementObject(Driver::GetDriverUnchecked(), in_handle, in_functionName);
}

// GetHandleObject<Descriptor> with io_hold held on the handle's slot when
// found.
Descriptor* EnterDescriptorObject(SQLHANDLE in_handle, const char* in_functionName, HandleSlotHold& io_hold);

// The handle's diagnostics looked up again without a log line, or null.
template <class T>
DiagManager* FindDiagManager(SQLHANDLE in_handle);
template <>
DiagManager* FindDiagManager<Environment>(SQLHANDLE in_handle);
template <>
DiagManager* FindDiagManager<Connection>(SQLHANDLE in_handle);
template <>
DiagManager* FindDiagManager<Descriptor>(SQLHANDLE in_handle);
template <>
DiagManager* FindDiagManager<Statement>(SQLHANDLE in_handle);

// Logs the error and, when the handle is still live, clears its records and
// posts the error alone. Swallows every exception of its own.
void LogErrorMessage(DiagManager* in_diagnostics, const Support::ErrorException& in_exception,
                     const char* in_functionName);
template <class T>
void LogErrorMessage(SQLHANDLE in_handle, const Support::ErrorException& in_exception,
                     const char* in_functionName)
{
    DiagManager* diagnostics = nullptr;
    try {
        diagnostics = FindDiagManager<T>(in_handle);
    } catch (...) {
    }
    LogErrorMessage(diagnostics, in_exception, in_functionName);
}
template <class T>
void LogErrorMessage(SQLHANDLE in_handle, Support::DiagState in_state, const char* in_messageKey,
                     const char* in_functionName)
{
    try {
        LogErrorMessage<T>(in_handle,
                           Support::ErrorException(in_state, 1, Support::talvik_wstring(in_messageKey)),
                           in_functionName);
    } catch (...) {
    }
}

// Reports the exception in flight on the handle (call inside a catch block):
// an ErrorException unchanged, std::bad_alloc as "MemAllocErr" when
// in_tellOutOfMemory, anything else as "GenErr1" with its text; "GenErr" when
// reporting fails. Returns SQL_ERROR. in_traceFunction, when given, names
// the trace line of a logging failure.
SQLRETURN ReportCurrentException(DiagManager* (*in_find)(SQLHANDLE), SQLHANDLE in_handle,
                                 const char* in_functionName, bool in_tellOutOfMemory,
                                 const char* in_traceFunction = nullptr);
template <class T>
SQLRETURN ReportCurrentException(SQLHANDLE in_handle, const char* in_functionName,
                                 bool in_tellOutOfMemory = false,
                                 const char* in_traceFunction = nullptr)
{
    return ReportCurrentException(&FindDiagManager<T>, in_handle, in_functionName, in_tellOutOfMemory,
                                  in_traceFunction);
}

// The start event that suits each handle class.
void StartFunctionEvent(EventHandlerHelper& io_events, Environment& in_object);
void StartFunctionEvent(EventHandlerHelper& io_events, Connection& in_object);
void StartFunctionEvent(EventHandlerHelper& io_events, Descriptor& in_object);
void StartFunctionEvent(EventHandlerHelper& io_events, Statement& in_object);

// The handles a connection's disconnect and free destroy: a call of one of
// them enters through its connection's gate.
template <class T>
struct IsGatedHandle
    : std::integral_constant<bool, std::is_same<T, Statement>::value || std::is_same<T, Descriptor>::value> {
};

// The bracket of a call's entry into a statement or descriptor: from the
// lookup, which holds the handle's own slot (HandleMap::Enter), until the
// call is marked on its object and has looked at its connection's gate, or
// has been refused. The object is not destroyed while the slot is held, and
// nothing in the bracket locks or waits. Nothing for the other handle
// classes. Find looks the handle up as GetHandleObject does.
template <class T, bool = IsGatedHandle<T>::value>
class HandleEntry {
public:
    HandleEntry() {}
    void End() {}
    T* Find(SQLHANDLE in_handle, const char* in_functionName) { return GetHandleObject<T>(in_handle, in_functionName); }
};
// Not a scope: nothing between the construction and End waits or throws,
// and every road out of a Find that found the object calls End once (one
// that found nothing holds nothing).
template <class T>
class HandleEntry<T, true> {
public:
    HandleEntry() {}
    void End() { m_hold.ReleaseHeld(); }
    T* Find(SQLHANDLE in_handle, const char* in_functionName) { return FindIn(in_handle, in_functionName); }

private:
    HandleEntry(const HandleEntry&) = delete;
    HandleEntry& operator=(const HandleEntry&) = delete;
    template <class U = T>
    typename std::enable_if<std::is_same<U, Statement>::value, U*>::type FindIn(SQLHANDLE in_handle,
                                                                               const char* in_functionName)
    {
        Statement* object =
            Driver::GetDriverUnchecked()->GetStatementHandleMap().EnterStatementHandle(in_handle, m_hold);
        if (!object)
            LogCInterfaceError(in_functionName, "Invalid statement handle.");
        else
            // Found and its slot held, the call not yet marked on it nor
            // looked at the gate: a harness holds a call here while a
            // disconnect or free of its connection goes on beside it.
            Support::StepUtilities::SendStepMessage("handle_found");
        return object;
    }
    // The descriptors' lookup logs its entrance first, which may throw
    // before anything is held.
    template <class U = T>
    typename std::enable_if<!std::is_same<U, Statement>::value, U*>::type FindIn(SQLHANDLE in_handle,
                                                                                const char* in_functionName)
    {
        return EnterDescriptorObject(in_handle, in_functionName, m_hold);
    }

    HandleSlotHold m_hold;
};

// Whether the application's call on the handle, marked already inside its
// HandleEntry, goes on: a connection about to destroy its handles (its
// disconnect or free) takes no call of its statements or descriptors.
template <class T>
typename std::enable_if<!std::is_same<T, Statement>::value && !std::is_same<T, Descriptor>::value, bool>::type
AdmitsCall(T&, bool)
{
    return true;
}
// The refusal of AdmitsCall for a statement: HY010 posted on it, which its
// mark keeps alive until the call ends.
bool RefuseStatementCall(Statement& io_statement, bool in_dispatched);
// Inline: every call of a statement asks, and the gate is open but for a
// disconnect or free (a template only so that the types are complete where
// a call is made).
template <class T>
typename std::enable_if<std::is_same<T, Statement>::value, bool>::type AdmitsCall(T& io_statement,
                                                                                bool in_dispatched)
{
    return io_statement.GetConnection()->AdmitsCall() || RefuseStatementCall(io_statement, in_dispatched);
}
// The gate's answer alone, for a look inside the entry's bracket.
template <class T>
typename std::enable_if<!IsGatedHandle<T>::value, bool>::type GateOpen(T&)
{
    return true;
}
template <class T>
typename std::enable_if<std::is_same<T, Statement>::value, bool>::type GateOpen(T& in_statement)
{
    return in_statement.GetConnection()->AdmitsCall();
}
bool GateOpen(Descriptor& in_descriptor);
// What a refused call answers: a statement's HY010 (posted under its mark),
// SQL_INVALID_HANDLE for a descriptor, whose handle goes.
template <class T>
typename std::enable_if<std::is_same<T, Statement>::value, SQLRETURN>::type RefuseCall(T& io_statement)
{
    RefuseStatementCall(io_statement, true);
    return SQL_ERROR;
}
template <class T>
typename std::enable_if<!std::is_same<T, Statement>::value, SQLRETURN>::type RefuseCall(T&)
{
    return SQL_INVALID_HANDLE;
}

// A refused statement call's count on its connection (Connection::
// BeginRefusedCall), taken inside its entry before its mark ends and held
// until it has answered; nothing for the other handle classes, whose refused
// calls touch nothing of the handle.
template <class C = Connection>
class RefusedCall {
public:
    RefusedCall() : m_connection(nullptr) {}
    ~RefusedCall()
    {
        if (m_connection)
            m_connection->EndRefusedCall();
    }
    template <class T>
    typename std::enable_if<std::is_same<T, Statement>::value>::type Hold(T& in_statement)
    {
        m_connection = in_statement.GetConnection();
        m_connection->BeginRefusedCall();
    }
    template <class T>
    typename std::enable_if<!std::is_same<T, Statement>::value>::type Hold(T&)
    {
    }

private:
    RefusedCall(const RefusedCall&) = delete;
    RefusedCall& operator=(const RefusedCall&) = delete;
    C* m_connection;
};

// Marks an inline call of a statement (on the statement) or a descriptor (on
// its connection) from its lookup to its end, for SQLDisconnect and another
// thread's SQLFreeHandle; nothing for the other handle classes, which a
// disconnect does not destroy. Made inside the call's HandleEntry; with
// in_mark false nothing is marked. An end at a shut gate leaves its count in
// the frame's io_exit.
template <class T, class = void>
class InlineCallMark {
public:
    InlineCallMark(T&, CallExit&, bool = true) {}
    void Release() {}
};
template <class T>
class InlineCallMark<T, typename std::enable_if<std::is_same<T, Statement>::value>::type> {
public:
    InlineCallMark(T& io_statement, CallExit& io_exit, bool in_mark = true)
        : m_statement(in_mark ? &io_statement : nullptr), m_exit(io_exit)
    {
        if (m_statement)
            m_statement->BeginInlineCall();
    }
    ~InlineCallMark()
    {
        if (m_statement)
            m_statement->EndInlineCall(m_exit);
    }
    // Ends the mark now (a refused call, inside its entry).
    void Release()
    {
        if (m_statement)
            m_statement->EndInlineCall(m_exit);
        m_statement = nullptr;
    }

private:
    InlineCallMark(const InlineCallMark&) = delete;
    InlineCallMark& operator=(const InlineCallMark&) = delete;
    T* m_statement;
    CallExit& m_exit;
};
template <class T>
class InlineCallMark<T, typename std::enable_if<std::is_same<T, Descriptor>::value>::type> {
public:
    InlineCallMark(T& io_descriptor, CallExit& io_exit, bool in_mark = true)
        : m_connection(in_mark ? io_descriptor.GetParentConnection() : nullptr), m_exit(io_exit)
    {
        if (m_connection)
            m_connection->BeginCountedCall();
    }
    ~InlineCallMark()
    {
        if (m_connection)
            m_connection->EndCountedCall(m_exit);
    }
    void Release()
    {
        if (m_connection)
            m_connection->EndCountedCall(m_exit);
        m_connection = nullptr;
    }

private:
    InlineCallMark(const InlineCallMark&) = delete;
    InlineCallMark& operator=(const InlineCallMark&) = delete;
    decltype(std::declval<T&>().GetParentConnection()) m_connection;
    CallExit& m_exit;
};

// A call the gate refused, inside its entry still: counted as refused on its
// connection before in_release ends its marks and the entry ends, then its
// answer (RefuseCall).
template <class T, class Release>
SQLRETURN RefuseEntered(HandleEntry<T>& io_entry, T& io_object, SQLHANDLE in_handle, const char* in_functionName,
                        bool in_tellOutOfMemory, Release in_release)
{
    RefusedCall<> refused;
    refused.Hold(io_object);
    in_release();
    io_entry.End();
    Support::StepUtilities::SendStepMessage("call_refused");
    try {
        return RefuseCall(io_object);
    } catch (...) {
        return ReportCurrentException<T>(in_handle, in_functionName, in_tellOutOfMemory);
    }
}

// The frame of an inline export on a handle of class T, after the state check
// and the floating-point guard: profile lines, lookup (-2 when not found),
// the call's mark and its look at the gate in one entry, in_check(object)
// (which may throw the call's error before the start event), start event,
// in_body(object), exception capture while the call is still marked.
template <class T, class Check, class Body>
SQLRETURN RunInCheckedHandleFrame(const char* in_functionName, uint32_t in_functionId, SQLHANDLE in_handle,
                                  bool in_tellOutOfMemory, Check in_check, Body in_body)
{
    // Made first, gone last (CallExit).
    CallExit exit;
    ProfileLogger profile(in_functionName);
    EventHandlerHelper events(in_functionId);
    try {
        HandleEntry<T> entry;
        T* object = entry.Find(in_handle, in_functionName);
        if (!object)
            return SQL_INVALID_HANDLE;
        // A call that finds the gate shut marks nothing: only a call that
        // looked before the gate shut can show a mark to its shutter.
        if (!GateOpen(*object))
            return RefuseEntered(entry, *object, in_handle, in_functionName, in_tellOutOfMemory, []() {});
        InlineCallMark<T> mark(*object, exit);
        if (!GateOpen(*object))
            return RefuseEntered(entry, *object, in_handle, in_functionName, in_tellOutOfMemory,
                                 [&mark]() { mark.Release(); });
        entry.End();
        try {
            in_check(*object);
            StartFunctionEvent(events, *object);
            return in_body(*object);
        } catch (...) {
            return ReportCurrentException<T>(in_handle, in_functionName, in_tellOutOfMemory);
        }
    } catch (...) {
        return ReportCurrentException<T>(in_handle, in_functionName, in_tellOutOfMemory);
    }
}

template <class T, class Body>
SQLRETURN RunInHandleFrame(const char* in_functionName, uint32_t in_functionId, SQLHANDLE in_handle,
                           bool in_tellOutOfMemory, Body in_body)
{
    return RunInCheckedHandleFrame<T>(in_functionName, in_functionId, in_handle, in_tellOutOfMemory, [](T&) {},
                                      in_body);
}

// The whole frame of an inline export as a call: state check (-1 with the
// stderr line), floating-point guard, then RunInHandleFrame.
template <class T, class Body>
SQLRETURN RunInlineExport(const char* in_functionName, uint32_t in_functionId, SQLHANDLE in_handle,
                          bool in_tellOutOfMemory, Body in_body)
{
    if (!TALVIK_CHECK_DRIVER_STATE(in_functionName))
        return SQL_ERROR;
    FPExceptionDisabler fpGuard;
    return RunInHandleFrame<T>(in_functionName, in_functionId, in_handle, in_tellOutOfMemory, in_body);
}

}  // namespace ODBC
}  // namespace Talvik

// The whole frame of an inline export: state check (-1 with the stderr line),
// floating-point guard, then RunInHandleFrame. The body takes T& and returns
// the SQLRETURN.
#define TALVIK_INLINE_EXPORT(T, fn, id, handle, oom, body)                          \
    do {                                                                            \
        if (!TALVIK_CHECK_DRIVER_STATE(fn))                                         \
            return SQL_ERROR;                                                       \
        FPExceptionDisabler fpGuard_;                                               \
        return ::Talvik::ODBC::RunInHandleFrame<T>((fn), (id), (handle), (oom), body); \
    } while (0)
