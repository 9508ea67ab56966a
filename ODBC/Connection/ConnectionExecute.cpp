// SQLExecute, SQLExecDirectW and the catalog functions through the
// connection: the connection lock for the whole call, the cancelable flag
// (an execution keeps a pending cancel, a catalog function clears it), and
// the call handed to the connection's state.
#include <sql.h>

#include <new>
#include <string>
#include <vector>

#include "Connection.h"
#include "CatalogFunctionInfo.h"
#include "ConnectionState.h"
#include "EntranceTrace.h"
#include "ErrorException.h"
#include "IConnection.h"
#include "ILogger.h"
#include "ODBCStringConverter.h"
#include "Platform.h"
#include "Statement.h"
#include "StepUtilities.h"
#include "WaitBound.h"

namespace Talvik {
namespace ODBC {

namespace {
const char* const FILE_NAME = "Connection/ConnectionExecute";
const char* const NS = "Talvik::ODBC";
const char* const CLS = "Connection";
}  // namespace

// The connection lock throughout; the cancel lock only while the flag
// changes under a running SQLCancelHandle. For SQLExecute and SQLExecDirect a pending cancel stays pending
// for the execution; a catalog function clears it first. While another
// thread's statement holds the connection, the statement waits within its
// call's wait bound (its query timeout, SQLCancel): a failed wait is the
// statement's HYT00 or HY008, and nothing runs.
class ExecutionSection {
public:
    ExecutionSection(Connection& io_connection, Statement& io_statement, const char* in_stepName,
                     bool in_clearPendingCancel = false)
        : m_connection(io_connection), m_locked(false), m_stepName(in_stepName)
    {
        if (!Enter(io_statement))
            return;
        m_locked = true;
        SendStep("GetConnectionLock_");
        try {
            // A pending cancel stays for the execution: without
            // SQLCancelHandle running the flag needs no lock.
            if (in_clearPendingCancel ||
                !ExchangeStateWord(m_connection.m_cancelState, 0, Connection::CANCEL_IN_CANCELABLE)) {
                Support::CriticalSectionLock cancel(m_connection.m_cancelLock);
                if (in_clearPendingCancel)
                    m_connection.ClearPendingCancel();
                SetStateBits(m_connection.m_cancelState, Connection::CANCEL_IN_CANCELABLE, true);
            }
        } catch (...) {
            if (m_placeKept)
                LetPlaceGo();
            SendStep("FreeConnectionLock_");
            m_connection.m_criticalSection.Leave();
            throw;
        }
    }
    ~ExecutionSection()
    {
        if (!m_locked)
            return;
        // Kept and not taken: the call did not take the session after all.
        if (m_placeKept)
            LetPlaceGo();
        if (!ExchangeStateWord(m_connection.m_cancelState, Connection::CANCEL_IN_CANCELABLE, 0)) {
            Support::CriticalSectionLock cancel(m_connection.m_cancelLock);
            SetStateBits(m_connection.m_cancelState, Connection::CANCEL_IN_CANCELABLE, false);
        }
        SendStep("FreeConnectionLock_");
        m_connection.m_criticalSection.Leave();
    }

    // False when the wait failed; its record is on the statement.
    bool IsEntered() const { return m_locked; }

private:
    ExecutionSection(const ExecutionSection&) = delete;
    ExecutionSection& operator=(const ExecutionSection&) = delete;

    // The connection lock, taken only while no execution of another thread
    // holds the session: a holder whose rows stream gives the session back
    // only through its next calls, which take this lock, so the wait for it
    // is made without the lock and the lock taken again after it. A wait
    // keeps the statement's place in the session's order (an execution of
    // another thread that gives the session back and asks again at once
    // would pass it each time), which goes before any wait for the lock:
    // a thread inside the lock may wait for the session behind it.
    bool Enter(Statement& io_statement)
    {
        if (m_connection.m_criticalSection.TryEnter()) {
            if (!m_connection.m_dsiConnection->IsSessionExecutingElsewhere())
                return true;
            m_connection.m_criticalSection.Leave();
            if (!WaitForSession(io_statement))
                return false;
        }
        if (EnterWaiting(io_statement))
            return true;
        if (m_placeKept)
            LetPlaceGo();
        return false;
    }

    void LetPlaceGo()
    {
        m_placeKept = false;
        m_connection.m_dsiConnection->ReleaseSessionPlace();
    }

    // The wait for the session outside the lock; false when it failed, its
    // record on the statement.
    bool WaitForSession(Statement& io_statement)
    {
        try {
            m_connection.m_dsiConnection->WaitForSessionElsewhere();
            m_placeKept = true;
            return true;
        } catch (...) {
            io_statement.GetDiagManager().Clear();
            io_statement.PostCurrentException(m_stepName);
            return false;
        }
    }

    // Enter once the lock or the session was found taken.
    __attribute__((noinline)) bool EnterWaiting(Statement& io_statement)
    {
        for (;;) {
            if (!EnterLock(io_statement))
                return false;
            if (!m_connection.m_dsiConnection->IsSessionExecutingElsewhere())
                return true;
            m_connection.m_criticalSection.Leave();
            if (!WaitForSession(io_statement))
                return false;
        }
    }

    bool EnterLock(Statement& io_statement)
    {
        if (m_connection.m_criticalSection.TryEnter())
            return true;
        if (m_placeKept)
            LetPlaceGo();
        Support::WaitBound* bound = Support::WaitBound::Current();
        if (!bound) {
            m_connection.m_criticalSection.Enter();
            return true;
        }
        const Support::WaitBound::Outcome outcome = bound->Enter(m_connection.m_criticalSection);
        if (outcome == Support::WaitBound::READY)
            return true;
        DiagManager& diagnostics = io_statement.GetDiagManager();
        diagnostics.Clear();
        if (outcome == Support::WaitBound::CANCELED) {
            diagnostics.PostError(Support::ErrorException(Support::DIAG_OPERATION_CANCELED,
                                                          Support::ODBC_ERROR,
                                                          Support::talvik_wstring("OperationCanceled"),
                                                          -1, -1));
        } else {
            const std::vector<Support::talvik_wstring> params(
                1, Support::talvik_wstring(std::to_string(bound->GetTimeoutSeconds())));
            diagnostics.PostError(Support::ErrorException(Support::DIAG_TIMEOUT_EXPIRED,
                                                          Support::ODBC_ERROR,
                                                          Support::talvik_wstring("ConnectionBusyTimeout"),
                                                          params, -1, -1));
        }
        return false;
    }

    void SendStep(const char* in_prefix)
    {
        try {
            Support::StepUtilities::SendStepMessage(in_prefix, m_stepName);
        } catch (...) {
        }
    }

    Connection& m_connection;
    bool m_locked;
    // A wait for the session kept the statement's place (WaitForSession).
    bool m_placeKept = false;
    const char* m_stepName;
};

template <class Run>
SQLRETURN Connection::RunExecution(Statement& io_statement, const char* in_function, Run in_run)
{
    // The level check inline: nothing is called when no line is taken.
    if (TakesTraceLines(m_log))
        TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NS, CLS, in_function);
    // The records are the statement's: the connection's belong to the last
    // connection call, which another thread may be reading.
    try {
        return in_run(*m_stateManager.GetCurrentState(), io_statement);
    } catch (...) {
        io_statement.PostCurrentException(in_function);
        return SQL_ERROR;
    }
}

SQLRETURN Connection::SQLExecute(Statement* in_statement)
{
    ExecutionSection section(*this, *in_statement, "SQLExecute");
    if (!section.IsEntered())
        return SQL_ERROR;
    return RunExecution(*in_statement, "SQLExecute", [this](ConnectionState& in_state, Statement& io_statement) {
        return in_state.SQLExecute(*this, io_statement);
    });
}

bool Connection::IsRefusedInTransaction(SQLWCHAR* in_text, SQLINTEGER in_length)
{
    if (IsAutocommitEnabled() || !in_text)
        return false;
    Support::talvik_wstring text;
    Support::Platform::s_platform->GetODBCStringConverter()->ConvertSQLWCHARCharsToWString(
        in_text, in_length, false, text, true);
    return m_dsiConnection->IsRefusedInTransaction(text);
}

SQLRETURN Connection::SQLExecDirectW(Statement* in_statement, SQLWCHAR* in_text, SQLINTEGER in_length)
{
    ExecutionSection section(*this, *in_statement, "SQLExecDirect");
    if (!section.IsEntered())
        return SQL_ERROR;
    return RunExecution(*in_statement, "SQLExecDirectW",
                        [this, in_text, in_length](ConnectionState& in_state, Statement& io_statement) {
                            return in_state.SQLExecDirectW(*this, io_statement, in_text, in_length);
                        });
}

namespace {

// `"a", NULL, 3`: the arguments of a catalog call for its log line; texts
// between double quotes, a NUL character as a backslash and 0.
std::string JoinArguments(const std::vector<Support::Variant>& in_arguments)
{
    std::string joined;
    for (const Support::Variant& argument : in_arguments) {
        if (!joined.empty())
            joined += ", ";
        const Support::talvik_wstring& text = argument.GetWStringValue();
        if (text.IsNull()) {
            joined += "NULL";
            continue;
        }
        const bool quoted = argument.GetValueType() == Support::Variant::VARIANT_WSTRING ||
                            argument.GetValueType() == Support::Variant::VARIANT_STRING;
        if (quoted)
            joined += '"';
        for (char c : text.GetAsAnsiString(Support::ENC_UTF_8)) {
            if (c == '\0')
                joined += "\\0";
            else
                joined += c;
        }
        if (quoted)
            joined += '"';
    }
    return joined;
}

}  // namespace

SQLRETURN Connection::ExecuteCatalogFunction(Statement* in_statement, CatalogFunctionId in_id,
                                             const std::vector<Support::Variant>& in_arguments)
{
    ExecutionSection section(*this, *in_statement, "ExecuteCatalogFunction", true);
    if (!section.IsEntered())
        return SQL_ERROR;
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NS, CLS, "ExecuteCatalogFunction");
    // As in RunExecution: the connection's records are left alone and a
    // failure goes on the statement, since the connection's belong to the
    // last connection call, which another thread may be reading.
    try {
        TALVIK_LOG_INFO(m_log, FILE_NAME, NS, CLS, "ExecuteCatalogFunction", "%s(%s)",
                        CatalogFunctionInfo::GetInstance().GetString(in_id),
                        JoinArguments(in_arguments).c_str());
        return m_stateManager.GetCurrentState()->ExecuteCatalogFunction(*this, *in_statement, in_id,
                                                                        in_arguments);
    } catch (...) {
        in_statement->PostCurrentException("ExecuteCatalogFunction");
        return SQL_ERROR;
    }
}

}  // namespace ODBC
}  // namespace Talvik
