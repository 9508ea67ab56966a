// Connection: the object behind an ODBC connection handle. Beside it stands
// the data-store connection, which does every real action; the connection
// keeps the diagnostics, the transaction bookkeeping and a small table of
// information values it answers itself.
#pragma once

#include <sqltypes.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "AutoPtr.h"
#include "CallGate.h"
#include "CatalogFunctionId.h"
#include "ConnectionStateManager.h"
#include "ConnectionTransactionManager.h"
#include "CriticalSection.h"
#include "DiagManager.h"
#include "EncodingType.h"
#include "ODBCTaskContainer.h"
#include "SharedPtr.h"
#include "Variant.h"

namespace Talvik {
namespace Support {
class AttributeData;
class ICredentials;
class ILogger;
class IMessageSource;
}  // namespace Support
namespace DSI {
class IConnection;
}  // namespace DSI

namespace ODBC {

class AppDescriptor;
class ConnectionAttributes;
class ConnectionSettings;
class Environment;
class Statement;

class Connection : public ODBCTaskContainer {
public:
    // Takes the data-store connection over once construction succeeded (a
    // failing constructor leaves it to the caller) and the credentials always.
    Connection(Environment* in_environment, DSI::IConnection* in_dsiConnection,
               Support::AutoPtr<Support::ICredentials>& io_credentials);
    ~Connection() override;

    // SQLEndTran on the connection (in_handleType SQL_HANDLE_DBC) or for its
    // environment (SQL_HANDLE_ENV): SQL_SUCCESS without a transaction in
    // progress; a failed commit or rollback leaves the connection suspended.
    SQLRETURN SQLEndTran(SQLSMALLINT in_handleType, SQLSMALLINT in_completionType);
    // in_bufferLength counts bytes.
    SQLRETURN SQLGetInfoW(SQLUSMALLINT in_infoType, SQLPOINTER out_value,
                          SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length);
    SQLRETURN SQLGetConnectAttr(SQLINTEGER in_attribute, SQLPOINTER out_value,
                                SQLINTEGER in_bufferLength, SQLINTEGER* out_length);
    // HY010 before a connection exists; HY009 for a null result pointer.
    SQLRETURN SQLGetFunctions(SQLUSMALLINT in_functionId, SQLUSMALLINT* out_supported);
    // Statements and explicit descriptors on the connection (in_handleType
    // SQL_HANDLE_STMT or SQL_HANDLE_DESC); the connection lock is skipped when
    // the driver allows more concurrency for statements.
    SQLRETURN SQLAllocHandle(SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle, SQLHANDLE* out_handle);
    SQLRETURN SQLFreeHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle);
    // The states' part: a new statement or explicit descriptor, made,
    // registered in the driver's maps and listed here.
    void AllocateStatement(SQLHANDLE* out_handle);
    void AllocateExplicitAppDescriptor(SQLHANDLE* out_handle);
    // Destroys the statement or explicit descriptor behind the handle and
    // unregisters the handle: "InvalidStmt" or "InvalidAppDesc" for an unknown
    // handle, HY017 for a statement's own descriptor.
    void FreeStatement(SQLHANDLE in_handle);
    // Before any lock of the free: waits until the statement behind the
    // handle is in no call of another thread.
    void WaitForStatementCall(SQLHANDLE in_handle);
    void FreeExplicitAppDescriptor(SQLHANDLE in_handle);
    // Refused with HY010 while statements run asynchronously or need data.
    SQLRETURN SQLSetConnectAttr(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_length);
    SQLRETURN SQLNativeSqlW(SQLWCHAR* in_text, SQLINTEGER in_textLength, SQLWCHAR* out_text,
                            SQLINTEGER in_bufferLength, SQLINTEGER* out_length);

    // The connect functions. Text lengths count characters (or are SQL_NTS);
    // the output connection string is written in whole characters.
    SQLRETURN SQLConnectW(SQLWCHAR* in_serverName, SQLSMALLINT in_serverNameLength,
                          SQLWCHAR* in_userName, SQLSMALLINT in_userNameLength,
                          SQLWCHAR* in_authentication, SQLSMALLINT in_authenticationLength);
    SQLRETURN SQLDriverConnectW(SQLHWND in_windowHandle, SQLWCHAR* in_connStr,
                                SQLSMALLINT in_connStrLength, SQLWCHAR* out_connStr,
                                SQLSMALLINT in_bufferLength, SQLSMALLINT* out_connStrLength,
                                SQLUSMALLINT in_driverCompletion);
    SQLRETURN SQLBrowseConnectW(SQLWCHAR* in_connStr, SQLSMALLINT in_connStrLength,
                                SQLWCHAR* out_connStr, SQLSMALLINT in_bufferLength,
                                SQLSMALLINT* out_connStrLength);
    // Refused with 25000 while a transaction is open, unless the last
    // SQLEndTran failed; then the transaction is dropped.
    SQLRETURN SQLDisconnect();

    // The step every connect path shares: stores the connection string (with
    // secrets masked) in the data-store connection, connects, and takes the
    // data-store connection's locale and default query time-out.
    void CompleteConnection(ConnectionSettings& in_settings);
    // The data-store connection's locale, else the driver-wide "DriverLocale".
    void SetConnectionLocale();
    // Caches SQL_DATA_SOURCE_NAME unless it is cached already.
    void SetDataSourceName();
    const std::string& GetLocale() const { return m_locale; }
    // A browse-connect's settings kept for its next call, or null.
    ConnectionSettings* GetSettings() { return m_settings.Get(); }
    // Takes the settings over, destroying those held before.
    void SetSettings(Support::AutoPtr<ConnectionSettings>& io_settings);

    // Each new statement's SQL_ATTR_QUERY_TIMEOUT, in seconds, when not 0.
    void SetDefaultQueryTimeout(uint32_t in_seconds) { m_defaultQueryTimeout = in_seconds; }
    uint32_t GetDefaultQueryTimeout() const { return m_defaultQueryTimeout; }
    // Takes only the cancel lock: returns at once while a cancelable call
    // runs (which the data store is told of), waits behind a non-cancelable one.
    SQLRETURN SQLCancelHandle();
    // The statement's execution under the connection lock, with the
    // transaction begun first (manual commit) and completed after (autocommit).
    SQLRETURN SQLExecute(Statement* in_statement);
    SQLRETURN SQLExecDirectW(Statement* in_statement, SQLWCHAR* in_text, SQLINTEGER in_length);
    // A catalog function on the statement under the connection lock, with the
    // transaction begun first; HY010 while the connection has no statements.
    SQLRETURN ExecuteCatalogFunction(Statement* in_statement, CatalogFunctionId in_id,
                                     const std::vector<Support::Variant>& in_arguments);

    // The value of an information type (borrowed) or null: the data-store
    // driver's, environment's and connection's properties, then this
    // connection's own table.
    Support::AttributeData* GetInfo(SQLUSMALLINT in_infoType);
    // SQL_TXN_CAPABLE is not SQL_TC_NONE.
    bool IsTransactionsSupported();

    bool IsAutocommitEnabled() { return m_transactionManager.GetAutoCommitEnabled(); }
    void SetAutocommitEnabled(bool in_enabled) { m_transactionManager.SetAutoCommitEnabled(in_enabled); }
    bool IsTransactionInProgress() { return m_transactionManager.GetTransactionInProgress(); }
    // Whether the session has the application's transaction open (begun by
    // autocommit off or its own text), by the data store's one answer: a
    // transaction only due is not open. Where the data store does not say,
    // the transaction in progress.
    bool IsApplicationTransactionOpen();
    // Whether the session has any transaction block open (the
    // application's or a cursor's own); where the data store does not say,
    // true (a connection call then refuses as inside one).
    bool IsTransactionOpen();
    // The autocommit attribute changed (the data store was told first).
    void SwitchAutocommit(bool in_on);
    // False when the reason was posted (to in_statement's diagnostics, or here).
    bool BeginTransaction(Statement* in_statement)
    {
        return m_transactionManager.BeginTransaction(in_statement);
    }
    // BeginTransaction inside one of the statement's own calls (its lock
    // held), for its diagnostics, except that a statement the data store
    // refuses inside a transaction (in_outsideTransaction) opens none when
    // none is open: in manual-commit mode it then runs on its own. A
    // statement whose own results hold the session begins the transaction as
    // that holder, beside its rows (its re-execution, SQLPrepare,
    // SQLMoreResults). Autocommit on: nothing to begin.
    bool BeginTransactionInCall(Statement& io_statement, bool in_outsideTransaction)
    {
        return IsAutocommitEnabled() || BeginManualTransactionInCall(io_statement, in_outsideTransaction);
    }
    // Whether the statement text (SQLWCHAR units, or SQL_NTS) is one the data
    // store refuses inside a transaction; false in autocommit mode, where the
    // answer changes nothing.
    bool IsRefusedInTransaction(SQLWCHAR* in_text, SQLINTEGER in_length);
    void CommitAllTransactions(bool in_flag) { m_transactionManager.CommitAllTransactions(in_flag); }
    void RollbackAllTransactions(bool in_flag) { m_transactionManager.RollbackAllTransactions(in_flag); }
    void CompleteStatementTransactions() { m_transactionManager.CompleteStatementTransactions(); }
    ConnectionTransactionManager& GetTransactionManager() { return m_transactionManager; }
    // Applies an ended transaction to the connection's statements.
    void EndStatementTransactions(SQLSMALLINT in_completionType, bool in_endTransactionFlag);
    bool HasStatements() const;
    // A call of one of the connection's statements (dispatched or inline,
    // its diagnostics too) or of one of its descriptors runs on another
    // thread.
    bool HasStatementInCall() const;
    // The calls counted on the connection rather than on a statement: those
    // of its descriptors (the implicit ones of its statements and its
    // explicit ones) and the frees of its statements. A disconnect destroys
    // them all, and waits for these calls as for a statement's.
    void BeginCountedCall() { m_countedCalls.fetch_add(1, std::memory_order_seq_cst); }
    void EndCountedCall(CallExit& io_exit)
    {
        m_gate.EndCall([this] { m_countedCalls.fetch_sub(1, std::memory_order_seq_cst); }, &io_exit);
    }
    // A call refused at the shut gate, from inside its entry until it has
    // posted its HY010: its statement stays until it ends, yet the
    // disconnect's look for calls inside does not count it.
    void BeginRefusedCall() { m_refusedCalls.fetch_add(1, std::memory_order_seq_cst); }
    void EndRefusedCall()
    {
        m_gate.EndCall([this] { m_refusedCalls.fetch_sub(1, std::memory_order_seq_cst); });
    }
    // For an application's call of one of the connection's statements or
    // descriptors, inside its entry (HandleEntry), before its mark and again
    // after it: false once SQLDisconnect or the connection's free is about to
    // destroy the handles. The call then answers without going in.
    bool AdmitsCall() const { return m_gate.IsOpen(); }
    // The gate itself, which the connection's statements tell of their
    // calls' ends.
    CallGate& GetCallGate() { return m_gate; }
    // SQLFreeHandle of this connection with its handles' calls shut out: HY010
    // (posted here) while one of its statements or descriptors is inside a
    // call of another thread, which the free would destroy under it; else
    // true, and the gate stays shut for the destruction.
    bool CloseForFree();
    // Opens the gate a free that then failed left shut.
    void ReopenAfterFailedFree() { SetClosing(false); }

    // The descriptors the application allocated on this connection, owned by
    // it: Delete destroys one (an unlisted one raises "InvalidExplAppDesc"),
    // the connection's end destroys those left.
    void AddExplicitAppDescriptor(AppDescriptor* in_descriptor);
    void DeleteExplicitAppDescriptor(AppDescriptor* in_descriptor);
    bool HasOpenCursors() const { return m_stateManager.HasOpenCursors(); }
    bool IsConnected() const { return m_stateManager.GetIsConnected(); }
    ConnectionStateManager& GetStateManager() { return m_stateManager; }
    ConnectionAttributes* GetAttributes() { return m_attributes; }
    // Under the cancel lock, which the caller holds.
    bool IsInCancelableFunction() const
    {
        return 0 != (m_cancelState.load(std::memory_order_acquire) & CANCEL_IN_CANCELABLE);
    }

    // New statements start with asynchronous execution when it is on.
    // The connection-wide SQL_ATTR_ASYNC_ENABLE: every statement of the
    // connection takes it now, and each later one when it is built.
    void SetStatementExecutionMode(bool in_async);
    bool GetStatementExecutionMode() const { return m_asyncStatementExecution; }

    // Counted on whichever thread starts or finishes a statement's task;
    // std::overflow_error at the largest count.
    void OnChildStatementStartAsync();
    void OnChildStatementFinishAsync();
    void OnChildStatementEnteringNeedData();
    void OnChildStatementExitingNeedData();
    bool HasStatementsInAsyncOrNeedData(uint32_t& out_numAsync, uint32_t& out_numNeedData);

    // After each connect attempt: autocommit is on when SQL_ATTR_AUTOCOMMIT
    // has no value or is SQL_AUTOCOMMIT_ON.
    void GetAndSetAutocommitEnabled();
    // An autocommit-off asked for before the connection could tell whether
    // the data source has transactions; once set it stays set.
    void SetDelayedAutocommitOff(bool in_autocommitSetting);
    // After a successful connect: a remembered autocommit-off takes effect
    // when the data source has transactions.
    void ApplyDelayedAutocommitSetting();
    void CacheAppCharEncoding();
    Support::EncodingType GetAppCharEncoding() const { return m_appCharEncoding; }

    Environment* GetParentEnvironment() { return m_parentEnvironment; }
    DSI::IConnection* GetDSIConnection() { return m_dsiConnection; }
    DiagManager& GetDiagManager() { return m_diagManager; }
    Support::ILogger* GetLog() { return m_log; }
    Support::CriticalSection& GetCriticalSection() { return m_criticalSection; }
    void* GetHandle() const { return m_handle; }
    void SetHandle(void* in_handle) { m_handle = in_handle; }

    // A cancelable call of in_statement that found SetCallEndWaiter set,
    // holding none of the driver's locks: sleeps until the waiter, woken by
    // the statement's lock that this call let go, cleared its mark, at most
    // one slice.
    void WaitForCallEndWaiter(const Statement& in_statement);

    // The connection's statements, owned by it. Delete destroys one (an
    // unlisted one raises "InvalidStmt"); the connection's end destroys those left.
    void AddStatement(Statement* in_statement);
    void DeleteStatement(Statement* in_statement);
    // Every statement goes, its handle with it, and the counts follow. A
    // failure with one statement is logged at error level under in_caller's
    // name and does not keep the others.
    void DeleteAllStatements(const char* in_caller = "DeleteAllStatements");
    // The disconnect's close (Statement::CloseCursorForDisconnect) of every
    // statement with an open cursor.
    void CloseOpenCursors();
    void NotifyCursorOpened() { m_stateManager.NotifyCursorOpened(); }
    void NotifyCursorClosed() { m_stateManager.NotifyCursorClosed(1); }
    // 34000 "CursorNameTooLong" beyond SQL_MAX_CURSOR_NAME_LEN, 3C000
    // "DuplicateCursorName" when another statement has the name.
    void SetCursorNameForStatement(const Support::talvik_wstring& in_name, Statement* in_statement);



private:
    // SQLGetInfoW's work, under the connection lock or, for a value that
    // never changes while connected, without it.
    SQLRETURN GetInfoCall(SQLUSMALLINT in_infoType, SQLPOINTER out_value, SQLSMALLINT in_bufferLength,
                          SQLSMALLINT* out_length);
    // BeginTransactionInCall with autocommit off.
    bool BeginManualTransactionInCall(Statement& io_statement, bool in_outsideTransaction);
    void LogFailure(const char* in_function);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    friend class CancelableSection;
    friend class NonCancelableSection;
    friend class ExecutionSection;

    template <class Run>
    SQLRETURN RunExecution(Statement& io_statement, const char* in_function, Run in_run);

    void SeedInfoCache();
    void DeleteAllExplicitAppDescriptors();
    // A copy of the list, taken under its lock.
    // Calls in_call for each statement outside the list's lock (a statement
    // operation holds its own locks when it takes the list's); a statement
    // freed meanwhile on another thread is destroyed only after the walk.
    template <typename Call>
    void ForEachStatement(Call in_call) const;
    // Waits until no walk holds a statement taken off the list.
    void WaitForStatementWalks() const;
    // Under this connection lock: the statement whose execution holds the
    // data store's session across calls for another thread, entered between
    // its calls and counted as a walk, with the data store acting for it;
    // null when no statement holds the session so. Leave undoes it, once, on
    // the thread that entered it.
    Statement* EnterSessionHolder();
    void LeaveSessionHolder();
    // Shuts the gate of AdmitsCall (every call that looked at it open after
    // its mark is marked by then, a later one is refused), or opens it
    // again. Nothing waits.
    void SetClosing(bool in_closing);
    // SQLDisconnect's wait beside other threads' calls, with the gate shut
    // and none of the driver's locks held: a call that waits for the session
    // or the connection and has sent nothing yet ends with HY008 (that wait
    // at once), and the rest (a command on the wire, a holder reading its
    // rows, a call that works or sleeps so that an end gets in, an inline
    // call) are waited for, woken by each end, until none is left.
    void EndCallsBesideDisconnect();
    // Once the gate is shut and the handles in_statements (taken off the
    // list) are out of the maps: until the calls that found them first
    // (refused, posting their HY010) and the counted calls have left.
    void WaitForRefusedCalls(const std::vector<Statement*>& in_statements) const;
    // SQLDisconnect's work once no other call is left, under this lock.
    SQLRETURN DisconnectAlone();
    // EnterSessionHolder's wait once every statement it tried was inside a
    // call or a cancel: sleeps until in_working's call ends, or one slice on
    // io_section when none works (a waiting call's lock, the cancel section
    // of an idle statement that SQLCancel holds), all held by the walk.
    void WaitForCallEnd(Support::CriticalSection& io_section, Statement* in_working);
    // Clears the mark that this thread set on io_statement (none when null)
    // and wakes the calls deferred behind it; io_statement becomes null.
    void ClearCallEndWaiter(Statement*& io_statement);
    void EndStatementWalk() const;
    // The frame's code after the state returned in_code.
    SQLRETURN FinishCall(SQLRETURN in_code);
    // What every connect call does after its state returned in_code.
    SQLRETURN FinishConnectCall(SQLRETURN in_code, bool in_isConnect, bool in_isBrowse);
    // Posts the exception being handled as one record; called in a catch handler.
    void PostCurrentException(const char* in_function);
    // Under the cancel lock: a pending cancel is cleared in the data store once.
    void ClearPendingCancel();

    ConnectionTransactionManager m_transactionManager;
    ConnectionStateManager m_stateManager;
    DSI::IConnection* m_dsiConnection;  // owned
    // What the diagnostics read their messages from, kept as long as they live.
    Support::SharedPtr<Support::IMessageSource> m_messageSource;
    DiagManager m_diagManager;
    ConnectionAttributes* m_attributes;  // owned
    Support::AutoPtr<ConnectionSettings> m_settings;
    Environment* m_parentEnvironment;
    Support::ILogger* m_log;
    std::vector<AppDescriptor*> m_explicitAppDescriptors;  // owned
    // The lock order, the gate and the rules of the fields below that two
    // threads touch are written once, in LockOrder.md beside this file.
    // This connection lock (lock 2 there).
    Support::CriticalSection m_criticalSection;
    Support::CriticalSection m_explicitAppDescriptorsLock;
    Support::CriticalSection m_cancelLock;
    Support::CriticalSection m_infoCacheLock;
    mutable Support::CriticalSection m_statementsLock;
    std::vector<Statement*> m_statements;  // owned
    std::map<SQLUSMALLINT, Support::AttributeData*> m_infoCache;  // values owned
    std::string m_locale;
    uint32_t m_defaultQueryTimeout;
    // Whether a cancelable function runs, with SQLCancelHandle's own mark,
    // as one word. The bits of m_cancelState. They change under the cancel lock, except
    // that an execution enters and leaves its cancelable function without it
    // while SQLCancelHandle does not run (the word goes from 0 to
    // CANCEL_IN_CANCELABLE and back): SQLCancelHandle sees the word before
    // or after the exchange, as it would see the lock taken before or after.
    enum : uint32_t {
        CANCEL_IN_CANCELABLE = 1,  // a cancelable function is running
        CANCEL_RUNNING = 2         // SQLCancelHandle holds the cancel lock
    };
    std::atomic<uint32_t> m_cancelState;
    Support::AutoPtr<Support::ICredentials> m_credentials;
    Support::EncodingType m_appCharEncoding;
    bool m_delayedAutocommitOff;
    Support::CriticalSection m_childCountersLock;
    uint32_t m_numChildStatementsInAsync;
    uint32_t m_numChildStatementsInNeedData;
    bool m_asyncStatementExecution;
    bool m_isCancelPending;  // under the cancel lock
    // The statement EnterSessionHolder holds still, and the thread whose call
    // holds it (0: none); only that thread reads the statement.
    std::atomic<Statement*> m_sessionHolder{nullptr};
    std::atomic<uint64_t> m_sessionHolderThread{0};
    std::atomic<uint32_t> m_countedCalls{0};
    std::atomic<uint32_t> m_refusedCalls{0};
    // AdmitsCall's gate.
    mutable CallGate m_gate;
    // Walks of the statement list under way; a leaf lock.
    mutable std::mutex m_walksLock;
    mutable std::condition_variable m_walksEnded;
    mutable uint32_t m_statementWalks;
    // A waiter's mark on a statement (SetCallEndWaiter) is cleared under
    // this leaf lock, and the calls deferred behind it are woken.
    std::mutex m_callEndWaiterLock;
    std::condition_variable m_callEndWaiterGone;
    void* m_handle;
};

}  // namespace ODBC
}  // namespace Talvik
