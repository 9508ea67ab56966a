// The server-text bulk converters: the driver's text parsers, the cases of
// each source group as data, every pair of the table under a sweep of
// element lengths, and agreement with the row-by-row values.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cmath>
#include <limits>
#include <set>

#include "BulkFromTextKit.h"
#include "CustomDataTypes/PGOConverterUtilities.h"
#include "PGOSqlToCBulkPairs.h"

using namespace fromtext_test;
using Talvik::PostgreSQLODBC::PGOConverterUtilities;
using Talvik::PostgreSQLODBC::PGOBulkFunctorKind;

namespace {

// Marks a table row that expects no post at all. It shares a field with the real states, so it has
// to stay different from each of them.
constexpr int NONE = -1;
constexpr int OUT_OF_RANGE = CONV_NUMERIC_OUT_OF_RANGE;
constexpr int FRACTION = CONV_FRACTIONAL_TRUNCATION;
constexpr int FIELD_OVERFLOW = CONV_INTERVAL_FIELD_OVERFLOW;
constexpr int DATETIME_OVERFLOW = CONV_DATETIME_FIELD_OVERFLOW;

// Returns the key or text that an error carries, as a narrow string, so that the tables can name
// the expected key with a plain literal.
std::string Message(const ErrorException& in_e)
{
    return conntest::U8(in_e.GetMessageKeyOrText());
}

// Dates: fixed positions, a final BC, no range test.
TEST(ServerTextParsers, Dates)
{
    // A wrong layout and a wrong character are refused under different keys. "2024-3-15x" has its
    // second hyphen in the wrong place and is a format error, while "2024-03-1x" has the right
    // layout with a letter where a digit belongs and is a value error. Month 13 and day 45 pass,
    // since only digits are asked for. A BC year is stored negated, so 0 is free to mark refusal.
    struct Case {
        const char* text;
        int year, month, day;  // year 0: refused
        const char* key;
    } cases[] = {
        {"2021-07-04", 2021, 7, 4, ""},
        {"0044-03-15 BC", -44, 3, 15, ""},
        {"2021-07-04xyz", 2021, 7, 4, ""},
        {"2021-13-45", 2021, 13, 45, ""},
        {"-0044-03-15", 0, 0, 0, "InvalidDateFormat"},
        {"12345-01-01", 0, 0, 0, "InvalidDateFormat"},
        {"infinity", 0, 0, 0, "InvalidDateFormat"},
        {"2021-07-0", 0, 0, 0, "InvalidDateFormat"},
        {"2024-3-15x", 0, 0, 0, "InvalidDateFormat"},
        {"20x4-03-15", 0, 0, 0, "InvalidDateValue"},
        {"2024-03-1x", 0, 0, 0, "InvalidDateValue"},
        {"", 0, 0, 0, "InvalidDateFormat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const uint32_t n = static_cast<uint32_t>(std::strlen(c.text));
        TDWDate lenient;
        // The last argument chooses between the two ways to refuse. With false the call must
        // return normally even for bad text and leave marker values in the date; with true it must
        // throw.
        PGOConverterUtilities::ConvertStringToDate(c.text, n, lenient, false);
        TDWDate strict;
        // Accepted text must give the same year in both modes, and the strict call sits outside
        // any try block, so an unexpected throw fails the test.
        if (c.year) {
            PGOConverterUtilities::ConvertStringToDate(c.text, n, strict, true);
            EXPECT_EQ(strict.Year, c.year);
            EXPECT_EQ(strict.Month, c.month);
            EXPECT_EQ(strict.Day, c.day);
            EXPECT_EQ(lenient.Year, c.year);
            continue;
        }
        // The marker for refused text is the largest signed 16-bit value in the year and the
        // largest unsigned 16-bit value in month and day. Code that looks for this marker depends
        // on all three fields being set.
        EXPECT_EQ(lenient.Year, 32767);
        EXPECT_EQ(lenient.Month, 65535);
        EXPECT_EQ(lenient.Day, 65535);
        try {
            PGOConverterUtilities::ConvertStringToDate(c.text, n, strict, true);
            // Reached only when the strict call returned instead of throwing.
            ADD_FAILURE() << "accepted";
        } catch (const ErrorException& e) {
            EXPECT_EQ(Message(e), c.key);
            EXPECT_EQ(e.GetStateKey(), DIAG_INVALID_DATETIME_FORMAT);
            // The size is asserted before the first parameter is read. That parameter must be the
            // offending text unchanged, which is what lets a user find the bad cell.
            ASSERT_EQ(e.GetMessageParams().size(), 1u);
            EXPECT_EQ(conntest::U8(e.GetMessageParams()[0]), c.text);
        }
    }
}

TEST(ServerTextParsers, Timestamps)
{
    // The fraction counts billionths of a second, so ".123" is 123000000 and nine digits are the
    // most that fit; a tenth digit is refused. The zone is read past but not applied: 12:30:45+02
    // stays 12:30:45. A date with a trailing space is midnight, while the bare date is refused.
    // Hour 25 and minute 61 pass, as there is no range test here either.
    struct Case {
        const char* text;
        int year, hour, minute, second;  // year 0: refused
        uint32_t fraction;
        const char* key;
    } cases[] = {
        {"2021-07-04 12:30:45.123+02", 2021, 12, 30, 45, 123000000, ""},
        {"2024-03-15 12:34:56-08", 2024, 12, 34, 56, 0, ""},
        {"0044-03-15 12:00:00+00 BC", -44, 12, 0, 0, 0, ""},
        {"2024-03-15 12:34:56.123456", 2024, 12, 34, 56, 123456000, ""},
        {"2024-03-15 12:34:56.123456789", 2024, 12, 34, 56, 123456789, ""},
        {"2024-03-15 ", 2024, 0, 0, 0, 0, ""},
        {"2024-03-15 25:61:61", 2024, 25, 61, 61, 0, ""},
        {"2021-07-04 12:30:45+05:30", 2021, 12, 30, 45, 0, ""},
        {"2021-07-04 12:30:45.5+05:45:30", 2021, 12, 30, 45, 500000000, ""},
        {"2021-07-04", 0, 0, 0, 0, 0, "InvalidTimestampFormat"},
        {"2024-03-15 12:34:56.1234567891", 0, 0, 0, 0, 0, "InvalidTimestampFormat"},
        {"2021-07-04T12:30:45", 0, 0, 0, 0, 0, "InvalidTimestampFormat"},
        {"2021-07-04 12:3x:45", 0, 0, 0, 0, 0, "InvalidTimestampValue"},
        {"2024-03-15 12:34", 0, 0, 0, 0, 0, "InvalidTimestampFormat"},
        {"2024-03-15 12:34:56.", 2024, 12, 34, 56, 0, ""},
        {"2024-03-15 12:34:56.5x", 0, 0, 0, 0, 0, "InvalidTimestampValue"},
        {"infinity", 0, 0, 0, 0, 0, "InvalidTimestampFormat"},
        {"2024-0", 0, 0, 0, 0, 0, "InvalidTimestampFormat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const uint32_t n = static_cast<uint32_t>(std::strlen(c.text));
        TDWTimestamp lenient;
        PGOConverterUtilities::ConvertStringToTimestamp(c.text, n, lenient, false);
        if (c.year) {
            EXPECT_EQ(lenient.Year, c.year);
            // The table has no month column. Its 2021 rows are all in July and its other accepted
            // rows all in March, so the expected month is 3 + 4 = 7 or 3 + 0 = 3. A new row has to
            // keep to this or the table needs a month of its own.
            EXPECT_EQ(lenient.Month, 3u + (c.year == 2021 ? 4u : 0u));
            EXPECT_EQ(lenient.Hour, c.hour);
            EXPECT_EQ(lenient.Minute, c.minute);
            EXPECT_EQ(lenient.Second, c.second);
            EXPECT_EQ(lenient.Fraction, c.fraction);
            continue;
        }
        // Refused text in lenient mode gives the same kind of marker as a date does, with the
        // fraction at the largest unsigned 32-bit value.
        EXPECT_EQ(lenient.Year, 32767);
        EXPECT_EQ(lenient.Second, 65535);
        EXPECT_EQ(lenient.Fraction, 4294967295u);
        TDWTimestamp strict;
        try {
            PGOConverterUtilities::ConvertStringToTimestamp(c.text, n, strict, true);
            ADD_FAILURE() << "accepted";
        } catch (const ErrorException& e) {
            EXPECT_EQ(Message(e), c.key);
            EXPECT_EQ(e.GetStateKey(), DIAG_INVALID_DATETIME_FORMAT);
        }
    }
}

TEST(ServerTextParsers, Money)
{
    // The role of a comma or point depends on what follows it. In "1,235" three digits follow the
    // only comma, so it groups and vanishes; in "7,5" one digit follows, so it becomes the decimal
    // point. In "1.234,56" the last separator is the decimal one. Round or square brackets mean a
    // negative amount. Text without digits leaves an empty string or a lone minus.
    struct Case {
        const char* text;
        const char* decimal;
    } cases[] = {
        {"$1,234.56", "1234.56"},   {"($1,234.56)", "-1234.56"}, {"-$0.99", "-0.99"},
        {"1.234,56 EUR", "1234.56"}, {"\xC2\xA5" "1,235", "1235"}, {"$12", "12"},
        {"$.12", ".12"},            {"12.3", "12.3"},            {"7,5", "7.5"},             {"[$5.00]", "-5.00"},
        {"$", ""},                  {"-$", "-"},                 {"", ""},
        {"\xC2\xA3" "1,234.56", "1234.56"}, {"1.234,56 \xE2\x82\xAC", "1234.56"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The converter rewrites the characters in place and shortens the length through its
        // reference argument, so each case needs a writable copy and the original is kept for
        // comparison.
        std::string text = c.text;
        uint32_t n = static_cast<uint32_t>(text.size());
        PGOConverterUtilities::ConvertCurrencyStringToDecimal(&text[0], n);
        EXPECT_EQ(text.substr(0, n), c.decimal);
        // The bytes after the new text are kept.
        EXPECT_EQ(text.substr(n), std::string(c.text).substr(n));
    }
    // The numeric form takes read-only text, so unlike the in-place form it must leave the cell as
    // it was. The value is negative with scale 2, from the two digits after the point.
    const std::string cell = "-$1,234.56";
    const TDWExactNumericType value = PGOConverterUtilities::ConvertCurrencyStringToNumeric(
        cell.data(), static_cast<uint32_t>(cell.size()), true);
    EXPECT_EQ(cell, "-$1,234.56");
    EXPECT_TRUE(value.IsNegative());
    EXPECT_EQ(value.GetScale(), 2);
    // A text whose one non-digit is both the sign and the separator has no
    // room for a point: its digits stay whole, in place and as a value.
    std::string grows = "1-23";
    // Written with a point the result would be "-1.23", five characters in a buffer of four.
    // Dropping the point gives "-123", which fits exactly, so the length stays 4.
    uint32_t growsLength = 4;
    PGOConverterUtilities::ConvertCurrencyStringToDecimal(&grows[0], growsLength);
    EXPECT_EQ(grows, "-123");
    EXPECT_EQ(growsLength, 4u);
    const TDWExactNumericType grown =
        PGOConverterUtilities::ConvertCurrencyStringToNumeric("1-23", 4, true);
    EXPECT_TRUE(grown.IsNegative());
    EXPECT_EQ(grown.GetScale(), 0);
    // A text with no digit has no value: the strict call throws, and the lenient one returns a
    // number that reports itself as not valid, so a lenient caller has to test IsValid before
    // using it.
    EXPECT_THROW(PGOConverterUtilities::ConvertCurrencyStringToNumeric("$", 1, true),
                 ErrorException);
    EXPECT_FALSE(PGOConverterUtilities::ConvertCurrencyStringToNumeric("$", 1, false).IsValid());
}

// The sample text that converts for every target of a source.
const char* Sample(int in_sql)
{
    // The cases are the sources whose text has a layout of its own; the others read "1". The
    // timestamp carries half a second, so targets that drop the fraction also post a truncation in
    // the sweep.
    switch (in_sql) {
    case 62: return "2024-03-15";
    case 63: return "12:34:56";
    case 64: return "2024-03-15 12:34:56.5";
    case 78: return "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
    default: return "1";
    }
}

// GoogleTest builds a new fixture object for each test, so the world that makes the converters is
// not shared between tests.
struct FromText : ::testing::Test {
    FromTextWorld w;

    // Converts a single non-null cell through a newly made converter. The default element length
    // of 64 is larger than the fixed-size results in the tables, which leaves spare bytes behind
    // each value where a stray write shows up.
    Outcome One(int in_sql, int in_c, const char* in_text, const Binding& in_b = Binding(),
                int in_elementLength = 64)
    {
        AutoPtr<ISqlToCBulkConverter> converter = w.Make(in_sql, in_c, in_b);
        EXPECT_TRUE(converter.Get()) << in_sql << "," << in_c;
        // The ASSERT macros need a function returning void, so a missing converter is recorded by
        // the EXPECT above and an empty outcome is returned. Callers that index into the result
        // should check its size first.
        if (!converter.Get())
            return Outcome();
        return RunSegment(*converter, {in_text}, in_elementLength);
    }
};

// Builds the expected bytes of an ODBC numeric: sign 1 is positive and 0 negative, and the value
// is an unscaled magnitude. So 123.456 cut to scale 2 is 12345, and -5 at scale 2 is magnitude 500
// with sign 0. With a negative scale the magnitude drops digits: 12300 at scale -2 is 123.
std::string Numeric(uint8_t in_precision, int8_t in_scale, bool in_positive, uint64_t in_mag)
{
    SQL_NUMERIC_STRUCT n;
    // The tests compare raw bytes, so every byte that is not assigned below must be a known zero,
    // including the upper half of the 16-byte value.
    std::memset(&n, 0, sizeof n);
    n.precision = in_precision;
    n.scale = static_cast<SQLSCHAR>(in_scale);
    n.sign = in_positive ? 1 : 0;
    // The magnitude is stored lowest byte first whatever the machine's byte order: 500 is 0x01F4,
    // which gives F4 and then 01.
    for (int i = 0; i < 8; ++i)
        n.val[i] = static_cast<SQLCHAR>(in_mag >> (8 * i));
    return BytesOf(n);
}

// Builds the expected bytes of an interval with one leading field. The fraction is counted in
// units of the interval's own fractional precision, not in billionths: 12.34567 into SECOND(2,3)
// is second 12 with fraction 345.
std::string Interval(SQLINTERVAL in_type, bool in_negative, SQLUINTEGER in_first,
                     SQLUINTEGER in_fraction = 0)
{
    SQL_INTERVAL_STRUCT v;
    // The year-month and day-second parts share a union and the struct may have padding, so it is
    // cleared first; otherwise leftover bytes would make the byte comparison fail at random.
    std::memset(&v, 0, sizeof v);
    v.interval_type = in_type;
    v.interval_sign = in_negative ? SQL_TRUE : SQL_FALSE;
    switch (in_type) {
    case SQL_IS_YEAR: v.intval.year_month.year = in_first; break;
    case SQL_IS_SECOND:
        v.intval.day_second.second = in_first;
        v.intval.day_second.fraction = in_fraction;
        break;
    // Every type other than YEAR and SECOND lands in the day field, which is right for the DAY
    // rows. An expected value for another type, such as HOUR or MONTH, needs its own case first.
    default: v.intval.day_second.day = in_first; break;
    }
    return BytesOf(v);
}

// The year is a template parameter so that a plain int such as -44 can be passed. The explicit
// cast is needed because brace initialization rejects a narrowing conversion.
template <typename T>
std::string Date3(T y, SQLUSMALLINT m, SQLUSMALLINT d)
{
    SQL_DATE_STRUCT v{static_cast<SQLSMALLINT>(y), m, d};
    return BytesOf(v);
}

std::string Time3(SQLUSMALLINT h, SQLUSMALLINT m, SQLUSMALLINT s)
{
    SQL_TIME_STRUCT v{h, m, s};
    return BytesOf(v);
}

// The fraction is in billionths of a second, so ".123456" is expected as 123456000. The year is
// signed, with BC years negative.
std::string Stamp(int y, SQLUSMALLINT mo, SQLUSMALLINT d, SQLUSMALLINT h, SQLUSMALLINT mi,
                  SQLUSMALLINT s, SQLUINTEGER f)
{
    SQL_TIMESTAMP_STRUCT v;
    std::memset(&v, 0, sizeof v);
    v.year = static_cast<SQLSMALLINT>(y);
    v.month = mo;
    v.day = d;
    v.hour = h;
    v.minute = mi;
    v.second = s;
    v.fraction = f;
    return BytesOf(v);
}

// One cell with everything its conversion should leave behind: the bytes, the length slot and at
// most one post.
struct EdgeCase {
    const char* name;
    int sql, c;
    const char* text;
    std::string expect;  // the element's bytes; empty: nothing written
    // The length slot is checked for refused rows too. Most of them still report the target's
    // size, but where the conversion sets no length the slot keeps the element length, which is
    // why "24:00:00" expects 64.
    SQLLEN length;
    // The specifier qualifies the post and is ignored when the state is NONE. In the out-of-range
    // rows 0 means too large, 1 too small and 2 neither, such as NaN or a binary target of the
    // wrong size. For a fractional truncation it is compared with the post's truncation value
    // instead.
    int state, specifier;
    Binding binding;
};

// Sets only the octet length, the limit that matters to binary targets: an int needs four octets
// and is refused with two.
Binding Octets(int32_t in_n)
{
    Binding b;
    b.octetLength = in_n;
    return b;
}
// For numeric targets. Precision 4 refuses 12345, and scale -2 accepts 12300 but refuses 12345,
// whose last two digits are not zero.
Binding PrecisionScale(int16_t in_p, int16_t in_s)
{
    Binding b;
    b.precision = in_p;
    b.scale = in_s;
    return b;
}
// For interval targets. The leading precision limits the digits of the first field, so 2 admits 45
// and refuses 123. The fractional precision travels in the binding's general precision field,
// which is why a timestamp row can use this helper with -1 as the leading value just to ask for
// six fraction digits.
Binding Leading(int32_t in_leading, int16_t in_fraction = -1)
{
    Binding b;
    b.leading = in_leading;
    b.precision = in_fraction;
    return b;
}

// Values, lengths and posts per source group, through the built cells.
TEST_F(FromText, EdgeCases)
{
    const Binding d;
    // Many values sit on a limit or one step past it. 16777217 is 2^24 + 1, which a float cannot
    // hold and rounds to 16777216, while a double keeps it. A refused row usually expects no
    // bytes, but some interval rows expect a struct even though they are refused: 123 into a
    // two-digit DAY leaves a DAY interval with field 0, and 1500000000 into YEAR(10) leaves the
    // value itself. An empty expectation there would be wrong.
    const EdgeCase cases[] = {
        // Signed integers.
        {"tinyint bounds", 51, 5, "-128", BytesOf<int8_t>(-128), 1, NONE, 0, d},
        {"tinyint 127 into TINYINT", 51, 7, "127", BytesOf<int8_t>(127), 1, NONE, 0, d},
        {"empty cell is 0", 53, 10, "", BytesOf<int16_t>(0), 2, NONE, 0, d},
        {"lone minus is 0", 53, 10, "-", BytesOf<int16_t>(0), 2, NONE, 0, d},
        {"lone plus is 0", 57, 8, "+", BytesOf<int64_t>(0), 8, NONE, 0, d},
        {"+7", 55, 13, "+7", BytesOf<int32_t>(7), 4, NONE, 0, d},
        {"007", 55, 13, "007", BytesOf<int32_t>(7), 4, NONE, 0, d},
        {"-0", 55, 13, "-0", BytesOf<int32_t>(0), 4, NONE, 0, d},
        {"int max", 55, 13, "2147483647", BytesOf<int32_t>(2147483647), 4, NONE, 0, d},
        {"int min", 55, 13, "-2147483648", BytesOf<int32_t>(INT32_MIN), 4, NONE, 0, d},
        {"bigint max", 57, 8, "9223372036854775807", BytesOf<int64_t>(INT64_MAX), 8, NONE, 0, d},
        {"bigint min", 57, 8, "-9223372036854775808", BytesOf<int64_t>(INT64_MIN), 8, NONE, 0, d},
        {"smallint 128 into STINYINT", 53, 5, "128", "", 1, OUT_OF_RANGE, 0, d},
        {"smallint -129 into STINYINT", 53, 5, "-129", "", 1, OUT_OF_RANGE, 1, d},
        {"int -1 into ULONG", 55, 14, "-1", "", 4, OUT_OF_RANGE, 1, d},
        {"int 40000 into USHORT", 55, 11, "40000", BytesOf<uint16_t>(40000), 2, NONE, 0, d},
        {"int 70000 into USHORT", 55, 11, "70000", "", 2, OUT_OF_RANGE, 0, d},
        {"smallint 1 into BIT", 53, 1, "1", std::string(1, '\1'), 1, NONE, 0, d},
        {"smallint 2 into BIT", 53, 1, "2", "", 1, OUT_OF_RANGE, 0, d},
        {"smallint -1 into BIT", 53, 1, "-1", "", 1, OUT_OF_RANGE, 1, d},
        {"int into BINARY 4", 55, 3, "16909060", BytesOf<int32_t>(16909060), 4, NONE, 0,
         Octets(4)},
        {"int into BINARY 2", 55, 3, "1", "", 2, OUT_OF_RANGE, 2, Octets(2)},
        {"int into BINARY 0", 55, 3, "1", "", 0, OUT_OF_RANGE, 2, Octets(0)},
        {"int into FLOAT rounds", 55, 16, "16777217", BytesOf<float>(16777216.0f), 4, NONE, 0,
         d},
        {"int into DOUBLE exact", 55, 17, "16777217", BytesOf<double>(16777217.0), 8, NONE, 0,
         d},
        {"smallint into NUMERIC", 53, 4, "-5", Numeric(38, 0, false, 5), 19, NONE, 0,
         PrecisionScale(38, 0)},
        {"smallint into NUMERIC scale 2", 53, 4, "-5", Numeric(38, 2, false, 500), 19, NONE, 0,
         PrecisionScale(38, 2)},
        {"smallint into NUMERIC precision 4", 53, 4, "12345", "", 19, OUT_OF_RANGE, 0,
         PrecisionScale(4, 0)},
        // Scale -2 drops the tens and units: zeros go, other digits are
        // whole digits lost, out of range rather than a fractional truncation.
        {"smallint 12345 into NUMERIC scale -2", 53, 4, "12345", "", 19, OUT_OF_RANGE, 0,
         PrecisionScale(38, -2)},
        {"smallint -12345 into NUMERIC scale -2", 53, 4, "-12345", "", 19, OUT_OF_RANGE, 1,
         PrecisionScale(38, -2)},
        {"smallint 12300 into NUMERIC scale -2", 53, 4, "12300", Numeric(38, -2, true, 123), 19,
         NONE, 0, PrecisionScale(38, -2)},
        {"smallint 45 into DAY", 53, 21, "45", Interval(SQL_IS_DAY, false, 45), 28, NONE, 0,
         Leading(2)},
        {"smallint -45 into DAY", 53, 21, "-45", Interval(SQL_IS_DAY, true, 45), 28, NONE, 0,
         Leading(2)},
        {"smallint 123 into DAY", 53, 21, "123", Interval(SQL_IS_DAY, false, 0), 28,
         FIELD_OVERFLOW, 0, Leading(2)},
        {"int into YEAR precision 10", 55, 32, "999999999",
         Interval(SQL_IS_YEAR, false, 999999999), 28, NONE, 0, Leading(10)},
        // Ten digits fit the precision, but a field holds less than 10^9:
        // written, then refused.
        {"int 1500000000 into YEAR(10)", 55, 32, "1500000000",
         Interval(SQL_IS_YEAR, false, 1500000000), 28, FIELD_OVERFLOW, 0, Leading(10)},
        {"int -1500000000 into YEAR(10)", 55, 32, "-1500000000",
         Interval(SQL_IS_YEAR, true, 1500000000), 28, FIELD_OVERFLOW, 1, Leading(10)},
        {"int into DAY TO HOUR", 55, 22, "1", "", 64, FIELD_OVERFLOW, 2, d},
        // Unsigned integers.
        {"utinyint 255", 52, 6, "255", BytesOf<uint8_t>(255), 1, NONE, 0, d},
        {"utinyint 200 into TINYINT", 52, 7, "200", BytesOf<uint8_t>(200), 1, NONE, 0, d},
        {"utinyint 128 into STINYINT", 52, 5, "128", "", 1, OUT_OF_RANGE, 0, d},
        {"usmallint 200 into TINYINT", 54, 7, "200", "", 1, OUT_OF_RANGE, 0, d},
        {"usmallint 40000 into SHORT", 54, 12, "40000", "", 2, OUT_OF_RANGE, 0, d},
        {"usmallint 65535", 54, 11, "65535", BytesOf<uint16_t>(65535), 2, NONE, 0, d},
        {"uint max", 56, 14, "4294967295", BytesOf<uint32_t>(4294967295u), 4, NONE, 0, d},
        {"uint into LONG", 56, 15, "2147483648", "", 4, OUT_OF_RANGE, 0, d},
        {"ubigint into ULONG", 58, 14, "4294967296", "", 4, OUT_OF_RANGE, 0, d},
        {"ubigint into SBIGINT", 58, 8, "9223372036854775808", "", 8, OUT_OF_RANGE, 0, d},
        {"ubigint max", 58, 9, "18446744073709551615", BytesOf<uint64_t>(UINT64_MAX), 8, NONE,
         0, d},
        {"usmallint into NUMERIC", 54, 4, "5", Numeric(38, 0, true, 5), 19, NONE, 0,
         PrecisionScale(38, 0)},
        {"usmallint 0 into DAY precision 0", 54, 21, "0", Interval(SQL_IS_DAY, false, 0), 28,
         FIELD_OVERFLOW, 1, Leading(0)},
        {"uint 1000000000 into YEAR(10)", 56, 32, "1000000000", Interval(SQL_IS_YEAR, false, 0),
         28, FIELD_OVERFLOW, 0, Leading(10)},
        // Numeric NaN and infinities, which no exact value holds, as the
        // server's casts to float give them.
        {"numeric NaN into DOUBLE", 49, 17, "NaN",
         BytesOf<double>(std::numeric_limits<double>::quiet_NaN()), 8, NONE, 0, d},
        {"decimal -Infinity into DOUBLE", 50, 17, "-Infinity",
         BytesOf<double>(-std::numeric_limits<double>::infinity()), 8, NONE, 0, d},
        {"numeric Infinity into FLOAT", 49, 16, "Infinity",
         BytesOf<float>(std::numeric_limits<float>::infinity()), 4, NONE, 0, d},
        {"decimal NaN into FLOAT", 50, 16, "NaN",
         BytesOf<float>(std::numeric_limits<float>::quiet_NaN()), 4, NONE, 0, d},
        // Floating point.
        {"double NaN into DOUBLE", 61, 17, "NaN",
         BytesOf<double>(std::numeric_limits<double>::quiet_NaN()), 8, NONE, 0, d},
        {"double Infinity", 61, 17, "Infinity",
         BytesOf<double>(std::numeric_limits<double>::infinity()), 8, NONE, 0, d},
        {"double -Infinity", 60, 17, "-Infinity",
         BytesOf<double>(-std::numeric_limits<double>::infinity()), 8, NONE, 0, d},
        {"largest double text", 61, 17, "1.79769313486232e+308",
         BytesOf<double>(std::numeric_limits<double>::max()), 8, NONE, 0, d},
        {"largest double exact text", 60, 17, "1.7976931348623157e+308",
         BytesOf<double>(std::numeric_limits<double>::max()), 8, NONE, 0, d},
        {"real 3.5e38 is infinite", 59, 16, "3.5e38",
         BytesOf<float>(std::numeric_limits<float>::infinity()), 4, NONE, 0, d},
        {"real 0.1 rounded twice", 59, 16, "0.1", BytesOf<float>(static_cast<float>(0.1)), 4,
         NONE, 0, d},
        {"real NaN into SLONG", 59, 13, "NaN", "", 4, OUT_OF_RANGE, 2, d},
        {"double 2.5 into SLONG", 61, 13, "2.5", BytesOf<int32_t>(2), 4, FRACTION, 1, d},
        // Exact numerics.
        {"numeric into DOUBLE", 49, 17, "123.45", BytesOf<double>(123.45), 8, NONE, 0, d},
        {"numeric 1E3", 49, 13, "1E3", BytesOf<int32_t>(1000), 4, NONE, 0, d},
        {"numeric 0.5 into BIT", 50, 1, "0.5", std::string(1, '\0'), 1, FRACTION, 0, d},
        {"numeric 1.5 into BIT", 50, 1, "1.5", std::string(1, '\1'), 1, FRACTION, 1, d},
        {"numeric 2 into BIT", 50, 1, "2", "", 1, OUT_OF_RANGE, 0, d},
        {"numeric -128", 49, 5, "-128", BytesOf<int8_t>(-128), 1, NONE, 0, d},
        {"numeric -129", 49, 5, "-129", "", 1, OUT_OF_RANGE, 1, d},
        {"numeric -0.5 into ULONG", 49, 14, "-0.5", BytesOf<uint32_t>(0), 4, FRACTION, 0, d},
        {"numeric into BINARY 67", 49, 3, "1", "", 67, OUT_OF_RANGE, 2, Octets(67)},
        {"numeric into NUMERIC(5,2)", 49, 4, "123.456", Numeric(5, 2, true, 12345), 19, FRACTION,
         1, PrecisionScale(5, 2)},
        {"numeric 1234.5 into NUMERIC(5,2)", 49, 4, "1234.5", "", 19, OUT_OF_RANGE, 0,
         PrecisionScale(5, 2)},
        {"numeric -45.5 into DAY", 49, 21, "-45.5", Interval(SQL_IS_DAY, true, 45), 28, FRACTION,
         0, Leading(2)},
        {"numeric 100 into DAY", 49, 21, "100", std::string(28, '\0'), 28,
         FIELD_OVERFLOW, 0, Leading(2)},
        {"numeric into SECOND(2,3)", 49, 31, "12.34567", Interval(SQL_IS_SECOND, false, 12, 345),
         28, FRACTION, 1, Leading(2, 3)},
        {"numeric 12 into SECOND(2,3)", 49, 31, "12", Interval(SQL_IS_SECOND, false, 12, 0), 28,
         NONE, 0, Leading(2, 3)},
        // Dates, times and timestamps.
        {"date into TIMESTAMP", 62, 20, "2024-03-15", Stamp(2024, 3, 15, 0, 0, 0, 0), 16, NONE, 0,
         d},
        {"BC date", 62, 18, "0044-03-15 BC", Date3(-44, 3, 15), 6, NONE, 0, d},
        {"date with trailing text", 62, 18, "2024-03-15 xyz", Date3(2024, 3, 15), 6, NONE, 0, d},
        {"date minus infinity stand-in", 62, 18, "9999-01-01 BC", Date3(-9999, 1, 1), 6, NONE, 0,
         d},
        {"timestamp into DATE cuts", 64, 18, "2024-03-15 12:34:56", Date3(2024, 3, 15), 6,
         FRACTION, 1, d},
        {"midnight into DATE", 64, 18, "2024-03-15 00:00:00", Date3(2024, 3, 15), 6, NONE, 0, d},
        {"timestamp into TIME", 64, 19, "2024-03-15 12:34:56.5", Time3(12, 34, 56), 6, FRACTION,
         1, d},
        {"zone dropped", 64, 20, "2024-03-15 12:34:56.123456+05",
         Stamp(2024, 3, 15, 12, 34, 56, 123456000), 16, NONE, 0, Leading(-1, 6)},
        {"BC timestamp", 64, 20, "0044-03-15 12:00:00+00 BC", Stamp(-44, 3, 15, 12, 0, 0, 0), 16,
         NONE, 0, d},
        {"time", 63, 19, "12:34:56", Time3(12, 34, 56), 6, NONE, 0, d},
        {"time fraction into TIME cuts", 63, 19, "12:34:56.000001", Time3(12, 34, 56), 6, FRACTION,
         1, d},
        {"timetz fraction into TIME cuts", 63, 19, "12:34:56.5+05:30", Time3(12, 34, 56), 6, FRACTION,
         1, d},
        {"time point without digits", 63, 19, "12:34:56.", Time3(12, 34, 56), 6, NONE, 0, d},
        {"timetz zone not read", 63, 19, "12:34:56+05:30", Time3(12, 34, 56), 6, NONE, 0, d},
        {"leap second", 63, 19, "23:59:60", Time3(23, 59, 60), 6, NONE, 0, d},
        {"24:00:00", 63, 19, "24:00:00", "", 64, DATETIME_OVERFLOW, 2, d},
        {"GUID into GUID", 78, 34, " {6BA7B810-9DAD-11D1-80B4-00C04FD430C8} ",
         std::string("\x10\xb8\xa7\x6b\xad\x9d\xd1\x11\x80\xb4\x00\xc0\x4f\xd4\x30\xc8", 16), 16,
         NONE, 0, d},
        // Into binary the same 16 bytes, nothing past them; 15 bytes are too few.
        {"GUID into BINARY 20", 78, 3, "6ba7b810-9dad-11d1-80b4-00c04fd430c8",
         std::string("\x10\xb8\xa7\x6b\xad\x9d\xd1\x11\x80\xb4\x00\xc0\x4f\xd4\x30\xc8", 16), 16,
         NONE, 0, Octets(20)},
        {"GUID into BINARY 16", 78, 3, "{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}",
         std::string("\x10\xb8\xa7\x6b\xad\x9d\xd1\x11\x80\xb4\x00\xc0\x4f\xd4\x30\xc8", 16), 16,
         NONE, 0, Octets(16)},
        {"GUID into BINARY 15", 78, 3, "6ba7b810-9dad-11d1-80b4-00c04fd430c8", "", 16, OUT_OF_RANGE,
         2, Octets(15)},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = One(c.sql, c.c, c.text, c.binding);
        // Stops this test before the indexing below if no converter could be made, because the
        // outcome is then empty.
        ASSERT_EQ(out.elements.size(), 1u);
        EXPECT_EQ(out.thrownAtRow, -1) << out.thrownKey;
        EXPECT_EQ(out.slots[0], c.length);
        if (c.expect.empty()) {
            EXPECT_TRUE(out.Untouched(0));
        } else {
            // Values are compared as bytes, so NaN can be tested even though it is unequal to
            // itself, and -0 would not pass for 0. The second check demands that the rest of the
            // element keeps its fill.
            EXPECT_EQ(out.Bytes(0, c.expect.size()), c.expect);
            EXPECT_TRUE(out.Untouched(0, c.expect.size()));
        }
        if (c.state == NONE) {
            // GoogleTest evaluates the streamed part only on failure, that is when the list has an
            // entry, so reading its first element is in bounds.
            EXPECT_TRUE(out.posts.empty()) << out.posts[0].state;
        } else {
            ASSERT_EQ(out.posts.size(), 1u);
            EXPECT_EQ(out.posts[0].state, c.state);
            // A post carries two separate qualifiers, and the state decides which of them the
            // specifier in the table refers to.
            EXPECT_EQ(c.state == FRACTION ? out.posts[0].truncation : out.posts[0].overflow,
                      c.specifier);
            EXPECT_EQ(out.posts[0].row, 0u);
        }
    }
}

// Text the row-by-row values refuse is refused alike: the walk stops at
// that row with the parser's error. A cell must give the same answer on
// both roads, and reading such text as zero (or as a marker date) would
// hand the application a value the server never sent.
TEST_F(FromText, UnreadableTextIsTheRowsError)
{
    // An empty key means that the row must fail with some error but the test does not fix which
    // one.
    struct Refusal {
        int sql, c;
        const char* text;
        const char* key;
        int16_t dataSourceType;
    } cases[] = {
        {51, 5, "128", "StrToNumConvFailedOverflow", 0},
        {51, 5, "-129", "StrToNumConvFailedUnderflow", 0},
        {53, 10, "32768", "StrToNumConvFailedOverflow", 0},
        {55, 13, "2147483648", "StrToNumConvFailedOverflow", 0},
        {57, 8, "9223372036854775808", "StrToNumConvFailedOverflow", 0},
        {52, 6, "256", "StrToNumConvFailedOverflow", 0},
        {54, 11, "65536", "StrToNumConvFailedOverflow", 0},
        {56, 14, "99999999999", "StrToNumConvFailedOverflow", 0},
        {58, 9, "18446744073709551616", "StrToNumConvFailedOverflow", 0},
        {56, 14, "-0", "StrToNumConvFailedUnsigned", 0},
        {52, 6, "-", "StrToNumConvFailedUnsigned", 0},
        {61, 17, "abc", "StrToNumConvFailed", 0},
        {59, 16, "", "StrToNumConvFailed", 0},
        // Numeric text that is no exact number is the row's error, never a
        // silent 0; money is told by the column's type (790), not by a "$".
        // The server's own NaN and infinities are out of range instead.
        {49, 13, "nan", "TDWNumericStringError", 0},
        {50, 4, "+Infinity", "TDWNumericStringError", 0},
        {49, 21, "Inf", "TDWNumericStringError", 0},
        {49, 17, "", "TDWNumericStringError", 0},
        {49, 17, "$1.00", "TDWNumericStringError", 0},
        {50, 17, "$", "TDWNumericStringError", 790},
        {62, 18, "12/31/2020", "InvalidDateFormat", 0},
        {62, 20, "infinity", "InvalidDateFormat", 0},
        {64, 20, "2024-03-15", "InvalidTimestampFormat", 0},
        {64, 20, "2024-03-15 12:34:56.5x", "InvalidTimestampValue", 0},
        {63, 19, "1:02:03", "", 0},
        {78, 34, "6ba7b810-9dad-11d1-80b4", "", 0},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(std::to_string(c.sql) + "," + std::to_string(c.c) + " " + c.text);
        Binding b;
        // The same "$" text is judged by the column: with type 0 a "$1.00" is unreadable, with 790
        // it would be money, and a lone "$" is refused even there.
        b.dataSourceType = c.dataSourceType;
        AutoPtr<ISqlToCBulkConverter> converter = w.Make(c.sql, c.c, b);
        ASSERT_TRUE(converter.Get());
        // The bad text sits third, behind a good row and a NULL and before another good row, so
        // one run shows the state on both sides of the failure.
        const Outcome out =
            RunSegment(*converter, {Sample(c.sql), nullptr, c.text, Sample(c.sql)}, 16);
        EXPECT_EQ(out.thrownAtRow, 2);
        if (*c.key)
            EXPECT_EQ(out.thrownKey, c.key);
        else
            EXPECT_FALSE(out.thrownKey.empty());
        EXPECT_EQ(out.slots[1], -1);
        EXPECT_EQ(out.slots[2], 16);  // the element length the walk stored
        // The refused row's own element must be unwritten, so parsing has to succeed before
        // anything is stored in the target.
        EXPECT_TRUE(out.Untouched(2));
        EXPECT_TRUE(out.Untouched(3));
        // The last slot still holds the fill pattern, which proves that the walk never reached
        // that row, not even to store its length.
        EXPECT_EQ(out.slots[3], static_cast<SQLLEN>(0x5A5A5A5A));
    }
}

// A numeric's NaN and infinities are numbers beyond every exact target's
// range, not unreadable text: into BIT, NUMERIC and the integers they are
// that row's 22003, into the intervals its 22015, posted as a float8 cell
// of the same word posts it (the same specifier and length), and the walk
// goes on: the rows around them convert as they do alone.
TEST_F(FromText, NumericNonFiniteIsOutOfRange)
{
    struct Pair {
        int s, c;
        PGOBulkFunctorKind kind;
    };
// Expands each entry of the shared pair table into an initializer, turning the bare kind name into
// an enum value. A pair added to the table is then tested without a change here.
#define NONFINITE_PAIR(S, C, K) {S, C, PGOBulkFunctorKind::K},
    static const Pair pairs[] = {PGO_SQLTOC_BULK_PAIRS(NONFINITE_PAIR)};
#undef NONFINITE_PAIR
    int refusing = 0;
    for (const Pair& p : pairs) {
        // Targets 16 and 17, FLOAT and DOUBLE, are left out because they can hold NaN and the
        // infinities and so must not refuse them.
        const bool exactTarget = p.c == 1 || (p.c >= 4 && p.c <= 15) || (p.c >= 21 && p.c <= 33);
        if ((p.s != 49 && p.s != 50) || p.kind != PGOBulkFunctorKind::FROM_TEXT || !exactTarget)
            continue;
        ++refusing;
        SCOPED_TRACE(std::to_string(p.s) + "," + std::to_string(p.c));
        AutoPtr<ISqlToCBulkConverter> converter = w.Make(p.s, p.c);
        // The double source into the same target serves as the reference, so the expected
        // specifier and length are taken from its run and not written out per target.
        AutoPtr<ISqlToCBulkConverter> asDouble = w.Make(61, p.c);
        ASSERT_TRUE(converter.Get() && asDouble.Get());
        // The baseline for the neighbouring rows. Even "1" can be posted on some targets, as an
        // int into DAY TO HOUR is, so its posts cannot be assumed to be none.
        const Outcome alone = RunSegment(*converter, {"1"}, 64);
        for (const char* word : {"NaN", "Infinity", "-Infinity"}) {
            SCOPED_TRACE(word);
            const Outcome out = RunSegment(*converter, {"1", word, "1"}, 64);
            const Outcome want = RunSegment(*asDouble, {word}, 64);
            EXPECT_EQ(out.thrownAtRow, -1) << out.thrownKey;
            // Only posts for the middle row are collected, since the rows around it may have posts
            // of their own.
            std::vector<PostRecord> refusals;
            for (const PostRecord& post : out.posts)
                if (post.row == 1)
                    refusals.push_back(post);
            ASSERT_EQ(refusals.size(), 1u);
            ASSERT_EQ(want.posts.size(), 1u);
            // Targets from 21 up are the intervals, which report a field overflow; the lower ones
            // are numbers and report out of range.
            EXPECT_EQ(refusals[0].state, p.c >= 21 ? FIELD_OVERFLOW : OUT_OF_RANGE);
            EXPECT_EQ(refusals[0].state, want.posts[0].state);
            EXPECT_EQ(refusals[0].overflow, want.posts[0].overflow);
            EXPECT_EQ(out.slots[1], want.slots[0]);
            // One post for the refused word plus whatever "1" causes in each of the two outer
            // rows: 1 if it causes none, 3 if it causes one.
            EXPECT_EQ(out.posts.size(), 1 + 2 * alone.posts.size());
            for (size_t r : {size_t(0), size_t(2)}) {
                EXPECT_EQ(out.slots[r], alone.slots[0]) << r;
                // Whole elements are compared, fill bytes included, so a refused row that spills
                // into a neighbour is caught.
                EXPECT_EQ(out.elements[r], alone.elements[0]) << r;
            }
        }
    }
    // Both numeric sources reach BIT, NUMERIC, the integers and the intervals.
    EXPECT_GE(refusing, 2 * (1 + 1 + 10 + 13));
}

// The failing row is named by the counter, the rows before it are final.
TEST_F(FromText, ThrowLeavesEarlierRowsFinal)
{
    AutoPtr<ISqlToCBulkConverter> converter = w.Make(53, 10);
    // Elements of two bytes are exactly the size of the target, so the rows touch and a write past
    // one would damage the next. 99999 is above the 16-bit limit of 32767, so the third row fails.
    const Outcome out = RunSegment(*converter, {"1", "-2", "99999", "4"}, 2);
    EXPECT_EQ(out.thrownAtRow, 2);
    EXPECT_EQ(out.thrownKey, "StrToNumConvFailedOverflow");
    EXPECT_EQ(out.thrownParam, "99999");
    EXPECT_EQ(out.Bytes(0, 2), BytesOf<int16_t>(1));
    EXPECT_EQ(out.Bytes(1, 2), BytesOf<int16_t>(-2));
    EXPECT_EQ(out.slots[0], 2);
    // The failing row's slot already holds the element length, since the walk stores it before
    // parsing. A filled slot alone therefore does not mean that the row was converted.
    EXPECT_EQ(out.slots[2], 2);
    EXPECT_TRUE(out.Untouched(2));
    EXPECT_TRUE(out.Untouched(3));
}

// Money is told by the column's type, not by a "$" in the text: every
// currency of the server's money output reads its amount.
TEST_F(FromText, MoneyByColumnType)
{
    Binding money;
    money.dataSourceType = 790;
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"$1,234.56", 1234.56},          {"-$1,234.56", -1234.56},
        {"($1,234.56)", -1234.56},       {"\xC2\xA3" "1,234.56", 1234.56},
        {"1.234,56 \xE2\x82\xAC", 1234.56}, {"1234.56", 1234.56},
        {"-$0.50", -0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Outcome out = One(50, 17, c.text, money);
        EXPECT_EQ(out.thrownAtRow, -1) << out.thrownKey;
        // The result must be the very double the compiler gives for the literal, so an amount that
        // is off in the last bit fails.
        EXPECT_EQ(out.Bytes(0, 8), BytesOf<double>(c.value));
        EXPECT_TRUE(out.posts.empty());
    }
    Outcome out = One(50, 13, "$1,234.56", money);
    // The fraction .56 is cut, not rounded, and the truncation value 1 goes with a positive
    // amount; -0.50 below is cut to 0 and posted with 0.
    EXPECT_EQ(out.Bytes(0, 4), BytesOf<int32_t>(1234));
    ASSERT_EQ(out.posts.size(), 1u);
    EXPECT_EQ(out.posts[0].state, FRACTION);
    EXPECT_EQ(out.posts[0].truncation, 1);
    out = One(50, 13, "-$0.50", money);
    EXPECT_EQ(out.Bytes(0, 4), BytesOf<int32_t>(0));
    ASSERT_EQ(out.posts.size(), 1u);
    EXPECT_EQ(out.posts[0].truncation, 0);
    // A money column whose cell holds no digit is that row's error.
    out = One(49, 17, "$", money);
    EXPECT_EQ(out.thrownAtRow, 0);
    EXPECT_EQ(out.thrownKey, "TDWNumericStringError");
}

// Every server-text pair: a NULL row gets -1; with a null target the length
// and the posts are those of a real target; at each element length from 0
// to the need + 1 nothing is written past the larger of the two, a refused
// row is untouched, and what is written is the same bytes.
TEST_F(FromText, EveryPairSweep)
{
    struct Pair {
        int s, c;
        PGOBulkFunctorKind kind;
    };
#define FROMTEXT_PAIR(S, C, K) {S, C, PGOBulkFunctorKind::K},
    static const Pair pairs[] = {PGO_SQLTOC_BULK_PAIRS(FROMTEXT_PAIR)};
#undef FROMTEXT_PAIR
    // A set, so a pair listed twice in the table counts once.
    std::set<std::pair<int, int>> swept;
    for (const Pair& p : pairs) {
        if (p.kind != PGOBulkFunctorKind::FROM_TEXT)
            continue;
        SCOPED_TRACE(std::to_string(p.s) + "," + std::to_string(p.c));
        AutoPtr<ISqlToCBulkConverter> probe = w.Make(p.s, p.c);
        ASSERT_TRUE(probe.Get());
        EXPECT_TRUE(probe->UsesODBCConventionsForOutputLengths());
        // The last argument asks for a run without a target buffer, the way an application asks
        // for lengths only. The NULL row comes first to show that it does not disturb the row
        // after it.
        const Outcome sized = RunSegment(*probe, {nullptr, Sample(p.s)}, 64, true);
        ASSERT_EQ(sized.thrownAtRow, -1) << sized.thrownKey;
        EXPECT_EQ(sized.slots[0], -1);
        // The size the converter reports for the sample, which sets the range of the sweep below.
        const SQLLEN need = sized.slots[1];
        ASSERT_GE(need, 0);
        const Outcome full = RunSegment(*probe, {nullptr, Sample(p.s)}, 64);
        EXPECT_EQ(full.slots[1], need);
        ASSERT_EQ(full.posts.size(), sized.posts.size());
        for (size_t i = 0; i < full.posts.size(); ++i)
            EXPECT_EQ(full.posts[i].state, sized.posts[i].state);
        // For a need of 4 this tries the lengths 0 to 5: every length that is too short, the exact
        // one and one to spare.
        for (int length = 0; length <= need + 1; ++length) {
            SCOPED_TRACE(length);
            // The length is given both to the binding and to the walk, so a binary target sees the
            // same limit in both places. This needs a new converter for each length.
            AutoPtr<ISqlToCBulkConverter> converter = w.Make(p.s, p.c, Octets(length));
            const Outcome out = RunSegment(*converter, {Sample(p.s)}, length);
            ASSERT_EQ(out.thrownAtRow, -1) << out.thrownKey;
            // A fixed-size target writes its full size whatever element length is given, so at
            // length 0 and need 4 the first four bytes may change. Past the need, the element
            // length is the limit.
            const size_t limit = static_cast<size_t>(std::max<SQLLEN>(length, need));
            EXPECT_TRUE(out.Untouched(0, limit));
            bool refused = false;
            // A fractional truncation is not counted as a refusal, because the shortened value is
            // still written.
            for (const PostRecord& r : out.posts)
                refused = refused || r.state == OUT_OF_RANGE || r.state == FIELD_OVERFLOW ||
                          r.state == DATETIME_OVERFLOW;
            // This holds for the sample texts only. EdgeCases has interval rows that are refused
            // and still write a struct, so a sample that overflowed a leading field would not fit
            // this check.
            if (refused)
                EXPECT_TRUE(out.Untouched(0));
            else
                EXPECT_EQ(out.Bytes(0, static_cast<size_t>(need)),
                          full.Bytes(1, static_cast<size_t>(need)));
        }
        swept.insert({p.s, p.c});
    }
    // An exact count, so adding or removing a server-text pair in the table fails here until the
    // number is changed with it.
    EXPECT_EQ(swept.size(), 389u);
}

// The row-by-row values of the same text (the driver support holders) give
// the same bytes, length and posts, or refuse where the bulk walk throws.
TEST_F(FromText, AgreesWithRowByRowHolders)
{
    tdw_test::FilledSqlToCTable table;
    // The texts aim at places where two parsers could part: both ends of each integer range,
    // 9007199254740993, which is 2^53 + 1 and not a double, 1e400, which is beyond the double
    // range, and -1e-320, which is subnormal. The two long numerics have 38 and 39 digits.
    // Malformed texts such as "1.2.3" and "garbage" check that both sides refuse together.
    struct Column {
        int sql;
        std::vector<const char*> texts;
    } columns[] = {
        {53, {"-32768", "32767", "0", "-1", "255", "1000"}},
        {55, {"-2147483648", "2147483647", "1", "-45", "100000"}},
        {57, {"-9223372036854775808", "9223372036854775807", "4294967296", "-3"}},
        {56, {"0", "4294967295", "2147483648"}},
        {59, {"3.4028235e+38", "-3.4028235e+38", "1.1754944e-38", "NaN", "Infinity", "0.1",
              "-0", "abc"}},
        {61, {"1.7976931348623157e+308", "2.2250738585072014e-308", "-Infinity", "NaN", "2.5",
              "-1e-320", "1e400", ""}},
        {49, {"12345678901234567890123456789012345678", "-0.00000000000000000000000000000000000001",
              "NaN", "Infinity", "-Infinity", "123.4567", "-0.5", "1E3", "",
              // Plain text that a double target reads without the exact value.
              "-0", "-0.000", "1.", ".5", "-.5", "+7.25", "0.1", "9007199254740993",
              "0.30000000000000004441", "123456789012345678901234567890123456.78",
              "1234567890123456789012345678901234567.89", "1.2.3", "..5", "-", "."}},
        {63, {"00:00:00", "23:59:59", "12:34:56.789", "12:34:56+05:30", "24:00:00", "garbage"}},
        {78, {"6ba7b810-9dad-11d1-80b4-00c04fd430c8", "{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}",
              "6ba7b810"}},
    };
    // Adds up what each comparison returns, so that the final check can tell a real run from one
    // in which few or no comparisons took place.
    int compared = 0;
    for (const Column& col : columns)
        for (const char* text : col.texts)
            compared += CompareWithRowByRow(w, table, col.sql, text);
    EXPECT_GT(compared, 500);
}

}  // namespace
