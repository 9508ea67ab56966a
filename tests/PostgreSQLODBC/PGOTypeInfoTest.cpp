// The type-information rows of SQLGetTypeInfo: every row and column under
// the type-mapping settings, the order, the cursor and its row limit, the
// refusals, and the rows as the catalog framework serves them (data-type
// argument, ODBC 2 codes, column types). A fake backend gives the server
// client whose settings record and row limit the source reads; the settings
// record is borrowed by the client, so each case edits it in place.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AutoPtr.h"
#include "../DSI/CatalogFixture.h"  // the DSI test world, not the SQL fixture beside this file
#include "ClientTestUtil.h"
#include "DSIDataEngine.h"
#include "DSIException.h"
#include "FakeBackend.h"
#include "IColumn.h"
#include "IColumns.h"
#include "IResult.h"
#include "PGOClient.h"
#include "PGOTypeInfoMetadataSource.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

using namespace Talvik::PostgreSQLODBC;
using Talvik::DSI::DSIMetadataRestrictions;
using Talvik::DSI::DSIOutputMetadataColumnTag;
using Talvik::Support::AutoPtr;
using Talvik::Support::SqlData;
using Talvik::Support::talvik_wstring;
using Talvik::Support::Variant;
namespace DSI = Talvik::DSI;

namespace {

const int32_t MAX_VARCHAR = 300;
const int32_t MAX_LONG_VARCHAR = 70000;

// The output columns in the order of the ODBC result.
const DSIOutputMetadataColumnTag COLUMNS[] = {
    DSI::DSI_TAG_TYPE_NAME,         DSI::DSI_TAG_DATA_TYPE,         DSI::DSI_TAG_COLUMN_SIZE,
    DSI::DSI_TAG_LITERAL_PREFIX,    DSI::DSI_TAG_LITERAL_SUFFIX,    DSI::DSI_TAG_CREATE_PARAMS,
    DSI::DSI_TAG_NULLABLE,          DSI::DSI_TAG_CASE_SENSITIVE,    DSI::DSI_TAG_SEARCHABLE,
    DSI::DSI_TAG_UNSIGNED_ATTRIBUTE, DSI::DSI_TAG_FIXED_PREC_SCALE, DSI::DSI_TAG_AUTO_UNIQUE_VALUE,
    DSI::DSI_TAG_LOCAL_TYPE_NAME,   DSI::DSI_TAG_MINIMUM_SCALE,     DSI::DSI_TAG_MAXIMUM_SCALE,
    DSI::DSI_TAG_SQL_DATA_TYPE,     DSI::DSI_TAG_SQL_DATETIME_SUB,  DSI::DSI_TAG_NUM_PREC_RADIX,
    DSI::DSI_TAG_INTERVAL_PRECISION, DSI::DSI_TAG_USER_DATA_TYPE,
};

// One row as "TYPE_NAME|DATA_TYPE|...|USER_DATA_TYPE", under the defaults
// (ODBC 3, UseUnicode, TextAsLongVarchar, BoolsAsChar; MaxVarchar 300,
// MaxLongVarchar 70000), in the expected order.
const std::vector<std::string> DEFAULT_ROWS = {
    "super|-10|4194304|'|'|max. length|1|1|3|NULL|0|NULL|super|NULL|NULL|-10|NULL|NULL|0|0",
    "text|-10|70000|'|'|max. length|1|0|3|NULL|0|NULL|text|NULL|NULL|-10|NULL|NULL|0|0",
    "character varying|-9|300|'|'|max. length|1|1|3|NULL|0|NULL|varchar|NULL|NULL|-9|NULL|NULL|0|0",
    "nvarchar|-9|300|'|'|max. length|1|1|3|NULL|0|NULL|varchar|NULL|NULL|-9|NULL|NULL|0|0",
    "varchar|-9|300|'|'|max. length|1|1|3|NULL|0|NULL|varchar|NULL|NULL|-9|NULL|NULL|0|0",
    "bpchar|-8|300|'|'|max. length|1|0|3|NULL|0|NULL|char|NULL|NULL|-8|NULL|NULL|0|0",
    "char|-8|300|'|'|max. length|1|0|3|NULL|0|NULL|char|NULL|NULL|-8|NULL|NULL|0|0",
    "character|-8|300|'|'|max. length|1|0|3|NULL|0|NULL|char|NULL|NULL|-8|NULL|NULL|0|0",
    "nchar|-8|300|'|'|max. length|1|0|3|NULL|0|NULL|char|NULL|NULL|-8|NULL|NULL|0|0",
    "int2|-6|5|NULL|NULL|NULL|1|0|2|0|0|0|int2|0|0|5|NULL|10|0|0",
    "bigint|-5|19|'|'|NULL|1|0|2|0|0|0|int8|0|0|-5|NULL|10|0|0",
    "int8|-5|19|'|'|NULL|1|0|2|0|0|0|int8|0|0|-5|NULL|10|0|0",
    "binary varying|-4|1024000|'|'|NULL|1|1|3|NULL|0|NULL|varbyte|NULL|NULL|-4|NULL|NULL|NULL|0",
    "geography|-4|16384000|'|'|NULL|1|0|3|NULL|0|NULL|geography|NULL|NULL|-4|NULL|NULL|NULL|0",
    "geometry|-4|-4|'|'|NULL|1|0|0|NULL|0|NULL|geometry|NULL|NULL|-4|NULL|NULL|NULL|0",
    "varbyte|-4|1024000|'|'|NULL|1|1|3|NULL|0|NULL|varbyte|NULL|NULL|-4|NULL|NULL|NULL|0",
    "numeric|2|28|NULL|NULL|precision, scale|1|0|2|0|0|0|numeric|0|6|2|NULL|10|0|0",
    "decimal|3|28|NULL|NULL|NULL|1|0|2|0|0|0|numeric|0|0|2|NULL|10|0|0",
    "numeric|3|28|NULL|NULL|NULL|1|0|2|0|0|0|numeric|0|0|2|NULL|10|0|0",
    "int|4|10|NULL|NULL|NULL|1|0|2|0|0|0|int4|0|0|4|NULL|10|0|0",
    "int4|4|10|NULL|NULL|NULL|1|0|2|0|0|0|int4|0|0|4|NULL|10|0|0",
    "integer|4|10|NULL|NULL|NULL|1|0|2|0|0|0|int4|0|0|4|NULL|10|0|0",
    "int2|5|5|NULL|NULL|NULL|1|0|2|0|0|0|int2|0|0|5|NULL|10|0|0",
    "smallint|5|5|NULL|NULL|NULL|1|0|2|0|0|0|int2|0|0|5|NULL|10|0|0",
    "double precision|6|17|NULL|NULL|NULL|1|0|2|0|0|0|float8|NULL|NULL|6|NULL|10|0|0",
    "float|6|17|NULL|NULL|NULL|1|0|2|0|0|0|float8|NULL|NULL|6|NULL|10|0|0",
    "float8|6|17|NULL|NULL|NULL|1|0|2|0|0|0|float8|NULL|NULL|6|NULL|10|0|0",
    "float4|7|9|NULL|NULL|NULL|1|0|2|0|0|0|float4|NULL|NULL|7|NULL|10|0|0",
    "real|7|9|NULL|NULL|NULL|1|0|2|0|0|0|float4|NULL|NULL|7|NULL|10|0|0",
    "double precision|8|17|NULL|NULL|NULL|1|0|2|0|0|0|float8|NULL|NULL|6|NULL|10|0|0",
    // No CREATE_PARAMS for the boolean rows: "bool(5)" built from a length
    // parameter would be refused by the server.
    "bool|12|5|'|'|NULL|1|0|2|NULL|0|NULL|boolean|NULL|NULL|-9|NULL|NULL|0|0",
    "boolean|12|5|'|'|NULL|1|0|2|NULL|0|NULL|boolean|NULL|NULL|-9|NULL|NULL|0|0",
    "date|91|10|'|'|NULL|1|0|2|NULL|0|NULL|date|NULL|NULL|9|1|NULL|0|0",
    "time|92|15|'|'|NULL|1|0|2|NULL|0|NULL|time|0|6|9|2|NULL|0|0",
    "time with time zone|92|21|'|'|NULL|1|0|2|NULL|0|NULL|timetz|0|6|9|2|NULL|0|0",
    "time without time zone|92|15|'|'|NULL|1|0|2|NULL|0|NULL|time|0|6|9|2|NULL|0|0",
    "timetz|92|21|'|'|NULL|1|0|2|NULL|0|NULL|timetz|0|6|9|2|NULL|0|0",
    "timestamp|93|26|'|'|NULL|1|0|2|NULL|0|NULL|timestamp|0|6|9|3|NULL|0|0",
    "timestamp with timezone|93|26|'|'|NULL|1|0|2|NULL|0|NULL|timestamp|0|6|9|3|NULL|0|0",
    "timestamp without timezone|93|26|'|'|NULL|1|0|2|NULL|0|NULL|timestamp|0|6|9|3|NULL|0|0",
    "timestamptz|93|26|'|'|NULL|1|0|2|NULL|0|NULL|timestamp|0|6|9|3|NULL|0|0",
};

// "TYPE_NAME:DATA_TYPE" of a row text.
std::string Key(const std::string& in_row)
{
    const size_t first = in_row.find('|');
    return in_row.substr(0, first) + ":" + in_row.substr(first + 1, in_row.find('|', first + 1) - first - 1);
}

std::vector<std::string> Keys(const std::vector<std::string>& in_rows)
{
    std::vector<std::string> keys;
    for (const std::string& row : in_rows)
        keys.push_back(Key(row));
    return keys;
}

// "a:1,b:2" into its keys.
std::vector<std::string> Split(const std::string& in_keys)
{
    std::vector<std::string> keys;
    std::stringstream stream(in_keys);
    std::string key;
    while (std::getline(stream, key, ','))
        keys.push_back(key);
    return keys;
}

// Holders of the three column types the framework makes for these rows.
class Holders {
public:
    Holders() : m_types(&m_utilities, Talvik::Support::ENC_UTF_8, Talvik::Support::ENC_UTF_16LE)
    {
        for (int16_t type : {SQL_WVARCHAR, SQL_SMALLINT, SQL_INTEGER}) {
            m_metadata[type].reset(
                m_types.CreateNewSqlTypeMetadata(type, false, Talvik::Support::TDW_BUFFER_OWNED));
            m_data[type].reset(Talvik::Support::SqlDataFactory().CreateNewSqlData(m_metadata[type].get()));
        }
    }

    static int16_t TypeOf(DSIOutputMetadataColumnTag in_tag)
    {
        switch (in_tag) {
        case DSI::DSI_TAG_TYPE_NAME:
        case DSI::DSI_TAG_LITERAL_PREFIX:
        case DSI::DSI_TAG_LITERAL_SUFFIX:
        case DSI::DSI_TAG_CREATE_PARAMS:
        case DSI::DSI_TAG_LOCAL_TYPE_NAME: return SQL_WVARCHAR;
        case DSI::DSI_TAG_COLUMN_SIZE:
        case DSI::DSI_TAG_NUM_PREC_RADIX: return SQL_INTEGER;
        default: return SQL_SMALLINT;
        }
    }

    SqlData& For(int16_t in_type) { return *m_data.at(in_type); }

    // The value of one column of the source's current row, all of it.
    std::string Cell(DSI::DSIMetadataSource& in_source, DSIOutputMetadataColumnTag in_tag)
    {
        const int16_t type = TypeOf(in_tag);
        SqlData& data = For(type);
        data.SetNull(false);
        EXPECT_FALSE(in_source.GetMetadata(in_tag, &data, 0, -1)) << in_tag;
        return Text(data, type);
    }

    static std::string Text(SqlData& in_data, int16_t in_type)
    {
        if (in_data.IsNull())
            return "NULL";
        if (in_type == SQL_SMALLINT)
            return std::to_string(*static_cast<int16_t*>(in_data.GetBuffer()));
        if (in_type == SQL_INTEGER)
            return std::to_string(*static_cast<int32_t*>(in_data.GetBuffer()));
        return clienttest::U8(talvik_wstring(in_data));
    }

private:
    Talvik::Support::SqlDataTypeUtilities m_utilities;
    Talvik::Support::SqlTypeMetadataFactory m_types;
    std::map<int16_t, std::unique_ptr<Talvik::Support::SqlTypeMetadata>> m_metadata;
    std::map<int16_t, std::unique_ptr<SqlData>> m_data;
};

std::string RowText(Holders& io_holders, DSI::DSIMetadataSource& in_source)
{
    std::string text;
    for (DSIOutputMetadataColumnTag tag : COLUMNS)
        text += (text.empty() ? "" : "|") + io_holders.Cell(in_source, tag);
    return text;
}

// Every row the source yields.
std::vector<std::string> AllRows(DSI::DSIMetadataSource& in_source)
{
    Holders holders;
    std::vector<std::string> rows;
    while (in_source.Move(DSI::DSI_DIR_NEXT, 0) && rows.size() < 100)
        rows.push_back(RowText(holders, in_source));
    return rows;
}

class PGOTypeInfoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        clienttest::RecordProductInfo();
        s_fake = new plenth_test::FakeBackend();
        ASSERT_TRUE(s_fake->Start("session_level2"));
        s_settings = new PGOSettings(clienttest::Settings("127.0.0.1", s_fake->Port(), "u", "p"));
        s_client = new PGOClient(*s_settings, nullptr, nullptr);
    }
    static void TearDownTestSuite()
    {
        delete s_client;
        delete s_settings;
        delete s_fake;
        s_client = nullptr;
        s_settings = nullptr;
        s_fake = nullptr;
    }

    // The defaults of the rows, and the settings that must not matter set
    // to one side.
    void SetUp() override
    {
        ASSERT_TRUE(s_client);
        PGOSettings& s = *s_settings;
        s.m_maxVarchar = MAX_VARCHAR;
        s.m_maxLongVarchar = MAX_LONG_VARCHAR;
        s.m_maxBytea = 255;
        s.m_useUnicode = true;
        s.m_textAsLongVarchar = true;
        s.m_boolsAsChar = true;
        s.m_byteaAsLongVarBinary = false;
        s.m_moneyAsDecimal = false;
        s.m_timetzAsVarchar = false;
        s_client->SetMaxRows(0);
    }
    void TearDown() override
    {
        if (s_client)
            s_client->SetMaxRows(0);
    }

    static std::unique_ptr<PGOTypeInfoMetadataSource> Source(bool in_isODBC3 = true,
                                                             const DSIMetadataRestrictions& in_map = {})
    {
        return std::unique_ptr<PGOTypeInfoMetadataSource>(
            new PGOTypeInfoMetadataSource(in_map, in_isODBC3, s_client));
    }

    static plenth_test::FakeBackend* s_fake;
    static PGOSettings* s_settings;
    static PGOClient* s_client;
};

plenth_test::FakeBackend* PGOTypeInfoTest::s_fake = nullptr;
PGOSettings* PGOTypeInfoTest::s_settings = nullptr;
PGOClient* PGOTypeInfoTest::s_client = nullptr;

// The rows of one settings variant: their order, the rows that differ from
// the defaults (whole), and every other row equal to its default.
struct VariantCase {
    const char* name;
    bool isODBC3;
    std::function<void(PGOSettings&)> change;
    std::vector<std::string> order;
    std::vector<std::string> changed;
};

const std::vector<std::string> BIT_BOOL = {
    "bool|-7|1|'|'|NULL|1|0|3|NULL|0|NULL|boolean|NULL|NULL|-7|NULL|NULL|0|0"};
const std::vector<std::string> NARROW = {
    "super|-1|4194304|'|'|NULL|1|1|3|NULL|0|NULL|super|NULL|NULL|-10|NULL|NULL|0|0",
    "text|-1|70000|'|'|NULL|1|0|3|NULL|0|NULL|text|NULL|NULL|-10|NULL|NULL|0|0",
    "character varying|12|300|'|'|max. length|1|0|2|NULL|0|NULL|varchar|NULL|NULL|-9|NULL|NULL|0|0",
    "nvarchar|12|300|'|'|max. length|1|0|2|NULL|0|NULL|varchar|NULL|NULL|-9|NULL|NULL|0|0",
    "varchar|12|300|'|'|max. length|1|0|2|NULL|0|NULL|varchar|NULL|NULL|-9|NULL|NULL|0|0",
    "bpchar|1|300|'|'|max. length|1|0|3|NULL|0|NULL|char|NULL|NULL|-8|NULL|NULL|0|0",
    "char|1|300|'|'|max. length|1|0|3|NULL|0|NULL|char|NULL|NULL|-8|NULL|NULL|0|0",
    "character|1|300|'|'|max. length|1|0|3|NULL|0|NULL|char|NULL|NULL|-8|NULL|NULL|0|0",
    "nchar|1|300|'|'|max. length|1|0|3|NULL|0|NULL|char|NULL|NULL|-8|NULL|NULL|0|0",
};
const std::vector<std::string> ODBC2_DATETIME = {
    "date|9|10|'|'|NULL|1|0|2|NULL|0|NULL|date|NULL|NULL|9|1|NULL|0|0",
    "time|10|15|'|'|NULL|1|0|2|NULL|0|NULL|time|0|6|9|2|NULL|0|0",
    "time with time zone|10|21|'|'|NULL|1|0|2|NULL|0|NULL|timetz|0|6|9|2|NULL|0|0",
    "time without time zone|10|15|'|'|NULL|1|0|2|NULL|0|NULL|time|0|6|9|2|NULL|0|0",
    "timetz|10|21|'|'|NULL|1|0|2|NULL|0|NULL|timetz|0|6|9|2|NULL|0|0",
    "timestamp|11|26|'|'|NULL|1|0|2|NULL|0|NULL|timestamp|0|6|9|3|NULL|0|0",
    "timestamp with timezone|11|26|'|'|NULL|1|0|2|NULL|0|NULL|timestamp|0|6|9|3|NULL|0|0",
    "timestamp without timezone|11|26|'|'|NULL|1|0|2|NULL|0|NULL|timestamp|0|6|9|3|NULL|0|0",
    "timestamptz|11|26|'|'|NULL|1|0|2|NULL|0|NULL|timestamp|0|6|9|3|NULL|0|0",
};

const char* const WIDE_CHARACTERS =
    "super:-10,text:-10,character varying:-9,nvarchar:-9,varchar:-9,bpchar:-8,char:-8,character:-8,nchar:-8";
const char* const INTEGERS_AND_BINARIES =
    "int2:-6,bigint:-5,int8:-5,binary varying:-4,geography:-4,geometry:-4,varbyte:-4";
const char* const NUMBERS =
    "numeric:2,decimal:3,numeric:3,int:4,int4:4,integer:4,int2:5,smallint:5,double precision:6,float:6,"
    "float8:6,float4:7,real:7,double precision:8";
const char* const DATETIMES_3 =
    "date:91,time:92,time with time zone:92,time without time zone:92,timetz:92,timestamp:93,"
    "timestamp with timezone:93,timestamp without timezone:93,timestamptz:93";
const char* const DATETIMES_2 =
    "date:9,time:10,time with time zone:10,time without time zone:10,timetz:10,timestamp:11,"
    "timestamp with timezone:11,timestamp without timezone:11,timestamptz:11";

std::string Join(std::initializer_list<std::string> in_parts)
{
    std::string text;
    for (const std::string& part : in_parts)
        text += (text.empty() ? "" : ",") + part;
    return text;
}

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> in_lists)
{
    std::vector<std::string> all;
    for (const auto& list : in_lists)
        all.insert(all.end(), list.begin(), list.end());
    return all;
}

}  // namespace

TEST_F(PGOTypeInfoTest, RowsUnderEachSettingsVariant)
{
    std::map<std::string, std::string> defaults;
    for (const std::string& row : DEFAULT_ROWS)
        defaults[Key(row)] = row;
    ASSERT_EQ(41u, defaults.size());

    const std::vector<VariantCase> cases = {
        {"defaults", true, [](PGOSettings&) {}, Keys(DEFAULT_ROWS), {}},
        {"BoolsAsChar off: one BIT row after the characters", true,
         [](PGOSettings& s) { s.m_boolsAsChar = false; },
         Split(Join({WIDE_CHARACTERS, "bool:-7", INTEGERS_AND_BINARIES, NUMBERS, DATETIMES_3})), BIT_BOOL},
        {"TextAsLongVarchar off: text has the MaxVarchar size", true,
         [](PGOSettings& s) { s.m_textAsLongVarchar = false; }, Keys(DEFAULT_ROWS),
         {"text|-10|300|'|'|max. length|1|0|3|NULL|0|NULL|text|NULL|NULL|-10|NULL|NULL|0|0"}},
        {"UseUnicode off: narrow codes, same SQL_DATA_TYPE", true, [](PGOSettings& s) { s.m_useUnicode = false; },
         Split(Join({INTEGERS_AND_BINARIES, "super:-1,text:-1,bpchar:1,char:1,character:1,nchar:1", NUMBERS,
                     "bool:12,boolean:12,character varying:12,nvarchar:12,varchar:12", DATETIMES_3})),
         NARROW},
        {"ODBC 2: datetime codes 9, 10, 11 before the VARCHAR rows", false, [](PGOSettings&) {},
         Split(Join({WIDE_CHARACTERS, INTEGERS_AND_BINARIES, NUMBERS, DATETIMES_2, "bool:12,boolean:12"})),
         ODBC2_DATETIME},
        {"MaxVarchar 4000; the other mapping settings change nothing", true,
         [](PGOSettings& s) {
             s.m_maxVarchar = 4000;
             s.m_maxBytea = 9;
             s.m_byteaAsLongVarBinary = true;
             s.m_moneyAsDecimal = true;
             s.m_timetzAsVarchar = true;
         },
         Keys(DEFAULT_ROWS),
         {"character varying|-9|4000|'|'|max. length|1|1|3|NULL|0|NULL|varchar|NULL|NULL|-9|NULL|NULL|0|0",
          "nvarchar|-9|4000|'|'|max. length|1|1|3|NULL|0|NULL|varchar|NULL|NULL|-9|NULL|NULL|0|0",
          "varchar|-9|4000|'|'|max. length|1|1|3|NULL|0|NULL|varchar|NULL|NULL|-9|NULL|NULL|0|0",
          "bpchar|-8|4000|'|'|max. length|1|0|3|NULL|0|NULL|char|NULL|NULL|-8|NULL|NULL|0|0",
          "char|-8|4000|'|'|max. length|1|0|3|NULL|0|NULL|char|NULL|NULL|-8|NULL|NULL|0|0",
          "character|-8|4000|'|'|max. length|1|0|3|NULL|0|NULL|char|NULL|NULL|-8|NULL|NULL|0|0",
          "nchar|-8|4000|'|'|max. length|1|0|3|NULL|0|NULL|char|NULL|NULL|-8|NULL|NULL|0|0"}},
        {"every variant at once combines them independently", false,
         [](PGOSettings& s) {
             s.m_useUnicode = false;
             s.m_textAsLongVarchar = false;
             s.m_boolsAsChar = false;
         },
         Split(Join({"bool:-7", INTEGERS_AND_BINARIES, "super:-1,text:-1,bpchar:1,char:1,character:1,nchar:1",
                     NUMBERS, DATETIMES_2, "character varying:12,nvarchar:12,varchar:12"})),
         Concat({BIT_BOOL, std::vector<std::string>(NARROW.begin(), NARROW.begin() + 1),
                 {"text|-1|300|'|'|NULL|1|0|3|NULL|0|NULL|text|NULL|NULL|-10|NULL|NULL|0|0"},
                 std::vector<std::string>(NARROW.begin() + 2, NARROW.end()), ODBC2_DATETIME})},
    };
    for (const VariantCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.change(*s_settings);
        const std::vector<std::string> rows = AllRows(*Source(c.isODBC3));
        EXPECT_EQ(c.order, Keys(rows));
        std::set<std::string> changed(c.changed.begin(), c.changed.end());
        for (const std::string& row : rows) {
            if (changed.erase(row))
                continue;
            const auto found = defaults.find(Key(row));
            EXPECT_TRUE(found != defaults.end() && found->second == row) << "unexpected row " << row;
        }
        EXPECT_TRUE(changed.empty()) << "missing " << (changed.empty() ? "" : *changed.begin());
    }
}

TEST_F(PGOTypeInfoTest, RowsAreBuiltOnceFromTheSettingsOfTheirCall)
{
    std::unique_ptr<PGOTypeInfoMetadataSource> source = Source();
    s_settings->m_maxVarchar = 17;
    s_settings->m_boolsAsChar = false;
    s_client->SetMaxRows(1);
    EXPECT_EQ(DEFAULT_ROWS, AllRows(*source));
    // The next call sees the new settings and limit.
    const std::vector<std::string> limited = AllRows(*Source());
    ASSERT_EQ(1u, limited.size());
    EXPECT_EQ("super:-10", Key(limited[0]));
    s_client->SetMaxRows(0);
    const std::vector<std::string> next = AllRows(*Source());
    ASSERT_EQ(40u, next.size());
    EXPECT_EQ("bool:-7", Key(next[9]));
    EXPECT_EQ("varchar|-9|17|", next[4].substr(0, 14));
}

TEST_F(PGOTypeInfoTest, CursorAndRowLimit)
{
    struct LimitCase {
        uint32_t maxRows;
        size_t rows;
    };
    for (const LimitCase& c : std::vector<LimitCase>{{0, 41}, {1, 1}, {3, 3}, {41, 41}, {42, 41}, {1000, 41}}) {
        SCOPED_TRACE(c.maxRows);
        s_client->SetMaxRows(c.maxRows);
        const std::vector<std::string> rows = AllRows(*Source());
        EXPECT_EQ(std::vector<std::string>(DEFAULT_ROWS.begin(), DEFAULT_ROWS.begin() + c.rows), rows);
    }

    // Past the end every Move stays false; CloseCursor starts over at the
    // first row, but the rows counted against a limit stay counted.
    s_client->SetMaxRows(0);
    std::unique_ptr<PGOTypeInfoMetadataSource> all = Source();
    EXPECT_EQ(41u, AllRows(*all).size());
    EXPECT_FALSE(all->Move(DSI::DSI_DIR_NEXT, 0));
    all->CloseCursor();
    EXPECT_EQ(DEFAULT_ROWS, AllRows(*all));

    s_client->SetMaxRows(2);
    std::unique_ptr<PGOTypeInfoMetadataSource> limited = Source();
    EXPECT_EQ(2u, AllRows(*limited).size());
    limited->CloseCursor();
    EXPECT_FALSE(limited->Move(DSI::DSI_DIR_NEXT, 0));
}

TEST_F(PGOTypeInfoTest, RefusalsLeaveTheCursorAsItWas)
{
    std::unique_ptr<PGOTypeInfoMetadataSource> source = Source();
    Holders holders;
    // Before the first Move there is no row to read.
    EXPECT_EQ("InvalidCursorPos", stmttest::Failure([&] { holders.Cell(*source, DSI::DSI_TAG_TYPE_NAME); }));

    ASSERT_TRUE(source->Move(DSI::DSI_DIR_NEXT, 0));
    for (DSI::DSIDirection direction : {DSI::DSI_DIR_PRIOR, DSI::DSI_DIR_FIRST, DSI::DSI_DIR_LAST,
                                        DSI::DSI_DIR_ABSOLUTE, DSI::DSI_DIR_RELATIVE}) {
        SCOPED_TRACE(direction);
        clienttest::ExpectError([&] { source->Move(direction, 1); }, "PGOResultSetTraverseDirNotSupported",
                                "HY000", nullptr);
    }
    EXPECT_EQ("super", holders.Cell(*source, DSI::DSI_TAG_TYPE_NAME));

    // Tags of other catalog tables, BUFFER_LENGTH and DECIMAL_DIGITS among them.
    for (DSIOutputMetadataColumnTag tag :
         {DSI::DSI_TAG_BUFFER_LENGTH, DSI::DSI_TAG_DECIMAL_DIGITS, DSI::DSI_TAG_TABLE_NAME, DSI::DSI_TAG_SCOPE}) {
        SCOPED_TRACE(tag);
        SqlData& data = holders.For(SQL_SMALLINT);
        try {
            source->GetMetadata(tag, &data, 0, -1);
            ADD_FAILURE() << "no exception";
        } catch (const DSI::BadColumnException& e) {
            EXPECT_EQ(Talvik::Support::DSI_ERROR, e.GetComponentId());
            EXPECT_EQ(Talvik::Support::DIAG_GENERAL_ERROR, e.GetStateKey());
            EXPECT_EQ("InvalidColumnNum", clienttest::U8(e.GetLocalizableDiagnostic().GetMessageKey()));
            ASSERT_EQ(1u, e.GetMessageParams().size());
            EXPECT_EQ(std::to_string(tag), clienttest::U8(e.GetMessageParams()[0]));
        }
    }
    ASSERT_TRUE(source->Move(DSI::DSI_DIR_NEXT, 0));
    EXPECT_EQ("text", holders.Cell(*source, DSI::DSI_TAG_TYPE_NAME));

    // A source needs the server client.
    clienttest::ExpectError([] { PGOTypeInfoMetadataSource({}, true, nullptr); }, "PGONotAvailable", "HYC00",
                            "server session");
}

TEST_F(PGOTypeInfoTest, StringsArriveInPieces)
{
    std::unique_ptr<PGOTypeInfoMetadataSource> source = Source();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(source->Move(DSI::DSI_DIR_NEXT, 0));
    Holders holders;
    SqlData& data = holders.For(SQL_WVARCHAR);
    struct Piecewise {
        DSIOutputMetadataColumnTag tag;
        intptr_t maxSize;
        const char* whole;
    };
    // The derived local type name comes in pieces like a stored string.
    for (const Piecewise& p : std::vector<Piecewise>{{DSI::DSI_TAG_TYPE_NAME, 8, "character varying"},
                                                     {DSI::DSI_TAG_TYPE_NAME, 2, "character varying"},
                                                     {DSI::DSI_TAG_CREATE_PARAMS, 6, "max. length"},
                                                     {DSI::DSI_TAG_LOCAL_TYPE_NAME, 4, "varchar"}}) {
        SCOPED_TRACE(p.whole);
        std::string whole;
        std::vector<bool> more;
        for (intptr_t offset = 0; more.empty() || more.back(); offset += p.maxSize) {
            more.push_back(source->GetMetadata(p.tag, &data, offset, p.maxSize));
            whole += Holders::Text(data, SQL_WVARCHAR);
            ASSERT_LT(more.size(), 100u);
        }
        EXPECT_EQ(p.whole, whole);
        const size_t bytes = 2 * whole.size();
        const size_t calls = (bytes + static_cast<size_t>(p.maxSize) - 1) / static_cast<size_t>(p.maxSize);
        EXPECT_EQ(calls, more.size());
    }
}

namespace {

// The driver's data engine as far as SQLGetTypeInfo goes: its source for
// the type-information table.
class TypeInfoEngine : public DSI::DSIDataEngine {
public:
    TypeInfoEngine(DSI::IStatement* in_statement, PGOClient* in_client)
        : DSIDataEngine(in_statement), m_client(in_client)
    {
    }
    using DSIDataEngine::MakeNewMetadataTable;
    DSI::DSIMetadataSource* MakeNewMetadataTable(DSI::DSIMetadataTableID in_table, DSIMetadataRestrictions& in_map,
                                                 const talvik_wstring&, const talvik_wstring&, bool) override
    {
        EXPECT_EQ(DSI::DSI_META_TYPE_INFO, in_table);
        return new PGOTypeInfoMetadataSource(in_map, IsODBCVersion3(), m_client);
    }

private:
    PGOClient* m_client;
};

// Every row of the result: "name|..." over all its columns, or the type
// names alone.
std::vector<std::string> ResultRows(DSI::IResult& in_result, bool in_namesOnly)
{
    Talvik::Support::SqlDataFactory factory;
    DSI::IColumns& columns = *in_result.GetSelectColumns();
    std::vector<std::unique_ptr<SqlData>> cells;
    for (uint16_t i = 0; i < columns.GetColumnCount(); ++i)
        cells.emplace_back(factory.CreateNewSqlData(columns.GetColumn(i)->GetMetadata()));
    std::vector<std::string> rows;
    while (in_result.Move(DSI::DSI_DIR_NEXT, 0) && rows.size() < 100) {
        std::string text;
        for (uint16_t i = 0; i < (in_namesOnly ? 1 : columns.GetColumnCount()); ++i) {
            in_result.RetrieveData(i, cells[i].get(), 0, -1);
            text += (i ? "|" : "") + Holders::Text(*cells[i], columns.GetColumn(i)->GetMetadata()->GetSqlType());
        }
        rows.push_back(text);
    }
    return rows;
}

}  // namespace

TEST_F(PGOTypeInfoTest, ThroughTheCatalogFramework)
{
    struct FrameworkCase {
        const char* name;
        int odbcVersion;
        short dataType;
        uint32_t maxRows;
        const char* typeNames;
    };
    const std::vector<FrameworkCase> cases = {
        {"VARCHAR: the boolean rows", 3, SQL_VARCHAR, 0, "bool|boolean"},
        {"WVARCHAR", 3, SQL_WVARCHAR, 0, "character varying|nvarchar|varchar"},
        {"DECIMAL", 3, SQL_DECIMAL, 0, "decimal|numeric"},
        {"an ODBC 2 code from an ODBC 3 application", 3, SQL_TIMESTAMP, 0,
         "timestamp|timestamp with timezone|timestamp without timezone|timestamptz"},
        {"an ODBC 3 code from an ODBC 2 application", 2, SQL_TYPE_DATE, 0, "date"},
        {"ODBC 2 time", 2, SQL_TIME, 0, "time|time with time zone|time without time zone|timetz"},
        {"no BIT row while booleans are text", 3, SQL_BIT, 0, ""},
        {"GUID", 3, SQL_GUID, 0, ""},
        {"the limit counts the rows of the asked type", 3, SQL_WCHAR, 2, "bpchar|char"},
        {"a limit above the rows of the type", 3, SQL_VARCHAR, 3, "bool|boolean"},
        {"a limit over all types", 3, SQL_ALL_TYPES, 3, "super|text|character varying"},
    };
    for (const FrameworkCase& c : cases) {
        SCOPED_TRACE(c.name);
        cattest::CatalogSettings settings;
        settings.odbcVersion = c.odbcVersion;
        cattest::CatalogWorld world(settings);
        TypeInfoEngine engine(world.statement.get(), s_client);
        s_client->SetMaxRows(c.maxRows);
        AutoPtr<DSI::IResult> result(engine.MakeNewMetadataResult(
            DSI::DSI_META_TYPE_INFO, {Variant(c.dataType)}, talvik_wstring(L"\\"), talvik_wstring(L"\""), false));
        std::string names;
        for (const std::string& row : ResultRows(*result, true))
            names += (names.empty() ? "" : "|") + row;
        EXPECT_EQ(c.typeNames, names);
    }

    // All types: every column, typed as the framework types it, carries the
    // source's value.
    s_client->SetMaxRows(0);
    cattest::CatalogWorld world;
    TypeInfoEngine engine(world.statement.get(), s_client);
    AutoPtr<DSI::IResult> result(engine.MakeNewMetadataResult(DSI::DSI_META_TYPE_INFO,
                                                              {Variant(static_cast<short>(SQL_ALL_TYPES))},
                                                              talvik_wstring(L"\\"), talvik_wstring(L"\""), false));
    EXPECT_EQ(DEFAULT_ROWS, ResultRows(*result, false));
}
