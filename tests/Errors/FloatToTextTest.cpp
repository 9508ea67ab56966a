/*
 * Fixes the exact text that numbers turn into. NumberConverter is run over tables of doubles and
 * floats, then under a locale with another decimal point, and the modp functions are called
 * directly for their rounding and digit limits. The last test ties the special words to the
 * converter's output. Expected texts are compared character by character, so a change in rounding,
 * exponent width or the switch between forms shows up here.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <limits>
#include <string>

#include "LocaleFixture.h"
#include "NumberConverter.h"
#include "SpecialFloatStrings.h"
#include "modp_numtoa.h"

using namespace Talvik::Support;

// Doubles get 15 significant digits and an exponent of at least three digits. From 1e15 upward and
// below 1e-15 the exponent form is used. Between 1e-15 and 1 length decides: 1.23456789012345e-6
// takes exactly 22 characters in fixed form and stays, while its negative would take 23 and
// switches. Negative zero loses its sign.
TEST(FloatToTextTest, DoubleExamples)
{
    const struct {
        double in;
        const char* out;
    } cases[] = {
        {0.1, "0.1"},
        {1.0, "1"},
        {10.0, "10"},
        {-1.25, "-1.25"},
        {-0.0, "0"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {100.0 / 3, "33.3333333333333"},
        {12345.678901234567, "12345.6789012346"},
        {0.9999999999999999, "1"},
        {1e-7, "0.0000001"},
        {1.5e-10, "0.00000000015"},
        {0.00000999999999999999999, "0.00001"},
        // Below 1 the fixed form keeps 15 significant digits while it is no
        // longer than the exponent form's 22 characters; leading zeros never
        // cost a value its digits, since this text is also what a double
        // parameter sends (charged for its zeros, 1.23456789e-10 would lose
        // four digits: "0.000000000123457").
        {1.23456789e-10, "0.000000000123456789"},
        {0.000123456789012345678, "0.000123456789012346"},
        {1.9e-15, "0.0000000000000019"},
        {1.234e-14, "0.00000000000001234"},
        {-1.2345678901234e-6, "-0.0000012345678901234"},
        {1.23456789012345e-6, "0.00000123456789012345"},
        {-1.23456789012345e-6, "-1.23456789012345e-006"},
        {1.234567890123456e-10, "1.23456789012346e-010"},
        {1e-15, "0.000000000000001"},
        {1e-16, "1e-016"},
        {1e-300, "1e-300"},
        {5e-324, "4.94065645841247e-324"},
        {2147483648.0, "2147483648"},
        {3e9, "3000000000"},
        {1e14, "100000000000000"},
        {1e15, "1e+015"},
        {1e20, "1e+020"},
        {123456789012345678.0, "1.23456789012346e+017"},
        {std::numeric_limits<double>::max(), "1.79769313486232e+308"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "INFINITY"},
        {-std::numeric_limits<double>::infinity(), "-INFINITY"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.out, NumberConverter::ConvertDouble64ToString(c.in)) << c.in;
        // The longest result has 22 characters, as in "-1.23456789012345e-006", plus the
        // terminator.
        char buffer[26];
        unsigned int n = NumberConverter::ConvertDouble64ToCharArray(c.in, buffer);
        // The returned length leaves out the terminator.
        EXPECT_EQ(std::strlen(c.out), n);
        EXPECT_STREQ(c.out, buffer);
    }
    EXPECT_EQ("0.1", NumberConverter::ConvertDouble64ToWString(0.1).GetAsAnsiString(ENC_UTF_8));
    char buffer[25];
    EXPECT_STREQ("-1.25", NumberConverter::ConvertToString<double>(-1.25, 25, buffer));
}

// Floats get seven significant digits: 3.14159274 becomes 3.141593. A whole number may keep more,
// as 16777216 does. Small values again go by length: 1.5e-7 needs 10 characters in fixed form and
// stays, 1.215187e-07 would need 15 and switches.
TEST(FloatToTextTest, FloatExamples)
{
    const struct {
        float in;
        const char* out;
    } cases[] = {
        {0.1f, "0.1"},
        {3.14159274f, "3.141593"},
        {0.30000001f, "0.3"},
        {1.5e-5f, "0.000015"},
        {1.215187e-07f, "1.215187e-007"},
        {-1.5e-7f, "-0.00000015"},
        {-1.234567e-4f, "-0.0001234567"},
        {0.001234567f, "0.001234567"},
        {1e-7f, "0.0000001"},
        {1e-8f, "1e-008"},
        {1e10f, "1e+010"},
        {std::numeric_limits<float>::max(), "3.402823e+038"},
        {1234567.8f, "1234568"},
        {16777216.0f, "16777216"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<float>::infinity(), "-INFINITY"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.out, NumberConverter::ConvertDouble32ToString(c.in)) << c.in;
        EXPECT_EQ(c.out, NumberConverter::ConvertToWString<float>(c.in).GetAsAnsiString(ENC_UTF_8));
    }
}

TEST(FloatToTextTest, PointIsDotUnderAnyLocale)
{
    std::string why;
    // The locale may not be installed on the machine; the test is then skipped with the reason.
    if (!plenth_test::UseGermanNumericLocale(&why))
        GTEST_SKIP() << why;
    EXPECT_EQ("1.23456789012346e+017", NumberConverter::ConvertDouble64ToString(123456789012345678.0));
    EXPECT_EQ("4.94065645841247e-324", NumberConverter::ConvertDouble64ToString(5e-324));
    EXPECT_EQ("12.5", NumberConverter::ConvertDouble64ToString(12.5));
    EXPECT_EQ("3.402823e+038", NumberConverter::ConvertDouble32ToString(3.402823e38f));
    char b[32];
    modp_dtoa(3e9, b, 2);
    EXPECT_STREQ("3.00e+09", b);
    // The numeric locale belongs to the whole process, so it must be put back for later tests. The
    // checks above use EXPECT, not ASSERT, so a failure still reaches this line.
    plenth_test::RestoreNumericLocale();
}

TEST(FloatToTextTest, FormatterFamily)
{
    char b[32];
    // Written as a difference because 2147483648 does not fit an int. The smallest value has no
    // positive counterpart, so a plain negation would overflow.
    modp_itoa10(-2147483647 - 1, b);
    EXPECT_STREQ("-2147483648", b);
    modp_uitoa10(4294967295u, b);
    EXPECT_STREQ("4294967295", b);
    modp_litoa10(std::numeric_limits<int64_t>::min(), b);
    EXPECT_STREQ("-9223372036854775808", b);
    modp_ulitoa10(0, b);
    EXPECT_STREQ("0", b);

    EXPECT_EQ(6, modp_dtoa(1.5, b, 4));
    EXPECT_STREQ("1.5000", b);
    modp_dtoa(2.5, b, 0);
    EXPECT_STREQ("3", b);  // one half over a zero fraction rounds up
    // Twenty decimals are asked for and 15 are written, which is the upper limit.
    modp_dtoa(-0.125, b, 20);
    EXPECT_STREQ("-0.125000000000000", b);
    // Unlike modp_dtoa, this one drops trailing zeros, and the point with them when nothing
    // follows.
    modp_dtoa2(1.5, b, 4);
    EXPECT_STREQ("1.5", b);
    modp_dtoa2(7.0, b, 3);
    EXPECT_STREQ("7", b);
    modp_dtoa2(3e9, b, 6);
    EXPECT_STREQ("3e+09", b);

    // Exactly one half keeps an even fraction and raises an odd one.
    EXPECT_EQ(3, modp_dtoa3(0.25, b, 1));
    EXPECT_STREQ("0.2", b);
    modp_dtoa3(0.75, b, 1);
    EXPECT_STREQ("0.8", b);
    // The budget counts the integer digits.
    modp_dtoa3(123.456, b, 4);
    EXPECT_STREQ("123.5", b);
    // Integer digits are not cut when they exceed the budget: five remain although three were
    // asked for, and only the fraction goes.
    modp_dtoa3(98765.4, b, 3);
    EXPECT_STREQ("98765", b);
    // Below 1 it counts the digits after the leading zeros.
    modp_dtoa3(0.0123456, b, 3);
    EXPECT_STREQ("0.0123", b);
    // Two digits round 0.0999 up to 0.10, and the trailing zero is dropped.
    modp_dtoa3(0.0999, b, 2);
    EXPECT_STREQ("0.1", b);
}

// The words exist in narrow and wide form; the converter must return exactly these.
TEST(FloatToTextTest, SpecialWords)
{
    EXPECT_EQ("NaN", NAN_STR);
    EXPECT_EQ("INFINITY", POS_INF_STR);
    EXPECT_EQ("-INFINITY", NEG_INF_STR);
    EXPECT_EQ("-INFINITY", NEG_INF_WSTR.GetAsAnsiString(ENC_UTF_8));
    EXPECT_EQ(NAN_WSTR, NumberConverter::ConvertDouble32ToWString(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(POS_INF_WSTR, NumberConverter::ConvertDouble64ToWString(std::numeric_limits<double>::infinity()));
}
