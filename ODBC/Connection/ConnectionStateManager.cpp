/*
 * Turns events reported by a connection (statements made and freed, cursors opened and closed,
 * connect, disconnect, need for data) into the state object that matches them. The Notify methods
 * each change one atomic, and GetCurrentState combines these with the transaction manager's two
 * flags. No state is stored, so there is none to keep in step. Report closed cursors before
 * freeing their statements, since the cursor checks compare against the statement count.
 */
#include "ConnectionStateManager.h"

#include "ConnectionState.h"
#include "ConnectionTransactionManager.h"
#include "TalvikAssert.h"

namespace Talvik {
namespace ODBC {

ConnectionStateManager::ConnectionStateManager(ConnectionTransactionManager& in_transactionManager)
    : m_transactionManager(in_transactionManager),
      m_numChildStatements(0),
      m_numOpenedCursors(0),
      m_isConnected(false),
      m_needsData(false)
{
}

ConnectionState* ConnectionStateManager::GetCurrentState() const
{
    // Connected gives 6 inside a transaction, or under autocommit with a cursor open, else 5 with
    // statements and 4 without. Not connected gives 3 while data is needed, else 2.
    bool inProgress = false;
    bool autoCommit = false;
    m_transactionManager.GetTransactionAndAutoCommitStatus(inProgress, autoCommit);
    if (m_isConnected.load(std::memory_order_acquire)) {
        if (inProgress || (autoCommit && m_numOpenedCursors.load(std::memory_order_acquire) != 0))
            return ConnectionState::GetState(6);
        return ConnectionState::GetState(m_numChildStatements.load(std::memory_order_acquire) != 0 ? 5 : 4);
    }
    return ConnectionState::GetState(m_needsData.load(std::memory_order_acquire) ? 3 : 2);
}

void ConnectionStateManager::NotifyStatementAllocated() { m_numChildStatements.fetch_add(1, std::memory_order_acq_rel); }

void ConnectionStateManager::NotifyStatementFreed(uint32_t in_numFreed)
{
    // The check uses the count from before the subtraction, because the unsigned counter wraps:
    // freeing 3 of 2 leaves 4294967295, but 2 < 3 still shows the error.
    const uint32_t before = m_numChildStatements.fetch_sub(in_numFreed, std::memory_order_acq_rel);
    if (before < in_numFreed)
        TALVIK_ABORT("Assertion Failed: %s", "m_numChildStatements >= in_numFreed");
}

void ConnectionStateManager::NotifyCursorOpened()
{
    if (0 == m_numChildStatements.load(std::memory_order_relaxed))
        TALVIK_ABORT("Assertion Failed: %s", "m_numChildStatements");
    m_numOpenedCursors.fetch_add(1, std::memory_order_acq_rel);
}

void ConnectionStateManager::NotifyCursorClosed(uint32_t in_numClosed)
{
    // With no statements left, closing 1 cursor aborts here: 0 < 1.
    if (m_numChildStatements.load(std::memory_order_relaxed) < in_numClosed)
        TALVIK_ABORT("Assertion Failed: %s", "m_numChildStatements >= in_numClosed");
    const uint32_t before = m_numOpenedCursors.fetch_sub(in_numClosed, std::memory_order_acq_rel);
    if (before < in_numClosed)
        TALVIK_ABORT("Assertion Failed: %s", "m_numOpenedCursors >= in_numClosed");
}

bool ConnectionStateManager::HasOpenCursors() const { return m_numOpenedCursors.load(std::memory_order_acquire) != 0; }

void ConnectionStateManager::NotifyConnected() { m_isConnected.store(true, std::memory_order_release); }

void ConnectionStateManager::NotifyDisconnected()
{
    // In this order: a state read that finds the connection gone finds the
    // need for data gone too.
    m_needsData.store(false, std::memory_order_release);
    m_isConnected.store(false, std::memory_order_release);
}

void ConnectionStateManager::NotifyNeedData() { m_needsData.store(true, std::memory_order_release); }

bool ConnectionStateManager::GetIsConnected() const { return m_isConnected.load(std::memory_order_acquire); }

bool ConnectionStateManager::GetNeedsData() const { return m_needsData.load(std::memory_order_acquire); }

}  // namespace ODBC
}  // namespace Talvik
