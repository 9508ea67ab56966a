// A scripted data store for the statement layer's tests, on the test data
// store's connection: its statements make data engines whose query executors
// and results replay what the script says for each SQL text, and record what
// they were asked. The statement layer runs its own query executor, cursor
// and attribute store over them.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DSIStatement.h"
#include "IDataEngine.h"
#include "ILogger.h"
#include "IQueryExecutor.h"
#include "IResult.h"
#include "ImplDescriptorFixture.h"
#include "MemoryResult.h"

namespace odbctest {

// One result of an execution.
struct ScriptedResult {
    bool isResultSet = false;
    uint32_t rows = 0;            // rows of a result set
    bool hasRowCount = true;      // a row-count result knows its count
    uint64_t rowCount = 0;
    std::vector<int16_t> columns;  // SQL types of a result set's columns
    std::string columnName = "col";
    int16_t precision = 0;         // every column's precision when not 0
    // The cells row by row (bytes in the column's encoding, fixed types their
    // C struct); without them an INTEGER cell holds its row number, 1-based.
    std::vector<std::vector<Cell>> cells;
    // The move to the second row waits until the test releases it.
    bool waitInMove = false;
    // Every column's size (characters of a character column).
    uint32_t columnSize = 10;
};

// What the data store does with one SQL text.
struct ScriptedQuery {
    uint16_t params = 0;
    // The result columns are known after prepare (those of the first result).
    bool describesColumns = false;
    std::vector<ScriptedResult> results;
    // Thrown by the prepare when not empty; "bad_alloc" throws that instead.
    std::string prepareError;
    std::string executeError;  // thrown by the execution when not empty
    bool warnOnExecute = false;
    // "bad_alloc" or "runtime": the execution throws that instead.
    std::string executeThrows;
    // The execution waits until it is canceled, then throws HY008.
    bool blockInExecute = false;
    // The execution waits until the test releases it (or cancels it).
    bool waitForRelease = false;
    // The SQL types of the parameters (INTEGER where not given).
    std::vector<int16_t> paramTypes;
    // The parameter set holding this value (as ReadSource gives it) fails.
    std::string failingValue;
    // The kind of results the executor answers (0, 1 or 2); -1: 2 when a set
    // failed, else 0.
    int resultsKind = -1;
};

struct Script {
    std::map<std::string, ScriptedQuery> queries;
    ScriptedResult catalogResult;

    // What the data store was asked.
    std::vector<std::string> prepared;
    std::vector<std::string> cursorNames;
    int executions = 0;
    int statementCancels = 0;
    int statementClearCancels = 0;
    int executorCancels = 0;
    int executorResets = 0;
    // The data store's reads: each parameter set as "p1=...;p2=...", and the
    // bytes of every pushed piece, in order.
    std::vector<std::string> reads;
    std::string pushedBytes;
    // Rowset sizes the statement layer set on the data-store statement; a
    // request of rowsetSubstitute[0] gets rowsetSubstitute[1] instead.
    std::vector<uintptr_t> rowsetSizesSet;
    uintptr_t rowsetSubstitute[2] = {0, 0};
    std::vector<int> catalogTables;
    std::vector<std::vector<std::string>> catalogArguments;  // "NULL" for a null one
    std::vector<bool> catalogIdentifierFlags;
    // A catalog call says it arrived, then waits until the test releases it.
    bool catalogWaitsForRelease = false;
    // When set, makes the log of each new data-store statement (borrowed; it
    // outlives the statement); otherwise statements log to the connection's.
    std::function<Talvik::Support::ILogger*()> statementLog;

    // A blocked execution says it arrived, then waits for its cancel.
    std::mutex mutex;
    std::condition_variable changed;
    bool executionBlocked = false;
    bool released = false;

    void Reset();
    void WaitUntilExecutionBlocked();
    void Release();
    // Takes the gate back: the next wait blocks again.
    void Rearm();
};
extern Script g_script;

// The SQL texts most tests use: a two-row SELECT with one INTEGER column
// (described after prepare), an INSERT of 3 rows with one INTEGER parameter,
// and an INSERT with one VARCHAR parameter, which tests bind for data at
// execution.
void LoadStandardScript();

// Installs the scripted statements; Uninstall takes them out.
void InstallScriptedStore();
void UninstallScriptedStore();

// A result that replays its script.
class ScriptedResultSet : public Talvik::DSI::IResult {
public:
    ScriptedResultSet(Talvik::DSI::IConnection& io_connection, const ScriptedResult& in_script);

    uint32_t BulkFetch(uint32_t, const std::vector<Talvik::DSI::IBulkProcessor*>&) override { return 0; }
    void CloseCursor() override {}
    void SetDataNeeded(uint16_t, bool) override {}
    bool GetDataNeeded(uint16_t) override { return true; }
    using IResult::RetrieveData;
    bool RetrieveData(uint16_t in_column, Talvik::Support::SqlData* io_data, int32_t in_offset,
                      int32_t in_maxSize) override;
    void MarkCell(uint16_t) override {}
    Talvik::DSI::DSIResultType GetResultType() override
    {
        return m_script.isResultSet ? Talvik::DSI::RESULT_SET : Talvik::DSI::ROW_COUNT;
    }
    bool HasRowCount() override { return !m_script.isResultSet && m_script.hasRowCount; }
    bool GetRowCount(uint64_t& out_count) override;
    Talvik::DSI::IColumns* GetSelectColumns() override
    {
        return m_script.isResultSet ? &m_columns : nullptr;
    }
    bool IsBulkFetchSupported(std::set<uint32_t>&) override { return false; }
    void SetCursorType(Talvik::DSI::DSICursorType) override {}
    void SetFetchRowsetSize(uint32_t) override {}
    bool Move(Talvik::DSI::DSIDirection in_direction, int32_t in_offset) override;

    uint32_t GetRow() const { return m_row; }

private:
    ScriptedResult m_script;
    FakeColumns m_columns;
    uint32_t m_row = 0;
};

// The data store's query executor of one SQL text.
class ScriptedExecutor : public Talvik::DSI::IQueryExecutor {
public:
    ScriptedExecutor(Talvik::DSI::IConnection& io_connection, const ScriptedQuery& in_query);

    void CancelExecute() override;
    void ClearCancel() override;
    Talvik::DSI::IColumns* GetPrepareMetadata() override;
    void PopulateParameters(Talvik::DSI::IParameterManager* in_manager) override;
    void PushParamData(uint32_t, Talvik::DSI::IParameterSource* in_source) override;
    void FinalizePushedParamData() override {}
    void Execute(Talvik::Support::IWarningListener* in_listener, Talvik::DSI::IParameterSetIter*,
                 Talvik::DSI::IParameterSetIter*, Talvik::DSI::IParameterSetStatusSet*) override;
    // The results of the last execution for the real query executor.
    Results* GetResults(Result& out_code) override;
    uint16_t GetNumParams() override { return m_query.params; }
    void Reset() override;

    const ScriptedQuery& GetQuery() const { return m_query; }
    // The results of the last execution, in order.
    std::vector<std::unique_ptr<ScriptedResultSet>>& GetResultSets() { return m_results; }

private:
    Talvik::DSI::IConnection& m_connection;
    ScriptedQuery m_query;
    ScriptedResultSet m_prepareMetadata;
    std::vector<std::unique_ptr<ScriptedResultSet>> m_results;
    bool m_canceled = false;
    bool m_anySetFailed = false;
};

class ScriptedEngine : public Talvik::DSI::IDataEngine {
public:
    explicit ScriptedEngine(Talvik::DSI::IConnection& io_connection) : m_connection(io_connection) {}
    Talvik::DSI::IResult* MakeNewMetadataResult(
        Talvik::DSI::DSIMetadataTableID in_tableId,
        const std::vector<Talvik::Support::Variant>& in_restrictions,
        const Talvik::Support::talvik_wstring& in_escapeChar,
        const Talvik::Support::talvik_wstring& in_identifierQuoteChar,
        bool in_filterAsIdentifier) override;
    Talvik::DSI::IQueryExecutor* Prepare(const Talvik::Support::talvik_wstring& in_sql) override;
    void SetDirectExecute() override {}

private:
    Talvik::DSI::IConnection& m_connection;
};

class ScriptedStatement : public Talvik::DSI::DSIStatement {
public:
    explicit ScriptedStatement(Talvik::DSI::IConnection* in_connection)
        : DSIStatement(in_connection, true),
          m_log(g_script.statementLog ? g_script.statementLog() : nullptr)
    {
    }
    Talvik::Support::ILogger* GetLog() override { return m_log ? m_log : DSIStatement::GetLog(); }
    Talvik::DSI::IDataEngine* CreateDataEngine() override
    {
        return new ScriptedEngine(*GetParentConnection());
    }
    void NotifyCursorNameChange(const Talvik::Support::talvik_wstring& in_name) override;
    void OnCancel() override { ++g_script.statementCancels; }
    Talvik::Support::AttributeData* GetNewSimilarValue(Talvik::DSI::DSIStmtPropertyKey in_key,
                                                       Talvik::Support::AttributeData* in_value) override;
    void SetProperty(Talvik::DSI::DSIStmtPropertyKey in_key,
                     Talvik::Support::AttributeData* in_value) override;
    void ClearCancel() override { ++g_script.statementClearCancels; }

private:
    Talvik::Support::ILogger* m_log;
};

}  // namespace odbctest
