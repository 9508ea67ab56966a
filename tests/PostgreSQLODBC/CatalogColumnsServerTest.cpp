// The SQLColumns query on PostgreSQL 15 with the catalog fixture: every form
// prepared with exactly the parameters the catalog execution sends, for all
// NULL patterns of the four restrictions, and the type description of one
// column of each mapped type under the type-mapping settings.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CatalogFixture.h"
#include "CatalogQueryBuilders.h"
#include "ClientTestUtil.h"
#include "ConnectTestUtil.h"
#include "GatewayUtil.h"
#include "PGOClient.h"
#include "TestEnv.h"

using namespace Talvik::PostgreSQLODBC;
using Talvik::Support::talvik_wstring;
using Talvik::Support::Variant;

namespace {

// Objects of this test: real columns of PostgreSQL types (with enum types
// standing in for the service's own type names), columns whose type texts
// are registered with the fixture, an external schema and a late-binding view.
const char* const SETUP_SQL[] = {
    "DROP SCHEMA IF EXISTS colmap CASCADE",
    "DROP SCHEMA IF EXISTS colmap_ext CASCADE",
    "DELETE FROM pg_catalog.catalog_fixture_type_texts WHERE table_schema IN ('colmap', 'colmap_ext')",
    "DELETE FROM pg_catalog.catalog_fixture_late_binding_cols WHERE table_schema = 'colmap'",
    "DELETE FROM pg_catalog.catalog_fixture_external_schemas WHERE schemaname = 'colmap_ext'",
    "CREATE SCHEMA colmap",
    "CREATE TYPE colmap.super AS ENUM ('x')",
    "CREATE TYPE colmap.geometry AS ENUM ('x')",
    "CREATE TYPE colmap.geography AS ENUM ('x')",
    "CREATE TYPE colmap.varbyte AS ENUM ('x')",
    "CREATE TYPE colmap.\"decimal\" AS ENUM ('x')",
    "CREATE DOMAIN colmap.dom_int AS integer",
    "CREATE TABLE colmap.types (c_text text, c_bool bool, c_vc100 varchar(100), c_vc101 varchar(101), "
    "c_vc varchar, c_vc300 varchar(300), c_char10 char(10), c_xml xml, c_date date, c_time time, "
    "c_timetz timetz, c_ts timestamp, c_tstz timestamptz, c_int2 int2, c_int4 int4, c_oid oid, c_xid xid, "
    "c_int8 int8, c_float4 float4, c_float8 float8, c_uuid uuid, c_num numeric, c_num10_2 numeric(10,2), "
    "c_money money, c_bytea bytea, c_bit bit(3), c_varbit varbit(5), c_interval interval, c_name name, "
    "c_inet inet, c_cidr cidr, c_macaddr macaddr, c_tsvector tsvector, c_arr int4[], c_arr2 int2[], "
    "c_arrf4 float4[], c_json json, c_super colmap.super, c_geometry colmap.geometry, "
    "c_geography colmap.geography, c_varbyte colmap.varbyte, c_decimal colmap.\"decimal\", "
    "c_dom colmap.dom_int)",
    "CREATE TABLE colmap.texts (r_binvar text, r_varbyte16 text, r_string text, r_dec text, r_vc20 text, "
    "r_char8 text, r_array text, r_nvarchar text, r_nchar text, r_char text, r_qchar text, r_bit text, "
    "r_float text, r_double text, r_float8 text, r_int text, r_varbit text, r_bpchar text)",
    "INSERT INTO pg_catalog.catalog_fixture_type_texts (table_schema, table_name, column_name, data_type, "
    "character_maximum_length) VALUES "
    "('colmap', 'texts', 'r_binvar', 'binary varying(16)', NULL), "
    "('colmap', 'texts', 'r_varbyte16', 'varbyte(16)', NULL), "
    "('colmap', 'texts', 'r_string', 'string', NULL), ('colmap', 'texts', 'r_dec', 'decimal(10,2)', NULL), "
    "('colmap', 'texts', 'r_vc20', 'varchar(20)', NULL), ('colmap', 'texts', 'r_char8', 'char(8)', NULL), "
    "('colmap', 'texts', 'r_array', '_x', NULL), ('colmap', 'texts', 'r_nvarchar', 'nvarchar', 30), "
    "('colmap', 'texts', 'r_nchar', 'nchar', 5), ('colmap', 'texts', 'r_char', 'char', 4), "
    "('colmap', 'texts', 'r_qchar', '\"char\"', NULL), ('colmap', 'texts', 'r_bit', 'bit', NULL), "
    "('colmap', 'texts', 'r_float', 'float', NULL), ('colmap', 'texts', 'r_double', 'double', NULL), "
    "('colmap', 'texts', 'r_float8', 'float8', NULL), ('colmap', 'texts', 'r_int', 'int', NULL), "
    "('colmap', 'texts', 'r_varbit', 'varbit', 5), ('colmap', 'texts', 'r_bpchar', 'bpchar', 7)",
    "CREATE VIEW colmap.late AS SELECT",
    "INSERT INTO pg_catalog.catalog_fixture_late_binding_cols (table_schema, table_name, column_name, "
    "columntype, columnnum) SELECT 'colmap', 'late', c, t, n FROM unnest(ARRAY["
    "'l_text', 'l_name', 'l_bool', 'l_cv300', 'l_vc100', 'l_vc101', 'l_vc20', 'l_char10', 'l_bpchar5', "
    "'l_date', 'l_time', 'l_time3', 'l_tstz', 'l_ts', 'l_smallint', 'l_integer', 'l_bigint', 'l_num', "
    "'l_numeric', 'l_dec', 'l_real', 'l_double', 'l_float', 'l_bytea', 'l_oid', 'l_arr', 'l_geometry', "
    "'l_geography', 'l_super', 'l_varbyte16', 'l_binvar20', 'l_string', 'l_json'], ARRAY["
    "'text', 'name', 'boolean', 'character varying(300)', 'character varying(100)', "
    "'character varying(101)', 'varchar(20)', 'character(10)', 'bpchar(5)', 'date', "
    "'time without time zone', 'time(3)', 'timestamp with time zone', 'timestamp', 'smallint', 'integer', "
    "'bigint', 'numeric(10,2)', 'numeric', 'decimal(8,3)', 'real', 'double precision', 'float', 'bytea', "
    "'oid', '_int4', 'geometry', 'geography', 'super', 'varbyte(16)', 'binary varying(20)', 'string', "
    "'json']) WITH ORDINALITY AS u(c, t, n)",
    "CREATE SCHEMA colmap_ext",
    "INSERT INTO pg_catalog.catalog_fixture_external_schemas (schemaname) VALUES ('colmap_ext')",
    "CREATE TABLE colmap_ext.ext (e_qchar text, e_text text, e_bool text, e_boolean text, e_date text, "
    "e_time text, e_timewo text, e_timetz text, e_ts text, e_tstz text, e_tswtz text, e_smallint text, "
    "e_int text, e_arr4 text, e_bigint text, e_oid text, e_real text, e_arrf4 text, e_float text, "
    "e_double text, e_float8 text, e_bytea text, e_name text, e_array text, e_geometry text, "
    "e_geography text, e_super text, e_varbyte text, e_binvar text, e_string text, e_nvarchar text, "
    "e_vc256 text, e_vc text, e_cv20 text, e_char8 text, e_character5 text, e_nchar4 text, e_bpchar6 text, "
    "e_dec text, e_num text, e_varbyte16 text, e_binvar20 text, e_json text, e_vc101 text)",
    "INSERT INTO pg_catalog.catalog_fixture_type_texts (table_schema, table_name, column_name, "
    "external_type) "
    "SELECT 'colmap_ext', 'ext', c, t FROM unnest(ARRAY['e_qchar', 'e_text', 'e_bool', 'e_boolean', "
    "'e_date', 'e_time', 'e_timewo', 'e_timetz', 'e_ts', 'e_tstz', 'e_tswtz', 'e_smallint', 'e_int', "
    "'e_arr4', 'e_bigint', 'e_oid', 'e_real', 'e_arrf4', 'e_float', 'e_double', 'e_float8', 'e_bytea', "
    "'e_name', 'e_array', 'e_geometry', 'e_geography', 'e_super', 'e_varbyte', 'e_binvar', 'e_string', "
    "'e_nvarchar', 'e_vc256', 'e_vc', 'e_cv20', 'e_char8', 'e_character5', 'e_nchar4', 'e_bpchar6', "
    "'e_dec', 'e_num', 'e_varbyte16', 'e_binvar20', 'e_json', 'e_vc101'], ARRAY['\"char\"', 'text', "
    "'bool', 'boolean', 'date', 'time', 'time without time zone', 'timetz', 'timestamp', 'timestamptz', "
    "'timestamp with time zone', 'smallint', 'int', '_int4', 'bigint', 'oid', 'real', '_float4', 'float', "
    "'double', 'float8', 'bytea', 'name', 'ARRAY', 'geometry', 'geography', 'super', 'varbyte', "
    "'binary varying', 'string', 'nvarchar(30)', 'varchar(256)', 'varchar', 'character varying(20)', "
    "'char(8)', 'character(5)', 'nchar(4)', 'bpchar(6)', 'decimal(10,2)', 'numeric(5,2)', 'varbyte(16)', "
    "'binary varying(20)', 'json', 'varchar(101)']) AS u(c, t)",
    "GRANT USAGE ON SCHEMA colmap, colmap_ext TO PUBLIC",
    "GRANT SELECT ON ALL TABLES IN SCHEMA colmap, colmap_ext TO PUBLIC",
};

// SCHEMA_VIEWS and EXTERNAL_COLUMNS set the same flags in SetForm. What separates them is the
// schema restriction: NULL or exactly "%" leads to svv_columns, and other text to
// svv_external_columns. A test that wants one of these two forms therefore has to choose its
// schema value to match.
enum class Form { CROSS_DATABASE, EXTERNAL_COLUMNS, SCHEMA_VIEWS, INFORMATION_SCHEMA };

// The restrictions catalog, schema, table, column; nullptr is NULL.
struct Restrictions {
    // nullptr and "" are different inputs. nullptr adds no condition and sends no parameter, while
    // "" is sent like other text and leaves a condition that must be met.
    const char* m_values[4];
};

// The outcome of one Run. An empty m_error means the query ran, even when it gave no rows. After a
// failure the names and rows stay empty, so m_error has to be checked before an empty m_rows means
// anything.
struct Result {
    std::vector<std::string> m_names;
    std::vector<std::vector<std::string>> m_rows;
    std::string m_error;
};

// Stands in for SQL NULL in the collected cells. It keeps NULL apart from an empty string, which
// stays empty, and it is the N seen in the expected descriptions.
const char* const NULL_TEXT = "N";

// The type description of a row: DATA_TYPE, TYPE_NAME, size, length, digits,
// radix, SQL_DATA_TYPE, SQL_DATETIME_SUB, CHAR_OCTET_LENGTH ("N" for NULL).
std::string Description(const std::vector<std::string>& in_row)
{
    // Joins the picked cells with bars. An int4 column in the schema-views form gives
    // "4|int4|10|4|0|10|4|N|10": type 4, size 10, length 4, digits 0, radix 10, SQL type 4, no
    // datetime code, octet length 10.
    std::string out;
    // Zero-based positions in the 18-column result, so a row needs at least 16 cells. Positions 10
    // to 12 (nullable, remarks, default) and the last two (ordinal position, is_nullable) are left
    // out, which means the mapping tests do not check them.
    for (size_t c : {4, 5, 6, 7, 8, 9, 13, 14, 15})
        out += (out.empty() ? "" : "|") + in_row[c];
    return out;
}

// The catalog objects are made once for the suite, while settings and client are made anew for
// each test, so a test may change m_settings freely. The usual path is SetForm, then Build for the
// text, then Run for the rows, with Describe reducing the rows to one text per column.
class CatalogColumnsServerTest : public clienttest::GatewayTest {
protected:
    // GoogleTest calls this once, before the first test of the suite. It has to return void,
    // because the ASSERT macros leave the function with a plain return.
    static void SetUpTestSuite()
    {
        // This static function hides the one of the base class, so the base setup happens only
        // through this explicit call.
        clienttest::GatewayTest::SetUpTestSuite();
        std::string error;
        // The fixture comes before SETUP_SQL, whose DELETE and INSERT statements use the
        // catalog_fixture_ tables in pg_catalog.
        ASSERT_TRUE(dialecttest::LoadCatalogFixture(plenth_test::SharedPgServer(), &error)) << error;
        // The objects are created as "postgres" on the shared server, while the queries under test
        // log in as scram_user. That is why SETUP_SQL ends with grants to PUBLIC.
        wiretest::Conn admin =
            wiretest::Connect(dialecttest::CatalogConnInfo(plenth_test::SharedPgServer(), "postgres"));
        ASSERT_EQ(CONN_OK, PQstatus(admin.get()));
        // The order of the list matters. The drops and deletes come first so that a second run on
        // the same server can create everything again. The deletes are needed because rows in the
        // fixture's own tables do not go away with a dropped schema. After that the schema
        // precedes its types, and the types precede the table that uses them.
        for (const char* sql : SETUP_SQL) {
            pg_result* r = PQexec(admin.get(), sql);
            // DDL, INSERT and DELETE end in PGRES_COMMAND_OK and a statement that returns rows in
            // PGRES_TUPLES_OK. Both count as success.
            const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
            // The message is copied before PQclear because libpq keeps it inside the result. The
            // assertion follows the PQclear because a failure returns at once and would skip it.
            const std::string message = PQresultErrorMessage(r);
            PQclear(r);
            ASSERT_TRUE(ok) << sql << ": " << message;
        }
    }

    void SetUp() override
    {
        // Runs before each test on a new fixture object, so nothing that an earlier test set in
        // m_settings carries over. The record is filled before the client is made from it.
        m_settings = clienttest::Settings("127.0.0.1", s_port, "scram_user", "scram_user_pw");
        m_settings.m_database = dialecttest::CATALOG_DATABASE;
        // This limit does two things in the expectations. A varchar without a length gets size
        // 255, and a longer one turns into a long type: varchar(100) stays 12, while varchar(300)
        // becomes -1 with its size still 300. The cross-database and external forms do not move to
        // the long type at the limit.
        m_settings.m_maxVarchar = 255;
        // Shows up only when text is mapped to the long type: c_text then has size 8190 and an
        // octet length of 16380, twice that.
        m_settings.m_maxLongVarchar = 8190;
        // The size given to bytea columns, for instance "-3|bytea|255|255" for c_bytea.
        // Late-binding columns ignore it and give 2147483647.
        m_settings.m_maxBytea = 255;
        // Selects the ODBC 3 column names and the date and time codes 91, 92 and 93. Cleared, the
        // codes are 9, 10 and 11.
        m_settings.m_odbc3 = true;
        m_settings.m_currentDbOnly = true;
        m_client.reset(new PGOClient(m_settings, nullptr, nullptr));
    }

    // The settings the builder reads for the form (the client reads the
    // record it was made with).
    void SetForm(Form in_form)
    {
        // Cross-database mode needs both flags: m_currentDbOnly off and datashares on. Run tests
        // the same pair to decide whether the catalog is sent, so the two places have to change
        // together.
        m_settings.m_currentDbOnly = in_form != Form::CROSS_DATABASE;
        m_settings.m_datashareEnabled = in_form == Form::CROSS_DATABASE;
        // Not part of the settings record; Build passes it to the builder as an argument. It is
        // the same for two forms, and the schema restriction picks between them.
        m_useSchemaViews = in_form == Form::EXTERNAL_COLUMNS || in_form == Form::SCHEMA_VIEWS;
    }

    // Gives the query text as UTF-8. A builder that reports failure is recorded as a test failure,
    // but the function still returns the text, so the caller goes on.
    std::string Build(const Restrictions& in_r)
    {
        std::vector<Variant> restrictions;
        // A default-constructed string stands for NULL, and one made from text, even from "",
        // stands for a given restriction. The values go in as catalog, schema, table, column, and
        // the NULL ones keep their place so that the positions hold.
        for (const char* value : in_r.m_values)
            restrictions.emplace_back(value ? talvik_wstring(value) : talvik_wstring());
        // The output starts with text that is not SQL. A builder that appended instead of
        // replacing would leave it in front, and the prepare in Run would fail.
        talvik_wstring query("left over");
        EXPECT_TRUE(BuildColumnsQuery(Talvik::DSI::DSI_META_COLUMNS, restrictions, talvik_wstring("\\"),
                                      talvik_wstring("\""), false, nullptr, m_useSchemaViews, query,
                                      m_client.get()));
        return clienttest::U8(query);
    }

    // Prepares the text with the parameters the catalog execution sends
    // (catalog to column in cross-database mode, schema to column otherwise,
    // the ones that are not NULL) and runs it.
    Result Run(const Restrictions& in_r)
    {
        // The text is built on each call, so it reflects the settings and the session as they are
        // at this moment.
        const std::string sql = Build(in_r);
        // The same condition that SetForm sets up for CROSS_DATABASE. It decides whether the
        // catalog restriction belongs to the parameters.
        const bool crossDatabase = !m_settings.m_currentDbOnly && m_settings.m_datashareEnabled;
        std::vector<const char*> params;
        // Skipping NULL values closes the gaps, so numbering follows the restrictions that are
        // present. With catalog "x", schema "colmap", no table and column "c_int4", cross-database
        // mode sends three values. The other forms start at index 1 and send two, "colmap" as $1
        // and "c_int4" as $2.
        for (size_t i = crossDatabase ? 0 : 1; i < 4; ++i)
            if (in_r.m_values[i])
                params.push_back(in_r.m_values[i]);
        // The connection belongs to the client, so it is not closed here. It is also the session
        // whose string settings BackslashesFollowStandardConformingStrings changes.
        pg_conn* conn = m_client->GetPGConn();
        Result out;
        // The empty name is the unnamed statement, which the next prepare replaces, so repeated
        // calls need no DEALLOCATE. No parameter types are given. The server takes them from the
        // text, which casts its parameters, as in $1::varchar.
        pg_result* prepared = PQprepare(conn, "", sql.c_str(), static_cast<int>(params.size()), nullptr);
        if (PQresultStatus(prepared) != PGRES_COMMAND_OK) {
            // Copied before PQclear, which frees the message along with the result. The early
            // return leaves names and rows empty.
            out.m_error = PQresultErrorMessage(prepared);
            PQclear(prepared);
            return out;
        }
        PQclear(prepared);
        // This is where a wrong parameter count shows. PostgreSQL rejects an execution whose
        // number of values differs from what the prepared statement needs, so a condition too many
        // or too few in the text ends up in m_error.
        pg_result* r = PQexecPrepared(conn, "", static_cast<int>(params.size()), params.data(), nullptr,
                                      nullptr, 0);
        // A query that finds nothing also ends in PGRES_TUPLES_OK, so no rows is not an error
        // here.
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            out.m_error = PQresultErrorMessage(r);
        } else {
            // The names come from the result description and are filled even when there are no
            // rows. ResultColumnNamesFollowTheOdbcVersion depends on this.
            for (int c = 0; c < PQnfields(r); ++c)
                out.m_names.push_back(PQfname(r, c));
            for (int row = 0; row < PQntuples(r); ++row) {
                std::vector<std::string> cells;
                // PQgetvalue returns an empty string for NULL, so without the PQgetisnull test
                // NULL and empty text would look the same.
                for (int c = 0; c < PQnfields(r); ++c)
                    cells.push_back(PQgetisnull(r, row, c) ? NULL_TEXT : PQgetvalue(r, row, c));
                out.m_rows.push_back(cells);
            }
        }
        // Reached by the failed and the successful execution alike. By now the message, names and
        // cells are copies, so nothing in the returned Result points into libpq memory.
        PQclear(r);
        return out;
    }

    // Column name to type description of the rows of one table.
    std::map<std::string, std::string> Describe(Form in_form, const char* in_schema, const char* in_table)
    {
        SetForm(in_form);
        // A named schema would lead the builder to the external form. For SCHEMA_VIEWS the query
        // therefore asks for "%" and gets that table name from whichever schemas have it; the loop
        // below then keeps the wanted one.
        const char* schema = in_form == Form::SCHEMA_VIEWS ? "%" : in_schema;
        // The catalog is given for each form but sent only in cross-database mode. The column
        // stays NULL so that one query brings back the whole table.
        const Result result = Run({{dialecttest::CATALOG_DATABASE, schema, in_table, nullptr}});
        // Does not stop the test. After an error the map is empty, and the caller then reports the
        // expected columns as missing.
        EXPECT_EQ("", result.m_error);
        std::map<std::string, std::string> out;
        // An exact comparison is needed because the restrictions work as LIKE patterns. The
        // underscore in "colmap_ext" matches any one character, and in the schema-views form the
        // schema is "%".
        for (const auto& row : result.m_rows)
            if (row[1] == in_schema && row[2] == in_table)
                out[row[3]] = Description(row);
        return out;
    }

    // Checks the listed columns only. A column of the table that is not listed, such as c_vc101 in
    // the plain mapping tests, passes unnoticed, so a new column needs its own entry.
    void ExpectDescriptions(Form in_form, const char* in_schema, const char* in_table,
                            const std::vector<std::pair<const char*, const char*>>& in_expected)
    {
        const std::map<std::string, std::string> got = Describe(in_form, in_schema, in_table);
        for (const auto& e : in_expected) {
            // find keeps an absent column apart from a wrong description, so the failure message
            // says which of the two happened. The pair's text is compared with a std::string, so
            // contents count, not pointers.
            const auto it = got.find(e.first);
            if (it == got.end())
                ADD_FAILURE() << e.first << " missing";
            else
                EXPECT_EQ(e.second, it->second) << e.first;
        }
    }

    // Declared before m_client and therefore destroyed after it. This order matters because the
    // client goes on reading this record, which is also how changes made in the middle of a test
    // reach the builder.
    PGOSettings m_settings;
    // Made by SetUp for each test, so a SET on its session ends with that test.
    std::unique_ptr<PGOClient> m_client;
    // Starts false, which together with the settings of SetUp is the information-schema form.
    // SetForm overwrites it.
    bool m_useSchemaViews = false;
};

// The table of real PostgreSQL columns, shared by three of the mapping tests and by the settings
// checks.
const char* const TYPES = "types";

}  // namespace

// Each form with every NULL pattern of the four restrictions: the text takes
// exactly the parameters sent, and the rows keep every condition (an empty or
// "%" restriction too).
TEST_F(CatalogColumnsServerTest, EveryFormRunsWithEveryNullPattern)
{
    // One form with a restriction that is known to match. The column serves both as the
    // restriction and as the name that has to turn up in the rows.
    struct FormCase {
        Form form;
        // "%" for the schema-views case, since a named schema would change the form. The row check
        // below skips it because "%" is not a schema name.
        const char* schema;  // the schema restriction when it is not NULL
        const char* table;
        const char* column;
        // Looked for in all patterns, also where the table restriction is NULL and rows of other
        // tables come back too.
        const char* expectedTable;
    };
    // INFORMATION_SCHEMA appears twice because its rows have two sources. "types" is a real table,
    // while the view "late" is created without columns, so its rows can come only from the
    // fixture's late-binding list.
    const FormCase cases[] = {
        {Form::CROSS_DATABASE, "colmap", "types", "c_int4", "types"},
        {Form::INFORMATION_SCHEMA, "colmap", "types", "c_int4", "types"},
        {Form::INFORMATION_SCHEMA, "colmap", "late", "l_integer", "late"},
        {Form::SCHEMA_VIEWS, "%", "types", "c_int4", "types"},
        // Schema NULL gives the schema-views form, any other the external one.
        {Form::EXTERNAL_COLUMNS, "colmap_ext", "ext", "e_int", "ext"},
    };
    for (const FormCase& c : cases) {
        // The four bits cover the 16 NULL patterns: 1 is the catalog, 2 the schema, 4 the table, 8
        // the column. Pattern 10 gives schema and column, so two parameters are sent. Pattern 11
        // adds the catalog, which makes three in cross-database mode and still two elsewhere.
        for (int pattern = 0; pattern < 16; ++pattern) {
            SetForm(c.form);
            // A bit that is set passes the value, a cleared bit passes NULL.
            const Restrictions r = {{pattern & 1 ? dialecttest::CATALOG_DATABASE : nullptr,
                                     pattern & 2 ? c.schema : nullptr, pattern & 4 ? c.table : nullptr,
                                     pattern & 8 ? c.column : nullptr}};
            const Result result = Run(r);
            // A failed query stops the whole test here, with the form and pattern in the message.
            // Without this stop, the loop over no rows would hide the real error behind a missing
            // column.
            ASSERT_EQ("", result.m_error) << static_cast<int>(c.form) << " pattern " << pattern;
            // Fatal as well, because the loop reads cells 1 to 3 of each row and relies on the
            // result having its full width.
            ASSERT_EQ(18u, result.m_names.size());
            // The checks in the loop pass when there are no rows at all. This flag catches that
            // case, for example a condition that was kept for a NULL restriction and filters
            // everything out.
            bool found = false;
            for (const auto& row : result.m_rows) {
                if (pattern & 4) {
                    EXPECT_EQ(c.table, row[2]) << pattern;
                }
                // Equality holds only while no other name fits the pattern. The underscore in
                // c_int4 matches any character, so a new fixture column such as "cxint4" would
                // break this check.
                if (pattern & 8) {
                    EXPECT_EQ(c.column, row[3]) << pattern;
                }
                if ((pattern & 2) && std::string(c.schema) != "%") {
                    EXPECT_EQ(c.schema, row[1]) << pattern;
                }
                found = found || (row[2] == c.expectedTable && row[3] == c.column);
            }
            EXPECT_TRUE(found) << static_cast<int>(c.form) << " pattern " << pattern;
        }
    }
}

// Covers what the parameters mean once they are sent: pattern matching in the first half, empty
// text in the second.
TEST_F(CatalogColumnsServerTest, RestrictionsAreLikePatternsAndEmptyKeepsItsCondition)
{
    SetForm(Form::INFORMATION_SCHEMA);
    // The query receives c\_int_ after C++ has read the doubled backslash. It takes c_int2, c_int4
    // and c_int8 but not c_interval, which has more than one character after "int". "typ%" admits
    // "types" and not "texts".
    Result result = Run({{nullptr, "colmap", "typ%", "c\\_int_"}});
    ASSERT_EQ("", result.m_error);
    std::vector<std::string> columns;
    for (const auto& row : result.m_rows)
        columns.push_back(row[3]);
    // Escaped underscore, one-character wildcard, rows by ordinal position.
    EXPECT_EQ((std::vector<std::string>{"c_int2", "c_int4", "c_int8"}), columns);
    // An empty table restriction is a condition that no table meets.
    for (Form form :
         {Form::INFORMATION_SCHEMA, Form::SCHEMA_VIEWS, Form::CROSS_DATABASE, Form::EXTERNAL_COLUMNS}) {
        SetForm(form);
        // The external objects live in a schema of their own, so that form gets its name.
        const char* schema = form == Form::EXTERNAL_COLUMNS ? "colmap_ext" : "colmap";
        // The catalog is empty too, but only cross-database mode sends it.
        result = Run({{"", schema, "", nullptr}});
        ASSERT_EQ("", result.m_error);
        // Means something only after the error check above, since a failed query also leaves
        // m_rows empty.
        EXPECT_TRUE(result.m_rows.empty()) << static_cast<int>(form);
    }
}

TEST_F(CatalogColumnsServerTest, ResultColumnNamesFollowTheOdbcVersion)
{
    // In result order, and in lower case, which is how PostgreSQL reports names that are not
    // quoted. The comparison is exact in both order and case.
    const std::vector<std::string> odbc3 = {
        "table_cat", "table_schem", "table_name", "column_name", "data_type", "type_name",
        "column_size", "buffer_length", "decimal_digits", "num_prec_radix", "nullable", "remarks",
        "column_def", "sql_data_type", "sql_datetime_sub", "char_octet_length", "ordinal_position",
        "is_nullable"};
    // The ODBC 2 list differs in six names and in no position, so code that reads the result by
    // index works for both versions.
    std::vector<std::string> odbc2 = odbc3;
    odbc2[0] = "table_qualifier";
    odbc2[1] = "table_owner";
    odbc2[6] = "precision";
    odbc2[7] = "length";
    odbc2[8] = "scale";
    odbc2[9] = "radix";
    for (bool v3 : {true, false}) {
        // Changed after the client was made. The builder reads the same record, so the next Build
        // follows it without a new connection.
        m_settings.m_odbc3 = v3;
        for (Form form :
             {Form::INFORMATION_SCHEMA, Form::SCHEMA_VIEWS, Form::CROSS_DATABASE, Form::EXTERNAL_COLUMNS}) {
            SetForm(form);
            // No table is called "x", so there are no rows. The names are enough here, and they
            // come with an empty result too.
            const Result result =
                Run({{nullptr, form == Form::EXTERNAL_COLUMNS ? "colmap_ext" : "colmap", "x", nullptr}});
            ASSERT_EQ("", result.m_error);
            EXPECT_EQ(v3 ? odbc3 : odbc2, result.m_names) << static_cast<int>(form);
        }
    }
}

// The real columns of colmap.types. The enum types named super, geometry, geography, varbyte and
// decimal get the descriptions of the types they are named after, and a domain is described by its
// base type: c_dom gives int4.
TEST_F(CatalogColumnsServerTest, InformationSchemaMapping)
{
    // In the numeric rows here the length is the precision plus two: numeric(10,2) gives 10 and
    // 12, money 19 and 21. Date and time types carry 9 as SQL_DATA_TYPE with a code of 1, 2 or 3
    // beside it, so c_date reads 91, then 9 and 1. The length of c_xml is 255 but its octet length
    // is 510, twice as much.
    ExpectDescriptions(Form::INFORMATION_SCHEMA, "colmap", TYPES, {
        {"c_text", "12|text|255|255|N|0|12|N|255"},
        {"c_bool", "-7|bool|1|1|N|0|-7|N|0"},
        {"c_vc100", "12|varchar|100|100|N|0|12|N|100"},
        {"c_vc", "12|varchar|255|255|N|0|12|N|255"},
        {"c_vc300", "-1|varchar|300|300|N|0|-1|N|300"},
        {"c_char10", "1|bpchar|10|10|N|0|1|N|10"},
        {"c_xml", "-1|xml|255|255|N|0|-1|N|510"},
        {"c_date", "91|date|10|6|N|0|9|1|0"},
        {"c_time", "92|time|15|6|6|0|9|2|0"},
        {"c_timetz", "92|timetz|21|6|6|0|9|2|0"},
        {"c_ts", "93|timestamp|26|16|6|0|9|3|0"},
        {"c_tstz", "93|timestamptz|35|16|6|0|9|3|0"},
        {"c_int2", "5|int2|5|2|0|10|5|N|0"},
        {"c_int4", "4|int4|10|4|0|10|4|N|0"},
        {"c_oid", "4|oid|10|4|0|10|4|N|0"},
        {"c_xid", "4|xid|10|4|0|10|4|N|0"},
        {"c_int8", "-5|int8|19|8|0|10|-5|N|0"},
        {"c_float4", "7|float4|9|4|N|10|7|N|0"},
        {"c_float8", "6|float8|17|8|N|10|6|N|0"},
        {"c_uuid", "-11|uuid|36|16|N|0|-11|N|0"},
        {"c_num", "2|numeric|28|30|6|10|2|N|0"},
        {"c_num10_2", "2|numeric|10|12|2|10|2|N|0"},
        // DECIMAL(19,2), as the result columns describe money.
        {"c_money", "3|money|19|21|2|10|3|N|0"},
        {"c_bytea", "-3|bytea|255|255|N|0|-3|N|255"},
        {"c_bit", "12|bit|3|3|N|0|12|N|0"},
        {"c_varbit", "12|varbit|5|5|N|0|12|N|0"},
        {"c_interval", "12|interval|32|32|N|0|12|N|0"},
        {"c_name", "12|name|63|63|N|0|12|N|0"},
        {"c_inet", "12|inet|50|50|N|0|12|N|0"},
        {"c_cidr", "12|cidr|50|50|N|0|12|N|0"},
        {"c_macaddr", "12|macaddr|17|17|N|0|12|N|0"},
        {"c_tsvector", "12|tsvector|255|255|N|0|12|N|510"},
        {"c_arr", "12|_int4|255|255|N|0|12|N|0"},
        {"c_json", "12|json|255|255|N|0|12|N|0"},
        {"c_super", "-1|super|4194304|4194304|N|N|-1|N|4194304"},
        {"c_geometry", "-4|geometry|-4|-4|N|N|-4|N|-4"},
        {"c_geography", "-4|geography|16384000|16384000|N|N|-4|N|16384000"},
        {"c_varbyte", "-4|varbyte|-4|-4|N|N|-4|N|-4"},
        {"c_decimal", "2|decimal|38|8|N|10|2|N|0"},
        {"c_dom", "4|int4|10|4|0|10|4|N|0"},
    });
}

// Same form as the test before, but the types come as text from the late-binding list and follow
// other rules. Text has size 2147483647 instead of 255, and oid is -5 instead of 4.
TEST_F(CatalogColumnsServerTest, LateBindingMapping)
{
    // Sizes are read from the parentheses: "character varying(300)" gives varchar with 300, which
    // is above 255 and so -1, and "decimal(8,3)" gives size 8 and 3 digits. A numeric without
    // parentheses has a NULL size and 0 digits. The length is NULL except for geometry, geography,
    // super and the two varbyte columns.
    ExpectDescriptions(Form::INFORMATION_SCHEMA, "colmap", "late", {
        {"l_text", "12|text|2147483647|N|0|0|12|N|N"},
        {"l_name", "12|name|2147483647|N|0|0|12|N|N"},
        {"l_bool", "-7|bool|1|N|0|0|-7|N|N"},
        {"l_cv300", "-1|varchar|300|N|0|0|-1|N|300"},
        {"l_vc100", "12|varchar|100|N|0|0|12|N|100"},
        {"l_vc20", "12|varchar|20|N|0|0|12|N|20"},
        {"l_char10", "1|character|10|N|0|0|1|N|10"},
        {"l_bpchar5", "1|bpchar|5|N|0|0|1|N|N"},
        {"l_date", "91|date|13|N|0|0|9|1|N"},
        {"l_time", "92|time|15|N|6|0|9|2|N"},
        // The digits test the whole type text.
        {"l_time3", "92|time|15|N|0|0|9|2|N"},
        {"l_tstz", "93|timestamptz|35|N|0|0|9|3|N"},
        {"l_ts", "93|timestamp|29|N|6|0|9|3|N"},
        {"l_smallint", "5|int2|5|N|0|10|5|N|N"},
        {"l_integer", "4|int4|10|N|0|10|4|N|N"},
        {"l_bigint", "-5|int8|19|N|0|10|-5|N|N"},
        {"l_num", "2|numeric|10|N|2|10|2|N|N"},
        {"l_numeric", "2|numeric|N|N|0|10|2|N|N"},
        {"l_dec", "3|decimal|8|N|3|10|3|N|N"},
        {"l_real", "7|float4|8|N|8|10|7|N|N"},
        {"l_double", "6|float8|17|N|17|10|6|N|N"},
        {"l_float", "6|float|17|N|0|0|6|N|N"},
        {"l_bytea", "-3|bytea|2147483647|N|0|0|-3|N|N"},
        {"l_oid", "-5|oid|10|N|0|10|-5|N|N"},
        {"l_arr", "2003|ARRAY|2147483647|N|0|0|2003|N|N"},
        {"l_geometry", "-4|geometry|-4|-4|N|N|-4|N|-4"},
        {"l_geography", "-4|geography|16384000|16384000|N|N|-4|N|16384000"},
        {"l_super", "-1|super|4194304|4194304|0|0|-1|N|4194304"},
        {"l_varbyte16", "-4|varbyte|16|16|0|N|-4|N|16"},
        {"l_binvar20", "-4|varbyte|20|20|0|N|-4|N|20"},
        {"l_string", "1111|string|2147483647|N|0|0|1111|N|16383"},
        {"l_json", "1111|json|2147483647|N|0|0|1111|N|N"},
    });
}

// The same columns as in InformationSchemaMapping, read through the schema views. TYPE_NAME can
// differ: c_char10 is char here and bpchar there, and the domain keeps its own name, dom_int.
TEST_F(CatalogColumnsServerTest, SchemaViewsMapping)
{
    // Many digits that are NULL in the information-schema form are 0 here, and the octet length is
    // also filled for numbers and times. An array has the octet length of its element type: 10 for
    // int4[], 5 for int2[], 8 for float4[], the same as c_int4, c_int2 and c_float4.
    ExpectDescriptions(Form::SCHEMA_VIEWS, "colmap", TYPES, {
        {"c_text", "12|text|255|255|0|0|12|N|255"},
        {"c_bool", "-7|bool|1|1|0|0|-7|N|1"},
        {"c_vc100", "12|varchar|100|100|0|0|12|N|100"},
        {"c_vc", "12|varchar|255|255|0|0|12|N|255"},
        {"c_vc300", "-1|varchar|300|300|0|0|-1|N|300"},
        {"c_char10", "1|char|10|10|0|0|1|N|10"},
        {"c_xml", "-1|xml|255|255|0|0|-1|N|510"},
        {"c_date", "91|date|10|6|0|0|9|1|13"},
        {"c_time", "92|time|15|6|6|0|9|2|15"},
        {"c_timetz", "92|timetz|21|6|6|0|9|2|21"},
        {"c_ts", "93|timestamp|26|16|6|0|9|3|26"},
        {"c_tstz", "93|timestamptz|35|16|6|0|9|3|35"},
        {"c_int2", "5|int2|5|2|0|10|5|N|5"},
        {"c_int4", "4|int4|10|4|0|10|4|N|10"},
        {"c_oid", "4|oid|10|4|0|10|4|N|10"},
        {"c_xid", "4|xid|10|4|0|10|4|N|0"},
        {"c_int8", "-5|int8|19|8|0|10|-5|N|19"},
        {"c_float4", "7|float4|9|4|8|10|7|N|8"},
        {"c_float8", "6|float8|17|8|17|10|6|N|17"},
        {"c_uuid", "-11|uuid|36|16|0|0|-11|N|0"},
        {"c_num", "2|numeric|28|30|6|10|2|N|0"},
        {"c_num10_2", "2|numeric|10|12|2|10|2|N|0"},
        // DECIMAL(19,2), as the result columns describe money.
        {"c_money", "3|money|19|21|2|10|3|N|0"},
        {"c_bytea", "-3|bytea|255|255|0|0|-3|N|255"},
        {"c_bit", "12|bit|3|3|0|0|12|N|1"},
        {"c_interval", "12|interval|32|32|0|0|12|N|0"},
        {"c_name", "12|name|63|63|0|0|12|N|0"},
        {"c_inet", "12|inet|50|50|0|0|12|N|0"},
        {"c_cidr", "12|cidr|50|50|0|0|12|N|0"},
        {"c_macaddr", "12|macaddr|17|17|0|0|12|N|0"},
        {"c_tsvector", "12|tsvector|255|255|0|0|12|N|510"},
        {"c_arr", "12|_int4|255|255|0|0|12|N|10"},
        {"c_arr2", "12|_int2|255|255|0|0|12|N|5"},
        {"c_arrf4", "12|_float4|255|255|0|0|12|N|8"},
        {"c_json", "12|json|255|255|0|0|12|N|0"},
        {"c_super", "-1|super|4194304|4194304|N|N|-1|N|4194304"},
        {"c_geometry", "-4|geometry|-4|-4|N|N|-4|N|-4"},
        {"c_geography", "-4|geography|16384000|16384000|N|N|-4|N|16384000"},
        {"c_varbyte", "-4|varbyte|-4|-4|N|N|-4|N|-4"},
        {"c_decimal", "2|decimal|38|8|0|10|2|N|N"},
        {"c_dom", "4|dom_int|10|4|0|10|4|N|10"},
    });
    // These columns are declared as text and get their type from the rows registered with the
    // fixture. "binary varying(16)" is read as varbyte of 16. "decimal(10,2)" is no known name in
    // this form: it stays 12 with the whole text as TYPE_NAME and size 255, yet its digits are 2
    // and its octet length 10. A bit without a registered length has a NULL size.
    ExpectDescriptions(Form::SCHEMA_VIEWS, "colmap", "texts", {
        {"r_binvar", "-4|varbyte|16|16|N|0|-4|N|16"},
        {"r_varbyte16", "-4|varbyte|16|16|N|0|-4|N|16"},
        {"r_string", "12|string|255|255|0|0|12|N|16383"},
        {"r_dec", "12|decimal(10,2)|255|255|2|0|12|N|10"},
        {"r_vc20", "12|varchar(20)|255|255|0|0|12|N|20"},
        {"r_char8", "12|char(8)|255|255|0|0|12|N|8"},
        {"r_array", "12|_x|255|255|0|0|12|N|0"},
        {"r_char", "1|char|4|4|0|0|1|N|4"},
        {"r_bit", "12|bit|N|N|0|0|12|N|1"},
        {"r_float", "6|float8|17|8|17|10|6|N|17"},
        {"r_double", "6|float8|17|8|17|10|6|N|17"},
        {"r_int", "4|int4|10|4|0|10|4|N|10"},
        {"r_varbit", "12|varbit|5|5|0|0|12|N|0"},
        {"r_bpchar", "1|bpchar|7|7|0|0|1|N|7"},
    });
}

// This form has its own table of types. For int4, for example, the length repeats the size of 10,
// where the other two forms give 4 bytes.
TEST_F(CatalogColumnsServerTest, CrossDatabaseMapping)
{
    // Missing lengths are not filled in from the settings: varchar without a length has NULL size
    // and length, where the other forms give 255. Types without a mapping of their own, such as
    // xid and money, fall to 12 with size 255. The decimal column comes out as 3 with the name
    // numeric, not as 2 with decimal.
    ExpectDescriptions(Form::CROSS_DATABASE, "colmap", TYPES, {
        {"c_text", "12|text|255|N|0|0|12|N|N"},
        {"c_bool", "-7|bool|N|1|0|0|-7|N|N"},
        {"c_vc100", "12|varchar|100|100|0|0|12|N|100"},
        {"c_vc", "12|varchar|N|N|0|0|12|N|N"},
        {"c_char10", "1|character|10|10|0|0|1|N|10"},
        {"c_xml", "12|xml|255|N|0|0|12|N|N"},
        {"c_date", "91|date|13|13|0|0|9|1|N"},
        {"c_time", "92|time|15|15|6|0|9|2|N"},
        {"c_timetz", "92|timetz|21|21|6|0|9|2|N"},
        {"c_ts", "93|timestamp|29|29|6|0|9|3|N"},
        {"c_tstz", "93|timestamptz|35|35|0|0|9|3|N"},
        {"c_int2", "5|int2|5|5|0|10|5|N|N"},
        {"c_int4", "4|int4|10|10|0|10|4|N|N"},
        {"c_oid", "-5|oid|10|10|0|10|-5|N|N"},
        {"c_xid", "12|xid|255|N|0|10|12|N|N"},
        {"c_int8", "-5|int8|19|19|0|10|-5|N|N"},
        {"c_float4", "7|float4|8|8|8|10|7|N|N"},
        {"c_float8", "6|float8|17|17|17|10|6|N|N"},
        {"c_num", "2|numeric|N|N|N|10|2|N|N"},
        {"c_num10_2", "2|numeric|10|10|2|10|2|N|N"},
        {"c_money", "12|money|255|N|0|10|12|N|N"},
        {"c_bytea", "-3|bytea|255|N|0|0|-3|N|N"},
        {"c_bit", "-7|bit|1|1|0|0|-7|N|N"},
        {"c_name", "12|name|255|N|0|0|12|N|N"},
        {"c_arr", "12|_int4|255|N|0|0|12|N|N"},
        {"c_super", "-1|super|4194304|4194304|N|N|-1|N|4194304"},
        {"c_geometry", "-4|geometry|-4|-4|N|N|-4|N|-4"},
        {"c_geography", "-4|geography|16384000|16384000|N|N|-4|N|16384000"},
        {"c_varbyte", "-4|varbyte|-4|-4|N|N|-4|N|-4"},
        {"c_decimal", "3|numeric|N|N|0|10|3|N|N"},
    });
    // The exact type text decides. "float" and "double" give 6 but "float8" gives 8. "char" with a
    // length of 4 is 1 with size 4, while the same word in quotes is another type with size 255.
    // "_x" is reported as an array with 2003, although _int4 in the table above stays 12.
    ExpectDescriptions(Form::CROSS_DATABASE, "colmap", "texts", {
        {"r_binvar", "-4|varbyte|16|16|N|N|-4|N|16"},
        {"r_varbyte16", "-4|varbyte|16|16|N|N|-4|N|16"},
        {"r_string", "12|string|255|N|0|0|12|N|N"},
        {"r_array", "2003|_x|255|N|0|0|2003|N|N"},
        {"r_nvarchar", "12|nvarchar|30|30|0|0|12|N|30"},
        {"r_nchar", "1|nchar|5|5|0|0|1|N|5"},
        {"r_char", "1|char|4|4|0|0|1|N|4"},
        {"r_qchar", "1|\"char\"|255|N|0|0|1|N|N"},
        {"r_bit", "-7|bit|1|1|0|0|-7|N|N"},
        {"r_float", "6|float|17|17|0|0|6|N|N"},
        {"r_double", "6|double precision|17|17|17|10|6|N|N"},
        {"r_float8", "8|float8|17|17|17|10|8|N|N"},
        {"r_int", "4|int|10|10|0|0|4|N|N"},
        {"r_bpchar", "1|bpchar|7|7|0|0|1|N|7"},
    });
}

// The types of these columns are the external_type texts in the fixture, not the declared type,
// which is text for all of them.
TEST_F(CatalogColumnsServerTest, ExternalColumnsMapping)
{
    // The radix is 10 in all of these rows, also for text and dates. A varchar without a length
    // has size 0, not 255, and varchar(256) stays 12 although it is above the limit. The names
    // varchar and char lose their parentheses, while nvarchar(30), nchar(4) and bpchar(6) keep
    // them. The array name _int4 is described like a plain int.
    ExpectDescriptions(Form::EXTERNAL_COLUMNS, "colmap_ext", "ext", {
        {"e_qchar", "1|\"char\"|255|N|0|10|1|N|N"},
        {"e_text", "12|text|255|N|0|10|12|N|N"},
        {"e_bool", "-7|bool|1|N|0|10|-7|N|N"},
        {"e_boolean", "-7|bool|1|N|0|10|-7|N|N"},
        {"e_date", "91|date|13|N|0|10|9|1|N"},
        {"e_time", "92|time|15|N|6|10|9|2|N"},
        {"e_timewo", "92|time|15|N|6|10|9|2|N"},
        {"e_timetz", "92|timetz|21|N|6|10|9|2|N"},
        {"e_ts", "93|timestamp|29|N|6|10|9|3|N"},
        {"e_tstz", "93|timestamptz|35|N|0|10|9|3|N"},
        {"e_tswtz", "93|timestamptz|35|N|0|10|9|3|N"},
        {"e_smallint", "5|smallint|5|N|0|10|5|N|N"},
        {"e_int", "4|int|10|N|0|10|4|N|N"},
        {"e_arr4", "4|_int4|10|N|0|10|4|N|N"},
        {"e_bigint", "-5|bigint|19|N|0|10|-5|N|N"},
        {"e_oid", "-5|oid|10|N|0|10|-5|N|N"},
        {"e_real", "7|real|8|N|8|10|7|N|N"},
        {"e_arrf4", "7|_float4|8|N|0|10|7|N|N"},
        {"e_float", "6|float|17|N|0|10|6|N|N"},
        {"e_double", "6|double precision|17|N|17|10|6|N|N"},
        {"e_float8", "6|float8|17|N|17|10|6|N|N"},
        {"e_bytea", "-3|bytea|255|N|0|10|-3|N|N"},
        {"e_name", "12|name|255|N|0|10|12|N|N"},
        {"e_array", "2003|ARRAY|255|N|0|10|2003|N|N"},
        {"e_geometry", "-4|geometry|-4|-4|N|10|-4|N|-4"},
        {"e_geography", "-4|geography|16384000|16384000|N|10|-4|N|16384000"},
        {"e_super", "-1|super|4194304|4194304|N|10|-1|N|4194304"},
        {"e_varbyte", "-4|varbyte|-4|-4|N|10|-4|N|-4"},
        {"e_binvar", "-4|varbyte|-4|-4|N|10|-4|N|-4"},
        {"e_string", "12|string|255|N|0|10|12|N|16383"},
        {"e_nvarchar", "12|nvarchar(30)|30|N|0|10|12|N|30"},
        {"e_vc256", "12|varchar|256|N|0|10|12|N|256"},
        {"e_vc", "12|varchar|0|N|0|10|12|N|0"},
        {"e_cv20", "12|varchar|20|N|0|10|12|N|20"},
        {"e_char8", "1|char|8|N|0|10|1|N|8"},
        {"e_character5", "1|char|5|N|0|10|1|N|5"},
        {"e_nchar4", "1|nchar(4)|4|N|0|10|1|N|4"},
        {"e_bpchar6", "1|bpchar(6)|6|N|0|10|1|N|6"},
        // The scale is the digits after the comma.
        {"e_dec", "3|numeric|10|N|2|10|3|N|N"},
        {"e_num", "2|numeric|5|N|2|10|2|N|N"},
        {"e_varbyte16", "-4|varbyte|16|16|N|10|-4|N|16"},
        {"e_binvar20", "-4|varbyte|20|20|N|10|-4|N|20"},
        {"e_json", "12|json|255|N|0|10|12|N|N"},
    });
}

// The settings variants, each on the columns it changes, in every form.
TEST_F(CatalogColumnsServerTest, SettingsVariants)
{
    // The values are separate bits so that settings can be combined, as in TEXT_LONG | UNICODE.
    // Inside this test the name hides the Variant class that Build uses.
    enum Variant {
        UNICODE = 1,
        TEXT_LONG = 2,
        BOOL_CHAR = 4,
        BYTEA_LONG = 8,
        MAX_VARCHAR_100 = 16,
        // Works the other way round from the rest: when this bit is set, m_odbc3 is turned off.
        ODBC2 = 32
    };
    // One setting, one form and one column, with the full description expected. A setting is
    // tested where it has an effect, and in some places to show that it has none.
    struct Check {
        // An int, because joining two enumerators with | gives an int and not a Variant.
        int variant;
        Form form;
        const char* table;
        const char* column;
        const char* expected;
    };
    // Unicode turns 12, 1 and -1 into -9, -8 and -10. Lengths in bytes double where they are
    // known, so varchar(100) gives 100 and 200, but external columns keep their octet length.
    // Booleans as characters stay 12 even with Unicode. With a limit of 100, varchar(100) stays 12
    // and varchar(101) becomes -1, except in the cross-database and external forms. ODBC 2 changes
    // 91, 92 and 93 to 9, 10 and 11 and leaves SQL_DATA_TYPE at 9.
    const Check checks[] = {
        {UNICODE, Form::SCHEMA_VIEWS, TYPES, "c_text", "-9|text|255|255|0|0|-9|N|510"},
        {UNICODE, Form::SCHEMA_VIEWS, TYPES, "c_vc100", "-9|varchar|100|200|0|0|-9|N|200"},
        {UNICODE, Form::SCHEMA_VIEWS, TYPES, "c_char10", "-8|char|10|20|0|0|-8|N|20"},
        {UNICODE, Form::SCHEMA_VIEWS, TYPES, "c_vc300", "-10|varchar|300|600|0|0|-10|N|600"},
        {UNICODE, Form::INFORMATION_SCHEMA, TYPES, "c_text", "-9|text|255|255|N|0|-9|N|510"},
        {UNICODE, Form::INFORMATION_SCHEMA, TYPES, "c_char10", "-8|bpchar|10|20|N|0|-8|N|20"},
        {UNICODE, Form::INFORMATION_SCHEMA, "late", "l_cv300", "-10|varchar|300|N|0|0|-10|N|300"},
        {UNICODE, Form::CROSS_DATABASE, TYPES, "c_vc100", "-9|varchar|100|200|0|0|-9|N|200"},
        {UNICODE, Form::CROSS_DATABASE, TYPES, "c_char10", "-8|character|10|20|0|0|-8|N|20"},
        {UNICODE, Form::EXTERNAL_COLUMNS, "ext", "e_vc256", "-9|varchar|256|N|0|10|-9|N|256"},
        {UNICODE, Form::EXTERNAL_COLUMNS, "ext", "e_char8", "-8|char|8|N|0|10|-8|N|8"},
        {TEXT_LONG, Form::SCHEMA_VIEWS, TYPES, "c_text", "-1|text|8190|8190|0|0|-1|N|16380"},
        {TEXT_LONG | UNICODE, Form::SCHEMA_VIEWS, TYPES, "c_text", "-10|text|8190|8190|0|0|-10|N|16380"},
        {TEXT_LONG, Form::INFORMATION_SCHEMA, TYPES, "c_text", "-1|text|8190|8190|N|0|-1|N|16380"},
        {TEXT_LONG, Form::INFORMATION_SCHEMA, "late", "l_text", "-1|text|2147483647|N|0|0|-1|N|N"},
        {TEXT_LONG, Form::CROSS_DATABASE, TYPES, "c_text", "-1|text|255|N|0|0|-1|N|N"},
        {TEXT_LONG, Form::EXTERNAL_COLUMNS, "ext", "e_text", "-1|text|255|N|0|10|-1|N|N"},
        {BOOL_CHAR, Form::SCHEMA_VIEWS, TYPES, "c_bool", "12|bool|5|5|0|0|12|N|1"},
        {BOOL_CHAR | UNICODE, Form::SCHEMA_VIEWS, TYPES, "c_bool", "12|bool|5|5|0|0|12|N|1"},
        {BOOL_CHAR, Form::INFORMATION_SCHEMA, TYPES, "c_bool", "12|bool|5|5|N|0|12|N|0"},
        {BOOL_CHAR, Form::INFORMATION_SCHEMA, "late", "l_bool", "12|bool|5|N|0|0|12|N|N"},
        {BOOL_CHAR, Form::CROSS_DATABASE, TYPES, "c_bool", "12|bool|N|5|0|0|12|N|N"},
        {BOOL_CHAR | UNICODE, Form::EXTERNAL_COLUMNS, "ext", "e_bool", "12|bool|1|N|0|10|12|N|N"},
        // MaxBytea also as long varbinary: ODBC reads a COLUMN_SIZE of 0
        // as a column where no byte fits.
        {BYTEA_LONG, Form::SCHEMA_VIEWS, TYPES, "c_bytea", "-4|bytea|255|255|0|0|-4|N|255"},
        {BYTEA_LONG, Form::INFORMATION_SCHEMA, TYPES, "c_bytea", "-4|bytea|255|255|N|0|-4|N|255"},
        {BYTEA_LONG, Form::INFORMATION_SCHEMA, "late", "l_bytea", "-4|bytea|2147483647|N|0|0|-4|N|N"},
        {BYTEA_LONG, Form::CROSS_DATABASE, TYPES, "c_bytea", "-4|bytea|255|N|0|0|-4|N|N"},
        {BYTEA_LONG, Form::EXTERNAL_COLUMNS, "ext", "e_bytea", "-4|bytea|255|N|0|10|-4|N|N"},
        {MAX_VARCHAR_100, Form::SCHEMA_VIEWS, TYPES, "c_vc100", "12|varchar|100|100|0|0|12|N|100"},
        {MAX_VARCHAR_100, Form::SCHEMA_VIEWS, TYPES, "c_vc101", "-1|varchar|101|101|0|0|-1|N|101"},
        {MAX_VARCHAR_100, Form::SCHEMA_VIEWS, TYPES, "c_text", "12|text|100|100|0|0|12|N|100"},
        {MAX_VARCHAR_100, Form::INFORMATION_SCHEMA, TYPES, "c_vc100", "12|varchar|100|100|N|0|12|N|100"},
        {MAX_VARCHAR_100, Form::INFORMATION_SCHEMA, TYPES, "c_vc101", "-1|varchar|101|101|N|0|-1|N|101"},
        {MAX_VARCHAR_100, Form::INFORMATION_SCHEMA, "late", "l_vc100", "12|varchar|100|N|0|0|12|N|100"},
        {MAX_VARCHAR_100, Form::INFORMATION_SCHEMA, "late", "l_vc101", "-1|varchar|101|N|0|0|-1|N|101"},
        {MAX_VARCHAR_100, Form::CROSS_DATABASE, TYPES, "c_vc101", "12|varchar|101|101|0|0|12|N|101"},
        {MAX_VARCHAR_100, Form::EXTERNAL_COLUMNS, "ext", "e_vc101", "12|varchar|101|N|0|10|12|N|101"},
        {ODBC2, Form::SCHEMA_VIEWS, TYPES, "c_date", "9|date|10|6|0|0|9|1|13"},
        {ODBC2, Form::SCHEMA_VIEWS, TYPES, "c_time", "10|time|15|6|6|0|9|2|15"},
        {ODBC2, Form::SCHEMA_VIEWS, TYPES, "c_ts", "11|timestamp|26|16|6|0|9|3|26"},
        {ODBC2, Form::INFORMATION_SCHEMA, TYPES, "c_date", "9|date|10|6|N|0|9|1|0"},
        {ODBC2, Form::INFORMATION_SCHEMA, "late", "l_time", "10|time|15|N|6|0|9|2|N"},
        {ODBC2, Form::CROSS_DATABASE, TYPES, "c_ts", "11|timestamp|29|29|6|0|9|3|N"},
        {ODBC2, Form::EXTERNAL_COLUMNS, "ext", "e_date", "9|date|13|N|0|10|9|1|N"},
    };
    for (const Check& c : checks) {
        // All six settings are written for each check, whether the bit is set or not, so no check
        // inherits a value from the one before.
        m_settings.m_useUnicode = c.variant & UNICODE;
        m_settings.m_textAsLongVarchar = c.variant & TEXT_LONG;
        m_settings.m_boolsAsChar = c.variant & BOOL_CHAR;
        m_settings.m_byteaAsLongVarBinary = c.variant & BYTEA_LONG;
        // Both values are needed: without the 255 the first check after a MAX_VARCHAR_100 entry
        // would still run with 100.
        m_settings.m_maxVarchar = c.variant & MAX_VARCHAR_100 ? 100 : 255;
        m_settings.m_odbc3 = !(c.variant & ODBC2);
        // For SCHEMA_VIEWS, Describe queries with "%" and uses this name only to pick the rows.
        const char* schema = c.form == Form::EXTERNAL_COLUMNS ? "colmap_ext" : "colmap";
        const std::map<std::string, std::string> got = Describe(c.form, schema, c.table);
        const auto it = got.find(c.column);
        // Fatal, because the next line reads through the iterator, which must not be the end of
        // the map.
        ASSERT_TRUE(it != got.end()) << c.column;
        EXPECT_EQ(c.expected, it->second) << c.column << " variant " << c.variant << " form "
                                          << static_cast<int>(c.form);
    }
}

// The regular expressions' backslashes follow the session's string syntax:
// parentheses are stripped and read in both.
TEST_F(CatalogColumnsServerTest, BackslashesFollowStandardConformingStrings)
{
    // With the setting off, a backslash in a plain literal is an escape and has to be doubled to
    // reach the regular expression. With it on, a backslash is an ordinary character. A text
    // written for the wrong mode would lose its backslashes or have too many, and the lengths
    // below would come out wrong.
    for (const char* conforming : {"off", "on"}) {
        // The SET goes to the client's own connection, the one that Run uses, because the setting
        // belongs to the session. Describe builds its text afterwards, so the text can follow the
        // new value.
        pg_result* r = PQexec(
            m_client->GetPGConn(),
            (std::string("SET escape_string_warning = off; SET standard_conforming_strings = ") + conforming)
                .c_str());
        ASSERT_EQ(PGRES_COMMAND_OK, PQresultStatus(r)) << PQresultErrorMessage(r);
        PQclear(r);
        std::map<std::string, std::string> late = Describe(Form::INFORMATION_SCHEMA, "colmap", "late");
        // Reading 300 out of "character varying(300)" requires the pattern to match a literal
        // parenthesis. If the column were missing, operator[] would give an empty string and the
        // comparison would fail.
        EXPECT_EQ("-1|varchar|300|N|0|0|-1|N|300", late["l_cv300"]) << conforming;
        std::map<std::string, std::string> ext = Describe(Form::EXTERNAL_COLUMNS, "colmap_ext", "ext");
        EXPECT_EQ("12|varchar|256|N|0|10|12|N|256", ext["e_vc256"]) << conforming;
        // The opposite case: "varchar" has no parentheses, so there is nothing to read and the
        // size is 0 in both modes.
        EXPECT_EQ("12|varchar|0|N|0|10|12|N|0", ext["e_vc"]) << conforming;
    }
}

// The builder replaces what the output held and reads only NULL-ness and "%".
TEST_F(CatalogColumnsServerTest, TextDependsOnNullPatternOnly)
{
    SetForm(Form::INFORMATION_SCHEMA);
    // Schema and column are given and the table is NULL. The catalog value has no effect, since
    // this form has no catalog condition; the next line passes NULL there and expects the same
    // text.
    const std::string a = Build({{"x", "s", nullptr, "c"}});
    EXPECT_EQ(a, Build({{nullptr, "other", nullptr, "y%"}}));
    EXPECT_EQ(std::string::npos, a.find("left over"));
    // Numbers are given out over the restrictions that are present, so the column is $2 and not $3
    // when the table is NULL. Run packs its parameters the same way.
    EXPECT_NE(std::string::npos, a.find("table_schema LIKE $1::varchar  AND column_name LIKE $2::varchar "));
    SetForm(Form::SCHEMA_VIEWS);
    // The two patterns mean the same to LIKE, but the builder compares the text itself: exactly
    // "%" counts as no schema choice, and "%%" is treated like a named schema.
    EXPECT_NE(Build({{nullptr, "%", nullptr, nullptr}}), Build({{nullptr, "%%", nullptr, nullptr}}));
    EXPECT_NE(std::string::npos, Build({{nullptr, "%%", nullptr, nullptr}}).find("svv_external_columns"));
    EXPECT_NE(std::string::npos, Build({{nullptr, "%", nullptr, nullptr}}).find("svv_columns"));
}
