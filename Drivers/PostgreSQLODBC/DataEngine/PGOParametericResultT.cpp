// Fetch modes and cell retrieval of the result sets, and the choice of the
// instance for each server result.
#include "PGOParametericResultT.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>

#include "CustomDataTypes/PGOConverterUtilities.h"
#include "PGOByteaEscape.h"
#include "PGOCellTexts.h"
#include "DSCharBaseDataType.h"
#include "DSIException.h"
#include "DSITypeUtilities.h"
#include "ErrorException.h"
#include "ILogger.h"
#include "NumberConverter.h"
#include "PGOClient.h"
#include "PGOResults.h"
#include "PGOSettings.h"
#include "PGOUtils.h"
#include "StepUtilities.h"
#include "TypedDataWrapper/SqlData.h"
#include "TalvikThrow.h"

using Talvik::DriverSupport::DSCharBaseDataType;
using Talvik::Support::SqlData;
using Talvik::Support::talvik_wstring;

namespace Talvik {
namespace PostgreSQLODBC {

namespace {

// The per-cell steps are inlined where the compiler would call them.
#if defined(__GNUC__)
#define PGO_CELL_INLINE __attribute__((always_inline)) inline
#else
#define PGO_CELL_INLINE inline
#endif

const char* const FILE_NAME = "PGOParametericResultT.cpp";
const char* const NAMESPACE = "Talvik::PostgreSQLODBC";
const char* const CLASS_NAME = "PGOParametericResultT";

const Oid BOOL_OID = 16;
const Oid MONEY_OID = 790;
const Oid GEOMETRY_OID = 3999;
const Oid TIMESTAMPTZ_OID = 1184;
const Oid TIMETZ_OID = 1266;
// The length of a value that continues beyond the piece (SQL_NO_TOTAL).
const int64_t SQL_NO_TOTAL_LENGTH = -4;

using PGOCellTexts::DATE_INFINITY;
using PGOCellTexts::DATE_MINUS_INFINITY;
using PGOCellTexts::TIMESTAMP_INFINITY;
using PGOCellTexts::TIMESTAMP_MINUS_INFINITY;
// Booleans as characters: cells are attached as writable text.
char BOOL_TRUE_TEXT[] = "1";
char BOOL_FALSE_TEXT[] = "0";

PGO_CELL_INLINE bool IsText(const char* in_text, int32_t in_length, const char* in_word)
{
    const size_t n = std::char_traits<char>::length(in_word);
    return static_cast<size_t>(in_length) == n && std::char_traits<char>::compare(in_text, in_word, n) == 0;
}

[[noreturn]] void ThrowNoTextHolder()
{
    TALVIK_THROW(DSI::DSIException(Support::DIAG_GENERAL_ERROR, talvik_wstring(L"InvalidOperation")));
}

// Hands the text to a character-backed value for parsing when it is wanted.
PGO_CELL_INLINE void AttachText(DriverSupport::DSCharHolderLookup& io_holders, SqlData* io_data,
                                const char* in_text, int32_t in_length)
{
    DSCharBaseDataType* value = io_holders.Find(io_data);
    if (!value)
        ThrowNoTextHolder();
    value->AttachCharBuffer(in_text, static_cast<uint32_t>(in_length));
}

// Where the digits of a hexadecimal binary cell start; -1 for the escape form.
int32_t HexDigitsStart(const char* in_text, int32_t in_length, bool in_plainHex)
{
    if (in_length >= 2 && in_text[0] == '\\' && in_text[1] == 'x')
        return 2;
    return in_plainHex ? 0 : -1;
}

// The bytes of a hexadecimal binary cell from in_offset on.
int64_t HexBytesFrom(int32_t in_digitsStart, int32_t in_length, int32_t in_offset)
{
    const int64_t start = in_digitsStart + 2 * static_cast<int64_t>(in_offset);
    return start < in_length ? (in_length - start) / 2 : 0;
}

// Binary cells: hex with or without the "\x" prefix, else the escape form,
// read from where io_walk (kept for this cell) says the last piece ended.
// When more remains and out_left is given, it receives the decoded bytes
// from in_offset on, the piece included.
bool RetrieveBinary(const char* in_text, int32_t in_length, bool in_plainHex, SqlData* io_data,
                    int32_t in_offset, int32_t in_maxSize, int64_t* out_left, PGOByteaEscape::Walk& io_walk)
{
    const int32_t digitsStart = HexDigitsStart(in_text, in_length, in_plainHex);
    if (digitsStart >= 0) {
        const int64_t start = digitsStart + 2 * static_cast<int64_t>(in_offset);
        const int64_t available = HexBytesFrom(digitsStart, in_length, in_offset);
        int64_t n = available;
        bool more = false;
        if (in_maxSize != -1 && in_maxSize < available) {
            n = in_maxSize < 0 ? 0 : in_maxSize;
            more = true;
        }
        if (more && out_left)
            *out_left = available;
        io_data->SetLength(static_cast<uint32_t>(n));
        unsigned char* out = static_cast<unsigned char*>(io_data->GetBuffer());
        if (n > 0)
            DSI::DSITypeUtilities::HexStringToBinary(in_text + start, static_cast<uint32_t>(2 * n), out);
        return more;
    }
    // The escape form: a byte takes one, two or four characters, so a piece
    // starts after a walk over the bytes before it, and the bytes left are
    // counted by a walk over the rest of the text, once per cell.
    const int32_t pos = in_offset >= io_walk.offset
                            ? PGOByteaEscape::Skip(in_text, io_walk.pos, in_offset - io_walk.offset, in_length)
                            : PGOByteaEscape::Skip(in_text, 0, in_offset, in_length);
    if (pos >= in_length || (in_maxSize != -1 && in_maxSize <= 0)) {
        io_data->SetLength(0);
        io_data->GetBuffer();
        if (pos < in_length) {
            io_walk.offset = in_offset;
            io_walk.pos = pos;
            if (out_left) {
                if (io_walk.total < 0)
                    io_walk.total = in_offset + PGOByteaEscape::Count(in_text, pos, in_length);
                *out_left = io_walk.total - in_offset;
            }
        }
        return pos < in_length;
    }
    int32_t end = pos;
    uint32_t count = 0;
    while (end < in_length && (in_maxSize == -1 || count < static_cast<uint32_t>(in_maxSize))) {
        end += PGOByteaEscape::Width(in_text, end, in_length);
        ++count;
    }
    io_data->SetLength(count);
    PGOByteaEscape::Decode(in_text, pos, end, in_length,
                           static_cast<unsigned char*>(io_data->GetBuffer()));
    io_walk.offset = in_offset + static_cast<int32_t>(count);
    io_walk.pos = end;
    if (end < in_length && out_left) {
        if (io_walk.total < 0)
            io_walk.total = io_walk.offset + PGOByteaEscape::Count(in_text, end, in_length);
        *out_left = io_walk.total - in_offset;
    }
    return end < in_length;
}

}  // namespace

template <int ExecType, bool BoolsAsChar, bool HasRowLimit>
PGOParametericResultT<ExecType, BoolsAsChar, HasRowLimit>::PGOParametericResultT(
    PGOClient& in_client, pg_result* in_result, Support::ILogger* in_logger,
    bool in_isDescribeResult, bool in_isODBC3, int in_executionNumber, uint32_t in_maxRows)
    : PGOResultSet(in_client, in_result, in_logger, in_isDescribeResult, in_isODBC3,
                   in_executionNumber, in_maxRows),
      m_escapeWalk{nullptr, 0, 0, 0, 0, 0, 0, -1}
{
    // Only a lone SELECT is declared; a batch in this mode reads whole results.
    // The client's flag is read once, here, for the execution that made the
    // result: it is the session's, and the next statement of the connection
    // sets it anew while this result may still be read.
    m_isCursorBlocks =
        ExecType == PGO_EXEC_DECLARE_FETCH && !in_isDescribeResult && in_client.GetDeclareFetch();
    // The first block's rows are the cursor's count only when the block is
    // short; after a full one more may follow, and the count is unknown
    // (SQLRowCount and SQL_DIAG_CURSOR_ROW_COUNT answer -1), not the block size.
    if (m_isCursorBlocks && m_rowCount > 0) {
        const int32_t cacheSize = in_client.GetSettings().m_cacheSize;
        if (m_rowCount >= (cacheSize > 0 ? cacheSize : 1))
            m_rowCount = -1;
    }
}

template <int ExecType, bool BoolsAsChar, bool HasRowLimit>
PGOParametericResultT<ExecType, BoolsAsChar, HasRowLimit>::~PGOParametericResultT()
{
}

template <int ExecType, bool BoolsAsChar, bool HasRowLimit>
void PGOParametericResultT<ExecType, BoolsAsChar, HasRowLimit>::ReadLaterResults()
{
    // Once read, the execution's results are gone: never read (and take the
    // turn) again.
    if (m_resultsFinished)
        return;
    // The client frees the server result when it reads the next one.
    m_result = nullptr;
    m_rowIter = nullptr;
    m_currentRow = nullptr;
    if (!HasRowLimit) {
        NextResultSet();
        return;
    }
    // The limit is the holder's: set with the turn, given back only while
    // this execution still holds it (the last result hands it on).
    m_client->CheckForValidExecutionNumber(m_executionNumber);
    m_client->SetMaxRows(m_maxRows);
    try {
        NextResultSet();
    } catch (...) {
        m_client->ResetMaxRows(m_executionNumber);
        throw;
    }
    m_client->ResetMaxRows(m_executionNumber);
}

template <int ExecType, bool BoolsAsChar, bool HasRowLimit>
void PGOParametericResultT<ExecType, BoolsAsChar, HasRowLimit>::HandleLastRow()
{
    if (m_isCursorBlocks) {
        DoCloseCursor();
        // The end of the session met by the close is this call's answer.
        m_client->ThrowIfLostSince(m_executionNumber, false);
    } else {
        ReadLaterResults();
    }
}

template <int ExecType, bool BoolsAsChar, bool HasRowLimit>
bool PGOParametericResultT<ExecType, BoolsAsChar, HasRowLimit>::Move(DSI::DSIDirection, int32_t)
{
    const bool first = !m_isMoved && m_nextRowIndex == 0 && m_bulkRows == 0;
    if (first) {
        m_isMoved = true;
        m_movedCount = 0;
    } else {
        ++m_movedCount;
    }
    switch (ExecType) {
    case PGO_EXEC_SINGLE_ROW:
        return MoveSingleRow(first);
    case PGO_EXEC_DECLARE_FETCH:
        return MoveCursorBlocks(first);
    case PGO_EXEC_WHOLE_RESULT:
        return MoveWholeResult(first);
    default:
        return MoveCopiedRows(first);
    }
}

template <int ExecType, bool BoolsAsChar, bool HasRowLimit>
bool PGOParametericResultT<ExecType, BoolsAsChar, HasRowLimit>::MoveWholeResult(bool in_first)
{
    if (HasRowLimit && m_movedCount >= m_maxRows) {
        ReadLaterResults();
        return false;
    }
    if (m_isClosed)
        return false;
    m_currentRowIndex = m_movedCount;
    // The row table bounds the count (a count added to a row result never
    // reads past it).
    const uint32_t tuples = m_result ? static_cast<uint32_t>(PQntuples(m_result)) : 0;
    const uint32_t rows =
        m_rowCount < 0 ? 0 : std::min(static_cast<uint32_t>(m_rowCount), tuples);
    // After a bulk fetch the next row is m_nextRowIndex from the start of the
    // table; otherwise it is the one after the row last taken.
    const uint32_t next = in_first ? 0 : m_nextRowIndex;
    if (m_movedCount < rows && next < rows) {
        m_rowIter = PQgetRowIter(m_result) + next;
        m_currentRow = *m_rowIter;
        m_nextRowIndex = next + 1;
        if (m_nextRowIndex == rows || (HasRowLimit && m_nextRowIndex == m_maxRows))
            ReleaseIfNothingLeft();
        return true;
    }
    m_currentRow = nullptr;
    ReadLaterResults();
    return false;
}

template <int ExecType, bool BoolsAsChar, bool HasRowLimit>
bool PGOParametericResultT<ExecType, BoolsAsChar, HasRowLimit>::MoveCopiedRows(bool)
{
    if (m_isClosed || (HasRowLimit && m_movedCount >= m_maxRows))
        return false;
    m_currentRowIndex = m_movedCount;
    if (m_currentRowIndex + 1 == m_copiedRows.size() ||
        (HasRowLimit && m_currentRowIndex + 1 == m_maxRows))
        ReleaseIfNothingLeft();
    return m_currentRowIndex < m_copiedRows.size();
}

template <int ExecType, bool BoolsAsChar, bool HasRowLimit>
bool PGOParametericResultT<ExecType, BoolsAsChar, HasRowLimit>::MoveSingleRow(bool)
{
    m_currentRowIndex = 0;
    // The rows ended and the later results were read: reading on would take
    // the rows of the next statement.
    if (m_resultsFinished)
        return false;
    if (HasRowLimit && m_movedCount >= m_maxRows) {
        if (m_hasRows)
            while (m_client->MoveToNextRow(m_result, m_executionNumber)) {
            }
        m_result = nullptr;
        ReadLaterResults();
        return false;
    }
    if (m_isStreaming) {
        if (m_client->MoveToNextRow(m_result, m_executionNumber)) {
            ReleaseIfNothingLeft();
            return true;
        }
        m_result = nullptr;
        ReadLaterResults();
        return false;
    }
    if (m_hasRows) {
        m_isStreaming = true;
        ReleaseIfNothingLeft();
        return true;
    }
    ReadLaterResults();
    return false;
}

template <int ExecType, bool BoolsAsChar, bool HasRowLimit>
bool PGOParametericResultT<ExecType, BoolsAsChar, HasRowLimit>::MoveCursorBlocks(bool)
{
    if (HasRowLimit && m_movedCount >= m_maxRows) {
        HandleLastRow();
        return false;
    }
    if (m_isClosed)
        return false;
    if (!m_isCursorBlocks) {
        m_currentRowIndex = m_movedCount;
        const uint32_t tuples = m_result ? static_cast<uint32_t>(PQntuples(m_result)) : 0;
        if (m_rowCount > 0 && m_movedCount < static_cast<uint32_t>(m_rowCount) &&
            m_movedCount < tuples)
            return true;
        HandleLastRow();
        return false;
    }
    if (!m_hasRows) {
        HandleLastRow();
        return false;
    }
    // A block of at least one row; the setting is checked when it is read.
    const int32_t cacheSize = m_client->GetSettings().m_cacheSize;
    const uint32_t block = cacheSize > 0 ? static_cast<uint32_t>(cacheSize) : 1u;
    m_currentRowIndex = m_movedCount % block;
    const uint32_t rows = m_result ? static_cast<uint32_t>(PQntuples(m_result)) : 0;
    if (m_currentRowIndex != 0 || m_movedCount < rows) {
        if (rows >= block || m_currentRowIndex < rows) {
            ReleaseIfNothingLeft();
            return true;
        }
        HandleLastRow();
        return false;
    }
    // The full block is used up: fetch the next one.
    m_client->MoveToNextRow(m_result, m_executionNumber);
    m_result = nullptr;
    const std::string fetch = "fetch " + std::to_string(block) + " in " +
                              PGOUtils::QuotedName(m_client->GetCursorName());
    std::unique_ptr<IPGOResultSet> next;
    try {
        next.reset(m_client->FetchCursorBlock(fetch, block, m_executionNumber));
    } catch (...) {
        // The fetch's own error (taken under its turn), a timeout, or rows a
        // rollback dropped: the cursor and the driver's transaction end first.
        CloseAfterFailure();
        throw;
    }
    PGOResultSet* set = static_cast<PGOResultSet*>(next.get());
    m_hasRows = set->HasRows();
    m_result = set->GetResult();
    next.reset();
    if (!m_hasRows) {
        HandleLastRow();
        return false;
    }
    ReleaseIfNothingLeft();
    return true;
}

template <int ExecType, bool BoolsAsChar, bool HasRowLimit>
void PGOParametericResultT<ExecType, BoolsAsChar, HasRowLimit>::DoCloseCursor()
{
    m_isMoved = false;
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "DoCloseCursor");
    std::exception_ptr failure;
    if (m_isCursorBlocks && !m_isClosed) {
        Support::StepUtilities::SendStepMessage("holder_close");
        m_client->MoveToNextRow(m_result, m_executionNumber);
        m_result = nullptr;
        m_currentRow = nullptr;
        // A failing close is dropped by the client; the cursor counts as closed.
        const std::string close = "close " + PGOUtils::QuotedName(m_client->GetCursorName()) + ";";
        m_isClosed = true;
        const bool open = m_client->IsSessionOpen();
        // A transaction opened for the cursor ends with it, also when a
        // failure had aborted it; the application's goes on. Whether the
        // close commits is the session's one transaction state, read now,
        // rather than a flag the result took at the declaration: between
        // the two an application's SQLEndTran or autocommit switch may end
        // the cursor's own block or make it the application's, and a flag
        // would then commit the application's work or leave a block open.
        try {
            m_client->EndOwnTransaction(m_executionNumber, close);
        } catch (...) {
            failure = std::current_exception();
        }
        // A session lost meanwhile fails the call that closes (the
        // statement's close, the executor's Reset, or the fetch or
        // SQLMoreResults that reached the end), rather than warn of this one.
        if (m_client->NoteLossMet(m_executionNumber, open))
            failure = nullptr;
    }
    if (!m_isDescribeResult && m_resultType == DSI::RESULT_SET && !m_resultsFinished) {
        m_isClosed = true;
        // A declared cursor is the execution's one statement: nothing follows it.
        if (m_isCursorBlocks)
            m_resultsFinished = true;
    }
    // Rows or later results still to come keep the turn: SQLMoreResults
    // reads on (FinishRows), a close of the statement drops them (the
    // executor's Reset). Giving the turn away here would drop the results
    // already read ahead for the statement.
    // A description has nothing to come.
    if ((m_resultsFinished || m_isDescribeResult) && !m_hasPendingResultSet)
        EndExecution();
    if (failure)
        std::rethrow_exception(failure);
}

template <int ExecType, bool BoolsAsChar, bool HasRowLimit>
void PGOParametericResultT<ExecType, BoolsAsChar, HasRowLimit>::FinishRows()
{
    if (m_resultsFinished || m_isDescribeResult || m_resultType != DSI::RESULT_SET)
        return;
    if (m_isCursorBlocks) {
        if (!m_isClosed)
            DoCloseCursor();
        m_resultsFinished = true;
        if (!m_hasPendingResultSet)
            EndExecution();
        m_client->ThrowIfLostSince(m_executionNumber, false);
        return;
    }
    switch (ExecType) {
    case PGO_EXEC_COPIED_ROWS:
        // Every later result was read with the rows.
        return;
    case PGO_EXEC_SINGLE_ROW:
        // The rows up to their closing result; the first row, when not yet
        // taken, is the current server result.
        if (m_hasRows && m_result)
            while (m_client->MoveToNextRow(m_result, m_executionNumber)) {
            }
        m_result = nullptr;
        break;
    default:
        break;
    }
    ReadLaterResults();
}

template <int ExecType, bool BoolsAsChar, bool HasRowLimit>
void PGOParametericResultT<ExecType, BoolsAsChar, HasRowLimit>::CancelRemainingRows()
{
    if (ExecType != PGO_EXEC_SINGLE_ROW || m_resultsFinished || m_isDescribeResult ||
        m_resultType != DSI::RESULT_SET || !m_hasRows || !m_result)
        return;
    // Rows stream only to the turn's holder: a result whose number lost the
    // turn has nothing on the wire, and the transaction is another holder's
    // to read then.
    if (!m_client->HoldsTurn(m_executionNumber))
        return;
    // Inside an open transaction a cancel would abort it with the query, and
    // take back every write and lock of the transaction with it: the rows
    // left are dropped as the caller's drain reads them.
    if (m_client->KeepsTransactionOnClose())
        m_client->DropStreamingRows(m_executionNumber);
    else
        // Asked again after the close drained the rows (the executor's end
        // follows its reset), a plain cancel would reach the query of the
        // statement that took the turn meanwhile on another thread.
        m_client->CancelOwnCommand(m_executionNumber);
}

template <int ExecType, bool BoolsAsChar, bool HasRowLimit>
void PGOParametericResultT<ExecType, BoolsAsChar, HasRowLimit>::ReleaseIfNothingLeft()
{
    if (m_resultsFinished || m_ownsResult || m_isClosed || m_isDescribeResult ||
        m_resultType != DSI::RESULT_SET || m_hasPendingResultSet)
        return;
    // Copied rows outlive their server result; the other modes read theirs.
    const uint32_t rows = ExecType == PGO_EXEC_COPIED_ROWS || !m_result
                              ? 0
                              : static_cast<uint32_t>(PQntuples(m_result));
    // The rows the application can still be given end at the row limit.
    const uint32_t allowed = HasRowLimit ? m_maxRows : UINT32_MAX;
    bool endOfRows = false;
    bool atLimit = false;
    switch (ExecType) {
    case PGO_EXEC_WHOLE_RESULT:
        // Every row is on the client once the result is made: the result
        // takes its server result over, and rows still unread need nothing
        // more of the connection.
        break;
    case PGO_EXEC_SINGLE_ROW:
        // A row result: the row must be taken and be the last, or the last
        // the limit lets through (the rows after it are dropped).
        if (m_hasRows && !m_isStreaming)
            return;
        endOfRows = m_hasRows;
        atLimit = m_hasRows && m_movedCount + 1 >= allowed;
        break;
    case PGO_EXEC_DECLARE_FETCH: {
        if (!m_isCursorBlocks)
            return;
        const int32_t cacheSize = m_client->GetSettings().m_cacheSize;
        const uint32_t block = cacheSize > 0 ? static_cast<uint32_t>(cacheSize) : 1u;
        // Only a short block is known to be the cursor's last; at the limit
        // the cursor's further rows are never read.
        if (!(m_isMoved && m_movedCount + 1 >= allowed) &&
            (rows >= block || (m_isMoved ? m_currentRowIndex + 1 : 0) < rows))
            return;
        break;
    }
    default:
        // Copied rows: the server result is gone, the rows stay, and the
        // execution's later results were read with them.
        break;
    }
    if (!m_client->IsExecutionComplete(m_executionNumber, endOfRows, atLimit))
        return;
    if (ExecType != PGO_EXEC_COPIED_ROWS) {
        if (!m_client->TakeOverResult(m_executionNumber, m_result))
            return;
        m_ownsResult = true;
    }
    m_resultsFinished = true;
    std::exception_ptr failure;
    if (ExecType == PGO_EXEC_DECLARE_FETCH) {
        // The cursor has nothing more: it closes now, with the driver's
        // transaction, and the rows taken stay readable.
        m_isClosed = true;
        const std::string close = "close " + PGOUtils::QuotedName(m_client->GetCursorName()) + ";";
        try {
            m_client->EndOwnTransaction(m_executionNumber, close);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    EndExecution();
    if (failure)
        std::rethrow_exception(failure);
}

template <int ExecType, bool BoolsAsChar, bool HasRowLimit>
bool PGOParametericResultT<ExecType, BoolsAsChar, HasRowLimit>::KeepWholeResult()
{
    if (ExecType != PGO_EXEC_WHOLE_RESULT || m_resultsFinished || m_ownsResult || m_isClosed ||
        m_isDescribeResult || m_resultType != DSI::RESULT_SET || m_hasPendingResultSet)
        return false;
    if (!m_client->TakeOverResult(m_executionNumber, m_result))
        return false;
    m_ownsResult = true;
    // The later results are read by the executor, not at the end of the rows.
    m_resultsFinished = true;
    return true;
}

template <int ExecType, bool BoolsAsChar, bool HasRowLimit>
bool PGOParametericResultT<ExecType, BoolsAsChar, HasRowLimit>::HoldsAllRows()
{
    if (ExecType == PGO_EXEC_WHOLE_RESULT)
        return KeepWholeResult();
    if (ExecType != PGO_EXEC_COPIED_ROWS || m_resultsFinished || m_isClosed || m_isDescribeResult ||
        m_resultType != DSI::RESULT_SET || m_hasPendingResultSet)
        return false;
    // Nothing follows for the rows to read: the turn is never asked for again.
    m_resultsFinished = true;
    return true;
}

template <int ExecType, bool BoolsAsChar, bool HasRowLimit>
void PGOParametericResultT<ExecType, BoolsAsChar, HasRowLimit>::CloseAfterFailure()
{
    // The failure being raised says more than one of the close, or than
    // the end of the session the close met.
    try {
        DoCloseCursor();
        m_client->ThrowIfLostSince(m_executionNumber, false);
    } catch (const Support::ErrorException&) {
    }
    m_client->FinishExecution(m_executionNumber);
}

template <int ExecType, bool BoolsAsChar, bool HasRowLimit>
pg_cell* PGOParametericResultT<ExecType, BoolsAsChar, HasRowLimit>::CurrentCell(uint16_t in_column,
                                                                               pg_cell& io_copied)
{
    if (ExecType == PGO_EXEC_COPIED_ROWS) {
        if (!m_isMoved || m_currentRowIndex >= m_copiedRows.size())
            return nullptr;
        if (in_column >= m_copiedRows.GetColumnCount())
            return nullptr;
        io_copied = m_copiedRows.Cell(m_currentRowIndex, in_column);
        return &io_copied;
    }
    if (ExecType == PGO_EXEC_WHOLE_RESULT)
        return m_isMoved && m_currentRow ? m_currentRow + in_column : nullptr;
    if (!m_isMoved || !m_result || m_currentRowIndex >= static_cast<uint32_t>(PQntuples(m_result)) ||
        in_column >= PQnfields(m_result))
        return nullptr;
    return PQgetRowIter(m_result)[m_currentRowIndex] + in_column;
}

template <int ExecType, bool BoolsAsChar, bool HasRowLimit>
PGOByteaEscape::Walk& PGOParametericResultT<ExecType, BoolsAsChar, HasRowLimit>::WalkOf(uint16_t in_column,
                                                                                     const char* in_text,
                                                                                     int32_t in_length)
{
    PGOByteaEscape::Walk& walk = m_escapeWalk;
    // The move count tells rows apart whose cells a new server result puts
    // at the same address.
    if (walk.text != in_text || walk.length != in_length || walk.moved != m_movedCount ||
        walk.rowIndex != m_currentRowIndex || walk.column != in_column)
        walk = PGOByteaEscape::Walk{in_text, in_length, m_movedCount, m_currentRowIndex, in_column, 0, 0, -1};
    return walk;
}

template <int ExecType, bool BoolsAsChar, bool HasRowLimit>
void PGOParametericResultT<ExecType, BoolsAsChar, HasRowLimit>::ShortenCell(pg_cell* io_cell,
                                                                           uint16_t in_column,
                                                                           int32_t in_length)
{
    if (ExecType == PGO_EXEC_COPIED_ROWS) {
        m_copiedRows.ShortenCell(m_currentRowIndex, in_column, in_length);
    } else {
        io_cell->value[in_length] = '\0';
        io_cell->length = in_length;
    }
}

template <int ExecType, bool BoolsAsChar, bool HasRowLimit>
void PGOParametericResultT<ExecType, BoolsAsChar, HasRowLimit>::DropZoneOffset(
    pg_cell* io_cell, uint16_t in_column, bool in_timestamp, int32_t& io_length)
{
    const int32_t length =
        PGOConverterUtilities::DropZoneOffset(io_cell->value, io_length, in_timestamp);
    if (length != io_length)
        ShortenCell(io_cell, in_column, length);
    io_length = length;
}

template <int ExecType, bool BoolsAsChar, bool HasRowLimit>
PGO_CELL_INLINE bool PGOParametericResultT<ExecType, BoolsAsChar, HasRowLimit>::RetrieveCell(
    uint16_t in_column, SqlData* io_data, int32_t in_offset, int32_t in_maxSize, int64_t* out_left)
{
    if (in_column >= m_columnTypes.size())
        TALVIK_THROW(DSI::BadColumnException(
            talvik_wstring(L"InvalidColumnNum"),
            DSI::ParamVector(1, Support::NumberConverter::ConvertUInt16ToWString(in_column))));
    pg_cell copied = {-1, nullptr};
    pg_cell* cell = CurrentCell(in_column, copied);
    if (!cell)
        TALVIK_THROW(DSI::DSIException(Support::DIAG_INVALID_CURSOR_STATE, talvik_wstring(L"InvalidCursorPos")));
    if (cell->length < 0) {
        io_data->SetNull(true);
        return false;
    }
    io_data->SetNull(false);
    char* text = cell->value;
    int32_t length = cell->length;
    const uint32_t type = m_columnTypes[in_column];
    const Oid oid = m_columnOids[in_column];
    DriverSupport::DSCharHolderLookup& holders = m_charHolders[in_column];
    if (in_offset < 0)
        in_offset = 0;

    if (type >= Support::TDW_SQL_CHAR && type <= Support::TDW_SQL_WLONGVARCHAR) {
        if (BoolsAsChar && oid == BOOL_OID) {
            text = length > 0 && (text[0] == '1' || text[0] == 't') ? BOOL_TRUE_TEXT : BOOL_FALSE_TEXT;
            length = 1;
        }
        // An offset at or past the end gives an empty last piece.
        const int32_t remaining = in_offset < length ? length - in_offset : 0;
        int32_t n = remaining;
        bool more = false;
        if (in_maxSize != -1 && in_maxSize < remaining) {
            n = in_maxSize < 0 ? 0 : in_maxSize;
            more = true;
            if (out_left)
                *out_left = remaining;
        }
        io_data->AttachBuffer(reinterpret_cast<unsigned char*>(text) + (length - remaining),
                              static_cast<uint32_t>(n));
        return more;
    }
    switch (type) {
    case Support::TDW_SQL_BIT:
        io_data->SetLength(1);
        *static_cast<unsigned char*>(io_data->GetBuffer()) = length > 0 && text[0] == 't' ? 1 : 0;
        return false;
    case Support::TDW_SQL_BINARY:
    case Support::TDW_SQL_VARBINARY:
    case Support::TDW_SQL_LONGVARBINARY:
        return RetrieveBinary(text, length, m_columnFormats[in_column] == 0 && oid == GEOMETRY_OID,
                              io_data, in_offset, in_maxSize, out_left, WalkOf(in_column, text, length));
    case Support::TDW_SQL_NUMERIC:
    case Support::TDW_SQL_DECIMAL:
        if (oid == MONEY_OID) {
            // Whatever MoneyAsDecimal says (kept for existing data sources,
            // it changes nothing; docs/configuration.md): a money column is
            // always described as DECIMAL(19,2), and the server's currency
            // text ("-$1,234.56") is no decimal text, so left as it is it
            // would fail the numeric reads the description promises and
            // read as character data that disagrees with them.
            // In place, with the cell's length following, so the cell reads
            // as the same decimal text again.
            uint32_t decimalLength = length < 0 ? 0u : static_cast<uint32_t>(length);
            PGOConverterUtilities::ConvertCurrencyStringToDecimal(text, decimalLength);
            length = static_cast<int32_t>(decimalLength);
            ShortenCell(cell, in_column, length);
        }
        AttachText(holders, io_data, text, length);
        return false;
    case Support::TDW_SQL_SSMALLINT:
    case Support::TDW_SQL_USMALLINT:
    case Support::TDW_SQL_SINTEGER:
    case Support::TDW_SQL_UINTEGER:
    case Support::TDW_SQL_SBIGINT:
    case Support::TDW_SQL_UBIGINT:
    case Support::TDW_SQL_REAL:
    case Support::TDW_SQL_FLOAT:
    case Support::TDW_SQL_DOUBLE:
    case Support::TDW_SQL_GUID:
        AttachText(holders, io_data, text, length);
        return false;
    case Support::TDW_SQL_TYPE_TIME:
        // A time with time zone is described as a time, which ODBC's types
        // give no zone: its text, for character reads too, is the time its
        // structure gives, without the offset, rather than the server's text
        // unchanged (a character read then agrees with the described type
        // and with the structure).
        if (oid == TIMETZ_OID)
            DropZoneOffset(cell, in_column, false, length);
        AttachText(holders, io_data, text, length);
        return false;
    case Support::TDW_SQL_TYPE_DATE:
        if (IsText(text, length, "infinity"))
            AttachText(holders, io_data, DATE_INFINITY, sizeof(DATE_INFINITY) - 1);
        else if (IsText(text, length, "-infinity"))
            AttachText(holders, io_data, DATE_MINUS_INFINITY, sizeof(DATE_MINUS_INFINITY) - 1);
        else
            AttachText(holders, io_data, text, length);
        return false;
    case Support::TDW_SQL_TYPE_TIMESTAMP:
        if (IsText(text, length, "infinity"))
            AttachText(holders, io_data, TIMESTAMP_INFINITY, sizeof(TIMESTAMP_INFINITY) - 1);
        else if (IsText(text, length, "-infinity"))
            AttachText(holders, io_data, TIMESTAMP_MINUS_INFINITY, sizeof(TIMESTAMP_MINUS_INFINITY) - 1);
        else {
            // The session's local time, as the structure gives it: the
            // server writes a timestamptz in the session's time zone, and
            // the column is described as a timestamp, which ODBC's types
            // give no zone, so the offset is dropped rather than the text
            // passed unchanged (as for a time with time zone above).
            if (oid == TIMESTAMPTZ_OID)
                DropZoneOffset(cell, in_column, true, length);
            AttachText(holders, io_data, text, length);
        }
        return false;
    default:
        // Tiny integers and intervals: column typing never makes them.
        return false;
    }
}

template <int ExecType, bool BoolsAsChar, bool HasRowLimit>
bool PGOParametericResultT<ExecType, BoolsAsChar, HasRowLimit>::RetrieveData(uint16_t in_column,
                                                                            SqlData* io_data,
                                                                            int32_t in_offset,
                                                                            int32_t in_maxSize)
{
    return RetrieveCell(in_column, io_data, in_offset, in_maxSize, nullptr);
}

template <int ExecType, bool BoolsAsChar, bool HasRowLimit>
int64_t PGOParametericResultT<ExecType, BoolsAsChar, HasRowLimit>::RetrieveData(
    uint16_t in_column, SqlData& io_data, uint64_t in_offset, int32_t in_maxSize)
{
    // An offset beyond the 32-bit form gets the base's number-cast error.
    if (in_offset > static_cast<uint64_t>(INT32_MAX))
        return DSI::IResult::RetrieveData(in_column, io_data, in_offset, in_maxSize);
    // The row is in memory in every fetch mode: a text cell tells the bytes
    // left from the offset on, and so does a binary one in either form.
    int64_t left = SQL_NO_TOTAL_LENGTH;
    if (RetrieveCell(in_column, &io_data, static_cast<int32_t>(in_offset), in_maxSize, &left))
        return left;
    if (io_data.IsNull())
        return 0;
    return static_cast<int64_t>(io_data.GetLength());
}

PGOResultSet* PGOResultSet::CreatePGOResultSet(PGOClient& in_client, pg_result* in_result,
                                               Support::ILogger* in_logger,
                                               bool in_isDescribeResult, bool in_isODBC3,
                                               int in_executionNumber, uint32_t in_maxRows)
{
    const PGOSettings& settings = in_client.GetSettings();
    // An execution over several parameter sets reads each set's results
    // before the next set goes out: its rows must be copied whatever the
    // fetch settings say.
    const bool copy = in_client.GetCopyResults();
    const int mode = settings.m_singleRowMode && !copy           ? PGO_EXEC_SINGLE_ROW
                     : settings.m_useMultipleStatements || copy ? PGO_EXEC_COPIED_ROWS
                     : in_client.GetDeclareFetch()              ? PGO_EXEC_DECLARE_FETCH
                                                                : PGO_EXEC_WHOLE_RESULT;
    const bool chars = settings.m_boolsAsChar;
    const bool limit = in_maxRows != 0;
    PGOResultSet* set = nullptr;
#define PGO_MAKE(MODE)                                                                           \
    if (chars)                                                                                   \
        set = limit ? static_cast<PGOResultSet*>(new PGOParametericResultT<MODE, true, true>(    \
                          in_client, in_result, in_logger, in_isDescribeResult, in_isODBC3,      \
                          in_executionNumber, in_maxRows))                                       \
                    : new PGOParametericResultT<MODE, true, false>(                              \
                          in_client, in_result, in_logger, in_isDescribeResult, in_isODBC3,      \
                          in_executionNumber, 0);                                                \
    else                                                                                         \
        set = limit ? static_cast<PGOResultSet*>(new PGOParametericResultT<MODE, false, true>(   \
                          in_client, in_result, in_logger, in_isDescribeResult, in_isODBC3,      \
                          in_executionNumber, in_maxRows))                                       \
                    : new PGOParametericResultT<MODE, false, false>(                             \
                          in_client, in_result, in_logger, in_isDescribeResult, in_isODBC3,      \
                          in_executionNumber, 0);
    switch (mode) {
    case PGO_EXEC_SINGLE_ROW: PGO_MAKE(PGO_EXEC_SINGLE_ROW) break;
    case PGO_EXEC_DECLARE_FETCH: PGO_MAKE(PGO_EXEC_DECLARE_FETCH) break;
    case PGO_EXEC_WHOLE_RESULT: PGO_MAKE(PGO_EXEC_WHOLE_RESULT) break;
    default: PGO_MAKE(PGO_EXEC_COPIED_ROWS) break;
    }
#undef PGO_MAKE
    if (mode == PGO_EXEC_WHOLE_RESULT) {
        set->m_rowIter = PQgetRowIter(in_result);
    } else if (mode == PGO_EXEC_COPIED_ROWS && !in_isDescribeResult &&
               set->GetResultType() == DSI::RESULT_SET) {
        // The next server result of the connection replaces this one.
        set->m_copiedRows.CopyFrom(in_result);
    }
    return set;
}

IPGOResultSet* PGOResultSetFactory::CreatePGOResultSet(PGOClient& in_client, pg_result* in_result,
                                                       Support::ILogger* in_logger, bool in_describe,
                                                       bool in_odbc3, int in_executionNumber,
                                                       uint32_t in_maxRows)
{
    return PGOResultSet::CreatePGOResultSet(in_client, in_result, in_logger, in_describe, in_odbc3,
                                            in_executionNumber, in_maxRows);
}

#define PGO_INSTANTIATE(MODE)                                  \
    template class PGOParametericResultT<MODE, false, false>; \
    template class PGOParametericResultT<MODE, false, true>;  \
    template class PGOParametericResultT<MODE, true, false>;  \
    template class PGOParametericResultT<MODE, true, true>;
PGO_INSTANTIATE(PGO_EXEC_SINGLE_ROW)
PGO_INSTANTIATE(PGO_EXEC_DECLARE_FETCH)
PGO_INSTANTIATE(PGO_EXEC_WHOLE_RESULT)
PGO_INSTANTIATE(PGO_EXEC_COPIED_ROWS)
#undef PGO_INSTANTIATE

}  // namespace PostgreSQLODBC
}  // namespace Talvik
