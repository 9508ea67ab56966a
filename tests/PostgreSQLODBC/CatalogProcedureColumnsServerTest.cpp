// The SQLProcedureColumns text on PostgreSQL 15 with the dialect fixture's
// procedure catalog view: prepared and executed through the server session
// with the parameters the catalog execution sends (the non-NULL schema,
// procedure and column patterns, in that order), for every NULL pattern of
// the restrictions and under the type-mapping settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "CatalogQueryBuilders.h"
#include "ClientTestUtil.h"
#include "ConnectTestUtil.h"
#include "DialectFixture.h"
#include "GatewayUtil.h"
#include "PGOClient.h"
#include "PGOResultSetInterface.h"
#include "PGOSettings.h"
#include "TestEnv.h"

using namespace Talvik;
using namespace Talvik::PostgreSQLODBC;
using clienttest::U8;

namespace {

const char SCHEMA[] = "pc57";

// The procedures the tests look at, made by the superuser. Their modifiers
// are registered as the service keeps them (one per argument).
const char* const kFixture[] = {
    "DROP SCHEMA IF EXISTS pc57 CASCADE",
    "CREATE SCHEMA pc57",
    "GRANT USAGE ON SCHEMA pc57 TO PUBLIC",
    "CREATE FUNCTION pc57.scalar(a integer, b text) RETURNS numeric LANGUAGE sql AS 'SELECT 1::numeric'",
    "CREATE FUNCTION pc57.nothing(d date) RETURNS void LANGUAGE sql AS 'SELECT'",
    "CREATE FUNCTION pc57.many(n int) RETURNS SETOF text LANGUAGE sql AS 'SELECT ''x'''",
    "CREATE FUNCTION pc57.unnamed(integer, text) RETURNS int LANGUAGE sql AS 'SELECT 1'",
    "CREATE FUNCTION pc57.over(a int) RETURNS int LANGUAGE sql AS 'SELECT a'",
    "CREATE FUNCTION pc57.over(a text, b boolean) RETURNS text LANGUAGE sql AS 'SELECT a'",
    "CREATE FUNCTION pc57.sized(a varchar(20), b numeric(10,2)) RETURNS varchar LANGUAGE sql AS 'SELECT a'",
    "CREATE PROCEDURE pc57.modes(a varchar(20), INOUT b numeric(10,2), OUT c integer) LANGUAGE plpgsql "
    "AS $$ BEGIN c := 1; END $$",
    "CREATE PROCEDURE pc57.ins(a varchar(20), b numeric(10,2), c character(3)) LANGUAGE sql AS 'SELECT 1'",
    "CREATE FUNCTION pc57.types(t text, x xml, y bytea, v boolean, i interval, d date, s timestamp, "
    "q decimal, z tsquery, c character(3)) RETURNS text LANGUAGE sql AS 'SELECT t'",
    "INSERT INTO pg_catalog.pg_proc_info_typmods SELECT p.oid, m FROM pg_proc p, (VALUES ('modes', "
    "'24,655366,-1'), ('ins', '24,655366,7'), ('sized', '24,655366')) v(n, m) WHERE p.proname = v.n AND "
    "p.pronamespace = 'pc57'::regnamespace",
};

// The columns compared per row, in result order from COLUMN_NAME on.
const int FIRST_COMPARED = 3;
const int LAST_COMPARED = 17;

typedef std::vector<std::string> Row;

// The catalog execution discards the description of the prepared text; the
// rows are read from the wire here.
struct NoDescription : IPGOResultSetFactory {
    IPGOResultSet* CreatePGOResultSet(PGOClient&, pg_result* in_result, Support::ILogger*,
                                      bool in_describe, bool, int, uint32_t) override
    {
        // A description is the result set's own: none is made.
        if (in_describe)
            PQclear(in_result);
        return nullptr;
    }
};

struct Result {
    std::vector<std::string> names;
    std::vector<Row> rows;
    std::string error;
};

class CatalogProcedureColumnsServerTest : public clienttest::GatewayTest {
protected:
    static void SetUpTestSuite()
    {
        clienttest::GatewayTest::SetUpTestSuite();
        std::string error;
        ASSERT_TRUE(dialecttest::LoadDialectFixture(plenth_test::SharedPgServer(), &error)) << error;
        wiretest::Conn admin =
            wiretest::Connect(dialecttest::DialectConnInfo(plenth_test::SharedPgServer(), "postgres"));
        ASSERT_EQ(CONN_OK, PQstatus(admin.get()));
        for (const char* sql : kFixture) {
            pg_result* r = PQexec(admin.get(), sql);
            const ExecStatusType status = PQresultStatus(r);
            PQclear(r);
            ASSERT_EQ(PGRES_COMMAND_OK, status) << sql << PQerrorMessage(admin.get());
        }
    }

    void SetUp() override
    {
        ASSERT_NE(0, s_port);
        m_settings = clienttest::Settings("127.0.0.1", s_port, "scram_user", "scram_user_pw");
        m_settings.m_database = dialecttest::DIALECT_DATABASE;
        m_settings.m_odbc3 = true;
        m_settings.m_maxVarchar = 300;
        m_settings.m_maxLongVarchar = 8190;
        m_settings.m_maxBytea = 1000;
        m_client.reset(new PGOClient(m_settings, nullptr, nullptr));
        m_client->SetResultSetFactory(&m_noDescription);
        // PostgreSQL would compile the long text's expressions for seconds
        // (the join's estimate is large); the service has no such step.
        pg_result* set = PQexec(m_client->GetPGConn(), "SET jit = off");
        const ExecStatusType status = PQresultStatus(set);
        PQclear(set);
        ASSERT_EQ(PGRES_COMMAND_OK, status);
    }

    // Builds the text for the restrictions (null: a NULL restriction) and runs
    // it as the catalog execution does: prepared under a name of its own with
    // the non-NULL patterns 1 to 3 as text parameters, then executed.
    Result Run(const char* in_schema, const char* in_procedure, const char* in_column)
    {
        std::vector<Support::Variant> restrictions;
        restrictions.emplace_back(Support::talvik_wstring());  // the catalog is never read
        for (const char* r : {in_schema, in_procedure, in_column})
            restrictions.emplace_back(r ? Support::talvik_wstring(r) : Support::talvik_wstring());
        Support::talvik_wstring query;
        const Support::talvik_wstring none;
        Result result;
        if (!BuildProcedureColumnsQuery(DSI::DSI_META_PROCEDURE_COLUMNS, restrictions, none, none, false, nullptr, false, query,
                                        m_client.get())) {
            result.error = "no text";
            return result;
        }
        std::vector<std::string> params;
        std::string name = "PGODBCStmt-ProcedureColumns";
        const char* restrictionNames[] = {"Schema", "Table", "Column"};
        for (size_t i = 1; i <= 3; ++i)
            if (!restrictions[i].GetWStringValue().IsNull()) {
                params.push_back(U8(restrictions[i].GetWStringValue()));
                name += restrictionNames[i - 1];
            }
        // Each text of a test is its own statement: the settings change
        // between texts on one session.
        name += "-" + std::to_string(++m_texts);
        const std::string sql = U8(query);
        if (const char* dump = std::getenv("PLENTH_DUMP_CATALOG_SQL"))
            std::ofstream(dump) << sql;
        const int number = 1;
        try {
            delete m_client->Prepare(sql, params, name, number);
            m_client->ExecutePrepared(params, name, number);
        } catch (const Support::ErrorException& e) {
            result.error = U8(e.GetLocalizableDiagnostic().GetMessageParameters().empty()
                                  ? Support::talvik_wstring("error")
                                  : e.GetLocalizableDiagnostic().GetMessageParameters()[0].GetStringForLogging());
            m_client->FinishExecution(number);
            return result;
        }
        pg_result* r = PQgetResult(m_client->GetPGConn());
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            result.error = PQresultErrorMessage(r);
        } else {
            for (int c = 0; c < PQnfields(r); ++c)
                result.names.push_back(PQfname(r, c));
            for (int row = 0; row < PQntuples(r); ++row) {
                Row cells;
                for (int c = 0; c < PQnfields(r); ++c)
                    cells.push_back(PQgetisnull(r, row, c) ? "NULL" : PQgetvalue(r, row, c));
                result.rows.push_back(cells);
            }
        }
        PQclear(r);
        m_client->DiscardPendingResults(number);
        m_client->FinishExecution(number);
        return result;
    }

    // The fixture's rows of one procedure name (all overloads), from
    // COLUMN_NAME to ORDINAL_POSITION joined by '|'.
    static std::vector<std::string> Rows(const Result& in_result, const std::string& in_procedure)
    {
        std::vector<std::string> out;
        for (const Row& row : in_result.rows) {
            if (row[1] != SCHEMA || row[2] != in_procedure)
                continue;
            std::string line = row[FIRST_COMPARED];
            for (int c = FIRST_COMPARED + 1; c <= LAST_COMPARED; ++c) {
                if (c == 11 || c == 12 || c == 13)
                    continue;  // NULLABLE, REMARKS and COLUMN_DEF are checked apart
                line += "|" + row[c];
            }
            out.push_back(line);
        }
        return out;
    }

    PGOSettings m_settings;
    NoDescription m_noDescription;
    std::unique_ptr<PGOClient> m_client;
    int m_texts = 0;
};

// COLUMN_NAME|COLUMN_TYPE|DATA_TYPE|TYPE_NAME|COLUMN_SIZE|BUFFER_LENGTH|
// DECIMAL_DIGITS|NUM_PREC_RADIX|SQL_DATA_TYPE|SQL_DATETIME_SUB|
// CHAR_OCTET_LENGTH|ORDINAL_POSITION, with the settings of SetUp.
const std::map<std::string, std::vector<std::string>> kExpected = {
    {"scalar",
     {"|5|2|numeric|38|40|NULL|10|2|NULL|NULL|0", "a|1|4|integer|10|4|0|10|4|NULL|10|1",
      "b|1|12|text|NULL|NULL|NULL|NULL|12|NULL|300|2"}},
    {"nothing", {"d|1|91|date|10|6|NULL|NULL|9|1|13|1"}},
    {"many", {"|3|12|text|300|NULL|NULL|NULL|12|NULL|300|0", "n|1|4|integer|10|4|0|10|4|NULL|10|1"}},
    {"unnamed",
     {"|5|4|integer|10|4|0|10|4|NULL|10|0", "|1|4|integer|10|4|0|10|4|NULL|10|1",
      "|1|12|text|NULL|NULL|NULL|NULL|12|NULL|300|2"}},
    // Two overloads, each with its return value first.
    {"over",
     {"|5|4|integer|10|4|0|10|4|NULL|10|0", "a|1|4|integer|10|4|0|10|4|NULL|10|1",
      "|5|12|text|300|NULL|NULL|NULL|12|NULL|300|0", "a|1|12|text|NULL|NULL|NULL|NULL|12|NULL|300|1",
      "b|1|-7|boolean|5|5|NULL|NULL|-7|NULL|1|2"}},
    // A function's arguments have no declared sizes.
    {"sized",
     {"|5|12|character varying|NULL|NULL|NULL|NULL|12|NULL|300|0",
      "a|1|12|character varying|NULL|NULL|NULL|NULL|12|NULL|300|1",
      "b|1|2|numeric|NULL|NULL|NULL|10|2|NULL|NULL|2"}},
    // A procedure with OUT arguments returns a record on PostgreSQL; the
    // modifiers are read by position in proallargtypes.
    {"modes",
     {"|5|NULL|record|NULL|NULL|NULL|NULL|NULL|NULL|NULL|0",
      "a|1|12|character varying|20|20|NULL|NULL|12|NULL|300|1", "b|2|2|numeric|10|12|2|10|2|NULL|NULL|2",
      "c|4|4|integer|10|4|0|10|4|NULL|10|3"}},
    // Only IN arguments: read by position in proargtypes.
    {"ins",
     {"a|1|12|character varying|20|20|NULL|NULL|12|NULL|300|1", "b|1|2|numeric|10|12|2|10|2|NULL|NULL|2",
      "c|1|1|character|3|3|NULL|NULL|1|NULL|300|3"}},
    {"types",
     {"|5|12|text|300|NULL|NULL|NULL|12|NULL|300|0", "t|1|12|text|NULL|NULL|NULL|NULL|12|NULL|300|1",
      "x|1|12|xml|255|255|NULL|NULL|12|NULL|2000|2", "y|1|-3|bytea|1000|1000|NULL|NULL|-3|NULL|NULL|3",
      "v|1|-7|boolean|5|5|NULL|NULL|-7|NULL|1|4", "i|1|12|interval|255|255|NULL|NULL|10|NULL|NULL|5",
      "d|1|91|date|10|6|NULL|NULL|9|1|13|6",
      "s|1|93|timestamp without time zone|26|16|6|NULL|9|3|26|7",
      "q|1|2|numeric|NULL|NULL|NULL|10|2|NULL|NULL|8",
      // A type the mapping does not list keeps its row with NULL values.
      "z|1|NULL|tsquery|NULL|NULL|NULL|NULL|NULL|NULL|NULL|9",
      "c|1|1|character|NULL|NULL|NULL|NULL|1|NULL|300|10"}},
};

TEST_F(CatalogProcedureColumnsServerTest, RowsOfFunctionsAndProceduresInOrder)
{
    const Result r = Run(SCHEMA, "%", nullptr);
    ASSERT_EQ("", r.error);
    const std::vector<std::string> names = {
        "procedure_cat", "procedure_schem", "procedure_name", "column_name", "column_type",
        "data_type", "type_name", "column_size", "buffer_length", "decimal_digits",
        "num_prec_radix", "nullable", "remarks", "column_def", "sql_data_type",
        "sql_datetime_sub", "char_octet_length", "ordinal_position", "is_nullable"};
    EXPECT_EQ(names, r.names);
    for (const auto& e : kExpected)
        EXPECT_EQ(e.second, Rows(r, e.first)) << e.first;
    // Procedures by name, every row of the schema one of the fixture's.
    std::vector<std::string> order;
    for (const Row& row : r.rows) {
        EXPECT_EQ(SCHEMA, row[1]);
        EXPECT_EQ(dialecttest::DIALECT_DATABASE, row[0]);
        EXPECT_EQ("2", row[11]);
        EXPECT_EQ("", row[12]);
        EXPECT_EQ("NULL", row[13]);
        EXPECT_EQ("", row[18]);
        if (order.empty() || order.back() != row[2])
            order.push_back(row[2]);
    }
    EXPECT_EQ((std::vector<std::string>{"ins", "many", "modes", "nothing", "over", "scalar", "sized", "types",
                                        "unnamed"}),
              order);
}

// Cells of one row: the fields at the indices, joined by ','.
std::string Pick(const std::string& in_row, std::initializer_list<int> in_fields)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t bar; (bar = in_row.find('|', start)) != std::string::npos; start = bar + 1)
        fields.push_back(in_row.substr(start, bar - start));
    fields.push_back(in_row.substr(start));
    std::string out;
    for (int f : in_fields)
        out += (out.empty() ? "" : ",") + fields.at(static_cast<size_t>(f));
    return out;
}

// Each pattern of NULL restrictions: the text takes exactly the patterns
// given, and every row satisfies them.
TEST_F(CatalogProcedureColumnsServerTest, EveryNullPatternOfTheRestrictions)
{
    for (int mask = 0; mask < 8; ++mask) {
        const char* schema = (mask & 1) ? "pc5%" : nullptr;
        const char* procedure = (mask & 2) ? "over" : nullptr;
        const char* column = (mask & 4) ? "a%" : nullptr;
        SCOPED_TRACE("schema " + std::string(schema ? schema : "NULL") + ", procedure " +
                     (procedure ? procedure : "NULL") + ", column " + (column ? column : "NULL"));
        const Result r = Run(schema, procedure, column);
        ASSERT_EQ("", r.error);
        ASSERT_FALSE(r.rows.empty());
        for (const Row& row : r.rows) {
            if (schema) {
                ASSERT_EQ(SCHEMA, row[1]);
            }
            if (procedure) {
                ASSERT_EQ("over", row[2]);
            }
            if (column) {
                ASSERT_EQ('a', row[3][0]) << row[2];
            }
        }
        std::vector<std::string> want;
        for (const std::string& line : kExpected.at("over"))
            if (!column || line[0] == 'a')
                want.push_back(line);
        EXPECT_EQ(want, Rows(r, "over"));
        if (!schema && !procedure && !column) {  // the server's own functions too
            EXPECT_LT(Rows(r, "over").size() + 1000, r.rows.size());
        }
    }
}

// An argument without a name reports '' and is matched as ''; an empty
// pattern is a pattern, not a missing one.
TEST_F(CatalogProcedureColumnsServerTest, UnnamedArgumentsMatchAsEmptyNames)
{
    const std::vector<std::string> all = kExpected.at("unnamed");
    EXPECT_EQ(all, Rows(Run(SCHEMA, "unnamed", "%"), "unnamed"));
    EXPECT_EQ(all, Rows(Run(SCHEMA, "unnamed", ""), "unnamed"));
    EXPECT_TRUE(Rows(Run(SCHEMA, "unnamed", "_%"), "unnamed").empty());
    EXPECT_TRUE(Run("", nullptr, nullptr).rows.empty());
}

TEST_F(CatalogProcedureColumnsServerTest, Odbc2NamesAndDateCodes)
{
    m_settings.m_odbc3 = false;
    const Result r = Run(SCHEMA, "types", nullptr);
    ASSERT_EQ("", r.error);
    const std::vector<std::string> names = {
        "procedure_qualifier", "procedure_owner", "procedure_name", "column_name", "column_type",
        "data_type", "type_name", "precision", "length", "scale",
        "radix", "nullable", "remarks", "column_def", "sql_data_type",
        "sql_datetime_sub", "char_octet_length", "seq_in_index", "is_nullable"};
    EXPECT_EQ(names, r.names);
    const std::vector<std::string> rows = Rows(r, "types");
    ASSERT_EQ(kExpected.at("types").size(), rows.size());
    EXPECT_EQ("d|1|9|date|10|6|NULL|NULL|9|1|13|6", rows[6]);
    EXPECT_EQ("s|1|11|timestamp without time zone|26|16|6|NULL|9|3|26|7", rows[7]);
    EXPECT_EQ(kExpected.at("types")[1], rows[1]);
}

// The setting-dependent values, read from the session's settings when the
// text is built.
TEST_F(CatalogProcedureColumnsServerTest, MappingFollowsTheTypeSettings)
{
    struct Case {
        bool unicode, textAsLong, boolsAsChar, byteaAsLong;
        // return text: type, size, octets | text argument: type, octets |
        // xml: type, octets | bytea: type, size, length | boolean | character
        const char* want;
    };
    const Case cases[] = {
        {false, false, false, false, "12,300,300|12,300|12,2000|-3,1000,1000|-7|1"},
        {false, true, false, false, "-1,8190,16380|-1,16380|-1,2000|-3,1000,1000|-7|1"},
        {true, false, false, false, "-9,300,600|-9,600|-9,2000|-3,1000,1000|-7|-8"},
        {true, true, false, false, "-10,8190,16380|-10,16380|-10,2000|-3,1000,1000|-7|-8"},
        {true, false, true, false, "-9,300,600|-9,600|-9,2000|-3,1000,1000|12|-8"},
        // MaxBytea also as long varbinary (a size of 0 would say no byte fits).
        {false, false, false, true, "12,300,300|12,300|12,2000|-4,1000,1000|-7|1"},
    };
    for (const Case& c : cases) {
        m_settings.m_useUnicode = c.unicode;
        m_settings.m_textAsLongVarchar = c.textAsLong;
        m_settings.m_boolsAsChar = c.boolsAsChar;
        m_settings.m_byteaAsLongVarBinary = c.byteaAsLong;
        const Result r = Run(SCHEMA, "types", nullptr);
        ASSERT_EQ("", r.error);
        const std::vector<std::string> rows = Rows(r, "types");
        ASSERT_EQ(11u, rows.size());
        const std::string got = Pick(rows[0], {2, 4, 10}) + "|" + Pick(rows[1], {2, 10}) + "|" +
                                Pick(rows[2], {2, 10}) + "|" + Pick(rows[3], {2, 4, 5}) + "|" +
                                Pick(rows[4], {2}) + "|" + Pick(rows[10], {2});
        EXPECT_EQ(c.want, got) << c.unicode << c.textAsLong << c.boolsAsChar << c.byteaAsLong;
    }
}

}  // namespace
