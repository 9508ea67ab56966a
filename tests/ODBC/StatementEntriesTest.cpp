// The statement exports called as an application calls them, over the
// scripted data store with the driver's own attribute store: handles made by
// SQLAllocHandle, bad input, the plain forms' length rules and the refusals
// around a pending asynchronous call.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cfenv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DSILogger.h"
#include "EntryFrame.h"
#include "IODBCTask.h"
#include "StatementFixture.h"

namespace odbctest {
namespace {

// An asynchronous call of another function that has not been collected.
class PendingTask : public Talvik::ODBC::IODBCTask {
public:
    explicit PendingTask(uint16_t in_functionId) : m_functionId(in_functionId) {}
    void Run() override {}
    uint16_t GetODBCFunctionID() const override { return m_functionId; }
    // Never done, so the statement keeps treating the call as outstanding until ClearPendingTask
    // takes the task away.
    bool IsDone() override { return false; }
    SQLRETURN GetResult() override { return SQL_STILL_EXECUTING; }
    // Returns at once although the task is never done; a real wait would have no end for whoever
    // waits on the task.
    void WaitUntilDone() override {}

private:
    uint16_t m_functionId;
};

// A data-store statement that declares one text attribute of its own.
const SQLINTEGER CUSTOM_TEXT_ATTRIBUTE = 30001;
class CustomAttributeStatement : public ScriptedStatement {
public:
    explicit CustomAttributeStatement(Talvik::DSI::IConnection* in_connection) : ScriptedStatement(in_connection) {}
    bool IsCustomProperty(int32_t in_key) override { return CUSTOM_TEXT_ATTRIBUTE == in_key; }
    Talvik::Support::AttributeData* GetCustomProperty(int32_t in_key) override
    {
        return CUSTOM_TEXT_ATTRIBUTE == in_key ? m_text.get() : ScriptedStatement::GetCustomProperty(in_key);
    }
    void SetCustomProperty(int32_t in_key, Talvik::Support::AttributeData* in_value) override
    {
        // Checked before ownership is taken: a value for another id is handed on untouched and
        // m_text stays as it was.
        if (CUSTOM_TEXT_ATTRIBUTE != in_key)
            return ScriptedStatement::SetCustomProperty(in_key, in_value);
        m_text.reset(in_value);
    }
    // Reads the stored text without going through the driver's getters, so tests can tell what
    // reached the data store from what a getter would return.
    std::string Text() const { return m_text->GetWStringValue()->GetAsAnsiString(Talvik::Support::ENC_UTF_8); }

private:
    std::unique_ptr<Talvik::Support::AttributeData> m_text{
        Talvik::Support::AttributeData::MakeNewWStringAttributeData(Talvik::Support::talvik_wstring("initial"))};
};

// The plain ODBC prototypes take non-const text even for input. The const is cast away from string
// literals here, so the result may go only into arguments that are read.
SQLCHAR* Plain(const char* in_text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(in_text)); }

// Calls go through the exported functions with m_stmt, while m_statement gives access to the same
// object from inside for its records, state and pending task. The two name one statement and have
// to be made and freed together.
class StatementEntriesTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        g_script.Reset();
        LoadStandardScript();
        ScriptedResult named;
        named.isResultSet = true;
        named.rows = 1;
        named.columns = {SQL_VARCHAR};
        named.columnName = "ABCDEF";
        ScriptedQuery select;
        select.describesColumns = true;
        select.results = {named};
        g_script.queries["SELECT NAMED"] = select;
        named.columnName = "\xC3\xA4\xC3\xB6\xC3\xBC";  // three letters of two bytes in UTF-8
        // The result is copied into the query and the query into the script, so changing named
        // afterwards does not alter "SELECT NAMED".
        select.results = {named};
        g_script.queries["SELECT UMLAUTS"] = select;
        InstallScriptedStore();
        // Replaces the statement factory after the store is installed and before the statement
        // below is constructed, so that m_statement ends up on a CustomAttributeStatement; one
        // test casts to it.
        g_store.makeStatement = [](Talvik::DSI::IConnection* in_connection) {
            return new CustomAttributeStatement(in_connection);
        };

        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env));
        ASSERT_EQ(SQL_SUCCESS,
                  SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc));
        m_connection = Driver::GetDriverUnchecked()->GetConnectionHandleMap().MapConnectionHandle(m_dbc);
        ASSERT_NE(nullptr, m_connection);
        // No connect call is made; the connection's state is moved to connected by hand so that it
        // can carry a statement.
        m_connection->GetStateManager().NotifyConnected();
        // Made as the connection's statement allocation makes them.
        Driver* driver = Driver::GetDriverUnchecked();
        m_stmt = driver->GenerateStatementHandle();
        m_statement = new Statement(m_stmt, m_connection);
        driver->RegisterStatement(m_stmt, m_statement);
        m_connection->AddStatement(m_statement);
    }
    void TearDown() override
    {
        // Children go before their parents: the statement, then the connection, then the
        // environment. The handle checks let a SetUp that stopped at an ASSERT be taken down as
        // well.
        FreeStatement();
        if (m_dbc) {
            EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_DBC, m_dbc));
        }
        if (m_env) {
            EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_ENV, m_env));
        }
        UninstallScriptedStore();
        DriverTest::TearDown();
    }

    std::string States() { return JoinStates(m_statement->GetDiagManager()); }
    static std::string JoinStates(DiagManager& io_diagnostics)
    {
        std::string states;
        for (const Record& record : Records(io_diagnostics))
            states += (states.empty() ? "" : " ") + record.state;
        return states;
    }
    std::string FirstText()
    {
        const std::vector<Record> records = Records(m_statement->GetDiagManager());
        return records.empty() ? "" : records[0].text;
    }

    void FreeStatement()
    {
        // Makes a second call harmless: one test frees the statement itself and TearDown calls
        // this again.
        if (!m_statement)
            return;
        ClearPendingTask();
        m_connection->DeleteStatement(m_statement);
        Driver::GetDriverUnchecked()->UnregisterStatement(m_stmt);
        m_statement = nullptr;
    }

    void InstallPendingTask(uint16_t in_functionId)
    {
        m_statement->SetAsyncEnabled(true);
        // The task is read and replaced under the lock of the task condition, here and in
        // ClearPendingTask.
        Talvik::Support::CriticalSectionLock lock(m_statement->GetTaskCondition());
        m_statement->SetTask(new PendingTask(in_functionId));
    }
    void ClearPendingTask()
    {
        Talvik::Support::CriticalSectionLock lock(m_statement->GetTaskCondition());
        if (m_statement->GetTask())
            m_statement->SetTask(nullptr);
    }

    SQLRETURN PrepareText(const char* in_sql) { return Prepare(*m_statement, in_sql); }

    SQLHENV m_env = SQL_NULL_HANDLE;
    SQLHDBC m_dbc = SQL_NULL_HANDLE;
    SQLHSTMT m_stmt = SQL_NULL_HANDLE;
    Connection* m_connection = nullptr;
    Statement* m_statement = nullptr;
};

// Flags raised inside a call are dropped; the caller's flags and enabled
// traps come back as they were. With a trap enabled the whole environment is
// held, so x87 arithmetic inside is dropped too. Without one the guard keeps
// the SSE register, in which the driver computes: its one piece of x87
// arithmetic gives the x87 flags back itself (AtodTest), so no x87 row
// without traps here.
TEST(FloatingPointGuard, FlagsRaisedInsideNeverReachTheCaller)
{
    struct Case {
        int callerFlags;
        int callerTraps;
        bool x87;  // raise inside with long double arithmetic, else with double
    };
    const Case cases[] = {
        {0, 0, false},
        {FE_INEXACT, 0, false},
        {FE_UNDERFLOW | FE_INEXACT, 0, false},
        {FE_INEXACT, FE_INVALID, true},
        {FE_INEXACT, FE_DIVBYZERO | FE_OVERFLOW, false},
        {0, FE_INVALID, true},
    };
    for (const Case& c : cases) {
        feclearexcept(FE_ALL_EXCEPT);
        // Raised before the traps are enabled, since raising a flag whose trap is on would deliver
        // SIGFPE.
        feraiseexcept(c.callerFlags);
        feenableexcept(c.callerTraps);
        {
            // The inner block ends the guard's life before the flags and traps are read below; its
            // destructor is what puts them back.
            FPExceptionDisabler guard;
            if (c.x87) {
                // volatile keeps the compiler from folding the arithmetic at compile time, in
                // which case no flag would be raised at run time.
                volatile long double big = 1e4000L;
                volatile long double zero = 0.0L;
                // 1e4000 squared is 1e8000, past the x87 maximum of about 1.2e4932, so it
                // overflows; zero by zero then raises invalid, which would be a SIGFPE with the
                // caller's trap on if the guard did not hold it off.
                big = big * big;
                big = zero / zero;
            } else {
                volatile double one = 1.0;
                volatile double zero = 0.0;
                // Division by zero first, then overflow: 1e308 times 10 is 1e309, above the double
                // maximum of about 1.8e308.
                one = one / zero;
                one = 1e308;
                one = one * 10.0;
            }
        }
        // Both are read first and the environment is reset before the expectations, so that
        // neither gtest's own code nor the next case runs with traps enabled.
        const int flags = fetestexcept(FE_ALL_EXCEPT);
        const int traps = fegetexcept();
        fedisableexcept(FE_ALL_EXCEPT);
        feclearexcept(FE_ALL_EXCEPT);
        EXPECT_EQ(c.callerFlags, flags) << "x87 " << c.x87 << ", traps " << c.callerTraps;
        EXPECT_EQ(c.callerTraps, traps) << "x87 " << c.x87 << ", flags " << c.callerFlags;
    }
}

// A log that keeps "Class::Function text" of every line it takes.
class LineLog : public Talvik::DSI::DSILogger {
public:
    LineLog() : DSILogger(Talvik::Support::LOG_OFF, "") {}
    void LogLine(Talvik::Support::LogLevel, const char*, const char* in_className, const char* in_functionName,
                 const char* in_format, va_list in_args) override
    {
        // Text longer than 255 characters is cut by vsnprintf, so a Count on a longer line would
        // find nothing.
        char text[256];
        vsnprintf(text, sizeof text, in_format, in_args);
        lines.push_back(std::string(in_className) + "::" + in_functionName + " " + text);
    }
    size_t Count(const std::string& in_line) const { return std::count(lines.begin(), lines.end(), in_line); }
    std::vector<std::string> lines;
};

class StatementEntriesLogTest : public StatementEntriesTest {
protected:
    void SetUp() override
    {
        // Set before the base SetUp, because the connection and statement made there pick up the
        // driver's log. It is taken back only after the base TearDown, so that lines logged while
        // they are freed still have a log to go to.
        g_store.driverLog = &m_log;
        StatementEntriesTest::SetUp();
    }
    void TearDown() override
    {
        StatementEntriesTest::TearDown();
        g_store.driverLog = nullptr;
    }
    LineLog m_log;
};

TEST_F(StatementEntriesLogTest, EntranceAndExitLinesFollowTheLevelOfEachCall)
{
    ASSERT_EQ(&m_log, m_statement->GetLog());
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(m_stmt, Plain("SELECT NAMED"), SQL_NTS));
    SQLSMALLINT count = -1;
    // The level changes between calls on the same statement, so an entry frame has to ask for it
    // on each call. Of these three levels only trace writes the lines, and the count of exactly 1
    // also rules out doubles.
    for (Talvik::Support::LogLevel level : {Talvik::Support::LOG_DEBUG, Talvik::Support::LOG_TRACE,
                                            Talvik::Support::LOG_INFO}) {
        m_log.lines.clear();
        m_log.SetLogLevel(level);
        ASSERT_EQ(SQL_SUCCESS, SQLNumResultCols(m_stmt, &count));
        const size_t expected = level == Talvik::Support::LOG_TRACE ? 1 : 0;
        // The export's frame, the statement's frame, the state.
        EXPECT_EQ(expected, m_log.Count("CInterface::SQLNumResultCols +++++ enter +++++")) << level;
        EXPECT_EQ(expected, m_log.Count("CInterface::SQLNumResultCols ----- exit -----")) << level;
        EXPECT_EQ(expected, m_log.Count("Statement::SQLNumResultCols +++++ enter +++++")) << level;
        EXPECT_EQ(expected, m_log.Count("StatementState::SQLNumResultCols +++++ enter +++++")) << level;
    }
    EXPECT_EQ(1, count);
}

// Nothing executed: the allocated and the prepared states' own bases refuse
// the fetch calls.
TEST_F(StatementEntriesLogTest, UnexecutedStatesRefuseFetchesThemselves)
{
    m_log.SetLogLevel(Talvik::Support::LOG_TRACE);
    SQLLEN rows = 0;
    // The class name in the line tells which state object answered: the allocated one before the
    // prepare, the prepared one after it. SQLMoreResults ends with SQL_NO_DATA there, which is no
    // error.
    EXPECT_EQ(SQL_ERROR, SQLFetch(m_stmt));
    EXPECT_EQ(1u, m_log.Count("StatementStateAllocated::SQLFetch +++++ enter +++++"));
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(m_stmt, Plain("SELECT NAMED"), SQL_NTS));
    EXPECT_EQ(SQL_ERROR, SQLRowCount(m_stmt, &rows));
    EXPECT_EQ(1u, m_log.Count("StatementStatePrepared::SQLRowCount +++++ enter +++++"));
    EXPECT_EQ(SQL_NO_DATA, SQLMoreResults(m_stmt));
    EXPECT_EQ(1u, m_log.Count("StatementStatePrepared::SQLMoreResults +++++ enter +++++"));
}

TEST_F(StatementEntriesTest, FreedHandleIsInvalidAndTheDocumentedOutputsAreReset)
{
    SQLHSTMT freed = m_stmt;
    FreeStatement();

    // Outputs start at 99 so a reset can be seen. The row count becomes -1 even though the handle
    // is refused, so the reset does not depend on finding a statement.
    SQLLEN rowCount = 99;
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLRowCount(freed, &rowCount));
    EXPECT_EQ(-1, rowCount);
    SQLULEN fetched = 99;
    // Only the first status entry is reset: status[1] keeps its 99, as the call has no statement
    // from which to learn a rowset size.
    SQLUSMALLINT status[2] = {99, 99};
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLExtendedFetch(freed, SQL_FETCH_NEXT, 0, &fetched, status));
    EXPECT_EQ(0u, fetched);
    EXPECT_EQ(0, status[0]);
    EXPECT_EQ(99, status[1]);
    SQLSMALLINT nameLength = 99;
    SQLCHAR name[8];
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLGetCursorName(freed, name, 8, &nameLength));
    EXPECT_EQ(0, nameLength);
    nameLength = 99;
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLGetCursorNameW(freed, nullptr, 0, &nameLength));
    EXPECT_EQ(0, nameLength);

    SQLSMALLINT count = 0;
    SQLULEN size = 0;
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLBindCol(freed, 1, SQL_C_LONG, nullptr, 0, nullptr));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLFreeStmt(freed, SQL_CLOSE));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLFreeStmt(freed, SQL_DROP));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLCancelHandle(SQL_HANDLE_STMT, freed));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLSetStmtAttr(freed, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(2), 0));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLNumResultCols(freed, &count));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLDescribeParam(freed, 1, &count, &size, &count, &count));
    // SQLNativeSql takes a connection handle, so a statement handle would not do here even before
    // it was freed.
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLNativeSql(freed, Plain("x"), SQL_NTS, nullptr, 0, nullptr));
}

TEST_F(StatementEntriesTest, CancelHandleDispatchesByHandleType)
{
    EXPECT_EQ(SQL_SUCCESS, SQLCancelHandle(SQL_HANDLE_STMT, m_stmt));
    EXPECT_EQ(SQL_SUCCESS, SQLCancelHandle(SQL_HANDLE_DBC, m_dbc));
    // Neither an environment nor a descriptor can be canceled: -1, no record anywhere.
    SQLHDESC ird = SQL_NULL_HANDLE;
    // A real descriptor handle is used, so the error below is about its type and not about an
    // unknown handle.
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(m_stmt, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr));
    EXPECT_EQ(SQL_ERROR, SQLCancelHandle(SQL_HANDLE_ENV, m_env));
    EXPECT_EQ(SQL_ERROR, SQLCancelHandle(SQL_HANDLE_DESC, ird));
    EXPECT_EQ(SQL_ERROR, SQLCancelHandle(7, m_stmt));
    Talvik::ODBC::Environment* environment = Driver::GetDriverUnchecked()->GetEnvironment(m_env);
    EXPECT_EQ("", JoinStates(environment->GetDiagManager()));
    EXPECT_EQ("", States());
    // The handle is valid but names a statement; it is looked up as a connection and not found.
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLCancelHandle(SQL_HANDLE_DBC, m_stmt));
}

TEST_F(StatementEntriesTest, CancelFromAnotherThreadDoesNotWaitForTheRunningCall)
{
    ScriptedQuery blocking;
    blocking.blockInExecute = true;
    g_script.queries["SLOW"] = blocking;
    ASSERT_EQ(SQL_SUCCESS, PrepareText("SLOW"));
    // As the dispatcher marks a synchronous call in progress on the handle.
    m_statement->SetSyncCallInProgress(true);
    SQLRETURN executed = SQL_SUCCESS;
    std::thread application([&] { executed = m_statement->SQLExecute(); });
    // Waits until the worker sits inside the scripted execution. Canceling earlier could find
    // nothing running, and the execution would then block with nobody left to release it.
    g_script.WaitUntilExecutionBlocked();
    // Runs while the other thread is still in SQLExecute. If the cancel waited for that call,
    // neither would finish and the test would hang here.
    EXPECT_EQ(SQL_SUCCESS, SQLCancelHandle(SQL_HANDLE_STMT, m_stmt));
    application.join();
    m_statement->SetSyncCallInProgress(false);
    EXPECT_EQ(SQL_ERROR, executed);
    EXPECT_EQ("HY008", States());
    // The statement runs again.
    g_script.queries["SLOW"].blockInExecute = false;
    ASSERT_EQ(SQL_SUCCESS, PrepareText("SELECT"));
    EXPECT_EQ(SQL_SUCCESS, m_statement->SQLExecute()) << States();
}

TEST_F(StatementEntriesTest, FreeStmtOptions)
{
    EXPECT_EQ(SQL_ERROR, SQLFreeStmt(m_stmt, 4));
    EXPECT_EQ("HY092", States());
    for (SQLUSMALLINT option : {SQL_CLOSE, SQL_UNBIND, SQL_RESET_PARAMS})
        EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(m_stmt, option)) << option;
}

TEST_F(StatementEntriesTest, BoundParameterExecutesAndRowCountAndFetchAndCloseWork)
{
    SQLINTEGER value = 5;
    SQLLEN indicator = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(m_stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &value, 0,
                                            &indicator));
    ASSERT_EQ(SQL_SUCCESS, ExecDirect(*m_statement, "INSERT")) << States();
    SQLLEN rows = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLRowCount(m_stmt, &rows));
    EXPECT_EQ(3, rows);
    // An INSERT leaves no cursor open. SQLCloseCursor treats that as the error 24000, whereas
    // SQLFreeStmt with SQL_CLOSE succeeds without a cursor in the test above.
    EXPECT_EQ(SQL_ERROR, SQLCloseCursor(m_stmt));
    EXPECT_EQ("24000", States());

    SQLINTEGER column[2] = {0, 0};
    SQLLEN lengths[2] = {0, 0};
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(m_stmt, 1, SQL_C_LONG, column, sizeof(SQLINTEGER), lengths));
    ASSERT_EQ(SQL_SUCCESS, ExecDirect(*m_statement, "SELECT")) << States();
    SQLULEN fetched = 0;
    SQLUSMALLINT status[2] = {99, 99};
    EXPECT_EQ(SQL_SUCCESS, SQLExtendedFetch(m_stmt, SQL_FETCH_NEXT, 0, &fetched, status)) << States();
    EXPECT_EQ(1u, fetched);
    EXPECT_EQ(SQL_ROW_SUCCESS, status[0]);
    EXPECT_EQ(SQL_SUCCESS, SQLCloseCursor(m_stmt));
    // The text was executed directly and not prepared, so closing the cursor takes the statement
    // back to the allocated state.
    EXPECT_EQ("S1", StateName(*m_statement));
}

TEST_F(StatementEntriesTest, StatementAttributeIdsAndPassThrough)
{
    // SQL_ATTR_FETCH_BOOKMARK_PTR is not one this driver knows.
    SQLULEN value = 0;
    EXPECT_EQ(SQL_ERROR, SQLGetStmtAttr(m_stmt, SQL_ATTR_FETCH_BOOKMARK_PTR, &value, 0, nullptr));
    EXPECT_EQ("HY092", States());
    EXPECT_NE(std::string::npos, FirstText().find("16")) << FirstText();
    EXPECT_EQ(SQL_ERROR, SQLSetStmtAttr(m_stmt, SQL_ATTR_FETCH_BOOKMARK_PTR, nullptr, 0));
    EXPECT_EQ("HY092", States());
    EXPECT_EQ(SQL_ERROR, SQLSetStmtAttrW(m_stmt, 123456, nullptr, 0));
    EXPECT_EQ("HY092", States());

    // Standard attributes pass value and length through, in both forms.
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(m_stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(4), 0));
    // The attribute is an integer, for which the buffer length has no meaning, so -77 must not be
    // refused; for a text attribute a negative length gives HY090.
    EXPECT_EQ(SQL_SUCCESS, SQLGetStmtAttr(m_stmt, SQL_ATTR_ROW_ARRAY_SIZE, &value, -77, nullptr));
    EXPECT_EQ(4u, value);
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttrW(m_stmt, SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(9), 0));
    EXPECT_EQ(SQL_SUCCESS, SQLGetStmtAttrW(m_stmt, SQL_ATTR_MAX_ROWS, &value, 0, nullptr));
    EXPECT_EQ(9u, value);

    // A cursor attribute after prepare is refused by the statement.
    ASSERT_EQ(SQL_SUCCESS, PrepareText("SELECT")) << States();
    // Cursor type and concurrency shape the cursor, so ODBC forbids changing them once a statement
    // is prepared. On a statement that is not prepared, an unsupported value is answered with a
    // substitute and 01S02 instead.
    EXPECT_EQ(SQL_ERROR,
              SQLSetStmtAttr(m_stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0));
    EXPECT_EQ("HY011", States());
    EXPECT_EQ(SQL_ERROR,
              SQLSetStmtAttrW(m_stmt, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_LOCK), 0));
    EXPECT_EQ("HY011", States());
}

TEST_F(StatementEntriesTest, DataStoreTextAttributeIsConvertedByThePlainForms)
{
    // The cast to a reference throws std::bad_cast if the factory of SetUp was not used, so the
    // test fails here and not on a null pointer later.
    CustomAttributeStatement& store = dynamic_cast<CustomAttributeStatement&>(*m_statement->GetDSIStatement());
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(m_stmt, CUSTOM_TEXT_ATTRIBUTE, Plain("hello"), SQL_NTS)) << States();
    EXPECT_EQ("hello", store.Text());
    // The length counts and not the terminator: 5 characters of "worldwide" make "world".
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(m_stmt, CUSTOM_TEXT_ATTRIBUTE, Plain("worldwide"), 5)) << States();
    EXPECT_EQ("world", store.Text());

    char value[16];
    SQLINTEGER length = 0;
    // The buffer includes the terminator: 16 holds the whole text, 3 leaves room for two
    // characters, and 0 leaves no room for even the terminator, so the buffer must stay as it was.
    // The length is 5 in each case.
    struct Case {
        SQLINTEGER bufferLength;
        SQLRETURN code;
        const char* text;
    } cases[] = {{16, SQL_SUCCESS, "world"}, {3, SQL_SUCCESS_WITH_INFO, "wo"}, {0, SQL_SUCCESS_WITH_INFO, "#"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bufferLength);
        std::strcpy(value, "#");
        length = 0;
        EXPECT_EQ(c.code, SQLGetStmtAttr(m_stmt, CUSTOM_TEXT_ATTRIBUTE, value, c.bufferLength, &length));
        EXPECT_STREQ(c.text, value);
        EXPECT_EQ(5, length);
    }
    // No buffer: the length in wide code units; the wide form counts bytes.
    EXPECT_EQ(SQL_SUCCESS, SQLGetStmtAttr(m_stmt, CUSTOM_TEXT_ATTRIBUTE, nullptr, 0, &length));
    EXPECT_EQ(5, length);
    SQLWCHAR wide[16];
    EXPECT_EQ(SQL_SUCCESS, SQLGetStmtAttrW(m_stmt, CUSTOM_TEXT_ATTRIBUTE, wide, sizeof(wide), &length));
    EXPECT_EQ(10, length);
    EXPECT_EQ("world", NarrowText(wide));

    // SQL_NTS is a negative number and means something only for input text; as the size of an
    // output buffer it is refused.
    EXPECT_EQ(SQL_ERROR, SQLGetStmtAttr(m_stmt, CUSTOM_TEXT_ATTRIBUTE, value, SQL_NTS, &length));
    EXPECT_EQ("HY090", States());
    EXPECT_EQ(SQL_ERROR, SQLSetStmtAttr(m_stmt, CUSTOM_TEXT_ATTRIBUTE, Plain("x"), -7));
    EXPECT_EQ("HY090", States());
    EXPECT_EQ("world", store.Text());
}

TEST_F(StatementEntriesTest, PlainNameLengthIsTheLargerOfCharactersAndBytes)
{
    ASSERT_EQ(SQL_SUCCESS, PrepareText("SELECT UMLAUTS")) << States();
    ASSERT_EQ(Talvik::Support::ENC_UTF_8, m_connection->GetAppCharEncoding());
    SQLCHAR name[10];
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLDescribeCol(m_stmt, 1, name, sizeof(name), &length, nullptr, nullptr, nullptr,
                                          nullptr));
    EXPECT_STREQ("\xC3\xA4\xC3\xB6\xC3\xBC", reinterpret_cast<char*>(name));
    // Three characters take six bytes, and the larger of the two counts is reported. A caller that
    // sizes its buffer by this length plus one then has room for the whole name. The wide form
    // reports the 3 characters.
    EXPECT_EQ(6, length);
    SQLWCHAR wide[10];
    EXPECT_EQ(SQL_SUCCESS, SQLDescribeColW(m_stmt, 1, wide, 10, &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(3, length);
    // A cut inside the text keeps whole bytes only up to the buffer.
    length = 0;
    // Three bytes and the terminator fit into 4, so the cut falls inside the second letter. The
    // full length of 6 is still reported.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLColAttribute(m_stmt, 1, SQL_DESC_NAME, name, 4, &length, nullptr));
    EXPECT_EQ(3u, std::strlen(reinterpret_cast<char*>(name)));
    EXPECT_EQ(6, length);
}

TEST_F(StatementEntriesTest, PendingAsynchronousCallRefusesAttributesInBothForms)
{
    ASSERT_EQ(SQL_SUCCESS, PrepareText("SELECT")) << States();
    // The pending function is SQLExecute and not the attribute call itself, so the calls below
    // count as other functions called out of turn.
    InstallPendingTask(SQL_API_SQLEXECUTE);
    const SQLPOINTER timeout = reinterpret_cast<SQLPOINTER>(30);
    const SQLPOINTER staticCursor = reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC);
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        auto set = [&](SQLINTEGER in_attribute, SQLPOINTER in_value) {
            return wide ? SQLSetStmtAttrW(m_stmt, in_attribute, in_value, 0)
                        : SQLSetStmtAttr(m_stmt, in_attribute, in_value, 0);
        };
        // With text from SQLPrepare the cursor attributes report HY011 even while a call is
        // pending; the time-out has no such rule and gets HY010.
        EXPECT_EQ(SQL_ERROR, set(SQL_ATTR_CURSOR_TYPE, staticCursor));
        EXPECT_EQ("HY011", States());
        EXPECT_EQ(SQL_ERROR, set(SQL_ATTR_QUERY_TIMEOUT, timeout));
        EXPECT_EQ("HY010", States());
    }
    // Text not prepared by SQLPrepare: every attribute is a sequence error.
    m_statement->SetPreparedBySQLPrepare(false);
    EXPECT_EQ(SQL_ERROR, SQLSetStmtAttr(m_stmt, SQL_ATTR_CURSOR_TYPE, staticCursor, 0));
    EXPECT_EQ("HY010", States());
    // A dispatched description call meanwhile is refused without a record.
    SQLSMALLINT count = -1;
    // Cleared by hand so that an empty list after the call shows it added nothing; count keeps its
    // -1, so the output was not touched either.
    m_statement->GetDiagManager().Clear();
    EXPECT_EQ(SQL_ERROR, SQLNumResultCols(m_stmt, &count));
    EXPECT_EQ("", States());
    EXPECT_EQ(-1, count);

    // The same two calls succeed once the task is gone, so the refusals left the statement usable.
    ClearPendingTask();
    EXPECT_EQ(SQL_SUCCESS, SQLSetStmtAttr(m_stmt, SQL_ATTR_QUERY_TIMEOUT, timeout, 0));
    EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(m_stmt, &count));
    EXPECT_EQ(1, count);
}

TEST_F(StatementEntriesTest, CursorNamesThroughThePlainForms)
{
    ASSERT_EQ(SQL_SUCCESS, SQLSetCursorName(m_stmt, Plain("MYCURSOR"), SQL_NTS));
    SQLCHAR name[32];
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetCursorName(m_stmt, name, sizeof(name), &length));
    EXPECT_STREQ("MYCURSOR", reinterpret_cast<char*>(name));
    EXPECT_EQ(8, length);
    // A length counts bytes, not up to the terminator.
    ASSERT_EQ(SQL_SUCCESS, SQLSetCursorName(m_stmt, Plain("ABCDEFGH"), 3));
    ASSERT_EQ(SQL_SUCCESS, SQLGetCursorName(m_stmt, name, sizeof(name), &length));
    EXPECT_STREQ("ABC", reinterpret_cast<char*>(name));

    ASSERT_EQ(SQL_SUCCESS, SQLSetCursorName(m_stmt, Plain("MYCURSOR"), SQL_NTS));
    // 5 holds four characters and the terminator, 9 holds all eight exactly. With 0 nothing is
    // written, not even a terminator, and two 01004 records are expected.
    struct Case {
        SQLSMALLINT bufferLength;
        const char* text;
        const char* states;
    } cases[] = {{5, "MYCU", "01004"}, {9, "MYCURSOR", ""}, {0, "#", "01004 01004"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bufferLength);
        std::memset(name, 0, sizeof(name));
        name[0] = '#';
        length = 0;
        EXPECT_EQ(*c.states ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS,
                  SQLGetCursorName(m_stmt, name, c.bufferLength, &length));
        EXPECT_STREQ(c.text, reinterpret_cast<char*>(name));
        EXPECT_EQ(8, length);
        EXPECT_EQ(c.states, States());
    }
    // Only the length is asked for.
    EXPECT_EQ(SQL_SUCCESS, SQLGetCursorName(m_stmt, nullptr, 0, &length));
    EXPECT_EQ(8, length);

    // A negative buffer length with a buffer is HY090 beside the records there.
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetCursorName(m_stmt, name, 2, &length));
    // The two 01004 records come from the cut just before: this refusal does not clear them, and
    // its own error is listed first. SQLSetCursorName with a negative length leaves HY090 alone.
    EXPECT_EQ(SQL_ERROR, SQLGetCursorName(m_stmt, name, -1, &length));
    EXPECT_EQ("HY090 01004 01004", States());
    EXPECT_EQ(SQL_ERROR, SQLSetCursorName(m_stmt, Plain("OTHER"), -5));
    EXPECT_EQ("HY090", States());
    ASSERT_EQ(SQL_SUCCESS, SQLGetCursorName(m_stmt, name, sizeof(name), &length));
    EXPECT_STREQ("MYCURSOR", reinterpret_cast<char*>(name));
}

TEST_F(StatementEntriesTest, NativeSqlCutsToThePlainBufferAndRefusesNegativeLengths)
{
    const char* text = "SELECT 1234567";  // 14 characters
    SQLCHAR out[32];
    SQLINTEGER length = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLNativeSql(m_dbc, Plain(text), SQL_NTS, out, sizeof(out), &length));
    EXPECT_STREQ(text, reinterpret_cast<char*>(out));
    EXPECT_EQ(14, length);

    DiagManager& diagnostics = m_connection->GetDiagManager();
    // 10 bytes take nine characters and the terminator, so the text ends at "SELECT 12". The
    // length is that of the full 14, which tells the caller what size to come back with.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLNativeSql(m_dbc, Plain(text), SQL_NTS, out, 10, &length));
    EXPECT_STREQ("SELECT 12", reinterpret_cast<char*>(out));
    EXPECT_EQ(14, length);
    EXPECT_EQ("01004", JoinStates(diagnostics));
    length = 0;
    // The input length limits the text to its first 6 characters, "SELECT", and with no output
    // buffer the call only measures.
    EXPECT_EQ(SQL_SUCCESS, SQLNativeSql(m_dbc, Plain(text), 6, nullptr, 0, &length));
    EXPECT_EQ(6, length);
    out[0] = '#';
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLNativeSql(m_dbc, Plain(text), SQL_NTS, out, 0, &length));
    EXPECT_EQ('#', out[0]);
    EXPECT_EQ(14, length);

    EXPECT_EQ(SQL_ERROR, SQLNativeSql(m_dbc, Plain(text), SQL_NTS, out, -1, &length));
    EXPECT_EQ("HY090", JoinStates(diagnostics));
    EXPECT_EQ(SQL_ERROR, SQLNativeSql(m_dbc, nullptr, SQL_NTS, out, SQL_NTS, &length));
    EXPECT_EQ("HY090", JoinStates(diagnostics));
    // SQL_NTS is the one negative text length that has a meaning; others such as -7 are refused.
    EXPECT_EQ(SQL_ERROR, SQLNativeSql(m_dbc, Plain(text), -7, out, sizeof(out), &length));
    EXPECT_EQ("HY090", JoinStates(diagnostics));

    SQLWCHAR wideOut[32];
    std::vector<SQLWCHAR> wideText = WText(text);
    // The wide form counts its buffer in characters, hence 32 and not sizeof(wideOut).
    ASSERT_EQ(SQL_SUCCESS, SQLNativeSqlW(m_dbc, wideText.data(), SQL_NTS, wideOut, 32, &length));
    EXPECT_EQ(text, NarrowText(wideOut));
}

TEST_F(StatementEntriesTest, DescribeColumnsAndParametersAfterPrepare)
{
    ASSERT_EQ(SQL_SUCCESS, PrepareText("SELECT NAMED")) << States();
    SQLSMALLINT count = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLNumResultCols(m_stmt, &count));
    EXPECT_EQ(1, count);

    SQLCHAR name[32];
    SQLSMALLINT length = 0;
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = -1;
    SQLSMALLINT nullable = -1;
    ASSERT_EQ(SQL_SUCCESS, SQLDescribeCol(m_stmt, 1, name, sizeof(name), &length, &type, &size, &digits, &nullable))
        << States();
    EXPECT_STREQ("ABCDEF", reinterpret_cast<char*>(name));
    EXPECT_EQ(6, length);
    EXPECT_EQ(SQL_VARCHAR, type);
    SQLWCHAR wideName[32];
    ASSERT_EQ(SQL_SUCCESS, SQLDescribeColW(m_stmt, 1, wideName, 32, &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ("ABCDEF", NarrowText(wideName));

    // Cuts, a zero-length buffer and a buffer past the wide limit: served as
    // if it held the limit, not refused, since any plain buffer length is
    // valid ODBC and a refusal would fail a description that works.
    std::vector<SQLCHAR> large(20000, '#');
    // "ABCDEF" needs 7 bytes with its terminator, so 7 is the smallest buffer that succeeds and 4
    // leaves "ABC". Each case runs through SQLDescribeCol and SQLColAttribute, which must cut
    // alike.
    struct Case {
        SQLCHAR* buffer;
        SQLSMALLINT bufferLength;
        SQLRETURN code;
        const char* text;
    } cases[] = {{name, 4, SQL_SUCCESS_WITH_INFO, "ABC"},
                 {name, 7, SQL_SUCCESS, "ABCDEF"},
                 {name, 0, SQL_SUCCESS_WITH_INFO, "#"},
                 {large.data(), 20000, SQL_SUCCESS, "ABCDEF"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bufferLength);
        // Puts the marker back, so the zero-length case can show that nothing was written. The
        // large buffer is filled with the marker when made.
        name[0] = '#';
        name[1] = 0;
        length = 0;
        EXPECT_EQ(c.code, SQLDescribeCol(m_stmt, 1, c.buffer, c.bufferLength, &length, nullptr, nullptr, nullptr,
                                         nullptr))
            << States();
        EXPECT_STREQ(c.text, reinterpret_cast<char*>(c.buffer));
        EXPECT_EQ(6, length);
        length = 0;
        EXPECT_EQ(c.code, SQLColAttribute(m_stmt, 1, SQL_DESC_NAME, c.buffer, c.bufferLength, &length, nullptr))
            << States();
        EXPECT_STREQ(c.text, reinterpret_cast<char*>(c.buffer));
        EXPECT_EQ(6, length);
    }
    // Only the length is asked for.
    length = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLColAttribute(m_stmt, 1, SQL_DESC_NAME, nullptr, 10, &length, nullptr));
    EXPECT_EQ(6, length);

    // Numeric fields pass the buffer length through; text fields refuse a negative one.
    SQLLEN numeric = 0;
    // The count is returned through the last argument, so the buffer length of -5 is of no
    // interest and passes.
    EXPECT_EQ(SQL_SUCCESS, SQLColAttribute(m_stmt, 1, SQL_DESC_COUNT, nullptr, -5, nullptr, &numeric));
    EXPECT_EQ(1, numeric);
    // The count ignores the column number; a record field does not.
    for (SQLUSMALLINT column : {0, 2, 500}) {
        SCOPED_TRACE(column);
        numeric = 0;
        EXPECT_EQ(SQL_SUCCESS, SQLColAttribute(m_stmt, column, SQL_DESC_COUNT, nullptr, 0, nullptr, &numeric))
            << States();
        EXPECT_EQ(1, numeric);
        numeric = 0;
        EXPECT_EQ(SQL_SUCCESS, SQLColAttributeW(m_stmt, column, SQL_DESC_COUNT, nullptr, 0, nullptr, &numeric))
            << States();
        EXPECT_EQ(1, numeric);
        // Column 0 is the bookmark column, and bookmarks are off by default; 2 and 500 lie past
        // the single column. A record field needs a real column, hence 07009.
        EXPECT_EQ(SQL_ERROR, SQLColAttribute(m_stmt, column, SQL_DESC_TYPE, nullptr, 0, nullptr, &numeric));
        EXPECT_EQ("07009", States());
    }
    EXPECT_EQ(SQL_SUCCESS, SQLColAttributeW(m_stmt, 1, SQL_DESC_TYPE, nullptr, 0, nullptr, &numeric));
    EXPECT_EQ(SQL_VARCHAR, numeric);
    // Leaves a warning record behind. The refusals that follow must replace it, as HY090 is
    // expected alone.
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, SQLDescribeCol(m_stmt, 1, name, 2, &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(SQL_ERROR, SQLColAttribute(m_stmt, 1, SQL_DESC_NAME, nullptr, -1, &length, nullptr));
    EXPECT_EQ("HY090", States());
    EXPECT_EQ(SQL_ERROR, SQLDescribeCol(m_stmt, 1, name, -1, &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ("HY090", States());
    EXPECT_EQ(SQL_ERROR, SQLDescribeCol(m_stmt, 2, name, 8, &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ("07009", States());

    ASSERT_EQ(SQL_SUCCESS, PrepareText("INSERT")) << States();
    ASSERT_EQ(SQL_SUCCESS, SQLNumParams(m_stmt, &count));
    EXPECT_EQ(1, count);
    EXPECT_EQ(SQL_SUCCESS, SQLDescribeParam(m_stmt, 1, &type, &size, &digits, &nullable)) << States();
    EXPECT_EQ(SQL_ERROR, SQLDescribeParam(m_stmt, 2, &type, &size, &digits, &nullable));
    EXPECT_EQ("07009", States());
}

}  // namespace
}  // namespace odbctest
