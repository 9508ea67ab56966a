/*
 * Checks how character data becomes SQL interval values and ODBC interval structures, from bare
 * text such as "1 02:03:04.5" and from INTERVAL literals. Two templates run a conversion with a
 * fresh listener, check the reported length and return the post, while the test inspects the
 * fields. A table covers the single-field kinds, and later tests cover multi-field targets, wide
 * text and a parser facade shared between calls. Bare text is read leniently and normalized,
 * whereas literals must match the target and keep their fields in range.
 */
#include <gtest/gtest.h>

#include <sql.h>
#include <sqltypes.h>

#include <string>

#include "ConversionTestSupport.h"
#include "IntervalParser/IntervalParserFacade.h"
#include "TypedDataWrapper/Conversions/CharToIntervalTypesConversion.h"
#include "TypedDataWrapper/TDWDayHourInterval.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWHourMinuteInterval.h"
#include "TypedDataWrapper/TDWHourSecondInterval.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"

using namespace Talvik::Support;
using conv_test::RecordingConversionListener;

namespace {

using Conv = CharToIntervalTypesConversion;

// Listener texts for an interval field overflow: above, below and unknown direction.
const std::string IFO_ABOVE = "10/0";
const std::string IFO_BELOW = "10/1";
const std::string IFO_UNKNOWN = "10/2";

// V must be the structure that stores SqlType. The facade is optional; with null the conversion
// works without a shared one.
template <TDWType SqlType, typename V>
std::string ToSql(const std::string& in_text, V& out_value, uint32_t in_leading = 9,
                  int16_t in_fraction = 6, IntervalParserFacade* in_facade = nullptr)
{
    RecordingConversionListener listener;
    int32_t length = 0;
    // The text is passed with its length, so the converter must not depend on a terminator.
    Conv::ConvertCharToSqlInterval<SqlType>(in_text.data(), static_cast<uint32_t>(in_text.size()),
                                            out_value, length, in_fraction, in_leading, &listener,
                                            in_facade);
    // The length is the size of the structure even when the text was refused.
    EXPECT_EQ(static_cast<int32_t>(sizeof(V)), length);
    return listener.Only();
}

// The counterpart for ODBC structures. The target is the same structure for each kind, so
// interval_type tells which fields count.
template <TDWType CType>
std::string ToC(const std::string& in_text, SQL_INTERVAL_STRUCT& out_value, uint32_t in_leading = 9,
                int16_t in_fraction = 6)
{
    RecordingConversionListener listener;
    int32_t length = 0;
    Conv::ConvertCharToCInterval<CType>(in_text.data(), static_cast<uint32_t>(in_text.size()),
                                        &out_value, length, in_fraction, in_leading, &listener,
                                        nullptr);
    EXPECT_EQ(static_cast<int32_t>(sizeof(SQL_INTERVAL_STRUCT)), length);
    return listener.Only();
}

TEST(CharToIntervalTest, DayToSecond)
{
    TDWDaySecondInterval v;
    // The fraction is scaled to the target's six digits, so .5 is stored as 500000.
    EXPECT_EQ(conv_test::NONE, ToSql<TDW_SQL_INTERVAL_DAY_TO_SECOND>("1 02:03:04.5", v));
    EXPECT_EQ(1u, v.Day);
    EXPECT_EQ(2u, v.Hour);
    EXPECT_EQ(3u, v.Minute);
    EXPECT_EQ(4u, v.Second);
    EXPECT_EQ(500000u, v.Fraction);
    EXPECT_FALSE(v.IsNegative);

    // The seventh digit is cut and posted as an interval overflow. The same text for a C target,
    // in the next test, is posted as a fractional truncation.
    EXPECT_EQ(IFO_ABOVE, ToSql<TDW_SQL_INTERVAL_DAY_TO_SECOND>("1 02:03:04.1234567", v));
    EXPECT_EQ(123456u, v.Fraction);

    // Bare text may exceed the clock and is carried: 99:99:99 is 362439 seconds, or 4 days
    // 4:40:39.
    EXPECT_EQ(conv_test::NONE, ToSql<TDW_SQL_INTERVAL_DAY_TO_SECOND>("0 99:99:99", v));
    EXPECT_EQ(4u, v.Day);
    EXPECT_EQ(4u, v.Hour);
    EXPECT_EQ(40u, v.Minute);
    EXPECT_EQ(39u, v.Second);

    // The sign before the quotes makes the value negative, fields may have one digit, and
    // SECOND(4) limits the digits but does not change the stored scale of six.
    EXPECT_EQ(conv_test::NONE,
              ToSql<TDW_SQL_INTERVAL_DAY_TO_SECOND>("{INTERVAL -'1 2:3:4.5' DAY(3) TO SECOND(4)}", v));
    EXPECT_TRUE(v.IsNegative);
    EXPECT_EQ(500000u, v.Fraction);
}

TEST(CharToIntervalTest, CTargets)
{
    // The structure is left unset on purpose of the checks below: the converter itself must fill
    // in type, sign and fields.
    SQL_INTERVAL_STRUCT s;
    EXPECT_EQ(conv_test::FractTrunc(1), ToC<TDW_C_INTERVAL_DAY_TO_SECOND>("1 02:03:04.1234567", s));
    EXPECT_EQ(SQL_IS_DAY_TO_SECOND, s.interval_type);
    EXPECT_EQ(123456u, s.intval.day_second.fraction);

    EXPECT_EQ(conv_test::NONE, ToC<TDW_C_INTERVAL_DAY_TO_SECOND>("-1 02:03:04", s));
    // The sign is held apart, so the day of a negative value is still 1.
    EXPECT_EQ(1, s.interval_sign);
    EXPECT_EQ(1u, s.intval.day_second.day);

    // The 12 hours do not fit a day target. They are dropped with a truncation post, and the hour
    // field stays 0.
    EXPECT_EQ(conv_test::FractTrunc(1), ToC<TDW_C_INTERVAL_DAY>("1 12", s));
    EXPECT_EQ(SQL_IS_DAY, s.interval_type);
    EXPECT_EQ(1u, s.intval.day_second.day);
    EXPECT_EQ(0u, s.intval.day_second.hour);

    // 1 year 6 months fold into 18 months, and the year field is left at zero.
    EXPECT_EQ(conv_test::NONE, ToC<TDW_C_INTERVAL_MONTH>("1-6", s));
    EXPECT_EQ(18u, s.intval.year_month.month);
    EXPECT_EQ(0u, s.intval.year_month.year);

    // With three fraction digits .25 is stored as 250.
    EXPECT_EQ(conv_test::NONE, ToC<TDW_C_INTERVAL_MINUTE_TO_SECOND>("5:30.25", s, 2, 3));
    EXPECT_EQ(5u, s.intval.day_second.minute);
    EXPECT_EQ(30u, s.intval.day_second.second);
    EXPECT_EQ(250u, s.intval.day_second.fraction);

    // Errors leave the cleared struct.
    EXPECT_EQ(IFO_ABOVE, ToC<TDW_C_INTERVAL_DAY>("123", s, 2));
    EXPECT_EQ(0u, s.intval.day_second.day);
    EXPECT_EQ(0, s.interval_type);
}

// One row: the target kind, the text, the leading precision, the expected post and the expected
// value with its sign. The value 0 in an overflow row means that the target is not checked.
struct SingleCase {
    TDWType type;  // an SQL kind stored in TDWSingleFieldInterval
    const char* text;
    uint32_t leading;
    std::string post;
    uint32_t value;
    bool negative;
};

// The kind is a template argument of the conversion, so the run-time value of the row has to be
// mapped by a switch. FAIL returns from the function, which is why it is void.
void RunSingle(const SingleCase& c, TDWSingleFieldInterval& v)
{
    switch (c.type) {
    case TDW_SQL_INTERVAL_DAY: EXPECT_EQ(c.post, ToSql<TDW_SQL_INTERVAL_DAY>(c.text, v, c.leading)); break;
    case TDW_SQL_INTERVAL_HOUR: EXPECT_EQ(c.post, ToSql<TDW_SQL_INTERVAL_HOUR>(c.text, v, c.leading)); break;
    case TDW_SQL_INTERVAL_MINUTE: EXPECT_EQ(c.post, ToSql<TDW_SQL_INTERVAL_MINUTE>(c.text, v, c.leading)); break;
    case TDW_SQL_INTERVAL_MONTH: EXPECT_EQ(c.post, ToSql<TDW_SQL_INTERVAL_MONTH>(c.text, v, c.leading)); break;
    case TDW_SQL_INTERVAL_YEAR: EXPECT_EQ(c.post, ToSql<TDW_SQL_INTERVAL_YEAR>(c.text, v, c.leading)); break;
    default: FAIL();
    }
}

TEST(CharToIntervalTest, SingleFieldTable)
{
    // A minus inside the quotes does not make a literal negative; one before them does. The
    // precision of the literal and that of the target both limit the value: 123 fails with DAY(3)
    // against 2 and with DAY(2) against 9. Larger units are folded in, so "1 02:03:04" gives 1440
    // + 120 + 3 = 1563 minutes and posts the lost seconds. "1-0" posts for a year target although
    // the dropped month is zero. Spaces around the text are skipped, a tab is not.
    const SingleCase cases[] = {
        {TDW_SQL_INTERVAL_DAY, "INTERVAL '-1' DAY", 9, conv_test::NONE, 1, false},
        {TDW_SQL_INTERVAL_DAY, "INTERVAL -'1' DAY", 9, conv_test::NONE, 1, true},
        {TDW_SQL_INTERVAL_HOUR, "INTERVAL '1' DAY", 9, conv_test::INVALID_CHAR, 0, false},
        {TDW_SQL_INTERVAL_DAY, "1 12", 9, IFO_ABOVE, 1, false},
        {TDW_SQL_INTERVAL_DAY, "-1 12", 9, IFO_BELOW, 1, true},
        {TDW_SQL_INTERVAL_MONTH, "1-6", 9, conv_test::NONE, 18, false},
        {TDW_SQL_INTERVAL_YEAR, "1-6", 9, IFO_ABOVE, 1, false},
        {TDW_SQL_INTERVAL_YEAR, "1-0", 9, IFO_ABOVE, 1, false},
        {TDW_SQL_INTERVAL_MONTH, "1-12", 9, conv_test::INVALID_CHAR, 0, false},
        {TDW_SQL_INTERVAL_DAY, "123", 2, IFO_ABOVE, 0, false},
        {TDW_SQL_INTERVAL_DAY, "INTERVAL '123' DAY(3)", 2, IFO_ABOVE, 0, false},
        {TDW_SQL_INTERVAL_DAY, "INTERVAL '123' DAY(2)", 9, IFO_ABOVE, 0, false},
        {TDW_SQL_INTERVAL_DAY, "1234567890", 9, IFO_ABOVE, 0, false},
        {TDW_SQL_INTERVAL_DAY, "-1234567890", 9, IFO_BELOW, 0, false},
        // Inside a literal the overflow stays an overflow (not 22018), and
        // the sign inside the quotes gives its direction.
        {TDW_SQL_INTERVAL_DAY, "INTERVAL '1234567890' DAY", 9, IFO_ABOVE, 0, false},
        {TDW_SQL_INTERVAL_DAY, "INTERVAL '-1234567890' DAY", 9, IFO_BELOW, 0, false},
        {TDW_SQL_INTERVAL_YEAR, "INTERVAL '1234567890' YEAR", 9, IFO_ABOVE, 0, false},
        {TDW_SQL_INTERVAL_DAY, "  7  ", 9, conv_test::NONE, 7, false},
        {TDW_SQL_INTERVAL_DAY, "7\t", 9, conv_test::INVALID_CHAR, 0, false},
        {TDW_SQL_INTERVAL_DAY, "", 9, conv_test::INVALID_CHAR, 0, false},
        {TDW_SQL_INTERVAL_DAY, "-", 9, conv_test::INVALID_CHAR, 0, false},
        {TDW_SQL_INTERVAL_DAY, "-0", 9, conv_test::NONE, 0, true},
        {TDW_SQL_INTERVAL_HOUR, "0", 9, conv_test::NONE, 0, false},
        {TDW_SQL_INTERVAL_HOUR, "1 02", 9, conv_test::NONE, 26, false},
        {TDW_SQL_INTERVAL_MINUTE, "1:30", 9, conv_test::NONE, 90, false},
        {TDW_SQL_INTERVAL_MINUTE, "1 02:03:04", 9, IFO_ABOVE, 1563, false},
        {TDW_SQL_INTERVAL_HOUR, "5", 9, conv_test::NONE, 5, false},
        {TDW_SQL_INTERVAL_YEAR, "INTERVAL '5' YEAR", 9, conv_test::NONE, 5, false},
        {TDW_SQL_INTERVAL_YEAR, "INTERVAL '5' YEAR TO MONTH", 9, conv_test::INVALID_CHAR, 0, false},
        {TDW_SQL_INTERVAL_DAY, "INTERVAL '1' DAY TO YEAR", 9, conv_test::INVALID_CHAR, 0, false},
        {TDW_SQL_INTERVAL_DAY, "1.5", 9, IFO_ABOVE, 0, false},
    };
    for (const SingleCase& c : cases) {
        // Names the text in a failure message, as the rows share one set of checks.
        SCOPED_TRACE(c.text);
        // A value neither zero nor positive, so that a conversion that leaves
        // the target alone is seen.
        TDWSingleFieldInterval v(77, !c.negative);
        RunSingle(c, v);
        // An overflow with the value 0 in the row writes nothing.
        if (c.post == conv_test::NONE || (c.value && (c.post == IFO_ABOVE || c.post == IFO_BELOW))) {
            // Reached for clean results and for overflows that still store the part that fits,
            // such as 1 day from "1 12".
            EXPECT_EQ(c.value, v.Value);
            EXPECT_EQ(c.negative, v.IsNegative);
        }
    }
}

TEST(CharToIntervalTest, SecondsAndMultiField)
{
    TDWSecondInterval s;
    // The only nonzero digit is the seventh, so the stored fraction is 0, but the loss is still
    // posted.
    EXPECT_EQ(IFO_ABOVE, ToSql<TDW_SQL_INTERVAL_SECOND>("0.0000001", s));
    EXPECT_EQ(0u, s.Fraction);
    // For a seconds target the bare text is read as minutes and seconds: 5 * 60 + 30 = 330.
    EXPECT_EQ(conv_test::NONE, ToSql<TDW_SQL_INTERVAL_SECOND>("5:30", s));
    EXPECT_EQ(330u, s.Second);
    // Ten fraction digits are one more than the nine positions allowed, and the post has no
    // direction, unlike a cut after the sixth digit.
    EXPECT_EQ(IFO_UNKNOWN, ToSql<TDW_SQL_INTERVAL_SECOND>("1.1234567890", s));
    EXPECT_EQ(conv_test::INVALID_CHAR, ToSql<TDW_SQL_INTERVAL_SECOND>("1.5x", s));
    // 99999 days are 8639913600 seconds, ten digits against a limit of nine and too large for 32
    // bits as well.
    EXPECT_EQ(IFO_ABOVE, ToSql<TDW_SQL_INTERVAL_SECOND>("99999 0:0:0", s, 9));
    // A literal fraction precision beyond nine positions is refused.
    EXPECT_EQ(conv_test::INVALID_CHAR, ToSql<TDW_SQL_INTERVAL_SECOND>("INTERVAL '1.5' SECOND(2,12)", s));
    EXPECT_EQ(conv_test::NONE, ToSql<TDW_SQL_INTERVAL_SECOND>("INTERVAL '1.5' SECOND(2,3)", s));
    EXPECT_EQ(500000u, s.Fraction);
    // SECOND(2,3) keeps three digits of .5678; the 567 left is then scaled to 567000 for the six
    // digits of the target.
    EXPECT_EQ(IFO_ABOVE, ToSql<TDW_SQL_INTERVAL_SECOND>("INTERVAL '1.5678' SECOND(2,3)", s));
    EXPECT_EQ(567000u, s.Fraction);

    TDWHourMinuteInterval hm;
    // The same "5:30" that was minutes and seconds above is hours and minutes here: the target
    // kind decides.
    EXPECT_EQ(conv_test::NONE, ToSql<TDW_SQL_INTERVAL_HOUR_TO_MINUTE>("5:30", hm));
    EXPECT_EQ(5u, hm.Hour);
    EXPECT_EQ(30u, hm.Minute);

    TDWHourSecondInterval hs;
    // The fraction marks the last field as seconds, so the text is 5 minutes 30.5 seconds and the
    // hour is 0, although the target starts with hours.
    EXPECT_EQ(conv_test::NONE, ToSql<TDW_SQL_INTERVAL_HOUR_TO_SECOND>("5:30.5", hs));
    EXPECT_EQ(0u, hs.Hour);
    EXPECT_EQ(5u, hs.Minute);
    EXPECT_EQ(30u, hs.Second);
    EXPECT_EQ(500000u, hs.Fraction);

    TDWDayHourInterval dh;
    // An hour of 25 is refused inside a literal, while the bare text is carried to 2 days 1 hour.
    EXPECT_EQ(conv_test::INVALID_CHAR, ToSql<TDW_SQL_INTERVAL_DAY_TO_HOUR>("INTERVAL '1 25' DAY TO HOUR", dh));
    EXPECT_EQ(conv_test::NONE, ToSql<TDW_SQL_INTERVAL_DAY_TO_HOUR>("1 25", dh));
    EXPECT_EQ(2u, dh.Day);
    EXPECT_EQ(1u, dh.Hour);

    TDWYearMonthInterval ym;
    EXPECT_EQ(conv_test::NONE, ToSql<TDW_SQL_INTERVAL_YEAR_TO_MONTH>("INTERVAL '3-4' YEAR TO MONTH", ym));
    EXPECT_EQ(3u, ym.Year);
    EXPECT_EQ(4u, ym.Month);
    // A lone number fills the leading field, so this is 7 years and 0 months.
    EXPECT_EQ(conv_test::NONE, ToSql<TDW_SQL_INTERVAL_YEAR_TO_MONTH>("7", ym));
    EXPECT_EQ(7u, ym.Year);
    EXPECT_EQ(0u, ym.Month);
    // A month of 12 is refused even in bare text: years and months are not carried as days and
    // hours are.
    EXPECT_EQ(conv_test::INVALID_CHAR, ToSql<TDW_SQL_INTERVAL_YEAR_TO_MONTH>("1-12", ym));
}

TEST(CharToIntervalTest, WideTextAndSharedFacade)
{
    IntervalParserFacade facade;
    RecordingConversionListener listener;
    // "1 02" as four UTF-16 units, low byte first. The call gets the size in bytes, and there is
    // no terminator.
    const unsigned char wide[] = {'1', 0, ' ', 0, '0', 0, '2', 0};
    TDWDayHourInterval dh;
    int32_t length = 0;
    Conv::ConvertWCharToSqlInterval<TDW_SQL_INTERVAL_DAY_TO_HOUR>(wide, sizeof(wide), ENC_UTF_16LE,
                                                                  dh, length, 0, 2, &listener,
                                                                  &facade);
    EXPECT_TRUE(listener.Empty());
    EXPECT_EQ(1u, dh.Day);
    EXPECT_EQ(2u, dh.Hour);

    // The second unit is U+0100, the first character that does not fit in Latin-1.
    const unsigned char beyondLatin1[] = {'1', 0, 0x00, 0x01};
    SQL_INTERVAL_STRUCT s;
    // Known contents are set so that an untouched structure can be told from a cleared one.
    s.interval_type = SQL_IS_DAY;
    s.intval.day_second.day = 77;
    Conv::ConvertWCharToCInterval<TDW_C_INTERVAL_DAY>(beyondLatin1, sizeof(beyondLatin1),
                                                      ENC_UTF_16LE, &s, length, 0, 2, &listener,
                                                      nullptr);
    EXPECT_EQ(conv_test::INVALID_CHAR, listener.Only());
    // Text refused for such a character leaves the structure as it was, whereas a leading field
    // overflow clears it.
    EXPECT_EQ(77u, s.intval.day_second.day);

    // One facade serves many values, literal or not.
    TDWSingleFieldInterval v;
    // Literal and bare text take turns on one facade, so state left behind by one value would show
    // in the next.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(conv_test::NONE, ToSql<TDW_SQL_INTERVAL_DAY>("INTERVAL '4' DAY", v, 9, 0, &facade));
        EXPECT_EQ(4u, v.Value);
        EXPECT_EQ(conv_test::NONE, ToSql<TDW_SQL_INTERVAL_DAY>("5", v, 9, 0, &facade));
        EXPECT_EQ(5u, v.Value);
    }
}

}  // namespace
