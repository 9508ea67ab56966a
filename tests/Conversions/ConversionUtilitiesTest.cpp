/*
 * Pins the results of the ConversionUtilities helpers with fixed inputs: static flags, the leading
 * field of an interval, sign trimming, narrowing to one-byte text, interval text sizes and the
 * filling of SqlData values. The first tests call the static helpers on plain buffers. The last
 * ones go through a fixture that creates metadata for a SQL type, then a value from that metadata,
 * then converts into the value. Calls that break a precondition are checked as death tests, which
 * run the call in a child process.
 */
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstring>
#include <memory>
#include <string>

#include "TypedDataWrapper/Conversions/ConversionUtilities.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "talvik_wstring.h"

using namespace Talvik::Support;

TEST(ConversionUtilitiesTest, FlagDefaults)
{
    // The flags are static and so shared by the whole process: a test that changes one has to
    // restore it, or this test depends on the order of the run.
    EXPECT_FALSE(ConversionUtilities::s_keepNumstringLeadingZero);
    EXPECT_TRUE(ConversionUtilities::s_numstringTruncateZero);
    EXPECT_FALSE(ConversionUtilities::s_padIntervalLeadingField);
    EXPECT_FALSE(ConversionUtilities::s_keepZeroTimestampFraction);
    EXPECT_FALSE(ConversionUtilities::s_keepZeroTimeFraction);
    EXPECT_FALSE(ConversionUtilities::s_UseStdlibStrtod.load());
}

TEST(ConversionUtilitiesTest, LeadingIntervalField)
{
    // Padding counts digits only and the sign comes on top, so -5 at precision 3 gives "-005". The
    // precision never cuts digits: 12345 at precision 3 stays whole. The last row is the largest
    // uint32_t, ten digits plus a sign.
    const struct { uint32_t value; bool negative; uint32_t precision; bool pad; const char* text; } rows[] = {
        {5, false, 3, false, "5"},    {5, true, 3, false, "-5"},  {5, false, 3, true, "005"},
        {5, true, 3, true, "-005"},   {12345, false, 3, true, "12345"},
        {0, false, 2, true, "00"},    {4294967295u, true, 9, true, "-4294967295"}};
    for (const auto& row : rows) {
        char buffer[16];
        // The filler holds no zero byte, so a terminator found inside the buffer was written by
        // the call.
        std::memset(buffer, 'x', sizeof(buffer));
        const char* start = ConversionUtilities::GetLeadingIntervalField(
            row.value, row.negative, row.precision, buffer, sizeof(buffer), row.pad);
        EXPECT_STREQ(row.text, start);
        // The text is right-aligned, with its terminator in the last byte. "-005" starts at buffer
        // + 11, so a caller has to use the returned pointer and not the buffer.
        EXPECT_EQ(buffer + 15, start + std::strlen(row.text));
    }
    char small[4];
    // Three padded digits and a terminator already fill the four bytes. The call dies on its
    // precision check although this value needs no sign.
    EXPECT_DEATH(ConversionUtilities::GetLeadingIntervalField(1, false, 3, small, 4, true),
                 "in_leadingPrecision");
}

TEST(ConversionUtilitiesTest, LeadingSign)
{
    // Leading spaces and then one sign are consumed, nothing more: " - 1" keeps the space after
    // the minus. A tab is not skipped, so "\t-1" stays whole and counts as positive.
    const struct { const char* text; const char* rest; bool positive; } rows[] = {
        {"  -12", "12", false}, {"+7", "7", true}, {"   ", "", true}, {"x", "x", true},
        {"", "", true}, {" - 1", " 1", false}, {"\t-1", "\t-1", true}};
    for (const auto& row : rows) {
        const char* p = row.text;
        uint32_t n = static_cast<uint32_t>(std::strlen(row.text));
        // Pointer and length both move: "  -12" goes in with length 5 and comes out as "12" with
        // length 2.
        EXPECT_EQ(row.positive, ConversionUtilities::LTrimAndGetSign(p, n)) << row.text;
        EXPECT_EQ(std::string(row.rest), std::string(p, n)) << row.text;
    }
}

TEST(ConversionUtilitiesTest, AsciiNarrowing)
{
    const char16_t text[] = u"abc";
    // The source length is in bytes, three units of two bytes without the terminator. The result's
    // length of 4 counts the terminator that is added.
    AutoArrayPtr<char> a = ConversionUtilities::ToAsciiString(text, 6, ENC_UTF_16LE);
    ASSERT_TRUE(a.Get());
    EXPECT_EQ(4u, a.GetLength());
    EXPECT_STREQ("abc", a.Get());

    // 0xE9 lies above 7-bit ASCII but fits in one byte, so it is kept as that byte.
    const unsigned char be[] = {0, 'h', 0, 0xE9};
    AutoArrayPtr<char> b = ConversionUtilities::ToAsciiString(be, 4, ENC_UTF_16BE);
    ASSERT_TRUE(b.Get());
    EXPECT_EQ(std::string("h\xE9"), std::string(b.Get()));

    // U+0100 is the first code point that needs more than one byte. It makes the whole result null
    // with length 0; the "z" before it is not returned.
    const char32_t wide[] = U"z\u0100";
    AutoArrayPtr<char> c = ConversionUtilities::ToAsciiString(wide, 8, ENC_UTF_32LE);
    EXPECT_EQ(nullptr, c.Get());
    EXPECT_EQ(0u, c.GetLength());
    // The source has to be non-null even when the length is 0.
    EXPECT_DEATH(ConversionUtilities::ToAsciiString(nullptr, 0, ENC_UTF_16LE), "in_sourceBuffer");
}

TEST(ConversionUtilitiesTest, IntervalTextSizes)
{
    // A sign, 2 day digits, " hh:mm:ss" and a terminator make 1 + 2 + 9 + 1 = 13. Six fraction
    // digits and their point add 7, which gives 20.
    EXPECT_EQ(13u, ConversionUtilities::ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_DAY_TO_SECOND>(2, 0));
    EXPECT_EQ(20u, ConversionUtilities::ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_DAY_TO_SECOND>(2, 6));
    // Only types that end in seconds grow with the fraction precision, here by a point and 5
    // digits: SECOND goes from 4 to 10, while DAY_TO_MINUTE stays at 10.
    const struct { TDWType type; uint32_t withoutFraction; uint32_t withFraction; } rows[] = {
        {TDW_C_INTERVAL_YEAR, 4, 4},           {TDW_C_INTERVAL_SECOND, 4, 10},
        {TDW_C_INTERVAL_YEAR_TO_MONTH, 7, 7},  {TDW_C_INTERVAL_DAY_TO_MINUTE, 10, 10},
        {TDW_C_INTERVAL_MINUTE_TO_SECOND, 7, 13}, {TDW_C_INTERVAL_HOUR_TO_SECOND, 10, 16}};
    for (const auto& row : rows) {
        EXPECT_EQ(row.withoutFraction, ConversionUtilities::ComputeCIntervalToSqlCharSize(row.type, 2, 0));
        EXPECT_EQ(row.withFraction, ConversionUtilities::ComputeCIntervalToSqlCharSize(row.type, 2, 5));
    }
}

namespace {

class SqlDataConversionTest : public ::testing::Test {
protected:
    std::unique_ptr<SqlTypeMetadata> Meta(int16_t in_type)
    {
        return std::unique_ptr<SqlTypeMetadata>(
            m_metadataFactory.CreateNewSqlTypeMetadata(in_type, false, TDW_BUFFER_OWNED));
    }
    // Members are constructed in the order of declaration and destroyed in reverse, so this one
    // outlives the factory that is given its address.
    SqlDataTypeUtilities m_utilities;
    // The two encodings decide the bytes the tests expect: UTF-8 for SQL_VARCHAR and UTF-16LE for
    // SQL_WVARCHAR.
    SqlTypeMetadataFactory m_metadataFactory{&m_utilities, ENC_UTF_8, ENC_UTF_16LE};
    SqlDataFactory m_factory;
};

}  // namespace

TEST_F(SqlDataConversionTest, WideStringIntoCharacterValues)
{
    std::unique_ptr<SqlTypeMetadata> wide = Meta(SQL_WVARCHAR);
    AutoPtr<SqlData> w = m_factory.CreateNewSqlData(*wide);
    ConversionUtilities::ConvertWStringToSqlData(talvik_wstring(std::wstring(L"h\u00e9!")), *w);
    EXPECT_FALSE(w->IsNull());
    // The length is in bytes and leaves out a terminator: three characters of two bytes each.
    ASSERT_EQ(6u, w->GetLength());
    EXPECT_EQ(0, std::memcmp(u"h\u00e9!", w->GetBuffer(), 6));

    std::unique_ptr<SqlTypeMetadata> narrow = Meta(SQL_VARCHAR);
    AutoPtr<SqlData> n = m_factory.CreateNewSqlData(*narrow);
    ConversionUtilities::ConvertWStringToSqlData(talvik_wstring(std::wstring(L"h\u00e9!")), *n);
    // The accented letter takes two bytes in UTF-8, so three characters give four bytes.
    ASSERT_EQ(4u, n->GetLength());
    EXPECT_EQ(0, std::memcmp("h\xC3\xA9!", n->GetBuffer(), 4));

    // NULL makes the value NULL and leaves its length.
    ConversionUtilities::ConvertWStringToSqlData(talvik_wstring(), *n);
    EXPECT_TRUE(n->IsNull());
    EXPECT_EQ(4u, n->GetLength());

    std::unique_ptr<SqlTypeMetadata> integer = Meta(SQL_INTEGER);
    AutoPtr<SqlData> i = m_factory.CreateNewSqlData(*integer);
    // The target has to be a character type. An integer value trips the assertion even though the
    // text is a valid number.
    EXPECT_DEATH(ConversionUtilities::ConvertWStringToSqlData(talvik_wstring("1"), *i),
                 "Assertion Failed");
}

TEST_F(SqlDataConversionTest, AsciiIntoEncodedValue)
{
    std::unique_ptr<SqlTypeMetadata> wide = Meta(SQL_WVARCHAR);
    AutoPtr<SqlData> w = m_factory.CreateNewSqlData(*wide);
    EXPECT_FALSE(ConversionUtilities::ToUnicodeString("12.5", 4, *w, true));
    // With true as the last argument GetLength counts a terminator, 8 + 2 bytes, while
    // GetConvertedLength covers the text alone. The comparison of 10 bytes includes that
    // terminator.
    EXPECT_EQ(8u, w->GetConvertedLength());
    EXPECT_EQ(10u, w->GetLength());
    EXPECT_EQ(0, std::memcmp(u"12.5", w->GetBuffer(), 10));
    // The value is reused without a terminator, so its length drops to the two bytes of the one
    // character.
    EXPECT_FALSE(ConversionUtilities::ToUnicodeString("7", 1, *w, false));
    EXPECT_EQ(2u, w->GetLength());
}
