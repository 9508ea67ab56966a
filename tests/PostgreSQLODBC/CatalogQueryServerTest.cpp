// The simple catalog query texts on PostgreSQL 15 with the catalog fixture:
// each text is prepared with its placeholders and run with the values the
// catalog execution sends, in both database modes and both ODBC versions.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CatalogFixture.h"
#include "CatalogQueryBuilder.h"
#include "ClientTestUtil.h"
#include "GatewayUtil.h"
#include "PGOClient.h"
#include "PGOSettings.h"
#include "TestEnv.h"
#include "WireTestUtil.h"

using namespace Talvik::PostgreSQLODBC;
using Talvik::DSI::DSIMetadataTableID;
using Talvik::Support::talvik_wstring;
using Talvik::Support::Variant;
using plenth_test::ConnPtr;
using plenth_test::ResultPtr;

namespace {

// Runs the catalog query texts made by CatalogQueryBuilder as prepared statements on a PostgreSQL
// server and compares column names and rows with a table of expected answers. The suite setup
// loads the fixture and starts the gateway once, and SetUp then gives each test its own settings
// and client. For a table case the mode must be set before the text is built, because the builder
// gets the client and no mode argument. The text then goes to Run with the values that belong to
// its placeholders. The mode values are single bits, so they can be combined.
enum Mode : unsigned { CURRENT = 0, ODBC2 = 1, TABLE_TYPES = 2, CROSS = 4, NOT_CONNECTED = 8 };

// One catalog call together with the answer expected from the server.
struct Case {
    const char* what;
    DSIMetadataTableID id;
    // The order is catalog, schema, then table or procedure name. The catalog argument never turns
    // up in params, which is why some cases pass "ignored" or "other" there.
    std::vector<const char*> args;    // null: a NULL argument
    // Mode bits joined with |, so CROSS | ODBC2 is 5.
    unsigned mode;
    // A null argument takes no placeholder: {nullptr, nullptr, "ord_rs"} sends the single value
    // "ord_rs".
    std::vector<const char*> params;  // the values sent, in placeholder order
    const char* columns;              // upper-cased, comma separated
    // An empty cell and a NULL cell stay distinct: "dialect|<null>|<null>|<null>|" has three NULLs
    // and then an empty REMARKS.
    std::vector<std::string> rows;    // cells joined by '|', NULL as <null>
    // With exact set and no rows listed, the case demands an empty result.
    bool exact;                       // else rows must appear in this order among others
    std::vector<std::string> absent;  // rows that must not appear
};

// The expected rows spell this name out in their catalog column, so a change here has to be made
// there as well.
const char FIXTURE_DB[] = "dialect";

// Name arguments are chosen to show whether patterns apply. For table privileges "ord_rs" finds
// orders because the underscore matches any one character, while "item\_tot%" has the underscore
// escaped and still finds item_total. For primary keys "item_" must find nothing, although as a
// pattern it would match items. The items key expects region before id, so KEY_SEQ has to follow
// the order of the key and not the alphabet.
const Case kCases[] = {
    {"catalogs, current database", Talvik::DSI::DSI_META_CATALOGS_ONLY, {}, CURRENT, {},
     "TABLE_CAT,TABLE_SCHEM,TABLE_NAME,TABLE_TYPE,REMARKS", {"dialect|<null>|<null>|<null>|"}, true, {}},
    {"catalogs, cross-database", Talvik::DSI::DSI_META_CATALOGS_ONLY, {}, CROSS, {},
     "TABLE_CAT,TABLE_SCHEM,TABLE_NAME,TABLE_TYPE,REMARKS",
     {"dialect|<null>|<null>|<null>|", "postgres|<null>|<null>|<null>|"}, true, {}},
    {"catalogs, ODBC 2", Talvik::DSI::DSI_META_CATALOGS_ONLY, {}, ODBC2, {},
     "TABLE_QUALIFIER,TABLE_OWNER,TABLE_NAME,TABLE_TYPE,REMARKS", {"dialect|<null>|<null>|<null>|"}, true, {}},
    {"schemas, system schemas hidden", Talvik::DSI::DSI_META_SCHEMAS_ONLY, {}, CURRENT, {},
     "TABLE_CAT,TABLE_SCHEM,TABLE_NAME,TABLE_TYPE,REMARKS",
     {"<null>|catalog_fixture|<null>|<null>|", "<null>|catalog_fixture_ext|<null>|<null>|", "<null>|public|<null>|<null>|"},
     false,
     {"<null>|pg_catalog|<null>|<null>|", "<null>|information_schema|<null>|<null>|", "<null>|pg_toast|<null>|<null>|"}},
    {"schemas, with table types", Talvik::DSI::DSI_META_SCHEMAS_ONLY, {}, TABLE_TYPES, {},
     "TABLE_CAT,TABLE_SCHEM,TABLE_NAME,TABLE_TYPE,REMARKS",
     {"<null>|catalog_fixture|<null>|<null>|", "<null>|information_schema|<null>|<null>|",
      "<null>|pg_catalog|<null>|<null>|", "<null>|pg_toast|<null>|<null>|"},
     false, {}},
    {"schemas, cross-database, ODBC 2", Talvik::DSI::DSI_META_SCHEMAS_ONLY, {}, CROSS | ODBC2, {},
     "TABLE_QUALIFIER,TABLE_OWNER,TABLE_NAME,TABLE_TYPE,REMARKS",
     {"<null>|catalog_fixture|<null>|<null>|", "<null>|catalog_fixture_ext|<null>|<null>|"}, false,
     {"<null>|pg_catalog|<null>|<null>|"}},
    {"table types", Talvik::DSI::DSI_META_TABLE_TYPES_ONLY, {}, CURRENT, {},
     "TABLE_CAT,TABLE_SCHEM,TABLE_NAME,TABLE_TYPE,REMARKS",
     {"<null>|<null>|<null>|TABLE|", "<null>|<null>|<null>|VIEW|"}, true, {}},
    {"table types, detailed", Talvik::DSI::DSI_META_TABLE_TYPES_ONLY, {}, TABLE_TYPES | CROSS, {},
     "TABLE_CAT,TABLE_SCHEM,TABLE_NAME,TABLE_TYPE,REMARKS",
     {"<null>|<null>|<null>|EXTERNAL TABLE|", "<null>|<null>|<null>|LOCAL TEMPORARY|",
      "<null>|<null>|<null>|SYSTEM TABLE|", "<null>|<null>|<null>|TABLE|", "<null>|<null>|<null>|VIEW|"},
     true, {}},
    {"table types, detailed, before the connect completed", Talvik::DSI::DSI_META_TABLE_TYPES_ONLY, {},
     TABLE_TYPES | NOT_CONNECTED, {}, "TABLE_CAT,TABLE_SCHEM,TABLE_NAME,TABLE_TYPE,REMARKS",
     {"<null>|<null>|<null>|LOCAL TEMPORARY|", "<null>|<null>|<null>|SYSTEM TABLE|", "<null>|<null>|<null>|TABLE|",
      "<null>|<null>|<null>|VIEW|"},
     true, {}},
    {"table privileges, schema and table", Talvik::DSI::DSI_META_TABLE_PRIVILEGES,
     {"ignored", "catalog_fixture", "item%"}, CURRENT, {"catalog_fixture", "item%"},
     "TABLE_CAT,TABLE_SCHEM,TABLE_NAME,GRANTOR,GRANTEE,PRIVILEGE,IS_GRANTABLE",
     {"dialect|catalog_fixture|item_names|postgres|PUBLIC|SELECT|NO", "dialect|catalog_fixture|items|postgres|PUBLIC|SELECT|NO"},
     true, {}},
    {"table privileges, table only", Talvik::DSI::DSI_META_TABLE_PRIVILEGES, {nullptr, nullptr, "ord_rs"}, CROSS,
     {"ord_rs"}, "TABLE_CAT,TABLE_SCHEM,TABLE_NAME,GRANTOR,GRANTEE,PRIVILEGE,IS_GRANTABLE",
     {"dialect|catalog_fixture|orders|postgres|PUBLIC|SELECT|NO"}, true, {}},
    {"table privileges, no restriction, ODBC 2", Talvik::DSI::DSI_META_TABLE_PRIVILEGES, {nullptr, nullptr, nullptr},
     ODBC2, {}, "TABLE_QUALIFIER,TABLE_OWNER,TABLE_NAME,GRANTOR,GRANTEE,PRIVILEGE,IS_GRANTABLE",
     {"dialect|catalog_fixture|orders|postgres|PUBLIC|SELECT|NO",
      "dialect|catalog_fixture_ext|sales|postgres|PUBLIC|SELECT|NO"},
     false, {}},
    {"primary keys, two-column key", Talvik::DSI::DSI_META_PRIMARY_KEYS, {"ignored", "catalog_fixture", "items"},
     CURRENT, {"catalog_fixture", "items"}, "TABLE_CAT,TABLE_SCHEM,TABLE_NAME,COLUMN_NAME,KEY_SEQ,PK_NAME",
     {"dialect|catalog_fixture|items|region|1|items_pkey", "dialect|catalog_fixture|items|id|2|items_pkey"}, true,
     {}},
    // "=" is no pattern: the underscore matches itself only.
    {"primary keys, no pattern matching", Talvik::DSI::DSI_META_PRIMARY_KEYS, {nullptr, "catalog_fixture", "item_"},
     CURRENT, {"catalog_fixture", "item_"}, "TABLE_CAT,TABLE_SCHEM,TABLE_NAME,COLUMN_NAME,KEY_SEQ,PK_NAME", {}, true,
     {}},
    {"primary keys, table only, cross-database, ODBC 2", Talvik::DSI::DSI_META_PRIMARY_KEYS,
     {"other", nullptr, "orders"}, CROSS | ODBC2, {"orders"},
     "TABLE_QUALIFIER,TABLE_OWNER,TABLE_NAME,COLUMN_NAME,KEY_SEQ,PK_NAME",
     {"dialect|catalog_fixture|orders|order_id|1|orders_pkey"}, true, {}},
    {"procedures, function and procedure", Talvik::DSI::DSI_META_PROCEDURES, {"ignored", "catalog_fixture", "%"},
     CROSS, {"catalog_fixture", "%"},
     "PROCEDURE_CAT,PROCEDURE_SCHEM,PROCEDURE_NAME,NUM_INPUT_PARAMS,NUM_OUTPUT_PARAMS,NUM_RESULT_SETS,REMARKS,"
     "PROCEDURE_TYPE",
     {"dialect|catalog_fixture|add_item|||||1", "dialect|catalog_fixture|item_total|||||2"}, true, {}},
    {"procedures, name only, ODBC 2", Talvik::DSI::DSI_META_PROCEDURES, {nullptr, nullptr, "item\\_tot%"}, ODBC2,
     {"item\\_tot%"},
     "PROCEDURE_QUALIFIER,PROCEDURE_OWNER,PROCEDURE_NAME,NUM_INPUT_PARAMS,NUM_OUTPUT_PARAMS,NUM_RESULT_SETS,REMARKS,"
     "PROCEDURE_TYPE",
     {"dialect|catalog_fixture|item_total|||||2"}, true, {}},
};

class CatalogQueryServerTest : public ::testing::Test {
protected:
    // The order matters: the fixture can be loaded only into a running server, and the port is
    // known only after the gateway has started.
    static void SetUpTestSuite()
    {
        clienttest::RecordProductInfo();
        plenth_test::PgServer& server = plenth_test::SharedPgServer();
        ASSERT_TRUE(server.Running()) << server.Error();
        std::string error;
        ASSERT_TRUE(dialecttest::LoadCatalogFixture(server, &error)) << error;
        // The pointer is null when the server or the gateway did not start, so it is checked
        // before the port is read.
        clienttest::Gateway* gateway = clienttest::SharedGateway();
        ASSERT_TRUE(gateway);
        // Clients connect to the gateway's port, not to the server's own.
        s_port = gateway->port;
    }

    // Starts from ODBC 3 and the current database only; tests that need another mode call SetMode
    // afterwards.
    void SetUp() override
    {
        m_settings = clienttest::Settings("127.0.0.1", s_port, "scram_user", "scram_user_pw");
        // Settings() fills in "postgres", which does not hold the fixture, so the name is replaced
        // before the client is made.
        m_settings.m_database = FIXTURE_DB;
        m_settings.m_odbc3 = true;
        m_settings.m_currentDbOnly = true;
        m_client.reset(new PGOClient(m_settings, nullptr, nullptr));
        // Set by hand after the client exists. This is only a flag in the settings: clearing it
        // for NOT_CONNECTED does not close the session that Run uses.
        m_settings.m_isConnected = true;
    }

    // Assigns all five flags each time, so nothing carries over from the previous case. For CROSS
    // | ODBC2 (5), m_odbc3, m_enableTableTypes and m_currentDbOnly become false, and
    // m_datashareEnabled and m_isConnected become true.
    void SetMode(unsigned in_mode)
    {
        m_settings.m_odbc3 = (in_mode & ODBC2) == 0;
        m_settings.m_enableTableTypes = (in_mode & TABLE_TYPES) != 0;
        // CROSS drives this flag and the next one in opposite directions, so the two cannot
        // contradict each other.
        m_settings.m_currentDbOnly = (in_mode & CROSS) == 0;
        m_settings.m_datashareEnabled = (in_mode & CROSS) != 0;
        m_settings.m_isConnected = (in_mode & NOT_CONNECTED) == 0;
    }

    // Runs the text as a prepared statement with the values; the column names
    // upper-cased, then the rows.
    std::vector<std::string> Run(const std::string& in_sql, const std::vector<const char*>& in_params,
                                 std::string* out_columns)
    {
        // The connection belongs to the client, so it is not wrapped in an owning pointer here.
        pg_conn* conn = m_client->GetPGConn();
        // The empty name is libpq's unnamed statement, which the next prepare replaces, so the
        // cases need no cleanup. Passing no parameter types leaves the server to infer them from
        // the text.
        ResultPtr prepared(PQprepare(conn, "", in_sql.c_str(), static_cast<int>(in_params.size()), nullptr));
        // A failure here does not stop the function; the execution below then fails too, and both
        // messages show the SQL.
        EXPECT_EQ(PGRES_COMMAND_OK, PQresultStatus(prepared.get())) << PQresultErrorMessage(prepared.get()) << in_sql;
        // Null lengths and formats mean that the values go as null-terminated text, and the final
        // 0 asks for text results.
        ResultPtr r(PQexecPrepared(conn, "", static_cast<int>(in_params.size()), in_params.data(), nullptr, nullptr,
                                   0));
        std::vector<std::string> rows;
        EXPECT_EQ(PGRES_TUPLES_OK, PQresultStatus(r.get())) << PQresultErrorMessage(r.get()) << in_sql;
        // Names are appended below, so whatever the caller's string held must go first.
        out_columns->clear();
        for (int c = 0; c < PQnfields(r.get()); ++c) {
            std::string name = PQfname(r.get(), c);
            // Only ASCII letters change, whatever the locale: 'a' is 97 and becomes 65, 'A'. The
            // expected lists are in upper case, so the case of the server's names does not matter.
            std::transform(name.begin(), name.end(), name.begin(), [](char ch) {
                return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
            });
            *out_columns += (c ? "," : "") + name;
        }
        // libpq returns an empty string for a NULL value, so PQgetisnull has to be asked first to
        // tell the two apart. A failed result has no tuples and leaves the list empty.
        for (int row = 0; row < PQntuples(r.get()); ++row) {
            std::string line;
            for (int c = 0; c < PQnfields(r.get()); ++c)
                line += (c ? "|" : "") +
                        std::string(PQgetisnull(r.get(), row, c) ? "<null>" : PQgetvalue(r.get(), row, c));
            rows.push_back(line);
        }
        return rows;
    }

    // A null pointer becomes a default-constructed string, not one built from "", so a missing
    // argument differs from an empty one.
    static std::vector<Variant> Restrictions(const std::vector<const char*>& in_args)
    {
        std::vector<Variant> out;
        for (const char* a : in_args)
            out.emplace_back(a ? talvik_wstring(a) : talvik_wstring());
        return out;
    }

    // Static because the suite setup fills it before any test object exists.
    static int s_port;
    // Declared before m_client so that it is destroyed after it.
    PGOSettings m_settings;
    std::unique_ptr<PGOClient> m_client;
};

int CatalogQueryServerTest::s_port = 0;

TEST_F(CatalogQueryServerTest, SimpleQueriesAnswerOnTheServer)
{
    // A text that cannot be built ends the whole test through ASSERT_TRUE; other mismatches are
    // recorded and the loop goes on.
    for (const Case& c : kCases) {
        // Adds the case's name to each failure below, including those raised inside Run.
        SCOPED_TRACE(c.what);
        SetMode(c.mode);
        talvik_wstring query;
        ASSERT_TRUE(CatalogQueryBuilder::BuildCatalogQuery(c.id, Restrictions(c.args), talvik_wstring("\\"),
                                                           talvik_wstring("\""), false, nullptr, false, query,
                                                           m_client.get()));
        // The check that follows is a plain substring search. A value as short as "%" therefore
        // must not occur anywhere in the text, not even in a fixed part of the query.
        const std::string sql = query.GetAsAnsiString(Talvik::Support::ENC_UTF_8);
        // Argument values never enter the text.
        for (const char* p : c.params)
            EXPECT_EQ(std::string::npos, sql.find(p)) << p << "\n" << sql;
        std::string columns;
        const std::vector<std::string> rows = Run(sql, c.params, &columns);
        EXPECT_EQ(c.columns, columns) << sql;
        // The exact comparison covers the number of rows, their order and each cell.
        if (c.exact) {
            EXPECT_EQ(c.rows, rows) << sql;
        } else {
            // In this order, among others.
            auto at = rows.begin();
            // Each search starts at the previous match, so a row that comes too early is not
            // found: pg_catalog has to follow information_schema. Once a row is missing, the
            // position stays at the end and the remaining rows are reported too.
            for (const std::string& want : c.rows) {
                at = std::find(at, rows.end(), want);
                EXPECT_NE(rows.end(), at) << want << "\n" << sql;
            }
        }
        // Whole rows are compared, so an entry must have all its cells right to catch anything.
        for (const std::string& gone : c.absent)
            EXPECT_EQ(rows.end(), std::find(rows.begin(), rows.end(), gone)) << gone;
    }
}

TEST_F(CatalogQueryServerTest, FunctionsWithoutDriverSqlLeaveTheTextAlone)
{
    // The checks do not abort, so one failing id, printed with its message, does not hide the
    // others.
    for (DSIMetadataTableID id : {Talvik::DSI::DSI_META_COLUMN_PRIVILEGES, Talvik::DSI::DSI_META_STATISTICS,
                                  Talvik::DSI::DSI_META_TYPE_INFO, Talvik::DSI::DSI_META_CATALOG_SCHEMAS_ONLY,
                                  Talvik::DSI::DSI_META_PSEUDO_COLUMNS}) {
        // A recognisable start value reveals a write to the output even when the call returns
        // false.
        talvik_wstring query("untouched");
        EXPECT_FALSE(CatalogQueryBuilder::BuildCatalogQuery(id, Restrictions({nullptr, "s", "t"}), talvik_wstring("\\"),
                                                            talvik_wstring("\""), false, nullptr, true, query,
                                                            m_client.get()))
            << id;
        EXPECT_EQ("untouched", clienttest::U8(query));
    }
}

}  // namespace
