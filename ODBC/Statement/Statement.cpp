#include "Statement.h"

#include <sql.h>
#include <sqlext.h>

#include <map>
#include <new>
#include <optional>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// A spare block is poisoned, so that a state used after its deletion is
// still caught.
#define PLENTH_POISON_STATE_BLOCK(block) ASAN_POISON_MEMORY_REGION(block, Statement::StateBlocks::BLOCK_SIZE)
#define PLENTH_UNPOISON_STATE_BLOCK(block) ASAN_UNPOISON_MEMORY_REGION(block, Statement::StateBlocks::BLOCK_SIZE)
#else
#define PLENTH_POISON_STATE_BLOCK(block) ((void)(block))
#define PLENTH_UNPOISON_STATE_BLOCK(block) ((void)(block))
#endif

#include "AppDescriptor.h"
#include "AppDescriptorRecord.h"
#include "AsymmetricFence.h"
#include "AttributeData.h"
#include "Connection.h"
#include "DSIException.h"
#include "DSIDriverSingleton.h"
#include "Descriptor.h"
#include "Driver.h"
#include "EntranceTrace.h"
#include "ErrorException.h"
#include "GeneralError.h"
#include "IConnection.h"
#include "IDataEngine.h"
#include "ILogger.h"
#include "IStatement.h"
#include "ImplParamDescriptor.h"
#include "ImplParamDescriptorRecord.h"
#include "ImplRowDescriptor.h"
#include "ImplicitAppDescriptor.h"
#include "NumberConverter.h"
#include "ODBCInternalException.h"
#include "ODBCSemantics.h"
#include "OutputDataMultipartConverter.h"
#include "QueryManager.h"
#include "StatementStates.h"
#include "StepUtilities.h"
#include "TalvikAbort.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "trace.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace ODBC {

using Support::CriticalSectionLock;
using Support::ErrorException;
using Support::talvik_wstring;

namespace {

const char* const FILE_NAME = "Statement/Statement.cpp";
const char* const NS = "Talvik::ODBC";
const char* const CLS = "Statement";

typedef std::map<int32_t, const char*> NameTable;
typedef NameTable StmtAttrStrings;
typedef NameTable ColAttrStrings;

// Statement attributes by id, for log lines.
const StmtAttrStrings s_stmtAttrStrings = {
    {0, "SQL_ATTR_QUERY_TIMEOUT"},        {1, "SQL_ATTR_MAX_ROWS"},
    {2, "SQL_ATTR_NOSCAN"},               {3, "SQL_ATTR_MAX_LENGTH"},
    {4, "SQL_ATTR_ASYNC_ENABLE"},         {5, "SQL_ATTR_ROW_BIND_TYPE"},
    {6, "SQL_ATTR_CURSOR_TYPE"},          {7, "SQL_ATTR_CONCURRENCY"},
    {9, "SQL_ROWSET_SIZE"},               {11, "SQL_ATTR_RETRIEVE_DATA"},
    {12, "SQL_ATTR_USE_BOOKMARKS"},       {14, "SQL_ATTR_ROW_NUMBER"},
    {15, "SQL_ATTR_ENABLE_AUTO_IPD"},     {17, "SQL_ATTR_PARAM_BIND_OFFSET_PTR"},
    {18, "SQL_ATTR_PARAM_BIND_TYPE"},     {19, "SQL_ATTR_PARAM_OPERATION_PTR"},
    {20, "SQL_ATTR_PARAM_STATUS_PTR"},    {21, "SQL_ATTR_PARAMS_PROCESSED_PTR"},
    {22, "SQL_ATTR_PARAMSET_SIZE"},       {23, "SQL_ATTR_ROW_BIND_OFFSET_PTR"},
    {24, "SQL_ATTR_ROW_OPERATION_PTR"},   {25, "SQL_ATTR_ROW_STATUS_PTR"},
    {26, "SQL_ATTR_ROWS_FETCHED_PTR"},    {27, "SQL_ATTR_ROW_ARRAY_SIZE"},
    {10010, "SQL_ATTR_APP_ROW_DESC"},     {10011, "SQL_ATTR_APP_PARAM_DESC"},
    {10012, "SQL_ATTR_IMP_ROW_DESC"},     {10013, "SQL_ATTR_IMP_PARAM_DESC"},
    {10014, "SQL_ATTR_METADATA_ID"},      {-1, "SQL_ATTR_CURSOR_SCROLLABLE"},
    {-2, "SQL_ATTR_CURSOR_SENSITIVITY"},
};

// Column attributes and descriptor fields by id, for log lines.
const ColAttrStrings s_colAttrStrings = {
    {2, "SQL_DESC_CONCISE_TYPE"},
    {3, "SQL_COLUMN_LENGTH"},
    {4, "SQL_COLUMN_PRECISION"},
    {5, "SQL_COLUMN_SCALE"},
    {6, "SQL_DESC_DISPLAY_SIZE"},
    {8, "SQL_DESC_UNSIGNED"},
    {9, "SQL_DESC_FIXED_PREC_SCALE"},
    {10, "SQL_DESC_UPDATABLE"},
    {11, "SQL_DESC_AUTO_UNIQUE_VALUE"},
    {12, "SQL_DESC_CASE_SENSITIVE"},
    {13, "SQL_DESC_SEARCHABLE"},
    {14, "SQL_DESC_TYPE_NAME"},
    {15, "SQL_DESC_TABLE_NAME"},
    {16, "SQL_DESC_SCHEMA_NAME"},
    {17, "SQL_DESC_CATALOG_NAME"},
    {18, "SQL_DESC_LABEL"},
    {20, "SQL_DESC_ARRAY_SIZE"},
    {21, "SQL_DESC_ARRAY_STATUS_PTR"},
    {22, "SQL_DESC_BASE_COLUMN_NAME"},
    {23, "SQL_DESC_BASE_TABLE_NAME"},
    {24, "SQL_DESC_BIND_OFFSET_PTR"},
    {25, "SQL_DESC_BIND_TYPE"},
    {26, "SQL_DESC_DATETIME_INTERVAL_PRECISION"},
    {27, "SQL_DESC_LITERAL_PREFIX"},
    {28, "SQL_DESC_LITERAL_SUFFIX"},
    {29, "SQL_DESC_LOCAL_TYPE_NAME"},
    {32, "SQL_DESC_NUM_PREC_RADIX"},
    {33, "SQL_DESC_PARAMETER_TYPE"},
    {34, "SQL_DESC_ROWS_PROCESSED_PTR"},
    {35, "SQL_DESC_ROWVER"},
    {1001, "SQL_DESC_COUNT"},
    {1002, "SQL_DESC_TYPE"},
    {1003, "SQL_DESC_LENGTH"},
    {1004, "SQL_DESC_OCTET_LENGTH_PTR"},
    {1005, "SQL_DESC_PRECISION"},
    {1006, "SQL_DESC_SCALE"},
    {1007, "SQL_DESC_DATETIME_INTERVAL_CODE"},
    {1008, "SQL_DESC_NULLABLE"},
    {1009, "SQL_DESC_INDICATOR_PTR"},
    {1010, "SQL_DESC_DATA_PTR"},
    {1011, "SQL_DESC_NAME"},
    {1012, "SQL_DESC_UNNAMED"},
    {1013, "SQL_DESC_OCTET_LENGTH"},
    {1099, "SQL_DESC_ALLOC_TYPE"},
    {16385, "SQL_DESC_DATA_SOURCE_TYPE"},
};

const char* FindName(const NameTable& in_table, int32_t in_id)
{
    NameTable::const_iterator found = in_table.find(in_id);
    return found == in_table.end() ? nullptr : found->second;
}

bool IsTextLike(const Support::TypeMetadata& in_metadata)
{
    return in_metadata.IsAnyCharacterType() || in_metadata.IsBinaryType();
}

// Writes a failure while logging to the trace and swallows it; called in a handler.
void LogSwallowed(Support::ILogger* in_log, const char* in_function)
{
    try {
        ErrorException::LogCurrentException(in_log, FILE_NAME, NS, CLS, in_function, __LINE__);
    } catch (...) {
        try {
            TALVIK_TRACE(1, "Exception thrown during EXCEPTION_LOG_SWALLOW_EXCEPTIONS.");
        } catch (...) {
        }
    }
}

}  // namespace

// The frame marks its cancelable function with a plain store and then looks
// at m_cancelState; SQLCancel sets CANCEL_RUNNING and then reads the mark,
// with AsymmetricFence's two sides between the store and the load of each.
// Of two threads that each store and then load, one sees the other's store:
// a SQLCancel that misses the frame's mark runs while the frame sees
// CANCEL_RUNNING and takes the section (waits for it), and a frame that
// misses CANCEL_RUNNING was found inside by that SQLCancel. The mark has one
// writer (the holder of the statement's lock), so no read-modify-write: the
// frame's side costs no locked instruction. The first look, before the mark,
// sends a frame that finds a cancel pending, a SQLCancel running, a waiter
// or its close's read to the section's road with nothing marked.
// A frame inside another frame's cancelable function of the statement takes
// the section's road, as the exchange from the idle word it replaces did.
inline Statement::CancelableEntry Statement::TryEnterCancelableFunction()
{
    if (0 != m_cancelState.load(std::memory_order_acquire) || m_inCancelable.load(std::memory_order_relaxed))
        return ENTRY_BY_SECTION;
    m_inCancelable.store(true, std::memory_order_relaxed);
    AsymmetricFence::Light();
    // The marks other than the two SQLCancel sets are the waiter's (a hint
    // looked at by the next call) and this thread's own.
    if (0 == (m_cancelState.load(std::memory_order_acquire) & (CANCEL_RUNNING | CANCEL_PENDING)))
        return ENTRY_MADE;
    return ENTRY_RACED_CANCEL;
}

// The exit: with no SQLCancel running at the look after the store, none
// that comes later finds the operation inside, and the state it left may go.
// Otherwise the frame waits for the section (LeaveCancelableLocked) while
// SQLCancel ends with the reading it took. A SQLCancel already running at
// the first look finds the mark still set, as it did when the exit was an
// exchange that failed while SQLCancel ran: a cancel that overlaps the call
// is the call's, not one between calls that clears its records.
inline bool Statement::TryLeaveCancelableFunction()
{
    if (0 != (m_cancelState.load(std::memory_order_acquire) & CANCEL_RUNNING))
        return false;
    m_inCancelable.store(false, std::memory_order_release);
    AsymmetricFence::Light();
    return 0 == (m_cancelState.load(std::memory_order_acquire) & CANCEL_RUNNING);
}

// The frame of one statement operation (everything but SQLCancel). The
// constructor takes the locks and clears a pending cancel; a failure there
// leaves with every lock released and reaches the caller unconverted. The
// constructor and destructor are inlined into each operation, whose flags are
// constants there: an operation such as SQLGetData keeps only the statement's
// lock, the cancelable marks and the level check. The rarer parts are
// static calls, so that the frame's own fields never leave the operation and
// fold away with its flags.
class StatementFrame {
public:
    __attribute__((always_inline)) StatementFrame(Statement& io_statement, const char* in_entryName,
                                                  bool in_isCancelable, bool in_takesConnectionLock,
                                                  const char* in_stepName, const char* in_cancelableStep)
        : m_statement(io_statement),
          m_stepName(in_stepName),
          m_connectionLocked(false),
          m_statementLocked(false),
          m_isCancelable(in_isCancelable),
          m_nonCancelable(nullptr),
          m_outerEntranceTraced(-1)
    {
        try {
            if (in_takesConnectionLock)
                m_connectionLocked = EnterConnection(m_statement, m_stepName);
            m_statement.m_criticalSection.Enter();
            m_statementLocked = true;
            if (!in_isCancelable)
                m_nonCancelable = new (m_nonCancelableSpace) NonCancelableStatementSection(m_statement);
            else if (const Statement::CancelableEntry entry = m_statement.TryEnterCancelableFunction())
                EnterCancelable(m_statement, entry, m_connectionLocked);
            if (in_cancelableStep)
                SendStep("SetCancelable_", in_cancelableStep);
        } catch (...) {
            Release();
            throw;
        }
        // The level is looked at once per operation: the state's entrance
        // lines reuse the answer.
        const bool traced = TakesTraceLines(m_statement.m_log);
        // Written under the statement's lock only: no exchange needed.
        m_outerEntranceTraced = m_statement.m_entranceTraced.load(std::memory_order_relaxed);
        m_statement.m_entranceTraced.store(traced ? 1 : 0, std::memory_order_relaxed);
        if (traced)
            TraceEntrance(m_statement, in_entryName);
    }

    __attribute__((always_inline)) ~StatementFrame()
    {
        if (m_statementLocked)
            m_statement.m_entranceTraced.store(m_outerEntranceTraced, std::memory_order_relaxed);
        if (m_stepName)
            SendFreeStep(m_stepName);
        Release();
    }

private:
    StatementFrame(const StatementFrame&) = delete;
    StatementFrame& operator=(const StatementFrame&) = delete;

    // Whether the connection's lock was taken; a failing step message leaves
    // it released.
    __attribute__((noinline)) static bool EnterConnection(Statement& io_statement, const char* in_stepName)
    {
        bool locked = false;
        try {
            if (!Driver::s_allowIncreasedStmtConc) {
                io_statement.m_connection->GetCriticalSection().Enter();
                locked = true;
            }
            if (in_stepName)
                SendStep("GetConnectionLock_", in_stepName);
        } catch (...) {
            if (locked)
                io_statement.m_connection->GetCriticalSection().Leave();
            throw;
        }
        return locked;
    }

    // The entry's road when its look without the section found something
    // set: the section's road, or, when the mark was made and a SQLCancel
    // began meanwhile, the side that SQLCancel took.
    static void EnterCancelable(Statement& io_statement, Statement::CancelableEntry in_entry,
                                bool in_connectionLocked)
    {
        if (in_entry == Statement::ENTRY_RACED_CANCEL)
            EnterAfterRacingCancel(io_statement);
        else
            EnterCancelableLocked(io_statement, in_connectionLocked);
    }

    __attribute__((noinline)) static void EnterCancelableLocked(Statement& io_statement, bool in_connectionLocked)
    {
        // A thread waits under the connection's lock for this statement's
        // last call to end: this call lets it in first, holding no lock.
        // Not from within another frame of this statement (its lock stays
        // held), nor holding the connection's lock (the waiter has it).
        if (io_statement.HasCallEndWaiter() && !in_connectionLocked && !io_statement.m_frameCancelSectionDepth &&
            !io_statement.IsInCancelableFunction())
            DeferToCallEndWaiter(io_statement);
        CriticalSectionLock cancel(io_statement.m_cancelSection);
        EnterUnderSection(io_statement);
    }

    // The frame's entry met a SQLCancel that began between its first look
    // and its mark (Statement::TryEnterCancelableFunction): that SQLCancel
    // found the operation inside or not, and the entry takes the side it
    // took, once it has ended.
    __attribute__((noinline)) static void EnterAfterRacingCancel(Statement& io_statement)
    {
        CriticalSectionLock cancel(io_statement.m_cancelSection);
        // Found inside: the cancel is this operation's, answered at its
        // cancel points as for a cancel that comes a moment later.
        if (io_statement.m_cancelFoundCancelable)
            return;
        // Found idle: as for a cancel that came just before the entry.
        io_statement.SetInCancelable(false);
        EnterUnderSection(io_statement);
    }

    // Under the cancel section.
    static void EnterUnderSection(Statement& io_statement)
    {
        // A cancel of the task that runs this operation stays pending for its
        // cancel points.
        if (!io_statement.IsTaskRunning()) {
            io_statement.ClearPendingCancel();
            // A cancel of this very call that came while it waited for the
            // connection, before its cancelable work: the call ends here, as
            // its wait would have (CANCEL_ASKED, nothing sent).
            if (io_statement.m_callWaitBound.IsCanceledBeforeCommand())
                TALVIK_THROW(DSI::OperationCanceledException(Support::ODBC_ERROR,
                                                             talvik_wstring("OperationCanceled")));
        }
        io_statement.SetInCancelable(true);
    }

    __attribute__((noinline)) static void DeferToCallEndWaiter(Statement& io_statement)
    {
        io_statement.m_criticalSection.Leave();
        try {
            Support::StepUtilities::SendStepMessage("call_defers");
            io_statement.m_connection->WaitForCallEndWaiter(io_statement);
        } catch (...) {
            io_statement.m_criticalSection.Enter();
            throw;
        }
        io_statement.m_criticalSection.Enter();
    }

    __attribute__((noinline)) static void LeaveCancelableLocked(Statement& io_statement)
    {
        CriticalSectionLock cancel(io_statement.m_cancelSection);
        io_statement.SetInCancelable(false);
    }

    // Never throws: it runs after the locks are taken, where a failing log
    // would leave the constructor with them held.
    __attribute__((noinline)) static void TraceEntrance(Statement& in_statement, const char* in_entryName)
    {
        try {
            TALVIK_LOG_FUNCTION_ENTRANCE(in_statement.m_log, FILE_NAME, NS, CLS, in_entryName);
        } catch (...) {
            LogSwallowed(in_statement.m_log, in_entryName);
        }
    }

    // The name is joined only when step messages are on.
    static void SendStep(const char* in_prefix, const char* in_name)
    {
        Support::StepUtilities::SendStepMessage(in_prefix, in_name);
    }

    __attribute__((noinline)) static void SendFreeStep(const char* in_stepName)
    {
        try {
            SendStep("FreeConnectionLock_", in_stepName);
        } catch (...) {
        }
    }

    __attribute__((always_inline)) void Release()
    {
        if (m_isCancelable && m_statementLocked) {
            if (!m_statement.TryLeaveCancelableFunction())
                LeaveCancelableLocked(m_statement);
            // No SQLCancel runs on the state the operation left now.
            if (m_statement.m_retiredState)
                m_statement.DeleteRetiredState();
        }
        if (m_nonCancelable) {
            m_nonCancelable->~NonCancelableStatementSection();
            m_nonCancelable = nullptr;
        }
        if (m_statementLocked) {
            m_statement.m_criticalSection.Leave();
            m_statementLocked = false;
        }
        if (m_connectionLocked) {
            m_statement.m_connection->GetCriticalSection().Leave();
            m_connectionLocked = false;
        }
    }

    Statement& m_statement;
    const char* m_stepName;
    bool m_connectionLocked;
    bool m_statementLocked;
    bool m_isCancelable;
    // Made in place: a frame is one call's.
    NonCancelableStatementSection* m_nonCancelable;
    alignas(NonCancelableStatementSection) unsigned char m_nonCancelableSpace[sizeof(NonCancelableStatementSection)];
    int m_outerEntranceTraced;  // the answer of an enclosing frame, restored at the end
};

namespace {

// How one operation runs: its entry name, frame and step messages.
struct Operation {
    const char* name;
    bool cancelable;
    bool connectionLock;
    // The step name after "GetConnectionLock_"/"FreeConnectionLock_", or null.
    const char* connectionStep;
    // "SetCancelable_" + this, or null.
    const char* cancelableStep;
};

const Operation OP_BIND_COL = {"SQLBindCol", false, false, nullptr, nullptr};
const Operation OP_BIND_PARAMETER = {"SQLBindParameter", false, false, nullptr, nullptr};
const Operation OP_CLOSE_CURSOR = {"SQLCloseCursor", false, true, "SQLCloseCursor", nullptr};
const Operation OP_COL_ATTRIBUTE = {"SQLColAttributeW", true, false, nullptr, nullptr};
const Operation OP_DESCRIBE_COL = {"SQLDescribeColW", true, false, nullptr, nullptr};
const Operation OP_DESCRIBE_PARAM = {"SQLDescribeParam", true, false, nullptr, nullptr};
const Operation OP_END_TRANSACTION = {"EndTransaction", false, false, nullptr, nullptr};
const Operation OP_EXEC_DIRECT = {"SQLExectDirectW", true, false, nullptr, "SQLExecDirect"};
const Operation OP_EXECUTE = {"SQLExecute", true, false, nullptr, "SQLExecute"};
const Operation OP_EXTENDED_FETCH = {"SQLExtendedFetch", true, false, nullptr, nullptr};
// SQLFetch also sends "SetCancelable_SQLFetch", like the two executions: the
// driver tests that interleave a fetch with a cancel, a rollback or another
// pool thread hold it there, once it has become cancelable. The message costs
// nothing unless step messages are on, and changes nothing the call does.
const Operation OP_FETCH = {"SQLFetch", true, false, nullptr, "SQLFetch"};
const Operation OP_FETCH_SCROLL = {"SQLFetchScroll", true, false, nullptr, nullptr};
const Operation OP_FREE_STMT = {"SQLFreeStmt", false, true, "SQLFreeStmt", nullptr};
const Operation OP_GET_CURSOR_NAME = {"SQLGetCursorNameW", false, false, nullptr, nullptr};
const Operation OP_GET_DATA = {"SQLGetData", true, false, nullptr, nullptr};
const Operation OP_GET_STMT_ATTR = {"SQLGetStmtAttrW", false, false, nullptr, nullptr};
const Operation OP_MORE_RESULTS = {"SQLMoreResults", true, true, "SQLMoreResults", nullptr};
const Operation OP_NUM_PARAMS = {"SQLNumParams", true, false, nullptr, nullptr};
const Operation OP_NUM_RESULT_COLS = {"SQLNumResultCols", true, false, nullptr, nullptr};
const Operation OP_PARAM_DATA = {"SQLParamData", true, true, nullptr, nullptr};
const Operation OP_PREPARE = {"SQLPrepareW", true, true, "SQLPrepare", nullptr};
const Operation OP_PUT_DATA = {"SQLPutData", true, true, nullptr, nullptr};
const Operation OP_ROW_COUNT = {"SQLRowCount", false, false, nullptr, nullptr};
const Operation OP_SET_CURSOR_NAME = {"SQLSetCursorNameW", false, false, nullptr, nullptr};
const Operation OP_SET_POS = {"SQLSetPos", true, false, nullptr, nullptr};
const Operation OP_SET_STMT_ATTR = {"SQLSetStmtAttrW", false, false, nullptr, nullptr};
const Operation OP_CATALOG = {"ExecuteCatalogFunction", true, false, nullptr, nullptr};

}  // namespace

// Runs in_body (which answers the state's code) inside the operation's frame.
// What it does to the statement's records: an application's call clears them
// and posts its failure; the statement's share of the connection's work keeps
// them (EndTransaction), and the disconnect's close (in_ofApplication false)
// also logs its failure instead of posting it.
template <typename TBody>
SQLRETURN RunOperation(Statement& io_statement, const Operation& in_operation,
                       const TBody& in_body, bool in_clearDiagnostics = true, bool in_ofApplication = true)
{
    StatementFrame frame(io_statement, in_operation.name, in_operation.cancelable,
                         in_operation.connectionLock, in_operation.connectionStep,
                         in_operation.cancelableStep);
    SQLRETURN code;
    try {
        DiagManager& diagnostics = io_statement.GetDiagManager();
        if (in_clearDiagnostics)
            diagnostics.Clear();
        code = in_body();
        if (code == SQL_SUCCESS && diagnostics.HasWarning())
            code = SQL_SUCCESS_WITH_INFO;
    } catch (...) {
        if (in_ofApplication)
            io_statement.PostCurrentException(in_operation.name);
        else
            LogSwallowed(io_statement.GetLog(), in_operation.name);
        code = SQL_ERROR;
    }
    return code;
}

Statement::Statement(void* in_handle, Connection* in_connection)
    : m_handle(in_handle),
      m_callWaitBound(*this),
      m_state(nullptr),
      m_retiredState(nullptr),
      m_hasCursor(false),
      m_dsiStatement(nullptr),
      m_connection(in_connection),
      m_attributes(nullptr),
      m_diagMgr(in_connection->GetDiagManager().GetMessageSource(), in_connection->GetDiagManager().GetLocale()),
      m_log(in_connection->GetDSIConnection()->GetLog()),
      m_ipd(nullptr),
      m_ird(nullptr),
      m_implicitAPD(nullptr),
      m_implicitARD(nullptr),
      m_ard(nullptr),
      m_apd(nullptr),
      m_cancelState(0),
      m_frameCancelSectionDepth(0),
      m_inCloseFrame(false),
      m_entranceTraced(-1),
      m_preparedBySQLPrepare(false),
      m_outsideTransaction(false),
      m_dataEngine(nullptr),
      m_dataEngineRetired(false),
      m_queryManager(nullptr)
{
    try {
        m_dsiStatement = m_connection->GetDSIConnection()->CreateStatement();
        // A data store that makes no statement is refused before anything
        // reaches through it.
        if (!m_dsiStatement)
            TALVIK_THROW(ODBCInternalException(talvik_wstring("InvalidStmt")));
        m_dsiStatement->SetCallState(m_callWaitBound);
        m_log = m_dsiStatement->GetLog();
        m_attributes = new StatementAttributes(*this, *m_connection);
        m_dsiStatement->RegisterWarningListener(&m_diagMgr);
        m_diagMgr.SetODBCVersion(m_connection->GetDiagManager().GetODBCVersion());
        InitializeDescriptors(m_connection->GetDiagManager().GetMessageSource());
        m_cursorName = talvik_wstring("SQL_CUR") +
                       Support::NumberConverter::ConvertUIntNativeToWString(
                           reinterpret_cast<uintptr_t>(in_handle));
        m_dsiStatement->NotifyCursorNameChange(m_cursorName);
        m_state.store(new (this) StatementState1(this), std::memory_order_release);
        SetCallWaitBound(&m_callWaitBound);
        SetCallGate(&m_connection->GetCallGate());
        if (m_connection->GetStatementExecutionMode())
            m_attributes->SetAttribute(SQL_ATTR_ASYNC_ENABLE,
                                       reinterpret_cast<SQLPOINTER>(SQL_ASYNC_ENABLE_ON),
                                       SQL_IS_UINTEGER);
    } catch (...) {
        LogSwallowed(m_log, "Statement");
        TALVIK_TRACE(1, "Rethrowing current exception");
        ReleaseMembers();
        throw;
    }
}

Statement::~Statement()
{
    if (IsSyncCallInProgress())
        TALVIK_ABORT("Assertion Failed: %s", "!m_operationExecutingSynchronously");
    ClearTaskForDestruction();
    try {
        if (State() && State()->IsNeedDataState())
            m_connection->OnChildStatementExitingNeedData();
    } catch (...) {
        LogSwallowed(m_log, "~Statement");
    }
    ReleaseMembers();
}

void Statement::InitializeDescriptors(Support::IMessageSource& in_messageSource)
{
    Driver* driver = Driver::GetDriver();
    // The four values at once; a value whose descriptor is made is given
    // back with it (ReleaseMembers), the others here.
    void* handles[4];
    driver->GenerateDescriptorHandles(handles, 4);
    size_t made = 0;
    try {
        m_ipd = new ImplParamDescriptor(handles[0], &in_messageSource, m_log, this);
        made = 1;
        m_ipd->GetDiagManager().SetODBCVersion(m_diagMgr.GetODBCVersion());
        driver->RegisterImplDescriptor(handles[0], m_ipd);

        m_ird = new ImplRowDescriptor(handles[1], &in_messageSource, m_log, this);
        made = 2;
        m_ird->GetDiagManager().SetODBCVersion(m_diagMgr.GetODBCVersion());
        driver->RegisterImplDescriptor(handles[1], m_ird);

        m_implicitAPD = new ImplicitAppDescriptor(handles[2], &in_messageSource, m_log, false, this);
        made = 3;
        m_implicitAPD->GetDiagManager().SetODBCVersion(m_diagMgr.GetODBCVersion());
        driver->RegisterAppDescriptor(handles[2], m_implicitAPD);

        m_implicitARD = new ImplicitAppDescriptor(handles[3], &in_messageSource, m_log, true, this);
        made = 4;
        m_implicitARD->GetDiagManager().SetODBCVersion(m_diagMgr.GetODBCVersion());
        driver->RegisterAppDescriptor(handles[3], m_implicitARD);
    } catch (...) {
        driver->GiveBackDescriptorHandles(handles + made, 4 - made);
        throw;
    }

    m_apd = m_implicitAPD;
    m_ard = m_implicitARD;
}

void Statement::ReleaseMembers()
{
    // No connection attribute reaches the statement once its parts go.
    if (m_attributes)
        m_attributes->DetachFromConnection();
    if (m_apd && m_apd->IsExplicit())
        m_apd->UnregisterListener(this);
    if (m_ard && m_ard->IsExplicit() && m_ard != m_apd)
        m_ard->UnregisterListener(this);
    m_apd = m_ard = nullptr;
    if (Driver::HasDriver()) {
        Driver* driver = Driver::GetDriverUnchecked();
        driver->UnregisterImplicitDescriptors(m_ipd ? m_ipd->GetHandle() : nullptr,
                                              m_ird ? m_ird->GetHandle() : nullptr,
                                              m_implicitAPD ? m_implicitAPD->GetHandle() : nullptr,
                                              m_implicitARD ? m_implicitARD->GetHandle() : nullptr);
        // Each removal waited for the lookups that found the descriptor: a
        // call that found one of them first has left it, or counts on the
        // connection and touches nothing of it.
    }
    delete m_queryManager.exchange(nullptr);
    delete m_dataEngine;
    m_dataEngine = nullptr;
    delete m_implicitARD;
    m_implicitARD = nullptr;
    delete m_implicitAPD;
    m_implicitAPD = nullptr;
    delete m_ird;
    m_ird = nullptr;
    delete m_ipd;
    m_ipd = nullptr;
    delete m_attributes;
    m_attributes = nullptr;
    delete m_dsiStatement;
    m_dsiStatement = nullptr;
    delete m_retiredState;
    m_retiredState = nullptr;
    delete m_state.exchange(nullptr);
}

Statement::StateBlocks::StateBlocks()
{
    for (std::atomic<void*>& slot : m_slots)
        slot.store(nullptr, std::memory_order_relaxed);
}

Statement::StateBlocks::~StateBlocks()
{
    for (std::atomic<void*>& slot : m_slots) {
        if (void* block = slot.load(std::memory_order_acquire)) {
            PLENTH_UNPOISON_STATE_BLOCK(block);
            ::operator delete(block);
        }
    }
}

void* Statement::StateBlocks::Take()
{
    for (std::atomic<void*>& slot : m_slots) {
        if (!slot.load(std::memory_order_relaxed))
            continue;
        if (void* block = slot.exchange(nullptr, std::memory_order_acquire)) {
            PLENTH_UNPOISON_STATE_BLOCK(block);
            return block;
        }
    }
    return nullptr;
}

bool Statement::StateBlocks::Give(void* in_block)
{
    PLENTH_POISON_STATE_BLOCK(in_block);
    for (std::atomic<void*>& slot : m_slots) {
        void* empty = nullptr;
        if (slot.compare_exchange_strong(empty, in_block, std::memory_order_release,
                                         std::memory_order_relaxed))
            return true;
    }
    PLENTH_UNPOISON_STATE_BLOCK(in_block);
    return false;
}

uint32_t Statement::CallWaitBound::WaitTimeoutSeconds()
{
    try {
        if (Support::AttributeData* value =
                m_statement.m_dsiStatement->GetProperty(DSI::DSI_STMT_QUERY_TIMEOUT)) {
            const uintptr_t seconds = value->GetUIntNativeValue();
            return seconds > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(seconds);
        }
    } catch (...) {
        LogSwallowed(m_statement.m_log, "WaitTimeoutSeconds");
    }
    return 0;
}

AppDescriptor* Statement::GetImplicitARD() { return m_implicitARD; }

AppDescriptor* Statement::GetImplicitAPD() { return m_implicitAPD; }

DSI::IConnection& Statement::GetDSIConnection() { return *m_connection->GetDSIConnection(); }

Support::IWarningListener* Statement::GetDSIWarningListener() { return m_dsiStatement->GetWarningListener(); }

uint32_t Statement::GetODBCVersion() { return m_diagMgr.GetODBCVersion(); }

DSI::ODBCSemantics& Statement::GetSemantics() { return DriverSemantics(); }

void Statement::ClearPendingCancel()
{
    if (IsCancelPending()) {
        m_dsiStatement->ClearCancel();
        SetCancelBit(CANCEL_PENDING, false);
    }
}

void Statement::PostCurrentException(const char* in_function)
{
    PostCurrentExceptionTo(m_diagMgr, m_log, FILE_NAME, NS, CLS, in_function);
}

void Statement::TransitionState(StatementState* in_state, TransitionLock in_lock)
{
    if (!in_state)
        return;
    StatementState* const old = State();
    if (in_state == old)
        return;
    const bool oldCursor = old->HasCursor();
    const bool oldNeedData = old->IsNeedDataState();
    const bool newCursor = in_state->HasCursor();
    const bool newNeedData = in_state->IsNeedDataState();
    if (in_lock == TRANSITION_IN_CANCELABLE && !m_retiredState) {
        // SQLCancel may be using the old state: the frame deletes it once
        // it has left its cancelable function without a SQLCancel running.
        m_state.store(in_state, std::memory_order_release);
        m_retiredState = old;
    } else {
        // SQLCancel uses the state under the cancel section.
        std::optional<CriticalSectionLock> lock;
        if (in_lock != TRANSITION_SECTION_HELD)
            lock.emplace(m_cancelSection);
        m_state.store(in_state, std::memory_order_release);
        delete old;
    }
    m_hasCursor.store(newCursor, std::memory_order_release);
    if (oldCursor && !newCursor)
        m_connection->NotifyCursorClosed();
    else if (newCursor && !oldCursor)
        m_connection->NotifyCursorOpened();
    if (newNeedData && !oldNeedData)
        m_connection->OnChildStatementEnteringNeedData();
    else if (oldNeedData && !newNeedData)
        m_connection->OnChildStatementExitingNeedData();
}

void Statement::DeleteRetiredState()
{
    delete m_retiredState;
    m_retiredState = nullptr;
}

void Statement::EndResultsWithCancelOpen(QueryManager& io_manager, bool in_closeCursor)
{
    struct Reenter {
        Statement& statement;
        ~Reenter()
        {
            // A SQLCancel inside the window finishes first.
            statement.m_cancelSection.Enter();
            statement.SetCancelBit(CANCEL_IN_CLOSE_READ, false);
        }
    };
    SetCancelBit(CANCEL_IN_CLOSE_READ, true);
    m_cancelSection.Leave();
    const Reenter reenter{*this};
    Support::StepUtilities::SendStepMessage("close_read");
    if (in_closeCursor)
        io_manager.CloseCursor();
    io_manager.NotifyDoneWithResults();
}

// Read from the mirror TransitionState sets with each state, not from the
// state under the cancel section: a cancelable operation swaps its state
// without that section (the old one retired until its frame ends), so the
// connection's walks could meet a state on its way out. The answer is the
// current state's own, set in the same step as the state.
bool Statement::HasCursor() { return m_hasCursor.load(std::memory_order_acquire); }

void Statement::CheckAndThrowCanceledOperation()
{
    // The operation's own mark, and SQLCancel's pending bit set under the
    // section; a cancel set after this look is met at the next cancel point.
    if (IsInCancelableFunction() && IsCancelPending())
        TALVIK_THROW(DSI::OperationCanceledException(Support::ODBC_ERROR,
                                                     talvik_wstring("OperationCanceled")));
}

void Statement::ReplaceQueryManager(QueryManager* in_queryManager)
{
    // Nothing to change, as after a close: the lock is not needed to see it,
    // as only the calls under the statement's lock change these members.
    QueryManager* const current = m_queryManager.load(std::memory_order_relaxed);
    if (in_queryManager == current && (in_queryManager || !m_dataEngine || m_dataEngineRetired))
        return;
    // A first manager replaces nothing: SQLCancel sees none or the new one,
    // and nothing it may be using is deleted.
    if (!current && in_queryManager) {
        m_queryManager.store(in_queryManager, std::memory_order_release);
        return;
    }
    // A non-cancelable operation's frame holds the section already.
    std::optional<CriticalSectionLock> lock;
    if (!m_frameCancelSectionDepth)
        lock.emplace(m_cancelSection);
    if (in_queryManager != current) {
        m_queryManager.store(in_queryManager, std::memory_order_release);
        delete current;
    }
    if (!in_queryManager && m_dataEngine && !m_dataEngineRetired) {
        if (m_dataEngine->Retire()) {
            m_dataEngineRetired = true;
        } else {
            delete m_dataEngine;
            m_dataEngine = nullptr;
        }
    }
}

bool Statement::TryHoldsSession(bool& out_holds)
{
    if (!m_cancelSection.TryEnter())
        return false;
    struct Leave {
        Support::CriticalSection& section;
        ~Leave() { section.Leave(); }
    } leave{m_cancelSection};
    DSI::IDataEngine* engine = GetDataEngine();
    out_holds = engine && engine->HoldsSession();
    return true;
}

DSI::IDataEngine* Statement::GetOrCreateDataEngine()
{
    if (m_dataEngine && m_dataEngineRetired) {
        m_dataEngine->Renew();
        m_dataEngineRetired = false;
    }
    if (!m_dataEngine) {
        DSI::IDataEngine* engine = m_dsiStatement->CreateDataEngine();
        CriticalSectionLock lock(m_cancelSection);
        m_dataEngine = engine;
    }
    return m_dataEngine;
}

bool Statement::ShouldZORQHandlePushedParamsFor(const Support::SqlTypeMetadata& in_sqlMetadata,
                                                const AppDescriptorRecord& in_record) const
{
    const Support::SqlCTypeMetadata& cMetadata = *in_record.GetCMetadata();
    if (cMetadata.GetSqlCType() == SQL_C_DEFAULT)
        return !IsTextLike(in_sqlMetadata);
    if (IsTextLike(in_sqlMetadata))
        return !IsTextLike(cMetadata);
    // Character text into an approximate number goes to the data store as
    // the text it is, as the same text bound whole does, and the server reads
    // both alike. Converted here it met another reader than the bound value's
    // and was written again from the double: 1e400 went as Infinity with
    // success and " 7 " was refused, where bound they are 22003 and 7 (an
    // obvious fault: one value, two answers).
    if (in_sqlMetadata.IsApproximateNumericType() && cMetadata.IsAnyCharacterType())
        return false;
    return true;
}

// A descriptor's listeners are a set: one that stays the statement's APD
// (or becomes both) keeps the one registration, so that freeing it later
// still reaches the statement.
void Statement::SetARDExplicitDescriptor(AppDescriptor* in_descriptor)
{
    if (m_ard == in_descriptor)
        return;
    if (m_ard->IsExplicit() && m_ard != m_apd)
        m_ard->UnregisterListener(this);
    if (in_descriptor->IsExplicit() && in_descriptor != m_apd)
        in_descriptor->RegisterListener(this);
    m_ard = in_descriptor;
}

void Statement::SetAPDExplicitDescriptor(AppDescriptor* in_descriptor)
{
    if (m_apd == in_descriptor)
        return;
    if (m_apd->IsExplicit() && m_apd != m_ard)
        m_apd->UnregisterListener(this);
    if (in_descriptor->IsExplicit() && in_descriptor != m_ard)
        in_descriptor->RegisterListener(this);
    m_apd = in_descriptor;
}

bool Statement::IsOriginalImplicitARD(const AppDescriptor* in_descriptor) const
{
    return in_descriptor == m_implicitARD;
}

bool Statement::IsOriginalImplicitAPD(const AppDescriptor* in_descriptor) const
{
    return in_descriptor == m_implicitAPD;
}

void Statement::DropDescriptor(Descriptor* in_descriptor)
{
    if (!in_descriptor->IsExplicit())
        TALVIK_THROW(ODBCInternalException(talvik_wstring("DropImplicitAppDesc")));
    if (in_descriptor == m_apd) {
        const bool alsoARD = in_descriptor == m_ard;
        SetAPDExplicitDescriptor(m_implicitAPD);
        if (alsoARD)
            SetARDExplicitDescriptor(m_implicitARD);
        return;
    }
    if (in_descriptor == m_ard) {
        SetARDExplicitDescriptor(m_implicitARD);
        return;
    }
    TALVIK_THROW(ODBCInternalException(talvik_wstring("ExplAppDescNotFound")));
}

void Statement::SetCursorName(const talvik_wstring& in_name)
{
    CriticalSectionLock lock(m_criticalSection);
    if (in_name.Find(talvik_wstring("SQL_CUR"), 0) == 0 ||
        in_name.Find(talvik_wstring("SQLCUR"), 0) == 0)
        TALVIK_THROW(ErrorException(Support::DIAG_INVALID_CURSOR_NAME, Support::ODBC_ERROR,
                                    talvik_wstring("CursorNameBeginWithReservedPrefix"), -1, -1));
    m_dsiStatement->NotifyCursorNameChange(in_name);
    m_cursorName = in_name;
}

bool Statement::IsSpecialAttrToSetOnStmt(int32_t in_attribute)
{
    switch (in_attribute) {
    case SQL_ATTR_CURSOR_SENSITIVITY:
    case SQL_ATTR_CURSOR_SCROLLABLE:
    case SQL_ATTR_CURSOR_TYPE:
    case SQL_ATTR_CONCURRENCY:
    case SQL_ATTR_SIMULATE_CURSOR:
    case SQL_ATTR_USE_BOOKMARKS:
        return true;
    default:
        return false;
    }
}

const char* Statement::GetStmtAttrName(int32_t in_attribute)
{
    return FindName(s_stmtAttrStrings, in_attribute);
}

const char* Statement::GetColAttrName(int32_t in_field) { return FindName(s_colAttrStrings, in_field); }

bool Statement::IsTaskRunning()
{
    // A synchronous call in progress means no task is installed.
    if (IsSyncCallInProgress())
        return false;
    CriticalSectionLock lock(GetTaskCondition());
    IODBCTask* task = GetTask();
    return task && !task->IsDone();
}

void Statement::OnTaskStarted()
{
    // A new asynchronous call. The task's frame keeps a pending cancel for
    // its cancel points, so one left from before (asked with nothing
    // running, or after the last task's work ended) would end this call.
    // The cancel section is not taken under the task's condition: the bit
    // changes atomically, the data store's clear takes only a leaf lock, and
    // a cancel that races the call's start is one from before it.
    if (IsCancelPending()) {
        m_dsiStatement->ClearCancel();
        SetCancelBit(CANCEL_PENDING, false);
    }
    m_connection->OnChildStatementStartAsync();
}

void Statement::OnTaskFinished() { m_connection->OnChildStatementFinishAsync(); }

NonCancelableStatementSection::NonCancelableStatementSection(Statement& io_statement)
    : m_statement(io_statement)
{
    m_statement.m_cancelSection.Enter();
    ++m_statement.m_frameCancelSectionDepth;
    try {
        m_statement.ClearPendingCancel();
    } catch (...) {
        LogSwallowed(m_statement.m_log, "NonCancelableStatementSection");
        --m_statement.m_frameCancelSectionDepth;
        m_statement.m_cancelSection.Leave();
        TALVIK_TRACE(1, "Rethrowing current exception");
        throw;
    }
    m_statement.SetInCancelable(false);
}

NonCancelableStatementSection::~NonCancelableStatementSection()
{
    --m_statement.m_frameCancelSectionDepth;
    m_statement.m_cancelSection.Leave();
}

// Marks the running operation as the application's close, inside its frame.
class CloseFrame {
public:
    explicit CloseFrame(Statement& io_statement, bool in_isClose = true)
        : m_statement(io_statement), m_outer(io_statement.m_inCloseFrame)
    {
        m_statement.m_inCloseFrame = in_isClose;
    }
    ~CloseFrame() { m_statement.m_inCloseFrame = m_outer; }

private:
    CloseFrame(const CloseFrame&) = delete;
    CloseFrame& operator=(const CloseFrame&) = delete;

    Statement& m_statement;
    bool m_outer;
};

// The operations.

namespace {

// The frame of a non-cancelable operation holds the cancel section; that of
// a cancelable one is in its cancelable function.
Statement::TransitionLock TransitionLockOf(const Operation& in_operation)
{
    return in_operation.cancelable ? Statement::TRANSITION_IN_CANCELABLE : Statement::TRANSITION_SECTION_HELD;
}

// The state's next state is applied; the code is SQL_SUCCESS.
template <typename TCall>
SQLRETURN ApplyNext(Statement& io_statement, const Operation& in_operation, const TCall& in_call)
{
    io_statement.TransitionState(in_call(), TransitionLockOf(in_operation));
    return SQL_SUCCESS;
}

template <typename TCall>
SQLRETURN ApplyResult(Statement& io_statement, const Operation& in_operation, const TCall& in_call)
{
    const StatementStateResult result = in_call();
    // Most calls stay in their state: no call then.
    if (result.m_nextState)
        io_statement.TransitionState(result.m_nextState, TransitionLockOf(in_operation));
    return result.m_returnCode;
}

void LogAttribute(Support::ILogger* in_log, const char* in_function, const char* in_format,
                  const char* in_name, int32_t in_id)
{
    TALVIK_LOG_INFO(in_log, FILE_NAME, NS, CLS, in_function, in_format, in_name, in_id);
}

}  // namespace

SQLRETURN Statement::SQLBindCol(SQLUSMALLINT in_column, SQLSMALLINT in_cType, SQLPOINTER in_value,
                                SQLLEN in_bufferLength, SQLLEN* in_indicator)
{
    return RunOperation(*this, OP_BIND_COL, [&]() -> SQLRETURN {
        try {
            State()->SQLBindCol(in_column, in_cType, in_value, in_bufferLength, in_indicator);
        } catch (const InvalidCTypeException& error) {
            TALVIK_THROW(ErrorException(Support::DIAG_INVALID_APP_BUFFER_TYPE, error.GetComponentId(),
                                        error.GetMessageKeyOrText(), -1, -1));
        }
        return SQL_SUCCESS;
    });
}

SQLRETURN Statement::SQLBindParameter(SQLUSMALLINT in_number, SQLSMALLINT in_ioType,
                                      SQLSMALLINT in_cType, SQLSMALLINT in_sqlType,
                                      SQLULEN in_columnSize, SQLSMALLINT in_digits,
                                      SQLPOINTER in_value, SQLLEN in_bufferLength,
                                      SQLLEN* in_indicator)
{
    return RunOperation(*this, OP_BIND_PARAMETER, [&]() -> SQLRETURN {
        State()->SQLBindParameter(in_number, in_ioType, in_cType, in_sqlType, in_columnSize,
                                  in_digits, in_value, in_bufferLength, in_indicator);
        return SQL_SUCCESS;
    });
}

SQLRETURN Statement::SQLCancel()
{
    CriticalSectionLock lock(m_cancelSection);
    // While set, a frame takes the section to enter or leave its cancelable
    // function, so the reading below holds until the end.
    SetCancelBit(CANCEL_RUNNING, true);
    struct CancelRunning {
        Statement& statement;
        ~CancelRunning() { statement.SetCancelBit(CANCEL_RUNNING, false); }
    } running{*this};
    // The seldom side of the frame's handshake (TryEnterCancelableFunction).
    AsymmetricFence::Heavy();
    const bool inCancelableFunction = m_inCancelable.load(std::memory_order_acquire);
    m_cancelFoundCancelable = inCancelableFunction;
    // The application's close reads what the query still sends
    // (EndResultsWithCancelOpen), with the section open for this call.
    const bool inCloseRead = IsInCloseRead();
    try {
        if (!inCancelableFunction && !inCloseRead) {
            bool async;
            {
                CriticalSectionLock taskLock(GetTaskCondition());
                async = IsAsyncEnabled();
            }
            if (!async)
                m_diagMgr.Clear();
        }
        // The running call's state first (see WaitBound.h), after the
        // records are cleared and before the pending bit, both under the
        // cancel section: a call of the statement that has sent nothing
        // answers HY008 at its next wait, its frame or its send, whatever the
        // holder of the session does meanwhile; one whose command is out has
        // the request sent by the data store. A call that begins later is
        // not touched.
        Support::StepUtilities::SendStepMessage("cancel_mark");
        if (inCloseRead) {
            // The close is no call to end with HY008, nor a cursor to close
            // again: only its read is ended, which the close then answers as
            // any failure of that read (the transaction as the server has
            // it). The manager lives until the close takes the section back.
            SetCancelBit(CANCEL_PENDING, true);
            TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NS, CLS, "SQLCancel");
            if (QueryManager* manager = GetQueryManager())
                manager->CancelDoneWithResults();
            return SQL_SUCCESS;
        }
        m_callWaitBound.Cancel();
        SetCancelBit(CANCEL_PENDING, true);
        TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NS, CLS, "SQLCancel");
        if (!inCancelableFunction && IsTaskRunning()) {
            // The task has not reached its cancelable operation yet: the
            // pending flag stops it there, whatever the state would do now.
            m_dsiStatement->OnCancel();
            return m_diagMgr.HasWarning() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
        }
        StatementState* next = State()->SQLCancel();
        if (next) {
            if (inCancelableFunction)
                delete next;
            else
                TransitionState(next, Statement::TRANSITION_SECTION_HELD);
        }
        return m_diagMgr.HasWarning() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    } catch (...) {
        try {
            const ErrorException error = ErrorException::GetCurrentExceptionAsErrorException();
            if (!inCancelableFunction && !inCloseRead)
                m_diagMgr.PostError(error);
            TALVIK_TRACE(1, "SQLCancel failed");
            TALVIK_LOG_ERROR(m_log, FILE_NAME, NS, CLS, "SQLCancel", error);
        } catch (...) {
        }
        return SQL_ERROR;
    }
}

SQLRETURN Statement::SQLCloseCursor() { return CloseCursor(true); }

SQLRETURN Statement::CloseCursorForDisconnect() { return CloseCursor(false); }

SQLRETURN Statement::CloseCursor(bool in_ofApplication)
{
    // Before the connection lock: a held close keeps no other thread out.
    Support::StepUtilities::SendStepMessage("holder_close");
    return RunOperation(
        *this, OP_CLOSE_CURSOR,
        [&] {
            const CloseFrame close(*this);
            return ApplyNext(*this, OP_CLOSE_CURSOR, [&] { return State()->SQLCloseCursor(); });
        },
        in_ofApplication, in_ofApplication);
}

SQLRETURN Statement::SQLColAttributeW(SQLUSMALLINT in_column, SQLUSMALLINT in_field,
                                      SQLPOINTER out_charAttr, SQLSMALLINT in_bufferLength,
                                      SQLSMALLINT* out_stringLength, SQLLEN* out_numericAttr)
{
    return RunOperation(*this, OP_COL_ATTRIBUTE, [&] {
        const char* name = GetColAttrName(in_field);
        TALVIK_LOG_INFO(m_log, FILE_NAME, NS, CLS, "SQLColAttributeW", "FieldIdentifier: %s (%u)",
                        name ? name : "Unknown FieldIdentifier",
                        static_cast<unsigned>(in_field));
        return ApplyResult(*this, OP_COL_ATTRIBUTE, [&] {
            return State()->SQLColAttributeW(in_column, in_field, out_charAttr, in_bufferLength,
                                             out_stringLength, out_numericAttr);
        });
    });
}

SQLRETURN Statement::SQLDescribeColW(SQLUSMALLINT in_column, SQLWCHAR* out_name,
                                     SQLSMALLINT in_bufferLength, SQLSMALLINT* out_nameLength,
                                     SQLSMALLINT* out_dataType, SQLULEN* out_columnSize,
                                     SQLSMALLINT* out_digits, SQLSMALLINT* out_nullable)
{
    return RunOperation(*this, OP_DESCRIBE_COL, [&]() -> SQLRETURN {
        State()->SQLDescribeColW(in_column, out_name, in_bufferLength, out_nameLength,
                                 out_dataType, out_columnSize, out_digits, out_nullable);
        return SQL_SUCCESS;
    });
}

SQLRETURN Statement::SQLDescribeParam(SQLUSMALLINT in_number, SQLSMALLINT* out_dataType,
                                      SQLULEN* out_size, SQLSMALLINT* out_digits,
                                      SQLSMALLINT* out_nullable)
{
    return RunOperation(*this, OP_DESCRIBE_PARAM, [&]() -> SQLRETURN {
        State()->SQLDescribeParam(in_number, out_dataType, out_size, out_digits, out_nullable);
        DSI::ODBCSemantics& semantics = Driver::GetDriverUnchecked()->GetSemantics();
        if (out_size && *out_size == 0)
            semantics.OnSqlDescribeParamReturnsZeroSize(*m_dsiStatement);
        const ImplParamDescriptorRecord& record = m_ipd->GetRecordOrDefault(in_number);
        unsigned long* size = reinterpret_cast<unsigned long*>(out_size);
        semantics.SQLDescribeParamPostHook(*m_dsiStatement, in_number, out_dataType, size,
                                           out_digits, out_nullable, *record.GetMetadata());
        return SQL_SUCCESS;
    });
}

SQLRETURN Statement::EndTransaction(SQLSMALLINT in_completionType, bool in_flag)
{
    return RunOperation(
        *this, OP_END_TRANSACTION,
        [&] {
            return ApplyResult(*this, OP_END_TRANSACTION,
                               [&] { return State()->EndTransaction(in_completionType, in_flag); });
        },
        false);
}

SQLRETURN Statement::SQLExecDirectW(SQLWCHAR* in_text, SQLINTEGER in_length)
{
    return RunOperation(*this, OP_EXEC_DIRECT, [&] {
        if (!(in_length > 0 || in_length == SQL_NTS))
            TALVIK_THROW(ErrorException(Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, Support::ODBC_ERROR,
                                        talvik_wstring("InvalidStrOrBuffLen"), -1, -1));
        return ApplyResult(*this, OP_EXEC_DIRECT, [&] { return State()->SQLExecDirectW(in_text, in_length); });
    });
}

SQLRETURN Statement::SQLExecute()
{
    return RunOperation(*this, OP_EXECUTE,
                        [&] { return ApplyResult(*this, OP_EXECUTE, [&] { return State()->SQLExecute(); }); });
}

SQLRETURN Statement::SQLExtendedFetch(SQLUSMALLINT in_orientation, SQLLEN in_offset,
                                      SQLULEN* out_rowCount, SQLUSMALLINT* out_rowStatus)
{
    Support::StepUtilities::SendStepMessage("holder_fetch");
    return RunOperation(*this, OP_EXTENDED_FETCH, [&] {
        return ApplyResult(*this, OP_EXTENDED_FETCH, [&] {
            return State()->SQLExtendedFetch(in_orientation, in_offset, out_rowCount,
                                             out_rowStatus);
        });
    });
}

SQLRETURN Statement::SQLFetch()
{
    // Before the statement's lock, which another thread's end tries.
    Support::StepUtilities::SendStepMessage("holder_fetch");
    return RunOperation(*this, OP_FETCH,
                        [&] { return ApplyResult(*this, OP_FETCH, [&] { return State()->SQLFetch(); }); });
}

SQLRETURN Statement::SQLFetchScroll(SQLSMALLINT in_orientation, SQLLEN in_offset)
{
    Support::StepUtilities::SendStepMessage("holder_fetch");
    return RunOperation(*this, OP_FETCH_SCROLL, [&] {
        return ApplyResult(*this, OP_FETCH_SCROLL,
                           [&] { return State()->SQLFetchScroll(in_orientation, in_offset); });
    });
}

SQLRETURN Statement::SQLFreeStmt(SQLUSMALLINT in_option)
{
    if (in_option == SQL_CLOSE)
        Support::StepUtilities::SendStepMessage("holder_close");
    const SQLRETURN code = RunOperation(*this, OP_FREE_STMT, [&] {
        const CloseFrame close(*this, in_option == SQL_CLOSE);
        return ApplyNext(*this, OP_FREE_STMT, [&] { return State()->SQLFreeStmt(in_option); });
    });
    // ODBC gives SQLFreeStmt no SQL_SUCCESS_WITH_INFO: a warning its close
    // posted (a failure met while a streaming cursor's rest was read, which
    // aborted the transaction) stays in the records, and the transaction's
    // next statement and its end answer for it.
    return code == SQL_SUCCESS_WITH_INFO ? SQL_SUCCESS : code;
}

SQLRETURN Statement::SQLGetCursorNameW(SQLWCHAR* out_name, SQLSMALLINT in_bufferLength,
                                       SQLSMALLINT* out_length)
{
    return RunOperation(*this, OP_GET_CURSOR_NAME, [&]() -> SQLRETURN {
        State()->SQLGetCursorNameW(out_name, in_bufferLength, out_length);
        return SQL_SUCCESS;
    });
}

SQLRETURN Statement::SQLGetData(SQLUSMALLINT in_column, SQLSMALLINT in_cType, SQLPOINTER out_value,
                                SQLLEN in_bufferLength, SQLLEN* out_indicator)
{
    return RunOperation(*this, OP_GET_DATA, [&] {
        return ApplyResult(*this, OP_GET_DATA, [&] {
            return State()->SQLGetData(in_column, in_cType, out_value, in_bufferLength,
                                       out_indicator);
        });
    });
}

SQLRETURN Statement::SQLGetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER out_value,
                                     SQLINTEGER in_bufferLength, SQLINTEGER* out_length)
{
    return RunOperation(*this, OP_GET_STMT_ATTR, [&]() -> SQLRETURN {
        const char* name = GetStmtAttrName(in_attribute);
        LogAttribute(m_log, "SQLGetStmtAttrW", "Attribute: %s (%d)",
                     name ? name : "Unknown Attribute", in_attribute);
        State()->SQLGetStmtAttrW(in_attribute, out_value, in_bufferLength, out_length);
        return SQL_SUCCESS;
    });
}

SQLRETURN Statement::SQLMoreResults()
{
    return RunOperation(*this, OP_MORE_RESULTS,
                        [&] { return ApplyResult(*this, OP_MORE_RESULTS, [&] { return State()->SQLMoreResults(); }); });
}

SQLRETURN Statement::SQLNumParams(SQLSMALLINT* out_count)
{
    return RunOperation(*this, OP_NUM_PARAMS, [&]() -> SQLRETURN {
        State()->SQLNumParams(out_count);
        return SQL_SUCCESS;
    });
}

SQLRETURN Statement::SQLNumResultCols(SQLSMALLINT* out_count)
{
    return RunOperation(*this, OP_NUM_RESULT_COLS, [&]() -> SQLRETURN {
        State()->SQLNumResultCols(out_count);
        return SQL_SUCCESS;
    });
}

SQLRETURN Statement::SQLParamData(SQLPOINTER* out_value)
{
    return RunOperation(*this, OP_PARAM_DATA, [&] {
        return ApplyResult(*this, OP_PARAM_DATA, [&] { return State()->SQLParamData(out_value); });
    });
}

SQLRETURN Statement::SQLPrepareW(SQLWCHAR* in_text, SQLINTEGER in_length)
{
    return RunOperation(*this, OP_PREPARE, [&] {
        return ApplyResult(*this, OP_PREPARE, [&] { return State()->SQLPrepareW(in_text, in_length); });
    });
}

SQLRETURN Statement::SQLPutData(SQLPOINTER in_data, SQLLEN in_length)
{
    return RunOperation(*this, OP_PUT_DATA, [&] {
        return ApplyResult(*this, OP_PUT_DATA, [&] { return State()->SQLPutData(in_data, in_length); });
    });
}

SQLRETURN Statement::SQLRowCount(SQLLEN* out_count)
{
    return RunOperation(*this, OP_ROW_COUNT, [&]() -> SQLRETURN {
        State()->SQLRowCount(out_count);
        return SQL_SUCCESS;
    });
}

SQLRETURN Statement::SQLSetCursorNameW(SQLWCHAR* in_name, SQLSMALLINT in_length)
{
    return RunOperation(*this, OP_SET_CURSOR_NAME, [&]() -> SQLRETURN {
        State()->SQLSetCursorNameW(in_name, in_length);
        return SQL_SUCCESS;
    });
}

SQLRETURN Statement::SQLSetPos(SQLSETPOSIROW in_row, SQLUSMALLINT in_operation,
                               SQLUSMALLINT in_lockType)
{
    return RunOperation(*this, OP_SET_POS, [&] {
        return ApplyResult(*this, OP_SET_POS,
                           [&] { return State()->SQLSetPos(in_row, in_operation, in_lockType); });
    });
}

SQLRETURN Statement::SQLSetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER in_value,
                                     SQLINTEGER in_length)
{
    return RunOperation(*this, OP_SET_STMT_ATTR, [&]() -> SQLRETURN {
        const char* name = GetStmtAttrName(in_attribute);
        LogAttribute(m_log, "SQLSetStmtAttrW", "Attribute: %s (%d)",
                     name ? name : "Unknown Attribute", in_attribute);
        State()->SQLSetStmtAttrW(in_attribute, in_value, in_length);
        return SQL_SUCCESS;
    });
}

SQLRETURN Statement::ExecuteCatalogFunction(CatalogFunctionId in_id,
                                            const std::vector<Support::Variant>& in_arguments)
{
    return RunOperation(*this, OP_CATALOG, [&] {
        return ApplyResult(*this, OP_CATALOG,
                           [&] { return State()->ExecuteCatalogFunction(in_id, in_arguments); });
    });
}

}  // namespace ODBC
}  // namespace Talvik
