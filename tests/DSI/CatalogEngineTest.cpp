// The catalog pipeline end to end over a test engine and a fixture source:
// per table, ODBC 2 and 3, SQL_ATTR_METADATA_ID and filtering on and off, the
// restriction map the driver sees and the rows the result returns; the
// filtered result's own rules; the failures of the pipeline.
#include <gtest/gtest.h>

#include <stdexcept>

#include <sql.h>
#include <sqlext.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "CatalogFixture.h"
#include "DSIColumnMetadata.h"
#include "DSIDataEngine.h"
#include "DSIMetadataFilter.h"
#include "DSIMetadataSource.h"
#include "DSIOutputMetadataColumn.h"
#include "DSITypeUtilities.h"
#include "FilteredMetadataResult.h"
#include "IColumn.h"
#include "ProviderTypesResultAdapter.h"
#include "SchemaResultAdapter.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

namespace {

using namespace Talvik::DSI;
using cattest::CatalogSettings;
using cattest::CatalogWorld;
using cattest::AttributeData;
using cattest::Failure;
using cattest::Int;
using cattest::MapText;
using cattest::Quoted;
using cattest::Text;
using cattest::U8;
using Talvik::Support::AutoPtr;
using Talvik::Support::SqlData;
using Talvik::Support::talvik_wstring;
using Talvik::Support::Variant;

// A cell: text, a 16-bit number, or NULL.
struct Cell {
    enum Kind { NUL, TEXT, INT } kind = NUL;
    std::wstring text;
    short number = 0;
};
Cell T(const wchar_t* in_text)
{
    Cell c;
    if (in_text) {
        c.kind = Cell::TEXT;
        c.text = in_text;
    }
    return c;
}
Cell N(short in_number)
{
    Cell c;
    c.kind = Cell::INT;
    c.number = in_number;
    return c;
}
const Cell NUL;

typedef std::map<int, Cell> Row;

// The catalog rows: catalog, schema, table, type; the key columns share
// them, and a procedure is named like its table.
std::vector<Row> TableRows()
{
    struct R {
        const wchar_t* catalog;
        const wchar_t* schema;
        const wchar_t* table;
        const wchar_t* type;
    };
    const R rows[] = {
        {nullptr, L"public", L"ORDERS", L"TABLE"}, {nullptr, L"public", L"Orders", L"TABLE"},
        {nullptr, L"public", L"Orders ", L"VIEW"}, {nullptr, L"", L"ORD_RS", L"TABLE"},
        {L"db", nullptr, L"a%b", L"SYSTEM TABLE"}, {L"db", L"s2", L"a_b", L"VIEW"},
        {L"db", L"s2", L"a\\b", L"TABLE"},        {nullptr, L"public", L"My Table", L"TABLE"},
    };
    std::vector<Row> out;
    short scope = 0;
    for (const R& r : rows) {
        Row row;
        row[DSI_TAG_CATALOG_NAME] = row[DSI_TAG_PK_CATALOG_NAME] = T(r.catalog);
        row[DSI_TAG_SCHEMA_NAME] = row[DSI_TAG_PK_SCHEMA_NAME] = T(r.schema);
        row[DSI_TAG_TABLE_NAME] = row[DSI_TAG_PK_TABLE_NAME] = row[DSI_TAG_PROCEDURE_NAME] = T(r.table);
        row[DSI_TAG_TABLE_TYPE] = T(r.type);
        row[DSI_TAG_COLUMN_NAME] = T(L"id");
        row[DSI_TAG_DATA_TYPE] = N(4);
        // Scopes 0, 1, 2, NULL, 0, ...
        row[DSI_TAG_SCOPE] = scope % 4 == 3 ? NUL : N(scope % 4);
        ++scope;
        out.push_back(row);
    }
    return out;
}

std::vector<Row> TypeRows()
{
    std::vector<Row> out;
    for (auto type : std::vector<std::pair<const wchar_t*, short>>{
             {L"timestamp", 93}, {L"timestamp2", 11}, {L"date", 91}, {L"int4", 4}, {L"untyped", -999}}) {
        Row row;
        row[DSI_TAG_TYPE_NAME] = T(type.first);
        row[DSI_TAG_DATA_TYPE] = type.second == -999 ? NUL : N(type.second);
        out.push_back(row);
    }
    return out;
}

// Serves rows by tag and records what it is asked.
class FixtureSource : public DSIMetadataSource {
public:
    FixtureSource(const DSIMetadataRestrictions& in_restrictions, std::vector<Row> in_rows)
        : DSIMetadataSource(in_restrictions), rows(std::move(in_rows))
    {
    }
    void CloseCursor() override { current = -1; }
    bool GetMetadata(DSIOutputMetadataColumnTag in_tag, SqlData* io_data, intptr_t in_offset,
                     intptr_t in_maxSize) override
    {
        ++asked[in_tag];
        const Row& row = rows.at(static_cast<size_t>(current));
        const auto found = row.find(in_tag);
        const Cell& cell = found == row.end() ? NUL : found->second;
        if (cell.kind == Cell::INT) {
            io_data->SetNull(false);
            *static_cast<short*>(io_data->GetBuffer()) = cell.number;
            return false;
        }
        const talvik_wstring text = cell.kind == Cell::TEXT ? talvik_wstring(cell.text) : talvik_wstring();
        return DSITypeUtilities::OutputWVarCharStringData(&text, io_data, static_cast<int32_t>(in_offset),
                                                          static_cast<int32_t>(in_maxSize));
    }
    bool Move(DSIDirection, intptr_t) override
    {
        if (moveThrows)
            throw DSIException(Talvik::Support::DIAG_GENERAL_ERROR, talvik_wstring(L"GenErr1"));
        ++current;
        return static_cast<size_t>(current) < rows.size();
    }
    uintptr_t GetRowCount() override { return rowCount; }
    void GetCustomColumns(std::vector<DSICustomMetadataColumn*>& out_columns) override
    {
        for (DSICustomMetadataColumn* column : custom)
            out_columns.push_back(column);
        custom.clear();
    }
    bool GetCustomMetadata(uint16_t in_tag, SqlData* io_data, intptr_t, intptr_t) override
    {
        const talvik_wstring text(L"custom " + std::to_wstring(in_tag));
        return DSITypeUtilities::OutputWVarCharStringData(text, io_data, 0, -1);
    }
    void PassdownFilters(std::vector<DSIMetadataFilter*>& io_filters) override
    {
        passedDown = io_filters.size();
        if (passdownThrows)
            throw DSIException(Talvik::Support::DIAG_GENERAL_ERROR, talvik_wstring(L"GenErr1"));
    }

    std::vector<Row> rows;
    int current = -1;
    std::map<int, int> asked;
    uintptr_t rowCount = UNKNOWN_ROW_COUNT;
    std::vector<DSICustomMetadataColumn*> custom;
    size_t passedDown = 0;
    bool passdownThrows = false;
    bool moveThrows = false;
    using DSIMetadataSource::m_restrictions;
};

// The driver's engine of the tests: rows by table, or no source at all.
class TestEngine : public DSIDataEngine {
public:
    explicit TestEngine(IStatement* in_statement) : DSIDataEngine(in_statement) {}
    using DSIMetadataSource_ = DSIMetadataSource;
    DSIMetadataSource* MakeNewMetadataTable(DSIMetadataTableID in_table, DSIMetadataRestrictions& in_map,
                                            const talvik_wstring&, const talvik_wstring&, bool) override
    {
        seen = in_map;
        ++made;
        if (tableThrows)
            throw std::runtime_error("catalog source is gone");
        if (noSource)
            return nullptr;
        FixtureSource* source = new FixtureSource(in_map, in_table == DSI_META_TYPE_INFO ? TypeRows() : TableRows());
        source->moveThrows = sourceMoveThrows;
        return source;
    }
    const CatalogFunctionHelper& GetCatalogFunctionHelper() const override
    {
        return helper ? *helper : DSIDataEngine::GetCatalogFunctionHelper();
    }
    DSIMetadataRestrictions seen;
    int made = 0;
    bool noSource = false;
    bool sourceMoveThrows = false;
    bool tableThrows = false;
    const CatalogFunctionHelper* helper = nullptr;
};

// A cell of the current row as text; 16-bit columns as numbers.
std::string CellText(IResult& in_result, uint16_t in_column)
{
    IColumn* column = in_result.GetSelectColumns()->GetColumn(in_column);
    AutoPtr<SqlData> data(Talvik::Support::SqlDataFactory().CreateNewSqlData(*column->GetMetadata()));
    in_result.RetrieveData(in_column, data.Get(), 0, -1);
    if (data->IsNull())
        return "NULL";
    if (column->GetMetadata()->GetSqlType() == SQL_SMALLINT)
        return std::to_string(*static_cast<short*>(data->GetBuffer()));
    return U8(talvik_wstring(*data));
}

// Every row's cell of one column, joined by "|".
std::string Rows(IResult& in_result, uint16_t in_column)
{
    std::string text;
    bool first = true;
    while (in_result.Move(DSI_DIR_NEXT, 0)) {
        text += (first ? "" : "|") + CellText(in_result, in_column);
        first = false;
    }
    return text;
}

struct PipelineCase {
    const char* name;
    DSIMetadataTableID table;
    std::vector<Variant> arguments;
    bool identifierFlag;
    int odbcVersion;
    uint32_t filtering;
    uint16_t column;  // the column whose values are listed
    const char* restrictions;
    const char* rows;
};

TEST(CatalogEngineTest, RestrictionsAndRowsPerTable)
{
    const char* const all = "ORDERS|Orders|Orders |ORD_RS|a%b|a_b|a\\b|My Table";
    const std::vector<PipelineCase> cases = {
        {"pattern", DSI_META_TABLES, {Text(nullptr), Text(nullptr), Text(L"ORD%"), Text(nullptr)}, false, 3, 1,
         2, "", "ORDERS|ORD_RS"},
        {"pattern, filtering off", DSI_META_TABLES,
         {Text(nullptr), Text(nullptr), Text(L"ORD%"), Text(nullptr)}, false, 3, 0, 2, "2='ORD%'", all},
        {"exact name; trailing blanks do not count", DSI_META_TABLES,
         {Text(nullptr), Text(nullptr), Text(L"Orders"), Text(nullptr)}, false, 3, 1, 2, "2='Orders'",
         "Orders|Orders "},
        {"empty schema", DSI_META_TABLES, {Text(nullptr), Text(L""), Text(L"%"), Text(nullptr)}, false, 3, 1, 2,
         "1=NULL", "ORD_RS|a%b"},
        {"escaped underscore", DSI_META_TABLES, {Text(nullptr), Text(nullptr), Text(L"a\\_b"), Text(nullptr)},
         false, 3, 1, 2, "", "a_b"},
        {"unescaped underscore", DSI_META_TABLES, {Text(nullptr), Text(nullptr), Text(L"a_b"), Text(nullptr)},
         false, 3, 1, 2, "", "a%b|a_b|a\\b"},
        {"escaped percent", DSI_META_TABLES, {Text(nullptr), Text(nullptr), Text(L"a\\%b"), Text(nullptr)},
         false, 3, 1, 2, "", "a%b"},
        {"escaped escape", DSI_META_TABLES, {Text(nullptr), Text(nullptr), Text(L"a\\\\b"), Text(nullptr)},
         false, 3, 1, 2, "", "a\\b"},
        {"views", DSI_META_TABLES, {Text(nullptr), Text(nullptr), Text(nullptr), Text(L"'VIEW'")}, false, 3, 1,
         2, "", "Orders |a_b"},
        {"views, filtering off", DSI_META_TABLES, {Text(nullptr), Text(nullptr), Text(nullptr), Text(L"'VIEW'")},
         false, 3, 0, 2, "3=''VIEW''", all},
        {"no table types", DSI_META_TABLES, {Text(nullptr), Text(nullptr), Text(nullptr), Text(L" ")}, false,
         3, 1, 2, "", ""},
        {"quoted identifier", DSI_META_TABLES,
         {Text(nullptr), Text(nullptr), Text(L"\"My Table\""), Text(nullptr)}, true, 3, 1, 2, "2='My Table'",
         "My Table"},
        {"identifier ignores case", DSI_META_TABLES,
         {Text(nullptr), Text(nullptr), Text(L"orders  "), Text(nullptr)}, true, 3, 1, 2, "2='orders'",
         "ORDERS|Orders"},
        {"identifier is no pattern", DSI_META_TABLES, {Text(nullptr), Text(nullptr), Text(L"a_b"), Text(nullptr)},
         true, 3, 1, 2, "2='a_b'", "a_b"},
        {"catalog pattern for ODBC 3", DSI_META_TABLES, {Text(L"d%"), Text(nullptr), Text(nullptr), Text(nullptr)},
         false, 3, 1, 2, "", "a%b|a_b|a\\b"},
        {"catalog is literal for ODBC 2", DSI_META_TABLES,
         {Text(L"d%"), Text(nullptr), Text(nullptr), Text(nullptr)}, false, 2, 1, 2, "0='d%'", ""},
        {"columns of ORDERS", DSI_META_COLUMNS, {Text(nullptr), Text(L"public"), Text(L"ORDERS"), Text(L"%")},
         false, 3, 1, 2, "1='public'; 2='ORDERS'", "ORDERS"},
        {"primary keys", DSI_META_PRIMARY_KEYS, {Text(L"db"), Text(L"s2"), Text(L"a_b")}, false, 3, 1, 2,
         "29='db'; 30='s2'; 31='a_b'", "a_b"},
        {"procedures", DSI_META_PROCEDURES, {Text(nullptr), Text(L"public"), Text(L"Ord%")}, false, 3, 1, 2,
         "1='public'", "Orders|Orders "},
        {"scope 1", DSI_META_SPECIAL_COLUMNS,
         {Int(1), Text(nullptr), Text(L"public"), Text(L"ORDERS"), Int(1), Int(1)}, false, 3, 1, 0,
         "1='public'; 2='ORDERS'; 65='1'; 67='1'; 68='1'", ""},
        {"scopes of public", DSI_META_SPECIAL_COLUMNS,
         {Int(1), Text(nullptr), Text(L"public"), Text(nullptr), Int(1), Int(0)}, false, 3, 1, 0,
         "1='public'; 65='1'; 67='1'; 68='0'", "1|2|NULL"},
        {"ODBC 2 timestamp is 11", DSI_META_TYPE_INFO, {Int(93)}, false, 2, 1, 0, "15='11'", "timestamp2"},
        {"ODBC 3 timestamp is 93", DSI_META_TYPE_INFO, {Int(11)}, false, 3, 1, 0, "15='93'", "timestamp"},
        {"ODBC 3 date is 91", DSI_META_TYPE_INFO, {Int(9)}, false, 3, 1, 0, "15='91'", "date"},
        {"all types", DSI_META_TYPE_INFO, {Int(0)}, false, 3, 1, 0, "",
         "timestamp|timestamp2|date|int4|untyped"},
    };
    for (const PipelineCase& c : cases) {
        SCOPED_TRACE(c.name);
        CatalogSettings settings;
        settings.odbcVersion = c.odbcVersion;
        settings.filtering = c.filtering;
        CatalogWorld w(settings);
        TestEngine engine(w.statement.get());
        AutoPtr<IResult> result(engine.MakeNewMetadataResult(c.table, c.arguments, talvik_wstring(L"\\"),
                                                             talvik_wstring(L"\""), c.identifierFlag));
        EXPECT_EQ(c.restrictions, MapText(engine.seen));
        EXPECT_EQ(c.rows, Rows(*result, c.column));
    }
}

TEST(CatalogEngineTest, ColumnNamesFollowTheEnvironmentAtConstruction)
{
    CatalogSettings settings;
    settings.odbcVersion = 2;
    CatalogWorld w(settings);
    TestEngine engine(w.statement.get());
    w.environment.SetProperty(DSI_ENV_ODBC_VERSION, AttributeData::MakeNewInt32AttributeData(3));
    EXPECT_FALSE(engine.IsODBCVersion3());
    AutoPtr<IResult> result(engine.MakeNewMetadataResult(DSI_META_TYPE_INFO, {Int(0)}, talvik_wstring(L"\\"),
                                                         talvik_wstring(L"\""), false));
    talvik_wstring name;
    result->GetSelectColumns()->GetColumn(2)->GetName(name);
    EXPECT_EQ("PRECISION", U8(name));
    EXPECT_EQ(11, engine.ProcessFilterValue(93));
    EXPECT_EQ(9, engine.ProcessFilterValue(9));
    EXPECT_EQ(4, engine.ProcessFilterValue(4));

    CatalogWorld w3;
    TestEngine engine3(w3.statement.get());
    EXPECT_EQ(91, engine3.ProcessFilterValue(9));
    EXPECT_EQ(93, engine3.ProcessFilterValue(93));
    EXPECT_EQ(-5, engine3.ProcessFilterValue(-5));
}

TEST(CatalogEngineTest, WithoutASourceTheResultIsEmptyWithEveryColumn)
{
    CatalogWorld w;
    TestEngine engine(w.statement.get());
    engine.noSource = true;
    struct Empty {
        DSIMetadataTableID table;
        std::vector<Variant> arguments;
        uint16_t columns;
    };
    for (const Empty& e : std::vector<Empty>{
             {DSI_META_STATISTICS, {Text(nullptr), Text(nullptr), Text(L"T"), Int(0), Int(0)}, 13},
             {DSI_META_COLUMN_PRIVILEGES, {Text(nullptr), Text(nullptr), Text(L"T"), Text(L"%")}, 8}}) {
        AutoPtr<IResult> result(engine.MakeNewMetadataResult(e.table, e.arguments, talvik_wstring(L"\\"),
                                                             talvik_wstring(L"\""), false));
        EXPECT_EQ(e.columns, result->GetSelectColumns()->GetColumnCount());
        EXPECT_FALSE(result->Move(DSI_DIR_NEXT, 0));
        uint64_t count = 7;
        EXPECT_FALSE(result->GetRowCount(count));
        // The source's unknown count, zero-extended, as the source gave it.
        EXPECT_EQ(static_cast<uint64_t>(DSIMetadataSource::UNKNOWN_ROW_COUNT), count);
        EXPECT_FALSE(result->HasRowCount());
        EXPECT_EQ(RESULT_SET, result->GetResultType());
    }
}

// Fails on the table's fourth column, after three were made.
struct FailingHelper : DSIDataEngine::CatalogFunctionHelper {
    explicit FailingHelper(IConnection& in_connection) : CatalogFunctionHelper(in_connection) {}
    uint32_t GetColumnSize(DSIOutputMetadataColumnTag in_tag, DSIMetadataTableID in_table) const override
    {
        return CatalogFunctionHelper::GetColumnSize(
            in_tag == DSI_TAG_TABLE_TYPE ? static_cast<DSIOutputMetadataColumnTag>(112) : in_tag, in_table);
    }
};

TEST(CatalogEngineTest, FailuresPassOnAndLeakNothing)
{
    CatalogWorld w;
    TestEngine engine(w.statement.get());
    const talvik_wstring escape(L"\\");
    const talvik_wstring quote(L"\"");
    struct Bad {
        DSIMetadataTableID table;
        std::vector<Variant> arguments;
        const char* failure;
        const char* state;
    };
    const std::vector<Bad> bad = {
        {static_cast<DSIMetadataTableID>(18), {}, "InvalidMetadataTableID [18]", "HY000"},
        {DSI_META_STATISTICS, {Text(nullptr), Text(nullptr), Text(L"T"), Int(0)}, "CatFnTooFewFilters", "HY000"},
        {DSI_META_TABLES, {Text(nullptr), Text(nullptr), Text(L"T"), Text(L"TABLE,,")}, "InvalidFilterVal",
         "HY000"},
        {DSI_META_COLUMNS, {Text(nullptr), Text(L"s%"), Text(L"T"), Text(L"id\\")}, "InvalidEscapeSequence",
         "22025"},
    };
    for (const Bad& b : bad) {
        std::string state;
        EXPECT_EQ(b.failure, Failure([&] {
                      AutoPtr<IResult>(engine.MakeNewMetadataResult(b.table, b.arguments, escape, quote, false));
                  }, &state));
        EXPECT_EQ(b.state, state);
    }
    EXPECT_EQ(0, engine.made);

    // A failure after filters, map and source were made.
    FailingHelper helper(*w.connection);
    engine.helper = &helper;
    EXPECT_EQ("InvalidColumnTag [112]", Failure([&] {
                  AutoPtr<IResult>(engine.MakeNewMetadataResult(
                      DSI_META_TABLES, {Text(L""), Text(L"s"), Text(L"T%"), Text(L"TABLE")}, escape, quote,
                      false));
              }));
    EXPECT_EQ(1, engine.made);
    ASSERT_FALSE(w.driver.log.Of("ERROR").empty());
    EXPECT_NE(std::string::npos, w.driver.log.Of("ERROR").back().find("InvalidColumnTag"));

    // An exception of any other type is logged too and passes on unchanged.
    engine.helper = nullptr;
    engine.tableThrows = true;
    const size_t errors = w.driver.log.Of("ERROR").size();
    try {
        AutoPtr<IResult>(engine.MakeNewMetadataResult(
            DSI_META_TABLES, {Text(L""), Text(L"s"), Text(L"T%"), Text(L"TABLE")}, escape, quote, false));
        ADD_FAILURE() << "nothing was thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("catalog source is gone", e.what());
    }
    ASSERT_EQ(errors + 1, w.driver.log.Of("ERROR").size());
    EXPECT_NE(std::string::npos, w.driver.log.Of("ERROR").back().find("catalog source is gone"));
}

TEST(CatalogEngineTest, OleDbHostsGetTheProviderTypesRowset)
{
    CatalogSettings settings;
    settings.apiValue = 3;
    CatalogWorld w(settings);
    TestEngine engine(w.statement.get());
    EXPECT_TRUE(engine.IsOLEDB());
    const talvik_wstring escape(L"\\"), quote(L"\"");
    // With the identifier flag the call's API value is 3: the filters take
    // every type and the adapter applies the OLE DB data type (3: int4).
    AutoPtr<IResult> adapted(engine.MakeNewMetadataResult(DSI_META_TYPE_INFO, {Int(3)}, escape, quote, true));
    EXPECT_EQ("", MapText(engine.seen));
    EXPECT_NE(nullptr, dynamic_cast<ProviderTypesResultAdapter*>(adapted.Get()));
    adapted->SetCursorType(DSI_FORWARD_ONLY);
    EXPECT_EQ("int4", Rows(*adapted, 0));
    adapted->SetCursorType(DSI_FORWARD_ONLY);
    EXPECT_EQ("3", Rows(*adapted, 1));
    // Both timestamp types share one code; the first is its best match.
    AutoPtr<IResult> timestamps(
        engine.MakeNewMetadataResult(DSI_META_TYPE_INFO, {Int(135), Variant(false)}, escape, quote, true));
    timestamps->SetCursorType(DSI_FORWARD_ONLY);
    EXPECT_EQ("timestamp2", Rows(*timestamps, 0));
    AutoPtr<IResult> every(engine.MakeNewMetadataResult(DSI_META_TYPE_INFO, {Variant()}, escape, quote, true));
    every->SetCursorType(DSI_FORWARD_ONLY);
    EXPECT_EQ("untyped|int4|date|timestamp|timestamp2", Rows(*every, 0));
    // Other tables with a schema rowset get their adapter too.
    AutoPtr<IResult> keys(engine.MakeNewMetadataResult(
        DSI_META_PRIMARY_KEYS, {Text(nullptr), Text(nullptr), Text(L"ORDERS")}, escape, quote, true));
    EXPECT_NE(nullptr, dynamic_cast<PrimaryKeysResultAdapter*>(keys.Get()));
    AutoPtr<IResult> tables(engine.MakeNewMetadataResult(
        DSI_META_TABLES, {Text(nullptr), Text(nullptr), Text(nullptr), Text(nullptr)}, escape, quote, true));
    EXPECT_EQ(nullptr, dynamic_cast<SchemaResultAdapter*>(tables.Get()));

    // A failing wrapped result deletes the adapter and the result (the leak
    // check of the sanitizer build sees anything left).
    engine.sourceMoveThrows = true;
    EXPECT_EQ("GenErr1", Failure([&] {
                  AutoPtr<IResult>(engine.MakeNewMetadataResult(DSI_META_TYPE_INFO, {Int(3)}, escape, quote, true));
              }));
    engine.sourceMoveThrows = false;

    // Without the identifier flag the types are filtered as asked and the
    // result is not adapted.
    AutoPtr<IResult> result(engine.MakeNewMetadataResult(DSI_META_TYPE_INFO, {Int(4)}, escape, quote, false));
    EXPECT_EQ("15='4'", MapText(engine.seen));
    EXPECT_EQ(nullptr, dynamic_cast<SchemaResultAdapter*>(result.Get()));
    EXPECT_EQ(21, result->GetSelectColumns()->GetColumnCount());
    EXPECT_EQ("int4", Rows(*result, 0));

    CatalogSettings missing;
    missing.apiValue = -1;
    CatalogWorld none(missing);
    EXPECT_FALSE(TestEngine(none.statement.get()).IsOLEDB());
}

// A result over a fixture source, with the filters and columns given.
struct ResultWorld {
    explicit ResultWorld(DSIMetadataTableID in_table = DSI_META_TABLES)
    {
        DSIOutputMetadataColumnFactory::PopulateDSIOutputMetadataColumnList(w.statement.get(), in_table, false,
                                                                            true, columns, nullptr);
        source = new FixtureSource(DSIMetadataRestrictions(), TableRows());
    }
    ~ResultWorld()
    {
        for (DSIOutputMetadataColumn* column : columns)
            delete column;
        for (DSIMetadataFilter* filter : filters)
            delete filter;
    }
    CatalogWorld w;
    std::vector<DSIOutputMetadataColumn*> columns;
    std::vector<DSIMetadataFilter*> filters;
    FixtureSource* source;
};

TEST(CatalogEngineTest, FilteredResultFetchesOnlyWhatItNeeds)
{
    ResultWorld r;
    r.filters.push_back(new VLMetadataFilter(*r.w.connection, talvik_wstring(L"VIEW"), talvik_wstring(L"\""),
                                             DSI_TAG_TABLE_TYPE, true));
    r.filters.push_back(new PVMetadataFilter(*r.w.connection, talvik_wstring(L"a%"), talvik_wstring(L"\\"),
                                             DSI_TAG_TABLE_NAME, true));
    FixtureSource* source = r.source;
    FilteredMetadataResult result(r.source, r.columns, r.filters, &r.w.driver.log, true);
    EXPECT_TRUE(r.columns.empty());
    EXPECT_TRUE(r.filters.empty());
    EXPECT_EQ(2u, source->passedDown);
    EXPECT_EQ("a_b", Rows(result, 2));
    // The type decided every row; the name only the two views (and the
    // returned row's cell).
    EXPECT_EQ(8, source->asked[DSI_TAG_TABLE_TYPE]);
    EXPECT_EQ(3, source->asked[DSI_TAG_TABLE_NAME]);
    uint64_t count = 5;
    EXPECT_FALSE(result.GetRowCount(count));
    EXPECT_EQ(5u, count);
    // After CloseCursor the source starts over.
    result.CloseCursor();
    EXPECT_EQ("a_b", Rows(result, 2));
}

TEST(CatalogEngineTest, FilteredResultColumnsCountsAndUnsupportedCalls)
{
    ResultWorld r(DSI_META_CATALOGS_ONLY);
    r.source->rowCount = 8;
    r.source->custom.push_back(new DSICustomMetadataColumn(
        r.w.connection->GetSqlTypeMetadataFactory()->CreateNewSqlTypeMetadata(SQL_WVARCHAR, false,
                                                                              Talvik::Support::TDW_BUFFER_OWNED),
        new DSIColumnMetadata(), 300));
    FixtureSource* source = r.source;
    FilteredMetadataResult result(r.source, r.columns, r.filters, &r.w.driver.log, true);
    EXPECT_EQ(6, result.GetSelectColumns()->GetColumnCount());
    uint64_t count = 0;
    EXPECT_TRUE(result.GetRowCount(count));
    EXPECT_EQ(8u, count);
    EXPECT_TRUE(result.HasRowCount());
    ASSERT_TRUE(result.Move(DSI_DIR_NEXT, 0));
    // TABLE_SCHEM is derived NULL: the source is not asked.
    EXPECT_EQ("NULL", CellText(result, 1));
    EXPECT_EQ(0, source->asked[DSI_TAG_SCHEMA_NAME]);
    EXPECT_EQ("custom 300", CellText(result, 5));
    std::string state;
    AutoPtr<SqlData> data(Talvik::Support::SqlDataFactory().CreateNewSqlData(
        *result.GetSelectColumns()->GetColumn(0)->GetMetadata()));
    EXPECT_EQ("InvalidColumnNum [6]", Failure([&] { result.RetrieveData(6, data.Get(), 0, -1); }, &state));
    EXPECT_EQ("HY000", state);
    EXPECT_EQ("InvalidColumnNum [6]", Failure([&] { result.GetSelectColumns()->GetColumn(6); }));
    EXPECT_EQ("CursorTypeNotSupported [3]", Failure([&] { result.SetCursorType(DSI_STATIC); }));
    result.SetCursorType(DSI_FORWARD_ONLY);
    EXPECT_EQ("CellmarkingNotSupported", Failure([&] { result.MarkCell(0); }));
    EXPECT_EQ("FuncNotSupported", Failure([&] { result.BulkFetch(1, {}); }));
    std::set<uint32_t> wanted = {0, 1};
    EXPECT_FALSE(result.IsBulkFetchSupported(wanted));
    EXPECT_EQ(2u, wanted.size());
    result.SetDataNeeded(5, true);
    EXPECT_TRUE(result.GetDataNeeded(5));
    EXPECT_FALSE(result.GetDataNeeded(4));
    EXPECT_FALSE(result.GetDataNeeded(6));
    // The result is still usable.
    EXPECT_EQ("NULL", CellText(result, 2));
    result.GetSelectColumns()->LogColumns(&r.w.driver.log);

    // Statistics results read their tenth column as NULL.
    ResultWorld s(DSI_META_STATISTICS);
    FilteredMetadataResult statistics(s.source, s.columns, s.filters, &s.w.driver.log, false);
    statistics.SetIsSqlStatistics(true);
    ASSERT_TRUE(statistics.Move(DSI_DIR_NEXT, 0));
    EXPECT_EQ("NULL", CellText(statistics, 9));
}

TEST(CatalogEngineTest, BasicAndNullColumnResultsAnswerDerivedColumns)
{
    ResultWorld basic(DSI_META_CATALOGS_ONLY);
    BasicFilteredMetadataResult refusing(basic.source, basic.columns, basic.filters, &basic.w.driver.log, true);
    ASSERT_TRUE(refusing.Move(DSI_DIR_NEXT, 0));
    EXPECT_EQ("CannotGetDerivedDataOnBasicResult", Failure([&] { CellText(refusing, 1); }));
    EXPECT_EQ("NULL", CellText(refusing, 0));

    ResultWorld nulls(DSI_META_CATALOGS_ONLY);
    NullColumnsMetadataResult answering(nulls.source, nulls.columns, nulls.filters, &nulls.w.driver.log);
    ASSERT_TRUE(answering.Move(DSI_DIR_NEXT, 0));
    EXPECT_EQ("NULL", CellText(answering, 3));
    AutoPtr<SqlData> data(Talvik::Support::SqlDataFactory().CreateNewSqlData(
        *answering.GetSelectColumns()->GetColumn(0)->GetMetadata()));
    EXPECT_EQ("InvalidDerivedColumnID",
              Failure([&] { answering.GetDerivedMetadata(DSI_NOT_DERIVED, data.Get(), 0, -1); }));
}

TEST(CatalogEngineTest, ConstructionFailuresFreeEverythingOnce)
{
    ResultWorld r;
    r.filters.push_back(new IsNullOrEmptyMetadataFilter(*r.w.connection, DSI_TAG_SCHEMA_NAME, true));
    std::vector<DSIOutputMetadataColumn*> columns;
    EXPECT_EQ("MetadataSourceNotFound", Failure([&] {
                  FilteredMetadataResult(static_cast<DSIMetadataSource*>(nullptr), r.columns, r.filters,
                                         &r.w.driver.log, true);
              }));
    EXPECT_EQ(5u, r.columns.size());
    EXPECT_EQ(1u, r.filters.size());
    // PassdownFilters fails before the result took anything: the source is
    // deleted, the caller keeps the rest (the sanitizer build sees leaks and
    // double frees).
    r.source->passdownThrows = true;
    EXPECT_EQ("GenErr1", Failure([&] { FilteredMetadataResult(r.source, r.columns, r.filters, &r.w.driver.log, true); }));
    EXPECT_EQ(5u, r.columns.size());
    EXPECT_EQ(1u, r.filters.size());
}

TEST(CatalogEngineTest, TableTypeSources)
{
    DSIMetadataRestrictions map;
    DSITableTypeOnlyMetadataSource types(map);
    CatalogWorld w;
    Talvik::Support::SqlTypeMetadataFactory& factory = *w.connection->GetSqlTypeMetadataFactory();
    AutoPtr<Talvik::Support::SqlTypeMetadata> meta(factory.CreateNewSqlTypeMetadata(
        SQL_WVARCHAR, false, Talvik::Support::TDW_BUFFER_OWNED));
    AutoPtr<SqlData> data(Talvik::Support::SqlDataFactory().CreateNewSqlData(*meta));
    types.GetMetadata(DSI_TAG_TABLE_TYPE, data.Get(), 0, -1);
    EXPECT_TRUE(data->IsNull());
    for (int pass = 0; pass < 2; ++pass) {
        std::string seen;
        while (types.Move(DSI_DIR_NEXT, 0)) {
            types.GetMetadata(DSI_TAG_TABLE_TYPE, data.Get(), 0, -1);
            seen += U8(talvik_wstring(*data)) + "|";
        }
        EXPECT_EQ("TABLE|SYSTEM TABLE|VIEW|", seen);
        types.CloseCursor();
    }
    EXPECT_EQ("InvalidColumnNum [2]", Failure([&] { types.GetMetadata(DSI_TAG_TABLE_NAME, data.Get(), 0, -1); }));
    EXPECT_EQ("ResultSetTraverseDirNotSupported [4]", Failure([&] { types.Move(DSI_DIR_PRIOR, 0); }));
    EXPECT_EQ(DSIMetadataSource::UNKNOWN_ROW_COUNT, types.GetRowCount());
    EXPECT_EQ("FuncNotSupported", Failure([&] { types.GetCustomMetadata(1, data.Get(), 0, -1); }));

    DSITableTypeOnlyMetadataSource none(map, {});
    EXPECT_FALSE(none.Move(DSI_DIR_NEXT, 0));
    DSIEmptyMetadataSource empty(map);
    EXPECT_FALSE(empty.Move(DSI_DIR_NEXT, 0));
}

}  // namespace
