#include "ConnectionTransactionManager.h"

#include <sql.h>

#include "Connection.h"
#include "DiagManager.h"
#include "Environment.h"
#include "ErrorException.h"
#include "IConnection.h"
#include "ILogger.h"
#include "LocalizableString.h"
#include "ODBCInternalException.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace ODBC {

namespace {

const char* const FILE_NAME = "Connection/ConnectionTransactionManager.cpp";
const char* const NS = "Talvik::ODBC";
const char* const CLS = "ConnectionTransactionManager";

Support::ErrorException TransNotSupported()
{
    return Support::ErrorException(Support::DIAG_OPTL_FEAT_NOT_IMPLD, Support::ODBC_ERROR,
                                   Support::talvik_wstring("TransNotSupported"), -1, -1);
}

}  // namespace

ConnectionTransactionManager::ConnectionTransactionManager(Connection* in_connection)
    : m_connection(in_connection),
      m_completionType(SQL_ROLLBACK),
      m_autoCommitEnabled(true),
      m_transactionInProgress(false),
      m_statementsPendingEnd(false),
      m_endTransactionFlag(false),
      m_endTranFailed(false)
{
}

ConnectionTransactionManager::~ConnectionTransactionManager() {}

void ConnectionTransactionManager::SetAutoCommitEnabled(bool in_enabled)
{
    Support::CriticalSectionLock lock(m_criticalSection);
    m_autoCommitEnabled.store(in_enabled, std::memory_order_release);
}

void ConnectionTransactionManager::SetTransactionInProgress(bool in_inProgress)
{
    Support::CriticalSectionLock lock(m_criticalSection);
    m_transactionInProgress = in_inProgress;
}

void ConnectionTransactionManager::GetTransactionAndAutoCommitStatus(bool& out_inProgress,
                                                                     bool& out_autoCommit)
{
    Support::CriticalSectionLock lock(m_criticalSection);
    out_inProgress = m_transactionInProgress;
    out_autoCommit = m_autoCommitEnabled;
}

void ConnectionTransactionManager::OnSQLEndTranError()
{
    Support::CriticalSectionLock lock(m_criticalSection);
    m_endTranFailed = true;
}

void ConnectionTransactionManager::OnSQLEndTranSuccess()
{
    Support::CriticalSectionLock lock(m_criticalSection);
    m_endTranFailed = false;
}

bool ConnectionTransactionManager::IsInSuspendedState()
{
    Support::CriticalSectionLock lock(m_criticalSection);
    return m_transactionInProgress && m_endTranFailed;
}

bool ConnectionTransactionManager::AreStatementsPendingEnd()
{
    Support::CriticalSectionLock lock(m_criticalSection);
    return m_statementsPendingEnd;
}

bool ConnectionTransactionManager::BeginTransaction(DiagManager* in_statementDiagnostics)
{
    Support::CriticalSectionLock lock(m_criticalSection);
    if (m_transactionInProgress || m_autoCommitEnabled)
        return true;
    m_endTranFailed = false;
    DiagManager& target =
        in_statementDiagnostics ? *in_statementDiagnostics : m_connection->GetDiagManager();
    if (!m_connection->IsTransactionsSupported()) {
        target.PostError(TransNotSupported());
        return false;
    }
    bool begun = false;
    try {
        NotifyBegin();
        begun = true;
        m_connection->GetDSIConnection()->BeginTransaction();
        return true;
    } catch (const Support::ErrorException& error) {
        if (in_statementDiagnostics)
            in_statementDiagnostics->Clear();
        target.PostError(error);
        TALVIK_LOG_ERROR(m_connection->GetLog(), FILE_NAME, NS, CLS, "BeginTransaction", error);
        if (begun) {
            // Take the bookkeeping back without leaving the statements pending an
            // end: nothing would complete them, and every later begin would fail.
            m_connection->GetParentEnvironment()->FinishTransaction();
            m_transactionInProgress = false;
        }
        return false;
    }
}

void ConnectionTransactionManager::EndTransaction(SQLSMALLINT in_completionType,
                                                  bool in_endTransactionFlag)
{
    Support::CriticalSectionLock lock(m_criticalSection);
    if (!m_transactionInProgress)
        return;
    if (!m_connection->IsTransactionsSupported())
        TALVIK_THROW(TransNotSupported());
    if (in_completionType == SQL_COMMIT) {
        try {
            m_connection->GetDSIConnection()->Commit();
        } catch (const Support::ErrorException& error) {
            // The data source rolled the transaction back instead: it has
            // ended, and the statements learn of a rollback.
            if (error.GetStateKey() != Support::DIAG_TRANSACTION_ROLLED_BACK)
                throw;
            NotifyRollback(in_endTransactionFlag);
            CompleteStatementTransactions();
            throw;
        }
        NotifyCommit(in_endTransactionFlag);
    } else {
        m_connection->GetDSIConnection()->Rollback();
        NotifyRollback(in_endTransactionFlag);
    }
    CompleteStatementTransactions();
}

void ConnectionTransactionManager::CommitAllTransactions(bool in_endTransactionFlag)
{
    EndTransaction(SQL_COMMIT, in_endTransactionFlag);
}

void ConnectionTransactionManager::RollbackAllTransactions(bool in_endTransactionFlag)
{
    EndTransaction(SQL_ROLLBACK, in_endTransactionFlag);
}

void ConnectionTransactionManager::CompleteStatementTransactions()
{
    Support::CriticalSectionLock lock(m_criticalSection);
    if (!m_statementsPendingEnd)
        return;
    m_connection->EndStatementTransactions(m_completionType, m_endTransactionFlag);
    m_statementsPendingEnd = false;
}

void ConnectionTransactionManager::NotifyBegin()
{
    Support::CriticalSectionLock lock(m_criticalSection);
    if (m_transactionInProgress || m_statementsPendingEnd)
        TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("InvalidTransState")));
    m_connection->GetParentEnvironment()->BeginTransaction(*m_connection);
    m_transactionInProgress = true;
}

void ConnectionTransactionManager::NotifyEnd(SQLSMALLINT in_completionType,
                                             bool in_endTransactionFlag)
{
    Support::CriticalSectionLock lock(m_criticalSection);
    if (!m_transactionInProgress)
        TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("InvalidTransState")));
    m_connection->GetParentEnvironment()->FinishTransaction();
    m_transactionInProgress = false;
    m_statementsPendingEnd = true;
    m_completionType = in_completionType;
    m_endTransactionFlag = in_endTransactionFlag;
}

void ConnectionTransactionManager::NotifyCommit(bool in_endTransactionFlag)
{
    NotifyEnd(SQL_COMMIT, in_endTransactionFlag);
}

void ConnectionTransactionManager::NotifyRollback(bool in_endTransactionFlag)
{
    NotifyEnd(SQL_ROLLBACK, in_endTransactionFlag);
}

}  // namespace ODBC
}  // namespace Talvik
