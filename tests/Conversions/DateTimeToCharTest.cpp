/*
 * Pins the text of timestamps and times and the copy of binary values, with ample and with tight
 * buffers. ToSqlText and ToAppText each fill a buffer with a marker, run one conversion and return
 * text, length and posted result, which Expect compares. The length goes in as the capacity and
 * comes out as the full length of the value, even when less was written; a refused SQL-side
 * conversion leaves it as it was. SQL-side text has no terminator and is written whole or not at
 * all when space is short, while application text is terminated and may lose fraction digits.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ConversionTestSupport.h"
#include "SupportException.h"
#include "TypedDataWrapper/Conversions/DateTimeTypesConversion.h"

using namespace Talvik::Support;
using conv_test::RecordingConversionListener;

namespace {

using Conv = DateTimeTypesConversion;

// The fraction is in nanoseconds whatever the precision: 500000000 is half a second.
struct Ts {
    int16_t year;
    uint16_t month, day, hour, minute, second;
    uint32_t fraction;
};

// Six significant fraction digits: precision 6 keeps them whole, and precision 3 would lose some.
const Ts kTs = {2024, 1, 2, 3, 4, 5, 123456000};

struct Out {
    std::string text;
    int32_t length;
    std::string post;
};

Out ToSqlText(const Ts& t, int16_t p, int32_t capacity, bool keep = false)
{
    char buffer[64];
    // The marker does not occur in a timestamp, so the first one left shows where the unterminated
    // text ends. The longest text expected here has 29 characters, so the 64 bytes keep some
    // markers.
    std::memset(buffer, '#', sizeof(buffer));
    int32_t length = capacity;
    RecordingConversionListener listener;
    Conv::ConvertCTimestampToChar(t.year, t.month, t.day, t.hour, t.minute, t.second, t.fraction, p,
                                  buffer, length, &listener, keep);
    const char* hash = static_cast<const char*>(std::memchr(buffer, '#', sizeof(buffer)));
    EXPECT_LE(hash - buffer, capacity);
    return {std::string(buffer, static_cast<size_t>(hash - buffer)), length, listener.Only()};
}

Out ToAppText(const Ts& t, int16_t p, int32_t capacity, bool keep = false)
{
    char buffer[64];
    std::memset(buffer, '#', sizeof(buffer));
    int32_t length = capacity;
    RecordingConversionListener listener;
    Conv::ConvertTimestampToChar(t.year, t.month, t.day, t.hour, t.minute, t.second, t.fraction, p,
                                 buffer, length, &listener, keep);
    // The bytes from the capacity on have to keep their marker, which proves that text and
    // terminator stay inside it.
    for (int32_t i = capacity; i < 64; ++i)
        EXPECT_EQ('#', buffer[i]);
    // A marker in the first byte means that not even a terminator was written. Otherwise the
    // string is read up to the terminator the conversion put there.
    return {buffer[0] == '#' ? "<nothing>" : std::string(buffer), length, listener.Only()};
}

void Expect(const Out& o, const std::string& text, int32_t length, const std::string& post)
{
    EXPECT_EQ(text, o.text);
    EXPECT_EQ(length, o.length);
    EXPECT_EQ(post, o.post);
}


TEST(DateTimeToCharTest, CTimestampToSqlText)
{
    // 19 characters up to the seconds, a point and 6 digits make 26.
    Expect(ToSqlText(kTs, 6, 40), "2024-01-02 03:04:05.123456", 26, conv_test::NONE);
    Ts zero = kTs;
    zero.fraction = 0;
    // A zero fraction is left out together with its point, unless keep asks for the digits.
    Expect(ToSqlText(zero, 6, 40), "2024-01-02 03:04:05", 19, conv_test::NONE);
    Expect(ToSqlText(zero, 6, 40, true), "2024-01-02 03:04:05.000000", 26, conv_test::NONE);
    Ts nine = kTs;
    nine.fraction = 123456789;
    Expect(ToSqlText(nine, 9, 40), "2024-01-02 03:04:05.123456789", 29, conv_test::NONE);
    // A negative year puts a sign before its four digits, so the text grows from 19 to 20.
    Ts bc = {-44, 3, 15, 0, 0, 0, 0};
    Expect(ToSqlText(bc, 6, 40), "-0044-03-15 00:00:00", 20, conv_test::NONE);
    // February 2024 has 29 days, so the 30th is refused: nothing is written and the length stays
    // at the capacity of 40.
    Ts feb30 = kTs;
    feb30.month = 2;
    feb30.day = 30;
    Expect(ToSqlText(feb30, 6, 40), "", 40, conv_test::DATETIME_OVERFLOW);
    Ts hour24 = kTs;
    hour24.hour = 24;
    Expect(ToSqlText(hour24, 6, 40), "", 40, conv_test::DATETIME_OVERFLOW);
    // 22 bytes would hold the seconds and two fraction digits, but this direction does not
    // shorten: it reports an error and writes nothing.
    Expect(ToSqlText(kTs, 6, 22), "", 22, conv_test::STR_TRUNC_ERR);
    // An exact fit is enough, since no terminator needs room.
    Expect(ToSqlText(zero, 0, 19), "2024-01-02 03:04:05", 19, conv_test::NONE);
}

TEST(DateTimeToCharTest, FractionBeyondPrecisionIsRefused)
{
    // Both precisions are too small for the six fraction digits of kTs, and each call posts
    // exactly one result.
    for (int16_t p : {int16_t(0), int16_t(3)}) {
        char buffer[40];
        int32_t length = sizeof(buffer);
        RecordingConversionListener listener;
        Conv::ConvertCTimestampToChar(kTs.year, kTs.month, kTs.day, kTs.hour, kTs.minute,
                                      kTs.second, kTs.fraction, p, buffer, length, &listener,
                                      false);
        ASSERT_EQ(1u, listener.Count());
        EXPECT_EQ(talvik_wstring("InvalidFractionalPrecision"), listener.Last().m_msgKey);
        // At precision 3 the text is still written, with zeros in place of the fraction: ".000"
        // and not ".123".
        if (p == 3) {
            EXPECT_EQ("2024-01-02 03:04:05.000", std::string(buffer, static_cast<size_t>(length)));
        }
    }
}

TEST(DateTimeToCharTest, TimestampToApplicationText)
{
    Ts half = kTs;
    half.fraction = 500000000;
    // 26 characters and a terminator just fit in 27 bytes.
    Expect(ToAppText(half, 6, 27), "2024-01-02 03:04:05.500000", 26, conv_test::NONE);
    // 24 bytes leave room for 23 characters. The digits lost are zeros, so nothing is posted.
    Expect(ToAppText(half, 6, 24), "2024-01-02 03:04:05.500", 26, conv_test::NONE);
    // Room for 20 characters would end the text in a bare point, so it stops after the seconds.
    // The lost 5 is not zero, which makes this a truncation.
    Expect(ToAppText(half, 6, 21), "2024-01-02 03:04:05", 26, conv_test::STR_TRUNC);
    // With a fraction present 20 bytes are refused outright, though a value without one fits in
    // them, as shown further down.
    Expect(ToAppText(half, 6, 20), "<nothing>", 26, conv_test::UNKNOWN_RANGE);
    // The same cut as at 24 bytes above, but now the lost digits are 456, so a truncation is
    // posted.
    Expect(ToAppText(kTs, 6, 24), "2024-01-02 03:04:05.123", 26, conv_test::STR_TRUNC);
    Ts nine = kTs;
    nine.fraction = 123456789;
    // Digits beyond the precision are dropped without a result; only digits lost to the capacity
    // count as truncation here.
    Expect(ToAppText(nine, 6, 40), "2024-01-02 03:04:05.123456", 26, conv_test::NONE);
    Ts zero = kTs;
    zero.fraction = 0;
    Expect(ToAppText(zero, 6, 20), "2024-01-02 03:04:05", 19, conv_test::NONE);
    // One byte short for the terminator: nothing is written, and the length still tells the caller
    // that 19 characters are needed.
    Expect(ToAppText(zero, 6, 19), "<nothing>", 19, conv_test::UNKNOWN_RANGE);
}

TEST(DateTimeToCharTest, TimeToApplicationText)
{
    char buffer[32];
    int32_t length = sizeof(buffer);
    RecordingConversionListener listener;
    // Unlike the timestamp, a time posts a truncation when a nonzero precision drops nonzero
    // digits: 456 is lost although the buffer is large enough.
    Conv::ConvertTimeToChar(3, 4, 5, 123456000, 3, buffer, length, &listener, false);
    EXPECT_EQ("03:04:05.123", std::string(buffer));
    EXPECT_EQ(12, length);
    EXPECT_EQ(conv_test::STR_TRUNC, listener.Only());

    listener.Clear();
    // 11 bytes hold 10 characters, so one fraction digit survives. The length reports the full
    // text, 8 + 1 + 6 = 15, and the lost digits are zeros, so nothing is posted.
    length = 11;
    Conv::ConvertTimeToChar(3, 4, 5, 500000000, 6, buffer, length, &listener, false);
    EXPECT_EQ("03:04:05.5", std::string(buffer));
    EXPECT_EQ(15, length);
    EXPECT_TRUE(listener.Empty());
}

// The functors' rules, which the primitives hold: a time without a fraction
// part (precision 0) drops its fraction without a result; a field too wide
// for its slot cannot be written.
TEST(DateTimeToCharTest, TimeWithoutFractionPartAndTooWideFields)
{
    char buffer[32];
    int32_t length = sizeof(buffer);
    RecordingConversionListener listener;
    Conv::ConvertTimeToChar(3, 4, 5, 500000000, 0, buffer, length, &listener, false);
    EXPECT_EQ("03:04:05", std::string(buffer));
    EXPECT_EQ(8, length);
    EXPECT_TRUE(listener.Empty());

    length = sizeof(buffer);
    // Hour 100 needs three digits in a slot of two.
    EXPECT_THROW(Conv::ConvertTimeToChar(100, 4, 5, 0, 0, buffer, length, &listener, false),
                 NumberConversionInvalidDataException);
    length = sizeof(buffer);
    // 1000000000 has ten digits, one more than a fraction in nanoseconds can have.
    EXPECT_THROW(Conv::ConvertTimestampToChar(kTs.year, kTs.month, kTs.day, kTs.hour, kTs.minute,
                                              kTs.second, 1000000000u, 6, buffer, length,
                                              &listener, false),
                 NumberConversionInvalidDataException);
}

TEST(DateTimeToCharTest, BinaryCopy)
{
    const unsigned char source[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    unsigned char target[8] = {0};
    int32_t length = 4;
    RecordingConversionListener listener;
    // The capacity of 4 limits the copy, while the length reports all 10 bytes. The zero at
    // target[4] shows that the copy stopped there.
    VariableTypesConversion::ConvertSqlToCIdent(source, 10, target, length, &listener);
    EXPECT_EQ(10, length);
    EXPECT_EQ(0, std::memcmp(source, target, 4));
    EXPECT_EQ(0, target[4]);
    EXPECT_EQ(conv_test::STR_TRUNC, listener.Only());

    listener.Clear();
    length = 0;
    // A null target with capacity 0 only asks for the length, and nothing is posted for the bytes
    // not copied.
    VariableTypesConversion::ConvertSqlToCIdent(source, 10, nullptr, length, &listener);
    EXPECT_EQ(10, length);
    EXPECT_TRUE(listener.Empty());

    // The first part of a longer value (a negative length) is cut as well.
    listener.Clear();
    length = 8;
    // The 6 bytes fit in the 8 offered and are copied whole. The truncation comes from the sign
    // alone, which says that the value goes on after them.
    VariableTypesConversion::ConvertSqlToCIdent(source, -6, target, length, &listener);
    EXPECT_EQ(6, length);
    EXPECT_EQ(0, std::memcmp(source, target, 6));
    EXPECT_EQ(conv_test::STR_TRUNC, listener.Only());
}

}  // namespace
