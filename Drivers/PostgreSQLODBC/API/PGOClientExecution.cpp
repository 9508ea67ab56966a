// The sends, results, transaction commands and cancel of the server session.
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>

#include "DSIException.h"
#include "ErrorException.h"
#include "ILogger.h"
#include "IParameters.h"
#include "IWarningListener.h"
#include "PGOClient.h"
#include "PGOConnection.h"
#include "PGOError.h"
#include "PGOMessageComponent.h"
#include "PGOResults.h"
#include "PGOResultSetInterface.h"
#include "PGOSettings.h"
#include "PGOTransactionBlock.h"
#include "PGOUtils.h"
#include "StepUtilities.h"
#include "TalvikThrow.h"
#include "Thread.h"
#include "trace.h"

namespace Talvik {
namespace PostgreSQLODBC {

using Support::CriticalSectionLock;
using Support::talvik_wstring;

namespace {

const char FILE_NAME[] = "API/PGOClientExecution.cpp";
const char NAMESPACE[] = "Talvik::PostgreSQLODBC";
const char CLASS_NAME[] = "PGOClient";

// The turn numbers of transaction commands run by threads that did not hold
// the turn: one of its own for each command, since statements of several
// threads begin or end transactions at once; statement numbers are never
// negative, and -1 is nobody.
std::atomic<uint32_t> s_transactionCommands{0};
int NextTransactionNumber()
{
    return INT_MIN + static_cast<int>(s_transactionCommands.fetch_add(1) % (uint32_t(INT_MAX) - 1));
}

// The frame of an extended-protocol execution inside a block: its portal
// closed before the Sync.
const PQexecutionFrame CLOSING_FRAME = {true, nullptr, nullptr};

// How long a server has to answer a cancel before the session is given up.
const uint32_t MAX_CANCEL_GRACE_SECONDS = 5;

// The fetches of a declared cursor's rest that go in one round trip when a
// rollback reads it ahead.
const int REST_BLOCKS_PER_TRIP = 16;

bool IsErrorStatus(const pg_result* in_result)
{
    const ExecStatusType status = in_result ? PQresultStatus(in_result) : PGRES_FATAL_ERROR;
    return status == PGRES_BAD_RESPONSE || status == PGRES_NONFATAL_ERROR ||
           status == PGRES_FATAL_ERROR;
}

// COMMIT or END, the commands that end a transaction by committing it.
bool IsCommitCommand(const std::string& in_sql)
{
    size_t start = 0;
    while (start < in_sql.size() && isspace(static_cast<unsigned char>(in_sql[start])))
        ++start;
    for (const char* word : {"commit", "end"}) {
        const size_t length = strlen(word);
        if (in_sql.size() - start < length)
            continue;
        bool same = true;
        for (size_t i = 0; same && i < length; ++i)
            same = tolower(static_cast<unsigned char>(in_sql[start + i])) == word[i];
        if (same && (in_sql.size() == start + length ||
                     !isalnum(static_cast<unsigned char>(in_sql[start + length]))))
            return true;
    }
    return false;
}

// The server answers a commit of a failed transaction with the tag ROLLBACK.
bool AnsweredWithRollback(pg_result* in_result)
{
    return in_result && PQresultStatus(in_result) == PGRES_COMMAND_OK &&
           strcmp(PQcmdStatus(in_result), "ROLLBACK") == 0;
}

[[noreturn]] void ThrowRolledBack()
{
    TALVIK_THROW(Support::ErrorException(Support::DIAG_TRANSACTION_ROLLED_BACK, PGO_COMPONENT_ID,
                                         talvik_wstring("PGOTransactionRolledBack"), -1, -1));
}

}  // namespace

void PGOClient::ThrowFromConnection(const char* in_messageKey) const
{
    PGOUtils::ThrowPGOError(PGOError(m_pgConn, false), in_messageKey);
}

void PGOClient::ReplaceResult(pg_result* in_result)
{
    // Most calls find none: no call into the wire client for nothing.
    if (m_result)
        PQclear(m_result);
    m_result = in_result;
}

PGOClient::ExecutionContext* PGOClient::FindContext(int in_executionNumber)
{
    for (auto& entry : m_executionContexts)
        if (entry.first == in_executionNumber)
            return &entry.second;
    return nullptr;
}

PGOClient::ExecutionContext& PGOClient::ContextOf(int in_executionNumber)
{
    if (ExecutionContext* context = FindContext(in_executionNumber))
        return *context;
    m_executionContexts.emplace_back(in_executionNumber, ExecutionContext());
    return m_executionContexts.back().second;
}

void PGOClient::UpdateContext(ExecutionContext& io_context, Support::IWarningListener* in_listener,
                              uint32_t in_queryTimeout, bool in_nullExtends)
{
    // Counted under the lock: plain stores are enough.
    const uint32_t timed = m_timedContexts.load(std::memory_order_relaxed);
    if (io_context.m_queryTimeout == 0 && in_queryTimeout != 0)
        m_timedContexts.store(timed + 1, std::memory_order_release);
    else if (io_context.m_queryTimeout != 0 && in_queryTimeout == 0)
        m_timedContexts.store(timed - 1, std::memory_order_release);
    const uint32_t extending = m_nullExtendingContexts.load(std::memory_order_relaxed);
    if (!io_context.m_nullExtends && in_nullExtends)
        m_nullExtendingContexts.store(extending + 1, std::memory_order_release);
    else if (io_context.m_nullExtends && !in_nullExtends)
        m_nullExtendingContexts.store(extending - 1, std::memory_order_release);
    io_context.m_listener = in_listener;
    io_context.m_queryTimeout = in_queryTimeout;
    io_context.m_nullExtends = in_nullExtends;
}

void PGOClient::SetExecutionContext(int in_executionNumber,
                                    Support::IWarningListener* in_listener,
                                    uint32_t in_queryTimeout, bool in_nullExtends)
{
    CriticalSectionLock lock(m_contextLock);
    UpdateContext(ContextOf(in_executionNumber), in_listener, in_queryTimeout, in_nullExtends);
}

void PGOClient::SetExecutionContext(int in_executionNumber, Support::IWarningListener* in_listener,
                                    uint32_t in_queryTimeout, bool in_nullExtends,
                                    const std::vector<Oid>& in_described,
                                    const std::vector<uint32_t>& in_oids,
                                    const std::vector<uint16_t>& in_indices)
{
    CriticalSectionLock lock(m_contextLock);
    ExecutionContext& context = ContextOf(in_executionNumber);
    // The type lists keep their room from one execution to the next.
    context.m_describedTypes = in_described;
    std::vector<Oid>& types = context.m_procedureParamTypes;
    types.clear();
    for (uint16_t index : in_indices)
        types.push_back(index < in_oids.size() ? in_oids[index] : 0);
    UpdateContext(context, in_listener, in_queryTimeout, in_nullExtends);
}

bool PGOClient::MayNullExtend(int in_executionNumber)
{
    // The caller's own execution set its flag before asking, so a count of
    // none answers for it without the lock.
    if (m_nullExtendingContexts.load(std::memory_order_acquire) == 0)
        return false;
    CriticalSectionLock lock(m_contextLock);
    const ExecutionContext* context = FindContext(in_executionNumber);
    return context && context->m_nullExtends;
}

void PGOClient::ClearExecutionContext(int in_executionNumber)
{
    CriticalSectionLock lock(m_contextLock);
    for (auto entry = m_executionContexts.begin(); entry != m_executionContexts.end(); ++entry) {
        if (entry->first != in_executionNumber)
            continue;
        if (entry->second.m_queryTimeout != 0)
            m_timedContexts.store(m_timedContexts.load(std::memory_order_relaxed) - 1,
                                  std::memory_order_release);
        if (entry->second.m_nullExtends)
            m_nullExtendingContexts.store(
                m_nullExtendingContexts.load(std::memory_order_relaxed) - 1,
                std::memory_order_release);
        *entry = std::move(m_executionContexts.back());
        m_executionContexts.pop_back();
        return;
    }
}

// A notice belongs to the statement whose execution holds the turn, whatever
// executor was made or destroyed last: a setting of the shared connection
// that the last executor set would hand one statement's notices to another
// statement of the same connection. Between executions they go to the
// connection.
void PGOClient::PostNotice(void* in_client, const char* in_message)
{
    PGOClient* client = static_cast<PGOClient*>(in_client);
    client->m_noticeCount.fetch_add(1, std::memory_order_acq_rel);
    // Read ahead of the holder, a notice is the warning of the result it
    // came before, answered by the call that reaches that result: posted now
    // it would be the answer of a fetch of an earlier result's rows, or of
    // one that ends them with SQL_NO_DATA. The wire client reads a notice
    // also while a result it has read waits to be taken: the notice came
    // after that result, which is the next taken off the wire when nothing
    // is read ahead (a loop that reads and drops results posts what it held).
    const bool afterReady = PQresultReady(client->m_pgConn) != 0;
    if ((client->m_noticeHolds > 0 || (afterReady && client->m_keptResults.empty())) && in_message) {
        try {
            client->m_keptResults.HoldNotice(in_message, afterReady);
            return;
        } catch (const std::bad_alloc&) {
            // Posted now, below.
        }
    }
    client->PostNoticeNow(in_message);
}

void PGOClient::PostNoticeNow(const char* in_message)
{
    AutoNotificationProcessor::PostLibPQWarning(HolderListener(), in_message);
}

Support::IWarningListener* PGOClient::HolderListener()
{
    const int holder = m_executionNumber.load(std::memory_order_acquire);
    Support::IWarningListener* listener = nullptr;
    {
        CriticalSectionLock lock(m_contextLock);
        if (const ExecutionContext* context = FindContext(holder))
            listener = context->m_listener;
    }
    if (!listener && m_parentConnection)
        listener = m_parentConnection->GetConnectionIWarningListener();
    return listener;
}

void PGOClient::WaitWithinQueryTimeout()
{
    // The holder set its own context before it sent: without any timeout
    // set there is nothing to look up.
    if (m_timedContexts.load(std::memory_order_acquire) == 0)
        return;
    const int holder = m_executionNumber.load(std::memory_order_acquire);
    uint32_t seconds = 0;
    {
        CriticalSectionLock lock(m_contextLock);
        if (const ExecutionContext* context = FindContext(holder))
            seconds = context->m_queryTimeout;
    }
    if (seconds == 0)
        return;
    const int64_t limitMs = std::min<int64_t>(int64_t(seconds) * 1000, INT_MAX);
    if (PQwaitResult(m_pgConn, static_cast<int>(limitMs)) == 1)
        return;
    TALVIK_LOG_WARNING(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "WaitWithinQueryTimeout",
                       "Query timeout of %u seconds passed; canceling.", seconds);
    pg_cancel* cancel = PQgetCancel(m_pgConn);
    char error[256] = {0};
    if (cancel)
        PQcancel(cancel, error, sizeof(error));
    PQfreeCancel(cancel);
    const uint32_t grace = std::min(seconds, MAX_CANCEL_GRACE_SECONDS);
    if (PQwaitResult(m_pgConn, static_cast<int>(grace * 1000)) == 0) {
        // The server ignores the cancel: its session cannot be trusted to
        // answer again, so the socket is closed and the session reads as lost.
        TALVIK_LOG_ERROR(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "WaitWithinQueryTimeout",
                         "The server did not answer the cancel; closing the session.");
        shutdown(PQsocket(m_pgConn), SHUT_RDWR);
    }
    // The canceled command's error (57014) and whatever follows it.
    std::string serverText;
    ReplaceResult(nullptr);
    while (pg_result* result = PQgetResult(m_pgConn)) {
        if (serverText.empty() && IsErrorStatus(result) && PQresultErrorMessage(result))
            serverText = PQresultErrorMessage(result);
        PQclear(result);
        if (PQstatus(m_pgConn) == CONN_BAD)
            break;
    }
    if (PQstatus(m_pgConn) != CONN_BAD)
        DrainBehind();
    PostDroppedNotices();
    if (m_pendingBatch.m_statuses) {
        for (uint32_t i = 1; i <= m_pendingBatch.m_count; ++i)
            m_pendingBatch.m_statuses->SetStatus(m_pendingBatch.m_first + i,
                                                 DSI::DSI_PARAMSET_ERROR);
    }
    while (!serverText.empty() && (serverText.back() == '\n' || serverText.back() == ' '))
        serverText.pop_back();
    // An early close that waited past the timeout answers it as its
    // warning, while the holder's listener is still the one told: the
    // cancel aborted the transaction with the query.
    if (m_closingEarly)
        ReportCloseFailure(serverText, seconds);
    FinishFailedExecution(holder);
    std::vector<talvik_wstring> params;
    params.push_back(talvik_wstring(std::to_string(seconds)));
    talvik_wstring text;
    text.SetFromUTF8(serverText);
    params.push_back(text);
    TALVIK_THROW(Support::ErrorException(Support::DIAG_TIMEOUT_EXPIRED, PGO_COMPONENT_ID,
                                         talvik_wstring("PGOQueryTimeout"), params, -1, -1));
}

void PGOClient::RefuseCopy()
{
    // The server waits for the client's side of the copy: data out is read
    // and dropped, data in is ended with an error, so the session comes back
    // at once and usable. The statement then fails with its own error.
    if (PQresultStatus(m_result) == PGRES_COPY_OUT) {
        char* data = nullptr;
        while (PQgetCopyData(m_pgConn, &data, 0) >= 0) {
            PQfreemem(data);
            data = nullptr;
        }
    } else {
        PQputCopyEnd(m_pgConn, "COPY to or from the client is not supported by this driver");
    }
    // The copy's closing result: its row count or the server's refusal.
    ReplaceResult(PQgetResult(m_pgConn));
    m_copyRefused = true;
    // Even without a closing result the statement must read as failed, never
    // as a finished one.
    if (!m_result || PQresultStatus(m_result) != PGRES_FATAL_ERROR)
        ReplaceResult(PQmakeEmptyPGresult(m_pgConn, PGRES_FATAL_ERROR));
}

void PGOClient::ClearKeptResults()
{
    if (!m_keptResults.Idle())
        DropKeptResults();
}

void PGOClient::DropKeptResults()
{
    m_keptResults.Clear();
    // The results they came before are dropped: the call that drops them
    // answers them.
    if (m_keptResults.HasNotices())
        PostHeldNotices(true);
}

void PGOClient::CountWireResult()
{
    // A result read ahead stays the next: this one is another command's.
    if (!m_keptResults.empty())
        return;
    // Counted only while notices are held: their places are all that the
    // count tells. Those that came before the result taken are due, all of
    // them at the end.
    if (m_result)
        m_keptResults.CountTakenFromWire();
    if (m_noticeHolds == 0)
        PostHeldNotices(!m_result);
}

void PGOClient::PostDroppedNotices()
{
    // Held as the next result's, with no result read ahead: the results were
    // read and dropped, and the call that dropped them answers them.
    if (m_keptResults.HasNotices() && m_keptResults.empty())
        PostHeldNotices(true);
}

void PGOClient::PostHeldNotices(bool in_all)
{
    std::vector<std::string> notices;
    m_keptResults.TakeNotices(notices, in_all);
    PostNotices(notices);
}

void PGOClient::PostNotices(const std::vector<std::string>& in_notices)
{
    for (const std::string& notice : in_notices)
        PostNoticeNow(notice.c_str());
}

namespace {
bool IsCopyStatus(const pg_result* in_result)
{
    const ExecStatusType status = PQresultStatus(in_result);
    return status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH;
}
}  // namespace

const PQexecutionFrame* PGOClient::FrameExtendedSend(const std::string* in_sql) const
{
    // Outside a block the Sync ends the portal with its implicit
    // transaction.
    if (m_transaction != TransactionState::APPLICATION || PQtransactionStatus(m_pgConn) != PQTRANS_INTRANS ||
        (in_sql && IsCopyStatement(*in_sql)))
        return nullptr;
    return &CLOSING_FRAME;
}

void PGOClient::ReportCloseFailure(const std::string& in_serverText, uint32_t in_timeoutSeconds)
{
    m_closingEarly = false;
    Support::IWarningListener* listener = HolderListener();
    if (!listener)
        return;
    talvik_wstring text;
    text.SetFromUTF8(in_serverText);
    if (in_timeoutSeconds != 0) {
        std::vector<talvik_wstring> params;
        params.push_back(talvik_wstring(std::to_string(in_timeoutSeconds)));
        params.push_back(text);
        listener->PostWarning(Support::DIAG_GENERAL_WARNING, PGO_COMPONENT_ID, talvik_wstring("PGOQueryTimeout"),
                              params, -1, -1);
    }
    // The rows were read to keep the transaction: what ended them instead
    // is the close's answer, never a silent success over a lost block.
    if (PQtransactionStatus(m_pgConn) == PQTRANS_INERROR) {
        std::vector<talvik_wstring> params(1, text);
        listener->PostWarning(Support::DIAG_GENERAL_WARNING, PGO_COMPONENT_ID,
                              talvik_wstring("PGOCloseAbortedTransaction"), params, -1, -1);
    } else if (in_timeoutSeconds == 0) {
        listener->PostPreformattedWarning(Support::DIAG_GENERAL_WARNING, 0, text, -1, -1);
    }
}

void PGOClient::BeginDueTransaction(const std::string* in_sql)
{
    // A statement the server refuses inside a block (VACUUM after a text's
    // COMMIT) runs on its own; the begin waits for the next command.
    // A text of comments alone runs nothing: it begins nothing either, and
    // answers as the empty query it is in every autocommit setting.
    if (in_sql) {
        if (HasNoStatement(*in_sql))
            return;
        talvik_wstring text;
        text.SetFromUTF8(*in_sql);
        if (IsRefusedInTransactionBlock(text))
            return;
    }
    if (m_autocommit.load(std::memory_order_acquire)) {
        SetTransaction(TransactionState::NONE);
        return;
    }
    // Set before the command goes out: its answer finds the block the
    // application's.
    SetTransaction(TransactionState::APPLICATION);
    // "BEGIN;" goes on its own and is answered before the statement, one
    // round trip more at a transaction's first statement (autocommit off
    // only). Glued in front of the application's text it would stand in
    // the server's errors and move their caret; as a message of its own in
    // the same flight it would need the statement held back when it fails,
    // which a simple query sent behind it is not (the server runs it
    // outside the transaction), and a text of several statements cannot go
    // as one extended-protocol statement behind it.
    if (!RunSessionCommand("BEGIN;")) {
        FollowServerStatus();
        ThrowFromConnection("PGOExecuteError");
    }
}

void PGOClient::TakeWireResult()
{
    WaitWithinQueryTimeout();
    ReplaceResult(PQgetResult(m_pgConn));
    if (m_keptResults.HasNotices())
        CountWireResult();
    if (!m_result) {
        // The command is answered in full: with nothing sent behind it, a
        // drain once the turn is given back has nothing to read.
        if (m_sentBehind == 0)
            m_wireIdle.store(true, std::memory_order_relaxed);
        FollowServerStatus();
        return;
    }
    if (IsCopyStatus(m_result))
        RefuseCopy();
}

void PGOClient::TakeNextResult()
{
    if (m_keptResults.empty()) {
        TakeWireResult();
    } else {
        ReplaceResult(m_keptResults.TakeFront());
        // The notices read ahead before the result taken are the holder's now.
        if (m_noticeHolds == 0 && m_keptResults.HasNotices())
            PostHeldNotices(false);
        // A copy read ahead stopped the reading there: the wire waits in it.
        if (IsCopyStatus(m_result))
            RefuseCopy();
    }
    if (m_result && m_pendingBatch.m_statuses) {
        // The batch's notices come before its result. A batch that raised a
        // notice (posted as the statement's warning) gives its sets
        // SQL_PARAM_SUCCESS_WITH_INFO, as ODBC defines that status: it tells
        // the application which sets the warning belongs to. The sets of a
        // batch run as one command, so the notice cannot be put on one of
        // them alone.
        const DSI::DSIParamSetStatus status =
            IsErrorStatus(m_result) ? DSI::DSI_PARAMSET_ERROR
            : GetNoticeCount() != m_pendingBatch.m_notices ? DSI::DSI_PARAMSET_SUCCESS_WITH_INFO
                                                           : DSI::DSI_PARAMSET_SUCCESS;
        for (uint32_t i = 1; i <= m_pendingBatch.m_count; ++i)
            m_pendingBatch.m_statuses->SetStatus(m_pendingBatch.m_first + i, status);
        m_pendingBatch = PendingBatch();
    }
}

void PGOClient::StartSend(int in_executionNumber)
{
    CheckForValidExecutionNumber(in_executionNumber);
    CheckConnectionStatus();
    // Only the holder counts; a cancel reads it. BeginCommand counted this
    // one already.
    if (m_commandBegun)
        m_commandBegun = false;
    else
        m_commandCount.store(m_commandCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    ReplaceResult(nullptr);
    ClearKeptResults();
    m_pendingBatch = PendingBatch();
    m_reusePreparedResults = false;
    m_closingEarly = false;
}

void PGOClient::ExecuteDirect(const std::string& in_sql, const ParameterSources& in_sources,
                              int in_executionNumber, const std::vector<Oid>* in_describedTypes)
{
    StartSend(in_executionNumber);
    int sent = 0;
    if (!in_sources.empty() && !m_declareFetch) {
        // Without a transaction there is nothing to begin nor to frame, and
        // the plain send spares every small statement the frame's argument.
        const PQexecutionFrame* frame = nullptr;
        if (m_transaction != TransactionState::NONE) {
            TakeDueBegin(&in_sql);
            frame = FrameExtendedSend(&in_sql);
        }
        // The values may point into the sources: they are copied into the
        // message before this returns.
        ConvertSources(in_sources, 0, true, true);
        if (in_describedTypes)
            FillUntypedSlots(*in_describedTypes, m_paramTypes);
        const int count = static_cast<int>(in_sources.size());
        if (!frame)
            sent = PQsendQueryParams(m_pgConn, in_sql.c_str(), count, m_paramTypes.data(), m_paramValues.data(),
                                     m_paramLengths.data(), m_paramFormats.data(), 0);
        else
            sent = PQsendQueryParamsFramed(m_pgConn, frame, in_sql.c_str(), count, m_paramTypes.data(),
                                           m_paramValues.data(), m_paramLengths.data(), m_paramFormats.data(), 0);
    } else {
        TakeDueBegin(&in_sql);
        // In declare/fetch mode the caller has written the values into the text.
        sent = PQsendQuery(m_pgConn, in_sql.c_str());
    }
    if (sent == 0)
        ThrowFromConnection("PGOExecuteError");
    SetSingleRowModeIfAsked();
}

void PGOClient::FillUntypedSlots(const std::vector<Oid>& in_types, std::vector<Oid>& io_types)
{
    for (size_t slot = 0; slot < io_types.size() && slot < in_types.size(); ++slot)
        if (io_types[slot] == 0)
            io_types[slot] = in_types[slot];
}

void PGOClient::ExecuteDirect(const std::string& in_sql, uint16_t in_paramCount,
                              uint16_t in_setCount, uint32_t in_firstSet,
                              DSI::IParameterSetIter* in_sets,
                              DSI::IParameterSetStatusSet* in_statuses, int in_executionNumber,
                              BatchStatement* io_statement)
{
    ConvertBatch(in_paramCount, in_setCount, in_sets, in_executionNumber);
    SendBatch(in_sql, in_paramCount, in_setCount, in_firstSet, in_statuses, in_executionNumber,
              io_statement);
}

void PGOClient::ConvertBatch(uint16_t in_paramCount, uint16_t in_setCount,
                             DSI::IParameterSetIter* in_sets, int in_executionNumber)
{
    // The checks of a send, without forgetting the result of the batch that
    // may still be running.
    CheckForValidExecutionNumber(in_executionNumber);
    CheckConnectionStatus();
    m_paramTexts.resize(in_paramCount);
    m_paramValues.resize(in_paramCount, nullptr);
    m_paramTypes.resize(in_paramCount, 25);
    // Slots no set fills go as empty texts, never as what the previous send
    // left in them.
    m_paramFormats.assign(in_paramCount, 0);
    m_paramLengths.assign(in_paramCount, 0);
    for (size_t slot = 0; slot < m_paramValues.size(); ++slot) {
        m_paramTexts[slot].clear();
        m_paramValues[slot] = m_paramTexts[slot].c_str();
    }
    size_t slot = 0;
    ParameterSources sources;
    for (uint16_t set = 0; set < in_setCount && in_sets->Next(); ++set) {
        sources.clear();
        in_sets->GetParameterSet()->GetParamSources(sources);
        // The sources change with the next set: every value is copied.
        SetPushedParamSet(in_sets->GetParameterSetIndex());
        if (!sources.empty() && !m_declareFetch)
            ConvertSources(sources, static_cast<uint16_t>(slot), true, false);
        slot += sources.size();
    }
}

void PGOClient::SendBatch(const std::string& in_sql, uint16_t in_paramCount,
                          uint16_t in_setCount, uint32_t in_firstSet,
                          DSI::IParameterSetStatusSet* in_statuses, int in_executionNumber,
                          BatchStatement* io_statement)
{
    StartSend(in_executionNumber);
    TakeDueBegin(&in_sql);
    if (io_statement && io_statement->m_types.empty()) {
        // Parsed like the unnamed statement would be: a refused text throws
        // the server's error here, before any set is marked.
        if (PQsendPrepare(m_pgConn, io_statement->m_name.c_str(), in_sql.c_str(), in_paramCount,
                          m_paramTypes.data()) == 0)
            ThrowFromConnection("PGOExecuteError");
        TakeNextResult();
        CheckForErrorResult();
        while (m_result)
            TakeNextResult();
        io_statement->m_types = m_paramTypes;
    }
    int sent = 0;
    if (io_statement && io_statement->m_types == m_paramTypes)
        sent = PQsendQueryPrepared(m_pgConn, io_statement->m_name.c_str(), in_paramCount,
                                   m_paramValues.data(), m_paramLengths.data(),
                                   m_paramFormats.data(), 0);
    else
        sent = PQsendQueryParams(m_pgConn, in_sql.c_str(), in_paramCount, m_paramTypes.data(),
                                 m_paramValues.data(), m_paramLengths.data(),
                                 m_paramFormats.data(), 0);
    if (sent == 0)
        ThrowFromConnection("PGOExecuteError");
    // The sets are marked when the batch's result arrives, not on sending:
    // a batch the server refuses must not read as succeeded.
    if (in_statuses) {
        m_pendingBatch.m_statuses = in_statuses;
        m_pendingBatch.m_first = in_firstSet;
        m_pendingBatch.m_count = in_setCount;
        m_pendingBatch.m_notices = GetNoticeCount();
    }
}

bool PGOClient::SendBatchBehind(uint16_t in_paramCount, uint16_t in_setCount,
                                uint32_t in_firstSet, DSI::IParameterSetStatusSet* in_statuses,
                                int in_executionNumber, const BatchStatement& in_statement)
{
    CheckForValidExecutionNumber(in_executionNumber);
    CheckConnectionStatus();
    if (in_statement.m_types.empty() || in_statement.m_types != m_paramTypes)
        return false;
    if (PQsendQueryPreparedBehind(m_pgConn, in_statement.m_name.c_str(), in_paramCount,
                                  m_paramValues.data(), m_paramLengths.data(),
                                  m_paramFormats.data(), 0) == 0)
        ThrowFromConnection("PGOExecuteError");
    ++m_sentBehind;
    m_behindBatch = PendingBatch();
    if (in_statuses) {
        m_behindBatch.m_statuses = in_statuses;
        m_behindBatch.m_first = in_firstSet;
        m_behindBatch.m_count = in_setCount;
    }
    return true;
}

void PGOClient::StartBehind(int in_executionNumber)
{
    CheckForValidExecutionNumber(in_executionNumber);
    do {
        TakeNextResult();
    } while (m_result);
    if (PQstartBehind(m_pgConn) == 0)
        return;
    if (m_sentBehind != 0)
        --m_sentBehind;
    m_pendingBatch = m_behindBatch;
    m_pendingBatch.m_notices = GetNoticeCount();
    m_behindBatch = PendingBatch();
}

void PGOClient::DrainBehind()
{
    m_behindBatch = PendingBatch();
    const PendingBatch current = m_pendingBatch;
    while (PQstartBehind(m_pgConn)) {
        m_pendingBatch = PendingBatch();
        do {
            TakeNextResult();
        } while (m_result);
    }
    m_sentBehind = 0;
    m_pendingBatch = current;
}

void PGOClient::SetSingleRowModeIfAsked()
{
    if (m_pgoSettings.m_singleRowMode && !m_copyResults && PQsetSingleRowMode(m_pgConn) == 0)
        ThrowFromConnection("PGOExecuteError");
}

IPGOResultSet* PGOClient::MakeResultSet(pg_result* in_result, bool in_describe,
                                        int in_executionNumber)
{
    if (!m_resultSetFactory)
        PGOUtils::ThrowNotAvailable("result set");
    // An ALTER may have renamed a table's column or changed its NOT NULL:
    // the columns read before are read again when a description asks.
    if (!in_describe && in_result && PQresultStatus(in_result) == PGRES_COMMAND_OK) {
        const char* tag = PQcmdStatus(in_result);
        if (tag && std::strncmp(tag, "ALTER", 5) == 0)
            ForgetColumnOrigins();
    }
    return m_resultSetFactory->CreatePGOResultSet(*this, in_result, m_logger, in_describe,
                                                  m_pgoSettings.m_odbc3, in_executionNumber,
                                                  GetMaxRows());
}

IPGOResultSet* PGOClient::ExecuteDirect(const std::string& in_sql, int in_executionNumber,
                                        bool in_discard)
{
    IPGOResultSet* first = nullptr;
    try {
        StartSend(in_executionNumber);
        // No due begin: these are a cursor's own commands (its fetches, its
        // close, the commit that ends its block), never the application's
        // first command of a transaction.
        if (PQsendQuery(m_pgConn, in_sql.c_str()) == 0)
            ThrowFromConnection("PGOExecuteError");
        SetSingleRowModeIfAsked();
        first = GetNextResult(in_executionNumber);
    } catch (const Support::ErrorException& e) {
        // A timeout and a canceled call have drained and given the turn back
        // already; the caller would find only the cancelled command's error,
        // and no longer whose cancel it was.
        if (e.GetStateKey() == Support::DIAG_TIMEOUT_EXPIRED ||
            e.GetStateKey() == Support::DIAG_OPERATION_CANCELED)
            throw;
        DiscardPendingResults(in_executionNumber);
        return nullptr;
    }
    if (!in_discard)
        return first;
    delete first;
    DiscardPendingResults(in_executionNumber);
    return nullptr;
}

IPGOResultSet* PGOClient::PrepareStatement(const std::string& in_sql, size_t in_paramCount,
                                           bool in_describe, const std::string& in_statementName,
                                           int in_executionNumber, const Oid* in_types)
{
    CheckForValidExecutionNumber(in_executionNumber);
    CheckConnectionStatus();
    if (m_reusePreparedResults) {
        CheckForErrorResult();
    } else {
        m_pendingBatch = PendingBatch();
        // The server infers the parameter types that are not given (0).
        pg_result* prepared = PQprepare(m_pgConn, in_statementName.c_str(), in_sql.c_str(),
                                        static_cast<int>(in_paramCount), in_types);
        ReplaceResult(prepared);
        if (!prepared)
            ThrowFromConnection("PGOPrepareError");
        CheckForErrorResult();
        if (!in_describe)
            return nullptr;
        PQclear(m_describeResult);
        m_describeResult = PQdescribePrepared(m_pgConn, in_statementName.c_str());
        if (PQresultStatus(m_describeResult) != PGRES_COMMAND_OK)
            ThrowFromConnection("PGOPrepareError");
    }
    if (!in_describe)
        return nullptr;
    // The description goes with its result set: the statement reads it after
    // the turn has gone on, while another statement's prepare may replace
    // the session's own.
    std::unique_ptr<pg_result, void (*)(pg_result*)> description(m_describeResult, &PQclear);
    m_describeResult = nullptr;
    IPGOResultSet* set = MakeResultSet(description.get(), true, in_executionNumber);
    description.release();
    return set;
}

IPGOResultSet* PGOClient::Prepare(const std::string& in_sql,
                                  const std::vector<std::string>& in_texts,
                                  const std::string& in_statementName, int in_executionNumber)
{
    return PrepareStatement(in_sql, in_texts.size(), !in_texts.empty(), in_statementName,
                            in_executionNumber);
}

IPGOResultSet* PGOClient::Prepare(const std::string& in_sql, const ParameterSources* in_sources,
                                  const std::string& in_statementName, int in_executionNumber)
{
    // Binary values go as bytes, which only a bytea parameter reads as such.
    const std::vector<Oid> types =
        in_sources ? PreparedParamTypes(*in_sources) : std::vector<Oid>();
    return PrepareStatement(in_sql, types.size(), in_sources == nullptr, in_statementName,
                            in_executionNumber, types.empty() ? nullptr : types.data());
}

IPGOResultSet* PGOClient::Prepare(const std::string& in_sql, const std::vector<Oid>& in_types,
                                  const std::string& in_statementName, int in_executionNumber,
                                  bool in_describe)
{
    return PrepareStatement(in_sql, in_types.size(), in_describe, in_statementName,
                            in_executionNumber, in_types.empty() ? nullptr : in_types.data());
}

void PGOClient::ExecutePrepared(const ParameterSources& in_sources,
                                const std::string& in_statementName, int in_executionNumber,
                                const std::string* in_sql)
{
    StartSend(in_executionNumber);
    TakeDueBegin(in_sql);
    // A text not known may be a COPY: no frame then.
    const PQexecutionFrame* frame = in_sql ? FrameExtendedSend(in_sql) : nullptr;
    int sent = 0;
    if (!in_sources.empty()) {
        // The prepared statement has its types already; the values may point
        // into the sources, copied into the message before this returns.
        ConvertSources(in_sources, 0, false, true);
        sent = PQsendQueryPreparedFramed(m_pgConn, frame, in_statementName.c_str(),
                                         static_cast<int>(in_sources.size()), m_paramValues.data(),
                                         m_paramLengths.data(), m_paramFormats.data(), 0);
    } else {
        sent = PQsendQueryPreparedFramed(m_pgConn, frame, in_statementName.c_str(), 0, nullptr, nullptr,
                                         nullptr, 0);
    }
    if (sent == 0)
        ThrowFromConnection("PGOExecuteError");
    SetSingleRowModeIfAsked();
}

void PGOClient::ExecutePrepared(const std::vector<std::string>& in_texts,
                                const std::string& in_statementName, int in_executionNumber)
{
    StartSend(in_executionNumber);
    // A catalog query takes no due begin: outside the application's block
    // it runs on its own and leaves the session idle. Inside it its portal
    // is closed once its rows are read, so that it holds no snapshot.
    const PQexecutionFrame* frame = FrameExtendedSend(nullptr);
    const std::vector<int> formats(in_texts.size(), 0);
    // Every text goes as it is, a lone backslash too: the catalog callers
    // also compare names with "=", where a doubled backslash would miss a
    // name that is one backslash; as a LIKE pattern it is refused (22025).
    std::vector<const char*> values;
    for (const std::string& text : in_texts)
        values.push_back(text.c_str());
    if (PQsendQueryPreparedFramed(m_pgConn, frame, in_statementName.c_str(), static_cast<int>(in_texts.size()),
                                  values.empty() ? nullptr : values.data(), nullptr,
                                  in_texts.empty() ? nullptr : formats.data(), 0) == 0)
        ThrowFromConnection("PGOExecuteError");
    SetSingleRowModeIfAsked();
}

void PGOClient::ReadCursorRest(int in_holder)
{
    m_cursorRest.Clear();
    m_cursorRestOf = in_holder;
    m_cursorRestLost = "PGOCursorLostInRollback";
    // An aborted transaction refuses the read: its error is no failure of
    // the cursor's own.
    const bool aborted = PQtransactionStatus(m_pgConn) == PQTRANS_INERROR;
    const std::string cursor = PGOUtils::QuotedName(m_declareFetchCursor);
    // In the cursor's own blocks, several to a round trip: the server sends
    // a fetch's rows once it has them all, so the fetch of the block where
    // the cursor's query fails gives none of them, and the blocks before it
    // keep theirs, as the cursor's own fetches would have met them. Row by
    // row, so that the rest is kept compactly rather than as a server result
    // of every block.
    const int block = m_pgoSettings.m_cacheSize > 0 ? m_pgoSettings.m_cacheSize : 1;
    std::string fetches;
    for (int i = 0; i < REST_BLOCKS_PER_TRIP; ++i)
        fetches += "fetch " + std::to_string(block) + " in " + cursor + ";";
    m_wireIdle.store(false, std::memory_order_relaxed);
    // Until the rows' end or the query's failure is kept, or the rest lost.
    enum class Read { ON, END, FAILURE, LOST } read = Read::ON;
    while (read == Read::ON) {
        // A send that fails leaves the rollback to meet the broken connection.
        if (PQsendQuery(m_pgConn, fetches.c_str()) == 0) {
            read = Read::LOST;
            break;
        }
        PQsetSingleRowMode(m_pgConn);
        // The rows of the fetch under way.
        int rows = 0;
        while (pg_result* result = PQgetResult(m_pgConn)) {
            const ExecStatusType status = PQresultStatus(result);
            bool keep = false;
            if (read != Read::ON) {
                // Past the end or the failure: the fetches left, answering no
                // rows or not run.
            } else if (status == PGRES_SINGLE_TUPLE) {
                ++rows;
                keep = true;
            } else if (status == PGRES_TUPLES_OK && rows == block) {
                // A full block: the next fetch goes on.
                rows = 0;
            } else if (status == PGRES_TUPLES_OK) {
                // A short block: the rows end; their closing result is kept.
                read = Read::END;
                keep = true;
            } else {
                // The failure of the cursor's query is its next block. Rows
                // of the failing block that came anyway would read as a
                // short last block and hide it; an aborted transaction's
                // refusal or a cursor already gone leave nothing to read.
                read = IsErrorStatus(result) && !aborted && rows == 0 ? Read::FAILURE : Read::LOST;
                keep = read == Read::FAILURE;
            }
            if (!keep) {
                PQclear(result);
                continue;
            }
            try {
                m_cursorRest.Push(result);
            } catch (const std::bad_alloc&) {
                read = Read::LOST;
            }
        }
        FollowServerStatus();
    }
    if (read == Read::END) {
        // The rollback would drop it, unless a commit had kept it before.
        if (PQsendQuery(m_pgConn, ("close " + cursor + ";").c_str()) != 0)
            while (pg_result* result = PQgetResult(m_pgConn))
                PQclear(result);
        FollowServerStatus();
    }
    if (read == Read::END || read == Read::FAILURE) {
        m_cursorRestLost = nullptr;
        return;
    }
    m_cursorRest.Clear();
    TALVIK_LOG_ERROR(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "ReadCursorRest",
                     "The rest of cursor %s could not be read before the rollback: %s", cursor.c_str(),
                     PQerrorMessage(m_pgConn));
}

IPGOResultSet* PGOClient::FetchCursorBlock(const std::string& in_fetch, uint32_t in_block,
                                           int in_executionNumber)
{
    if (in_executionNumber == -1)
        return ExecuteDirect(in_fetch, in_executionNumber, false);
    // The rest is the holder's, read under its turn.
    CheckForValidExecutionNumber(in_executionNumber);
    if (m_cursorRestOf != in_executionNumber)
        return FetchFromCursor(in_fetch, in_executionNumber);
    if (m_cursorRestLost)
        TALVIK_THROW(Support::ErrorException(Support::DIAG_INVALID_CURSOR_STATE, PGO_COMPONENT_ID,
                                             talvik_wstring(m_cursorRestLost), -1, -1));
    pg_result* block = m_cursorRest.TakeRows(in_block);
    // Past the rows, their closing result (no rows, the same columns), or
    // the failure of the cursor's query, raised with the turn kept: the
    // cursor, gone with the rollback, then closes with nothing sent. The
    // rows before a failure are whole blocks.
    if (!block && !m_cursorRest.empty())
        block = m_cursorRest.TakeFront();
    if (!block)
        block = PQmakeEmptyPGresult(m_pgConn, PGRES_TUPLES_OK);
    if (!block)
        TALVIK_THROW(std::bad_alloc());
    ReplaceResult(block);
    if (IsErrorStatus(m_result)) {
        const PGOError error(m_pgConn, m_result, false);
        const std::string detail = error.GetDetailedErrorMessage().GetAsAnsiString(Support::ENC_UTF_8);
        TALVIK_LOG_ERROR(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "FetchCursorBlock",
                         "Error message from server: %s", detail.c_str());
        PGOUtils::ThrowPGOError(error, "PGOExecuteError");
    }
    return MakeResultSet(m_result, false, in_executionNumber);
}

IPGOResultSet* PGOClient::FetchFromCursor(const std::string& in_fetch, int in_executionNumber)
{
    try {
        StartSend(in_executionNumber);
        if (PQsendQuery(m_pgConn, in_fetch.c_str()) == 0)
            ThrowFromConnection("PGOExecuteError");
        SetSingleRowModeIfAsked();
        // An error result raises its own error here (CheckForErrorResult).
        if (IPGOResultSet* block = GetNextResult(in_executionNumber))
            return block;
        // No result at all: the turn is still held, the session's error is ours.
        ThrowFromConnection("PGOExecuteError");
    } catch (const Support::ErrorException& e) {
        // A timeout has drained and given the turn back already.
        if (e.GetStateKey() != Support::DIAG_TIMEOUT_EXPIRED)
            DiscardPendingResults(in_executionNumber);
        throw;
    }
}

IPGOResultSet* PGOClient::GetNextResult(int in_executionNumber)
{
    CheckForValidExecutionNumber(in_executionNumber);
    CheckConnectionStatus();
    TakeNextResult();
    if (!m_result)
        return nullptr;
    CheckForErrorResult();
    return MakeResultSet(m_result, false, in_executionNumber);
}

IPGOResultSet* PGOClient::GetLaterResult(int in_executionNumber, std::vector<std::string>& out_notices)
{
    IPGOResultSet* set = nullptr;
    {
        NoticeHold hold(*this);
        set = GetNextResult(in_executionNumber);
    }
    // Past the last result the notices belong to no result: this call's.
    if (!set)
        PostHeldNotices(true);
    else if (m_keptResults.HasNotices())
        m_keptResults.TakeNotices(out_notices, false);
    return set;
}

void PGOClient::AddNextResultRowCount(IPGOResultSet* io_target, int in_executionNumber)
{
    IPGOResultSet* next = GetNextResult(in_executionNumber);
    if (!next)
        return;
    uint64_t rowCount = 4294967295u;
    try {
        next->GetRowCount(rowCount);
        io_target->AddRowCount(rowCount);
    } catch (...) {
        delete next;
        throw;
    }
    delete next;
}

bool PGOClient::MoveToNextRow(pg_result*& io_row, int in_executionNumber)
{
    CheckForValidExecutionNumber(in_executionNumber);
    CheckConnectionStatus();
    TakeNextResult();
    if (!m_result)
        return false;
    switch (PQresultStatus(m_result)) {
    case PGRES_SINGLE_TUPLE:
        io_row = m_result;
        return true;
    case PGRES_TUPLES_OK:
        io_row = nullptr;
        return false;
    default:
        // Drains and gives the turn back like any error result.
        CheckForErrorResult();
        ThrowFromConnection("PGOExecuteError");
    }
}

int PGOClient::ClosePreparedStatement(const std::string& in_statementName, int in_executionNumber)
{
    CheckForValidExecutionNumber(in_executionNumber);
    return PQclosePrepared(m_pgConn, in_statementName.c_str());
}

void PGOClient::SetDeclareFetch(bool in_declareFetch, int in_executionNumber)
{
    CheckForValidExecutionNumber(in_executionNumber);
    m_declareFetch = in_declareFetch;
}

void PGOClient::SetCursorName(const std::string& in_cursorName, int in_executionNumber)
{
    CheckForValidExecutionNumber(in_executionNumber);
    m_declareFetchCursor = in_cursorName;
}

void PGOClient::CheckForErrorResult()
{
    if (!IsErrorStatus(m_result))
        return;
    const PGOError error(m_pgConn, m_result, false);
    const bool copyRefused = m_copyRefused;
    const int holder = m_executionNumber.load(std::memory_order_acquire);
    // Read while the holder still has the turn, which the failure gives back
    // and another statement may take.
    const bool canceledCall = IsCanceledCall(error, holder);
    if (canceledCall && m_unansweredCancel.load(std::memory_order_acquire) == holder) {
        // Answered: no request goes again for the commands that end the call.
        std::lock_guard<std::mutex> marks(m_callCancelLock);
        ClearUnansweredCancel();
    }
    DiscardPendingResults(holder);
    // A copy from the client is ended with an error, which aborts the
    // block it ran in (a copy to the client is read to its end and keeps
    // it): the answer says so. Read once the command is answered in full.
    const bool aborted = PQtransactionStatus(m_pgConn) == PQTRANS_INERROR;
    FinishFailedExecution(holder);
    if (copyRefused) {
        TALVIK_LOG_ERROR(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "CheckForErrorResult",
                         "COPY to or from the client refused%s", aborted ? "; the transaction is aborted" : "");
        TALVIK_THROW(Support::ErrorException(
            Support::DIAG_OPTL_FEAT_NOT_IMPLD, PGO_COMPONENT_ID,
            talvik_wstring(aborted ? "PGOCopyNotSupportedAborted" : "PGOCopyNotSupported"), -1, -1));
    }
    const std::string detail = error.GetDetailedErrorMessage().GetAsAnsiString(Support::ENC_UTF_8);
    TALVIK_LOG_ERROR(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "CheckForErrorResult",
                     "Error message from server: %s", detail.c_str());
    if (talvik_trace_enabled(1))
        TALVIK_TRACE(1, "Error message from server: %s", detail.c_str());
    if (canceledCall)
        PGOUtils::ThrowCanceledCall(error);
    PGOUtils::ThrowPGOError(error, "PGOExecuteError");
}

void PGOClient::FinishFailedExecution(int in_executionNumber)
{
    if (IsCursorTransaction(in_executionNumber))
        return;
    FinishExecution(in_executionNumber);
}

bool PGOClient::BeginOwnTransaction(int in_executionNumber)
{
    CheckForValidExecutionNumber(in_executionNumber);
    if (m_transaction != TransactionState::NONE)
        return false;
    // Set before the declaration goes out: its answer finds the block the
    // cursor's.
    SetTransaction(TransactionState::CURSOR, in_executionNumber);
    return true;
}

void PGOClient::FollowServerStatus()
{
    if (!m_followStatus)
        return;
    switch (PQtransactionStatus(m_pgConn)) {
    case PQTRANS_ACTIVE:
        return;
    case PQTRANS_IDLE:
        // The usual answer in autocommit mode: nothing was open, nothing is.
        if (m_transaction == TransactionState::NONE)
            return;
        if (m_transaction == TransactionState::APPLICATION || m_transaction == TransactionState::DUE ||
            (m_transaction == TransactionState::FAILED && m_transactionCursor == -1)) {
            // Nothing is open. With autocommit off the application's next
            // statements still belong to a transaction that SQLEndTran ends
            // (the statement's own text ended the last one, a COMMIT, a
            // ROLLBACK): the application's next command begins it, so that
            // the session stays idle until then.
            SetTransaction(m_autocommit.load(std::memory_order_acquire) ? TransactionState::NONE
                                                                       : TransactionState::DUE);
            return;
        }
        SetTransaction(TransactionState::NONE);
        return;
    case PQTRANS_INTRANS:
        if (m_transaction == TransactionState::NONE || m_transaction == TransactionState::DUE)
            SetTransaction(TransactionState::APPLICATION);
        else if (m_transaction == TransactionState::FAILED)
            // A rollback to a savepoint: the block is usable again.
            SetTransaction(m_transactionCursor == -1 ? TransactionState::APPLICATION
                                                     : TransactionState::CURSOR,
                           m_transactionCursor);
        return;
    case PQTRANS_INERROR:
        if (m_transaction == TransactionState::CURSOR)
            SetTransaction(TransactionState::FAILED, m_transactionCursor);
        else if (m_transaction != TransactionState::FAILED)
            SetTransaction(TransactionState::FAILED);
        return;
    default:
        // The session is lost, and its transaction with it.
        SetTransaction(TransactionState::NONE);
        return;
    }
}

void PGOClient::EndCursorTransaction(int in_executionNumber)
{
    if (!IsCursorTransaction(in_executionNumber))
        return;
    // Nothing else would end the cursor's block: a statement of the
    // application would run inside it and never be committed.
    if (PQstatus(m_pgConn) == CONN_OK) {
        TALVIK_LOG_WARNING(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "EndCursorTransaction",
                           "The transaction of a cursor outlived it; it ends now.");
        RunSessionCommand(m_transaction == TransactionState::CURSOR &&
                                  PQtransactionStatus(m_pgConn) != PQTRANS_INERROR
                              ? "commit;"
                              : "ROLLBACK;");
    }
    const PGTransactionStatusType status = PQtransactionStatus(m_pgConn);
    SetTransaction(status == PQTRANS_INTRANS || status == PQTRANS_INERROR ? TransactionState::FAILED
                                                                           : TransactionState::NONE);
}

bool PGOClient::RunSessionCommand(const char* in_sql)
{
    const bool follow = m_followStatus;
    m_followStatus = false;
    // What the wire still holds is nobody's to read any more.
    while (pg_result* left = PQgetResult(m_pgConn)) {
        PQclear(left);
        if (PQstatus(m_pgConn) == CONN_BAD)
            break;
    }
    bool ok = PQsendQuery(m_pgConn, in_sql) != 0;
    while (pg_result* result = PQgetResult(m_pgConn)) {
        ok = ok && !IsErrorStatus(result);
        PQclear(result);
        if (PQstatus(m_pgConn) == CONN_BAD)
            break;
    }
    m_followStatus = follow;
    PostDroppedNotices();
    if (!ok)
        TALVIK_LOG_ERROR(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "RunSessionCommand",
                         "%s failed: %s", in_sql, PQerrorMessage(m_pgConn));
    return ok;
}

void PGOClient::DrainResults()
{
    // An early close reads the rows to keep the transaction; the first
    // failure met instead is its answer.
    const bool closing = m_closingEarly;
    std::string failure;
    do {
        TakeNextResult();
        if (failure.empty() && m_result && IsErrorStatus(m_result)) {
            const char* text = PQresultErrorMessage(m_result);
            failure = text && *text ? text : "the rows could not be read";
            while (!failure.empty() && (failure.back() == '\n' || failure.back() == ' '))
                failure.pop_back();
        }
    } while (m_result);
    DrainBehind();
    // A copy refused while draining has no statement left to fail.
    m_copyRefused = false;
    m_wireIdle.store(true, std::memory_order_relaxed);
    if (closing) {
        // The command is answered in full: a cancel of the close has nothing
        // left to end, and a request for it nothing left to answer.
        const int holder = m_executionNumber.load(std::memory_order_acquire);
        {
            std::lock_guard<std::mutex> turn(m_executionLock);
            m_earlyCloseReading = false;
        }
        if (holder != -1 && m_unansweredCancel.load(std::memory_order_acquire) == holder) {
            std::lock_guard<std::mutex> marks(m_callCancelLock);
            ClearUnansweredCancel();
        }
    }
    // A session lost meanwhile is no warning of the close: the close fails
    // with the loss (ThrowIfLostSince), with the server's text of it.
    if (PQstatus(m_pgConn) != CONN_OK) {
        std::lock_guard<std::mutex> lock(m_lossLock);
        m_lossText = failure;
    } else if (closing && !failure.empty())
        ReportCloseFailure(failure, 0);
    m_closingEarly = false;
}

void PGOClient::DiscardPendingResults(int in_executionNumber)
{
    const int holder = m_executionNumber.load(std::memory_order_acquire);
    // The holder's results are its own to read: no other thread touches them.
    if (holder == in_executionNumber && holder != -1) {
        DrainResults();
        return;
    }
    // Another execution's turn is not this one's to drain; a session whose
    // last turn was read to the end has nothing left.
    if (holder != -1 || m_wireIdle.load(std::memory_order_acquire))
        return;
    // Nobody holds the turn: the drain holds it, so that no send starts
    // meanwhile.
    if (!TakeIdleTurn())
        return;
    struct Give {
        PGOClient& m_client;
        ~Give() { m_client.GiveIdleTurn(); }
    } give{*this};
    DrainResults();
}

void PGOClient::ExecuteTransaction(const std::string& in_sql, std::string* out_firstValue)
{
    RunTransactionCommand(TransactionEvent::OTHER, in_sql, out_firstValue);
}

void PGOClient::BeginApplicationTransaction()
{
    RunTransactionCommand(TransactionEvent::BEGIN, "BEGIN;", nullptr);
}

void PGOClient::EndApplicationTransaction(bool in_commit)
{
    RunTransactionCommand(in_commit ? TransactionEvent::COMMIT : TransactionEvent::ROLLBACK,
                          in_commit ? "COMMIT;" : "ROLLBACK;", nullptr);
}

void PGOClient::ExecuteSetting(const std::string& in_sql, bool& out_aborted)
{
    out_aborted = false;
    // The cursor's block is the driver's own: ended here as at the
    // autocommit switch, it leaves nothing of the cursor's for a refusal to
    // abort. Nothing is sent in any other state.
    RunTransactionCommand(TransactionEvent::CURSOR_BLOCK_COMMIT, "COMMIT;", nullptr);
    RunTransactionCommand(TransactionEvent::OTHER, in_sql, nullptr, &out_aborted);
}

bool PGOClient::RunTransactionCommand(TransactionEvent in_event, const std::string& in_sql,
                                      std::string* out_firstValue, bool* out_aborted)
{
    // A lost session took its transaction with it (NONE): with autocommit on
    // an end finds nothing of the application's to end, unless the state
    // still reads the application's (lost before a command followed the
    // status), and answers as on a live session with none. With autocommit
    // off the application's transaction was lost: the status's failure.
    if ((in_event == TransactionEvent::COMMIT || in_event == TransactionEvent::ROLLBACK) &&
        PQstatus(m_pgConn) != CONN_OK && m_autocommit.load(std::memory_order_acquire) &&
        GetOpenTransaction() != OpenTransaction::APPLICATION)
        return false;
    CheckConnectionStatus();
    // A thread without the turn takes it for the command: sending while
    // another statement reads its results would mix the two on the wire.
    // One that holds the holder's statement still between its calls acts as
    // the holder does: the holder's rows streaming across calls would keep
    // the turn until its next calls, which may wait for this one. Having
    // taken the turn is no such hold: the holder's next call may run on
    // another thread meanwhile (a pool's threads take calls in any order).
    const uint64_t self = Support::Thread::GetActingThreadId();
    const bool holdsTurn = m_actingThread.load(std::memory_order_relaxed) == self &&
                           m_actingFor != -1 &&
                           m_executionNumber.load(std::memory_order_acquire) == m_actingFor;
    const int number = holdsTurn ? -1 : NextTransactionNumber();
    if (!holdsTurn)
        CheckForValidExecutionNumber(number);
    else if (m_executionThread.load(std::memory_order_relaxed) != self)
        Support::StepUtilities::SendStepMessage("end_send");
    // The holder's current result stays where its result set reads it, and
    // its later results are read ahead for it: its cursor outlives the end
    // of the transaction.
    pg_result* held = m_result;
    m_result = nullptr;
    try {
        m_reusePreparedResults = false;
        NoticeHold hold(*this);
        while (pg_result* later = PQgetResult(m_pgConn)) {
            if (IsCopyStatus(later)) {
                // The copy must end before the command can go out; its
                // refusal is the holder's result in its place.
                m_result = later;
                RefuseCopy();
                later = m_result;
                m_result = nullptr;
            }
            m_keptResults.Push(later);
            if (PQstatus(m_pgConn) == CONN_BAD)
                break;
        }
        hold.Release();
        // The holder's command is answered; the event then decides by the
        // state what goes out.
        FollowServerStatus();
        bool send = true;
        switch (in_event) {
        case TransactionEvent::BEGIN:
            // Nothing goes out: the application's next command begins the
            // transaction (TakeDueBegin). A begin that another statement's
            // begin overtook finds the application's; a cursor's own block
            // becomes the application's, as if begun for it (a failed one,
            // failed).
            if (m_transaction == TransactionState::CURSOR)
                SetTransaction(TransactionState::APPLICATION);
            else if (m_transaction == TransactionState::FAILED)
                SetTransaction(TransactionState::FAILED);
            else if (m_transaction == TransactionState::NONE)
                SetTransaction(TransactionState::DUE);
            send = false;
            break;
        case TransactionEvent::COMMIT:
        case TransactionEvent::ROLLBACK:
            // Only the application's transaction is the application's to
            // end, whoever began it (autocommit off, or its own text); with
            // none open there is nothing to end, and one not begun yet
            // begins no more.
            if (m_transaction == TransactionState::DUE)
                SetTransaction(TransactionState::NONE);
            send = m_transaction == TransactionState::APPLICATION ||
                   (m_transaction == TransactionState::FAILED && m_transactionCursor == -1);
            break;
        case TransactionEvent::CURSOR_BLOCK_COMMIT:
            send = m_transaction == TransactionState::CURSOR;
            break;
        case TransactionEvent::OTHER:
            break;
        }
        if (!send) {
            ReplaceResult(held);
            if (!holdsTurn)
                FinishExecution(number);
            return false;
        }
        // The rollback would drop the holder's declared cursor with its rows
        // still on the server; the cursor keeps them (SQL_CB_PRESERVE).
        if (in_event == TransactionEvent::ROLLBACK && holdsTurn && m_declareFetch)
            ReadCursorRest(m_actingFor);
        struct Following {
            PGOClient& m_client;
            TransactionEvent m_event;
            ~Following()
            {
                m_client.m_followStatus = true;
                // The command's own end: the application's transaction is
                // over once the server is idle, whatever the answer.
                if (m_event != TransactionEvent::OTHER &&
                    PQtransactionStatus(m_client.m_pgConn) == PQTRANS_IDLE)
                    m_client.SetTransaction(TransactionState::NONE);
                else
                    m_client.FollowServerStatus();
            }
        } following{*this, in_event};
        m_followStatus = false;
        m_wireIdle.store(false, std::memory_order_relaxed);
        if (PQsendQuery(m_pgConn, in_sql.c_str()) == 0)
            ThrowFromConnection("PGOExecuteError");
        SetSingleRowModeIfAsked();
        TakeWireResult();
        std::unique_ptr<PGOError> error;
        if (IsErrorStatus(m_result))
            error.reset(new PGOError(m_pgConn, m_result, false));
        const bool rolledBack = IsCommitCommand(in_sql) && AnsweredWithRollback(m_result);
        if (out_firstValue) {
            out_firstValue->clear();
            if (!error && m_result && PQntuples(m_result) > 0 && PQnfields(m_result) > 0)
                out_firstValue->assign(PQgetvalue(m_result, 0, 0),
                                       static_cast<size_t>(PQgetlength(m_result, 0, 0)));
        }
        while (m_result)
            TakeWireResult();
        // A failed commit (the server ran the holder's declared cursor to
        // its end for it, or the block had failed) ended the transaction
        // the cursor was declared in, no other being begun while it holds
        // the turn, and the cursor with it.
        if ((error || rolledBack) && holdsTurn && m_declareFetch &&
            (in_event == TransactionEvent::COMMIT || in_event == TransactionEvent::CURSOR_BLOCK_COMMIT) &&
            PQtransactionStatus(m_pgConn) == PQTRANS_IDLE) {
            m_cursorRest.Clear();
            m_cursorRestOf = m_actingFor;
            m_cursorRestLost = "PGOCursorClosedByCommit";
        }
        if (error && out_aborted)
            *out_aborted = PQtransactionStatus(m_pgConn) == PQTRANS_INERROR;
        if (error) {
            const std::string detail =
                error->GetDetailedErrorMessage().GetAsAnsiString(Support::ENC_UTF_8);
            TALVIK_LOG_ERROR(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "ExecuteTransaction",
                             "Error message from server: %s", detail.c_str());
            PGOUtils::ThrowPGOError(*error, "PGOExecuteError");
        }
        if (rolledBack) {
            TALVIK_LOG_ERROR(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "ExecuteTransaction",
                             "The server rolled the transaction back instead of committing it.");
            ThrowRolledBack();
        }
    } catch (...) {
        ReplaceResult(held);
        if (!holdsTurn)
            FinishExecution(number);
        throw;
    }
    ReplaceResult(held);
    if (!holdsTurn)
        FinishExecution(number);
    return true;
}

bool PGOClient::IsExecutionComplete(int in_executionNumber, bool in_endOfRows, bool in_dropRows)
{
    if (m_executionNumber.load(std::memory_order_acquire) != in_executionNumber || m_copyResults)
        return false;
    const bool dropRows = in_endOfRows && in_dropRows;
    bool read = false;
    NoticeHold hold(*this);
    for (;;) {
        // Rows ahead of the first closing result are the current rows' own.
        if (dropRows)
            m_keptResults.DropFrontRows();
        // A row or another statement's result is still to be read.
        if (m_keptResults.size() > 1 ||
            (m_keptResults.size() == 1 &&
             !(in_endOfRows && m_keptResults.FrontStatus() == PGRES_TUPLES_OK)))
            return false;
        if (PQstatus(m_pgConn) == CONN_BAD)
            return false;
        if (PQisBusy(m_pgConn)) {
            if (dropRows && read)
                return false;
            read = true;
            pollfd poller{PQsocket(m_pgConn), POLLIN, 0};
            if (poll(&poller, 1, 0) <= 0 || PQconsumeInput(m_pgConn) == 0 || PQisBusy(m_pgConn))
                return false;
        }
        pg_result* next = PQgetResult(m_pgConn);
        if (!next)
            break;
        m_keptResults.Push(next);
        // A copy waits for the client: the holder meets it at its next result.
        if (IsCopyStatus(next))
            return false;
    }
    // At most the rows' closing result was left.
    ClearKeptResults();
    if (m_sentBehind == 0)
        m_wireIdle.store(true, std::memory_order_relaxed);
    FollowServerStatus();
    return true;
}

void PGOClient::DropStreamingRows(int in_executionNumber)
{
    if (!HoldsTurn(in_executionNumber))
        return;
    PQdropRows(m_pgConn);
    m_closingEarly = true;
    bool send = false;
    {
        std::lock_guard<std::mutex> turn(m_executionLock);
        if (m_earlyClose == in_executionNumber) {
            m_earlyCloseReading = true;
            // SQLCancel came before the drain began: the close ends it here.
            send = m_earlyCloseCanceled;
            if (send)
                MarkEarlyCloseCancel(in_executionNumber);
        }
    }
    Support::StepUtilities::SendStepMessage("close_drain");
    if (send) {
        try {
            SendEarlyCloseCancel();
        } catch (...) {
            // Not delivered: the drain reads the rows to their end instead
            // (the wait's tick sends the request again meanwhile).
        }
    }
}

void PGOClient::BeginEarlyClose(int in_executionNumber)
{
    std::lock_guard<std::mutex> turn(m_executionLock);
    if (m_executionNumber.load(std::memory_order_relaxed) != in_executionNumber)
        return;
    m_earlyClose = in_executionNumber;
    m_earlyCloseCanceled = false;
    m_earlyCloseReading = false;
}

void PGOClient::EndEarlyClose(int in_executionNumber)
{
    std::lock_guard<std::mutex> turn(m_executionLock);
    if (m_earlyClose != in_executionNumber)
        return;
    m_earlyClose = -1;
    m_earlyCloseCanceled = false;
    m_earlyCloseReading = false;
}

int PGOClient::CancelEarlyClose(int in_executionNumber)
{
    {
        std::lock_guard<std::mutex> turn(m_executionLock);
        // The close of a number that lost the turn reads nothing; a second
        // SQLCancel finds the first one's request sent or due.
        if (m_executionNumber.load(std::memory_order_relaxed) != in_executionNumber ||
            m_earlyClose != in_executionNumber || m_earlyCloseCanceled)
            return 0;
        m_earlyCloseCanceled = true;
        // Not reading the rows (yet): the drain sends it when it begins;
        // a close that reads none has no query of the number's to end.
        if (!m_earlyCloseReading)
            return 0;
        MarkEarlyCloseCancel(in_executionNumber);
    }
    return SendEarlyCloseCancel();
}

void PGOClient::MarkEarlyCloseCancel(int in_executionNumber)
{
    std::lock_guard<std::mutex> marks(m_callCancelLock);
    // Set before the request can reach the server, whichever thread sends
    // it; OnWaitTick sends it again while the drain waits for its answer.
    m_canceledCall.store(in_executionNumber, std::memory_order_release);
    m_unansweredCall = nullptr;
    m_unansweredCommand.store(m_commandCount.load(std::memory_order_relaxed), std::memory_order_relaxed);
    m_unansweredCancel.store(in_executionNumber, std::memory_order_release);
    // The turn does not go on while the request is on its way.
    ++m_cancelsSending;
}

// Ends the count of a cancel request on its way (m_cancelsSending), on every
// road out of its send: the turn goes on once none is left.
struct PGOClient::CancelSent {
    PGOClient& m_client;
    ~CancelSent() { m_client.EndCancelSending(); }
};

void PGOClient::EndCancelSending()
{
    std::lock_guard<std::mutex> turn(m_executionLock);
    if (--m_cancelsSending == 0)
        m_cancelsSent.notify_all();
}

int PGOClient::SendEarlyCloseCancel()
{
    CancelSent sent{*this};
    Support::StepUtilities::SendStepMessage("cancel_send");
    return Cancel();
}

bool PGOClient::TakeOverResult(int in_executionNumber, pg_result* in_result)
{
    if (m_executionNumber.load(std::memory_order_acquire) != in_executionNumber ||
        m_result != in_result)
        return false;
    m_result = nullptr;
    return true;
}

void PGOClient::EndOwnTransaction(int in_executionNumber, const std::string& in_first)
{
    // Whatever happens below, the cursor's transaction ends: a failure
    // leaves the state to the server's status, which no longer holds it for
    // the cursor.
    struct OwnTransactionEnd {
        PGOClient& m_client;
        int m_number;
        ~OwnTransactionEnd()
        {
            if (m_client.HoldsTurn(m_number))
                m_client.EndCursorTransaction(m_number);
        }
    } ending{*this, in_executionNumber};
    // A number's own transaction keeps the turn with it: one that lost the
    // turn (a failure gave it back) has none, and the state and the session
    // are another holder's to read now.
    const bool holds = HoldsTurn(in_executionNumber);
    // A block that never opened (the declaration was not sent) or is gone.
    if (holds && IsCursorTransaction(in_executionNumber) && PQtransactionStatus(m_pgConn) == PQTRANS_IDLE)
        SetTransaction(TransactionState::NONE);
    if (!holds || !IsCursorTransaction(in_executionNumber)) {
        // The application's transaction (or none) goes on without the
        // cursor; one whose rest a rollback read was closed with it (a
        // number that lost the turn has no rest: it went with the turn).
        if (!in_first.empty() && (!holds || m_cursorRestOf != in_executionNumber))
            ExecuteDirect(in_first, in_executionNumber, true);
        return;
    }
    if (m_transaction == TransactionState::CURSOR) {
        // One round trip; a failing first command leaves the commit unrun
        // and the transaction aborted, which the rollback below ends.
        StartSend(in_executionNumber);
        if (PQsendQuery(m_pgConn, (in_first + "commit;").c_str()) == 0)
            ThrowFromConnection("PGOExecuteError");
        bool rolledBack = false;
        for (TakeNextResult(); m_result; TakeNextResult())
            rolledBack = AnsweredWithRollback(m_result);
        if (rolledBack)
            ThrowRolledBack();
        if (m_transaction != TransactionState::FAILED)
            return;
    }
    // A failed command aborted the transaction: its error is reported
    // already, and a commit would only be answered with a rollback.
    StartSend(in_executionNumber);
    if (PQsendQuery(m_pgConn, "ROLLBACK;") == 0)
        ThrowFromConnection("PGOExecuteError");
    TakeNextResult();
    CheckForErrorResult();
    DiscardPendingResults(in_executionNumber);
}

int PGOClient::Cancel()
{
    CheckConnectionStatus();
    // The current result is not dropped here. The session's buffers belong
    // to the thread that holds the turn: SQLCancel's thread would free a
    // result the holder is replacing or its result set still reads; on the
    // holder's own thread the request goes from inside its wait for the
    // next result (OnWaitTick) or from a streaming result's close, whose
    // current row its result set still holds. The holder's next fetch or
    // drain releases it, and takes the server's answer to the request in
    // its place.
    pg_cancel* cancel = PQgetCancel(m_pgConn);
    char error[256] = {0};
    const int sent = cancel ? PQcancel(cancel, error, sizeof(error)) : 0;
    PQfreeCancel(cancel);
    if (sent)
        return 1;
    // The request's own failure: the session's last error belongs to the
    // holder, which may be reading results on another thread.
    talvik_wstring message;
    message.SetFromUTF8(std::string(error));
    PGOUtils::ThrowPGOError(PGOError(message, std::string(), PQstatus(m_pgConn), std::string(), false),
                            "PGOCancelError");
}

int PGOClient::CancelOwnCommand(int in_executionNumber, bool in_forCanceledCall,
                                const Support::WaitBound* in_call)
{
    // Counted under the turn's lock while the number holds the turn: the
    // turn does not go on until the request is out, whichever thread asks.
    const bool forCall = in_forCanceledCall && in_call;
    {
        std::lock_guard<std::mutex> turn(m_executionLock);
        if (m_executionNumber.load(std::memory_order_relaxed) != in_executionNumber)
            return 0;
        if (forCall) {
            // SQLCancel moved the call's state before it came here: a call
            // that has sent nothing (CANCEL_ASKED) never sends, unless the
            // number's rows still come for it from an earlier call's command.
            // The wire's own state is not read: the holder (an asynchronous
            // call's pool thread, too) may be changing it.
            if (!in_call->IsCommandSent() &&
                m_sendingCommand.load(std::memory_order_acquire) != in_executionNumber)
                return 0;
            std::lock_guard<std::mutex> marks(m_callCancelLock);
            // The call is marked canceled before the request is published as
            // unanswered: from then on the holder's own thread may send it
            // again (OnWaitTick) while this thread has not sent it yet, and
            // the server's 57014 for either request must find the mark, or
            // the call would answer 57014 instead of HY008. It stays set if
            // this thread's request fails: a resend may still be answered.
            m_canceledCall.store(in_executionNumber, std::memory_order_release);
            m_unansweredCall = in_call;
            m_unansweredCommand.store(m_commandCount.load(std::memory_order_relaxed),
                                      std::memory_order_relaxed);
            m_unansweredCancel.store(in_executionNumber, std::memory_order_release);
        }
        ++m_cancelsSending;
    }
    CancelSent sent{*this};
    if (!forCall && m_executionThread.load() == Support::Thread::GetActingThreadId() &&
        PQtransactionStatus(m_pgConn) != PQTRANS_ACTIVE) {
        // The holder's own thread knows whether its command still runs.
        // Another thread cannot read the wire's state while the holder
        // reads results; its request may reach a session waiting for the
        // holder's next command, which the server ignores.
        return 0;
    }
    Support::StepUtilities::SendStepMessage("cancel_send");
    if (!in_forCanceledCall || forCall)
        return Cancel();
    // Without the call's state nothing is published for a resend: only this
    // request can end the call. Marked before it goes out, so that the
    // holder sees the mark with the server's answer; the turn is still the
    // number's while it is sent.
    m_canceledCall.store(in_executionNumber, std::memory_order_release);
    try {
        return Cancel();
    } catch (...) {
        int asked = in_executionNumber;
        m_canceledCall.compare_exchange_strong(asked, -1, std::memory_order_acq_rel);
        throw;
    }
}

void PGOClient::EndCanceledCall(int in_executionNumber, const Support::WaitBound* in_call)
{
    {
        // A request sent for an earlier command of this call met nothing
        // that is still to be answered.
        std::lock_guard<std::mutex> marks(m_callCancelLock);
        if (m_unansweredCall == in_call)
            ClearUnansweredCancel();
    }
    m_commandBegun = false;
    TALVIK_LOG_WARNING(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "BeginCommand",
                       "Execution %i canceled before its command was sent.", in_executionNumber);
    FinishFailedExecution(in_executionNumber);
    TALVIK_THROW(DSI::OperationCanceledException(Support::ODBC_ERROR, talvik_wstring("OperationCanceled")));
}

void PGOClient::ClearUnansweredCancel()
{
    m_unansweredCall = nullptr;
    m_unansweredCancel.store(-1, std::memory_order_release);
}

void PGOClient::OnWaitTick(void* in_client)
{
    PGOClient* client = static_cast<PGOClient*>(in_client);
    const int holder = client->m_executionNumber.load(std::memory_order_acquire);
    // Only while the command the request was sent for is the one waited for:
    // a later command of the call (a cursor's close, a commit) is not
    // canceled by a request that came too late for its own.
    if (holder == -1 || client->m_unansweredCancel.load(std::memory_order_acquire) != holder ||
        client->m_unansweredCommand.load(std::memory_order_relaxed) !=
            client->m_commandCount.load(std::memory_order_relaxed))
        return;
    {
        // The request this thread sends carries the mark as SQLCancel's
        // does: set (again) before it can reach the server, so that its
        // 57014 ends the call with HY008 whichever request the server
        // answered.
        std::lock_guard<std::mutex> marks(client->m_callCancelLock);
        if (client->m_unansweredCancel.load(std::memory_order_relaxed) != holder)
            return;
        client->m_canceledCall.store(holder, std::memory_order_release);
    }
    // On the holder's own thread, inside its wait: the turn stays.
    TALVIK_LOG_WARNING(client->m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "OnWaitTick",
                       "The cancel of execution %i is unanswered; sending it again.", holder);
    Support::StepUtilities::SendStepMessage("cancel_resend");
    try {
        client->Cancel();
    } catch (...) {
        // The next tick tries again; a broken session ends the wait itself.
    }
}

bool PGOClient::IsCanceledCall(const PGOError& in_error, int in_executionNumber) const
{
    return in_executionNumber != -1 &&
           m_canceledCall.load(std::memory_order_acquire) == in_executionNumber &&
           in_error.GetSqlState() == "57014";
}

bool PGOClient::IsODBC3() const { return m_pgoSettings.m_odbc3; }

talvik_wstring PGOClient::GetApplicationName() const { return m_pgoSettings.m_applicationName; }

}  // namespace PostgreSQLODBC
}  // namespace Talvik
