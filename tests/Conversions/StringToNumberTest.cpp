/*
 * Checks how StringTypesConversion turns text into integers, exact and approximate numbers, bits,
 * GUIDs and bytes. Most tests walk a table: each row gets a new listener and a target preset to a
 * marker value, then the post, the value and often the reported length are compared. A marker that
 * survives shows that a failed conversion left its target alone. Further cases cover the wide
 * UTF-16 entry points, whose lengths are in bytes, and null targets. The powers-of-ten function is
 * tested at the end.
 */
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "ConversionTestSupport.h"
#include "FloatReader.h"
#include "TypedDataWrapper/Conversions/StringTypesConversion.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWGuid.h"

using namespace Talvik::Support;
using namespace conv_test;

namespace {

// Each call has its own listener, so the returned post belongs to that call alone and callers can
// reuse one variable for many texts. On failure io_value keeps what the caller put there, which
// the tests below rely on.
template <typename T>
std::string ToInteger(const std::string& in_text, bool in_isSql, T& io_value)
{
    RecordingConversionListener listener;
    StringTypesConversion::StringToInteger<T>(in_text.data(), static_cast<uint32_t>(in_text.size()),
                                              in_isSql, io_value, &listener);
    return listener.Only();
}

}  // namespace

TEST(StringToIntegerTest, EdgeCases)
{
    // A value of -1 marks rows whose target must stay at 0xFF; no unsigned char result is
    // negative, so the marker can't clash. The range is judged after the fraction is dropped:
    // "-0.5" becomes 0 with a truncation, while "-1" is BELOW. Exponents are worked out first, so
    // "2e2" fits as 200 and "1e3" is ABOVE 255. Spaces around the number are skipped, but a tab is
    // an invalid character. Leading zeros don't count towards the size.
    const struct { const char* text; bool isSql; std::string post; int value; } rows[] = {
        {"  42  ", false, NONE, 42},     {"256", false, ABOVE, -1},
        {"-1", false, BELOW, -1},        {"255", false, NONE, 255},
        {"1.5", true, STR_TRUNC_ERR, 1}, {"1.5", false, FractTrunc(1), 1},
        {"1.0", true, NONE, 1},          {"inf", false, ABOVE, -1},
        {"  Infinity ", false, ABOVE, -1}, {"INFINITY", false, ABOVE, -1},
        {"-inf", false, BELOW, -1},      {"nan", false, UNKNOWN_RANGE, -1},
        {"in", false, INVALID_CHAR, -1}, {"abc", false, INVALID_CHAR, -1},
        {"", false, INVALID_CHAR, -1},   {"   ", false, INVALID_CHAR, -1},
        {"-", false, INVALID_CHAR, -1},  {"+", false, INVALID_CHAR, -1},
        {".", false, INVALID_CHAR, -1},  {"\t1", false, INVALID_CHAR, -1},
        {"1 2", false, INVALID_CHAR, -1}, {"2e2", false, NONE, 200},
        {"1e3", false, ABOVE, -1},       {"-0.5", false, FractTrunc(0), 0},
        {"+7", false, NONE, 7},          {"0000000000000000000000042", false, NONE, 42},
        // A blank inside the exponent, also between its mark and its sign.
        {"1e +2", false, INVALID_CHAR, -1}, {"1e- 2", false, INVALID_CHAR, -1},
        {"1E 2", false, INVALID_CHAR, -1}};
    for (const auto& row : rows) {
        unsigned char value = 0xFF;
        EXPECT_EQ(row.post, ToInteger(row.text, row.isSql, value)) << '"' << row.text << '"';
        // The comparison is made in int, where an untouched target reads as 255.
        EXPECT_EQ(row.value < 0 ? 0xFF : row.value, value) << '"' << row.text << '"';
    }
}

TEST(StringToIntegerTest, BoundsOfEveryWidth)
{
    long long ll = 0;
    EXPECT_EQ(NONE, ToInteger<long long>("-9223372036854775808", false, ll));
    EXPECT_EQ(std::numeric_limits<long long>::min(), ll);
    // This is 2^63, one more than the largest signed 64-bit value.
    EXPECT_EQ(ABOVE, ToInteger<long long>("9223372036854775808", false, ll));
    unsigned long long ull = 0;
    EXPECT_EQ(NONE, ToInteger<unsigned long long>("18446744073709551615", false, ull));
    EXPECT_EQ(std::numeric_limits<unsigned long long>::max(), ull);
    // This is 2^64, one more than the largest unsigned 64-bit value.
    EXPECT_EQ(ABOVE, ToInteger<unsigned long long>("18446744073709551616", false, ull));
    EXPECT_EQ(BELOW, ToInteger<unsigned long long>("-1", false, ull));
    int i = 0;
    EXPECT_EQ(NONE, ToInteger<int>("-2147483648", false, i));
    EXPECT_EQ(BELOW, ToInteger<int>("-2147483649", false, i));
    // The refused -2147483649 must leave the result of the call before it in i. The minimum is
    // written as a subtraction because 2147483648 itself doesn't fit an int.
    EXPECT_EQ(-2147483647 - 1, i);
    unsigned int u = 0;
    EXPECT_EQ(NONE, ToInteger<unsigned int>("4294967295", false, u));
    EXPECT_EQ(ABOVE, ToInteger<unsigned int>("4294967296", false, u));
    short s = 0;
    EXPECT_EQ(NONE, ToInteger<short>("-32768", false, s));
    EXPECT_EQ(ABOVE, ToInteger<short>("32768", false, s));
    signed char c = 0;
    EXPECT_EQ(BELOW, ToInteger<signed char>("-129", false, c));
    // A fraction of zeros loses nothing, so even with isSql true there is no truncation error.
    EXPECT_EQ(NONE, ToInteger<signed char>("-128.000", true, c));
    EXPECT_EQ(-128, c);
}

TEST(StringToIntegerTest, WideFormNarrowsFirst)
{
    RecordingConversionListener listener;
    const std::u16string text = Utf16(" 123 ");
    short value = 0;
    int32_t length = 0;
    // Five UTF-16 units are 10 bytes; the length that comes back is sizeof(short), not the length
    // of the text.
    StringTypesConversion::ConvertWCharToCNum<short>(text.data(), 10, &value, length, ENC_UTF_16LE,
                                                     &listener);
    EXPECT_EQ(NONE, listener.Only());
    EXPECT_EQ(123, value);
    EXPECT_EQ(2, length);
    // With a null target the text is still converted and nothing is stored. The listener wasn't
    // cleared, so Empty() covers both calls.
    StringTypesConversion::ConvertWCharToCNum<short>(text.data(), 10, nullptr, length,
                                                     ENC_UTF_16LE, &listener);
    EXPECT_TRUE(listener.Empty());
    // The low byte of U+0131 is 0x31, the digit 1. Narrowing that just cut off the high byte would
    // read this text as 11 instead of refusing it.
    const std::u16string wide = u"1\u0131";
    StringTypesConversion::ConvertWCharToCNum<short>(wide.data(), 4, &value, length, ENC_UTF_16LE,
                                                     &listener);
    EXPECT_EQ(INVALID_CHAR, listener.Only());
}

TEST(StringToExactTest, NumericAndDecimalTargets)
{
    // p is the count of digits and s the count of decimals; a null value marks a row that must
    // fail. For the numeric target a third decimal at s 2 is out of range, not cut, and the sign
    // picks ABOVE or BELOW. "123.4" fails at (4, 2) because only two digits are left before the
    // point. The decimal target takes "12.345" at (4, 3) although it has five digits. Missing
    // decimals are filled up, so "12.3" becomes "12.30".
    const struct { const char* text; bool isNumeric; int16_t p; int16_t s; std::string post; const char* value; } rows[] = {
        {"12.345", true, 10, 2, ABOVE, nullptr},   {"-12.345", true, 10, 2, BELOW, nullptr},
        {" 12.34 ", true, 10, 2, NONE, "12.34"},   {"12.3", true, 10, 2, NONE, "12.30"},
        {"123.4", true, 4, 2, ABOVE, nullptr},     {"12.345", false, 4, 3, NONE, "12.345"},
        {"12.345", false, 1, 2, ABOVE, nullptr},   {"1e2", true, 5, 0, NONE, "100"},
        {"inf", true, 5, 0, ABOVE, nullptr},       {"-inf", true, 5, 0, BELOW, nullptr},
        {"NaN", true, 5, 0, UNKNOWN_RANGE, nullptr}, {"1.2.3", true, 5, 0, INVALID_CHAR, nullptr},
        {"", true, 5, 0, INVALID_CHAR, nullptr},   {"-", true, 5, 0, INVALID_CHAR, nullptr}};
    for (const auto& row : rows) {
        RecordingConversionListener listener;
        TDWExactNumericType value;
        const uint32_t n = static_cast<uint32_t>(std::strlen(row.text));
        // The SQL type is a template argument, so the row's flag has to choose between two
        // instantiations at run time.
        const bool ok =
            row.isNumeric
                ? StringTypesConversion::ConvertCCharToSqlExactNumeric<TDW_SQL_NUMERIC>(
                      row.text, n, row.p, row.s, value, &listener)
                : StringTypesConversion::ConvertCCharToSqlExactNumeric<TDW_SQL_DECIMAL>(
                      row.text, n, row.p, row.s, value, &listener);
        EXPECT_EQ(row.post, listener.Only()) << row.text;
        EXPECT_EQ(row.value != nullptr, ok) << row.text;
        // The value is compared only for rows that convert; after a failure only the post and the
        // return value are checked.
        if (row.value) {
            EXPECT_EQ(row.value, value.ToString(true)) << row.text;
        }
    }
    // More digits than the decimal type holds: out of range, direction unknown.
    RecordingConversionListener listener;
    TDWExactNumericType value;
    const std::string huge(200, '9');
    EXPECT_FALSE(StringTypesConversion::DoConvertCharToSqlExactNumeric(
        huge.data(), static_cast<uint32_t>(huge.size()), value, &listener));
    EXPECT_EQ(UNKNOWN_RANGE, listener.Only());
}

TEST(StringToExactTest, WideIntoNumericStruct)
{
    RecordingConversionListener listener;
    const std::u16string text = Utf16("-12.345");
    SQL_NUMERIC_STRUCT target;
    std::memset(&target, 0, sizeof(target));
    // Towards an application's structure the extra decimal is cut and reported, unlike in the SQL
    // direction tested above, where it is out of range.
    StringTypesConversion::ConvertWCharToExactNum(text.data(), 14, 0, ENC_UTF_16LE, &target, 10, 2,
                                                  &listener);
    EXPECT_EQ(FractTrunc(0), listener.Only());
    // In SQL_NUMERIC_STRUCT a sign of 0 means negative and 1 positive.
    EXPECT_EQ(0, target.sign);
    EXPECT_EQ(2, target.scale);
    // val holds the unscaled number with its lowest byte first: 1234 is 4 * 256 + 210, so the
    // bytes are 210 and 4.
    EXPECT_EQ(1234 % 256, target.val[0]);
    EXPECT_EQ(1234 / 256, target.val[1]);
    listener.Clear();
    // The range is checked even without a target: -12 needs two digits and the precision is 1.
    StringTypesConversion::ConvertWCharToExactNum(text.data(), 14, 0, ENC_UTF_16LE, nullptr, 1, 0,
                                                  &listener);
    EXPECT_EQ(BELOW, listener.Only());
}

TEST(StringToApproxTest, RangesAndSpecialWords)
{
    // Out-of-range and invalid rows expect -1, the value both targets start with. Infinity is a
    // value here and is stored with no post, where the integer targets report it as out of range.
    // Too small is no error either: 1e-39 and 1e-320 are stored as subnormals. The decimal mark is
    // a point only, so "1,5" is refused.
    const struct { const char* text; bool isDouble; std::string post; double value; } rows[] = {
        {"3.5e38", false, ABOVE, -1},     {"-3.5e38", false, BELOW, -1},
        // Above the largest float, below the midpoint of it and 2^128: rounds
        // to it.
        {"3.4028235e38", false, NONE, static_cast<double>(FLT_MAX)},
        {"1e-39", false, NONE, static_cast<double>(1e-39f)}, {"3.5e38", true, NONE, 3.5e38},
        {" 1.5 ", true, NONE, 1.5},       {"1e309", true, ABOVE, -1},
        {"-1e309", true, BELOW, -1},      {"1e-320", true, NONE, 1e-320},
        {"inf", true, NONE, HUGE_VAL},    {"-Infinity", false, NONE, -HUGE_VAL},
        {"abc", true, INVALID_CHAR, -1},  {"", true, INVALID_CHAR, -1},
        {"\t1", true, INVALID_CHAR, -1},  {"1\t", true, INVALID_CHAR, -1},
        {"1,5", true, INVALID_CHAR, -1},  {"0.1", false, NONE, static_cast<double>(0.1f)},
        {"1e +5", true, INVALID_CHAR, -1}, {"1E -5", false, INVALID_CHAR, -1},
        {"1e- 5", true, INVALID_CHAR, -1}};
    for (const auto& row : rows) {
        RecordingConversionListener listener;
        double d = -1;
        float f = -1;
        int32_t length = 0;
        // The target goes in as void*, so the final flag is the only thing that tells its size.
        // Flag and pointer must come from the same isDouble, or eight bytes could be written over
        // a float.
        StringTypesConversion::ConvertCharToApproxNum(
            row.text, static_cast<uint32_t>(std::strlen(row.text)),
            row.isDouble ? static_cast<void*>(&d) : static_cast<void*>(&f), length, &listener,
            row.isDouble);
        EXPECT_EQ(row.post, listener.Only()) << row.text;
        // Widening a float to double is exact, so the float rows compare with the widened float:
        // 0.1f, not 0.1.
        EXPECT_EQ(row.value, row.isDouble ? d : static_cast<double>(f)) << row.text;
    }
    // Below the normal range the value stays what the text says: subnormals
    // exactly, and zero of the text's sign (the float8 column gives the same).
    const struct { const char* text; bool isDouble; uint64_t bits; } tiny[] = {
        {"2.16352469420472e-309", true, 0x00018E451170A455ULL},
        {"-1.5e-320", true, 0x8000000000000BDCULL},
        {"4.9406564584124654e-324", true, 1},
        {"-1e-400", true, 0x8000000000000000ULL},
        {"-1e-50", false, 0x80000000u},
        {"1.4e-45", false, 1},
        {"-1.1754942e-38", false, 0x807FFFFFu},
        {"3.4028234663852886e38", false, 0x7F7FFFFFu}};
    for (const auto& row : tiny) {
        RecordingConversionListener listener;
        // Both targets start at 1, whose bit pattern matches no row, so a conversion that stored
        // nothing would show.
        double d = 1;
        float f = 1;
        int32_t length = 0;
        StringTypesConversion::ConvertCharToApproxNum(
            row.text, static_cast<uint32_t>(std::strlen(row.text)),
            row.isDouble ? static_cast<void*>(&d) : static_cast<void*>(&f), length, &listener,
            row.isDouble);
        EXPECT_TRUE(listener.Empty()) << row.text;
        uint64_t bits = 0;
        if (row.isDouble) {
            std::memcpy(&bits, &d, sizeof d);
        } else {
            // The float goes through a 32-bit variable so that its bits land in the low half of
            // the 64-bit value on any byte order.
            uint32_t b32 = 0;
            std::memcpy(&b32, &f, sizeof f);
            bits = b32;
        }
        EXPECT_EQ(row.bits, bits) << row.text;
    }
    // Just below the midpoint of the largest float and 2^128 the correctly
    // rounded reader gives the largest float; from the midpoint on (a tie,
    // to even) 2^128, out of range.
    {
        // Nothing calls reader; what counts is that it lives until the end of the block, so every
        // row below runs while it exists.
        plenth_test::FloatReader reader(true);
        // The midpoint is 2^128 - 2^103, or 340282356779733661637539395458142568448. The integer
        // one below it still rounds to FLT_MAX, and the midpoint itself is out of range. The first
        // row is the midpoint cut to 17 digits and so lies just under it; the last has more digits
        // and lies just over it.
        const struct { const char* text; std::string post; float value; } edges[] = {
            {"3.4028235677973366e38", NONE, FLT_MAX},
            {"-340282356779733661637539395458142568447", NONE, -FLT_MAX},
            {"340282356779733661637539395458142568448", ABOVE, -1},
            {"-340282356779733661637539395458142568448", BELOW, -1},
            {"3.4028235677973366163753984e38", ABOVE, -1}};
        for (const auto& row : edges) {
            RecordingConversionListener listener;
            float f = -1;
            int32_t length = 0;
            const uint32_t n = static_cast<uint32_t>(std::strlen(row.text));
            StringTypesConversion::ConvertCharToApproxNum(row.text, n, &f, length, &listener, false);
            EXPECT_EQ(row.post, listener.Only()) << row.text;
            EXPECT_EQ(row.value, f) << row.text;
        }
    }
    RecordingConversionListener listener;
    double d = 0;
    float f = 0;
    int32_t length = 0;
    // NaN needs std::isnan because it compares unequal even to itself. The approximate targets
    // store it with no post, while the integer and exact targets report UNKNOWN_RANGE.
    StringTypesConversion::ConvertCharToApproxNum("nan", 3, &d, length, &listener, true);
    StringTypesConversion::ConvertCharToApproxNum("NAN", 3, &f, length, &listener, false);
    EXPECT_TRUE(listener.Empty());
    EXPECT_TRUE(std::isnan(d));
    EXPECT_TRUE(std::isnan(f));
    StringTypesConversion::ConvertCharToApproxNum("12", 2, nullptr, length, &listener, true);
    EXPECT_TRUE(listener.Empty());
}

TEST(StringToBitTest, EdgeCases)
{
    // The fraction is dropped before the range is judged, so "1.5" is a truncated 1 and only "2"
    // is ABOVE. Empty and blank texts give UNKNOWN_RANGE here, where the integer reader gives
    // INVALID_CHAR, and "inf" has no direction. A bit of -1 marks rows that must leave the target
    // alone.
    const struct { const char* text; std::string post; int bit; } rows[] = {
        {"0", NONE, 0},           {" 1 ", NONE, 1},        {"0.5", FractTrunc(0), 0},
        {"1.5", FractTrunc(1), 1}, {"2", ABOVE, -1},       {"-1", BELOW, -1},
        {"", UNKNOWN_RANGE, -1},  {"   ", UNKNOWN_RANGE, -1}, {"inf", UNKNOWN_RANGE, -1},
        {"1.000", NONE, 1},       {"x", INVALID_CHAR, -1}, {"-", INVALID_CHAR, -1}};
    for (const auto& row : rows) {
        RecordingConversionListener listener;
        // 7 is neither of the two bit values, so it can only be seen afterwards if nothing was
        // stored.
        unsigned char bit = 7;
        StringTypesConversion::ConvertCharToBit(row.text, static_cast<uint32_t>(std::strlen(row.text)),
                                                bit, &listener);
        EXPECT_EQ(row.post, listener.Only()) << row.text;
        EXPECT_EQ(row.bit < 0 ? 7 : row.bit, bit) << row.text;
    }
}

TEST(StringToGuidTest, FormsAndFailures)
{
    // The accepted forms are the {guid '...'} escape, plain braces and the bare digits, here in
    // lower case and between spaces.
    const char* good[] = {"{guid 'C1D2E3F4-ABCD-EF01-A2B3-C4D5E6F7A8B9'}",
                          "{C1D2E3F4-ABCD-EF01-A2B3-C4D5E6F7A8B9}",
                          "  c1d2e3f4-abcd-ef01-a2b3-c4d5e6f7a8b9 "};
    for (const char* text : good) {
        RecordingConversionListener listener;
        SQLGUID guid;
        std::memset(&guid, 0, sizeof(guid));
        int32_t length = 0;
        StringTypesConversion::ConvertCharToGuid(text, static_cast<uint32_t>(std::strlen(text)),
                                                 guid, length, &listener);
        EXPECT_EQ(NONE, listener.Only()) << text;
        // Data1 and Data2 are integers, so they read as the hex digits are written. Data4 is an
        // array of bytes, and the fourth group starts it.
        EXPECT_EQ(0xC1D2E3F4u, guid.Data1);
        EXPECT_EQ(0xABCD, guid.Data2);
        EXPECT_EQ(0xA2, guid.Data4[0]);
        EXPECT_EQ(16, length);
    }
    // The last text has only 11 hex digits in its final group instead of 12.
    for (const char* text : {"not-a-guid", "", "{guid 'C1D2E3F4-ABCD-EF01-A2B3-C4D5E6F7A8B'}"}) {
        RecordingConversionListener listener;
        SQLGUID guid;
        std::memset(&guid, 0x55, sizeof(guid));
        int32_t length = 0;
        StringTypesConversion::ConvertCharToGuid(text, static_cast<uint32_t>(std::strlen(text)),
                                                 guid, length, &listener);
        EXPECT_EQ(INVALID_CHAR, listener.Only()) << text;
        EXPECT_EQ(0x55555555u, guid.Data1);
        // The length is the size of the structure even when the text is refused; only the GUID
        // keeps its old bytes.
        EXPECT_EQ(16, length);
    }
    RecordingConversionListener listener;
    TDWGuid value;
    int32_t length = 0;
    StringTypesConversion::ConvertCharToSqlGuid("C1D2E3F4-ABCD-EF01-A2B3-C4D5E6F7A8B9", 36, value,
                                                length, &listener);
    EXPECT_TRUE(listener.Empty());
    EXPECT_TRUE(value.IsValid());
    EXPECT_EQ(static_cast<int32_t>(sizeof(TDWGuid)), length);
}

TEST(HexToBinaryTest, EdgeCases)
{
    // Two hex digits make a byte, so an odd count is invalid. When "ABCD" meets one byte of room,
    // the reported length is -1, or the full need of 2 if total is set; with isSql the post
    // becomes an error. Invalid texts leave the length at the capacity passed in. Trailing spaces
    // are ignored but inner ones are not. A lone "0x" is refused, yet "0x" followed by spaces
    // gives zero bytes.
    const struct { const char* text; int32_t capacity; bool total; bool isSql; std::string post;
                   int32_t length; const char* bytes; } rows[] = {
        {"0x0A0b", 8, false, false, NONE, 2, "\x0A\x0B"},
        {"ABCD", 1, false, false, STR_TRUNC, -1, "\xAB"},
        {"ABCD", 1, true, false, STR_TRUNC, 2, "\xAB"},
        {"ABCD", 1, false, true, STR_TRUNC_ERR, 1, ""},
        {"0xZZ", 8, false, false, INVALID_CHAR, 8, ""},
        {"ABC", 8, false, false, INVALID_CHAR, 8, ""},
        {"AB CD", 8, false, false, INVALID_CHAR, 8, ""},
        {"ABCD  ", 8, false, false, NONE, 2, "\xAB\xCD"},
        {"0x", 8, false, false, INVALID_CHAR, 8, ""},
        {"0x  ", 8, false, false, NONE, 0, ""},
        {"", 8, false, false, NONE, 0, ""}};
    for (const auto& row : rows) {
        RecordingConversionListener listener;
        unsigned char target[8] = {0};
        // length goes in as the room in the target and comes back as the count of bytes.
        int32_t length = row.capacity;
        StringTypesConversion::ConvertHexaStringToBinary(row.text,
                                                         static_cast<uint32_t>(std::strlen(row.text)),
                                                         target, length, row.total, &listener,
                                                         row.isSql);
        EXPECT_EQ(row.post, listener.Only()) << row.text;
        EXPECT_EQ(row.length, length) << row.text;
        // strlen can measure the expected bytes because none of them is zero; an empty entry
        // compares nothing.
        EXPECT_EQ(0, std::memcmp(target, row.bytes, std::strlen(row.bytes))) << row.text;
    }
    RecordingConversionListener listener;
    int32_t length = 5;
    // Without a target the digits are still checked, and the valid text below leaves length at 5.
    StringTypesConversion::ConvertHexaStringToBinary("A B", 3, nullptr, length, false, &listener);
    EXPECT_EQ(INVALID_CHAR, listener.Only());
    listener.Clear();
    StringTypesConversion::ConvertHexaStringToBinary("0A0B", 4, nullptr, length, false, &listener);
    EXPECT_TRUE(listener.Empty());
    EXPECT_EQ(5, length);
}

// Every wide reader refuses a code unit above U+00FF.
TEST(WideReadersTest, UnitAboveLatin1IsInvalidCharacter)
{
    // The low byte of U+0100 is zero, so a reader that only cut off the high byte would take this
    // for "12" and a terminator.
    const std::u16string text = u"12\u0100";
    const uint32_t bytes = static_cast<uint32_t>(text.size() * 2);
    // One listener collects the posts of all nine calls and is not cleared in between; the count
    // at the end shows a call that posted nothing or posted twice.
    RecordingConversionListener listener;
    int32_t length = 16;
    int value = 0;
    StringTypesConversion::ConvertWCharToCNum<int>(text.data(), bytes, &value, length, ENC_UTF_16LE, &listener);
    StringTypesConversion::ConvertWCharToExactNum(text.data(), bytes, 0, ENC_UTF_16LE, nullptr, 5, 0, &listener);
    double d = 0;
    StringTypesConversion::ConvertWCharToApproxNum(text.data(), bytes, ENC_UTF_16LE, &d, length, &listener, true);
    unsigned char bit = 0;
    StringTypesConversion::ConvertWCharToBit(text.data(), bytes, ENC_UTF_16LE, &bit, &listener);
    // This and the other structures below can stay unset because only the posts are looked at.
    SQL_DATE_STRUCT date;
    StringTypesConversion::ConvertWCharToDate(text.data(), bytes, ENC_UTF_16LE, &date, length, &listener);
    SQL_TIME_STRUCT time;
    StringTypesConversion::ConvertWCharToTime(text.data(), bytes, ENC_UTF_16LE, &time, length, &listener);
    SQL_TIMESTAMP_STRUCT ts;
    StringTypesConversion::ConvertWCharToTimestamp(text.data(), bytes, ENC_UTF_16LE, 6, &ts, length, &listener);
    SQLGUID guid;
    StringTypesConversion::ConvertWCharToGuid(text.data(), bytes, ENC_UTF_16LE, guid, length, &listener);
    unsigned char binary[4];
    StringTypesConversion::ConvertCWCharToSqlBinary(text.data(), bytes, binary, length, ENC_UTF_16LE, &listener);
    EXPECT_EQ(9u, listener.Count());
    EXPECT_TRUE(listener.AllInState(CONV_INVALID_CHAR_VAL_FOR_CAST));
}

TEST(PowersOfTenTest, TableAndBounds)
{
    EXPECT_EQ(1u, talvik_pow10(0));
    EXPECT_EQ(1000000000u, talvik_pow10(9));
    EXPECT_EQ(10000000000000000000ULL, talvik_pow10(19));
    // 10^19 is the largest power of ten that fits 64 bits; larger exponents get that same value
    // instead of an overflow.
    EXPECT_EQ(10000000000000000000ULL, talvik_pow10(25));
    // The call runs in a child process, which must die with this condition in its error output;
    // the test itself goes on.
    EXPECT_DEATH(talvik_pow10(-1), "0 <= in_exponent");
}
