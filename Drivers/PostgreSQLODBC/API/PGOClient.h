// PGOClient: the server session of one connection. It owns the wire
// connection, opens it from the connection's settings record and hands the
// session to one execution at a time (the execution turn).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "CriticalSection.h"
#include "DSIColumnMetadata.h"
#include "DSIExecutionTypes.h"
#include "PGOKeptResults.h"
#include "StepUtilities.h"
#include "WaitBound.h"
#include "WireClient.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {
class ILogger;
class IWarningListener;
}

namespace DSI {
class IParameterManager;
class IParameterSetIter;
class IParameterSetStatusSet;
class IParameterSource;
}  // namespace DSI

namespace PostgreSQLODBC {

class IPGOResultSet;
class IPGOResultSetFactory;
class PGOColumnCache;
class PGOConnection;
class PGOError;
struct PGOSettings;

class PGOClient {
public:
    // Catalog facts of table columns by table OID, in column-number order;
    // the records are never changed once made, so copies of a map share them.
    typedef std::map<uint32_t, std::vector<std::shared_ptr<const DSI::DSIColumnMetadata>>>
        ColumnMetadataMap;

    // Opens the session; throws "PGOEmptyKeyError" for a missing required
    // setting and "PGOConnectionError" when the server refuses. The settings
    // and the connection are borrowed and outlive the session.
    PGOClient(const PGOSettings& in_settings, Support::ILogger* in_logger,
              PGOConnection* in_connection);
    ~PGOClient();

    PGOClient(const PGOClient&) = delete;
    PGOClient& operator=(const PGOClient&) = delete;

    // Throws "PGOConnectionDead" unless the wire connection is CONN_OK.
    void CheckConnectionStatus() const;
    static Support::talvik_wstring ConnStatusTypeToString(ConnStatusType in_status);
    // What a status other than CONN_OK means, in words: the text of the
    // lost session's message, which an application shows its user (a
    // status name of the wire client tells the user nothing).
    static Support::talvik_wstring DescribeConnStatus(ConnStatusType in_status);
    // Whether the wire connection is CONN_OK.
    bool IsSessionOpen() const;
    // A close of in_executionNumber that found the session open (in_wasOpen)
    // and left it lost met the end of the session, as did a close of its
    // cursor noted before (NoteLossMet): it fails with "PGOConnectionDead"
    // (08S01), with the server's text of the end when a drain read one.
    // Nothing when the session is open, or was lost before. With in_wasOpen
    // the number holds the turn; without, the session is not read.
    void ThrowIfLostSince(int in_executionNumber, bool in_wasOpen)
    {
        // Inline: a close that did not find the session open, with no loss
        // noted for its number, looks at one word.
        if (!in_wasOpen && m_lossNumber.load(std::memory_order_acquire) != in_executionNumber)
            return;
        RaiseLossSince(in_executionNumber, in_wasOpen);
    }
    // The close of in_executionNumber's cursor, which holds the turn, found
    // the session open (in_wasOpen); lost now, the loss is noted with what
    // the session said of it, and the statement's close fails with it
    // (ThrowIfLostSince), never a warning of the cursor's close. Whether it
    // is lost so.
    bool NoteLossMet(int in_executionNumber, bool in_wasOpen);
    // ThrowIfLostSince past its look at the note's number.
    void RaiseLossSince(int in_executionNumber, bool in_wasOpen);

    // Session facts; each checks the connection first.
    Support::talvik_wstring GetDatabase();
    // "major.minor.revision".
    Support::talvik_wstring GetDatabaseVersion();
    // The server's protocol extension level ("server_protocol_version").
    int32_t GetExtendedProtocolVersion();
    int GetDbmsFlavor() const;
    Support::talvik_wstring GetHost();

    // The execution turn. Taking it again with the number that holds it
    // passes; another number waits until the holder finishes and the calls
    // that asked before it have had the turn (see ExecutionSemaphore), or is
    // refused with HY014 "PGOConcurrentStatementError" when single
    // statements are enforced or the calling thread holds the turn itself.
    // A wait ends with HYT00 "PGOTurnTimeout" once the query timeout of the
    // number's execution context has passed.
    // The holder finds itself without a call.
    void CheckForValidExecutionNumber(int in_executionNumber)
    {
        // Only the holder itself gives its own turn away.
        if (m_executionNumber.load(std::memory_order_acquire) == in_executionNumber) {
            m_wireIdle.store(false, std::memory_order_relaxed);
            return;
        }
        TakeTurn(in_executionNumber);
    }
    // Gives the turn back; a number that does not hold it changes nothing.
    void FinishExecution(int in_executionNumber)
    {
        // A number that does not hold the turn cannot come to hold it
        // meanwhile but through this execution's own thread; -1 is nobody:
        // a free turn must not gain a second permit.
        if (in_executionNumber != -1 &&
            m_executionNumber.load(std::memory_order_acquire) == in_executionNumber)
            GiveTurnBack(in_executionNumber);
    }
    bool HoldsTurn(int in_executionNumber) const
    {
        return m_executionNumber.load(std::memory_order_acquire) == in_executionNumber;
    }
    // Whether a statement's execution holds the turn, whichever thread took
    // it: a pool's thread that ran the holder's last call may run another
    // call while the holder's next one runs on another thread.
    bool IsTurnHeldByExecution();
    // The acting thread id of the turn's holder (0: none), read without the
    // turn lock: a hint for a caller that then waits for the turn
    // (WaitWhileTurnHeldElsewhere) or takes it (TakeTurn), both under it.
    const std::atomic<uint64_t>& GetTurnHolderWord() const { return m_executionThread; }
    // Waits, without taking it, until no other thread holds the turn and the
    // calls that asked for it before have had it, as TakeTurn's wait: within
    // the call's wait bound, HYT00 or HY008. The caller waits outside the
    // connection lock, which it takes next: the turn's first place is then
    // kept for the calling thread, whose next take of the turn passes the
    // calls that asked later, until it lets the place go. It must let it go
    // (ReleaseKeptPlace) before it waits for anything, the connection lock
    // included: a thread inside that lock may wait for the turn behind it.
    void WaitWhileTurnHeldElsewhere();
    // The calling thread's kept place goes (nothing when it keeps none).
    void ReleaseKeptPlace();
    // The calling thread acts for the turn's holder, or stops: its caller
    // holds the holder's statement still between the holder's calls, so
    // that ExecuteTransaction runs at once on the holder's behalf.
    void ActForHolder(bool in_acting);
    // Row limit 0 and result copying off, when the number holds the turn or
    // nobody does.
    void ResetExecutionOptions(int in_executionNumber);
    // Row limit 0 alone, likewise.
    void ResetMaxRows(int in_executionNumber);

    // Sends. Each takes the turn and checks the connection; results come
    // from GetNextResult, MoveToNextRow or AddNextResultRowCount. A failed
    // send raises "PGOExecuteError"; a server error gives the turn back.

    typedef std::vector<DSI::IParameterSource*> ParameterSources;

    // Sends the text with the sources' values as text parameters (in
    // declare/fetch mode, or without sources, the text alone). A slot the
    // sources leave untyped (0) takes its entry of in_describedTypes, the
    // types the statement was described with, when given.
    void ExecuteDirect(const std::string& in_sql, const ParameterSources& in_sources,
                       int in_executionNumber,
                       const std::vector<Oid>* in_describedTypes = nullptr);
    // One statement whose markers cover in_setCount parameter sets; marks the
    // sets in_firstSet+1 .. in_firstSet+in_setCount succeeded once the
    // batch's result comes without error, failed on an error. The status set
    // must stay valid until that result is read or the execution finishes.
    //
    // With io_statement, the text is parsed once under its name (with this
    // batch's parameter types) and later batches of the same text with the
    // same types only bind and execute it, which spares the server parsing
    // and planning the long text again; a batch whose types differ goes
    // unnamed. The caller closes the statement once m_types is filled.
    struct BatchStatement {
        std::string m_name;
        std::vector<Oid> m_types;  // those it was parsed with; empty: not parsed
    };
    void ExecuteDirect(const std::string& in_sql, uint16_t in_paramCount, uint16_t in_setCount,
                       uint32_t in_firstSet, DSI::IParameterSetIter* in_sets,
                       DSI::IParameterSetStatusSet* in_statuses, int in_executionNumber,
                       BatchStatement* io_statement = nullptr);
    // The two halves of that ExecuteDirect. ConvertBatch walks the next sets
    // into the parameter slots; it leaves the current result alone, so it
    // may run while the previous batch's result is still to be read.
    // SendBatch sends the slots as that ExecuteDirect does.
    void ConvertBatch(uint16_t in_paramCount, uint16_t in_setCount,
                      DSI::IParameterSetIter* in_sets, int in_executionNumber);
    void SendBatch(const std::string& in_sql, uint16_t in_paramCount, uint16_t in_setCount,
                   uint32_t in_firstSet, DSI::IParameterSetStatusSet* in_statuses,
                   int in_executionNumber, BatchStatement* io_statement = nullptr);
    // Inside a transaction block: sends the converted slots as an execution
    // of the parsed statement behind the batch still running, each with its
    // own Sync. False (nothing sent) when the slots' types are not those the
    // statement was parsed with. Its sets are marked when its result comes,
    // after StartBehind; DiscardPendingResults drains it unmarked.
    bool SendBatchBehind(uint16_t in_paramCount, uint16_t in_setCount, uint32_t in_firstSet,
                         DSI::IParameterSetStatusSet* in_statuses, int in_executionNumber,
                         const BatchStatement& in_statement);
    // Reads what is left of the current batch's results and makes the batch
    // sent behind it current; without one, the same as DiscardPendingResults.
    void StartBehind(int in_executionNumber);
    // Sends the text and returns its first result set (null when none); with
    // in_discard, or when anything fails, the results are drained and null
    // comes back.
    IPGOResultSet* ExecuteDirect(const std::string& in_sql, int in_executionNumber,
                                 bool in_discard);
    // Prepares under the name; with texts, also describes the statement and
    // returns a result set over the description ("PGOPrepareError" on
    // failure).
    IPGOResultSet* Prepare(const std::string& in_sql, const std::vector<std::string>& in_texts,
                           const std::string& in_statementName, int in_executionNumber);
    // Prepares under the name with the sources' count of parameters (none
    // without a list); without a list, also describes the statement and
    // returns a result set over the description.
    IPGOResultSet* Prepare(const std::string& in_sql, const ParameterSources* in_sources,
                           const std::string& in_statementName, int in_executionNumber);
    // Prepares under the name with the given parameter types (0: the server
    // infers); with in_describe, also describes the statement and returns a
    // result set over the description ("PGOPrepareError" on failure).
    IPGOResultSet* Prepare(const std::string& in_sql, const std::vector<Oid>& in_types,
                           const std::string& in_statementName, int in_executionNumber,
                           bool in_describe);
    // in_sql: the prepared text, which a due begin is judged by (a statement
    // refused inside a block leaves it due); none: the begin goes first.
    void ExecutePrepared(const ParameterSources& in_sources, const std::string& in_statementName,
                         int in_executionNumber, const std::string* in_sql = nullptr);
    // Executes a prepared catalog statement with the texts sent unchanged,
    // in the application's block when one is open (its portal closed in the
    // same flight, so that it holds no snapshot once read), else alone (a
    // due begin stays due).
    void ExecutePrepared(const std::vector<std::string>& in_texts,
                         const std::string& in_statementName, int in_executionNumber);
    IPGOResultSet* GetNextResult(int in_executionNumber);
    // The holder's next result, read for a result of its batch that the
    // application has not reached: the server notices that came before it
    // go into out_notices, not to the statement now, to be the warnings of
    // the call that makes it current (past the last result, they are this
    // call's).
    IPGOResultSet* GetLaterResult(int in_executionNumber, std::vector<std::string>& out_notices);
    // Posts server notices to the turn holder's listener (the connection's
    // while nobody holds the turn).
    void PostNotices(const std::vector<std::string>& in_notices);
    // Where server notices go now: the turn holder's listener, else the
    // connection's.
    Support::IWarningListener* HolderListener();
    // The next block of in_block rows of the execution number's declared
    // cursor: from the rows a rollback read ahead for it (see
    // EndApplicationTransaction), else in_fetch sent (FetchFromCursor).
    // 24000 "PGOCursorLostInRollback" when a rollback dropped the cursor
    // before its rows could be read, "PGOCursorClosedByCommit" when a
    // commit failed and closed it. Past the rows read ahead, the failure of
    // the cursor's query that ended them.
    IPGOResultSet* FetchCursorBlock(const std::string& in_fetch, uint32_t in_block,
                                    int in_executionNumber);
    // Sends the fetch of the execution number's declared cursor and returns
    // its block, never null. A failure is raised with the error its result
    // carried, taken while the number held the turn, once the results are
    // drained: the failure may give the turn back, and the session's own
    // error is then another statement's.
    IPGOResultSet* FetchFromCursor(const std::string& in_fetch, int in_executionNumber);
    void AddNextResultRowCount(IPGOResultSet* io_target, int in_executionNumber);
    // Single-row mode: true with the next row's result in io_row; false after
    // the last row (io_row null) or when no result is left (io_row kept).
    bool MoveToNextRow(pg_result*& io_row, int in_executionNumber);
    // 1 when the server closed the statement, else 0.
    int ClosePreparedStatement(const std::string& in_statementName, int in_executionNumber);
    void SetDeclareFetch(bool in_declareFetch, int in_executionNumber);
    void SetCursorName(const std::string& in_cursorName, int in_executionNumber);

    // Raises "PGOExecuteError" for an error result, after draining the
    // holder's results and giving its turn back (kept while the holder's own
    // transaction is open: see BeginOwnTransaction).
    void CheckForErrorResult();
    // Drains the wire results, those of batches sent behind included, when
    // in_executionNumber holds the turn or nobody does.
    void DiscardPendingResults(int in_executionNumber);
    // A session command beside the statements (a setting); a
    // thread that does not hold the turn waits for it, so a command never
    // drains another execution's results. The holder's current result and
    // later results stay its own to read. With out_firstValue, the command's
    // first value (the first column of its first row; empty when it has
    // none) is written there.
    void ExecuteTransaction(const std::string& in_sql, std::string* out_firstValue = nullptr);
    // As ExecuteTransaction, for a session setting the application asks for
    // (the access mode). Never inside a declared cursor's own block, which a
    // refusal would abort with the cursor's rows: that block is committed
    // first, the cursor held over it (the row "session setting sent"
    // below). A refusal inside the application's block aborts it on the
    // server; out_aborted then says so, taken in the command's own turn,
    // before the failure is raised.
    void ExecuteSetting(const std::string& in_sql, bool& out_aborted);

    // The session's transaction. One value, changed under the turn (by its
    // holder, or by a transaction command that took or acts for it), one
    // rule per event; n is the execution number whose declared cursor the
    // transaction serves, "app" the application:
    //
    //  event                  NONE             DUE              APPLICATION      CURSOR(n)         FAILED
    //  application begin      nothing sent:    -                -                adopted: the      of n: adopted,
    //   (autocommit off,      DUE                                                block is the      FAILED of app
    //   before a statement)                                                      application's:
    //                                                                            APPLICATION
    //  application's command  -                "BEGIN;" sent    -                -                 -
    //   sent (TakeDueBegin;                    on its own
    //   not a statement the                    first:
    //   server refuses in a                    APPLICATION
    //   block, nor a text
    //   of comments alone)
    //  application commit     - (nothing is    nothing sent:    COMMIT/ROLLBACK  - (its own is     of app: sent,
    //   or rollback           open: success)   NONE             sent: NONE;      not the app's)    NONE; of n: -
    //                                                           before ROLLBACK
    //                                                           the holder's
    //                                                           declared cursor
    //                                                           is read to its
    //                                                           end and closed
    //  cursor of n declared   "begin;" with    declared after   declared in it   (n holds the      refused by the
    //   (autocommit on)       it: CURSOR(n)    "BEGIN;"                          turn)             server
    //  cursor of n closed     close            close            close            close;commit:     of n: rollback,
    //                                                                            NONE              NONE
    //  n gives its turn back  -                -                -                commit: NONE      of n: rollback,
    //   (its cursor unclosed)                                                                      NONE
    //  autocommit switched    -                - (the commit above ends it)      -                 -
    //   on
    //  autocommit switched    -                -                - (the ODBC side  commit sent (the  -
    //   off                                                     adopts it: its    cursor is held
    //                                                           SQLEndTran ends   over it): NONE
    //                                                           it)
    //  session setting sent   sent             sent (no begin)  sent in it; a    commit sent (the  sent; refused
    //   (the access mode)                                       refusal aborts   cursor is held    (25P02), told
    //                                                           it: FAILED,      over it): NONE,   with the
    //                                                           told with the    then sent         refusal
    //                                                           refusal
    //  catalog query sent     nothing in       nothing in       runs in it, its  (n holds the      as a command
    //                         front: NONE      front: DUE       portal closed    turn)
    //                                                           before the Sync
    //  streaming rows closed  autocommit on:   as in            rest read and    rest read and     cancel sent
    //   early (rows unread)   cancel sent (no  APPLICATION      dropped (a       dropped           (nothing left
    //                         block to abort);                  cancel would                       to keep)
    //                         off: as in                        abort the block,
    //                         APPLICATION                       and take back
    //                                                           the query's
    //                                                           writes and
    //                                                           locks); a
    //                                                           failure meanwhile
    //                                                           is the close's
    //                                                           warning: FAILED
    //  a command answered, by the status of its ReadyForQuery:
    //   idle                  -                autocommit on:   autocommit off:  NONE              of app: as
    //                                          NONE             DUE (the text                      APPLICATION;
    //                                                           ended it); on:                     of n: NONE
    //                                                           NONE
    //   in transaction        APPLICATION      APPLICATION      -                -                 back to
    //                         (the text began  (the text began                                     APPLICATION or
    //                         one)             one)                                                CURSOR(n)
    //   in failed transaction FAILED of app    FAILED of app    FAILED of app    FAILED of n       -
    //  session lost           NONE             NONE             NONE             NONE              NONE
    //
    // DUE is the application's transaction before its first command: calls
    // answered without one, SQLPrepare (a server-side prepare needs no
    // block), SQLMoreResults, a catalog query and the end of a text that
    // ended the last transaction leave the session idle. A catalog query
    // outside a block holds no snapshot once its rows are read.
    // A block the application's text began with autocommit on is the
    // application's transaction when autocommit goes off: its next
    // SQLEndTran ends it (psqlODBC commits it at the switch instead).
    //
    // While the transaction is n's (CURSOR or FAILED of n) the turn stays
    // with n, also when one of its commands fails: another statement would
    // otherwise run inside it, be refused in the aborted transaction
    // (25P02), or be rolled back with it. The application's SQLEndTran thus
    // ends the application's transaction, whoever began it, and answers
    // SQL_SUCCESS when the session had none to end.
    // A ROLLBACK sent for the holder of a declared cursor (its own
    // transaction is never the application's, so only beside APPLICATION
    // or FAILED of app) first reads the cursor's rest in its blocks and
    // closes it: the cursor keeps its rows (SQL_CB_PRESERVE). When the
    // cursor's query fails in the rest, the blocks before the failing one
    // are kept (the server sends a fetch's rows once it has them all) and
    // the failure comes after them, as without the end. In FAILED the read
    // is refused: the rest is lost, and the cursor's next block answers
    // 24000 "PGOCursorLostInRollback". A commit keeps the cursor on the
    // server, which runs it to its end then: a commit that fails (its
    // error, or 25S03) has closed the cursor, whose next block answers
    // 24000 "PGOCursorClosedByCommit".
    enum class TransactionState { NONE, DUE, APPLICATION, CURSOR, FAILED };
    TransactionState GetTransactionState() const { return m_transaction; }
    // What the server has open and whose it is, by the state above after
    // the session's last command: nothing (NONE; DUE, a transaction only
    // due), the application's (APPLICATION, FAILED of app) or a declared
    // cursor's own (CURSOR, FAILED of n). The one answer of every call that
    // asks (SQLEndTran, SQLDisconnect, the isolation level, the autocommit
    // switch); any thread reads it without the turn, a copy published with
    // each change.
    enum class OpenTransaction { NOTHING, APPLICATION, CURSOR };
    OpenTransaction GetOpenTransaction() const { return m_openTransaction.load(std::memory_order_acquire); }
    // Whether a streaming result closed early reads its rows to the end
    // rather than cancel them: a cancel inside a healthy transaction block
    // aborts the block (the row "streaming rows closed early" above). With
    // autocommit off the statement runs in the application's block also
    // while the state still reads NONE. Asked by the turn's holder only, as
    // every reader of the state.
    bool KeepsTransactionOnClose() const
    {
        return m_transaction == TransactionState::APPLICATION || m_transaction == TransactionState::CURSOR ||
               m_transaction == TransactionState::DUE ||
               (m_transaction == TransactionState::NONE && !m_autocommit.load(std::memory_order_acquire));
    }
    // The rows the execution number's running command still streams are
    // dropped as they arrive, so that a drain reads them without a result
    // per row; nothing unless the number holds the turn. The drain that
    // follows is the early close's: a failure it meets (the server's
    // statement_timeout, the query timeout, a cancel) aborted the
    // transaction with the query, and is posted to the holder's listener as
    // the close's warning with the server's text; one that ended the
    // session fails the close instead (ThrowIfLostSince).
    void DropStreamingRows(int in_executionNumber);
    // The application's close of in_executionNumber's results begins and
    // ends (the executor's Reset, while the number holds the turn). Between
    // the two, SQLCancel from another thread (CancelEarlyClose) ends the
    // drain of the rows DropStreamingRows lets stream: the request goes
    // from SQLCancel's thread while the drain reads them, else from the
    // close's own once it begins to; a close that reads no streaming rows
    // (a declared cursor's, or one with autocommit on that cancels the query
    // itself) sends nothing for it. Either thread marks the cancel before
    // its request can reach the server (the execution lock orders the two).
    void BeginEarlyClose(int in_executionNumber);
    void EndEarlyClose(int in_executionNumber);
    // From SQLCancel's thread, while the number's close runs; 1 when a
    // request was delivered.
    int CancelEarlyClose(int in_executionNumber);
    // The application's autocommit setting, as the connection attribute
    // changes it. Switched off, a declared cursor's own block is committed
    // (the row "autocommit switched off" above): nobody would end it.
    void SetAutocommit(bool in_on)
    {
        if (!m_autocommit.exchange(in_on, std::memory_order_acq_rel) || in_on ||
            GetOpenTransaction() != OpenTransaction::CURSOR)
            return;
        RunTransactionCommand(TransactionEvent::CURSOR_BLOCK_COMMIT, "COMMIT;", nullptr);
    }
    // The application's transaction begins (autocommit off, before a
    // statement): the event of the table above; its next command sends the
    // begin.
    void BeginApplicationTransaction();
    // SQLEndTran, or autocommit switched on: ends the application's
    // transaction when the session has one; on a lost session with
    // autocommit on, nothing when it has none. 25S03
    // "PGOTransactionRolledBack" when the server answers the commit with a
    // rollback. A rollback drops the declared cursors of the transaction,
    // and the driver manager keeps every cursor open over it
    // (SQL_CB_PRESERVE, the only answer true also for a cursor another
    // thread opens right after the end): a rollback for the holder of a
    // declared cursor first reads the cursor's rest ahead, kept compactly,
    // and closes it; the holder's later blocks come from those rows
    // (FetchCursorBlock). A commit keeps the cursor on the server (WITH
    // HOLD) and reads nothing ahead.
    void EndApplicationTransaction(bool in_commit);
    // Whether the holder's execution has nothing more to come from the
    // server, found without waiting: a result that has already arrived is
    // read ahead and kept. With in_endOfRows (single-row mode, after a row)
    // the rows' closing result may still be left; it is dropped. With
    // in_dropRows as well (the row limit reached) the rows still to come
    // before that closing result are dropped as they arrive; the socket is
    // then read once at most, so a long stream is never drained here.
    bool IsExecutionComplete(int in_executionNumber, bool in_endOfRows, bool in_dropRows = false);
    // Hands the current result, which must be in_result, over to the caller
    // (who frees it); none is current afterwards. False (nothing changes)
    // unless the number holds the turn and in_result is current.
    bool TakeOverResult(int in_executionNumber, pg_result* in_result);
    // The cursor of the execution number closes: runs in_first (a command
    // text ending in ";", whose failure is dropped) and, when the
    // transaction is the cursor's own, commits it, or rolls it back when a
    // failed command aborted it. 25S03 "PGOTransactionRolledBack" when the
    // server answers the commit with a rollback.
    void EndOwnTransaction(int in_executionNumber, const std::string& in_first = std::string());
    // The execution number declares its cursor: true when the session has
    // no transaction, which the number then opens for the cursor (CURSOR),
    // its declaration to be sent behind a "begin;"; false inside one. The
    // failure's caller ends the cursor's transaction (EndOwnTransaction) and
    // then gives the turn back.
    bool BeginOwnTransaction(int in_executionNumber);
    // Sends a cancel request (1 when delivered, else "PGOCancelError"). The
    // current result stays with the thread that reads it. The server cancels
    // whatever the session runs when the request arrives: statements call
    // CancelOwnCommand.
    int Cancel();
    // Cancels the execution number's command: sends the request only while
    // in_executionNumber holds the turn and its command has not ended on the
    // wire (0 then, nothing sent). Once the execution's results are drained
    // and the turn has gone on, a request would cancel whatever the
    // connection runs next, another statement's query. Safe from any thread:
    // the turn cannot change hands between the check and the request.
    // in_forCanceledCall: the request ends the statement's running call
    // (SQLCancel), whose failure is then HY008 (IsCanceledCall), not the
    // server's 57014.
    //
    // in_call: the state of the call SQLCancel ends (see WaitBound.h), which
    // it has already moved on: a request goes where a command of the call
    // was on the wire (CANCEL_SENT), or where the call reads on the rows of
    // one an earlier call of the number sent (a streaming cursor's fetch);
    // a call canceled before its own command (CANCEL_ASKED) never sends it
    // (BeginCommand).
    int CancelOwnCommand(int in_executionNumber, bool in_forCanceledCall = false,
                         const Support::WaitBound* in_call = nullptr);
    // The holder's next command goes out for in_call's call: HY008 instead,
    // with the turn given back as after a failure, when SQLCancel ended that
    // call first. From the call's own thread, right before the send; the
    // state's one compare-and-set decides between the two, so a cancel that
    // comes later finds the command on the wire and sends its request.
    void BeginCommand(int in_executionNumber, Support::WaitBound& io_call)
    {
        Support::StepUtilities::SendStepMessage("command_send");
        // Counted before a cancel can find it on the wire.
        m_commandCount.store(m_commandCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        m_commandBegun = true;
        if (!io_call.BeginCommand())
            EndCanceledCall(in_executionNumber, &io_call);
        // Read by a later call's cancel only (a streaming cursor's fetch).
        m_sendingCommand.store(in_executionNumber, std::memory_order_relaxed);
    }
    // The error is the server's cancel (57014) of a command of the number's
    // turn for which CancelOwnCommand sent a request to end the call; false
    // for a cancel the driver did not ask for (another session's, a
    // statement_timeout).
    bool IsCanceledCall(const PGOError& in_error, int in_executionNumber) const;
    // What an execution number's statement asks of the session while it
    // holds the turn: where server notices go (null: the connection's
    // listener) and its query timeout in seconds (0: none). A result not
    // there within the timeout is cancelled on the server and raises HYT00
    // "PGOQueryTimeout"; a server that ignores the cancel loses the session.
    // in_nullExtends: the statement's text may give NULL in a column of a
    // NOT NULL table column (an outer join, grouping sets).
    void SetExecutionContext(int in_executionNumber, Support::IWarningListener* in_listener,
                             uint32_t in_queryTimeout, bool in_nullExtends = false);
    // The above and SetParamTypes under one lock.
    void SetExecutionContext(int in_executionNumber, Support::IWarningListener* in_listener,
                             uint32_t in_queryTimeout, bool in_nullExtends,
                             const std::vector<Oid>& in_described, const std::vector<uint32_t>& in_oids,
                             const std::vector<uint16_t>& in_indices);
    bool MayNullExtend(int in_executionNumber);
    void ClearExecutionContext(int in_executionNumber);
    // Reads what the server sent while nobody holds the turn; false when the
    // read fails or leaves the connection bad. A held turn is not disturbed
    // (true).
    bool ReadIfIdle();
    // How many server notices the session has received: a parameter set
    // during whose execution it changed succeeded with information.
    uint64_t GetNoticeCount() const { return m_noticeCount.load(std::memory_order_acquire); }

    // Keeps a piece of data-at-execution input of the execution number's
    // parameter set (1-based, as the parameter-set walk counts) under the
    // source's parameter number until that set is converted: character,
    // binary and BIT pieces are appended, other values replace their text.
    // "PGOUnknownType" for an unsupported SQL type.
    // Keyed by execution and set as well as by number: statements of one
    // connection push their values on their own threads at once, and every
    // set of a parameter array has its own value for a parameter, so a key
    // of the number alone would hand one's pieces to another. ODBC sends a
    // value of the other types in one piece (more is HY019): appended, a
    // second piece would join two values into one text.
    void SetPushParamData(uint32_t in_paramSet, DSI::IParameterSource* in_source,
                          int in_executionNumber);
    // The parameter set whose pushed pieces the next conversion of sources
    // reads (the batch sends read each set's own).
    void SetPushedParamSet(uint32_t in_paramSet) { m_pushedParamSet = in_paramSet; }
    // Forgets the pushed pieces of the execution number's sets.
    void ClearPushedParamData(int in_executionNumber);

    // Parameter values as text, binary values as bytes. The slots from
    // in_firstSlot on receive the sources' texts and value pointers (null for
    // NULL), lengths and formats; a failure leaves the slots converted so
    // far. With in_borrow a value may point into its source instead of a
    // copy: the caller sends before the sources change. Forgets the pushed
    // pieces of the set it read. A character value with a NUL inside its
    // length raises 22021 "PGONulInCharacterParameter".
    void ConvertParamSourcesToPostgreSQLParams(const ParameterSources& in_sources,
                                               uint16_t in_firstSlot,
                                               const std::vector<Oid>& in_slotTypes,
                                               const std::vector<Oid>& in_procedureTypes,
                                               std::vector<std::string>& io_texts,
                                               std::vector<const char*>& io_values,
                                               bool in_borrow = false);
    // The types a statement is prepared with for the sources: bytea (17) for
    // binary values sent as bytes, 0 (the server infers) for the others and
    // for NULLs, bound or put at execution.
    std::vector<Oid> PreparedParamTypes(const ParameterSources& in_sources);
    // Gives each slot of io_types that is 0 (untyped) its entry of in_types.
    static void FillUntypedSlots(const std::vector<Oid>& in_types, std::vector<Oid>& io_types);
    // The procedure's declared types of the execution number's parameters:
    // OIDs at the given indices, in order. Kept with the number's execution
    // context, like the described types: the sends of the number read them
    // while it holds the turn, so another statement's prepare or call never
    // changes the types this one sends with.
    void SetParamTypeVector(int in_executionNumber, const std::vector<uint32_t>& in_oids,
                            const std::vector<uint16_t>& in_indices);
    std::vector<Oid> GetProcedureParamTypes(int in_executionNumber);
    // The server's description of the execution number's prepared statement:
    // the OIDs of its parameters (empty: not described).
    void SetDescribedParamTypes(int in_executionNumber, const std::vector<Oid>& in_types);
    // Both of the above under one lock.
    void SetParamTypes(int in_executionNumber, const std::vector<Oid>& in_described,
                       const std::vector<uint32_t>& in_oids, const std::vector<uint16_t>& in_indices);
    // Registers and describes a prepared statement's parameters: from the
    // description, or with directions, from the OIDs and directions at the
    // indices. A parameter of an OID the driver does not know (an enum, a
    // domain) is described as character data. Reads only its arguments, so it
    // needs no turn.
    void PopulateParameters(DSI::IParameterManager* in_manager, IPGOResultSet* in_description,
                            const std::vector<DSI::DSIParameterType>& in_directions,
                            const std::vector<uint32_t>& in_oids,
                            const std::vector<uint16_t>& in_indices);
    // Writes the sources' values into the text as literals (declare/fetch),
    // after in_prefix (put before the text).
    void ReplaceBindParameter(std::string& io_sql, const ParameterSources& in_sources,
                              const std::string& in_prefix = std::string());

    // Column metadata of the tables a statement reads (for results whose
    // row description names no tables).

    // True when every OID of the set has cached columns (an empty set is).
    bool HasAllColumnMetadataCached(const std::set<uint32_t>& in_tableOids) const;
    // The catalog query for the tables; the NULL string for an empty set.
    static Support::talvik_wstring CreateColumnMetadataQuery(const std::set<uint32_t>& in_tableOids,
                                                             bool in_identityColumns = false);
    // Runs the catalog query and records each column's schema, table and
    // column names, nullability and auto-unique flag in the map, at its
    // column number; false (nothing added) when the query fails.
    bool PopulateColumnMetadataMap(const std::set<uint32_t>& in_tableOids,
                                   ColumnMetadataMap& io_map);
    void SetColumnMetadataMap(const ColumnMetadataMap& in_map);
    // Copies the cached table name and nullability of the column (1-based)
    // into io_metadata; unknown tables and columns leave it unchanged.
    void UpdateColumnMetadata(uint32_t in_tableOid, int in_column,
                              DSI::DSIColumnMetadata& io_metadata) const;
    // For a server that does not describe column origins. Caches the
    // columns of the tables not cached yet, and reads again those cached
    // with columns (a table the catalog does not know is cached without
    // columns, and not asked for again), when the session is free for a
    // query: nobody holds the turn, or in_executionNumber does and its
    // results are all read. False when the session was not free or the
    // lookup failed: nothing is known yet.
    bool LookUpColumnOrigins(const std::set<uint32_t>& in_tableOids, int in_executionNumber);
    // Copies the cached schema, table and column names, nullability and
    // auto-unique flag of the column (1-based) into io_metadata. False when
    // the table is not cached, or is cached with columns but fewer than the
    // column's number (added since); true for a cached table otherwise, also
    // when the column is unknown there (io_metadata unchanged).
    bool FillColumnOrigin(uint32_t in_tableOid, int in_column,
                          DSI::DSIColumnMetadata& io_metadata) const;
    // Empties the cache of column origins: after the session altered a
    // table, what was read of it may no longer hold.
    void ForgetColumnOrigins();
    // Prepares and describes the statement and caches its tables' columns,
    // or, when they are all cached, keeps the prepared statement for the next
    // Prepare. Takes the turn and leaves it taken.
    void BuildColumnMetadataMap(const std::string& in_sql, const std::string& in_statementName,
                                int in_executionNumber);

    // The typed result columns kept for the session's later results, shared
    // with the results that hold columns taken from it.
    const std::shared_ptr<PGOColumnCache>& GetColumnCache() const { return m_columnCache; }
    // Changes whenever the cached catalog facts of table columns change.
    uint64_t GetColumnMetadataGeneration() const { return m_columnMetadataGeneration.load(); }

    bool IsODBC3() const;
    // The connection's settings record (borrowed).
    const PGOSettings& GetSettings() const { return m_pgoSettings; }
    Support::talvik_wstring GetApplicationName() const;
    const std::string& GetCacheSize() const { return m_declareFetchCount; }
    void SetCacheSize(const std::string& in_count) { m_declareFetchCount = in_count; }
    const std::string& GetCursorName() const { return m_declareFetchCursor; }
    bool GetDeclareFetch() const { return m_declareFetch; }
    // The rows of a cursor come from the server as they are fetched, and its
    // execution has no later result (declare/fetch).
    bool StreamsCursorRows() const { return m_declareFetch; }
    // The row limit of the holder's results: set by the holder only.
    uint32_t GetMaxRows() const { return m_maxRows.load(std::memory_order_relaxed); }
    void SetMaxRows(uint32_t in_maxRows) { m_maxRows.store(in_maxRows, std::memory_order_relaxed); }
    void SetReusePreparedResults(bool in_reuse) { m_reusePreparedResults = in_reuse; }
    // Whether the session reads backslashes in plain strings as escapes
    // (standard_conforming_strings reported off).
    bool BackslashQuotes() const;

    // Several parameter sets run one after another: every set's rows are
    // copied whole as they arrive (no single-row streaming), so that the next
    // set can be sent before the application reads them.
    bool GetCopyResults() const { return m_copyResults.load(std::memory_order_relaxed); }
    void SetCopyResults(bool in_copy) { m_copyResults.store(in_copy, std::memory_order_relaxed); }
    // The names of the statements prepared on the server for the session's
    // own use (catalog queries); statements of several threads ask at once.
    void AddPreparedStatement(const std::string& in_name)
    {
        std::lock_guard<std::mutex> lock(m_preparedStatementsLock);
        m_preparedStatements.insert(in_name);
    }
    std::set<std::string> GetPreparedStatements() const
    {
        std::lock_guard<std::mutex> lock(m_preparedStatementsLock);
        return m_preparedStatements;
    }
    // The maker of result sets (borrowed); without one a result set request
    // raises "PGONotAvailable".
    void SetResultSetFactory(IPGOResultSetFactory* in_factory) { m_resultSetFactory = in_factory; }

    PGOConnection* GetParentConnection() const { return m_parentConnection; }
    // For callers that read results or server parameters directly.
    pg_conn* GetPGConn() const { return m_pgConn; }

private:
    // Takes the turn, checks the connection and forgets the current result.
    void StartSend(int in_executionNumber);
    void ReplaceResult(pg_result* in_result);
    // The next result into m_result: one read ahead for the holder first,
    // else the next wire result; the first result of a parameter array marks
    // its sets.
    void TakeNextResult();
    // The next wire result into m_result, within the holder's query timeout.
    void TakeWireResult();
    // Frees the results read ahead; the notices held with them are posted.
    void ClearKeptResults();
    void DropKeptResults();
    // Posts the notices held with the results taken (in_all: every one).
    void PostHeldNotices(bool in_all);
    // A result taken off the wire while notices are held.
    void CountWireResult();
    // After results read off the wire and dropped.
    void PostDroppedNotices();
    void PostNoticeNow(const char* in_message);
    // While one lives, the notices that arrive are held with the results
    // kept (read ahead of the holder, or for a later result of its batch).
    class NoticeHold {
    public:
        explicit NoticeHold(PGOClient& io_client) : m_client(&io_client) { ++m_client->m_noticeHolds; }
        ~NoticeHold() { Release(); }
        NoticeHold(const NoticeHold&) = delete;
        NoticeHold& operator=(const NoticeHold&) = delete;
        void Release()
        {
            if (m_client)
                --m_client->m_noticeHolds;
            m_client = nullptr;
        }

    private:
        PGOClient* m_client;
    };
    // Before a rollback for the holder, in_holder, of a declared cursor: its
    // rest read into m_cursorRest in the cursor's blocks, several fetches to
    // a round trip, up to its end (the cursor then closed) or the failure of
    // its query, kept behind the rows.
    void ReadCursorRest(int in_holder);
    // Ends the COPY whose result m_result holds and leaves an error result.
    void RefuseCopy();
    // Reads and drops the results of the batches sent behind, unmarked.
    void DrainBehind();
    // Waits up to the holder's query timeout for the next result; past it,
    // cancels, drains, gives the turn back and throws HYT00.
    void WaitWithinQueryTimeout();
    // The wire client's notice processor: posts to the turn holder's listener.
    static void PostNotice(void* in_client, const char* in_message);
    // The wire's tick while the holder waits for the server: a cancel request
    // for the holder's call still unanswered goes again, as the server drops
    // one that came before it began the command (a request can overtake the
    // command on its way, through a proxy or a busy server).
    static void OnWaitTick(void* in_client);
    IPGOResultSet* PrepareStatement(const std::string& in_sql, size_t in_paramCount,
                                    bool in_describe, const std::string& in_statementName,
                                    int in_executionNumber, const Oid* in_types = nullptr);
    void SetSingleRowModeIfAsked();
    IPGOResultSet* MakeResultSet(pg_result* in_result, bool in_describe, int in_executionNumber);
    [[noreturn]] void ThrowFromConnection(const char* in_messageKey) const;

    std::string m_declareFetchCursor;
    std::string m_declareFetchCount;
    const PGOSettings& m_pgoSettings;
    Support::ILogger* m_logger;
    PGOConnection* m_parentConnection;
    pg_conn* m_pgConn;
    pg_result* m_result;
    // The holder's later results, read off the wire ahead of it so that a
    // transaction command could go out while they were still arriving; they
    // are handed out before the wire's.
    PGOKeptResults m_keptResults;
    // NoticeHolds alive; only the thread on the wire changes it.
    int m_noticeHolds = 0;
    // The rows of m_cursorRestOf's declared cursor a rollback read ahead (its
    // server cursor is closed), with the failure of its query that ended
    // the read behind them; or, with m_cursorRestLost, the key of the 24000
    // answer for the rows a rollback could not read, or a failed commit
    // closed; -1: none. Changed by the holder or a call acting for it (the
    // holder's statement held still), cleared when the turn is given back.
    PGOKeptResults m_cursorRest;
    int m_cursorRestOf = -1;
    const char* m_cursorRestLost = nullptr;
    pg_result* m_describeResult;
    // Data at execution by execution number, parameter set and parameter
    // number.
    typedef std::tuple<int, uint32_t, uint32_t> PushedParamKey;
    struct PushedParamData {
        std::string m_bytes;
        std::string m_text;
        // 64 bits: pieces of 32-bit lengths put one after another may pass
        // 4 GiB, and a 32-bit count would wrap to a short, wrong length.
        uint64_t m_length = 0;
        // SQL_NULL_DATA was put: the value is NULL, not empty.
        bool m_isNull = false;
    };

    // Whether the source's value is NULL: bound so, or put so at execution.
    bool IsNullValue(DSI::IParameterSource* in_source);
    // Converts the sources into the slots and their OIDs from in_firstSlot.
    void ConvertSources(const ParameterSources& in_sources, uint16_t in_firstSlot,
                        bool in_withTypes, bool in_borrow);
    // The slots' lengths and formats sized to the values.
    void SizeSlotLists();
    bool StandardConformingStrings() const;

    // The parameter sets of the array sent last, until its result arrives or
    // the execution finishes.
    struct PendingBatch {
        DSI::IParameterSetStatusSet* m_statuses = nullptr;
        uint32_t m_first = 0;
        uint32_t m_count = 0;
        // The notice count when the batch became current.
        uint64_t m_notices = 0;
    };
    PendingBatch m_pendingBatch;
    // The batch sent behind the current one (SendBatchBehind).
    PendingBatch m_behindBatch;
    // Executions sent behind and not yet made current or drained.
    uint32_t m_sentBehind = 0;
    // The holder's send slots: written and read only by the turn's holder.
    std::vector<std::string> m_paramTexts;
    std::vector<const char*> m_paramValues;
    std::vector<Oid> m_paramTypes;
    // The holder's statement's types as ConvertSources read them last; their
    // room serves the next conversion.
    std::vector<Oid> m_holderDescribedTypes;
    std::vector<Oid> m_holderProcedureTypes;
    std::map<PushedParamKey, PushedParamData> m_pushedParamData;
    Support::CriticalSection m_pushedParamLock;
    // Whether m_pushedParamData may hold entries; changed under its lock.
    std::atomic<bool> m_hasPushedParams{false};
    uint32_t m_pushedParamSet = 0;
    // Per slot: the value's length in bytes and its format (1: binary).
    std::vector<int> m_paramLengths;
    std::vector<int> m_paramFormats;
    // Read also by catalog results made while another statement holds the
    // turn.
    std::atomic<uint32_t> m_maxRows;
    int m_dbmsFlavor;
    // GetExtendedProtocolVersion's last parse: (change count + 1) << 32 | level.
    std::atomic<uint64_t> m_protocolLevel{0};
    bool m_declareFetch;
    bool m_reusePreparedResults;
    // The holder's; atomic so that a reset seen from outside the turn can
    // tell it has nothing to do.
    std::atomic<bool> m_copyResults;
    // A COPY to or from the client was ended unserved; its statement fails
    // with HYC00 when its error result is checked.
    bool m_copyRefused;
    // Changed under the turn; read also by results that look their columns'
    // origins up after the turn went on, hence under its own lock.
    ColumnMetadataMap m_columnMetadataCache;
    mutable std::mutex m_columnMetadataLock;
    std::atomic<uint64_t> m_columnMetadataGeneration;
    std::shared_ptr<PGOColumnCache> m_columnCache;
    std::set<std::string> m_preparedStatements;
    mutable std::mutex m_preparedStatementsLock;
    IPGOResultSetFactory* m_resultSetFactory;
    // The turn's holder (-1: nobody). Changed only under m_executionLock; a
    // reader that only needs the current value loads it without the lock.
    // The holder's own thread (or its statement's next call) finds itself
    // there without a lock: nobody else gives its turn away.
    std::atomic<int> m_executionNumber;
    std::atomic<uint64_t> m_noticeCount{0};
    // Guards the turn: its holder, the semaphore below, the thread that took
    // it and the cancel requests under way. Never held while waiting for the
    // server nor while a cancel request is sent.
    std::mutex m_executionLock;
    // The turn itself, a semaphore of count 1 under m_executionLock, held
    // from CheckForValidExecutionNumber to FinishExecution. It goes to the
    // calls in the order they asked for it: a call that finds it taken, or
    // others waiting, draws a ticket and waits until its ticket is the first
    // and the turn is free; a call that gives the turn back and asks again at
    // once draws one behind the calls already waiting, so each wait is
    // bounded by the calls ahead of it.
    //
    //  event                    free, none waiting  free, tickets waiting   taken
    //  a call asks (TakeTurn)   taken at once       ticket drawn last       ticket drawn last
    //  the holder gives it      -                   -                       free: the first
    //   back (FinishExecution)                                              ticket's call takes it
    //  a waiter's wait ends     -                   its ticket goes: the    its ticket goes
    //   (HYT00, HY008)                              next first is woken
    //  a wait outside the       returns at once     as a call that asks; its first ticket, the
    //   connection lock                             turn free, is kept for its thread
    //  the kept thread asks     -                   taken with its ticket   -
    //  the kept place goes      -                   its ticket goes: the    -
    //                                               next first is woken
    //  a read while idle        taken for nobody    refused                 refused
    //   (TakeIdleTurn)
    struct ExecutionSemaphore {
        bool m_taken = false;
        std::condition_variable m_freed;
        // The order's own, beside the count: without it a waiter woken by
        // the turn's end finds it taken again by whoever asks next.
        // The tickets of the calls waiting, in the order they asked.
        std::deque<uint64_t> m_waiting;
        uint64_t m_nextTicket = 1;
        // The first ticket, kept for the thread that waited for the turn
        // outside the connection lock (WaitWhileTurnHeldElsewhere) until it
        // takes the turn or lets its place go (ReleaseKeptPlace); 0: none.
        uint64_t m_keptThread = 0;
        uint64_t m_keptTicket = 0;
        // Free for the ticket's call (0: a call that holds none, which may
        // take it only while nobody waits).
        bool IsFreeFor(uint64_t in_ticket) const
        {
            return !m_taken && (m_waiting.empty() ? in_ticket == 0 : m_waiting.front() == in_ticket);
        }
    };
    ExecutionSemaphore m_executionSemaphore;
    // Written under m_executionLock by the thread that takes the turn.
    std::atomic<uint64_t> m_executionThread;
    // The thread that acts for the holder (ActForHolder), or 0, and the
    // holder's number then, which only that thread reads.
    std::atomic<uint64_t> m_actingThread{0};
    int m_actingFor = -1;
    // The number that held the turn last: the session's fetch-mode choice is
    // the holder's own and starts off for a new one.
    int m_lastHolder = -1;
    // Nothing of the last turn is left on the wire: its last command was
    // answered in full, nothing sent behind it, or its results were drained,
    // so a drain by nobody's turn has nothing to do. Cleared whenever a
    // number takes or uses the turn and before a transaction command goes out.
    std::atomic<bool> m_wireIdle{true};
    // The session's transaction and the number whose cursor it serves (see
    // the table at TransactionState): read and written only under the turn,
    // by its holder or a thread that took it or acts for it (the rule beside
    // the lock order in the ODBC connection).
    TransactionState m_transaction = TransactionState::NONE;
    int m_transactionCursor = -1;
    std::atomic<OpenTransaction> m_openTransaction{OpenTransaction::NOTHING};
    std::atomic<bool> m_autocommit{true};
    // Off while a transaction command sets the state itself.
    bool m_followStatus = true;
    // The holder's streaming rows closed early are being drained
    // (DropStreamingRows): the drain reports what failed meanwhile
    // (ReportCloseFailure).
    bool m_closingEarly = false;
    // The error text a drain read from a session it left lost (empty:
    // none), and the loss a close met, taken with the turn (number -1:
    // none), which ThrowIfLostSince raises also after the turn went on:
    // under m_lossLock (a leaf lock).
    struct LossNote {
        int m_number = -1;
        Support::talvik_wstring m_message;
        std::string m_state;
        ConnStatusType m_status = CONN_BAD;
    };
    std::mutex m_lossLock;
    std::string m_lossText;
    LossNote m_loss;
    // m_loss's number, stored under m_lossLock and read without it: every
    // close looks whether a loss is noted for its number, and one that finds
    // none (the close of nearly every statement) takes no lock.
    std::atomic<int> m_lossNumber{-1};
    // The close between BeginEarlyClose and EndEarlyClose (-1: none),
    // whether SQLCancel asked to end it, and whether its drain reads the
    // streaming rows now; under m_executionLock.
    int m_earlyClose = -1;
    bool m_earlyCloseCanceled = false;
    bool m_earlyCloseReading = false;
    // The request that ends the early close's drain: marked as SQLCancel's
    // (the call's mark and the unanswered request OnWaitTick sends again)
    // under m_executionLock, with m_cancelsSending counted, before it goes
    // (SendEarlyCloseCancel).
    void MarkEarlyCloseCancel(int in_executionNumber);
    int SendEarlyCloseCancel();
    // A cancel request counted in m_cancelsSending has gone (or failed): the
    // count ends under m_executionLock and the turn goes on at none left.
    void EndCancelSending();
    struct CancelSent;
    // The early close's drain met a failure: the holder's listener is told,
    // with the server's text (in_serverText), whether the transaction is
    // aborted; a query timeout (in_timeoutSeconds, 0: none) is told first.
    void ReportCloseFailure(const std::string& in_serverText, uint32_t in_timeoutSeconds);
    // The frame of an extended-protocol send inside the application's block
    // (null: none). There the unnamed portal, and a query's snapshot with
    // it, would outlive its rows until the next Bind or the block's end: it
    // is closed in the same flight. Null outside a block, and for a COPY,
    // whose copy-in mode takes the Close for a fault (in_sql: the text, null
    // for a query known to be no COPY).
    const PQexecutionFrame* FrameExtendedSend(const std::string* in_sql) const;
    // The holder's command for the application goes out: a due begin
    // (DUE) is taken, "BEGIN;" sent and answered first, and the state becomes
    // APPLICATION, unless in_sql is a statement the server refuses inside a
    // block or a text of comments alone.
    void TakeDueBegin(const std::string* in_sql)
    {
        if (m_transaction == TransactionState::DUE)
            BeginDueTransaction(in_sql);
    }
    void BeginDueTransaction(const std::string* in_sql);
    // The transaction is in_executionNumber's own (CURSOR or FAILED of it).
    // Asked by the turn's holder (or a thread acting for it) only.
    bool IsCursorTransaction(int in_executionNumber) const
    {
        return in_executionNumber != -1 && m_transactionCursor == in_executionNumber &&
               (m_transaction == TransactionState::CURSOR || m_transaction == TransactionState::FAILED);
    }
    void SetTransaction(TransactionState in_state, int in_cursor = -1)
    {
        m_transaction = in_state;
        m_transactionCursor = in_cursor;
        m_openTransaction.store(in_state == TransactionState::NONE || in_state == TransactionState::DUE
                                    ? OpenTransaction::NOTHING
                                    : in_cursor == -1 ? OpenTransaction::APPLICATION : OpenTransaction::CURSOR,
                                std::memory_order_release);
    }
    // After a command is answered in full: the state follows the status the
    // server's ReadyForQuery gave, by the table at TransactionState.
    void FollowServerStatus();
    // The cursor of in_executionNumber is gone or its turn ends while its
    // transaction is still open: it is committed (rolled back when failed).
    void EndCursorTransaction(int in_executionNumber);
    // Sends a command of the session's own, after dropping what the wire
    // still holds, and reads its results; false when it failed (the failure
    // is logged).
    bool RunSessionCommand(const char* in_sql);
    // ExecuteTransaction's work for the events of the table. Whether it was
    // sent. CURSOR_BLOCK_COMMIT: the commit of a declared cursor's own block
    // (at the autocommit switch off, before a session setting), sent only
    // while the block is the cursor's and healthy. With out_aborted, a
    // failure leaves there whether the server has the block aborted.
    enum class TransactionEvent { OTHER, BEGIN, COMMIT, ROLLBACK, CURSOR_BLOCK_COMMIT };
    bool RunTransactionCommand(TransactionEvent in_event, const std::string& in_sql,
                               std::string* out_firstValue, bool* out_aborted = nullptr);
    // Gives the turn back after a failure, unless the holder's own
    // transaction is still to be ended.
    void FinishFailedExecution(int in_executionNumber);
    // Cancel requests of the holder being sent; under m_executionLock. The turn
    // does not go on while one is on its way, so a cancel never reaches the
    // next holder's command.
    uint32_t m_cancelsSending = 0;
    std::condition_variable m_cancelsSent;
    // The holder whose call SQLCancel ended with a request to the server
    // (-1: none): the one fact by which the call's failure is HY008. Set
    // before any request for the call can go out, from either thread that
    // sends one (CancelOwnCommand, OnWaitTick's resend), and kept while one
    // may still be answered; cleared when a number takes the turn anew. It
    // outlives the turn's end, which a failure reaches before some callers
    // raise it.
    std::atomic<int> m_canceledCall{-1};
    // A leaf lock (taken under m_executionLock) over the unanswered call below.
    std::mutex m_callCancelLock;
    // The holder whose call a cancel request was sent for and whose
    // command has not answered with the server's cancel yet (-1: none), and
    // the call's state (under m_callCancelLock): OnWaitTick sends the request
    // again until the answer comes or a later command of the turn begins.
    std::atomic<int> m_unansweredCancel{-1};
    const Support::WaitBound* m_unansweredCall = nullptr;
    // The number whose command last went out on the wire through
    // BeginCommand (-1: none yet). It is not cleared: a request sent on a
    // number whose command has ended finds the session idle, which ignores
    // it, or still sending that number's rows, which the canceled call ends.
    std::atomic<int> m_sendingCommand{-1};
    // The commands sent (BeginCommand, else StartSend), and the count when
    // the unanswered request went: it goes again only while that command is
    // waited for. m_commandBegun: the holder's, BeginCommand counted the
    // next StartSend's command.
    std::atomic<uint32_t> m_commandCount{0};
    bool m_commandBegun = false;
    std::atomic<uint32_t> m_unansweredCommand{0};
    // Under m_callCancelLock.
    void ClearUnansweredCancel();
    // How often an unanswered cancel request goes again.
    static constexpr int CANCEL_RESEND_MS = 250;
    // BeginCommand for a call canceled before its command went out.
    [[noreturn]] void EndCanceledCall(int in_executionNumber, const Support::WaitBound* in_call);
    // CheckForValidExecutionNumber for a number that does not hold the turn.
    void TakeTurn(int in_executionNumber);
    // TakeTurn once the turn is seen taken or asked for: takes it with the
    // thread's kept place, or waits behind the calls that asked first, then
    // holds it.
    __attribute__((noinline)) void TakeTurnAfterWait(int in_executionNumber, int in_current,
                                                     uint64_t in_self, std::unique_lock<std::mutex>& io_turn);
    // The turn goes to the number (its lock held, and let go here).
    void HoldTurn(int in_executionNumber, std::unique_lock<std::mutex>& io_turn);
    // FinishExecution for the holder.
    void GiveTurnBack(int in_executionNumber);
    // Waits, with m_executionLock released, until the turn is free for the
    // ticket (in_turn then holds the mutex again), the wait's bound or the
    // number's query timeout passes (HYT00), or its call is cancelled
    // (HY008).
    void WaitForTurn(int in_executionNumber, int in_current, uint64_t in_ticket,
                     std::unique_lock<std::mutex>& io_turn);
    class TurnTicket;
    // Takes the free turn for nobody's number (reads outside any
    // execution): false, nothing taken, when it is not free or a call waits
    // for it.
    bool TakeIdleTurn();
    void GiveIdleTurn();
    // Reads and drops the results the wire still has, those of batches sent
    // behind included; the caller holds the turn.
    void DrainResults();
    struct ExecutionContext {
        Support::IWarningListener* m_listener = nullptr;
        uint32_t m_queryTimeout = 0;
        bool m_nullExtends = false;
        // The statement's described parameter types and its procedure's
        // declared types, by slot.
        std::vector<Oid> m_describedTypes;
        std::vector<Oid> m_procedureParamTypes;
    };
    // Sets a context's listener, timeout and null-extending flag, and the
    // counts above; under m_contextLock.
    void UpdateContext(ExecutionContext& io_context, Support::IWarningListener* in_listener,
                       uint32_t in_queryTimeout, bool in_nullExtends);
    // The contexts by execution number: a few at most, so a list whose room
    // stays between statements.
    std::vector<std::pair<int, ExecutionContext>> m_executionContexts;
    // How many of them have a query timeout: none spares the wait for a
    // result the lookup of the holder's context.
    std::atomic<uint32_t> m_timedContexts;
    // How many of them may null-extend: none spares a result's look-up.
    std::atomic<uint32_t> m_nullExtendingContexts;
    // Guards m_executionContexts; never held while waiting for the server.
    mutable Support::CriticalSection m_contextLock;
    // The holder's context, or null; under m_contextLock.
    ExecutionContext* FindContext(int in_executionNumber);
    // The number's context, made when it has none; under m_contextLock.
    ExecutionContext& ContextOf(int in_executionNumber);
    // Copies of the described and procedure types of the turn's holder.
    void HolderParamTypes(std::vector<Oid>& out_described, std::vector<Oid>& out_procedure);
};

namespace Impl {

// The keywords and values handed to the wire client, in order; throws
// "PGOEmptyKeyError" for a missing required setting.
std::vector<std::pair<std::string, std::string>> BuildConnectionParameters(
    const PGOSettings& in_settings);

// "<system> <release> <machine>" from uname, "Unknown" when it fails.
std::string OperatingSystemText();

}  // namespace Impl
}  // namespace PostgreSQLODBC
}  // namespace Talvik
