// Multi-row INSERT batching: the parameter sets of a one-row INSERT ...
// VALUES travel as few multi-row statements with server-bound values.
#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ILogger.h"
#include "IParameters.h"
#include "ODBCEscaper.h"
#include "PGOClient.h"
#include "PGOQueryExecutor.h"
#include "PGOQueryParser.h"
#include "SqlLexicalRules.h"
#include "PGOReplacer.h"
#include "PGOResultSet.h"
#include "PGOStatement.h"
#include "WireClient.h"

namespace Talvik {
namespace PostgreSQLODBC {

using Support::talvik_wstring;

namespace {

const char FILE_NAME[] = "DataEngine/PGOQueryExecutorInsert.cpp";
const char NAMESPACE[] = "Talvik::PostgreSQLODBC";
const char CLASS_NAME[] = "PGOQueryExecutor";

const uint16_t MAX_BOUND_PARAMETERS = 32767;

// Values bound per statement, well below the protocol's limit: the server
// plans the first five executions of a named statement with their values
// (a custom plan costs about 4 us a row, the generic plan later about 0.2),
// and an unnamed statement is planned so every time. Measured on a local
// server, best of four interleaved runs (ms; psqlODBC about 1250 for the
// first; the last column from a second run, 4096 there 192 and 340; the
// first row from when arrays past 32767 sets were joined as well):
//   values per statement         2048  3000  4096  6000  8192  32767
//   100k sets of 3 columns        225   209   212   211   234    430
//   10 x 10k sets of 4 columns    261   278   321   389   421    773
// Every statement costs a round trip (and, with autocommit on, a commit),
// which a local server hardly shows but a distant one does; 4096 keeps
// the statements few where the big arrays gain nothing from smaller ones.
const uint16_t STATEMENT_PARAMETER_BUDGET = 4096;

// Only blanks, comments and semicolons from in_start on: a clause after the
// row (RETURNING, ON CONFLICT, ...) must run once per set.
bool OnlyFillerFollows(const talvik_wstring& in_text, int in_start)
{
    const int length = in_text.GetLength();
    const char16_t* s = in_text.GetConstBuffer();
    int i = in_start;
    for (;;) {
        i = Support::SqlLexicalRules::SkipBlanksAndComments(s, length, i);
        if (i >= length)
            return true;
        if (s[i] != ';')
            return false;
        ++i;
    }
}

void MarkSets(DSI::IParameterSetStatusSet* in_statuses, uint32_t in_first, uint32_t in_last,
              DSI::DSIParamSetStatus in_status)
{
    if (!in_statuses)
        return;
    for (uint32_t set = in_first; set <= in_last; ++set)
        in_statuses->SetStatus(set, in_status);
}

}  // namespace

bool PGOQueryExecutor::ExecuteWithMultipleParamSetInsert(DSI::IParameterSetIter* in_inputParams,
                                                         DSI::IParameterSetStatusSet* in_statuses)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME,
                                 "ExecuteWithMultipleParamSetInsert");
    const uint32_t setCount = in_inputParams->GetParameterSetCount();
    TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "ExecuteWithMultipleParamSetInsert",
                     "Number of parameter sets: %d", static_cast<int>(setCount));
    // Without markers every set is the same statement: nothing to join.
    if (m_numParams == 0)
        return false;
    Support::ODBCEscaper escaper;
    PGOReplacer replacer;
    replacer.SetParameterReplacer(false);
    const talvik_wstring text = escaper.Apply(replacer, *m_inputQuery);
    if (text.IsNull())
        return false;
    PGOQueryParser& parser = Parser();
    parser.ProcessStatement(text);
    if (parser.GetQueryCount() != 1 || !parser.IsInsertWithValuesStatement() ||
        parser.IsInsertWithValuesWithMultipleRows())
        return false;
    const int open = parser.GetIndexOfFirstOpenBracketAfterInsertValues();
    const int close = parser.GetIndexOfFirstCloseBracketAfterInsertValues();
    if (open < 0 || close <= open || close >= text.GetLength() || !OnlyFillerFollows(text, close + 1))
        return false;

    m_results.Clear();
    m_results.SetClient(m_client);
    // The values are bound by the server, never written into the text.
    m_client->SetDeclareFetch(false, m_executionNumber);
    // Each statement carries about STATEMENT_PARAMETER_BUDGET values and
    // never more than MAX_BOUND_PARAMETERS (a row of more markers than the
    // budget goes alone); a longer array takes as many statements as it needs.
    static_assert(STATEMENT_PARAMETER_BUDGET <= MAX_BOUND_PARAMETERS, "budget within the limit");
    uint32_t rowsPerStatement = STATEMENT_PARAMETER_BUDGET / m_numParams;
    if (rowsPerStatement == 0)
        rowsPerStatement = 1;
    const talvik_wstring head = text.Substr(0, open);
    const talvik_wstring group = text.Substr(open, close - open + 1);
    const uint32_t statementCount =
        setCount <= rowsPerStatement
            ? 1
            : setCount / rowsPerStatement + (setCount % rowsPerStatement != 0 ? 1 : 0);
    // The sets spread evenly over those statements. The last one, when it
    // is shorter, has a text of its own, parsed and planned with its values
    // for it alone; so it falls short of the others by fewer rows than there
    // are statements, and not at all when the sets divide evenly.
    rowsPerStatement = setCount / statementCount + (setCount % statementCount != 0 ? 1 : 0);
    TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "ExecuteWithMultipleParamSetInsert",
                     "Number of insert queries required: %d", static_cast<int>(statementCount));

    // The full statements share one text; only the last may be shorter.
    std::string fullText;
    uint16_t fullParams = 0;
    auto statementText = [&](uint32_t in_rows, uint16_t& out_params) {
        talvik_wstring joined = head;
        for (uint32_t row = 0; row < in_rows; ++row) {
            if (row > 0)
                joined += talvik_wstring(",");
            joined += group;
        }
        replacer.Reset();
        std::string sql = escaper.Apply(replacer, joined).GetAsAnsiString(Support::ENC_UTF_8);
        out_params = static_cast<uint16_t>(replacer.GetNumParams());
        return sql;
    };

    // Two or more full statements share one text, parsed once by name.
    PGOClient::BatchStatement named;
    // A name of its own per array: one left behind by a close that failed
    // never blocks a later parse.
    static std::atomic<uint32_t> arrays{0};
    named.m_name = m_statementName + "-rows-" + std::to_string(++arrays);
    const bool reuse = setCount / rowsPerStatement >= 2;
    auto closeNamed = [&]() {
        if (!named.m_types.empty())
            m_client->ClosePreparedStatement(named.m_name, m_executionNumber);
    };

    std::string shortText;
    uint16_t shortParams = 0;
    auto rowsOf = [&](uint32_t in_start) {
        return setCount - in_start < rowsPerStatement ? setCount - in_start : rowsPerStatement;
    };
    auto textOf = [&](uint32_t in_rows, uint16_t& out_params) -> const std::string& {
        if (in_rows == rowsPerStatement) {
            if (fullText.empty())
                fullText = statementText(in_rows, fullParams);
            out_params = fullParams;
            return fullText;
        }
        if (shortText.empty())
            shortText = statementText(in_rows, shortParams);
        out_params = shortParams;
        return shortText;
    };

    // While the server runs a statement, the next one's sets are converted.
    // Whatever that conversion raises or warns waits until the running
    // statement's result has been read: after a rejected statement the later
    // sets are never sent, and their warnings and errors never appear.
    //
    // Inside a transaction block the next execution of the shared text is
    // also sent at once, with its own Sync, so that the server goes on
    // without waiting for the client. A rejected statement aborts the
    // block, and the server refuses what was sent behind it without
    // running it (25P02); that answer is read and dropped, and those sets
    // stay unused as if never sent. Outside a block the next statement
    // would run and commit after a rejected one: there it waits. It saves
    // the server's idle wait for the client between statements: 32767 sets
    // of three columns inside an open transaction took 43 ms with it and
    // 51 ms without, on a local server (OdbcBench's InsertBigArray at that
    // size with the transaction left open, 20 runs, two passes each).
    const bool sendBehind = PQtransactionStatus(m_client->GetPGConn()) == PQTRANS_INTRANS;
    std::exception_ptr aheadError;
    bool converted = false;
    bool sentBehind = false;
    // Per statement: its sets and its row count.
    std::vector<std::pair<uint32_t, uint64_t>> counts;
    uint32_t start = 0;
    for (uint32_t k = 0; k < statementCount; ++k) {
        const uint32_t rows = rowsOf(start);
        try {
            if (aheadError)
                std::rethrow_exception(aheadError);
            uint16_t params = 0;
            const std::string& sql = textOf(rows, params);
            if (!converted)
                m_client->ConvertBatch(params, static_cast<uint16_t>(rows), in_inputParams,
                                       m_executionNumber);
            if (!sentBehind) {
                m_client->BeginCommand(m_executionNumber, m_call);
                m_client->SendBatch(sql, params, static_cast<uint16_t>(rows), start, in_statuses,
                                    m_executionNumber,
                                    reuse && rows == rowsPerStatement ? &named : nullptr);
            }
            converted = false;
            sentBehind = false;
            if (k + 1 < statementCount) {
                converted = true;
                in_inputParams->HoldWarnings();
                try {
                    const uint32_t nextRows = rowsOf(start + rows);
                    uint16_t nextParams = 0;
                    textOf(nextRows, nextParams);
                    m_client->ConvertBatch(nextParams, static_cast<uint16_t>(nextRows),
                                           in_inputParams, m_executionNumber);
                    if (sendBehind && reuse && nextRows == rowsPerStatement)
                        sentBehind = m_client->SendBatchBehind(
                            nextParams, static_cast<uint16_t>(nextRows), start + rows,
                            in_statuses, m_executionNumber, named);
                } catch (...) {
                    aheadError = std::current_exception();
                }
            }
            // Each statement's count is its sets' counts.
            std::unique_ptr<IPGOResultSet> result(m_client->GetNextResult(m_executionNumber));
            uint64_t count = 0xFFFFFFFFu;
            if (!result || !result->GetRowCount(count))
                count = 0xFFFFFFFFu;
            counts.emplace_back(rows, count);
            if (sentBehind)
                m_client->StartBehind(m_executionNumber);
            else
                m_client->DiscardPendingResults(m_executionNumber);
        } catch (...) {
            if (converted)
                in_inputParams->DropWarnings();
            try {
                // A batch sent behind the rejected one, unmarked.
                m_client->DiscardPendingResults(m_executionNumber);
            } catch (...) {
                // The statement's own error is the one to report.
            }
            // The rejected statement's sets failed; later sets were never sent.
            MarkSets(in_statuses, start + 1, start + rows, DSI::DSI_PARAMSET_ERROR);
            MarkSets(in_statuses, start + rows + 1, setCount, DSI::DSI_PARAMSET_UNUSED);
            try {
                closeNamed();
            } catch (...) {
                // The statement's own error is the one to report.
            }
            m_client->FinishExecution(m_executionNumber);
            throw;
        }
        if (converted) {
            // Posted as the conversion would have posted them, before its
            // own error if it raised one.
            try {
                in_inputParams->ReleaseWarnings();
            } catch (...) {
                aheadError = std::current_exception();
            }
        }
        start += rows;
    }
    try {
        closeNamed();
    } catch (...) {
        m_client->FinishExecution(m_executionNumber);
        throw;
    }
    // One count per parameter set, as SQLGetInfo(SQL_PARAM_ARRAY_ROW_COUNTS)
    // promises: SQLMoreResults walks them.
    for (const std::pair<uint32_t, uint64_t>& statement : counts) {
        TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME,
                         "ExecuteWithMultipleParamSetInsert", "Rowcount: %d",
                         static_cast<int>(statement.second));
        m_results.AddSetCounts(new PGOSetCountsResult(statement.first, statement.second));
    }
    // Every result has been read: the turn is free as after any row count.
    m_results.EndExecution(*m_client);
    return true;
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
