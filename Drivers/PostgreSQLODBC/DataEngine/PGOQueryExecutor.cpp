// The query executor: construction, the three execution paths, result
// collection, output parameters, parameter descriptions and cancel.
#include "PGOQueryExecutor.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>

#include "AttributeData.h"
#include "DSIException.h"
#include "ErrorException.h"
#include "IColumn.h"
#include "IColumns.h"
#include "ILogger.h"
#include "IParameters.h"
#include "IResult.h"
#include "IWarningListener.h"
#include "PGOClient.h"
#include "PGOConnection.h"
#include "PGOError.h"
#include "PGOParameterTexts.h"
#include "PGOQueryParser.h"
#include "PGOResultSet.h"
#include "PGOSettings.h"
#include "PGOStatement.h"
#include "PGOUtils.h"
#include "SingletonWrapperT.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/ISqlToSqlConverter.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "WireClient.h"

namespace Talvik {
namespace PostgreSQLODBC {

using Support::AutoPtr;
using Support::talvik_wstring;

namespace {

const char FILE_NAME[] = "DataEngine/PGOQueryExecutor.cpp";

const char NAMESPACE[] = "Talvik::PostgreSQLODBC";
const char CLASS_NAME[] = "PGOQueryExecutor";

// Arrays of MIN_BATCH_SETS to MAX_BATCH_SETS sets try the multi-row INSERT
// batching; a single set, and an array of more sets, run set by set.
const uint32_t MIN_BATCH_SETS = 2;
const uint32_t MAX_BATCH_SETS = 32767;

// Gives the client's row limit back to 0 and its result copying back to off
// on every way out of Execute, unless another execution holds the turn by then.
class ExecutionReset {
public:
    ExecutionReset(PGOClient& in_client, int in_executionNumber)
        : m_client(in_client), m_executionNumber(in_executionNumber)
    {
    }
    ~ExecutionReset() { m_client.ResetExecutionOptions(m_executionNumber); }

private:
    PGOClient& m_client;
    int m_executionNumber;
};

// Pieces pushed for an execution are spent when it ends, used or not.
class PushedDataClear {
public:
    PushedDataClear(PGOClient& in_client, int in_executionNumber)
        : m_client(in_client), m_executionNumber(in_executionNumber)
    {
    }
    ~PushedDataClear() { m_client.ClearPushedParamData(m_executionNumber); }

private:
    PGOClient& m_client;
    int m_executionNumber;
};

// "name" with inner double quotes doubled: a cursor name is the
// application's text and must not end the quoted identifier early.
std::string QuotedIdentifier(const std::string& in_name)
{
    std::string quoted("\"");
    for (char c : in_name) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    quoted += '"';
    return quoted;
}

PGOResultSet* AsResultSet(DSI::IResult* in_result) { return static_cast<PGOResultSet*>(in_result); }

DSI::IResult* AsResult(IPGOResultSet* in_set)
{
    return in_set ? static_cast<DSI::IResult*>(static_cast<PGOResultSet*>(in_set)) : nullptr;
}

uint32_t StatementHandle(PGOStatement* in_statement)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(in_statement));
}


// The text up to the semicolon that ends its first statement.
std::string FirstStatement(const talvik_wstring& in_text, bool in_backslashQuotes)
{
    PGOQueryParser::KeywordScanner scanner;
    scanner.SetBackslashQuotes(in_backslashQuotes);
    scanner.SetText(in_text);
    std::string token;
    while (scanner.Next(token, true))
        if (token == ";")
            return in_text.Substr(0, scanner.GetTokenStart()).GetAsAnsiString(Support::ENC_UTF_8);
    return in_text.GetAsAnsiString(Support::ENC_UTF_8);
}

// The longest query text whose room a statement keeps for its next executor.
const size_t KEPT_TEXT_BYTES = 4096;
// Texts this short live inside the string itself: they need no kept room.
const size_t SHORT_TEXT_BYTES = 15;

// A copy of the text, a long one in the room the statement's previous
// executor left.
std::string TextInKeptRoom(PGOStatement* in_statement, const std::string& in_text)
{
    if (!in_statement || in_text.size() <= SHORT_TEXT_BYTES)
        return in_text;
    std::string text;
    text.swap(in_statement->SpareQueryText());
    text.assign(in_text);
    return text;
}

}  // namespace

bool PGOQueryExecutor::TextMayNullExtend(const std::string& in_text)
{
    struct Word {
        const char* Text;
        size_t Length;
    };
    static const Word WORDS[] = {{"LEFT", 4},  {"RIGHT", 5},  {"FULL", 4},    {"OUTER", 5},
                                 {"ROLLUP", 6}, {"CUBE", 4}, {"GROUPING", 8}};
    const auto isWordChar = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c >= 0x80;
    };
    const size_t size = in_text.size();
    size_t i = 0;
    while (i < size) {
        if (!isWordChar(static_cast<unsigned char>(in_text[i]))) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < size && isWordChar(static_cast<unsigned char>(in_text[i])))
            ++i;
        // The words are ASCII letters, compared without case; none is longer than 8.
        char word[9];
        const size_t length = i - start;
        if (length < 4 || length > 8)
            continue;
        for (size_t k = 0; k < length; ++k) {
            const char c = in_text[start + k];
            word[k] = c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
        }
        word[length] = '\0';
        // Only a word of the candidate's length can be it.
        for (const Word& candidate : WORDS)
            if (candidate.Length == length && std::memcmp(word, candidate.Text, length) == 0)
                return true;
    }
    return false;
}

PGOQueryExecutor::PGOQueryExecutor(std::shared_ptr<const talvik_wstring> in_inputQuery,
                                   const std::string& in_queryText, bool in_isDirectExecute,
                                   PGOClient* in_client, PGOStatement* in_statement,
                                   uint16_t in_numParams, bool in_isReturnValueCall,
                                   Support::ILogger* in_log, const std::string& in_statementName,
                                   int in_executionNumber,
                                   const PGODeclareFetchChoice& in_declareFetch,
                                   std::optional<bool> in_nullExtends)
    : m_inputQuery(std::move(in_inputQuery)),
      m_queryText(TextInKeptRoom(in_statement, in_queryText)),
      m_client(in_client),
      m_log(in_log),
      m_numParams(in_numParams),
      m_numOutputParams(0),
      m_isDirectExecute(in_isDirectExecute),
      m_results(in_executionNumber),
      m_statement(in_statement),
      m_call(in_statement->GetCallState()),
      m_conn(in_client->GetPGConn()),
      m_isReturnValueCall(in_isReturnValueCall),
      m_isPreparedOnServer(false),
      m_isBatchWithMarkers(false),
      m_statementName(in_statementName),
      m_executionNumber(in_executionNumber),
      m_declareFetch(in_declareFetch),
      m_nullExtends(in_nullExtends ? *in_nullExtends : TextMayNullExtend(in_queryText))
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "PGOQueryExecutor");
    // Server notices become warnings of this statement while it holds the
    // turn, not of whichever executor was made last: with several statements
    // on one connection a notice would otherwise reach the wrong one. The
    // context goes to the session before the constructor's first word with
    // the server (a call's look-up, the prepare); Execute hands it again.
    try {
        if (m_isReturnValueCall)
            ++m_numParams;
        if (m_numParams != 0)
            AnalyzeProcedureCall();
        // The server prepares one command only: a batch runs as text when it
        // is executed, with its values written in as literals.
        const bool prepared = !m_isDirectExecute;
        std::string firstOfBatch;
        bool isBatch = false;
        // A text without a semicolon is one statement: no scan can tell more.
        if ((!m_isDirectExecute || m_numParams != 0) && m_queryText.find(';') != std::string::npos) {
            talvik_wstring text;
            text.SetFromUTF8(m_queryText);
            Parser().ProcessStatement(text);
            if (Parser().GetQueryCount() > 1) {
                m_isDirectExecute = true;
                m_isBatchWithMarkers = m_numParams != 0;
                // A prepared batch is described by its first statement, whose
                // result is the first the execution gives.
                firstOfBatch = FirstStatement(text, m_client->BackslashQuotes());
                isBatch = true;
            }
        }
        if (prepared) {
            ApplyExecutionContext();
            const std::string& described = isBatch ? firstOfBatch : m_queryText;
            try {
                TakeDescription(
                    m_client->Prepare(described, nullptr, m_statementName, m_executionNumber));
                m_client->ClosePreparedStatement(m_statementName, m_executionNumber);
            } catch (const Support::ErrorException& e) {
                // The text alone may not give a parameter a type ("? is
                // null"); the types the application bound may
                // (UpdateParameters, which the prepare calls next).
                if (!MayDescribeWithBoundTypes(e))
                    throw;
                m_describeFailure = std::current_exception();
                m_describedText = described;
            }
        }
    } catch (...) {
        m_client->FinishExecution(m_executionNumber);
        m_client->ClearExecutionContext(m_executionNumber);
        throw;
    }
    m_client->FinishExecution(m_executionNumber);
}

PGOQueryExecutor::~PGOQueryExecutor()
{
    m_results.CancelStreaming();
    try {
        m_client->DiscardPendingResults(m_executionNumber);
    } catch (...) {
        // A broken session has nothing left to read.
    }
    m_client->FinishExecution(m_executionNumber);
    m_client->ClearExecutionContext(m_executionNumber);
    m_client->ClearPushedParamData(m_executionNumber);
    // The rooms of the text and the list serve the statement's next executor.
    if (m_statement) {
        if (m_queryText.capacity() > SHORT_TEXT_BYTES && m_queryText.capacity() <= KEPT_TEXT_BYTES) {
            std::string& text = m_statement->SpareQueryText();
            if (text.capacity() < m_queryText.capacity()) {
                m_queryText.clear();
                text.swap(m_queryText);
            }
        }
        if (m_sources.capacity() != 0 && m_statement->SpareParameterSources().capacity() == 0) {
            m_sources.clear();
            m_sources.swap(m_statement->SpareParameterSources());
        }
    }
}

PGOQueryParser& PGOQueryExecutor::Parser()
{
    if (!m_parser)
        m_parser.reset(new PGOQueryParser());
    // Strings are read as the session reads them at this scan.
    m_parser->SetBackslashQuotes(m_client->BackslashQuotes());
    return *m_parser;
}

namespace {

uint32_t QueryTimeoutOf(PGOStatement* in_statement)
{
    if (in_statement) {
        if (Support::AttributeData* value = in_statement->GetProperty(DSI::DSI_STMT_QUERY_TIMEOUT)) {
            const uintptr_t seconds = value->GetUIntNativeValue();
            return seconds > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(seconds);
        }
    }
    return 0;
}

}  // namespace

void PGOQueryExecutor::ApplyExecutionContext(PGOClient& io_client, PGOStatement* in_statement,
                                             int in_executionNumber, bool in_nullExtends)
{
    io_client.SetExecutionContext(in_executionNumber,
                                  in_statement ? in_statement->GetWarningListener() : nullptr,
                                  QueryTimeoutOf(in_statement), in_nullExtends);
}

void PGOQueryExecutor::ApplyParameterTypes()
{
    m_client->SetParamTypes(m_executionNumber, m_describedTypes, m_paramTypes, m_paramPositions);
}

void PGOQueryExecutor::ApplyExecutionContextAndTypes()
{
    m_client->SetExecutionContext(m_executionNumber,
                                  m_statement ? m_statement->GetWarningListener() : nullptr,
                                  QueryTimeoutOf(m_statement), m_nullExtends, m_describedTypes,
                                  m_paramTypes, m_paramPositions);
}

void PGOQueryExecutor::Reset()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "Reset");
    // Only a number that holds the turn has anything on the wire for the
    // close to read, and so for SQLCancel to end (CancelReset).
    const bool holds = m_client->HoldsTurn(m_executionNumber);
    const bool open = holds && m_client->IsSessionOpen();
    if (holds) {
        m_client->BeginEarlyClose(m_executionNumber);
        // A SQLCancel that came before the close began here: seen now, or
        // it finds the close begun (the client's lock orders the two).
        if (m_resetCanceled.load(std::memory_order_acquire))
            m_client->CancelEarlyClose(m_executionNumber);
    }
    m_results.CancelStreaming();
    try {
        m_client->DiscardPendingResults(m_executionNumber);
    } catch (...) {
        // A broken session has nothing left to read; the cursor still closes.
    }
    // Neither above throws: the close ends here, before the turn goes on.
    if (holds)
        m_client->EndEarlyClose(m_executionNumber);
    // The close (of the cursor before, or here reading what the query still
    // sent) met the end of the session: the call fails with it (08S01), the
    // cursor closed all the same. Taken while the turn is still held.
    std::exception_ptr lost;
    try {
        m_client->ThrowIfLostSince(m_executionNumber, open);
    } catch (...) {
        lost = std::current_exception();
    }
    m_client->FinishExecution(m_executionNumber);
    if (lost)
        std::rethrow_exception(lost);
}

void PGOQueryExecutor::CancelReset()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "CancelReset");
    m_resetCanceled.store(true, std::memory_order_release);
    m_client->CancelEarlyClose(m_executionNumber);
}

bool PGOQueryExecutor::IsStreamingRows() const
{
    return m_client && m_client->HoldsTurn(m_executionNumber) && m_client->StreamsCursorRows();
}

void PGOQueryExecutor::CancelExecute()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "CancelExecute");
    // A cancelled or failed data-at-execution dialogue ends here: its pieces
    // must not join the next one's.
    m_client->ClearPushedParamData(m_executionNumber);
    // Only this statement's own command: after a failed execution, or while
    // another statement of the connection holds the turn, the session runs
    // somebody else's. The call it ends answers HY008, also where its
    // command has not gone out yet.
    m_client->CancelOwnCommand(m_executionNumber, true, &m_call);
}

void PGOQueryExecutor::ClearCancel()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "ClearCancel");
    // A new execution begins: pieces of an abandoned data-at-execution
    // dialogue must not join the new one's.
    m_client->ClearPushedParamData(m_executionNumber);
}

void PGOQueryExecutor::TakeDescription(IPGOResultSet* in_description)
{
    if (!in_description)
        return;
    PGOResultSet* set = static_cast<PGOResultSet*>(in_description);
    // Row-returning statements always run as text with bound values.
    if (set->GetResultType() == DSI::RESULT_SET)
        m_isDirectExecute = true;
    set->SetStatementHandle(StatementHandle(m_statement));
    m_description.reset(set);
    m_describedTypes.clear();
    for (int i = 0, count = set->GetInputParamNum(); i < count; ++i)
        m_describedTypes.push_back(set->GetParamOid(i));
    ApplyParameterTypes();
}

bool PGOQueryExecutor::MayDescribeWithBoundTypes(const Support::ErrorException& in_error) const
{
    // 42P18: the server could not determine a parameter's data type. A
    // procedure call's parameters take the procedure's types instead.
    return m_numParams != 0 && !m_isReturnValueCall && m_paramModes.empty() &&
           in_error.HasCustomState() && in_error.GetCustomState() == Support::SQLState("42P18");
}

void PGOQueryExecutor::RethrowDescribeFailure()
{
    if (!m_describeFailure)
        return;
    std::exception_ptr failure = m_describeFailure;
    m_describeFailure = nullptr;
    std::rethrow_exception(failure);
}

void PGOQueryExecutor::UpdateParameters(DSI::IParameterModifier* in_modifier)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "UpdateParameters");
    if (!m_describeFailure || !in_modifier)
        return;
    // The parameters bound before the prepare, with the types their
    // declared types give them; none typed: the server's answer stands.
    std::vector<uint32_t> types(m_numParams, 0);
    bool typed = false;
    for (uint16_t i = 0; i < m_numParams; ++i) {
        if (DSI::IParameterSource* source = in_modifier->GetParameter(static_cast<uint16_t>(i + 1)))
            types[i] = Impl::DeclaredTypeOid(source->GetSqlType());
        typed = typed || types[i] != 0;
    }
    if (!typed)
        RethrowDescribeFailure();
    m_describeFailure = nullptr;
    try {
        TakeDescription(
            m_client->Prepare(m_describedText, types, m_statementName, m_executionNumber, true));
        m_client->ClosePreparedStatement(m_statementName, m_executionNumber);
    } catch (...) {
        m_client->FinishExecution(m_executionNumber);
        throw;
    }
    m_client->FinishExecution(m_executionNumber);
    // The executions need them as much as the description: where a value's
    // own type leaves a slot untyped, it goes as described (the parameters'
    // description may since have made a boolean character data).
    m_boundTypes.swap(types);
}

void PGOQueryExecutor::PopulateParameters(DSI::IParameterManager* in_manager)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "PopulateParameters");
    RethrowDescribeFailure();
    if (m_isBatchWithMarkers) {
        // The server describes no batch: each marker is an input of type text.
        const std::vector<DSI::DSIParameterType> modes(m_numParams, DSI::DSI_PARAM_INPUT);
        const std::vector<uint32_t> types(m_numParams, 25);
        std::vector<uint16_t> positions(m_numParams);
        for (uint16_t i = 0; i < m_numParams; ++i)
            positions[i] = i;
        m_client->PopulateParameters(in_manager, nullptr, modes, types, positions);
        return;
    }
    if (!m_description) {
        TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "PopulateParameters",
                         "Current result set is null");
        return;
    }
    m_client->PopulateParameters(in_manager, m_description.get(), m_paramModes, m_paramTypes,
                                 m_paramPositions);
}

void PGOQueryExecutor::PushParamData(uint32_t in_paramSet, DSI::IParameterSource* in_source)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "PushParamData");
    if (in_source->IsInputDefaultValue())
        TALVIK_THROW(DSI::BadDefaultParamException(talvik_wstring("DefaultParamNotAllowed"),
                                                   static_cast<int>(in_paramSet),
                                                   static_cast<int>(in_source->GetParameterNumber())));
    m_client->SetPushParamData(in_paramSet, in_source, m_executionNumber);
}

void PGOQueryExecutor::FinalizePushedParamData()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME,
                                 "FinalizePushedParamData");
}

DSI::IColumns* PGOQueryExecutor::GetPrepareMetadata()
{
    RethrowDescribeFailure();
    if (!m_description || m_description->GetResultType() != DSI::RESULT_SET)
        return nullptr;
    return m_description->GetSelectColumns();
}

DSI::IResults* PGOQueryExecutor::GetResults()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "GetResults");
    return &m_results;
}

uint16_t PGOQueryExecutor::GetNumParams()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "GetNumParams");
    return m_numParams;
}

void PGOQueryExecutor::AppendResult(DSI::IResult* in_result)
{
    PGOResultSet* set = AsResultSet(in_result);
    set->SetStatementHandle(StatementHandle(m_statement));
    m_results.AddResultSet(set);
}

void PGOQueryExecutor::Execute(Support::IWarningListener* /*in_listener*/,
                               DSI::IParameterSetIter* in_inputParams,
                               DSI::IParameterSetIter* in_outputParams,
                               DSI::IParameterSetStatusSet* in_statuses)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "Execute");
    const PushedDataClear pushed(*m_client, m_executionNumber);
    // A cancel of the last close is spent with it.
    m_resetCanceled.store(false, std::memory_order_relaxed);
    // SQL_ATTR_QUERY_TIMEOUT may have changed since the statement was
    // prepared; it bounds the wait for the turn, too.
    ApplyExecutionContextAndTypes();
    // The session's execution options and its state belong to the turn's
    // holder: another statement's execution must not see them change, and
    // every path below reads them as this statement's.
    m_client->CheckForValidExecutionNumber(m_executionNumber);
    const uint32_t setCount = in_inputParams->GetParameterSetCount();
    if (setCount >= MIN_BATCH_SETS && setCount <= MAX_BATCH_SETS &&
        ExecuteWithMultipleParamSetInsert(in_inputParams, in_statuses))
        return;
    // The list's room serves every execution, and the statement's executors
    // one after the other; its entries are this one's.
    ParameterSources& sources = m_sources;
    if (m_numParams != 0 && sources.capacity() == 0 && m_statement)
        sources.swap(m_statement->SpareParameterSources());
    sources.clear();
    if (DSI::IParameterSet* first = in_inputParams->GetParameterSet())
        first->GetParamSources(sources);
    m_results.Clear();
    m_client->SetReusePreparedResults(false);
    ExecutionReset reset(*m_client, m_executionNumber);
    uint32_t maxRows = 0;
    if (m_statement) {
        if (Support::AttributeData* value = m_statement->GetProperty(DSI::DSI_STMT_MAX_ROWS)) {
            const uintptr_t limit = value->GetUIntNativeValue();
            maxRows = limit > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(limit);
        }
    }
    m_client->SetMaxRows(maxRows);
    m_results.SetClient(m_client);
    // Sets run one by one (a RETURNING statement, a query): each set's rows
    // are copied whole before the next set goes out, as one cursor name or
    // one pending stream could serve only the first set.
    const bool severalSets = setCount > 1;
    m_client->SetCopyResults(severalSets);
    // The choice made at Prepare, for this statement's executions only.
    const bool declareFetch = m_declareFetch.m_use && m_isDirectExecute && !severalSets;
    m_client->SetDeclareFetch(declareFetch, m_executionNumber);
    if (declareFetch) {
        m_client->SetCursorName(m_declareFetch.m_cursorName, m_executionNumber);
        m_client->SetCacheSize(m_declareFetch.m_cacheSize);
    }

    uint32_t setNumber = 0;
    for (;;) {
        // Moving to a set converts its values: a value refused there is that
        // set's error, as a refusal by the server is.
        try {
            if (!in_inputParams->Next())
                break;
        } catch (...) {
            if (in_statuses)
                in_statuses->SetStatus(setNumber + 1, DSI::DSI_PARAMSET_ERROR);
            throw;
        }
        const uint64_t notices = m_client->GetNoticeCount();
        try {
            CollectResults(SendParameterSet(sources, in_inputParams->GetParameterSetIndex()));
        } catch (Support::ErrorException& e) {
            // The refused set is processed, in error; later ones stay unused.
            if (in_statuses)
                in_statuses->SetStatus(setNumber + 1, DSI::DSI_PARAMSET_ERROR);
            // The server's refusal of one set of several names that set as
            // its record's row (SQL_DIAG_ROW_NUMBER), as a conversion error
            // of the set does: the status array alone does not say which
            // record belongs to which row.
            if (severalSets)
                e.SetRowNumber(static_cast<int>(setNumber + 1), false);
            throw;
        } catch (...) {
            if (in_statuses)
                in_statuses->SetStatus(setNumber + 1, DSI::DSI_PARAMSET_ERROR);
            throw;
        }
        ++setNumber;
        // A set whose execution raised a notice (posted as this statement's
        // warning) is SQL_PARAM_SUCCESS_WITH_INFO, as ODBC defines that
        // status: it tells the application which set the warning belongs to.
        if (in_statuses)
            in_statuses->SetStatus(setNumber, m_client->GetNoticeCount() != notices
                                                  ? DSI::DSI_PARAMSET_SUCCESS_WITH_INFO
                                                  : DSI::DSI_PARAMSET_SUCCESS);
    }
    WriteOutputParameters(in_outputParams);
    if (severalSets) {
        // The turn stayed with the sets until the last was read; every set's
        // rows are copied and nothing of the execution is left on the wire,
        // so it goes on now, as after the execution of one set.
        m_client->ResetExecutionOptions(m_executionNumber);
        m_results.EndExecution(*m_client);
    }
}

DSI::IResult* PGOQueryExecutor::SendParameterSet(const ParameterSources& in_sources,
                                                 uint32_t in_setIndex)
{
    // The set's own pieces of data at execution.
    m_client->SetPushedParamSet(in_setIndex);
    if (m_isDirectExecute) {
        if (m_client->GetDeclareFetch())
            return OpenDeclareFetchCursor(in_sources);
        if (m_isBatchWithMarkers) {
            std::string batch(m_queryText);
            m_client->ReplaceBindParameter(batch, in_sources);
            m_client->BeginCommand(m_executionNumber, m_call);
            m_client->ExecuteDirect(batch, ParameterSources(), m_executionNumber);
            return nullptr;
        }
        m_client->BeginCommand(m_executionNumber, m_call);
        m_client->ExecuteDirect(m_queryText, in_sources, m_executionNumber,
                                m_boundTypes.empty() ? nullptr : &m_boundTypes);
        return nullptr;
    }
    // A binary value needs a bytea parameter: a statement prepared for other
    // types than the sources now have is prepared again.
    std::vector<uint32_t> types = m_client->PreparedParamTypes(in_sources);
    PGOClient::FillUntypedSlots(m_boundTypes, types);
    if (m_isPreparedOnServer && types != m_preparedTypes) {
        m_client->ClosePreparedStatement(m_statementName, m_executionNumber);
        m_isPreparedOnServer = false;
    }
    m_client->BeginCommand(m_executionNumber, m_call);
    if (!m_isPreparedOnServer) {
        m_client->Prepare(m_queryText, types, m_statementName, m_executionNumber, false);
        m_client->AddPreparedStatement(m_statementName);
        m_isPreparedOnServer = true;
        m_preparedTypes = types;
    }
    m_client->ExecutePrepared(in_sources, m_statementName, m_executionNumber, &m_queryText);
    return nullptr;
}

DSI::IResult* PGOQueryExecutor::OpenDeclareFetchCursor(const ParameterSources& in_sources)
{
    const std::string cursor = QuotedIdentifier(m_client->GetCursorName());
    m_client->CheckForValidExecutionNumber(m_executionNumber);
    m_client->CheckConnectionStatus();
    // Outside any transaction the cursor opens one of its own (autocommit
    // on); inside one it is declared there.
    const bool ownTransaction = m_client->GetTransactionState() == PGOClient::TransactionState::NONE;
    // The values are written into the statement's text right behind the
    // declaration, so that a long value is not copied once more.
    std::string declaration(m_queryText);
    m_client->ReplaceBindParameter(declaration, in_sources,
                                   std::string(ownTransaction ? "begin;" : "") + "declare " + cursor +
                                       " cursor with hold for ");
    IPGOResultSet* fetched = nullptr;
    bool declared = false;
    try {
        m_client->BeginCommand(m_executionNumber, m_call);
        if (ownTransaction)
            m_client->BeginOwnTransaction(m_executionNumber);
        m_client->ExecuteDirect(declaration, in_sources, m_executionNumber);
        while (IPGOResultSet* set = m_client->GetNextResult(m_executionNumber))
            delete set;
        declared = true;
        const std::string fetch = "fetch " + m_client->GetCacheSize() + " in " + cursor + ";";
        // The query runs in the fetch: a cancel since the declaration ends
        // the call here.
        m_client->BeginCommand(m_executionNumber, m_call);
        // A failing fetch raises the error it met: once the failure gave
        // the turn back, the session's error is another statement's.
        fetched = m_client->FetchFromCursor(fetch, m_executionNumber);
    } catch (...) {
        delete fetched;
        // A cursor held over the transaction's end would keep its name: a
        // call canceled before its fetch closes it. After a failure the
        // aborted transaction refuses the close, and its end drops the cursor.
        // A transaction begun for the cursor ends here; the failure being
        // raised says more than one of ending it.
        try {
            m_client->EndOwnTransaction(m_executionNumber,
                                        declared ? "close " + cursor + ";" : std::string());
        } catch (const Support::ErrorException&) {
        }
        m_client->DiscardPendingResults(m_executionNumber);
        m_client->FinishExecution(m_executionNumber);
        throw;
    }
    return AsResult(fetched);
}

void PGOQueryExecutor::CollectResults(DSI::IResult* in_first)
{
    DSI::IResult* result = in_first ? in_first : AsResult(m_client->GetNextResult(m_executionNumber));
    if (!result) {
        m_results.EndExecution(*m_client);
        return;
    }
    const bool readAll =
        m_client->GetSettings().m_useMultipleStatements || m_client->GetCopyResults();
    PGOResultSet* firstRows = nullptr;
    while (result) {
        AppendResult(result);
        if (result->GetResultType() == DSI::RESULT_SET) {
            AsResultSet(result)->SetOwningResults(&m_results);
            // A whole result keeps its rows itself, and a batch's later
            // results are read behind it now: no statement of the connection
            // waits for the application to reach them. Streamed rows keep the
            // turn with the statement until they are read.
            if (!readAll && !AsResultSet(result)->KeepWholeResult()) {
                AsResultSet(result)->ReleaseIfNothingLeft();
                return;
            }
            if (!firstRows)
                firstRows = AsResultSet(result);
        }
        try {
            result = AsResult(m_client->GetNextResult(m_executionNumber));
        } catch (Support::ErrorException& e) {
            // A later statement failed: one parameter set's results before it
            // stay readable, its error comes with SQLMoreResults. Several
            // sets fail the set instead, which the statuses report.
            if (m_client->GetCopyResults())
                throw;
            PGOResultSet::AddDeferredError(m_results, e, m_log);
            result = nullptr;
        }
    }
    if (!firstRows || !readAll) {
        // Counts only, or whole results that keep their rows: nothing
        // follows them.
        m_results.EndExecution(*m_client);
    } else {
        firstRows->ReleaseIfNothingLeft();
    }
}

void PGOQueryExecutor::WriteOutputParameters(DSI::IParameterSetIter* in_outputParams)
{
    if (!in_outputParams)
        return;
    in_outputParams->Next();
    if (m_numOutputParams == 0)
        return;
    ParameterSources outputs;
    if (DSI::IParameterSet* set = in_outputParams->GetParameterSet())
        set->GetParamSources(outputs);
    DSI::IResult* current = GetResults()->GetCurrentResult();
    // Only the first answer row carries output values. An answer without
    // rows leaves the outputs alone: a row count's server result is already
    // freed once the later results were read.
    if (outputs.empty() || !current || current->GetResultType() != DSI::RESULT_SET ||
        !current->Move(DSI::DSI_DIR_NEXT, 0)) {
        in_outputParams->Next();
        return;
    }
    DSI::IColumns* columns = current->GetSelectColumns();
    // The process-wide value factory (the driver's value types), else the
    // connection's, which makes the same types: a data engine run without the
    // driver's process-wide value model still writes its outputs, rather than
    // ending the process over a missing singleton. The connection's converters.
    PGOConnection* connection = m_client->GetParentConnection();
    Support::SqlDataFactory* dataFactory =
        Support::SingletonWrapperT<Support::SqlDataFactory>::HasInstance()
            ? Support::SingletonWrapperT<Support::SqlDataFactory>::GetInstance()
            : (connection ? connection->GetSqlDataFactory() : nullptr);
    Support::SqlConverterFactory* converters =
        connection ? connection->GetSqlConverterFactory() : nullptr;
    if (!dataFactory || !converters)
        PGOUtils::ThrowNotAvailable("output parameter conversion");
    Support::IWarningListener* listener = m_statement ? m_statement->GetWarningListener() : nullptr;
    uint16_t column = 0;
    for (DSI::IParameterSource* source : outputs) {
        if (!columns || column >= columns->GetColumnCount())
            break;
        Support::SqlData* target = source->GetSqlDataForOutput();
        if (!target) {
            ++column;
            continue;
        }
        AutoPtr<Support::SqlData> cell(
            dataFactory->CreateNewSqlData(columns->GetColumn(column)->GetMetadata()));
        current->RetrieveData(column, cell.Get(), 0, -1);
        AutoPtr<Support::ISqlToSqlConverter> converter(
            converters->CreateNewSqlToSqlConverter(*cell, *target, listener));
        AutoPtr<Support::ConversionResult> outcome(converter->Convert(*cell, *target));
        // Errors are raised; truncation and other warnings reach the statement.
        if (outcome.Get())
            outcome->Check(listener, column + 1, 1, true);
        ++column;
    }
    in_outputParams->Next();
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
