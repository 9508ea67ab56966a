// The preparation, execution and fetch exports called as a driver manager
// calls them, over the scripted data store with the driver's own query
// executor, cursor and attribute store: synchronously, on the pool, with
// parameter arrays and data at execution, and with bad arguments.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Connection.h"
#include "DSIDriverSingleton.h"
#include "DriverFixture.h"
#include "ScriptedDataStore.h"
#include "Statement.h"
#include "StatementServices.h"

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
    rows.cells = {{Fixed<int32_t>(7), Cell("seven")}, {Fixed<int32_t>(8), Cell()}};
    ScriptedQuery query;
    query.describesColumns = true;
    query.results = {rows};
    return query;
}

class StatementExportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_store.Reset();
        g_script.Reset();
        LoadStandardScript();
        g_script.queries["SELECT ROWS"] = TwoRowSelect();
        g_script.queries["SELECT '\xC3\x84\xE2\x82\xAC'"] = TwoRowSelect();  // "SELECT 'Ä€'"
        ScriptedQuery waiting = TwoRowSelect();
        waiting.waitForRelease = true;
        waiting.results[0].waitInMove = true;
        g_script.queries["SELECT WAIT"] = waiting;
        ScriptedQuery text = g_script.queries["INSERT"];
        text.paramTypes = {SQL_VARCHAR};
        g_script.queries["INSERT TEXT"] = text;
        g_script.queries["INSERT"].failingValue = "13";
        g_store.asyncMode = SQL_AM_STATEMENT;
        g_store.makeStatement = [](Talvik::DSI::IConnection* in_connection) {
            return new ScriptedStatement(in_connection);
        };
        Talvik::ODBC::InstallStatementServices();
        {
            std::ofstream ini(std::getenv("TALVIKINI"), std::ios::binary | std::ios::trunc);
            ini << "[Driver]\nDRIVERMANAGERENCODING=UTF-16\nERRORMESSAGESPATH=" PLENTH_MESSAGES_DIR "\n";
        }
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env));
        ASSERT_EQ(SQL_SUCCESS,
                  SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc));
        m_connection = Driver::GetDriverUnchecked()->GetConnectionHandleMap().MapConnectionHandle(m_dbc);
        ASSERT_NE(nullptr, m_connection);
        m_connection->GetStateManager().NotifyConnected();
        // Allocated as SQLAllocHandle will allocate it.
        Driver* driver = Driver::GetDriverUnchecked();
        m_stmt = driver->GenerateStatementHandle();
        m_statement = new Statement(m_stmt, m_connection);
        driver->RegisterStatement(m_stmt, m_statement);
        m_connection->AddStatement(m_statement);
        ASSERT_NE(nullptr, m_statement);
    }
    void TearDown() override
    {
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
        EXPECT_EQ(nullptr, Talvik::DSI::DSIDriverSingleton::GetDSIDriver());
        g_store.makeStatement = nullptr;
    }

    std::string States() const
    {
        std::string states;
        for (const Record& record : Records(m_statement->GetDiagManager()))
            states += (states.empty() ? "" : " ") + record.state;
        return states;
    }
    void SetAsync(bool in_on)
    {
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLSetStmtAttrW(
                                   SQL_ATTR_ASYNC_ENABLE,
                                   reinterpret_cast<SQLPOINTER>(in_on ? SQL_ASYNC_ENABLE_ON : SQL_ASYNC_ENABLE_OFF), 0))
            << States();
    }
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
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(m_stmt, 1, SQL_C_SLONG, &number, 0, &indicator)) << States();
        EXPECT_EQ(7, number);
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(m_stmt, 2, SQL_C_CHAR, text, sizeof(text), &indicator)) << States();
        EXPECT_STREQ("seven", reinterpret_cast<char*>(text));
        EXPECT_EQ(5, indicator);
        ASSERT_EQ(SQL_SUCCESS, PollToEnd([&] { return SQLFetchScroll(m_stmt, SQL_FETCH_NEXT, 0); })) << States();
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(m_stmt, 2, SQL_C_CHAR, text, sizeof(text), &indicator)) << States();
        EXPECT_EQ(SQL_NULL_DATA, indicator);
        EXPECT_EQ(SQL_NO_DATA, PollToEnd([&] { return SQLFetch(m_stmt); }));
    }

    SQLHENV m_env = SQL_NULL_HANDLE;
    SQLHDBC m_dbc = SQL_NULL_HANDLE;
    SQLHSTMT m_stmt = SQL_NULL_HANDLE;
    Connection* m_connection = nullptr;
    Statement* m_statement = nullptr;
};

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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SQL_SUCCESS, c.run(m_stmt)) << States();
        ExpectTheTwoRows();
        EXPECT_EQ(SQL_NO_DATA, SQLMoreResults(m_stmt));
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFreeStmt(SQL_CLOSE));
    }
    EXPECT_EQ(std::vector<std::string>(4, "SELECT ROWS"), g_script.prepared);
}

TEST_F(StatementExportsTest, PlainTextOfSeveralBytesACharacterReachesTheStatementWhole)
{
    const char* utf8 = "SELECT '\xC3\x84\xE2\x82\xAC'";
    std::vector<SQLWCHAR> wide = WText("SELECT 'xx'");
    wide[8] = 0xC4;
    wide[9] = 0x20AC;
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(m_stmt, (SQLCHAR*)utf8, SQL_NTS)) << States();
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFreeStmt(SQL_CLOSE));
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(m_stmt, (SQLCHAR*)utf8, SQLINTEGER(std::strlen(utf8)))) << States();
    ASSERT_EQ(SQL_SUCCESS, SQLPrepareW(m_stmt, wide.data(), 11)) << States();
    EXPECT_EQ(std::vector<std::string>(3, utf8), g_script.prepared);
}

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
        EXPECT_EQ(c.state, States());
    }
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
    SQLCHAR piece[3];
    SQLLEN indicator = 0;
    std::vector<SQLLEN> indicators;
    SQLRETURN rc;
    while (SQL_SUCCEEDED(rc = SQLGetData(m_stmt, 2, SQL_C_CHAR, piece, sizeof(piece), &indicator))) {
        EXPECT_EQ(SQL_SUCCESS_WITH_INFO == rc ? "01004" : "", States());
        read += reinterpret_cast<char*>(piece);
        indicators.push_back(indicator);
    }
    EXPECT_EQ(SQL_NO_DATA, rc) << States();
    EXPECT_EQ("seven", read);
    EXPECT_EQ((std::vector<SQLLEN>{5, 3, 1}), indicators);
}

TEST_F(StatementExportsTest, ParameterArrayReportsEachRow)
{
    SQLINTEGER values[3] = {11, 13, 17};
    SQLLEN indicators[3] = {4, 4, 4};
    SQLUSMALLINT statuses[3] = {9, 9, 9};
    SQLULEN processed = 0;
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                                         values, 0, indicators))
        << States();
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLSetStmtAttrW(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0));
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLSetStmtAttrW(SQL_ATTR_PARAM_STATUS_PTR, statuses, 0));
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLSetStmtAttrW(SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(m_stmt, (SQLCHAR*)"INSERT", SQL_NTS)) << States();
    const SQLRETURN rc = SQLExecute(m_stmt);
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, rc) << States();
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
    SQLLEN atExecution = SQL_DATA_AT_EXEC;
    char textToken = 't';
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0,
                                                         &textToken, 0, &atExecution));
    ASSERT_EQ(SQL_NEED_DATA, SQLExecDirect(m_stmt, (SQLCHAR*)"INSERT TEXT", SQL_NTS)) << States();
    SQLPOINTER token = nullptr;
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(m_stmt, &token)) << States();
    EXPECT_EQ(&textToken, token);
    for (const char* piece : {"abc", "de", "fghi"})
        ASSERT_EQ(SQL_SUCCESS, SQLPutData(m_stmt, (SQLPOINTER)piece, SQL_NTS)) << States();
    ASSERT_EQ(SQL_SUCCESS, SQLParamData(m_stmt, &token)) << States();
    EXPECT_EQ("abcdefghi", g_script.pushedBytes);
    EXPECT_EQ(std::vector<std::string>{"p1=pushed"}, g_script.reads);
    EXPECT_EQ(1, g_script.executions);

    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFreeStmt(SQL_RESET_PARAMS));
    SQLINTEGER value = 5;
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                                         &value, 0, &atExecution));
    ASSERT_EQ(SQL_NEED_DATA, SQLExecDirect(m_stmt, (SQLCHAR*)"INSERT", SQL_NTS)) << States();
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(m_stmt, &token));
    ASSERT_EQ(SQL_SUCCESS, SQLPutData(m_stmt, &value, 4)) << States();
    EXPECT_EQ(SQL_ERROR, SQLPutData(m_stmt, &value, 4));
    EXPECT_EQ("HY019", States());
}

TEST_F(StatementExportsTest, AsynchronousExecutionIsPolledToTheEnd)
{
    SetAsync(true);
    char text[] = "SELECT WAIT";
    ASSERT_EQ(SQL_STILL_EXECUTING, SQLExecDirect(m_stmt, (SQLCHAR*)text, SQL_NTS));
    // The task converted the text before the first call returned.
    std::memset(text, 'x', sizeof(text) - 1);
    g_script.WaitUntilExecutionBlocked();
    // Another function meanwhile: refused without a record; the same one
    // (either form) is told it still runs.
    SQLINTEGER number = 0;
    EXPECT_EQ(SQL_ERROR, SQLGetData(m_stmt, 1, SQL_C_SLONG, &number, 0, nullptr));
    EXPECT_EQ(SQL_ERROR, SQLFetch(m_stmt));
    EXPECT_EQ(SQL_ERROR, SQLPrepare(m_stmt, (SQLCHAR*)"SELECT ROWS", SQL_NTS));
    EXPECT_EQ(SQL_ERROR, SQLPutData(m_stmt, &number, 4));
    EXPECT_EQ(SQL_ERROR, SQLExecute(m_stmt));
    EXPECT_EQ("", States());
    std::vector<SQLWCHAR> other = WText("ignored while polling");
    EXPECT_EQ(SQL_STILL_EXECUTING, SQLExecDirectW(m_stmt, other.data(), SQL_NTS));
    g_script.Release();
    EXPECT_EQ(SQL_SUCCESS, PollToEnd([&] { return SQLExecDirect(m_stmt, (SQLCHAR*)text, SQL_NTS); })) << States();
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

TEST_F(StatementExportsTest, AsynchronousTextErrorsFailTheFirstCall)
{
    SetAsync(true);
    std::vector<SQLWCHAR> wide = WText("SELECT ROWS");
    EXPECT_EQ(SQL_ERROR, SQLExecDirect(m_stmt, (SQLCHAR*)"SELECT ROWS", -7));
    EXPECT_EQ("HY090", States());
    EXPECT_EQ(SQL_ERROR, SQLExecDirectW(m_stmt, wide.data(), -7));
    EXPECT_EQ("HY090", States());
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

TEST_F(StatementExportsTest, TypeInfoAsksTheCatalogForOneDataType)
{
    ASSERT_EQ(SQL_SUCCESS, SQLGetTypeInfo(m_stmt, SQL_ALL_TYPES)) << States();
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLCloseCursor());
    SetAsync(true);
    // Polled with the other form: the function is the same.
    ASSERT_EQ(SQL_STILL_EXECUTING, SQLGetTypeInfo(m_stmt, SQL_VARCHAR));
    EXPECT_EQ(SQL_SUCCESS, PollToEnd([&] { return SQLGetTypeInfoW(m_stmt, SQL_INTEGER); })) << States();
    EXPECT_EQ((std::vector<int>{13, 13}), g_script.catalogTables);
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"0"}, {"12"}}), g_script.catalogArguments);
}

}  // namespace
}  // namespace odbctest
