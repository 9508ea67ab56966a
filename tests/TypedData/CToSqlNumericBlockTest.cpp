// Converters from SQL_C_NUMERIC, the integer and the floating C types: the
// text caps and the number-text flags with their order, the fields of the
// exact and rounding targets, integer ranges, and cutting instead of rounding.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "CToSqlTestKit.h"
#include "TypedDataWrapper/TDWExactNumericType.h"

using namespace ctosql_test;

namespace {

// Only the low eight bytes of val are written, least significant first; n{} leaves the upper eight
// zero. 12345 is 0x3039, so val[0] is 0x39 and val[1] is 0x30. A sign of 1 means positive and 0
// negative. The scale field stays 0: tests give the scale to Source, which puts it into the C
// metadata.
SQL_NUMERIC_STRUCT Numeric(uint64_t in_magnitude, bool in_positive = true)
{
    SQL_NUMERIC_STRUCT n{};
    n.precision = 38;
    n.sign = in_positive ? 1 : 0;
    for (int i = 0; i < 8; ++i)
        n.val[i] = static_cast<SQLCHAR>(in_magnitude >> (8 * i));
    return n;
}

class CToSqlNumericBlockTest : public CToSqlFixture {
protected:
    // The buffer handed to the sources that Source makes. A new call writes over the front of it,
    // so run a source before making the next one if its value matters.
    unsigned char m_value[32] = {};

    // The length is sizeof(T), not the width of the C type. Tables may therefore pass an int64_t
    // for a narrower type, which needs a little-endian host: the low bytes come first, so -128
    // starts with the byte 0x80 that SQL_C_STINYINT needs.
    template <typename T>
    AutoPtr<SqlCData> Source(int16_t in_cType, const T& in_value, int16_t in_scale = 0)
    {
        static_assert(sizeof(T) <= sizeof(m_value), "value");
        std::memcpy(m_value, &in_value, sizeof(T));
        AutoPtr<SqlCData> source(new SqlCData(m_cFactory, in_cType));
        source->GetMetadata()->SetScale(in_scale);
        source->SetBuffer(m_value);
        source->SetLength(static_cast<int32_t>(sizeof(T)));
        return source;
    }
    // Builds a fresh converter and a fresh target for one conversion. A test about what a
    // converter keeps between calls has to use Build and ConvertInto itself.
    Outcome Run(SqlCData& in_source, TDWType in_target, uint32_t in_length = 0,
                EncodingType in_encoding = ENC_INVALID, IConversionFlagsSource* in_flags = nullptr,
                int16_t in_precision = -1, int16_t in_scale = -1)
    {
        AutoPtr<SqlTypeMetadata> meta = SqlMeta(in_target, in_length, in_encoding);
        // A negative argument leaves what SqlMeta set; 0 is a real precision or scale and is
        // passed on.
        if (in_precision >= 0)
            meta->SetPrecision(in_precision);
        if (in_scale >= 0)
            meta->SetScale(in_scale);
        AutoPtr<ICToSqlConverter> converter = Build(in_source, *meta, in_flags);
        RecordingSqlData target(meta.Get());
        return ConvertInto(*converter, in_source, target);
    }
};

// The room for number text is the smaller of the column's length and the longest text of the C
// type. "-2147483648" has 11 characters, so SQL_C_SLONG gets 11 bytes in VARCHAR(100) but 5 in
// VARCHAR(5).
TEST_F(CToSqlNumericBlockTest, TextCaps)
{
    struct Case {
        const char* name;
        int16_t cType;
        TDWType target;
        uint32_t sqlLength;
        EncodingType encoding;
        int16_t cScale;
        // Expected room in bytes. Wide integer and numeric targets count one character more than
        // narrow ones and multiply by the unit size: slong is 11 narrow, 12 in Latin-1, 12 * 2 =
        // 24 in UTF-16 and 12 * 4 = 48 in UTF-32. Double has no extra character: 24 * 4 = 96.
        uint32_t first;
    };
    // The length 4294967295 is the largest a uint32_t holds; read as signed or increased by one it
    // would no longer exceed the cap, and the result would not be 20 or 24.
    const Case cases[] = {
        {"slong 100", SQL_C_SLONG, TDW_SQL_VARCHAR, 100, ENC_INVALID, 0, 11},
        {"slong 5", SQL_C_SLONG, TDW_SQL_VARCHAR, 5, ENC_INVALID, 0, 5},
        {"slong utf-16", SQL_C_SLONG, TDW_SQL_WVARCHAR, 100, ENC_UTF_16BE, 0, 24},
        {"slong utf-32", SQL_C_SLONG, TDW_SQL_WVARCHAR, 100, ENC_UTF_32LE, 0, 48},
        {"slong latin1", SQL_C_SLONG, TDW_SQL_WVARCHAR, 100, ENC_LATIN1, 0, 12},
        {"numeric 1000", SQL_C_NUMERIC, TDW_SQL_LONGVARCHAR, 1000, ENC_INVALID, 0, 136},
        {"numeric wide", SQL_C_NUMERIC, TDW_SQL_WLONGVARCHAR, 1000, ENC_UTF_16LE, 0, 274},
        {"float", SQL_C_FLOAT, TDW_SQL_CHAR, 50, ENC_INVALID, 0, 14},
        {"double", SQL_C_DOUBLE, TDW_SQL_CHAR, 50, ENC_INVALID, 0, 24},
        {"double utf-32", SQL_C_DOUBLE, TDW_SQL_WCHAR, 50, ENC_UTF_32LE, 0, 96},
        {"length 0", SQL_C_SBIGINT, TDW_SQL_VARCHAR, 0, ENC_INVALID, 0, 0},
        {"length at cap", SQL_C_SBIGINT, TDW_SQL_VARCHAR, 20, ENC_INVALID, 0, 20},
        {"length max", SQL_C_UBIGINT, TDW_SQL_VARCHAR, 4294967295u, ENC_INVALID, 0, 20},
        {"double length max", SQL_C_DOUBLE, TDW_SQL_VARCHAR, 4294967295u, ENC_INVALID, 0, 24},
        {"utinyint", SQL_C_UTINYINT, TDW_SQL_CHAR, 10, ENC_INVALID, 0, 3},
        {"stinyint", SQL_C_STINYINT, TDW_SQL_CHAR, 10, ENC_INVALID, 0, 4},
        {"utinyint wide", SQL_C_UTINYINT, TDW_SQL_WCHAR, 10, ENC_UTF_16LE, 0, 8},
        {"stinyint wide", SQL_C_STINYINT, TDW_SQL_WCHAR, 10, ENC_UTF_16LE, 0, 10},
        // A scaled 16-bit source may need SQL_C_NUMERIC's room.
        {"sshort scaled", SQL_C_SSHORT, TDW_SQL_VARCHAR, 100, ENC_INVALID, 2, 100},
        {"slong scaled", SQL_C_SLONG, TDW_SQL_VARCHAR, 100, ENC_INVALID, 2, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A 64-bit zero does for all the C types because only first is compared.
        // SQL_NUMERIC_STRUCT is longer than these eight bytes, but the rest of m_value is still
        // zero.
        AutoPtr<SqlCData> source = Source(c.cType, uint64_t{0}, c.cScale);
        EXPECT_EQ(Run(*source, c.target, c.sqlLength, c.encoding).first, c.first);
    }
    // -327.68 keeps its last digit, even in a short column's worth of room.
    AutoPtr<SqlCData> scaled = Source(SQL_C_SSHORT, int16_t{-32768}, 2);
    // The text has seven characters, one more than "-32768", the longest text of an unscaled
    // 16-bit value: the decimal point needs the extra room.
    const Outcome out = Run(*scaled, TDW_SQL_VARCHAR, 100);
    EXPECT_EQ(out.state, "");
    EXPECT_EQ(out.bytes, "-327.68");
}

TEST_F(CToSqlNumericBlockTest, IntegerTextAndLimits)
{
    struct Case {
        int16_t cType;
        // Wide enough for all the rows; the C type decides how many of the low bytes count.
        // UINT64_MAX does not fit, so it is tested after the loop.
        int64_t value;
        std::string text;
    };
    const Case cases[] = {
        {SQL_C_STINYINT, -128, "-128"},          {SQL_C_UTINYINT, 255, "255"},
        {SQL_C_SSHORT, -32768, "-32768"},        {SQL_C_USHORT, 65535, "65535"},
        {SQL_C_SLONG, INT32_MIN, "-2147483648"}, {SQL_C_ULONG, 4294967295, "4294967295"},
        {SQL_C_SBIGINT, INT64_MIN, "-9223372036854775808"},
    };
    for (const Case& c : cases) {
        AutoPtr<SqlCData> source = Source(c.cType, c.value);
        const Outcome out = Run(*source, TDW_SQL_VARCHAR, 100);
        EXPECT_EQ(out.state, "") << c.text;
        EXPECT_EQ(out.bytes, c.text);
        // converted counts the bytes of the text, without a terminator: 4 for "-128".
        EXPECT_EQ(out.converted, c.text.size());
    }
    AutoPtr<SqlCData> top = Source(SQL_C_UBIGINT, UINT64_MAX);
    EXPECT_EQ(Run(*top, TDW_SQL_VARCHAR, 100).bytes, "18446744073709551615");
    // A column too short for the text refuses it (ODBC's C-to-SQL table: 22001).
    AutoPtr<SqlCData> big = Source(SQL_C_SLONG, int32_t{123456});
    EXPECT_EQ(Run(*big, TDW_SQL_VARCHAR, 5).state, "22001");
}

TEST_F(CToSqlNumericBlockTest, IntegerTargetsAndRanges)
{
    struct Case {
        int16_t cType;
        int64_t value;
        TDWType target;
        std::string state;
    };
    // Rows sit on both sides of a limit: 127 fits a signed 8-bit target, 128 and -129 do not. The
    // mixed-sign rows catch a check made on the bits alone: -1 into TDW_SQL_UINTEGER would pass as
    // 4294967295.
    const Case cases[] = {
        {SQL_C_SLONG, 127, TDW_SQL_STINYINT, ""},
        {SQL_C_SLONG, 128, TDW_SQL_STINYINT, "22003"},
        {SQL_C_SLONG, -129, TDW_SQL_STINYINT, "22003"},
        {SQL_C_SLONG, -1, TDW_SQL_UINTEGER, "22003"},
        {SQL_C_ULONG, 4294967295, TDW_SQL_SINTEGER, "22003"},
        {SQL_C_ULONG, 4294967295, TDW_SQL_UINTEGER, ""},
        {SQL_C_SBIGINT, INT64_MIN, TDW_SQL_UBIGINT, "22003"},
        {SQL_C_SBIGINT, INT64_MIN, TDW_SQL_SBIGINT, ""},
        {SQL_C_USHORT, 65535, TDW_SQL_SSMALLINT, "22003"},
        {SQL_C_STINYINT, -1, TDW_SQL_UTINYINT, "22003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " into " + std::to_string(c.target));
        AutoPtr<SqlCData> source = Source(c.cType, c.value);
        const Outcome out = Run(*source, c.target);
        EXPECT_EQ(out.state, c.state);
        // The width, whether the value fitted or not.
        EXPECT_EQ(out.converted, out.first);
    }
    AutoPtr<SqlCData> slong = Source(SQL_C_SLONG, int32_t{-5});
    Outcome out = Run(*slong, TDW_SQL_SBIGINT);
    // Widening has to extend the sign; filling the upper half with zeros would give 4294967291.
    EXPECT_EQ(As<int64_t>(out), -5);
    EXPECT_EQ(out.converted, 8u);
    // NaN and infinities are refused, never cast.
    for (double d : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e19}) {
        // 1e19 is finite but above INT64_MAX, about 9.22e18, so the range test must come before
        // the cast, which is undefined for such a value.
        AutoPtr<SqlCData> source = Source(SQL_C_DOUBLE, d);
        EXPECT_EQ(Run(*source, TDW_SQL_SBIGINT).state, "22003") << d;
    }
    // The fraction is cut toward zero, never rounded up.
    AutoPtr<SqlCData> cut = Source(SQL_C_DOUBLE, 2.75);
    out = Run(*cut, TDW_SQL_SINTEGER);
    EXPECT_EQ(As<int32_t>(out), 2);
}

// A converter takes the C scale when it is built; changing the metadata afterwards must not alter
// its results.
TEST_F(CToSqlNumericBlockTest, NumericScaleIsTheBuildersCopy)
{
    // 12345 at a C scale of 2 is 123.45: the integer is 123, the fraction cut.
    SQL_NUMERIC_STRUCT n = Numeric(12345);
    AutoPtr<SqlCData> source = Source(SQL_C_NUMERIC, n, 2);
    AutoPtr<SqlTypeMetadata> meta = SqlMeta(TDW_SQL_SINTEGER);
    AutoPtr<ICToSqlConverter> scaled = Build(*source, *meta);
    source->GetMetadata()->SetScale(0);
    AutoPtr<ICToSqlConverter> unscaled = Build(*source, *meta);
    // Back to 2 before either converter runs. One that read the scale while converting would now
    // give 123 in both cases, so the 12345 below proves the copy. The text check at the end also
    // needs this 2.
    source->GetMetadata()->SetScale(2);
    RecordingSqlData target(meta.Get());
    Outcome out = ConvertInto(*scaled, *source, target);
    EXPECT_EQ(As<int32_t>(out), 123);
    out = ConvertInto(*unscaled, *source, target);
    EXPECT_EQ(As<int32_t>(out), 12345);
    EXPECT_EQ(out.state, "");
    // As text at its scale.
    EXPECT_EQ(Run(*source, TDW_SQL_VARCHAR, 100).bytes, "123.45");
}

TEST_F(CToSqlNumericBlockTest, ExactTargetsAreCutNotRounded)
{
    // DOUBLE into DECIMAL(10, 3): 1.23456 is 1.234 with 01S07.
    AutoPtr<SqlCData> dbl = Source(SQL_C_DOUBLE, 1.23456);
    // Passed only for its counter: asked must stay 0, as a floating source into DECIMAL consults
    // no flag.
    ScriptedFlags any(true);
    Outcome out = Run(*dbl, TDW_SQL_DECIMAL, 0, ENC_INVALID, &any, 10, 3);
    EXPECT_EQ(out.state, "01S07");
    EXPECT_EQ(out.first, 68u);
    EXPECT_EQ(out.converted, 68u);
    TDWExactNumericType value;
    // The target's bytes are an object image. Copying them into a real TDWExactNumericType avoids
    // reading through a pointer that may be misaligned; bytes must hold at least sizeof(value).
    std::memcpy(static_cast<void*>(&value), out.bytes.data(), sizeof(value));
    EXPECT_EQ(value.ToString(true), "1.234");
    EXPECT_EQ(any.asked, 0);
    // SQL_C_NUMERIC 123.456 keeps every digit or is refused; the column's
    // precision and scale come from the SQL metadata, the scale of the value
    // from the C metadata.
    SQL_NUMERIC_STRUCT n = Numeric(123456);
    AutoPtr<SqlCData> numeric = Source(SQL_C_NUMERIC, n, 3);
    // Scale 2 would lose the final 6 of 123.456. A double is cut there with 01S07, but
    // SQL_C_NUMERIC gets the error 22003. DECIMAL(6, 3) below has just enough room for all six
    // digits.
    EXPECT_EQ(Run(*numeric, TDW_SQL_NUMERIC, 0, ENC_INVALID, nullptr, 10, 2).state, "22003");
    EXPECT_EQ(Run(*numeric, TDW_SQL_DECIMAL, 0, ENC_INVALID, nullptr, 10, 2).state, "22003");
    out = Run(*numeric, TDW_SQL_DECIMAL, 0, ENC_INVALID, nullptr, 6, 3);
    EXPECT_EQ(out.state, "");
    std::memcpy(static_cast<void*>(&value), out.bytes.data(), sizeof(value));
    EXPECT_EQ(value.ToString(true), "123.456");
    // An integer into NUMERIC(3): the column's precision bounds it.
    AutoPtr<SqlCData> slong = Source(SQL_C_SLONG, int32_t{1234});
    EXPECT_EQ(Run(*slong, TDW_SQL_NUMERIC, 0, ENC_INVALID, nullptr, 3, 0).state, "22003");
    EXPECT_EQ(Run(*slong, TDW_SQL_NUMERIC, 0, ENC_INVALID, nullptr, 4, 2).state, "");
    // Approximate targets.
    AutoPtr<SqlCData> flt = Source(SQL_C_FLOAT, 1.5f);
    out = Run(*flt, TDW_SQL_DOUBLE);
    // 1.5 is exact in both float and double, so plain equality holds.
    EXPECT_EQ(As<double>(out), 1.5);
}

TEST_F(CToSqlNumericBlockTest, NumberTextFlagsAndTheirOrder)
{
    // Zero at scale 2: the leading zero and the fraction follow the flags.
    SQL_NUMERIC_STRUCT n = Numeric(0);
    AutoPtr<SqlCData> source = Source(SQL_C_NUMERIC, n, 2);
    m_metadataFlags.answers = {{"leading", true}, {"truncate", false}};
    const std::string keepBoth = Run(*source, TDW_SQL_VARCHAR, 100).bytes;
    EXPECT_EQ(m_metadataFlags.log, "leading,truncate");
    ScriptedFlags passed;
    // The opposite of the metadata's answers, so the text shows whose answer wins. The metadata's
    // would give "0.00" again; the result is "0".
    passed.answers = {{"leading", false}, {"truncate", true}};
    // The log accumulates, so it is emptied before the second run.
    m_metadataFlags.log.clear();
    const std::string dropBoth = Run(*source, TDW_SQL_WVARCHAR, 100, ENC_UTF_16LE, &passed).bytes;
    // The metadata's source is still asked both questions although a source was passed, and the
    // passed one is asked too, in the same order.
    EXPECT_EQ(m_metadataFlags.log, "leading,truncate");
    EXPECT_EQ(passed.log, "leading,truncate");
    EXPECT_EQ(keepBoth, "0.00");
    // Leading is false here, yet the zero stays: with the fraction dropped it is the only digit
    // left.
    EXPECT_EQ(dropBoth, Utf16("0"));
    // Without a metadata source both are false unless a source is passed.
    m_metadataFactory.AssociateConversionFlagsSource(nullptr);
    EXPECT_EQ(Run(*source, TDW_SQL_VARCHAR, 100).bytes, ".00");
    // Floating and BIT sources ask nothing.
    ScriptedFlags none(true);
    AutoPtr<SqlCData> dbl = Source(SQL_C_DOUBLE, 0.5);
    // This writes over the first byte of the value given to dbl. It does no harm here, as only the
    // number of questions is checked.
    AutoPtr<SqlCData> bit = Source(SQL_C_BIT, uint8_t{1});
    Run(*dbl, TDW_SQL_VARCHAR, 100, ENC_INVALID, &none);
    Run(*bit, TDW_SQL_WCHAR, 100, ENC_UTF_16LE, &none);
    EXPECT_EQ(none.asked, 0);
}

}  // namespace
