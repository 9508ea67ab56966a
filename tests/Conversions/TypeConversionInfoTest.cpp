/*
 * Tests how TypeConversionInfo maps ODBC type codes to TDWType numbers and back, and how it
 * answers which codes are supported and which pairs convert. The fixture gives it utilities that
 * count their calls and a factory whose tables start empty, so a test decides which cells exist
 * and can see who was asked. Default C types, type names and the errors for bad codes are covered
 * as well.
 */
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "ErrorException.h"
#include "SingletonWrapperT.h"
#include "TypedDataWrapper/Conversions/TypeConversionInfo.h"
#include "TypedDataWrapper/ISqlToSqlConverter.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

using namespace Talvik::Support;

// The codes the maps are written against are unixODBC's.
static_assert(SQL_C_TINYINT == -6 && SQL_C_SHORT == 5 && SQL_C_LONG == 4, "plain C integers");
// These two codes are the lowest and the highest that the maps cover, and the sweeps below run
// between them.
static_assert(SQL_C_UTINYINT == -28 && SQL_INTERVAL_MINUTE_TO_SECOND == 113, "map bounds");
static_assert(SQL_GUID == -11 && SQL_C_DEFAULT == 99 && SQL_DRIVER_C_TYPE_BASE == 16384,
              "codes with special rules");
// 113 - (-28) + 1 = 142.
static_assert(TypeConversionInfo::MAP_SIZE == 142, "142 codes per map");

namespace {

// A factory whose cells a test sets: the filled tables are emptied first.
class CellFactory : public SqlConverterFactory {
public:
    // The base class is built before this body runs, so this is where its cells can be emptied.
    // After that no pair converts until a setter fills its cell.
    CellFactory()
    {
        Tables& tables = OwnTables();
        for (int32_t i = 0; i < TABLE_SIZE; ++i) {
            tables.sqlToC[i] = nullptr;
            tables.cToSql[i] = nullptr;
            tables.sqlToSql[i] = nullptr;
        }
    }
    // The setters take the source type first and the target second, whichever table they fill.
    // Swapping the two marks a different cell.
    void SetSqlToC(TDWType s, TDWType t) { OwnTables().sqlToC[Index(s, t)] = &SqlToC; }
    void SetCToSql(TDWType s, TDWType t) { OwnTables().cToSql[Index(s, t)] = &CToSql; }
    void SetSqlToSql(TDWType s, TDWType t) { OwnTables().sqlToSql[Index(s, t)] = &SqlToSql; }
    // Each direction accepts one custom code with one SQL type, and the codes differ: 16385
    // towards SQL, 16386 from SQL. A question sent in the wrong direction therefore gets a no.
    bool CanConvertCustomCTypeToSql(int16_t in_cType, TDWType in_sqlType) const override
    {
        return in_cType == 16385 && in_sqlType == TDW_SQL_SINTEGER;
    }
    bool CanConvertSqlToCustomCType(TDWType in_sqlType, int16_t in_cType) const override
    {
        return in_cType == 16386 && in_sqlType == TDW_SQL_VARCHAR;
    }

private:
    // The creators return empty pointers because these tests only ask whether a cell is set and
    // never convert with what it makes.
    static AutoPtr<ISqlToCConverter> SqlToC(const SqlTypeMetadata&, const SqlCTypeMetadata&,
                                            IConversionFlagsSource*)
    {
        return AutoPtr<ISqlToCConverter>();
    }
    static AutoPtr<ICToSqlConverter> CToSql(const SqlCTypeMetadata&, const SqlTypeMetadata&,
                                            IConversionFlagsSource*)
    {
        return AutoPtr<ICToSqlConverter>();
    }
    static AutoPtr<ISqlToSqlConverter> SqlToSql(const SqlTypeMetadata&, const SqlTypeMetadata&,
                                                IConversionFlagsSource*)
    {
        return AutoPtr<ISqlToSqlConverter>();
    }
};

// Counts the custom-type questions it is asked.
class CountingSqlUtilities : public SqlDataTypeUtilities {
public:
    // The counter is mutable because the overridden method is const.
    mutable int asked = 0;
    bool IsSupportedCustomType(int16_t in_sqlType) const override
    {
        ++asked;
        // Both codes lie outside the map, one on each side, so each route to the custom check can
        // be tested.
        return in_sqlType == 20000 || in_sqlType == -100;
    }
};

// Does the same for C codes, accepting only 16384, the first driver-defined C type.
class CountingCUtilities : public SqlCDataTypeUtilities {
public:
    mutable int asked = 0;
    bool IsSupportedCustomType(int16_t in_cType) const override
    {
        ++asked;
        return in_cType == 16384;
    }
};

// Two sets of utilities are in play: plain ones installed process-wide and the counting ones
// handed to m_info. A counter that stays put therefore shows that the question was answered
// elsewhere.
class TypeConversionInfoTest : public ::testing::Test {
protected:
    // The members are built before SetUp runs, so their constructors can't count on the instances
    // set here.
    void SetUp() override
    {
        SingletonWrapperT<SqlDataTypeUtilities>::SetInstance(new SqlDataTypeUtilities());
        SingletonWrapperT<SqlCDataTypeUtilities>::SetInstance(new SqlCDataTypeUtilities());
    }
    void TearDown() override
    {
        SingletonWrapperT<SqlDataTypeUtilities>::DeleteInstance();
        SingletonWrapperT<SqlCDataTypeUtilities>::DeleteInstance();
    }
    CountingCUtilities m_cUtilities;
    CountingSqlUtilities m_sqlUtilities;
    CellFactory m_factory;
    // Members are built in the order they are declared, and m_info is given the addresses of the
    // other three, so it has to stay last.
    TypeConversionInfo m_info{&m_cUtilities, &m_sqlUtilities, &m_factory};
};

}  // namespace

TEST_F(TypeConversionInfoTest, SqlMapFollowsTheTable)
{
    // Several codes may share a type: 9 and 91 are the older and newer codes for a date, and both
    // give 62. The value 79 stands for no type and is expected for the gaps in the range as well
    // as for its lowest code, -28.
    const struct { int16_t code; int expected; } rows[] = {
        {SQL_CHAR, 39}, {SQL_VARCHAR, 40}, {SQL_LONGVARCHAR, 41}, {SQL_WCHAR, 42},
        {SQL_WVARCHAR, 43}, {SQL_WLONGVARCHAR, 44}, {SQL_BIT, 45}, {SQL_BINARY, 46},
        {SQL_VARBINARY, 47}, {SQL_LONGVARBINARY, 48}, {SQL_NUMERIC, 49}, {SQL_DECIMAL, 50},
        {SQL_TINYINT, 52}, {SQL_SMALLINT, 53}, {SQL_INTEGER, 55}, {SQL_BIGINT, 57},
        {SQL_REAL, 59}, {SQL_FLOAT, 60}, {SQL_DOUBLE, 61}, {9, 62}, {91, 62}, {10, 63}, {92, 63},
        {11, 64}, {93, 64}, {101, 76}, {102, 74}, {103, 65}, {104, 69}, {105, 72}, {106, 75},
        {107, 77}, {108, 66}, {109, 67}, {110, 68}, {111, 70}, {112, 71}, {113, 73},
        {SQL_GUID, 78}, {0, 79}, {13, 79}, {90, 79}, {94, 79}, {100, 79}, {-12, 79}, {-28, 79}};
    for (const auto& row : rows)
        EXPECT_EQ(row.expected, m_info.GetSqlMapEntry(row.code)) << row.code;
    int mapped = 0;
    // The rows above list 39 codes that have a type. Counting over the whole range proves that no
    // other code has one.
    for (int code = -28; code <= 113; ++code)
        mapped += m_info.GetSqlMapEntry(static_cast<int16_t>(code)) != TDW_SQL_NOTYPE;
    EXPECT_EQ(39, mapped);
}

TEST_F(TypeConversionInfoTest, CMapReadsPlainIntegersAsSigned)
{
    // The plain codes share the entry of the signed ones: SQL_C_TINYINT and SQL_C_STINYINT both
    // give 5. The value 79 again marks codes without a type.
    const struct { int16_t code; int expected; } rows[] = {
        {SQL_C_CHAR, 0}, {SQL_C_BIT, 1}, {SQL_C_WCHAR, 2}, {SQL_C_BINARY, 3}, {SQL_C_NUMERIC, 4},
        {SQL_C_STINYINT, 5}, {SQL_C_UTINYINT, 6}, {SQL_C_TINYINT, 5}, {SQL_C_SBIGINT, 8},
        {SQL_C_UBIGINT, 9}, {SQL_C_SSHORT, 10}, {SQL_C_USHORT, 11}, {SQL_C_SHORT, 10},
        {SQL_C_SLONG, 13}, {SQL_C_ULONG, 14}, {SQL_C_LONG, 13}, {SQL_C_FLOAT, 16},
        {SQL_C_DOUBLE, 17}, {9, 18}, {91, 18}, {10, 19}, {92, 19}, {11, 20}, {93, 20},
        {101, 32}, {102, 30}, {103, 21}, {104, 25}, {105, 28}, {106, 31}, {107, 33}, {108, 22},
        {109, 23}, {110, 24}, {111, 26}, {112, 27}, {113, 29}, {SQL_C_GUID, 34},
        {SQL_C_DEFAULT, 35}, {0, 79}, {3, 79}, {-9, 79}};
    for (const auto& row : rows)
        EXPECT_EQ(row.expected, m_info.GetCMapEntry(row.code)) << row.code;
    // The sweep checks that no code at all leads to the three plain types, not just the codes
    // listed above.
    for (int code = -28; code <= 113; ++code) {
        const TDWType t = m_info.GetCMapEntry(static_cast<int16_t>(code));
        EXPECT_TRUE(t != TDW_C_TINYINT && t != TDW_C_SHORT && t != TDW_C_LONG) << code;
    }
}

TEST_F(TypeConversionInfoTest, SupportedCodes)
{
    EXPECT_TRUE(m_info.IsSupportedSQLType(SQL_INTEGER));
    EXPECT_TRUE(m_info.IsSupportedSQLType(SQL_GUID));
    EXPECT_FALSE(m_info.IsSupportedSQLType(0));
    // Codes inside the map, with or without a type, are settled by the map alone.
    EXPECT_EQ(0, m_sqlUtilities.asked);
    // Below -11: the instance's utilities.
    EXPECT_TRUE(m_info.IsSupportedSQLType(-100));
    EXPECT_EQ(1, m_sqlUtilities.asked);
    // 114 to 16383: the process-wide utilities (which know no custom type).
    EXPECT_FALSE(m_info.IsSupportedSQLType(20000 - 10000));
    EXPECT_EQ(1, m_sqlUtilities.asked);
    // From 16384 up the instance's own utilities are asked again.
    EXPECT_TRUE(m_info.IsSupportedSQLType(20000));
    EXPECT_EQ(2, m_sqlUtilities.asked);

    EXPECT_TRUE(m_info.IsSupportedCType(SQL_C_TINYINT));
    EXPECT_FALSE(m_info.IsSupportedCType(-29));
    EXPECT_FALSE(m_info.IsSupportedCType(200));
    EXPECT_FALSE(m_info.IsSupportedCType(0));
    // One code just below the map, one above it and one gap inside it were all refused without
    // asking the custom utilities.
    EXPECT_EQ(0, m_cUtilities.asked);
    EXPECT_TRUE(m_info.IsSupportedCType(16384));
    EXPECT_EQ(1, m_cUtilities.asked);
}

TEST_F(TypeConversionInfoTest, TypeNumberBackToCode)
{
    // Signed and unsigned SQL types fall back to one code, as 55 and 56 both give 4, so the sign
    // is lost on the way back. Dates give the newer code 91, not 9. Numbers that have no code,
    // including -1 and those past the end, give 0.
    const struct { int type; int code; } rows[] = {
        {0, 1}, {5, -26}, {6, -28}, {7, -6}, {12, 5}, {15, 4}, {18, 91}, {21, 103}, {22, 108},
        {31, 106}, {32, 101}, {33, 107}, {34, -11}, {35, 99}, {36, 0}, {37, 0}, {38, 0},
        {39, 1}, {51, -6}, {52, -6}, {53, 5}, {54, 5}, {55, 4}, {56, 4}, {57, -5}, {58, -5},
        {59, 7}, {60, 6}, {61, 8}, {62, 91}, {63, 92}, {64, 93}, {78, -11}, {79, 0}, {80, 0},
        {85, 0}, {-1, 0}};
    for (const auto& row : rows) {
        EXPECT_EQ(row.code, TypeConversionInfo::GetSqlTypeForTDWType(static_cast<TDWType>(row.type)))
            << row.type;
    }
    // Every C type code round-trips through its own map entry.
    for (int t = TDW_C_CHAR; t <= TDW_C_DEFAULT; ++t) {
        // The plain types can't come back to themselves: 7 gives code -6, which the C map reads as
        // 5, the signed type.
        if (t == TDW_C_TINYINT || t == TDW_C_SHORT || t == TDW_C_LONG)
            continue;
        const int16_t code = TypeConversionInfo::GetSqlTypeForTDWType(static_cast<TDWType>(t));
        EXPECT_EQ(t, m_info.GetCMapEntry(code)) << t;
    }
}

TEST_F(TypeConversionInfoTest, DefaultCTypes)
{
    EXPECT_EQ(41u, TypeConversionInfo::m_defaultTypesMap.size());
    EXPECT_EQ(TDW_C_CHAR, TypeConversionInfo::GetCDefaultType(TDW_SQL_NUMERIC));
    EXPECT_EQ(TDW_C_CHAR, TypeConversionInfo::GetCDefaultType(TDW_SQL_DECIMAL));
    EXPECT_EQ(TDW_C_BINARY, TypeConversionInfo::GetCDefaultType(TDW_SQL_CUSTOM));
    EXPECT_EQ(TDW_C_ULONG, TypeConversionInfo::GetCDefaultType(TDW_SQL_UINTEGER));
    EXPECT_EQ(TDW_C_FLOAT, TypeConversionInfo::GetCDefaultType(TDW_SQL_REAL));
    EXPECT_EQ(TDW_C_DOUBLE, TypeConversionInfo::GetCDefaultType(TDW_SQL_FLOAT));
    // The interval types stand in the same order in both groups, 65 to 77 for SQL and 21 to 33 for
    // C, so the distance is always 44.
    for (int t = TDW_SQL_INTERVAL_DAY; t <= TDW_SQL_INTERVAL_YEAR_TO_MONTH; ++t)
        EXPECT_EQ(t - 44, TypeConversionInfo::GetCDefaultType(static_cast<TDWType>(t)));
    // The exception is caught by hand because its message key has to be compared, not just its
    // type.
    try {
        TypeConversionInfo::GetCDefaultType(TDW_SQL_NOTYPE);
        FAIL() << "no exception";
    } catch (const ErrorException& e) {
        EXPECT_EQ(talvik_wstring("InvalidArgumentParam"), e.GetMessageKeyOrText());
    }
}

TEST_F(TypeConversionInfoTest, CanConvertReadsAnyOfTheThreeTables)
{
    EXPECT_FALSE(m_info.CanConvert(TDW_SQL_CHAR, TDW_C_CHAR));
    m_factory.SetSqlToC(TDW_SQL_CHAR, TDW_C_CHAR);
    m_factory.SetCToSql(TDW_C_SLONG, TDW_SQL_SINTEGER);
    m_factory.SetSqlToSql(TDW_SQL_GUID, TDW_SQL_VARCHAR);
    EXPECT_TRUE(m_info.CanConvert(TDW_SQL_CHAR, TDW_C_CHAR));
    EXPECT_TRUE(m_info.CanConvert(TDW_C_SLONG, TDW_SQL_SINTEGER));
    EXPECT_TRUE(m_info.CanConvert(TDW_SQL_GUID, TDW_SQL_VARCHAR));
    // Cells have a direction: the opposite pair was set above, and this one is still empty.
    EXPECT_FALSE(m_info.CanConvert(TDW_SQL_VARCHAR, TDW_SQL_GUID));
    // NOTYPE and CUSTOM are outside what the tables can index, so either one must stop the process
    // at the assertion instead of reading a cell.
    EXPECT_DEATH(m_info.CanConvert(TDW_SQL_NOTYPE, TDW_C_CHAR), "in_sourceType >= 0");
    EXPECT_DEATH(m_info.CanConvert(TDW_C_CHAR, TDW_SQL_CUSTOM), "in_targetType >= 0");
}

TEST_F(TypeConversionInfoTest, CToSqlAndSqlToCQuestions)
{
    m_factory.SetCToSql(TDW_C_SLONG, TDW_SQL_SINTEGER);
    m_factory.SetSqlToC(TDW_SQL_UTINYINT, TDW_C_STINYINT);
    // No cell is set for this or the next question. SQL_C_DEFAULT is accepted whatever the SQL
    // code, and a SQL code beyond the map, such as 200, is accepted without a table.
    EXPECT_TRUE(m_info.CanConvertCToSql(SQL_C_DEFAULT, 12345));
    EXPECT_TRUE(m_info.CanConvertCToSql(SQL_C_CHAR, 200));
    // The codes lead to the cell set above: SQL_C_LONG is read as signed, and SQL_INTEGER as
    // TDW_SQL_SINTEGER.
    EXPECT_TRUE(m_info.CanConvertCToSql(SQL_C_LONG, SQL_INTEGER));
    EXPECT_FALSE(m_info.CanConvertCToSql(SQL_C_CHAR, SQL_INTEGER));
    // SQL_TINYINT is read as unsigned but SQL_C_TINYINT as signed, which is why the cell above
    // pairs those two types.
    EXPECT_TRUE(m_info.CanConvertSqlToC(SQL_TINYINT, SQL_C_TINYINT));
    EXPECT_TRUE(m_info.CanConvertSqlToC(SQL_TINYINT, SQL_C_DEFAULT));
    EXPECT_TRUE(m_info.CanConvertSqlToC(500, SQL_C_CHAR));
    // Driver-defined C types go to the factory.
    EXPECT_TRUE(m_info.CanConvertCToSql(16385, SQL_INTEGER));
    EXPECT_FALSE(m_info.CanConvertCToSql(16386, SQL_INTEGER));
    EXPECT_TRUE(m_info.CanConvertSqlToC(SQL_VARCHAR, 16386));

    // These codes lie inside the map's range but have no type there, and that throws. The SQL code
    // is at fault in three rows, with 99 having a key of its own towards SQL; the C code 3 is at
    // fault in the other two.
    const struct { int16_t c; int16_t sql; bool cToSql; const char* key; } errors[] = {
        {SQL_C_CHAR, 99, true, "InvalidParamSqlDataType"},
        {SQL_C_CHAR, 0, true, "TDWTypeNotFoundForSqlType"},
        {3, SQL_INTEGER, true, "TDWTypeNotFoundForCType"},
        {SQL_C_CHAR, 0, false, "TDWTypeNotFoundForSqlType"},
        {3, SQL_INTEGER, false, "TDWTypeNotFoundForCType"}};
    for (const auto& e : errors) {
        try {
            if (e.cToSql)
                m_info.CanConvertCToSql(e.c, e.sql);
            else
                m_info.CanConvertSqlToC(e.sql, e.c);
            // ADD_FAILURE records the failure and lets the loop go on to the remaining rows, where
            // FAIL would leave the test.
            ADD_FAILURE() << e.key << ": no exception";
        } catch (const ErrorException& ex) {
            EXPECT_EQ(talvik_wstring(e.key), ex.GetMessageKeyOrText());
        }
    }
    // An unsupported C code beyond the map is a broken precondition and ends the process, whereas
    // a SQL code beyond it was accepted above.
    EXPECT_DEATH(m_info.CanConvertCToSql(200, SQL_INTEGER), "IsSupportedCType");
    EXPECT_DEATH(m_info.CanConvertSqlToC(SQL_INTEGER, 200), "IsSupportedCType");
}

TEST_F(TypeConversionInfoTest, NamesForMessages)
{
    SqlTypeMetadataFactory sqlFactory(&m_sqlUtilities, ENC_UTF_8, ENC_UTF_16LE);
    SqlCTypeMetadataFactory cFactory(&m_cUtilities);
    // The unsigned flag doesn't show in the name: SQL_INTEGER reads the same with it and without
    // it.
    const struct { int16_t code; bool isUnsigned; const char* name; } sqlRows[] = {
        {SQL_INTEGER, true, "SQL_INTEGER"}, {SQL_INTEGER, false, "SQL_INTEGER"},
        {SQL_TINYINT, false, "SQL_TINYINT"}, {SQL_BIGINT, true, "SQL_BIGINT"},
        {SQL_TYPE_TIMESTAMP, false, "SQL_TYPE_TIMESTAMP"}, {SQL_GUID, false, "SQL_GUID"},
        {SQL_INTERVAL_DAY_TO_SECOND, false, "SQL_INTERVAL_DAY_TO_SECOND"},
        {SQL_WLONGVARCHAR, false, "SQL_WLONGVARCHAR"}};
    for (const auto& row : sqlRows) {
        std::unique_ptr<SqlTypeMetadata> m(
            sqlFactory.CreateNewSqlTypeMetadata(row.code, row.isUnsigned, TDW_BUFFER_OWNED));
        EXPECT_EQ(talvik_wstring(row.name), m_info.GetNameStringForTypeMetadata(*m)) << row.name;
    }
    // SQL_C_TINYINT is reported as SQL_C_STINYINT because the name follows the mapped type, not
    // the code that was passed in.
    const struct { int16_t code; const char* name; } cRows[] = {
        {SQL_C_CHAR, "SQL_C_CHAR"}, {SQL_C_TINYINT, "SQL_C_STINYINT"},
        {SQL_C_TYPE_DATE, "SQL_C_TYPE_DATE"}, {SQL_C_INTERVAL_YEAR, "SQL_C_INTERVAL_YEAR"},
        {SQL_C_GUID, "SQL_C_GUID"}, {SQL_C_DEFAULT, "SQL_C_DEFAULT"}};
    for (const auto& row : cRows) {
        AutoPtr<SqlCTypeMetadata> m = cFactory.CreateNewSqlCTypeMetadata(row.code);
        EXPECT_EQ(talvik_wstring(row.name), m_info.GetNameStringForTypeMetadata(*m)) << row.name;
    }
    std::unique_ptr<SqlTypeMetadata> m(
        sqlFactory.CreateNewSqlTypeMetadata(SQL_INTEGER, false, TDW_BUFFER_OWNED));
    // The steps from here on build on the same object. With no type the name is SQL_NOTYPE, until
    // a user data type and a type name are set and that name is given instead. A type number
    // outside the known ones gives UNKNOWN even though both are still set.
    m->SetTDWType(TDW_SQL_NOTYPE);
    EXPECT_EQ(talvik_wstring("SQL_NOTYPE"), m_info.GetNameStringForTypeMetadata(*m));
    m->SetUserDataType(3);
    m->SetTypeName(talvik_wstring("geometry"));
    EXPECT_EQ(talvik_wstring("geometry"), m_info.GetNameStringForTypeMetadata(*m));
    m->SetTDWType(static_cast<TDWType>(90));
    EXPECT_EQ(talvik_wstring("UNKNOWN"), m_info.GetNameStringForTypeMetadata(*m));
}

TEST(TypeNamesTest, SharedTexts)
{
    EXPECT_EQ(talvik_wstring("SQL_INTERVAL_YEAR_TO_MONTH"), TN_INTERVAL_YEAR_TO_MONTH);
    EXPECT_EQ(talvik_wstring("UTINYINT"), LTN_UTINYINT);
    EXPECT_EQ(talvik_wstring("precision,scale"), CP_PREC_SCALE);
    EXPECT_EQ(talvik_wstring("0x"), BINARY_LITERAL_PREFIX_WSTR);
    EXPECT_EQ(0u, EMPTY_WSTR.GetLength());
    EXPECT_EQ(std::string("-INFINITY"), NEG_INF_STR);
}
