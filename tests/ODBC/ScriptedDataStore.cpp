#include "ScriptedDataStore.h"

#include <chrono>

#include "AppDescriptor.h"
#include "AttributeData.h"
#include "Connection.h"
#include "DiagManager.h"
#include "Driver.h"
#include "DSIException.h"
#include "ErrorException.h"
#include "IParameters.h"
#include "ImplParamDescriptor.h"
#include "ImplRowDescriptor.h"
#include "ODBCInternalException.h"
#include "ParamSourceReader.h"
#include "Statement.h"
#include "TestDataStore.h"

namespace odbctest {

using Talvik::ODBC::Statement;
using Talvik::Support::AttributeData;
using Talvik::Support::ErrorException;

Script g_script;

void Script::Reset()
{
    queries.clear();
    catalogResult = ScriptedResult();
    prepared.clear();
    cursorNames.clear();
    executions = statementCancels = statementClearCancels = executorCancels = executorResets = 0;
    reads.clear();
    pushedBytes.clear();
    rowsetSizesSet.clear();
    rowsetSubstitute[0] = rowsetSubstitute[1] = 0;
    catalogTables.clear();
    catalogArguments.clear();
    catalogIdentifierFlags.clear();
    catalogWaitsForRelease = false;
    statementLog = nullptr;
    executionBlocked = false;
    released = false;
}

void Script::Rearm()
{
    std::lock_guard<std::mutex> lock(mutex);
    executionBlocked = released = false;
}

void Script::Release()
{
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
}

void Script::WaitUntilExecutionBlocked()
{
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return executionBlocked; });
}

void LoadStandardScript()
{
    ScriptedResult rows;
    rows.isResultSet = true;
    rows.rows = 2;
    rows.columns = {SQL_INTEGER};
    ScriptedQuery select;
    select.describesColumns = true;
    select.results = {rows};
    g_script.queries["SELECT"] = select;

    ScriptedResult count;
    count.rowCount = 3;
    ScriptedQuery insert;
    insert.params = 1;
    insert.results = {count};
    g_script.queries["INSERT"] = insert;

    ScriptedQuery needData = insert;
    needData.paramTypes = {SQL_VARCHAR};
    g_script.queries["INSERT NEEDDATA"] = needData;

    g_script.catalogResult = rows;
}

ScriptedResultSet::ScriptedResultSet(Talvik::DSI::IConnection& io_connection,
                                     const ScriptedResult& in_script)
    : m_script(in_script)
{
    for (int16_t type : in_script.columns) {
        FakeColumn& column = m_columns.Add(io_connection, type, in_script.columnSize);
        column.name = talvik_wstring(in_script.columnName);
        if (in_script.precision != 0)
            column.GetMetadata()->SetPrecision(in_script.precision);
    }
}

bool ScriptedResultSet::GetRowCount(uint64_t& out_count)
{
    if (!HasRowCount())
        return false;
    out_count = m_script.rowCount;
    return true;
}

bool ScriptedResultSet::RetrieveData(uint16_t in_column, Talvik::Support::SqlData* io_data,
                                     int32_t in_offset, int32_t in_maxSize)
{
    if (m_row == 0 || m_row > m_script.rows)
        throw std::logic_error("RetrieveData off the rows");
    if (!m_script.cells.empty())
        return CopyCellPiece(m_script.cells.at(m_row - 1).at(in_column), io_data, in_offset, in_maxSize);
    if (m_script.columns.at(in_column) != SQL_INTEGER) {
        io_data->SetNull(true);
        return false;
    }
    const int32_t number = static_cast<int32_t>(m_row);
    return CopyCellPiece(Fixed(number), io_data, in_offset, in_maxSize);
}

bool ScriptedResultSet::Move(Talvik::DSI::DSIDirection, int32_t)
{
    if (m_script.waitInMove && m_row == 1) {
        std::unique_lock<std::mutex> lock(g_script.mutex);
        g_script.executionBlocked = true;
        g_script.changed.notify_all();
        g_script.changed.wait(lock, [] { return g_script.released; });
    }
    if (m_row >= m_script.rows)
        return false;
    ++m_row;
    return true;
}

ScriptedExecutor::ScriptedExecutor(Talvik::DSI::IConnection& io_connection,
                                   const ScriptedQuery& in_query)
    : m_connection(io_connection),
      m_query(in_query),
      m_prepareMetadata(io_connection,
                        in_query.results.empty() ? ScriptedResult() : in_query.results.front())
{
}

void ScriptedExecutor::CancelExecute()
{
    std::lock_guard<std::mutex> lock(g_script.mutex);
    ++g_script.executorCancels;
    m_canceled = true;
    g_script.changed.notify_all();
}

void ScriptedExecutor::ClearCancel()
{
    std::lock_guard<std::mutex> lock(g_script.mutex);
    m_canceled = false;
}

Talvik::DSI::IColumns* ScriptedExecutor::GetPrepareMetadata()
{
    return m_query.describesColumns ? m_prepareMetadata.GetSelectColumns() : nullptr;
}

void ScriptedExecutor::PopulateParameters(Talvik::DSI::IParameterManager* in_manager)
{
    for (uint16_t number = 1; number <= m_query.params; ++number) {
        Talvik::DSI::IParameterSource* source = in_manager->RegisterParameter(number);
        source->SetSQLType(number <= m_query.paramTypes.size() ? m_query.paramTypes[number - 1]
                                                               : int16_t(SQL_INTEGER));
        source->SetParameterType(Talvik::DSI::DSI_PARAM_INPUT);
    }
}

void ScriptedExecutor::PushParamData(uint32_t, Talvik::DSI::IParameterSource* in_source)
{
    if (in_source->IsInputDefaultValue() || in_source->GetInputSqlData()->IsNull())
        return;
    Talvik::Support::SqlData* value = in_source->GetInputSqlData();
    g_script.pushedBytes.append(static_cast<const char*>(value->GetBuffer()), value->GetLength());
}

void ScriptedExecutor::Execute(Talvik::Support::IWarningListener* in_listener,
                               Talvik::DSI::IParameterSetIter* in_inputs, Talvik::DSI::IParameterSetIter*,
                               Talvik::DSI::IParameterSetStatusSet* in_statuses)
{
    ++g_script.executions;
    m_results.clear();
    // The real query executor hands the parameter sets over; each is read and
    // given its status.
    std::vector<Talvik::DSI::IParameterSource*> sources;
    m_anySetFailed = false;
    while (in_inputs && in_inputs->Next()) {
        const uint32_t set = in_inputs->GetParameterSetIndex();
        in_inputs->GetParameterSet()->GetParamSources(sources);
        std::string read;
        for (Talvik::DSI::IParameterSource* source : sources)
            read += (read.empty() ? "p" : ";p") + std::to_string(source->GetParameterNumber()) + "=" +
                    ReadSource(*source);
        g_script.reads.push_back(read);
        const bool failed = !m_query.failingValue.empty() && read.find("=" + m_query.failingValue) != std::string::npos;
        m_anySetFailed = m_anySetFailed || failed;
        if (failed && in_listener)
            in_listener->PostError(StoreError(("set " + std::to_string(set) + " failed").c_str()));
        if (in_statuses)
            in_statuses->SetStatus(set, failed ? Talvik::DSI::DSI_PARAMSET_ERROR : Talvik::DSI::DSI_PARAMSET_SUCCESS);
    }
    if (m_query.blockInExecute) {
        std::unique_lock<std::mutex> lock(g_script.mutex);
        g_script.executionBlocked = true;
        g_script.changed.notify_all();
        g_script.changed.wait(lock, [this] { return m_canceled; });
        throw Talvik::DSI::OperationCanceledException(Talvik::Support::ODBC_ERROR,
                                                      talvik_wstring("OperationCanceled"));
    }
    if (m_query.waitForRelease) {
        std::unique_lock<std::mutex> lock(g_script.mutex);
        g_script.executionBlocked = true;
        g_script.changed.notify_all();
        g_script.changed.wait(lock, [this] { return g_script.released || m_canceled; });
    }
    if (m_query.executeThrows == "bad_alloc")
        throw std::bad_alloc();
    if (m_query.executeThrows == "runtime")
        throw std::runtime_error("the scripted store broke");
    if (!m_query.executeError.empty())
        throw StoreError(m_query.executeError.c_str());
    if (m_query.warnOnExecute && in_listener)
        in_listener->PostWarning(Talvik::Support::DIAG_GENERAL_WARNING, Talvik::Support::ODBC_ERROR,
                                 talvik_wstring("GenErr"), -1, -1);
    for (const ScriptedResult& result : m_query.results)
        m_results.emplace_back(new ScriptedResultSet(m_connection, result));
}

namespace {

// The last execution's results as the data store hands them to the real query
// executor: in order, none after the last.
class ScriptedResultList : public Talvik::DSI::IQueryExecutor::Results {
public:
    explicit ScriptedResultList(std::vector<std::unique_ptr<ScriptedResultSet>>& in_results)
        : m_results(in_results)
    {
    }
    bool GetResultsCount(uint64_t& out_count) override
    {
        out_count = m_results.size();
        return true;
    }
    bool GetSourceParameterSet(uint32_t&) const override { return false; }
    Talvik::DSI::IResult* Next(Talvik::Support::IWarningListener&, Talvik::DSI::IParameterSetIter&,
                               Talvik::DSI::IParameterSetStatusSet&) override
    {
        return m_next < m_results.size() ? m_results[m_next++].get() : nullptr;
    }

private:
    std::vector<std::unique_ptr<ScriptedResultSet>>& m_results;
    size_t m_next = 0;
};

}  // namespace

Talvik::DSI::IQueryExecutor::Results* ScriptedExecutor::GetResults(Result& out_code)
{
    // By default a failed set makes the execution's code SQL_SUCCESS_WITH_INFO.
    if (m_query.resultsKind >= 0)
        out_code = static_cast<Result>(m_query.resultsKind);
    else
        out_code = m_anySetFailed ? RESULT_2 : RESULT_0;
    return new ScriptedResultList(m_results);
}

void ScriptedExecutor::Reset() { ++g_script.executorResets; }

Talvik::DSI::IResult* ScriptedEngine::MakeNewMetadataResult(
    Talvik::DSI::DSIMetadataTableID in_tableId,
    const std::vector<Talvik::Support::Variant>& in_restrictions, const talvik_wstring&,
    const talvik_wstring&, bool in_filterAsIdentifier)
{
    g_script.catalogTables.push_back(in_tableId);
    std::vector<std::string> arguments;
    for (const Talvik::Support::Variant& argument : in_restrictions) {
        const talvik_wstring& text = argument.GetWStringValue();
        arguments.push_back(text.IsNull() ? "NULL" : text.GetAsAnsiString(Talvik::Support::ENC_UTF_8));
    }
    g_script.catalogArguments.push_back(arguments);
    g_script.catalogIdentifierFlags.push_back(in_filterAsIdentifier);
    if (g_script.catalogWaitsForRelease) {
        std::unique_lock<std::mutex> lock(g_script.mutex);
        g_script.executionBlocked = true;
        g_script.changed.notify_all();
        g_script.changed.wait(lock, [] { return g_script.released; });
    }
    return new ScriptedResultSet(m_connection, g_script.catalogResult);
}

Talvik::DSI::IQueryExecutor* ScriptedEngine::Prepare(const talvik_wstring& in_sql)
{
    const std::string sql = in_sql.GetAsAnsiString(Talvik::Support::ENC_UTF_8);
    g_script.prepared.push_back(sql);
    std::map<std::string, ScriptedQuery>::const_iterator found = g_script.queries.find(sql);
    if (found == g_script.queries.end())
        throw StoreError(("no script for " + sql).c_str());
    if (found->second.prepareError == "bad_alloc")
        throw std::bad_alloc();
    if (!found->second.prepareError.empty())
        throw StoreError(found->second.prepareError.c_str());
    return new ScriptedExecutor(m_connection, found->second);
}

void ScriptedStatement::NotifyCursorNameChange(const talvik_wstring& in_name)
{
    g_script.cursorNames.push_back(in_name.GetAsAnsiString(Talvik::Support::ENC_UTF_8));
    DSIStatement::NotifyCursorNameChange(in_name);
}

Talvik::Support::AttributeData* ScriptedStatement::GetNewSimilarValue(
    Talvik::DSI::DSIStmtPropertyKey in_key, Talvik::Support::AttributeData* in_value)
{
    if (in_key == Talvik::DSI::DSI_STMT_ROWSET_SIZE && g_script.rowsetSubstitute[0] != 0 &&
        in_value->GetUIntNativeValue() == g_script.rowsetSubstitute[0])
        return AttributeData::MakeNewUIntNativeAttributeData(g_script.rowsetSubstitute[1]);
    return nullptr;
}

void ScriptedStatement::SetProperty(Talvik::DSI::DSIStmtPropertyKey in_key,
                                    Talvik::Support::AttributeData* in_value)
{
    if (in_key == Talvik::DSI::DSI_STMT_ROWSET_SIZE)
        g_script.rowsetSizesSet.push_back(in_value->GetUIntNativeValue());
    DSIStatement::SetProperty(in_key, in_value);
}

void InstallScriptedStore()
{
    g_store.makeStatement = [](Talvik::DSI::IConnection* in_connection) {
        return new ScriptedStatement(in_connection);
    };
}

void UninstallScriptedStore()
{
    g_store.makeStatement = nullptr;
}

}  // namespace odbctest
