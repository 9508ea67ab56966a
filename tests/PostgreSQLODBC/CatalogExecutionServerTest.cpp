// The catalog functions through the data engine on PostgreSQL 15 behind the
// start-up gateway, with the catalog fixture: statement names and parameter
// lists, preparation once per connection, the external-schema probe, the row
// limit, the data store's default results and arguments kept out of the text.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AttributeData.h"
#include "CatalogFixture.h"
#include "ClientTestUtil.h"
#include "ConnectTestUtil.h"
#include "ConnectionFixture.h"
#include "ConnectionRequestUtil.h"
#include "GatewayUtil.h"
#include "IColumn.h"
#include "IColumns.h"
#include "IQueryExecutor.h"
#include "IResult.h"
#include "PGOClient.h"
#include "PGOConnection.h"
#include "PGODataEngine.h"
#include "PGOEnvironment.h"
#include "PGOResultSet.h"
#include "PGOStatement.h"
#include "Platform.h"
#include "SingletonWrapperT.h"
#include "TestEnv.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "WireTestUtil.h"

using namespace Talvik;
using namespace Talvik::PostgreSQLODBC;
using clienttest::ExpectError;
using clienttest::Request;
using clienttest::U8;
using Support::talvik_wstring;
using Support::Variant;

namespace {

// Makes catalog arguments from C strings. A null pointer becomes a default-made string, which the
// engine takes as NULL and skips, while "" stays an empty value that is sent. So {nullptr, "t"}
// and {"", "t"} lead to different statement names and parameter lists.
std::vector<Variant> Args(const std::vector<const char*>& in_args)
{
    std::vector<Variant> out;
    for (const char* a : in_args)
        out.emplace_back(a ? talvik_wstring(a) : talvik_wstring());
    return out;
}

// Names and values of each function and argument shape, without a server.
TEST(CatalogParametersTest, NamesAndValuesFollowTheArgumentsGiven)
{
    // One call of CatalogParameters with what it must give back. The two flags go in as they stand
    // here, so no server or probe decides them in this test.
    struct Case {
        const char* what;
        DSI::DSIMetadataTableID id;
        std::vector<const char*> args;
        // Selects the UseNewSchemaView names for tables and columns. When cross is set as well,
        // cross wins: the "tables, cross-database" case has both flags and expects the
        // DatashareEnabled name.
        bool schemaViews;
        // For tables and columns this puts the catalog in front, as in {"dev", "s"}. Table
        // privileges leave the catalog out even with the flag set.
        bool cross;
        // The full name, prefix included. A table type filter ends in its number of pieces, so
        // "TABLE,VIEW" gives TableType2 and lists of different lengths do not share a name.
        const char* name;
        // The values in placeholder order, the first one for $1. The order matters, since the
        // vectors are compared as they are.
        std::vector<std::string> params;
    };
    // A type list is cut at its commas, then each piece loses its outer blanks and quotes. "TABLE,
    // ," is cut into "TABLE", " " and "", which gives three values, two of them empty. A type list
    // of "%" drops the filter altogether, whereas "%" as a schema or column is sent like any other
    // value.
    const Case cases[] = {
        {"tables, two types", DSI::DSI_META_TABLES, {"c", "public", "%", "TABLE,VIEW"}, false, false,
         "PGODBCStmt-TablesSchemaTableTableType2", {"public", "%", "TABLE", "VIEW"}},
        {"tables, quoted types", DSI::DSI_META_TABLES, {nullptr, nullptr, nullptr, "'TABLE', 'VIEW'"}, false, false,
         "PGODBCStmt-TablesTableType2", {"TABLE", "VIEW"}},
        {"tables, empty type list", DSI::DSI_META_TABLES, {nullptr, nullptr, nullptr, ""}, false, false,
         "PGODBCStmt-TablesTableType1", {""}},
        {"tables, type list %", DSI::DSI_META_TABLES, {nullptr, nullptr, "t", "%"}, false, false,
         "PGODBCStmt-TablesTable", {"t"}},
        {"tables, trailing commas", DSI::DSI_META_TABLES, {nullptr, nullptr, nullptr, "TABLE, ,"}, false, false,
         "PGODBCStmt-TablesTableType3", {"TABLE", "", ""}},
        // A lone quote is no quoted piece; blanks inside quotes go as well.
        {"tables, odd quotes", DSI::DSI_META_TABLES, {nullptr, nullptr, nullptr, "', ' VIEW ' ,''"}, false, false,
         "PGODBCStmt-TablesTableType3", {"'", "VIEW", ""}},
        {"tables, cross-database", DSI::DSI_META_TABLES, {"dev", "s", nullptr, nullptr}, true, true,
         "PGODBCStmt-TablesDatashareEnabledCatalogSchema", {"dev", "s"}},
        {"tables, schema views, all schemas", DSI::DSI_META_TABLES, {"c", "%", "t", nullptr}, true, false,
         "PGODBCStmt-TablesUseNewSchemaViewAllSchemasSchemaTable", {"%", "t"}},
        {"tables, schema views, one schema", DSI::DSI_META_TABLES, {"c", "ext", "t", nullptr}, true, false,
         "PGODBCStmt-TablesUseNewSchemaViewSchemaTable", {"ext", "t"}},
        {"tables, schema views, no schema", DSI::DSI_META_TABLES, {"c", nullptr, "t", nullptr}, true, false,
         "PGODBCStmt-TablesUseNewSchemaViewTable", {"t"}},
        {"columns, schema views, all schemas", DSI::DSI_META_COLUMNS, {nullptr, "%", nullptr, "id"}, true, false,
         "PGODBCStmt-ColumnsUseNewSchemaViewAllSchemasSchemaColumn", {"%", "id"}},
        {"columns, cross-database", DSI::DSI_META_COLUMNS, {"c", "s", "t", "k"}, false, true,
         "PGODBCStmt-ColumnsDatashareEnabledCatalogSchemaTableColumn", {"c", "s", "t", "k"}},
        {"columns, current database, catalog ignored", DSI::DSI_META_COLUMNS, {"c", "", "t", nullptr}, false, false,
         "PGODBCStmt-ColumnsSchemaTable", {"", "t"}},
        {"primary keys, table only", DSI::DSI_META_PRIMARY_KEYS, {nullptr, nullptr, "t"}, false, false,
         "PGODBCStmt-PrimaryKeysTable", {"t"}},
        {"table privileges", DSI::DSI_META_TABLE_PRIVILEGES, {"c", "s", "t"}, false, true,
         "PGODBCStmt-TablePrivelegesSchemaTable", {"s", "t"}},
        {"procedures", DSI::DSI_META_PROCEDURES, {nullptr, "s", nullptr}, false, false,
         "PGODBCStmt-ProceduresSchema", {"s"}},
        {"procedure columns", DSI::DSI_META_PROCEDURE_COLUMNS, {"c", nullptr, "p", "%"}, false, false,
         "PGODBCStmt-ProcedureColumnsTableColumn", {"p", "%"}},
        {"special columns", DSI::DSI_META_SPECIAL_COLUMNS, {"1", "c", "s", "t", "0", "1"}, false, false,
         "PGODBCStmt-SpecialColumnsSchemaTable", {"s", "t"}},
        // Row versions have a text of their own.
        {"special columns, row version", DSI::DSI_META_SPECIAL_COLUMNS, {"2", "c", nullptr, "t", "0", "1"}, false,
         false, "PGODBCStmt-SpecialColumnsRowVersionTable", {"t"}},
        {"catalogs", DSI::DSI_META_CATALOGS_ONLY, {"%", "", "", nullptr}, false, true, "PGODBCStmt-CatalogOnly", {}},
        // Foreign keys: one table, its schema when given; both, the primary-key
        // schema is not sent but stays in the name; neither, an empty
        // primary-key table.
        {"foreign keys, primary-key table", DSI::DSI_META_FOREIGN_KEYS, {"c", nullptr, "p", "c", "fs", ""}, false,
         false, "PGODBCStmt-ForeignKeysPKTable", {"p"}},
        {"foreign keys, primary-key schema and table", DSI::DSI_META_FOREIGN_KEYS,
         {nullptr, "", "p", nullptr, nullptr, nullptr}, false, false, "PGODBCStmt-ForeignKeysPKSchemaPKTable",
         {"", "p"}},
        {"foreign keys, foreign-key schema and table", DSI::DSI_META_FOREIGN_KEYS, {nullptr, "s", "", nullptr, "fs", "f"},
         false, false, "PGODBCStmt-ForeignKeysFKSchemaFKTable", {"fs", "f"}},
        {"foreign keys, both tables", DSI::DSI_META_FOREIGN_KEYS, {nullptr, "s", "p", nullptr, nullptr, "f"}, false,
         false, "PGODBCStmt-ForeignKeysPKSchemaPKTableFKTable", {"p", "f"}},
        {"foreign keys, both tables, no schema", DSI::DSI_META_FOREIGN_KEYS, {nullptr, nullptr, "p", nullptr, nullptr, "f"},
         false, false, "PGODBCStmt-ForeignKeysPKTableFKTable", {"p", "f"}},
        {"foreign keys, both tables, both schemas", DSI::DSI_META_FOREIGN_KEYS, {nullptr, "s", "p", nullptr, "fs", "f"},
         false, false, "PGODBCStmt-ForeignKeysPKSchemaPKTableFKSchemaFKTable", {"p", "fs", "f"}},
        {"foreign keys, both tables and a foreign-key schema", DSI::DSI_META_FOREIGN_KEYS,
         {nullptr, nullptr, "p", nullptr, "fs", "f"}, false, false, "PGODBCStmt-ForeignKeysPKTableFKSchemaFKTable",
         {"p", "fs", "f"}},
        {"foreign keys, no table", DSI::DSI_META_FOREIGN_KEYS, {nullptr, nullptr, "", nullptr, "fs", nullptr}, false,
         false, "PGODBCStmt-ForeignKeysPKTable", {""}},
    };
    // The trace adds the case's description to each failure, since all cases fail at the same two
    // lines.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The name starts as prefix plus function word, and CatalogParameters appends one part for
        // each argument it uses. The word must not be null here, as a null pointer cannot be added
        // to a string, so the table holds only functions that have a word.
        std::string name = std::string("PGODBCStmt-") + PGODataEngine::CatalogStatementWord(c.id);
        // This call changes name, so the check of the name has to come after it in a statement of
        // its own.
        EXPECT_EQ(c.params, PGODataEngine::CatalogParameters(c.id, Args(c.args), c.schemaViews, c.cross, name));
        EXPECT_EQ(c.name, name);
    }
    // Functions without a word have no catalog statement.
    // FunctionsWithoutSqlAnswerFromTheDataStore below shows both of them answering without
    // preparing anything.
    EXPECT_EQ(nullptr, PGODataEngine::CatalogStatementWord(DSI::DSI_META_STATISTICS));
    EXPECT_EQ(nullptr, PGODataEngine::CatalogStatementWord(DSI::DSI_META_TYPE_INFO));
}

TEST(CatalogParametersTest, FiltersSkipNullsAndTrimRemovesEveryBlank)
{
    // Shared by all the calls below and not cleared between them: each call appends to what the
    // previous one left. Moving or adding a call changes the names expected after it.
    std::string name;
    // Runs parallel to the arguments: argument 0 adds "A", argument 1 adds "B" and so on.
    const std::vector<std::string> names = {"A", "B", "C", "D"};
    // The two numbers are the first and last index, both included. Of arguments 1 to 3, the NULL
    // at 1 adds neither a value nor a name part, the empty string at 2 counts as a value, and "d"
    // follows, so the name becomes "CD".
    EXPECT_EQ((std::vector<std::string>{"", "d"}),
              PGODataEngine::CreateFiltersToSend(Args({"a", nullptr, "", "d"}), 1, 3, {}, names, name));
    EXPECT_EQ("CD", name);
    // The set lists indexes to leave out. Argument 1 is "b" and not NULL, yet it is missing from
    // both the values and the name because the set holds 1.
    EXPECT_EQ((std::vector<std::string>{"a"}),
              PGODataEngine::CreateFiltersToSend(Args({"a", "b"}), 0, 1, {1}, names, name));
    EXPECT_EQ("CDA", name);
    // A first index above the last is an empty range: no values, and the name stays as it was.
    EXPECT_TRUE(PGODataEngine::CreateFiltersToSend(Args({"a", "b"}), 1, 0, {}, names, name).empty());
    // An index past the arguments counts as NULL.
    EXPECT_TRUE(PGODataEngine::CreateFiltersToSend(Args({"a"}), 1, 5, {}, names, name).empty());
    EXPECT_EQ("CDA", name);
    // Pairs of input and expected text. Blanks go from both ends only, so the space inside "x y"
    // stays, and a text of nothing but blanks becomes empty.
    for (const auto& c : std::vector<std::pair<std::string, std::string>>{
             {" \t\n\r\f\vx y\v\f\r\n\t ", "x y"}, {" \t\n ", ""}, {"", ""}, {"x", "x"}}) {
        std::string text = c.first;
        PGODataEngine::Trim(text);
        EXPECT_EQ(c.second, text);
    }
}

// Runs catalog calls as an ordinary user through the gateway. The database is loaded once for the
// suite, while each test opens its own connection with Connect. The exact lists the tests expect
// from Prepared depend on that, because PostgreSQL keeps prepared statements per session.
class CatalogExecutionServerTest : public clienttest::GatewayTest {
protected:
    static void SetUpTestSuite()
    {
        // Hides the base class's function of the same name, so the base setup runs only because it
        // is called here.
        clienttest::GatewayTest::SetUpTestSuite();
        using Support::SingletonWrapperT;
        // Created only when absent, because the wrappers are global to the process and another
        // suite may have set them already.
        if (!SingletonWrapperT<Support::SqlDataTypeUtilities>::HasInstance())
            SingletonWrapperT<Support::SqlDataTypeUtilities>::SetInstance(new Support::SqlDataTypeUtilities());
        if (!SingletonWrapperT<Support::SqlTypeMetadataFactory>::HasInstance())
            SingletonWrapperT<Support::SqlTypeMetadataFactory>::SetInstance(new Support::SqlTypeMetadataFactory());
        std::string error;
        ASSERT_TRUE(dialecttest::LoadCatalogFixture(plenth_test::SharedPgServer(), &error)) << error;
        // The tables below are made and granted by a separate administrator session; the tests
        // themselves log in as scram_user.
        wiretest::Conn admin = wiretest::Connect(dialecttest::CatalogConnInfo(plenth_test::SharedPgServer(), "postgres"));
        ASSERT_EQ(CONN_OK, PQstatus(admin.get()));
        // Adds two tables whose names test quoting: one is q'uo\te once the C++ escapes are read,
        // the other a single backslash. IF NOT EXISTS and the repeatable GRANT let this run again
        // on a server that already has them.
        for (const char* sql :
             {"CREATE TABLE IF NOT EXISTS catalog_fixture.\"q'uo\\te\" (k int PRIMARY KEY)",
              "GRANT SELECT ON catalog_fixture.\"q'uo\\te\" TO PUBLIC",
              "CREATE TABLE IF NOT EXISTS catalog_fixture.\"\\\" (k int PRIMARY KEY)",
              "GRANT SELECT ON catalog_fixture.\"\\\" TO PUBLIC"}) {
            plenth_test::ResultPtr r(PQexec(admin.get(), sql));
            ASSERT_EQ(PGRES_COMMAND_OK, PQresultStatus(r.get())) << sql << PQerrorMessage(admin.get());
        }
    }
    void SetUp() override
    {
        // Connect uses this port. Stopping here on zero gives one clear failure instead of a
        // connection error in the test body.
        ASSERT_NE(0, s_port);
        Support::Platform::InitializePlatform(false);
        // As the driver sets it: the data store filters its own rows.
        m_driver.Set(DSI::DSI_DRIVER_FILTER_CATALOG_RESULTS, Support::AttributeData::MakeNewUInt32AttributeData(1));
        m_environment.reset(new PGOEnvironment(&m_driver));
    }
    // Frees things in the reverse order of their making: the engine came from the statement, the
    // statement from the connection, and the connection was built on the environment. The platform
    // goes last, after everything that was created under it.
    void TearDown() override
    {
        m_engine.reset();
        m_statement.reset();
        // Null when a test stopped before Connect had made a connection.
        if (m_connection)
            m_connection->Disconnect();
        m_connection.reset();
        m_environment.reset();
        Support::Platform::UninitializePlatform();
    }

    // Builds the chain of connection, statement and engine that the other helpers use. Call it
    // once per test: a second call would replace the connection while the first statement still
    // belongs to it.
    void Connect(const std::vector<std::pair<std::string, std::string>>& in_extra = {})
    {
        Request r;
        r.Set("UID", "scram_user").Set("PWD", "scram_user_pw").Set("Server", "127.0.0.1");
        r.Set("Port", std::to_string(s_port)).Set("Database", dialecttest::CATALOG_DATABASE).Set("SSLmode", "disable");
        // Extra settings go in after the fixed ones.
        for (const auto& kv : in_extra)
            r.Set(kv.first, kv.second);
        m_connection.reset(new PGOConnection(m_environment.get()));
        m_connection->Connect(r);
        // The create functions return interface pointers which the fixture takes over, so each
        // result goes straight into its owner.
        m_statement.reset(static_cast<PGOStatement*>(m_connection->CreateStatement()));
        m_engine.reset(static_cast<PGODataEngine*>(m_statement->CreateDataEngine()));
    }
    // Usable only after Connect, since it reads through m_connection without a check.
    PGOClient& client() { return *m_connection->GetClient(); }

    // Makes one catalog call on the fixture's statement and hands the result to the caller. Let
    // the result go out of scope within the test, because TearDown frees the engine that made it.
    std::unique_ptr<DSI::IResult> Catalog(DSI::DSIMetadataTableID in_id, const std::vector<const char*>& in_args)
    {
        return std::unique_ptr<DSI::IResult>(
            m_engine->MakeNewMetadataResult(in_id, Args(in_args), talvik_wstring("\\"), talvik_wstring("\""), false));
    }
    // Moves through every row of the result.
    static int CountRows(DSI::IResult& in_result)
    {
        // The moves go forward only, so counting uses the result up. A second count of the same
        // result would not start again from the first row.
        int rows = 0;
        while (in_result.Move(DSI::DSI_DIR_NEXT, 0))
            ++rows;
        return rows;
    }
    // Joins the column names with commas, in column order. It does not move the result, so it can
    // be called before CountRows.
    static std::string Columns(DSI::IResult& in_result)
    {
        std::string names;
        DSI::IColumns* columns = in_result.GetSelectColumns();
        // A result without a column list gives an empty string instead of a crash.
        for (uint16_t i = 0; columns && i < columns->GetColumnCount(); ++i) {
            talvik_wstring name;
            columns->GetColumn(i)->GetName(name);
            names += (i ? "," : "") + U8(name);
        }
        return names;
    }
    // The session's own prepared statements of the catalog functions, by name.
    std::vector<std::string> Prepared(const char* in_column = "name")
    {
        // The query must use the client's own session, because pg_prepared_statements shows only
        // the statements of the session that asks. PQexec sends it as a simple query, so asking
        // adds no entry. The column name is pasted into the text and must be a literal from the
        // test.
        std::vector<std::string> out;
        plenth_test::ResultPtr r(PQexec(client().GetPGConn(),
                                        (std::string("SELECT ") + in_column +
                                         " FROM pg_prepared_statements WHERE name LIKE 'PGODBCStmt-%' ORDER BY name")
                                            .c_str()));
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // After an error the result has no rows, and the list comes back empty.
        EXPECT_EQ(PGRES_TUPLES_OK, PQresultStatus(r.get())) << PQresultErrorMessage(r.get());
        for (int i = 0; i < PQntuples(r.get()); ++i)
            out.push_back(PQgetvalue(r.get(), i, 0));
        return out;
    }
    // Runs on the client's session too, which the counts read from pg_prepared_statements need.
    std::string Scalar(const char* in_sql) { return wiretest::Scalar(client().GetPGConn(), in_sql); }

    // The environment is given this object's address, so the driver is declared first and is
    // destroyed after the members below.
    conntest::ConnDriver m_driver;
    std::unique_ptr<PGOEnvironment> m_environment;
    std::unique_ptr<PGOConnection> m_connection;
    std::unique_ptr<PGOStatement> m_statement;
    std::unique_ptr<PGODataEngine> m_engine;
};

TEST_F(CatalogExecutionServerTest, IdenticalCallsPrepareOnceAndRunEachTime)
{
    Connect();
    // The first pass prepares and runs; the second must find the name already known on this
    // connection and only run it.
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<DSI::IResult> keys = Catalog(DSI::DSI_META_PRIMARY_KEYS, {nullptr, "catalog_fixture", "items"});
        // Column names arrive upper-cased.
        EXPECT_EQ("TABLE_CAT,TABLE_SCHEM,TABLE_NAME,COLUMN_NAME,KEY_SEQ,PK_NAME", Columns(*keys));
        // One row for each column of the primary key, and the key of items has two.
        EXPECT_EQ(2, CountRows(*keys));
    }
    EXPECT_EQ(std::vector<std::string>{"PGODBCStmt-PrimaryKeysSchemaTable"}, Prepared());
    // Another argument shape is another text under another name.
    std::unique_ptr<DSI::IResult> keys = Catalog(DSI::DSI_META_PRIMARY_KEYS, {nullptr, nullptr, "orders"});
    EXPECT_EQ(1, CountRows(*keys));
    EXPECT_EQ((std::vector<std::string>{"PGODBCStmt-PrimaryKeysSchemaTable", "PGODBCStmt-PrimaryKeysTable"}),
              Prepared());
    // Each execution counts as either a generic or a custom plan, so the sum is the number of runs
    // whichever the server chose. One entry with a sum of 2 means prepared once and run twice; the
    // call for orders counts under its own name.
    EXPECT_EQ("2", Scalar("SELECT sum(generic_plans + custom_plans) FROM pg_prepared_statements "
                          "WHERE name = 'PGODBCStmt-PrimaryKeysSchemaTable'"));
}

TEST_F(CatalogExecutionServerTest, MaxRowsLimitsTheCatalogCallOnly)
{
    Connect();
    // The limit is a property of the statement and stays at 5 until it is set to zero below.
    m_statement->SetProperty(DSI::DSI_STMT_MAX_ROWS, Support::AttributeData::MakeNewUIntNativeAttributeData(5));
    std::unique_ptr<DSI::IResult> tables = Catalog(DSI::DSI_META_TABLES, {nullptr, nullptr, "%", nullptr});
    EXPECT_EQ(5, CountRows(*tables));
    // The client carries the limit only for the length of the call. If it stayed there, the next
    // query on the connection would be cut to five rows too.
    EXPECT_EQ(0u, client().GetMaxRows());
    // The next query of the connection has no limit.
    std::unique_ptr<IPGOResultSet> next(
        client().ExecuteDirect("SELECT generate_series(1, 20)", m_engine->GetExecutionNumber(), false));
    ASSERT_TRUE(next);
    EXPECT_EQ(20, CountRows(*static_cast<PGOResultSet*>(next.get())));
    // Zero means no limit.
    m_statement->SetProperty(DSI::DSI_STMT_MAX_ROWS, Support::AttributeData::MakeNewUIntNativeAttributeData(0));
    tables = Catalog(DSI::DSI_META_TABLES, {nullptr, nullptr, "%", nullptr});
    // Checks only that there are more than five tables. That proves the limit of 5 really cut the
    // first result, without tying the test to the fixture's exact size.
    EXPECT_LT(5, CountRows(*tables));
}

TEST_F(CatalogExecutionServerTest, ArgumentsReachTheServerAsValuesOnly)
{
    Connect();
    // Quotes and backslashes match the name they spell, as "=" compares them.
    std::unique_ptr<DSI::IResult> keys = Catalog(DSI::DSI_META_PRIMARY_KEYS, {nullptr, "catalog_fixture", "q'uo\\te"});
    EXPECT_EQ(1, CountRows(*keys));
    // A name that is one backslash alone too.
    keys = Catalog(DSI::DSI_META_PRIMARY_KEYS, {nullptr, "catalog_fixture", "\\"});
    EXPECT_EQ(1, CountRows(*keys));
    // Each text would change the statement if it were pasted between quotes: the first drops a
    // table, the second makes the condition true for every row, the third tries to get past a
    // doubled or escaped quote. Sent as values they are just names that match nothing, hence no
    // rows.
    for (const char* hostile : {"x'; DROP TABLE catalog_fixture.orders; --", "%' OR '1'='1", "\\'; SELECT 1; --"}) {
        SCOPED_TRACE(hostile);
        std::unique_ptr<DSI::IResult> privileges = Catalog(DSI::DSI_META_TABLE_PRIVILEGES, {nullptr, hostile, "%"});
        EXPECT_EQ(0, CountRows(*privileges));
        std::unique_ptr<DSI::IResult> procedures = Catalog(DSI::DSI_META_PROCEDURES, {hostile, nullptr, hostile});
        EXPECT_EQ(0, CountRows(*procedures));
    }
    // The table named in the first text still exists.
    EXPECT_EQ("1", Scalar("SELECT count(*) FROM pg_class WHERE relname = 'orders'"));
    // The server holds the texts with their placeholders and no argument.
    for (const std::string& text : Prepared("statement")) {
        // Every call made in this test has at least one parameter. A call without any, such as the
        // catalog list, has no placeholder and would fail this check if it were added above.
        EXPECT_NE(std::string::npos, text.find("$1::varchar")) << text;
        // Pieces of the arguments used above, the plain schema name among them: ordinary values
        // must stay out of the text as well.
        for (const char* piece : {"q'uo", "DROP", "'1'='1", "catalog_fixture"})
            EXPECT_EQ(std::string::npos, text.find(piece)) << text;
    }
}

TEST_F(CatalogExecutionServerTest, ExternalSchemaProbeDecidesTheSchemaViews)
{
    Connect();
    struct Step {
        const char* schema;
        const char* table;
        int rows;
    };
    // The steps share one connection, and the two checks after the loop count names and probe runs
    // over all of them. Adding or removing a step changes those numbers.
    const Step steps[] = {
        {nullptr, "sales", 1},                   // no probe: the table view
        {"catalog\\_fixture\\_ext", "%", 1},     // an external schema: the external tables
        {"catalog_fixture", "items", 1},         // no external schema: the system catalog
        {"%", "items", 1},                       // "%" alone: the table view, under a name of its own
        {"catalog%", "items", 1},                // matches an external and an ordinary schema: both
    };
    for (const Step& step : steps) {
        // The schema may be null, and a null C string must not reach the trace.
        SCOPED_TRACE(step.schema ? step.schema : "NULL");
        std::unique_ptr<DSI::IResult> tables = Catalog(DSI::DSI_META_TABLES, {nullptr, step.schema, step.table, nullptr});
        // The columns must be the same whichever view or catalog the rows came from.
        EXPECT_EQ("TABLE_CAT,TABLE_SCHEM,TABLE_NAME,TABLE_TYPE,REMARKS", Columns(*tables));
        EXPECT_EQ(step.rows, CountRows(*tables));
    }
    // Five table calls leave four names, so two of the calls share a text; the fifth name is the
    // probe's own.
    EXPECT_EQ((std::vector<std::string>{"PGODBCStmt-ExternalSchema", "PGODBCStmt-TablesSchemaTable",
                                        "PGODBCStmt-TablesUseNewSchemaViewAllSchemasSchemaTable",
                                        "PGODBCStmt-TablesUseNewSchemaViewSchemaTable",
                                        "PGODBCStmt-TablesUseNewSchemaViewTable"}),
              Prepared());
    // One probe run for each step that gives a schema, "%" included: five steps less the one with
    // NULL makes 4. The answer is not kept between calls, though the statement is prepared only
    // once.
    EXPECT_EQ("4", Scalar("SELECT sum(generic_plans + custom_plans) FROM pg_prepared_statements "
                          "WHERE name = 'PGODBCStmt-ExternalSchema'"));
    // Other functions never probe.
    std::unique_ptr<DSI::IResult> keys = Catalog(DSI::DSI_META_PRIMARY_KEYS, {nullptr, "catalog_fixture", "items"});
    EXPECT_EQ(2, CountRows(*keys));
    // Still 4 after a primary key call that did give a schema.
    EXPECT_EQ("4", Scalar("SELECT sum(generic_plans + custom_plans) FROM pg_prepared_statements "
                          "WHERE name = 'PGODBCStmt-ExternalSchema'"));
}

TEST_F(CatalogExecutionServerTest, FunctionsWithoutSqlAnswerFromTheDataStore)
{
    Connect();
    struct Case {
        DSI::DSIMetadataTableID id;
        std::vector<const char*> args;
        const char* columns;
        int rows;
    };
    // Neither function finds rows, not even for a table that exists, but the result still has its
    // full set of columns.
    const Case cases[] = {
        {DSI::DSI_META_COLUMN_PRIVILEGES, {nullptr, "catalog_fixture", "items", "%"},
         "TABLE_CAT,TABLE_SCHEM,TABLE_NAME,COLUMN_NAME,GRANTOR,GRANTEE,PRIVILEGE,IS_GRANTABLE", 0},
        {DSI::DSI_META_STATISTICS, {nullptr, "catalog_fixture", "items", "0", "0"},
         "TABLE_CAT,TABLE_SCHEM,TABLE_NAME,NON_UNIQUE,INDEX_QUALIFIER,INDEX_NAME,TYPE,ORDINAL_POSITION,"
         "COLUMN_NAME,ASC_OR_DESC,CARDINALITY,PAGES,FILTER_CONDITION",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::unique_ptr<DSI::IResult> result = Catalog(c.id, c.args);
        // Stops here on a null result, since the next lines dereference it.
        ASSERT_TRUE(result);
        EXPECT_EQ(c.columns, Columns(*result));
        EXPECT_EQ(c.rows, CountRows(*result));
    }
    // Called directly and not through Catalog, because the argument is a 16-bit integer and Args
    // makes only strings.
    std::unique_ptr<DSI::IResult> types(m_engine->MakeNewMetadataResult(
        DSI::DSI_META_TYPE_INFO, {Variant(static_cast<int16_t>(0))}, talvik_wstring("\\"), talvik_wstring("\""),
        false));
    ASSERT_TRUE(types);
    // The size of the driver's whole type list. It has to change when a type is added or removed.
    EXPECT_EQ(41, CountRows(*types));
    // None of the three calls left a prepared catalog statement in the session.
    EXPECT_TRUE(Prepared().empty());
    // No turn is kept: another statement of the connection runs at once.
    std::unique_ptr<PGOStatement> other(static_cast<PGOStatement*>(m_connection->CreateStatement()));
    // Declared after its statement and before the executor, so the executor is destroyed first,
    // then the engine, then the statement.
    std::unique_ptr<PGODataEngine> engine(static_cast<PGODataEngine*>(other->CreateDataEngine()));
    std::unique_ptr<DSI::IQueryExecutor> executor(engine->Prepare(talvik_wstring("SELECT 1")));
    EXPECT_TRUE(executor);
}

TEST_F(CatalogExecutionServerTest, AServerRefusalFailsTheCallCleanly)
{
    Connect();
    // The procedure catalog view is the dialect fixture's; without it the
    // server refuses the text and the call fails cleanly.
    wiretest::Conn admin = wiretest::Connect(dialecttest::CatalogConnInfo(plenth_test::SharedPgServer(), "postgres"));
    // Takes the right away from PUBLIC on a server that the whole suite shares, so it must be
    // given back before the test ends.
    plenth_test::ResultPtr revoke(PQexec(admin.get(), "REVOKE SELECT ON pg_catalog.pg_proc_info FROM PUBLIC"));
    ASSERT_EQ(PGRES_COMMAND_OK, PQresultStatus(revoke.get()));
    // 42501 is PostgreSQL's code for insufficient privilege. The call must raise an error that
    // carries the server's code, not return an empty result.
    ExpectError([&] { Catalog(DSI::DSI_META_PROCEDURES, {nullptr, "catalog_fixture", "%"}); }, "PGOExecuteError",
                "42501", "[SQLState 42501] ");
    // Given back at once, both for the second call below and for other tests that read procedures.
    plenth_test::ResultPtr grant(PQexec(admin.get(), "GRANT SELECT ON pg_catalog.pg_proc_info TO PUBLIC"));
    ASSERT_EQ(PGRES_COMMAND_OK, PQresultStatus(grant.get()));
    // The client's row limit must be back at zero after a failed call, just as after a successful
    // one.
    EXPECT_EQ(0u, client().GetMaxRows());
    // The refused name was not recorded: the next call prepares and runs.
    std::unique_ptr<DSI::IResult> procedures = Catalog(DSI::DSI_META_PROCEDURES, {nullptr, "catalog_fixture", "%"});
    EXPECT_EQ(2, CountRows(*procedures));
}

}  // namespace
