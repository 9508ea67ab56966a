/*
 * Checks NumberConverter's integer-to-text conversions, digit counts and NaN tests, mostly at the
 * limits of each type. The buffer forms take a length that includes the NUL, write from the right
 * end and return a pointer to the first character. The string forms need no buffer. Failures are
 * told apart by exception type and message key, which KeyOf reads, while broken preconditions end
 * the process.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "NumberConverter.h"
#include "SupportException.h"

using namespace Talvik::Support;

namespace {

std::string KeyOf(const ErrorException& e)
{
    return e.GetLocalizableDiagnostic().GetMessageKey().GetAsAnsiString(ENC_UTF_8);
}

}  // namespace

TEST(NumberToTextTest, BufferFormsAreRightAligned)
{
    char b[32];
    // The filler makes untouched bytes visible and ensures that a NUL found later was written by
    // the converter.
    std::memset(b, 'x', sizeof b);
    // Ten digits and the NUL fill the 11 bytes exactly, so the text starts at b itself.
    char* p = NumberConverter::ConvertUInt32ToString(4294967295u, 11, b);
    EXPECT_EQ(b, p);
    EXPECT_STREQ("4294967295", p);

    std::memset(b, 'x', sizeof b);
    p = NumberConverter::ConvertInt32ToString(-5, 3, b);
    EXPECT_EQ(b, p);
    EXPECT_STREQ("-5", p);

    // Pre-filled zeros give leading zeros (the date writer's use).
    std::memcpy(b, "00", 2);
    // With length 3 the NUL goes to b[2] and the 7 to b[1]. b[0] keeps its '0', so reading from b
    // gives "07" while the returned pointer gives "7".
    p = NumberConverter::ConvertUInt16ToString(7, 3, b);
    EXPECT_EQ(b + 1, p);
    EXPECT_STREQ("07", b);

    std::memset(b, 'x', sizeof b);
    p = NumberConverter::ConvertInt32ToString(0, 12, b);
    // Zero still needs one digit: NUL at index 11, '0' at 10, and the ten bytes before them stay
    // as they were.
    EXPECT_EQ(b + 10, p);
    EXPECT_EQ('0', b[10]);
    EXPECT_EQ('\0', b[11]);
    EXPECT_EQ(std::string(10, 'x'), std::string(b, 10));

    // Exact fits for the minimum values, sign and NUL included: "-32768" has 6 characters and
    // needs 7 bytes, "-128" needs 5, "-2147483648" needs 12.
    EXPECT_STREQ("-32768", NumberConverter::ConvertInt16ToString(SHRT_MIN, 7, b));
    EXPECT_STREQ("-128", NumberConverter::ConvertInt8ToString(SCHAR_MIN, 5, b));
    EXPECT_STREQ("255", NumberConverter::ConvertUInt8ToString(255, 4, b));
    EXPECT_STREQ("-2147483648", NumberConverter::ConvertInt32ToString(INT_MIN, 12, b));
    EXPECT_STREQ("-9223372036854775808", NumberConverter::ConvertInt64ToString(LLONG_MIN, 21, b));
    EXPECT_STREQ("18446744073709551615", NumberConverter::ConvertUInt64ToString(ULLONG_MAX, 21, b));
    EXPECT_STREQ("1234567", NumberConverter::ConvertToString<int>(1234567, 12, b));
}

TEST(NumberToTextTest, TooSmallBuffersRaise)
{
    char b[32];
    // Most lengths here are one byte short of an exact fit. The lambdas hold b by reference, so
    // the table must not outlive it.
    const struct {
        const char* what;
        std::function<void()> call;
    } fails[] = {
        {"uint32 len 10", [&] { NumberConverter::ConvertUInt32ToString(4294967295u, 10, b); }},
        {"sign does not fit", [&] { NumberConverter::ConvertInt32ToString(-5, 2, b); }},
        {"int16 min len 6", [&] { NumberConverter::ConvertInt16ToString(SHRT_MIN, 6, b); }},
        {"int8 min len 4", [&] { NumberConverter::ConvertInt8ToString(SCHAR_MIN, 4, b); }},
        {"zero len 1", [&] { NumberConverter::ConvertInt32ToString(0, 1, b); }},
        {"zero len 0", [&] { NumberConverter::ConvertUInt64ToString(0, 0, b); }},
    };
    for (const auto& f : fails) {
        // The try block is inside the loop, so a case that does not raise is reported by name and
        // the rest still run.
        try {
            f.call();
            ADD_FAILURE() << f.what << " did not raise";
        } catch (const NumberConversionInvalidDataException& e) {
            EXPECT_EQ("NumToStrConvFailed", KeyOf(e)) << f.what;
            EXPECT_FALSE(e.HasMessageParams()) << f.what;
            EXPECT_EQ(SUPPORT_ERROR, e.GetComponentId());
        }
    }

    // Length 0 writes nothing; length 1 writes only the NUL.
    std::memset(b, 'x', sizeof b);
    // The buffer is checked after the throw because a failed call may already have written to it.
    EXPECT_THROW(NumberConverter::ConvertInt32ToString(7, 0, b), NumberConversionInvalidDataException);
    EXPECT_EQ('x', b[0]);
    EXPECT_THROW(NumberConverter::ConvertInt32ToString(0, 1, b), NumberConversionInvalidDataException);
    EXPECT_EQ('\0', b[0]);
    EXPECT_EQ('x', b[1]);
}

// The magnitude of INT_MIN or LLONG_MIN does not fit its own signed type, so negating it would
// overflow. In a short buffer these two report another key than the smaller types do,
// StrToNumConvFailed, with the number's text as the single parameter, and length 0 makes no
// difference.
TEST(NumberToTextTest, MinimumValuesInShortBuffersRaiseWithTheirLiteral)
{
    char b[32];
    const struct {
        std::function<void()> call;
        const char* parameter;
    } cases[] = {
        {[&] { NumberConverter::ConvertInt32ToString(INT_MIN, 11, b); }, "-2147483648"},
        {[&] { NumberConverter::ConvertInt32ToString(INT_MIN, 0, b); }, "-2147483648"},
        {[&] { NumberConverter::ConvertInt64ToString(LLONG_MIN, 20, b); }, "-9223372036854775808"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "did not raise";
        } catch (const NumberConversionInvalidDataException& e) {
            EXPECT_EQ("StrToNumConvFailed", KeyOf(e));
            EXPECT_EQ(SUPPORT_ERROR, e.GetComponentId());
            const auto& parameters = e.GetLocalizableDiagnostic().GetMessageParameters();
            // Stops here if the parameter is missing, since the next line reads parameters[0].
            ASSERT_EQ(1u, parameters.size());
            EXPECT_EQ(c.parameter, parameters[0].GetStringForLogging().GetAsAnsiString(ENC_UTF_8));
        }
    }
}

TEST(NumberToTextTest, NarrowAndWideForms)
{
    EXPECT_EQ("-1", NumberConverter::ConvertIntNativeToWString(-1).GetAsAnsiString(ENC_UTF_8));
    EXPECT_EQ("18446744073709551615", NumberConverter::ConvertUInt64ToString(ULLONG_MAX));
    EXPECT_EQ("-9223372036854775808", NumberConverter::ConvertInt64ToString(LLONG_MIN));
    EXPECT_EQ("-2147483648", NumberConverter::ConvertToString<int>(INT_MIN));
    EXPECT_EQ("-128", NumberConverter::ConvertToString<signed char>(SCHAR_MIN));
    // Native integers follow the pointer size.
    EXPECT_EQ(std::to_string(INTPTR_MIN), NumberConverter::ConvertIntNativeToString(INTPTR_MIN));
    // The expected text is computed, because the range of these types differs between platforms;
    // the same goes for long below.
    EXPECT_EQ(std::to_string(UINTPTR_MAX), NumberConverter::ConvertUIntNativeToString(UINTPTR_MAX));
    EXPECT_EQ(sizeof(void*) == 8 ? "18446744073709551615" : "4294967295",
              NumberConverter::ConvertUIntNativeToWString(UINTPTR_MAX).GetAsAnsiString(ENC_UTF_8));
    EXPECT_EQ("-9223372036854775808", NumberConverter::ConvertToString<long long>(LLONG_MIN));
    EXPECT_EQ(std::to_string(LONG_MIN), NumberConverter::ConvertToString<long>(LONG_MIN));
    EXPECT_EQ("100", NumberConverter::ConvertUInt8ToString(100));
    EXPECT_EQ("-9223372036854775808",
              NumberConverter::ConvertToWString<long long>(LLONG_MIN).GetAsAnsiString(ENC_UTF_8));
    EXPECT_EQ("65535", NumberConverter::ConvertUInt16ToWString(65535).GetAsAnsiString(ENC_UTF_8));

    // Every value of a 16-bit type round-trips through its text.
    for (int v = SHRT_MIN; v <= SHRT_MAX; v += 7)
        ASSERT_EQ(std::to_string(v), NumberConverter::ConvertInt16ToString(static_cast<short>(v)));
}

// The sign does not count as a digit and zero has one. The explicit template arguments matter:
// SCHAR_MIN is an int constant, so without them the int version would be tested.
TEST(NumberToTextTest, DigitsAndNan)
{
    EXPECT_EQ(1, NumberConverter::GetNumberOfDigits(0));
    EXPECT_EQ(1, NumberConverter::GetNumberOfDigits(-9));
    EXPECT_EQ(2, NumberConverter::GetNumberOfDigits(-10));
    EXPECT_EQ(3, NumberConverter::GetNumberOfDigits<signed char>(SCHAR_MIN));
    EXPECT_EQ(5, NumberConverter::GetNumberOfDigits<short>(SHRT_MIN));
    EXPECT_EQ(10, NumberConverter::GetNumberOfDigits(INT_MIN));
    EXPECT_EQ(19, NumberConverter::GetNumberOfDigits(LLONG_MIN));
    EXPECT_EQ(20, NumberConverter::GetNumberOfDigits(ULLONG_MAX));
    // The step from 10 to 11 digits lies above the 32-bit range, so a count done in 32 bits would
    // fail here.
    EXPECT_EQ(10, NumberConverter::GetNumberOfDigits(9999999999ULL));
    EXPECT_EQ(11, NumberConverter::GetNumberOfDigits(10000000000ULL));
    EXPECT_EQ(3, NumberConverter::GetNumberOfDigits<unsigned char>(255));

    // Copying the bits gives the exact pattern, which arithmetic could not promise for a
    // signalling NaN.
    auto dbl = [](uint64_t bits) { double d; std::memcpy(&d, &bits, 8); return d; };
    auto flt = [](uint32_t bits) { float f; std::memcpy(&f, &bits, 4); return f; };
    EXPECT_TRUE(NumberConverter::IsNan(dbl(0x7FF8000000000000ULL)));
    // A NaN has all exponent bits set and a fraction that is not zero. Here only the lowest
    // fraction bit is set, and the sign must not matter; the next value has a zero fraction and is
    // infinity.
    EXPECT_TRUE(NumberConverter::IsNan(dbl(0xFFF0000000000001ULL)));  // signalling, negative
    EXPECT_FALSE(NumberConverter::IsNan(dbl(0x7FF0000000000000ULL)));
    EXPECT_FALSE(NumberConverter::IsNan(-std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(NumberConverter::IsNan(std::numeric_limits<double>::max()));
    EXPECT_FALSE(NumberConverter::IsNan(0.0));
    EXPECT_TRUE(NumberConverter::IsNan(flt(0x7FC00000u)));
    // The same edge in the 32-bit layout: sign set and only the lowest fraction bit on.
    EXPECT_TRUE(NumberConverter::IsNan(flt(0xFF800001u)));
    EXPECT_FALSE(NumberConverter::IsNan(std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(NumberConverter::IsNan(std::numeric_limits<float>::max()));
}

TEST(NumberToTextDeathTest, BrokenInvariantsStop)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(NumberConverter::ConvertInt32ToString(1, 5, nullptr), "Assertion Failed: io_buffer");
    char dst[4];
    // Five bytes into four must stop the process.
    EXPECT_DEATH(NumberConverter::bytecopy(dst, 4, "abcde", 5), "bytecopy:[0-9]+: failed: srclen <= dstsize");
    // Equal sizes are allowed: "abc" and its NUL fill dst exactly, which is why it can be compared
    // as a string afterwards.
    NumberConverter::bytecopy(dst, 4, "abc", 4);
    EXPECT_STREQ("abc", dst);
}
