// The preparation, execution and fetch exports called as a driver manager
// calls them, over the scripted data store with the driver's own query
// executor, cursor and attribute store: synchronously, on the pool, with
// parameter arrays and data at execution, and with bad arguments.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Connection.h"
#include "DSIDriverSingleton.h"
#include "DriverFixture.h"
#include "EnvironmentAttributes.h"
#include "ScriptedDataStore.h"
#include "Statement.h"

namespace odbctest {
namespace {

using Talvik::ODBC::Statement;

// A two-row result of an INTEGER and a VARCHAR column.
ScriptedQuery TwoRowSelect()
{
    ScriptedResult rows;
    rows.isResultSet = true;
    rows.rows = 2;
    rows.columns = {SQL_INTEGER, SQL_VARCHAR};
    // Row 1 is 7 and "seven", row 2 is 8 and an empty Cell, which the tests read back as SQL NULL.
    // ExpectTheTwoRows, the piecewise read and the events test rely on these exact values.
    rows.cells = {{Fixed<int32_t>(7), Cell("seven")}, {Fixed<int32_t>(8), Cell()}};
    ScriptedQuery query;
    query.describesColumns = true;
    query.results = {rows};
    return query;
}

// Fixture that brings up a real environment, connection and statement over the global g_store and
// g_script, then lets a test call the exports with m_stmt. Calls such as binding, attributes and
// closing the cursor go straight to m_statement. The scripted store records what reached it
// (prepared texts, reads, executions, catalog arguments), so a test can check both the return code
// and what the driver passed down.
class StatementExportsTest : public ::testing::Test {
protected:
    // The order matters: the store and its script are filled first, then the settings file is
    // written, and only then is the first environment allocated, because that is when the driver
    // starts and asks the store for its handler.
    void SetUp() override
    {
        // Both objects are globals shared by the tests, so what an earlier test scripted or
        // recorded has to go first.
        g_store.Reset();
        g_script.Reset();
        LoadStandardScript();
        g_script.queries["SELECT ROWS"] = TwoRowSelect();
        // C3 84 is U+00C4 and E2 82 AC is U+20AC in UTF-8. The key is the text as the statement
        // should receive it, whichever form of the call carried it.
        g_script.queries["SELECT '\xC3\x84\xE2\x82\xAC'"] = TwoRowSelect();  // "SELECT 'Ä€'"
        // This query can block in two places: during execution, and again when the cursor moves to
        // a row. Both hold until g_script.Release(), which is how a test keeps a pool task running
        // for as long as it needs.
        ScriptedQuery waiting = TwoRowSelect();
        waiting.waitForRelease = true;
        waiting.results[0].waitInMove = true;
        g_script.queries["SELECT WAIT"] = waiting;
        // The copy is taken before "INSERT" is given its failing value below, so "INSERT TEXT"
        // does not pick that value up. It differs further in taking a VARCHAR parameter.
        ScriptedQuery text = g_script.queries["INSERT"];
        text.paramTypes = {SQL_VARCHAR};
        g_script.queries["INSERT TEXT"] = text;
        // A parameter set whose value reads as "13" fails; ParameterArrayReportsEachRow puts 13 in
        // the middle of its array for this.
        g_script.queries["INSERT"].failingValue = "13";
        // Asynchronous execution is offered per statement, which SetAsync needs because it
        // switches it through a statement attribute.
        g_store.asyncMode = SQL_AM_STATEMENT;
        // Has to be in place before SQLAllocHandle below. A derived fixture that wants events must
        // therefore set m_eventHandler in its constructor, not after this SetUp.
        g_store.eventHandler = m_eventHandler;
        g_store.makeStatement = [](Talvik::DSI::IConnection* in_connection) {
            return new ScriptedStatement(in_connection);
        };
        {
            // TALVIKINI must name a writable file. Truncating drops the settings of an earlier
            // test, and the enclosing block closes the stream so that the text is written out
            // before the first handle is allocated.
            std::ofstream ini(std::getenv("TALVIKINI"), std::ios::binary | std::ios::trunc);
            ini << "[Driver]\nDRIVERMANAGERENCODING=UTF-16\nERRORMESSAGESPATH=" PLENTH_MESSAGES_DIR "\n";
        }
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env));
        ASSERT_EQ(SQL_SUCCESS,
                  SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc));
        // The tests need the object behind the handle to reach its state manager, its DSI
        // connection and its statements.
        m_connection = Driver::GetDriverUnchecked()->GetConnectionHandleMap().MapConnectionHandle(m_dbc);
        ASSERT_NE(nullptr, m_connection);
        // Puts the connection into its connected state without a connect call. TearDown's
        // SQLDisconnect expects to succeed from that state.
        m_connection->GetStateManager().NotifyConnected();
        // Allocated as SQLAllocHandle will allocate it.
        Driver* driver = Driver::GetDriverUnchecked();
        // Three steps make the handle usable: the Statement is built with the generated handle,
        // registered with the driver so that the exports can find it by handle, and added to the
        // connection, through which TearDown deletes it.
        m_stmt = driver->GenerateStatementHandle();
        m_statement = new Statement(m_stmt, m_connection);
        driver->RegisterStatement(m_stmt, m_statement);
        m_connection->AddStatement(m_statement);
        ASSERT_NE(nullptr, m_statement);
    }
    // Undoes SetUp from the innermost handle outwards: statement, connection, environment.
    // Googletest calls it even when an ASSERT ended SetUp early, hence the checks for handles that
    // were never set.
    void TearDown() override
    {
        // Comes first: a test that stopped at a failed assertion may have left a pool task blocked
        // in the store, and the statement is about to be deleted.
        g_script.Release();
        if (m_statement) {
            m_connection->DeleteStatement(m_statement);
            Driver::GetDriverUnchecked()->UnregisterStatement(m_stmt);
        }
        if (m_dbc) {
            EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(m_dbc));
            EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_DBC, m_dbc));
        }
        if (m_env) {
            EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_ENV, m_env));
        }
        // Freeing the last environment must take the DSI driver down with it. Otherwise the next
        // test would run on a driver started with this test's settings and event handler.
        EXPECT_EQ(nullptr, Talvik::DSI::DSIDriverSingleton::GetDSIDriver());
        g_store.makeStatement = nullptr;
    }

    // Joins the SQLSTATEs of the statement's current records with spaces. An empty string means no
    // record at all, which the asynchronous tests use to tell a refusal without a record from a
    // reported error.
    std::string States() const
    {
        std::string states;
        for (const Record& record : Records(m_statement->GetDiagManager()))
            states += (states.empty() ? "" : " ") + record.state;
        return states;
    }
    // The ASSERT leaves only this helper when it fails; the calling test carries on after
    // recording the failure.
    void SetAsync(bool in_on)
    {
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLSetStmtAttrW(
                                   SQL_ATTR_ASYNC_ENABLE,
                                   reinterpret_cast<SQLPOINTER>(in_on ? SQL_ASYNC_ENABLE_ON : SQL_ASYNC_ENABLE_OFF), 0))
            << States();
    }
    // Repeats the call until it answers something other than SQL_STILL_EXECUTING. A call that
    // completes synchronously is made just once, so the same helper serves both modes. There is no
    // time limit: a script still waiting for Release() would keep this looping, so release it
    // first.
    template <class Call>
    static SQLRETURN PollToEnd(Call in_call)
    {
        SQLRETURN rc;
        while (SQL_STILL_EXECUTING == (rc = in_call()))
            std::this_thread::yield();
        return rc;
    }
    // Both rows through SQLFetch, SQLFetchScroll and SQLGetData, then the end
    // of the rows; fetches are polled when they run on the pool.
    void ExpectTheTwoRows()
    {
        SQLINTEGER number = 0;
        SQLCHAR text[16] = {0};
        SQLLEN indicator = 0;
        ASSERT_EQ(SQL_SUCCESS, PollToEnd([&] { return SQLFetch(m_stmt); })) << States();
        // SQLGetData is not polled, even with asynchronous execution on, because it completes in
        // the call itself.
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(m_stmt, 1, SQL_C_SLONG, &number, 0, &indicator)) << States();
        EXPECT_EQ(7, number);
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(m_stmt, 2, SQL_C_CHAR, text, sizeof(text), &indicator)) << States();
        EXPECT_STREQ("seven", reinterpret_cast<char*>(text));
        // The indicator is the length in bytes without the terminating NUL: 5 for "seven".
        EXPECT_EQ(5, indicator);
        ASSERT_EQ(SQL_SUCCESS, PollToEnd([&] { return SQLFetchScroll(m_stmt, SQL_FETCH_NEXT, 0); })) << States();
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(m_stmt, 2, SQL_C_CHAR, text, sizeof(text), &indicator)) << States();
        // Only the indicator tells a NULL. The buffer is not checked, since it may still hold the
        // first row's text.
        EXPECT_EQ(SQL_NULL_DATA, indicator);
        EXPECT_EQ(SQL_NO_DATA, PollToEnd([&] { return SQLFetch(m_stmt); }));
    }

    // The driver's event handler, asked for once at the first environment.
    Talvik::Support::ThreadEventHandler m_eventHandler = nullptr;
    SQLHENV m_env = SQL_NULL_HANDLE;
    SQLHDBC m_dbc = SQL_NULL_HANDLE;
    SQLHSTMT m_stmt = SQL_NULL_HANDLE;
    // Found through the driver's handle map and not deleted by the fixture itself; SQLFreeHandle
    // on m_dbc ends its use.
    Connection* m_connection = nullptr;
    // Created with new in SetUp and given to the connection, whose DeleteStatement ends its life
    // in TearDown.
    Statement* m_statement = nullptr;
};

// Runs the same select through four ways of passing its text and expects the store to see
// identical text and the caller identical rows.
TEST_F(StatementExportsTest, ExecutesAndFetchesThroughEveryTextForm)
{
    std::vector<SQLWCHAR> wide = WText("SELECT ROWS");
    const std::string plain = "SELECT ROWSxyz";  // measured by its length, not a NUL
    struct Case {
        const char* name;
        std::function<SQLRETURN(SQLHSTMT)> run;
    } cases[] = {
        {"SQLExecDirect", [&](SQLHSTMT h) { return SQLExecDirect(h, (SQLCHAR*)plain.c_str(), 11); }},
        {"SQLExecDirectW", [&](SQLHSTMT h) { return SQLExecDirectW(h, wide.data(), SQL_NTS); }},
        {"SQLPrepare", [&](SQLHSTMT h) {
             const SQLRETURN rc = SQLPrepare(h, (SQLCHAR*)"SELECT ROWS", SQL_NTS);
             return SQL_SUCCESS == rc ? SQLExecute(h) : rc;
         }},
        {"SQLPrepareW", [&](SQLHSTMT h) {
             const SQLRETURN rc = SQLPrepareW(h, wide.data(), 11);
             return SQL_SUCCESS == rc ? SQLExecute(h) : rc;
         }},
    };
    // The four cases share one statement handle, so each must leave it ready for the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SQL_SUCCESS, c.run(m_stmt)) << States();
        ExpectTheTwoRows();
        // SQLMoreResults reports that the query had a single result.
        EXPECT_EQ(SQL_NO_DATA, SQLMoreResults(m_stmt));
        // Closes the cursor and keeps the handle, without which the next case could not prepare or
        // execute on it.
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFreeStmt(SQL_CLOSE));
    }
    // One entry per case: each form prepared the text exactly once, and the 11-character limit was
    // kept.
    EXPECT_EQ(std::vector<std::string>(4, "SELECT ROWS"), g_script.prepared);
}

TEST_F(StatementExportsTest, PlainTextOfSeveralBytesACharacterReachesTheStatementWhole)
{
    const char* utf8 = "SELECT '\xC3\x84\xE2\x82\xAC'";
    // The two x characters sit at indexes 8 and 9, after the seven characters of "SELECT " and the
    // quote at index 7. They are overwritten with the UTF-16 units of U+00C4 and U+20AC, making 11
    // units in all.
    std::vector<SQLWCHAR> wide = WText("SELECT 'xx'");
    wide[8] = 0xC4;
    wide[9] = 0x20AC;
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(m_stmt, (SQLCHAR*)utf8, SQL_NTS)) << States();
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFreeStmt(SQL_CLOSE));
    // The plain form's length counts bytes: 8 + 2 + 3 + 1 = 14. The wide form below counts 11
    // units for the same text, so mixing up the two measures would cut or overrun it.
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(m_stmt, (SQLCHAR*)utf8, SQLINTEGER(std::strlen(utf8)))) << States();
    ASSERT_EQ(SQL_SUCCESS, SQLPrepareW(m_stmt, wide.data(), 11)) << States();
    // Execute, plain prepare and wide prepare all end in the same UTF-8 bytes.
    EXPECT_EQ(std::vector<std::string>(3, utf8), g_script.prepared);
}

// Each case must fail with exactly one SQLSTATE and must not touch the store. HY010 stands for a
// call out of sequence, HY090 for an invalid length; the length -7 is negative without being
// SQL_NTS, which is -3.
TEST_F(StatementExportsTest, RefusesCallsOutOfSequenceAndBadArguments)
{
    SQLINTEGER number = 0;
    SQLPOINTER token = nullptr;
    struct Case {
        const char* name;
        std::function<SQLRETURN()> run;
        const char* state;
    } cases[] = {
        {"fetch before execute", [&] { return SQLFetch(m_stmt); }, "HY010"},
        {"scroll before execute", [&] { return SQLFetchScroll(m_stmt, SQL_FETCH_NEXT, 0); }, "HY010"},
        {"get data before execute", [&] { return SQLGetData(m_stmt, 1, SQL_C_SLONG, &number, 0, nullptr); },
         "HY010"},
        {"set position before execute", [&] { return SQLSetPos(m_stmt, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE); },
         "HY010"},
        {"execute before prepare", [&] { return SQLExecute(m_stmt); }, "HY010"},
        {"param data without data", [&] { return SQLParamData(m_stmt, &token); }, "HY010"},
        {"put data without data", [&] { return SQLPutData(m_stmt, &number, 4); }, "HY010"},
        {"plain text length -7", [&] { return SQLExecDirect(m_stmt, (SQLCHAR*)"SELECT ROWS", -7); }, "HY090"},
        {"plain prepare length -7", [&] { return SQLPrepare(m_stmt, (SQLCHAR*)"SELECT ROWS", -7); }, "HY090"},
        {"wide text length -7", [&] {
             std::vector<SQLWCHAR> text = WText("SELECT ROWS");
             return SQLExecDirectW(m_stmt, text.data(), -7);
         },
         "HY090"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SQLRETURN rc = c.run();
        EXPECT_EQ(SQL_ERROR, rc);
        // Equality with a single state also shows that each call dropped the previous call's
        // record; otherwise the string would grow from case to case.
        EXPECT_EQ(c.state, States());
    }
    // The three bad lengths were caught before their text reached the store.
    EXPECT_TRUE(g_script.prepared.empty());
    EXPECT_EQ(0, g_script.executions);
    // A handle that is not a statement.
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLFetch(m_dbc));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLExecDirect(SQL_NULL_HSTMT, (SQLCHAR*)"SELECT ROWS", SQL_NTS));
}

TEST_F(StatementExportsTest, GetDataReadsALongValueInPieces)
{
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(m_stmt, (SQLCHAR*)"SELECT ROWS", SQL_NTS)) << States();
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(m_stmt)) << States();
    std::string read;
    // Room for two characters and the NUL, so "seven" comes as "se", "ve" and "n".
    SQLCHAR piece[3];
    SQLLEN indicator = 0;
    std::vector<SQLLEN> indicators;
    SQLRETURN rc;
    // Each call continues where the last one stopped. The first two pieces return
    // SQL_SUCCESS_WITH_INFO and 01004 for truncation, the third SQL_SUCCESS without a record, and
    // a fourth call SQL_NO_DATA, which ends the loop.
    while (SQL_SUCCEEDED(rc = SQLGetData(m_stmt, 2, SQL_C_CHAR, piece, sizeof(piece), &indicator))) {
        EXPECT_EQ(SQL_SUCCESS_WITH_INFO == rc ? "01004" : "", States());
        read += reinterpret_cast<char*>(piece);
        indicators.push_back(indicator);
    }
    EXPECT_EQ(SQL_NO_DATA, rc) << States();
    EXPECT_EQ("seven", read);
    // The indicator gives what was left before each call, not the size of the piece: 5, then 5 - 2
    // = 3, then 1.
    EXPECT_EQ((std::vector<SQLLEN>{5, 3, 1}), indicators);
}

// Executes one prepared statement over three parameter sets, of which the middle one fails, and
// checks that the failure stays with its own set.
TEST_F(StatementExportsTest, ParameterArrayReportsEachRow)
{
    SQLINTEGER values[3] = {11, 13, 17};
    SQLLEN indicators[3] = {4, 4, 4};
    // The starting value 9 is neither of the statuses expected below, so a status the driver did
    // not write would show.
    SQLUSMALLINT statuses[3] = {9, 9, 9};
    SQLULEN processed = 0;
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                                         values, 0, indicators))
        << States();
    // Makes values and indicators arrays of three. With a column-wise binding the driver steps
    // through both by element.
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLSetStmtAttrW(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0));
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLSetStmtAttrW(SQL_ATTR_PARAM_STATUS_PTR, statuses, 0));
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLSetStmtAttrW(SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(m_stmt, (SQLCHAR*)"INSERT", SQL_NTS)) << States();
    const SQLRETURN rc = SQLExecute(m_stmt);
    // One set failed and two succeeded, so the call as a whole is neither SQL_SUCCESS nor
    // SQL_ERROR.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, rc) << States();
    // The third set was still read, so the failure of 13 did not stop the execution.
    EXPECT_EQ((std::vector<std::string>{"p1=11", "p1=13", "p1=17"}), g_script.reads);
    EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[0]);
    EXPECT_EQ(SQL_PARAM_ERROR, statuses[1]);
    EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[2]);
    // The data store reported its count late: it is known once the results end.
    EXPECT_EQ(SQL_NO_DATA, SQLMoreResults(m_stmt));
    EXPECT_EQ(3u, processed);
}

TEST_F(StatementExportsTest, DataAtExecutionTakesTextInPiecesAndRefusesAnIntegerInTwo)
{
    // The indicator is bound by address and read at execution, so this variable has to outlive the
    // SQLExecDirect calls that use it, including the second one further down.
    SQLLEN atExecution = SQL_DATA_AT_EXEC;
    char textToken = 't';
    // For a parameter sent at execution the bound pointer is not read as data; it is a token that
    // SQLParamData hands back so the application knows which parameter is wanted.
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0,
                                                         &textToken, 0, &atExecution));
    ASSERT_EQ(SQL_NEED_DATA, SQLExecDirect(m_stmt, (SQLCHAR*)"INSERT TEXT", SQL_NTS)) << States();
    SQLPOINTER token = nullptr;
    // The first SQLParamData names the parameter to send. The one after the last piece, further
    // down, finds nothing more to ask for and carries out the execution.
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(m_stmt, &token)) << States();
    EXPECT_EQ(&textToken, token);
    for (const char* piece : {"abc", "de", "fghi"})
        ASSERT_EQ(SQL_SUCCESS, SQLPutData(m_stmt, (SQLPOINTER)piece, SQL_NTS)) << States();
    ASSERT_EQ(SQL_SUCCESS, SQLParamData(m_stmt, &token)) << States();
    // The three pieces arrive joined in the order sent, each measured up to its NUL, and the
    // statement ran once.
    EXPECT_EQ("abcdefghi", g_script.pushedBytes);
    EXPECT_EQ(std::vector<std::string>{"p1=pushed"}, g_script.reads);
    EXPECT_EQ(1, g_script.executions);

    // Drops the text binding so that parameter 1 can be bound anew as an integer.
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFreeStmt(SQL_RESET_PARAMS));
    SQLINTEGER value = 5;
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                                         &value, 0, &atExecution));
    ASSERT_EQ(SQL_NEED_DATA, SQLExecDirect(m_stmt, (SQLCHAR*)"INSERT", SQL_NTS)) << States();
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(m_stmt, &token));
    // The first 4 bytes are the complete SQL_C_SLONG value. Only character and binary data may
    // come in pieces, so the second call fails with HY019.
    ASSERT_EQ(SQL_SUCCESS, SQLPutData(m_stmt, &value, 4)) << States();
    EXPECT_EQ(SQL_ERROR, SQLPutData(m_stmt, &value, 4));
    EXPECT_EQ("HY019", States());
}

// Follows one statement through execution and two fetches on the pool. While a task runs, only the
// function that started it may be called again on the handle, and its repeated arguments are
// ignored.
TEST_F(StatementExportsTest, AsynchronousExecutionIsPolledToTheEnd)
{
    SetAsync(true);
    char text[] = "SELECT WAIT";
    ASSERT_EQ(SQL_STILL_EXECUTING, SQLExecDirect(m_stmt, (SQLCHAR*)text, SQL_NTS));
    // The task converted the text before the first call returned.
    std::memset(text, 'x', sizeof(text) - 1);
    // Without this wait the task might not have reached the store yet, and the calls below would
    // not reliably meet a running execution.
    g_script.WaitUntilExecutionBlocked();
    // Another function meanwhile: refused without a record; the same one
    // (either form) is told it still runs.
    SQLINTEGER number = 0;
    EXPECT_EQ(SQL_ERROR, SQLGetData(m_stmt, 1, SQL_C_SLONG, &number, 0, nullptr));
    EXPECT_EQ(SQL_ERROR, SQLFetch(m_stmt));
    EXPECT_EQ(SQL_ERROR, SQLPrepare(m_stmt, (SQLCHAR*)"SELECT ROWS", SQL_NTS));
    EXPECT_EQ(SQL_ERROR, SQLPutData(m_stmt, &number, 4));
    EXPECT_EQ(SQL_ERROR, SQLExecute(m_stmt));
    // The refusals added no record to the statement's diagnostics, which belong to the running
    // task.
    EXPECT_EQ("", States());
    std::vector<SQLWCHAR> other = WText("ignored while polling");
    EXPECT_EQ(SQL_STILL_EXECUTING, SQLExecDirectW(m_stmt, other.data(), SQL_NTS));
    g_script.Release();
    // The buffer now holds x characters, yet the result is that of the original text, because a
    // poll does not read its text.
    EXPECT_EQ(SQL_SUCCESS, PollToEnd([&] { return SQLExecDirect(m_stmt, (SQLCHAR*)text, SQL_NTS); })) << States();
    // Neither the overwritten buffer, nor the polling text, nor the refused SQLPrepare reached the
    // store.
    EXPECT_EQ(std::vector<std::string>{"SELECT WAIT"}, g_script.prepared);

    // Fetch runs on the pool too and is collected by SQLFetch only; GetData
    // always completes at once.
    ASSERT_EQ(SQL_SUCCESS, PollToEnd([&] { return SQLFetch(m_stmt); })) << States();
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(m_stmt, 1, SQL_C_SLONG, &number, 0, nullptr)) << States();
    EXPECT_EQ(7, number);
    // The second row waits in the data store: SQLFetch cannot collect a
    // SQLFetchScroll, nor can SQLGetData run beside it.
    g_script.Rearm();
    ASSERT_EQ(SQL_STILL_EXECUTING, SQLFetchScroll(m_stmt, SQL_FETCH_NEXT, 0));
    g_script.WaitUntilExecutionBlocked();
    EXPECT_EQ(SQL_ERROR, SQLFetch(m_stmt));
    EXPECT_EQ(SQL_ERROR, SQLGetData(m_stmt, 1, SQL_C_SLONG, &number, 0, nullptr));
    EXPECT_EQ("", States());
    EXPECT_EQ(SQL_STILL_EXECUTING, SQLFetchScroll(m_stmt, SQL_FETCH_NEXT, 0));
    g_script.Release();
    EXPECT_EQ(SQL_SUCCESS, PollToEnd([&] { return SQLFetchScroll(m_stmt, SQL_FETCH_NEXT, 0); })) << States();
    EXPECT_EQ(SQL_NO_DATA, PollToEnd([&] { return SQLFetch(m_stmt); }));
    EXPECT_EQ(SQL_NO_DATA, SQLMoreResults(m_stmt));
}

// Errors in the text itself are found while it is converted, which happens in the calling thread.
// They are returned at once and not after SQL_STILL_EXECUTING.
TEST_F(StatementExportsTest, AsynchronousTextErrorsFailTheFirstCall)
{
    SetAsync(true);
    std::vector<SQLWCHAR> wide = WText("SELECT ROWS");
    EXPECT_EQ(SQL_ERROR, SQLExecDirect(m_stmt, (SQLCHAR*)"SELECT ROWS", -7));
    EXPECT_EQ("HY090", States());
    EXPECT_EQ(SQL_ERROR, SQLExecDirectW(m_stmt, wide.data(), -7));
    EXPECT_EQ("HY090", States());
    // A null text is an invalid pointer (HY009), even though the length of 5 would be acceptable.
    EXPECT_EQ(SQL_ERROR, SQLExecDirectW(m_stmt, nullptr, 5));
    EXPECT_EQ("HY009", States());
    // No task was left behind: another function runs and ends normally.
    EXPECT_EQ(SQL_ERROR, PollToEnd([&] { return SQLFetch(m_stmt); }));
    EXPECT_EQ("HY010", States());
    EXPECT_EQ(0, g_script.executions);
    // Prepare never runs on the pool.
    EXPECT_EQ(SQL_SUCCESS, SQLPrepareW(m_stmt, wide.data(), SQL_NTS));
    EXPECT_EQ(SQL_SUCCESS, PollToEnd([&] { return SQLExecute(m_stmt); })) << States();
    ExpectTheTwoRows();
}

// The calls' events as a driver's handler receives them (the pool's worker
// events aside). The end of the fetch (function 13) waits until the
// application has collected the fetch's result: an end sent before the
// result was stored would hold the fetch forever, so it gives up after a
// bound and says so.
struct FunctionEvents {
    // Guards the members below. The handler runs on pool threads while the test reads and sets
    // them from its own.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int, void*>> events;
    // Set by the test once the fetch has returned its result; the handler waits for it.
    bool fetchCollected = false;
    // Set by the handler when its wait ran out, and checked by the test from the test thread.
    bool fetchEndTooEarly = false;

    // Static because the driver takes a plain function pointer; it therefore works on the global
    // g_events.
    static void Record(Talvik::Support::ThreadEventID in_event, void* in_data);
    // Hands over the events so far and leaves the list empty, so each check sees only what
    // happened since the last one.
    std::vector<std::pair<int, void*>> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::pair<int, void*>> out;
        out.swap(events);
        return out;
    }
} g_events;

void FunctionEvents::Record(Talvik::Support::ThreadEventID in_event, void* in_data)
{
    if (in_event == 0 || in_event == 1)
        return;
    std::unique_lock<std::mutex> lock(g_events.mutex);
    // Holds back the end event (5) of SQLFetch on the thread that sends it. wait_for gives up the
    // lock while waiting, which lets the test take it to set fetchCollected. The other events skip
    // the wait because the function number is compared first.
    if (in_event == 5 && in_data == reinterpret_cast<void*>(uintptr_t(SQL_API_SQLFETCH)) &&
        !g_events.changed.wait_for(lock, std::chrono::seconds(30), [] { return g_events.fetchCollected; }))
        g_events.fetchEndTooEarly = true;
    g_events.events.emplace_back(in_event, in_data);
    // Wakes the test, which waits for the list to reach two events.
    g_events.changed.notify_all();
}

// The same fixture with the recording handler installed. A test here that runs SQLFetch must set
// fetchCollected, or the end event waits out its 30 seconds.
class StatementEventsTest : public StatementExportsTest {
protected:
    // The constructor runs before SetUp, which copies m_eventHandler into the store ahead of the
    // first environment.
    StatementEventsTest() { m_eventHandler = &FunctionEvents::Record; }
    void TearDown() override
    {
        // The base goes first since its calls may still report events; clearing earlier would
        // leave those for the next test.
        StatementExportsTest::TearDown();
        std::lock_guard<std::mutex> lock(g_events.mutex);
        g_events.events.clear();
        g_events.fetchCollected = g_events.fetchEndTooEarly = false;
    }
};

TEST_F(StatementEventsTest, HandlerSeesStartAndEndOfEachReportingCall)
{
    using Events = std::vector<std::pair<int, void*>>;
    // A start event carries the DSI object the call works on, so these pointers are what the
    // handler should have received.
    void* const statement = m_statement->GetDSIStatement();
    void* const connection = m_connection->GetDSIConnection();
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(m_stmt, (SQLCHAR*)"SELECT ROWS", SQL_NTS)) << States();
    // A VARCHAR "seven" is no integer: the fetch on the pool fails.
    SQLINTEGER number = 0;
    SQLLEN indicator = 0;
    // The bound column is converted during the fetch, so the bad conversion becomes the fetch's
    // own error, raised on the pool.
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(m_stmt, 2, SQL_C_SLONG, &number, 0, &indicator));
    SetAsync(true);
    // Discards what setting up and executing reported, leaving the fetch's two events to be
    // compared.
    g_events.Take();
    EXPECT_EQ(SQL_ERROR, PollToEnd([&] { return SQLFetch(m_stmt); })) << States();
    {
        // The fetch's result is already collected here. Only now is the end event let through, and
        // because it comes from another thread the test has to wait until it is recorded.
        std::unique_lock<std::mutex> lock(g_events.mutex);
        g_events.fetchCollected = true;
        g_events.changed.notify_all();
        EXPECT_TRUE(g_events.changed.wait_for(lock, std::chrono::seconds(30),
                                              [] { return g_events.events.size() >= 2; }));
        EXPECT_FALSE(g_events.fetchEndTooEarly);
    }
    // Many polls, yet one start and one end: repeating the call to collect its result reports
    // nothing more. The end is reported for a failed fetch too.
    EXPECT_EQ((Events{{4, statement}, {5, reinterpret_cast<void*>(uintptr_t(SQL_API_SQLFETCH))}}),
              g_events.Take());

    // A diagnostic call reports nothing; SQLGetInfoW starts on the connection.
    SQLWCHAR state[6] = {0}, text[256] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLGetDiagRecW(SQL_HANDLE_STMT, m_stmt, 1, state, &native, text, 256, &length));
    EXPECT_EQ(Events{}, g_events.Take());
    SQLUSMALLINT capable = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLGetInfoW(m_dbc, SQL_TXN_CAPABLE, &capable, sizeof(capable), nullptr));
    // The wide export reports the number of SQLGetInfo, which both forms share.
    EXPECT_EQ((Events{{3, connection}, {5, reinterpret_cast<void*>(uintptr_t(SQL_API_SQLGETINFO))}}),
              g_events.Take());
}

TEST_F(StatementExportsTest, TypeInfoAsksTheCatalogForOneDataType)
{
    ASSERT_EQ(SQL_SUCCESS, SQLGetTypeInfo(m_stmt, SQL_ALL_TYPES)) << States();
    // The first request leaves a cursor open on its result, which would stand in the way of the
    // second.
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLCloseCursor());
    SetAsync(true);
    // Polled with the other form: the function is the same.
    ASSERT_EQ(SQL_STILL_EXECUTING, SQLGetTypeInfo(m_stmt, SQL_VARCHAR));
    // The poll passes SQL_INTEGER, but the result is still that of the request for SQL_VARCHAR.
    EXPECT_EQ(SQL_SUCCESS, PollToEnd([&] { return SQLGetTypeInfoW(m_stmt, SQL_INTEGER); })) << States();
    EXPECT_EQ((std::vector<int>{13, 13}), g_script.catalogTables);
    // The type goes down as text: SQL_ALL_TYPES is 0 and SQL_VARCHAR is 12. No "4" for the polled
    // SQL_INTEGER appears.
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"0"}, {"12"}}), g_script.catalogArguments);
}

// The catalog exports over the same store. The test driver's semantics put
// the connection's current catalog ("plenth_catalog") in place of a missing
// catalog while catalogs are supported and SQL_ATTR_METADATA_ID is off.
class CatalogExportsTest : public StatementExportsTest {
protected:
    void SetUp() override
    {
        // Has to come first, as SetText writes to the connection it creates.
        StatementExportsTest::SetUp();
        SetText(Talvik::DSI::DSI_CONN_CATALOG_NAME, "Y");
        // The escape character with which the underscore of the current catalog is protected when
        // the name is used as a pattern.
        SetText(Talvik::DSI::DSI_CONN_SEARCH_PATTERN_ESCAPE, "\\");
    }
    // Sets a property directly on the DSI connection, so a test can change what the data source
    // claims to support between two calls.
    void SetText(Talvik::DSI::DSIConnPropertyKey in_key, const char* in_text)
    {
        m_connection->GetDSIConnection()->SetProperty(
            in_key, Talvik::Support::AttributeData::MakeNewWStringAttributeData(Talvik::Support::talvik_wstring(in_text)));
    }
    void SetMetadataId(bool in_on)
    {
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLSetStmtAttrW(SQL_ATTR_METADATA_ID,
                                                            reinterpret_cast<SQLPOINTER>(in_on ? SQL_TRUE : SQL_FALSE), 0));
    }
    // Runs the call, expects it to reach the data store, closes the cursor
    // again and answers the metadata table and the arguments it was given.
    std::pair<int, std::vector<std::string>> Reached(const std::function<SQLRETURN()>& in_call)
    {
        const size_t before = g_script.catalogTables.size();
        const SQLRETURN rc = PollToEnd(in_call);
        EXPECT_EQ(SQL_SUCCESS, rc) << States();
        // Compares the count before using back(): if the call never got as far as the store, the
        // pair with -1 matches no expected table, and an empty list is not touched.
        if (g_script.catalogTables.size() != before + 1)
            return {-1, {}};
        // Each catalog call opens a cursor, and the next call on the same handle needs it closed.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLCloseCursor());
        return {g_script.catalogTables.back(), g_script.catalogArguments.back()};
    }
    std::string Texts() const
    {
        std::string texts;
        for (const Record& record : Records(m_statement->GetDiagManager()))
            texts += record.text + "\n";
        return texts;
    }
};

typedef std::vector<std::string> Args;

TEST_F(CatalogExportsTest, EveryExportLaysItsArgumentsOutInOrder)
{
    // Wide texts: a given length counts characters and ends at a NUL.
    std::vector<SQLWCHAR> cat = WText("catx"), sch = WText("s"), tab = WText("tab"), col = WText("c%");
    // Passed with length 3, this text must still arrive as "s", since the NUL comes before the
    // length runs out.
    sch.insert(sch.begin() + 1, {0, 'z'});  // "s", NUL, "z"
    SQLWCHAR empty[1] = {0};
    SQLCHAR* n = nullptr;
    SQLWCHAR* w = nullptr;
    struct Case {
        const char* name;
        std::function<SQLRETURN()> call;
        int table;
        // What the store should receive. "NULL" marks a missing argument and "" an empty one; the
        // two mean different things to a catalog function and must not be merged.
        Args arguments;
    } cases[] = {
        // A missing catalog of SQLTables is a search pattern under ODBC 3:
        // the filter standing in for it is escaped.
        {"SQLTables", [&] { return SQLTables(m_stmt, n, 0, (SQLCHAR*)"", 0, (SQLCHAR*)"t%", SQL_NTS,
                                             (SQLCHAR*)"TABLE,VIEWxx", 10); },
         0, {"plenth\\_catalog", "", "t%", "TABLE,VIEW"}},
        {"SQLTablesW", [&] { return SQLTablesW(m_stmt, cat.data(), 3, sch.data(), 3, w, 5, col.data(), SQL_NTS); },
         0, {"cat", "s", "NULL", "c%"}},
        {"SQLTablePrivileges", [&] { return SQLTablePrivileges(m_stmt, n, 7, (SQLCHAR*)"s", 1, (SQLCHAR*)"tabx", 3); },
         4, {"plenth_catalog", "s", "tab"}},
        {"SQLTablePrivilegesW", [&] { return SQLTablePrivilegesW(m_stmt, empty, 0, w, 0, tab.data(), SQL_NTS); },
         4, {"", "NULL", "tab"}},
        {"SQLPrimaryKeys", [&] { return SQLPrimaryKeys(m_stmt, (SQLCHAR*)"", 0, n, 0, (SQLCHAR*)"tab", SQL_NTS); },
         8, {"", "NULL", "tab"}},
        {"SQLPrimaryKeysW", [&] { return SQLPrimaryKeysW(m_stmt, w, 0, sch.data(), SQL_NTS, tab.data(), 2); },
         8, {"plenth_catalog", "s", "ta"}},
        {"SQLProcedures", [&] { return SQLProcedures(m_stmt, (SQLCHAR*)"c", 1, n, 0, (SQLCHAR*)"p_%", SQL_NTS); },
         11, {"c", "NULL", "p_%"}},
        {"SQLProceduresW", [&] { return SQLProceduresW(m_stmt, w, 0, w, 0, w, 0); },
         11, {"plenth_catalog", "NULL", "NULL"}},
        {"SQLColumns", [&] { return SQLColumns(m_stmt, n, 0, n, 0, n, 0, (SQLCHAR*)"c%", SQL_NTS); },
         5, {"plenth_catalog", "NULL", "NULL", "c%"}},
        {"SQLColumnsW", [&] { return SQLColumnsW(m_stmt, cat.data(), 4, empty, 0, tab.data(), SQL_NTS, w, 0); },
         5, {"catx", "", "tab", "NULL"}},
        {"SQLColumnPrivileges", [&] { return SQLColumnPrivileges(m_stmt, n, 0, (SQLCHAR*)"s", SQL_NTS,
                                                                 (SQLCHAR*)"t", 1, (SQLCHAR*)"", 0); },
         6, {"plenth_catalog", "s", "t", ""}},
        {"SQLColumnPrivilegesW", [&] { return SQLColumnPrivilegesW(m_stmt, w, 0, w, 0, tab.data(), 3, col.data(), 1); },
         6, {"plenth_catalog", "NULL", "tab", "c"}},
        {"SQLProcedureColumns", [&] { return SQLProcedureColumns(m_stmt, (SQLCHAR*)"c", 1, (SQLCHAR*)"s", 1,
                                                                 (SQLCHAR*)"p", 1, n, 0); },
         12, {"c", "s", "p", "NULL"}},
        {"SQLProcedureColumnsW", [&] { return SQLProcedureColumnsW(m_stmt, w, 0, w, 0, w, 0, col.data(), SQL_NTS); },
         12, {"plenth_catalog", "NULL", "NULL", "c%"}},
        // No filter stands in for either missing catalog; one table may be missing.
        {"SQLForeignKeys", [&] { return SQLForeignKeys(m_stmt, n, 0, n, 0, (SQLCHAR*)"pk", SQL_NTS, n, 0, n, 0,
                                                       (SQLCHAR*)"fk", 2); },
         7, {"NULL", "NULL", "pk", "NULL", "NULL", "fk"}},
        {"SQLForeignKeysW", [&] { return SQLForeignKeysW(m_stmt, cat.data(), 1, sch.data(), 1, w, 0, empty, 0,
                                                         sch.data(), SQL_NTS, tab.data(), 3); },
         7, {"c", "s", "NULL", "", "s", "tab"}},
        // Options reach the data store as given, out of range or not.
        {"SQLStatistics", [&] { return SQLStatistics(m_stmt, n, 0, n, 0, (SQLCHAR*)"t", 1, 7, SQL_QUICK); },
         10, {"plenth_catalog", "NULL", "t", "7", "0"}},
        {"SQLStatisticsW", [&] { return SQLStatisticsW(m_stmt, cat.data(), 2, w, 0, tab.data(), 3, SQL_INDEX_ALL, 9); },
         10, {"ca", "NULL", "tab", "1", "9"}},
        {"SQLSpecialColumns", [&] { return SQLSpecialColumns(m_stmt, SQL_ROWVER, n, 0, n, 0, (SQLCHAR*)"t", SQL_NTS,
                                                             SQL_SCOPE_SESSION, SQL_NULLABLE); },
         9, {"2", "plenth_catalog", "NULL", "t", "2", "1"}},
        {"SQLSpecialColumnsW", [&] { return SQLSpecialColumnsW(m_stmt, SQL_BEST_ROWID, empty, 0, sch.data(), 1,
                                                               tab.data(), SQL_NTS, 5, SQL_NO_NULLS); },
         9, {"1", "", "s", "tab", "5", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Table and arguments are compared together. As an example, SQLTablesW passes "catx" with
        // length 3, so table 0 must receive "cat", while its null table name stays "NULL" although
        // a length of 5 came with it.
        EXPECT_EQ(std::make_pair(c.table, c.arguments), Reached(c.call));
    }
    // For an ODBC 2 application the catalog of SQLTables is no pattern.
    m_connection->GetParentEnvironment()->GetAttributes()->SetAttribute(
        SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
    // The same missing catalog as in the first case, now filled in without the backslash before
    // the underscore.
    EXPECT_EQ(std::make_pair(0, Args{"plenth_catalog", "NULL", "NULL", "NULL"}),
              Reached([&] { return SQLTables(m_stmt, n, 0, n, 0, n, 0, n, 0); }));
    // Restores the version, since the remaining checks and TearDown use the same environment.
    m_connection->GetParentEnvironment()->GetAttributes()->SetAttribute(
        SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    // Without catalog support, or with SQL_ATTR_METADATA_ID on, a missing
    // catalog stays NULL (and as an identifier it is refused).
    SetText(Talvik::DSI::DSI_CONN_CATALOG_NAME, "N");
    EXPECT_EQ(std::make_pair(8, Args{"NULL", "NULL", "tab"}),
              Reached([&] { return SQLPrimaryKeys(m_stmt, n, 0, n, 0, (SQLCHAR*)"tab", SQL_NTS); }));
    SetText(Talvik::DSI::DSI_CONN_CATALOG_NAME, "Y");
    SetMetadataId(true);
    EXPECT_EQ(SQL_ERROR, SQLPrimaryKeys(m_stmt, n, 0, (SQLCHAR*)"s", 1, (SQLCHAR*)"tab", SQL_NTS));
    EXPECT_EQ("HY009", States());
    // Leaving out the first letter lets the check accept the word with a capital or a small c; the
    // message has to say which argument was missing.
    EXPECT_NE(std::string::npos, Texts().find("atalog")) << Texts();
}

// SQLTables lists catalogs, schemas or table types when one argument is "%" and the other names
// are empty strings. The test separates those calls from ordinary table searches that merely
// contain a "%".
TEST_F(CatalogExportsTest, TablesChoosesItsEnumerationsFromEmptyTextsOnly)
{
    SQLCHAR* n = nullptr;
    SQLCHAR* pct = (SQLCHAR*)"%";
    SQLCHAR* none = (SQLCHAR*)"";
    std::vector<SQLWCHAR> wpct = WText("%");
    SQLWCHAR wnone[1] = {0};
    struct Case {
        const char* name;
        std::function<SQLRETURN()> call;
        int table;         // SQL_ATTR_METADATA_ID off
        int asIdentifier;  // on; -1: refused for its NULL argument
    } cases[] = {
        {"catalogs", [&] { return SQLTables(m_stmt, pct, SQL_NTS, none, SQL_NTS, none, 0, n, 0); }, 1, 0},
        {"catalogs, wide with lengths", [&] { return SQLTablesW(m_stmt, wpct.data(), 1, wnone, 0, wnone, 0, nullptr, 0); },
         1, 0},
        {"schemas", [&] { return SQLTables(m_stmt, none, 0, pct, 1, none, 0, n, 0); }, 2, 0},
        {"table types", [&] { return SQLTables(m_stmt, none, 0, none, 0, none, 0, pct, SQL_NTS); }, 3, 0},
        {"table types, wide", [&] { return SQLTablesW(m_stmt, wnone, 0, wnone, 0, wnone, 0, wpct.data(), SQL_NTS); },
         3, 0},
        // Null pointers are no empty strings: ordinary searches.
        {"catalog % and nulls", [&] { return SQLTables(m_stmt, pct, SQL_NTS, n, 0, n, 0, n, 0); }, 0, -1},
        {"schema % and nulls", [&] { return SQLTables(m_stmt, n, 0, pct, SQL_NTS, n, 0, n, 0); }, 0, -1},
        {"type % and nulls", [&] { return SQLTables(m_stmt, n, 0, n, 0, n, 0, pct, SQL_NTS); }, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Table 0 is the ordinary search, 1 the catalogs, 2 the schemas and 3 the table types.
        EXPECT_EQ(c.table, Reached(c.call).first);
    }
    // With arguments taken as identifiers "%" is no wildcard, so the same calls are run again and
    // none may choose an enumeration.
    SetMetadataId(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", identifiers");
        if (c.asIdentifier >= 0) {
            EXPECT_EQ(c.asIdentifier, Reached(c.call).first);
        } else {
            // Called directly and not through Reached, which expects success: a null identifier is
            // refused before the store is asked.
            EXPECT_EQ(SQL_ERROR, c.call());
            EXPECT_EQ("HY009", States());
        }
    }
}

TEST_F(CatalogExportsTest, ArgumentChecksFailTheCallBeforeTheDataStore)
{
    SQLCHAR* n = nullptr;
    SQLCHAR* t = (SQLCHAR*)"tab";
    std::vector<SQLWCHAR> wide = WText("col");
    // Sets the longest table name to 8. "tab_name9" has 9 characters and "stat_table" 10, while
    // the "tab" used by the other cases stays within it.
    m_connection->GetDSIConnection()->SetProperty(Talvik::DSI::DSI_CONN_MAX_TABLE_NAME_LEN,
                                                  Talvik::Support::AttributeData::MakeNewUInt16AttributeData(8));
    struct Case {
        const char* name;
        std::function<SQLRETURN()> call;
        const char* state;
        // Set for the two names over the limit, whose message must quote the name; it tells this
        // HY090 from one for a bad length.
        const char* text;  // in the record's message when given
    } cases[] = {
        {"primary keys without table", [&] { return SQLPrimaryKeys(m_stmt, n, 0, n, 0, n, 0); }, "HY009", nullptr},
        {"statistics without table", [&] { return SQLStatistics(m_stmt, n, 0, n, 0, n, 3, 0, 0); }, "HY009", nullptr},
        {"special columns without table",
         [&] { return SQLSpecialColumnsW(m_stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0); },
         "HY009", nullptr},
        {"column privileges without table", [&] { return SQLColumnPrivileges(m_stmt, n, 0, n, 0, n, 0, t, 3); },
         "HY009", nullptr},
        {"foreign keys without tables", [&] { return SQLForeignKeys(m_stmt, t, 3, t, 3, n, 0, t, 3, t, 3, n, 0); },
         "HY009", nullptr},
        {"catalog length -1", [&] { return SQLTables(m_stmt, t, -1, n, 0, n, 0, n, 0); }, "HY090", nullptr},
        {"type length -1, wide", [&] { return SQLTablesW(m_stmt, nullptr, 0, nullptr, 0, nullptr, 0, wide.data(), -1); },
         "HY090", nullptr},
        {"column length -2, wide",
         [&] { return SQLColumnsW(m_stmt, nullptr, 0, nullptr, 0, nullptr, 0, wide.data(), -2); }, "HY090", nullptr},
        {"foreign-key table length -4", [&] { return SQLForeignKeys(m_stmt, n, 0, n, 0, t, 3, n, 0, n, 0, t, -4); },
         "HY090", nullptr},
        {"table over the limit", [&] { return SQLPrimaryKeys(m_stmt, n, 0, n, 0, (SQLCHAR*)"tab_name9", SQL_NTS); },
         "HY090", "tab_name9"},
        {"table over the limit, wide",
         [&] {
             // Built inside the call, so it lives until the synchronous SQLStatisticsW returns.
             std::vector<SQLWCHAR> name = WText("stat_table");
             return SQLStatisticsW(m_stmt, nullptr, 0, nullptr, 0, name.data(), SQL_NTS, 0, 0);
         },
         "HY090", "stat_table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SQL_ERROR, c.call());
        EXPECT_EQ(c.state, States());
        if (c.text) {
            EXPECT_NE(std::string::npos, Texts().find(c.text)) << Texts();
        }
    }
    // Every refusal above happened in the driver; the store saw no catalog request.
    EXPECT_TRUE(g_script.catalogTables.empty());
    // A null pointer needs no length: the length of a missing text is not read.
    EXPECT_EQ(8, Reached([&] { return SQLPrimaryKeys(m_stmt, n, -1, n, -7, t, SQL_NTS); }).first);
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLTables(m_dbc, n, 0, n, 0, n, 0, n, 0));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLForeignKeysW(SQL_NULL_HSTMT, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                                  nullptr, 0, nullptr, 0));
}

TEST_F(CatalogExportsTest, AsynchronousCatalogCallIsPolledByEitherFormWithItsOwnTexts)
{
    SetAsync(true);
    // Makes catalog requests block in the store, as "SELECT WAIT" does for executions.
    g_script.catalogWaitsForRelease = true;
    // Arrays and not literals, because the test overwrites them while the call is running.
    char catalog[] = "cat", schema[] = "sch", table[] = "tab", type[] = "TABLE";
    ASSERT_EQ(SQL_STILL_EXECUTING, SQLTables(m_stmt, (SQLCHAR*)catalog, SQL_NTS, (SQLCHAR*)schema, 3,
                                             (SQLCHAR*)table, SQL_NTS, (SQLCHAR*)type, SQL_NTS));
    // The texts were converted before the first call returned.
    for (char* text : {catalog, schema, table, type})
        std::memset(text, '#', std::strlen(text));
    g_script.WaitUntilExecutionBlocked();
    EXPECT_EQ(SQL_ERROR, SQLPrimaryKeys(m_stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"t", SQL_NTS));
    EXPECT_EQ(SQL_ERROR, SQLFetch(m_stmt));
    EXPECT_EQ("", States());
    // Polling with nothing but null pointers is accepted, as the running task keeps the arguments
    // of its first call.
    EXPECT_EQ(SQL_STILL_EXECUTING, SQLTables(m_stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0));
    g_script.Release();
    std::vector<SQLWCHAR> other = WText("other");
    EXPECT_EQ(SQL_SUCCESS, PollToEnd([&] {
                  return SQLTablesW(m_stmt, other.data(), SQL_NTS, nullptr, 0, nullptr, 0, nullptr, 0);
              }))
        << States();
    // One request, with the original texts: neither the overwritten buffers nor the polling
    // arguments were used.
    EXPECT_EQ((std::vector<Args>{{"cat", "sch", "tab", "TABLE"}}), g_script.catalogArguments);
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLCloseCursor());
    // From here on the requests run through without a Release().
    g_script.catalogWaitsForRelease = false;

    // A bad length fails the first call and leaves no task: the next
    // function starts afresh.
    EXPECT_EQ(SQL_ERROR, SQLStatistics(m_stmt, (SQLCHAR*)"c", 1, nullptr, 0, (SQLCHAR*)"t", -1, 0, 0));
    EXPECT_EQ("HY090", States());
    EXPECT_EQ(SQL_ERROR, SQLColumnsW(m_stmt, nullptr, 0, nullptr, 0, nullptr, 0, other.data(), -1));
    EXPECT_EQ("HY090", States());
    // Receiving SQL_STILL_EXECUTING shows that the failed calls before it left the statement free.
    EXPECT_EQ(SQL_STILL_EXECUTING, SQLForeignKeys(m_stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"pk", SQL_NTS, nullptr, 0,
                                                  nullptr, 0, nullptr, 0));
    EXPECT_EQ(SQL_SUCCESS, PollToEnd([&] {
                  return SQLForeignKeysW(m_stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
              }))
        << States();
    // The foreign table was missing in the first call as well, so only "pk" is given; the polls,
    // which passed no table at all, changed nothing.
    EXPECT_EQ((Args{"NULL", "NULL", "pk", "NULL", "NULL", "NULL"}), g_script.catalogArguments.back());
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLCloseCursor());
    // The statement layer's refusal is the task's result, its record waiting
    // for the collecting call.
    EXPECT_EQ(SQL_STILL_EXECUTING, SQLSpecialColumns(m_stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0));
    EXPECT_EQ(SQL_ERROR, PollToEnd([&] {
                  return SQLSpecialColumnsW(m_stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0);
              }));
    EXPECT_EQ("HY009", States());
    // Only SQLTables and SQLForeignKeys got through to the store; the calls that were refused
    // added nothing.
    EXPECT_EQ(2u, g_script.catalogTables.size());
}

}  // namespace
}  // namespace odbctest
