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
    bool inProgress = false;
    bool autoCommit = false;
    m_transactionManager.GetTransactionAndAutoCommitStatus(inProgress, autoCommit);
    Support::CriticalSectionLock lock(m_criticalSection);
    if (m_isConnected) {
        if (inProgress || (autoCommit && m_numOpenedCursors != 0))
            return ConnectionState::GetState(6);
        return ConnectionState::GetState(m_numChildStatements != 0 ? 5 : 4);
    }
    return ConnectionState::GetState(m_needsData ? 3 : 2);
}

void ConnectionStateManager::NotifyStatementAllocated()
{
    Support::CriticalSectionLock lock(m_criticalSection);
    ++m_numChildStatements;
}

void ConnectionStateManager::NotifyStatementFreed(uint32_t in_numFreed)
{
    Support::CriticalSectionLock lock(m_criticalSection);
    TALVIK_ASSERT(m_numChildStatements >= in_numFreed);
    m_numChildStatements -= in_numFreed;
}

void ConnectionStateManager::NotifyCursorOpened()
{
    Support::CriticalSectionLock lock(m_criticalSection);
    TALVIK_ASSERT(m_numChildStatements);
    ++m_numOpenedCursors;
}

void ConnectionStateManager::NotifyCursorClosed(uint32_t in_numClosed)
{
    Support::CriticalSectionLock lock(m_criticalSection);
    TALVIK_ASSERT(m_numChildStatements >= in_numClosed);
    TALVIK_ASSERT(m_numOpenedCursors >= in_numClosed);
    m_numOpenedCursors -= in_numClosed;
}

bool ConnectionStateManager::HasOpenCursors() const
{
    Support::CriticalSectionLock lock(m_criticalSection);
    return m_numOpenedCursors != 0;
}

void ConnectionStateManager::NotifyConnected()
{
    Support::CriticalSectionLock lock(m_criticalSection);
    m_isConnected = true;
}

void ConnectionStateManager::NotifyDisconnected()
{
    Support::CriticalSectionLock lock(m_criticalSection);
    m_isConnected = false;
    m_needsData = false;
}

void ConnectionStateManager::NotifyNeedData()
{
    Support::CriticalSectionLock lock(m_criticalSection);
    m_needsData = true;
}

bool ConnectionStateManager::GetIsConnected() const
{
    Support::CriticalSectionLock lock(m_criticalSection);
    return m_isConnected;
}

bool ConnectionStateManager::GetNeedsData() const
{
    Support::CriticalSectionLock lock(m_criticalSection);
    return m_needsData;
}

}  // namespace ODBC
}  // namespace Talvik
