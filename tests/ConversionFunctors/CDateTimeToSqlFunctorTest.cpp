// SQL_C_TYPE_DATE, _TIME and _TIMESTAMP into SQL date-time values and text,
// through the converter shim with guard bytes around the SQL buffer.
#include <gtest/gtest.h>

#include <ctime>

#include "CToSqlShim.h"
#include "TypedDataWrapper/ConversionFunctors/CDateTimeToSqlFunctor.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TDWTimestamp.h"

namespace functor_test {
namespace {

// Feeds C date, time and timestamp structs to CToSqlFunctor specialisations and checks what they
// post, the length they report and the bytes they write. A test builds a struct with one of the
// makers, turns it into raw bytes, sets the functor's length, precision or encoding members where
// the target needs them, and runs CallCToSql on a GuardedBuffer. Those members must be set before
// the call. Text tests run the same table of cases for a narrow and a wide target, so both must
// agree on posts and characters.
template <typename T>
std::string Bytes(const T& in_value)
{
    // The explicit length keeps zero bytes, which a month of 1 contains, from ending the string
    // early.
    return std::string(reinterpret_cast<const char*>(&in_value), sizeof(T));
}

// Nothing is range-checked here, and the tests rely on that: Date(2024, 2, 30) must reach the
// functor as it stands. The year is signed, so -44 is a usable input.
SQL_DATE_STRUCT Date(int16_t y, uint16_t m, uint16_t d)
{
    SQL_DATE_STRUCT v;
    v.year = y;
    v.month = m;
    v.day = d;
    return v;
}
SQL_TIME_STRUCT Time(uint16_t h, uint16_t m, uint16_t s)
{
    SQL_TIME_STRUCT v;
    v.hour = h;
    v.minute = m;
    v.second = s;
    return v;
}
// The fraction counts billionths of a second, so 123000000 is .123 and 5000000 is .005.
SQL_TIMESTAMP_STRUCT Stamp(int16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s,
                           uint32_t f)
{
    SQL_TIMESTAMP_STRUCT v;
    v.year = y;
    v.month = mo;
    v.day = d;
    v.hour = h;
    v.minute = mi;
    v.second = s;
    v.fraction = f;
    return v;
}

// Takes sqlLength as a count of bytes, not characters, so wide results have to be compared with an
// Encode()d string. Use it after a call that wrote text.
std::string Text(GuardedBuffer& in_buf, const CToSqlOutcome& in_o)
{
    return std::string(reinterpret_cast<char*>(in_buf.Data()), in_o.sqlLength);
}

// A date going to a date value is copied unchecked, so 30 February passes with its day intact. The
// same date going to text posts 22008.
TEST(CToSqlDateSource, ValuesAreCopiedTextIsChecked)
{
    GuardedBuffer buf(sizeof(TDWTimestamp));
    CToSqlFunctor<TDW_C_TYPE_DATE, TDW_SQL_TYPE_DATE> toDate;
    CToSqlOutcome o = CallCToSql(toDate, Bytes(Date(2024, 2, 30)), 6, buf.Data());
    EXPECT_EQ("-", o.posts);
    EXPECT_EQ(6u, o.converted);
    EXPECT_EQ(30, reinterpret_cast<const TDWDate*>(buf.Data())->Day);

    CToSqlFunctor<TDW_C_TYPE_DATE, TDW_SQL_TYPE_TIMESTAMP> toStamp;
    o = CallCToSql(toStamp, Bytes(Date(2024, 1, 2)), 16, buf.Data());
    const TDWTimestamp& ts = *reinterpret_cast<const TDWTimestamp*>(buf.Data());
    EXPECT_EQ(16u, o.converted);
    EXPECT_EQ(2024, ts.Year);
    // A date source brings no time of day, so the timestamp must be midnight.
    EXPECT_EQ(0u, ts.Hour + ts.Minute + ts.Second + ts.Fraction);
    EXPECT_TRUE(buf.Intact());

    // Columns count characters. "-0044-03-15" has 11 of them, so it fits column 11 and is refused
    // at 10, while year 7 is padded to "0007". The impossible date gets column 20, so its 22008
    // cannot come from a lack of room.
    const struct {
        SQL_DATE_STRUCT date;
        uint32_t column;
        std::string posts;
        std::string text;
    } cases[] = {{Date(2024, 2, 30), 20, "22008", ""},
                 {Date(-44, 3, 15), 11, "-", "-0044-03-15"},
                 {Date(-44, 3, 15), 10, "22003/2", ""},
                 {Date(7, 1, 9), 11, "-", "0007-01-09"},
                 {Date(2024, 12, 31), 0, "22003/2", ""}};
    for (const auto& c : cases) {
        CToSqlFunctor<TDW_C_TYPE_DATE, TDW_SQL_VARCHAR> narrow;
        // Eleven is the longest date text: a sign, four year digits, two hyphens and four digits
        // for month and day. Column 20 therefore becomes 11, while 10 and 0 stay as they are.
        narrow.m_targetLength = c.column < 11 ? c.column : 11;
        GuardedBuffer text(11);
        o = CallCToSql(narrow, Bytes(c.date), static_cast<int32_t>(narrow.m_targetLength), text.Data());
        EXPECT_EQ(c.posts, o.posts) << c.text;
        if (c.posts == "-") {
            EXPECT_EQ(c.text, Text(text, o));
        }
        EXPECT_TRUE(text.Intact());

        CToSqlFunctor<TDW_C_TYPE_DATE, TDW_SQL_WVARCHAR> wide;
        wide.m_targetEncoding = ENC_UTF_32LE;
        // The target length is in bytes and UTF-32 takes four per character, so column 10 gives 40
        // bytes and the 11 characters of the negative year need 44.
        wide.m_targetLength = narrow.m_targetLength * 4;
        GuardedBuffer wtext(44);
        o = CallCToSql(wide, Bytes(c.date), static_cast<int32_t>(wide.m_targetLength), wtext.Data());
        EXPECT_EQ(c.posts, o.posts) << c.text;
        if (c.posts == "-") {
            EXPECT_EQ(Encode(c.text, ENC_UTF_32LE), Text(wtext, o));
        }
        EXPECT_TRUE(wtext.Intact());
    }
}

TEST(CToSqlTimeSource, Values)
{
    GuardedBuffer buf(sizeof(TDWTimestamp));
    CToSqlFunctor<TDW_C_TYPE_TIME, TDW_SQL_TYPE_TIMESTAMP> toStamp;
    // This refused call has to come before the successful one, because Untouched() needs a buffer
    // that nothing has been written to.
    CToSqlOutcome o = CallCToSql(toStamp, Bytes(Time(25, 0, 0)), 16, buf.Data());
    EXPECT_EQ("22008", o.posts);
    EXPECT_TRUE(buf.Untouched());

    // The functor supplies the current local date for a time source. Reading the clock on both
    // sides of the call lets the test accept either day if midnight passes in between.
    const std::time_t before = std::time(nullptr);
    o = CallCToSql(toStamp, Bytes(Time(10, 20, 30)), 16, buf.Data());
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ("-", o.posts);
    EXPECT_EQ(16u, o.converted);
    const TDWTimestamp& ts = *reinterpret_cast<const TDWTimestamp*>(buf.Data());
    std::tm a{}, b{};
    localtime_r(&before, &a);
    localtime_r(&after, &b);
    EXPECT_TRUE(ts.Day == a.tm_mday || ts.Day == b.tm_mday);
    // tm_year counts from 1900, so 2024 is stored as 124.
    EXPECT_TRUE(ts.Year == a.tm_year + 1900 || ts.Year == b.tm_year + 1900);
    EXPECT_EQ(10u, ts.Hour);
    EXPECT_EQ(30u, ts.Second);
    EXPECT_EQ(0u, ts.Fraction);

    CToSqlFunctor<TDW_C_TYPE_TIME, TDW_SQL_TYPE_TIME> toTime;
    GuardedBuffer t(sizeof(TDWTime));
    // The fill makes a Fraction that the functor leaves unwritten show up as nonzero. The reported
    // length is 6 although 12 is passed in, yet Fraction must still be cleared.
    std::memset(t.Data(), 0xFF, sizeof(TDWTime));
    o = CallCToSql(toTime, Bytes(Time(10, 20, 30)), 12, t.Data());
    EXPECT_EQ(6u, o.converted);
    const TDWTime& tv = *reinterpret_cast<const TDWTime*>(t.Data());
    EXPECT_EQ(20u, tv.Minute);
    EXPECT_EQ(0u, tv.Fraction);
    EXPECT_TRUE(t.Intact());
}

TEST(CToSqlTimeSource, TextCutsOnlyFractionZeros)
{
    // With precision 3 the full text is "10:20:30.000". Zeros of the fraction may be cut without a
    // post: column 10 leaves "10:20:30.0", and column 9 would end in the point, so the point goes
    // too. Column 7 would lose a digit of the seconds, so it is refused.
    const struct {
        bool keep;
        uint32_t column;
        std::string posts;
        std::string text;
    } cases[] = {{true, 20, "-", "10:20:30.000"}, {false, 20, "-", "10:20:30"},
                 {true, 10, "-", "10:20:30.0"},   {true, 9, "-", "10:20:30"},
                 {true, 8, "-", "10:20:30"},      {true, 7, "22003/2", ""}};
    for (const auto& c : cases) {
        for (EncodingType enc : {ENC_UTF_8, ENC_UTF_16BE}) {
            SCOPED_TRACE(std::to_string(c.column) + (c.keep ? " keep " : " ") + std::to_string(enc));
            const uint32_t unit = enc == ENC_UTF_8 ? 1 : 2;
            // Twelve characters are eight for the time, the point and three digits. In UTF-16
            // column 10 becomes 20 bytes and column 20 is capped to 24.
            const uint32_t capped = (c.column < 12 ? c.column : 12) * unit;
            // The buffer is exactly as long as the functor is told, so one byte too many lands in
            // the guards.
            GuardedBuffer buf(capped);
            CToSqlOutcome o;
            // The SQL type is a template argument, so the choice by encoding at run time needs two
            // branches. The wide functor must also be given its encoding.
            if (enc == ENC_UTF_8) {
                CToSqlFunctor<TDW_C_TYPE_TIME, TDW_SQL_VARCHAR> f;
                f.m_fractionalPrecision = 3;
                f.m_keepZeroFraction = c.keep;
                f.m_targetLength = capped;
                o = CallCToSql(f, Bytes(Time(10, 20, 30)), static_cast<int32_t>(capped), buf.Data());
            } else {
                CToSqlFunctor<TDW_C_TYPE_TIME, TDW_SQL_WCHAR> f;
                f.m_fractionalPrecision = 3;
                f.m_keepZeroFraction = c.keep;
                f.m_targetLength = capped;
                f.m_targetEncoding = enc;
                o = CallCToSql(f, Bytes(Time(10, 20, 30)), static_cast<int32_t>(capped), buf.Data());
            }
            EXPECT_EQ(c.posts, o.posts);
            // An empty text marks a refused case, where there is nothing to compare.
            if (!c.text.empty()) {
                EXPECT_EQ(Encode(c.text, enc), Text(buf, o));
            }
            EXPECT_TRUE(buf.Intact());
        }
    }
    CToSqlFunctor<TDW_C_TYPE_TIME, TDW_SQL_CHAR> f;
    // Eight characters hold "hh:mm:ss", so the two refusals below are about the values: 24 and 60
    // are the first hour and minute out of range.
    f.m_targetLength = 8;
    GuardedBuffer buf(8);
    EXPECT_EQ("22008", CallCToSql(f, Bytes(Time(24, 0, 0)), 8, buf.Data()).posts);
    EXPECT_EQ("22008", CallCToSql(f, Bytes(Time(1, 60, 0)), 8, buf.Data()).posts);
    EXPECT_TRUE(buf.Untouched());
}

TEST(CToSqlTimestampSource, Values)
{
    GuardedBuffer buf(sizeof(TDWTimestamp));
    // Unlike a date source, a timestamp going to a date is checked. A single second in the time
    // part gives 22008, and so does 29 February 2023.
    CToSqlFunctor<TDW_C_TYPE_TIMESTAMP, TDW_SQL_TYPE_DATE> toDate;
    CToSqlOutcome o = CallCToSql(toDate, Bytes(Stamp(2024, 1, 2, 0, 0, 0, 0)), 6, buf.Data());
    EXPECT_EQ("-", o.posts);
    EXPECT_EQ(2, reinterpret_cast<const TDWDate*>(buf.Data())->Day);
    // buf already holds the date written above, so the refused calls need a fresh buffer for
    // Untouched() to mean anything.
    GuardedBuffer other(sizeof(TDWTimestamp));
    EXPECT_EQ("22008", CallCToSql(toDate, Bytes(Stamp(2024, 1, 2, 0, 0, 1, 0)), 6, other.Data()).posts);
    EXPECT_EQ("22008", CallCToSql(toDate, Bytes(Stamp(2023, 2, 29, 0, 0, 0, 0)), 6, other.Data()).posts);
    EXPECT_TRUE(other.Untouched());

    CToSqlFunctor<TDW_C_TYPE_TIMESTAMP, TDW_SQL_TYPE_TIMESTAMP> toStamp;
    toStamp.m_fractionalPrecision = 3;
    o = CallCToSql(toStamp, Bytes(Stamp(2024, 1, 2, 3, 4, 5, 123000000)), 16, buf.Data());
    EXPECT_EQ("-", o.posts);
    EXPECT_EQ(123000000u, reinterpret_cast<const TDWTimestamp*>(buf.Data())->Fraction);
    // Two digits can hold steps of 10000000, and 123000000 leaves a remainder of 3000000, so the
    // value is refused with 22008 rather than cut to 120000000.
    toStamp.m_fractionalPrecision = 2;
    o = CallCToSql(toStamp, Bytes(Stamp(2024, 1, 2, 3, 4, 5, 123000000)), 16, buf.Data());
    EXPECT_EQ("22008", o.posts);
    EXPECT_EQ(123000000u, reinterpret_cast<const TDWTimestamp*>(buf.Data())->Fraction);
    // A fraction of a whole second (or more) is refused at every precision.
    toStamp.m_fractionalPrecision = 9;
    EXPECT_EQ("-", CallCToSql(toStamp, Bytes(Stamp(2024, 1, 2, 3, 4, 5, 999999999)), 16, buf.Data()).posts);
    EXPECT_EQ("22008", CallCToSql(toStamp, Bytes(Stamp(2024, 1, 2, 3, 4, 5, 1000000000)), 16, buf.Data()).posts);
    // 2000000000 is two whole seconds and has no digits below the second, so a test for lost
    // digits alone would let it through at precision 0. The range has to be checked as well.
    toStamp.m_fractionalPrecision = 0;
    EXPECT_EQ("22008", CallCToSql(toStamp, Bytes(Stamp(2024, 1, 2, 3, 4, 5, 2000000000)), 16, buf.Data()).posts);

    CToSqlFunctor<TDW_C_TYPE_TIMESTAMP, TDW_SQL_TYPE_TIME> toTime;
    // A time target drops the date without a post but still checks the fraction: .123 is refused
    // at precision 2 and accepted at 3.
    toTime.m_fractionalPrecision = 2;
    GuardedBuffer t(sizeof(TDWTime));
    EXPECT_EQ("22008", CallCToSql(toTime, Bytes(Stamp(2024, 1, 2, 3, 4, 5, 123000000)), 12, t.Data()).posts);
    EXPECT_TRUE(t.Untouched());
    toTime.m_fractionalPrecision = 3;
    o = CallCToSql(toTime, Bytes(Stamp(2024, 1, 2, 3, 4, 5, 123000000)), 12, t.Data());
    EXPECT_EQ("-", o.posts);
    // The length is 12 here, against 6 when the source is a C time, which has no fraction.
    EXPECT_EQ(12u, o.converted);
    EXPECT_EQ(123000000u, reinterpret_cast<const TDWTime*>(t.Data())->Fraction);
    EXPECT_TRUE(t.Intact());
    EXPECT_TRUE(buf.Intact());
}

TEST(CToSqlTimestampSource, Text)
{
    // The keep flag matters when the fraction is zero: six zeros appear with it and none without.
    // A nonzero fraction that does not fit still shows its places as zeros with the flag off. The
    // date and time without a sign take 19 characters, so column 18 gives 22001.
    const struct {
        SQL_TIMESTAMP_STRUCT value;
        int16_t precision;
        bool keep;
        uint32_t column;
        std::string posts;
        std::string text;
    } cases[] = {
        {Stamp(2024, 1, 2, 3, 4, 5, 5000000), 6, false, 30, "-", "2024-01-02 03:04:05.005000"},
        // A fraction the precision cannot hold: the text with zeros in its
        // places, and 22015; at precision 0 too, after the room check.
        {Stamp(2024, 1, 2, 3, 4, 5, 5000000), 2, false, 30, "22015/2", "2024-01-02 03:04:05.00"},
        {Stamp(2024, 1, 2, 3, 4, 5, 5000000), 0, false, 30, "22015/2", "2024-01-02 03:04:05"},
        {Stamp(2024, 1, 2, 3, 4, 5, 5000000), 0, false, 18, "22001", ""},
        {Stamp(2024, 1, 2, 3, 4, 5, 0), 6, false, 30, "-", "2024-01-02 03:04:05"},
        {Stamp(2024, 1, 2, 3, 4, 5, 0), 6, true, 30, "-", "2024-01-02 03:04:05.000000"},
        {Stamp(-1, 1, 2, 3, 4, 5, 0), 0, true, 30, "-", "-0001-01-02 03:04:05"},
        {Stamp(2024, 1, 2, 3, 4, 5, 0), 0, false, 18, "22001", ""},
        {Stamp(2024, 1, 2, 3, 4, 5, 0), 0, false, 0, "22001", ""},
        {Stamp(2024, 2, 30, 3, 4, 5, 0), 0, false, 30, "22008", ""},
        {Stamp(2024, 1, 2, 3, 4, 5, 1000000000), 9, false, 30, "22008", ""}};
    for (const auto& c : cases) {
        for (EncodingType enc : {ENC_UTF_8, ENC_UTF_16LE}) {
            SCOPED_TRACE(c.text + " " + std::to_string(c.column) + " " + std::to_string(enc));
            const uint32_t unit = enc == ENC_UTF_8 ? 1 : 2;
            // The longest text has 19 characters, a sign, the point and the fraction digits, which
            // is 21 plus the precision. Precision 6 caps column 30 at 27.
            const uint32_t cap = static_cast<uint32_t>(c.precision) + 21;
            const uint32_t capped = (c.column < cap ? c.column : cap) * unit;
            GuardedBuffer buf(capped);
            CToSqlOutcome o;
            if (enc == ENC_UTF_8) {
                CToSqlFunctor<TDW_C_TYPE_TIMESTAMP, TDW_SQL_CHAR> f;
                f.m_fractionalPrecision = c.precision;
                f.m_keepZeroFraction = c.keep;
                f.m_targetLength = capped;
                o = CallCToSql(f, Bytes(c.value), static_cast<int32_t>(capped), buf.Data());
            } else {
                CToSqlFunctor<TDW_C_TYPE_TIMESTAMP, TDW_SQL_WLONGVARCHAR> f;
                f.m_fractionalPrecision = c.precision;
                f.m_keepZeroFraction = c.keep;
                f.m_targetLength = capped;
                f.m_targetEncoding = enc;
                o = CallCToSql(f, Bytes(c.value), static_cast<int32_t>(capped), buf.Data());
            }
            EXPECT_EQ(c.posts, o.posts);
            // The 22015 cases carry a text too, so their length and characters are checked like
            // those of a clean conversion.
            if (!c.text.empty()) {
                EXPECT_EQ(c.text.size() * unit, o.converted);
                EXPECT_EQ(Encode(c.text, enc), Text(buf, o));
            }
            EXPECT_TRUE(buf.Intact());
        }
    }
}

}  // namespace
}  // namespace functor_test
