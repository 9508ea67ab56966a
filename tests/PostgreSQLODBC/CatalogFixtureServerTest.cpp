// The catalog fixture on the PostgreSQL peer: it loads twice, each view and the
// late-binding function answer with the rows PostgreSQL's own catalog holds
// for the fixture's schemas, and the gateway adds the datashare report.
#include <gtest/gtest.h>

#include <string>

#include "CatalogFixture.h"
#include "GatewayUtil.h"
#include "TestEnv.h"
#include "WireTestUtil.h"

using namespace dialecttest;
using plenth_test::ConnPtr;
using plenth_test::ResultPtr;

namespace {

// Each test gets a libpq session of its own, opened straight to the PostgreSQL server as
// trust_user once the fixture is in place. The tests send their SQL through Cell and compare the
// returned text, so counts are strings such as "1"; the gateway test opens further connections
// itself.
class CatalogFixtureServerTest : public ::testing::Test {
protected:
    // The order matters: the load needs a running server, and the connection needs the database
    // that the load makes. A fatal failure here keeps googletest from running the test body.
    void SetUp() override
    {
        plenth_test::PgServer& server = plenth_test::SharedPgServer();
        ASSERT_TRUE(server.Running()) << server.Error();
        std::string error;
        // Only the first successful call in a process runs psql; later tests on the same port
        // return at once.
        ASSERT_TRUE(LoadCatalogFixture(server, &error)) << error;
        // PQconnectdb hands back a connection object even when connecting fails, so success shows
        // only in PQstatus and the reason in PQerrorMessage.
        m_conn.reset(PQconnectdb(CatalogConnInfo(server, "trust_user").c_str()));
        ASSERT_EQ(CONN_OK, PQstatus(m_conn.get())) << PQerrorMessage(m_conn.get());
    }

    // The one cell of a one-row query, or the error text.
    std::string Cell(const std::string& in_sql)
    {
        ResultPtr r(PQexec(m_conn.get(), in_sql.c_str()));
        // A failed query comes back as text, so a comparison with a count fails and prints the
        // server's message.
        if (PQresultStatus(r.get()) != PGRES_TUPLES_OK)
            return std::string("error: ") + PQresultErrorMessage(r.get());
        if (PQntuples(r.get()) != 1 || PQnfields(r.get()) != 1)
            return "not one cell";
        // The value belongs to the result r; it is copied into the returned string before r is
        // destroyed. SQL NULL gets its own marker because PQgetvalue gives an empty string for it.
        return PQgetisnull(r.get(), 0, 0) ? "<null>" : PQgetvalue(r.get(), 0, 0);
    }

    ConnPtr m_conn;
};

// SetUp has loaded the fixture already, so the load here runs over existing objects, while m_conn
// stays open across it.
TEST_F(CatalogFixtureServerTest, LoadsAgainOverItself)
{
    std::string error;
    // LoadCatalogFixture would return early for this port and test nothing, hence the direct call
    // to the function that runs psql each time.
    ASSERT_TRUE(InstallCatalogFixture(plenth_test::SharedPgServer(), &error)) << error;
    // Registrations are kept, not doubled.
    EXPECT_EQ("1", Cell("SELECT count(*) FROM svv_external_schemas"));
    // The function needs the column definition list after its alias to be called in FROM. The
    // three rows are the columns of late_items: id, name and price.
    EXPECT_EQ("3", Cell("SELECT count(*) FROM pg_get_late_binding_view_cols() "
                        "l(table_schema name, table_name name, column_name name, columntype text, columnnum int)"));
}

// Each view against what PostgreSQL's own catalog holds: the two row lists
// are equal (as multisets) and not empty.
TEST_F(CatalogFixtureServerTest, ViewsHoldTheCatalogsRows)
{
    // Both texts must be complete queries without a closing semicolon, with the same number of
    // columns in the same order and of compatible types, because the set operations below match
    // columns by position.
    struct Case {
        const char* view;
        const char* catalog;
    };
    // Columns doc and bin are left out of the comparison with information_schema and checked
    // against literal rows instead, as is late_items. There a declared type is split up: the
    // late-binding text numeric(10,2) appears in svv_columns as numeric with precision 10 and
    // scale 2. The external-view queries have no schema filter, so one more registration in the
    // database would fail them.
    const Case cases[] = {
        {"SELECT table_schema, table_name, table_type, remarks FROM svv_tables "
         "WHERE table_schema LIKE 'catalog_fixture%'",
         "SELECT n.nspname, c.relname, CASE WHEN c.relkind IN ('v', 'm') THEN 'VIEW' "
         "WHEN n.nspname = 'catalog_fixture_ext' THEN 'EXTERNAL TABLE' ELSE 'BASE TABLE' END, "
         "obj_description(c.oid, 'pg_class') FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
         "WHERE n.nspname LIKE 'catalog_fixture%' AND c.relkind IN ('r', 'v', 'm')"},
        // The system schemas, under the caller's access rights.
        {"SELECT table_schema, table_name, table_type FROM svv_tables "
         "WHERE table_schema IN ('pg_catalog', 'information_schema')",
         "SELECT table_schema, table_name, table_type FROM information_schema.tables "
         "WHERE table_schema IN ('pg_catalog', 'information_schema')"},
        {"SELECT table_catalog, table_schema, table_name, column_name, ordinal_position, column_default, "
         "is_nullable, data_type, character_maximum_length, numeric_precision, numeric_scale, domain_name "
         "FROM svv_columns WHERE table_schema LIKE 'catalog_fixture%' AND table_name <> 'late_items' "
         "AND column_name NOT IN ('doc', 'bin')",
         "SELECT table_catalog, table_schema, table_name, column_name, ordinal_position, column_default, "
         "is_nullable, data_type, character_maximum_length, numeric_precision, numeric_scale, domain_name "
         "FROM information_schema.columns WHERE table_schema LIKE 'catalog_fixture%' "
         "AND column_name NOT IN ('doc', 'bin')"},
        // The registered type texts and the late-binding columns.
        {"SELECT table_name, column_name, ordinal_position, data_type, character_maximum_length, "
         "numeric_precision, numeric_scale FROM svv_columns WHERE table_schema = 'catalog_fixture' "
         "AND (table_name = 'late_items' OR column_name IN ('doc', 'bin'))",
         "VALUES ('items', 'doc', 5, 'super', NULL::int, NULL::int, NULL::int), "
         "('items', 'bin', 6, 'binary varying', 16, NULL, NULL), ('late_items', 'id', 1, 'integer', NULL, NULL, NULL), "
         "('late_items', 'name', 2, 'character varying', 20, NULL, NULL), ('late_items', 'price', 3, 'numeric', NULL, 10, 2)"},
        {"SELECT remarks FROM svv_columns WHERE table_name = 'items' AND column_name = 'name'",
         "SELECT 'item name'::varchar"},
        {"SELECT schemaname, databasename, esoid FROM svv_external_schemas",
         "SELECT nspname::varchar, 'salesdb'::varchar, oid FROM pg_namespace WHERE nspname = 'catalog_fixture_ext'"},
        {"SELECT schemaname, tablename FROM svv_external_tables",
         "SELECT 'catalog_fixture_ext'::varchar, 'sales'::varchar"},
        {"SELECT tablename, columnname, external_type, columnnum, is_nullable FROM svv_external_columns",
         "VALUES ('sales', 'sale_id', 'bigint', 1, 'false'), ('sales', 'city', 'varchar(30)', 2, 'true'), "
         "('sales', 'amount', 'decimal(12,3)', 3, 'true'), ('sales', 'note', 'string', 4, 'true'), "
         "('sales', 'sold', 'timestamp', 5, 'true'), ('sales', 'payload', 'struct<a:int>', 6, 'true')"},
        {"SELECT table_schema, table_name, column_name, columntype, columnnum FROM pg_get_late_binding_view_cols() "
         "l(table_schema name, table_name name, column_name name, columntype text, columnnum int)",
         "VALUES ('catalog_fixture'::name, 'late_items'::name, 'id'::name, 'integer', 1), "
         "('catalog_fixture', 'late_items', 'name', 'character varying(20)', 2), "
         "('catalog_fixture', 'late_items', 'price', 'numeric(10,2)', 3)"},
        {"SELECT database_name, schema_name, table_name, column_name, ordinal_position, data_type FROM svv_all_columns "
         "WHERE schema_name = 'catalog_fixture' AND table_name = 'orders'",
         "SELECT table_catalog, table_schema, table_name, column_name, ordinal_position, data_type "
         "FROM information_schema.columns WHERE table_schema = 'catalog_fixture' AND table_name = 'orders'"},
        {"SELECT database_name, schema_name, table_name, table_type FROM pg_catalog.svv_all_tables "
         "WHERE schema_name LIKE 'catalog_fixture%'",
         "SELECT current_database(), table_schema, table_name, CASE table_type WHEN 'BASE TABLE' THEN 'TABLE' "
         "ELSE table_type END FROM svv_tables WHERE table_schema LIKE 'catalog_fixture%'"},
        {"SELECT database_name, schema_name, schema_type FROM pg_catalog.svv_all_schemas",
         "SELECT current_database(), nspname, CASE nspname WHEN 'catalog_fixture_ext' THEN 'external' "
         "ELSE 'local' END FROM pg_namespace WHERE NOT pg_is_other_temp_schema(oid)"},
        {"SELECT database_name FROM pg_catalog.svv_plenth_databases",
         "SELECT datname FROM pg_database WHERE NOT datistemplate"},
    };
    // Made before the loop so that the session's own temporary schema exists while the views are
    // compared: the svv_all_schemas case excludes only other sessions' temporary schemas. The
    // table must be made on m_conn and vanishes with it.
    ResultPtr temp(PQexec(m_conn.get(), "CREATE TEMP TABLE fixture_temp (x int)"));
    ASSERT_EQ(PGRES_COMMAND_OK, PQresultStatus(temp.get())) << PQresultErrorMessage(temp.get());
    for (const Case& c : cases) {
        // The parentheses let a SELECT or a VALUES list stand both as a subquery in FROM and as an
        // operand of EXCEPT.
        const std::string view = std::string("(") + c.view + ")";
        const std::string catalog = std::string("(") + c.catalog + ")";
        // Two empty lists would compare equal, so emptiness is checked first. An error text also
        // differs from "0", but the next check runs the same query again and accepts nothing
        // except "0".
        EXPECT_NE("0", Cell("SELECT count(*) FROM " + view + " v")) << c.view;
        // Counts the rows left over in either direction. With view rows a, a, b and catalog rows
        // a, b, c, the first difference leaves a and the second c, giving 2; ALL is what keeps the
        // duplicate a. EXCEPT and UNION bind equally from left to right, so without the
        // parentheses round the second difference the count would be 1. NULLs compare as equal
        // here.
        EXPECT_EQ("0", Cell("SELECT count(*) FROM (" + view + " EXCEPT ALL " + catalog + " UNION ALL (" + catalog +
                            " EXCEPT ALL " + view + ")) d"))
            << c.view;
    }
    // The temporary schema's name ends in a number that varies by session, so it is matched by
    // prefix. The catalog_fixture filters above never reach this table.
    EXPECT_EQ("1", Cell("SELECT count(*) FROM svv_tables WHERE table_name = 'fixture_temp' "
                        "AND table_schema ~ '^pg_temp' AND table_type = 'BASE TABLE'"));
}

TEST_F(CatalogFixtureServerTest, TheGatewayAddsTheDatashareReport)
{
    // The same steps run against both gateways, so the report is shown to depend on which one is
    // used, not on the server behind them.
    for (bool datashare : {false, true}) {
        clienttest::Gateway* gateway = datashare ? clienttest::DatashareGateway() : clienttest::SharedGateway();
        ASSERT_TRUE(gateway);
        ConnPtr conn(PQconnectdb(("host=127.0.0.1 port=" + std::to_string(gateway->port) +
                                  " user=trust_user sslmode=disable dbname=" + CATALOG_DATABASE)
                                     .c_str()));
        ASSERT_EQ(CONN_OK, PQstatus(conn.get())) << PQerrorMessage(conn.get());
        // libpq keeps the parameters reported during startup and returns null for a name that was
        // never reported. The string belongs to conn.
        const char* report = PQparameterStatus(conn.get(), "datashare_enabled");
        // The marker tells a missing report from one with another value: "off" would fail in both
        // passes.
        EXPECT_EQ(datashare ? std::string("on") : std::string("<none>"), report ? report : "<none>");
        // The server's own reports and the session after them pass unchanged.
        ASSERT_TRUE(PQparameterStatus(conn.get(), "server_version"));
        // A full query round trip after startup shows that the added report leaves the message
        // stream readable; the count matches the one seen on the direct connection.
        ResultPtr r(PQexec(conn.get(), "SELECT count(*) FROM svv_external_schemas"));
        ASSERT_EQ(PGRES_TUPLES_OK, PQresultStatus(r.get())) << PQresultErrorMessage(r.get());
        EXPECT_STREQ("1", PQgetvalue(r.get(), 0, 0));
    }
}

}  // namespace
