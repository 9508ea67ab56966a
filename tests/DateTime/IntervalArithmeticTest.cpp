// Interval arithmetic: the worked examples, the overflow and division rules,
// and counts beyond 32 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DateTimeTestUtil.h"
#include "TypedDataWrapper/TDWDayHourInterval.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWHourMinuteInterval.h"
#include "TypedDataWrapper/TDWHourSecondInterval.h"
#include "TypedDataWrapper/TDWMinuteSecondInterval.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"

using namespace Talvik::Support;
using datetime_test::KeyOf;
using datetime_test::ParamOf;

namespace {

// Checks interval arithmetic against results worked out by hand. Kinds without a fraction use
// operators; kinds with seconds use Add, Subtract, Multiply and Divide, whose last argument is the
// precision in which the fractions of operands and result are counted. The sign is a flag beside
// unsigned fields, so a negative zero exists, and the tests pin which operations leave one. Errors
// are read as message keys through KeyOf.
TEST(IntervalArithmetic, WithoutSeconds)
{
    const TDWDayHourInterval a(3u, 20u, false);
    // 3 days 20 hours are 92 hours; doubled, 184 hours are 7 days 16 hours.
    EXPECT_EQ(a * 2, TDWDayHourInterval(7u, 16u, false));
    EXPECT_EQ(a * -1, TDWDayHourInterval(3u, 20u, true));
    const TDWDayHourInterval zero = a * 0;
    EXPECT_EQ(zero.Day + zero.Hour, 0u);
    EXPECT_FALSE(zero.IsNegative);
    // A whole-number factor of zero keeps the interval's own sign, so a negative interval becomes
    // a negative zero.
    EXPECT_TRUE((TDWDayHourInterval(3u, 20u, true) * 0).IsNegative);

    // 25 hours halved are 12.5, and the rest is dropped.
    EXPECT_EQ(TDWDayHourInterval(1u, 1u, false) / 2, TDWDayHourInterval(0u, 12u, false));
    EXPECT_EQ(TDWDayHourInterval(1u, 1u, false) / -2, TDWDayHourInterval(0u, 12u, true));
    // 500000000 days are 12000000000 hours, too many for 32 bits, so the count in between has to
    // be wider.
    EXPECT_EQ(TDWDayHourInterval(500000000u, 0u, false) / 1,
              TDWDayHourInterval(500000000u, 0u, false));
    EXPECT_EQ(TDWDayHourInterval(999999999u, 23u, false) + TDWDayHourInterval(999999999u, 22u, true),
              TDWDayHourInterval(0u, 1u, false));

    // A product out of range has the general overflow key with the operator as parameter; a sum
    // out of range, two checks below, has the key of its own kind.
    EXPECT_EQ(KeyOf([] { TDWDayHourInterval(999999999u, 0u, false) * 2; }), "IntervalArithOverflow");
    EXPECT_EQ(ParamOf([] { TDWDayHourInterval(999999999u, 0u, false) * 2; }), "*");
    EXPECT_EQ(KeyOf([] { TDWDayHourInterval(999999999u, 0u, false) + TDWDayHourInterval(1u, 0u, false); }),
              "InvalidDayHourIntervalValue");
    TDWDayHourInterval sum(999999999u, 0u, false);
    // += does not check the range. It leaves 1000000000 days behind, which IsValid and the later
    // multiplication refuse.
    sum += TDWDayHourInterval(1u, 0u, false);
    EXPECT_EQ(sum.Day, 1000000000u);
    EXPECT_FALSE(sum.IsValid());
    EXPECT_EQ(KeyOf([&] { sum * 1; }), "IntervalArithOverflow");

    const TDWHourMinuteInterval up(2u, 30u, false);
    const TDWHourMinuteInterval down(2u, 30u, true);
    // Equal amounts of opposite sign cancel to a positive zero with +, but the same sum through +=
    // keeps the negative sign.
    EXPECT_FALSE((up + down).IsNegative);
    TDWHourMinuteInterval inPlace(up);
    inPlace += down;
    EXPECT_TRUE(inPlace.IsNegative);
    EXPECT_EQ(inPlace.Hour + inPlace.Minute, 0u);
    EXPECT_EQ(up - up, TDWHourMinuteInterval());

    // 13 months times 1.5 are 19.5, cut to 19, which is 1 year 7 months.
    EXPECT_EQ(TDWYearMonthInterval(1u, 1u, false) * 1.5, TDWYearMonthInterval(1u, 7u, false));
    EXPECT_EQ(TDWYearMonthInterval(1u, 1u, false) * 1.5f, TDWYearMonthInterval(1u, 7u, false));

    // The product is about 999999999.1. Cutting it first would make it fit, so the limit is
    // compared before the fraction is dropped.
    EXPECT_EQ(KeyOf([] { TDWSingleFieldInterval(999999999u, false) * 1.0000000001; }),
              "IntervalArithOverflow");
    // The kinds differ here: zero times a negative real stays positive for a single field and
    // turns negative for days and hours.
    EXPECT_FALSE((TDWSingleFieldInterval(0u, false) * -2.5).IsNegative);
    EXPECT_TRUE((TDWDayHourInterval() * -2.5).IsNegative);
    // The low 32 bits of this product are zero, so narrowing before the check would pass it off as
    // an empty interval.
    EXPECT_EQ(KeyOf([] { TDWSingleFieldInterval(1u, false) * (1ULL << 63); }),
              "IntervalArithOverflow");
    EXPECT_EQ(KeyOf([] { TDWDayHourInterval(0u, 1u, false) * ~0ULL; }), "IntervalArithOverflow");
    EXPECT_EQ(TDWSingleFieldInterval(5u, false) - TDWSingleFieldInterval(7u, false),
              TDWSingleFieldInterval(2u, true));
    TDWSingleFieldInterval single(5u, true);
    single += TDWSingleFieldInterval(5u, false);
    EXPECT_FALSE(single.IsNegative);
    EXPECT_EQ(TDWSingleFieldInterval(7u, false) * static_cast<signed char>(-3),
              TDWSingleFieldInterval(21u, true));
    EXPECT_EQ(TDWSingleFieldInterval(7u, false) / static_cast<unsigned short>(2),
              TDWSingleFieldInterval(3u, false));
}

TEST(IntervalArithmetic, DivisionAndNonFiniteNumbers)
{
    const TDWDayHourInterval a(1u, 0u, false);
    EXPECT_EQ(KeyOf([&] { a / 0; }), "InvalidArgumentParam");
    EXPECT_EQ(KeyOf([&] { a / 0ULL; }), "InvalidArgumentParam");
    EXPECT_EQ(KeyOf([&] { a / 0.0; }), "InvalidArgumentParam");
    // A NaN divisor is refused like a zero one, whereas a NaN factor on the next line counts as an
    // overflow.
    EXPECT_EQ(KeyOf([&] { a / std::nan(""); }), "InvalidArgumentParam");
    EXPECT_EQ(KeyOf([&] { a * std::nan(""); }), "IntervalArithOverflow");
    EXPECT_EQ(KeyOf([&] { a * std::numeric_limits<double>::infinity(); }), "IntervalArithOverflow");
    // Dividing by infinity is allowed and gives zero.
    EXPECT_EQ(a / std::numeric_limits<double>::infinity(), TDWDayHourInterval());
    // A quotient beyond the limits is refused rather than narrowed.
    EXPECT_EQ(KeyOf([] { TDWDayHourInterval(999999999u, 0u, false) / 0.5; }),
              "IntervalArithOverflow");
    const TDWSecondInterval s(1u, 0u, false);
    EXPECT_EQ(KeyOf([&] { s.Divide(0, 3); }), "InvalidArgumentParam");
    EXPECT_EQ(KeyOf([&] { s.Divide(0.0, 3); }), "InvalidArgumentParam");
    EXPECT_EQ(KeyOf([&] { s.Multiply(std::numeric_limits<double>::infinity(), 3); }),
              "IntervalArithOverflow");
}

TEST(IntervalArithmetic, WithSeconds)
{
    // At precision 1 the 5 means half a second; three times that is 15 tenths, and ten of them
    // carry into the seconds.
    EXPECT_EQ(TDWDaySecondInterval(0u, 0u, 0u, 0u, 5u, false).Multiply(3, 1),
              TDWDaySecondInterval(0u, 0u, 0u, 1u, 5u, false));
    EXPECT_EQ(TDWHourSecondInterval(0u, 0u, 0u, 900000000u, false).Multiply(5, 9),
              TDWHourSecondInterval(0u, 0u, 4u, 500000000u, false));
    EXPECT_EQ(TDWSecondInterval(7u, 0u, false).Divide(8, 9), TDWSecondInterval(0u, 875000000u, false));
    // 3600 / 7 is 514.2857 seconds: 8 minutes, 34 seconds and 285 thousandths, with the rest cut
    // and not rounded.
    EXPECT_EQ(TDWHourSecondInterval(1u, 0u, 0u, 0u, false).Divide(7, 3),
              TDWHourSecondInterval(0u, 8u, 34u, 285u, false));
    EXPECT_EQ(TDWSecondInterval(10u, 0u, false).Divide(4.0, 2), TDWSecondInterval(2u, 50u, false));

    const TDWSecondInterval a(5u, 2u, false);
    const TDWSecondInterval b(3u, 5u, false);
    // 5.2 - 3.5 = 1.7, so the tenths have to borrow from the seconds.
    EXPECT_EQ(a.Subtract(b, 1), TDWSecondInterval(1u, 7u, false));
    EXPECT_EQ(b.Subtract(a, 1), TDWSecondInterval(1u, 7u, true));
    EXPECT_EQ(TDWSecondInterval(0u, 6u, false).Add(TDWSecondInterval(0u, 7u, false), 1),
              TDWSecondInterval(1u, 3u, false));
    const TDWSecondInterval self = a.Subtract(a, 1);
    EXPECT_EQ(self, TDWSecondInterval());
    EXPECT_FALSE(self.IsNegative);

    // The magnitude is 2147483648 seconds, one more than a signed 32-bit number holds, so the
    // factor must be widened before its sign is removed.
    EXPECT_EQ(TDWMinuteSecondInterval(0u, 1u, 0u, false).Multiply(INT32_MIN, 0),
              TDWMinuteSecondInterval(35791394u, 8u, 0u, true));
    const TDWDaySecondInterval top(999999999u, 23u, 59u, 59u, 0u, false);
    // One more second carries through every field and pushes the days past 999999999.
    EXPECT_EQ(KeyOf([&] { top.Add(TDWDaySecondInterval(0u, 0u, 0u, 1u, 0u, false), 0); }),
              "InvalidDaySecondIntervalValue");
    EXPECT_EQ(KeyOf([&] { top.Multiply(2, 0); }), "IntervalArithOverflow");

    // Counts above 2^32 seconds.
    const TDWDaySecondInterval big(60000u, 1u, 2u, 3u, 400u, false);
    EXPECT_EQ(big.Add(big, 3), TDWDaySecondInterval(120000u, 2u, 4u, 6u, 800u, false));
    // The fields tripled give 9 seconds and 1200 thousandths, so the expected value is written
    // with .200 and one second added for the carry.
    EXPECT_EQ(big.Multiply(3, 3), TDWDaySecondInterval(180000u, 3u, 6u, 9u, 200u, false).Add(
                                      TDWDaySecondInterval(0u, 0u, 0u, 1u, 0u, false), 3));
    EXPECT_EQ(big.Multiply(3, 3).Divide(3, 3), big);
    EXPECT_EQ(big.Multiply(2.0, 3), big.Add(big, 3));
    // A fraction times a huge factor passes 64 bits before it carries.
    EXPECT_EQ(TDWSecondInterval(0u, 1u, false).Multiply(100000000000000000ULL, 9),
              TDWSecondInterval(100000000u, 0u, false));
    // A quotient keeps the sign its rule gives, a zero included.
    TDWSecondInterval negativeZero;
    -negativeZero;
    // INT64_MIN, spelled as an expression. Its magnitude exceeds the dividend's count of
    // nanoseconds, so the quotient is cut to zero but keeps its negative sign.
    EXPECT_EQ(TDWSecondInterval(999999999u, 999999999u, false).Divide(-INT64_MAX - 1, 9),
              negativeZero);
}

TEST(IntervalArithmetic, ExactDecimals)
{
    const TDWExactNumericType oneAndHalf("1.5", true);
    EXPECT_EQ(TDWYearMonthInterval(1u, 1u, false) * oneAndHalf, TDWYearMonthInterval(1u, 7u, false));
    // Half a unit above the limit is an overflow here too, although cutting the fraction would
    // bring it back in range.
    EXPECT_EQ(KeyOf([] { TDWSingleFieldInterval(1u, false) * TDWExactNumericType("999999999.5", true); }),
              "IntervalArithOverflow");
    // 5000000000 is above the unsigned 32-bit maximum, and callers see the numeric range key here,
    // not the interval one.
    EXPECT_EQ(KeyOf([] { TDWSingleFieldInterval(1u, false) * TDWExactNumericType("5000000000", true); }),
              "TDWNumericOutOfRangeError");
    // A zero interval divided by an exact zero gives zero; the next check shows that other
    // dividends are refused.
    EXPECT_EQ(TDWDayHourInterval() / TDWExactNumericType("0", true), TDWDayHourInterval());
    EXPECT_EQ(KeyOf([] { TDWDayHourInterval(1u, 0u, false) / TDWExactNumericType("0", true); }),
              "InvalidArgumentParam");

    const TDWExactNumericType minusTwo("-2", true);
    TDWSecondInterval zero;
    // With an exact negative operand, multiplying zero gives a positive zero and dividing it a
    // negative one.
    EXPECT_FALSE(zero.Multiply(minusTwo, 3).IsNegative);
    EXPECT_TRUE(zero.Divide(minusTwo, 3).IsNegative);
    // 1.5 * 0.333 = 0.4995, cut to 499 thousandths.
    EXPECT_EQ(TDWSecondInterval(1u, 500u, false).Multiply(TDWExactNumericType("0.333", true), 3),
              TDWSecondInterval(0u, 499u, false));
    EXPECT_EQ(TDWHourSecondInterval(1u, 0u, 0u, 0u, false).Divide(TDWExactNumericType("7", true), 3),
              TDWHourSecondInterval(0u, 8u, 34u, 285u, false));
    const TDWDaySecondInterval big(60000u, 1u, 2u, 3u, 400u, false);
    EXPECT_EQ(big.Multiply(TDWExactNumericType("3", true), 3).Divide(TDWExactNumericType("3", true), 3),
              big);
    // 60000 days times 100000 are 6000000000 days, above the leading limit.
    EXPECT_EQ(KeyOf([&] { big.Multiply(TDWExactNumericType("100000", true), 3); }),
              "IntervalArithOverflow");
}

}  // namespace
