// Statements and explicit descriptors allocated and freed through the
// exports on a connection of the scripted data store: the handles, the
// connection's state, the refusals, descriptors freed under statements that
// use them, disconnecting with live statements, and many threads at once.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ConnectionState.h"
#include "ErrorException.h"
#include "ILogger.h"
#include "StatementFixture.h"

namespace odbctest {
namespace {

// A statement's log: each function entrance on it, with the log, goes to
// one list shared by the statements, in order.
class EntranceLog : public Talvik::Support::ILogger {
public:
    // The pointer identifies the log an entrance came from; it is compared with others and not
    // followed.
    typedef std::vector<std::pair<const EntranceLog*, std::string>> Entrances;
    // Keeps a reference, so the list must outlive the logs that write to it.
    explicit EntranceLog(Entrances& io_entrances) : m_entrances(io_entrances) {}

    std::string GetLocale() const override { return "en-US"; }
    // Reports the trace level whatever SetLogLevel is given, so that code which asks the level
    // first still logs its function entrances.
    Talvik::Support::LogLevel GetLogLevel() const override { return Talvik::Support::LOG_TRACE; }
    void SetLocale(const std::string&) override {}
    void SetLogLevel(Talvik::Support::LogLevel) override {}
    void LogDebug(const char*, const char*, const char*, const char*, ...) override {}
    void LogError(const char*, const char*, const char*, const Talvik::Support::ErrorException&) override {}
    void LogError(const char*, const char*, const char*, const char*, ...) override {}
    void LogFatal(const char*, const char*, const char*, const char*, ...) override {}
    // Copies the function name, so an entry does not depend on the caller's string. No lock
    // protects the list: statements with these logs must stay on one thread.
    void LogFunctionEntrance(const char*, const char*, const char* in_function) override
    {
        m_entrances.emplace_back(this, in_function);
    }
    void LogInfo(const char*, const char*, const char*, const char*, ...) override {}
    void LogTrace(const char*, const char*, const char*, const char*, ...) override {}
    void LogWarning(const char*, const char*, const char*, const char*, ...) override {}

private:
    Entrances& m_entrances;
};

// Holds one environment and one connection made through the exports, with the scripted store
// behind them. Neither enters the base's m_environments, so this class frees them itself before
// the base checks that the driver is gone. A test that frees one of them must set its handle to
// null.
class HandleAllocationTest : public DriverTest {
protected:
    void SetUp() override
    {
        // The base resets the store and writes the settings file, so it runs before the scripted
        // store is installed and the first environment is made.
        DriverTest::SetUp();
        g_script.Reset();
        LoadStandardScript();
        InstallScriptedStore();
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env));
        // ODBC wants the version set on an environment before a connection is allocated on it.
        ASSERT_EQ(SQL_SUCCESS,
                  SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc));
        // The object belongs to the driver and is gone once m_dbc is freed. If the lookup fails,
        // the assertion below keeps the test body from running, while TearDown still does.
        m_connection = Driver::GetDriverUnchecked()->GetConnectionHandleMap().MapConnectionHandle(m_dbc);
        ASSERT_NE(nullptr, m_connection);
    }
    void TearDown() override
    {
        // The switch is static, so a test that turned it on would otherwise pass it to the next.
        Driver::s_allowIncreasedStmtConc = false;
        if (m_dbc) {
            // Connection first, then environment, then the scripted store. The base comes last
            // because it expects the driver to have gone with its last environment.
            EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_DBC, m_dbc));
        }
        if (m_env) {
            EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_ENV, m_env));
        }
        UninstallScriptedStore();
        DriverTest::TearDown();
    }

    // Moves the connection's state to connected directly, without a connect call or connection
    // string.
    void Connect() { m_connection->GetStateManager().NotifyConnected(); }
    // The numbers follow the standard's connection states: 2 is allocated but not connected, 4
    // connected without statements, 5 connected with at least one.
    int State() { return m_connection->GetStateManager().GetCurrentState()->GetNumber(); }
    // Joins the states of the connection's records with spaces, giving an empty string when there
    // are none. Comparing the whole string thus also checks the number of records.
    std::string ConnectionStates()
    {
        std::string states;
        for (const Record& record : Records(m_connection->GetDiagManager()))
            states += (states.empty() ? "" : " ") + record.state;
        return states;
    }
    // Uses non-fatal checks, because a fatal one cannot stand in a function that returns a value.
    // After a failure the test goes on with whatever handle came back.
    SQLHSTMT NewStatement()
    {
        SQLHSTMT statement = SQL_NULL_HANDLE;
        EXPECT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &statement));
        EXPECT_NE(nullptr, statement);
        return statement;
    }
    // The pointer is valid until the statement is freed, whether by its handle or along with its
    // connection.
    static Statement* Map(SQLHSTMT in_statement)
    {
        Statement* statement =
            Driver::GetDriverUnchecked()->GetStatementHandleMap().MapStatementHandle(in_statement);
        EXPECT_NE(nullptr, statement);
        return statement;
    }
    // The value of such an attribute is itself a descriptor handle, so it is written straight into
    // the local variable.
    static SQLHANDLE DescriptorAttribute(SQLHSTMT in_statement, SQLINTEGER in_attribute)
    {
        SQLHANDLE descriptor = SQL_NULL_HANDLE;
        EXPECT_EQ(SQL_SUCCESS, SQLGetStmtAttr(in_statement, in_attribute, &descriptor, 0, nullptr));
        return descriptor;
    }

    SQLHENV m_env = SQL_NULL_HANDLE;
    SQLHDBC m_dbc = SQL_NULL_HANDLE;
    Connection* m_connection = nullptr;
};

// Follows two statements through the connection's state: 4 when connected, 5 from the first
// allocation, still 5 after one is freed, and 4 again when the second goes.
TEST_F(HandleAllocationTest, StatementLivesFromAllocationToFreeAndItsHandleThenIsInvalid)
{
    Connect();
    EXPECT_EQ(4, State());
    SQLHSTMT first = NewStatement();
    SQLHSTMT second = NewStatement();
    EXPECT_NE(first, second);
    Driver* driver = Driver::GetDriverUnchecked();
    Statement* statement = driver->GetStatementHandleMap().MapStatementHandle(first);
    ASSERT_NE(nullptr, statement);
    EXPECT_EQ(m_connection, statement->GetConnection());
    EXPECT_TRUE(m_connection->HasStatements());
    EXPECT_EQ(5, State());

    // The statement's own descriptors are registered and cannot be freed.
    SQLHANDLE ard = DescriptorAttribute(first, SQL_ATTR_APP_ROW_DESC);
    SQLHANDLE ird = DescriptorAttribute(first, SQL_ATTR_IMP_ROW_DESC);
    ASSERT_NE(nullptr, ard);
    // The handle read as an attribute leads through the driver's own lookup to the same object the
    // statement holds.
    EXPECT_EQ(statement->GetARD(), driver->GetDescriptor(ard));
    // HY017 is the standard's state for misuse of an automatically allocated descriptor. The
    // record goes to the connection, where ConnectionStates finds it.
    EXPECT_EQ(SQL_ERROR, SQLFreeHandle(SQL_HANDLE_DESC, ard));
    EXPECT_EQ("HY017", ConnectionStates());
    EXPECT_EQ(SQL_ERROR, SQLFreeHandle(SQL_HANDLE_DESC, ird));
    // One record and not two: the second refusal does not add to the first.
    EXPECT_EQ("HY017", ConnectionStates());

    EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_STMT, first));
    // Freeing the statement also takes its own descriptor out of the driver's lookup. Both handles
    // then answer SQL_INVALID_HANDLE instead of reaching a dead object.
    EXPECT_EQ(nullptr, driver->GetStatementHandleMap().MapStatementHandle(first));
    EXPECT_EQ(nullptr, driver->GetDescriptor(ard));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLFreeHandle(SQL_HANDLE_STMT, first));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLFreeHandle(SQL_HANDLE_DESC, ard));
    // The second statement still lives, so the connection must not fall back to 4.
    EXPECT_EQ(5, State());

    // SQL_DROP is the same release.
    EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(second, SQL_DROP));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLFreeStmt(second, SQL_DROP));
    EXPECT_FALSE(m_connection->HasStatements());
    EXPECT_EQ(4, State());

    // Freed values come back for new statements.
    SQLHSTMT again = NewStatement();
    EXPECT_NE(nullptr, driver->GetStatementHandleMap().MapStatementHandle(again));
    EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_STMT, again));
}

// A connection reset is refused while a statement lives, and runs once it is freed.
TEST_F(HandleAllocationTest, ResetConnectionWaitsForTheStatementsToGo)
{
    Connect();
    SQLHSTMT statement = NewStatement();
    // The attribute takes an integer, passed in the pointer argument. Widening it to intptr_t
    // first makes it the size of a pointer.
    const SQLPOINTER yes = reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(SQL_RESET_CONNECTION_YES));
    EXPECT_EQ(SQL_ERROR, m_connection->SQLSetConnectAttr(SQL_ATTR_RESET_CONNECTION, yes, 0));
    const std::vector<Record> records = Records(m_connection->GetDiagManager());
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("HY000", records[0].state);
    EXPECT_NE(std::string::npos,
              records[0].text.find("SQL_ATTR_RESET_CONNECTION set when the connection has active statements."))
        << records[0].text;
    EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_STMT, statement));
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLSetConnectAttr(SQL_ATTR_RESET_CONNECTION, yes, 0));
}

TEST_F(HandleAllocationTest, AllocationIsRefusedWithoutAConnectionOrAPlaceForTheHandle)
{
    struct Case {
        SQLSMALLINT type;
        bool connected;
        SQLHANDLE input;  // null: the fixture's connection
        SQLRETURN code;
        const char* states;  // on the connection
    };
    SQLHSTMT statement = SQL_NULL_HANDLE;
    // The cases without a connection come first because the loop connects and does not disconnect
    // again. 08003 is the state for a connection that is not open, while a wrong input handle
    // leaves no record on this connection.
    const Case cases[] = {
        {SQL_HANDLE_STMT, false, nullptr, SQL_ERROR, "08003"},
        {SQL_HANDLE_DESC, false, nullptr, SQL_ERROR, "08003"},
        {SQL_HANDLE_STMT, true, Handle(4242), SQL_INVALID_HANDLE, ""},
        {SQL_HANDLE_DESC, true, Handle(4242), SQL_INVALID_HANDLE, ""},
        // The environment is no connection.
        {SQL_HANDLE_STMT, true, m_env, SQL_INVALID_HANDLE, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.type) + (test.connected ? " connected" : " not connected"));
        if (test.connected)
            Connect();
        // A call with an invalid handle does not reach this connection and so cannot clear its
        // records. Without this line the third case would still find the 08003 of the second.
        m_connection->GetDiagManager().Clear();
        // Starts from a value that is not null, to show that a refused call sets the output to
        // null.
        SQLHANDLE out = Handle(77);
        EXPECT_EQ(test.code, SQLAllocHandle(test.type, test.input ? test.input : m_dbc, &out));
        EXPECT_EQ(nullptr, out);
        EXPECT_EQ(test.states, ConnectionStates());
        EXPECT_FALSE(m_connection->HasStatements());
    }
    // No place for the handle: nothing is made.
    EXPECT_EQ(SQL_ERROR, SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, nullptr));
    EXPECT_FALSE(m_connection->HasStatements());

    // A data store that makes no statement: an error on the connection,
    // no handle, and nothing reached through the missing statement.
    {
        const auto makeStatement = g_store.makeStatement;
        // Taken away for one allocation and put back before the checks, as the second connection
        // below needs a working store for its statement.
        g_store.makeStatement = nullptr;
        m_connection->GetDiagManager().Clear();
        SQLHANDLE out = Handle(77);
        EXPECT_EQ(SQL_ERROR, SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &out));
        g_store.makeStatement = makeStatement;
        EXPECT_EQ(nullptr, out);
        EXPECT_EQ("HY000", ConnectionStates());
        EXPECT_FALSE(m_connection->HasStatements());
    }

    // A statement handle of another connection is freed by its own connection.
    SQLHDBC other = SQL_NULL_HANDLE;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, m_env, &other));
    Connection* otherConnection = Driver::GetDriverUnchecked()->GetConnectionHandleMap().MapConnectionHandle(other);
    otherConnection->GetStateManager().NotifyConnected();
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, other, &statement));
    EXPECT_FALSE(m_connection->HasStatements());
    // Calls the connection object directly, because the export finds the owner of a statement by
    // itself. The wrong connection must refuse with HY000 and leave the statement alive on its
    // owner.
    EXPECT_EQ(SQL_ERROR, m_connection->SQLFreeHandle(SQL_HANDLE_STMT, statement));
    EXPECT_EQ("HY000", ConnectionStates());
    EXPECT_TRUE(otherConnection->HasStatements());
    EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_STMT, statement));
    EXPECT_FALSE(otherConnection->HasStatements());
    EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_DBC, other));
}

// One explicit descriptor serves two statements in different roles, as row descriptor of the first
// and parameter descriptor of the second. Freeing it must put both back on the descriptors they
// were allocated with.
TEST_F(HandleAllocationTest, FreedExplicitDescriptorHandsItsStatementsBackTheirOwn)
{
    Connect();
    SQLHANDLE descriptor = SQL_NULL_HANDLE;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DESC, m_dbc, &descriptor));
    ASSERT_NE(nullptr, descriptor);
    EXPECT_EQ(4, State());  // a descriptor is no statement
    SQLHSTMT first = NewStatement();
    SQLHSTMT second = NewStatement();
    // The statements' own handles are noted before being replaced, for the comparison after the
    // free.
    SQLHANDLE firstARD = DescriptorAttribute(first, SQL_ATTR_APP_ROW_DESC);
    SQLHANDLE secondAPD = DescriptorAttribute(second, SQL_ATTR_APP_PARAM_DESC);

    EXPECT_EQ(SQL_SUCCESS, SQLSetStmtAttr(first, SQL_ATTR_APP_ROW_DESC, descriptor, 0));
    EXPECT_EQ(SQL_SUCCESS, SQLSetStmtAttr(second, SQL_ATTR_APP_PARAM_DESC, descriptor, 0));
    EXPECT_EQ(descriptor, DescriptorAttribute(first, SQL_ATTR_APP_ROW_DESC));
    EXPECT_EQ(descriptor, DescriptorAttribute(second, SQL_ATTR_APP_PARAM_DESC));
    SQLINTEGER value = 7;
    // The binding goes into the shared descriptor, which is therefore freed with a column still
    // bound in it.
    EXPECT_EQ(SQL_SUCCESS, SQLBindCol(first, 1, SQL_C_LONG, &value, 0, nullptr));

    EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_DESC, descriptor));
    EXPECT_EQ(firstARD, DescriptorAttribute(first, SQL_ATTR_APP_ROW_DESC));
    EXPECT_EQ(secondAPD, DescriptorAttribute(second, SQL_ATTR_APP_PARAM_DESC));
    EXPECT_EQ(nullptr, Driver::GetDriverUnchecked()->GetDescriptor(descriptor));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLFreeHandle(SQL_HANDLE_DESC, descriptor));
    // The freed handle is no longer a descriptor the statement takes.
    EXPECT_EQ(SQL_ERROR, SQLSetStmtAttr(first, SQL_ATTR_APP_ROW_DESC, descriptor, 0));

    EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_STMT, first));
    EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_STMT, second));

    // Without statements, and before connecting, a descriptor still goes.
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DESC, m_dbc, &descriptor));
    // The descriptor was allocated while connected. It outlasts the disconnect and can be freed in
    // state 2, where allocating one would be refused with 08003.
    ASSERT_EQ(SQL_SUCCESS, SQLDisconnect(m_dbc));
    EXPECT_EQ(2, State());
    EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_DESC, descriptor));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLFreeHandle(SQL_HANDLE_DESC, descriptor));
}

// A freed statement's place in the list goes to the last statement: after A,
// B and C and freeing A, the connection's walks visit C, then B. The walks
// are seen on the statements' logs: the cursor's close, and the attribute
// store's SQL_ATTR_ASYNC_ENABLE set.
TEST_F(HandleAllocationTest, FreeingAStatementMovesTheLastIntoItsPlace)
{
    // Declared before the logs that refer to it, so it is destroyed after them.
    EntranceLog::Entrances entrances;
    std::vector<std::unique_ptr<EntranceLog>> logs;
    // Called for each new statement. The vector owns the logs and the statements merely use them,
    // so the test frees its statements before it ends.
    g_script.statementLog = [&] {
        logs.emplace_back(new EntranceLog(entrances));
        return logs.back().get();
    };
    AllowAsynchronousStatements();
    Connect();
    SQLHSTMT a = NewStatement();
    SQLHSTMT b = NewStatement();
    SQLHSTMT c = NewStatement();
    // The function refers to local variables of this test and must not stay installed beyond it.
    g_script.statementLog = nullptr;
    // The logs are in order of allocation: 0 for a, 1 for b and 2 for c.
    ASSERT_EQ(3u, logs.size());
    Statement* second = Map(b);
    Statement* third = Map(c);
    ASSERT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_STMT, a));
    // Both remaining statements need an open cursor, or closing the cursors would have nothing to
    // visit.
    ASSERT_EQ(SQL_SUCCESS, ExecDirect(*second, "SELECT"));
    ASSERT_EQ(SQL_SUCCESS, ExecDirect(*third, "SELECT"));
    // Turns the raw entrances since the last call into visits, in order, and empties the list.
    // Consecutive repeats on one statement collapse: two closes on C and then one on B give C, B.
    // A return to C after B would count again, so a walk visiting a statement twice would show.
    const auto visits = [&] {
        std::vector<std::pair<Statement*, std::string>> seen;
        for (const auto& entry : entrances) {
            Statement* statement = entry.first == logs[1].get()   ? second
                                   : entry.first == logs[2].get() ? third
                                                                  : nullptr;
            const char* visit = entry.second == "SQLCloseCursor" ? "close"
                                : entry.second == "SetAttribute"   ? "async"
                                                                   : nullptr;
            // A visit enters more than one function of that name on its
            // statement's log: it counts once.
            if (visit && (seen.empty() || seen.back() != std::make_pair(statement, std::string(visit))))
                seen.emplace_back(statement, visit);
        }
        entrances.clear();
        return seen;
    };
    // Reads the attribute back through the export. The 99 it starts from is neither on nor off.
    const auto asyncEnabled = [](SQLHSTMT in_statement) {
        SQLULEN value = 99;
        EXPECT_EQ(SQL_SUCCESS, SQLGetStmtAttr(in_statement, SQL_ATTR_ASYNC_ENABLE, &value, 0, nullptr));
        return value;
    };
    // Allocating and executing also logged entrances; they are dropped before the first walk.
    entrances.clear();
    m_connection->CloseOpenCursors();
    // The list was A, B, C. Freeing A moved C into the first place, so C comes before B.
    EXPECT_EQ((std::vector<std::pair<Statement*, std::string>>{{third, "close"}, {second, "close"}}),
              visits());
    EXPECT_FALSE(m_connection->HasOpenCursors());
    // Setting the mode on the connection must reach each live statement in the same order, both
    // when turning it on and when turning it off.
    m_connection->SetStatementExecutionMode(true);
    EXPECT_EQ((std::vector<std::pair<Statement*, std::string>>{{third, "async"}, {second, "async"}}),
              visits());
    EXPECT_EQ(SQL_ASYNC_ENABLE_ON, asyncEnabled(b));
    EXPECT_EQ(SQL_ASYNC_ENABLE_ON, asyncEnabled(c));
    m_connection->SetStatementExecutionMode(false);
    EXPECT_EQ((std::vector<std::pair<Statement*, std::string>>{{third, "async"}, {second, "async"}}),
              visits());
    EXPECT_EQ(SQL_ASYNC_ENABLE_OFF, asyncEnabled(b));
    EXPECT_EQ(SQL_ASYNC_ENABLE_OFF, asyncEnabled(c));
    EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_STMT, b));
    EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_STMT, c));
}

// Deleting every statement reports the statements that had a cursor and all
// the statements freed: the connection's state then counts from nothing.
TEST_F(HandleAllocationTest, DeletingAllStatementsReportsTheirCursorsAndTheirNumber)
{
    Connect();
    std::vector<Statement*> statements;
    for (int i = 0; i < 5; ++i)
        statements.push_back(Map(NewStatement()));
    // Two of the five statements get a cursor, so the number of cursors and the number of
    // statements differ and neither can stand in for the other.
    ASSERT_EQ(SQL_SUCCESS, ExecDirect(*statements[1], "SELECT"));
    ASSERT_EQ(SQL_SUCCESS, ExecDirect(*statements[3], "SELECT"));
    EXPECT_TRUE(m_connection->HasOpenCursors());
    m_connection->DeleteAllStatements();
    EXPECT_FALSE(m_connection->HasOpenCursors());
    EXPECT_FALSE(m_connection->HasStatements());
    // Had fewer than five statements been reported, the state would stay 5 here. Had a cursor been
    // missed, HasOpenCursors would still be true.
    EXPECT_EQ(4, State());
    // One more statement, and its cursor, are counted alone.
    SQLHSTMT again = NewStatement();
    EXPECT_EQ(5, State());
    ASSERT_EQ(SQL_SUCCESS, ExecDirect(*Map(again), "SELECT"));
    EXPECT_TRUE(m_connection->HasOpenCursors());
    // Freed with its cursor open, the statement takes both off the connection's counts.
    EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_STMT, again));
    EXPECT_FALSE(m_connection->HasOpenCursors());
    EXPECT_EQ(4, State());
}

TEST_F(HandleAllocationTest, DisconnectAndConnectionFreeTakeTheLiveHandlesAlong)
{
    Connect();
    SQLHSTMT first = NewStatement();
    SQLHSTMT second = NewStatement();
    SQLHANDLE ard = DescriptorAttribute(first, SQL_ATTR_APP_ROW_DESC);
    SQLHANDLE descriptor = SQL_NULL_HANDLE;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DESC, m_dbc, &descriptor));
    // The second statement uses the explicit descriptor when the connection closes, so
    // disconnecting must separate them without freeing the descriptor.
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(second, SQL_ATTR_APP_ROW_DESC, descriptor, 0));

    // Live statements do not prevent a disconnect: they are freed with it, and their own
    // descriptors go too.
    EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(m_dbc));
    EXPECT_FALSE(m_connection->HasStatements());
    EXPECT_EQ(2, State());
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLFreeHandle(SQL_HANDLE_STMT, first));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLFreeHandle(SQL_HANDLE_STMT, second));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLFreeHandle(SQL_HANDLE_DESC, ard));
    // The explicit descriptor stays with the connection.
    EXPECT_NE(nullptr, Driver::GetDriverUnchecked()->GetDescriptor(descriptor));

    // Connected again, the new statements count from nothing.
    Connect();
    // Were the two earlier statements still counted, the state would not be 4 before the third is
    // made.
    EXPECT_EQ(4, State());
    SQLHSTMT third = NewStatement();
    EXPECT_EQ(5, State());
    (void)third;
    // Freeing the connection takes the statement and the descriptor along.
    ASSERT_EQ(SQL_SUCCESS, SQLDisconnect(m_dbc));
    ASSERT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_DBC, m_dbc));
    // Keeps TearDown from freeing the handle a second time. From here on m_connection points to a
    // destroyed object and must not be used.
    m_dbc = SQL_NULL_HANDLE;
    EXPECT_EQ(nullptr, Driver::GetDriverUnchecked()->GetDescriptor(descriptor));
}

TEST_F(HandleAllocationTest, ManyThreadsAllocateAndFreeStatementsOnOneConnection)
{
    Connect();
    for (const bool increasedConcurrency : {false, true}) {
        SCOPED_TRACE(increasedConcurrency ? "without the connection lock" : "with the connection lock");
        // Changed while no worker runs, since the threads of the pass before have been joined.
        Driver::s_allowIncreasedStmtConc = increasedConcurrency;
        // Workers count failures here instead of asserting, and the main thread checks the sum
        // once they are done.
        std::atomic<int> failures(0);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([this, &failures]() {
                std::vector<SQLHSTMT> live;
                for (int i = 0; i < 25; ++i) {
                    SQLHSTMT statement = SQL_NULL_HANDLE;
                    if (SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &statement) != SQL_SUCCESS)
                        ++failures;
                    else
                        live.push_back(statement);
                    // The descriptor is freed at once, so allocations and frees of two kinds of
                    // handle mix on the same connection.
                    SQLHANDLE descriptor = SQL_NULL_HANDLE;
                    if (SQLAllocHandle(SQL_HANDLE_DESC, m_dbc, &descriptor) != SQL_SUCCESS ||
                        SQLFreeHandle(SQL_HANDLE_DESC, descriptor) != SQL_SUCCESS)
                        ++failures;
                    // Frees in groups of three: the rounds with i = 2, 5, ... 23 each empty the
                    // list. Round 24 leaves one statement for the loop at the end, so each thread
                    // makes and frees 25.
                    if (i % 3 == 2) {
                        for (SQLHSTMT freed : live)
                            if (SQLFreeHandle(SQL_HANDLE_STMT, freed) != SQL_SUCCESS)
                                ++failures;
                        live.clear();
                    }
                }
                for (SQLHSTMT freed : live)
                    if (SQLFreeHandle(SQL_HANDLE_STMT, freed) != SQL_SUCCESS)
                        ++failures;
            });
        }
        // The lambdas refer to failures, so the threads must end before it goes out of scope.
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(0, failures.load());
        EXPECT_FALSE(m_connection->HasStatements());
        // After 100 allocations and 100 frees, state 4 shows that no update of the statement count
        // was lost.
        EXPECT_EQ(4, State());
    }
}

// With the driver's increased statement concurrency, allocation and freeing
// go on while another thread holds the connection lock (a fault here hangs).
TEST_F(HandleAllocationTest, IncreasedConcurrencyAllocatesBesideAHeldConnectionLock)
{
    Connect();
    Driver::s_allowIncreasedStmtConc = true;
    // Both start as errors, so the test fails unless the worker stores its results.
    SQLRETURN allocated = SQL_ERROR;
    SQLRETURN freed = SQL_ERROR;
    {
        // This thread holds the lock while a second one allocates and frees. One thread doing both
        // would not show whether an allocation waits for another owner.
        Talvik::Support::CriticalSectionLock held(m_connection->GetCriticalSection());
        std::thread worker([&]() {
            SQLHSTMT statement = SQL_NULL_HANDLE;
            allocated = SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &statement);
            freed = SQLFreeHandle(SQL_HANDLE_STMT, statement);
        });
        // Must stay inside the block. Joined after it, the worker could wait for the lock to be
        // released and still succeed, proving nothing.
        worker.join();
    }
    EXPECT_EQ(SQL_SUCCESS, allocated);
    EXPECT_EQ(SQL_SUCCESS, freed);
    EXPECT_FALSE(m_connection->HasStatements());
}

// Connected without statements, an allocation's result is checked: a
// statement whose allocation answered anything but SQL_SUCCESS is a broken
// invariant that stops the process; a descriptor's result passes unchanged.
TEST(ConnectedAllocationCheck, OnlyASuccessfulStatementAllocationGoesOn)
{
    // The using-declaration makes the base's check public in this local type; the calls need no
    // object.
    struct Check : Talvik::ODBC::ConnectionState4 {
        using ConnectionState4::CheckAllocation;
    };
    EXPECT_EQ(SQL_SUCCESS, Check::CheckAllocation(SQL_SUCCESS, SQL_HANDLE_STMT));
    EXPECT_EQ(SQL_SUCCESS, Check::CheckAllocation(SQL_SUCCESS, SQL_HANDLE_DESC));
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, Check::CheckAllocation(SQL_SUCCESS_WITH_INFO, SQL_HANDLE_DESC));
    // This style starts the test program again for each death test, which suits a process whose
    // earlier tests ran threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (SQLRETURN result : {SQL_SUCCESS_WITH_INFO, SQL_ERROR, SQL_INVALID_HANDLE}) {
        SCOPED_TRACE(result);
        // The message is matched as a regular expression, hence the escaped parentheses and bars.
        // The condition holds if the result is SQL_SUCCESS or the handle is no statement.
        // SQL_ERROR with SQL_HANDLE_STMT fails both halves and stops the process, while
        // SQL_SUCCESS_WITH_INFO with SQL_HANDLE_DESC passes by the second.
        EXPECT_DEATH(Check::CheckAllocation(result, SQL_HANDLE_STMT),
                     "Assertion Failed: \\(SQL_SUCCESS == result\\) \\|\\| "
                     "!\\(SQL_HANDLE_STMT == HandleType\\)");
    }
}

}  // namespace
}  // namespace odbctest
