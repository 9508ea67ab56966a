// Decimal text to numbers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "atod.h"

namespace {

const unsigned BAD = (unsigned)-1;

double Parse(const std::string& text, unsigned* out_length)
{
    *out_length = (unsigned)text.size();
    return atod(text.data(), out_length);
}

TEST(Atod, TableOfTexts)
{
    struct {
        std::string text;
        double value;
        unsigned length;
    } cases[] = {
        {"1.5", 1.5, 3},       {"5.", 5.0, 2},          {".5", 0.5, 2},        {"  -0", -0.0, 4},
        {"+", 0.0, BAD},       {"1e", 1.0, BAD},        {"1e+", 1.0, BAD},     {".", 0.0, BAD},
        {"-.", -0.0, BAD},     {"", 0.0, 0},            {"abc", 0.0, BAD},     {"e5", 0.0, BAD},
        {"1e400", HUGE_VAL, 5}, {"1e-400", 0.0, 6},     {"1e4000", HUGE_VAL, 5}, {"12abc", 12.0, 2},
        {"\t\n 42", 42.0, 5},  {"-1.25E+2", -125.0, 8}, {"007", 7.0, 3},       {"0", 0.0, 1},
        {"1.7976931348623157e308", DBL_MAX, 22},        {"2.2250738585072014e-308", DBL_MIN, 23},
        {"123.456e-2", 1.23456, 10},                    {"1e-5 ", 1e-5, 4},
    };
    for (const auto& c : cases) {
        unsigned length = 0;
        double v = Parse(c.text, &length);
        if (c.text.empty()) {
            unsigned zero = 0;
            EXPECT_EQ(0.0, atod("", &zero));
            EXPECT_EQ(0u, zero);  // length 0 stays
            continue;
        }
        EXPECT_EQ(c.value, v) << c.text;
        EXPECT_EQ(std::signbit(c.value), std::signbit(v)) << c.text;
        EXPECT_EQ(c.length, length) << c.text;
        EXPECT_EQ(c.value, atod(c.text.c_str(), nullptr)) << c.text;
    }
}

TEST(Atod, LongDigitRuns)
{
    unsigned length = 0;
    std::string tinyText = "0." + std::string(400, '0') + "1";
    EXPECT_EQ(0.0, Parse(tinyText, &length));
    EXPECT_EQ(tinyText.size(), length);

    std::string hugeText = "1" + std::string(400, '0');
    EXPECT_EQ(HUGE_VAL, Parse(hugeText, &length));
    EXPECT_EQ(hugeText.size(), length);

    // 20 digits kept, rounded half up by the 21st.
    EXPECT_DOUBLE_EQ(1.2345678901234568e23, Parse("123456789012345678901234", &length));
    EXPECT_EQ(24u, length);
    EXPECT_EQ(Parse("123456789012345678900", &length), Parse("123456789012345678904", &length));
    EXPECT_EQ(Parse("123456789012345678910", &length), Parse("123456789012345678905", &length));
    // Where the 21st digit decides between two doubles: 10000000000000001025
    // lies just below a halfway point, 10000000000000001026 just above it.
    EXPECT_EQ(1e20, Parse("100000000000000010254", &length));
    EXPECT_EQ((1e19 + 2048) * 10, Parse("100000000000000010255", &length));

    // Fraction zeros do not use up room: 0.000...0123 keeps its digits.
    EXPECT_DOUBLE_EQ(1.23e-30, Parse("0.00000000000000000000000000000123", &length));

    // At most 1279 characters are read.
    std::string longText = "1" + std::string(1500, '0');
    longText[1] = '.';
    EXPECT_EQ(1.0, Parse(longText, &length));
    EXPECT_EQ(1279u, length);
}

TEST(Atod, CountedTextIsNotReadPastItsLength)
{
    const char text[] = "12345";
    unsigned length = 3;
    EXPECT_EQ(123.0, atod(text, &length));
    EXPECT_EQ(3u, length);
}

// Within two units in the last place of the correctly rounded value: the
// significand and the power of ten are each rounded to double first.
TEST(Atod, CloseToTheCorrectlyRoundedValue)
{
    std::mt19937_64 rng(12345);
    for (int i = 0; i < 20000; ++i) {
        char text[64];
        int digits = 1 + (int)(rng() % 17);
        uint64_t mantissa = rng() % 100000000000000000ull;
        int exponent = (int)(rng() % 600) - 300;
        snprintf(text, sizeof text, "%llu.%0*llue%d", (unsigned long long)(mantissa % 1000),
                 digits, (unsigned long long)(mantissa / 1000), exponent);
        unsigned length = 0;
        double mine = Parse(text, &length);
        double reference = strtod(text, nullptr);
        ASSERT_EQ(strlen(text), length) << text;
        if (reference == 0.0 || std::isinf(reference))
            continue;
        EXPECT_LE(std::fabs(mine - reference), std::fabs(reference) * 2 * DBL_EPSILON) << text;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
unsigned short X87Flags()
{
    unsigned short status;
    __asm__ volatile("fnstsw %0" : "=a"(status));
    return static_cast<unsigned short>(status & 0x3f);
}

// The extended-precision steps compute in the x87 unit, whose flags the
// exports' guard leaves alone: the reader gives the caller's back, clear or
// set, whatever its own steps raised (inexact, overflow, underflow).
TEST(Atod, GivesTheCallersX87FlagsBack)
{
    const char* const texts[] = {"123.456e-2", "1e300", "1.7976931348623157e308", "4.9e-324", "1e-320", "0.1"};
    for (const bool divided : {false, true}) {
        __asm__ volatile("fnclex");
        if (divided) {
            volatile long double zero = 0.0L;
            volatile long double quotient = 1.0L / zero;
            (void)quotient;
        }
        const unsigned short before = X87Flags();
        ASSERT_EQ(divided ? 0x04 : 0x00, before);
        for (const char* text : texts) {
            unsigned length = 0;
            Parse(text, &length);
            EXPECT_EQ(before, X87Flags()) << text;
            EXPECT_EQ(std::strlen(text), length) << text;
        }
    }
    __asm__ volatile("fnclex");
}
#endif

TEST(Atobig, TableOfTexts)
{
    struct {
        std::string text;
        int64_t value;
        unsigned length;
    } cases[] = {
        {" -42", -42, 4},
        {"18446744073709551615", 1844674407370955161ll, 19},
        {"18446744073709551609", (int64_t)18446744073709551609ull, 20},
        {"00012", 12, 5},
        {"+7x", 7, 2},
        {"9223372036854775807", INT64_MAX, 19},
        {"-9223372036854775808", INT64_MIN, 20},
        {"1.5", 1, 1},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        unsigned length = (unsigned)c.text.size();
        EXPECT_EQ(c.value, atobig(c.text.data(), &length)) << c.text;
        EXPECT_EQ(c.length, length) << c.text;
        EXPECT_EQ(c.value, atobig(c.text.c_str(), nullptr)) << c.text;
    }
}

TEST(Atobig, SaturatingAndClampingForms)
{
    std::string nines(23, '9');
    EXPECT_EQ(INT64_MAX, atobigs(nines.c_str(), nullptr));
    EXPECT_EQ(INT64_MIN, atobigs(("-" + nines).c_str(), nullptr));
    unsigned length = 5;
    EXPECT_EQ(-123, atobigs("-123x", &length));
    EXPECT_EQ(4u, length);
    EXPECT_EQ(2147483647, atoint(std::string(19, '9').c_str(), nullptr));
    EXPECT_EQ(-2147483647, atoint("-2147483648", nullptr));
    EXPECT_EQ(-2147483647, atoint("-2147483647", nullptr));
    EXPECT_EQ(2147483647, atoint("2147483648", nullptr));
    length = 4;
    EXPECT_EQ(-12, atoint(" -12", &length));
    EXPECT_EQ(4u, length);
}

}  // namespace
