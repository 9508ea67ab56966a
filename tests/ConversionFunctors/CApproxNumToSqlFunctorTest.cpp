// SQL_C_FLOAT and SQL_C_DOUBLE into SQL values through the converter shim,
// with guard bytes: the edge cases of each kind of target as data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "CToSqlShim.h"
#include "TypedDataWrapper/ConversionFunctors/CApproxNumToSqlFunctor.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"

namespace functor_test {
namespace {

// Gives the source as the raw bytes an application buffer would hold. T fixes the width, so
// callers cast first: a float yields 4 bytes and a double 8.
template <typename T>
std::string Bytes(T in_value)
{
    return std::string(reinterpret_cast<const char*>(&in_value), sizeof(in_value));
}

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// One value and column size for RunText. The value is kept as a double even for SQL_C_FLOAT runs,
// and RunText casts it to the real source type.
struct TextCase {
    double value;
    uint32_t column;  // the SQL column length, capped as the builder does
    // "-" stands for nothing posted. In this file's tables the digit after 01S07 gives the side of
    // the cut: 1 when the stored value lies below the source (123.456 to 123.4), 0 when it lies
    // above (-7.9 to -7). After 22003, 0 is too large, 1 is too small and 2 is neither, as for
    // NaN.
    const char* posts;
    const char* text;       // what the column holds afterwards
    uint32_t reported;      // the returned length (characters)
};

// Runs each case through a fresh functor and checks the posts, the guard bytes, the reported
// length and the stored text. Lengths in the table count characters; unit turns them into bytes,
// so one table format serves narrow and wide columns.
template <TDWType C, TDWType S>
void RunText(const std::vector<TextCase>& in_cases)
{
    using T = typename std::conditional<C == TDW_C_FLOAT, float, double>::type;
    constexpr bool wide = S == TDW_SQL_WCHAR || S == TDW_SQL_WVARCHAR || S == TDW_SQL_WLONGVARCHAR;
    const uint32_t unit = wide ? 2 : 1;
    for (const TextCase& c : in_cases) {
        SCOPED_TRACE(std::to_string(c.value) + " column " + std::to_string(c.column));
        CToSqlFunctor<C, S> f;
        // The cap works in characters, so the multiplication by unit comes after it. The buffer
        // below gets exactly this size, which lets the guard bytes catch a write past the capped
        // column.
        f.m_targetLength = CToSqlCapNumberTextLength(c.column, C, 0, wide) * unit;
        // The branch is discarded at compile time for narrow targets, so their functors need no
        // encoding member.
        if constexpr (wide)
            f.m_targetEncoding = ENC_UTF_16LE;
        GuardedBuffer buf(f.m_targetLength);
        const CToSqlOutcome o = CallCToSql(f, Bytes(static_cast<T>(c.value)),
                                           static_cast<int32_t>(f.m_targetLength), buf.Data());
        EXPECT_EQ(c.posts, o.posts);
        EXPECT_TRUE(buf.Intact());
        // The reported length can exceed what was stored: 123.456 in a VARCHAR of 5 stores 5
        // characters and reports 7. That is why the text below is read with sqlLength and not with
        // this value.
        EXPECT_EQ(c.reported * unit, o.converted);
        const std::string want = wide ? Encode(c.text, ENC_UTF_16LE) : std::string(c.text);
        // Compares the state alone, so a refusal is recognised whatever digit follows it. A
        // refused value must leave the buffer as it was, not hold a partial number.
        if (std::string(c.posts).compare(0, 5, "22003") == 0)
            EXPECT_TRUE(buf.Untouched());
        else
            EXPECT_EQ(want, std::string(reinterpret_cast<const char*>(buf.Data()), o.sqlLength));
    }
}

TEST(CToSqlApproxSource, TextKeepsItsIntegerDigitsAndExponent)
{
    // Losing decimals is a warning, losing integer digits an error: 123.456 fits a column of 5 as
    // 123.4, but a column of 2 cannot hold 123. Exponents have at least three digits, so 1e10
    // takes 6 characters. A column of 0 refuses even the single digit of zero; it does not mean
    // unlimited here.
    RunText<TDW_C_FLOAT, TDW_SQL_VARCHAR>({
        {123.456, 10, "-", "123.456", 7},
        {123.456, 5, "01S07/1", "123.4", 7},
        {123.456, 2, "22003/2", "", 7},
        {0.1, 10, "-", "0.1", 3},
        {16777216, 40, "-", "16777216", 8},
        {1e10, 40, "-", "1e+010", 6},
        {3e-8, 40, "-", "3e-008", 6},
        {-3.4028234663852886e38, 40, "-", "-3.402823e+038", 14},
        {NaN, 3, "-", "NaN", 3},
        {NaN, 2, "22003/2", "", 3},
        {0.0, 0, "22003/2", "", 1},
    });
    // Doubles show up to 15 significant digits, so 1/3 takes 17 characters with its leading "0.".
    // The infinities are words that cannot be cut: -INFINITY fits in 9 characters and is refused
    // in 8.
    RunText<TDW_C_DOUBLE, TDW_SQL_CHAR>({
        {1.0 / 3, 40, "-", "0.333333333333333", 17},
        {100, 40, "-", "100", 3},
        {1e15, 40, "-", "1e+015", 6},
        {-1.7976931348623157e308, 40, "-", "-1.79769313486232e+308", 22},
        // Exponent text is whole or refused.
        {1e20, 4, "22003/2", "", 6},
        {1e20, 0, "22003/2", "", 6},
        {-Inf, 9, "-", "-INFINITY", 9},
        {-Inf, 8, "22003/2", "", 9},
        {Inf, 8, "-", "INFINITY", 8},
    });
    // The cut may fall right after the decimal point, which then stays: "-123.". Unlike the narrow
    // case above, the reported length after a cut is that of the stored text, here 5 characters or
    // 10 bytes.
    RunText<TDW_C_DOUBLE, TDW_SQL_WVARCHAR>({
        {-123.456, 5, "01S07/0", "-123.", 5},
        {-123.456, 40, "-", "-123.456", 8},
        {NaN, 3, "-", "NaN", 3},
    });
}

// Converts one value into a fixed-size target, with D as the C++ type of the stored bytes. Pass
// false as the last argument when the target must stay untouched; in_written is then ignored.
template <TDWType C, TDWType S, typename D>
void RunValue(double in_value, const char* in_posts, D in_written, bool in_written_expected = true)
{
    using T = typename std::conditional<C == TDW_C_FLOAT, float, double>::type;
    SCOPED_TRACE(std::to_string(in_value) + " -> " + std::to_string(S));
    CToSqlFunctor<C, S> f;
    GuardedBuffer buf(sizeof(D));
    const CToSqlOutcome o = CallCToSql(f, Bytes(static_cast<T>(in_value)),
                                       static_cast<int32_t>(sizeof(D)), buf.Data());
    EXPECT_EQ(in_posts, o.posts);
    // The length of a fixed-size target is reported even when the value is refused.
    EXPECT_EQ(sizeof(D), o.converted);
    EXPECT_TRUE(buf.Intact());
    if (!in_written_expected) {
        EXPECT_TRUE(buf.Untouched());
        return;
    }
    D written;
    // Copying the bytes out avoids any demand on the alignment of the buffer.
    std::memcpy(&written, buf.Data(), sizeof(D));
    if constexpr (std::is_floating_point<D>::value) {
        // NaN is unequal to itself, so the comparison at the end would fail for a correctly stored
        // NaN.
        if (std::isnan(in_written)) {
            EXPECT_TRUE(std::isnan(written));
            return;
        }
    }
    EXPECT_EQ(in_written, written);
}

TEST(CToSqlApproxSource, BitAndIntegersCompareTheUnroundedValue)
{
    using B = unsigned char;
    RunValue<TDW_C_DOUBLE, TDW_SQL_BIT, B>(1.0, "-", 1);
    RunValue<TDW_C_DOUBLE, TDW_SQL_BIT, B>(1.5, "01S07/1", 1);
    RunValue<TDW_C_DOUBLE, TDW_SQL_BIT, B>(0.25, "01S07/1", 0);
    // The upper limit for a bit is 2, not included: 1.5 above is cut to 1 with a warning, while
    // 2.0 is refused.
    RunValue<TDW_C_FLOAT, TDW_SQL_BIT, B>(2.0, "22003/0", 0, false);
    // Refused although cutting the fraction would give 0, because the range is checked before the
    // cut.
    RunValue<TDW_C_FLOAT, TDW_SQL_BIT, B>(-0.5, "22003/1", 0, false);
    // Negative zero compares equal to zero, so it is neither below the range nor carrying a
    // fraction.
    RunValue<TDW_C_DOUBLE, TDW_SQL_BIT, B>(-0.0, "-", 0);
    // NaN is refused, never stored as the bit 1.
    RunValue<TDW_C_DOUBLE, TDW_SQL_BIT, B>(NaN, "22003/2", 0, false);

    // A dropped fraction is reported (01S07) into the integers too: a value
    // that lost digits is never reported as stored whole.

    RunValue<TDW_C_DOUBLE, TDW_SQL_STINYINT, int8_t>(126.9, "01S07/1", 126);
    // Cutting first would give 127, which fits. The unrounded 127.5 is above the maximum and is
    // refused, while 126.9 above is stored as 126.
    RunValue<TDW_C_DOUBLE, TDW_SQL_STINYINT, int8_t>(127.5, "22003/0", 0, false);
    RunValue<TDW_C_DOUBLE, TDW_SQL_STINYINT, int8_t>(-128.5, "22003/1", 0, false);
    RunValue<TDW_C_FLOAT, TDW_SQL_USMALLINT, uint16_t>(-0.5, "22003/1", 0, false);
    // This is 2^64, one more than the largest uint64_t. A double cannot hold 2^64 - 1, so a limit
    // converted to double would round up to this very value and let it through. The next case,
    // 2^64 - 2048, is the largest double that fits.
    RunValue<TDW_C_DOUBLE, TDW_SQL_UBIGINT, uint64_t>(18446744073709551616.0, "22003/0", 0, false);
    RunValue<TDW_C_DOUBLE, TDW_SQL_UBIGINT, uint64_t>(18446744073709549568.0, "-",
                                                      18446744073709549568ULL);
    // The signed limits are not symmetric: -2^63 is stored exactly, while 2^63 in the next case is
    // already one too many.
    RunValue<TDW_C_DOUBLE, TDW_SQL_SBIGINT, int64_t>(-9223372036854775808.0, "-", INT64_MIN);
    RunValue<TDW_C_DOUBLE, TDW_SQL_SBIGINT, int64_t>(9223372036854775808.0, "22003/0", 0, false);
    RunValue<TDW_C_DOUBLE, TDW_SQL_SINTEGER, int32_t>(-2147483648.0, "-", INT32_MIN);
    RunValue<TDW_C_DOUBLE, TDW_SQL_SINTEGER, int32_t>(-7.9, "01S07/0", -7);
    RunValue<TDW_C_DOUBLE, TDW_SQL_SINTEGER, int32_t>(2147483647.5, "22003/0", 0, false);
    RunValue<TDW_C_DOUBLE, TDW_SQL_UINTEGER, uint32_t>(NaN, "22003/2", 0, false);
    RunValue<TDW_C_FLOAT, TDW_SQL_SINTEGER, int32_t>(Inf, "22003/0", 0, false);
}

TEST(CToSqlApproxSource, ApproximateTargets)
{
    // Overflow into REAL is an error that still writes: the target receives the infinity of the
    // same sign. The integer targets leave the buffer alone instead.
    RunValue<TDW_C_DOUBLE, TDW_SQL_REAL, float>(1e39, "22003/0",
                                                std::numeric_limits<float>::infinity());
    RunValue<TDW_C_DOUBLE, TDW_SQL_REAL, float>(-1e39, "22003/1",
                                                -std::numeric_limits<float>::infinity());
    // Narrowing a double to the nearest float is not reported, though digits are lost.
    RunValue<TDW_C_DOUBLE, TDW_SQL_REAL, float>(0.1, "-", 0.1f);
    RunValue<TDW_C_DOUBLE, TDW_SQL_REAL, float>(NaN, "-", std::numeric_limits<float>::quiet_NaN());
    // A REAL holds the infinities, from either source.
    for (const double inf : {Inf, -Inf}) {
        RunValue<TDW_C_FLOAT, TDW_SQL_REAL, float>(inf, "-", static_cast<float>(inf));
        RunValue<TDW_C_DOUBLE, TDW_SQL_REAL, float>(inf, "-", static_cast<float>(inf));
    }
    // The expected value is the float widened, about 0.100000001490116, and not the double 0.1.
    RunValue<TDW_C_FLOAT, TDW_SQL_DOUBLE, double>(0.1, "-", static_cast<double>(0.1f));
    RunValue<TDW_C_DOUBLE, TDW_SQL_FLOAT, double>(-0.1, "-", -0.1);
    // SQL_C_FLOAT to FLOAT and DOUBLE carry the helper, SQL_C_DOUBLE's do not.
    EXPECT_TRUE((std::is_base_of<
                 CToSqlFunctorHelper<CToSqlFunctor<TDW_C_FLOAT, TDW_SQL_DOUBLE>, TDW_C_FLOAT,
                                     TDW_SQL_DOUBLE, void>,
                 CToSqlFunctor<TDW_C_FLOAT, TDW_SQL_DOUBLE>>::value));
    EXPECT_FALSE((std::is_base_of<
                  CToSqlFunctorHelper<CToSqlFunctor<TDW_C_DOUBLE, TDW_SQL_DOUBLE>, TDW_C_DOUBLE,
                                      TDW_SQL_DOUBLE, void>,
                  CToSqlFunctor<TDW_C_DOUBLE, TDW_SQL_DOUBLE>>::value));
}

TEST(CToSqlApproxSource, OnlyFloatIntoFloatAndDoubleCarriesTheScale)
{
    // SQL_C_FLOAT into FLOAT and DOUBLE sits on the helper base and carries the
    // application's scale and precision, unread; the other approximate pairs
    // carry nothing.
    EXPECT_TRUE((std::is_base_of<CToSqlMembersSourceScale, CToSqlFunctor<TDW_C_FLOAT, TDW_SQL_FLOAT>>::value));
    EXPECT_TRUE((std::is_base_of<CToSqlMembersSourceScale, CToSqlFunctor<TDW_C_FLOAT, TDW_SQL_DOUBLE>>::value));
    // is_empty turns false as soon as the functor gains a data member or a virtual function.
    EXPECT_TRUE((std::is_empty<CToSqlFunctor<TDW_C_FLOAT, TDW_SQL_REAL>>::value));
    EXPECT_TRUE((std::is_empty<CToSqlFunctor<TDW_C_DOUBLE, TDW_SQL_FLOAT>>::value));
    EXPECT_TRUE((std::is_empty<CToSqlFunctor<TDW_C_DOUBLE, TDW_SQL_SBIGINT>>::value));
}

TEST(CToSqlApproxSource, ExactTargetsTruncateToTheScale)
{
    struct Case {
        double value;
        int16_t precision;
        int16_t scale;
        const char* posts;
        // An empty string marks a row whose value is not compared, as for NaN and the infinities.
        const char* text;  // the value held, also after an error
    };
    // Digits past the scale are cut, not rounded: 123.456 gives 123.45. 1234.5 at scale 2 needs
    // six digits, one more than the precision of 5, so it posts 22003 yet still holds 1234.50. The
    // double nearest to -0.1 has digits beyond the third decimal, hence its warning, and -1e-9 is
    // cut to a zero without a sign.
    const Case cases[] = {
        {123.456, 5, 2, "01S07/1", "123.45"}, {1234.5, 5, 2, "22003/0", "1234.50"},
        {-1234.5, 5, 2, "22003/1", "-1234.50"}, {0.5, 5, 2, "-", "0.50"},
        {-0.1, 5, 3, "01S07/0", "-0.100"},    {-1e-9, 5, 2, "01S07/0", "0.00"},    {NaN, 5, 2, "22003/2", ""},
        {Inf, 5, 2, "22003/0", ""},            {-Inf, 5, 2, "22003/1", ""},
        // A column size of 0 declares no precision.
        {1234.5, 0, 2, "-", "1234.50"},        {-1e20, 0, 0, "-", "-100000000000000000000"},
        {Inf, 0, 2, "22003/0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CToSqlFunctor<TDW_C_DOUBLE, TDW_SQL_NUMERIC> f;
        f.m_precision = c.precision;
        f.m_scale = c.scale;
        TDWExactNumericType value;
        const CToSqlOutcome o =
            CallCToSql(f, Bytes(c.value), CToSqlFunctor<TDW_C_DOUBLE, TDW_SQL_NUMERIC>::GetMaxSqlLength(),
                       &value);
        EXPECT_EQ(c.posts, o.posts);
        EXPECT_EQ(68u, o.converted);
        if (*c.text) {
            EXPECT_EQ(c.text, value.ToString(true));
        }
    }
    // A single keeps nine significant digits: 0.1f is 0.100000001.
    CToSqlFunctor<TDW_C_FLOAT, TDW_SQL_DECIMAL> r;
    // At scale 10 all nine digits of 0.100000001 fit, so nothing is posted. At scale 5 further
    // down the last one is lost, which brings the warning.
    r.m_precision = 20;
    r.m_scale = 10;
    TDWExactNumericType value;
    EXPECT_EQ("-", CallCToSql(r, Bytes(0.1f), 68, &value).posts);
    EXPECT_EQ("0.1000000010", value.ToString(true));
    r.m_scale = 5;
    EXPECT_EQ("01S07/1", CallCToSql(r, Bytes(0.1f), 68, &value).posts);
    EXPECT_EQ("0.10000", value.ToString(true));
    // Through the rounding base's virtual slot.
    CToSqlFunctorRounding<TDW_C_FLOAT, TDW_SQL_DECIMAL>& base = r;
    RecordingListener listener;
    int32_t length = 0;
    const float half = 2.5f;
    // The scale of 5 set above still applies through the base reference, which gives the five
    // decimals of 2.50000.
    base(&half, 4, &value, length, listener);
    EXPECT_EQ("2.50000", value.ToString(true));
}

TEST(CToSqlApproxSource, IntervalsTakeTheMagnitude)
{
    // Shared by both tables below. The single-field rows leave fraction and fractionField at 0 and
    // their loop does not read them.
    struct Case {
        double value;
        uint32_t leading;
        int16_t fraction;
        const char* posts;
        uint32_t field;
        uint32_t fractionField;
        bool negative;
    };
    // The sign goes into a flag and the field holds the magnitude, so -12.0 is 12 and negative.
    // 123 has three digits for a leading precision of 2 and is refused with 22015/0 for either
    // sign. 999999999.5 is refused at nine digits although its whole part would fit.
    const Case single[] = {{-12.0, 2, 0, "-", 12, 0, true},   {12.5, 2, 0, "01S07/1", 12, 0, false},
                           {123.0, 2, 0, "22015/0", 0, 0, false}, {1e10, 9, 0, "22015/0", 0, 0, false},
                           {-123.0, 2, 0, "22015/0", 0, 0, false}, {NaN, 9, 0, "22015/0", 0, 0, false},
                           {999999999.5, 9, 0, "22015/0", 0, 0, false}};
    for (const Case& c : single) {
        SCOPED_TRACE(c.value);
        CToSqlFunctor<TDW_C_DOUBLE, TDW_SQL_INTERVAL_DAY> f;
        f.m_leadingPrecision = c.leading;
        TDWSingleFieldInterval interval;
        const CToSqlOutcome o = CallCToSql(f, Bytes(c.value), 8, &interval);
        EXPECT_EQ(c.posts, o.posts);
        EXPECT_EQ(8u, o.converted);
        if (std::string(c.posts).compare(0, 5, "22015") != 0) {
            EXPECT_EQ(c.field, interval.Value);
            EXPECT_EQ(c.negative, interval.IsNegative);
        }
    }
    // The single nearest to 999,999,999 is 1e9, ten digits.
    CToSqlFunctor<TDW_C_FLOAT, TDW_SQL_INTERVAL_YEAR> y;
    // Ten digits would fit a declared precision of 12, so the refusal shows that the field has a
    // lower ceiling of its own.
    y.m_leadingPrecision = 12;
    TDWSingleFieldInterval interval;
    EXPECT_EQ("22015/0", CallCToSql(y, Bytes(999999999.0f), 8, &interval).posts);

    // The fraction is counted in units of the fractional precision: .25 at precision 3 is 250, and
    // .5 at precision 1 is 5. 1.2345 at precision 3 keeps 234 and posts the loss of the last
    // digit.
    const Case second[] = {{1.25, 2, 3, "-", 1, 250, false},
                           {1.2345, 2, 3, "01S07/1", 1, 234, false},
                           {-59.5, 2, 1, "-", 59, 5, true},
                           {100.0, 2, 3, "22015/0", 0, 0, false}};
    for (const Case& c : second) {
        SCOPED_TRACE(c.value);
        CToSqlFunctor<TDW_C_DOUBLE, TDW_SQL_INTERVAL_SECOND> f;
        f.m_leadingPrecision = c.leading;
        f.m_fractionalPrecision = c.fraction;
        TDWSecondInterval s;
        const CToSqlOutcome o = CallCToSql(f, Bytes(c.value), 12, &s);
        EXPECT_EQ(c.posts, o.posts);
        EXPECT_EQ(12u, o.converted);
        if (std::string(c.posts).compare(0, 5, "22015") != 0) {
            EXPECT_EQ(c.field, s.Second);
            EXPECT_EQ(c.fractionField, s.Fraction);
            EXPECT_EQ(c.negative, s.IsNegative);
        }
    }
}

}  // namespace
}  // namespace functor_test
