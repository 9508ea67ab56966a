/*
 * Checks conversions from exact numbers to narrow and wide text, to single-field intervals and to
 * integers. The narrow text tests go through ToChar, which guards the buffer with '#' bytes and
 * returns the outcome as a TextResult. The length goes in as the capacity and comes back as the
 * size written, counted in bytes and without a terminator. Text that is too long may lose fraction
 * digits with a notice, but whole digits are never dropped: such a conversion writes nothing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ConversionTestSupport.h"
#include "TypedDataWrapper/Conversions/NumericTypesConversion.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"

using namespace Talvik::Support;
using namespace conv_test;

namespace {

// The text stays empty when nothing was written. Since a written text can be empty too, the
// written flag is what tells the two apart.
struct TextResult {
    bool written;
    std::string text;
    int32_t length;
    std::string post;
};

// Runs one conversion and checks the buffer rules that hold for all of them. The capacity must
// stay below 64, because the byte just after it is read as a guard.
TextResult ToChar(const TDWExactNumericType& in_value, int32_t in_capacity, bool in_keepZero,
                  bool in_truncateZero, bool in_terminate)
{
    RecordingConversionListener listener;
    char buffer[64];
    std::memset(buffer, '#', sizeof(buffer));
    int32_t length = in_capacity;
    const bool written = NumericTypesConversion::ConvertExactNumericToChar(
        &in_value, 0, buffer, length, &listener, in_keepZero, in_truncateZero, in_terminate);
    TextResult r{written, "", length, listener.Only()};
    if (written) {
        // The text is taken by length and not up to a terminator, since with in_terminate false
        // there may be none.
        r.text.assign(buffer, static_cast<size_t>(length));
        if (in_terminate) {
            EXPECT_EQ('\0', buffer[length]);
        }
        // The byte after the capacity must still hold the fill character, whether or not a
        // terminator was asked for.
        EXPECT_EQ('#', buffer[in_capacity]);
    } else {
        // A refusal leaves both the buffer and the length as they were, so the caller does not
        // learn the needed size from it.
        EXPECT_EQ('#', buffer[0]);
        EXPECT_EQ(in_capacity, length);
    }
    return r;
}

}  // namespace

// A terminator takes one byte of the capacity: "123.45" at capacity 5 gives "123.4" without one.
// With one, four characters remain, "123.", and the bare point is dropped to leave "123". Without
// keepZero a value below 1 has no whole digit, so 0.50 is ".50" and -0.05 can be cut down to "-".
// The truncZero flag matters for zero itself: 0.00 becomes "0" with it and ".00" without it.
TEST(ExactToCharTest, EdgeCases)
{
    const struct { const char* value; int32_t capacity; bool keepZero; bool truncZero; bool term;
                   bool written; const char* text; std::string post; } rows[] = {
        {"123.45", 20, false, true, false, true, "123.45", NONE},
        {"123.45", 5, false, true, false, true, "123.4", STR_TRUNC},
        {"123.45", 4, false, true, false, true, "123", STR_TRUNC},
        // No terminator is written, so the whole digits alone fit.
        {"123.45", 3, false, true, false, true, "123", STR_TRUNC},
        {"123.45", 2, false, true, false, false, "", UNKNOWN_RANGE},
        {"123.45", 5, false, true, true, true, "123", STR_TRUNC},
        {"1.50", 20, false, true, true, true, "1.50", NONE},
        {"0.50", 20, false, true, true, true, ".50", NONE},
        {"0.50", 20, true, true, true, true, "0.50", NONE},
        {"-0.05", 20, false, true, true, true, "-.05", NONE},
        {"-0.05", 20, true, true, true, true, "-0.05", NONE},
        {"-0.05", 2, false, true, false, true, "-", STR_TRUNC},
        {"-0.05", 1, false, true, false, true, "-", STR_TRUNC},
        {"0.05", 1, false, true, true, true, "", STR_TRUNC},
        {"-0.5", 4, true, true, true, true, "-0.", STR_TRUNC},
        {"-12.5", 3, false, true, false, true, "-12", STR_TRUNC},
        {"-12.5", 2, false, true, false, false, "", UNKNOWN_RANGE},
        {"0.00", 20, false, true, true, true, "0", NONE},
        {"0.00", 20, false, false, true, true, ".00", NONE},
        {"0.00", 20, true, false, true, true, "0.00", NONE},
        {"0.00", 2, false, false, false, true, ".0", STR_TRUNC},
        {"0.00", 1, false, false, true, false, "", UNKNOWN_RANGE}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.value) + " capacity " + std::to_string(row.capacity));
        const TextResult r = ToChar(TDWExactNumericType(row.value, true), row.capacity, row.keepZero,
                                    row.truncZero, row.term);
        EXPECT_EQ(row.written, r.written);
        EXPECT_EQ(row.text, r.text);
        EXPECT_EQ(row.post, r.post);
    }
    // 12300 held as 123 and exponent 2 has five integer digits.
    const TDWExactNumericType scaled(123u, -2, 1);
    // Four characters would give 1230, another number, so the call is refused. The zeros that come
    // from the exponent count as whole digits.
    EXPECT_EQ(UNKNOWN_RANGE, ToChar(scaled, 4, false, true, false).post);
    EXPECT_EQ("12300", ToChar(scaled, 5, false, true, false).text);
}

// Every capacity from 0 to the text length + 2 writes a well-formed prefix or
// nothing; only a value below 1 can be cut to no digit at all.
TEST(ExactToCharTest, EveryCapacityIsWellFormed)
{
    for (const char* value : {"-123.456", "0.001", "98765", "-0.5"}) {
        const TDWExactNumericType v(value, true);
        const std::string full = v.ToString(false);
        for (int32_t c = 0; c <= static_cast<int32_t>(full.size()) + 2; ++c) {
            for (bool term : {false, true}) {
                const TextResult r = ToChar(v, c, false, true, term);
                if (!r.written)
                    continue;
                // A position of 0 means that the written text is a prefix of the full one. An
                // empty text passes as well and is skipped next, because back() must not be called
                // on an empty string.
                EXPECT_EQ(0u, full.find(r.text)) << value << " " << c;
                if (r.text.empty())
                    continue;
                EXPECT_NE('.', r.text.back()) << value << " " << c;
                // Only a sign can be left without a digit, and that is allowed only if the full
                // text has no whole digit, as in "-.5". The rfind calls with position 0 look at
                // the start of the text alone.
                if (r.text.find_first_of("0123456789") == std::string::npos) {
                    EXPECT_TRUE(full.rfind(".", 0) == 0 || full.rfind("-.", 0) == 0)
                        << value << " " << c;
                }
            }
        }
    }
}

// Lengths are in bytes, two for each UTF-16 unit. Twelve bytes hold exactly the six units of
// "123.45" without a terminator. With one, five units remain, so the text is "123.4" and the
// reported length is 10, which leaves the terminator out.
TEST(ExactToWCharTest, CapacityInBytes)
{
    const TDWExactNumericType v("123.45", true);
    RecordingConversionListener listener;
    char16_t buffer[8];
    int32_t length = 12;
    EXPECT_TRUE(NumericTypesConversion::ConvertExactNumericToWChar(&v, 0, buffer, length,
                                                                   ENC_UTF_16LE, &listener,
                                                                   false, true, false));
    EXPECT_EQ(12, length);
    // This text has no terminator and so is built with its count, while the second one below is
    // read up to its terminator.
    EXPECT_EQ(u"123.45", std::u16string(buffer, 6));
    EXPECT_TRUE(listener.Empty());
    length = 12;
    EXPECT_TRUE(NumericTypesConversion::ConvertExactNumericToWChar(&v, 0, buffer, length,
                                                                   ENC_UTF_16LE, &listener,
                                                                   false, true, true));
    EXPECT_EQ(10, length);
    EXPECT_EQ(u"123.4", std::u16string(buffer));
    // The listener can serve both calls because the first was shown to post nothing.
    EXPECT_EQ(STR_TRUNC, listener.Only());
}

// A dropped fraction still stores the whole part, so 5.5 gives 5 and a warning. The rows that
// expect a "10/" notice leave the field at 0, but the sign is still set for the negative one. Nine
// digits are the most accepted here: 1000000000 is refused even at precision 10.
TEST(ExactToIntervalTest, SingleField)
{
    const struct { const char* value; int16_t precision; std::string post; uint32_t field; bool negative; } rows[] = {
        {"5.5", 2, FractTrunc(1), 5, false},
        {"10.5", 2, "10/0", 0, false},
        {"-5.5", 2, FractTrunc(0), 5, true},
        {"1000000000", 10, "10/0", 0, false},
        {"-1000000000", 10, "10/1", 0, true},
        {"999999999", 9, NONE, 999999999, false},
        {"42", 2, NONE, 42, false}};
    for (const auto& row : rows) {
        RecordingConversionListener listener;
        TDWSingleFieldInterval target;
        int32_t length = 0;
        NumericTypesConversion::ConvertCNumToSqlSingleFieldInterval(
            TDWExactNumericType(row.value, true), target, length, row.precision, &listener);
        EXPECT_EQ(row.post, listener.Only()) << row.value;
        EXPECT_EQ(row.field, target.Value) << row.value;
        EXPECT_EQ(row.negative, target.IsNegative) << row.value;
        // The length is the size of the interval type on every row, refused ones included.
        EXPECT_EQ(static_cast<int32_t>(sizeof(TDWSingleFieldInterval)), length);
    }
}

TEST(ExactFractionTest, CheckAndGetOutputValue)
{
    RecordingConversionListener listener;
    NumericTypesConversion::CheckFractTruncation<long long>(TDWExactNumericType("-1.5", true), &listener);
    NumericTypesConversion::CheckFractTruncation<unsigned char>(TDWExactNumericType("1.50", true), &listener);
    NumericTypesConversion::CheckFractTruncation<unsigned char>(TDWExactNumericType("1.00", true), &listener);
    // Only -1.5 and 1.50 post. The digits after the point in 1.00 are all zero, so nothing is
    // lost.
    ASSERT_EQ(2u, listener.Count());
    listener.Clear();
    // The 9 is a marker: 300 is above the unsigned char maximum of 255, and the refused call must
    // leave the target alone.
    unsigned char value = 9;
    EXPECT_FALSE(NumericTypesConversion::CheckAndGetOutputValue<unsigned char>(
        TDWExactNumericType("300", true), &listener, value));
    EXPECT_EQ(ABOVE, listener.Only());
    EXPECT_EQ(9, value);
    listener.Clear();
    // A fraction does not make the call fail: 200.7 is in range and is cut, not rounded, to 200.
    EXPECT_TRUE(NumericTypesConversion::CheckAndGetOutputValue<unsigned char>(
        TDWExactNumericType("200.7", true), &listener, value));
    EXPECT_EQ(200, value);
}
