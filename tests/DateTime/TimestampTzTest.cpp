// The time-zone timestamp converter over ICU's fixed-offset zones.
#include <gtest/gtest.h>

#include <string>

#include "../Files/FileTestUtil.h"
#include "DateTimeTestUtil.h"
#include "TypedDataWrapper/TimestampTzConverter.h"

using namespace Talvik::Support;
using datetime_test::KeyOf;
using datetime_test::U8;

namespace {

TEST(TimestampTzConverter, FormatsInZones)
{
    // The converter accepts a null logger, and its pattern applies to both directions, formatting
    // and parsing.
    TimestampTzConverter converter(talvik_wstring("yyyy-MM-dd HH:mm"), nullptr);
    const TDWTimestamp newYear(2020, 1, 1, 0, 0, 0, 0);
    // The timestamp is taken as UTC and shown in the zone's local time, so midnight becomes 05:30
    // at +5:30 and noon of the previous day, in the previous year, at -12:00.
    EXPECT_EQ(U8(converter.ConvertTimestampToString(newYear, TZ_GMT_PLUS_5_30)), "2020-01-01 05:30");
    EXPECT_EQ(U8(converter.ConvertTimestampToString(newYear, TZ_GMT_MINUS_12_00)),
              "2019-12-31 12:00");
    EXPECT_EQ(U8(converter.ConvertTimestampToString(newYear, TZ_GMT_PLUS_8_45)), "2020-01-01 08:45");
    EXPECT_EQ(U8(converter.ConvertTimestampToString(newYear, TZ_GMT)), "2020-01-01 00:00");

    TimestampTzConverter millis(talvik_wstring("HH:mm:ss.SSS"), nullptr);
    // "SSS" has room for milliseconds, so of the nine fraction digits 123456789 the text shows
    // 123.
    EXPECT_EQ(U8(millis.ConvertTimestampToString(TDWTimestamp(2020, 1, 1, 1, 2, 3, 123456789),
                                                 TZ_GMT)),
              "01:02:03.123");
    // Years before 1 are the era before the common era.
    TimestampTzConverter era(talvik_wstring("yyyy-MM-dd G"), nullptr);
    // Both sides count without a year 0, so -44 is 44 BC with no shift by one, and parsing the
    // text gives -44 again.
    EXPECT_EQ(U8(era.ConvertTimestampToString(TDWTimestamp(-44, 3, 15, 12, 0, 0, 0), TZ_GMT)),
              "0044-03-15 BC");
    EXPECT_EQ(era.ConvertStringToUTCTimestamp(talvik_wstring("0044-03-15 BC")),
              TDWTimestamp(-44, 3, 15, 0, 0, 0, 0));
}

TEST(TimestampTzConverter, ParsesBackToUtc)
{
    // With "Z" in the pattern the text carries its own offset, which is how a parse without a zone
    // argument finds UTC: 05:30 at +0530 is 00:00, and 00:00 at -1200 is 12:00.
    TimestampTzConverter converter(talvik_wstring("yyyy-MM-dd HH:mm Z"), nullptr);
    EXPECT_EQ(converter.ConvertStringToUTCTimestamp(talvik_wstring("2020-01-01 05:30 +0530")),
              TDWTimestamp(2020, 1, 1, 0, 0, 0, 0));
    EXPECT_EQ(converter.ConvertStringToUTCTimestamp(talvik_wstring("2020-01-01 00:00 -1200")),
              TDWTimestamp(2020, 1, 1, 12, 0, 0, 0));
    // Every zone round-trips an instant.
    const TDWTimestamp instant(2023, 5, 17, 12, 34, 0, 0);
    // Zone numbers run from 0 to 39 with a gap at 10, which names no zone and is refused in the
    // next test.
    for (int zone = 0; zone <= 39; ++zone) {
        if (zone == 10)
            continue;
        // The pattern stops at minutes, so the round trip can be exact only because the instant
        // has no seconds or fraction.
        const talvik_wstring text =
            converter.ConvertTimestampToString(instant, static_cast<Timezone>(zone));
        EXPECT_EQ(converter.ConvertStringToUTCTimestamp(text), instant) << U8(text);
    }
    // An instant beyond the timestamp's years is a value error.
    TimestampTzConverter years(talvik_wstring("yyyyy-MM-dd"), nullptr);
    // 40000 does not fit the signed 16-bit year at all, while 10000 fits but lies past 9999. Both
    // must end in the same error and not in a wrapped year.
    EXPECT_EQ(KeyOf([&] { years.ConvertStringToUTCTimestamp(talvik_wstring("40000-01-01")); }),
              "InvalidDatetimeValue");
    EXPECT_EQ(KeyOf([&] { years.ConvertStringToUTCTimestamp(talvik_wstring("10000-01-01")); }),
              "InvalidDatetimeValue");
}

TEST(TimestampTzConverter, RefusedZonesAndPatterns)
{
    TimestampTzConverter converter(talvik_wstring("yyyy"), nullptr);
    const TDWTimestamp t;
    // The casts make values that have no enumerator: the gap, one past the end and one below the
    // start. They have to be refused before a zone is chosen.
    EXPECT_EQ(KeyOf([&] { converter.ConvertTimestampToString(t, static_cast<Timezone>(10)); }),
              "InvalidTimezone");
    EXPECT_EQ(KeyOf([&] { converter.ConvertTimestampToString(t, static_cast<Timezone>(40)); }),
              "InvalidTimezone");
    EXPECT_EQ(KeyOf([&] { converter.ConvertTimestampToString(t, static_cast<Timezone>(-1)); }),
              "InvalidTimezone");
    EXPECT_EQ(U8(converter.ConvertTimestampToString(t, TZ_GMT_PLUS_14_00)), "1900");

    // ICU 72 accepts every pattern under the default locale, warning that it
    // falls back to the root data; the warning reaches a logger that takes it.
    filetest::RecordingLogger logger(LOG_WARNING);
    TimestampTzConverter quoted(talvik_wstring("yyyy'"), &logger);
    const std::vector<std::string> warnings = logger.Of("WARNING");
    // An assertion that stops the test, because the next check reads the first element.
    ASSERT_FALSE(warnings.empty());
    // The text is matched up to "U_" only, so the test does not depend on which warning code ICU
    // returns.
    EXPECT_NE(warnings[0].find("ICU Function SimpleDateFormat::SimpleDateFormat(yyyy') returned "
                               "an warning: U_"),
              std::string::npos)
        << warnings[0];
    // A logger set to errors only must receive no line at all for the same kind of warning.
    filetest::RecordingLogger quiet(LOG_ERROR);
    TimestampTzConverter again(talvik_wstring("yyyy"), &quiet);
    EXPECT_TRUE(quiet.lines.empty());
}

}  // namespace
