// PGOQueryExecutor: one prepared statement of one ODBC statement. It
// describes the statement, executes it over parameter sets (as text with
// server-bound values, as a server-side prepared statement or through a
// declare/fetch cursor), gathers the server's results into its result list
// and writes procedure output values back.
#pragma once

#include <atomic>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DSIExecutionTypes.h"
#include "IQueryExecutor.h"
#include "PGOResults.h"
#include "SpareBlocks.h"
#include "talvik_wstring.h"

struct pg_conn;

namespace Talvik {
namespace Support {
class ErrorException;
class ILogger;
class IWarningListener;
class WaitBound;
}  // namespace Support

namespace PostgreSQLODBC {

class IPGOResultSet;
class PGOClient;
class PGOQueryParser;
class PGOResultSet;
class PGOStatement;

// How an execution reads its rows: through a declare/fetch cursor or not.
// The data engine decides at each Prepare; the executor keeps the choice and
// hands it to the shared server client at each Execute.
struct PGODeclareFetchChoice {
    bool m_use = false;
    std::string m_cursorName;  // UTF-8
    std::string m_cacheSize;   // decimal rows per fetch
};

// Made in its statement's blocks (PGOStatement::ExecutorBlocks).
class PGOQueryExecutor : public DSI::IQueryExecutor, public Support::MadeInSpareBlocks {
public:
    // in_inputQuery is the application's text (never null), in_queryText the
    // escape-rewritten text with markers "($n)". The
    // client, statement and logger are borrowed. Unless in_isDirectExecute,
    // the statement is described on the server now. The execution turn is
    // free when the constructor returns.
    PGOQueryExecutor(std::shared_ptr<const Support::talvik_wstring> in_inputQuery,
                     const std::string& in_queryText,
                     bool in_isDirectExecute, PGOClient* in_client, PGOStatement* in_statement,
                     uint16_t in_numParams, bool in_isReturnValueCall, Support::ILogger* in_log,
                     const std::string& in_statementName, int in_executionNumber,
                     const PGODeclareFetchChoice& in_declareFetch = PGODeclareFetchChoice(),
                     std::optional<bool> in_nullExtends = std::nullopt);
    ~PGOQueryExecutor() override;

    // Whether the text holds a word of an outer join or of grouping sets, which
    // give NULL in result columns whose table column is NOT NULL. A name or a
    // literal that holds such a word only costs the NOT NULL answer. The
    // constructor asks it unless given in_nullExtends, its answer for the text.
    static bool TextMayNullExtend(const std::string& in_text);

    PGOQueryExecutor(const PGOQueryExecutor&) = delete;
    PGOQueryExecutor& operator=(const PGOQueryExecutor&) = delete;

    // Beyond the eight operations every executor supplies, this one also
    // overrides Reset, UpdateParameters and GetPrepareMetadata, where the
    // interface's design has the driver keep their defaults (the parameter
    // descriptor then only revalidates the application's records). Each
    // default gives a wrong answer here, which outweighs keeping the
    // interface's bodies: doing nothing at Reset leaves a closed cursor's
    // rows holding the shared session; UpdateParameters that adjusts
    // nothing leaves a statement whose parameter the server cannot type
    // (42P18) unprepared although the application bound its type; and the
    // default GetPrepareMetadata hands out the current result's columns,
    // which an execution (a failed one too) replaces while the row
    // descriptor still reads them.
    void CancelExecute() override;
    void ClearCancel() override;
    // The statement's cursor is closed (the executor stays for the next
    // execution): what the server still sends for the execution is dropped
    // and the turn given back, as when the executor ends.
    void Reset() override;
    // SQLCancel beside the close: the streaming rows its Reset reads to keep
    // the transaction are ended by a cancel request, which the close answers
    // as any failure of that read (its warning, the block aborted).
    void CancelReset() override;
    bool IsStreamingRows() const override;
    void PopulateParameters(DSI::IParameterManager* in_manager) override;
    // Where the server could not type a parameter from the text alone, the
    // statement is described again with the types of the parameters bound
    // before the prepare; without any, or when that fails too, the failure
    // is raised here.
    void UpdateParameters(DSI::IParameterModifier* in_modifier) override;
    void PushParamData(uint32_t in_paramSet, DSI::IParameterSource* in_source) override;
    void FinalizePushedParamData() override;
    void Execute(Support::IWarningListener* in_listener, DSI::IParameterSetIter* in_inputParams,
                 DSI::IParameterSetIter* in_outputParams,
                 DSI::IParameterSetStatusSet* in_statuses) override;
    using DSI::IQueryExecutor::GetResults;
    DSI::IResults* GetResults() override;
    // The columns of the prepared statement's description (a batch's first
    // statement), which outlive every execution; null without one.
    DSI::IColumns* GetPrepareMetadata() override;
    uint16_t GetNumParams() override;

    // What the constructor settled; for logs and tests.
    const std::string& GetQueryText() const { return m_queryText; }
    bool IsDirectExecute() const { return m_isDirectExecute; }
    uint16_t GetNumOutputParams() const { return m_numOutputParams; }
    const std::vector<DSI::DSIParameterType>& GetParamModes() const { return m_paramModes; }
    const std::vector<uint32_t>& GetParamTypes() const { return m_paramTypes; }
    const std::vector<uint16_t>& GetParamPositions() const { return m_paramPositions; }
    const std::vector<Support::talvik_wstring>& GetArgValues() const { return m_argValues; }

    // Hands the statement's warning listener and query timeout (which also
    // bounds a wait for the turn) to the session for the execution number.
    static void ApplyExecutionContext(PGOClient& io_client, PGOStatement* in_statement,
                                      int in_executionNumber, bool in_nullExtends);

private:
    void ApplyExecutionContext()
    {
        ApplyExecutionContext(*m_client, m_statement, m_executionNumber, m_nullExtends);
    }
    typedef std::vector<DSI::IParameterSource*> ParameterSources;

    // Sends one parameter set by the path the statement takes; the declare/
    // fetch path may return the first result it already read.
    DSI::IResult* SendParameterSet(const ParameterSources& in_sources, uint32_t in_setIndex);
    DSI::IResult* OpenDeclareFetchCursor(const ParameterSources& in_sources);
    // Keeps the server's description of the prepared statement (a result
    // set over it, owned from now on; null: none).
    void TakeDescription(IPGOResultSet* in_description);
    bool MayDescribeWithBoundTypes(const Support::ErrorException& in_error) const;
    // Raises, once, a description failure that UpdateParameters did not mend.
    void RethrowDescribeFailure();
    // Appends the set's results to the list (see Execute).
    void CollectResults(DSI::IResult* in_first);
    void WriteOutputParameters(DSI::IParameterSetIter* in_outputParams);
    void AppendResult(DSI::IResult* in_result);

    // Procedure calls: finds a CALL, looks its procedure up and rebuilds the
    // text without the output arguments (the text side is PGOProcedureCall).
    void AnalyzeProcedureCall();

    // Joins the parameter sets of a one-row INSERT ... VALUES into multi-row
    // statements of at most 32767 parameters; false when the statement does
    // not qualify (nothing was sent).
    bool ExecuteWithMultipleParamSetInsert(DSI::IParameterSetIter* in_inputParams,
                                           DSI::IParameterSetStatusSet* in_statuses);

    std::shared_ptr<const Support::talvik_wstring> m_inputQuery;
    std::string m_queryText;
    PGOClient* m_client;
    Support::ILogger* m_log;
    uint16_t m_numParams;
    uint16_t m_numOutputParams;
    bool m_isDirectExecute;
    PGOResults m_results;
    // What the server described at prepare time; the parameters and the
    // prepared columns are read from it.
    std::unique_ptr<PGOResultSet> m_description;
    // Its parameter types, handed to the session with every execution.
    std::vector<uint32_t> m_describedTypes;
    // Hands the statement's parameter types to the session for its number.
    void ApplyParameterTypes();
    // ApplyExecutionContext and ApplyParameterTypes under one lock.
    void ApplyExecutionContextAndTypes();
    PGOStatement* m_statement;
    // The state of the statement's running call (see WaitBound.h).
    Support::WaitBound& m_call;
    // SQLCancel reached the close (CancelReset), maybe before Reset began:
    // Reset hands it on to the client's close; cleared by each execution.
    std::atomic<bool> m_resetCanceled{false};
    pg_conn* m_conn;
    bool m_isReturnValueCall;
    std::vector<uint32_t> m_paramTypes;
    std::vector<DSI::DSIParameterType> m_paramModes;
    std::vector<uint16_t> m_paramPositions;
    std::vector<Support::talvik_wstring> m_argValues;
    // Made on first use: a statement run as text never needs it.
    std::unique_ptr<PGOQueryParser> m_parser;
    PGOQueryParser& Parser();
    bool m_isPreparedOnServer;
    // The parameter types the server-side statement was prepared with.
    std::vector<uint32_t> m_preparedTypes;
    // Several statements with markers: the server takes parameters for one
    // command only, so the values go into the text as literals.
    bool m_isBatchWithMarkers;
    std::string m_statementName;
    int m_executionNumber;
    PGODeclareFetchChoice m_declareFetch;
    // The text may give NULL in a column of a NOT NULL table column.
    bool m_nullExtends;
    // The description that failed for a parameter's type, and its text.
    std::exception_ptr m_describeFailure;
    std::string m_describedText;
    // The input sources of the execution running (borrowed from the set).
    ParameterSources m_sources;
    // The types of the parameters bound before the prepare, when the
    // statement could be described only with them; else empty.
    std::vector<uint32_t> m_boundTypes;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
