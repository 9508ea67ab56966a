// Interval kinds: construction, order, sort keys, hashing and the text forms
// in both throw modes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DateTimeTestUtil.h"
#include "TypedDataWrapper/MurmurHashUtility.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWDayHourInterval.h"
#include "TypedDataWrapper/TDWDayMinuteInterval.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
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

// Renders the nine-byte sort key as eighteen uppercase hex digits. Fixed width and uppercase
// matter: in ASCII '0'-'9' sort below 'A'-'F', so comparing two of these strings with < gives the
// same answer as comparing the raw key bytes, which the order test relies on.
std::string Key(const TDWDayHourInterval& in_value)
{
    unsigned char key[9];
    in_value.GetSortKey(key, 0);
    std::string hex;
    // Two hex digits and the NUL need three bytes, so four are enough for each pass.
    char byte[4];
    // The element type must stay unsigned: a signed char holding 0xFF would widen to a negative
    // int and print as more than two digits.
    for (unsigned char b : key) {
        snprintf(byte, sizeof byte, "%02X", b);
        hex += byte;
    }
    return hex;
}

TEST(Interval, ConstructionAndLimits)
{
    // A zero built with the negative flag loses its sign, so the constructor cannot produce
    // negative zero; tests that need one negate a default value instead.
    EXPECT_EQ(TDWDayHourInterval(0u, 0u, true), TDWDayHourInterval());
    EXPECT_FALSE(TDWDayHourInterval(0u, 0u, true).IsNegative);
    std::vector<std::string> params;
    // The hour runs from 0 to 23, so 24 is the first value refused. The error carries one
    // parameter with both fields in it, "1 24", not one parameter per field.
    EXPECT_EQ(KeyOf([] { TDWDayHourInterval(1u, 24u, false); }, &params),
              "InvalidDayHourIntervalValue");
    EXPECT_EQ(params, std::vector<std::string>{"1 24"});
    // The leading field holds at most nine digits: 999999999 passes and 1000000000, one more, is
    // refused.
    EXPECT_NO_THROW(TDWDayHourInterval(999999999u, 23u, false));
    EXPECT_EQ(KeyOf([] { TDWDayHourInterval(1000000000u, 0u, false); }),
              "InvalidDayHourIntervalValue");
    EXPECT_NO_THROW(TDWYearMonthInterval(1u, 11u, false));
    EXPECT_EQ(KeyOf([] { TDWYearMonthInterval(1u, 12u, false); }), "InvalidYearMonthIntervalValue");
    // Seconds stop at 59 here, and the next check holds minutes to the same limit. TDWTime
    // differs, since it accepts seconds up to 61.
    EXPECT_EQ(KeyOf([] { TDWDaySecondInterval(1u, 1u, 1u, 60u, 0u, false); }),
              "InvalidDaySecondIntervalValue");
    EXPECT_EQ(KeyOf([] { TDWDaySecondInterval(1u, 1u, 60u, 1u, 0u, false); }),
              "InvalidDaySecondIntervalValue");
    // The constructor ignores the fraction; Validate bounds it.
    EXPECT_NO_THROW(TDWDaySecondInterval(0u, 0u, 0u, 0u, 1000000000u, false));
    EXPECT_FALSE(TDWDaySecondInterval::Validate(0, 0, 0, 0, 1000000000u));
    // Both arguments may reach 999999999, but for different reasons: the first is the nine-digit
    // leading field, the second the fraction.
    EXPECT_TRUE(TDWSecondInterval::Validate(999999999u, 999999999u));
    EXPECT_FALSE(TDWSecondInterval::Validate(1000000000u, 0));
    EXPECT_EQ(KeyOf([] { TDWSingleFieldInterval(1000000000u, false); }),
              "InvalidSingleFieldIntervalValue");
    EXPECT_EQ(KeyOf([] { TDWHourMinuteInterval(1u, 60u, false); }),
              "InvalidHourMinuteIntervalValue");
    EXPECT_EQ(KeyOf([] { TDWMinuteSecondInterval(1u, 60u, 0u, false); }),
              "InvalidMinuteSecondIntervalValue");
    EXPECT_EQ(KeyOf([] { TDWHourSecondInterval(1u, 60u, 0u, 0u, false); }),
              "InvalidHourSecondIntervalValue");
    EXPECT_EQ(KeyOf([] { TDWDayMinuteInterval(1u, 24u, 0u, false); }),
              "InvalidDayMinuteIntervalValue");

    // Starts from a negative value so that the checks below can show that the marker overwrites
    // the numbers but leaves the sign alone.
    TDWDaySecondInterval marker(1u, 2u, 3u, 4u, 5u, true);
    marker.SetToInvalidValue();
    // The marker is the largest 32-bit value, far above any field limit, so IsValid can tell it
    // from real data.
    EXPECT_EQ(marker.Day, 4294967295u);
    EXPECT_EQ(marker.Fraction, 4294967295u);
    EXPECT_TRUE(marker.IsNegative);
    EXPECT_FALSE(marker.IsValid());

    // The sizes follow from four-byte fields, one sign byte and padding to a multiple of four: 4+1
    // becomes 8, 20+1 becomes 24 and 16+1 becomes 20. Adding or widening a field changes the image
    // and stops the build here.
    static_assert(sizeof(TDWSingleFieldInterval) == 8, "image");
    static_assert(sizeof(TDWDaySecondInterval) == 24, "image");
    static_assert(sizeof(TDWHourSecondInterval) == 20, "image");
}

TEST(Interval, OrderKeysAndHash)
{
    // Unary minus changes its operand in place, which is why the result can be dropped on the next
    // line. It flips the sign even for zero, unlike the constructor.
    TDWDayHourInterval negativeZero;
    -negativeZero;
    // Strictly ascending, so position alone predicts each comparison. Among negatives the larger
    // magnitude comes first, and negative zero is a separate value just below zero, not equal to
    // it.
    const TDWDayHourInterval ordered[] = {
        TDWDayHourInterval(2u, 0u, true), TDWDayHourInterval(1u, 0u, true), negativeZero,
        TDWDayHourInterval(), TDWDayHourInterval(0u, 1u, false), TDWDayHourInterval(1u, 0u, false)};
    const size_t count = sizeof ordered / sizeof ordered[0];
    // Compares each pair in both directions, and each value with itself, so the operators and the
    // sort key must agree on one total order.
    for (size_t i = 0; i < count; ++i) {
        for (size_t j = 0; j < count; ++j) {
            EXPECT_EQ(ordered[i] < ordered[j], i < j) << i << " " << j;
            EXPECT_EQ(ordered[i] > ordered[j], i > j) << i << " " << j;
            EXPECT_EQ(ordered[i] == ordered[j], i == j) << i << " " << j;
            EXPECT_EQ(ordered[i] <= ordered[j], i <= j);
            EXPECT_EQ(ordered[i] >= ordered[j], i >= j);
            // Sorting by key bytes has to match operator<; otherwise code that orders by key and
            // code that orders by value would disagree.
            EXPECT_EQ(Key(ordered[i]) < Key(ordered[j]), i < j) << i << " " << j;
        }
        unsigned char key[9];
        EXPECT_EQ(ordered[i].GetSortKey(key, 1), 9u);
        // Rebuilds the value from its key. The sign is compared separately so that negative zero
        // is seen to survive the trip, although the field constructor would drop it.
        const TDWDayHourInterval back(key, 9u, true);
        EXPECT_EQ(back, ordered[i]);
        EXPECT_EQ(back.IsNegative, ordered[i].IsNegative);
    }
    // Layout of the key: a sign byte, 01 for positive, then day and hour as four big-endian bytes
    // each. Big-endian order is what makes a bytewise comparison follow the numbers.
    EXPECT_EQ(Key(TDWDayHourInterval(3u, 5u, false)), "010000000300000005");
    // A negative key starts with 00 and holds the complement of each field: 3 becomes FFFFFFFC and
    // 5 becomes FFFFFFFA. A larger magnitude thus gives smaller bytes and sorts earlier.
    EXPECT_EQ(Key(TDWDayHourInterval(3u, 5u, true)), "00FFFFFFFCFFFFFFFA");
    EXPECT_EQ(Key(TDWDayHourInterval()), "010000000000000000");
    EXPECT_EQ(Key(negativeZero), "00FFFFFFFFFFFFFFFF");
    // The copy must keep the sign of negative zero. If it were lost, the negation below would
    // yield negative zero, which does not equal the default value.
    TDWDayHourInterval zeroAgain(negativeZero);
    EXPECT_EQ(-zeroAgain, TDWDayHourInterval());

    unsigned char big[21];
    // Key length is one sign byte plus four bytes per field: five fields give 21, a single field
    // gives 5. Padding is not part of the key.
    EXPECT_EQ(TDWDaySecondInterval().GetSortKey(big, 0), 21u);
    EXPECT_EQ(TDWSingleFieldInterval().GetSortKey(big, 0), 5u);

    // The hash covers the fields and the sign byte, never the padding.
    TDWDayHourInterval a(3u, 5u, false);
    TDWDayHourInterval b(3u, 5u, false);
    // Offset 9 is the first padding byte, after two four-byte fields and the sign byte. Hashing
    // sizeof bytes instead of 9 would make equal values hash differently.
    reinterpret_cast<unsigned char*>(&b)[9] = 0x5A;
    EXPECT_EQ(a.Hash(&a, 17), b.Hash(&b, 17));
    EXPECT_EQ(a.Hash(&a, 17), MurmurHashUtility::Hash(&a, 9, 17));
    TDWDayHourInterval c(3u, 5u, true);
    EXPECT_NE(a.Hash(&a, 17), c.Hash(&c, 17));

    // A positive key with day 1 and hour 24 in the big-endian layout, so its shape is right and
    // only the hour is out of range.
    unsigned char bad[9] = {1, 0, 0, 0, 1, 0, 0, 0, 24};
    // The key constructor reports the single-field error, not the day-hour one that the field
    // constructor uses for the same hour.
    EXPECT_EQ(KeyOf([&] { TDWDayHourInterval(bad, 9u, true); }),
              "InvalidSingleFieldIntervalValue");
    // Without the throw flag the out-of-range hour is kept as read; it is not replaced by the
    // marker.
    EXPECT_EQ(TDWDayHourInterval(bad, 9u, false).Hour, 24u);
}

// One parse: the kind, the text, the parser form, and the expected outcome in
// both throw modes.
template <typename K>
void ExpectParse(const char* in_text, const std::function<void(K&, bool)>& in_set,
                 const std::string& in_key, const std::string& in_param,
                 const std::string& in_quietText)
{
    // Separate objects for the two modes, so that nothing left by one parse can hide a failure of
    // the other.
    K quiet;
    in_set(quiet, false);
    K loud;
    std::vector<std::string> params;
    // An empty in_key means that no error is expected. This call has to come first: it runs the
    // parse and fills params, which the branches below read.
    EXPECT_EQ(KeyOf([&] { in_set(loud, true); }, &params), in_key) << in_text;
    if (!in_key.empty())
        EXPECT_EQ(params, std::vector<std::string>{in_param}) << in_text;
    else
        EXPECT_EQ(loud.ToString(), in_quietText) << in_text;
    // The quiet result is checked for failures too, since its text shows whether the fields were
    // kept or replaced by the marker.
    EXPECT_EQ(quiet.ToString(), in_quietText) << in_text;
}

TEST(IntervalText, DayHourTable)
{
    struct Case {
        const char* text;
        const char* key;
        const char* param;
        const char* quiet;  // ToString of the value without the flag
    };
    // Text of a value whose two fields both hold the marker, 2^32 - 1.
    const char* marker = "4294967295 4294967295";
    // A failure of form leaves the marker, while a mere range failure such as "3 24" keeps the
    // fields. The sign is taken off before the error text is built, so "-3 24" reports "3 24" and
    // "-" reports an empty string, yet the quiet value stays negative. Ten digits that fit 32 bits
    // exceed the precision and report "9"; 4294967296 does not fit and reports the whole text.
    const Case cases[] = {
        {"3 05", "", "", "3 05"},
        {"3 5", "", "", "3 05"},
        {"-3 05", "", "", "-3 05"},
        {"-0 00", "", "", "0 00"},
        {"3 +5", "", "", "3 05"},
        {"+3 5", "", "", "3 05"},
        {"3 24", "InvalidDayHourIntervalValue", "3 24", "3 24"},
        {"-3 24", "InvalidDayHourIntervalValue", "3 24", "-3 24"},
        {"3 -5", "InvalidDayHourIntervalValue", "3 -5", marker},
        {"1000000000 00", "LeadingPrecisionExceeded", "9", marker},
        {" 3 05", "InvalidDayHourIntervalValue", " 3 05", marker},
        {"3 05 ", "InvalidDayHourIntervalValue", "3 05 ", marker},
        {"3  05", "InvalidDayHourIntervalValue", "3  05", marker},
        {"305", "InvalidDayHourIntervalValue", "305", marker},
        {"-", "InvalidDayHourIntervalValue", "", "-4294967295 4294967295"},
        {"", "InvalidDayHourIntervalValue", "", marker},
        {"4294967296 00", "InvalidDayHourIntervalValue", "4294967296 00", marker},
    };
    for (const Case& c : cases) {
        ExpectParse<TDWDayHourInterval>(
            c.text,
            [&](TDWDayHourInterval& v, bool t) {
                v.Set(c.text, static_cast<uint32_t>(strlen(c.text)), 9u, t);
            },
            c.key, c.param, c.quiet);
    }
    // Three leading digits against a precision of two: the parameter is the permitted precision,
    // not the text.
    EXPECT_EQ(ParamOf([] { TDWDayHourInterval().Set("100 00", 6u, 2u, true); }), "2");
    EXPECT_EQ(TDWDayHourInterval(std::string("-3 05"), true), TDWDayHourInterval(3u, 5u, true));
    // The two digits of "30" exceed precision 1, so the quiet constructor yields the marker in
    // both fields.
    EXPECT_EQ(TDWDayHourInterval(talvik_wstring("30 05"), 1u, false).ToString(),
              "4294967295 4294967295");
}

TEST(IntervalText, DaySecondTable)
{
    struct Case {
        const char* text;
        int pl, pf;  // -1: the parser without precisions
        const char* key;
        const char* param;
        // Compared only for rows that parse; in failing rows the 0 is a filler.
        uint32_t fraction;
    };
    // With precisions the fraction is counted in units of the last permitted digit: at 6, ".5"
    // becomes 500000 and ".000001" becomes 1. Excess digits are an error, not rounded, and at
    // precision 0 even ".0" is too long. The same oversized day fails as a precision error with
    // precisions and as a value error without them.
    const Case cases[] = {
        {"1 02:03:04.5", 9, 6, "", "", 500000},
        {"1 02:03:04.000001", 9, 6, "", "", 1},
        {"1 02:03:04.1234567", 9, 6, "FractionalPrecisionExceeded", "6", 0},
        {"1 02:03:04", 9, 6, "", "", 0},
        {"1 02:03:04", -1, -1, "", "", 0},
        {"1 02:03:04.0", 9, 0, "FractionalPrecisionExceeded", "0", 0},
        // Without precisions the fraction keeps its scale, in nanoseconds:
        // read as the digits stand, .5 and .05 would both give 5.
        {"1 02:03:04.5", -1, -1, "", "", 500000000},
        {"1 02:03:04.05", -1, -1, "", "", 50000000},
        {"1 02:03:04.123456789", -1, -1, "", "", 123456789},
        {"1 02:03:04.1234567890", -1, -1, "FractionalPrecisionExceeded", "9", 0},
        {"1000000000 00:00:00", -1, -1, "InvalidDaySecondIntervalValue", "1000000000 00:00:00", 0},
        {"1000000000 00:00:00", 9, 6, "LeadingPrecisionExceeded", "9", 0},
        {"1 02:03.5", 9, 6, "InvalidDaySecondIntervalValue", "1 02:03.5", 0},
        {"1 02:03.5", -1, -1, "InvalidDaySecondIntervalValue", "1 02:03.5", 0},
        {"1 02:03:04:05", -1, -1, "InvalidDaySecondIntervalValue", "1 02:03:04:05", 0},
        {"-1 02:03:60", -1, -1, "InvalidDaySecondIntervalValue", "1 02:03:60", 0},
        {"1x 02:03:04", 9, 6, "InvalidDaySecondIntervalValue", "1x 02:03:04", 0},
    };
    for (const Case& c : cases) {
        const uint32_t length = static_cast<uint32_t>(strlen(c.text));
        // Picks the overload from the row, so both parsers run through the same checks.
        auto set = [&](TDWDaySecondInterval& v, bool t) {
            if (c.pl < 0)
                v.Set(c.text, length, t);
            else
                v.Set(c.text, length, static_cast<uint32_t>(c.pl), static_cast<uint32_t>(c.pf), t);
        };
        TDWDaySecondInterval loud;
        std::vector<std::string> params;
        EXPECT_EQ(KeyOf([&] { set(loud, true); }, &params), c.key) << c.text;
        TDWDaySecondInterval quiet;
        set(quiet, false);
        if (*c.key) {
            EXPECT_EQ(params, std::vector<std::string>{c.param}) << c.text;
            // Only a range failure keeps the fields as read.
            const bool rangeOnly = quiet.Day == 1000000000u || quiet.Second == 60u;
            // For "-1 02:03:60" the quiet value still has Second 60, so the fraction must not be
            // the marker. For "1x 02:03:04" the fields are the marker, so it must be.
            EXPECT_EQ(quiet.Fraction == 4294967295u, !rangeOnly) << c.text;
        } else {
            EXPECT_EQ(loud.Fraction, c.fraction) << c.text;
            EXPECT_EQ(quiet.Fraction, c.fraction) << c.text;
            // These constants hold for the whole branch because the rows that parse all begin with
            // "1 02:03:04".
            EXPECT_EQ(loud.Day, 1u);
            EXPECT_EQ(loud.Hour, 2u);
            EXPECT_EQ(loud.Minute, 3u);
            EXPECT_EQ(loud.Second, 4u);
        }
    }
    TDWDaySecondInterval v(1u, 2u, 3u, 4u, 500000u, false);
    // The fraction is stored without its scale, so the precision passed decides how it reads:
    // 500000 is half a second at the default six digits but half a millisecond at nine.
    EXPECT_EQ(v.ToString(), "1 02:03:04.500000");
    EXPECT_EQ(v.ToString(9), "1 02:03:04.000500000");
    EXPECT_EQ(v.ToString(3), "1 02:03:04.500");
    // A zero fraction drops the point and the digits, even when nine are asked for.
    v.Fraction = 0;
    EXPECT_EQ(v.ToString(9), "1 02:03:04");
    // At fractional precision 3 the unit is a thousandth, so ".5" is stored as 500.
    EXPECT_EQ(TDWDaySecondInterval(talvik_wstring("-1 02:03:04.5"), 9u, 3u, true).Fraction, 500u);
}

TEST(IntervalText, OtherKinds)
{
    // A one-digit month is accepted on input, though ToString writes two digits.
    EXPECT_EQ(TDWYearMonthInterval("1-6", true), TDWYearMonthInterval(1u, 6u, false));
    // The first minus is the sign and the second is the separator.
    EXPECT_EQ(TDWYearMonthInterval("-1-06", true), TDWYearMonthInterval(1u, 6u, true));
    EXPECT_EQ(KeyOf([] { TDWYearMonthInterval("1-12", true); }), "InvalidYearMonthIntervalValue");
    EXPECT_EQ(TDWYearMonthInterval(1u, 6u, false).ToString(), "1-06");
    EXPECT_EQ(TDWMinuteSecondInterval("5:07", true), TDWMinuteSecondInterval(5u, 7u, 0u, false));
    EXPECT_EQ(KeyOf([] { TDWMinuteSecondInterval("5.7", true); }),
              "InvalidMinuteSecondIntervalValue");
    EXPECT_EQ(TDWSecondInterval("42", true), TDWSecondInterval(42u, 0u, false));
    // A point needs digits on both sides: neither "42." nor ".5" is accepted.
    EXPECT_EQ(KeyOf([] { TDWSecondInterval("42.", true); }), "InvalidSecondIntervalValue");
    EXPECT_EQ(KeyOf([] { TDWSecondInterval(".5", true); }), "InvalidSecondIntervalValue");
    EXPECT_EQ(TDWSingleFieldInterval("+15", true), TDWSingleFieldInterval(15u, false));
    EXPECT_FALSE(TDWSingleFieldInterval("-0", true).IsNegative);
    // Parsing ten digits gives the precision error, although the constructor taking a number
    // reports the same value as InvalidSingleFieldIntervalValue.
    EXPECT_EQ(KeyOf([] { TDWSingleFieldInterval("1000000000", true); }),
              "LeadingPrecisionExceeded");
    EXPECT_EQ(KeyOf([] { TDWSingleFieldInterval("-", true); }), "InvalidSingleFieldIntervalValue");
    // The sign is stripped from the reported text here as well.
    EXPECT_EQ(ParamOf([] { TDWSingleFieldInterval("-12x", true); }), "12x");
    EXPECT_EQ(TDWSingleFieldInterval("-12", true).ToString(), "-12");
    EXPECT_EQ(TDWHourMinuteInterval(talvik_wstring("10:30"), true),
              TDWHourMinuteInterval("10:30", true));
    EXPECT_EQ(TDWDayMinuteInterval("2 03:04", true).ToString(), "2 03:04");
    // The leading hour is not held to 23. With no precision given, ".25" is read as 250000000 and
    // written back with nine digits.
    EXPECT_EQ(TDWHourSecondInterval("100:00:01.25", true).ToString(), "100:00:01.250000000");
    // A precision of -1 leaves out the fraction although it is 4, not zero.
    EXPECT_EQ(TDWHourSecondInterval(1u, 2u, 3u, 4u, false).ToString(int16_t(-1)), "1:02:03");
    TDWDayHourInterval negativeZero;
    -negativeZero;
    // Negative zero prints its sign, but parsing "-0 00" drops it, so this one value does not
    // survive a trip through text.
    EXPECT_EQ(negativeZero.ToString(), "-0 00");
}

TEST(IntervalDeath, BrokenCallsStop)
{
    // The threadsafe style starts the test binary afresh for the child process, so the death
    // checks do not depend on threads already running in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The cast selects the const char* constructor. A null pointer is a broken call, not bad data,
    // so it stops the process even though the throw flag is set.
    EXPECT_DEATH(TDWDayHourInterval(static_cast<const char*>(nullptr), true),
                 "Assertion Failed: in_value");
    // The expected message is a regular expression, hence the escaped brackets and dots; the line
    // number is matched loosely so that edits to the header do not break the test. Precision 10 is
    // what trips the upper bound.
    EXPECT_DEATH(TDWSecondInterval(1u, 0u, false).Add(TDWSecondInterval(1u, 0u, false), 10),
                 "AddFracSecs\\(\\) at \\./Include/DataTypeUtilities:[0-9]+ for reason: "
                 "Assertion Failed: \\(0 <= in_precision\\) && "
                 "\\(TDW_INTERVAL_MAX_FRACTION_PRECISION >= in_precision\\)");
    EXPECT_DEATH(
        {
            TDWDate date;
            date.Month = 13;
            date.ClampToLastDayOfMonth();
        },
        "Assertion Failed: 1 <= Month && 12 >= Month");
}

}  // namespace
