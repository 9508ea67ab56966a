/*
 * Feeds texts to the date, time and timestamp readers of StringTypesConversion and compares both
 * the fields they fill and what they post to a recording listener. The table tests call the narrow
 * readers once per row with a new listener, so no row sees an earlier row's post. The last test
 * goes through the wide entry points into ODBC structures, sharing one listener that has to be
 * cleared after each expected post.
 */
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>

#include "ConversionTestSupport.h"
#include "TypedDataWrapper/Conversions/StringTypesConversion.h"
#include "TypedDataWrapper/TDWTimestamp.h"

using namespace Talvik::Support;
using namespace conv_test;

TEST(StringToDateTest, EdgeCases)
{
    // The zeros in the INVALID_CHAR rows are the values y, m and d start with. A time part that
    // isn't midnight is a loss: 10:00:00 gives a truncation when isSql is false and
    // DATETIME_OVERFLOW when it is true, yet the date is filled in both cases. Midnight loses
    // nothing, so the {ts ...} row posts NONE.
    const struct { const char* text; bool isSql; std::string post; int y, m, d; } rows[] = {
        {"{d '2020-01-31'}", false, NONE, 2020, 1, 31},
        {"2020-01-31", false, NONE, 2020, 1, 31},
        {"2020-01-31 10:00:00", false, FractTrunc(1), 2020, 1, 31},
        {"2020-01-31 10:00:00", true, DATETIME_OVERFLOW, 2020, 1, 31},
        {"{ts '2020-01-31 00:00:00'}", false, NONE, 2020, 1, 31},
        {"20-01-31", false, INVALID_CHAR, 0, 0, 0},
        {"  {d '2020-01-31'}", false, INVALID_CHAR, 0, 0, 0},
        {"2020-02-30", false, INVALID_CHAR, 0, 0, 0},
        {"10:20:30", false, INVALID_CHAR, 0, 0, 0},
        {"{x}", false, INVALID_CHAR, 0, 0, 0},
        {"{x}", true, INVALID_CHAR, 0, 0, 0},
        {"  ", false, INVALID_CHAR, 0, 0, 0},
        {"", true, INVALID_CHAR, 0, 0, 0}};
    for (const auto& row : rows) {
        RecordingConversionListener listener;
        int16_t y = 0;
        uint16_t m = 0, d = 0;
        StringTypesConversion::StringToDate(row.text, static_cast<uint32_t>(std::strlen(row.text)),
                                            row.isSql, y, m, d, &listener);
        EXPECT_EQ(row.post, listener.Only()) << row.text;
        EXPECT_EQ(row.y, y) << row.text;
        EXPECT_EQ(row.m, m) << row.text;
        EXPECT_EQ(row.d, d) << row.text;
    }
}

TEST(StringToTimeTest, EdgeCases)
{
    // p is the number of fraction digits kept and f counts billionths, so .5 is 500000000. With p
    // 0 the half second is dropped and reported if isSql is false; if it is true, the post is
    // DATETIME_OVERFLOW and f still holds the whole fraction. With p 1 it fits. A date in front of
    // the time is dropped without a post, but a date alone is refused.
    const struct { const char* text; bool isSql; int16_t p; std::string post; int h, mi, s; uint32_t f; } rows[] = {
        {"2020-01-31", false, 0, INVALID_CHAR, 0, 0, 0, 0},
        {"00:00:00", false, 0, NONE, 0, 0, 0, 0},
        {"{t '10:20:30'}", false, 0, NONE, 10, 20, 30, 0},
        {"10:20:30.5", false, 0, FractTrunc(1), 10, 20, 30, 0},
        {"10:20:30.5", true, 0, DATETIME_OVERFLOW, 10, 20, 30, 500000000},
        {"10:20:30.5", false, 1, NONE, 10, 20, 30, 500000000},
        {"2020-01-31 10:20:30", false, 0, NONE, 10, 20, 30, 0},
        {"{x '10:20:30'}", false, 0, INVALID_CHAR, 0, 0, 0, 0},
        {"25:00:00", false, 0, INVALID_CHAR, 0, 0, 0, 0},
        {"", false, 0, INVALID_CHAR, 0, 0, 0, 0}};
    for (const auto& row : rows) {
        RecordingConversionListener listener;
        uint16_t h = 0, mi = 0, s = 0;
        uint32_t f = 0;
        StringTypesConversion::StringToTime(row.text, static_cast<uint32_t>(std::strlen(row.text)),
                                            row.isSql, row.p, h, mi, s, f, &listener);
        EXPECT_EQ(row.post, listener.Only()) << row.text;
        EXPECT_EQ(row.h, h) << row.text;
        EXPECT_EQ(row.mi, mi) << row.text;
        EXPECT_EQ(row.s, s) << row.text;
        EXPECT_EQ(row.f, f) << row.text;
    }
}

TEST(StringToTimestampTest, FractionPrecision)
{
    // Only non-zero digits past p count as a loss: at p 3, .123456789 is cut to 123000000 with a
    // post, while .123000 gives the same value with none. The isSql row posts an overflow and
    // keeps all nine digits.
    const struct { const char* text; bool isSql; int16_t p; std::string post; uint32_t f; } rows[] = {
        {"2020-01-31 10:20:30.123456789", false, 3, FractTrunc(1), 123000000},
        {"2020-01-31 10:20:30.123000", false, 3, NONE, 123000000},
        {"2020-01-31 10:20:30.123456789", true, 3, DATETIME_OVERFLOW, 123456789},
        {"{ts '2020-01-31 10:20:30.5'}", false, 9, NONE, 500000000},
        {"2020-01-31", false, 0, NONE, 0}};
    for (const auto& row : rows) {
        RecordingConversionListener listener;
        TDWTimestamp ts;
        StringTypesConversion::StringToTimestamp(row.text, static_cast<uint32_t>(std::strlen(row.text)),
                                                 row.isSql, row.p, ts, &listener);
        EXPECT_EQ(row.post, listener.Only()) << row.text;
        EXPECT_EQ(2020, ts.Year) << row.text;
        EXPECT_EQ(31, ts.Day) << row.text;
        EXPECT_EQ(row.f, ts.Fraction) << row.text;
    }
    const char* bad[] = {"{xx '2020-01-31 10:20:30.5'}", "2020-13-01", "nonsense"};
    const std::string posts[] = {INVALID_CHAR, INVALID_CHAR, INVALID_CHAR};
    for (int i = 0; i < 3; ++i) {
        RecordingConversionListener listener;
        TDWTimestamp ts;
        StringTypesConversion::StringToTimestamp(bad[i], static_cast<uint32_t>(std::strlen(bad[i])),
                                                 false, 6, ts, &listener);
        EXPECT_EQ(posts[i], listener.Only()) << bad[i];
        // "2020-13-01" has a readable year before its bad month, so 1900 here shows that no part
        // of a refused text reaches ts.
        EXPECT_EQ(1900, ts.Year) << bad[i];
    }
}

TEST(WideDatetimeTest, IntoApplicationStructures)
{
    RecordingConversionListener listener;
    const std::u16string date = Utf16("2021-02-03");
    SQL_DATE_STRUCT d;
    std::memset(&d, 0, sizeof(d));
    int32_t length = 0;
    // The wide readers take their length in bytes: ten UTF-16 units make 20.
    StringTypesConversion::ConvertWCharToDate(date.data(), 20, ENC_UTF_16LE, &d, length, &listener);
    EXPECT_TRUE(listener.Empty());
    // Three 2-byte fields: year, month and day.
    EXPECT_EQ(6, length);
    EXPECT_EQ(2021, d.year);
    EXPECT_EQ(3, d.day);

    const std::u16string time = Utf16("10:20:30.25");
    SQL_TIME_STRUCT t;
    StringTypesConversion::ConvertWCharToTime(time.data(), 22, ENC_UTF_16LE, &t, length, &listener);
    // SQL_TIME_STRUCT has no fraction field, so .25 can only be dropped and reported.
    EXPECT_EQ(FractTrunc(1), listener.Only());
    EXPECT_EQ(30, t.second);

    listener.Clear();
    const std::u16string stamp = Utf16("2021-02-03 04:05:06.789");
    SQL_TIMESTAMP_STRUCT ts;
    std::memset(&ts, 0, sizeof(ts));
    // At precision 2, .789 is cut to .78, not rounded to .79, which gives 780000000 billionths.
    StringTypesConversion::ConvertWCharToTimestamp(stamp.data(), 46, ENC_UTF_16LE, 2, &ts, length,
                                                   &listener);
    EXPECT_EQ(FractTrunc(1), listener.Only());
    // Six 2-byte fields and the 4-byte fraction.
    EXPECT_EQ(16, length);
    EXPECT_EQ(6, ts.second);
    EXPECT_EQ(780000000u, ts.fraction);

    listener.Clear();
    // The fill makes an untouched month read 0x1111, so the last check shows that a refused text
    // leaves it alone.
    std::memset(&ts, 0x11, sizeof(ts));
    const std::u16string bad = Utf16("2021-99-03");
    StringTypesConversion::ConvertWCharToTimestamp(bad.data(), 20, ENC_UTF_16LE, 2, &ts, length,
                                                   &listener);
    EXPECT_EQ(INVALID_CHAR, listener.Only());
    EXPECT_EQ(0x1111, ts.month);
}
