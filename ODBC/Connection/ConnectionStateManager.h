// ConnectionStateManager: the facts from which a connection's ODBC state
// (C2 to C6) is worked out afresh on every call.
#pragma once

#include <atomic>
#include <cstdint>

namespace Talvik {
namespace ODBC {

class ConnectionState;
class ConnectionTransactionManager;

class ConnectionStateManager {
public:
    explicit ConnectionStateManager(ConnectionTransactionManager& in_transactionManager);

    // Reads the transaction flags, then its own; takes no lock.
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

    ConnectionTransactionManager& m_transactionManager;
    // Atomics rather than one lock around all four: every call on the
    // connection and every statement's cursor open and close works the state
    // out from these, from several threads, and a shared lock here would
    // serialise the statements of one connection. Each fact changes alone,
    // so that a state is worked out from single loads.
    std::atomic<uint32_t> m_numChildStatements;
    std::atomic<uint32_t> m_numOpenedCursors;
    std::atomic<bool> m_isConnected;
    std::atomic<bool> m_needsData;
};

}  // namespace ODBC
}  // namespace Talvik
