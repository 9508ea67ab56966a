// Batch execution over a scripted data engine: outcomes per text, errors
// kept per text, warnings passed to the statement, stop-on-error, the
// listener restored, and the log lines by level.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DSIConnPropertyKey.h"
#include "DSIDriverSingleton.h"
#include "DSIResults.h"
#include "DSISimpleResultSet.h"
#include "IDataEngine.h"
#include "IParameters.h"
#include "IQueryExecutor.h"
#include "RecordingWarningListener.h"
#include "StatementFixture.h"

using namespace Talvik::DSI;
using conntest::ConnectionWorld;
using stmttest::TestStatement;
using stmttest::U8;
using Talvik::Support::AttributeData;
using Talvik::Support::AutoPtr;
using Talvik::Support::ErrorException;
using Talvik::Support::talvik_wstring;

namespace {

// What the executor of one text does; the text names its script.
struct Script {
    uint16_t params = 0;
    int32_t pushMode = 0;
    // Results to hand back: -1 a row set, -2 an unknown count, else a count.
    std::vector<long long> results{1};
    DSIParamSetStatus status = DSI_PARAMSET_SUCCESS;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;  // posted, and the set marked in error
    bool throwInExecute = false;
};

struct Log {
    std::vector<std::string> executed;
    int enginesDeleted = 0;
    int executorsDeleted = 0;
    int finalized = 0;
};

class RowSet : public DSISimpleResultSet {
public:
    using DSISimpleResultSet::RetrieveData;
    bool RetrieveData(uint16_t, Talvik::Support::SqlData*, int32_t, int32_t) override { return false; }
    bool HasRowCount() override { return false; }
    IColumns* GetSelectColumns() override { return nullptr; }
    void DoCloseCursor() override {}
    bool MoveToNextRow() override { return false; }
};

class ScriptExecutor : public IQueryExecutor {
public:
    ScriptExecutor(const Script& in_script, Log& io_log) : m_script(in_script), m_log(io_log) {}
    ~ScriptExecutor() override { ++m_log.executorsDeleted; }

    void CancelExecute() override {}
    void ClearCancel() override {}
    void PopulateParameters(IParameterManager*) override {}
    void PushParamData(uint32_t, IParameterSource*) override {}
    void FinalizePushedParamData() override { ++m_log.finalized; }
    void Execute(Talvik::Support::IWarningListener* in_listener, IParameterSetIter* in_input,
                 IParameterSetIter*, IParameterSetStatusSet* in_statuses) override
    {
        EXPECT_TRUE(in_input->Next());
        EXPECT_EQ(0, in_input->GetParameterSet()->GetTotalNumParams());
        EXPECT_FALSE(in_input->Next());
        EXPECT_EQ(DSI_PARAMSET_UNUSED, in_statuses->GetStatus(1));
        for (const std::string& w : m_script.warnings)
            in_listener->PostWarning(Talvik::Support::DIAG_GENERAL_WARNING, 2, talvik_wstring(w), -1, -1);
        for (const std::string& e : m_script.errors)
            in_listener->PostError(Talvik::Support::DIAG_GENERAL_ERROR, 2, talvik_wstring(e), -1, -1);
        if (m_script.throwInExecute)
            throw DSIException(Talvik::Support::DIAG_GENERAL_ERROR, talvik_wstring(L"ServerSaidNo"));
        in_statuses->SetStatus(1, m_script.errors.empty() ? m_script.status : DSI_PARAMSET_ERROR);
        for (long long r : m_script.results) {
            if (r == -1)
                m_results.AddResult(new RowSet());
            else if (r == -2)
                m_results.AddResult(new DSISimpleRowCountResult(0xFFFFFFFFu));
            else
                m_results.AddResult(new DSISimpleRowCountResult(static_cast<uint64_t>(r), true));
        }
    }
    using IQueryExecutor::GetResults;
    IResults* GetResults() override { return &m_results; }
    uint16_t GetNumParams() override { return m_script.params; }
    int32_t GetPushedParamMode() override { return m_script.pushMode; }
    bool GetNextPushedParamRequested(uint32_t&, uint16_t&) override { return false; }

private:
    Script m_script;
    Log& m_log;
    DSIResults m_results;
};

class ScriptEngine : public IDataEngine {
public:
    ScriptEngine(std::map<std::string, Script>& in_scripts, Log& io_log) : m_scripts(in_scripts), m_log(io_log) {}
    ~ScriptEngine() override { ++m_log.enginesDeleted; }
    IResult* MakeNewMetadataResult(DSIMetadataTableID, const std::vector<Talvik::Support::Variant>&,
                                   const talvik_wstring&, const talvik_wstring&, bool) override
    {
        return nullptr;
    }
    void SetDirectExecute() override { m_direct = true; }
    using IDataEngine::Prepare;
    IQueryExecutor* Prepare(const talvik_wstring& in_sql) override
    {
        EXPECT_TRUE(m_direct);
        const std::string sql = U8(in_sql);
        m_log.executed.push_back(sql);
        if (sql == "bad syntax")
            throw DSIException(Talvik::Support::DIAG_SYNTAX_ERR_OR_ACCESS_VIOLATION, talvik_wstring(L"SyntaxError"));
        return new ScriptExecutor(m_scripts[sql], m_log);
    }

private:
    std::map<std::string, Script>& m_scripts;
    Log& m_log;
    bool m_direct = false;
};

// The process driver with the properties a batch reads.
class BatchDriver : public conntest::ConnDriver {
public:
    BatchDriver()
    {
        for (DSIDriverPropertyKey key : {7, 8, 9})
            Set(key, AttributeData::MakeNewInt32AttributeData(65532));
        Set(33, AttributeData::MakeNewUInt32AttributeData(0));
        Set(DSI_DRIVER_NATIVE_SQL_ON_PREPARE, AttributeData::MakeNewInt32AttributeData(0));
        Set(DSI_DRIVER_PREPARED_QUERY_LOG_LEVEL, AttributeData::MakeNewInt32AttributeData(4));
    }
};

// A connection whose native SQL marks the text.
class NativeConnection : public conntest::TestConnection {
public:
    using TestConnection::TestConnection;
    void ToNativeSQL(const talvik_wstring& in_sql, talvik_wstring& out_native) override
    {
        if (U8(in_sql) == "untranslatable")
            throw DSIException(Talvik::Support::DIAG_GENERAL_ERROR, talvik_wstring(L"NoNative"));
        out_native = talvik_wstring(std::string("native ") + U8(in_sql));
    }
};

class BatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        try {
            DSIDriverSingleton::SetInstance(&driver, 3);
        } catch (const ErrorException&) {
        }
        ASSERT_EQ(&driver, DSIDriverSingleton::GetDSIDriver());
        statement.makeEngine = [this] { return new ScriptEngine(scripts, log); };
        statement.RegisterWarningListener(&listener);
        scripts["update two"].results = {2};
        scripts["unknown"].results = {-2};
        scripts["fails"].errors = {"RowRejected", "AlsoRejected"};
        scripts["warns"].warnings = {"JustSaying"};
        scripts["warns"].results = {5};
        scripts["params"].params = 1;
        scripts["select"].results = {-1};
        scripts["nothing"].results = {};
        scripts["two results"].results = {1, 2};
        scripts["silent error"].status = DSI_PARAMSET_ERROR;
        scripts["streams"].pushMode = 1;
        scripts["throws"].throwInExecute = true;
        scripts["throws"].warnings = {"BeforeThrow"};
        scripts["throws"].errors = {"PostedFirst"};
    }
    void TearDown() override { DSIDriverSingleton::SetInstance(nullptr, 0); }

    void StopOnError(bool in_on)
    {
        world.connection->SetProperty(DSI_CONN_STOP_ON_ERROR, AttributeData::MakeNewUInt32AttributeData(in_on ? 1 : 0));
    }

    // The walk as text: "2", "?" (unknown) or "E:key,key"; ends at NO_MORE_RESULTS.
    static std::vector<std::string> Walk(IBatchResult& in_batch)
    {
        std::vector<std::string> out;
        for (int guard = 0; guard < 100; ++guard) {
            const IBatchResult::ResultType type = in_batch.MoveNext();
            if (type == IBatchResult::NO_MORE_RESULTS)
                break;
            if (type == IBatchResult::ROWCOUNT_RESULT) {
                EXPECT_TRUE(in_batch.GetCurrentErrors().empty());
                uint64_t count = 0;
                out.push_back(in_batch.GetCurrentRowCount(count) ? std::to_string(count) : "?");
            } else {
                std::string text = "E:";
                for (const ErrorException& e : in_batch.GetCurrentErrors())
                    text += (text.size() > 2 ? "," : "") + U8(e.GetMessageKeyOrText());
                out.push_back(text);
            }
        }
        EXPECT_EQ(IBatchResult::NO_MORE_RESULTS, in_batch.MoveNext());
        return out;
    }

    std::vector<std::string> Run(const std::vector<std::string>& in_texts)
    {
        std::vector<talvik_wstring> texts;
        for (const std::string& t : in_texts)
            texts.push_back(talvik_wstring(t));
        std::unique_ptr<IBatchResult> batch(statement.ExecuteBatch(texts));
        EXPECT_EQ(&listener, statement.GetWarningListener());
        return Walk(*batch);
    }

    BatchDriver driver;
    conntest::TestEnvironment environment{driver};
    std::unique_ptr<NativeConnection> connection{new NativeConnection(&environment)};
    struct {
        std::unique_ptr<NativeConnection>& connection;
    } world{connection};
    TestStatement statement{connection.get()};
    tdw_test::RecordingWarningListener listener;
    std::map<std::string, Script> scripts;
    Log log;
};

}  // namespace

TEST_F(BatchTest, OutcomesPerText)
{
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        bool stopOnError;
        std::vector<std::string> outcomes;
        size_t executed;
    };
    const Case cases[] = {
        {"empty list", {}, false, {}, 0},
        {"count, failure, unknown", {"update two", "fails", "unknown"}, false,
         {"2", "E:RowRejected,AlsoRejected", "?"}, 3},
        {"stop on error", {"update two", "fails", "unknown"}, true, {"2", "E:RowRejected,AlsoRejected"}, 2},
        {"two failures in a row", {"fails", "bad syntax", "unknown", "fails"}, false,
         {"E:RowRejected,AlsoRejected", "E:SyntaxError", "?", "E:RowRejected,AlsoRejected"}, 4},
        {"refusals", {"params", "select", "nothing", "two results", "silent error"}, false,
         {"E:ExecuteBatchParameters", "E:ExecuteBatchResultSet", "E:ExecuteBatchNoResults",
          "E:ExecuteBatchMultipleResults", "E:ExecuteBatchUnknownError"}, 5},
        {"posted errors, then the exception", {"throws"}, false, {"E:PostedFirst,ServerSaidNo"}, 1},
        {"streaming executor", {"streams"}, false, {"1"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log = Log();
        StopOnError(c.stopOnError);
        EXPECT_EQ(c.outcomes, Run(c.texts));
        EXPECT_EQ(c.executed, log.executed.size());
        EXPECT_EQ(c.executed, static_cast<size_t>(log.enginesDeleted));
    }
    // Every executor made was deleted; nothing of the failures reached the statement.
    for (const auto& post : listener.posts)
        EXPECT_FALSE(post.isError) << post.key;
}

TEST_F(BatchTest, WarningsPassErrorsStay)
{
    StopOnError(false);
    EXPECT_EQ((std::vector<std::string>{"5", "E:PostedFirst,ServerSaidNo", "E:RowRejected,AlsoRejected"}),
              Run({"warns", "throws", "fails"}));
    ASSERT_EQ(2u, listener.posts.size());
    EXPECT_EQ("JustSaying", listener.posts[0].key);
    EXPECT_EQ("BeforeThrow", listener.posts[1].key);
    EXPECT_FALSE(listener.posts[0].isError);

    // A second batch reuses the listener and behaves the same.
    listener.posts.clear();
    EXPECT_EQ((std::vector<std::string>{"5"}), Run({"warns"}));
    EXPECT_EQ(1u, listener.posts.size());
    // Outside a batch errors posted through the statement reach its listener.
    statement.GetWarningListener()->PostError(Talvik::Support::DIAG_GENERAL_ERROR, 2, talvik_wstring(L"Later"), -1, -1);
    EXPECT_TRUE(listener.posts.back().isError);
}

TEST_F(BatchTest, NativeSqlAndFailuresOutsideTexts)
{
    driver.Set(DSI_DRIVER_NATIVE_SQL_ON_PREPARE, AttributeData::MakeNewInt32AttributeData(1));
    scripts["native update two"].results = {2};
    EXPECT_EQ((std::vector<std::string>{"2"}), Run({"update two"}));
    EXPECT_EQ((std::vector<std::string>{"native update two"}), log.executed);

    // A failing translation leaves the batch: the caller gets the exception and
    // the statement its listener back.
    std::vector<talvik_wstring> texts{talvik_wstring(L"update two"), talvik_wstring(L"untranslatable")};
    EXPECT_EQ("NoNative", stmttest::Failure([&] { delete statement.ExecuteBatch(texts); }));
    EXPECT_EQ(&listener, statement.GetWarningListener());
    EXPECT_EQ((std::vector<std::string>{"2"}), Run({"update two"}));
}

TEST_F(BatchTest, LogLinesByLevel)
{
    struct Case {
        Talvik::Support::LogLevel level;
        int32_t queryLogLevel;
        size_t info;
        size_t debug;
    };
    const Case cases[] = {
        {Talvik::Support::LOG_WARNING, 4, 0, 0},
        {Talvik::Support::LOG_INFO, 4, 2, 0},
        {Talvik::Support::LOG_INFO, 3, 0, 0},
        {Talvik::Support::LOG_DEBUG, 4, 2, 2},
    };
    for (const Case& c : cases) {
        driver.log.lines.clear();
        driver.log.SetLogLevel(c.level);
        driver.Set(DSI_DRIVER_PREPARED_QUERY_LOG_LEVEL, AttributeData::MakeNewInt32AttributeData(c.queryLogLevel));
        Run({"update two", "fails"});
        const std::vector<std::string> info = driver.log.Of("INFO");
        const std::vector<std::string> debug = driver.log.Of("DEBUG");
        EXPECT_EQ(c.info, info.size()) << c.level;
        EXPECT_EQ(c.debug, debug.size()) << c.level;
        if (!info.empty()) {
            EXPECT_NE(std::string::npos, info[0].find("Executing query: update two")) << info[0];
        }
        if (debug.size() == 2) {
            EXPECT_NE(std::string::npos, debug[0].find("Result for statement 0 is KNOWN_ROWCOUNT(2)")) << debug[0];
            EXPECT_NE(std::string::npos, debug[1].find("Result for statement 1 is ERRORS(0)")) << debug[1];
        }
    }
}

TEST_F(BatchTest, MisuseOfTheBatchResultEndsTheProcess)
{
    std::unique_ptr<IBatchResult> batch(statement.ExecuteBatch({talvik_wstring(L"fails")}));
    uint64_t count = 0;
    EXPECT_DEATH(batch->GetCurrentRowCount(count), "RETURNING == m_addState");
    ASSERT_EQ(IBatchResult::ERROR_RESULT, batch->MoveNext());
    EXPECT_DEATH(batch->GetCurrentRowCount(count), "UNKNOWN_ROWCOUNT == m_resultItr->first");
    statement.RegisterWarningListener(nullptr);
    EXPECT_DEATH(delete statement.ExecuteBatch({talvik_wstring(L"fails")}), "m_wrapped");
}
