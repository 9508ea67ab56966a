// Statement: the object behind an ODBC statement handle. It owns the attribute
// store, the diagnostics, the four implicit descriptors, the data-store
// statement with its data engine, the query manager of the current query, the
// cursor name and the current state object. Its ODBC operations run the state
// operation of the same name inside one frame: locks, cancel bookkeeping,
// entry logging, clearing of the diagnostics, the state switch, the
// return-code rule and the conversion of every failure into one record.
#pragma once

#include <sqltypes.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "BulkProcessorCache.h"
#include "CatalogFunctionId.h"
#include "CriticalSection.h"
#include "DiagManager.h"
#include "ICursorStatement.h"
#include "IDescriptorOwner.h"
#include "ODBCTaskContainer.h"
#include "QueryExecutorStatement.h"
#include "StatementAttributes.h"
#include "Variant.h"
#include "WaitBound.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {
class ILogger;
class IMessageSource;
class SqlTypeMetadata;
}  // namespace Support
namespace DSI {
class IDataEngine;
class IStatement;
}  // namespace DSI

namespace ODBC {

class AppDescriptor;
class AppDescriptorRecord;
class Connection;
class Descriptor;
class ImplParamDescriptor;
class ImplRowDescriptor;
class ImplicitAppDescriptor;
class QueryManager;
class StatementState;

class Statement : public IDescriptorOwner,
                  public ODBCTaskContainer,
                  public ICursorStatement,
                  public QueryExecutorStatement {
public:
    // A statement in S1 over a new data-store statement of the connection.
    Statement(void* in_handle, Connection* in_connection);
    ~Statement() override;

    // The ODBC operations.
    SQLRETURN SQLBindCol(SQLUSMALLINT in_column, SQLSMALLINT in_cType, SQLPOINTER in_value,
                         SQLLEN in_bufferLength, SQLLEN* in_indicator);
    SQLRETURN SQLBindParameter(SQLUSMALLINT in_number, SQLSMALLINT in_ioType, SQLSMALLINT in_cType,
                               SQLSMALLINT in_sqlType, SQLULEN in_columnSize, SQLSMALLINT in_digits,
                               SQLPOINTER in_value, SQLLEN in_bufferLength, SQLLEN* in_indicator);
    // May come from any thread while another call runs on the statement.
    SQLRETURN SQLCancel();
    SQLRETURN SQLCloseCursor();
    // The close of the connection's disconnect, which is no call of the
    // application's on the statement: the records stay those of its last
    // call (a call refused beside the disconnect keeps its HY010 while the
    // handle stays), and a failure goes to the log.
    SQLRETURN CloseCursorForDisconnect();
    SQLRETURN SQLColAttributeW(SQLUSMALLINT in_column, SQLUSMALLINT in_field,
                               SQLPOINTER out_charAttr, SQLSMALLINT in_bufferLength,
                               SQLSMALLINT* out_stringLength, SQLLEN* out_numericAttr);
    SQLRETURN SQLDescribeColW(SQLUSMALLINT in_column, SQLWCHAR* out_name,
                              SQLSMALLINT in_bufferLength, SQLSMALLINT* out_nameLength,
                              SQLSMALLINT* out_dataType, SQLULEN* out_columnSize,
                              SQLSMALLINT* out_digits, SQLSMALLINT* out_nullable);
    SQLRETURN SQLDescribeParam(SQLUSMALLINT in_number, SQLSMALLINT* out_dataType,
                               SQLULEN* out_size, SQLSMALLINT* out_digits,
                               SQLSMALLINT* out_nullable);
    // The statement's share of a commit or rollback; keeps the diagnostics.
    SQLRETURN EndTransaction(SQLSMALLINT in_completionType, bool in_flag);
    SQLRETURN SQLExecDirectW(SQLWCHAR* in_text, SQLINTEGER in_length);
    SQLRETURN SQLExecute();
    SQLRETURN SQLExtendedFetch(SQLUSMALLINT in_orientation, SQLLEN in_offset,
                               SQLULEN* out_rowCount, SQLUSMALLINT* out_rowStatus);
    SQLRETURN SQLFetch();
    SQLRETURN SQLFetchScroll(SQLSMALLINT in_orientation, SQLLEN in_offset);
    SQLRETURN SQLFreeStmt(SQLUSMALLINT in_option);
    SQLRETURN SQLGetCursorNameW(SQLWCHAR* out_name, SQLSMALLINT in_bufferLength,
                                SQLSMALLINT* out_length);
    SQLRETURN SQLGetData(SQLUSMALLINT in_column, SQLSMALLINT in_cType, SQLPOINTER out_value,
                         SQLLEN in_bufferLength, SQLLEN* out_indicator);
    SQLRETURN SQLGetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER out_value,
                              SQLINTEGER in_bufferLength, SQLINTEGER* out_length);
    SQLRETURN SQLMoreResults();
    SQLRETURN SQLNumParams(SQLSMALLINT* out_count);
    SQLRETURN SQLNumResultCols(SQLSMALLINT* out_count);
    SQLRETURN SQLParamData(SQLPOINTER* out_value);
    SQLRETURN SQLPrepareW(SQLWCHAR* in_text, SQLINTEGER in_length);
    SQLRETURN SQLPutData(SQLPOINTER in_data, SQLLEN in_length);
    SQLRETURN SQLRowCount(SQLLEN* out_count);
    SQLRETURN SQLSetCursorNameW(SQLWCHAR* in_name, SQLSMALLINT in_length);
    SQLRETURN SQLSetPos(SQLSETPOSIROW in_row, SQLUSMALLINT in_operation, SQLUSMALLINT in_lockType);
    SQLRETURN SQLSetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_length);
    SQLRETURN ExecuteCatalogFunction(CatalogFunctionId in_id,
                                     const std::vector<Support::Variant>& in_arguments);

    // How a transition keeps SQLCancel off the state it replaces.
    enum TransitionLock {
        TRANSITION_TAKE_SECTION,   // under the cancel section, taken for it
        TRANSITION_SECTION_HELD,   // the calling thread holds the cancel section
        // The caller's frame is in its cancelable function: the old state
        // lives on until the frame has left it.
        TRANSITION_IN_CANCELABLE
    };
    // Takes the state over and tells the connection of cursor and need-data
    // changes; null does nothing.
    void TransitionState(StatementState* in_state, TransitionLock in_lock = TRANSITION_TAKE_SECTION);
    bool HasCursor();
    // From the thread inside the statement's call (or under its lock).
    bool IsInCancelableFunction() const { return m_inCancelable.load(std::memory_order_relaxed); }
    // From SQLCancel's own steps (the states' SQLCancel), under the cancel
    // section: whether this SQLCancel found an operation in its cancelable
    // function. The frame may leave that function meanwhile (it then waits
    // for the section before anything else), but the answer stays SQLCancel's
    // one reading to its end.
    bool IsCancelingCancelableFunction() const { return m_cancelFoundCancelable; }
    // The running operation is the application's close (SQLCloseCursor,
    // SQLFreeStmt with SQL_CLOSE), whose frame holds the cancel section once.
    bool IsApplicationClose() const { return m_inCloseFrame && m_frameCancelSectionDepth == 1; }
    // For such a close of a statement whose engine holds the session: the
    // query manager's end of its results (the cursor closed first when
    // in_closeCursor) with the cancel section open. What the data store
    // still reads of the query (a streaming cursor's rest, read to keep the
    // transaction) may last as long as the query, and SQLCancel from another
    // thread ends that read rather than wait for it. The state and the
    // manager stay as they are until the section is taken back (a
    // transition and a manager's delete take it), and the statement's lock
    // keeps every other call of the statement out meanwhile.
    void EndResultsWithCancelOpen(QueryManager& io_manager, bool in_closeCursor);
    // An asynchronous task of the statement is installed and has not ended;
    // the operation running meanwhile is the task's.
    bool IsTaskRunning();
    // Whether the running operation's frame found the log taking entrance
    // lines: 1 yes, 0 no, -1 outside a frame (look at the log).
    int EntranceLinesTraced() const { return m_entranceTraced.load(std::memory_order_relaxed); }
    // HY008 "OperationCanceled" when a cancel reached the running cancelable call.
    void CheckAndThrowCanceledOperation();

    // Takes the manager over (null allowed, which also drops the data engine).
    void ReplaceQueryManager(QueryManager* in_queryManager);
    void SetPreparedBySQLPrepare(bool in_prepared) { m_preparedBySQLPrepare = in_prepared; }
    // The statement text is one the data store refuses inside a transaction.
    void SetOutsideTransaction(bool in_outside) { m_outsideTransaction = in_outside; }
    bool GetOutsideTransaction() const { return m_outsideTransaction; }
    bool GetPreparedBySQLPrepare() const { return m_preparedBySQLPrepare; }
    // Whether data at execution of this parameter goes to the data store in
    // converted pieces: false when both sides are character or binary, and
    // for character text into an approximate number.
    bool ShouldZORQHandlePushedParamsFor(const Support::SqlTypeMetadata& in_sqlMetadata,
                                         const AppDescriptorRecord& in_record) const override;

    void SetARDExplicitDescriptor(AppDescriptor* in_descriptor);
    void SetAPDExplicitDescriptor(AppDescriptor* in_descriptor);
    bool IsOriginalImplicitARD(const AppDescriptor* in_descriptor) const;
    bool IsOriginalImplicitAPD(const AppDescriptor* in_descriptor) const;
    void DropDescriptor(Descriptor* in_descriptor) override;

    const Support::talvik_wstring& GetCursorName() const { return m_cursorName; }
    // 34000 for a name that begins with "SQL_CUR" or "SQLCUR".
    void SetCursorName(const Support::talvik_wstring& in_name);

    // The cursor-defining attributes, which only S1 lets the application set.
    static bool IsSpecialAttrToSetOnStmt(int32_t in_attribute);
    // Names for log lines; null for an id without one.
    static const char* GetStmtAttrName(int32_t in_attribute);
    static const char* GetColAttrName(int32_t in_field);

    // IDescriptorOwner.
    Support::CriticalSection& GetCriticalSection() override { return m_criticalSection; }
    // A call of the statement runs and sleeps in a wait (for a lock, the
    // session), rather than working towards its end.
    bool IsCallWaiting() const { return m_callWaitBound.IsWaiting(); }
    // Another thread waits, under the connection's lock, for this
    // statement's call to end (a transaction's end): the statement's next
    // cancelable call lets the waiter in first (LockOrder.md, "The call
    // asleep for an end").
    void SetCallEndWaiter(bool in_set) { SetCancelBit(CANCEL_END_WAITER, in_set); }
    bool HasCallEndWaiter() const { return 0 != (m_cancelState.load(std::memory_order_acquire) & CANCEL_END_WAITER); }
    StatementAttributes* GetAttributes() override { return m_attributes; }
    DiagManager& GetDiagManager() override { return m_diagMgr; }
    Connection* GetParentConnection() override { return m_connection; }

    Support::CriticalSection& GetCancelSection() { return m_cancelSection; }
    DSI::IStatement* GetDSIStatement() override { return m_dsiStatement; }
    Connection* GetConnection() { return m_connection; }
    Support::ILogger* GetLog() override { return m_log; }
    BulkProcessorCache* GetBulkProcessorCache() override { return &m_bulkProcessorCache; }
    ImplParamDescriptor* GetIPD() override { return m_ipd; }
    ImplRowDescriptor* GetIRD() override { return m_ird; }
    AppDescriptor* GetARD() { return m_ard; }
    AppDescriptor* GetAPD() override { return m_apd; }
    // The statement's own ARD and APD (for SQL_NULL_HDESC).
    AppDescriptor* GetImplicitARD();
    AppDescriptor* GetImplicitAPD();

    // ICursorStatement and QueryExecutorStatement.
    DSI::IConnection& GetDSIConnection() override;
    Support::IWarningListener* GetDSIWarningListener() override;
    uint32_t GetODBCVersion() override;
    void OnNewResult(DSI::IResult& in_result) override { m_diagMgr.OnNewResult(in_result); }
    DSI::ODBCSemantics& GetSemantics() override;
    // The statement's data engine, made on first use.
    DSI::IDataEngine* GetOrCreateDataEngine();
    // Null while none serves an execution (a kept engine is retired between executions).
    DSI::IDataEngine* GetDataEngine() { return m_dataEngineRetired ? nullptr : m_dataEngine; }
    // For another thread that holds the statement's lock: whether the
    // statement's engine holds the session (out_holds), read under the cancel
    // section, which a SQLCancel that closes the cursor holds without the
    // statement's lock; false, out_holds unchanged, while that section is held.
    bool TryHoldsSession(bool& out_holds);
    QueryManager* GetQueryManager() { return m_queryManager.load(std::memory_order_acquire); }
    StatementState* GetState() { return State(); }
    // The wide text of the prepare under way, kept so that the next prepare
    // reuses its storage; used under the statement's lock only.
    Support::talvik_wstring& GetStatementTextBuffer() { return m_statementText; }
    void* GetHandle() const { return m_handle; }

    // Posts the exception being handled as one record (out of memory as
    // HY001, anything unexpected as "GenErr1"); called in a handler.
    void PostCurrentException(const char* in_function);

    void OnTaskStarted() override;
    void OnTaskFinished() override;

private:
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    friend class CloseFrame;
    friend class NonCancelableStatementSection;
    friend class StatementFrame;
    friend class StatementState;

    // SQLCloseCursor (in_ofApplication) or the disconnect's close.
    SQLRETURN CloseCursor(bool in_ofApplication);

    // The spare blocks of the statement's state objects. A transition holds
    // two states at once and a concurrent SQLCancel may make a third; a
    // block given back while all slots are full goes to the heap. Taken and
    // given back without a lock, as SQLCancel makes and drops its state
    // under the cancel section only.
    class StateBlocks {
    public:
        // A state object fits in one block after its header.
        static const std::size_t BLOCK_SIZE = 64;
        StateBlocks();
        ~StateBlocks();
        // A free block, or null when none is spare.
        void* Take();
        // False when no slot is free; the caller frees the block.
        bool Give(void* in_block);

    private:
        StateBlocks(const StateBlocks&) = delete;
        StateBlocks& operator=(const StateBlocks&) = delete;
        static const int SLOTS = 3;
        std::atomic<void*> m_slots[SLOTS];
    };

    StatementState* State() const { return m_state.load(std::memory_order_acquire); }
    void DeleteRetiredState();
    void InitializeDescriptors(Support::IMessageSource& in_messageSource);
    void ReleaseMembers();
    // A pending cancel is withdrawn from the data store; under the cancel section.
    void ClearPendingCancel();

    // The bits of m_cancelState. They change under the cancel section, but
    // for CANCEL_END_WAITER: the waiting thread sets and clears it without
    // the section (a non-cancelable call holds the section to its end, the
    // very end waited for), and the frame that finds it set looks at it on
    // its locked road. That a cancelable operation runs is a word of its own,
    // m_inCancelable (see the frame in Statement.cpp).
    enum : uint32_t {
        CANCEL_PENDING = 2,        // SQLCancel reached the statement
        CANCEL_RUNNING = 4,        // SQLCancel holds the cancel section
        CANCEL_END_WAITER = 8,     // a thread waits for this call's end
        // The application's close runs EndResultsWithCancelOpen:
        // SQLCancel ends its read (and nothing else) then.
        CANCEL_IN_CLOSE_READ = 16
    };
    bool IsCancelPending() const { return 0 != (m_cancelState.load(std::memory_order_acquire) & CANCEL_PENDING); }
    bool IsInCloseRead() const { return 0 != (m_cancelState.load(std::memory_order_acquire) & CANCEL_IN_CLOSE_READ); }
    void SetCancelBit(uint32_t in_bit, bool in_set) { SetStateBits(m_cancelState, in_bit, in_set); }
    // The frame's entry into and exit from its cancelable function without
    // the section; false: the section's road is to be taken (Statement.cpp).
    enum CancelableEntry {
        ENTRY_MADE = 0,      // inside, without the section
        ENTRY_BY_SECTION,    // nothing marked: the section's road
        ENTRY_RACED_CANCEL   // marked, but a SQLCancel began meanwhile
    };
    CancelableEntry TryEnterCancelableFunction();
    bool TryLeaveCancelableFunction();
    // Under the cancel section (or, for the frame, under the statement's lock
    // with no SQLCancel running).
    void SetInCancelable(bool in_set) { m_inCancelable.store(in_set, std::memory_order_relaxed); }

    // The waits of the statement's calls end at its query timeout or at
    // SQLCancel.
    class CallWaitBound : public Support::WaitBound {
    public:
        explicit CallWaitBound(Statement& in_statement) : m_statement(in_statement) {}

    protected:
        uint32_t WaitTimeoutSeconds() override;

    private:
        Statement& m_statement;
    };

    void* m_handle;
    CallWaitBound m_callWaitBound;
    // Changed by the calls under the statement's lock; SQLCancel reads it.
    std::atomic<StatementState*> m_state;
    // The state a cancelable operation left, deleted at the end of its frame.
    StatementState* m_retiredState;
    // Whether the state has a cursor, for the connection's walks.
    std::atomic<bool> m_hasCursor;
    DSI::IStatement* m_dsiStatement;
    Connection* m_connection;
    StatementAttributes* m_attributes;
    DiagManager m_diagMgr;
    Support::ILogger* m_log;
    ImplParamDescriptor* m_ipd;
    ImplRowDescriptor* m_ird;
    ImplicitAppDescriptor* m_implicitAPD;
    ImplicitAppDescriptor* m_implicitARD;
    AppDescriptor* m_ard;
    AppDescriptor* m_apd;
    Support::CriticalSection m_criticalSection;
    Support::CriticalSection m_cancelSection;
    // The pending cancel, SQLCancel's own run and the two marks beside them.
    std::atomic<uint32_t> m_cancelState;
    // A cancelable operation is running. Written only by the thread that
    // holds the statement's lock (its frame), so a plain store; SQLCancel
    // reads it after its own mark, each side fenced (Statement.cpp).
    std::atomic<bool> m_inCancelable{false};
    // SQLCancel's reading of m_inCancelable; under the cancel section.
    bool m_cancelFoundCancelable = false;
    // The non-cancelable frames of the statement's operation that hold the
    // cancel section: changed under both the statement's lock and the
    // section, so that either orders a read.
    uint32_t m_frameCancelSectionDepth;
    // The running operation is the application's close (SQLCloseCursor,
    // SQLFreeStmt with SQL_CLOSE); under the statement's lock.
    bool m_inCloseFrame;
    // Written by the frames (under the statement's lock); read by SQLCancel too.
    std::atomic<int> m_entranceTraced;
    Support::talvik_wstring m_cursorName;
    Support::talvik_wstring m_statementText;
    bool m_preparedBySQLPrepare;
    bool m_outsideTransaction;
    DSI::IDataEngine* m_dataEngine;
    bool m_dataEngineRetired;  // kept for the next execution, without a turn
    // Changed by the calls under the statement's lock; SQLCancel reads it
    // under the cancel section, which a change that deletes takes.
    std::atomic<QueryManager*> m_queryManager;
    // Destroyed after the body of the destructor has freed the cursor.
    BulkProcessorCache m_bulkProcessorCache;
    // Destroyed after the body of the destructor (or a failing constructor)
    // has deleted the state.
    StateBlocks m_stateBlocks;
};

// Holds the statement's cancel section for a non-cancelable operation, after
// withdrawing a pending cancel.
class NonCancelableStatementSection {
public:
    explicit NonCancelableStatementSection(Statement& io_statement);
    ~NonCancelableStatementSection();

private:
    NonCancelableStatementSection(const NonCancelableStatementSection&) = delete;
    NonCancelableStatementSection& operator=(const NonCancelableStatementSection&) = delete;

    Statement& m_statement;
};

}  // namespace ODBC
}  // namespace Talvik
