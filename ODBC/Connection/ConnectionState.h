// The connection's states C2 to C6. A state refuses a call by throwing the
// diagnostic, answers a code without acting, or carries the call out through
// the connection. The states hold no data: one instance of each serves every
// connection.
#pragma once

#include <sqltypes.h>

#include <vector>

#include "CatalogFunctionId.h"

namespace Talvik {
namespace Support {
class Variant;
}  // namespace Support

namespace ODBC {

class Connection;
class Statement;

class ConnectionState {
public:
    virtual ~ConnectionState() {}

    // The instance of state 2 to 6; stops the process when none was made.
    static ConnectionState* GetState(int in_number);
    // Made by the driver at start-up (replacing any), destroyed at its end.
    static void CreateSingletons();
    static void DestroySingletons();

    virtual int GetNumber() const = 0;

    // Connected: a statement or an explicit descriptor is made.
    virtual SQLRETURN SQLAllocHandle(Connection& io_connection, SQLSMALLINT in_handleType,
                                     SQLHANDLE in_inputHandle, SQLHANDLE* out_handle);
    virtual SQLRETURN SQLBrowseConnectW(Connection& io_connection, SQLWCHAR* in_connStr,
                                        SQLSMALLINT in_connStrLength, SQLWCHAR* out_connStr,
                                        SQLSMALLINT in_bufferLength,
                                        SQLSMALLINT* out_connStrLength) = 0;
    virtual SQLRETURN SQLCancelHandle(Connection& io_connection);
    virtual SQLRETURN SQLConnectW(Connection& io_connection, SQLWCHAR* in_serverName,
                                  SQLSMALLINT in_serverNameLength, SQLWCHAR* in_userName,
                                  SQLSMALLINT in_userNameLength, SQLWCHAR* in_authentication,
                                  SQLSMALLINT in_authenticationLength) = 0;
    virtual SQLRETURN SQLDisconnect(Connection& io_connection) = 0;
    virtual SQLRETURN SQLDriverConnectW(Connection& io_connection, SQLHWND in_windowHandle,
                                        SQLWCHAR* in_connStr, SQLSMALLINT in_connStrLength,
                                        SQLWCHAR* out_connStr, SQLSMALLINT in_bufferLength,
                                        SQLSMALLINT* out_connStrLength,
                                        SQLUSMALLINT in_driverCompletion) = 0;
    // Without a transaction to end: success, nothing done.
    virtual SQLRETURN SQLEndTran(Connection& io_connection, SQLSMALLINT in_handleType,
                                 SQLSMALLINT in_completionType);
    // SQL_INVALID_HANDLE, nothing posted, unless the state has statements.
    virtual SQLRETURN SQLExecute(Connection& io_connection, Statement& io_statement);
    virtual SQLRETURN SQLExecDirectW(Connection& io_connection, Statement& io_statement,
                                     SQLWCHAR* in_text, SQLINTEGER in_textLength);
    // With statements: a statement or an explicit descriptor goes.
    virtual SQLRETURN SQLFreeHandle(Connection& io_connection, SQLSMALLINT in_handleType,
                                    SQLHANDLE in_handle);
    // Connected: from the supported-function tables, judged against the
    // environment's ODBC version.
    virtual SQLRETURN SQLGetFunctions(Connection& io_connection, SQLUSMALLINT in_functionId,
                                      SQLUSMALLINT* out_supported);
    // The same in every state, also before connecting.
    SQLRETURN SQLGetInfoW(Connection& io_connection, SQLUSMALLINT in_infoType,
                          SQLPOINTER out_value, SQLSMALLINT in_bufferLength,
                          SQLSMALLINT* out_length);
    virtual SQLRETURN SQLNativeSqlW(Connection& io_connection, SQLWCHAR* in_text,
                                    SQLINTEGER in_textLength, SQLWCHAR* out_text,
                                    SQLINTEGER in_bufferLength, SQLINTEGER* out_length);
    virtual SQLRETURN SQLGetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute,
                                        SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                                        SQLINTEGER* out_length);
    virtual SQLRETURN SQLSetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute,
                                        SQLPOINTER in_value, SQLINTEGER in_length);
    virtual SQLRETURN ExecuteCatalogFunction(Connection& io_connection, Statement& io_statement,
                                             CatalogFunctionId in_id,
                                             const std::vector<Support::Variant>& in_arguments) = 0;

protected:
    ConnectionState() {}
    // The state-independent part of setting an attribute.
    SQLRETURN SetAttribute(Connection& io_connection, SQLINTEGER in_attribute,
                           SQLPOINTER in_value, SQLINTEGER in_length);
    SQLRETURN Disconnect(Connection& io_connection);
    // 08002: a connection is already made or being made.
    static SQLRETURN RefuseConnect();
    // HY010: no catalog function before there are statements.
    static SQLRETURN RefuseCatalogFunction();
    // No statement to execute yet: SQL_INVALID_HANDLE, nothing posted.
    static SQLRETURN IgnoreExecution();
    // Before connecting: nothing can be allocated.
    static SQLRETURN RefuseAllocation(SQLSMALLINT in_handleType);
    // Without statements: only an explicit descriptor can be freed.
    static SQLRETURN FreeWithoutStatements(Connection& io_connection, SQLSMALLINT in_handleType,
                                           SQLHANDLE in_handle);
    // Commits or rolls back; HY012 for any other completion type.
    static void EndInProgress(Connection& io_connection, SQLSMALLINT in_completionType);
    // Ends the transaction in progress; a preserved cursor begins a new one
    // when the environment ends every connection's transaction.
    SQLRETURN EndTransaction(Connection& io_connection, SQLSMALLINT in_handleType,
                             SQLSMALLINT in_completionType);
    // Runs a statement in the transaction begun for it; after an autocommit
    // run that did not fail the statement transactions are completed.
    template <class Run>
    static SQLRETURN Execute(Connection& io_connection, Statement& io_statement, Run in_run,
                             bool in_outsideTransaction);
    // Whether the data store refuses the text inside a transaction block.
    static bool RefusedInTransaction(Connection& io_connection, SQLWCHAR* in_text, SQLINTEGER in_textLength);
    // Runs a catalog function in the transaction begun for it.
    static SQLRETURN RunCatalogFunction(Connection& io_connection, Statement& io_statement,
                                        CatalogFunctionId in_id,
                                        const std::vector<Support::Variant>& in_arguments);

private:
    ConnectionState(const ConnectionState&) = delete;
    ConnectionState& operator=(const ConnectionState&) = delete;
};

// Allocated, not connected (C2).
class ConnectionStateAllocated : public ConnectionState {
public:
    SQLRETURN SQLAllocHandle(Connection& io_connection, SQLSMALLINT in_handleType,
                             SQLHANDLE in_inputHandle, SQLHANDLE* out_handle) override;
    SQLRETURN SQLDisconnect(Connection& io_connection) override;
    SQLRETURN ExecuteCatalogFunction(Connection& io_connection, Statement& io_statement,
                                     CatalogFunctionId in_id,
                                     const std::vector<Support::Variant>& in_arguments) override;
};

// Connected or connecting, no statements (C3, C4).
class ConnectionStateConnected : public ConnectionState {
public:
    SQLRETURN SQLConnectW(Connection& io_connection, SQLWCHAR* in_serverName,
                          SQLSMALLINT in_serverNameLength, SQLWCHAR* in_userName,
                          SQLSMALLINT in_userNameLength, SQLWCHAR* in_authentication,
                          SQLSMALLINT in_authenticationLength) override;
    SQLRETURN SQLDriverConnectW(Connection& io_connection, SQLHWND in_windowHandle,
                                SQLWCHAR* in_connStr, SQLSMALLINT in_connStrLength,
                                SQLWCHAR* out_connStr, SQLSMALLINT in_bufferLength,
                                SQLSMALLINT* out_connStrLength,
                                SQLUSMALLINT in_driverCompletion) override;
    SQLRETURN ExecuteCatalogFunction(Connection& io_connection, Statement& io_statement,
                                     CatalogFunctionId in_id,
                                     const std::vector<Support::Variant>& in_arguments) override;
};

// Connected with statements (C5, C6).
class ConnectionStateStatement : public ConnectionState {
public:
    SQLRETURN SQLBrowseConnectW(Connection& io_connection, SQLWCHAR* in_connStr,
                                SQLSMALLINT in_connStrLength, SQLWCHAR* out_connStr,
                                SQLSMALLINT in_bufferLength, SQLSMALLINT* out_connStrLength) override;
    SQLRETURN SQLConnectW(Connection& io_connection, SQLWCHAR* in_serverName,
                          SQLSMALLINT in_serverNameLength, SQLWCHAR* in_userName,
                          SQLSMALLINT in_userNameLength, SQLWCHAR* in_authentication,
                          SQLSMALLINT in_authenticationLength) override;
    SQLRETURN SQLDriverConnectW(Connection& io_connection, SQLHWND in_windowHandle,
                                SQLWCHAR* in_connStr, SQLSMALLINT in_connStrLength,
                                SQLWCHAR* out_connStr, SQLSMALLINT in_bufferLength,
                                SQLSMALLINT* out_connStrLength,
                                SQLUSMALLINT in_driverCompletion) override;
    SQLRETURN ExecuteCatalogFunction(Connection& io_connection, Statement& io_statement,
                                     CatalogFunctionId in_id,
                                     const std::vector<Support::Variant>& in_arguments) override;
};

// C2: allocated, not connected.
class ConnectionState2 : public ConnectionStateAllocated {
public:
    int GetNumber() const override { return 2; }
    // Without statements there is nothing to execute: SQL_INVALID_HANDLE,
    // nothing posted.
    SQLRETURN SQLExecute(Connection& io_connection, Statement& io_statement) override;
    SQLRETURN SQLExecDirectW(Connection& io_connection, Statement& io_statement,
                             SQLWCHAR* in_text, SQLINTEGER in_textLength) override;
    SQLRETURN SQLFreeHandle(Connection& io_connection, SQLSMALLINT in_handleType,
                            SQLHANDLE in_handle) override;
    SQLRETURN SQLConnectW(Connection& io_connection, SQLWCHAR* in_serverName,
                          SQLSMALLINT in_serverNameLength, SQLWCHAR* in_userName,
                          SQLSMALLINT in_userNameLength, SQLWCHAR* in_authentication,
                          SQLSMALLINT in_authenticationLength) override;
    SQLRETURN SQLDriverConnectW(Connection& io_connection, SQLHWND in_windowHandle,
                                SQLWCHAR* in_connStr, SQLSMALLINT in_connStrLength,
                                SQLWCHAR* out_connStr, SQLSMALLINT in_bufferLength,
                                SQLSMALLINT* out_connStrLength,
                                SQLUSMALLINT in_driverCompletion) override;
    // The first browse call.
    SQLRETURN SQLBrowseConnectW(Connection& io_connection, SQLWCHAR* in_connStr,
                                SQLSMALLINT in_connStrLength, SQLWCHAR* out_connStr,
                                SQLSMALLINT in_bufferLength, SQLSMALLINT* out_connStrLength) override;
    SQLRETURN SQLNativeSqlW(Connection& io_connection, SQLWCHAR* in_text, SQLINTEGER in_textLength,
                            SQLWCHAR* out_text, SQLINTEGER in_bufferLength,
                            SQLINTEGER* out_length) override;
    SQLRETURN SQLGetFunctions(Connection& io_connection, SQLUSMALLINT in_functionId,
                              SQLUSMALLINT* out_supported) override;
    SQLRETURN SQLGetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute,
                                SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                                SQLINTEGER* out_length) override;
    SQLRETURN SQLSetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute,
                                SQLPOINTER in_value, SQLINTEGER in_length) override;
};

// C3: a browse-connect waits for more input.
class ConnectionState3 : public ConnectionStateConnected {
public:
    int GetNumber() const override { return 3; }
    // Without statements there is nothing to execute: SQL_INVALID_HANDLE,
    // nothing posted.
    SQLRETURN SQLExecute(Connection& io_connection, Statement& io_statement) override;
    SQLRETURN SQLExecDirectW(Connection& io_connection, Statement& io_statement,
                             SQLWCHAR* in_text, SQLINTEGER in_textLength) override;
    SQLRETURN SQLAllocHandle(Connection& io_connection, SQLSMALLINT in_handleType,
                             SQLHANDLE in_inputHandle, SQLHANDLE* out_handle) override;
    SQLRETURN SQLFreeHandle(Connection& io_connection, SQLSMALLINT in_handleType,
                            SQLHANDLE in_handle) override;
    // A later browse call, over the settings the connection kept.
    SQLRETURN SQLBrowseConnectW(Connection& io_connection, SQLWCHAR* in_connStr,
                                SQLSMALLINT in_connStrLength, SQLWCHAR* out_connStr,
                                SQLSMALLINT in_bufferLength, SQLSMALLINT* out_connStrLength) override;
    SQLRETURN SQLDisconnect(Connection& io_connection) override;
    SQLRETURN SQLNativeSqlW(Connection& io_connection, SQLWCHAR* in_text, SQLINTEGER in_textLength,
                            SQLWCHAR* out_text, SQLINTEGER in_bufferLength,
                            SQLINTEGER* out_length) override;
    SQLRETURN SQLGetFunctions(Connection& io_connection, SQLUSMALLINT in_functionId,
                              SQLUSMALLINT* out_supported) override;
    SQLRETURN SQLGetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute,
                                SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                                SQLINTEGER* out_length) override;
    SQLRETURN SQLSetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute,
                                SQLPOINTER in_value, SQLINTEGER in_length) override;
};

// C4: connected, no statements.
class ConnectionState4 : public ConnectionStateConnected {
public:
    int GetNumber() const override { return 4; }
    // Without statements there is nothing to execute: SQL_INVALID_HANDLE,
    // nothing posted.
    SQLRETURN SQLExecute(Connection& io_connection, Statement& io_statement) override;
    SQLRETURN SQLExecDirectW(Connection& io_connection, Statement& io_statement,
                             SQLWCHAR* in_text, SQLINTEGER in_textLength) override;
    // The first statement makes the connection C5; its allocation must succeed.
    SQLRETURN SQLAllocHandle(Connection& io_connection, SQLSMALLINT in_handleType,
                             SQLHANDLE in_inputHandle, SQLHANDLE* out_handle) override;
    SQLRETURN SQLBrowseConnectW(Connection& io_connection, SQLWCHAR* in_connStr,
                                SQLSMALLINT in_connStrLength, SQLWCHAR* out_connStr,
                                SQLSMALLINT in_bufferLength, SQLSMALLINT* out_connStrLength) override;
    SQLRETURN SQLDisconnect(Connection& io_connection) override;
    SQLRETURN SQLFreeHandle(Connection& io_connection, SQLSMALLINT in_handleType,
                            SQLHANDLE in_handle) override;
    SQLRETURN SQLSetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute,
                                SQLPOINTER in_value, SQLINTEGER in_length) override;

protected:
    // Stops the process when a statement allocation answered anything but
    // SQL_SUCCESS; returns the result otherwise.
    static SQLRETURN CheckAllocation(SQLRETURN in_result, SQLSMALLINT in_handleType);
};

// C5: connected with statements, no transaction.
class ConnectionState5 : public ConnectionStateStatement {
public:
    int GetNumber() const override { return 5; }
    SQLRETURN ExecuteCatalogFunction(Connection& io_connection, Statement& io_statement,
                                     CatalogFunctionId in_id,
                                     const std::vector<Support::Variant>& in_arguments) override;
    // Every statement goes before the data-store connection closes.
    SQLRETURN SQLDisconnect(Connection& io_connection) override;
    SQLRETURN SQLEndTran(Connection& io_connection, SQLSMALLINT in_handleType,
                         SQLSMALLINT in_completionType) override;
    SQLRETURN SQLExecute(Connection& io_connection, Statement& io_statement) override;
    SQLRETURN SQLExecDirectW(Connection& io_connection, Statement& io_statement,
                             SQLWCHAR* in_text, SQLINTEGER in_textLength) override;
    SQLRETURN SQLSetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute,
                                SQLPOINTER in_value, SQLINTEGER in_length) override;
};

// C6: a transaction is in progress.
class ConnectionState6 : public ConnectionStateStatement {
public:
    int GetNumber() const override { return 6; }
    SQLRETURN SQLDisconnect(Connection& io_connection) override;
    SQLRETURN SQLEndTran(Connection& io_connection, SQLSMALLINT in_handleType,
                         SQLSMALLINT in_completionType) override;
    SQLRETURN SQLExecute(Connection& io_connection, Statement& io_statement) override;
    SQLRETURN SQLExecDirectW(Connection& io_connection, Statement& io_statement,
                             SQLWCHAR* in_text, SQLINTEGER in_textLength) override;
    SQLRETURN SQLSetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute,
                                SQLPOINTER in_value, SQLINTEGER in_length) override;
};

}  // namespace ODBC
}  // namespace Talvik
