// C type metadata and its factory.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include "SupportException.h"
#include "TypedDataTestUtil.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"

using namespace Talvik::Support;
using tdw_test::ExpectThrows;

namespace {

// Pins down the metadata that SqlCTypeMetadataFactory makes for each C type code: the defaults,
// family flags and encodings, the codes it refuses, and what a reset restores or leaves alone. The
// factory asks its SqlCDataTypeUtilities which codes are supported, so the fixture passes one in.
// Later tests subclass both to show what the virtual hooks change, and the last one runs a factory
// that has no utilities at all.
class SqlCTypeMetadataTest : public ::testing::Test {
protected:
    SqlCDataTypeUtilities m_utilities;
    // Has to stay below m_utilities, whose address it is given when built.
    SqlCTypeMetadataFactory m_factory{&m_utilities};
};

TEST_F(SqlCTypeMetadataTest, StandardDefaults)
{
    struct Case {
        // capacity is the byte size of the C type and 0 where the length is not fixed:
        // SQL_NUMERIC_STRUCT is 3 single bytes and a 16-byte value, 19 in all.
        int16_t cType; TDWType tdw; bool fixed; int32_t capacity; int16_t precision;
        // length is the expected GetLengthOrIntervalPrecision, so for the interval rows it is the
        // leading field precision of 2 and not a size.
        int16_t scale; uint32_t length; uint32_t radix;
    };
    // Older or unsigned-neutral codes map to a specific TDW type, as SQL_C_DATE does to
    // TDW_C_TYPE_DATE, while GetSqlCType still returns the code asked for. Among the interval
    // rows, those with a seconds field have precision and scale 6, the others 0.
    const Case cases[] = {
        {SQL_C_CHAR, TDW_C_CHAR, false, 0, 1, 0, 1, 0},
        {SQL_C_WCHAR, TDW_C_WCHAR, false, 0, 0, 0, 0, 0},
        {SQL_C_BINARY, TDW_C_BINARY, false, 0, 1, 0, 1, 0},
        {SQL_C_BIT, TDW_C_BIT, true, 1, 0, 0, 0, 0},
        {SQL_C_NUMERIC, TDW_C_NUMERIC, true, 19, 38, 0, 38, 10},
        {SQL_C_TINYINT, TDW_C_STINYINT, true, 1, 0, 0, 0, 0},
        {SQL_C_UTINYINT, TDW_C_UTINYINT, true, 1, 0, 0, 0, 0},
        {SQL_C_SBIGINT, TDW_C_SBIGINT, true, 8, 0, 0, 0, 0},
        {SQL_C_UBIGINT, TDW_C_UBIGINT, true, 8, 0, 0, 0, 0},
        {SQL_C_SHORT, TDW_C_SSHORT, true, 2, 0, 0, 0, 0},
        {SQL_C_USHORT, TDW_C_USHORT, true, 2, 0, 0, 0, 0},
        {SQL_C_LONG, TDW_C_SLONG, true, 4, 0, 0, 0, 0},
        {SQL_C_ULONG, TDW_C_ULONG, true, 4, 0, 0, 0, 0},
        {SQL_C_FLOAT, TDW_C_FLOAT, true, 4, 24, 0, 24, 2},
        {SQL_C_DOUBLE, TDW_C_DOUBLE, true, 8, 53, 0, 53, 2},
        {SQL_C_DATE, TDW_C_TYPE_DATE, true, 6, 0, 0, 0, 0},
        {SQL_C_TYPE_TIME, TDW_C_TYPE_TIME, true, 6, 0, 0, 0, 0},
        {SQL_C_TIMESTAMP, TDW_C_TYPE_TIMESTAMP, true, 16, 6, 6, 0, 0},
        // A GUID is the fixed 16-byte SQLGUID.
        {SQL_C_GUID, TDW_C_GUID, true, 16, 16, 0, 16, 0},
        {SQL_C_DEFAULT, TDW_C_DEFAULT, false, 0, 0, 0, 0, 0},
        {SQL_C_INTERVAL_HOUR_TO_SECOND, TDW_C_INTERVAL_HOUR_TO_SECOND, true, 28, 6, 6, 2, 0},
        {SQL_C_INTERVAL_HOUR_TO_MINUTE, TDW_C_INTERVAL_HOUR_TO_MINUTE, true, 28, 0, 0, 2, 0},
        {SQL_C_INTERVAL_YEAR, TDW_C_INTERVAL_YEAR, true, 28, 0, 0, 2, 0},
        {SQL_C_INTERVAL_SECOND, TDW_C_INTERVAL_SECOND, true, 28, 6, 6, 2, 0},
    };
    for (const Case& c : cases) {
        AutoPtr<SqlCTypeMetadata> m = m_factory.CreateNewSqlCTypeMetadata(c.cType);
        EXPECT_EQ(m->GetSqlCType(), c.cType);
        EXPECT_EQ(m->GetTDWType(), c.tdw) << c.cType;
        EXPECT_EQ(m->IsFixedLength(), c.fixed) << c.cType;
        EXPECT_EQ(m->GetFixedCapacity(), c.capacity) << c.cType;
        EXPECT_EQ(m->GetPrecision(), c.precision) << c.cType;
        EXPECT_EQ(m->GetScale(), c.scale) << c.cType;
        EXPECT_EQ(m->GetLengthOrIntervalPrecision(), c.length) << c.cType;
        EXPECT_EQ(m->GetRadix(), c.radix) << c.cType;
        // Compared with the utilities and not with a table column, so the two classes cannot drift
        // apart.
        EXPECT_EQ(m->RequiresPrecision(), m_utilities.RequiresPrecision(c.cType)) << c.cType;
        EXPECT_EQ(m->GetOctetLength(), 0u);
    }
}

TEST_F(SqlCTypeMetadataTest, FamilyFlags)
{
    AutoPtr<SqlCTypeMetadata> l = m_factory.CreateNewSqlCTypeMetadata(SQL_C_LONG);
    EXPECT_TRUE(l->IsIntegerType());
    // The flags are joined with ||, so the check fails if even one of them is set.
    EXPECT_FALSE(l->IsExactNumericType() || l->IsCharacterType() || l->IsDatetimeType());
    AutoPtr<SqlCTypeMetadata> ts = m_factory.CreateNewSqlCTypeMetadata(SQL_C_TIMESTAMP);
    EXPECT_TRUE(ts->IsDatetimeType() && ts->IsTimeType());
    AutoPtr<SqlCTypeMetadata> d = m_factory.CreateNewSqlCTypeMetadata(SQL_C_DATE);
    EXPECT_TRUE(d->IsDatetimeType());
    // A date belongs to the datetime family but has no time part, unlike the timestamp above.
    EXPECT_FALSE(d->IsTimeType());
    AutoPtr<SqlCTypeMetadata> w = m_factory.CreateNewSqlCTypeMetadata(SQL_C_WCHAR);
    EXPECT_TRUE(w->IsWideCharacterType() && w->IsAnyCharacterType());
    AutoPtr<SqlCTypeMetadata> iv = m_factory.CreateNewSqlCTypeMetadata(SQL_C_INTERVAL_DAY);
    EXPECT_TRUE(iv->IsIntervalType());
    AutoPtr<SqlCTypeMetadata> g = m_factory.CreateNewSqlCTypeMetadata(SQL_C_GUID);
    // Although a GUID is 16 raw bytes, it does not count as binary.
    EXPECT_FALSE(g->IsBinaryType() || g->IsCharacterType() || g->IsIntegerType());
}

TEST_F(SqlCTypeMetadataTest, Encodings)
{
    // The driver manager encoding is static and shared by the whole process, so it is saved here
    // and put back at the end to keep other tests unaffected.
    const EncodingType savedDm = talvik_wstring::s_driverManagerEncoding;
    talvik_wstring::SetDriverManagerEncoding(ENC_UTF_32LE);
    m_factory.SetCCharEncoding(ENC_LATIN1);
    EXPECT_EQ(m_factory.CreateNewSqlCTypeMetadata(SQL_C_CHAR)->GetEncoding(), ENC_LATIN1);
    EXPECT_EQ(m_factory.CreateNewSqlCTypeMetadata(SQL_C_WCHAR)->GetEncoding(), ENC_UTF_32LE);
    // Even a type without text carries the driver manager encoding; the factory's char encoding
    // shows up for SQL_C_CHAR.
    EXPECT_EQ(m_factory.CreateNewSqlCTypeMetadata(SQL_C_SLONG)->GetEncoding(), ENC_UTF_32LE);
    AutoPtr<SqlCTypeMetadata> c = m_factory.CreateNewSqlCTypeMetadata(SQL_C_CHAR);
    // A new factory encoding does not reach metadata that already exists until ResetTypeDefaults
    // is run on it.
    m_factory.SetCCharEncoding(ENC_UTF_8);
    EXPECT_EQ(c->GetEncoding(), ENC_LATIN1);  // made earlier, kept
    m_factory.ResetTypeDefaults(c.Get());
    EXPECT_EQ(c->GetEncoding(), ENC_UTF_8);
    talvik_wstring::SetDriverManagerEncoding(savedDm);
}

TEST_F(SqlCTypeMetadataTest, RefusedCodes)
{
    for (int16_t code : {3, 6, 12, 20000, -29}) {
        ExpectThrows<InvalidArgumentException>([&] { m_factory.CreateNewSqlCTypeMetadata(code); },
                                               "InvalidArgumentParam");
    }
    try {
        // Done again with a plain try because the message parameters are inspected too; the
        // ADD_FAILURE catches a call that returns normally.
        m_factory.CreateNewSqlCTypeMetadata(3);
        ADD_FAILURE() << "code 3 was accepted";
    } catch (const InvalidArgumentException& e) {
        ASSERT_EQ(e.GetMessageParams().size(), 3u);
        EXPECT_EQ(tdw_test::U8(e.GetMessageParams()[0]), "io_typeMetadata");
    }
}

TEST_F(SqlCTypeMetadataTest, DefaultMarkersAndValidity)
{
    AutoPtr<SqlCTypeMetadata> m = m_factory.CreateNewSqlCTypeMetadata(SQL_C_NUMERIC);
    // Setting a value does not mark it as overridden: both default markers stay true until the
    // separate Overridden calls below.
    m->SetPrecision(5);
    m->SetLengthOrIntervalPrecision(9);
    EXPECT_TRUE(m->IsPrecisionDefault());
    EXPECT_TRUE(m->IsLengthOrIntervalPrecisionDefault());
    m->SetPrecisionOverridden();
    m->SetLengthOrIntervalPrecisionOverridden();
    // The reset takes precision back from 5 to 38 but leaves the overridden marks, so a marker
    // tells nothing about whether the value equals the default.
    m_factory.ResetTypeDefaults(m.Get());
    EXPECT_FALSE(m->IsPrecisionDefault());
    EXPECT_FALSE(m->IsLengthOrIntervalPrecisionDefault());
    EXPECT_EQ(m->GetPrecision(), 38);

    m->CheckValidity();
    // A negative precision is refused for SQL_C_NUMERIC, whereas the double below passes the same
    // check with -1.
    m->SetPrecision(-1);
    ExpectThrows<BadPrecisionException>([&] { m->CheckValidity(); }, "PrecLessThanZero");
    AutoPtr<SqlCTypeMetadata> d = m_factory.CreateNewSqlCTypeMetadata(SQL_C_DOUBLE);
    d->SetPrecision(-1);
    d->CheckValidity();
}

// A driver whose reset hook handles every type.
struct CustomResetFactory : SqlCTypeMetadataFactory {
    using SqlCTypeMetadataFactory::SqlCTypeMetadataFactory;
    // Returning true tells the factory that the type is dealt with, so its standard defaults are
    // not applied.
    bool ResetCustomTypeDefaults(SqlCTypeMetadata*) override { return true; }
};

// Utilities that know a custom C type.
struct CustomCUtilities : SqlCDataTypeUtilities {
    // 100 is claimed as well, although it lies outside the custom range, so that Hooks can show
    // that the range is checked too.
    bool IsSupportedCustomType(int16_t t) const override { return t == 16384 || t == 100; }
};

TEST_F(SqlCTypeMetadataTest, Hooks)
{
    CustomResetFactory reset(&m_utilities);
    AutoPtr<SqlCTypeMetadata> m = m_factory.CreateNewSqlCTypeMetadata(SQL_C_TIMESTAMP);
    m->SetPrecision(3);
    // With the hook claiming the type, the reset still clears the family flags but restores
    // nothing: precision stays 3, and a timestamp no longer reports itself as a datetime. A hook
    // that returns true must therefore set the flags itself if they are needed.
    reset.ResetTypeDefaults(m.Get());
    EXPECT_FALSE(m->IsDatetimeType() || m->IsTimeType());
    EXPECT_EQ(m->GetPrecision(), 3);
    EXPECT_EQ(m->GetTDWType(), TDW_C_TYPE_TIMESTAMP);

    CustomCUtilities custom;
    SqlCTypeMetadataFactory factory(&custom);
    // A code goes to the custom path only if the utilities support it and it is in the custom
    // range; 16384 meets both.
    EXPECT_TRUE(factory.ShouldCallCreateNewCustomSqlCTypeMetadata(16384));
    EXPECT_FALSE(factory.ShouldCallCreateNewCustomSqlCTypeMetadata(100));  // not in the custom range
    // Recognising the type is not enough: this factory does not override custom creation, so the
    // call throws.
    ExpectThrows<InvalidOperationException>([&] { factory.CreateNewSqlCTypeMetadata(16384); },
                                            "InvalidOperation");
    EXPECT_EQ(factory.GetSqlCDataTypeUtilities(), &custom);
}

// GoogleTest runs suites whose names end in DeathTest ahead of the others.
TEST(SqlCTypeMetadataFactoryDeathTest, NoUtilitiesAnywhere)
{
    SqlCTypeMetadataFactory factory;
    // Building a factory without utilities and asking for them is allowed and gives null; the
    // assertion comes only when metadata has to be made.
    EXPECT_EQ(factory.GetSqlCDataTypeUtilities(), nullptr);
    EXPECT_DEATH(factory.CreateNewSqlCTypeMetadata(SQL_C_CHAR), "Assertion Failed: s_instance");
}

}  // namespace
