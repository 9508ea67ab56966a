// A statement stand-in for the query executor and its parameter sets: an
// implicit APD and an IPD over an allocated connection of the test data
// store, its diagnostics, and answers the tests set (ODBC version, semantics).
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "DataParamSource.h"
#include "DSISimpleResultSet.h"
#include "DescriptorFixture.h"
#include "ExecutedSQLInfo.h"
#include "IResult.h"
#include "IDataEngine.h"
#include "IQueryExecutor.h"
#include "ImplDescriptorFixture.h"
#include "ImplParamDescriptor.h"
#include "ImplRowDescriptor.h"
#include "ODBCSemantics.h"
#include "ParamSourceReader.h"
#include "QueryExecutorStatement.h"
#include "SQLState.h"
#include "TypedDataWrapper/CToSqlConverterTableBuilder.h"
#include "TypedDataWrapper/Conversions/SqlToCConverterTableBuilder.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace odbctest {

using Talvik::ODBC::ImplParamDescriptor;
using Talvik::ODBC::ImplParamDescriptorRecord;

// Fills the C-to-SQL and SQL-to-C tables of a converter factory (the test
// data store's starts empty).
struct FactoryTables : Talvik::Support::SqlConverterFactory {
    // Works on a factory that is not a FactoryTables; deriving from the base class merely gives
    // access to its members and types. The fixture calls it before it builds a statement, so that
    // conversions find their entries.
    static void Fill(Talvik::Support::SqlConverterFactory& io_factory,
                     Talvik::Support::IConversionFlagsSource* in_flags)
    {
        // Taking the member's address through FactoryTables satisfies the access rule for a
        // protected member, while the pointer still belongs to the base class and can be applied
        // to any factory. The cast below views the C-to-SQL table as rows of TABLE_DIMENSION
        // builders, so the layout of that table and the dimension have to agree.
        Tables& tables = (io_factory.*(&FactoryTables::OwnTables))();
        Talvik::Support::InitializeCToSqlConverterTable(
            in_flags, reinterpret_cast<CToSqlBuilder(*)[TABLE_DIMENSION]>(tables.cToSql));
        Talvik::Support::InitializeSqlToCConverterTable(in_flags, tables.sqlToC);
    }
};

// A result of the scripted data store: a row count (known or not) or a row
// set, with its executed-statement text.
class ScriptedResult : public Talvik::DSI::DSISimpleRowCountResult {
public:
    // The row count and whether it is known go to the base class; the type is kept apart, so one
    // class can play both kinds of result. The text is widened for the executed-statement info.
    ScriptedResult(Talvik::DSI::DSIResultType in_type, uint64_t in_rows, bool in_known,
                   const char* in_text)
        : DSISimpleRowCountResult(in_rows, in_known),
          m_type(in_type),
          m_info(in_type == Talvik::DSI::RESULT_SET ? 1 : 82, Talvik::Support::talvik_wstring(in_text))
    {
    }
    // Overridden because the base class stands for a row count, while a script may ask for
    // RESULT_SET.
    Talvik::DSI::DSIResultType GetResultType() override { return m_type; }
    // Refers into this object, so the reference is good for as long as the executor keeps the
    // result.
    const Talvik::DSI::ExecutedSQLInfo& GetExecutedSQLInfo() const override { return m_info; }

private:
    Talvik::DSI::DSIResultType m_type;
    Talvik::DSI::ExecutedSQLInfo m_info;
};

// The data store's results over a list the executor owns; each move may run
// the test's hook (statuses and output are written while results move).
class ScriptedResults : public Talvik::DSI::IQueryExecutor::Results {
public:
    // The list is held by reference and must outlive this object; the hook is this object's own
    // copy.
    ScriptedResults(std::vector<std::unique_ptr<ScriptedResult>>& in_results,
                    std::function<void(size_t, Talvik::DSI::IParameterSetIter&,
                                       Talvik::DSI::IParameterSetStatusSet&)>
                        in_onNext)
        : m_results(in_results), m_onNext(std::move(in_onNext))
    {
    }
    // Counts the whole list, including results already handed out; true says that the count is
    // known.
    bool GetResultsCount(uint64_t& out_count) override
    {
        out_count = m_results.size();
        return true;
    }
    // Answers the number of results handed out so far, which ties the first result to set 1, the
    // second to set 2 and so on. Before the first Next it is 0.
    bool GetSourceParameterSet(uint32_t& out_paramSet) const override
    {
        out_paramSet = static_cast<uint32_t>(m_next);
        return true;
    }
    Talvik::DSI::IResult* Next(Talvik::Support::IWarningListener&,
                               Talvik::DSI::IParameterSetIter& io_outputs,
                               Talvik::DSI::IParameterSetStatusSet& io_statuses) override
    {
        // The hook runs before the result is picked and gets the index about to be returned. It
        // also runs for the call that finds no more results: with two results it sees 0, 1 and
        // then 2.
        if (m_onNext)
            m_onNext(m_next, io_outputs, io_statuses);
        // Hands out a plain pointer that the list still owns, so the caller must not delete it. At
        // the end the position stays put, and further calls keep answering null.
        return m_next < m_results.size() ? m_results[m_next++].get() : nullptr;
    }

private:
    std::vector<std::unique_ptr<ScriptedResult>>& m_results;
    std::function<void(size_t, Talvik::DSI::IParameterSetIter&, Talvik::DSI::IParameterSetStatusSet&)>
        m_onNext;
    // Index of the next result, and so also the number already handed out.
    size_t m_next = 0;
};

// The data store's executor: it walks the input sets and records what it
// reads ("p1=...;p2=..." per set), reports each set's status, writes outputs
// with the test's function, records pushed pieces, and counts its calls.
struct ScriptedExecutor : Talvik::DSI::IQueryExecutor {
    void CancelExecute() override { ++cancels; }
    void ClearCancel() override { ++clearCancels; }
    void PopulateParameters(Talvik::DSI::IParameterManager*) override {}
    void PushParamData(uint32_t in_set, Talvik::DSI::IParameterSource* in_source) override
    {
        // A piece is recorded as "set:parameter=" and its length in bytes, "NULL" or "default":
        // five bytes for parameter 1 of set 2 give "2:1=5".
        std::string piece = std::to_string(in_set) + ":" +
                            std::to_string(in_source->GetParameterNumber()) + "=";
        // The default case is settled first, so the value of such a parameter is not asked for.
        if (in_source->IsInputDefaultValue())
            piece += "default";
        else if (in_source->GetInputSqlData()->IsNull())
            piece += "NULL";
        else
            piece += std::to_string(in_source->GetInputSqlData()->GetLength());
        pushed.push_back(piece);
        // The bytes are collected on request only, and run together without a boundary between
        // pieces, sets or parameters; the lengths in `pushed` tell where one piece ends. Default
        // and NULL pieces add nothing.
        if (keepPushedBytes && !in_source->IsInputDefaultValue() &&
            !in_source->GetInputSqlData()->IsNull())
            pushedBytes.append(static_cast<const char*>(in_source->GetInputSqlData()->GetBuffer()),
                               in_source->GetInputSqlData()->GetLength());
    }
    void FinalizePushedParamData() override { ++finalized; }
    // Reads the input sets to the end before it touches the output sets. An exception that leaves
    // the first loop therefore means that no output is written, while the sets read so far stay in
    // `reads`.
    void Execute(Talvik::Support::IWarningListener* in_listener,
                 Talvik::DSI::IParameterSetIter* in_inputs, Talvik::DSI::IParameterSetIter* in_outputs,
                 Talvik::DSI::IParameterSetStatusSet* in_statuses) override
    {
        ++executes;
        std::vector<Talvik::DSI::IParameterSource*> sources;
        for (;;) {
            // Moving to a set can throw, so Next itself is inside the try block, while reading the
            // sources is not.
            try {
                if (!in_inputs->Next())
                    break;
            } catch (const Talvik::Support::ErrorException& error) {
                // Without continueOnError the error ends the execution and goes to the caller.
                // With it, the error is posted, the set the iterator stands on is marked as
                // failed, and the loop goes on to the next one. This relies on the iterator having
                // moved on even when Next throws.
                if (!continueOnError)
                    throw;
                in_listener->PostError(error);
                in_statuses->SetStatus(in_inputs->GetParameterSetIndex(),
                                       Talvik::DSI::DSI_PARAMSET_ERROR);
                continue;
            }
            const uint32_t set = in_inputs->GetParameterSetIndex();
            in_inputs->GetParameterSet()->GetParamSources(sources);
            std::string read;
            // The separator depends on whether the text is still empty, so it stands between
            // parameters only: 7 and NULL give "p1=7;p2=NULL". A set without input parameters is
            // recorded as an empty string.
            for (Talvik::DSI::IParameterSource* source : sources)
                read += (read.empty() ? "p" : ";p") + std::to_string(source->GetParameterNumber()) +
                        "=" + ReadSource(*source);
            reads.push_back(read);
            // Reported after the set was read. The test's function gets the set number and picks
            // the status; without one, the set succeeds.
            in_statuses->SetStatus(set, status ? status(set) : Talvik::DSI::DSI_PARAMSET_SUCCESS);
        }
        // The output sets are walked to the end even when nothing is written, so the iterator
        // always sees its full run.
        while (in_outputs->Next()) {
            if (!writeOutput)
                continue;
            in_outputs->GetParameterSet()->GetParamSources(sources);
            for (Talvik::DSI::IParameterSource* source : sources)
                writeOutput(in_outputs->GetParameterSetIndex(), *source);
        }
    }
    uint16_t GetNumParams() override { return numParams; }
    // Gives the caller a new object at each call, starting again at the first result. The objects
    // share this executor's list, so the executor has to outlive them; the hook is copied, so set
    // onNextResult before this call.
    Results* GetResults(Result& out_code) override
    {
        out_code = static_cast<Result>(resultKind);
        return new ScriptedResults(results, onNextResult);
    }
    Talvik::DSI::IColumns* GetPrepareMetadata() override { return nullptr; }
    int32_t GetPushedParamMode() override { return pushedMode; }
    // Serves the requests in list order and removes them as it goes. Once the list is empty it
    // returns false and leaves both output arguments untouched.
    bool GetNextPushedParamRequested(uint32_t& out_set, uint16_t& out_param) override
    {
        if (requests.empty())
            return false;
        out_set = requests.front().first;
        out_param = requests.front().second;
        requests.erase(requests.begin());
        return true;
    }
    // Results are handed out in the order they are added. With in_known false, the base class is
    // told that the row count is not known.
    void AddResult(Talvik::DSI::DSIResultType in_type, uint64_t in_rows, const char* in_text,
                   bool in_known = true)
    {
        results.emplace_back(new ScriptedResult(in_type, in_rows, in_known, in_text));
    }

    // Set by the test, independent of how many parameters are bound on the statement.
    uint16_t numParams = 0;
    // Cast to the Result code that GetResults reports, so a test must pick a value of that
    // enumeration.
    int32_t resultKind = 0;
    int32_t pushedMode = 0;
    std::vector<std::pair<uint32_t, uint16_t>> requests;  // (set, parameter) a streaming store asks for
    // Owns the results; pointers given out by ScriptedResults::Next are valid only while they stay
    // in this list.
    std::vector<std::unique_ptr<ScriptedResult>> results;
    std::function<void(size_t, Talvik::DSI::IParameterSetIter&, Talvik::DSI::IParameterSetStatusSet&)>
        onNextResult;
    // Whether Execute carries on after a set whose Next throws.
    bool continueOnError = false;
    bool keepPushedBytes = false;
    std::function<Talvik::DSI::DSIParamSetStatus(uint32_t)> status;
    std::function<void(uint32_t, Talvik::DSI::IParameterSource&)> writeOutput;
    // One entry per set that was read; a set whose Next threw leaves none, so positions can differ
    // from set numbers after an error.
    std::vector<std::string> reads;
    std::vector<std::string> pushed;
    std::string pushedBytes;
    int executes = 0;
    int finalized = 0;
    int cancels = 0;
    int clearCancels = 0;
};

// A data engine whose Prepare hands out the next scripted executor.
struct ScriptedEngine : Talvik::DSI::IDataEngine {
    Talvik::DSI::IResult* MakeNewMetadataResult(Talvik::DSI::DSIMetadataTableID,
                                                const std::vector<Talvik::Support::Variant>&,
                                                const Talvik::Support::talvik_wstring&,
                                                const Talvik::Support::talvik_wstring&, bool) override
    {
        return nullptr;
    }
    // Passes ownership of `next` to the caller and leaves it empty, so a second Prepare needs a
    // new executor set first or it hands out null. A test that wants to look at the executor later
    // has to keep a plain pointer before this call.
    Talvik::Support::AutoPtr<Talvik::DSI::IQueryExecutor> Prepare(const Talvik::Support::talvik_wstring&,
                                                                  bool in_isAutoIPD) override
    {
        autoIPD = in_isAutoIPD;
        return Talvik::Support::AutoPtr<Talvik::DSI::IQueryExecutor>(next.release());
    }
    void SetDirectExecute() override { ++directs; }

    // One default executor is ready from the start; a test can script it or put another in its
    // place.
    std::unique_ptr<ScriptedExecutor> next{new ScriptedExecutor()};
    bool autoIPD = false;
    int directs = 0;
};

// Semantics whose status-array hook answers what the test sets.
struct ScriptedSemantics : Talvik::DSI::ODBCSemantics {
    // Ignores its arguments and answers the flag. True makes the status set leave the
    // application's array alone and use one of its own; the call count shows whether the hook was
    // asked at all.
    bool HandleParameterSetStatuses(Talvik::DSI::IQueryExecutor&, unsigned short*, unsigned short*,
                                    uint32_t) override
    {
        ++statusHookCalls;
        return privateStatuses;
    }
    bool privateStatuses = false;
    int statusHookCalls = 0;
};

// Owner of the three descriptors and statement for the executor in one object, so both sides share
// the same diagnostics and connection. The connection is held by reference and must outlive the
// statement.
class FakeStatement : public Talvik::ODBC::IDescriptorOwner,
                      public Talvik::ODBC::QueryExecutorStatement {
public:
    // The descriptors get `this` as their owner while the object is still being built. They are
    // declared after the diagnostics and attributes, so those exist before them and are destroyed
    // after them. The three handle values merely have to differ.
    explicit FakeStatement(Connection& io_connection)
        : m_connection(io_connection),
          m_diagManager(io_connection.GetDiagManager().GetMessageSource()),
          m_attributes(&m_diagManager),
          m_apd(Handle(0x5001), &io_connection.GetDiagManager().GetMessageSource(),
                io_connection.GetLog(), false, this),
          m_ipd(Handle(0x5002), &io_connection.GetDiagManager().GetMessageSource(),
                io_connection.GetLog(), this),
          m_ird(Handle(0x5003), &io_connection.GetDiagManager().GetMessageSource(),
                io_connection.GetLog(), this)
    {
        // Sets the version for the diagnostics only. The odbcVersion field answers GetODBCVersion
        // separately, so changing it in a test does not reach the diagnostics.
        m_diagManager.SetODBCVersion(SQL_OV_ODBC3);
    }

    // IDescriptorOwner
    Talvik::Support::CriticalSection& GetCriticalSection() override { return m_criticalSection; }
    Talvik::ODBC::Attributes* GetAttributes() override { return &m_attributes; }
    DiagManager& GetDiagManager() override { return m_diagManager; }
    Connection* GetParentConnection() override { return &m_connection; }
    // Nothing to drop: the descriptors are members and go with the statement.
    void DropDescriptor(Descriptor*) override {}

    // QueryExecutorStatement
    AppDescriptor* GetAPD() override { return &m_apd; }
    ImplParamDescriptor* GetIPD() override { return &m_ipd; }
    Talvik::ODBC::ImplRowDescriptor* GetIRD() override { return &m_ird; }
    Talvik::DSI::IConnection& GetDSIConnection() override { return *m_connection.GetDSIConnection(); }
    Talvik::Support::IWarningListener* GetDSIWarningListener() override { return &m_diagManager; }
    Talvik::Support::ILogger* GetLog() override { return m_connection.GetLog(); }
    uint32_t GetODBCVersion() override { return odbcVersion; }
    Talvik::DSI::ODBCSemantics& GetSemantics() override { return semantics; }
    // Keeps a copy of the text, as UTF-8, so it can be checked after the result is gone; a later
    // result overwrites it.
    void OnNewResult(Talvik::DSI::IResult& in_result) override
    {
        ++newResults;
        const Talvik::DSI::ExecutedSQLInfo& info = in_result.GetExecutedSQLInfo();
        announced = info.GetDescription().GetAsAnsiString(Talvik::Support::ENC_UTF_8);
    }
    // Decides per parameter whether the layer converts pushed data or the data store takes the
    // pieces as they are. Character and binary data on both sides goes to the store: SQL_VARCHAR
    // from SQL_C_CHAR gives false. SQL_VARCHAR from SQL_C_SLONG and SQL_INTEGER from SQL_C_CHAR
    // both give true.
    bool ShouldZORQHandlePushedParamsFor(const Talvik::Support::SqlTypeMetadata& in_sql,
                                         const AppDescriptorRecord& in_record) const override
    {
        if (layerHandlesAll)
            return true;
        const auto textLike = [](bool in_char, bool in_binary) { return in_char || in_binary; };
        const bool sqlText = textLike(in_sql.IsAnyCharacterType(), in_sql.IsBinaryType());
        const Talvik::Support::SqlCTypeMetadata* c = in_record.GetCMetadata();
        // SQL_C_DEFAULT takes its C type from the SQL type, so the SQL side alone decides: true
        // for SQL_INTEGER, false for SQL_VARCHAR.
        if (in_record.GetConciseType() == SQL_C_DEFAULT)
            return !sqlText;
        return sqlText ? !textLike(c->IsAnyCharacterType(), c->IsBinaryType()) : true;
    }

    // Binds parameter in_param as SQLBindParameter does, on both descriptors;
    // without an indicator array the length array serves as both.
    void Bind(uint16_t in_param, int16_t in_ioType, int16_t in_cType, int16_t in_sqlType,
              SQLULEN in_columnSize, void* in_data, SQLLEN in_bufferLength, SQLLEN* in_lengths,
              SQLLEN* in_indicators = nullptr)
    {
        // SQLSetDescFieldW takes integer fields by value in its pointer argument, so the numbers
        // are cast, not passed by address.
        const auto arg = [](intptr_t in_value) { return reinterpret_cast<SQLPOINTER>(in_value); };
        // A failing ASSERT returns from this method only, not from the test that called it, so
        // later steps of the test still run. The macro also requires the method to return void.
        ASSERT_EQ(SQL_SUCCESS, m_apd.SQLSetDescFieldW(in_param, SQL_DESC_CONCISE_TYPE, arg(in_cType), 0));
        ASSERT_EQ(SQL_SUCCESS,
                  m_apd.SQLSetDescFieldW(in_param, SQL_DESC_OCTET_LENGTH, arg(in_bufferLength), 0));
        ASSERT_EQ(SQL_SUCCESS, m_apd.SQLSetDescFieldW(in_param, SQL_DESC_OCTET_LENGTH_PTR, in_lengths, 0));
        ASSERT_EQ(SQL_SUCCESS, m_apd.SQLSetDescFieldW(in_param, SQL_DESC_INDICATOR_PTR,
                                                      in_indicators ? in_indicators : in_lengths, 0));
        // Comes last on the application descriptor: in ODBC, setting the data pointer binds the
        // record and has its fields checked, and changing a field such as the type afterwards can
        // unbind it again.
        ASSERT_EQ(SQL_SUCCESS, m_apd.SQLSetDescFieldW(in_param, SQL_DESC_DATA_PTR, in_data, 0));
        // The type goes before the length, because setting a type can reset the length to that
        // type's default.
        ASSERT_EQ(SQL_SUCCESS, m_ipd.SQLSetDescFieldW(in_param, SQL_DESC_CONCISE_TYPE, arg(in_sqlType), 0));
        ASSERT_EQ(SQL_SUCCESS,
                  m_ipd.SQLSetDescFieldW(in_param, SQL_DESC_PARAMETER_TYPE, arg(in_ioType), 0));
        // A size of 0 leaves the length field alone, which suits fixed-size types such as
        // SQL_INTEGER.
        if (in_columnSize) {
            ASSERT_EQ(SQL_SUCCESS, m_ipd.SQLSetDescFieldW(in_param, SQL_DESC_LENGTH,
                                                          arg(static_cast<intptr_t>(in_columnSize)), 0));
        }
    }
    void SetArraySize(SQLULEN in_rows)
    {
        // Record 0 addresses the descriptor's header. The row count travels in the pointer
        // argument itself, and 0 is accepted.
        ASSERT_EQ(SQL_SUCCESS, m_apd.SQLSetDescFieldW(0, SQL_DESC_ARRAY_SIZE,
                                                      reinterpret_cast<SQLPOINTER>(in_rows), 0));
    }
    void SetOperations(SQLUSMALLINT* in_operations)
    {
        // On the application descriptor this header field is the operation array, read to find
        // ignored rows. The pointer is kept, so the array must live as long as it is in use; null
        // removes it.
        ASSERT_EQ(SQL_SUCCESS, m_apd.SQLSetDescFieldW(0, SQL_DESC_ARRAY_STATUS_PTR, in_operations, 0));
    }
    void SetStatuses(SQLUSMALLINT* in_statuses)
    {
        // The same field on the implementation descriptor is the status array, which is written
        // to, with one entry per row, ignored rows included.
        ASSERT_EQ(SQL_SUCCESS, m_ipd.SQLSetDescFieldW(0, SQL_DESC_ARRAY_STATUS_PTR, in_statuses, 0));
    }
    void SetProcessed(SQLULEN* in_processed)
    {
        // The count is written through this pointer, so the variable must outlive the execution.
        ASSERT_EQ(SQL_SUCCESS, m_ipd.SQLSetDescFieldW(0, SQL_DESC_ROWS_PROCESSED_PTR, in_processed, 0));
    }

    // Can be changed by a test between calls, as GetODBCVersion reads it anew each time.
    uint32_t odbcVersion = SQL_OV_ODBC3;
    // Every data-at-execution parameter is converted by the layer, text too.
    bool layerHandlesAll = false;
    // Public so that a test can set the hook's answer before it builds a status set.
    ScriptedSemantics semantics;
    int newResults = 0;
    std::string announced;  // the executed-statement text of the last announced result

private:
    Connection& m_connection;
    Talvik::Support::CriticalSection m_criticalSection;
    DiagManager m_diagManager;
    StmtAttributes m_attributes;
    ImplicitAppDescriptor m_apd;
    ImplParamDescriptor m_ipd;
    Talvik::ODBC::ImplRowDescriptor m_ird;
};

class QueryExecutorTest : public DescriptorTest {
protected:
    void SetUp() override
    {
        // The base class goes first, because it provides the connection used below.
        DescriptorTest::SetUp();
        Talvik::DSI::IConnection* connection = m_connection->GetDSIConnection();
        // The converter tables belong to the connection's factory and are filled before the
        // statement exists, so the first bind can already rely on them.
        FactoryTables::Fill(*connection->GetSqlConverterFactory(), connection);
        m_statement.reset(new FakeStatement(*m_connection));
    }
    void TearDown() override
    {
        // The statement refers to the connection, its log and its message source, so it has to go
        // before the base class takes the connection down.
        m_statement.reset();
        DescriptorTest::TearDown();
    }

    // The key of the ErrorException the call throws, "" when it throws none.
    static std::string KeyOf(const std::function<void()>& in_call)
    {
        // Only ErrorException is caught; another exception leaves the helper and fails the test.
        try {
            in_call();
        } catch (const Talvik::Support::ErrorException& error) {
            return error.GetMessageKeyOrText().GetAsAnsiString(Talvik::Support::ENC_UTF_8);
        }
        // An empty key marks a call that did not throw, so comparing with an expected key also
        // fails when the error is missing.
        return "";
    }
    // "STATE key row column" of the ErrorException the call throws, "" for none.
    static std::string ErrorOf(const std::function<void()>& in_call)
    {
        try {
            in_call();
        } catch (const Talvik::Support::ErrorException& error) {
            // The parts are joined by single blanks, row before column: an error at row 2, column
            // 1 ends in " 2 1". One comparison thus covers the SQLSTATE, the message key and the
            // position.
            return std::string(Talvik::Support::SQLState(error.GetStateKey()).c_str()) + " " +
                   error.GetMessageKeyOrText().GetAsAnsiString(Talvik::Support::ENC_UTF_8) + " " +
                   std::to_string(error.GetRowNumber()) + " " + std::to_string(error.GetColumnNumber());
        }
        return "";
    }

    std::unique_ptr<FakeStatement> m_statement;
};

}  // namespace odbctest
