// TDW type numbers against the ODBC codes of unixODBC (compile-time checks in
// TDWTypeCodes.h) and the SQL and C type utilities.
#include <gtest/gtest.h>

#include "TDWTypeCodes.h"
#include "TypedDataTestUtil.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

using namespace Talvik::Support;
using tdw_test::U8;

namespace {

TEST(SqlDataTypeUtilities, TDWTypeOfEveryCode)
{
    SqlDataTypeUtilities u;
    for (const tdw_test::TypeRow& row : tdw_test::kSqlTypes) {
        // The signedness matters for the integer codes that two rows share: -6 must give 51 with
        // true and 52 with false.
        EXPECT_EQ(u.GetTDWTypeForSQLType(static_cast<int16_t>(row.code), row.isSigned), row.type)
            << row.number;
        // The enumerator's own name, as the utilities spell it.
        const std::string name = U8(u.GetStringForTDWType(row.type));
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(name.rfind("TDW_SQL_", 0), 0u) << name;
        // A round trip from code to name and back, so the two lookups must agree on the spelling
        // of each SQL type in the table.
        EXPECT_EQ(u.GetTypeForSqlTypeString(u.GetStringForSqlType(static_cast<int16_t>(row.code))),
                  row.code);
    }
    EXPECT_EQ(u.GetTDWTypeForSQLType(SQL_INTEGER, true), 55);
    EXPECT_EQ(u.GetTDWTypeForSQLType(SQL_INTEGER, false), 56);
    // The old datetime codes 9, 10 and 11 lead to the same TDW types as 91, 92 and 93.
    EXPECT_EQ(u.GetTDWTypeForSQLType(SQL_DATE, false), 62);
    EXPECT_EQ(u.GetTDWTypeForSQLType(SQL_TIME, true), 63);
    EXPECT_EQ(u.GetTDWTypeForSQLType(SQL_TIMESTAMP, true), 64);
    // A code that isn't known gives 79, TDW_SQL_NOTYPE, and no exception. The next line asks for
    // 1009, to show that a known code plus an offset isn't matched either.
    EXPECT_EQ(u.GetTDWTypeForSQLType(0, true), 79);
    EXPECT_EQ(u.GetTDWTypeForSQLType(SQL_DATETIME + 1000, true), 79);
}

TEST(SqlDataTypeUtilities, NamesOfTDWTypes)
{
    SqlDataTypeUtilities u;
    EXPECT_EQ(U8(u.GetStringForTDWType(TDW_SQL_INTERVAL_MINUTE)), "TDW_SQL_INTERVAL_MINUTE");
    EXPECT_EQ(U8(u.GetStringForTDWType(TDW_SQL_CHAR)), "TDW_SQL_CHAR");
    EXPECT_EQ(U8(u.GetStringForTDWType(TDW_SQL_UBIGINT)), "TDW_SQL_UBIGINT");
    EXPECT_EQ(U8(u.GetStringForTDWType(TDW_SQL_GUID)), "TDW_SQL_GUID");
    // C types and numbers past the last enumerator share the name of TDW_SQL_NOTYPE, so that name
    // doesn't prove the value was 79.
    EXPECT_EQ(U8(u.GetStringForTDWType(TDW_C_CHAR)), "TDW_SQL_NOTYPE");
    EXPECT_EQ(U8(u.GetStringForTDWType(TDW_SQL_NOTYPE)), "TDW_SQL_NOTYPE");
    EXPECT_EQ(U8(u.GetStringForTDWType(TDW_SQL_CUSTOM)), "TDW_SQL_CUSTOM");
    EXPECT_EQ(U8(u.GetStringForTDWType(static_cast<TDWType>(81))), "TDW_SQL_NOTYPE");
}

TEST(SqlDataTypeUtilities, TypeNameLookup)
{
    SqlDataTypeUtilities u;
    // Spaces around the name are dropped, but the case and the SQL_ prefix must match exactly.
    // Failure is 0, also for an empty name.
    EXPECT_EQ(u.GetTypeForSqlTypeString(talvik_wstring("  SQL_INTEGER  ")), 4);
    EXPECT_EQ(u.GetTypeForSqlTypeString(talvik_wstring("sql_integer")), 0);
    EXPECT_EQ(u.GetTypeForSqlTypeString(talvik_wstring("INTEGER")), 0);
    EXPECT_EQ(u.GetTypeForSqlTypeString(talvik_wstring("SQL_INTERVAL_MINUTE_TO_SECOND")), 113);
    EXPECT_EQ(u.GetTypeForSqlTypeString(talvik_wstring()), 0);
    EXPECT_EQ(U8(u.GetStringForSqlType(SQL_WLONGVARCHAR)), "SQL_WLONGVARCHAR");
    EXPECT_EQ(U8(u.GetStringForSqlType(SQL_DATE)), "SQL_DATE");
    // In this direction an unknown code gives a readable word, not an empty text.
    EXPECT_EQ(U8(u.GetStringForSqlType(999)), "UNKNOWN");
}

TEST(SqlDataTypeUtilities, SizesAndOleDbCodes)
{
    SqlDataTypeUtilities u;
    // The flag goes to the column size only, and SQL_BIGINT is the type tried with both values: 20
    // for true, 19 for false. The last two members are the codes expected when GetDBTYPEForSQLType
    // is asked with true and with false; they differ just for the four integer types.
    struct Case { int16_t type; bool flag; uint32_t size; uint16_t dbSigned; uint16_t dbUnsigned; };
    const Case cases[] = {
        {SQL_INTEGER, true, 10, 3, 19},       {SQL_SMALLINT, true, 5, 2, 18},
        {SQL_TINYINT, true, 3, 16, 17},       {SQL_BIGINT, true, 20, 20, 21},
        {SQL_BIGINT, false, 19, 20, 21},      {SQL_REAL, true, 7, 4, 4},
        {SQL_FLOAT, true, 0, 4, 4},           {SQL_DOUBLE, false, 15, 5, 5},
        {SQL_DATE, true, 10, 133, 133},       {SQL_TYPE_TIME, true, 0, 134, 134},
        {SQL_TIMESTAMP, true, 0, 135, 135},   {SQL_GUID, true, 36, 72, 72},
        {SQL_BIT, true, 1, 11, 11},           {SQL_VARCHAR, true, 0, 129, 129},
        {SQL_WCHAR, true, 0, 130, 130},       {SQL_NUMERIC, true, 0, 131, 131},
        {SQL_DECIMAL, true, 0, 14, 14},       {SQL_LONGVARBINARY, true, 0, 128, 128},
        {SQL_INTERVAL_YEAR, true, 2, 3, 3},   {SQL_INTERVAL_MINUTE, true, 2, 3, 3},
        {SQL_INTERVAL_SECOND, true, 9, 129, 129},
        {SQL_INTERVAL_YEAR_TO_MONTH, true, 5, 129, 129},
        {SQL_INTERVAL_DAY_TO_MINUTE, true, 8, 129, 129},
        {SQL_INTERVAL_DAY_TO_SECOND, true, 18, 129, 129},
        {SQL_INTERVAL_HOUR_TO_SECOND, true, 15, 129, 129},
        {SQL_INTERVAL_MINUTE_TO_SECOND, true, 12, 129, 129},
        {0, true, 0, 0, 0},
    };
    // A size of 0 doesn't mark an unknown type, since SQL_VARCHAR and others give it too. In this
    // table only type 0 has 0 as its DBTYPE code.
    for (const Case& c : cases) {
        EXPECT_EQ(u.GetColumnSizeForSqlType(c.type, c.flag), c.size) << c.type;
        EXPECT_EQ(u.GetDBTYPEForSQLType(c.type, true), c.dbSigned) << c.type;
        EXPECT_EQ(u.GetDBTYPEForSQLType(c.type, false), c.dbUnsigned) << c.type;
    }
}

TEST(SqlDataTypeUtilities, VerboseTypesAndSubCodes)
{
    SqlDataTypeUtilities u;
    for (int16_t t : {SQL_DATE, SQL_TIME, SQL_TIMESTAMP, SQL_TYPE_DATE, SQL_TYPE_TIME, SQL_TYPE_TIMESTAMP})
        EXPECT_EQ(u.GetVerboseTypeFromConciseType(t), SQL_DATETIME);
    // The concise interval codes run from 101 to 113 without a gap, and the sub-code is the
    // distance from 100: 110 gives 10.
    for (int16_t t = 101; t <= 113; ++t) {
        EXPECT_EQ(u.GetVerboseTypeFromConciseType(t), SQL_INTERVAL);
        EXPECT_EQ(u.GetIntervalCodeFromConciseType(t), t - 100);
    }
    // A type that is neither datetime nor interval is its own verbose type.
    EXPECT_EQ(u.GetVerboseTypeFromConciseType(SQL_INTEGER), SQL_INTEGER);
    EXPECT_EQ(u.GetIntervalCodeFromConciseType(SQL_DATE), SQL_CODE_DATE);
    EXPECT_EQ(u.GetIntervalCodeFromConciseType(SQL_TYPE_TIME), SQL_CODE_TIME);
    EXPECT_EQ(u.GetIntervalCodeFromConciseType(SQL_TIMESTAMP), SQL_CODE_TIMESTAMP);
    // 0 stands for "no sub-code". 114 is the first number past the interval range and must not
    // become 14.
    EXPECT_EQ(u.GetIntervalCodeFromConciseType(SQL_CHAR), 0);
    EXPECT_EQ(u.GetIntervalCodeFromConciseType(114), 0);
}

TEST(SqlDataTypeUtilities, Predicates)
{
    SqlDataTypeUtilities u;
    // The base class refuses SQL_BIT although it can name it and map it to a TDW type, so being
    // known to the lookups doesn't mean being supported.
    EXPECT_FALSE(u.IsSupportedType(SQL_BIT));
    EXPECT_TRUE(u.IsSupportedType(SQL_GUID));
    EXPECT_TRUE(u.IsSupportedType(SQL_INTERVAL_DAY));
    EXPECT_TRUE(u.IsSupportedType(SQL_WLONGVARCHAR));
    EXPECT_FALSE(u.IsSupportedType(0));
    EXPECT_TRUE(u.IsDatetimeType(SQL_DATE));
    EXPECT_FALSE(u.IsIntegerType(SQL_BIT));
    EXPECT_TRUE(u.IsLOBType(SQL_WLONGVARCHAR));
    EXPECT_TRUE(u.IsNumericType(SQL_BIGINT));
    // The base class supports no custom field here, but still answers with a type when asked for
    // one.
    EXPECT_FALSE(u.IsSupportedCustomMetadataField(SQL_CHAR, 1));
    EXPECT_EQ(u.GetCustomMetadataFieldType(1), ATTR_UINT32);
}

// A driver's widened predicate reaches the composite ones.
struct WideningUtilities : SqlDataTypeUtilities {
    bool IsSupportedCustomType(int16_t t) const override { return t == 2000; }
    // Falling back to the base predicate keeps the standard character types; without it the
    // override would accept 1999 alone.
    bool IsCharacterType(int16_t t) const override { return t == 1999 || SqlDataTypeUtilities::IsCharacterType(t); }
};

TEST(SqlDataTypeUtilities, OverridesReachCompositePredicates)
{
    WideningUtilities u;
    EXPECT_TRUE(u.IsSupportedType(2000));
    // The composite predicates aren't overridden, so they can accept 1999 only by calling
    // IsCharacterType virtually. Replacing such a call with a fixed list of types would cut off a
    // driver's own types.
    EXPECT_TRUE(u.IsAnyCharacterType(1999));
    EXPECT_TRUE(u.IsCharacterOrBinaryType(1999));
    // IsSupportedCustomType refuses 1999, so this passes through the character predicate, while
    // 2000 above comes in through the custom one.
    EXPECT_TRUE(u.IsSupportedType(1999));
    EXPECT_FALSE(u.IsSupportedType(2001));
}

TEST(SqlCDataTypeUtilities, PredicatesAndNames)
{
    SqlCDataTypeUtilities c;
    SqlDataTypeUtilities s;
    // SQL_C_DATE and SQL_DATE are both 9, yet the two classes answer differently, so one can't
    // stand in for the other.
    EXPECT_FALSE(c.IsDatetimeType(SQL_C_DATE));
    EXPECT_TRUE(s.IsDatetimeType(SQL_DATE));
    EXPECT_TRUE(c.IsDatetimeType(SQL_C_TIMESTAMP));
    EXPECT_TRUE(c.IsIntegerType(SQL_C_UTINYINT));
    EXPECT_FALSE(c.IsIntegerType(SQL_C_BIT));
    EXPECT_TRUE(c.IsIntervalType(SQL_C_INTERVAL_MINUTE_TO_SECOND));
    // Types without a name of their own come back as their decimal number, unlike the "UNKNOWN" of
    // GetStringForSqlType.
    EXPECT_EQ(U8(c.GetStringForCType(SQL_C_GUID)), "-11");
    EXPECT_EQ(U8(c.GetStringForCType(SQL_C_DEFAULT)), "99");
    EXPECT_EQ(U8(c.GetStringForCType(SQL_C_CHAR)), "SQL_C_CHAR");
    EXPECT_EQ(U8(c.GetStringForCType(SQL_C_SSHORT)), "SQL_C_SSHORT");
    EXPECT_EQ(U8(c.GetStringForCType(SQL_C_INTERVAL_DAY_TO_SECOND)), "SQL_C_INTERVAL_DAY_TO_SECOND");
    EXPECT_FALSE(c.RequiresPrecision(SQL_C_SLONG));
    EXPECT_FALSE(c.RequiresPrecision(SQL_C_DATE));
    // True is also the answer for types such as SQL_C_BIT and SQL_C_GUID, so it doesn't tell that
    // a type is numeric.
    EXPECT_TRUE(c.RequiresPrecision(SQL_C_BIT));
    EXPECT_TRUE(c.RequiresPrecision(SQL_C_GUID));
    EXPECT_TRUE(c.RequiresPrecision(SQL_C_TIMESTAMP));
    EXPECT_TRUE(c.IsUnsigned(SQL_C_ULONG));
    EXPECT_FALSE(c.IsUnsigned(SQL_C_LONG));
}

// Fixture with its own utilities and factories, so no process-wide instance
// is needed.
class ChangeSignednessTest : public ::testing::Test {
protected:
    // The utilities must stay declared before the factories. Members are built in this order and
    // destroyed in reverse, so the pointers handed to the factories refer to live objects
    // throughout.
    SqlDataTypeUtilities m_sqlUtilities;
    SqlCDataTypeUtilities m_cUtilities;
    SqlTypeMetadataFactory m_sqlFactory{&m_sqlUtilities, ENC_UTF_8, ENC_UTF_16LE};
    SqlCTypeMetadataFactory m_cFactory{&m_cUtilities};

    // -1 for "false, out-argument untouched", else the written value.
    int Ask(const SqlCDataTypeUtilities& in_utilities, int16_t in_cType, int16_t in_sqlType)
    {
        AutoPtr<SqlCTypeMetadata> c = m_cFactory.CreateNewSqlCTypeMetadata(in_cType);
        AutoPtr<SqlTypeMetadata> s(m_sqlFactory.CreateNewSqlTypeMetadata(in_sqlType, false, TDW_BUFFER_OWNED));
        // One call can't tell "left alone" from "written with the same value". After a false
        // result the call is repeated with the opposite start value, and -1 is returned only if
        // both calls return false.
        bool out = true;
        if (!in_utilities.ChangeSignedness(*c, *s, out)) {
            EXPECT_TRUE(out) << "written although false";
            out = false;
            if (!in_utilities.ChangeSignedness(*c, *s, out)) {
                EXPECT_FALSE(out);
                return -1;
            }
        }
        return out ? 1 : 0;
    }
};

TEST_F(ChangeSignednessTest, Table)
{
    struct Case { int16_t cType; int16_t sqlType; int expect; };
    // Unsigned C types give 1 whatever the width of the SQL type, as SQL_C_ULONG with SQL_TINYINT
    // shows. Signed and plain integer types give 0 if the SQL type is at least as wide, and -1 if
    // it is narrower: SQL_C_SLONG gives 0 with SQL_BIGINT but -1 with SQL_SMALLINT. C types that
    // aren't integers give -1.
    const Case cases[] = {
        {SQL_C_UTINYINT, SQL_SMALLINT, 1}, {SQL_C_UBIGINT, SQL_BIGINT, 1},
        {SQL_C_ULONG, SQL_TINYINT, 1},     {SQL_C_USHORT, SQL_INTEGER, 1},
        {SQL_C_STINYINT, SQL_BIGINT, 0},
        {SQL_C_SBIGINT, SQL_BIGINT, 0},    {SQL_C_SBIGINT, SQL_INTEGER, -1},
        {SQL_C_SLONG, SQL_INTEGER, 0},     {SQL_C_SLONG, SQL_BIGINT, 0},
        {SQL_C_SLONG, SQL_SMALLINT, -1},
        {SQL_C_SSHORT, SQL_TINYINT, -1},   {SQL_C_SSHORT, SQL_INTEGER, 0},
        {SQL_C_TINYINT, SQL_INTEGER, 0},
        {SQL_C_LONG, SQL_INTEGER, 0},      {SQL_C_LONG, SQL_SMALLINT, -1},
        {SQL_C_SHORT, SQL_TINYINT, -1},    {SQL_C_SHORT, SQL_BIGINT, 0},
        {SQL_C_CHAR, SQL_INTEGER, -1},     {SQL_C_DOUBLE, SQL_INTEGER, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ask(m_cUtilities, c.cType, c.sqlType), c.expect) << c.cType << " " << c.sqlType;
}

// A driver that calls the plain C types unsigned.
struct UnsignedPlainTypes : SqlCDataTypeUtilities {
    bool IsUnsigned(int16_t t) const override
    {
        // The base call keeps the C types that are unsigned anyway, so only the three plain ones
        // change.
        return t == SQL_C_LONG || t == SQL_C_SHORT || t == SQL_C_TINYINT ||
               SqlCDataTypeUtilities::IsUnsigned(t);
    }
};

TEST_F(ChangeSignednessTest, PlainTypesFollowIsUnsigned)
{
    UnsignedPlainTypes u;
    // The metadata still comes from the fixture's factory with its standard utilities; only the
    // object asked is different. The same pair gave -1 in the table, so the 1 comes from the
    // overridden IsUnsigned, which ChangeSignedness must call virtually.
    EXPECT_EQ(Ask(u, SQL_C_LONG, SQL_SMALLINT), 1);
    EXPECT_EQ(Ask(u, SQL_C_SHORT, SQL_TINYINT), 1);
    // In the table this pair gave 0: the override turns a signed answer into an unsigned one as
    // well.
    EXPECT_EQ(Ask(u, SQL_C_TINYINT, SQL_INTEGER), 1);
}

}  // namespace
