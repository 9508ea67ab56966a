// Timestamps: the parse table in both throw modes, the fast parse, text in
// exactly sized buffers, arithmetic, and times alone under two time zones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "DateTimeTestUtil.h"
#include "TypedDataWrapper/TDWTimestamp.h"

using namespace Talvik::Support;
using datetime_test::KeyOf;
using datetime_test::ParamOf;

namespace {

// Tests for the value a quiet parse leaves after a failure. The fields hold 32767 in the signed
// year, 65535 in the other 16-bit fields and 4294967295 in the fraction. Two digits give at most
// 99 and nine at most 999999999, so no text that parses can produce the marker by chance.
bool IsMarker(const TDWTimestamp& t)
{
    return t.Year == 32767 && t.Month == 65535 && t.Day == 65535 && t.Hour == 65535 &&
           t.Minute == 65535 && t.Second == 65535 && t.Fraction == 4294967295u;
}

// Assigns the fields one by one and so goes round the range check of the seven-argument
// constructor, which throws for hour 24. The tables need this to hold values such as month 0, hour
// 99 or 30 February. The casts narrow silently, so callers must pass numbers that fit 16 bits.
TDWTimestamp Fields(int y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s,
                    unsigned f)
{
    TDWTimestamp t;
    t.Year = static_cast<int16_t>(y);
    t.Month = static_cast<uint16_t>(mo);
    t.Day = static_cast<uint16_t>(d);
    t.Hour = static_cast<uint16_t>(h);
    t.Minute = static_cast<uint16_t>(mi);
    t.Second = static_cast<uint16_t>(s);
    t.Fraction = f;
    return t;
}

TEST(TDWTimestamp, ParseTable)
{
    // An empty key means the text must parse in both modes, and then value is compared. With a
    // key, value is ignored and the quiet result must be the marker.
    struct Case {
        std::string text;
        const char* key;    // with the flag
        const char* shown;  // its parameter
        TDWTimestamp value; // without the flag, when no key
    };
    // The parameter shows how far the parse got. Once the ten date characters are read it holds
    // just the rest, as "12:34" for "2023-05-17 12:34"; a bad date reports the whole text. Wrong
    // lengths or separators give the format key, while a wrong character where a digit belongs
    // gives the value key.
    const Case cases[] = {
        {"2023-05-17", "", "", Fields(2023, 5, 17, 0, 0, 0, 0)},
        {"2023-05-17 ", "", "", Fields(2023, 5, 17, 0, 0, 0, 0)},
        {"2023-05-17 12:34:56", "", "", Fields(2023, 5, 17, 12, 34, 56, 0)},
        {"2023-05-17 12:34:56.5", "", "", Fields(2023, 5, 17, 12, 34, 56, 500000000)},
        {"2023-05-17 12:34:56.123456789", "", "", Fields(2023, 5, 17, 12, 34, 56, 123456789)},
        {"-2023-05-17 01:02:03", "", "", Fields(-2023, 5, 17, 1, 2, 3, 0)},
        {"0000-00-00 99:99:99", "", "", Fields(0, 0, 0, 99, 99, 99, 0)},
        {"2023-05-17T12:34:56", "InvalidTimestampFormat", "T12:34:56", TDWTimestamp()},
        {"2023-05-17  12:34:56", "InvalidTimestampFormat", " 12:34:56", TDWTimestamp()},
        {"2023-05-17 12:34", "InvalidTimestampFormat", "12:34", TDWTimestamp()},
        {"2023-05-17 12:34:56x", "InvalidTimestampValue", "12:34:56x", TDWTimestamp()},
        {"2023-05-17 12:34:56.", "InvalidTimestampValue", "12:34:56.", TDWTimestamp()},
        {"2023-05-17 12:34:56.1234567890", "InvalidTimestampFormat", "12:34:56.1234567890",
         TDWTimestamp()},
        {"2023-5-17 12:34:56", "InvalidTimestampFormat", "2023-5-17 12:34:56", TDWTimestamp()},
        {"+023-05-17", "InvalidTimestampValue", "+023-05-17", TDWTimestamp()},
        {"2023-05123456", "InvalidTimestampFormat", "2023-05123456", TDWTimestamp()},
        {"2023-0x-17 00:00:00", "InvalidTimestampValue", "2023-0x-17 00:00:00", TDWTimestamp()},
        {"12:3", "InvalidTimestampFormat", "12:3", TDWTimestamp()},
        {"infinity", "InvalidTimestampFormat", "infinity", TDWTimestamp()},
        {"10000-01-01 00:00:00", "InvalidTimestampFormat", "10000-01-01 00:00:00",
         TDWTimestamp()},
    };
    for (const Case& c : cases) {
        // Each text goes through the constructor without the flag and through Set with it, so both
        // ways of failing are checked against the same row.
        TDWTimestamp quiet(c.text, false);
        TDWTimestamp loud;
        std::vector<std::string> params;
        EXPECT_EQ(KeyOf([&] { loud.Set(c.text, true); }, &params), c.key) << c.text;
        if (*c.key) {
            EXPECT_TRUE(IsMarker(quiet)) << c.text;
            // Comparing whole vectors also proves that the error carries exactly one parameter.
            EXPECT_EQ(params, std::vector<std::string>{c.shown}) << c.text;
        } else {
            EXPECT_EQ(quiet, c.value) << c.text << " -> " << quiet.ToString(9, true);
        }
    }
    // A date alone keeps the time fields it had.
    TDWTimestamp kept = Fields(1, 1, 1, 7, 8, 9, 10);
    // Starting from 07:08:09 and fraction 10 shows that Set writes just year, month and day here.
    // Code that reuses an object and wants midnight has to clear the time itself.
    kept.Set("2023-05-17", true);
    EXPECT_EQ(kept, Fields(2023, 5, 17, 7, 8, 9, 10));
    // The constructor with the flag is stricter than Set with the flag: the table above lets Set
    // take this text because its shape is right, but the constructor also checks the ranges and
    // throws.
    EXPECT_EQ(ParamOf([] { TDWTimestamp("0000-00-00 99:99:99", true); }), "0000-00-00 99:99:99");
    // The wide-text constructor makes the same calendar check: 2023 is no leap year, so 29
    // February is well formed but refused as a value.
    EXPECT_EQ(KeyOf([] { TDWTimestamp(talvik_wstring("2023-02-29 00:00:00"), true); }),
              "InvalidTimestampValue");
    // A null pointer with length 0 counts as text of the wrong shape and is reported by key like
    // other short text.
    EXPECT_EQ(KeyOf([] { TDWTimestamp().Set(static_cast<const char*>(nullptr), 0u, true); }),
              "InvalidTimestampFormat");
}

// The date of now in a zone given by its offset east of UTC in hours.
std::string DateAt(time_t in_now, int in_hoursEast)
{
    // Shifting the instant first lets gmtime_r give the zone's calendar date without using TZ,
    // which keeps the expected date independent of the setting under test. At 12:00 UTC, 14 hours
    // east is 02:00 on the next day, and 12 hours west is 00:00 on the same day.
    const time_t shifted = in_now + in_hoursEast * 3600;
    struct tm utc;
    gmtime_r(&shifted, &utc);
    char text[48];
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections. The return then
    // copies the local array into a string.
    snprintf(text, sizeof text, "%04d-%02d-%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
    return text;
}

TEST(TDWTimestamp, TimeAloneIsOnTodaysLocalDate)
{
    const char* saved = getenv("TZ");
    // The text is copied because the setenv calls below may invalidate the pointer that getenv
    // returned.
    const std::string restore = saved ? saved : "";
    // POSIX zone texts need no zone database: "East-14" is 14 hours east of
    // UTC, "West+12" 12 hours west; at most times of day their dates differ.
    const struct {
        const char* tz;
        int hoursEast;
    } zones[] = {{"East-14", 14}, {"West+12", -12}};
    // The offsets lie 26 hours apart, so the two zones never share a date and no single date could
    // satisfy both rounds.
    for (const auto& zone : zones) {
        setenv("TZ", zone.tz, 1);
        // The C library takes up the changed TZ here; without the call, local time functions could
        // go on using the previous zone.
        tzset();
        // The clock is read on both sides of the parse, because midnight may pass in the zone in
        // between; the date of either reading is then accepted.
        const time_t before = time(nullptr);
        const TDWTimestamp t("12:34:56.25", true);
        const time_t after = time(nullptr);
        // The first ten characters of the text are the date, as the year has four digits and no
        // sign.
        const std::string date = TDWTimestamp(t).ToString(0, false).substr(0, 10);
        EXPECT_TRUE(date == DateAt(before, zone.hoursEast) || date == DateAt(after, zone.hoursEast))
            << zone.tz << ": " << date;
        EXPECT_EQ(t.Hour, 12);
        EXPECT_EQ(t.Minute, 34);
        EXPECT_EQ(t.Second, 56);
        // Fractions are billionths of a second, so ".25" becomes 250000000 and not 25.
        EXPECT_EQ(t.Fraction, 250000000u);
    }
    // An empty TZ is not the same as none, so a variable that was not set before is removed rather
    // than set to the empty copy.
    if (saved)
        setenv("TZ", restore.c_str(), 1);
    else
        unsetenv("TZ");
    // Puts the restored zone into effect for the tests that run after this one in the same
    // process.
    tzset();
}

TEST(TDWTimestamp, UncheckedSet)
{
    TDWTimestamp t;
    t.UncheckedSet("2023-05-17 12:34:56.5", 21);
    EXPECT_EQ(t, Fields(2023, 5, 17, 12, 34, 56, 500000000));
    // The sign moves all later fields by one place, and the separator is not compared with a
    // space: the "T" that Set refuses passes here.
    t.UncheckedSet("-0044-03-15T01:02:03", 20);
    EXPECT_EQ(t, Fields(-44, 3, 15, 1, 2, 3, 0));
    // Reading the fraction stops at the "+", so six digits are scaled to 123456000 and the zone
    // suffix does not make the text an error.
    t.UncheckedSet("2023-05-17 12:34:56.123456+02", 29);
    EXPECT_EQ(t.Fraction, 123456000u);
    // Server texts of other shapes are errors, never read out of place.
    const char* const refused[] = {"infinity", "-infinity", "10000-01-01 00:00:00",
                                   "2023-05-17", "2023-05-17 ", "2023-05-17 12:34",
                                   "2023-05-17 12:34:56.", "2023-05-17 12:34:56.1234567890"};
    // Set accepts a date alone, but this parse needs the full date and time. It also reports one
    // key for every text in this list, where Set tells format and value errors apart.
    for (const char* text : refused) {
        // Exactly sized copies let the address checker see any read past the end.
        const size_t length = strlen(text);
        // No terminator is copied, so the parse has to rely on the length it is given.
        std::unique_ptr<char[]> copy(new char[length]);
        memcpy(copy.get(), text, length);
        EXPECT_EQ(KeyOf([&] { t.UncheckedSet(copy.get(), static_cast<uint32_t>(length)); }),
                  "InvalidTimestampValue")
            << text;
    }
}

TEST(TDWTimestamp, TextInExactBuffers)
{
    struct Case {
        TDWTimestamp value;
        uint16_t precision;
        bool keep;
        const char* text;
    };
    // Precision cuts and does not round: 999999999 at precision 0 leaves second 56 unchanged. The
    // keep flag matters just for a zero fraction, which is then printed as ".000" instead of being
    // left out; a fraction that is not zero keeps its trailing zeros either way.
    const Case cases[] = {
        {Fields(2023, 5, 17, 12, 34, 56, 500000000), 9, false, "2023-05-17 12:34:56.500000000"},
        {Fields(2023, 5, 17, 12, 34, 56, 500000000), 3, false, "2023-05-17 12:34:56.500"},
        {Fields(2023, 5, 17, 12, 34, 56, 0), 3, false, "2023-05-17 12:34:56"},
        {Fields(2023, 5, 17, 12, 34, 56, 0), 3, true, "2023-05-17 12:34:56.000"},
        {Fields(2023, 5, 17, 12, 34, 56, 999999999), 0, true, "2023-05-17 12:34:56"},
        {Fields(-44, 3, 15, 0, 0, 0, 0), 0, true, "-0044-03-15 00:00:00"},
        {Fields(-9999, 12, 31, 23, 59, 59, 999999999), 9, true, "-9999-12-31 23:59:59.999999999"},
        {Fields(-9999, 12, 31, 23, 59, 59, 0), 9, true, "-9999-12-31 23:59:59.000000000"},
        {Fields(-1, 1, 1, 0, 0, 0, 1), 9, false, "-0001-01-01 00:00:00.000000001"},
    };
    // The longest texts have 20 characters without a fraction and 30 with nine digits, sign
    // included. With the terminator they need 21 and 31 bytes, which these lengths cover.
    EXPECT_EQ(TDWTimestamp::GetTextBufferLength(0), 23u);
    EXPECT_EQ(TDWTimestamp::GetTextBufferLength(9), 32u);
    for (const Case& c : cases) {
        // Heap buffers of exactly the documented length.
        const uint32_t length = TDWTimestamp::GetTextBufferLength(c.precision);
        std::unique_ptr<char[]> buffer(new char[length]);
        c.value.ToCharArray(buffer.get(), c.precision, c.keep);
        EXPECT_STREQ(buffer.get(), c.text);
        // This overload allocates the array itself and passes it to the caller, who must release
        // it with delete[], as the unique_ptr does.
        std::unique_ptr<char[]> owned(c.value.ToCharArray(c.precision, c.keep));
        EXPECT_STREQ(owned.get(), c.text);
        EXPECT_EQ(c.value.ToString(c.precision, c.keep), c.text);
        // What prints parses back.
        EXPECT_EQ(TDWTimestamp(std::string(c.text), true).ToString(c.precision, c.keep), c.text);
    }
    // A failed quiet parse gives an object that can be held and compared but not printed: its
    // marker fields do not fit the text, so ToString throws.
    EXPECT_EQ(KeyOf([] { TDWTimestamp("x", false).ToString(9, false); }), "NumToStrConvFailed");
}

TEST(TDWTimestamp, ValidityOrderAndKeys)
{
    EXPECT_TRUE(TDWTimestamp::Validate(Fields(-9999, 1, 1, 0, 0, 0, 0)));
    // Seconds run up to 61, which leaves room for leap seconds, while hour 24 is refused below.
    EXPECT_TRUE(TDWTimestamp::Validate(Fields(9999, 12, 31, 23, 59, 61, 999999999)));
    // There is no year 0 in this calendar: year -1 is followed directly by year 1.
    EXPECT_FALSE(TDWTimestamp::Validate(Fields(0, 1, 1, 0, 0, 0, 0)));
    EXPECT_FALSE(TDWTimestamp::Validate(Fields(2023, 1, 1, 24, 0, 0, 0)));
    EXPECT_EQ(KeyOf([] { TDWTimestamp(2023, 1, 1, 24, 0, 0, 0); }), "InvalidDatetimeValue");

    const TDWTimestamp a(2023, 5, 17, 12, 0, 0, 0);
    const TDWTimestamp b(2023, 5, 17, 12, 0, 0, 1);
    EXPECT_TRUE(a < b && a != b && b >= a);
    // Keys must order under memcmp as the timestamps do. The smallest possible step, one
    // billionth, has to show in the bytes, and a year below zero has to sort before a positive one
    // although its sign bit is set.
    unsigned char ka[16], kb[16];
    EXPECT_EQ(a.GetSortKey(ka, 16), 16u);
    b.GetSortKey(kb, 16);
    EXPECT_LT(memcmp(ka, kb, 16), 0);
    // The key loses nothing, as the constructor from bytes turns it back into an equal timestamp.
    EXPECT_EQ(TDWTimestamp(kb, 16u, true), b);
    EXPECT_NE(a.Hash(&a, 1), b.Hash(&b, 1));
    const TDWTimestamp older(-1, 12, 31, 23, 59, 59, 0);
    unsigned char ko[16];
    older.GetSortKey(ko, 16);
    EXPECT_LT(memcmp(ko, ka, 16), 0);
    // Six 16-bit fields and a 32-bit fraction make 12 + 4 = 16 bytes, so there is no padding. A
    // new or wider field would break the build here.
    static_assert(sizeof(TDWTimestamp) == 16, "storage image");
}

TEST(TDWTimestamp, Arithmetic)
{
    // Subtraction counts calendar days and ignores the time: 23 hours 59 minutes within one day
    // give 0, while a single minute across midnight gives 1.
    EXPECT_EQ(TDWTimestamp(2023, 5, 17, 23, 59, 0, 0) - TDWTimestamp(2023, 5, 17, 0, 0, 0, 0), 0.0);
    EXPECT_EQ(TDWTimestamp(2023, 5, 18, 0, 0, 0, 0) - TDWTimestamp(2023, 5, 17, 23, 59, 0, 0), 1.0);
    // The second argument is in billionths. Half a second added to 59.5 carries through minute,
    // hour, day and month into the new year.
    EXPECT_EQ(TDWTimestamp(2023, 12, 31, 23, 59, 59, 500000000).AddSeconds(0, 500000000),
              TDWTimestamp(2024, 1, 1, 0, 0, 0, 0));
    // One second before year 1 is the end of year -1, as year 0 is skipped.
    EXPECT_EQ(TDWTimestamp(1, 1, 1, 0, 0, 0, 0).SubtractSeconds(1, 0),
              TDWTimestamp(-1, 12, 31, 23, 59, 59, 0));
    // A day the target month lacks is drawn back to its last day, so 31 January plus one month is
    // 29 February in 2024. Going back from 31 March ends there too.
    EXPECT_EQ(TDWTimestamp(2024, 1, 31, 10, 0, 0, 0).AddMonths(1),
              TDWTimestamp(2024, 2, 29, 10, 0, 0, 0));
    EXPECT_EQ(TDWTimestamp(2024, 3, 31, 10, 0, 0, 0).SubtractMonths(1),
              TDWTimestamp(2024, 2, 29, 10, 0, 0, 0));
    EXPECT_EQ(TDWTimestamp(2024, 3, 1, 10, 0, 0, 0).SubtractDays(1),
              TDWTimestamp(2024, 2, 29, 10, 0, 0, 0));
    // The leap day of 2024 lies before the start, so 365 days make exactly one year.
    EXPECT_EQ(TDWTimestamp(2024, 3, 1, 10, 0, 0, 0) + 365, TDWTimestamp(2025, 3, 1, 10, 0, 0, 0));
    // Leaving the years at 9999 is reported under a different key by AddSeconds than by AddMonths,
    // and callers that look at the key must know both.
    EXPECT_EQ(KeyOf([] { TDWTimestamp(9999, 12, 31, 23, 59, 59, 0).AddSeconds(1, 0); }),
              "NumToStrConvFailed");
    EXPECT_EQ(KeyOf([] { TDWTimestamp(9999, 12, 1, 0, 0, 0, 0).AddMonths(1); }),
              "DatetimeFieldOverflow");
    // The fraction argument must stay below a whole second, so 1000000000 is refused and not
    // carried into the seconds.
    EXPECT_EQ(KeyOf([] { TDWTimestamp(2023, 1, 1, 0, 0, 0, 0).AddSeconds(1, 1000000000); }),
              "FractionalPrecisionExceeded");
    // Negation works on the operand itself and changes the year before it checks the date. As 29
    // February does not exist in year -2024 it throws, and the object is left with the negated
    // year.
    TDWTimestamp leap(2024, 2, 29, 10, 0, 0, 0);
    EXPECT_EQ(KeyOf([&] { -leap; }), "InvalidTimestampValue");
    EXPECT_EQ(leap.Year, -2024);
    // Arithmetic checks its own starting value first, so 30 February is reported with its text and
    // no day is added to it.
    TDWTimestamp bad = Fields(2023, 2, 30, 0, 0, 0, 0);
    EXPECT_EQ(ParamOf([&] { bad.AddDays(1); }), "2023-02-30 00:00:00");
    EXPECT_EQ(KeyOf([&] { bad + 1; }), "InvalidDatetimeValue");
}

}  // namespace
