// ConnectionStateManager: the facts from which a connection's ODBC state
// (C2 to C6) is worked out afresh on every call.
#pragma once

#include <cstdint>

#include "CriticalSection.h"

namespace Talvik {
namespace ODBC {

class ConnectionState;
class ConnectionTransactionManager;

class ConnectionStateManager {
public:
    explicit ConnectionStateManager(ConnectionTransactionManager& in_transactionManager);

    // Reads the transaction flags before taking its own lock; never holds both.
    ConnectionState* GetCurrentState() const;

    void NotifyStatementAllocated();
    void NotifyStatementFreed(uint32_t in_numFreed);
    void NotifyCursorOpened();
    void NotifyCursorClosed(uint32_t in_numClosed);
    bool HasOpenCursors() const;
    void NotifyConnected();
    void NotifyDisconnected();
    void NotifyNeedData();
    bool GetIsConnected() const;
    bool GetNeedsData() const;

private:
    ConnectionStateManager(const ConnectionStateManager&) = delete;
    ConnectionStateManager& operator=(const ConnectionStateManager&) = delete;

    mutable Support::CriticalSection m_criticalSection;
    ConnectionTransactionManager& m_transactionManager;
    uint32_t m_numChildStatements;
    uint32_t m_numOpenedCursors;
    bool m_isConnected;
    bool m_needsData;
};

}  // namespace ODBC
}  // namespace Talvik
