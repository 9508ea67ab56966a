// Dates: parsing in both throw modes, text, validity, day numbers and the
// calendar arithmetic.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DateTimeTestUtil.h"
#include "TypedDataWrapper/MurmurHashUtility.h"
#include "TypedDataWrapper/TDWDate.h"

using namespace Talvik::Support;
using datetime_test::KeyOf;
using datetime_test::ParamOf;

namespace {

// Pins the date type's parsing, text, validity, day counts and calendar arithmetic to literal
// expectations. Failures are observed through KeyOf and ParamOf, which run a lambda and turn a
// thrown ErrorException into its key or its single parameter; an empty key means the call
// returned. IsMarker recognises the field pattern that a quiet parse leaves behind for rejected
// text, and ParseTable uses it to compare the two throw modes. The tests build their own values
// and share no state, so they can run in any order.
bool IsMarker(const TDWDate& d)
{
    // 32767 is the top of a signed 16-bit field and 65535 the top of an unsigned one, so no
    // four-digit year with a two-digit month and day can be mistaken for the marker.
    return d.Year == 32767 && d.Month == 65535 && d.Day == 65535;
}

TEST(TDWDate, ParseTable)
{
    // In rows with a key the three numbers are ignored, because the loop then checks for the
    // marker instead of the fields.
    struct Case {
        const char* text;
        const char* key;  // what Set throws with the flag, "" for none
        int year, month, day;
    };
    // Set looks at shape and digits but not at the calendar, so 2023-02-30 and 9999-99-99 are
    // stored as written. A wrong length or separator is a format error; the right shape with a
    // non-digit in it, such as 0a for the month, is a value error.
    const Case cases[] = {
        {"2023-05-17", "", 2023, 5, 17},
        {"-2023-05-17", "", -2023, 5, 17},
        {"2023-02-30", "", 2023, 2, 30},
        {"0000-00-00", "", 0, 0, 0},
        {"9999-99-99", "", 9999, 99, 99},
        {"2023-5-17", "InvalidDateFormat", 0, 0, 0},
        {"2023/05/17", "InvalidDateFormat", 0, 0, 0},
        {" 2023-05-17", "InvalidDateFormat", 0, 0, 0},
        {"2023-05-17 ", "InvalidDateFormat", 0, 0, 0},
        {"+2023-05-17", "InvalidDateFormat", 0, 0, 0},
        {"2023-05-17 00:00:00", "InvalidDateFormat", 0, 0, 0},
        {"", "InvalidDateFormat", 0, 0, 0},
        {"-", "InvalidDateFormat", 0, 0, 0},
        {"2023-0a-17", "InvalidDateValue", 0, 0, 0},
        {"-+023-05-17", "InvalidDateValue", 0, 0, 0},
    };
    // Each text goes through both modes on separate objects: the quiet one shows what is stored,
    // the loud one what is thrown.
    for (const Case& c : cases) {
        TDWDate quiet;
        quiet.Set(c.text, false);
        TDWDate loud;
        std::vector<std::string> params;
        const std::string key = KeyOf([&] { loud.Set(c.text, true); }, &params);
        EXPECT_EQ(key, c.key) << c.text;
        if (*c.key) {
            EXPECT_TRUE(IsMarker(quiet)) << c.text;
            EXPECT_EQ(params, std::vector<std::string>{c.text}) << c.text;
        } else {
            EXPECT_EQ(quiet.Year, c.year) << c.text;
            EXPECT_EQ(quiet.Month, c.month) << c.text;
            EXPECT_EQ(quiet.Day, c.day) << c.text;
            // For accepted text the flag must make no difference to the stored date.
            EXPECT_EQ(quiet, loud) << c.text;
        }
    }
    // A null text is a format error; the length bounds the text.
    EXPECT_EQ(KeyOf([] { TDWDate().Set(static_cast<const char*>(nullptr), 0u, true); }),
              "InvalidDateFormat");
    // The length 10 ends the text right before "xyz"; reading further would make this a format
    // error.
    EXPECT_EQ(TDWDate("2023-05-17xyz", 10u, true), TDWDate(2023, 5, 17));
    EXPECT_EQ(TDWDate(talvik_wstring("-0044-03-15"), true), TDWDate(-44, 3, 15));
    EXPECT_EQ(TDWDate(std::string("0001-01-01"), true), TDWDate(1, 1, 1));
    // The text constructors with the flag reject a well-formed impossible date.
    EXPECT_EQ(ParamOf([] { TDWDate("2023-02-30", true); }), "2023-02-30");
    // There is no year 0. The text has the right shape, so the complaint is about the value and
    // not the format.
    EXPECT_EQ(KeyOf([] { TDWDate(std::string("0000-01-01"), true); }), "InvalidDateValue");
    // Without the flag the constructor keeps the impossible date, and the caller has to ask
    // IsValid.
    EXPECT_FALSE(TDWDate("2023-02-30", false).IsValid());
}

TEST(TDWDate, ValidityAndLeapYears)
{
    EXPECT_FALSE(TDWDate::Validate(0, 1, 1));
    EXPECT_FALSE(TDWDate::Validate(10000, 1, 1));
    EXPECT_FALSE(TDWDate::Validate(-10000, 1, 1));
    EXPECT_TRUE(TDWDate::Validate(-9999, 1, 1));
    EXPECT_TRUE(TDWDate::Validate(9999, 12, 31));
    EXPECT_FALSE(TDWDate::Validate(2023, 13, 1));
    EXPECT_FALSE(TDWDate::Validate(2023, 4, 31));
    // Year -1 directly precedes year 1, so the leap rule works on year + 1 for negative years: -1
    // counts as 0, -5 as -4 and -401 as -400, all leap.
    for (int year : {-1, -5, -401, 2000, 2024})
        EXPECT_TRUE(TDWDate::Validate(static_cast<int16_t>(year), 2, 29)) << year;
    // By the same shift -2 counts as -1 and -101 as -100, a century not divisible by 400.
    for (int year : {-2, -101, 1900, 2100, 2023})
        EXPECT_FALSE(TDWDate::Validate(static_cast<int16_t>(year), 2, 29)) << year;
    // The constructor from fields validates too, but reports a different key from the text
    // constructors.
    EXPECT_EQ(KeyOf([] { TDWDate(2023, 2, 29); }), "InvalidDatetimeValue");
    EXPECT_EQ(TDWDate(), TDWDate(1900, 1, 1));
}

TEST(TDWDate, Text)
{
    EXPECT_EQ(TDWDate(2023, 5, 7).ToString(), "2023-05-07");
    EXPECT_EQ(TDWDate(5, 3, 9).ToString(), "0005-03-09");
    EXPECT_EQ(TDWDate(-1, 1, 1).ToString(), "-0001-01-01");
    EXPECT_EQ(TDWDate(-44, 3, 15).ToString(), "-0044-03-15");
    // The rejected text leaves the marker, whose fields cannot be rendered as a date, so ToString
    // throws.
    TDWDate marker("x", false);
    EXPECT_EQ(KeyOf([&] { marker.ToString(); }), "NumToStrConvFailed");
}

TEST(TDWDate, DayDifferences)
{
    EXPECT_EQ(TDWDate(1900, 1, 1) - TDWDate(1899, 12, 30), 2.0);
    EXPECT_EQ(TDWDate(1, 1, 1) - TDWDate(-1, 12, 31), 1.0);
    // Year -1 is a leap year, so February 29 lies between the two dates.
    EXPECT_EQ(TDWDate(-1, 3, 1) - TDWDate(-1, 2, 28), 2.0);
    // 100 * 365 days plus 25 leap days, 1904 to 2000; 1900 has none.
    EXPECT_EQ(TDWDate(2000, 3, 1) - TDWDate(1900, 3, 1), 36525.0);
    // 3652060 days from the start of -9999 to the start of year 1, plus 3652058 to the end of
    // 9999.
    EXPECT_EQ(TDWDate(9999, 12, 31) - TDWDate(-9999, 1, 1), 7304118.0);
}

TEST(TDWDate, DayArithmetic)
{
    EXPECT_EQ(TDWDate(-1, 12, 31).AddDays(1), TDWDate(1, 1, 1));
    EXPECT_EQ(TDWDate(1, 1, 1).SubtractDays(1), TDWDate(-1, 12, 31));
    // AddDays ignores a negative count, while operator+ on the next line walks backwards with it.
    EXPECT_EQ(TDWDate(2023, 5, 17).AddDays(-5), TDWDate(2023, 5, 17));
    EXPECT_EQ(TDWDate(2023, 5, 17) + (-5), TDWDate(2023, 5, 12));
    EXPECT_EQ(TDWDate(9999, 12, 31) - 1, TDWDate(9999, 12, 30));
    // The operators check the result's range and throw; AddDays and SubtractDays leave that to the
    // caller.
    EXPECT_EQ(KeyOf([] { TDWDate(9999, 12, 31) + 1; }), "NumToStrConvFailed");
    // Unchecked forms leave the range without failing; huge counts do not walk.
    EXPECT_EQ(TDWDate(9999, 12, 31).AddDays(1).Year, 10000);
    EXPECT_FALSE(TDWDate(-9999, 1, 1).SubtractDays(1).IsValid());
    EXPECT_FALSE(TDWDate(2023, 1, 1).AddDays(INT64_MAX).IsValid());
    EXPECT_FALSE(TDWDate(2023, 1, 1).SubtractDays(INT64_MAX).IsValid());
    EXPECT_EQ(KeyOf([] { TDWDate(2023, 1, 1) + INT64_MAX; }), "NumToStrConvFailed");
    // INT64_MIN has no positive counterpart in 64 bits, so subtraction cannot simply negate the
    // count and add.
    EXPECT_EQ(KeyOf([] { TDWDate(2023, 1, 1) - INT64_MIN; }), "NumToStrConvFailed");
    EXPECT_EQ(TDWDate(1, 1, 1).AddDays(3652058), TDWDate(9999, 12, 31));
    TDWDate invalid("2023-02-30", false);
    // An invalid starting date is refused even by the unchecked form, with its text as the
    // parameter.
    EXPECT_EQ(ParamOf([&] { invalid.AddDays(1); }), "2023-02-30");
}

TEST(TDWDate, MonthAndYearArithmetic)
{
    // 5 - 5 gives month 0, which is December of the year before.
    EXPECT_EQ(TDWDate(2023, 5, 17).AddMonths(-5), TDWDate(2022, 12, 17));
    EXPECT_EQ(TDWDate(2023, 5, 17).AddMonths(-17), TDWDate(2021, 12, 17));
    EXPECT_EQ(TDWDate(2023, 5, 17).AddMonths(8), TDWDate(2024, 1, 17));
    // A day the target month lacks is pulled back to that month's last day, here 31 to 28.
    EXPECT_EQ(TDWDate(2023, 1, 31).AddMonths(1), TDWDate(2023, 2, 28));
    EXPECT_EQ(TDWDate(2024, 1, 31).AddMonths(1), TDWDate(2024, 2, 29));
    EXPECT_EQ(TDWDate(1, 1, 15).SubtractMonths(1), TDWDate(-1, 12, 15));
    EXPECT_EQ(TDWDate(-1, 12, 15).AddMonths(1), TDWDate(1, 1, 15));
    EXPECT_EQ(KeyOf([] { TDWDate(9999, 12, 1).AddMonths(1); }), "DatetimeFieldOverflow");
    EXPECT_EQ(KeyOf([] { TDWDate(1, 1, 1).AddMonths(INT64_MAX); }), "DatetimeFieldOverflow");
    EXPECT_EQ(KeyOf([] { TDWDate(1, 1, 1).SubtractMonths(INT64_MIN); }), "DatetimeFieldOverflow");
    EXPECT_EQ(TDWDate(2024, 2, 29).AddYears(1), TDWDate(2025, 2, 28));
    EXPECT_EQ(TDWDate(2024, 2, 29).AddYears(4), TDWDate(2028, 2, 29));
    EXPECT_EQ(TDWDate(1, 2, 28).AddYears(-1), TDWDate(-1, 2, 28));
    // 2023 - 2023 would be year 0, which is skipped, so the result lands in year -1.
    EXPECT_EQ(TDWDate(2023, 5, 17).AddYears(-2023), TDWDate(-1, 5, 17));
    EXPECT_EQ(TDWDate(2023, 5, 17).SubtractYears(3), TDWDate(2020, 5, 17));
    EXPECT_EQ(KeyOf([] { TDWDate(9999, 1, 1).AddYears(1); }), "DatetimeFieldOverflow");
    EXPECT_EQ(KeyOf([] { TDWDate(1, 1, 1).AddYears(INT64_MIN); }), "DatetimeFieldOverflow");
}

TEST(TDWDate, NegationOrderKeysAndHash)
{
    TDWDate leap(2024, 2, 29);
    // Unary minus changes the object itself and validates afterwards: -2024 is no leap year, so it
    // throws, yet the next check finds the year already negated.
    EXPECT_EQ(ParamOf([&] { -leap; }), "-2024-02-29");
    EXPECT_EQ(leap.Year, -2024);
    TDWDate plain(2023, 5, 17);
    EXPECT_EQ(-plain, TDWDate(-2023, 5, 17));

    // Strictly ascending, with steps in year, day and month, so each field's weight in the order
    // is tested.
    const TDWDate ordered[] = {TDWDate(-9999, 1, 1), TDWDate(-1, 1, 1), TDWDate(1, 1, 1),
                               TDWDate(1, 1, 2), TDWDate(1, 2, 1), TDWDate(9999, 12, 31)};
    for (size_t i = 0; i + 1 < sizeof ordered / sizeof ordered[0]; ++i) {
        const TDWDate& a = ordered[i];
        const TDWDate& b = ordered[i + 1];
        EXPECT_TRUE(a < b && a <= b && b > a && b >= a && a != b);
        unsigned char ka[6], kb[6];
        EXPECT_EQ(a.GetSortKey(ka, 6), 6u);
        b.GetSortKey(kb, 6);
        // Sort keys must order bytewise as the dates do. Plain two's complement years would fail
        // here, since the bytes of -1 compare above those of 1.
        EXPECT_LT(memcmp(ka, kb, 6), 0) << a.ToString();
        EXPECT_EQ(TDWDate(ka, 6u, true), a);
        EXPECT_NE(a.Hash(&a, 7), b.Hash(&b, 7));
    }
    const TDWDate d(2023, 5, 17);
    // The hash covers the six raw bytes of the object, which is why the size is asserted at the
    // end of this test.
    EXPECT_EQ(d.Hash(&d, 42), MurmurHashUtility::Hash(&d, 6, 42));
    unsigned char bad[6] = {0x80, 0, 0, 13, 0, 1};
    EXPECT_EQ(KeyOf([&] { TDWDate(bad, 6u, true); }), "InvalidDatetimeValue");
    // Without the flag the key's fields are taken over unchecked, so month 13 survives.
    EXPECT_EQ(TDWDate(bad, 6u, false).Month, 13);
    static_assert(sizeof(TDWDate) == 6, "storage image");
}

}  // namespace
