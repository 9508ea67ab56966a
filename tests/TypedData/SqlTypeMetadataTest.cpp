// SQL type metadata and its factory.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include "SupportException.h"
#include "TypedDataTestUtil.h"
#include "TypedDataWrapper/IConversionFlagsSource.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

using namespace Talvik::Support;
using tdw_test::ExpectThrows;
using tdw_test::U8;

namespace {

// Checks the metadata that describes a SQL type: the defaults its factory fills in, what survives
// a change of type, which setters refuse a value, and the sizes derived from precision and scale.
// The fixture owns one factory, and its Make helper hands out metadata that keeps pointing to that
// factory. Conversion flags are reached through the factory as well, so a source attached there
// affects metadata made earlier. This stub of the flags source lets one test switch the leading
// zero on and off, with the other flags fixed at false.
struct Flags : IConversionFlagsSource {
    bool keepLeadingZero = false;
    bool ShouldNumericToStringKeepLeadingZero() override { return keepLeadingZero; }
    bool ShouldNumericToStringTruncateZero() override { return false; }
    bool IsPaddingIntervalLeadingField() override { return false; }
    bool IsKeepTimestampZeroFraction() override { return false; }
    bool IsKeepTimeZeroFraction() override { return false; }
};

class SqlTypeMetadataTest : public ::testing::Test {
protected:
    // Declared before the factory, which takes its address: members are built in this order and
    // destroyed in reverse, so the utilities outlive the factory that uses them.
    SqlDataTypeUtilities m_utilities;
    // The first encoding is given to narrow character types, the second to wide ones; StandardRows
    // checks both.
    SqlTypeMetadataFactory m_factory{&m_utilities, ENC_UTF_8, ENC_UTF_16LE};

    AutoPtr<SqlTypeMetadata> Make(int16_t in_type, bool in_unsigned = false,
                                  TDWBufferOwnership in_ownership = TDW_BUFFER_OWNED)
    {
        // The factory returns a raw pointer that the AutoPtr takes over. The metadata refers back
        // to m_factory, so it should not outlive the fixture.
        return AutoPtr<SqlTypeMetadata>(
            m_factory.CreateNewSqlTypeMetadata(in_type, in_unsigned, in_ownership));
    }
};

TEST_F(SqlTypeMetadataTest, NewMetadataDefaults)
{
    // Built directly, without the factory's create call, so no type's defaults have been applied:
    // sizes are zero, the encoding is invalid and the type name is null rather than empty.
    SqlTypeMetadata m(&m_factory);
    EXPECT_EQ(m.GetDataTypeVersion(), 1);
    EXPECT_EQ(m.GetStoredColumnSize(), 0u);
    EXPECT_EQ(m.GetStoredDisplaySize(), 0u);
    EXPECT_EQ(m.GetOctetLength(), 0u);
    EXPECT_EQ(m.GetEncoding(), ENC_INVALID);
    EXPECT_TRUE(m.GetTypeName().IsNull());
    EXPECT_FALSE(m.IsAnyCharacterType());
    EXPECT_EQ(m.GetFactory(), &m_factory);
}

TEST_F(SqlTypeMetadataTest, IntegerSigns)
{
    // The type name is the same for both signs; the local name and TDW type carry the difference.
    // Column size counts digits, display size adds room for a minus sign: 10 digits give 11 signed
    // and 10 unsigned.
    AutoPtr<SqlTypeMetadata> s = Make(SQL_INTEGER, false);
    EXPECT_EQ(s->GetTDWType(), TDW_SQL_SINTEGER);
    EXPECT_EQ(U8(s->GetTypeName()), "INTEGER");
    EXPECT_EQ(U8(s->GetLocalTypeName()), "SINTEGER");
    EXPECT_EQ(s->GetDisplaySize(0), 11u);
    EXPECT_EQ(s->GetColumnSize(0u), 10u);
    EXPECT_EQ(s->GetOctetLength(), 4u);
    EXPECT_EQ(s->GetRadix(), 10u);
    EXPECT_TRUE(s->IsIntegerType());
    EXPECT_FALSE(s->IsUnsigned());
    AutoPtr<SqlTypeMetadata> u = Make(SQL_INTEGER, true);
    EXPECT_EQ(u->GetTDWType(), TDW_SQL_UINTEGER);
    EXPECT_EQ(U8(u->GetLocalTypeName()), "UINTEGER");
    EXPECT_EQ(u->GetDisplaySize(0), 10u);

    // The largest unsigned value, 18446744073709551615, has 20 digits, one more than the largest
    // signed one. The length field stays at 19 even so, and must not be taken for the column size.
    AutoPtr<SqlTypeMetadata> b = Make(SQL_BIGINT, true);
    EXPECT_EQ(b->GetTDWType(), TDW_SQL_UBIGINT);
    EXPECT_EQ(b->GetColumnSize(0u), 20u);
    EXPECT_EQ(b->GetPrecision(), 20);
    EXPECT_EQ(b->GetDisplaySize(0), 20u);
    EXPECT_EQ(b->GetLengthOrIntervalPrecision(), 19u);
    // ODBC's transfer octet length of SQL_BIGINT: its 8 binary bytes, not 20.
    EXPECT_EQ(b->GetOctetLength(), 8u);
    // Changing the sign also updates the type, column size and precision. Display size remains 20,
    // now made of 19 digits and a sign.
    b->SetIsUnsigned(false);
    EXPECT_EQ(b->GetTDWType(), TDW_SQL_SBIGINT);
    EXPECT_EQ(b->GetColumnSize(0u), 19u);
    EXPECT_EQ(b->GetPrecision(), 19);
    EXPECT_EQ(b->GetDisplaySize(0), 20u);

    AutoPtr<SqlTypeMetadata> t = Make(SQL_SMALLINT, false);
    t->SetIsUnsigned(true);
    EXPECT_EQ(t->GetTDWType(), TDW_SQL_USMALLINT);
    EXPECT_EQ(U8(t->GetLocalTypeName()), "USMALLINT");
    EXPECT_EQ(t->GetDisplaySize(0), 5u);
    // Asking again changes nothing, not even a field set in between.
    t->SetDisplaySize(77);
    // The 77 survives because a call that does not change the sign must not reload the defaults.
    t->SetIsUnsigned(true);
    EXPECT_EQ(t->GetDisplaySize(0), 77u);
}

TEST_F(SqlTypeMetadataTest, StandardRows)
{
    // Column size 26 is the 19 characters of date and time, a decimal point and the default 6
    // fraction digits. The verbose type names the datetime family, and the interval code field
    // then holds the code of the member within it.
    AutoPtr<SqlTypeMetadata> ts = Make(SQL_TYPE_TIMESTAMP);
    EXPECT_EQ(U8(ts->GetTypeName()), "TYPE_TIMESTAMP");
    EXPECT_EQ(ts->GetPrecision(), 6);
    EXPECT_EQ(ts->GetColumnSize(0u), 26u);
    EXPECT_EQ(ts->GetOctetLength(), 16u);
    EXPECT_EQ(ts->GetVerboseType(), SQL_DATETIME);
    EXPECT_EQ(ts->GetIntervalCode(), SQL_CODE_TIMESTAMP);
    EXPECT_EQ(U8(ts->GetLiteralPrefix()), "'");
    EXPECT_TRUE(ts->IsTimeType() && ts->IsDatetimeType());
    EXPECT_TRUE(ts->IsPrecisionApplicable());

    // The requested ownership is a wish: VARCHAR takes an attached buffer, while INTEGER comes
    // back as owned whatever was asked.
    EXPECT_EQ(Make(SQL_VARCHAR, false, TDW_BUFFER_ATTACHED)->GetBufferOwnership(), TDW_BUFFER_ATTACHED);
    EXPECT_EQ(Make(SQL_INTEGER, false, TDW_BUFFER_ATTACHED)->GetBufferOwnership(), TDW_BUFFER_OWNED);

    // NUMERIC reserves its precision plus two characters for sign and point, 38 + 2 = 40. DECIMAL
    // starts from a fixed 136 that does not follow from its precision.
    AutoPtr<SqlTypeMetadata> dec = Make(SQL_DECIMAL);
    EXPECT_EQ(dec->GetOctetLength(), 136u);
    EXPECT_EQ(dec->GetDisplaySize(0), 136u);
    AutoPtr<SqlTypeMetadata> num = Make(SQL_NUMERIC);
    EXPECT_EQ(num->GetOctetLength(), 40u);
    EXPECT_EQ(num->GetDisplaySize(0), 40u);
    EXPECT_EQ(num->GetColumnSize(0u), 38u);
    EXPECT_EQ(U8(num->GetCreateParams()), "precision,scale");
    EXPECT_FALSE(num->IsUnsigned());

    // Creating metadata for type 0 is allowed and gives an untyped object with empty names,
    // whereas SetTypeDefaults refuses the same 0.
    AutoPtr<SqlTypeMetadata> none = Make(0);
    EXPECT_EQ(none->GetTDWType(), TDW_SQL_NOTYPE);
    EXPECT_EQ(U8(none->GetTypeName()), "");
    EXPECT_EQ(U8(none->GetLocalTypeName()), "");

    AutoPtr<SqlTypeMetadata> w = Make(SQL_WVARCHAR);
    EXPECT_EQ(w->GetEncoding(), ENC_UTF_16LE);
    EXPECT_TRUE(w->IsWideType() && w->IsWideCharacterType() && w->IsAnyCharacterType());
    EXPECT_EQ(w->GetAlignment(), 2u);
    AutoPtr<SqlTypeMetadata> c = Make(SQL_LONGVARCHAR);
    EXPECT_EQ(c->GetEncoding(), ENC_UTF_8);
    EXPECT_TRUE(c->IsLOBType() && c->IsCharacterType());
    EXPECT_EQ(c->GetAlignment(), 1u);
    // For character types the column size is the length passed in; fixed-size types such as the
    // GUID below answer with their own size.
    EXPECT_EQ(c->GetColumnSize(4000u), 4000u);

    // 36 characters are 32 hex digits and 4 hyphens, for 16 bytes of binary data. Alignment is 4
    // and not 16, as the widest field of the GUID struct has 32 bits.
    AutoPtr<SqlTypeMetadata> g = Make(SQL_GUID);
    EXPECT_EQ(g->GetColumnSize(0u), 36u);
    EXPECT_EQ(g->GetOctetLength(), 16u);
    EXPECT_EQ(g->GetAlignment(), 4u);

    AutoPtr<SqlTypeMetadata> r = Make(SQL_REAL);
    EXPECT_EQ(r->GetRadix(), 2u);
    EXPECT_EQ(r->GetDisplaySize(0), 14u);
    EXPECT_EQ(r->GetAlignment(), 4u);
    EXPECT_EQ(Make(SQL_DOUBLE)->GetAlignment(), 8u);
    EXPECT_EQ(Make(SQL_BIGINT)->GetAlignment(), 8u);
    EXPECT_EQ(Make(SQL_TYPE_DATE)->GetAlignment(), 2u);

    // The SQL type splits into the interval family as verbose type and a code within it, where 12
    // is ODBC's code for hour to second.
    AutoPtr<SqlTypeMetadata> iv = Make(SQL_INTERVAL_HOUR_TO_SECOND);
    EXPECT_EQ(U8(iv->GetTypeName()), "INTERVAL_HOUR_TO_SECOND");
    EXPECT_EQ(iv->GetTDWType(), TDW_SQL_INTERVAL_HOUR_TO_SECOND);
    EXPECT_EQ(iv->GetPrecision(), 6);
    EXPECT_EQ(iv->GetOctetLength(), 34u);
    EXPECT_EQ(iv->GetVerboseType(), SQL_INTERVAL);
    EXPECT_EQ(iv->GetIntervalCode(), 12);
}

TEST_F(SqlTypeMetadataTest, UnknownTypes)
{
    // The message parameters must hold the rejected number, the one clue to which type was asked
    // for.
    ExpectThrows<SupportException>([&] { Make(999); }, "SQLTypeNotSupported", {"UNKNOWN", "999"});
    AutoPtr<SqlTypeMetadata> m = Make(SQL_VARCHAR);
    ExpectThrows<SupportException>([&] { m_factory.SetTypeDefaults(0, *m); }, "SQLTypeNotSupported",
                                   {"UNKNOWN", "0"});
    // A refused reset is not undone: the metadata has already lost its VARCHAR type and is left
    // untyped, so a caller that catches the exception cannot go on using it as before.
    EXPECT_EQ(m->GetTDWType(), TDW_SQL_NOTYPE);
}

TEST_F(SqlTypeMetadataTest, ResetToDefaults)
{
    // SetTypeDefaults takes no sign, and the signed setting of the old INTEGER is not carried
    // over: TINYINT comes out unsigned.
    AutoPtr<SqlTypeMetadata> m = Make(SQL_INTEGER, false);
    m_factory.SetTypeDefaults(SQL_TINYINT, *m);
    EXPECT_EQ(m->GetTDWType(), TDW_SQL_UTINYINT);

    // What survives a reset depends on the old and new types. From an integer type to VARCHAR the
    // length 50 is replaced by the default 1; from VARCHAR to WVARCHAR both the length 50 and the
    // scale 3 are kept.
    m->SetLengthOrIntervalPrecision(50);
    m_factory.SetTypeDefaults(SQL_VARCHAR, *m);
    EXPECT_EQ(m->GetLengthOrIntervalPrecision(), 1u);
    m->SetLengthOrIntervalPrecision(50);
    m->SetScale(3);
    m_factory.SetTypeDefaults(SQL_WVARCHAR, *m);
    EXPECT_EQ(m->GetLengthOrIntervalPrecision(), 50u);
    EXPECT_EQ(m->GetScale(), 3);
    EXPECT_EQ(m->GetTDWType(), TDW_SQL_WVARCHAR);
    EXPECT_FALSE(m->IsCharacterType());

    // An interval keeps only its scale.
    m_factory.SetTypeDefaults(SQL_INTERVAL_DAY, *m);
    EXPECT_EQ(m->GetScale(), 3);
    // The 50 is replaced by the default leading precision 2. Kept, it would break the limit of 9
    // that intervals put on this field.
    EXPECT_EQ(m->GetLengthOrIntervalPrecision(), 2u);
    m->SetLengthOrIntervalPrecision(5);
    m_factory.SetTypeDefaults(SQL_TYPE_DATE, *m);
    EXPECT_EQ(m->GetLengthOrIntervalPrecision(), 5u);
    EXPECT_FALSE(m->IsIntervalType());

    // Integers keep length, precision and scale; datetimes only the length.
    m->SetPrecision(12);
    // The metadata is a date at this point, and a date accepts precision 12. INTEGER then keeps
    // that 12, but TIMESTAMP falls back to 6, since 12 is beyond its maximum of 9.
    m_factory.SetTypeDefaults(SQL_INTEGER, *m);
    EXPECT_EQ(m->GetPrecision(), 12);
    EXPECT_EQ(m->GetLengthOrIntervalPrecision(), 5u);
    m_factory.SetTypeDefaults(SQL_TYPE_TIMESTAMP, *m);
    EXPECT_EQ(m->GetPrecision(), 6);
    EXPECT_EQ(m->GetLengthOrIntervalPrecision(), 5u);
}

TEST_F(SqlTypeMetadataTest, PrecisionChecksLeaveTheFieldAlone)
{
    // Fraction digits of an interval run from 0 to 9. The check comes before the store, so after
    // an exception the old value is still there; 9 itself is accepted. The leading precision has
    // the same upper limit.
    AutoPtr<SqlTypeMetadata> iv = Make(SQL_INTERVAL_DAY);
    ExpectThrows<BadPrecisionException>([&] { iv->SetPrecision(10); }, "MaxPrecisionExceeded",
                                        {"10", "9"});
    EXPECT_EQ(iv->GetPrecision(), 0);
    ExpectThrows<BadPrecisionException>([&] { iv->SetPrecision(-1); }, "PrecLessThanZero");
    EXPECT_EQ(iv->GetPrecision(), 0);
    iv->SetPrecision(9);
    EXPECT_EQ(iv->GetPrecision(), 9);
    ExpectThrows<BadPrecisionException>([&] { iv->SetLengthOrIntervalPrecision(10); },
                                        "MaxPrecisionExceeded", {"10", "9"});
    EXPECT_EQ(iv->GetLengthOrIntervalPrecision(), 2u);

    AutoPtr<SqlTypeMetadata> ts = Make(SQL_TYPE_TIMESTAMP);
    ExpectThrows<BadPrecisionException>([&] { ts->SetPrecision(12); }, "MaxPrecisionExceeded",
                                        {"12", "9"});
    ExpectThrows<BadPrecisionException>([&] { ts->SetPrecision(-1); }, "PrecLessThanZero");
    EXPECT_EQ(ts->GetPrecision(), 6);
    AutoPtr<SqlTypeMetadata> t = Make(SQL_TIME);
    ExpectThrows<BadPrecisionException>([&] { t->SetPrecision(10); }, "MaxPrecisionExceeded");

    // Character and approximate types have no such limits: their setters store even a negative
    // precision, and CheckValidity does not object to it for a CHAR.
    AutoPtr<SqlTypeMetadata> c = Make(SQL_CHAR);
    c->SetPrecision(12);
    EXPECT_EQ(c->GetPrecision(), 12);
    c->SetLengthOrIntervalPrecision(10);
    EXPECT_EQ(c->GetLengthOrIntervalPrecision(), 10u);
    c->SetPrecision(-5);
    c->CheckValidity();
    AutoPtr<SqlTypeMetadata> f = Make(SQL_FLOAT);
    f->SetPrecision(-3);
    EXPECT_EQ(f->GetPrecision(), -3);

    // Setting a NUMERIC precision also recomputes the octet length, 20 + 2 = 22. A refused
    // precision must leave both untouched, or the two would no longer agree.
    AutoPtr<SqlTypeMetadata> n = Make(SQL_NUMERIC);
    n->SetPrecision(20);
    EXPECT_EQ(n->GetOctetLength(), 22u);
    ExpectThrows<BadPrecisionException>([&] { n->SetPrecision(-1); }, "PrecLessThanZero");
    EXPECT_EQ(n->GetPrecision(), 20);
    EXPECT_EQ(n->GetOctetLength(), 22u);
    // DECIMAL keeps its fixed 136 when the precision changes. Once a nonzero user data type is
    // set, setting the precision yields 22, by the same rule as NUMERIC. The precision is set
    // again for this, although its value is the same.
    AutoPtr<SqlTypeMetadata> d = Make(SQL_DECIMAL);
    d->SetPrecision(20);
    EXPECT_EQ(d->GetOctetLength(), 136u);
    d->SetUserDataType(5);
    d->SetPrecision(20);
    EXPECT_EQ(d->GetOctetLength(), 22u);
}

TEST_F(SqlTypeMetadataTest, Validity)
{
    AutoPtr<SqlTypeMetadata> n = Make(SQL_NUMERIC);
    n->CheckValidity();
    // SetScale stores a negative value without complaint; it takes CheckValidity to find it.
    // Precision differs, as the setter of an exact type already refuses it.
    n->SetScale(-1);
    ExpectThrows<BadScaleException>([&] { n->CheckValidity(); }, "ScaleLessThanZero");
    n->SetScale(0);
    // A negative precision reaches the field only through a non-exact type.
    AutoPtr<SqlTypeMetadata> odd = Make(SQL_FLOAT);
    odd->SetPrecision(-2);
    // With the flag switched on, the stored -2 falls under the rule for exact numbers, and
    // CheckValidity reports it although the SQL type is still FLOAT.
    odd->SetIsExactNumericType(true);
    ExpectThrows<BadPrecisionException>([&] { odd->CheckValidity(); }, "PrecLessThanZero");
}

TEST_F(SqlTypeMetadataTest, DerivedSizes)
{
    // Column size is 2 leading digits plus 9 for hours, minutes and seconds with their separators,
    // so 11; six fraction digits add 7 with their point, giving 18. Display size adds a sign and
    // counts the point even without a fraction: 11 + 1 + 1 = 13, and 18 + 1 = 19.
    AutoPtr<SqlTypeMetadata> ds = Make(SQL_INTERVAL_DAY_TO_SECOND);
    ds->SetPrecision(0);
    EXPECT_EQ(ds->GetColumnSize(0u), 11u);
    EXPECT_EQ(ds->GetDisplaySize(0), 13u);
    ds->SetPrecision(6);
    EXPECT_EQ(ds->GetColumnSize(0u), 18u);
    EXPECT_EQ(ds->GetDisplaySize(0), 19u);

    // Every interval kind, leading precision 2, fraction digits 0 and 6:
    // column sizes, then display sizes.
    struct Case { int16_t type; uint32_t col0, col6, disp0, disp6; };
    const Case cases[] = {
        {SQL_INTERVAL_YEAR, 2, 2, 3, 3},
        {SQL_INTERVAL_MONTH, 2, 2, 3, 3},
        {SQL_INTERVAL_DAY, 2, 2, 3, 3},
        {SQL_INTERVAL_HOUR, 2, 2, 3, 3},
        {SQL_INTERVAL_MINUTE, 2, 2, 3, 3},
        {SQL_INTERVAL_SECOND, 2, 9, 4, 10},
        {SQL_INTERVAL_YEAR_TO_MONTH, 5, 5, 6, 6},
        {SQL_INTERVAL_DAY_TO_HOUR, 5, 5, 6, 6},
        {SQL_INTERVAL_DAY_TO_MINUTE, 8, 8, 9, 9},
        {SQL_INTERVAL_DAY_TO_SECOND, 11, 18, 13, 19},
        {SQL_INTERVAL_HOUR_TO_MINUTE, 5, 5, 6, 6},
        {SQL_INTERVAL_HOUR_TO_SECOND, 8, 15, 10, 16},
        {SQL_INTERVAL_MINUTE_TO_SECOND, 5, 12, 7, 13},
    };
    // The precision is changed on the same object, so the sizes must follow it. Kinds that do not
    // end in seconds give equal numbers in both columns, because fraction digits mean nothing to
    // them.
    for (const Case& c : cases) {
        AutoPtr<SqlTypeMetadata> m = Make(c.type);
        m->SetPrecision(0);
        EXPECT_EQ(m->GetColumnSize(0u), c.col0) << c.type;
        EXPECT_EQ(m->GetDisplaySize(0), c.disp0) << c.type;
        m->SetPrecision(6);
        EXPECT_EQ(m->GetColumnSize(0u), c.col6) << c.type;
        EXPECT_EQ(m->GetDisplaySize(0), c.disp6) << c.type;
    }

    // A timestamp without fraction digits leaves the point out, in display size too, unlike an
    // interval with seconds. Time follows the same rule: 8 characters, then 8 + 1 + 3 = 12 at
    // precision 3.
    AutoPtr<SqlTypeMetadata> ts = Make(SQL_TIMESTAMP);
    ts->SetPrecision(0);
    EXPECT_EQ(ts->GetColumnSize(0u), 19u);
    EXPECT_EQ(ts->GetDisplaySize(0), 19u);
    ts->SetPrecision(6);
    EXPECT_EQ(ts->GetColumnSize(0u), 26u);
    AutoPtr<SqlTypeMetadata> tm = Make(SQL_TYPE_TIME);
    EXPECT_EQ(tm->GetColumnSize(0u), 8u);
    tm->SetPrecision(3);
    EXPECT_EQ(tm->GetColumnSize(0u), 12u);
    EXPECT_EQ(tm->GetDisplaySize(0), 12u);

    // Binary data is shown as two hex digits a byte, so 10 bytes need 20 characters. For wide text
    // the length already counts characters and is not doubled.
    EXPECT_EQ(Make(SQL_VARBINARY)->GetDisplaySize(10), 20u);
    EXPECT_EQ(Make(SQL_WCHAR)->GetDisplaySize(10), 10u);
}

TEST_F(SqlTypeMetadataTest, ExactNumericDisplaySizeAsksTheFlags)
{
    // With scale equal to precision there are no integer digits, the case where a leading zero
    // takes extra room: 10 digits, sign and point are 12, and the zero makes 13. At scale 2 there
    // are integer digits already, so the flag adds nothing.
    AutoPtr<SqlTypeMetadata> n = Make(SQL_NUMERIC);
    n->SetPrecision(10);
    n->SetScale(10);
    EXPECT_EQ(n->GetDisplaySize(0), 12u);  // no flags source: no leading zero
    Flags flags;
    m_factory.AssociateConversionFlagsSource(&flags);
    // The metadata was made before the source was attached, yet finds it, because it asks its
    // factory each time instead of keeping a copy.
    EXPECT_EQ(n->GetConversionFlagsSource(), &flags);
    EXPECT_EQ(n->GetDisplaySize(0), 12u);
    flags.keepLeadingZero = true;
    EXPECT_EQ(n->GetDisplaySize(0), 13u);
    n->SetScale(2);
    EXPECT_EQ(n->GetDisplaySize(0), 12u);
    // The flags object is local to the test while the factory belongs to the fixture, so it is
    // detached before it goes out of scope and leaves the factory with a dangling pointer.
    m_factory.AssociateConversionFlagsSource(nullptr);
}

TEST_F(SqlTypeMetadataTest, WideColumnSize)
{
    // One more than a 32-bit number can hold. INTEGER refuses such a length although its answer
    // would be 10 whatever the length, as the 7 shows; VARCHAR returns the full 64-bit value.
    const uint64_t big = 1ull << 32;
    AutoPtr<SqlTypeMetadata> i = Make(SQL_INTEGER);
    ExpectThrows<ErrorException>([&] { i->GetColumnSize(big); }, "NumberCastError");
    EXPECT_EQ(i->GetColumnSize(static_cast<uint64_t>(7)), 10u);
    EXPECT_EQ(Make(SQL_VARCHAR)->GetColumnSize(big), big);
}

TEST_F(SqlTypeMetadataTest, CopiesAndCustomFields)
{
    AutoPtr<SqlTypeMetadata> m = Make(SQL_DECIMAL);
    m->SetPrecision(12);
    m->SetScale(4);
    m->SetUserDataType(3);
    m->SetDataSourceType(1700);
    m->SetTypeName(talvik_wstring("numeric"));
    // A clone keeps the factory of its source together with the changed fields, including a type
    // name that differs from the default.
    AutoPtr<SqlTypeMetadata> copy(m->Clone());
    EXPECT_EQ(copy->GetFactory(), &m_factory);
    EXPECT_EQ(copy->GetPrecision(), 12);
    EXPECT_EQ(copy->GetScale(), 4);
    EXPECT_EQ(copy->GetUserDataType(), 3);
    EXPECT_EQ(copy->GetDataSourceType(), 1700);
    EXPECT_EQ(copy->GetOctetLength(), m->GetOctetLength());
    EXPECT_EQ(U8(copy->GetTypeName()), "numeric");
    EXPECT_EQ(copy->GetDisplaySize(0), m->GetDisplaySize(0));
    EXPECT_TRUE(copy->IsExactNumericType());

    // Assignment copies the fields but not the factory: the target stays tied to the one it was
    // built with, and so to that factory's flags source.
    SqlTypeMetadataFactory other(&m_utilities, ENC_UTF_8, ENC_UTF_16LE);
    SqlTypeMetadata assigned(&other);
    assigned = *m;
    EXPECT_EQ(assigned.GetFactory(), &other);
    EXPECT_EQ(assigned.GetPrecision(), 12);

    // Plain metadata carries no custom fields: the list is empty, and asking for a field by number
    // throws instead of returning null.
    EXPECT_TRUE(m->GetCustomFields().empty());
    ExpectThrows<InvalidOperationException>([&] { m->GetField(1); }, "InvalidOperation");
}

using SqlTypeMetadataDeathTest = SqlTypeMetadataTest;

// The alias gives these tests a suite name ending in DeathTest, which GoogleTest runs ahead of the
// other suites, before they can start threads that would disturb the forked child.
TEST_F(SqlTypeMetadataDeathTest, IntervalFlagWithOtherSqlType)
{
    AutoPtr<SqlTypeMetadata> m = Make(SQL_INTERVAL_DAY);
    // SetSqlType changes the number alone and leaves the interval flag set. The column size then
    // goes down the interval path with SQL_INTEGER, whose value is the 4 in the message, and the
    // process ends rather than return a made-up size.
    m->SetSqlType(SQL_INTEGER);
    EXPECT_DEATH(m->GetColumnSize(0u), "4 is not an interval SQL type");
}

// A plain TEST, since the fixture would bring a utilities object along. Building the factory
// without one is allowed, which is why that line stands outside EXPECT_DEATH; the assertion fires
// when metadata is first created.
TEST(SqlTypeMetadataFactoryDeathTest, NoUtilitiesAnywhere)
{
    SqlTypeMetadataFactory factory(ENC_UTF_8, ENC_UTF_16LE);
    EXPECT_DEATH(factory.CreateNewSqlTypeMetadata(SQL_CHAR, false, TDW_BUFFER_OWNED),
                 "Assertion Failed: s_instance");
}

}  // namespace
