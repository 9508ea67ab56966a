// Times: parsing in both throw modes, text and fraction digits, order, the
// difference and moving by seconds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DateTimeTestUtil.h"
#include "TypedDataWrapper/TDWHourSecondInterval.h"
#include "TypedDataWrapper/TDWTime.h"

using namespace Talvik::Support;
using datetime_test::KeyOf;
using datetime_test::ParamOf;

namespace {

// Recognises the value that a quiet parse leaves on failure: every field at the maximum of its
// width, 16 bits for the clock fields and 32 for the fraction. Comparing all four fields catches a
// partly overwritten marker.
bool IsMarker(const TDWTime& t)
{
    return t.Hour == 65535 && t.Minute == 65535 && t.Second == 65535 && t.Fraction == 4294967295u;
}

TEST(TDWTime, ParseTable)
{
    struct Case {
        const char* text;
        const char* key;
        // For rows that fail, these are the fields already stored when the exception left, not a
        // parsed result.
        unsigned hour, minute, second, fraction;
    };
    // Set checks form, not range, so "99:99:99" parses. Errors in length or separators give
    // InvalidTimeFormat before anything is stored, hence the zeros. A bad character gives
    // InvalidTimeValue, and one after the seconds leaves 12, 34 and 56 in place.
    const Case cases[] = {
        {"12:34:56", "", 12, 34, 56, 0},
        {"12:34:56.5", "", 12, 34, 56, 500000000},
        {"12:34:56.123456789", "", 12, 34, 56, 123456789},
        {"00:00:00.000000001", "", 0, 0, 0, 1},
        {"99:99:99", "", 99, 99, 99, 0},
        {"12:34:56.1234567890", "InvalidTimeFormat", 0, 0, 0, 0},
        {"12:34:56.", "InvalidTimeValue", 12, 34, 56, 0},
        {"12:34:56 ", "InvalidTimeValue", 12, 34, 56, 0},
        {"12:34:56x", "InvalidTimeValue", 12, 34, 56, 0},
        {"12:34:56.5a", "InvalidTimeValue", 12, 34, 56, 0},
        {"1:34:56", "InvalidTimeFormat", 0, 0, 0, 0},
        {"12-34-56", "InvalidTimeFormat", 0, 0, 0, 0},
        {"a2:34:56", "InvalidTimeValue", 0, 0, 0, 0},
        {"+2:34:56", "InvalidTimeValue", 0, 0, 0, 0},
        {"", "InvalidTimeFormat", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TDWTime quiet;
        quiet.Set(c.text, false);
        TDWTime loud;
        std::vector<std::string> params;
        EXPECT_EQ(KeyOf([&] { loud.Set(c.text, true); }, &params), c.key) << c.text;
        if (*c.key) {
            // Quiet mode replaces even the fields that were read correctly, unlike the throwing
            // mode checked below.
            EXPECT_TRUE(IsMarker(quiet)) << c.text;
            EXPECT_EQ(params, std::vector<std::string>{c.text});
            // A throw leaves the fields parsed before the failing one.
            EXPECT_EQ(loud.Hour, c.hour) << c.text;
            EXPECT_EQ(loud.Minute, c.minute) << c.text;
            EXPECT_EQ(loud.Second, c.second) << c.text;
            EXPECT_EQ(loud.Fraction, c.fraction) << c.text;
        } else {
            EXPECT_EQ(quiet.Hour, c.hour) << c.text;
            EXPECT_EQ(quiet.Minute, c.minute) << c.text;
            EXPECT_EQ(quiet.Second, c.second) << c.text;
            EXPECT_EQ(quiet.Fraction, c.fraction) << c.text;
            EXPECT_EQ(quiet, loud);
        }
    }
    // The constructor adds the range check that Set leaves out, so the text accepted in the table
    // throws here. Without the flag it yields a value that IsValid rejects.
    EXPECT_EQ(ParamOf([] { TDWTime("99:99:99", true); }), "99:99:99");
    EXPECT_FALSE(TDWTime("99:99:99", false).IsValid());
    EXPECT_EQ(TDWTime(talvik_wstring("01:02:03.25"), true), TDWTime(1, 2, 3, 250000000));
    // A null pointer with a non-zero length is reported as a format error; the cast picks the
    // narrow-character overload.
    EXPECT_EQ(KeyOf([] { TDWTime().Set(static_cast<const char*>(nullptr), 8u, true); }),
              "InvalidTimeFormat");
}

TEST(TDWTime, ValidityAndText)
{
    // Seconds run to 61 to leave room for leap seconds, so 62 is the first one refused.
    EXPECT_TRUE(TDWTime::Validate(23, 59, 61, 999999999));
    EXPECT_FALSE(TDWTime::Validate(24, 0, 0, 0));
    EXPECT_FALSE(TDWTime::Validate(23, 60, 0, 0));
    EXPECT_FALSE(TDWTime::Validate(23, 59, 62, 0));
    EXPECT_FALSE(TDWTime::Validate(0, 0, 0, 1000000000));
    EXPECT_EQ(KeyOf([] { TDWTime(24, 0, 0, 0); }), "InvalidDatetimeValue");

    const TDWTime t(1, 2, 3, 0);
    EXPECT_EQ(t.ToString(0, true), "01:02:03");
    // The last argument decides what a zero fraction looks like: true writes the zeros, false
    // drops the point as well.
    EXPECT_EQ(t.ToString(3, true), "01:02:03.000");
    EXPECT_EQ(t.ToString(3, false), "01:02:03");
    EXPECT_EQ(TDWTime(23, 59, 59, 123456789).ToString(3, false), "23:59:59.123");
    EXPECT_EQ(TDWTime(23, 59, 59, 123456789).ToString(9, false), "23:59:59.123456789");
    // Digits are cut, not rounded, from the nine-digit form: 5 is 000000005 and its first three
    // digits are 000. The point stays because the fraction itself is not zero, even though the
    // digits shown are.
    EXPECT_EQ(TDWTime(23, 59, 59, 5).ToString(3, false), "23:59:59.000");
    EXPECT_EQ(TDWTime(23, 59, 59, 5000000).ToString(3, false), "23:59:59.005");
    // As nine digits 99 is 000000099, so seven digits show only zeros.
    EXPECT_EQ(TDWTime(23, 59, 59, 99).ToString(7, false), "23:59:59.0000000");
    // The failed quiet parse leaves the marker, and turning that into text throws.
    EXPECT_EQ(KeyOf([] { TDWTime("x", false).ToString(0, false); }), "NumToStrConvFailed");

    // The fraction writer stops at its NUL and touches nothing beyond it.
    char buffer[16];
    // The '#' fill makes a write past the end visible.
    memset(buffer, '#', sizeof buffer);
    memset(buffer, '0', 4);
    // The length of 5 covers the point, three digits and the NUL, so buffer[5] is the first byte
    // that must stay untouched.
    TDWTime::AppendFractionString(123456789, 3, buffer, 5, false);
    EXPECT_STREQ(buffer, ".123");
    EXPECT_EQ(buffer[5], '#');
    TDWTime::AppendFractionString(0, 3, buffer, 5, false);
    EXPECT_STREQ(buffer, "");
}

TEST(TDWTime, OrderKeysAndHash)
{
    const TDWTime a(12, 0, 0, 1);
    const TDWTime b(12, 0, 0, 2);
    EXPECT_TRUE(a != b && a < b && b > a && a <= b && b >= a);
    // Ten bytes: three 16-bit fields and the 32-bit fraction. The two padding bytes of the 12-byte
    // object are left out.
    unsigned char ka[10], kb[10];
    EXPECT_EQ(a.GetSortKey(ka, 10), 10u);
    b.GetSortKey(kb, 10);
    EXPECT_LT(memcmp(ka, kb, 10), 0);
    EXPECT_EQ(TDWTime(ka, 10u, true), a);
    // The hash leaves out the fraction, so times that differ only there collide although they are
    // not equal. A match on the hash must still be confirmed with ==.
    EXPECT_EQ(a.Hash(&a, 5), b.Hash(&b, 5));
    const TDWTime c(12, 0, 1, 1);
    EXPECT_NE(a.Hash(&a, 5), c.Hash(&c, 5));
    static_assert(sizeof(TDWTime) == 12, "storage image");
}

TEST(TDWTime, Difference)
{
    // The smaller time comes first, so the sign is negative and the fields hold the magnitude:
    // 86399.999999999 - 0.000000001 = 86399.999999998 seconds.
    const TDWHourSecondInterval d = TDWTime(0, 0, 0, 1) - TDWTime(23, 59, 59, 999999999);
    EXPECT_TRUE(d.IsNegative);
    EXPECT_EQ(d.Hour, 23u);
    EXPECT_EQ(d.Minute, 59u);
    EXPECT_EQ(d.Second, 59u);
    EXPECT_EQ(d.Fraction, 999999998u);
    // 23:59:61 is 86401 seconds after midnight, which gives 24:00:01; the hour is not wrapped at
    // 24.
    const TDWHourSecondInterval leap = TDWTime(23, 59, 61, 0) - TDWTime();
    EXPECT_EQ(leap.Hour, 24u);
    EXPECT_EQ(leap.Second, 1u);
    const TDWHourSecondInterval zero = TDWTime(5, 6, 7, 8) - TDWTime(5, 6, 7, 8);
    EXPECT_EQ(zero, TDWHourSecondInterval());
}

TEST(TDWTime, AddSeconds)
{
    struct Case {
        TDWTime start;
        int64_t seconds;
        // Has no sign of its own and moves in the direction of seconds: from 100 ns, -1 with 200
        // goes back 1.0000002 s and lands on 23:59:58.999999900.
        uint32_t fractions;
        TDWTime result;
        // Whole days crossed, negative when moving back past midnight.
        int64_t carry;
    };
    // Leap seconds are normalised even when nothing is added: 23:59:60 plus 0 is midnight with
    // carry 1. In the extreme rows the start's 43200 seconds cannot simply be added to INT64_MAX;
    // that count is 106751991167300 days and 55807 seconds, and 55807 + 43200 = 99007 gives one
    // more day and 03:30:07.
    const Case cases[] = {
        {TDWTime(), -1, 0, TDWTime(23, 59, 59, 0), -1},
        {TDWTime(23, 59, 59, 999999999), 0, 1, TDWTime(), 1},
        {TDWTime(0, 0, 0, 100), -1, 200, TDWTime(23, 59, 58, 999999900), -1},
        {TDWTime(1, 2, 3, 4), -86400LL * 1000 - 7, 999999999, TDWTime(1, 1, 55, 5), -1000},
        {TDWTime(23, 59, 61, 0), 86399, 0, TDWTime(), 2},
        {TDWTime(23, 59, 60, 0), 0, 0, TDWTime(), 1},
        {TDWTime(12, 0, 0, 0), INT64_MAX, 0, TDWTime(3, 30, 7, 0), 106751991167301LL},
        {TDWTime(12, 0, 0, 0), INT64_MIN, 0, TDWTime(20, 29, 52, 0), -106751991167301LL},
    };
    for (const Case& c : cases) {
        // Preset to a value that no row expects, so a carry left unwritten would show.
        int64_t carry = 99;
        const TDWTime got = c.start.AddSeconds(c.seconds, c.fractions, carry);
        EXPECT_EQ(got, c.result) << c.start.ToString(9, false) << " + " << c.seconds << " -> "
                                 << got.ToString(9, false);
        EXPECT_EQ(carry, c.carry) << c.start.ToString(9, false) << " + " << c.seconds;
    }
    EXPECT_EQ(TDWTime(0, 0, 10, 0).SubtractSeconds(3, 0), TDWTime(0, 0, 7, 0));
    // INT64_MIN has no positive counterpart in 64 bits, so the expected value is reached in two
    // steps, INT64_MAX and then 1.
    EXPECT_EQ(TDWTime(12, 0, 0, 0).SubtractSeconds(INT64_MIN, 0),
              TDWTime(12, 0, 0, 0).AddSeconds(INT64_MAX, 0).AddSeconds(1, 0));
    int64_t carry = 7;
    // A fraction of 1000000000 would be a full second and is refused; carry keeps its 7 because
    // the throw comes before it is written.
    EXPECT_EQ(KeyOf([&] { TDWTime().AddSeconds(0, 1000000000, carry); }),
              "FractionalPrecisionExceeded");
    EXPECT_EQ(carry, 7);
    EXPECT_EQ(ParamOf([&] { TDWTime().AddSeconds(0, 1000000000, carry); }), "1000000000");
    EXPECT_EQ(KeyOf([&] { TDWTime("bad", false).AddSeconds(1, 0, carry); }), "NumToStrConvFailed");
    // This constructor's error carries no parameter, whereas AddSeconds below reports the time as
    // text.
    EXPECT_EQ(ParamOf([&] { TDWTime(24, 0, 0, 0); }), "<0 params>");
    TDWTime late;
    // Set directly, because the constructor would refuse hour 24; AddSeconds has to check its own
    // start value.
    late.Hour = 24;
    EXPECT_EQ(ParamOf([&] { late.AddSeconds(1, 0); }), "24:00:00");
}

}  // namespace
