#include "ConnectionTransactionManager.h"

#include <sql.h>

#include <exception>

#include "Connection.h"
#include "DiagManager.h"
#include "Environment.h"
#include "ErrorException.h"
#include "IConnection.h"
#include "ILogger.h"
#include "LocalizableString.h"
#include "ODBCInternalException.h"
#include "Statement.h"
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
      m_beginSent(false),
      m_endCount(0),
      m_endTransactionFlag(false),
      m_endTranFailed(false)
{
}

ConnectionTransactionManager::~ConnectionTransactionManager() {}

void ConnectionTransactionManager::SetAutoCommitEnabled(bool in_enabled)
{
    Support::CriticalSectionLock lock(m_criticalSection);
    m_autoCommitEnabled = in_enabled;
}

void ConnectionTransactionManager::SetTransactionInProgress(bool in_inProgress)
{
    Support::CriticalSectionLock lock(m_criticalSection);
    m_transactionInProgress = in_inProgress;
}

void ConnectionTransactionManager::GetTransactionAndAutoCommitStatus(bool& out_inProgress,
                                                                     bool& out_autoCommit)
{
    // Each flag changes alone under the lock: two loads see what the lock
    // would, a change of the other thread before or after either load.
    out_inProgress = m_transactionInProgress.load(std::memory_order_acquire);
    out_autoCommit = m_autoCommitEnabled.load(std::memory_order_acquire);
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
    return m_statementsPendingEnd.load(std::memory_order_acquire);
}

bool ConnectionTransactionManager::IsBegun() const
{
    return m_autoCommitEnabled.load(std::memory_order_acquire) ||
           (m_transactionInProgress.load(std::memory_order_acquire) &&
            m_beginSent.load(std::memory_order_acquire));
}

bool ConnectionTransactionManager::BeginTransaction(Statement* in_statement)
{
    DiagManager* const in_statementDiagnostics = in_statement ? &in_statement->GetDiagManager() : nullptr;
    // Most statements find a transaction open or autocommit on: no lock.
    if (IsBegun())
        return true;
    DiagManager& target =
        in_statementDiagnostics ? *in_statementDiagnostics : m_connection->GetDiagManager();
    // The data store's begin waits for the session's turn, which a statement
    // of another thread may hold while it reads its results and begins or
    // ends a transaction itself: it goes out without the lock. A statement
    // that finds a begin under way sends its own; the session sends one
    // only. When a commit or rollback ended the transaction meanwhile, the
    // begin is made again for a new one.
    for (bool stray = false;;) {
        uint64_t endCount;
        bool claimed = false;
        bool endStray = false;
        {
            Support::CriticalSectionLock lock(m_criticalSection);
            if (m_autoCommitEnabled) {
                if (!stray)
                    return true;
                // The begin may have reached the server after autocommit
                // came on: nothing would end its transaction.
                endStray = true;
            } else if (m_transactionInProgress && m_beginSent) {
                return true;
            } else if (!m_transactionInProgress) {
                m_endTranFailed = false;
                if (!m_connection->IsTransactionsSupported()) {
                    target.PostError(TransNotSupported());
                    return false;
                }
                try {
                    NotifyBegin();
                } catch (const Support::ErrorException& error) {
                    PostBeginError(in_statementDiagnostics, target, error);
                    return false;
                }
                claimed = true;
            }
            endCount = m_endCount;
        }
        if (endStray) {
            try {
                m_connection->GetDSIConnection()->Commit();
            } catch (const Support::ErrorException& error) {
                TALVIK_LOG_ERROR(m_connection->GetLog(), FILE_NAME, NS, CLS, "BeginTransaction", error);
            }
            return true;
        }
        try {
            m_connection->GetDSIConnection()->BeginTransaction();
        } catch (const Support::ErrorException& error) {
            {
                Support::CriticalSectionLock lock(m_criticalSection);
                if (claimed && m_transactionInProgress && !m_beginSent && m_endCount == endCount) {
                    // Take the bookkeeping back without leaving the
                    // statements pending an end: nothing would complete
                    // them.
                    m_connection->GetParentEnvironment()->FinishTransaction();
                    m_transactionInProgress = false;
                }
            }
            PostBeginError(in_statementDiagnostics, target, error);
            return false;
        }
        Support::CriticalSectionLock lock(m_criticalSection);
        if (m_endCount == endCount) {
            m_beginSent = true;
            return true;
        }
        stray = true;
    }
}

void ConnectionTransactionManager::AdoptOpenTransaction()
{
    Support::CriticalSectionLock lock(m_criticalSection);
    if (m_autoCommitEnabled || m_transactionInProgress)
        return;
    m_endTranFailed = false;
    m_connection->GetParentEnvironment()->BeginTransaction(*m_connection);
    m_transactionInProgress = true;
    m_beginSent = true;
}

void ConnectionTransactionManager::PostBeginError(DiagManager* in_statementDiagnostics,
                                                  DiagManager& io_target,
                                                  const Support::ErrorException& in_error)
{
    if (in_statementDiagnostics)
        in_statementDiagnostics->Clear();
    io_target.PostError(in_error);
    TALVIK_LOG_ERROR(m_connection->GetLog(), FILE_NAME, NS, CLS, "BeginTransaction", in_error);
}

void ConnectionTransactionManager::EndTransaction(SQLSMALLINT in_completionType,
                                                  bool in_endTransactionFlag)
{
    // The data store's commit or rollback waits for the session's turn, and
    // the statements are told under their own locks: neither under this
    // lock. Ends come one at a time, under the connection's lock.
    {
        Support::CriticalSectionLock lock(m_criticalSection);
        if (!m_transactionInProgress)
            return;
        if (!m_connection->IsTransactionsSupported())
            TALVIK_THROW(TransNotSupported());
    }
    std::exception_ptr rolledBack;
    if (in_completionType == SQL_COMMIT) {
        try {
            m_connection->GetDSIConnection()->Commit();
        } catch (const Support::ErrorException& error) {
            // The data source rolled the transaction back instead: it has
            // ended, and the statements learn of a rollback.
            if (error.GetStateKey() != Support::DIAG_TRANSACTION_ROLLED_BACK)
                throw;
            rolledBack = std::current_exception();
        }
    } else {
        m_connection->GetDSIConnection()->Rollback();
    }
    if (in_completionType == SQL_COMMIT && !rolledBack)
        NotifyCommit(in_endTransactionFlag);
    else
        NotifyRollback(in_endTransactionFlag);
    CompleteStatementTransactions();
    if (rolledBack)
        std::rethrow_exception(rolledBack);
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
    SQLSMALLINT completionType;
    bool endTransactionFlag;
    // Most calls find nothing pending: no lock then.
    if (!m_statementsPendingEnd.load(std::memory_order_acquire))
        return;
    {
        Support::CriticalSectionLock lock(m_criticalSection);
        if (!m_statementsPendingEnd)
            return;
        m_statementsPendingEnd = false;
        completionType = m_completionType;
        endTransactionFlag = m_endTransactionFlag;
    }
    // Outside the lock: each statement is ended under its own.
    m_connection->EndStatementTransactions(completionType, endTransactionFlag);
}

void ConnectionTransactionManager::NotifyBegin()
{
    Support::CriticalSectionLock lock(m_criticalSection);
    // Statements of the last transaction may still be pending their end: a
    // statement of another thread begins the next one meanwhile.
    if (m_transactionInProgress)
        TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("InvalidTransState")));
    m_connection->GetParentEnvironment()->BeginTransaction(*m_connection);
    m_beginSent = false;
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
    ++m_endCount;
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
