// The C interval types into SQL values through the converter shim, with
// guard bytes: interval text, the numbers of the single-field types and the
// SQL intervals of the family, the edge cases as data.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CToSqlShim.h"
#include "TypedDataWrapper/ConversionFunctors/CIntervalToSqlFunctor.h"
#include "TypedDataWrapper/TDWDayHourInterval.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWMinuteSecondInterval.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"

namespace functor_test {
namespace {

// Fields in the order day (or year), hour (or month), minute, second, fraction.
std::string Interval(SQLSMALLINT in_sign, std::vector<SQLUINTEGER> in_fields,
                     SQLINTERVAL in_type = SQL_IS_DAY, bool in_yearMonth = false)
{
    SQL_INTERVAL_STRUCT i;
    // Zeroing the whole structure first gives padding and unset union members a fixed value, so
    // two calls with the same arguments return the same bytes.
    std::memset(&i, 0, sizeof(i));
    i.interval_type = in_type;
    i.interval_sign = in_sign;
    // Short lists are filled up with zeros, so the indexing below stays in range: {2, 5} means day
    // 2, hour 5, and zero minutes, seconds and fraction.
    in_fields.resize(5, 0);
    // year_month and day_second share storage in a union, so the flag has to match the C type
    // under test. A year read from a day_second value would find the day there.
    if (in_yearMonth) {
        i.intval.year_month.year = in_fields[0];
        i.intval.year_month.month = in_fields[1];
    } else {
        i.intval.day_second.day = in_fields[0];
        i.intval.day_second.hour = in_fields[1];
        i.intval.day_second.minute = in_fields[2];
        i.intval.day_second.second = in_fields[3];
        i.intval.day_second.fraction = in_fields[4];
    }
    // The size is passed explicitly because the bytes contain zeros, at which a plain C string
    // would end.
    return std::string(reinterpret_cast<const char*>(&i), sizeof(i));
}

// Runs one interval through a character target and checks the posts, the guard bytes, the reported
// length and the text. in_column counts characters, not bytes. An empty in_text means that nothing
// may be written, while a text together with a post means that the value is reported and still
// stored.
template <TDWType C, TDWType S>
void Text(const std::string& in_source, uint32_t in_leading, int16_t in_fraction, bool in_pad,
          uint32_t in_column, const char* in_posts, const char* in_text)
{
    SCOPED_TRACE(std::string(in_text) + " column " + std::to_string(in_column));
    CToSqlFunctor<C, S> f;
    f.m_sourceLeadingPrecision = in_leading;
    f.m_sourceFractionalPrecision = in_fraction;
    f.m_padLeadingField = in_pad;
    constexpr bool wide = S == TDW_SQL_WCHAR || S == TDW_SQL_WVARCHAR || S == TDW_SQL_WLONGVARCHAR;
    // The wide targets are tested in UTF-32, so a column of 50 characters becomes a buffer of 200
    // bytes. The encoding is set under if constexpr, which keeps that assignment out of the narrow
    // instantiations.
    const uint32_t unit = wide ? 4 : 1;
    if constexpr (wide)
        f.m_targetEncoding = ENC_UTF_32LE;
    f.m_targetLength = in_column * unit;
    GuardedBuffer buf(f.m_targetLength);
    const CToSqlOutcome o =
        CallCToSql(f, in_source, static_cast<int32_t>(f.m_targetLength), buf.Data());
    EXPECT_EQ(in_posts, o.posts);
    EXPECT_TRUE(buf.Intact());
    const std::string want = wide ? Encode(in_text, ENC_UTF_32LE) : std::string(in_text);
    if (*in_text) {
        EXPECT_EQ(want.size(), o.converted);
        // The text is read back with the length the functor reported, so a wrong length fails here
        // even if the bytes are right.
        EXPECT_EQ(want, std::string(reinterpret_cast<const char*>(buf.Data()), o.sqlLength));
    } else {
        EXPECT_TRUE(buf.Untouched());
    }
}

TEST(CToSqlIntervalSource, TextIsTheLiteralBody)
{
    // The fraction counts units of the last digit of the source's seconds precision: 7 at
    // precision 3 is 7/1000 and prints as .007. At leading precision 2, padding turns day 3 into
    // 03.
    const std::string dts = Interval(0, {3, 4, 5, 6, 7});
    Text<TDW_C_INTERVAL_DAY_TO_SECOND, TDW_SQL_VARCHAR>(dts, 2, 3, false, 50, "-", "3 04:05:06.007");
    Text<TDW_C_INTERVAL_DAY_TO_SECOND, TDW_SQL_VARCHAR>(dts, 2, 3, true, 50, "-", "03 04:05:06.007");
    Text<TDW_C_INTERVAL_DAY_TO_SECOND, TDW_SQL_WCHAR>(Interval(SQL_TRUE, {3, 4, 5, 6, 7}), 2, 3,
                                                      false, 50, "-", "-3 04:05:06.007");
    // The full text has 14 characters. A column of 10 would hold "3 04:05:06" exactly, but the
    // fraction is not cut to make it fit: 22001 is posted and the buffer stays untouched.
    Text<TDW_C_INTERVAL_DAY_TO_SECOND, TDW_SQL_CHAR>(dts, 2, 3, false, 10, "22001", "");
    Text<TDW_C_INTERVAL_YEAR_TO_MONTH, TDW_SQL_VARCHAR>(Interval(0, {5, 3}, SQL_IS_YEAR, true), 2,
                                                        0, false, 10, "-", "5-03");
    // A field after the leading one has to stay in its natural range: month 12 and hour 24 are
    // each one too high. In the last of these three cases the leading field is at fault, as 123
    // has three digits against a precision of 2.
    Text<TDW_C_INTERVAL_YEAR_TO_MONTH, TDW_SQL_VARCHAR>(Interval(0, {5, 12}, SQL_IS_YEAR, true),
                                                        2, 0, false, 10, "22015/2", "");
    Text<TDW_C_INTERVAL_DAY_TO_HOUR, TDW_SQL_VARCHAR>(Interval(0, {1, 24}), 2, 0, false, 10,
                                                      "22015/2", "");
    Text<TDW_C_INTERVAL_DAY_TO_HOUR, TDW_SQL_WLONGVARCHAR>(Interval(0, {123, 1}), 2, 0, false, 10,
                                                           "22015/2", "");
    // The fraction must fit the seconds precision; the text still comes.
    SQL_INTERVAL_STRUCT s;
    std::memset(&s, 0, sizeof(s));
    s.intval.day_second.second = 5;
    s.intval.day_second.fraction = 1234;
    const std::string second(reinterpret_cast<const char*>(&s), sizeof(s));
    // 1234 needs four digits where the precision allows three, so the fraction prints as zeros
    // beside the post. At precision 0 the same fraction is left out without a post.
    Text<TDW_C_INTERVAL_SECOND, TDW_SQL_VARCHAR>(second, 2, 3, false, 10, "22015/2", "5.000");
    Text<TDW_C_INTERVAL_SECOND, TDW_SQL_VARCHAR>(second, 2, 0, false, 10, "-", "5");
    // interval_type is never read; sign 2 is positive.
    Text<TDW_C_INTERVAL_DAY, TDW_SQL_VARCHAR>(Interval(2, {42}, SQL_IS_YEAR), 2, 0, false, 10, "-",
                                              "42");
}

// Runs one interval into a plain number. D must be the storage type of the SQL type S, since its
// size serves both as buffer size and as target length. When a post is expected, in_written is
// ignored and the buffer must be untouched.
template <TDWType C, TDWType S, typename D>
void Number(const std::string& in_source, const char* in_posts, D in_written)
{
    SCOPED_TRACE(std::to_string(C) + " -> " + std::to_string(S));
    CToSqlFunctor<C, S> f;
    GuardedBuffer buf(sizeof(D));
    const CToSqlOutcome o = CallCToSql(f, in_source, static_cast<int32_t>(sizeof(D)), buf.Data());
    EXPECT_EQ(in_posts, o.posts);
    // The size of the target is reported for refused values too, so this check comes before the
    // early return.
    EXPECT_EQ(sizeof(D), o.converted);
    EXPECT_TRUE(buf.Intact());
    if (std::string(in_posts) != "-") {
        EXPECT_TRUE(buf.Untouched());
        return;
    }
    D written;
    // The bytes are copied out instead of read through a cast pointer, so nothing depends on how
    // the buffer is aligned for D.
    std::memcpy(&written, buf.Data(), sizeof(D));
    EXPECT_EQ(in_written, written);
}

std::string Hour(SQLSMALLINT in_sign, SQLUINTEGER in_hour)
{
    return Interval(in_sign, {0, in_hour});
}

TEST(CToSqlIntervalSource, IntegersTakeTheLeadingField)
{
    // The sign is applied before the range check: 128 is too large for int8_t as a positive value
    // but fits as -128, and 129 fails with either sign.
    Number<TDW_C_INTERVAL_HOUR, TDW_SQL_STINYINT, int8_t>(Hour(0, 127), "-", 127);
    Number<TDW_C_INTERVAL_HOUR, TDW_SQL_STINYINT, int8_t>(Hour(0, 128), "22003/0", 0);
    Number<TDW_C_INTERVAL_HOUR, TDW_SQL_STINYINT, int8_t>(Hour(SQL_TRUE, 128), "-", -128);
    Number<TDW_C_INTERVAL_HOUR, TDW_SQL_STINYINT, int8_t>(Hour(SQL_TRUE, 129), "22003/1", 0);
    // An unsigned target refuses the negative sign itself, even on a zero magnitude.
    Number<TDW_C_INTERVAL_HOUR, TDW_SQL_UTINYINT, uint8_t>(Hour(SQL_TRUE, 0), "22003/1", 0);
    // The magnitude 2147483648 does not fit int32_t before negation, so negating it in 32 bits
    // would overflow. The expected result is exactly INT32_MIN.
    Number<TDW_C_INTERVAL_HOUR, TDW_SQL_SINTEGER, int32_t>(Hour(SQL_TRUE, 2147483648u), "-",
                                                            INT32_MIN);
    Number<TDW_C_INTERVAL_HOUR, TDW_SQL_UBIGINT, uint64_t>(Hour(0, 4294967295u), "-", 4294967295u);
    Number<TDW_C_INTERVAL_HOUR, TDW_SQL_SBIGINT, int64_t>(Hour(SQL_TRUE, 4294967295u), "-",
                                                           -4294967295LL);
    // The fraction of a SECOND source is dropped here without a post.
    Number<TDW_C_INTERVAL_SECOND, TDW_SQL_SINTEGER, int32_t>(Interval(0, {0, 0, 0, 59, 5}), "-",
                                                              59);
    Number<TDW_C_INTERVAL_YEAR, TDW_SQL_USMALLINT, uint16_t>(
        Interval(0, {65536}, SQL_IS_YEAR, true), "22003/0", 0);
}

TEST(CToSqlIntervalSource, ExactNumbers)
{
    TDWExactNumericType value;
    CToSqlFunctor<TDW_C_INTERVAL_YEAR, TDW_SQL_NUMERIC> year;
    // 123 has three integer digits and the limit is 2. Below, zero passes with a limit of 0 and
    // loses its minus sign, so the text is "0".
    year.m_maxIntegerDigits = 2;
    EXPECT_EQ("22003/2",
              CallCToSql(year, Interval(0, {123}, SQL_IS_YEAR, true), 68, &value).posts);
    year.m_maxIntegerDigits = 0;
    EXPECT_EQ("-", CallCToSql(year, Interval(SQL_TRUE, {0}, SQL_IS_YEAR, true), 68, &value).posts);
    EXPECT_EQ("0", value.ToString(true));
    CToSqlFunctor<TDW_C_INTERVAL_DAY, TDW_SQL_DECIMAL> day;
    day.m_maxIntegerDigits = 5;
    EXPECT_EQ("-", CallCToSql(day, Interval(SQL_TRUE, {12345}), 68, &value).posts);
    EXPECT_EQ("-12345", value.ToString(true));

    struct Case {
        SQLUINTEGER second, fraction;
        int16_t precision, scale;
        const char* posts;
        const char* text;
    };
    // 12.345 has five digits, so precision 4 with scale 3 leaves too little room for the 12. The
    // fraction 500 is 0.500 and fits scale 1, but 5 is 0.005 and would need scale 3.
    const Case cases[] = {{12, 345, 10, 3, "-", "12.345"},
                          {12, 345, 4, 3, "22003/2", ""},
                          {12, 1234, 10, 3, "22015/2", ""},
                          // A fraction the scale holds is stored exactly,
                          {0, 500, 10, 1, "-", "0.5"},
                          // a digit beyond it is refused.
                          {0, 5, 10, 2, "22003/2", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CToSqlFunctor<TDW_C_INTERVAL_SECOND, TDW_SQL_NUMERIC> f;
        f.m_sourceFractionalPrecision = 3;
        f.m_precision = c.precision;
        f.m_scale = c.scale;
        GuardedBuffer buf(sizeof(TDWExactNumericType));
        // The target is a real object built inside the guarded bytes, so a write past either end
        // of it shows up in the guards.
        TDWExactNumericType* target = new (buf.Data()) TDWExactNumericType();
        const CToSqlOutcome o = CallCToSql(f, Interval(0, {0, 0, 0, c.second, c.fraction}), 68,
                                           target);
        EXPECT_EQ(c.posts, o.posts);
        EXPECT_EQ(68u, o.converted);
        if (*c.text) {
            EXPECT_EQ(c.text, target->ToString(true));
        }
        // Placement new needs an explicit destructor call. The text has to be compared before it,
        // while the guards are checked after it and so cover the destructor too.
        target->~TDWExactNumericType();
        EXPECT_TRUE(buf.Intact());
    }
}

TEST(CToSqlIntervalSource, SqlIntervalsFoldSplitAndRescale)
{
    {
        CToSqlFunctor<TDW_C_INTERVAL_DAY_TO_HOUR, TDW_SQL_INTERVAL_HOUR> f;
        f.m_leadingPrecision = 2;
        TDWSingleFieldInterval v;
        // The day is folded into hours: 2 * 24 + 5 = 53. With one leading digit 53 no longer fits,
        // and the 53 left in v by the first call is replaced by 0.
        EXPECT_EQ("-", CallCToSql(f, Interval(0, {2, 5}), 8, &v).posts);
        EXPECT_EQ(53u, v.Value);
        f.m_leadingPrecision = 1;
        EXPECT_EQ("22015/2", CallCToSql(f, Interval(0, {2, 5}), 8, &v).posts.substr(0, 7));
        EXPECT_EQ(0u, v.Value);
    }
    {
        CToSqlFunctor<TDW_C_INTERVAL_HOUR, TDW_SQL_INTERVAL_DAY_TO_HOUR> f;
        f.m_leadingPrecision = 2;
        TDWDayHourInterval v;
        // The reverse direction splits the value: 50 hours are 2 days and 2 hours.
        EXPECT_EQ("-", CallCToSql(f, Hour(0, 50), 12, &v).posts);
        EXPECT_EQ(2u, v.Day);
        EXPECT_EQ(2u, v.Hour);
    }
    {
        CToSqlFunctor<TDW_C_INTERVAL_DAY, TDW_SQL_INTERVAL_DAY> f;
        f.m_leadingPrecision = 2;
        TDWSingleFieldInterval v;
        // Between equal fields a value over the precision is posted and stored nevertheless,
        // unlike the folded 53 above. A negative zero keeps its flag, whereas the exact numeric
        // target drops the sign.
        EXPECT_EQ("22015/0", CallCToSql(f, Interval(0, {123}), 8, &v).posts);
        EXPECT_EQ(123u, v.Value);
        EXPECT_EQ("22015/1", CallCToSql(f, Interval(SQL_TRUE, {123}), 8, &v).posts);
        EXPECT_EQ("-", CallCToSql(f, Interval(SQL_TRUE, {0}), 8, &v).posts);
        EXPECT_TRUE(v.IsNegative);
    }
    {
        CToSqlFunctor<TDW_C_INTERVAL_SECOND, TDW_SQL_INTERVAL_MINUTE_TO_SECOND> f;
        f.m_sourceFractionalPrecision = 3;
        f.m_leadingPrecision = 2;
        TDWMinuteSecondInterval v;
        // 90.005 seconds split into 1 minute and 30 seconds. The fraction is rescaled from three
        // digits to the target's: 5 becomes 5000 at precision 6 and stays 5 at precision 3.
        const std::string source = Interval(0, {0, 0, 0, 90, 5});
        for (const auto& c : {std::make_pair(6, 5000u), std::make_pair(3, 5u)}) {
            f.m_fractionalPrecision = static_cast<int16_t>(c.first);
            EXPECT_EQ("-", CallCToSql(f, source, 16, &v).posts);
            EXPECT_EQ(1u, v.Minute);
            EXPECT_EQ(30u, v.Second);
            EXPECT_EQ(c.second, v.Fraction);
        }
        // Two digits cannot hold .005, so the fraction becomes 0 and the loss is posted.
        f.m_fractionalPrecision = 2;
        EXPECT_EQ("22015/2", CallCToSql(f, source, 16, &v).posts);
        EXPECT_EQ(0u, v.Fraction);
    }
    {
        CToSqlFunctor<TDW_C_INTERVAL_MONTH, TDW_SQL_INTERVAL_YEAR_TO_MONTH> f;
        f.m_leadingPrecision = 2;
        TDWYearMonthInterval v;
        // 25 months are 2 years and 1 month. A YEAR target has no place for the remaining month,
        // so it posts 22015/2 but still stores the 2.
        EXPECT_EQ("-", CallCToSql(f, Interval(0, {0, 25}, SQL_IS_MONTH, true), 12, &v).posts);
        EXPECT_EQ(2u, v.Year);
        EXPECT_EQ(1u, v.Month);
        CToSqlFunctor<TDW_C_INTERVAL_MONTH, TDW_SQL_INTERVAL_YEAR> y;
        y.m_leadingPrecision = 2;
        TDWSingleFieldInterval s;
        EXPECT_EQ("22015/2", CallCToSql(y, Interval(0, {0, 25}, SQL_IS_MONTH, true), 8, &s).posts);
        EXPECT_EQ(2u, s.Value);
    }
    {
        CToSqlFunctor<TDW_C_INTERVAL_DAY, TDW_SQL_INTERVAL_SECOND> f;
        f.m_leadingPrecision = 9;
        TDWSecondInterval v;
        // 999999999 days are 86399999913600 seconds, beyond both nine digits and 32 bits, so
        // Second must read 0 and not a wrapped product.
        EXPECT_EQ("22015/2", CallCToSql(f, Interval(0, {999999999}), 12, &v).posts);
        EXPECT_EQ(0u, v.Second);
    }
}

}  // namespace
}  // namespace functor_test
