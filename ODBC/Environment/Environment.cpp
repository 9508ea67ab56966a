/*
 * Runs the ODBC environment functions by handing each one to the current state object and turning
 * the outcome into a return code. An entry clears the diagnostics, takes m_criticalSection, calls
 * the state and installs the next state if one came back; exceptions end here as a diagnostic
 * record and SQL_ERROR, apart from the no-data case. The connection list is kept here for the
 * states to use, and destroying the environment destroys the connections still on it. The count of
 * open transactions has a lock of its own, m_transactionLock, so counting does not wait for an
 * environment function in progress.
 */
#include "Environment.h"

#include <sql.h>
#include <sqlext.h>

#include <new>

#include "AttributeData.h"
#include "Connection.h"
#include "EnvironmentAttributes.h"
#include "EnvironmentState.h"
#include "GeneralError.h"
#include "ErrorException.h"
#include "IEnvironment.h"
#include "ILogger.h"
#include "IMessageSource.h"
#include "LocalizableString.h"
#include "ODBCInternalException.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace ODBC {

namespace {

const char* const FILE_NAME = "Environment/Environment.cpp";
const char* const NS = "Talvik::ODBC";
const char* const CLS = "Environment";

}  // namespace

// The initialisers run in the header's declaration order: m_messageSource has to stay declared
// before m_diagManager, which is built from it.
Environment::Environment(DSI::IEnvironment* in_dsiEnvironment)
    : m_dsiEnvironment(in_dsiEnvironment),
      m_numActiveTransactions(0),
      m_state(nullptr),
      m_log(in_dsiEnvironment->GetLog()),
      m_messageSource(in_dsiEnvironment->GetMessageSource()),
      m_diagManager(*m_messageSource, Support::talvik_wstring(""), Support::talvik_wstring("")),
      m_attributes(nullptr)
{
    try {
        m_state = new EnvironmentState1Allocated(this);
        m_attributes = new EnvironmentAttributes(this);
    } catch (...) {
        // A throwing constructor gets no destructor call, so what it owns is freed by hand.
        // m_attributes is still null here: its allocation is the last step that can throw.
        // Deleting a null m_state does nothing.
        delete m_state;
        delete m_dsiEnvironment;
        throw;
    }
}

Environment::~Environment()
{
    // Connections go first, while the state, the attributes and the data-store environment still
    // exist.
    for (Connection* connection : m_connections)
        delete connection;
    m_connections.clear();
    delete m_state;
    delete m_attributes;
    delete m_dsiEnvironment;
}

// Null, or the state already installed, means no change. The old state is destroyed here, so this
// may run only after the call on that state has returned.
void Environment::ReplaceState(EnvironmentState* in_next)
{
    if (in_next && in_next != m_state) {
        delete m_state;
        m_state = in_next;
    }
}

// Looks for warnings only, since errors reach the entries as exceptions and never come through
// here.
SQLRETURN Environment::CodeFromDiagnostics() const
{
    return m_diagManager.HasWarning() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

void Environment::PostCurrentException(const char* in_function, bool in_asGeneralError)
{
    PostCurrentExceptionTo(m_diagManager, m_log, FILE_NAME, NS, CLS, in_function,
                           Support::DIAG_MEM_ALLOC_ERR, in_asGeneralError);
}

SQLRETURN Environment::SQLAllocHandle(SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle,
                                      SQLHANDLE* out_handle)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NS, CLS, "SQLAllocHandle");
    try {
        m_diagManager.Clear();
        Support::CriticalSectionLock lock(m_criticalSection);
        // The transition pairs the next state with a code. A code other than SQL_SUCCESS is
        // returned as it is; SQL_SUCCESS still becomes SQL_SUCCESS_WITH_INFO when the call left a
        // warning.
        const EnvironmentTransition result =
            m_state->SQLAllocHandle(in_handleType, in_inputHandle, out_handle);
        ReplaceState(result.first);
        return result.second != SQL_SUCCESS ? result.second : CodeFromDiagnostics();
    } catch (...) {
        // Every failure of an allocation is a general error carrying its reason.
        PostCurrentException("SQLAllocHandle", true);
        return SQL_ERROR;
    }
}

SQLRETURN Environment::SQLEndTran(SQLSMALLINT in_completionType)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NS, CLS, "SQLEndTran");
    try {
        m_diagManager.Clear();
        Support::CriticalSectionLock lock(m_criticalSection);
        const EnvironmentTransition result = m_state->SQLEndTran(in_completionType);
        ReplaceState(result.first);
        return result.second != SQL_SUCCESS ? result.second : CodeFromDiagnostics();
    } catch (...) {
        PostCurrentException("SQLEndTran", false);
        return SQL_ERROR;
    }
}

SQLRETURN Environment::SQLFreeHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NS, CLS, "SQLFreeHandle");
    try {
        m_diagManager.Clear();
        Support::CriticalSectionLock lock(m_criticalSection);
        // The state returns no code here, only the next state: failure is reported by throwing,
        // and a warning does not alter the SQL_SUCCESS below.
        ReplaceState(m_state->SQLFreeHandle(in_handleType, in_handle));
        return SQL_SUCCESS;
    } catch (...) {
        PostCurrentException("SQLFreeHandle", false);
        return SQL_ERROR;
    }
}

SQLRETURN Environment::SQLGetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER out_value,
                                     SQLINTEGER in_bufferLength, SQLINTEGER* out_length)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NS, CLS, "SQLGetEnvAttr");
    try {
        m_diagManager.Clear();
        TALVIK_LOG_INFO(m_log, FILE_NAME, NS, CLS, "SQLGetEnvAttr", "Attribute: %s (%d)",
                        EnvironmentAttributes::GetAttributeName(in_attribute),
                        static_cast<int>(in_attribute));
        Support::CriticalSectionLock lock(m_criticalSection);
        m_state->SQLGetEnvAttr(in_attribute, out_value, in_bufferLength, out_length);
        return CodeFromDiagnostics();
    } catch (const NoDataException&) {
        return SQL_NO_DATA;
    } catch (...) {
        PostCurrentException("SQLGetEnvAttr", false);
        return SQL_ERROR;
    }
}

SQLRETURN Environment::SQLSetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER in_value,
                                     SQLINTEGER in_stringLength)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NS, CLS, "SQLSetEnvAttr");
    try {
        m_diagManager.Clear();
        TALVIK_LOG_INFO(m_log, FILE_NAME, NS, CLS, "SQLSetEnvAttr", "Attribute: %s (%d)",
                        EnvironmentAttributes::GetAttributeName(in_attribute),
                        static_cast<int>(in_attribute));
        Support::CriticalSectionLock lock(m_criticalSection);
        m_state->SQLSetEnvAttr(in_attribute, in_value, in_stringLength);
        return CodeFromDiagnostics();
    } catch (...) {
        PostCurrentException("SQLSetEnvAttr", false);
        return SQL_ERROR;
    }
}

// Takes no lock itself, like the two removals below; the list is also walked under
// m_criticalSection.
void Environment::AddConnection(Connection* in_connection)
{
    m_connections.push_back(in_connection);
}

void Environment::RemoveConnection(Connection* in_connection)
{
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (*it == in_connection) {
            // The erase invalidates the iterator, so the walk must end here.
            m_connections.erase(it);
            return;
        }
    }
}

// A connection that is not listed is left alone, not destroyed. A listed one leaves the list
// before its destructor runs, so the list never holds a dead pointer.
void Environment::DeleteConnection(Connection* in_connection)
{
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (*it == in_connection) {
            m_connections.erase(it);
            delete in_connection;
            return;
        }
    }
}

void Environment::BeginTransaction(Connection& in_connection)
{
    // Read before any lock: the lookup may ask the data store.
    bool multipleAllowed = false;
    // A missing value, or one that is not a wide string, counts as not allowed.
    const Support::AttributeData* multiple = in_connection.GetInfo(SQL_MULTIPLE_ACTIVE_TXN);
    if (multiple && multiple->GetType() == Support::ATTR_WSTRING)
        multipleAllowed = *multiple->GetWStringValue() == Support::talvik_wstring("Y");

    Support::CriticalSectionLock lock(m_transactionLock);
    // Only the connection now beginning is asked. With a count of 0 a connection reporting "N" is
    // admitted and the count becomes 1; a second "N" then throws, while a "Y" brings it to 2. Both
    // checks precede the increment, so a refusal leaves the count unchanged.
    if (m_numActiveTransactions > 0 && !multipleAllowed)
        TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("MultipleTransNotSupported")));
    if (!in_connection.IsTransactionsSupported())
        TALVIK_THROW(Support::ErrorException(Support::DIAG_OPTL_FEAT_NOT_IMPLD, Support::ODBC_ERROR,
                                             Support::talvik_wstring("TransNotSupported"), -1, -1));
    ++m_numActiveTransactions;
}

void Environment::FinishTransaction()
{
    Support::CriticalSectionLock lock(m_transactionLock);
    // A finish without a matching begin leaves the count at 0 instead of making it negative, which
    // would let a later begin pass the check above.
    if (m_numActiveTransactions > 0)
        --m_numActiveTransactions;
}

int32_t Environment::GetActiveTransactionCount()
{
    Support::CriticalSectionLock lock(m_transactionLock);
    return m_numActiveTransactions;
}

SQLRETURN Environment::EndAllTransactions(SQLSMALLINT in_completionType)
{
    Support::CriticalSectionLock lock(m_criticalSection);
    // Warnings do not stop the walk: a connection after a warning still ends
    // its transaction, and the warning shows in the code. Stopping at the
    // first warning would tell the application that the environment's
    // transactions ended (with a warning) while the later connections' work
    // stays open, uncommitted or not rolled back.
    SQLRETURN code = SQL_SUCCESS;
    // Goes in list order, skipping connections without an open transaction. Results of success,
    // warning, success give SQL_SUCCESS_WITH_INFO. Any other code ends the walk at once and
    // replaces an earlier warning; connections further on are then not touched.
    for (Connection* connection : m_connections) {
        if (!connection->IsTransactionInProgress())
            continue;
        const SQLRETURN result = connection->SQLEndTran(SQL_HANDLE_ENV, in_completionType);
        if (result == SQL_SUCCESS_WITH_INFO)
            code = SQL_SUCCESS_WITH_INFO;
        else if (result != SQL_SUCCESS)
            return result;
    }
    return code;
}

SQLRETURN Environment::CommitAllTransactions() { return EndAllTransactions(SQL_COMMIT); }

SQLRETURN Environment::RollbackAllTransactions() { return EndAllTransactions(SQL_ROLLBACK); }

}  // namespace ODBC
}  // namespace Talvik
