// The query executor against PostgreSQL 15 behind the start-up gateway: the
// direct, prepared and declare/fetch paths, descriptions, parameter values,
// row limits, several statements, statuses, procedure calls and cancel.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "AttributeData.h"
#include "ClientTestUtil.h"
#include "ConnectTestUtil.h"
#include "ConnectionFixture.h"
#include "ConnectionRequestUtil.h"
#include "DSIException.h"
#include "DSIMetadataSource.h"
#include "DialectFixture.h"
#include "GatewayUtil.h"
#include "IColumn.h"
#include "IColumns.h"
#include "PGOClient.h"
#include "PGOConnection.h"
#include "PGODataEngine.h"
#include "PGOEnvironment.h"
#include "PGOQueryExecutor.h"
#include "PGOResultSet.h"
#include "PGOResults.h"
#include "PGOStatement.h"
#include "ParamSourceDouble.h"
#include "RecordingWarningListener.h"
#include "Platform.h"
#include "SingletonWrapperT.h"
#include "TestEnv.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

using namespace Talvik;
using namespace Talvik::PostgreSQLODBC;
using clienttest::ExpectError;
using clienttest::FakeSource;
using clienttest::Request;
using clienttest::U8;
using Support::talvik_wstring;

namespace {

// The suite set-up creates the procedures in the dialect database as the superuser, and Connect
// logs scram_user in here, so the two have to name the same database or the procedure tests find
// nothing.
const char* const DATABASE = dialecttest::DIALECT_DATABASE;

// A result set that copies its rows at once (the session frees the wire
// result when it reads the next one) and records its row limit.
class CopiedResult : public PGOResultSet {
public:
    // The declare/fetch flag is read from the client while the result is being made. A test can
    // therefore tell later which path produced this result, whatever the client is set to by then.
    // The limit is recorded and not applied: rows keeps each tuple of the wire result even when
    // maxRows is lower.
    CopiedResult(PGOClient& in_client, pg_result* in_result, bool in_describe, bool in_odbc3,
                 int in_number, uint32_t in_maxRows)
        : PGOResultSet(in_client, in_result, nullptr, in_describe, in_odbc3, in_number, in_maxRows),
          maxRows(in_maxRows),
          declareFetch(in_client.GetDeclareFetch())
    {
        for (int r = 0; r < PQntuples(in_result); ++r) {
            std::vector<std::string> row;
            // PQgetvalue returns an empty string for a NULL, so without the marker text a NULL and
            // an empty value would look the same in a comparison.
            for (int c = 0; c < PQnfields(in_result); ++c)
                row.push_back(PQgetisnull(in_result, r, c) ? "<NULL>" : PQgetvalue(in_result, r, c));
            rows.push_back(row);
        }
    }
    using PGOResultSet::RetrieveData;
    // Nothing is delivered through this call, because the tests compare the copied rows directly.
    // The using line above keeps the base's other overloads visible; this override would hide them
    // otherwise.
    bool RetrieveData(uint16_t, Support::SqlData*, int32_t, int32_t) override { return false; }
    // Closing does nothing, so a declare/fetch cursor opened under this class stays open on the
    // server. The tests that use one send their own close statement before the name is declared
    // again.
    void DoCloseCursor() override {}

    std::vector<std::vector<std::string>> rows;
    uint32_t maxRows;
    bool declareFetch;
};

// Connect installs this in the client, and Current's cast to CopiedResult depends on it. The new
// object is handed over bare and nothing in the tests deletes it; ownership goes with the return
// value. The logger is dropped.
struct CopyingFactory : IPGOResultSetFactory {
    IPGOResultSet* CreatePGOResultSet(PGOClient& in_client, pg_result* in_result,
                                      Support::ILogger*, bool in_describe, bool in_odbc3,
                                      int in_number, uint32_t in_maxRows) override
    {
        return new CopiedResult(in_client, in_result, in_describe, in_odbc3, in_number, in_maxRows);
    }
};

// One set of sources whose values change at each step, as the ODBC layer's
// walk over bound arrays does.
class Rows : public DSI::IParameterSetIter, public DSI::IParameterSet {
public:
    // Keeps bare pointers, so the sources have to outlive this object. Each row needs at least as
    // many values as there are sources, because Next indexes them without a check. The position is
    // never reset: a walk can be made once per object.
    Rows(std::vector<FakeSource*> in_sources, std::vector<std::vector<std::string>> in_rows)
        : m_sources(std::move(in_sources)), m_rows(std::move(in_rows))
    {
    }
    // Writes the next row into the same source objects, so a pointer obtained for the first set
    // shows the values of the second afterwards. With the rows {1,x} and {2,y}, the second call
    // leaves "2" and "y" in the sources and the third returns false, changing nothing.
    bool Next() override
    {
        if (m_position >= m_rows.size())
            return false;
        for (size_t i = 0; i < m_sources.size(); ++i)
            m_sources[i]->bytes = m_rows[m_position][i];
        ++m_position;
        return true;
    }
    DSI::IParameterSet* GetParameterSet() override { return this; }
    // Next raises the position after loading a row, so the index counts from one while a set is
    // current: 1 for the first row, as in the status marks the tests expect.
    uint32_t GetParameterSetIndex() override { return static_cast<uint32_t>(m_position); }
    uint32_t GetParameterSetCount() override { return static_cast<uint32_t>(m_rows.size()); }
    // Looks at the whole list and not at what is left. One row without values, {{}}, is not empty
    // and stands for a single execution without parameters; {} is empty and is what the tests pass
    // as output.
    bool IsEmpty() override { return m_rows.empty(); }
    void GetParamSources(std::vector<DSI::IParameterSource*>& out_sources) override
    {
        out_sources.assign(m_sources.begin(), m_sources.end());
    }
    uint16_t GetTotalNumParams() override { return static_cast<uint16_t>(m_sources.size()); }

private:
    std::vector<FakeSource*> m_sources;
    std::vector<std::vector<std::string>> m_rows;
    size_t m_position = 0;
};

// Each test gets its own environment, connection and statement, while the server, the gateway and
// the procedures are shared by the suite. Connect has to run before the helpers, which dereference
// the connection. Executors from Make share one statement and one execution number, so to the
// client they are the same holder of the turn; a test that needs a rival draws a second number.
class PGOQueryExecutorServerTest : public clienttest::GatewayTest {
protected:
    static void SetUpTestSuite()
    {
        // The static function declared here hides the base's function of the same name, so the
        // base's set-up runs only because it is called by name.
        clienttest::GatewayTest::SetUpTestSuite();
        using Support::SingletonWrapperT;
        // The singletons belong to the process and another suite may have set them already, so an
        // instance is put in place just when there is none.
        if (!SingletonWrapperT<Support::SqlDataTypeUtilities>::HasInstance())
            SingletonWrapperT<Support::SqlDataTypeUtilities>::SetInstance(
                new Support::SqlDataTypeUtilities());
        if (!SingletonWrapperT<Support::SqlTypeMetadataFactory>::HasInstance())
            SingletonWrapperT<Support::SqlTypeMetadataFactory>::SetInstance(
                new Support::SqlTypeMetadataFactory());
        // The dialect database has the procedure catalog view; its procedures
        // are the superuser's.
        std::string error;
        ASSERT_TRUE(dialecttest::LoadDialectFixture(plenth_test::SharedPgServer(), &error)) << error;
        wiretest::Conn admin = wiretest::Connect(
            dialecttest::DialectConnInfo(plenth_test::SharedPgServer(), "postgres"));
        ASSERT_EQ(CONN_OK, PQstatus(admin.get()));
        // The server is shared, so the statements are written to succeed when they are run again.
        // The schema comes before its procedures, and the grant lets the test user reach names
        // inside it, which PostgreSQL does not allow by default for a schema made by someone else.
        // The name "twice" exists with two argument types so that a lookup by name returns two
        // rows.
        for (const char* sql : {
                 "CREATE OR REPLACE PROCEDURE public.add_to(INOUT a int, b int) LANGUAGE plpgsql "
                 "AS $$ BEGIN a := a + b; END $$",
                 "CREATE OR REPLACE PROCEDURE public.out_second(a int, OUT r int) LANGUAGE plpgsql "
                 "AS $$ BEGIN r := a; END $$",
                 "CREATE OR REPLACE PROCEDURE public.out_first(OUT r int, a int) LANGUAGE plpgsql "
                 "AS $$ BEGIN r := a; END $$",
                 "CREATE OR REPLACE PROCEDURE public.two_out(OUT r int, OUT s int) LANGUAGE plpgsql "
                 "AS $$ BEGIN r := 1; s := 2; END $$",
                 "CREATE OR REPLACE PROCEDURE public.ins(a int, b text) LANGUAGE sql AS $$ SELECT 1 $$",
                 "CREATE OR REPLACE PROCEDURE public.twice(a int) LANGUAGE sql AS $$ SELECT 1 $$",
                 "CREATE OR REPLACE PROCEDURE public.twice(a text) LANGUAGE sql AS $$ SELECT 1 $$",
                 "CREATE SCHEMA IF NOT EXISTS \"Mixed\"",
                 "CREATE OR REPLACE PROCEDURE \"Mixed\".\"Echo\"(INOUT t text) LANGUAGE plpgsql "
                 "AS $$ BEGIN t := t || '!'; END $$",
                 "CREATE OR REPLACE PROCEDURE \"Mixed\".\"Q\"\"uote\"(INOUT t text) LANGUAGE plpgsql "
                 "AS $$ BEGIN t := t || '?'; END $$",
                 "GRANT USAGE ON SCHEMA \"Mixed\" TO PUBLIC"})
        {
            // The status is read and the result freed before the assertion, since a failing ASSERT
            // returns from the function at once and would leak it. The error text is still
            // available because it belongs to the connection.
            pg_result* r = PQexec(admin.get(), sql);
            const ExecStatusType status = PQresultStatus(r);
            PQclear(r);
            ASSERT_EQ(PGRES_COMMAND_OK, status) << sql << PQerrorMessage(admin.get());
        }
    }
    void SetUp() override
    {
        // Without a port there is nothing to connect to, and this assertion ends the test before
        // its body runs.
        ASSERT_NE(0, s_port);
        Support::Platform::InitializePlatform(false);
        m_environment.reset(new PGOEnvironment(&m_driver));
    }
    // Tears down in the reverse order of construction: executors hold bare pointers to the client
    // and the statement, and the statement belongs to the connection. Some tests call this and
    // SetUp inside a loop to get a fresh session, so the framework's own call afterwards can find
    // no connection, hence the check for null.
    void TearDown() override
    {
        m_executors.clear();
        m_statement.reset();
        if (m_connection)
            m_connection->Disconnect();
        m_connection.reset();
        m_environment.reset();
        Support::Platform::UninitializePlatform();
    }

    // With in_copyRows the test's result sets, else the driver's.
    void Connect(const std::vector<std::pair<std::string, std::string>>& in_extra = {},
                 bool in_copyRows = true)
    {
        Request r;
        r.Set("UID", "scram_user").Set("PWD", "scram_user_pw").Set("Server", "127.0.0.1");
        r.Set("Port", std::to_string(s_port)).Set("Database", DATABASE).Set("SSLmode", "disable");
        for (const auto& kv : in_extra)
            r.Set(kv.first, kv.second);
        m_connection.reset(new PGOConnection(m_environment.get()));
        m_connection->Connect(r);
        // The factory has to be in place before an executor runs. With the driver's own result
        // sets, Current and the helpers built on it would cast to the wrong type.
        if (in_copyRows)
            client().SetResultSetFactory(&m_factory);
        m_statement.reset(static_cast<PGOStatement*>(m_connection->CreateStatement()));
        // The client uses this number to tell whose turn the session is. While one number has
        // results pending, a check with another number throws, which is what TurnIsFree relies on.
        m_number = m_connection->GetNextExecutionNumber();
    }
    PGOClient& client() { return *m_connection->GetClient(); }

    // Builds an executor and keeps it until TearDown. The vector holds pointers, so a reference
    // returned earlier stays valid when the vector grows. The constructor itself talks to the
    // server for a prepared statement or a procedure call and can throw; nothing is stored then.
    // Each call draws a new statement ID for the name, while the execution number stays the same.
    PGOQueryExecutor& Make(const std::string& in_sql, bool in_direct, uint16_t in_params = 0,
                           const PGODeclareFetchChoice& in_choice = PGODeclareFetchChoice(),
                           bool in_returnValue = false)
    {
        m_executors.emplace_back(new PGOQueryExecutor(
            std::make_shared<const talvik_wstring>(in_sql.c_str()), in_sql, in_direct, &client(), m_statement.get(),
            in_params, in_returnValue, nullptr,
            "PGODBCStmt-" + std::to_string(m_connection->GetStatementID()), m_number, in_choice));
        return *m_executors.back();
    }
    // Executes over the rows of values bound to character sources.
    void Run(PGOQueryExecutor& in_executor, std::vector<std::vector<std::string>> in_rows = {{}},
             clienttest::Statuses* in_statuses = nullptr)
    {
        // The first row decides how many sources are made, numbered from one. They start empty
        // because Rows fills them before each set. The default, one row without values, runs the
        // statement once with no parameters; marks are thrown away when the caller passes no place
        // for them.
        std::vector<FakeSource*> sources;
        for (size_t i = 0; !in_rows.empty() && i < in_rows[0].size(); ++i)
            sources.push_back(m_pool.Bytes(SQL_VARCHAR, "", static_cast<uint16_t>(i + 1)));
        Rows input(sources, in_rows);
        Rows output({}, {});
        clienttest::Statuses statuses;
        in_executor.Execute(nullptr, &input, &output, in_statuses ? in_statuses : &statuses);
    }
    // The cast is unchecked and holds only for results made by CopyingFactory, so not after
    // Connect with in_copyRows false. A null current result stays null through both casts, which
    // is why callers assert the pointer before using it.
    static CopiedResult* Current(PGOQueryExecutor& in_executor)
    {
        return static_cast<CopiedResult*>(
            static_cast<PGOResultSet*>(in_executor.GetResults()->GetCurrentResult()));
    }
    // The first value of a query run directly by a fresh executor.
    std::string Value(const std::string& in_sql)
    {
        PGOQueryExecutor& e = Make(in_sql, true);
        Run(e);
        CopiedResult* r = Current(e);
        // The string is copied before the loop below moves past the result it came from.
        const std::string value = r && !r->rows.empty() ? r->rows[0][0] : "<none>";
        // Reaching the end of the results is what gives the turn back. Stopping earlier would
        // leave the session taken for statements with another number.
        while (e.GetResults()->Next()) {
        }
        return value;
    }
    void Exec(const std::string& in_sql)
    {
        PGOQueryExecutor& e = Make(in_sql, true);
        Run(e);
        while (e.GetResults()->Next()) {
        }
    }
    // Reads what the server still sends for the statement and frees the turn.
    void Drain()
    {
        // The order matters: what the server still sends is read off first, and then the turn is
        // released. Released first, another statement could send while the old answer is still on
        // the wire.
        client().DiscardPendingResults(m_number);
        client().FinishExecution(m_number);
    }
    // True when the turn is free: another number takes it at once.
    bool TurnIsFree()
    {
        // The check takes the turn when it is free and throws when another number holds it, so a
        // successful probe has to be undone with FinishExecution below. The offset makes the probe
        // a stranger: with m_number 1 it asks as 1001, since asking as the holder itself would
        // tell nothing.
        try {
            client().CheckForValidExecutionNumber(m_number + 1000);
        } catch (const Support::ErrorException&) {
            return false;
        }
        client().FinishExecution(m_number + 1000);
        return true;
    }

    conntest::ConnDriver m_driver;
    std::unique_ptr<PGOEnvironment> m_environment;
    std::unique_ptr<PGOConnection> m_connection;
    std::unique_ptr<PGOStatement> m_statement;
    std::vector<std::unique_ptr<PGOQueryExecutor>> m_executors;
    // The client keeps a pointer to this factory, so it has to live as long as the connection. As
    // a member it does, because TearDown drops the connection first.
    CopyingFactory m_factory;
    clienttest::SourcePool m_pool;
    int m_number = 0;
};

}  // namespace

TEST_F(PGOQueryExecutorServerTest, DirectSelectKeepsTheTurnUntilItsRowsAreRead)
{
    Connect();
    PGOQueryExecutor& e = Make("SELECT generate_series(1, 3) AS n", true);
    EXPECT_TRUE(TurnIsFree());  // the constructor gives the turn back
    EXPECT_EQ(nullptr, e.GetPrepareMetadata());
    Run(e);
    CopiedResult* rows = Current(e);
    ASSERT_TRUE(rows);
    EXPECT_EQ(DSI::RESULT_SET, rows->GetResultType());
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"1"}, {"2"}, {"3"}}), rows->rows);
    // CopiedResult already holds the three rows, yet the turn is still taken: moving to the end of
    // the results releases it, not having the values in hand.
    EXPECT_FALSE(TurnIsFree());
    EXPECT_FALSE(e.GetResults()->Next());
    EXPECT_TRUE(TurnIsFree());
    // A statement of row counts only leaves the turn free.
    PGOQueryExecutor& create = Make("CREATE TEMP TABLE t(a int); INSERT INTO t VALUES (1), (2)", true);
    Run(create);
    EXPECT_EQ(DSI::ROW_COUNT, create.GetResults()->GetCurrentResult()->GetResultType());
    EXPECT_TRUE(TurnIsFree());
}

TEST_F(PGOQueryExecutorServerTest, PreparedSelectIsDescribedAndRunsAsText)
{
    Connect();
    Exec("CREATE TEMP TABLE names(id int, name varchar(20))");
    Exec("INSERT INTO names VALUES (1, 'one'), (2, 'two')");
    PGOQueryExecutor& e = Make("SELECT name, id FROM names WHERE id = ($1)::int", false, 1);
    // A prepared SELECT is described by the server when the executor is made, but its execution
    // sends the text with the values. The INSERT in the next test takes the other way and runs by
    // its prepared name.
    EXPECT_TRUE(e.IsDirectExecute());
    DSI::IColumns* columns = e.GetPrepareMetadata();
    ASSERT_TRUE(columns);
    ASSERT_EQ(2u, columns->GetColumnCount());
    EXPECT_EQ("varchar", U8(columns->GetColumn(0)->GetMetadata()->GetTypeName()));
    EXPECT_EQ(SQL_INTEGER, columns->GetColumn(1)->GetMetadata()->GetSqlType());
    clienttest::Manager manager;
    e.PopulateParameters(&manager);
    ASSERT_EQ(1u, manager.sources.size());
    // The cast in the statement, ($1)::int, makes the server report an integer parameter, although
    // the value bound later is the character string "2". Sources are keyed by parameter number,
    // from one.
    EXPECT_EQ(SQL_INTEGER, manager.sources[1]->GetSqlType());
    // The description was closed on the server again.
    EXPECT_EQ("0", Value("SELECT count(*) FROM pg_prepared_statements"));
    Run(e, {{"2"}});
    ASSERT_TRUE(Current(e));
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"two", "2"}}), Current(e)->rows);
    while (e.GetResults()->Next()) {
    }
    // A directly executed statement registers no parameters.
    clienttest::Manager none;
    Make("SELECT ($1)::int", true, 1).PopulateParameters(&none);
    EXPECT_TRUE(none.sources.empty());
}

TEST_F(PGOQueryExecutorServerTest, PreparedInsertIsPreparedOnceAndRunByName)
{
    Connect();
    Exec("CREATE TEMP TABLE items(a int, b text)");
    PGOQueryExecutor& insert = Make("INSERT INTO items VALUES (($1)::int, ($2))", false, 2);
    EXPECT_FALSE(insert.IsDirectExecute());
    clienttest::Statuses statuses;
    Run(insert, {{"1", "x"}, {"2", "y"}, {"3", "z"}}, &statuses);
    EXPECT_EQ((std::map<uint32_t, DSI::DSIParamSetStatus>{
                  {1, DSI::DSI_PARAMSET_SUCCESS}, {2, DSI::DSI_PARAMSET_SUCCESS},
                  {3, DSI::DSI_PARAMSET_SUCCESS}}),
              statuses.marks);
    EXPECT_TRUE(TurnIsFree());
    // A second execution of the same executor must reuse the statement prepared by the first one.
    // A second preparation would show below as two names in the client's set.
    Run(insert, {{"4", "w"}});
    const std::set<std::string> prepared = client().GetPreparedStatements();
    ASSERT_EQ(1u, prepared.size());
    // The view lists the statements of the session that asks, so this compares the client's own
    // bookkeeping with what the server really holds.
    EXPECT_EQ("1", Value("SELECT count(*) FROM pg_prepared_statements WHERE name = '" +
                         *prepared.begin() + "'"));
    EXPECT_EQ("1:x,2:y,3:z,4:w", Value("SELECT string_agg(a || ':' || b, ',' ORDER BY a) FROM items"));
}

// Runs each value through four combinations of string setting and path. With
// standard_conforming_strings off, the server reads a backslash in a plain literal as an escape,
// so quoting that ignored the setting would change back\slash. Values that look like markers show
// whether inserted text is searched for markers again.
TEST_F(PGOQueryExecutorServerTest, ValuesArriveUnchangedOnEveryPath)
{
    const std::vector<std::string> values = {"O'Brien", "back\\slash", "$1", "'; SELECT 1; --",
                                             "\\'", "gr\xc3\xbcn"};
    for (const char* conforming : {"on", "off"}) {
        for (bool declareFetch : {false, true}) {
            SCOPED_TRACE(std::string(conforming) + (declareFetch ? " declare/fetch" : " direct"));
            Connect();
            Exec(std::string("SET standard_conforming_strings = ") + conforming);
            PGODeclareFetchChoice choice;
            choice.m_use = declareFetch;
            choice.m_cursorName = "c";
            choice.m_cacheSize = "10";
            PGOQueryExecutor& e = Make("SELECT ($1)::text || '|' || ($2)::text", true, 2, choice);
            for (const std::string& v : values) {
                // The second value is the text $2 itself. For the value $1 the expected answer is
                // "$1|$2"; if a value were taken for a marker, one of the two would be replaced by
                // the other.
                Run(e, {{v, "$2"}});
                ASSERT_TRUE(Current(e));
                EXPECT_EQ(declareFetch, Current(e)->declareFetch);
                EXPECT_EQ(v + "|$2", Current(e)->rows.at(0).at(0));
                while (e.GetResults()->Next()) {
                }
                // CopiedResult does not close cursors, so the cursor "c" and the transaction
                // around it are ended by hand. The next value declares a cursor of the same name.
                if (declareFetch)
                    Exec("close \"c\"; commit");
            }
            // The string setting lasts for the session, so each combination starts with a new
            // connection.
            TearDown();
            SetUp();
        }
    }
}

TEST_F(PGOQueryExecutorServerTest, DeclareFetchQuotesTheCursorNameAndOwnsItsTransaction)
{
    Connect();
    PGODeclareFetchChoice choice;
    choice.m_use = true;
    // The quote inside the name has to be doubled in SQL, "my""cursor", while pg_cursors shows the
    // plain name with a single one. The checks below use both spellings.
    choice.m_cursorName = "my\"cursor";
    choice.m_cacheSize = "100";
    PGOQueryExecutor& e = Make("SELECT generate_series(1, 250)", true, 0, choice);
    Run(e);
    ASSERT_TRUE(Current(e));
    // Of the 250 rows just the first block of 100, the cache size, has been fetched. CopiedResult
    // copies what is in its wire result and asks for no further block.
    EXPECT_EQ(100u, Current(e)->rows.size());
    EXPECT_EQ("1", Current(e)->rows.front().at(0));
    // The driver began the transaction: the cursor lives in it, and its
    // turn keeps the session while it does.
    EXPECT_EQ(PGOClient::TransactionState::CURSOR, client().GetTransactionState());
    EXPECT_FALSE(TurnIsFree());
    // A turn given back with the cursor open never leaves its transaction
    // behind for the next statement to run in: it is committed, and the
    // cursor, held, lives on.
    Drain();
    EXPECT_EQ(PQTRANS_IDLE, PQtransactionStatus(client().GetPGConn()));
    EXPECT_EQ(PGOClient::TransactionState::NONE, client().GetTransactionState());
    EXPECT_EQ("my\"cursor", Value("SELECT name FROM pg_cursors"));
    Exec("close \"my\"\"cursor\"");

    // Inside the application's transaction no "begin;" is sent.
    Exec("begin");
    PGOQueryExecutor& inner = Make("SELECT 1", true, 0, choice);
    Run(inner);
    ASSERT_TRUE(Current(inner));
    // The same Drain that committed the driver's own transaction above must leave this one alone:
    // it was begun by the application, so the session is still inside it two lines further down.
    Drain();
    Exec("close \"my\"\"cursor\"");
    EXPECT_EQ(PQTRANS_INTRANS, PQtransactionStatus(client().GetPGConn()));
    Exec("rollback");

    // A rejected declaration ends the driver's own transaction before the
    // error reaches the caller.
    PGOQueryExecutor& bad = Make("SELECT 1/0", true, 0, choice);
    // The server folds the constant 1/0 while it plans the query, so the error comes with the
    // declaration and not with the first fetch.
    ExpectError([&] { Run(bad); }, "PGOExecuteError", "22012", "[SQLState 22012] ");
    EXPECT_EQ(PQTRANS_IDLE, PQtransactionStatus(client().GetPGConn()));
    EXPECT_TRUE(TurnIsFree());
}

TEST_F(PGOQueryExecutorServerTest, MaxRowsHoldsDuringExecuteOnly)
{
    Connect();
    // The limit is a property of the statement, but the client that applies it is shared by all
    // statements of the connection. Left at 10 after Execute, it would cut the next statement's
    // rows, so the client has to be back at 0, no limit, while the result keeps the 10 it was made
    // with.
    m_statement->SetProperty(DSI::DSI_STMT_MAX_ROWS,
                             Support::AttributeData::MakeNewUIntNativeAttributeData(10));
    PGOQueryExecutor& e = Make("SELECT generate_series(1, 50)", true);
    Run(e);
    ASSERT_TRUE(Current(e));
    EXPECT_EQ(10u, Current(e)->maxRows);
    EXPECT_EQ(0u, client().GetMaxRows());
}

TEST_F(PGOQueryExecutorServerTest, SeveralStatementsStopAtTheFirstRowsUnlessAsked)
{
    for (const char* multiple : {"0", "1"}) {
        SCOPED_TRACE(multiple);
        Connect({{"UseMultipleStatements", multiple}});
        PGOQueryExecutor& e = Make("SELECT 1; CREATE TEMP TABLE m(a int); SELECT 2", true);
        Run(e);
        DSI::IResults* results = e.GetResults();
        // By default Execute stops at the first result with rows, and Next reads the others as
        // they are asked for, so one result is known here. With the option on, all three are known
        // at once. The walk that follows is the same in both cases: rows, row count, rows.
        EXPECT_EQ(multiple[0] == '1' ? 3u : 1u, results->GetResultsCount());
        EXPECT_EQ("1", Current(e)->rows.at(0).at(0));
        ASSERT_TRUE(results->Next());
        EXPECT_EQ(DSI::ROW_COUNT, results->GetCurrentResult()->GetResultType());
        ASSERT_TRUE(results->Next());
        EXPECT_EQ("2", Current(e)->rows.at(0).at(0));
        EXPECT_FALSE(results->Next());
        EXPECT_TRUE(TurnIsFree());
        TearDown();
        SetUp();
    }
}

TEST_F(PGOQueryExecutorServerTest, ErrorsLeaveTheTurnFreeAndDefaultsAreRefused)
{
    Connect();
    PGOQueryExecutor& e = Make("SELECT ($1)::int", true, 1);
    ExpectError([&] { Run(e, {{"x"}}); }, "PGOExecuteError", "22P02", "[SQLState 22P02] ");
    EXPECT_TRUE(TurnIsFree());
    // The row limit has to be reset on the failing way out as well as on the normal one.
    EXPECT_EQ(0u, client().GetMaxRows());
    // This statement is not run directly, so the server sees it while the executor is being
    // constructed and the error comes from Make.
    ExpectError([&] { Make("SELEC 1", false); }, "PGOExecuteError", "42601", "[SQLState 42601] ");
    EXPECT_TRUE(TurnIsFree());
    FakeSource* source = m_pool.Bytes(SQL_VARCHAR, "", 3);
    source->isDefault = true;
    try {
        // The row number comes from the argument and the column from the source's own parameter
        // number. They differ, 2 and 3, so an exception that swaps them is noticed.
        e.PushParamData(2, source);
        ADD_FAILURE() << "no exception";
    } catch (const DSI::BadDefaultParamException& ex) {
        EXPECT_EQ("DefaultParamNotAllowed", U8(ex.GetLocalizableDiagnostic().GetMessageKey()));
        EXPECT_EQ(2, ex.GetRowNumber());
        EXPECT_EQ(3, ex.GetColumnNumber());
    }
}

// A cancel from another thread ends the running statement. The executor's
// own cancel (SQLCancel's) answers HY008 with the server's text; one that
// another session sends stays the server's 57014, also on the execution that
// follows a canceled one of the same executor.
TEST_F(PGOQueryExecutorServerTest, CancelFromAnotherThreadEndsTheRunningStatement)
{
    Connect();
    const std::string pid = std::to_string(PQbackendPID(client().GetPGConn()));
    PGOQueryExecutor& e = Make("SELECT pg_sleep(60)", true);
    // The statement's own session is busy with the sleep, so a second one is needed to watch it
    // and to send the foreign cancel.
    wiretest::Conn admin = wiretest::Connect(plenth_test::SharedPgServer().ConnInfo("postgres"));
    const struct {
        bool own;
        const char* key;
        const char* state;
    } cases[] = {{true, "PGOQueryCanceled", "HY008"},
                 {false, "PGOExecuteError", "57014"},
                 {true, "PGOQueryCanceled", "HY008"}};
    for (const auto& c : cases) {
        // A cancel that arrives while nothing is running has no effect, and the sleep would then
        // last its full minute. The thread therefore polls the activity view until the server
        // shows this session active with the statement.
        std::thread canceller([&] {
            // Waits until the server runs the statement; no clock is involved.
            while (wiretest::Scalar(admin.get(), "SELECT count(*) FROM pg_stat_activity WHERE pid = " +
                                                     pid + " AND query LIKE 'SELECT pg_sleep%' AND "
                                                           "state = 'active'") != "1") {
            }
            if (c.own)
                e.CancelExecute();
            else
                wiretest::Scalar(admin.get(), "SELECT pg_cancel_backend(" + pid + ")");
        });
        // The server's text starts with 57014 in all cases. What tells the executor's own cancel
        // from a foreign one is the message key and the state given to the application.
        ExpectError([&] { Run(e); }, c.key, c.state, "[SQLState 57014] ");
        // The thread refers to the loop variable, the executor and the admin session, so it has to
        // end before the next pass uses them.
        canceller.join();
        EXPECT_TRUE(TurnIsFree());
        // Shows that the session still works and that no late cancel hits the statement after the
        // canceled one.
        EXPECT_EQ("ok", Value("SELECT 'ok'"));
    }
}

// Two statements of one connection on two threads: one raises notices while
// the other's executors come and go. Each notice reaches the statement that
// ran it, and no executor touches the session's notice hooks (ThreadSanitizer
// saw the close of one statement write them while the other's results copied
// them).
TEST_F(PGOQueryExecutorServerTest, NoticesStayWithTheirStatementWhileOthersComeAndGo)
{
    Connect();
    std::unique_ptr<PGOStatement> other(static_cast<PGOStatement*>(m_connection->CreateStatement()));
    // The second statement needs a number of its own. With a shared one the client could not tell
    // the two apart, and both threads could use the session at the same time.
    const int otherNumber = m_connection->GetNextExecutionNumber();
    tdw_test::RecordingWarningListener mine;
    tdw_test::RecordingWarningListener theirs;
    m_statement->RegisterWarningListener(&mine);
    other->RegisterWarningListener(&theirs);
    const int rounds = 40;
    // Make is avoided here because it appends to m_executors, which two threads may not change at
    // once, and because each executor has to be destroyed at the end of its round. Run takes
    // sources from the shared pool for parameters alone, and these statements have none.
    auto runOn = [&](PGOStatement* in_statement, int in_number, const std::string& in_sql) {
        std::unique_ptr<PGOQueryExecutor> e(new PGOQueryExecutor(
            std::make_shared<const talvik_wstring>(in_sql.c_str()), in_sql, true, &client(),
            in_statement, 0, false,
            nullptr, "PGODBCStmt-" + std::to_string(m_connection->GetStatementID()), in_number,
            PGODeclareFetchChoice()));
        Run(*e);
        while (e->GetResults()->Next()) {
        }
    };
    std::thread closer([&] {
        for (int i = 0; i < rounds; ++i)
            runOn(other.get(), otherNumber, "SELECT 1");
    });
    for (int i = 0; i < rounds; ++i)
        runOn(m_statement.get(), m_number, "DO $$BEGIN RAISE NOTICE 'mine'; END$$");
    // Both threads have to be finished before the recorded notices are counted: one notice per
    // round, so 40 for this statement and none for the other.
    closer.join();
    EXPECT_EQ(size_t(rounds), mine.posts.size());
    EXPECT_TRUE(theirs.posts.empty()) << theirs.posts.size() << " notices went astray";
    EXPECT_TRUE(TurnIsFree());
}

// SQL_ATTR_QUERY_TIMEOUT cancels on the server: HYT00 with the server's
// text, the turn free and the session usable; 0 is no limit.
TEST_F(PGOQueryExecutorServerTest, QueryTimeoutCancelsOnTheServer)
{
    Connect();
    using Support::AttributeData;
    // The limit is in seconds, far below the 30 seconds of the sleep, so the statement can end
    // early only by being canceled.
    m_statement->SetProperty(DSI::DSI_STMT_QUERY_TIMEOUT, AttributeData::MakeNewUIntNativeAttributeData(1));
    PGOQueryExecutor& e = Make("SELECT pg_sleep(30)", true);
    try {
        Run(e);
        ADD_FAILURE() << "no timeout";
    } catch (const Support::ErrorException& error) {
        EXPECT_EQ(Support::DIAG_TIMEOUT_EXPIRED, error.GetStateKey());
        const auto& params = error.GetLocalizableDiagnostic().GetMessageParameters();
        // The message carries the limit that was exceeded and then the server's text, in this
        // order.
        ASSERT_EQ(2u, params.size());
        EXPECT_EQ("1", U8(params[0].GetStringForLogging()));
        // The server's own word that it canceled the statement.
        EXPECT_NE(std::string::npos, U8(params[1].GetStringForLogging()).find("cancel"));
    }
    EXPECT_TRUE(TurnIsFree());
    m_statement->SetProperty(DSI::DSI_STMT_QUERY_TIMEOUT, AttributeData::MakeNewUIntNativeAttributeData(0));
    // The sleep is a little longer than the earlier limit of one second, so a limit left over from
    // before would end it. pg_sleep returns void, whose text is empty.
    EXPECT_EQ("", Value("SELECT pg_sleep(1.1)::text"));
    EXPECT_EQ("ok", Value("SELECT 'ok'"));
}

TEST(PGODataEngineTest, DeclareFetchTakesOneSelectOnly)
{
    // The text has to begin with the word select in any letter case. A leading blank, a comment or
    // a WITH clause is enough to refuse it, while semicolons at the end are accepted. Refusal is
    // the cautious answer: the statement still runs, but its result is read whole.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"SELECT 1", true},          {"select 1;", true},
        {"Select 1;;", true},        {" SELECT 1", false},
        {"/* c */SELECT 1", false},  {"WITH a AS (SELECT 1) SELECT * FROM a", false},
        {"SELECT 1; SELECT 2", false}, {"selec", false},
        {"", false},
        // Semicolons inside strings and comments end no statement, as the
        // server reads them: such a SELECT still reads its rows by blocks.
        {"SELECT ';'", true},        {"select $$a;b$$ as t", true},
        {"SELECT 1 /* /* ; */ ; */", true}, {"SELECT 1; -- done", true},
        {"SELECT 1; /* ; */ SELECT 2", false},
        // A SELECT that locks its rows is read whole; a locking clause's
        // words inside strings, names, comments or a subquery are none.
        {"select id from t for update", false}, {"select id from t FOR no KEY update nowait", false},
        {"select id from t for share of t", false}, {"select id from t\nfor /* c */ key\tshare;", false},
        {"select id from t limit 1 for update skip locked", false},
        {"select 'for update' from t", true},  {"select $q$ for share $q$ from t", true},
        {"select 1 /* for update */", true},    {"select 1 -- for update", true},
        {"select \"for\" update from t", true}, {"select * from (select id from t for update) s", true},
        {"select id as forupdate from t", true}, {"select x_for update from t", true},
        {"select E'\\' for update' from t", true}};
    for (const auto& c : cases)
        EXPECT_EQ(c.second, PGODataEngine::QualifiesForDeclareFetch(c.first)) << c.first;
    // Standard strings end at the second quote, behind which the clause
    // stands; with backslash escapes the clause is inside the string.
    EXPECT_FALSE(PGODataEngine::QualifiesForDeclareFetch("select '\\' for update --'", false));
    // In the text '\' for update --' the backslash now escapes the second quote, so the string
    // reaches the last quote and no clause is left. In the standard reading above, the string is a
    // lone backslash and the -- hides the last quote.
    EXPECT_TRUE(PGODataEngine::QualifiesForDeclareFetch("select '\\' for update --'", true));
}

TEST_F(PGOQueryExecutorServerTest, EngineNumbersMarkersAndNamesEachPreparation)
{
    Connect({}, false);
    std::unique_ptr<DSI::IDataEngine> engine(m_statement->CreateDataEngine());
    PGODataEngine& pgo = static_cast<PGODataEngine&>(*engine);
    engine->SetDirectExecute();
    std::unique_ptr<DSI::IQueryExecutor> first(
        engine->Prepare(talvik_wstring("SELECT ?, '?', {fn UCASE('a')} WHERE 1 = ? -- ?\n AND ?")));
    const std::string firstName = pgo.GetStatementName();
    PGOQueryExecutor& e = static_cast<PGOQueryExecutor&>(*first);
    EXPECT_EQ(3u, e.GetNumParams());
    EXPECT_NE(std::string::npos, e.GetQueryText().find("($1)"));
    EXPECT_NE(std::string::npos, e.GetQueryText().find("'?'"));
    EXPECT_LT(e.GetQueryText().find("($2)"), e.GetQueryText().find("($3)"));
    std::unique_ptr<DSI::IQueryExecutor> second(engine->Prepare(talvik_wstring("SELECT 1")));
    EXPECT_EQ(0u, second->GetNumParams());
    // A find result of 0 means that the name begins with this text and not merely that it contains
    // it.
    EXPECT_EQ(0u, firstName.find("PGODBCStmt-"));
    EXPECT_NE(firstName, pgo.GetStatementName());
    EXPECT_TRUE(TurnIsFree());
    // A new engine takes no turn: the session is taken by the first
    // operation that sends, and a refused preparation (too many markers)
    // leaves it free.
    std::unique_ptr<DSI::IDataEngine> fresh(m_statement->CreateDataEngine());
    EXPECT_TRUE(TurnIsFree());
    // Builds 65536 markers, one more than a 16-bit parameter count can hold. The first has no
    // comma before it, so the list itself is well formed and the number of markers is what gets it
    // refused.
    std::string many = "SELECT ";
    for (int i = 0; i < 65536; ++i)
        many += i ? ",?" : "?";
    // If the preparation succeeded by mistake, the delete would free the executor it returned.
    ExpectError([&] { delete fresh->Prepare(talvik_wstring(many.c_str())); }, "PGOPrepareError",
                "HY000", "[SQLState HY000] ");
    EXPECT_TRUE(TurnIsFree());
    // The data store's default gets a row source for every catalog function,
    // never a process exit.
    DSI::DSIMetadataRestrictions restrictions;
    std::unique_ptr<DSI::DSIMetadataSource> source(pgo.MakeNewMetadataTable(
        DSI::DSI_META_TABLES, restrictions, talvik_wstring("\\"), talvik_wstring("\""), false));
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->Move(DSI::DSI_DIR_NEXT, 0));
}

TEST_F(PGOQueryExecutorServerTest, EngineReadsADeclareFetchCursorThroughTheDriversResultSet)
{
    Connect({{"UseDeclareFetch", "1"}, {"CacheSize", "100"}}, false);
    // The name is set before the engine is created and holds a quote, so the declare, the fetches
    // and the close all have to quote it in the same way.
    m_statement->NotifyCursorNameChange(talvik_wstring("odd\"name"));
    std::unique_ptr<DSI::IDataEngine> engine(m_statement->CreateDataEngine());
    engine->SetDirectExecute();
    std::unique_ptr<DSI::IQueryExecutor> e(engine->Prepare(talvik_wstring("SELECT generate_series(1, 250)")));
    Rows input({}, {{}});
    Rows output({}, {});
    clienttest::Statuses statuses;
    e->Execute(nullptr, &input, &output, &statuses);
    DSI::IResult* rows = e->GetResults()->GetCurrentResult();
    ASSERT_TRUE(rows);
    int count = 0;
    // With a cache size of 100 the 250 rows arrive in blocks of 100, 100 and 50. Move has to fetch
    // the next block when one runs out; stopping after the first would count 100.
    while (rows->Move(DSI::DSI_DIR_NEXT, 0))
        ++count;
    EXPECT_EQ(250, count);
    // The last block closed the cursor and committed the driver's transaction.
    EXPECT_FALSE(e->GetResults()->Next());
    EXPECT_TRUE(TurnIsFree());
    EXPECT_EQ(PQTRANS_IDLE, PQtransactionStatus(client().GetPGConn()));
    // The same statement without UseDeclareFetch reads the whole result.
    EXPECT_EQ(DSI::DSI_PARAMSET_SUCCESS, statuses.marks.at(1));
}

namespace {

// One call with the outcome expected from its catalog row. The modes have one entry per argument
// of the procedure, while the positions have one per bound parameter and give its argument,
// counted from zero. In add_to(5, ($1)) the single marker is the second argument, so there are two
// modes and the positions are {1}.
struct CallCase {
    const char* sql;
    uint16_t markers;
    bool returnValue;
    const char* rebuilt;  // the text sent
    std::vector<DSI::DSIParameterType> modes;
    std::vector<uint16_t> positions;
    uint16_t outputs;
};

}  // namespace

TEST_F(PGOQueryExecutorServerTest, ProcedureCallsAreRebuiltFromTheCatalog)
{
    using DSI::DSI_PARAM_INPUT;
    using DSI::DSI_PARAM_INPUT_OUTPUT;
    using DSI::DSI_PARAM_OUTPUT;
    const std::vector<CallCase> cases = {
        {"CALL add_to(($1),($2))", 2, false, "CALL add_to(($1),($2));",
         {DSI_PARAM_INPUT_OUTPUT, DSI_PARAM_INPUT}, {0, 1}, 1},
        {"call ADD_TO(5, ($1))", 1, false, "CALL ADD_TO(5,($1));",
         {DSI_PARAM_INPUT_OUTPUT, DSI_PARAM_INPUT}, {1}, 1},
        {"CALL public.add_to('O''Brien', ($1))", 1, false, "CALL public.add_to('O''Brien',($1));",
         {DSI_PARAM_INPUT_OUTPUT, DSI_PARAM_INPUT}, {1}, 1},
        {"CALL out_second(($1),($2))", 2, false, "CALL out_second(($1));",
         {DSI_PARAM_INPUT, DSI_PARAM_OUTPUT}, {0, 1}, 1},
        {"CALL out_first(($1))", 1, true, "CALL out_first(($1));",
         {DSI_PARAM_OUTPUT, DSI_PARAM_INPUT}, {0, 1}, 1},
        // A quoted name is looked up as written, case kept (the catalog holds
        // "Mixed"."Echo", which a lower-cased lookup would not find).
        {"/* x */ CALL \"Mixed\".\"Echo\"(($1))", 1, false, "CALL \"Mixed\".\"Echo\"(($1));",
         {DSI_PARAM_INPUT_OUTPUT}, {0}, 1},
        {"CALL \"Mixed\".\"Q\"\"uote\"(($1))", 1, false, "CALL \"Mixed\".\"Q\"\"uote\"(($1));",
         {DSI_PARAM_INPUT_OUTPUT}, {0}, 1},
        // Input-only procedures keep their text; their types still bind.
        {"CALL ins(($1), 'x')", 1, false, "CALL ins(($1), 'x')", {}, {0}, 0},
        // No procedure found: sent as written.
        {"SELECT * FROM recall WHERE a = ($1)", 1, false, "SELECT * FROM recall WHERE a = ($1)", {}, {}, 0},
        {"CALL add_to (($1),($2))", 2, false, "CALL add_to (($1),($2))", {}, {}, 0},
    };
    Connect();
    for (const CallCase& c : cases) {
        SCOPED_TRACE(c.sql);
        // The catalog lookup and the rebuilding happen in the constructor, so the checks below
        // need no execution. The lookup uses the session itself and has to give the turn back
        // afterwards.
        PGOQueryExecutor& e = Make(c.sql, true, c.markers, PGODeclareFetchChoice(), c.returnValue);
        EXPECT_EQ(c.rebuilt, e.GetQueryText());
        EXPECT_EQ(c.modes, e.GetParamModes());
        EXPECT_EQ(c.positions, e.GetParamPositions());
        EXPECT_EQ(c.outputs, e.GetNumOutputParams());
        // In the return-value form the output is a parameter of its own beside the markers in the
        // text. The out_first call has one marker and so two parameters.
        EXPECT_EQ(c.markers + (c.returnValue ? 1 : 0), e.GetNumParams());
        EXPECT_TRUE(TurnIsFree());
    }
    // The INOUT value comes back as the call's answer row.
    PGOQueryExecutor& add = Make("CALL add_to(($1),($2))", true, 2);
    // Next writes the empty strings of the row into the sources' bytes, but these sources hold
    // their integers separately: the answer 5 is 2 + 3.
    Rows input({m_pool.Held(SQL_INTEGER, "2", 1), m_pool.Held(SQL_INTEGER, "3", 2)}, {{"", ""}});
    Rows output({}, {});
    clienttest::Statuses statuses;
    add.Execute(nullptr, &input, &output, &statuses);
    ASSERT_TRUE(Current(add));
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"5"}}), Current(add)->rows);
}

TEST_F(PGOQueryExecutorServerTest, ProcedureCallsThatDoNotFitTheCatalogAreRefused)
{
    // Each entry gives the call, its number of markers, whether it is the return-value form, and
    // how the expected message begins after its state.
    const std::vector<std::tuple<const char*, uint16_t, bool, const char*>> cases = {
        {"CALL out_second(($1))", 0, true, "The OUT parameter has to be declared first"},
        {"CALL two_out()", 0, true, "Only one output parameter"},
        {"CALL add_to(($1),,($2))", 2, false, "Default parameter is not yet supported"},
        {"CALL add_to(($1))", 1, false, "The number of parameters does not match"},
        {"CALL ins(($1), ($2), ($3))", 3, false, "The number of parameters does not match"},
        {"CALL twice(($1))", 1, false, "There is more than one procedures"},
    };
    Connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::get<0>(c));
        // The refusal comes from the constructor, after the catalog has been read, so the call
        // itself is never sent. The turn taken for the lookup has to be free again even though the
        // constructor threw.
        ExpectError([&] { Make(std::get<0>(c), true, std::get<1>(c), PGODeclareFetchChoice(),
                               std::get<2>(c)); },
                    "PGOPrepareError", "HY000", (std::string("[SQLState HY000] ") + std::get<3>(c)).c_str());
        EXPECT_TRUE(TurnIsFree());
    }
}

namespace {

uint64_t RowCountOf(DSI::IResult* in_result)
{
    uint64_t count = 0;
    // A missing result fails the check without being dereferenced, and the count then stays 0.
    EXPECT_TRUE(in_result && in_result->GetRowCount(count));
    return count;
}

// Each set's count in turn, through the results' Next.
std::vector<uint64_t> SetCountsOf(DSI::IResults* in_results)
{
    std::vector<uint64_t> counts;
    // Execute leaves the results standing on the first one, so it is read before Next is called.
    // The walk uses the results up: a second call without a new execution would not start again at
    // the first count.
    do {
        counts.push_back(RowCountOf(in_results->GetCurrentResult()));
    } while (in_results->Next());
    return counts;
}

}  // namespace

TEST_F(PGOQueryExecutorServerTest, InsertSetsAreJoinedIntoMultiRowStatements)
{
    Connect();
    // The primary key and the check are there for the error case at the end, where a value of -1
    // breaks the check. They also mean that the sets of the successful runs need distinct positive
    // keys.
    Exec("CREATE TEMP TABLE b(a int PRIMARY KEY CHECK (a > 0), t text, u text)");
    // The server counts the INSERT statements it runs on b: a statement
    // trigger fires once per statement, whatever its rows.
    Exec("CREATE TEMP TABLE statements(n int)");
    Exec("INSERT INTO statements VALUES (0)");
    Exec("CREATE FUNCTION pg_temp.count_statement() RETURNS trigger LANGUAGE plpgsql AS "
         "'BEGIN UPDATE statements SET n = n + 1; RETURN NULL; END'");
    Exec("CREATE TRIGGER b_statements AFTER INSERT ON b FOR EACH STATEMENT "
         "EXECUTE FUNCTION pg_temp.count_statement()");
    auto statementsRun = [&] { return Value("SELECT n FROM statements"); };
    std::unique_ptr<DSI::IDataEngine> engine(m_statement->CreateDataEngine());
    auto prepare = [&](const char* in_sql) {
        return std::unique_ptr<DSI::IQueryExecutor>(engine->Prepare(talvik_wstring(in_sql)));
    };
    // Does what the fixture's Run does, but for executors prepared by the engine. It reads the
    // first row without a check, so at least one set has to be passed.
    auto run = [&](DSI::IQueryExecutor& in_executor, std::vector<std::vector<std::string>> in_rows,
                   clienttest::Statuses& io_statuses) {
        std::vector<FakeSource*> sources;
        for (size_t i = 0; i < in_rows[0].size(); ++i)
            sources.push_back(m_pool.Bytes(SQL_VARCHAR, "", static_cast<uint16_t>(i + 1)));
        Rows input(sources, in_rows);
        Rows output({}, {});
        in_executor.Execute(nullptr, &input, &output, &io_statuses);
    };
    // Every column of a set gets the same number: rows(1, 3, 2) is {1,1}, {2,2}, {3,3}. The first
    // argument therefore decides the range of keys, and the ranges used below must not meet unless
    // a conflict is wanted.
    auto rows = [](int in_first, int in_count, int in_columns) {
        std::vector<std::vector<std::string>> out;
        for (int i = 0; i < in_count; ++i)
            out.push_back(std::vector<std::string>(in_columns, std::to_string(in_first + i)));
        return out;
    };

    // Three sets: one statement, one row count per set.
    auto three = prepare("INSERT INTO b (a, t) VALUES (?::int, ?);");
    clienttest::Statuses statuses;
    run(*three, rows(1, 3, 2), statuses);
    // The joined statement yields a single result object, and Next on it steps through the counts
    // of the sets. The application thus sees three counts although the server ran one INSERT.
    EXPECT_EQ(1u, three->GetResults()->GetResultsCount());
    EXPECT_EQ((std::vector<uint64_t>{1, 1, 1}), SetCountsOf(three->GetResults()));
    EXPECT_EQ("1", statementsRun());
    EXPECT_EQ((std::map<uint32_t, DSI::DSIParamSetStatus>{
                  {1, DSI::DSI_PARAMSET_SUCCESS}, {2, DSI::DSI_PARAMSET_SUCCESS},
                  {3, DSI::DSI_PARAMSET_SUCCESS}}),
              statuses.marks);
    EXPECT_TRUE(TurnIsFree());

    // 20000 sets of two markers: ten statements of 2000 rows, one count.
    clienttest::Statuses many;
    // The keys run from 100 to 20099 and miss the three already stored. The totals below follow
    // from that: 3 + 20000 rows, and 1 + 10 statements.
    run(*three, rows(100, 20000, 2), many);
    EXPECT_EQ(std::vector<uint64_t>(20000, 1), SetCountsOf(three->GetResults()));
    EXPECT_EQ(20000u, many.marks.size());
    EXPECT_EQ("20003", Value("SELECT count(*) FROM b"));
    EXPECT_EQ("11", statementsRun());

    // One marker: 32767 sets, the most that are joined, make eight statements
    // of 4096 rows and less; 40000 sets run set by set.
    auto one = prepare("INSERT INTO b (a) VALUES (?::int)");
    const struct {
        int sets;
        int first;
        int statements;
    } arrays[] = {{32767, 100000, 8}, {40000, 200000, 40000}};
    // Running totals carried from pass to pass. After the first array they are 52770 rows and 19
    // statements, after the second 92770 rows and 40019 statements.
    int expectedRows = 20003;
    int expectedStatements = 11;
    for (const auto& c : arrays) {
        SCOPED_TRACE(c.sets);
        clienttest::Statuses sets;
        run(*one, rows(c.first, c.sets, 1), sets);
        expectedRows += c.sets;
        expectedStatements += c.statements;
        EXPECT_EQ(std::vector<uint64_t>(c.sets, 1), SetCountsOf(one->GetResults()));
        EXPECT_EQ(static_cast<size_t>(c.sets), sets.marks.size());
        EXPECT_EQ(std::to_string(expectedRows), Value("SELECT count(*) FROM b"));
        EXPECT_EQ(std::to_string(expectedStatements), statementsRun());
        EXPECT_TRUE(TurnIsFree());
    }
    // Brings the table back to 20003 rows, since the keys of both arrays start at 100000 or above.
    // The trigger fires on INSERT alone, so neither this delete nor the update of the counter is
    // counted.
    Exec("DELETE FROM b WHERE a >= 100000");
    Exec("UPDATE statements SET n = 11");

    // A clause after the row runs once per set.
    auto conflict = prepare("INSERT INTO b (a, t) VALUES (?::int, ?) ON CONFLICT DO NOTHING");
    clienttest::Statuses perSet;
    // The keys 1 to 3 exist already, so no row is added. A statement trigger fires even for an
    // INSERT without rows, which takes the counter from 11 to 14.
    run(*conflict, rows(1, 3, 2), perSet);
    EXPECT_EQ(3u, conflict->GetResults()->GetResultsCount());
    EXPECT_EQ("14", statementsRun());

    // A rejected statement: its sets failed, the sets after it were not sent.
    auto wide = prepare("INSERT INTO b VALUES (?::int, ?, ?)");
    std::vector<std::vector<std::string>> bad = rows(30000, 10923, 3);
    // This is the sixth set, and it lies in the first joined statement. The 10923 sets are spread
    // over nine statements of up to 1214 sets, so the sets 1 to 1214 fail together, also those
    // with good values, and from 1215 on they are marked as unused.
    bad[5] = {"-1", "x", "y"};
    clienttest::Statuses rejected;
    ExpectError([&] { run(*wide, bad, rejected); }, "PGOExecuteError", "23514", "[SQLState 23514] ");
    EXPECT_EQ(DSI::DSI_PARAMSET_ERROR, rejected.marks.at(1));
    EXPECT_EQ(DSI::DSI_PARAMSET_ERROR, rejected.marks.at(1214));
    EXPECT_EQ(DSI::DSI_PARAMSET_UNUSED, rejected.marks.at(1215));
    EXPECT_EQ(DSI::DSI_PARAMSET_UNUSED, rejected.marks.at(10923));
    EXPECT_TRUE(TurnIsFree());
    EXPECT_EQ("20003", Value("SELECT count(*) FROM b"));
    // The rejected statement was the first of nine; none ran.
    EXPECT_EQ("14", statementsRun());
}


// Each set of a RETURNING insert has rows of its own to give back, so the sets are not joined.
// With the option on, both results are held after Execute, and the application can walk them in
// the order of the sets.
TEST_F(PGOQueryExecutorServerTest, ReturningRunsOncePerSetWithMultipleStatements)
{
    Connect({{"UseMultipleStatements", "1"}});
    Exec("CREATE TEMP TABLE r(a int)");
    std::unique_ptr<DSI::IDataEngine> engine(m_statement->CreateDataEngine());
    std::unique_ptr<DSI::IQueryExecutor> e(
        engine->Prepare(talvik_wstring("INSERT INTO r VALUES (?::int) RETURNING a * 10")));
    // One source serves both sets. Next puts "1" and then "2" into it, so each set's value has to
    // be taken before the following set is loaded; otherwise the answers below could not be 10 and
    // 20.
    FakeSource* value = m_pool.Bytes(SQL_VARCHAR, "", 1);
    Rows input({value}, {{"1"}, {"2"}});
    Rows output({}, {});
    clienttest::Statuses statuses;
    e->Execute(nullptr, &input, &output, &statuses);
    DSI::IResults* results = e->GetResults();
    ASSERT_EQ(2u, results->GetResultsCount());
    std::vector<std::string> answers;
    do {
        answers.push_back(static_cast<CopiedResult*>(
                              static_cast<PGOResultSet*>(results->GetCurrentResult()))
                              ->rows.at(0).at(0));
    } while (results->Next());
    EXPECT_EQ((std::vector<std::string>{"10", "20"}), answers);
    EXPECT_EQ(2u, statuses.marks.size());
}
