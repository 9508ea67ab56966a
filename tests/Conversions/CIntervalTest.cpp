/*
 * Checks conversions from the ODBC interval structure to SQL interval values, to narrow and wide
 * text and to exact numerics. Builders make zeroed source structures, and small templates run one
 * conversion, check the reported length or the buffer, and return the text or the post for the
 * test to compare. Besides fixed examples, a seeded random sweep runs ten day-time source kinds
 * against ten targets and recomputes both sides in microseconds. The source kind is given as a
 * template argument, so the builders leave interval_type at zero.
 */
#include <gtest/gtest.h>

#include <sql.h>
#include <sqltypes.h>

#include <cstring>
#include <random>
#include <string>

#include "ConversionTestSupport.h"
#include "EncodingType.h"
#include "AutoPtr.h"
#include "TypedDataWrapper/Conversions/CIntervalTypesConversion.h"
#include "TypedDataWrapper/Conversions/ConversionUtilities.h"
#include "TypedDataWrapper/TDWDayHourInterval.h"
#include "TypedDataWrapper/TDWDayMinuteInterval.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWHourMinuteInterval.h"
#include "TypedDataWrapper/TDWHourSecondInterval.h"
#include "TypedDataWrapper/TDWMinuteSecondInterval.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"

using namespace Talvik::Support;
using conv_test::RecordingConversionListener;

namespace {

using Conv = CIntervalTypesConversion;
// These are the texts the recording listener gives for an interval field overflow: the part after
// the slash tells above, below or an unknown direction.
const std::string IFO_ABOVE = "10/0";
const std::string IFO_BELOW = "10/1";
const std::string IFO_UNKNOWN = "10/2";

// Fields are stored as given, without carrying or range checks, so a test can pass 49 hours or an
// hour of 24 in a trailing field.
SQL_INTERVAL_STRUCT DaySecond(uint32_t d, uint32_t h, uint32_t m, uint32_t s, uint32_t f,
                              bool negative = false)
{
    // Clearing the structure first gives fixed contents to the union bytes and the type that are
    // not set below.
    SQL_INTERVAL_STRUCT v;
    std::memset(&v, 0, sizeof(v));
    v.interval_sign = negative ? SQL_TRUE : SQL_FALSE;
    v.intval.day_second.day = d;
    v.intval.day_second.hour = h;
    v.intval.day_second.minute = m;
    v.intval.day_second.second = s;
    v.intval.day_second.fraction = f;
    return v;
}

// The sign stays zero, so these values are positive, and a month of 14 is kept as it is.
SQL_INTERVAL_STRUCT YearMonth(uint32_t y, uint32_t m)
{
    SQL_INTERVAL_STRUCT v;
    std::memset(&v, 0, sizeof(v));
    v.intval.year_month.year = y;
    v.intval.year_month.month = m;
    return v;
}

// V must be the structure that belongs to the SQL kind S. in_leading limits the digits of the
// target's leading field, and the two fraction precisions tell in which units the source and
// target fractions count.
template <TDWType C, TDWType S, typename V>
std::string Convert(const SQL_INTERVAL_STRUCT& in_source, V& out_value, uint32_t in_leading = 9,
                    int16_t in_sourceFraction = 6, int16_t in_targetFraction = 6)
{
    RecordingConversionListener listener;
    int32_t length = 0;
    Conv::ConvertCIntervalToSqlInterval<C, S>(in_source, in_sourceFraction, 9, out_value,
                                              in_targetFraction, in_leading, length, &listener);
    // The length is set to the size of the target structure even when the conversion posted
    // something.
    EXPECT_EQ(static_cast<int32_t>(sizeof(V)), length);
    // The most severe result is kept, as a single-value listener does.
    return listener.Count() ? RecordingConversionListener::Describe(listener.Last()) : "";
}

TEST(CIntervalTest, FieldCopies)
{
    TDWDayHourInterval dh;
    // 49 hours 30 minutes become 2 days 1 hour. The 30 minutes have no place in the target, so the
    // loss is posted, but the fields that fit are still written.
    EXPECT_EQ(IFO_UNKNOWN,
              (Convert<TDW_C_INTERVAL_HOUR_TO_MINUTE, TDW_SQL_INTERVAL_DAY_TO_HOUR>(
                  DaySecond(0, 49, 30, 0, 0), dh)));
    EXPECT_EQ(2u, dh.Day);
    EXPECT_EQ(1u, dh.Hour);
    TDWDayMinuteInterval dm;
    // The same source loses nothing once the target has a minute field, so nothing is posted.
    EXPECT_EQ("", (Convert<TDW_C_INTERVAL_HOUR_TO_MINUTE, TDW_SQL_INTERVAL_DAY_TO_MINUTE>(
                      DaySecond(0, 49, 30, 0, 0), dm)));
    EXPECT_EQ(2u, dm.Day);
    EXPECT_EQ(1u, dm.Hour);
    EXPECT_EQ(30u, dm.Minute);

    TDWSingleFieldInterval single;
    // 3 days are 72 hours, which needs two leading digits. With one digit, in the next check, the
    // call posts and stores 0.
    EXPECT_EQ("", (Convert<TDW_C_INTERVAL_DAY, TDW_SQL_INTERVAL_HOUR>(DaySecond(3, 0, 0, 0, 0),
                                                                       single, 2)));
    EXPECT_EQ(72u, single.Value);
    EXPECT_EQ(IFO_UNKNOWN, (Convert<TDW_C_INTERVAL_DAY, TDW_SQL_INTERVAL_HOUR>(
                               DaySecond(3, 0, 0, 0, 0), single, 1)));
    EXPECT_EQ(0u, single.Value);
    // 200000000 days are 4800000000 hours, more than 32 bits hold. The overflow must be seen in
    // the multiplication, as ten leading digits alone would let a wrapped result pass.
    EXPECT_EQ(IFO_UNKNOWN, (Convert<TDW_C_INTERVAL_DAY, TDW_SQL_INTERVAL_HOUR>(
                               DaySecond(200000000, 0, 0, 0, 0), single, 10)));
    EXPECT_EQ(0u, single.Value);
    // When source and target are the same kind the field is copied even though 123 exceeds two
    // digits; the post gives the direction, and the sign turns it to below in the next check.
    EXPECT_EQ(IFO_ABOVE, (Convert<TDW_C_INTERVAL_DAY, TDW_SQL_INTERVAL_DAY>(
                             DaySecond(123, 0, 0, 0, 0), single, 2)));
    EXPECT_EQ(123u, single.Value);
    EXPECT_EQ(IFO_BELOW, (Convert<TDW_C_INTERVAL_DAY, TDW_SQL_INTERVAL_DAY>(
                             DaySecond(123, 0, 0, 0, 0, true), single, 2)));

    TDWYearMonthInterval ym;
    // A copy between equal kinds does not carry months into years: 14 months stay 14.
    EXPECT_EQ("", (Convert<TDW_C_INTERVAL_YEAR_TO_MONTH, TDW_SQL_INTERVAL_YEAR_TO_MONTH>(
                      YearMonth(1, 14), ym)));
    EXPECT_EQ(1u, ym.Year);
    EXPECT_EQ(14u, ym.Month);
    // 2 years 3 months give 2 * 12 + 3 = 27 months.
    EXPECT_EQ("", (Convert<TDW_C_INTERVAL_YEAR_TO_MONTH, TDW_SQL_INTERVAL_MONTH>(YearMonth(2, 3),
                                                                                 single)));
    EXPECT_EQ(27u, single.Value);
    SQL_INTERVAL_STRUCT months = YearMonth(0, 0);
    months.intval.year_month.month = 30;
    // 30 months are 2 whole years; the remaining 6 months are lost, hence the post.
    EXPECT_EQ(IFO_UNKNOWN,
              (Convert<TDW_C_INTERVAL_MONTH, TDW_SQL_INTERVAL_YEAR>(months, single)));
    EXPECT_EQ(2u, single.Value);

    TDWSecondInterval sec;
    // 86400 + 2 * 3600 + 3 * 60 + 4 = 93784 seconds. The fraction 5 counts thousandths at
    // precision 3 and becomes 5000 at precision 6.
    EXPECT_EQ("", (Convert<TDW_C_INTERVAL_DAY_TO_SECOND, TDW_SQL_INTERVAL_SECOND>(
                      DaySecond(1, 2, 3, 4, 5), sec, 9, 3, 6)));
    EXPECT_EQ(93784u, sec.Second);
    EXPECT_EQ(5000u, sec.Fraction);
}

TEST(CIntervalTest, FractionRescaling)
{
    // One rescaling: a fraction count, the digits it is given in, the digits wanted, the count
    // expected and whether a loss must be posted.
    struct Case {
        uint32_t fraction;
        int16_t from, to;
        uint32_t result;
        bool posted;
    };
    // Dropping digits is silent only when they are zero: 500 at three digits is 50 at two, but 5
    // becomes 0 with a post. A source precision of zero or less allows no fraction, so a nonzero
    // count gives 0 and is posted.
    const Case cases[] = {
        {5, 3, 6, 5000, false}, {500, 3, 2, 50, false}, {5, 3, 2, 0, true},
        {7, 3, 0, 0, true},     {0, 3, 0, 0, false},    {7, 0, 3, 0, true},
        {9, -1, 3, 0, true},    {42, 4, 4, 42, false},  {999999999, 9, 9, 999999999, false},
        {5, 1, 9, 500000000, false},
    };
    for (const Case& c : cases) {
        RecordingConversionListener listener;
        EXPECT_EQ(c.result, CTSConvertFractionalSeconds(c.fraction, c.from, c.to, &listener));
        EXPECT_EQ(c.posted ? IFO_UNKNOWN : "", listener.Only());
    }
}

// Every day-time pair preserves the value exactly or posts: the value in
// units of 10^-6 seconds must survive unless something was reported.
template <TDWType C, TDWType S, typename V>
void CheckPairPreservesValue(std::mt19937& io_random)
{
    // A small range makes zeros frequent, so that narrow targets are often hit without loss as
    // well as with it.
    std::uniform_int_distribution<uint32_t> small(0, 3);
    for (int i = 0; i < 200; ++i) {
        // Hours reach 36, minutes 90 and seconds 60, which forces carries into larger units. The
        // total stays below 400000 seconds, so nine leading digits suffice and a post can only
        // come from lost fields.
        const SQL_INTERVAL_STRUCT source =
            DaySecond(small(io_random), small(io_random) * 12, small(io_random) * 30,
                      small(io_random) * 20, small(io_random) * 250000);
        V value;
        RecordingConversionListener listener;
        int32_t length = 0;
        Conv::ConvertCIntervalToSqlInterval<C, S>(source, 6, 9, value, 6, 9, length, &listener);
        // Microseconds in a day, an hour, a minute and a second.
        static const uint64_t units[4] = {86400000000ull, 3600000000ull, 60000000ull, 1000000ull};
        // First and last unit of each kind, with 0 for day up to 3 for second, indexed by the
        // distance from the DAY kind. This relies on the C and SQL kinds being numbered in the
        // same order. The -1 entry belongs to a kind that is not day-time and must not be used
        // here.
        const int cStart[] = {0, 0, 0, 0, 1, 1, 1, 2, 2, -1, 3};
        const int cEnd[] = {0, 1, 2, 3, 1, 2, 3, 2, 3, -1, 3};
        const int ci = C - TDW_C_INTERVAL_DAY;
        const uint32_t fields[4] = {source.intval.day_second.day, source.intval.day_second.hour,
                                    source.intval.day_second.minute,
                                    source.intval.day_second.second};
        uint64_t expected = 0;
        // Only the fields that belong to the source kind count. For hour to minute the index is 5,
        // so units 1 and 2 are added and the random day and second are ignored, as the conversion
        // must ignore them.
        for (int u = cStart[ci]; u <= cEnd[ci]; ++u)
            expected += fields[u] * units[u];
        if (cEnd[ci] == 3)
            expected += source.intval.day_second.fraction;
        const int si = S - TDW_SQL_INTERVAL_DAY;
        uint64_t actual = 0;
        // The target's member list starts at its own leading field, so it needs a counter separate
        // from the unit.
        int member = 0;
        for (int u = cStart[si]; u <= cEnd[si]; ++u)
            actual += uint64_t(value.*(V::s_members[member++])) * units[u];
        // After the loop the counter stands at the member behind the seconds, which is the
        // fraction.
        if (cEnd[si] == 3)
            actual += value.*(V::s_members[member]);
        // The check works both ways: silence requires an equal value, and a post requires a
        // changed one, so a needless post fails too.
        if (listener.Empty()) {
            EXPECT_EQ(expected, actual) << "pair " << C << " to " << S;
        } else {
            EXPECT_NE(expected, actual) << "pair " << C << " to " << S << " posted needlessly";
        }
    }
}

// Applies X to the ten day-time source kinds, so that the list is kept in one place.
#define DAY_TIME_C(X)                                                                            \
    X(TDW_C_INTERVAL_DAY) X(TDW_C_INTERVAL_DAY_TO_HOUR) X(TDW_C_INTERVAL_DAY_TO_MINUTE)          \
    X(TDW_C_INTERVAL_DAY_TO_SECOND) X(TDW_C_INTERVAL_HOUR) X(TDW_C_INTERVAL_HOUR_TO_MINUTE)      \
    X(TDW_C_INTERVAL_HOUR_TO_SECOND) X(TDW_C_INTERVAL_MINUTE) X(TDW_C_INTERVAL_MINUTE_TO_SECOND) \
    X(TDW_C_INTERVAL_SECOND)

// Runs one source kind against ten day-time targets. Each SQL kind must be paired with the
// structure that stores it.
template <TDWType C>
void CheckSource(std::mt19937& io_random)
{
    CheckPairPreservesValue<C, TDW_SQL_INTERVAL_DAY, TDWSingleFieldInterval>(io_random);
    CheckPairPreservesValue<C, TDW_SQL_INTERVAL_DAY_TO_HOUR, TDWDayHourInterval>(io_random);
    CheckPairPreservesValue<C, TDW_SQL_INTERVAL_DAY_TO_MINUTE, TDWDayMinuteInterval>(io_random);
    CheckPairPreservesValue<C, TDW_SQL_INTERVAL_DAY_TO_SECOND, TDWDaySecondInterval>(io_random);
    CheckPairPreservesValue<C, TDW_SQL_INTERVAL_HOUR, TDWSingleFieldInterval>(io_random);
    CheckPairPreservesValue<C, TDW_SQL_INTERVAL_HOUR_TO_MINUTE, TDWHourMinuteInterval>(io_random);
    CheckPairPreservesValue<C, TDW_SQL_INTERVAL_HOUR_TO_SECOND, TDWHourSecondInterval>(io_random);
    CheckPairPreservesValue<C, TDW_SQL_INTERVAL_MINUTE, TDWSingleFieldInterval>(io_random);
    CheckPairPreservesValue<C, TDW_SQL_INTERVAL_MINUTE_TO_SECOND, TDWMinuteSecondInterval>(
        io_random);
    CheckPairPreservesValue<C, TDW_SQL_INTERVAL_SECOND, TDWSecondInterval>(io_random);
}

TEST(CIntervalTest, EveryDayTimePairKeepsTheValueOrPosts)
{
    // The fixed seed makes a failure repeatable. One generator serves all pairs in turn, so adding
    // or moving a pair changes the values the later ones get.
    std::mt19937 random(26);
#define CHECK_SOURCE(C) CheckSource<C>(random);
    DAY_TIME_C(CHECK_SOURCE)
#undef CHECK_SOURCE
}

// The capacity must not exceed the 64 bytes of the buffer. Text is returned by the reported
// length, since the result is not taken to be terminated.
std::string Text(const SQL_INTERVAL_STRUCT& in_source, uint32_t P, int16_t p, bool pad,
                 int32_t capacity, std::string& out_post)
{
    char buffer[64];
    std::memset(buffer, '#', sizeof(buffer));
    int32_t length = capacity;
    RecordingConversionListener listener;
    Conv::ConvertCIntervalToSqlChar<TDW_C_INTERVAL_DAY_TO_SECOND>(in_source, P, p, buffer, length,
                                                                  &listener, pad);
    out_post = listener.Count() ? RecordingConversionListener::Describe(listener.Last()) : "";
    // Bytes from the capacity on must keep the marker, which catches writes past the end.
    for (int32_t i = capacity; i < 64; ++i)
        EXPECT_EQ('#', buffer[i]);
    // A marker in the first byte means the conversion refused the value without writing.
    return buffer[0] == '#' ? "<nothing>" : std::string(buffer, static_cast<size_t>(length));
}

TEST(CIntervalTest, Text)
{
    std::string post;
    EXPECT_EQ("1 02:03:04.005", Text(DaySecond(1, 2, 3, 4, 5), 2, 3, false, 40, post));
    EXPECT_EQ("", post);
    EXPECT_EQ("1 02:03:04", Text(DaySecond(1, 2, 3, 4, 5), 2, 0, false, 40, post));
    // Padding fills the leading field to its precision, and the sign comes in front of it. The
    // fraction 1234 does not fit in three digits and is written as 000.
    EXPECT_EQ("-01 02:03:04.000", Text(DaySecond(1, 2, 3, 4, 1234, true), 2, 3, true, 40, post));
    // The text has 14 characters. 13 bytes are refused as a whole instead of cutting the fraction;
    // 14 suffice, so no room is needed for a terminator.
    EXPECT_EQ("<nothing>", Text(DaySecond(1, 2, 3, 4, 5), 2, 3, false, 13, post));
    EXPECT_EQ(conv_test::STR_TRUNC_ERR, post);
    EXPECT_EQ("1 02:03:04.005", Text(DaySecond(1, 2, 3, 4, 5), 2, 3, false, 14, post));
    // A trailing hour must be below 24. Text conversion refuses 24 where the conversions to
    // interval values carry it into days.
    EXPECT_EQ("<nothing>", Text(DaySecond(1, 24, 3, 4, 5), 2, 3, false, 40, post));
    EXPECT_EQ(IFO_UNKNOWN, post);

    SQL_INTERVAL_STRUCT dh = DaySecond(3, 5, 0, 0, 0);
    char buffer[16];
    int32_t length = sizeof(buffer);
    RecordingConversionListener listener;
    Conv::ConvertCIntervalToSqlChar<TDW_C_INTERVAL_DAY_TO_HOUR>(dh, 2, 0, buffer, length, &listener, true);
    EXPECT_EQ("03 05", std::string(buffer, static_cast<size_t>(length)));
    length = sizeof(buffer);
    // 123 days do not fit in two leading digits.
    Conv::ConvertCIntervalToSqlChar<TDW_C_INTERVAL_DAY>(DaySecond(123, 0, 0, 0, 0), 2, 0, buffer,
                                                        length, &listener, false);
    EXPECT_EQ(talvik_wstring("InvalidLeadingPrecision"), listener.Last().m_msgKey);

    unsigned char wide[64];
    length = sizeof(wide);
    listener.Clear();
    Conv::ConvertCIntervalToSqlWChar<TDW_C_INTERVAL_YEAR_TO_MONTH>(YearMonth(1, 2), 2, 0, wide,
                                                                   ENC_UTF_16LE, length, &listener,
                                                                   false);
    EXPECT_TRUE(listener.Empty());
    // "1-02" has four characters: the month is written with two digits. That makes 8 bytes in
    // UTF-16 and 16 in UTF-32.
    EXPECT_EQ(8, length);
    EXPECT_EQ('1', wide[0]);
    EXPECT_EQ('-', wide[2]);
    EXPECT_EQ('2', wide[6]);
    length = sizeof(wide);
    Conv::ConvertCIntervalToSqlWChar<TDW_C_INTERVAL_YEAR_TO_MONTH>(YearMonth(1, 2), 2, 0, wide,
                                                                   ENC_UTF_32LE, length, &listener,
                                                                   false);
    EXPECT_EQ(16, length);
}

TEST(CIntervalTest, FractionalPrecisionOfText)
{
    char buffer[40];
    int32_t length = sizeof(buffer);
    RecordingConversionListener listener;
    Conv::ConvertCIntervalToSqlChar<TDW_C_INTERVAL_DAY_TO_SECOND>(DaySecond(1, 2, 3, 4, 1234), 2, 3,
                                                                  buffer, length, &listener, false);
    // A fraction of 1234 at three digits is posted once, but the text is still written with zeros
    // in its place.
    ASSERT_EQ(1u, listener.Count());
    EXPECT_EQ(talvik_wstring("InvalidFractionalPrecision"), listener.Last().m_msgKey);
    EXPECT_EQ("1 02:03:04.000", std::string(buffer, static_cast<size_t>(length)));
}

// The converter provides the buffer and sets a pointer to the start of the text in it, which need
// not be the start of the buffer.
template <TDWType C>
std::string AnsiText(const SQL_INTERVAL_STRUCT& in_source, uint32_t P, int16_t p, bool pad)
{
    AutoArrayPtr<char> buffer;
    char* text = nullptr;
    RecordingConversionListener listener;
    Conv::ConvertCIntervalToAnsiCharArray<C>(in_source, P, p, buffer, text, &listener, pad);
    EXPECT_TRUE(listener.Empty());
    // One exactly sized buffer: the text ends at its last byte, the terminator.
    EXPECT_EQ(ConversionUtilities::ComputeCIntervalToSqlCharSize<C>(P, p), buffer.GetLength());
    EXPECT_EQ(buffer.Get() + buffer.GetLength() - 1, text + std::strlen(text));
    // The characters are copied into the returned string before the local buffer goes away.
    return text;
}

TEST(CIntervalTest, TextOfEachKindInOneExactBuffer)
{
    SQL_INTERVAL_STRUCT negative = DaySecond(7, 8, 9, 10, 11, true);
    // Only the fields of the requested kind appear; the minutes and smaller fields set in the
    // source are left out without a post.
    EXPECT_EQ("-7 08", AnsiText<TDW_C_INTERVAL_DAY_TO_HOUR>(negative, 2, 0, false));
    EXPECT_EQ("-07 08:09", AnsiText<TDW_C_INTERVAL_DAY_TO_MINUTE>(negative, 2, 0, true));
    EXPECT_EQ("-7 08:09:10.011", AnsiText<TDW_C_INTERVAL_DAY_TO_SECOND>(negative, 2, 3, false));
    SQL_INTERVAL_STRUCT hours = DaySecond(0, 49, 5, 6, 7);
    EXPECT_EQ("49:05", AnsiText<TDW_C_INTERVAL_HOUR_TO_MINUTE>(hours, 2, 0, false));
    // The same fraction count reads differently by precision: 7 at one digit is .7, while 70 at
    // six digits is .000070 further down.
    EXPECT_EQ("049:05:06.7", AnsiText<TDW_C_INTERVAL_HOUR_TO_SECOND>(hours, 3, 1, true));
    SQL_INTERVAL_STRUCT minutes = DaySecond(0, 0, 125, 6, 70);
    EXPECT_EQ("125:06.000070", AnsiText<TDW_C_INTERVAL_MINUTE_TO_SECOND>(minutes, 3, 6, false));
    SQL_INTERVAL_STRUCT seconds = DaySecond(0, 0, 0, 61, 5);
    EXPECT_EQ("61.5", AnsiText<TDW_C_INTERVAL_SECOND>(seconds, 2, 1, false));
    // With no fraction digits the decimal point goes too, and the source fraction of 5 is dropped
    // without a post.
    EXPECT_EQ("61", AnsiText<TDW_C_INTERVAL_SECOND>(seconds, 2, 0, false));
    EXPECT_EQ("0001-11", AnsiText<TDW_C_INTERVAL_YEAR_TO_MONTH>(YearMonth(1, 11), 4, 0, true));

    EXPECT_EQ(49u, Conv::GetLeadingFieldValue<TDW_C_INTERVAL_HOUR_TO_SECOND>(hours));
    EXPECT_EQ(125u, Conv::GetLeadingFieldValue<TDW_C_INTERVAL_MINUTE>(minutes));
    EXPECT_EQ(1u, Conv::GetLeadingFieldValue<TDW_C_INTERVAL_YEAR_TO_MONTH>(YearMonth(1, 11)));
    // The field is read as it stands: 1 year 11 months gives 11 here, not 23.
    EXPECT_EQ(11u, Conv::GetLeadingFieldValue<TDW_C_INTERVAL_MONTH>(YearMonth(1, 11)));
    EXPECT_EQ(3u, Conv::GetLeadingFieldValue<TDW_SQL_INTERVAL_DAY_TO_HOUR>(TDWDayHourInterval(3, 4, false)));
}

TEST(CIntervalTest, LeadingPrecisionFromTheApplicationIsNeverTrusted)
{
    // An application may describe any leading precision: unpadded, the text
    // is the same as at ten digits; padded beyond what can be written, it is
    // refused rather than allocated.
    char buffer[40];
    int32_t length = sizeof(buffer);
    RecordingConversionListener listener;
    Conv::ConvertCIntervalToSqlChar<TDW_C_INTERVAL_DAY_TO_SECOND>(
        DaySecond(1, 2, 3, 4, 5), 4000000000u, 3, buffer, length, &listener, false);
    EXPECT_TRUE(listener.Empty());
    EXPECT_EQ("1 02:03:04.005", std::string(buffer, static_cast<size_t>(length)));
    length = sizeof(buffer);
    Conv::ConvertCIntervalToSqlChar<TDW_C_INTERVAL_DAY>(DaySecond(1, 0, 0, 0, 0), 4000000000u, 0,
                                                        buffer, length, &listener, false);
    EXPECT_EQ("1", std::string(buffer, static_cast<size_t>(length)));
    length = sizeof(buffer);
    Conv::ConvertCIntervalToSqlChar<TDW_C_INTERVAL_DAY>(DaySecond(1, 0, 0, 0, 0), 4000000000u, 0,
                                                        buffer, length, &listener, true);
    // One post in total shows that the two unpadded calls before were silent.
    ASSERT_EQ(1u, listener.Count());
    EXPECT_EQ(talvik_wstring("InvalidLeadingPrecision"), listener.Last().m_msgKey);
    // A refusal leaves the length at the capacity that was passed in.
    EXPECT_EQ(static_cast<int32_t>(sizeof(buffer)), length);
}

TEST(CIntervalTest, SecondToExactNumeric)
{
    // p is the precision of the source fraction; precision and scale describe the numeric target.
    // A null text marks a refused value, whose target is not inspected.
    struct Case {
        uint32_t second, fraction;
        int16_t p, precision, scale;
        bool negative;
        std::string post;
        const char* text;
    };
    // Precision 5 with scale 2 leaves three integer digits, so 1234 is refused. Precision 2 with
    // scale 2 leaves none, and even 0.45 is refused. Dropping a zero is fine (1.500 to 1.50), but
    // 1.005 would lose its 5 and is refused. The fraction 1234 does not fit its own three digits
    // and is posted as an interval error.
    const Case cases[] = {
        {123, 45, 2, 5, 2, false, "", "123.45"},
        {123, 45, 2, 5, 2, true, "", "-123.45"},
        {1234, 0, 2, 5, 2, false, conv_test::UNKNOWN_RANGE, nullptr},
        {0, 45, 2, 2, 2, false, conv_test::UNKNOWN_RANGE, nullptr},
        {1, 500, 3, 5, 2, false, "", "1.50"},
        {1, 5, 3, 5, 2, false, conv_test::UNKNOWN_RANGE, nullptr},
        {1, 5, 3, 9, 6, false, "", "1.005000"},
        {1, 1234, 3, 9, 6, false, IFO_UNKNOWN, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.second) + "." + std::to_string(c.fraction));
        TDWExactNumericType value;
        int32_t length = 0;
        RecordingConversionListener listener;
        Conv::ConvertCIntervalSecondToSqlExactNumeric(DaySecond(0, 0, 0, c.second, c.fraction,
                                                                c.negative),
                                                      c.p, value, c.precision, c.scale, length,
                                                      &listener);
        EXPECT_EQ(c.post, listener.Only());
        if (c.text) {
            EXPECT_EQ(std::string(c.text), value.ToString(true));
            EXPECT_EQ(static_cast<int32_t>(sizeof(TDWExactNumericType)), length);
        }
    }
}

}  // namespace
