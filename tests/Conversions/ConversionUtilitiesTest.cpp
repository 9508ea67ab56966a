#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TypedDataWrapper/Conversions/ConversionUtilities.h"

using namespace Talvik::Support;

TEST(ConversionUtilitiesTest, FlagDefaults)
{
    EXPECT_FALSE(ConversionUtilities::s_keepNumstringLeadingZero);
    EXPECT_TRUE(ConversionUtilities::s_numstringTruncateZero);
    EXPECT_FALSE(ConversionUtilities::s_padIntervalLeadingField);
    EXPECT_FALSE(ConversionUtilities::s_keepZeroTimestampFraction);
    EXPECT_FALSE(ConversionUtilities::s_keepZeroTimeFraction);
    EXPECT_FALSE(ConversionUtilities::s_UseStdlibStrtod);
}

TEST(ConversionUtilitiesTest, LeadingIntervalField)
{
    const struct { uint32_t value; bool negative; uint32_t precision; bool pad; const char* text; } rows[] = {
        {5, false, 3, false, "5"},    {5, true, 3, false, "-5"},  {5, false, 3, true, "005"},
        {5, true, 3, true, "-005"},   {12345, false, 3, true, "12345"},
        {0, false, 2, true, "00"},    {4294967295u, true, 9, true, "-4294967295"}};
    for (const auto& row : rows) {
        char buffer[16];
        std::memset(buffer, 'x', sizeof(buffer));
        const char* start = ConversionUtilities::GetLeadingIntervalField(
            row.value, row.negative, row.precision, buffer, sizeof(buffer), row.pad);
        EXPECT_STREQ(row.text, start);
        EXPECT_EQ(buffer + 15, start + std::strlen(row.text));
    }
    char small[4];
    EXPECT_DEATH(ConversionUtilities::GetLeadingIntervalField(1, false, 3, small, 4, true),
                 "in_leadingPrecision");
}

TEST(ConversionUtilitiesTest, LeadingSign)
{
    const struct { const char* text; const char* rest; bool positive; } rows[] = {
        {"  -12", "12", false}, {"+7", "7", true}, {"   ", "", true}, {"x", "x", true},
        {"", "", true}, {" - 1", " 1", false}, {"\t-1", "\t-1", true}};
    for (const auto& row : rows) {
        const char* p = row.text;
        uint32_t n = static_cast<uint32_t>(std::strlen(row.text));
        EXPECT_EQ(row.positive, ConversionUtilities::LTrimAndGetSign(p, n)) << row.text;
        EXPECT_EQ(std::string(row.rest), std::string(p, n)) << row.text;
    }
}

TEST(ConversionUtilitiesTest, AsciiNarrowing)
{
    const char16_t text[] = u"abc";
    AutoArrayPtr<char> a = ConversionUtilities::ToAsciiString(text, 6, ENC_UTF_16LE);
    ASSERT_TRUE(a.Get());
    EXPECT_EQ(4u, a.GetLength());
    EXPECT_STREQ("abc", a.Get());

    const unsigned char be[] = {0, 'h', 0, 0xE9};
    AutoArrayPtr<char> b = ConversionUtilities::ToAsciiString(be, 4, ENC_UTF_16BE);
    ASSERT_TRUE(b.Get());
    EXPECT_EQ(std::string("h\xE9"), std::string(b.Get()));

    const char32_t wide[] = U"z\u0100";
    AutoArrayPtr<char> c = ConversionUtilities::ToAsciiString(wide, 8, ENC_UTF_32LE);
    EXPECT_EQ(nullptr, c.Get());
    EXPECT_EQ(0u, c.GetLength());
    EXPECT_DEATH(ConversionUtilities::ToAsciiString(nullptr, 0, ENC_UTF_16LE), "in_sourceBuffer");
}

TEST(ConversionUtilitiesTest, IntervalTextSizes)
{
    EXPECT_EQ(13u, ConversionUtilities::ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_DAY_TO_SECOND>(2, 0));
    EXPECT_EQ(20u, ConversionUtilities::ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_DAY_TO_SECOND>(2, 6));
    const struct { TDWType type; uint32_t withoutFraction; uint32_t withFraction; } rows[] = {
        {TDW_C_INTERVAL_YEAR, 4, 4},           {TDW_C_INTERVAL_SECOND, 4, 10},
        {TDW_C_INTERVAL_YEAR_TO_MONTH, 7, 7},  {TDW_C_INTERVAL_DAY_TO_MINUTE, 10, 10},
        {TDW_C_INTERVAL_MINUTE_TO_SECOND, 7, 13}, {TDW_C_INTERVAL_HOUR_TO_SECOND, 10, 16}};
    for (const auto& row : rows) {
        EXPECT_EQ(row.withoutFraction, ConversionUtilities::ComputeCIntervalToSqlCharSize(row.type, 2, 0));
        EXPECT_EQ(row.withFraction, ConversionUtilities::ComputeCIntervalToSqlCharSize(row.type, 2, 5));
    }
}
