#include "Connection.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>

#include "AttributeData.h"
#include "AppDescriptor.h"
#include "ExplicitAppDescriptor.h"
#include "Attributes.h"
#include "ConnectionAttributes.h"
#include "ConnectionSettings.h"
#include "ConnectionState.h"
#include "EnvironmentAttributes.h"
#include "StepUtilities.h"
#include "TalvikAbort.h"
#include "TalvikAssert.h"
#include "TalvikWStringHelper.h"
#include "Thread.h"
#include "ConnectionNames.h"
#include "DSIConnProperties.h"
#include "DSIConnPropertyKey.h"
#include "DSIDriverProperties.h"
#include "DSIEnvProperties.h"
#include "DSIDriverSingleton.h"
#include "Driver.h"
#include "Environment.h"
#include "ErrorException.h"
#include "GeneralError.h"
#include "ICredentials.h"
#include "IConnection.h"
#include "IDataEngine.h"
#include "IDriver.h"
#include "IEnvironment.h"
#include "ILogger.h"
#include "IMessageSource.h"
#include "LocalizableString.h"
#include "NumberConverter.h"
#include "ODBCInternalException.h"
#include "Statement.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "talvik_wstring.h"
#include "TalvikThrow.h"
#include "WaitBound.h"

namespace Talvik {
namespace ODBC {

using Support::AttributeData;

namespace {

const char* const FILE_NAME = "Connection/Connection.cpp";
const char* const NS = "Talvik::ODBC";
const char* const CLS = "Connection";
// EnterSessionHolder's sleep on a busy statement is cut into slices of this.
const uint32_t CALL_END_SLICE_MS = 50;
// SQLDisconnect's look again for the calls inside that no end announced.
const uint32_t DISCONNECT_LOOK_SLICE_MS = 5;

// Data-store driver property 12 set to 1 means every SQLGetData extension.
const Talvik::DSI::DSIDriverPropertyKey GETDATA_EXTENSIONS_PROPERTY = 12;

Support::EncodingType EncodingProperty(DSI::IConnection& in_connection, DSI::DSIConnPropertyKey in_key)
{
    return static_cast<Support::EncodingType>(in_connection.GetProperty(in_key)->GetInt16Value());
}

}  // namespace

Connection::Connection(Environment* in_environment, DSI::IConnection* in_dsiConnection,
                       Support::AutoPtr<Support::ICredentials>& io_credentials)
    : m_transactionManager(this),
      m_stateManager(m_transactionManager),
      m_dsiConnection(in_dsiConnection),
      m_messageSource(in_dsiConnection->GetMessageSource()),
      m_diagManager(*m_messageSource, Support::talvik_wstring(""), Support::talvik_wstring("")),
      m_attributes(nullptr),
      m_parentEnvironment(in_environment),
      m_log(in_dsiConnection->GetLog()),
      m_defaultQueryTimeout(0),
      m_cancelState(0),
      m_credentials(std::move(io_credentials)),
      m_appCharEncoding(Support::talvik_wstring::s_appCharEncoding),
      m_delayedAutocommitOff(false),
      m_numChildStatementsInAsync(0),
      m_numChildStatementsInNeedData(0),
      m_asyncStatementExecution(false),
      m_isCancelPending(false),
      m_statementWalks(0),
      m_handle(nullptr)
{
    try {
        m_attributes = new ConnectionAttributes(this, in_environment->GetAttributes());
        m_diagManager.SetODBCVersion(in_environment->GetDiagManager().GetODBCVersion());
        SeedInfoCache();
        m_dsiConnection->RegisterTransactionStateListener(&m_transactionManager);
        Support::SqlTypeMetadataFactory* typeFactory = m_dsiConnection->GetSqlTypeMetadataFactory();
        if (typeFactory) {
            typeFactory->SetSqlCharEncoding(
                EncodingProperty(*m_dsiConnection, DSI::DSI_CONN_STRING_DATA_ENCODING));
            typeFactory->SetSqlWCharEncoding(
                EncodingProperty(*m_dsiConnection, DSI::DSI_CONN_WIDE_STRING_DATA_ENCODING));
        }
    } catch (...) {
        delete m_attributes;
        for (auto& entry : m_infoCache)
            delete entry.second;
        throw;
    }
}

Connection::~Connection()
{
    // A task still running on the pool refers to this connection.
    ClearTaskForDestruction();
    // The statements go first, while the data store is still connected to
    // close their cursors; then the connection itself.
    try {
        DeleteAllStatements("~Connection");
    } catch (...) {
        LogFailure("~Connection");
    }
    if (m_stateManager.GetIsConnected() || m_stateManager.GetNeedsData()) {
        try {
            m_dsiConnection->Disconnect();
        } catch (...) {
            LogFailure("~Connection");
        }
    }
    delete m_attributes;
    // The descriptors' records hold values of the data-store connection's
    // pool, so they go before it.
    DeleteAllExplicitAppDescriptors();
    delete m_dsiConnection;
    for (auto& entry : m_infoCache)
        delete entry.second;
}

// Called inside a catch handler of a caller that throws nothing: the current
// exception goes to the log at error level, under the caller's name.
void Connection::LogFailure(const char* in_function)
{
    try {
        Support::ErrorException::LogCurrentException(m_log, FILE_NAME, NS, CLS, in_function,
                                                     __LINE__);
    } catch (...) {
    }
}

void Connection::AddExplicitAppDescriptor(AppDescriptor* in_descriptor)
{
    Support::CriticalSectionLock lock(m_explicitAppDescriptorsLock);
    if (std::find(m_explicitAppDescriptors.begin(), m_explicitAppDescriptors.end(),
                  in_descriptor) != m_explicitAppDescriptors.end())
        TALVIK_ABORT("Assertion Failed: %s",
                     "m_explicitAppDescriptors.end() == std::find( "
                     "m_explicitAppDescriptors.begin(), m_explicitAppDescriptors.end(), "
                     "in_descriptor)");
    m_explicitAppDescriptors.push_back(in_descriptor);
}

void Connection::DeleteExplicitAppDescriptor(AppDescriptor* in_descriptor)
{
    Support::CriticalSectionLock lock(m_explicitAppDescriptorsLock);
    std::vector<AppDescriptor*>::iterator iter =
        std::find(m_explicitAppDescriptors.begin(), m_explicitAppDescriptors.end(), in_descriptor);
    if (iter == m_explicitAppDescriptors.end())
        TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("InvalidExplAppDesc")));
    if (std::find(iter + 1, m_explicitAppDescriptors.end(), in_descriptor) !=
        m_explicitAppDescriptors.end())
        TALVIK_ABORT("Assertion Failed: %s",
                     "m_explicitAppDescriptors.end() == std::find(iter + 1, "
                     "m_explicitAppDescriptors.end(), in_descriptor)");
    *iter = m_explicitAppDescriptors.back();
    m_explicitAppDescriptors.pop_back();
    delete in_descriptor;
}

void Connection::DeleteAllExplicitAppDescriptors()
{
    Support::CriticalSectionLock lock(m_explicitAppDescriptorsLock);
    Driver* driver = Driver::GetDriverUnchecked();
    for (AppDescriptor* descriptor : m_explicitAppDescriptors) {
        if (!descriptor)
            TALVIK_ABORT("Assertion Failed: %s", "desc");
        driver->UnregisterAppDescriptor(descriptor->GetHandle());
    }
    // Each handle left its map once the lookups holding it had ended; a
    // call that found one first counts on this connection until it leaves.
    WaitForRefusedCalls({});
    for (AppDescriptor* descriptor : m_explicitAppDescriptors)
        delete descriptor;
    m_explicitAppDescriptors.clear();
}

void Connection::SeedInfoCache()
{
    m_infoCache[SQL_NEED_LONG_DATA_LEN] =
        AttributeData::MakeNewWStringAttributeData(Support::talvik_wstring("N"));
    m_infoCache[SQL_SCROLL_OPTIONS] = AttributeData::MakeNewUInt32AttributeData(SQL_SO_FORWARD_ONLY);
    m_infoCache[SQL_FETCH_DIRECTION] = AttributeData::MakeNewInt32AttributeData(SQL_FD_FETCH_NEXT);
    // The driver has no SQLSetPos, no SQLSetScrollOptions and no cursor but a
    // forward-only one; applications act on what these answers promise, so
    // none claims what those would give: no lock types for SQLSetPos, no
    // sensitivity of a static cursor, and API level 1, since level 2 names
    // both functions.
    m_infoCache[SQL_LOCK_TYPES] = AttributeData::MakeNewInt32AttributeData(0);
    m_infoCache[SQL_ODBC_API_CONFORMANCE] = AttributeData::MakeNewInt16AttributeData(SQL_OAC_LEVEL1);
    m_infoCache[SQL_POS_OPERATIONS] = AttributeData::MakeNewInt32AttributeData(0);
    m_infoCache[SQL_POSITIONED_STATEMENTS] = AttributeData::MakeNewInt32AttributeData(0);
    m_infoCache[SQL_SCROLL_CONCURRENCY] = AttributeData::MakeNewInt32AttributeData(SQL_SCCO_READ_ONLY);
    m_infoCache[SQL_STATIC_SENSITIVITY] = AttributeData::MakeNewInt32AttributeData(0);
    m_infoCache[SQL_ODBC_SAG_CLI_CONFORMANCE] = AttributeData::MakeNewInt16AttributeData(0);

    bool allExtensions = false;
    DSI::IDriver* driver = DSI::DSIDriverSingleton::GetDSIDriver();
    if (driver) {
        const AttributeData* value = driver->GetProperty(GETDATA_EXTENSIONS_PROPERTY);
        allExtensions = value && value->GetInt16Value() == 1;
    }
    // Never SQL_GD_BLOCK: SQLGetData on a row of a block cursor needs
    // SQLSetPos to choose the row, and an application that trusts the bit
    // calls it for every row of a rowset above 1 and fails.
    m_infoCache[SQL_GETDATA_EXTENSIONS] = AttributeData::MakeNewUInt32AttributeData(
        allExtensions ? (SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND) : 0);
}

AttributeData* Connection::GetInfo(SQLUSMALLINT in_infoType)
{
    DSI::DSIDriverPropertyKey driverKey;
    if (DSI::DSIDriverProperties::GetInstance().MapDriverInfoKeyToDSIDriverPropKey(in_infoType,
                                                                                driverKey))
        return m_dsiConnection->GetParentEnvironment()->GetParentDriver()->GetProperty(driverKey);
    DSI::DSIEnvPropertyKey envKey;
    if (DSI::DSIEnvProperties::GetInstance().MapEnvInfoKeyToDSIEnvPropKey(in_infoType, envKey))
        return m_dsiConnection->GetParentEnvironment()->GetProperty(envKey);
    DSI::DSIConnPropertyKey connKey;
    if (DSI::DSIConnProperties::GetInstance().MapConnInfoKeyToDSIConnPropKey(in_infoType, connKey))
        return m_dsiConnection->GetProperty(connKey);
    Support::CriticalSectionLock lock(m_infoCacheLock);
    const auto found = m_infoCache.find(in_infoType);
    return found == m_infoCache.end() ? nullptr : found->second;
}

bool Connection::IsApplicationTransactionOpen()
{
    const DSI::IConnection::OpenTransaction open = m_dsiConnection->GetOpenTransaction();
    if (open == DSI::IConnection::OpenTransaction::UNTRACKED)
        return IsTransactionInProgress();
    return open == DSI::IConnection::OpenTransaction::APPLICATION;
}

bool Connection::IsTransactionOpen()
{
    return m_dsiConnection->GetOpenTransaction() != DSI::IConnection::OpenTransaction::NOTHING;
}

void Connection::SwitchAutocommit(bool in_on)
{
    m_transactionManager.SetAutoCommitEnabled(in_on);
    // Switched off over a block the application's text began: the block is
    // the application's transaction, which its SQLEndTran ends (switched
    // on, the commit before the switch ended it).
    if (!in_on && !IsTransactionInProgress() &&
        m_dsiConnection->GetOpenTransaction() == DSI::IConnection::OpenTransaction::APPLICATION)
        m_transactionManager.AdoptOpenTransaction();
}

bool Connection::IsTransactionsSupported()
{
    const AttributeData* value = GetInfo(SQL_TXN_CAPABLE);
    return value && value->GetUInt16Value() != SQL_TC_NONE;
}

template <typename Call>
void Connection::ForEachStatement(Call in_call) const
{
    std::vector<Statement*> statements;
    {
        // Counted under the list's lock, so a statement taken off after the
        // copy waits for this walk before it is destroyed.
        Support::CriticalSectionLock lock(m_statementsLock);
        statements = m_statements;
        std::lock_guard<std::mutex> walks(m_walksLock);
        ++m_statementWalks;
    }
    struct WalkEnd {
        const Connection& m_connection;
        ~WalkEnd()
        {
            std::lock_guard<std::mutex> walks(m_connection.m_walksLock);
            if (--m_connection.m_statementWalks == 0)
                m_connection.m_walksEnded.notify_all();
        }
    } end{*this};
    for (Statement* statement : statements)
        in_call(statement);
}

void Connection::WaitForStatementWalks() const
{
    std::unique_lock<std::mutex> walks(m_walksLock);
    m_walksEnded.wait(walks, [this] { return m_statementWalks == 0; });
}

// The statements are called outside the list's lock: a statement operation
// holds its own locks when it takes the list's (cursor names).
void Connection::EndStatementTransactions(SQLSMALLINT in_completionType, bool in_endTransactionFlag)
{
    // A call that holds a statement still whose rows stream (another
    // thread's) meets the other statements only once that statement no
    // longer keeps the session: a statement's call may wait for the session
    // while it holds its lock. Kept cursors change nothing; a closed one
    // gives the session back.
    Statement* holder = nullptr;
    if (m_sessionHolderThread.load(std::memory_order_relaxed) == Support::Thread::GetActingThreadId()) {
        holder = m_sessionHolder.load(std::memory_order_relaxed);
        const AttributeData* behaviour = GetInfo(in_completionType == SQL_COMMIT
                                                     ? SQL_CURSOR_COMMIT_BEHAVIOR
                                                     : SQL_CURSOR_ROLLBACK_BEHAVIOR);
        if (behaviour && behaviour->GetUInt16Value() == SQL_CB_PRESERVE)
            return;
        // Closed, it keeps the session no more, and its lock is not held
        // while the others' are taken.
        holder->EndTransaction(in_completionType, in_endTransactionFlag);
        LeaveSessionHolder();
    }
    ForEachStatement([&](Statement* in_statement) {
        if (in_statement == holder)
            return;
        Support::CriticalSection& section = in_statement->GetCriticalSection();
        if (section.TryEnter()) {
            try {
                in_statement->EndTransaction(in_completionType, in_endTransactionFlag);
            } catch (...) {
                section.Leave();
                throw;
            }
            section.Leave();
            return;
        }
        // Inside another thread's call: its next cancelable call lets this
        // one in first. A thread that asks again at once would take the
        // lock back before this one wakes, call after call.
        Statement* deferred = in_statement;
        deferred->SetCallEndWaiter(true);
        try {
            in_statement->EndTransaction(in_completionType, in_endTransactionFlag);
        } catch (...) {
            ClearCallEndWaiter(deferred);
            throw;
        }
        ClearCallEndWaiter(deferred);
    });
}

bool Connection::BeginManualTransactionInCall(Statement& io_statement, bool in_outsideTransaction)
{
    if (in_outsideTransaction && !IsTransactionInProgress())
        return true;
    DSI::IDataEngine* engine = io_statement.GetDataEngine();
    if (!engine || !engine->HoldsSession())
        return BeginTransaction(&io_statement);
    // Under the holder's lock nobody else acts for it meanwhile.
    struct Acting {
        DSI::IConnection& m_connection;
        explicit Acting(DSI::IConnection& io_connection) : m_connection(io_connection)
        {
            m_connection.ActForSessionHolder(true);
        }
        ~Acting() { m_connection.ActForSessionHolder(false); }
    } acting(*m_dsiConnection);
    return BeginTransaction(&io_statement);
}

bool Connection::HasStatementInCall() const
{
    if (0 != m_countedCalls.load(std::memory_order_seq_cst))
        return true;
    bool inCall = false;
    ForEachStatement([&inCall](Statement* in_statement) {
        if (in_statement->IsSyncCallInProgress() || in_statement->IsInlineCallInProgress())
            inCall = true;
    });
    return inCall;
}

bool Connection::HasStatements() const
{
    Support::CriticalSectionLock lock(m_statementsLock);
    return !m_statements.empty();
}

void Connection::AddStatement(Statement* in_statement)
{
    {
        Support::CriticalSectionLock lock(m_statementsLock);
        // A disconnect or the connection's free shut the gate before it takes
        // the list: a statement listed before is destroyed with the others,
        // one allocated after is refused, and none outlives the session.
        if (!m_gate.IsOpen())
            TALVIK_THROW(Support::ErrorException(Support::DIAG_FUNC_SQNCE_ERR, Support::ODBC_ERROR,
                                                 Support::talvik_wstring("FuncSeqErr"), -1, -1));
        if (std::find(m_statements.begin(), m_statements.end(), in_statement) != m_statements.end())
            TALVIK_ABORT("Assertion Failed: %s",
                         "m_statements.end() == std::find( m_statements.begin(), "
                         "m_statements.end(), in_statement)");
        m_statements.push_back(in_statement);
        // Under the list's lock: a disconnect that finds the statement
        // listed finds the connection's state with statements.
        m_stateManager.NotifyStatementAllocated();
    }
}

void Connection::DeleteStatement(Statement* in_statement)
{
    {
        Support::CriticalSectionLock lock(m_statementsLock);
        std::vector<Statement*>::iterator found =
            std::find(m_statements.begin(), m_statements.end(), in_statement);
        if (found == m_statements.end())
            TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("InvalidStmt")));
        std::vector<Statement*>::iterator stmtIterator = found;
        if (std::find(stmtIterator + 1, m_statements.end(), in_statement) != m_statements.end())
            TALVIK_ABORT("Assertion Failed: %s",
                         "m_statements.end() == std::find(stmtIterator + 1, m_statements.end(), "
                         "in_statement)");
        *found = m_statements.back();
        m_statements.pop_back();
    }
    // A commit or a cursor walk of another thread may still hold it, and
    // may close its cursor: the cursor is looked at once they are done.
    WaitForStatementWalks();
    const bool hadCursor = in_statement->HasCursor();
    delete in_statement;
    if (hadCursor)
        m_stateManager.NotifyCursorClosed(1);
    m_stateManager.NotifyStatementFreed(1);
}

// The statements are destroyed outside the list's lock, which a statement
// operation takes while it holds its own.
void Connection::DeleteAllStatements(const char* in_caller)
{
    std::vector<Statement*> statements;
    {
        Support::CriticalSectionLock lock(m_statementsLock);
        statements.swap(m_statements);
    }
    WaitForStatementWalks();
    // The handles go first: a call that finds one afterwards finds nothing;
    // one that found it before is marked on it once its slot's holds have
    // ended (each removal waits for them), and (the gate shut) leaves it
    // without going in.
    if (Driver::HasDriver()) {
        Driver* driver = Driver::GetDriverUnchecked();
        for (Statement* statement : statements)
            driver->UnregisterStatement(statement->GetHandle());
    }
    WaitForRefusedCalls(statements);
    uint32_t numCursors = 0;
    for (Statement* statement : statements) {
        // Nothing here is meant to throw (a destructor that threw would end
        // the process); should anything, it is logged at error level and the
        // other statements still go.
        try {
            if (statement->HasCursor())
                ++numCursors;
            delete statement;
        } catch (...) {
            LogFailure(in_caller);
        }
    }
    m_stateManager.NotifyCursorClosed(numCursors);
    m_stateManager.NotifyStatementFreed(static_cast<uint32_t>(statements.size()));
}

void Connection::CloseOpenCursors()
{
    ForEachStatement([](Statement* in_statement) {
        if (in_statement->HasCursor())
            in_statement->CloseCursorForDisconnect();
    });
}

void Connection::SetStatementExecutionMode(bool in_async)
{
    m_asyncStatementExecution = in_async;
    // Outside the list's lock, as the cursor walk is; the statements' own
    // answers are not looked at.
    const SQLULEN value = in_async ? SQL_ASYNC_ENABLE_ON : SQL_ASYNC_ENABLE_OFF;
    ForEachStatement([value](Statement* in_statement) {
        in_statement->SQLSetStmtAttrW(SQL_ATTR_ASYNC_ENABLE, reinterpret_cast<SQLPOINTER>(value), 0);
    });
}

void Connection::SetCursorNameForStatement(const Support::talvik_wstring& in_name,
                                           Statement* in_statement)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NS, CLS, "SetCursorNameForStatement");
    const AttributeData* limit = GetInfo(SQL_MAX_CURSOR_NAME_LEN);
    if (limit && limit->GetUInt16Value() != 0 && limit->GetUInt16Value() < in_name.GetLength())
        TALVIK_THROW(Support::ErrorException(Support::DIAG_INVALID_CURSOR_NAME, Support::ODBC_ERROR,
                                             Support::talvik_wstring("CursorNameTooLong"), -1, -1));
    Support::CriticalSectionLock lock(m_statementsLock);
    for (Statement* statement : m_statements)
        if (statement != in_statement && statement->GetCursorName() == in_name)
            TALVIK_THROW(Support::ErrorException(Support::DIAG_DUPLICATE_CURSOR_NAME, Support::ODBC_ERROR,
                                                 Support::talvik_wstring("DuplicateCursorName"), -1, -1));
    in_statement->SetCursorName(in_name);
}

void Connection::GetAndSetAutocommitEnabled()
{
    const AttributeData* value = nullptr;
    try {
        value = m_attributes->GetAttribute(SQL_ATTR_AUTOCOMMIT);
    } catch (const NoDataException&) {
    }
    m_transactionManager.SetAutoCommitEnabled(!value || value->GetUInt32Value() == SQL_AUTOCOMMIT_ON);
}

void Connection::SetDelayedAutocommitOff(bool in_autocommitSetting)
{
    TALVIK_LOG_DEBUG(m_log, FILE_NAME, NS, CLS, "SetDelayedAutocommitOff", "in_autocommitSetting=%s",
                     in_autocommitSetting ? "True" : "False");
    m_delayedAutocommitOff = in_autocommitSetting;
}

void Connection::ApplyDelayedAutocommitSetting()
{
    if (!m_delayedAutocommitOff || !IsTransactionsSupported())
        return;
    m_attributes->SetAttribute(SQL_ATTR_AUTOCOMMIT,
                               reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(SQL_AUTOCOMMIT_OFF)),
                               SQL_IS_INTEGER);
    const AttributeData* attrData = m_attributes->GetAttribute(SQL_ATTR_AUTOCOMMIT);
    TALVIK_ASSERT(attrData);
    SetAutocommitEnabled(attrData->GetUInt32Value() == SQL_AUTOCOMMIT_ON);
}

void Connection::CacheAppCharEncoding()
{
    m_appCharEncoding = EncodingProperty(*m_dsiConnection, DSI::DSI_CONN_APP_CHAR_ENCODING);
}

SQLRETURN Connection::FinishCall(SQLRETURN in_code)
{
    if (in_code == SQL_SUCCESS && m_diagManager.HasWarning())
        return SQL_SUCCESS_WITH_INFO;
    return in_code;
}

void Connection::PostCurrentException(const char* in_function)
{
    PostCurrentExceptionTo(m_diagManager, m_log, FILE_NAME, NS, CLS, in_function);
}

// The cancelable frame: the connection lock throughout, the cancel lock only
// while the flags change, so that SQLCancelHandle can reach the running call.
// A call whose commands go to the data store's session (in_besideHolder)
// also holds still the statement whose rows stream across calls, if another
// thread's statement has the session so, and acts for it: the holder gives
// the session back only through its next calls, which take this lock.
class CancelableSection {
public:
    explicit CancelableSection(Connection& io_connection, bool in_besideHolder = false)
        : m_connection(io_connection), m_lock(io_connection.m_criticalSection), m_holder(nullptr)
    {
        {
            Support::CriticalSectionLock cancel(m_connection.m_cancelLock);
            m_connection.ClearPendingCancel();
            SetStateBits(m_connection.m_cancelState, Connection::CANCEL_IN_CANCELABLE, true);
        }
        if (in_besideHolder) {
            try {
                m_holder = m_connection.EnterSessionHolder();
            } catch (...) {
                // Without the holder held still the commands wait for the
                // session, as they would for any holder.
                m_holder = nullptr;
            }
        }
    }
    ~CancelableSection()
    {
        if (m_holder)
            m_connection.LeaveSessionHolder();
        Support::CriticalSectionLock cancel(m_connection.m_cancelLock);
        SetStateBits(m_connection.m_cancelState, Connection::CANCEL_IN_CANCELABLE, false);
    }

private:
    CancelableSection(const CancelableSection&) = delete;
    CancelableSection& operator=(const CancelableSection&) = delete;

    Connection& m_connection;
    Support::CriticalSectionLock m_lock;
    Statement* m_holder;
};

Statement* Connection::EnterSessionHolder()
{
    // Under the connection lock no other thread's execution takes the
    // session, so its holder stays the same; most calls find none.
    if (!m_dsiConnection->IsSessionHeldElsewhere())
        return nullptr;
    Support::StepUtilities::SendStepMessage("end_find_holder");
    // The step hook learns once that a statement's call was found under way.
    bool busySent = false;
    for (;;) {
        Support::StepUtilities::SendStepMessage("end_try_lock");
        // Counted as a walk, so that the statement found outlives the call.
        std::vector<Statement*> statements;
        {
            Support::CriticalSectionLock lock(m_statementsLock);
            statements = m_statements;
            std::lock_guard<std::mutex> walks(m_walksLock);
            ++m_statementWalks;
        }
        bool busy = false;
        // The first statement inside a call, and the first whose call works
        // towards its end rather than waiting itself.
        Statement* firstBusy = nullptr;
        Statement* working = nullptr;
        // The first idle statement whose cancel section SQLCancel holds.
        Statement* canceling = nullptr;
        // The working statement marked for this wait (SetCallEndWaiter).
        Statement* deferred = nullptr;
        try {
            for (Statement* statement : statements) {
                // A statement inside a call ends it without this lock; a wait
                // for its lock could meet a call that waits for the session.
                Support::CriticalSection& section = statement->GetCriticalSection();
                if (!section.TryEnter()) {
                    if (!busy && !busySent) {
                        busySent = true;
                        try {
                            Support::StepUtilities::SendStepMessage("SessionHolderBusy");
                        } catch (...) {
                        }
                    }
                    busy = true;
                    if (!firstBusy)
                        firstBusy = statement;
                    if (!working && !statement->IsCallWaiting())
                        working = statement;
                    continue;
                }
                // SQLCancel of an idle statement closes its cursor under the
                // cancel section alone, retiring or deleting its engine and
                // reading the rest of its rows: the section is held with the
                // statement's lock while this thread acts for it.
                Support::CriticalSection& cancel = statement->GetCancelSection();
                bool holds = false;
                if (!cancel.TryEnter()) {
                    section.Leave();
                    busy = true;
                    if (!canceling)
                        canceling = statement;
                    continue;
                }
                // Held here already, so it answers.
                statement->TryHoldsSession(holds);
                if (holds) {
                    m_dsiConnection->ActForSessionHolder(true);
                    m_sessionHolder.store(statement, std::memory_order_relaxed);
                    m_sessionHolderThread.store(Support::Thread::GetActingThreadId(),
                                                std::memory_order_relaxed);
                    return statement;
                }
                cancel.Leave();
                section.Leave();
            }
            // Not a statement's between calls: the session comes back
            // within the call that holds it, as a wait for it expects.
            // A cancel that closes an idle holder's cursor works towards
            // its end as a working call does, and gives the session back.
            if (busy && m_dsiConnection->IsSessionHeldElsewhere()) {
                if (canceling && !working) {
                    WaitForCallEnd(canceling->GetCancelSection(), nullptr);
                } else {
                    // The working call's next cancelable call lets this
                    // thread in first, until the look below: a thread that
                    // asks again at once would take the lock back before
                    // this one wakes, a slice or more each time.
                    if (working) {
                        deferred = working;
                        deferred->SetCallEndWaiter(true);
                        Support::StepUtilities::SendStepMessage("end_marks_call");
                    }
                    WaitForCallEnd(firstBusy->GetCriticalSection(), working);
                }
            }
        } catch (...) {
            ClearCallEndWaiter(deferred);
            EndStatementWalk();
            throw;
        }
        const bool done = !busy || !m_dsiConnection->IsSessionHeldElsewhere();
        ClearCallEndWaiter(deferred);
        EndStatementWalk();
        if (done)
            return nullptr;
    }
}

void Connection::ClearCallEndWaiter(Statement*& io_statement)
{
    if (!io_statement)
        return;
    {
        std::lock_guard<std::mutex> lock(m_callEndWaiterLock);
        io_statement->SetCallEndWaiter(false);
    }
    io_statement = nullptr;
    m_callEndWaiterGone.notify_all();
}

void Connection::WaitForCallEndWaiter(const Statement& in_statement)
{
    // Bounded by one of the waiter's slices: a waiter that cannot get the
    // statement's lock (held by another of its calls) is not waited for.
    std::unique_lock<std::mutex> lock(m_callEndWaiterLock);
    m_callEndWaiterGone.wait_for(lock, std::chrono::milliseconds(Support::StepUtilities::Slice(CALL_END_SLICE_MS)),
                                 [&] { return !in_statement.HasCallEndWaiter(); });
}

void Connection::WaitForCallEnd(Support::CriticalSection& io_section, Statement* in_working)
{
    // Asleep on the statement's own lock, which its call lets go as it ends:
    // the holder's call (a fetch) wakes this thread at its end, at no cost to
    // the calls that nobody waits for. The sleep is cut into slices, checked
    // between them, for a call that begins to wait itself (it could wait for
    // this very thread) or a session that came free within its call.
    const uint32_t SLICE_MS = Support::StepUtilities::Slice(CALL_END_SLICE_MS);
    Support::CriticalSection& section = in_working ? in_working->GetCriticalSection() : io_section;
    for (;;) {
        if (section.EnterWithin(SLICE_MS)) {
            section.Leave();
            return;
        }
        if (!in_working || in_working->IsCallWaiting() || !m_dsiConnection->IsSessionHeldElsewhere())
            return;
    }
}

void Connection::LeaveSessionHolder()
{
    if (m_sessionHolderThread.load(std::memory_order_relaxed) != Support::Thread::GetActingThreadId())
        return;
    Statement* holder = m_sessionHolder.load(std::memory_order_relaxed);
    m_sessionHolderThread.store(0, std::memory_order_relaxed);
    m_sessionHolder.store(nullptr, std::memory_order_relaxed);
    m_dsiConnection->ActForSessionHolder(false);
    holder->GetCancelSection().Leave();
    holder->GetCriticalSection().Leave();
    EndStatementWalk();
}

void Connection::EndStatementWalk() const
{
    std::lock_guard<std::mutex> walks(m_walksLock);
    if (--m_statementWalks == 0)
        m_walksEnded.notify_all();
}

namespace {
// Holds a section, or nothing when given none.
class OptionalLock {
public:
    explicit OptionalLock(Support::CriticalSection* io_section) : m_section(io_section)
    {
        if (m_section)
            m_section->Enter();
    }
    ~OptionalLock()
    {
        if (m_section)
            m_section->Leave();
    }

private:
    OptionalLock(const OptionalLock&) = delete;
    OptionalLock& operator=(const OptionalLock&) = delete;

    Support::CriticalSection* m_section;
};

void SendStep(const char* in_prefix, const char* in_name)
{
    if (!in_name)
        return;
    try {
        const std::string step = std::string(in_prefix) + in_name;
        Support::StepUtilities::SendStepMessage(step.c_str());
    } catch (...) {
    }
}
}  // namespace

// The non-cancelable frame: both locks for the whole call. Handle allocation
// and freeing may go without the connection lock and send step messages.
class NonCancelableSection {
public:
    explicit NonCancelableSection(Connection& io_connection, bool in_takeConnectionLock = true,
                                  const char* in_stepName = nullptr)
        : m_connection(io_connection),
          m_lock(in_takeConnectionLock ? &io_connection.m_criticalSection : nullptr),
          m_stepName((SendStep("GetConnectionLock_", in_stepName), in_stepName)),
          m_cancel(io_connection.m_cancelLock)
    {
        try {
            m_connection.ClearPendingCancel();
        } catch (...) {
            try {
                Support::ErrorException::LogCurrentException(
                    m_connection.m_log, FILE_NAME, NS, "NonCancelableConnectionSection",
                    "NonCancelableConnectionSection", __LINE__);
            } catch (...) {
            }
            SendStep("FreeConnectionLock_", m_stepName);
            throw;
        }
        SetStateBits(m_connection.m_cancelState, Connection::CANCEL_IN_CANCELABLE, false);
    }
    ~NonCancelableSection() { SendStep("FreeConnectionLock_", m_stepName); }

private:
    Connection& m_connection;
    OptionalLock m_lock;
    const char* m_stepName;
    Support::CriticalSectionLock m_cancel;
};

namespace {

// Whether setting the attribute may send a command to the session:
// autocommit switched on commits the open transaction, switched off a
// declared cursor's own, the isolation level and the access mode are set on
// the session.
bool SendsToSession(SQLINTEGER in_attribute)
{
    switch (in_attribute) {
    case SQL_ATTR_AUTOCOMMIT:
    case SQL_ATTR_TXN_ISOLATION:
    case SQL_ATTR_ACCESS_MODE:
        return true;
    default:
        return false;
    }
}

}  // namespace

void Connection::ClearPendingCancel()
{
    if (m_isCancelPending) {
        m_dsiConnection->ClearCancel();
        m_isCancelPending = false;
    }
}

SQLRETURN Connection::SQLEndTran(SQLSMALLINT in_handleType, SQLSMALLINT in_completionType)
{
    // Before the connection lock: a holder's own end may be held there while
    // other threads go on.
    Support::StepUtilities::SendStepMessage("holder_end");
    // Another thread's cursor may hold the session until its rows are read:
    // the end goes out beside it, and the cursor keeps its rows
    // (SQL_CB_PRESERVE).
    CancelableSection section(*this, true);
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NS, CLS, "SQLEndTran");
    try {
        m_diagManager.Clear();
        if (!m_transactionManager.GetTransactionInProgress()) {
            // No transaction of the connection's to end (autocommit on), but
            // the data store ends one the application's own text began (a
            // "begin"); with none open it sends nothing. The driver managers
            // apply the cursor behaviour reported for the completion to every
            // statement on success: the statements follow it, so that no
            // cursor stays open that unixODBC lets no call close.
            if (in_completionType == SQL_COMMIT || in_completionType == SQL_ROLLBACK) {
                if (IsConnected() && IsAutocommitEnabled()) {
                    if (in_completionType == SQL_COMMIT)
                        m_dsiConnection->Commit();
                    else
                        m_dsiConnection->Rollback();
                }
                EndStatementTransactions(in_completionType, false);
            }
            return SQL_SUCCESS;
        }
        SQLRETURN code;
        try {
            code = m_stateManager.GetCurrentState()->SQLEndTran(*this, in_handleType,
                                                                in_completionType);
        } catch (...) {
            m_transactionManager.OnSQLEndTranError();
            throw;
        }
        m_transactionManager.OnSQLEndTranSuccess();
        return FinishCall(code);
    } catch (...) {
        PostCurrentException("SQLEndTran");
        return SQL_ERROR;
    }
}

namespace {

// Information whose value the data store sets as the connection is made and
// never changes: a driver manager asks for it beside other threads' calls
// (unixODBC the cursor behaviours inside a connection's first SQLEndTran),
// and it waits for none of them.
bool IsConstantInfo(SQLUSMALLINT in_infoType)
{
    switch (in_infoType) {
    case SQL_CURSOR_COMMIT_BEHAVIOR:
    case SQL_CURSOR_ROLLBACK_BEHAVIOR:
    case SQL_TXN_CAPABLE:
        return true;
    default:
        return false;
    }
}

}  // namespace

SQLRETURN Connection::SQLGetInfoW(SQLUSMALLINT in_infoType, SQLPOINTER out_value,
                                  SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length)
{
    // A constant of a connected connection is read without the connection
    // lock; anything else, and a connection not yet made (08003), under it.
    if (IsConstantInfo(in_infoType) && IsConnected())
        return GetInfoCall(in_infoType, out_value, in_bufferLength, out_length);
    NonCancelableSection section(*this);
    return GetInfoCall(in_infoType, out_value, in_bufferLength, out_length);
}

SQLRETURN Connection::GetInfoCall(SQLUSMALLINT in_infoType, SQLPOINTER out_value,
                                  SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length)
{
    m_diagManager.Clear();
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NS, CLS, "SQLGetInfoW");
    TALVIK_LOG_INFO(m_log, FILE_NAME, NS, CLS, "SQLGetInfoW", "InfoType: %s (%u)",
                    GetInfoTypeName(in_infoType), static_cast<unsigned>(in_infoType));
    // Only diagnostics become records here; anything else goes to the caller.
    try {
        m_stateManager.GetCurrentState()->SQLGetInfoW(*this, in_infoType, out_value,
                                                      in_bufferLength, out_length);
    } catch (const Support::ErrorException&) {
        PostCurrentException("SQLGetInfoW");
        return SQL_ERROR;
    }
    return FinishCall(SQL_SUCCESS);
}

SQLRETURN Connection::SQLGetFunctions(SQLUSMALLINT in_functionId, SQLUSMALLINT* out_supported)
{
    NonCancelableSection section(*this);
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NS, CLS, "SQLGetFunctions");
    try {
        m_diagManager.Clear();
        m_stateManager.GetCurrentState()->SQLGetFunctions(*this, in_functionId, out_supported);
        return FinishCall(SQL_SUCCESS);
    } catch (...) {
        PostCurrentException("SQLGetFunctions");
        return SQL_ERROR;
    }
}

SQLRETURN Connection::SQLAllocHandle(SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle,
                                     SQLHANDLE* out_handle)
{
    NonCancelableSection section(*this, !Driver::s_allowIncreasedStmtConc, "SQLAllocHandle");
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NS, CLS, "SQLAllocHandle");
    try {
        m_diagManager.Clear();
        return FinishCall(
            m_stateManager.GetCurrentState()->SQLAllocHandle(*this, in_handleType, in_inputHandle, out_handle));
    } catch (...) {
        PostCurrentException("SQLAllocHandle");
        return SQL_ERROR;
    }
}

SQLRETURN Connection::SQLFreeHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle)
{
    if (SQL_HANDLE_STMT == in_handleType)
        WaitForStatementCall(in_handle);
    NonCancelableSection section(*this, !Driver::s_allowIncreasedStmtConc, "SQLFreeHandle");
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NS, CLS, "SQLFreeHandle");
    try {
        // A warning posted meanwhile does not change the code of a freed handle.
        return m_stateManager.GetCurrentState()->SQLFreeHandle(*this, in_handleType, in_handle);
    } catch (...) {
        // Only a failure replaces the connection's records: a handle freed
        // leaves those of a connection call another thread just made.
        m_diagManager.Clear();
        PostCurrentException("SQLFreeHandle");
        return SQL_ERROR;
    }
}

void Connection::AllocateStatement(SQLHANDLE* out_handle)
{
    Driver* driver = Driver::GetDriverUnchecked();
    void* handle = driver->GenerateStatementHandle();
    Statement* statement = nullptr;
    try {
        statement = new Statement(handle, this);
        driver->RegisterStatement(handle, statement);
    } catch (...) {
        delete statement;
        driver->UnregisterStatement(handle);
        throw;
    }
    try {
        AddStatement(statement);
    } catch (...) {
        // Out of the map first: a lookup that found it has left it.
        driver->UnregisterStatement(handle);
        delete statement;
        throw;
    }
    *out_handle = handle;
}

void Connection::AllocateExplicitAppDescriptor(SQLHANDLE* out_handle)
{
    Driver* driver = Driver::GetDriverUnchecked();
    void* handle = driver->GenerateDescriptorHandle();
    ExplicitAppDescriptor* descriptor = nullptr;
    bool registered = false;
    try {
        descriptor = new ExplicitAppDescriptor(handle, m_messageSource.Get(), m_log, this);
        descriptor->GetDiagManager().SetLocale(m_diagManager.GetLocale());
        descriptor->GetDiagManager().SetODBCVersion(m_diagManager.GetODBCVersion());
        driver->RegisterAppDescriptor(handle, descriptor);
        registered = true;
        AddExplicitAppDescriptor(descriptor);
    } catch (...) {
        if (registered)
            driver->UnregisterAppDescriptor(handle);
        delete descriptor;
        if (!registered)
            driver->UnregisterAppDescriptor(handle);
        throw;
    }
    *out_handle = handle;
}

// A statement freed from another thread while its call runs goes once the
// call has ended, as the application would have it, and the call leaves the
// statement's turn, cursor and transaction as it would have without the free.
// The wait holds none of the driver's locks (it comes before this connection
// lock and the statement's own): the call may be an execution that waits for
// this lock, or for the session's turn that another statement's next calls
// give back, and those calls take this lock. Such a call ends by itself or
// at its own bounds (its query timeout, SQLCancel from any thread, which the
// handle, still registered, reaches). A call begun on the handle after its
// free began uses a freed handle, which ODBC leaves undefined.
void Connection::WaitForStatementCall(SQLHANDLE in_handle)
{
    Statement* statement = Driver::GetDriverUnchecked()->GetStatementHandleMap().MapStatementHandle(in_handle);
    if (!statement)
        return;
    if (statement->IsSyncCallInProgress() || statement->IsInlineCallInProgress())
        Support::StepUtilities::SendStepMessage("free_waits_for_call");
    if (statement->IsSyncCallInProgress())
        statement->WaitForSyncCall();
    // The calls that run inline (SQLCloseCursor, SQLFreeStmt, SQLCancel, ...)
    // hold only the statement's lock, and not yet on their way to it: they
    // mark themselves, and are waited for in slices (they end by themselves
    // and signal nobody, and such a free is rare).
    while (statement->IsInlineCallInProgress())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The call that woke this free has left the driver (CallExit), on the
    // statement, and at the gate when a disconnect shut it meanwhile.
    statement->WaitForLeavingCalls();
    m_gate.WaitForLeaving("free_waits_for_leaving");
    Support::CriticalSectionLock inlineCall(statement->GetCriticalSection());
}

void Connection::FreeStatement(SQLHANDLE in_handle)
{
    Driver* driver = Driver::GetDriverUnchecked();
    Statement* statement = driver->GetStatementHandleMap().MapStatementHandle(in_handle);
    if (!statement)
        TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("InvalidStmt")));
    // Out of the map before it goes: no lookup finds it freed, and those
    // that found it before have left its slot.
    driver->UnregisterStatement(in_handle);
    DeleteStatement(statement);
}

void Connection::FreeExplicitAppDescriptor(SQLHANDLE in_handle)
{
    Driver* driver = Driver::GetDriverUnchecked();
    AppDescriptor* descriptor = driver->GetAppDescriptor(in_handle);
    // A statement's implementation descriptors are as much its own as its
    // implicit application descriptors.
    if (!descriptor && !driver->GetDescriptor(in_handle))
        TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("InvalidAppDesc")));
    if (!descriptor || !descriptor->IsExplicit())
        TALVIK_THROW(Support::ErrorException(Support::DIAG_INVALID_USE_OF_AUTO_ALLOC_DSCPTR, Support::ODBC_ERROR,
                                             Support::talvik_wstring("FreeImplicitAppDesc"), -1, -1));
    // Statements that use the descriptor go back to their own when it is destroyed.
    driver->UnregisterAppDescriptor(in_handle);
    DeleteExplicitAppDescriptor(descriptor);
}

SQLRETURN Connection::SQLGetConnectAttr(SQLINTEGER in_attribute, SQLPOINTER out_value,
                                        SQLINTEGER in_bufferLength, SQLINTEGER* out_length)
{
    NonCancelableSection section(*this);
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NS, CLS, "SQLGetConnectAttr");
    try {
        m_diagManager.Clear();
        TALVIK_LOG_INFO(m_log, FILE_NAME, NS, CLS, "SQLGetConnectAttr", "Attribute: %s (%d)",
                        GetConnectionAttributeName(in_attribute), static_cast<int>(in_attribute));
        m_stateManager.GetCurrentState()->SQLGetConnectAttr(*this, in_attribute, out_value,
                                                            in_bufferLength, out_length);
        return FinishCall(SQL_SUCCESS);
    } catch (const NoDataException&) {
        // The frame's rule answers by the warning flag alone, which would
        // report an ODBC-layer attribute without a value (the attribute
        // store's NoDataException "AttrValNotFound") as a success with nothing
        // written; the rule of that exception, SQL_NO_DATA without a record,
        // disagrees with it and holds here.
        return SQL_NO_DATA;
    } catch (...) {
        PostCurrentException("SQLGetConnectAttr");
        return SQL_ERROR;
    }
}

SQLRETURN Connection::SQLSetConnectAttr(SQLINTEGER in_attribute, SQLPOINTER in_value,
                                        SQLINTEGER in_length)
{
    CancelableSection section(*this, SendsToSession(in_attribute));
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NS, CLS, "SQLSetConnectAttr");
    try {
        m_diagManager.Clear();
        TALVIK_LOG_INFO(m_log, FILE_NAME, NS, CLS, "SQLSetConnectAttr", "Attribute: %s (%d)",
                        GetConnectionAttributeName(in_attribute), static_cast<int>(in_attribute));
        uint32_t numAsync = 0;
        uint32_t numNeedData = 0;
        if (HasStatementsInAsyncOrNeedData(numAsync, numNeedData)) {
            TALVIK_LOG_ERROR(m_log, FILE_NAME, NS, CLS, "SQLSetConnectAttr",
                             "Cannot set an attribute, since %u child statements are running "
                             "asynchronously, and %u child statements are in a NEED DATA state.",
                             numAsync, numNeedData);
            TALVIK_THROW(Support::ErrorException(Support::DIAG_FUNC_SQNCE_ERR, Support::ODBC_ERROR,
                                                 Support::talvik_wstring("FuncSeqErr"), -1, -1));
        }
        return FinishCall(m_stateManager.GetCurrentState()->SQLSetConnectAttr(
            *this, in_attribute, in_value, in_length));
    } catch (...) {
        PostCurrentException("SQLSetConnectAttr");
        return SQL_ERROR;
    }
}

SQLRETURN Connection::SQLNativeSqlW(SQLWCHAR* in_text, SQLINTEGER in_textLength, SQLWCHAR* out_text,
                                    SQLINTEGER in_bufferLength, SQLINTEGER* out_length)
{
    NonCancelableSection section(*this);
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NS, CLS, "SQLNativeSqlW");
    try {
        m_diagManager.Clear();
        return FinishCall(m_stateManager.GetCurrentState()->SQLNativeSqlW(
            *this, in_text, in_textLength, out_text, in_bufferLength, out_length));
    } catch (...) {
        PostCurrentException("SQLNativeSqlW");
        return SQL_ERROR;
    }
}

SQLRETURN Connection::SQLConnectW(SQLWCHAR* in_serverName, SQLSMALLINT in_serverNameLength,
                                  SQLWCHAR* in_userName, SQLSMALLINT in_userNameLength,
                                  SQLWCHAR* in_authentication, SQLSMALLINT in_authenticationLength)
{
    CancelableSection section(*this);
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NS, CLS, "SQLConnectW");
    try {
        m_diagManager.Clear();
        const SQLRETURN code = m_stateManager.GetCurrentState()->SQLConnectW(
            *this, in_serverName, in_serverNameLength, in_userName, in_userNameLength,
            in_authentication, in_authenticationLength);
        return FinishConnectCall(code, true, false);
    } catch (...) {
        PostCurrentException("SQLConnectW");
        return SQL_ERROR;
    }
}

SQLRETURN Connection::SQLDriverConnectW(SQLHWND in_windowHandle, SQLWCHAR* in_connStr,
                                        SQLSMALLINT in_connStrLength, SQLWCHAR* out_connStr,
                                        SQLSMALLINT in_bufferLength, SQLSMALLINT* out_connStrLength,
                                        SQLUSMALLINT in_driverCompletion)
{
    CancelableSection section(*this);
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NS, CLS, "SQLDriverConnectW");
    try {
        m_diagManager.Clear();
        const SQLRETURN code = m_stateManager.GetCurrentState()->SQLDriverConnectW(
            *this, in_windowHandle, in_connStr, in_connStrLength, out_connStr, in_bufferLength,
            out_connStrLength, in_driverCompletion);
        return FinishConnectCall(code, false, false);
    } catch (...) {
        PostCurrentException("SQLDriverConnectW");
        return SQL_ERROR;
    }
}

SQLRETURN Connection::SQLBrowseConnectW(SQLWCHAR* in_connStr, SQLSMALLINT in_connStrLength,
                                        SQLWCHAR* out_connStr, SQLSMALLINT in_bufferLength,
                                        SQLSMALLINT* out_connStrLength)
{
    CancelableSection section(*this);
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NS, CLS, "SQLBrowseConnectW");
    try {
        m_diagManager.Clear();
        const SQLRETURN code = m_stateManager.GetCurrentState()->SQLBrowseConnectW(
            *this, in_connStr, in_connStrLength, out_connStr, in_bufferLength, out_connStrLength);
        return FinishConnectCall(code, false, true);
    } catch (...) {
        PostCurrentException("SQLBrowseConnectW");
        return SQL_ERROR;
    }
}

void Connection::SetClosing(bool in_closing)
{
    // A call marks itself before its second look at the gate, and this
    // thread looks for marks after the shut (seq_cst both): a call that saw
    // the gate open shows its mark to every later look, and one that looks
    // later sees it shut. Nothing to wait for here.
    if (in_closing)
        m_gate.Shut();
    else
        m_gate.Open();
}

bool Connection::CloseForFree()
{
    // A call runs on another thread: the free would destroy its statement
    // under it. ODBC answers a free of a connected connection with HY010,
    // which this refusal is; the driver managers refuse that free themselves.
    SetClosing(true);
    if (!HasStatementInCall()) {
        // The connection goes next: an end seen has left the gate, and the
        // call that made it the driver.
        m_gate.SyncWithEnds();
        m_gate.WaitForLeaving("free_waits_for_leaving");
        return true;
    }
    SetClosing(false);
    m_diagManager.Clear();
    m_diagManager.PostError(Support::ErrorException(Support::DIAG_FUNC_SQNCE_ERR, Support::ODBC_ERROR,
                                                    Support::talvik_wstring("FuncSeqErr"), -1, -1));
    return false;
}

void Connection::WaitForRefusedCalls(const std::vector<Statement*>& in_statements) const
{
    // A call marked after the gate shut has traded its mark for the count
    // of refused calls, or undoes it at once, having posted its HY010 at
    // most; it waits for nothing, and none begins once the handles are out
    // of the maps. Each end wakes this thread (the gate is shut).
    bool stepSent = false;
    m_gate.WaitWhile(
        [&] {
            bool inCall = 0 != m_countedCalls.load(std::memory_order_seq_cst) ||
                          0 != m_refusedCalls.load(std::memory_order_seq_cst);
            for (Statement* statement : in_statements)
                inCall = inCall || statement->IsSyncCallInProgress() || statement->IsInlineCallInProgress();
            if (inCall && !stepSent) {
                stepSent = true;
                Support::StepUtilities::SendStepMessage("refused_calls_wait");
            }
            return inCall;
        },
        std::chrono::milliseconds(Support::StepUtilities::Slice(CALL_END_SLICE_MS)));
}

void Connection::EndCallsBesideDisconnect()
{
    // The gate is shut: only the calls that went in before are left, and
    // each end wakes this thread. A call waiting for the session (or a lock)
    // that has sent nothing yet is ended (HY008); a look comes at least
    // every slice for a call that began to wait after the last look.
    bool stepSent = false;
    m_gate.WaitWhile(
        [&] {
            bool inCall = 0 != m_countedCalls.load(std::memory_order_seq_cst);
            ForEachStatement([&inCall](Statement* in_statement) {
                if (!in_statement->IsSyncCallInProgress() && !in_statement->IsInlineCallInProgress())
                    return;
                inCall = true;
                // Only a call that waits for the session or a lock: one that
                // works, or sleeps so that a transaction's end gets in before
                // it (its rows may be on the client already), ends as it
                // would have without the disconnect.
                Support::WaitBound* bound = in_statement->GetCallWaitBound();
                if (bound && bound->IsWaiting())
                    bound->CancelBeforeCommand();
            });
            if (inCall && !stepSent) {
                stepSent = true;
                Support::StepUtilities::SendStepMessage("disconnect_waits_for_call");
            }
            return inCall;
        },
        std::chrono::milliseconds(Support::StepUtilities::Slice(DISCONNECT_LOOK_SLICE_MS)));
    // Each end woke this thread, which may have taken the processor of the
    // call that ended: the disconnect goes on once those calls have left.
    m_gate.WaitForLeaving("disconnect_waits_for_leaving");
    if (stepSent)
        Support::StepUtilities::SendStepMessage("disconnect_calls_ended");
}

SQLRETURN Connection::SQLDisconnect()
{
    // Beside other threads' calls of the connection's statements: the gate
    // shuts first, so a call that begins meanwhile is refused at once (HY010,
    // SQL_INVALID_HANDLE for a descriptor's) and the wait is bounded by the
    // calls already inside. Of those, a call that waits and has sent
    // nothing yet (it waits for the session that another statement's cursor
    // holds, or for this connection lock) ends at once with HY008, as a SQLCancel from
    // another thread would end it: ODBC answers HY008 for a call another
    // thread stopped, and the call is stopped before it did anything, so
    // nothing of it stays. The calls on the wire are waited for, with none
    // of the driver's locks held (an execution holds this lock while it
    // runs; an inline call takes it), and then the disconnect runs as alone,
    // the gate shut until it returns.
    struct Reopen {
        Connection& m_connection;
        ~Reopen() { m_connection.SetClosing(false); }
    } reopen{*this};
    SetClosing(true);
    Support::StepUtilities::SendStepMessage("disconnect_shuts_gate");
    for (;;) {
        EndCallsBesideDisconnect();
        CancelableSection section(*this);
        // A call that looked at the gate before it shut and undid its mark
        // may still have been seen: looked for again under this lock.
        if (!HasStatementInCall()) {
            Support::StepUtilities::SendStepMessage("disconnect_gate_shut");
            const SQLRETURN code = DisconnectAlone();
            // A call marked before the shut and refused at its second look
            // ends its mark meanwhile: it leaves before the disconnect returns.
            m_gate.WaitForLeaving("disconnect_waits_for_leaving");
            // With the gate still shut: a harness holds the disconnect here
            // until the calls refused beside it have left the driver manager.
            Support::StepUtilities::SendStepMessage("disconnect_done");
            return code;
        }
    }
}

SQLRETURN Connection::DisconnectAlone()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NS, CLS, "SQLDisconnect");
    try {
        m_diagManager.Clear();
        // Disconnecting frees the statements, also one under a running task.
        uint32_t async = 0;
        uint32_t needData = 0;
        HasStatementsInAsyncOrNeedData(async, needData);
        if (async != 0)
            TALVIK_THROW(Support::ErrorException(Support::DIAG_FUNC_SQNCE_ERR, Support::ODBC_ERROR,
                                                 Support::talvik_wstring("FuncSeqErr"), -1, -1));
        if (m_transactionManager.GetTransactionInProgress()) {
            const bool suspended = m_transactionManager.IsInSuspendedState();
            if (!suspended && IsApplicationTransactionOpen()) {
                m_diagManager.PostError(Support::ErrorException(
                    Support::DIAG_INVALID_TRANSACTION_STATE, Support::ODBC_ERROR,
                    Support::talvik_wstring("OutstandingTransDuringDisconn"), -1, -1));
                return SQL_ERROR;
            }
            // The last SQLEndTran failed, or the transaction is only due
            // (nothing sent since its begin): it goes with the session.
            if (suspended)
                TALVIK_LOG_WARNING(m_log, FILE_NAME, NS, CLS, "SQLDisconnect",
                                   "Allowing disconnect because connection is in suspended state");
            m_transactionManager.SetTransactionInProgress(false);
            // The environment counts it finished too, or it would refuse the
            // next connection's transaction as a second active one.
            m_parentEnvironment->FinishTransaction();
            m_transactionManager.SetAutoCommitEnabled(true);
        }
        if (m_transactionManager.GetAutoCommitEnabled())
            CloseOpenCursors();
        const SQLRETURN code = m_stateManager.GetCurrentState()->SQLDisconnect(*this);
        m_stateManager.NotifyDisconnected();
        return FinishCall(code);
    } catch (...) {
        PostCurrentException("SQLDisconnect");
        return SQL_ERROR;
    }
}

SQLRETURN Connection::SQLCancelHandle()
{
    try {
        Support::CriticalSectionLock cancel(m_cancelLock);
        // While set, an execution takes the cancel lock to enter or leave its
        // cancelable function, so the flag read below holds until the end.
        SetStateBits(m_cancelState, CANCEL_RUNNING, true);
        struct CancelRunning {
            std::atomic<uint32_t>& word;
            ~CancelRunning() { SetStateBits(word, CANCEL_RUNNING, false); }
        } running{m_cancelState};
        ClearPendingCancel();
        TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NS, CLS, "SQLCancelHandle");
        m_isCancelPending = true;
        return FinishCall(m_stateManager.GetCurrentState()->SQLCancelHandle(*this));
    } catch (...) {
        // No record: the diagnostics belong to the call being cancelled.
        try {
            try {
                throw;
            } catch (const Support::ErrorException& error) {
                TALVIK_LOG_ERROR(m_log, FILE_NAME, NS, CLS, "SQLCancelHandle", error);
            } catch (const std::bad_alloc&) {
                TALVIK_LOG_ERROR(m_log, FILE_NAME, NS, CLS, "SQLCancelHandle",
                                 Support::ErrorException(Support::DIAG_MEM_ALLOC_ERR,
                                                         Support::ODBC_ERROR,
                                                         Support::talvik_wstring("MemAllocErr"), -1, -1));
            } catch (...) {
                TALVIK_LOG_ERROR(m_log, FILE_NAME, NS, CLS, "SQLCancelHandle",
                                 Support::ErrorException(Support::DIAG_GENERAL_ERROR,
                                                         Support::ODBC_ERROR,
                                                         Support::talvik_wstring("GenErr"), -1, -1));
            }
        } catch (...) {
        }
        return SQL_ERROR;
    }
}

namespace {

void Increment(uint32_t& io_counter, const char* in_text)
{
    if (io_counter == UINT32_MAX) {
        TALVIK_THROW(std::overflow_error(in_text));
    }
    ++io_counter;
}

}  // namespace

void Connection::OnChildStatementStartAsync()
{
    Support::CriticalSectionLock lock(m_childCountersLock);
    Increment(m_numChildStatementsInAsync, "Too many async statements.");
}

void Connection::OnChildStatementFinishAsync()
{
    Support::CriticalSectionLock lock(m_childCountersLock);
    if (m_numChildStatementsInAsync == 0)
        TALVIK_ABORT("Should not be called when no m_numChildStatementsInAsync is 0.");
    --m_numChildStatementsInAsync;
}

void Connection::OnChildStatementEnteringNeedData()
{
    Support::CriticalSectionLock lock(m_childCountersLock);
    Increment(m_numChildStatementsInNeedData, "Too many NEED DATA statements.");
}

void Connection::OnChildStatementExitingNeedData()
{
    Support::CriticalSectionLock lock(m_childCountersLock);
    if (m_numChildStatementsInNeedData == 0)
        TALVIK_ABORT("Should not be called when no m_numChildStatementsInNeedData is 0.");
    --m_numChildStatementsInNeedData;
}

bool Connection::HasStatementsInAsyncOrNeedData(uint32_t& out_numAsync, uint32_t& out_numNeedData)
{
    Support::CriticalSectionLock lock(m_childCountersLock);
    out_numAsync = m_numChildStatementsInAsync;
    out_numNeedData = m_numChildStatementsInNeedData;
    return out_numAsync != 0 || out_numNeedData != 0;
}

}  // namespace ODBC
}  // namespace Talvik
