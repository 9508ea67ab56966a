// Environment: the object behind an ODBC environment handle. It wraps one
// data-store environment, owns the connections allocated on it, counts their
// open transactions and runs the environment functions through its state
// (E1 allocated, E2 with connections).
#pragma once

#include <sqltypes.h>

#include <vector>

#include "AutoPtr.h"
#include "CriticalSection.h"
#include "DiagManager.h"
#include "SharedPtr.h"

namespace Talvik {
namespace Support {
class ILogger;
class IMessageSource;
}  // namespace Support
namespace DSI {
class IEnvironment;
}  // namespace DSI

namespace ODBC {

class Connection;
class EnvironmentAttributes;
class EnvironmentState;

class Environment {
public:
    // Takes the data-store environment over.
    explicit Environment(DSI::IEnvironment* in_dsiEnvironment);
    ~Environment();

    SQLRETURN SQLAllocHandle(SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle,
                             SQLHANDLE* out_handle);
    SQLRETURN SQLEndTran(SQLSMALLINT in_completionType);
    SQLRETURN SQLFreeHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle);
    SQLRETURN SQLGetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER out_value,
                            SQLINTEGER in_bufferLength, SQLINTEGER* out_length);
    SQLRETURN SQLSetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER in_value,
                            SQLINTEGER in_stringLength);

    EnvironmentAttributes* GetAttributes() { return m_attributes; }
    Support::IMessageSource& GetMessageSource() { return *m_messageSource; }
    Support::CriticalSection& GetCriticalSection() { return m_criticalSection; }
    DiagManager& GetDiagManager() { return m_diagManager; }
    DSI::IEnvironment* GetDSIEnvironment() { return m_dsiEnvironment; }
    Support::ILogger* GetLog() { return m_log; }

    size_t NumAssociatedConnections() const { return m_connections.size(); }
    const std::vector<Connection*>& GetConnections() const { return m_connections; }
    void AddConnection(Connection* in_connection);
    // Removes the connection from the list (if listed) and destroys it.
    void DeleteConnection(Connection* in_connection);
    // Removes the connection from the list without destroying it.
    void RemoveConnection(Connection* in_connection);

    // Admits one more open transaction: a second one only when the connection
    // reports SQL_MULTIPLE_ACTIVE_TXN "Y", and only on a connection with
    // transactions.
    void BeginTransaction(Connection& in_connection);
    void FinishTransaction();
    int32_t GetActiveTransactionCount();

    // End the transactions of every connection that has one; see SQLEndTran.
    SQLRETURN CommitAllTransactions();
    SQLRETURN RollbackAllTransactions();

private:
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    SQLRETURN EndAllTransactions(SQLSMALLINT in_completionType);
    // The frame's return code when the state left it to the diagnostics.
    SQLRETURN CodeFromDiagnostics() const;
    // Posts the exception being handled as one record; called in a catch handler.
    void PostCurrentException(const char* in_function, bool in_asGeneralError);
    void ReplaceState(EnvironmentState* in_next);

    DSI::IEnvironment* m_dsiEnvironment;  // owned
    int32_t m_numActiveTransactions;
    Support::CriticalSection m_transactionLock;
    EnvironmentState* m_state;  // owned
    Support::ILogger* m_log;
    Support::SharedPtr<Support::IMessageSource> m_messageSource;
    DiagManager m_diagManager;
    Support::CriticalSection m_criticalSection;
    std::vector<Connection*> m_connections;  // owned, in allocation order
    EnvironmentAttributes* m_attributes;     // owned
};

}  // namespace ODBC
}  // namespace Talvik
