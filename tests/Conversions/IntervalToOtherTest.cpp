/*
 * Converts interval values to text and to integers and compares the result, the reported length
 * and the posted notice with expected ones. The text tests go through the two ToText overloads,
 * which fill a buffer with '#' so that an untouched buffer can be told from a written one, and
 * most compare through Expect. In these tests the length goes in as the capacity, terminator
 * included, and comes back as a character count without it. A text of n characters therefore needs
 * a capacity of n + 1. The integer tests pass magnitude and sign separately and reach the target
 * only through its reference.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "ConversionTestSupport.h"
#include "TypedDataWrapper/Conversions/IntervalToOtherTypesConversion.h"
#include "TypedDataWrapper/TDWDayHourInterval.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"

using namespace Talvik::Support;
using conv_test::RecordingConversionListener;

namespace {

using Conv = IntervalToOtherTypesConversion;

// One conversion's outcome. The length is kept even when nothing was written, because a refused
// conversion may still report how long the whole text would have been.
struct TextResult {
    std::string text;  // "<nothing>" when the buffer was left alone
    int32_t length;
    std::string post;
};

// Overload for kinds that have no seconds, so no fraction precision is passed. The capacity must
// not exceed the 64 bytes of the local buffer, since the converter is told only the capacity.
template <typename V>
TextResult ToText(const V& in_value, int32_t in_capacity, uint32_t in_leading, bool in_pad)
{
    char buffer[64];
    std::memset(buffer, '#', sizeof(buffer));
    int32_t length = in_capacity;
    RecordingConversionListener listener;
    Conv::ConvertToChar(in_value, 0, buffer, length, in_leading, &listener, in_pad);
    // No interval text starts with '#', so the first byte alone shows whether anything was
    // written. An empty text would put a terminator there and count as written.
    const bool untouched = buffer[0] == '#';
    return {untouched ? "<nothing>" : std::string(buffer), length, listener.Only()};
}

// Overload for kinds with seconds. The fourth argument picks the overload: bool means no fraction,
// int16_t a fraction precision. That is why callers write int16_t(3); a plain 3 converts equally
// well to either type and would be ambiguous.
template <typename V>
TextResult ToText(const V& in_value, int32_t in_capacity, uint32_t in_leading, int16_t in_fraction,
                  bool in_pad = false)
{
    char buffer[64];
    std::memset(buffer, '#', sizeof(buffer));
    int32_t length = in_capacity;
    RecordingConversionListener listener;
    Conv::ConvertToChar(in_value, 0, buffer, length, in_leading, in_fraction, &listener, in_pad);
    const bool untouched = buffer[0] == '#';
    // Nothing may be written past the capacity.
    for (int32_t i = in_capacity; i < static_cast<int32_t>(sizeof(buffer)); ++i)
        EXPECT_EQ('#', buffer[i]) << "byte " << i;
    return {untouched ? "<nothing>" : std::string(buffer), length, listener.Only()};
}

// Failures are reported at the lines below and not at the calling row, so the expected text in the
// message is what identifies the row.
void Expect(const TextResult& in_actual, const std::string& in_text, int32_t in_length,
            const std::string& in_post)
{
    EXPECT_EQ(in_text, in_actual.text);
    EXPECT_EQ(in_length, in_actual.length);
    EXPECT_EQ(in_post, in_actual.post);
}

// Fields after the leading one have two digits, and only the leading one depends on in_pad: 3 days
// 5 hours is "3 05", or "03 05" at leading precision 2. Its four characters fit a capacity of 5
// but not 4, and these kinds have no fraction to cut, so 4 writes nothing.
TEST(IntervalToOtherTest, KindsWithoutSeconds)
{
    const TDWDayHourInterval dh(3, 5, false);
    Expect(ToText(dh, 10, 2, false), "3 05", 4, conv_test::NONE);
    Expect(ToText(dh, 10, 2, true), "03 05", 5, conv_test::NONE);
    Expect(ToText(TDWDayHourInterval(3, 5, true), 10, 2, false), "-3 05", 5, conv_test::NONE);
    Expect(ToText(dh, 5, 2, false), "3 05", 4, conv_test::NONE);
    Expect(ToText(dh, 4, 2, false), "<nothing>", 4, conv_test::UNKNOWN_RANGE);
    Expect(ToText(TDWYearMonthInterval(1, 2, false), 10, 2, false), "1-02", 4, conv_test::NONE);
    Expect(ToText(TDWSingleFieldInterval(14, false), 10, 2, false), "14", 2, conv_test::NONE);
    // A leading field longer than its precision is written whole.
    Expect(ToText(TDWSingleFieldInterval(123456, true), 10, 2, true), "-123456", 7,
           conv_test::NONE);
}

// With the fraction 500 at precision 3 the whole text "1 02:03:04.500" has 14 characters. A
// smaller capacity c keeps the first c - 1 of them if the cut falls at an allowed place, and
// otherwise nothing is written and the length reports all 14.
TEST(IntervalToOtherTest, KindsWithSeconds)
{
    const TDWDaySecondInterval v(1, 2, 3, 4, 500, false);
    const TDWDaySecondInterval neg(1, 2, 3, 4, 500, true);
    Expect(ToText(v, 20, 2, int16_t(3)), "1 02:03:04.500", 14, conv_test::NONE);
    Expect(ToText(TDWDaySecondInterval(1, 2, 3, 4, 0, false), 20, 2, int16_t(0)), "1 02:03:04", 10,
           conv_test::NONE);
    Expect(ToText(v, 15, 2, int16_t(3)), "1 02:03:04.500", 14, conv_test::NONE);
    // Capacity 13 leaves 12 characters, which end inside the fraction. The argument of FractTrunc
    // is 1 for a positive value and 0 for a negative one, as the next row shows.
    Expect(ToText(v, 13, 2, int16_t(3)), "1 02:03:04.5", 12, conv_test::FractTrunc(1));
    Expect(ToText(neg, 14, 2, int16_t(3)), "-1 02:03:04.5", 13, conv_test::FractTrunc(0));
    Expect(ToText(v, 12, 2, int16_t(3)), "1 02:03:04.", 11, conv_test::FractTrunc(1));
    Expect(ToText(v, 11, 2, int16_t(3)), "1 02:03:04", 10, conv_test::FractTrunc(1));
    // Whole trailing fields are cut away; a cut that splits a field's
    // digits ("1 02:03:0") would read as another value.
    Expect(ToText(v, 8, 2, int16_t(3)), "1 02:03", 7, conv_test::FractTrunc(1));
    Expect(ToText(v, 6, 2, int16_t(3)), "1 02:", 5, conv_test::FractTrunc(1));
    // Nine characters would end in "04" cut to "0", and the six of the next row in "03" cut to
    // "0". The converter refuses and does not fall back to a shorter cut, although capacity 8 by
    // itself succeeds.
    Expect(ToText(v, 10, 2, int16_t(3)), "<nothing>", 14, conv_test::UNKNOWN_RANGE);
    Expect(ToText(v, 7, 2, int16_t(3)), "<nothing>", 14, conv_test::UNKNOWN_RANGE);
    // Not above the sign and the leading precision's digits.
    Expect(ToText(v, 3, 2, int16_t(3)), "<nothing>", 14, conv_test::UNKNOWN_RANGE);
    // Unpadded, the test is on the precision, not the digits written.
    Expect(ToText(TDWDaySecondInterval(5, 1, 2, 3, 123, true), 10, 9, int16_t(3)), "<nothing>", 15,
           conv_test::UNKNOWN_RANGE);
    // A leading field longer than its precision is never cut into.
    Expect(ToText(TDWSecondInterval(12345, 5, false), 5, 2, int16_t(1)), "<nothing>", 7,
           conv_test::UNKNOWN_RANGE);
    Expect(ToText(TDWSecondInterval(12345, 5, false), 7, 2, int16_t(1)), "12345.", 6,
           conv_test::FractTrunc(1));
    // The fraction counts units of its last place, so 25 at precision 3 is written as 025.
    Expect(ToText(TDWSecondInterval(7, 25, false), 10, 2, int16_t(3)), "7.025", 5,
           conv_test::NONE);
    // A fraction with more digits than its precision is no value of the type.
    Expect(ToText(v, 20, 2, int16_t(2)), "<nothing>", 20, conv_test::UNKNOWN_RANGE);
}

TEST(IntervalToOtherTest, EveryCapacityStaysInBounds)
{
    // Negative values, P 0 to 9, capacities 0 to n + 2: nothing is written
    // past the capacity (checked inside ToText) and every outcome is one of
    // the three forms.
    for (int16_t p = 0; p <= 9; ++p) {
        for (uint32_t lead = 0; lead <= 9; ++lead) {
            // The fraction is 1 when there are fraction digits, which fits every precision from 1
            // up, and 0 when P is 0. The day count 123 is longer than leading precisions 0 to 2,
            // so the uncut leading field is covered too.
            const TDWDaySecondInterval v(123, 23, 59, 58, p ? 1 : 0, true);
            // The longest text is a sign, 9 leading digits, 9 characters for the time, a point and
            // 9 fraction digits, 29 in all. A capacity of 64 thus gives the whole text to compare
            // the others with.
            const TextResult whole = ToText(v, 64, lead, p, true);
            ASSERT_EQ(conv_test::NONE, whole.post);
            const int32_t n = whole.length;
            for (int32_t capacity = 0; capacity <= n + 2; ++capacity) {
                const TextResult r = ToText(v, capacity, lead, p, true);
                // The capacity must be above n, not equal to it, because the terminator takes one
                // byte.
                if (capacity > n) {
                    EXPECT_EQ(whole.text, r.text);
                } else if (r.post == conv_test::UNKNOWN_RANGE) {
                    EXPECT_EQ("<nothing>", r.text);
                    EXPECT_EQ(n, r.length);
                } else {
                    EXPECT_EQ(conv_test::FractTrunc(0), r.post);
                    EXPECT_EQ(capacity - 1, r.length);
                    EXPECT_EQ(whole.text.substr(0, capacity - 1), r.text);
                    // A cut text needs room for the sign, the leading precision's digits and the
                    // terminator.
                    EXPECT_GT(capacity, static_cast<int32_t>(lead) + 1);
                    // The cut never splits the digits of a whole field.
                    const size_t cut = static_cast<size_t>(r.length);
                    // n - p - 1 is the index of the point. For lead 5 and P 3 the text "-00123
                    // 23:59:58.001" has n = 19 and the point at 15, so a length of 16 or more
                    // reaches into the fraction, where a cut between digits is allowed.
                    const bool inFraction = p > 0 && r.length > n - p - 1;
                    EXPECT_TRUE(inFraction || !std::isdigit(static_cast<unsigned char>(whole.text[cut - 1])) ||
                                !std::isdigit(static_cast<unsigned char>(whole.text[cut])))
                        << r.text;
                }
            }
        }
    }
}

// With no buffer the call works as a length query: the incoming 0 is not taken as a capacity that
// is too small, and the 14 characters of "1 02:03:04.500" are reported without a notice.
TEST(IntervalToOtherTest, NullTargetReportsLength)
{
    int32_t length = 0;
    uint32_t leading = 2;
    int16_t fraction = 3;
    RecordingConversionListener listener;
    Conv::ConvertToChar(TDWDaySecondInterval(1, 2, 3, 4, 500, false), 0, nullptr, length, leading,
                        fraction, &listener, false);
    EXPECT_EQ(14, length);
    EXPECT_TRUE(listener.Empty());
}

// The signed char rows sit on both sides of the limits: magnitude 128 fits only with the sign set,
// as -128, while 129 is below the minimum. The last row offers a target of 0 bytes, which is
// refused whatever the value.
TEST(IntervalToOtherTest, ToInteger)
{
    struct Case {
        uint32_t value;
        bool negative;
        int32_t length;
        bool ok;
        int stored;
        std::string post;
    };
    const Case cases[] = {
        {100, false, 1, true, 100, conv_test::NONE},
        {200, false, 1, false, 0, conv_test::ABOVE},
        {128, true, 1, true, -128, conv_test::NONE},
        {129, true, 1, false, 0, conv_test::BELOW},
        {5, false, 0, false, 0, conv_test::UNKNOWN_RANGE},
    };
    for (const Case& c : cases) {
        RecordingConversionListener listener;
        signed char target = 0;
        int32_t length = c.length;
        EXPECT_EQ(c.ok, Conv::ConvertToIntegerHelper(c.value, c.negative, target, length, &listener));
        // The target is compared only after a success, so what a refused conversion leaves in it
        // is not pinned down here.
        if (c.ok) {
            EXPECT_EQ(c.stored, target);
        }
        EXPECT_EQ(c.post, listener.Only());
    }
    RecordingConversionListener listener;
    unsigned char u = 0;
    int32_t length = 1;
    EXPECT_FALSE(Conv::ConvertToIntegerHelper(5u, true, u, length, &listener));
    EXPECT_EQ(conv_test::BELOW, listener.Only());
    // A negative zero is 0, in range of an unsigned type too (not "below
    // the minimum").
    RecordingConversionListener zero;
    u = 7;
    EXPECT_TRUE(Conv::ConvertToIntegerHelper(0u, true, u, length, &zero));
    EXPECT_EQ(0, u);
    EXPECT_TRUE(zero.Empty());
    // The largest 32-bit magnitude with a minus sign does not fit 32 bits, so the value has to be
    // widened before it is negated.
    long long big = 0;
    length = 8;
    EXPECT_TRUE(Conv::ConvertToIntegerHelper(4294967295u, true, big, length, &listener));
    EXPECT_EQ(-4294967295LL, big);
}

// ConvertToIntegerHelper receives only the whole seconds and cannot know of the fraction. The
// caller therefore posts the truncation warning itself, after the conversion succeeded: 7 seconds
// with fraction 250 gives 7 and one notice.
TEST(IntervalToOtherTest, SecondToShortDropsFraction)
{
    const TDWSecondInterval v(7, 250, false);
    RecordingConversionListener listener;
    short target = 0;
    int32_t length = sizeof(short);
    ASSERT_TRUE(Conv::ConvertToIntegerHelper(v.Second, v.IsNegative, target, length, &listener));
    if (v.Fraction)
        Conv::PostFractionalTruncationWarning(v.IsNegative, &listener);
    EXPECT_EQ(7, target);
    EXPECT_EQ(conv_test::FractTrunc(1), listener.Only());
}

}  // namespace
