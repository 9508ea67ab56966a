// ConnectionTransactionManager: the autocommit and transaction flags of one
// connection. With autocommit off it opens a data-store transaction before the
// first statement after a commit or rollback and ends it at SQLEndTran; it
// keeps the environment's count of open transactions.
#pragma once

#include <sqltypes.h>

#include <atomic>
#include <cstdint>

#include "CriticalSection.h"
#include "ITransactionStateListener.h"

namespace Talvik {
namespace Support {
class ErrorException;
}
namespace ODBC {

class Connection;
class DiagManager;
class Statement;

class ConnectionTransactionManager : public DSI::ITransactionStateListener {
public:
    explicit ConnectionTransactionManager(Connection* in_connection);
    ~ConnectionTransactionManager() override;

    // Read without the lock: the flags are atomics, changed under it.
    bool GetAutoCommitEnabled() const { return m_autoCommitEnabled.load(std::memory_order_acquire); }
    void SetAutoCommitEnabled(bool in_enabled);
    bool GetTransactionInProgress() const { return m_transactionInProgress.load(std::memory_order_acquire); }
    void SetTransactionInProgress(bool in_inProgress);
    void GetTransactionAndAutoCommitStatus(bool& out_inProgress, bool& out_autoCommit);
    void OnSQLEndTranError();
    void OnSQLEndTranSuccess();
    // A transaction is in progress and the last SQLEndTran failed.
    bool IsInSuspendedState();
    bool AreStatementsPendingEnd();

    // True when the caller may run: autocommit is on, a transaction is open,
    // or one was begun now. False when the reason was posted to the
    // statement's diagnostics (cleared first), or the connection's when
    // in_statement is null.
    bool BeginTransaction(Statement* in_statement);
    // Autocommit went off over a block the data store has open for the
    // application (its own text began it): the block is the transaction in
    // progress, begun, and ends at the next end.
    void AdoptOpenTransaction();
    // End the transaction in progress, if any; a data-store failure leaves it open.
    void CommitAllTransactions(bool in_endTransactionFlag);
    void RollbackAllTransactions(bool in_endTransactionFlag);
    // Tells the statements of an ended transaction.
    void CompleteStatementTransactions();

    void NotifyBegin() override;
    void NotifyCommit(bool in_endTransactionFlag) override;
    void NotifyRollback(bool in_endTransactionFlag) override;

private:
    ConnectionTransactionManager(const ConnectionTransactionManager&) = delete;
    ConnectionTransactionManager& operator=(const ConnectionTransactionManager&) = delete;

    void NotifyEnd(SQLSMALLINT in_completionType, bool in_endTransactionFlag);
    // Autocommit is on, or the open transaction's begin went through.
    bool IsBegun() const;
    void PostBeginError(DiagManager* in_statementDiagnostics, DiagManager& io_target,
                        const Support::ErrorException& in_error);
    void EndTransaction(SQLSMALLINT in_completionType, bool in_endTransactionFlag);

    // Guards the flags while they change; a leaf (see LockOrder.md): never
    // held across the data store's begin, commit or rollback, which wait for
    // the session's turn, nor while a statement is called. The flags are
    // read without it.
    Support::CriticalSection m_criticalSection;
    Connection* m_connection;
    SQLSMALLINT m_completionType;
    std::atomic<bool> m_autoCommitEnabled;
    std::atomic<bool> m_transactionInProgress;
    std::atomic<bool> m_statementsPendingEnd;
    // The open transaction's begin reached the data store.
    std::atomic<bool> m_beginSent;
    // Transactions ended so far: a begin that saw another count went out
    // beside an end.
    uint64_t m_endCount;
    bool m_endTransactionFlag;
    bool m_endTranFailed;
};

}  // namespace ODBC
}  // namespace Talvik
