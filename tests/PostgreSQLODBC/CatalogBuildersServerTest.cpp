// The texts of the tables, special-columns and foreign-keys builders, prepared
// on PostgreSQL 15 with the values the catalog execution sends, return the
// rows PostgreSQL's own catalog gives for a small schema of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "CatalogFixture.h"
#include "CatalogForeignKeys.h"
#include "CatalogQueryBuilders.h"
#include "ClientTestUtil.h"
#include "GatewayUtil.h"
#include "PGOClient.h"
#include "TestEnv.h"
#include "WireTestUtil.h"

using namespace Talvik::PostgreSQLODBC;
using clienttest::U8;
using plenth_test::ResultPtr;
using Talvik::Support::talvik_wstring;
using Talvik::Support::Variant;

namespace {

using Rows = std::vector<std::vector<std::string>>;
using Builder = decltype(&BuildTablesQuery);

// The catalog fixture's database: the service's catalog views beside the
// objects of the test.
const char* const kDatabase = dialecttest::CATALOG_DATABASE;

// Objects of the test: two schemas with tables of the same names, a view, a
// materialized view, two-column keys, keys with every rule and deferrability,
// a referenced table without a primary key, and key columns of many types
// (two of them shown with the service's own type texts).
const char kSchema[] =
    "CREATE SCHEMA cat_a; CREATE SCHEMA cat_b;"
    "CREATE TABLE cat_a.parent (id int PRIMARY KEY, name varchar(20));"
    "CREATE TABLE cat_a.pair (k1 varchar(10), k2 boolean, d date, t text, PRIMARY KEY (k2, k1));"
    "CREATE TABLE cat_a.child (id int PRIMARY KEY, parent_id int REFERENCES cat_a.parent (id) ON DELETE CASCADE,"
    "  pk1 varchar(10), pk2 boolean, CONSTRAINT child_pair_fk FOREIGN KEY (pk1, pk2)"
    "  REFERENCES cat_a.pair (k1, k2) ON UPDATE SET NULL DEFERRABLE INITIALLY DEFERRED);"
    "CREATE TABLE cat_a.nokey (x int UNIQUE);"
    "CREATE TABLE cat_a.refs_nokey (x int CONSTRAINT refs_nokey_fk REFERENCES cat_a.nokey (x) ON DELETE SET DEFAULT);"
    "CREATE TABLE cat_a.typed (ts timestamp, n numeric(9,3), f8 float8, tx text, by bytea, i8 bigint,"
    "  PRIMARY KEY (ts, n, f8, tx, by, i8));"
    "CREATE TABLE cat_a.odd (s text, b bytea, u uuid, i int, PRIMARY KEY (s, b, u, i));"
    "INSERT INTO pg_catalog.catalog_fixture_type_texts VALUES ('cat_a', 'odd', 's', 'super', NULL, NULL),"
    "  ('cat_a', 'odd', 'b', 'binary varying', 16, NULL);"
    "CREATE VIEW cat_a.v AS SELECT 1 AS one;"
    "CREATE MATERIALIZED VIEW cat_a.mv AS SELECT 1 AS one;"
    "CREATE TABLE cat_b.parent (id int PRIMARY KEY);"
    "CREATE TABLE cat_b.child (pid int CONSTRAINT cat_b_child_fk REFERENCES cat_b.parent (id) ON UPDATE RESTRICT"
    "  DEFERRABLE);";

// Takes its argument by value, so the copy is changed in place and returned while the caller's
// string stays as it was.
std::string Upper(std::string in_text)
{
    // The cast to unsigned char comes first because toupper is undefined for a negative value,
    // which a plain char holding a non-ASCII byte can be.
    for (char& c : in_text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return in_text;
}

// The first list is taken by value and serves as the buffer for the result. The order of the
// arguments matters: the tests compare rows in sequence, so Join(kCatATables, kCatAViews) states
// that tables come before views.
Rows Join(Rows in_a, const Rows& in_b)
{
    in_a.insert(in_a.end(), in_b.begin(), in_b.end());
    return in_a;
}

// A restriction list; a null pointer is a NULL argument.
std::vector<Variant> Args(const std::vector<const char*>& in_texts)
{
    // Positions are kept: a null still adds an entry, since the builders and
    // ChooseForeignKeysVariant tell arguments apart by index. A null becomes a default-constructed
    // string and "" one built from text, and the cases expect different results for the two, such
    // as no type restriction against a type list matching nothing.
    std::vector<Variant> out;
    for (const char* t : in_texts)
        out.emplace_back(t ? talvik_wstring(t) : talvik_wstring());
    return out;
}

// What Run reports. A failure at either step leaves rows empty, and so does a query that finds
// nothing, so a test has to look at error before it trusts an empty result.
struct Outcome {
    std::string error;               // empty when the text prepared and ran
    // Stays -1 when the prepare fails, so it can't be mistaken for a text without placeholders,
    // which gives 0.
    int placeholders = -1;           // as the server counts them
    std::vector<std::string> names;  // upper-cased, as the execution hands them on
    // Cells as text, in the server's order, with SQL NULL written as "<null>" so that it differs
    // from an empty string.
    Rows rows;
};

// Gives each test its own client, and so its own session, on the fixture database. Build asks a
// builder for its text through that client, Run executes the text on the same connection, and
// Expected sends a hand-written query down the same path, so that both sides of a comparison are
// rendered alike.
class CatalogBuildersServerTest : public clienttest::GatewayTest {
protected:
    // Runs once before the tests of the suite. The base class is set up first, then the catalog
    // fixture is loaded, because SetUp connects to the fixture's database and kSchema inserts into
    // one of its tables.
    static void SetUpTestSuite()
    {
        clienttest::GatewayTest::SetUpTestSuite();
        std::string error;
        ASSERT_TRUE(dialecttest::LoadCatalogFixture(plenth_test::SharedPgServer(), &error)) << error;
    }

    // Runs before each test on a new fixture object, so settings changed by one test don't reach
    // the next. The objects of kSchema, by contrast, live in the database and are shared by the
    // tests.
    void SetUp() override
    {
        m_settings = clienttest::Settings("127.0.0.1", s_port, "postgres", "unused");
        m_settings.m_database = kDatabase;
        m_settings.m_odbc3 = true;
        // The expected COLUMN_SIZE of 255 for the text, bytea and uuid key columns equals this
        // value; changing it means changing those rows too.
        m_settings.m_maxVarchar = 255;
        // Tests go on changing m_settings after this line and expect the next Build to follow,
        // though a builder is handed just the client. They rely on the client seeing later changes
        // to this very object.
        m_client.reset(new PGOClient(m_settings, nullptr, nullptr));
        // A function-level static outlives the fixture object, so the schema is created by the
        // first test that runs and skipped by the later ones. A second CREATE SCHEMA cat_a would
        // fail.
        static bool s_made = false;
        if (!s_made) {
            // PQexec runs the whole multi-statement string as one implicit transaction and reports
            // the last result, or the first error, so a failing statement leaves none of the
            // objects behind.
            Exec(kSchema);
            s_made = true;
        }
        // The search path belongs to the session, so it is set for each new client and not once
        // with the schema. It makes cat_a the current schema, which decides the rows of the
        // foreign-key cases that name a table without its schema.
        Exec("SET search_path = cat_a");
    }

    // For statements that return no rows: a SELECT ends in PGRES_TUPLES_OK and would fail the
    // check. A fatal assertion leaves just this function, and the calling test carries on.
    void Exec(const std::string& in_sql)
    {
        ResultPtr r(PQexec(Conn(), in_sql.c_str()));
        ASSERT_EQ(PGRES_COMMAND_OK, PQresultStatus(r.get())) << in_sql << ": " << PQresultErrorMessage(r.get());
    }

    pg_conn* Conn() { return m_client->GetPGConn(); }

    // Calls a builder with fixed surroundings, so that a case varies just the arguments, the
    // settings and the schema-views flag. The returned text still holds placeholders; the values
    // go separately to Run.
    talvik_wstring Build(Builder in_builder, const std::vector<Variant>& in_args, bool in_useSchemaViews = false)
    {
        using namespace Talvik::DSI;
        // The table id is derived from the function pointer, which works because the three
        // builders share one signature. Whatever isn't the tables or foreign-keys builder is taken
        // for special columns, so a fourth builder needs its own branch here.
        const DSIMetadataTableID id = in_builder == &BuildTablesQuery         ? DSI_META_TABLES
                                      : in_builder == &BuildForeignKeysQuery ? DSI_META_FOREIGN_KEYS
                                                                             : DSI_META_SPECIAL_COLUMNS;
        talvik_wstring query;
        // The backslash passed here is the escape the patterns in the cases use, as in cat\_%. The
        // check is an EXPECT because a fatal gtest assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(in_builder(id, in_args, talvik_wstring("\\"), talvik_wstring("\""), false, nullptr,
                               in_useSchemaViews, query, m_client.get()));
        return query;
    }

    // Prepares the text under a fresh name with as many untyped parameters
    // as values, as the catalog execution does, and runs it. A placeholder
    // without a value, or a value without a placeholder, fails the prepare.
    Outcome Run(const talvik_wstring& in_query, const std::vector<std::string>& in_values)
    {
        // Each step fills a part of the outcome: prepare, describe for the placeholder count,
        // execute, then names and cells. The first failing step puts the server's message into
        // error and returns early.
        Outcome o;
        // A prepared statement's name must be unused within its session, and one test runs many
        // texts on one connection. The counter starts again with each fixture object, which is
        // harmless because the session is new as well.
        const std::string name = "catalog_test_" + std::to_string(++m_statements);
        const std::string sql = U8(in_query);
        // The null type array leaves the server to infer each parameter's type from its place in
        // the text, so a placeholder whose type can't be determined shows up here as an error.
        ResultPtr prepared(PQprepare(Conn(), name.c_str(), sql.c_str(), static_cast<int>(in_values.size()), nullptr));
        if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
            o.error = PQresultErrorMessage(prepared.get());
            return o;
        }
        // Asked before execution, so the count is known even when running the statement fails.
        // Tests compare it with the number of values, such as 2 for {"cat_a", "p%"}.
        ResultPtr described(PQdescribePrepared(Conn(), name.c_str()));
        o.placeholders = PQnparams(described.get());
        // Holds pointers into in_values, not copies; they stay valid because that vector outlives
        // the execution and isn't changed.
        std::vector<const char*> values;
        for (const std::string& v : in_values)
            values.push_back(v.c_str());
        // Null length and format arrays mean that the parameters are null-terminated text, and the
        // final 0 asks for text results. This is why numbers appear as strings such as "-7" in the
        // expected rows.
        ResultPtr r(PQexecPrepared(Conn(), name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                   nullptr, 0));
        // A query that finds no rows also ends in PGRES_TUPLES_OK, so an empty result isn't
        // reported as an error.
        if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
            o.error = PQresultErrorMessage(r.get());
            return o;
        }
        // PostgreSQL folds unquoted names to lower case, so names are raised to upper case before
        // they are compared with the ODBC column names.
        for (int c = 0; c < PQnfields(r.get()); ++c)
            o.names.push_back(Upper(PQfname(r.get(), c)));
        for (int row = 0; row < PQntuples(r.get()); ++row) {
            o.rows.emplace_back();
            // PQgetvalue gives an empty string for NULL too, so PQgetisnull has to decide. The
            // REMARKS column depends on this: some expected rows have "" there and others
            // "<null>".
            for (int c = 0; c < PQnfields(r.get()); ++c)
                o.rows.back().push_back(PQgetisnull(r.get(), row, c) ? "<null>" : PQgetvalue(r.get(), row, c));
        }
        return o;
    }

    // The rows of a plain query, to compare with.
    Rows Expected(const std::string& in_sql)
    {
        // The query runs without values, so it must contain no placeholders. Going through Run
        // gives its cells the same text form and the same "<null>" marker as the builder's rows.
        Outcome o = Run(talvik_wstring(in_sql), {});
        EXPECT_EQ("", o.error) << in_sql;
        return o.rows;
    }

    // Declared before m_client, so it is destroyed after it: the client is gone before the
    // settings it was made from.
    PGOSettings m_settings;
    std::unique_ptr<PGOClient> m_client;
    int m_statements = 0;
};

// ---------------------------------------------------------------------------
// SQLTables

struct TablesCase {
    const char* what;
    bool tableTypes;                  // EnableTableTypes
    // A null means that the argument wasn't given, which differs from "": no type list leaves the
    // types unrestricted, while an empty one matches nothing.
    std::vector<const char*> args;    // catalog, schema, table, type list
    // One entry for each placeholder, in order. A null argument has none, the catalog is left out
    // in the current database, and a type list adds one value for each element: "VIEW," gives
    // "VIEW" and "".
    std::vector<std::string> values;  // as the execution sends them
    // Compared in sequence, so the order is part of the expectation: by type, then schema, then
    // table name.
    Rows rows;                        // SCHEM, TABLE_NAME, TABLE_TYPE
};

// The tables kSchema creates in cat_a, sorted by name. A table added to that schema has to be
// added here at its sorted place, as several cases expect the whole list.
const Rows kCatATables = {{"cat_a", "child", "TABLE"},  {"cat_a", "nokey", "TABLE"},
                          {"cat_a", "odd", "TABLE"},    {"cat_a", "pair", "TABLE"},   {"cat_a", "parent", "TABLE"},
                          {"cat_a", "refs_nokey", "TABLE"}, {"cat_a", "typed", "TABLE"}};
const Rows kCatAViews = {{"cat_a", "mv", "VIEW"}, {"cat_a", "v", "VIEW"}};

// Each case pairs arguments with the values to send and the rows to come back. A "%" is treated by
// position: as a table pattern it is sent like any other, as the whole type list it adds no value
// and no restriction. With blanks around it, it is sent as the type name "%", which equals no
// type.
const TablesCase kSystemCatalogCases[] = {
    {"schema and table patterns", false, {nullptr, "cat_a", "p%", nullptr}, {"cat_a", "p%"},
     {{"cat_a", "pair", "TABLE"}, {"cat_a", "parent", "TABLE"}}},
    {"the catalog is ignored in the current database", false, {"nomatch", "cat\\_%", "child", nullptr},
     {"cat\\_%", "child"}, {{"cat_a", "child", "TABLE"}, {"cat_b", "child", "TABLE"}}},
    {"a quoted type list", false, {nullptr, "cat_a", nullptr, "'TABLE', 'VIEW'"}, {"cat_a", "TABLE", "VIEW"},
     Join(kCatATables, kCatAViews)},
    {"materialized views are views", false, {nullptr, "cat_a", nullptr, "VIEW"}, {"cat_a", "VIEW"}, kCatAViews},
    {"the type list \"%\" names every type", false, {nullptr, "cat_a", nullptr, "%"}, {"cat_a"},
     Join(kCatATables, kCatAViews)},
    {"\" % \" is a type name, not every type", false, {nullptr, "cat_a", nullptr, " % "}, {"cat_a", "%"}, {}},
    {"the empty type list matches no type", false, {nullptr, "cat_a", nullptr, ""}, {"cat_a", ""}, {}},
    {"a list ending in a comma", false, {nullptr, "cat_a", "%", "VIEW,"}, {"cat_a", "%", "VIEW", ""}, kCatAViews},
    {"only a table pattern", false, {nullptr, nullptr, "v", nullptr}, {"v"}, {{"cat_a", "v", "VIEW"}}},
    {"detailed types: materialized views", true, {nullptr, "cat_a", nullptr, "MATVIEW"}, {"cat_a", "MATVIEW"},
     {{"cat_a", "mv", "MATVIEW"}}},
    {"detailed types: system tables", true, {nullptr, "pg_catalog", "pg_class", "SYSTEM TABLE,TABLE"},
     {"pg_catalog", "pg_class", "SYSTEM TABLE", "TABLE"}, {{"pg_catalog", "pg_class", "SYSTEM TABLE"}}},
    {"without detailed types system schemas are hidden", false, {nullptr, "pg_catalog", "pg_class", nullptr},
     {"pg_catalog", "pg_class"}, {}},
};

const std::vector<std::string> kTablesOdbc3 = {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "TABLE_TYPE", "REMARKS"};
// Differs from the ODBC 3 list in its first two names; the columns' order and contents are the
// same.
const std::vector<std::string> kTablesOdbc2 = {"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "TABLE_TYPE",
                                               "REMARKS"};

// Runs the cases under both ODBC versions with one client. Just the column names may differ
// between the two passes; the same values and rows are expected in each.
TEST_F(CatalogBuildersServerTest, TablesFromTheSystemCatalog)
{
    for (bool v3 : {true, false}) {
        m_settings.m_odbc3 = v3;
        for (const TablesCase& c : kSystemCatalogCases) {
            SCOPED_TRACE(std::string(c.what) + (v3 ? " (ODBC 3)" : " (ODBC 2)"));
            m_settings.m_enableTableTypes = c.tableTypes;
            const Outcome o = Run(Build(BuildTablesQuery, Args(c.args)), c.values);
            // Fatal, because the checks below would only repeat a failed prepare as a series of
            // misleading differences.
            ASSERT_EQ("", o.error);
            EXPECT_EQ(static_cast<int>(c.values.size()), o.placeholders);
            EXPECT_EQ(v3 ? kTablesOdbc3 : kTablesOdbc2, o.names);
            Rows got;
            for (const std::vector<std::string>& row : o.rows) {
                // The catalog is the connected database even in the case that asks for "nomatch",
                // and REMARKS is an empty string, not NULL. Both are constant here, so they are
                // checked once and left out of the compared rows.
                EXPECT_EQ(kDatabase, row[0]);
                EXPECT_EQ("", row[4]);
                got.push_back({row[1], row[2], row[3]});
            }
            EXPECT_EQ(c.rows, got);
        }
    }
}

// Checks the builder against PostgreSQL's own views instead of fixed rows, so objects brought by
// the fixture are covered without being listed.
TEST_F(CatalogBuildersServerTest, TablesListWhatTheCatalogViewsList)
{
    // The database name as a quoted SQL literal, for the first column of the comparison queries.
    const std::string db = std::string("'") + kDatabase + "'";
    // Everything outside the system schemas, views and materialized views alike.
    m_settings.m_enableTableTypes = false;
    // Materialized views need their own branch because pg_views doesn't list them; they are given
    // the type VIEW since detailed types are off. Sorting by columns 4, 2, 3 repeats the builder's
    // order of type, schema and name, which the comparison needs.
    EXPECT_EQ(Expected("SELECT " + db + ", s::varchar, n::varchar, t, '' FROM ("
                       "SELECT schemaname s, tablename n, 'TABLE' t FROM pg_tables UNION ALL "
                       "SELECT schemaname, viewname, 'VIEW' FROM pg_views UNION ALL "
                       "SELECT schemaname, matviewname, 'VIEW' FROM pg_matviews) a WHERE s NOT IN "
                       "('pg_catalog', 'information_schema', 'pg_toast', 'pg_temp_1') ORDER BY 4, 2, 3"),
              Run(Build(BuildTablesQuery, Args({nullptr, nullptr, nullptr, nullptr})), {}).rows);
    // The system tables, with detailed types.
    m_settings.m_enableTableTypes = true;
    // System schemas appear here because detailed types are on; with them off, the cases above
    // expect such tables to be hidden. The type name is sent as a value, so it is passed to Run as
    // well.
    EXPECT_EQ(Expected("SELECT " + db + ", schemaname::varchar, tablename::varchar, 'SYSTEM TABLE', '' "
                       "FROM pg_tables WHERE schemaname IN ('pg_catalog', 'information_schema') ORDER BY 2, 3"),
              Run(Build(BuildTablesQuery, Args({nullptr, nullptr, nullptr, "SYSTEM TABLE"})), {"SYSTEM TABLE"}).rows);
    // A temporary table of the session.
    Exec("CREATE TEMP TABLE cat_tmp (x int)");
    // Must run on the session that created the table, because temporary tables are found through
    // that session's own temporary schema. Detailed types are still on from the step before.
    const Outcome o = Run(Build(BuildTablesQuery, Args({nullptr, nullptr, "cat_tmp", nullptr})), {"cat_tmp"});
    // Fatal, since the lines below read row 0.
    ASSERT_EQ(1u, o.rows.size()) << o.error;
    // The server picks the name of the temporary schema for each session, so it is looked up and
    // not written down.
    EXPECT_EQ(Expected("SELECT nspname::varchar FROM pg_namespace WHERE oid = pg_my_temp_schema()")[0][0],
              o.rows[0][1]);
    EXPECT_EQ("LOCAL TEMPORARY", o.rows[0][3]);
}

// The table view, the external-table view and the cross-database view.
struct TablesViewCase {
    const char* what;
    // Sets m_datashareEnabled. In this mode the catalog argument, when given, is sent as the first
    // value; in the other cases it has no placeholder.
    bool allDatabases;  // cross-database mode
    bool schemaViews;   // the use-schema-views flag
    bool tableTypes;
    std::vector<const char*> args;
    std::vector<std::string> values;
    // All five columns are compared, since REMARKS varies with the source: the views give NULL
    // where a table has no remark, the system catalog gives an empty string.
    Rows rows;  // CAT, SCHEM, TABLE_NAME, TABLE_TYPE, REMARKS
};

// Rows are ordered by type first, so with detailed types EXTERNAL TABLE comes before MATVIEW,
// TABLE and VIEW, whatever the schema. The pattern catalog\_fixture% still matches
// catalog_fixture_ext: the escape makes just the underscore literal, and the percent sign covers
// "_ext".
const TablesViewCase kViewCases[] = {
    {"table view, any schema", false, true, false, {nullptr, "%", "pa%", nullptr}, {"%", "pa%"},
     {{kDatabase, "cat_a", "pair", "TABLE", "<null>"},
      {kDatabase, "cat_a", "parent", "TABLE", "<null>"},
      {kDatabase, "cat_b", "parent", "TABLE", "<null>"}}},
    {"table view, no schema: remarks, external tables as tables", false, true, false,
     {nullptr, nullptr, "%s", "TABLE"}, {"%s", "TABLE"},
     {{kDatabase, "catalog_fixture", "items", "TABLE", "items by region"},
      {kDatabase, "catalog_fixture", "orders", "TABLE", "<null>"},
      {kDatabase, "catalog_fixture_ext", "sales", "TABLE", "<null>"}}},
    {"table view with detailed types: external tables", false, true, true,
     {nullptr, "%", "sales", "EXTERNAL TABLE, VIEW"}, {"%", "sales", "EXTERNAL TABLE", "VIEW"},
     {{kDatabase, "catalog_fixture_ext", "sales", "EXTERNAL TABLE", "<null>"}}},
    {"table view with detailed types: remarks", false, true, true, {nullptr, nullptr, "items", "SYSTEM TABLE,TABLE"},
     {"items", "SYSTEM TABLE", "TABLE"}, {{kDatabase, "catalog_fixture", "items", "TABLE", "items by region"}}},
    {"table view with detailed types: system tables", false, true, true,
     {nullptr, "%", "pg_namespace", "SYSTEM TABLE"}, {"%", "pg_namespace", "SYSTEM TABLE"},
     {{kDatabase, "pg_catalog", "pg_namespace", "SYSTEM TABLE", "<null>"}}},
    {"table view without detailed types hides the system schemas", false, true, false,
     {nullptr, "%", "pg_namespace", nullptr}, {"%", "pg_namespace"}, {}},
    // The ordinary schemas' tables as the system catalog lists them, the
    // external schemas' from their own view, each once: the external-table
    // view alone would leave out every ordinary table the pattern matches.
    {"a schema pattern matching an external and an ordinary schema lists both", false, true, false,
     {nullptr, "catalog_fixture%", nullptr, nullptr}, {"catalog_fixture%"},
     {{kDatabase, "catalog_fixture", "items", "TABLE", ""},
      {kDatabase, "catalog_fixture", "orders", "TABLE", ""},
      {kDatabase, "catalog_fixture_ext", "sales", "TABLE", "<null>"},
      {kDatabase, "catalog_fixture", "item_counts", "VIEW", ""},
      {kDatabase, "catalog_fixture", "item_names", "VIEW", ""},
      {kDatabase, "catalog_fixture", "late_items", "VIEW", ""}}},
    {"both kinds with detailed types", false, true, true, {nullptr, "catalog\\_fixture%", "%s", nullptr},
     {"catalog\\_fixture%", "%s"},
     {{kDatabase, "catalog_fixture_ext", "sales", "EXTERNAL TABLE", "<null>"},
      {kDatabase, "catalog_fixture", "item_counts", "MATVIEW", ""},
      {kDatabase, "catalog_fixture", "items", "TABLE", ""},
      {kDatabase, "catalog_fixture", "orders", "TABLE", ""},
      {kDatabase, "catalog_fixture", "item_names", "VIEW", ""},
      {kDatabase, "catalog_fixture", "late_items", "VIEW", ""}}},
    {"external tables with detailed types", false, true, true, {nullptr, "catalog_fixture_ext", "s%", "%"},
     {"catalog_fixture_ext", "s%"}, {{kDatabase, "catalog_fixture_ext", "sales", "EXTERNAL TABLE", "<null>"}}},
    {"every database: the catalog pattern comes first", true, false, false, {kDatabase, "cat_a", "pa%", "TABLE"},
     {kDatabase, "cat_a", "pa%", "TABLE"},
     {{kDatabase, "cat_a", "pair", "TABLE", "<null>"}, {kDatabase, "cat_a", "parent", "TABLE", "<null>"}}},
    {"every database: a catalog that matches none", true, false, false, {"nomatch", "cat_a", nullptr, nullptr},
     {"nomatch", "cat_a"}, {}},
    {"every database: the standard schema's tables and views", true, false, false,
     {nullptr, "information_schema", "sql_feat%", nullptr}, {"information_schema", "sql_feat%"},
     {{kDatabase, "information_schema", "sql_features", "SYSTEM TABLE", "<null>"}}},
    {"every database: a system view", true, false, false, {nullptr, "information_schema", "tables", nullptr},
     {"information_schema", "tables"}, {{kDatabase, "information_schema", "tables", "SYSTEM_VIEW", "<null>"}}},
};

// Works like the system-catalog test, but the settings and the flag steer the builder to the
// views. Both modes are set anew for each case, so the order of the cases doesn't matter.
TEST_F(CatalogBuildersServerTest, TablesFromTheCatalogViews)
{
    for (bool v3 : {true, false}) {
        m_settings.m_odbc3 = v3;
        for (const TablesViewCase& c : kViewCases) {
            SCOPED_TRACE(std::string(c.what) + (v3 ? " (ODBC 3)" : " (ODBC 2)"));
            m_settings.m_enableTableTypes = c.tableTypes;
            m_settings.m_datashareEnabled = c.allDatabases;
            // Has to be off here, because it would override the cross-database mode that some of
            // the cases ask for, as the end of this test shows.
            m_settings.m_currentDbOnly = false;
            const Outcome o = Run(Build(BuildTablesQuery, Args(c.args), c.schemaViews), c.values);
            ASSERT_EQ("", o.error);
            EXPECT_EQ(static_cast<int>(c.values.size()), o.placeholders);
            EXPECT_EQ(v3 ? kTablesOdbc3 : kTablesOdbc2, o.names);
            EXPECT_EQ(c.rows, o.rows);
        }
    }
    // The current-database-only setting wins over the server's datashare report.
    m_settings.m_datashareEnabled = true;
    m_settings.m_currentDbOnly = true;
    // Two signs show that the current-database text was chosen: the catalog "nomatch" needs no
    // value and excludes nothing, and REMARKS comes back as "" where the cross-database view gives
    // NULL.
    const Outcome o = Run(Build(BuildTablesQuery, Args({"nomatch", "cat_a", "pair", nullptr})), {"cat_a", "pair"});
    ASSERT_EQ("", o.error);
    EXPECT_EQ(Rows({{kDatabase, "cat_a", "pair", "TABLE", ""}}), o.rows);
}

// ---------------------------------------------------------------------------
// SQLSpecialColumns

struct SpecialColumnsCase {
    const char* what;
    bool unicode, textAsLongVarchar, boolsAsChar, byteaAsLongVarBinary;
    const char* identifierType;  // best row (1) or row version (2)
    const char* table;
    // Sorted by column name, as the test sorts what it receives. Table pair therefore shows k1
    // before k2, though its primary key is declared as (k2, k1).
    Rows rows;  // COLUMN_NAME, DATA_TYPE, TYPE_NAME, COLUMN_SIZE, BUFFER_LENGTH, DECIMAL_DIGITS; sorted
};

// Each type setting shows up in the codes and sizes. For varchar(10), Unicode turns type 12 with
// 10 bytes into -9 with 20, two bytes a character. The text column goes from 12 to -1 as long
// characters and to -10 when Unicode is on too. For numeric(9,3) the length is 9 digits plus sign
// and point, 11.
const SpecialColumnsCase kSpecialColumnsCases[] = {
    {"a two-column key", false, false, false, false, "1", "pair",
     {{"k1", "12", "varchar", "10", "10", "0"}, {"k2", "-7", "bool", "<null>", "1", "0"}}},
    {"characters as Unicode", true, false, false, false, "1", "pair",
     {{"k1", "-9", "varchar", "10", "20", "0"}, {"k2", "-7", "bool", "<null>", "1", "0"}}},
    // The service updates no column by itself, and a key is no row version.
    {"row version: no column", true, false, false, false, "2", "pair", {}},
    {"booleans as characters, also with Unicode", true, false, true, false, "1", "pair",
     {{"k1", "-9", "varchar", "10", "20", "0"}, {"k2", "12", "bool", "<null>", "5", "0"}}},
    // Sizes as ODBC defines them for SQLSpecialColumns: a timestamp's COLUMN_SIZE
    // is its 26 characters, BUFFER_LENGTH the default C value's bytes (16 for the
    // timestamp structure, 8 for a BIGINT or a double, digits, sign and point of
    // a decimal).
    {"numbers, times, text and bytes", false, false, false, false, "1", "typed",
     {{"by", "-3", "bytea", "255", "<null>", "0"},
      {"f8", "6", "float8", "17", "8", "17"},
      {"i8", "-5", "int8", "19", "8", "0"},
      {"n", "2", "numeric", "9", "11", "3"},
      {"ts", "93", "timestamp", "26", "16", "6"},
      {"tx", "12", "text", "255", "<null>", "0"}}},
    {"text as long characters", false, true, false, true, "1", "typed",
     {{"by", "-4", "bytea", "255", "<null>", "0"},
      {"f8", "6", "float8", "17", "8", "17"},
      {"i8", "-5", "int8", "19", "8", "0"},
      {"n", "2", "numeric", "9", "11", "3"},
      {"ts", "93", "timestamp", "26", "16", "6"},
      {"tx", "-1", "text", "255", "<null>", "0"}}},
    {"text as long Unicode characters", true, true, false, false, "1", "typed",
     {{"by", "-3", "bytea", "255", "<null>", "0"},
      {"f8", "6", "float8", "17", "8", "17"},
      {"i8", "-5", "int8", "19", "8", "0"},
      {"n", "2", "numeric", "9", "11", "3"},
      {"ts", "93", "timestamp", "26", "16", "6"},
      {"tx", "-10", "text", "255", "<null>", "0"}}},
    {"the service's own type texts and an unlisted type", false, false, false, false, "1", "odd",
     {{"b", "-4", "varbyte", "-4", "-4", "<null>"},
      {"i", "4", "int4", "10", "4", "0"},
      {"s", "-1", "super", "4194304", "4194304", "<null>"},
      {"u", "12", "uuid", "255", "<null>", "0"}}},
    {"a table without a primary key", false, false, false, false, "1", "nokey", {}},
    {"the empty table name", false, false, false, false, "1", "", {}},
};

// Sets all four type settings for each case, so none carries over from the case before, and
// compares the key columns with their types under both ODBC versions.
TEST_F(CatalogBuildersServerTest, SpecialColumnsAreThePrimaryKeyWithItsTypes)
{
    const std::vector<std::string> odbc3 = {"SCOPE", "COLUMN_NAME", "DATA_TYPE", "TYPE_NAME", "COLUMN_SIZE",
                                            "BUFFER_LENGTH", "DECIMAL_DIGITS", "PSEUDO_COLUMN"};
    const std::vector<std::string> odbc2 = {"SCOPE", "COLUMN_NAME", "DATA_TYPE", "TYPE_NAME", "PRECISION",
                                            "LENGTH", "SCALE", "PSEUDO_COLUMN"};
    for (bool v3 : {true, false}) {
        m_settings.m_odbc3 = v3;
        for (const SpecialColumnsCase& c : kSpecialColumnsCases) {
            SCOPED_TRACE(std::string(c.what) + (v3 ? " (ODBC 3)" : " (ODBC 2)"));
            m_settings.m_useUnicode = c.unicode;
            m_settings.m_textAsLongVarchar = c.textAsLongVarchar;
            m_settings.m_boolsAsChar = c.boolsAsChar;
            m_settings.m_byteaAsLongVarBinary = c.byteaAsLongVarBinary;
            // Of the six arguments, just schema and table become values. The identifier type
            // shapes the text, and the catalog "ignored" has no effect on the rows.
            const Outcome o = Run(Build(BuildSpecialColumnsQuery,
                                        Args({c.identifierType, "ignored", "cat_a", c.table, "0", "1"})),
                                  {"cat_a", c.table});
            ASSERT_EQ("", o.error);
            // Holds for the row-version case as well: its text returns no rows but must keep both
            // placeholders, because the same two values are sent.
            EXPECT_EQ(2, o.placeholders);
            EXPECT_EQ(v3 ? odbc3 : odbc2, o.names);
            Rows got;
            for (const std::vector<std::string>& row : o.rows) {
                // SCOPE is NULL and PSEUDO_COLUMN is 0 in each row, so they are checked here and
                // left out of the compared rows.
                EXPECT_EQ("<null>", row[0]);
                EXPECT_EQ("0", row[7]);
                got.push_back({row[1], row[2], row[3], row[4], row[5], row[6]});
            }
            // Puts the rows in the order of the expected lists; the order the server returned them
            // in isn't tested.
            std::sort(got.begin(), got.end());
            EXPECT_EQ(c.rows, got);
        }
    }
}

// Leaves out schema, table or both, and checks that the text then has fewer placeholders and
// covers more tables. The expected columns come from the standard views.
TEST_F(CatalogBuildersServerTest, SpecialColumnsAgreeWithTheInformationSchema)
{
    // An unfinished query: callers append a further AND condition and the ORDER BY. The join uses
    // the schema as well as the constraint name, because cat_a and cat_b both have a parent_pkey.
    const std::string keys =
        "SELECT k.column_name::varchar FROM information_schema.table_constraints t "
        "JOIN information_schema.key_column_usage k ON k.constraint_schema = t.constraint_schema "
        "AND k.constraint_name = t.constraint_name WHERE t.constraint_type = 'PRIMARY KEY' ";
    // Reduces an outcome to its COLUMN_NAME cells, sorted here because the expected queries are
    // sorted by that name. Duplicates stay, so the number of keys is compared too.
    auto columns = [](const Outcome& in_o) {
        Rows names;
        for (const std::vector<std::string>& row : in_o.rows)
            names.push_back({row[1]});
        std::sort(names.begin(), names.end());
        return names;
    };
    // Only the table: the table of that name in every schema.
    Outcome o = Run(Build(BuildSpecialColumnsQuery, Args({"1", nullptr, nullptr, "parent", "0", "1"})), {"parent"});
    ASSERT_EQ("", o.error);
    EXPECT_EQ(1, o.placeholders);
    // Both cat_a.parent and cat_b.parent have a key column id, so the name appears once for each
    // schema.
    EXPECT_EQ(Expected(keys + "AND t.table_name = 'parent' ORDER BY 1"), columns(o));
    // Only the schema: every keyed table in it.
    o = Run(Build(BuildSpecialColumnsQuery, Args({"1", nullptr, "cat_a", nullptr, "0", "1"})), {"cat_a"});
    ASSERT_EQ("", o.error);
    // Kept for the last step, which checks that these columns are among those found without any
    // restriction.
    const Rows inSchema = Expected(keys + "AND t.table_schema = 'cat_a' ORDER BY 1");
    EXPECT_EQ(inSchema, columns(o));
    // Neither: every keyed table the column view shows.
    o = Run(Build(BuildSpecialColumnsQuery, Args({"1", nullptr, nullptr, nullptr, "0", "1"})), {});
    ASSERT_EQ("", o.error);
    EXPECT_EQ(0, o.placeholders);
    const Rows all = columns(o);
    // std::includes needs both ranges sorted, which columns and the ORDER BY provide. It counts
    // duplicates: cat_a has id as the key of parent and of child, so the wider list must hold id
    // at least twice.
    EXPECT_TRUE(std::includes(all.begin(), all.end(), inSchema.begin(), inSchema.end()));
    // The wider list must be strictly longer, because cat_b.parent has a key outside cat_a.
    EXPECT_GT(all.size(), inSchema.size());
}

// ---------------------------------------------------------------------------
// SQLForeignKeys

struct ForeignKeysCase {
    const char* what;
    std::vector<const char*> args;  // PK catalog, schema, table, FK catalog, schema, table
    // The variant ChooseForeignKeysVariant must pick from which of the schemas and tables are
    // given.
    char variant;
    // Positions in args, counted from 0, of the arguments sent as values: 1 and 2 are the
    // referenced schema and table, 4 and 5 the referencing ones. The catalogs, 0 and 3, are sent
    // in none of the cases.
    std::vector<size_t> sent;
    // The two catalog columns are left out, as the test checks them separately.
    Rows rows;  // PKSCHEM, PKTABLE, PKCOLUMN, FKSCHEM, FKTABLE, FKCOLUMN, KEY_SEQ, UPDATE, DELETE, FK, PK, DEFER
};

// From the constraint on child.parent_id: ON DELETE CASCADE gives 0, the update rule left at its
// default gives 3, and a key that isn't deferrable gives 7.
const Rows kChildOfParent = {
    {"cat_a", "parent", "id", "cat_a", "child", "parent_id", "1", "3", "0", "child_parent_id_fkey", "parent_pkey",
     "7"}};
// KEY_SEQ follows the foreign key's own column list, (pk1, pk2) to (k1, k2), and not the primary
// key's order (k2, k1). ON UPDATE SET NULL gives 2, the default delete rule 3, and INITIALLY
// DEFERRED 5.
const Rows kChildOfPair = {
    {"cat_a", "pair", "k1", "cat_a", "child", "pk1", "1", "2", "3", "child_pair_fk", "pair_pkey", "5"},
    {"cat_a", "pair", "k2", "cat_a", "child", "pk2", "2", "2", "3", "child_pair_fk", "pair_pkey", "5"}};
// ON UPDATE RESTRICT gives 1. DEFERRABLE without INITIALLY DEFERRED gives 6, between the 5 and 7
// of the other keys.
const Rows kCatB = {
    {"cat_b", "parent", "id", "cat_b", "child", "pid", "1", "1", "3", "cat_b_child_fk", "parent_pkey", "6"}};
// The referenced column is just UNIQUE, so there is no primary key to name and PK_NAME is NULL. ON
// DELETE SET DEFAULT gives 4.
const Rows kNoKey = {
    {"cat_a", "nokey", "x", "cat_a", "refs_nokey", "x", "1", "3", "4", "refs_nokey_fk", "<null>", "7"}};


// An empty table name counts as not given, but an empty schema counts as given and matches
// nothing. With no table on either side, the text for a referenced table is still used, with an
// empty name as its value, so the result is empty and not a list of all keys.
const ForeignKeysCase kForeignKeysCases[] = {
    {"A: referenced table in the current schema", {"ignored", nullptr, "parent", nullptr, nullptr, nullptr}, 'A',
     {2}, kChildOfParent},
    {"A: the empty foreign-key table is not given", {nullptr, nullptr, "pair", nullptr, nullptr, ""}, 'A', {2},
     kChildOfPair},
    {"A: a referenced table without a primary key", {nullptr, nullptr, "nokey", nullptr, nullptr, nullptr}, 'A',
     {2}, kNoKey},
    {"B: referenced table in a named schema", {nullptr, "cat_b", "parent", nullptr, nullptr, nullptr}, 'B', {1, 2},
     kCatB},
    {"B: an empty schema is given and matches none", {nullptr, "", "parent", nullptr, nullptr, nullptr}, 'B', {1, 2},
     {}},
    {"C: referencing table in the current schema, by referenced table",
     {nullptr, nullptr, nullptr, "ignored", nullptr, "child"}, 'C', {5}, Join(kChildOfPair, kChildOfParent)},
    {"C: the empty referenced table is not given", {nullptr, "cat_b", "", nullptr, nullptr, "refs_nokey"}, 'C', {5},
     kNoKey},
    {"D: referencing table in a named schema", {nullptr, nullptr, nullptr, nullptr, "cat_b", "child"}, 'D', {4, 5},
     kCatB},
    {"E: both tables, the referenced one's schema plays no part",
     {nullptr, "cat_b", "pair", nullptr, nullptr, "child"}, 'E', {2, 5}, kChildOfPair},
    {"F: both tables and the referencing schema", {nullptr, nullptr, "parent", nullptr, "cat_b", "child"}, 'F',
     {2, 4, 5}, kCatB},
    {"F: the referenced table is matched in any schema", {nullptr, "cat_b", "parent", nullptr, "cat_a", "child"},
     'F', {2, 4, 5}, kChildOfParent},
    {"no table given: the empty name, no rows", {nullptr, "cat_a", "", nullptr, "cat_a", ""}, 'B', {1, 2}, {}},
    {"no table given at all", {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, 'A', {2}, {}},
};

// Checks the choice of variant first, then the builder's text with the values of that choice. The
// two must agree on number and order, since the builder sees just the arguments and not the
// choice.
TEST_F(CatalogBuildersServerTest, ForeignKeysVariantsReturnTheCatalogsKeys)
{
    const std::vector<std::string> odbc3 = {"PKTABLE_CAT", "PKTABLE_SCHEM", "PKTABLE_NAME", "PKCOLUMN_NAME",
                                            "FKTABLE_CAT", "FKTABLE_SCHEM", "FKTABLE_NAME", "FKCOLUMN_NAME",
                                            "KEY_SEQ", "UPDATE_RULE", "DELETE_RULE", "FK_NAME", "PK_NAME",
                                            "DEFERRABILITY"};
    // Starts as a copy because ODBC 2 renames just the catalog and schema columns of the two
    // tables; the other ten names stay.
    std::vector<std::string> odbc2 = odbc3;
    odbc2[0] = "PKTABLE_QUALIFIER";
    odbc2[1] = "PKTABLE_OWNER";
    odbc2[4] = "FKTABLE_QUALIFIER";
    odbc2[5] = "FKTABLE_OWNER";
    for (bool v3 : {true, false}) {
        m_settings.m_odbc3 = v3;
        for (const ForeignKeysCase& c : kForeignKeysCases) {
            SCOPED_TRACE(std::string(c.what) + (v3 ? " (ODBC 3)" : " (ODBC 2)"));
            const std::vector<Variant> args = Args(c.args);
            const ForeignKeysChoice choice = ChooseForeignKeysVariant(args);
            EXPECT_EQ(c.variant, choice.m_variant);
            EXPECT_EQ(c.sent, choice.m_sentIndices);
            // Fatal, because the loop below uses one index for both lists.
            ASSERT_EQ(choice.m_sentIndices.size(), choice.m_values.size());
            // Each value must be the argument at its position, with a null sent as an empty
            // string. This is how a call without tables sends "" at position 2.
            for (size_t i = 0; i < choice.m_values.size(); ++i)
                EXPECT_EQ(c.args[choice.m_sentIndices[i]] ? c.args[choice.m_sentIndices[i]] : "", choice.m_values[i]);
            const Outcome o = Run(Build(BuildForeignKeysQuery, args), choice.m_values);
            ASSERT_EQ("", o.error);
            EXPECT_EQ(static_cast<int>(choice.m_values.size()), o.placeholders);
            EXPECT_EQ(v3 ? odbc3 : odbc2, o.names);
            Rows got;
            for (const std::vector<std::string>& row : o.rows) {
                // Both catalogs are the connected database, whatever was asked.
                EXPECT_EQ(kDatabase, row[0]);
                EXPECT_EQ(kDatabase, row[4]);
                // Skips the two catalogs at 0 and 4, which leaves the twelve columns of the
                // expected rows.
                got.push_back({row[1], row[2], row[3], row[5], row[6], row[7], row[8], row[9], row[10], row[11],
                               row[12], row[13]});
            }
            EXPECT_EQ(c.rows, got);
        }
    }
}

TEST_F(CatalogBuildersServerTest, ForeignKeysAgreeWithTheInformationSchema)
{
    // Every key column of every referencing table in the current schema, as
    // the standard views pair them.
    const Rows want = Expected(
        "SELECT kcu.constraint_name::varchar, kcu.column_name::varchar, pk.column_name::varchar, "
        "kcu.ordinal_position::varchar FROM information_schema.key_column_usage kcu "
        "JOIN information_schema.referential_constraints rc ON rc.constraint_schema = kcu.constraint_schema "
        "AND rc.constraint_name = kcu.constraint_name "
        "JOIN information_schema.key_column_usage pk ON pk.constraint_schema = rc.unique_constraint_schema "
        "AND pk.constraint_name = rc.unique_constraint_name AND pk.ordinal_position = "
        "kcu.position_in_unique_constraint WHERE kcu.table_schema = 'cat_a' ORDER BY 1, 4");
    // Guards against a comparison that proves nothing: two empty lists would be equal.
    ASSERT_FALSE(want.empty());
    Rows got;
    // The builder takes one referencing table at a time, so the keys are gathered table by table.
    // Tables without foreign keys add no rows. A new table in cat_a that has one must be listed
    // here, or the expected query finds more than the loop.
    for (const char* table : {"child", "refs_nokey", "parent", "pair", "nokey", "typed"}) {
        const std::vector<Variant> args = Args({nullptr, nullptr, nullptr, nullptr, nullptr, table});
        // Without a referencing schema the current one applies, cat_a, which is the schema the
        // expected query filters on.
        const Outcome o = Run(Build(BuildForeignKeysQuery, args), ChooseForeignKeysVariant(args).m_values);
        ASSERT_EQ("", o.error) << table;
        for (const std::vector<std::string>& row : o.rows)
            got.push_back({row[11], row[7], row[3], row[8]});
    }
    // Restores the order of the expected query after the loop added rows in table order. The
    // sequence is compared as a number here but as text in the query; the two agree while keys
    // have fewer than ten columns.
    std::sort(got.begin(), got.end(), [](const std::vector<std::string>& a, const std::vector<std::string>& b) {
        return a[0] != b[0] ? a[0] < b[0] : std::stoi(a[3]) < std::stoi(b[3]);
    });
    EXPECT_EQ(want, got);
}

}  // namespace

namespace {

// Argument values never enter the text: hostile ones give the text plain ones
// give, and reach the server only as values.
TEST_F(CatalogBuildersServerTest, ArgumentsTravelOnlyAsValues)
{
    // Contains what would change the meaning of a text it was pasted into: a closing quote, a
    // second statement, a comment start and a trailing backslash. It has no comma, so as a type
    // list it stays one value.
    const char* const hostile = "x'; DROP TABLE cat_a.parent; --\\";
    struct Case {
        Builder builder;
        std::vector<const char*> plain, evil;
        // The number of placeholders: schema, table and one type for tables, schema and table for
        // special columns, and the referenced table with the referencing schema and table for
        // foreign keys.
        size_t values;
    };
    const Case cases[] = {
        {&BuildTablesQuery, {"c", "s", "t", "TABLE"}, {hostile, hostile, hostile, hostile}, 3},
        {&BuildSpecialColumnsQuery, {"1", "c", "s", "t", "0", "1"}, {"1", hostile, hostile, hostile, "0", "1"}, 2},
        {&BuildForeignKeysQuery, {"c", "s", "t", "c", "s", "t"}, {hostile, hostile, hostile, hostile, hostile, hostile},
         3},
    };
    for (const Case& c : cases) {
        const talvik_wstring text = Build(c.builder, Args(c.plain));
        // Equal texts show that the arguments aren't part of them. The identifier type is "1" in
        // both lists because it is meant to shape the text.
        EXPECT_EQ(U8(text), U8(Build(c.builder, Args(c.evil))));
        // Fills each placeholder with the same string, which the server compares as plain data. No
        // object has that name, so the run must succeed and return no rows.
        const Outcome o = Run(text, std::vector<std::string>(c.values, hostile));
        EXPECT_EQ("", o.error);
        EXPECT_TRUE(o.rows.empty());
    }
    // The table the values name is still there.
    EXPECT_EQ(Rows({{"0"}}), Expected("SELECT count(*)::varchar FROM cat_a.parent"));
}

}  // namespace
