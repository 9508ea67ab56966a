// The catalog functions' argument checks, their special SQLTables forms and
// the catalog result wrapper, through the statement's catalog operation.
#include <sql.h>
#include <sqlext.h>

#include "AccessStatisticsResultWrapper.h"
#include "AttributeData.h"
#include "CatalogFunctionInfo.h"
#include "CatalogFunctionUtilities.h"
#include "DSIConnPropertyKey.h"
#include "EnvironmentAttributes.h"
#include "IConnection.h"
#include "ODBCInternalException.h"
#include "StatementFixture.h"
#include "TypedDataWrapper/SqlDataFactory.h"

namespace odbctest {
namespace {

using Talvik::DSI::DSIConnPropertyKey;
using Talvik::ODBC::CatalogFunctionId;
using Talvik::ODBC::CatalogFunctionInfo;
using Talvik::ODBC::CatalogFunctionUtilities;
using Talvik::Support::AttributeData;
using Talvik::Support::Variant;

// One argument a text, or NULL for a null pointer.
std::vector<Variant> Args(std::initializer_list<const char*> in_texts)
{
    std::vector<Variant> arguments;
    // A null pointer and "" stay distinct: the first becomes an empty Variant, the second a text
    // of length zero, and the checks treat them differently.
    for (const char* text : in_texts)
        arguments.push_back(text ? Variant(talvik_wstring(text)) : Variant());
    return arguments;
}

// Gives each test a fresh statement on the fixture's connection, with short ways to change what
// the argument checks read: text and number properties of the data store's connection, and
// statement attributes. Tests change a setting and then call Run, often several times on the same
// statement, so a setting holds until the test changes it again.
class CatalogFunctionsTest : public StatementTest {
protected:
    void SetUp() override
    {
        StatementTest::SetUp();
        m_statement = NewStatement();
    }
    void SetText(DSIConnPropertyKey in_key, const char* in_text)
    {
        m_connection->GetDSIConnection()->SetProperty(
            in_key, AttributeData::MakeNewWStringAttributeData(talvik_wstring(in_text)));
    }
    void SetNumber(DSIConnPropertyKey in_key, uint16_t in_value)
    {
        m_connection->GetDSIConnection()->SetProperty(
            in_key, AttributeData::MakeNewUInt16AttributeData(in_value));
    }
    void SetAttribute(SQLINTEGER in_attribute, SQLULEN in_value)
    {
        // A failed ASSERT leaves only this helper, not the test that called it; the test is still
        // marked as failed.
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLSetStmtAttrW(
                                   in_attribute, reinterpret_cast<SQLPOINTER>(in_value), 0));
    }
    // "" for a call that reaches the data store (the statement is closed
    // again), else the SQLSTATE of its one record.
    std::string Run(CatalogFunctionId in_id, const std::vector<Variant>& in_arguments)
    {
        const SQLRETURN code = m_statement->ExecuteCatalogFunction(in_id, in_arguments);
        const std::string states = States(*m_statement);
        // The cursor has to be closed here, or the next Run on this statement would find it still
        // open. The states are returned on success as well, so an unexpected record makes a
        // comparison with "" fail.
        if (code == SQL_SUCCESS) {
            EXPECT_EQ(SQL_SUCCESS, m_statement->SQLCloseCursor());
            return states;
        }
        // A refused call must leave the statement in its allocated state, ready for another call.
        EXPECT_EQ("S1", StateName(*m_statement));
        // Keeps a failure without any record from looking like success, which is the empty string.
        return states.empty() ? "no record" : states;
    }

    Statement* m_statement = nullptr;
};

TEST_F(CatalogFunctionsTest, PatternsAreMeasuredByTheShortestNameTheyMatch)
{
    // With a limit of 4, "ab%cd" passes because % can match nothing, leaving a, b, c and d.
    // "ab_cde" is refused because _ stands for exactly one character, which makes 6.
    SetNumber(Talvik::DSI::DSI_CONN_MAX_TABLE_NAME_LEN, 4);
    EXPECT_EQ("", Run(Talvik::ODBC::CATALOG_COLUMNS, Args({nullptr, nullptr, "ab%cd", nullptr})));
    EXPECT_EQ("HY090", Run(Talvik::ODBC::CATALOG_COLUMNS, Args({nullptr, nullptr, "ab_cde", nullptr})));
    EXPECT_NE(std::string::npos, Texts(*m_statement).find("ab_cde")) << Texts(*m_statement);
    // A plain name (SQLPrimaryKeys takes none) and an identifier count every character.
    EXPECT_EQ("HY090", Run(Talvik::ODBC::CATALOG_PRIMARY_KEYS, Args({nullptr, nullptr, "ab%cd"})));
    SetAttribute(SQL_ATTR_METADATA_ID, SQL_TRUE);
    // As an identifier "ab%cd" counts 5 characters, over the limit of 4. Catalog and schema are ""
    // and not NULL, since a NULL identifier could be refused with HY009 before the length matters.
    EXPECT_EQ("HY090", Run(Talvik::ODBC::CATALOG_COLUMNS, Args({"", "", "ab%cd", "c"})));
    SetAttribute(SQL_ATTR_METADATA_ID, SQL_FALSE);
    // A limit of 0 means that no limit is known, so the 22 characters below are accepted.
    SetNumber(Talvik::DSI::DSI_CONN_MAX_TABLE_NAME_LEN, 0);
    EXPECT_EQ("", Run(Talvik::ODBC::CATALOG_COLUMNS,
                      Args({nullptr, nullptr, "a_very_long_table_name", nullptr})));
}

// The catalog of SQLTables is a pattern for an ODBC 3 application and a
// plain name for an ODBC 2 one; the other functions' catalogs never are.
TEST_F(CatalogFunctionsTest, TablesCatalogIsAPatternOnlyUnderOdbc3)
{
    // "ab%" measures 2 as a pattern and 3 as a plain name, so with a limit of 2 the result tells
    // which way it was read.
    SetNumber(Talvik::DSI::DSI_CONN_MAX_CATALOG_NAME_LEN, 2);
    EXPECT_EQ("", Run(Talvik::ODBC::CATALOG_TABLES, Args({"ab%", nullptr, nullptr, nullptr})));
    EXPECT_EQ("HY090", Run(Talvik::ODBC::CATALOG_TABLE_PRIVILEGES, Args({"ab%", nullptr, nullptr})));
    m_environment->GetAttributes()->SetAttribute(SQL_ATTR_ODBC_VERSION,
                                                 reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
    EXPECT_EQ("HY090", Run(Talvik::ODBC::CATALOG_TABLES, Args({"ab%", nullptr, nullptr, nullptr})));
    m_environment->GetAttributes()->SetAttribute(SQL_ATTR_ODBC_VERSION,
                                                 reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    // The same call passes again once the version is back, so the version is looked up for each
    // call and not remembered by the statement.
    EXPECT_EQ("", Run(Talvik::ODBC::CATALOG_TABLES, Args({"ab%", nullptr, nullptr, nullptr})));
}

TEST_F(CatalogFunctionsTest, PatternLengthWithEscapes)
{
    const talvik_wstring backslash("\\");
    struct Case {
        const char* pattern;
        int length;
    } cases[] = {
        {"a\\%b", 3}, {"ab\\", 3}, {"a\\\\b", 3}, {"a\\_", 2}, {"a\\xb", 4},
        {"%%", 0},    {"_", 1},    {"", 0},       {"a%_%", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.length, CatalogFunctionUtilities::GetActualLength(talvik_wstring(c.pattern),
                                                                       backslash))
            << c.pattern;
}

TEST_F(CatalogFunctionsTest, EscapeSettingMustBeOneCharacterWhenALimitApplies)
{
    // With no limit in force nothing has to be measured, so even an empty escape setting goes
    // unnoticed.
    SetNumber(Talvik::DSI::DSI_CONN_MAX_SCHEMA_NAME_LEN, 0);
    SetText(Talvik::DSI::DSI_CONN_SEARCH_PATTERN_ESCAPE, "");
    EXPECT_EQ("", Run(Talvik::ODBC::CATALOG_TABLES, Args({nullptr, "s%", "t%", nullptr})));
    SetNumber(Talvik::DSI::DSI_CONN_MAX_SCHEMA_NAME_LEN, 10);
    // The schema argument is NULL here, yet the schema limit alone is enough to have the escape
    // setting checked.
    EXPECT_EQ("22019", Run(Talvik::ODBC::CATALOG_TABLES, Args({nullptr, nullptr, "t%", nullptr})));
    // The C++ literal holds two backslashes, one too many. The call is refused although neither
    // "s" nor "t" contains a pattern character.
    SetText(Talvik::DSI::DSI_CONN_SEARCH_PATTERN_ESCAPE, "\\\\");
    EXPECT_EQ("22019", Run(Talvik::ODBC::CATALOG_TABLES, Args({nullptr, "s", "t", nullptr})));
}

TEST_F(CatalogFunctionsTest, NullArgumentsFollowTheIdentifierFlag)
{
    EXPECT_EQ("", Run(Talvik::ODBC::CATALOG_TABLES, Args({nullptr, nullptr, nullptr, nullptr})));
    // From here on the arguments are identifiers, for which NULL is no longer a way to leave out a
    // restriction.
    SetAttribute(SQL_ATTR_METADATA_ID, SQL_TRUE);
    SetText(Talvik::DSI::DSI_CONN_CATALOG_NAME, "N");
    EXPECT_EQ("HY009", Run(Talvik::ODBC::CATALOG_TABLES, Args({nullptr, "", nullptr, nullptr})));
    // The message has to name the argument that was NULL.
    EXPECT_NE(std::string::npos, Texts(*m_statement).find("table")) << Texts(*m_statement);
    // A NULL catalog is fine without catalog support, refused with it.
    EXPECT_EQ("", Run(Talvik::ODBC::CATALOG_TABLES, Args({nullptr, "", "t", nullptr})));
    SetText(Talvik::DSI::DSI_CONN_CATALOG_NAME, "Y");
    EXPECT_EQ("HY009", Run(Talvik::ODBC::CATALOG_TABLES, Args({nullptr, "", "t", nullptr})));
    SetAttribute(SQL_ATTR_METADATA_ID, SQL_FALSE);
    // SQLForeignKeys needs at least one of its two table names, the third and sixth arguments,
    // even when the identifier flag is off; the call after this one passes with only the third.
    EXPECT_EQ("HY009", Run(Talvik::ODBC::CATALOG_FOREIGN_KEYS,
                           Args({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr})));
    EXPECT_EQ("", Run(Talvik::ODBC::CATALOG_FOREIGN_KEYS,
                      Args({nullptr, nullptr, "pk", nullptr, nullptr, nullptr})));
    // The table of SQLPrimaryKeys is required whatever the flag says, while the NULL patterns of
    // SQLProcedures just mean no restriction.
    EXPECT_EQ("HY009", Run(Talvik::ODBC::CATALOG_PRIMARY_KEYS, Args({nullptr, nullptr, nullptr})));
    EXPECT_EQ("", Run(Talvik::ODBC::CATALOG_PROCEDURES, Args({nullptr, nullptr, nullptr})));
}

TEST_F(CatalogFunctionsTest, UnsupportedCatalogsSchemasAndBookmarksAreRefused)
{
    SetText(Talvik::DSI::DSI_CONN_CATALOG_NAME, "N");
    // Without catalog support "%" and "" are still accepted, as neither names a particular
    // catalog; "db" does and is refused.
    EXPECT_EQ("", Run(Talvik::ODBC::CATALOG_TABLES, Args({"%", "s", "t", nullptr})));
    EXPECT_EQ("", Run(Talvik::ODBC::CATALOG_TABLES, Args({"", "s", "t", nullptr})));
    EXPECT_EQ("HYC00", Run(Talvik::ODBC::CATALOG_TABLES, Args({"db", "s", "t", nullptr})));
    // The foreign table's catalog, the fourth argument, is checked as well as the primary table's.
    EXPECT_EQ("HYC00", Run(Talvik::ODBC::CATALOG_FOREIGN_KEYS,
                           Args({nullptr, nullptr, "pk", "db", nullptr, "fk"})));
    // A usage mask of 0 says that schemas are not supported; "%" still passes, a named schema does
    // not.
    m_connection->GetDSIConnection()->SetProperty(Talvik::DSI::DSI_CONN_SCHEMA_USAGE,
                                                  AttributeData::MakeNewUInt32AttributeData(0));
    EXPECT_EQ("", Run(Talvik::ODBC::CATALOG_COLUMNS, Args({nullptr, "%", "t", nullptr})));
    EXPECT_EQ("HYC00", Run(Talvik::ODBC::CATALOG_COLUMNS, Args({nullptr, "public", "t", nullptr})));
    // Passes before the bookmark value is planted, which ties the refusal further down to the
    // bookmarks alone.
    EXPECT_EQ("", Run(Talvik::ODBC::CATALOG_TYPE_INFO, Args({nullptr})));
    // The attribute store refuses variable bookmarks; a catalog call refuses
    // them too, should the store hold them.
    WriteStoredValue(*m_statement, SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE);
    EXPECT_EQ("HYC00", Run(Talvik::ODBC::CATALOG_TYPE_INFO, Args({nullptr})));
    EXPECT_NE(std::string::npos, Texts(*m_statement).find("orward")) << Texts(*m_statement);
}

TEST_F(CatalogFunctionsTest, TablesListsCatalogsSchemasAndTypesByItsSpecialForms)
{
    // A lone "%" as catalog, schema or type, with the other names empty, asks for a list of
    // catalogs, schemas or table types. The fourth call also names a schema and so is an ordinary
    // table search.
    EXPECT_EQ("", Run(Talvik::ODBC::CATALOG_TABLES, Args({"%", "", "", nullptr})));
    EXPECT_EQ("", Run(Talvik::ODBC::CATALOG_TABLES, Args({"", "%", "", nullptr})));
    EXPECT_EQ("", Run(Talvik::ODBC::CATALOG_TABLES, Args({"", "", "", "%"})));
    EXPECT_EQ("", Run(Talvik::ODBC::CATALOG_TABLES, Args({"%", "s", "", nullptr})));
    SetAttribute(SQL_ATTR_METADATA_ID, SQL_TRUE);
    // The same arguments as in the first call, but as identifiers they have no special meaning, so
    // the ordinary table function runs.
    EXPECT_EQ("", Run(Talvik::ODBC::CATALOG_TABLES, Args({"%", "", "", nullptr})));
    // One entry for each call above, in order: 1 for catalogs, 2 for schemas, 3 for types and 0
    // for plain SQLTables.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 0, 0}), g_script.catalogTables);
    // The schemas form reads the null-catalog filter in place of the catalog.
    ASSERT_EQ(5u, g_script.catalogArguments.size());
    // The second call passed "" as its catalog, but the data store received the current catalog's
    // name.
    EXPECT_EQ("plenth_catalog", g_script.catalogArguments[1][0]);
    EXPECT_EQ("%", g_script.catalogArguments[0][0]);
    EXPECT_EQ((std::vector<bool>{false, false, false, false, true}), g_script.catalogIdentifierFlags);
}

TEST_F(CatalogFunctionsTest, NullCatalogFilterEscapesItsPatternCharacters)
{
    // With the last argument false the name comes back as it is, its underscore unescaped.
    EXPECT_EQ("plenth_catalog",
              CatalogFunctionUtilities::GetFilterForNullCatalog(Talvik::DSI::DSI_META_TABLES,
                                                                *m_statement, false)
                  .GetAsAnsiString(Talvik::Support::ENC_UTF_8));
    // With the last argument true, the escape character is itself escaped along with _ and %:
    // a\b_c% becomes a\\b\_c\%. Otherwise the name would match other catalogs when read as a
    // pattern.
    SetText(Talvik::DSI::DSI_CONN_CURRENT_CATALOG, "a\\b_c%");
    EXPECT_EQ("a\\\\b\\_c\\%",
              CatalogFunctionUtilities::GetFilterForNullCatalog(Talvik::DSI::DSI_META_TABLES,
                                                                *m_statement, true)
                  .GetAsAnsiString(Talvik::Support::ENC_UTF_8));
}

TEST_F(CatalogFunctionsTest, FunctionTableAndPatternMap)
{
    const CatalogFunctionInfo& info = CatalogFunctionInfo::GetInstance();
    EXPECT_STREQ("SQLTables (schemas)", info.GetString(Talvik::ODBC::CATALOG_TABLES_SCHEMAS));
    EXPECT_STREQ("SQLGetTypeInfo", info.GetString(Talvik::ODBC::CATALOG_TYPE_INFO));
    // Ids 0 to 13 map to metadata tables of the same number, so the two enumerations have to keep
    // the same order; 14 is the first id outside the table and throws.
    for (int id = 0; id <= 13; ++id)
        EXPECT_EQ(id, info.GetDSIMetadataTableIdForCatalogFunctionId(static_cast<CatalogFunctionId>(id)));
    EXPECT_THROW(info.GetDSIMetadataTableIdForCatalogFunctionId(static_cast<CatalogFunctionId>(14)),
                 Talvik::ODBC::ODBCInternalException);
    EXPECT_TRUE(CatalogFunctionUtilities::SupportsSearchPattern(Talvik::ODBC::CATALOG_COLUMNS,
                                                                CatalogFunctionUtilities::TAG_COLUMN));
    EXPECT_FALSE(CatalogFunctionUtilities::SupportsSearchPattern(
        Talvik::ODBC::CATALOG_COLUMNS, CatalogFunctionUtilities::TAG_CATALOG));
    EXPECT_FALSE(CatalogFunctionUtilities::SupportsSearchPattern(
        Talvik::ODBC::CATALOG_TYPE_INFO, CatalogFunctionUtilities::TAG_TABLE));
    // Through the statement the same unknown id ends in a diagnostic record and not in an
    // exception reaching the caller.
    EXPECT_EQ("HY000", Run(static_cast<CatalogFunctionId>(14), Args({nullptr})));
}

TEST_F(CatalogFunctionsTest, StatisticsWrapperReadsTheTenthColumnAsNull)
{
    ScriptedResult script;
    script.isResultSet = true;
    script.rows = 1;
    // Thirteen integer columns, the width of an SQLStatistics result.
    script.columns = std::vector<int16_t>(13, SQL_INTEGER);
    Talvik::ODBC::AccessStatisticsResultWrapper wrapper(Talvik::Support::AutoPtr<Talvik::DSI::IResult>(
        new ScriptedResultSet(*m_connection->GetDSIConnection(), script)));
    EXPECT_EQ(13, wrapper.GetSelectColumns()->GetColumnCount());
    EXPECT_TRUE(wrapper.Move(Talvik::DSI::DSI_DIR_NEXT, 0));
    EXPECT_FALSE(wrapper.Move(Talvik::DSI::DSI_DIR_NEXT, 0));
    // The receiving value is made from the wrapper's own column metadata; index 9 is the tenth
    // column, counting from 0.
    std::unique_ptr<Talvik::Support::SqlData> data(
        m_connection->GetDSIConnection()->GetSqlDataFactory()->CreateNewSqlData(
            wrapper.GetSelectColumns()->GetColumn(9)->GetMetadata()));
    // The cursor has already moved past the single row, and the column still answers NULL with no
    // more data to fetch.
    EXPECT_EQ(0, wrapper.RetrieveData(9, *data, 0, -1));
    EXPECT_TRUE(data->IsNull());
}

}  // namespace
}  // namespace odbctest

#include <random>

#include "CatalogCheckFuzz.h"

namespace odbctest {
namespace {

// The fuzz round on a fixed series of random inputs.
TEST_F(CatalogFunctionsTest, RandomArgumentsOnlyEverGiveDiagnostics)
{
    // A fixed seed gives the same inputs on each run, so the round number printed on failure is
    // enough to repeat it.
    std::mt19937 random(49);
    // The settings take 11 to 13 bytes and the six arguments up to 14 each, so 48 bytes may run
    // out, and the arguments left over are then NULL.
    std::vector<uint8_t> data(48);
    for (int round = 0; round < 400; ++round) {
        for (uint8_t& byte : data)
            byte = static_cast<uint8_t>(random());
        // Stops at the first failing round. The rounds share one statement, as the fuzzer's inputs
        // do.
        ASSERT_TRUE(plenth_test::CatalogCheckRound(*m_statement, data.data(), data.size()))
            << "round " << round;
    }
}

}  // namespace
}  // namespace odbctest
