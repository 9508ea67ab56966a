/*
 * Checks that a Variant carries a text form and a type tag, and that its boolean and integer
 * readings and its comparisons work from the text. A null Variant is kept distinct from an empty
 * string throughout.
 */
#include <gtest/gtest.h>

#include <string>

#include "ErrorException.h"
#include "Variant.h"

using namespace Talvik::Support;

TEST(Variant, TextAndTagOfEveryType)
{
    EXPECT_EQ(Variant(true).GetStringValue(), "1");
    EXPECT_EQ(Variant(true).GetValueType(), Variant::VARIANT_BOOL);
    EXPECT_TRUE(Variant(true).GetBoolValue());
    EXPECT_EQ(Variant(false).GetStringValue(), "0");
    EXPECT_FALSE(Variant(false).GetBoolValue());
    EXPECT_EQ(Variant(static_cast<short>(-5)).GetStringValue(), "-5");
    EXPECT_EQ(Variant(static_cast<short>(-5)).GetValueType(), Variant::VARIANT_INT16);
    EXPECT_EQ(Variant(18446744073709551615ull).GetStringValue(), "18446744073709551615");
    // Written as a subtraction because 9223372036854775808 does not fit a signed 64-bit literal.
    EXPECT_EQ(Variant(-9223372036854775807ll - 1).GetStringValue(), "-9223372036854775808");
    EXPECT_EQ(Variant(std::string("n\xC3\xA4")).GetValueType(), Variant::VARIANT_STRING);
    EXPECT_EQ(Variant(L"x").GetValueType(), Variant::VARIANT_WSTRING);
    EXPECT_EQ(Variant().GetValueType(), Variant::VARIANT_NULL);
    EXPECT_TRUE(Variant().GetWStringValue().IsNull());
}

TEST(Variant, BoolReading)
{
    // Text outside the short list of false words reads as true, even "off" and "00".
    for (const char* t : {"Yes", "off", "true", "x", "2", "00"})
        EXPECT_TRUE(Variant(t).GetBoolValue()) << t;
    for (const char* f : {"NO", "False", "n", "F", "0", "f", "N", "", "no"})
        EXPECT_FALSE(Variant(f).GetBoolValue()) << f;
    EXPECT_FALSE(Variant(0).GetBoolValue());
    EXPECT_TRUE(Variant(10).GetBoolValue());
    EXPECT_TRUE(Variant(5u).GetBoolValue());
    EXPECT_TRUE(Variant(-1).GetBoolValue());
    EXPECT_FALSE(Variant().GetBoolValue());
}

TEST(Variant, ComparisonUsesTheTextOnly)
{
    EXPECT_EQ(Variant(7u), Variant(L"7"));
    EXPECT_NE(Variant(7u), Variant(L"07"));
    EXPECT_EQ(Variant(), Variant());
    EXPECT_NE(Variant(), Variant(""));
    // Null is not equal to the empty string and sorts before it.
    EXPECT_LT(Variant(), Variant(""));
    Variant a(1), b("text");
    // Both the tag and the text change places.
    a.Swap(b);
    EXPECT_EQ(a.GetValueType(), Variant::VARIANT_STRING);
    EXPECT_EQ(b.GetStringValue(), "1");
}

TEST(Variant, IntegerReadingsAreStrict)
{
    EXPECT_EQ(Variant("12").GetInt32Value(), 12);
    EXPECT_EQ(Variant("12").GetUInt16Value(), 12);
    EXPECT_EQ(Variant("-3").GetIntNativeValue(), -3);
    // Built from UINTPTR_MAX so that the limit follows the pointer width of the build.
    EXPECT_EQ(Variant(std::to_string(UINTPTR_MAX)).GetUIntNativeValue(), UINTPTR_MAX);
    EXPECT_THROW(Variant("x").GetInt32Value(), ErrorException);
    EXPECT_THROW(Variant("x").GetUInt64Value(), ErrorException);
    // Above 65535, so it is refused rather than wrapped to 4464.
    EXPECT_THROW(Variant("70000").GetUInt16Value(), ErrorException);
    // A trailing blank is enough to refuse the text.
    EXPECT_THROW(Variant("12 ").GetInt64Value(), ErrorException);
}
