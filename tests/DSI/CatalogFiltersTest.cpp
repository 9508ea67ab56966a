// Catalog filters: which filters the arguments of each catalog table make,
// how each filter judges row values, the table-type lists, and the
// restriction map handed to the driver.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlucode.h>

#include <functional>
#include <string>
#include <vector>

#include "CatalogFixture.h"
#include "DSIMetadataFilter.h"
#include "DSIMetadataFilterFactory.h"
#include "DSIMetadataRestrictionGenerator.h"
#include "TypedDataWrapper/SqlData.h"

namespace {

using namespace Talvik::DSI;
using cattest::CatalogSettings;
using cattest::CatalogWorld;
using cattest::Failure;
using cattest::Int;
using cattest::MapText;
using cattest::Quoted;
using cattest::Text;
using cattest::U8;
using Talvik::Support::talvik_wstring;
using Talvik::Support::Variant;

// "KIND tag value" of a filter.
std::string Describe(const DSIMetadataFilter& in_filter)
{
    // The tag is printed as its number with the blank already in front, so a branch only puts its
    // two letters before it: a pattern filter with tag 2 and value ORD% gives PV 2 'ORD%'.
    const std::string tag = " " + std::to_string(in_filter.GetTag());
    talvik_wstring value;
    // The kind comes from the object's run-time type. A pointer cast gives null when the object is
    // of another class, and control falls through to the next test.
    if (auto* f = dynamic_cast<const OAMetadataFilter*>(&in_filter)) {
        f->GetStringFilterValue(value);
        return "OA" + tag + " " + Quoted(value);
    }
    if (auto* f = dynamic_cast<const IDMetadataFilter*>(&in_filter)) {
        f->GetStringFilterValue(value);
        return "ID" + tag + " " + Quoted(value);
    }
    if (auto* f = dynamic_cast<const PVMetadataFilter*>(&in_filter)) {
        f->GetStringFilterValue(value);
        return "PV" + tag + " " + Quoted(value);
    }
    if (auto* f = dynamic_cast<const VLMetadataFilter*>(&in_filter)) {
        std::string items;
        // The items are joined without quotes, so TABLE and VIEW print as [TABLE,VIEW] and an
        // empty list prints as [].
        for (const talvik_wstring& item : f->GetValues())
            items += (items.empty() ? "" : ",") + U8(item);
        // An empty list can mean that every type passes or that none does. The suffix keeps the
        // two apart in the expected text.
        return "VL" + tag + " [" + items + "]" + (f->IsNoMatch() ? " none" : "");
    }
    if (auto* f = dynamic_cast<const SmallIntMetadataFilter*>(&in_filter))
        return "SI" + tag + " " + std::to_string(f->GetInt16FilterValue());
    if (dynamic_cast<const IsNullOrEmptyMetadataFilter*>(&in_filter))
        return "NE" + tag;
    // A class that none of the casts knows still gives some text, so the comparison in the test
    // fails with a readable message.
    return "?";
}

// Owns the filters the factory puts into the list and deletes them when the scope ends, also after
// an early return. A copy would hold the same pointers, so each set of filters belongs to one
// object.
struct Filters {
    ~Filters()
    {
        for (DSIMetadataFilter* filter : list)
            delete filter;
    }
    std::string Text() const
    {
        // The text follows the order of the list, so the expected strings fix the order in which
        // filters are made as well as their kinds and values.
        std::string text;
        for (const DSIMetadataFilter* filter : list)
            text += (text.empty() ? "" : "; ") + Describe(*filter);
        return text;
    }
    std::vector<DSIMetadataFilter*> list;
};

// One call of the factory and what must come of it. The three expected texts are compared whole,
// so an extra filter or map entry fails a case just as a missing one does.
struct FilterCase {
    const char* name;
    DSIMetadataTableID table;
    // In the order the catalog table takes them; the factory tells the arguments apart by position
    // alone.
    std::vector<Variant> arguments;
    bool identifierFlag;
    int odbcVersion;
    int apiValue;
    // The filters in the form Describe gives them, joined with a semicolon; empty when the table
    // makes no filter for these arguments.
    const char* filters;
    // Filtering on, then off.
    const char* restrictionsOn;
    // With filtering off the map also takes patterns and the type list. ORD% appears here as
    // 2='ORD%' but is left out of restrictionsOn, while a pattern argument without a wildcard,
    // such as ORDERS, is in both.
    const char* restrictionsOff;
};

// Makes the filters of a case once and then derives the restriction map from the same arguments
// and filters twice, once for each filtering mode.
TEST(CatalogFiltersTest, ArgumentsMakeTheTablesFiltersAndRestrictions)
{
    // Reading the first case: the NULL catalog gives a filter but no map entry, the empty schema
    // gives NE and the entry 1=NULL, and ORD% and TABLE reach the map only with filtering off. The
    // type list goes there as the caller wrote it, quotes included, not as parsed items. A
    // special-columns argument of -1 shows as 65535 and -32768 as 32768, because those 16-bit
    // values are read as unsigned.
    const std::vector<FilterCase> cases = {
        {"tables ODBC 3", DSI_META_TABLES, {Text(nullptr), Text(L""), Text(L"ORD%"), Text(L"TABLE")},
         false, 3, 0, "PV 0 NULL; NE 1; PV 2 'ORD%'; VL 3 [TABLE]", "1=NULL",
         "1=NULL; 2='ORD%'; 3='TABLE'"},
        {"tables ODBC 2 catalog is literal", DSI_META_TABLES,
         {Text(L"A%"), Text(L"dbo"), Text(L"ORDERS"), Text(L"'TABLE', 'VIEW'")}, false, 2, 0,
         "OA 0 'A%'; PV 1 'dbo'; PV 2 'ORDERS'; VL 3 [TABLE,VIEW]", "0='A%'; 1='dbo'; 2='ORDERS'",
         "0='A%'; 1='dbo'; 2='ORDERS'; 3=''TABLE', 'VIEW''"},
        {"tables OLE DB host catalog is literal", DSI_META_TABLES,
         {Text(L"A%"), Text(nullptr), Text(nullptr), Text(nullptr)}, false, 3, 3,
         "OA 0 'A%'; PV 1 NULL; PV 2 NULL; VL 3 []", "0='A%'", "0='A%'"},
        {"tables by identifier", DSI_META_TABLES,
         {Text(L""), Text(L"\"My Table\""), Text(L"Orders  "), Text(L"\"TABLE\",'VIEW'")}, true, 3, 0,
         "NE 0; ID 1 'My Table'; ID 2 'Orders'; VL 3 [TABLE,VIEW]", "0=NULL; 1='My Table'; 2='Orders'",
         "0=NULL; 1='My Table'; 2='Orders'; 3='\"TABLE\",'VIEW''"},
        {"tables pattern without wildcard", DSI_META_TABLES,
         {Text(nullptr), Text(L"a\\_b"), Text(L"ORDERS"), Text(L"%")}, false, 3, 0,
         "PV 0 NULL; PV 1 'a\\_b'; PV 2 'ORDERS'; VL 3 []", "2='ORDERS'",
         "1='a\\_b'; 2='ORDERS'; 3='%'"},
        {"catalogs only", DSI_META_CATALOGS_ONLY, {}, false, 3, 0, "", "", ""},
        {"schemas only", DSI_META_SCHEMAS_ONLY, {Text(L"cat")}, false, 3, 0, "", "0='cat'", "0='cat'"},
        {"table types only", DSI_META_TABLE_TYPES_ONLY, {}, false, 3, 0, "", "", ""},
        {"table privileges", DSI_META_TABLE_PRIVILEGES, {Text(L""), Text(L"s%"), Text(L"T")}, false, 3, 0,
         "NE 0; PV 1 's%'; PV 2 'T'", "0=NULL; 2='T'", "0=NULL; 1='s%'; 2='T'"},
        {"columns", DSI_META_COLUMNS, {Text(nullptr), Text(L""), Text(L"ORDERS"), Text(L"ORD_RS")}, false,
         3, 0, "OA 0 NULL; NE 1; PV 2 'ORDERS'; PV 10 'ORD_RS'", "1=NULL; 2='ORDERS'",
         "1=NULL; 2='ORDERS'; 10='ORD_RS'"},
        {"columns by identifier", DSI_META_COLUMNS,
         {Text(L"c"), Text(L"s"), Text(L"\"My Table\""), Text(L"a%b")}, true, 3, 0,
         "ID 0 'c'; ID 1 's'; ID 2 'My Table'; ID 10 'a%b'", "0='c'; 1='s'; 2='My Table'; 10='a%b'",
         "0='c'; 1='s'; 2='My Table'; 10='a%b'"},
        {"column privileges schema is exact", DSI_META_COLUMN_PRIVILEGES,
         {Text(L""), Text(L"s%"), Text(L"T"), Text(L"c%")}, false, 3, 0,
         "NE 0; OA 1 's%'; OA 2 'T'; PV 10 'c%'", "0=NULL; 1='s%'; 2='T'",
         "0=NULL; 1='s%'; 2='T'; 10='c%'"},
        {"foreign keys", DSI_META_FOREIGN_KEYS,
         {Text(nullptr), Text(L""), Text(L"P"), Text(L"c"), Text(nullptr), Text(L"F")}, false, 3, 0,
         "OA 29 NULL; NE 30; OA 31 'P'; OA 34 'c'; OA 35 NULL; OA 36 'F'",
         "30=NULL; 31='P'; 34='c'; 36='F'", "30=NULL; 31='P'; 34='c'; 36='F'"},
        {"primary keys", DSI_META_PRIMARY_KEYS, {Text(nullptr), Text(nullptr), Text(L"T")}, false, 3, 0,
         "OA 29 NULL; OA 30 NULL; OA 31 'T'", "31='T'", "31='T'"},
        {"special columns", DSI_META_SPECIAL_COLUMNS,
         {Int(1), Text(nullptr), Text(nullptr), Text(L"T"), Int(0), Int(1)}, false, 3, 0,
         "OA 0 NULL; OA 1 NULL; OA 2 'T'; SI 65 0", "2='T'; 65='0'; 67='1'; 68='1'",
         "2='T'; 65='0'; 67='1'; 68='1'"},
        {"special columns, unsigned arguments", DSI_META_SPECIAL_COLUMNS,
         {Int(-1), Text(nullptr), Text(nullptr), Text(L"T"), Int(2), Int(-32768)}, false, 3, 0,
         "OA 0 NULL; OA 1 NULL; OA 2 'T'; SI 65 2", "2='T'; 65='2'; 67='65535'; 68='32768'",
         "2='T'; 65='2'; 67='65535'; 68='32768'"},
        {"statistics", DSI_META_STATISTICS, {Text(nullptr), Text(L""), Text(L"T"), Int(0), Int(1)}, false,
         2, 0, "OA 0 NULL; NE 1; OA 2 'T'", "1=NULL; 2='T'; 69='0'; 70='1'",
         "1=NULL; 2='T'; 69='0'; 70='1'"},
        {"procedures", DSI_META_PROCEDURES, {Text(L""), Text(nullptr), Text(L"p%")}, false, 3, 0,
         "NE 0; PV 1 NULL; PV 5 'p%'", "0=NULL", "0=NULL; 5='p%'"},
        {"procedure columns", DSI_META_PROCEDURE_COLUMNS,
         {Text(nullptr), Text(L"s"), Text(L"p"), Text(L"c_")}, false, 3, 0,
         "OA 0 NULL; PV 1 's'; PV 5 'p'; PV 10 'c_'", "1='s'; 5='p'", "1='s'; 5='p'; 10='c_'"},
        {"all types", DSI_META_TYPE_INFO, {Int(0)}, false, 3, 0, "", "", ""},
        {"one type", DSI_META_TYPE_INFO, {Int(4)}, false, 3, 0, "SI 15 4", "15='4'", "15='4'"},
        {"catalogs with schemas", DSI_META_CATALOG_SCHEMAS_ONLY, {Text(L"c"), Text(L"")}, false, 3, 0,
         "OA 0 'c'; NE 1", "0='c'; 1=NULL", "0='c'; 1=NULL"},
        {"functions", DSI_META_FUNCTIONS, {Text(nullptr), Text(L"s"), Text(L"f%")}, false, 3, 0,
         "OA 0 NULL; PV 1 's'; PV 5 'f%'", "1='s'", "1='s'; 5='f%'"},
        {"function columns", DSI_META_FUNCTION_COLUMNS,
         {Text(nullptr), Text(nullptr), Text(L"f"), Text(L"c")}, false, 3, 0,
         "OA 0 NULL; PV 1 NULL; PV 5 'f'; PV 10 'c'", "5='f'; 10='c'", "5='f'; 10='c'"},
        {"pseudo columns", DSI_META_PSEUDO_COLUMNS,
         {Text(nullptr), Text(nullptr), Text(L"T%"), Text(L"c")}, false, 3, 0,
         "OA 0 NULL; PV 1 NULL; PV 2 'T%'; PV 10 'c'", "10='c'", "2='T%'; 10='c'"},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a world of its own, so no property carries over. The version and API
        // value must be set before the world is built, since its constructor copies them into the
        // environment.
        CatalogSettings settings;
        settings.odbcVersion = c.odbcVersion;
        settings.apiValue = c.apiValue;
        CatalogWorld w(settings);
        // Declared after the world, so the filters are deleted before the connection they were
        // made with.
        Filters made;
        // The escape is one backslash and the identifier quote one double quote in all cases; only
        // the arguments, the table and the identifier flag vary in this call.
        DSIMetadataFilterFactory::PopulateDSIMetadataFilterList(
            c.arguments, c.table, talvik_wstring(L"\\"), talvik_wstring(L"\""), c.identifierFlag, true,
            made.list, w.connection.get());
        EXPECT_EQ(c.filters, made.Text());
        // The filters serve both rounds, but the map and the generator are new in each, so an
        // entry left from the first round cannot hide one that the second fails to add.
        for (bool filtering : {true, false}) {
            DSIMetadataRestrictions map;
            DSIMetadataRestrictionGenerator generator(map, filtering);
            generator.PopulateDSIInputFilterMap(c.table, c.arguments, made.list);
            EXPECT_EQ(filtering ? c.restrictionsOn : c.restrictionsOff, MapText(map));
        }
    }
}

// Runs calls that must fail against a list that already holds a filter and checks the message, the
// SQL state and the list after each.
TEST(CatalogFiltersTest, FailuresLeaveTheFiltersAsTheyWere)
{
    CatalogWorld w;
    Filters made;
    // This entry is there before any call and prints as NE 4. If a failing call cleared the list,
    // or left behind a filter made before the bad argument was met, the text would change.
    made.list.push_back(new IsNullOrEmptyMetadataFilter(*w.connection, DSI_TAG_REMARKS, true));
    auto populate = [&](DSIMetadataTableID in_table, const std::vector<Variant>& in_arguments) {
        // The table and the arguments are captured by copy because they are parameters of the
        // outer lambda and are gone when the returned one runs. The world and the list outlive it
        // and are captured by reference.
        return [&, in_table, in_arguments] {
            DSIMetadataFilterFactory::PopulateDSIMetadataFilterList(
                in_arguments, in_table, talvik_wstring(L"\\"), talvik_wstring(L"\""), false, true,
                made.list, w.connection.get());
        };
    };
    struct Bad {
        DSIMetadataTableID table;
        std::vector<Variant> arguments;
        const char* failure;
        const char* state;
    };
    const std::vector<Bad> bad = {
        {static_cast<DSIMetadataTableID>(18), {}, "InvalidMetadataTableID [18]", "HY000"},
        {static_cast<DSIMetadataTableID>(-1), {}, "InvalidMetadataTableID [-1]", "HY000"},
        {DSI_META_SPECIAL_COLUMNS, {Int(1), Text(nullptr), Text(nullptr), Text(L"T"), Int(0)},
         "CatFnTooFewFilters", "HY000"},
        {DSI_META_STATISTICS, {Text(nullptr), Text(nullptr), Text(L"T"), Int(0)}, "CatFnTooFewFilters",
         "HY000"},
        {DSI_META_TYPE_INFO, {}, "CatFnTooFewFilters", "HY000"},
        {DSI_META_COLUMNS, {Text(nullptr), Text(nullptr)}, "CatFnTooFewFilters", "HY000"},
        {DSI_META_TABLES, {Text(nullptr), Text(nullptr), Text(L"T"), Text(L"TABLE,,")}, "InvalidFilterVal",
         "HY000"},
        // Bad escapes in the third argument.
        {DSI_META_TABLES, {Text(nullptr), Text(nullptr), Text(L"ORD\\"), Text(nullptr)},
         "InvalidEscapeSequence", "22025"},
        {DSI_META_TABLES, {Text(nullptr), Text(nullptr), Text(L"a\\b"), Text(nullptr)},
         "InvalidEscapeSequence", "22025"},
    };
    for (const Bad& b : bad) {
        std::string state;
        EXPECT_EQ(b.failure, Failure(populate(b.table, b.arguments), &state));
        EXPECT_EQ(b.state, state);
        // Checked after each case, not once at the end, so the trace points to the call that
        // changed the list.
        EXPECT_EQ("NE 4", made.Text());
    }
    // An escape of two characters.
    std::string state;
    // The four backslashes in the literal are two in the text: the message carries the rejected
    // escape in brackets. The state differs from that of a bad sequence inside a pattern, which is
    // 22025.
    EXPECT_EQ("InvalidEscapeChar [\\\\]",
              Failure([&] {
                  DSIMetadataFilterFactory::PopulateDSIMetadataFilterList(
                      {Text(nullptr), Text(nullptr), Text(L"ORD%")}, DSI_META_TABLE_PRIVILEGES,
                      talvik_wstring(L"\\\\"), talvik_wstring(L"\""), false, true, made.list,
                      w.connection.get());
              }, &state));
    EXPECT_EQ("22019", state);
    EXPECT_EQ("NE 4", made.Text());

    DSIMetadataRestrictions map;
    DSIMetadataRestrictionGenerator generator(map, true);
    // The arguments are empty as well, so the null filter must be refused with its own message
    // rather than one about the arguments.
    std::vector<DSIMetadataFilter*> withNull = {nullptr};
    EXPECT_EQ("InvalidFilterInMetadataRestrictionGenerator",
              Failure([&] { generator.PopulateDSIInputFilterMap(DSI_META_TABLES, {}, withNull); }));
    // The cast selects the overload for pattern filters. A bare nullptr would fit several
    // overloads equally well and would not compile.
    EXPECT_EQ("InvalidFilterInMetadataRestrictionGenerator",
              Failure([&] { generator.Visit(static_cast<const PVMetadataFilter*>(nullptr)); }));
}

// A row value in the holder: NULL for a null pointer.
bool Judge(const DSIMetadataFilter& in_filter, const wchar_t* in_row)
{
    // A default-constructed string is NULL, which is not the same as an empty one: the ordinary
    // filter for the empty string passes the second and rejects the first.
    return in_filter.Filter(in_row ? talvik_wstring(in_row) : talvik_wstring());
}

// Builds each kind of string filter and checks single row values against it, with a clone beside
// the original.
TEST(CatalogFiltersTest, StringFiltersJudgeRowValues)
{
    CatalogWorld w;
    IConnection& c = *w.connection;
    const talvik_wstring escape(L"\\");
    const talvik_wstring quote(L"\"");
    struct Row {
        // Makes the filter only when the loop reaches the row, so a failure in a constructor is
        // reported under that row's name. The caller owns the result.
        std::function<DSIMetadataFilter*()> make;
        const char* name;
        // The row values and whether each passes.
        std::vector<std::pair<const wchar_t*, bool>> rows;
    };
    // Ordinary and pattern filters compare case, identifier filters and type lists do not. The
    // identifier Orders followed by two blanks loses them and matches ORDERS, but a row value
    // keeps its blank and fails. In ORD% the wildcard may stand for nothing, so ORD passes; in
    // ORD\_RS the underscore is literal, so ORDERS fails. A filter value of NULL passes every row
    // here, NULL rows included, whereas the other filters reject NULL unless they look for null or
    // empty.
    const std::vector<Row> rows = {
        {[&] { return new OAMetadataFilter(c, talvik_wstring(L"Orders"), DSI_TAG_TABLE_NAME, true); },
         "ordinary Orders",
         {{L"Orders", true}, {L"ORDERS", false}, {L"Orders ", false}, {L"", false}, {nullptr, false}}},
        {[&] { return new OAMetadataFilter(c, talvik_wstring(L""), DSI_TAG_TABLE_NAME, false); },
         "ordinary empty, narrow", {{L"", true}, {L" ", false}, {L"a", false}, {nullptr, false}}},
        {[&] { return new OAMetadataFilter(c, talvik_wstring(), DSI_TAG_TABLE_NAME, true); },
         "ordinary NULL", {{L"x", true}, {L"", true}, {nullptr, true}}},
        {[&] { return new IDMetadataFilter(c, talvik_wstring(L"Orders  "), talvik_wstring(L""),
                                           DSI_TAG_TABLE_NAME, true); },
         "identifier, no quote", {{L"ORDERS", true}, {L"orders", true}, {L"Orders ", false}, {nullptr, false}}},
        {[&] { return new IDMetadataFilter(c, talvik_wstring(L"\"My Table\""), quote, DSI_TAG_TABLE_NAME,
                                           true); },
         "identifier quoted", {{L"My Table", true}, {L"MY TABLE", true}, {L"\"My Table\"", false}}},
        {[&] { return new PVMetadataFilter(c, talvik_wstring(L"ORD%"), escape, DSI_TAG_TABLE_NAME, true); },
         "pattern ORD%",
         {{L"ORDERS", true}, {L"ORD", true}, {L"ord", false}, {L"ORD_RS", true}, {nullptr, false}}},
        {[&] { return new PVMetadataFilter(c, talvik_wstring(L"ORD\\_RS"), escape, DSI_TAG_TABLE_NAME,
                                           true); },
         "escaped underscore", {{L"ORD_RS", true}, {L"ORDERS", false}}},
        {[&] { return new PVMetadataFilter(c, talvik_wstring(L"a_b"), escape, DSI_TAG_TABLE_NAME, false); },
         "underscore, narrow", {{L"a_b", true}, {L"a%b", true}, {L"ab", false}, {L"a\\b", true}}},
        {[&] { return new PVMetadataFilter(c, talvik_wstring(L"a\\%b"), escape, DSI_TAG_TABLE_NAME, true); },
         "escaped percent", {{L"a%b", true}, {L"axb", false}, {L"a_b", false}}},
        {[&] { return new PVMetadataFilter(c, talvik_wstring(L"a\\\\b"), escape, DSI_TAG_TABLE_NAME,
                                           true); },
         "escaped escape", {{L"a\\b", true}, {L"ab", false}}},
        {[&] { return new PVMetadataFilter(c, talvik_wstring(), escape, DSI_TAG_TABLE_NAME, true); },
         "pattern NULL", {{L"x", true}, {nullptr, true}}},
        {[&] { return new PVMetadataFilter(c, talvik_wstring(L"Orders"), talvik_wstring(L""),
                                           DSI_TAG_TABLE_NAME, true); },
         "no escape", {{L"Orders", true}, {L"Orders ", true}, {L"ORDERS", false}}},
        {[&] { return new IsNullOrEmptyMetadataFilter(c, DSI_TAG_SCHEMA_NAME, true); }, "null or empty",
         {{nullptr, true}, {L"", true}, {L" ", false}, {L"dbo", false}}},
        {[&] { return new VLMetadataFilter(c, talvik_wstring(L"'TABLE', 'VIEW'"), quote, DSI_TAG_TABLE_TYPE,
                                           true); },
         "table types", {{L"table", true}, {L"VIEW", true}, {L"SYSTEM TABLE", false}, {nullptr, false}}},
        {[&] { return new VLMetadataFilter(c, talvik_wstring(L"%"), quote, DSI_TAG_TABLE_TYPE, true); },
         "all table types", {{L"ANY", true}, {nullptr, true}}},
        {[&] { return new VLMetadataFilter(c, talvik_wstring(L" % "), quote, DSI_TAG_TABLE_TYPE, true); },
         "percent with blanks", {{L"TABLE", false}, {L"%", true}}},
        {[&] { return new VLMetadataFilter(c, talvik_wstring(L"   "), quote, DSI_TAG_TABLE_TYPE, true); },
         "blanks only", {{L"TABLE", false}, {L"", false}, {nullptr, false}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<DSIMetadataFilter> filter(row.make());
        // The clone is judged on the same values as the original, so one that lost its value,
        // escape or no-match state shows up as a difference.
        std::unique_ptr<DSIMetadataFilter> clone(filter->Clone());
        for (const auto& value : row.rows) {
            SCOPED_TRACE(value.first ? U8(talvik_wstring(value.first)) : "NULL");
            // The same two objects judge all values of a row in turn, so the outcome for one value
            // must not depend on the one before it.
            EXPECT_EQ(value.second, Judge(*filter, value.first));
            EXPECT_EQ(value.second, Judge(*clone, value.first));
        }
    }
}

TEST(CatalogFiltersTest, SmallIntegerFilters)
{
    CatalogWorld w;
    // For this tag the value acts as a lower bound: with 1, the rows 1 and 2 pass and 0 does not,
    // and a NULL row passes too.
    SmallIntMetadataFilter scope(*w.connection, DSI_TAG_SCOPE, 1);
    // For this tag the value must be equal: with 4, a row of 4 passes and 5 does not.
    SmallIntMetadataFilter type(*w.connection, DSI_TAG_DATA_TYPE, 4);
    // Writes the row value into the filter's own holder and then calls the Filter without
    // arguments, which reads it from there. The null flag is set on every call, because the holder
    // keeps its state between calls.
    auto judge = [](const DSIMetadataFilter& in_filter, const short* in_value) {
        Talvik::Support::SqlData* data = in_filter.GetSqlData();
        data->SetNull(in_value == nullptr);
        if (in_value)
            *static_cast<short*>(data->GetBuffer()) = *in_value;
        return in_filter.Filter();
    };
    const short zero = 0, one = 1, two = 2, four = 4, five = 5;
    EXPECT_TRUE(judge(scope, &one));
    EXPECT_TRUE(judge(scope, &two));
    EXPECT_TRUE(judge(scope, nullptr));
    EXPECT_FALSE(judge(scope, &zero));
    EXPECT_TRUE(judge(type, &four));
    EXPECT_FALSE(judge(type, &five));
    // A NULL row keeps the last row's bytes and is not read.
    EXPECT_FALSE(judge(type, &four) && judge(type, nullptr));
    // The clone must keep the rule of its tag as well as the number: 0 is still below the bound
    // and NULL still passes.
    std::unique_ptr<DSIMetadataFilter> clone(scope.Clone());
    EXPECT_FALSE(judge(*clone, &zero));
    EXPECT_TRUE(judge(*clone, nullptr));
}

TEST(CatalogFiltersTest, TableTypeLists)
{
    struct Case {
        const wchar_t* value;
        const wchar_t* quote;
        const char* items;  // "*" for all types, "-" for no match
    };
    // One comma at the end is allowed and adds no item. Single quotes are taken off even when the
    // identifier quote is empty, and blanks inside quotes stay, as in SYSTEM TABLE. A lone % or
    // NULL means all types, but % with blanks around it is an ordinary item named %. Empty or
    // blank text matches nothing.
    const std::vector<Case> cases = {
        {L"'TABLE', 'VIEW'", L"\"", "TABLE|VIEW"},
        {L"TABLE,VIEW,", L"\"", "TABLE|VIEW"},
        {L"  TABLE  ", L"\"", "TABLE"},
        {L"\"TABLE\",'VIEW'", L"\"", "TABLE|VIEW"},
        {L"'TABLE'", L"", "TABLE"},
        {L"'SYSTEM TABLE' , VIEW", L"\"", "SYSTEM TABLE|VIEW"},
        {L"%", L"\"", "*"},
        {nullptr, L"\"", "*"},
        {L" % ", L"\"", "%"},
        {L"", L"\"", "-"},
        {L"   ", L"\"", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? U8(talvik_wstring(c.value)) : "NULL");
        // Starts as true so that the parser has to clear it; if it were left alone for an ordinary
        // list, the text would become a dash and the case would fail.
        bool noMatch = true;
        const std::vector<talvik_wstring> items = VLMetadataFilter::ParseFilter(
            c.value ? talvik_wstring(c.value) : talvik_wstring(), talvik_wstring(c.quote), noMatch);
        std::string text;
        for (const talvik_wstring& item : items)
            text += (text.empty() ? "" : "|") + U8(item);
        // The flag is tested first, since the list is empty both for no match and for all types.
        // An empty list from any other value stays an empty text and matches no expected string.
        if (noMatch)
            text = "-";
        else if (items.empty() && (!c.value || talvik_wstring(c.value) == talvik_wstring(L"%")))
            text = "*";
        EXPECT_EQ(c.items, text);
    }
    // Two commas at the end leave an empty item between them, and a lone comma has nothing before
    // it, so both are errors, unlike TABLE,VIEW, above.
    for (const wchar_t* bad : {L"TABLE,,", L","}) {
        EXPECT_EQ("InvalidFilterVal",
                  Failure([&] { VLMetadataFilter::ParseFilter(talvik_wstring(bad), talvik_wstring(L"\"")); }));
    }

    CatalogWorld w;
    // The empty text makes a list that matches nothing. If the clone copied just the items, it
    // would hold an empty list and could not be told from one that passes all types.
    VLMetadataFilter none(*w.connection, talvik_wstring(L""), talvik_wstring(L"\""), DSI_TAG_TABLE_TYPE, true);
    std::unique_ptr<DSIMetadataFilter> clone(none.Clone());
    EXPECT_FALSE(Judge(*clone, L"TABLE"));
    EXPECT_FALSE(Judge(*clone, L""));
}

// Checks the two static helpers directly, without a connection or a row.
TEST(CatalogFiltersTest, IdentifierProcessingAndSearchPatterns)
{
    const talvik_wstring quote(L"\"");
    auto process = [&](const wchar_t* in_value, const talvik_wstring& in_quote) {
        return Quoted(IDMetadataFilter::ProcessFilter(in_value ? talvik_wstring(in_value) : talvik_wstring(),
                                                      in_quote));
    };
    EXPECT_EQ("'My Table'", process(L"\"My Table\"", quote));
    // Only the part between the quotes counts; the text before and after them is dropped.
    EXPECT_EQ("'cd'", process(L"ab\"cd\"ef", quote));
    EXPECT_EQ("'it''s'", process(L"it''s  ", quote));
    // A quote without a partner does not quote: it stays in the name, and the trailing blanks are
    // cut as for a plain identifier.
    EXPECT_EQ("'\"x'", process(L"\"x  ", quote));
    // Only trailing blanks are cut; the two leading ones remain.
    EXPECT_EQ("'  a'", process(L"  a  ", talvik_wstring(L"")));
    EXPECT_EQ("NULL", process(nullptr, quote));

    const talvik_wstring escape(L"\\");
    EXPECT_FALSE(PVMetadataFilter::HasSearchPattern(talvik_wstring(L"ORDERS"), escape));
    EXPECT_TRUE(PVMetadataFilter::HasSearchPattern(talvik_wstring(L"ORD_RS"), escape));
    EXPECT_TRUE(PVMetadataFilter::HasSearchPattern(talvik_wstring(L"a%b"), escape));
    // The escape character alone makes a value a pattern, even with no wildcard in it. This is why
    // a\_b is left out of the map while filtering is on.
    EXPECT_TRUE(PVMetadataFilter::HasSearchPattern(talvik_wstring(L"a\\b"), escape));
    // With an empty escape the backslash is an ordinary character, so nothing here is a pattern.
    EXPECT_FALSE(PVMetadataFilter::HasSearchPattern(talvik_wstring(L"a\\b"), talvik_wstring(L"")));
    EXPECT_FALSE(PVMetadataFilter::HasSearchPattern(talvik_wstring(), escape));
}

// A driver's filter that relies on the base for the rest.
struct PlainFilter : DSIMetadataFilter {
    PlainFilter() : DSIMetadataFilter(DSI_TAG_REMARKS) {}
    bool Filter() const override { return true; }
    Talvik::Support::SqlData* GetSqlData() const override { return nullptr; }
    void LogFilter(Talvik::Support::ILogger*) const override {}
    void Accept(DSIMetadataRestrictionGenerator* in_generator) const override
    {
        // The filter passes itself back to the generator under its static type. As it is none of
        // the known kinds, it goes to the overload for the base class.
        in_generator->Visit(static_cast<const DSIMetadataFilter*>(this));
    }
};

TEST(CatalogFiltersTest, FiltersOfOtherClassesUseTheBase)
{
    PlainFilter plain;
    std::vector<Talvik::Support::talvik_wstring> params;
    // Caught by hand because the test needs the message parameters, not just the message text.
    try {
        plain.Clone();
        // Adds a failure without leaving the test; the size check below then stops it, as the
        // parameters are still empty.
        ADD_FAILURE() << "Clone did not throw";
    } catch (const Talvik::Support::ErrorException& e) {
        params = e.GetMessageParams();
    }
    ASSERT_EQ(3u, params.size());
    EXPECT_EQ("DSIMetadataFilter::Clone", U8(params[0]));
    // The restriction generator adds nothing for them.
    DSIMetadataRestrictions map;
    // Filtering is off, the mode in which patterns and type lists are also handed over, so the
    // empty map is due to the class of the filter and not to the mode.
    DSIMetadataRestrictionGenerator generator(map, false);
    generator.PopulateDSIInputFilterMap(DSI_META_TABLES, {}, {&plain});
    EXPECT_TRUE(map.empty());
}

TEST(CatalogFiltersTest, LogLines)
{
    CatalogWorld w;
    filetest::RecordingLogger log;
    // Each filter is a temporary that ends with its statement; the lines are read later from the
    // logger, which outlives them.
    OAMetadataFilter(*w.connection, talvik_wstring(L"Orders"), DSI_TAG_TABLE_NAME, true).LogFilter(&log);
    PVMetadataFilter(*w.connection, talvik_wstring(), talvik_wstring(L"\\"), DSI_TAG_TABLE_NAME, true)
        .LogFilter(&log);
    VLMetadataFilter(*w.connection, talvik_wstring(L"TABLE,VIEW"), talvik_wstring(L"\""),
                     DSI_TAG_TABLE_TYPE, true)
        .LogFilter(&log);
    SmallIntMetadataFilter(*w.connection, DSI_TAG_SCOPE, 2).LogFilter(&log);
    const std::vector<std::string> lines = log.Of("TRACE");
    // Stops the test here on a wrong count, since the lines below are read by index. The four
    // filters must write one trace line each, in call order.
    ASSERT_EQ(4u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("Filter string (in UTF-8) is Orders"));
    // A NULL value is written as a marker in angle brackets, so the log tells it apart from an
    // empty string.
    EXPECT_NE(std::string::npos, lines[1].find("Filter string (in UTF-8) is <NULL>"));
    EXPECT_NE(std::string::npos, lines[2].find("Filter strings are (in UTF-8): TABLE, VIEW"));
    EXPECT_NE(std::string::npos, lines[3].find("Filter value is 2"));

    // At the error level a trace line must not be recorded at all.
    filetest::RecordingLogger quiet(Talvik::Support::LOG_ERROR);
    OAMetadataFilter(*w.connection, talvik_wstring(L"Orders"), DSI_TAG_TABLE_NAME, true).LogFilter(&quiet);
    EXPECT_TRUE(quiet.Of("TRACE").empty());
}

}  // namespace
