// Intervals into intervals of their group: totals and splits of fields,
// dropped parts, fraction rescaling, the target's leading precision.
#include <functional>

#include "SqlToSqlIntervalKit.h"
#include "TypedDataWrapper/Conversions/SqlToSqlIntervalIntervalConverters.h"

namespace sqltosql_test {
namespace {


// Converts intervals into other intervals of the same group, either year-month or day-second, and
// compares result code and fields with the expected ones. Two tables share one row type: each row
// makes its converter, fills a source, sets the leading precision on both sides and converts
// through Run. The second table also fills the target with old data first and checks the reported
// length. A last test makes sure that a value without a buffer stops the program.
#define CVT(...) [] { return static_cast<ISqlToSqlConverter*>(new __VA_ARGS__); }


// One conversion with the precisions of both sides. The factory in make returns a new converter,
// which the loop takes over.
struct PairCase {
    const char* name;
    std::function<ISqlToSqlConverter*()> make;
    TDWType source;
    // Fraction digits of the source; -1 for sources that have no seconds field.
    int16_t sourceFraction;
    std::function<void(Value&)> set;
    TDWType target;
    // Number of digits the target's leading field may have: with 2, a value of 100 is refused.
    uint32_t leading;
    int16_t targetFraction;
    std::string result;
    // Fields from the leading one down, separated by commas, with a minus in front for a negative
    // interval. A fraction is a plain count in units of its precision, so 500 at precision 3 is
    // half a second.
    std::string fields;  // "" not checked
};

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class SqlToSqlIntervalIntervalTest : public SqlToSqlFixture {};

TEST_F(SqlToSqlIntervalIntervalTest, FieldsAreCarriedWithinTheGroup)
{
    // The fraction is counted in units of the source's own precision: 500000 in a row with
    // precision 6 is half a second, and 7 in a row with precision 2 is seven hundredths.
    const auto ds = [](uint32_t d, uint32_t h, uint32_t m, uint32_t s, uint32_t f, bool neg) {
        return Set(TDWDaySecondInterval(d, h, m, s, f, neg));
    };
    const auto sec = [](uint32_t s, uint32_t f, bool neg) {
        return Set(TDWSecondInterval(s, f, neg));
    };
    // Year, month, day, hour and minute intervals share this one value type, so only the row's
    // source type says what the number counts.
    const auto single = [](uint32_t v, bool neg) { return Set(TDWSingleFieldInterval(v, neg)); };
    // The source is carried into the target's fields, with the leading field taking the whole
    // total. Day-second 1,2,3,4 becomes 86400 + 7200 + 180 + 4 = 93784 seconds, and 90061 seconds
    // split into 1,1,1,1. Non-zero parts below the target's last field give FIELD_UNKNOWN, but the
    // rest is still written: 18 months become 1 year. Fractions are rescaled, so 7 at precision 2
    // is 70000 at precision 6. A total with too many digits gives FIELD_ABOVE, or FIELD_BELOW when
    // negative, as for 999999999 days in seconds.
    const PairCase cases[] = {
        {"d-s to hour", CVT(STSIntervalDaySecondToIntervalCvt<TDW_SQL_INTERVAL_HOUR>),
         TDW_SQL_INTERVAL_DAY_TO_SECOND, 6, ds(1, 2, 0, 0, 0, false), TDW_SQL_INTERVAL_HOUR, 9,
         0, OK, "26"},
        {"d-s to hour drops", CVT(STSIntervalDaySecondToIntervalCvt<TDW_SQL_INTERVAL_HOUR>),
         TDW_SQL_INTERVAL_DAY_TO_SECOND, 6, ds(1, 2, 0, 0, 5, false), TDW_SQL_INTERVAL_HOUR, 9,
         0, FIELD_UNKNOWN, "26"},
        {"d-s to second", CVT(STSIntervalDaySecondToIntervalCvt<TDW_SQL_INTERVAL_SECOND>),
         TDW_SQL_INTERVAL_DAY_TO_SECOND, 6, ds(1, 2, 3, 4, 500000, true),
         TDW_SQL_INTERVAL_SECOND, 9, 3, OK, "-93784,500"},
        {"d-s cut fraction", CVT(STSIntervalDaySecondToIntervalCvt<TDW_SQL_INTERVAL_MINUTE_TO_SECOND>),
         TDW_SQL_INTERVAL_DAY_TO_SECOND, 6, ds(0, 1, 2, 3, 123456, false),
         TDW_SQL_INTERVAL_MINUTE_TO_SECOND, 2, 2, CUT_DOWN, "62,3,12"},
        {"d-s widen fraction", CVT(STSIntervalDaySecondToIntervalCvt<TDW_SQL_INTERVAL_DAY_TO_SECOND>),
         TDW_SQL_INTERVAL_DAY_TO_SECOND, 2, ds(3, 4, 5, 6, 7, false),
         TDW_SQL_INTERVAL_DAY_TO_SECOND, 2, 6, OK, "3,4,5,6,70000"},
        {"second to d-m", CVT(STSIntervalSecondToIntervalCvt<TDW_SQL_INTERVAL_DAY_TO_MINUTE>),
         TDW_SQL_INTERVAL_SECOND, 0, sec(90060, 0, false), TDW_SQL_INTERVAL_DAY_TO_MINUTE, 2, 0,
         OK, "1,1,1"},
        {"second to d-m drops", CVT(STSIntervalSecondToIntervalCvt<TDW_SQL_INTERVAL_DAY_TO_MINUTE>),
         TDW_SQL_INTERVAL_SECOND, 0, sec(90061, 0, false), TDW_SQL_INTERVAL_DAY_TO_MINUTE, 2, 0,
         FIELD_UNKNOWN, ""},
        {"second to d-s", CVT(STSIntervalSecondToIntervalCvt<TDW_SQL_INTERVAL_DAY_TO_SECOND>),
         TDW_SQL_INTERVAL_SECOND, 1, sec(90061, 5, true), TDW_SQL_INTERVAL_DAY_TO_SECOND, 2, 1,
         OK, "-1,1,1,1,5"},
        {"day to second", CVT(STSIntervalDayToIntervalCvt<TDW_SQL_INTERVAL_SECOND>),
         TDW_SQL_INTERVAL_DAY, -1, single(2, false), TDW_SQL_INTERVAL_SECOND, 6, 6, OK,
         "172800,0"},
        {"day total too long", CVT(STSIntervalDayToIntervalCvt<TDW_SQL_INTERVAL_SECOND>),
         TDW_SQL_INTERVAL_DAY, -1, single(999999999, true), TDW_SQL_INTERVAL_SECOND, 9, 6,
         FIELD_BELOW, ""},
        {"hour to hour precision", CVT(STSIntervalHourToIntervalCvt<TDW_SQL_INTERVAL_HOUR>),
         TDW_SQL_INTERVAL_HOUR, -1, single(100, false), TDW_SQL_INTERVAL_HOUR, 2, -1,
         FIELD_ABOVE, ""},
        {"negative zero keeps sign", CVT(STSIntervalMinuteToIntervalCvt<TDW_SQL_INTERVAL_HOUR_TO_MINUTE>),
         TDW_SQL_INTERVAL_MINUTE, -1,
         [](Value& v) {
             // Value and sign are set separately to get a zero marked as negative. The expected
             // "-0,0" shows that the sign is copied and not worked out from the total.
             v.As<TDWSingleFieldInterval>().Value = 0;
             v.As<TDWSingleFieldInterval>().IsNegative = true;
         },
         TDW_SQL_INTERVAL_HOUR_TO_MINUTE, 2, -1, OK, "-0,0"},
        {"unvalidated hour carried", CVT(STSIntervalDayHourToIntervalCvt<TDW_SQL_INTERVAL_DAY_TO_HOUR>),
         TDW_SQL_INTERVAL_DAY_TO_HOUR, -1,
         [](Value& v) {
             // Hour 30 is beyond a day's 23. With the same fields on both sides it has to arrive
             // as "1,30" and not be folded into 2 days and 6 hours.
             v.As<TDWDayHourInterval>().Day = 1;
             v.As<TDWDayHourInterval>().Hour = 30;
             v.As<TDWDayHourInterval>().IsNegative = false;
         },
         TDW_SQL_INTERVAL_DAY_TO_HOUR, 2, -1, OK, "1,30"},
        {"month to year drops", CVT(STSIntervalMonthToIntervalCvt<TDW_SQL_INTERVAL_YEAR>),
         TDW_SQL_INTERVAL_MONTH, -1, single(18, false), TDW_SQL_INTERVAL_YEAR, 2, -1,
         FIELD_UNKNOWN, "1"},
        {"month to y-m", CVT(STSIntervalMonthToIntervalCvt<TDW_SQL_INTERVAL_YEAR_TO_MONTH>),
         TDW_SQL_INTERVAL_MONTH, -1, single(18, true), TDW_SQL_INTERVAL_YEAR_TO_MONTH, 2, -1, OK,
         "-1,6"},
        {"y-m to month", CVT(STSIntervalYearMonthToIntervalCvt<TDW_SQL_INTERVAL_MONTH>),
         TDW_SQL_INTERVAL_YEAR_TO_MONTH, -1, Set(TDWYearMonthInterval(2, 3, false)),
         TDW_SQL_INTERVAL_MONTH, 2, -1, OK, "27"},
        {"year to y-m", CVT(STSIntervalYearToIntervalCvt<TDW_SQL_INTERVAL_YEAR_TO_MONTH>),
         TDW_SQL_INTERVAL_YEAR, -1, single(7, false), TDW_SQL_INTERVAL_YEAR_TO_MONTH, 2, -1, OK,
         "7,0"},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ISqlToSqlConverter> cvt(c.make());
        Value source = Make(c.source, c.sourceFraction);
        // Nine leading digits leave room for the largest source here, 999999999 days, so a range
        // error comes from the target's precision.
        source.meta->SetLengthOrIntervalPrecision(9);
        c.set(source);
        Value target = Make(c.target, c.targetFraction);
        // Has to be set before the conversion, because the leading check depends on it.
        target.meta->SetLengthOrIntervalPrecision(c.leading);
        EXPECT_EQ(c.result, Run(*cvt, source, target));
        // Rows with empty fields are those where only the result code matters, such as a leading
        // field that does not fit.
        if (!c.fields.empty()) {
            EXPECT_EQ(c.fields, Fields(target));
        }
    }
}

// Gives the size of the value structure behind an interval type, which is the length a conversion
// should report.
size_t ValueSize(TDWType in_type)
{
    switch (in_type) {
    case TDW_SQL_INTERVAL_YEAR_TO_MONTH: return sizeof(TDWYearMonthInterval);
    // Seconds have a structure of their own because they carry a fraction, so they must not fall
    // through to the default.
    case TDW_SQL_INTERVAL_SECOND: return sizeof(TDWSecondInterval);
    case TDW_SQL_INTERVAL_DAY_TO_HOUR: return sizeof(TDWDayHourInterval);
    case TDW_SQL_INTERVAL_DAY_TO_MINUTE: return sizeof(TDWDayMinuteInterval);
    case TDW_SQL_INTERVAL_DAY_TO_SECOND: return sizeof(TDWDaySecondInterval);
    case TDW_SQL_INTERVAL_HOUR_TO_MINUTE: return sizeof(TDWHourMinuteInterval);
    case TDW_SQL_INTERVAL_HOUR_TO_SECOND: return sizeof(TDWHourSecondInterval);
    case TDW_SQL_INTERVAL_MINUTE_TO_SECOND: return sizeof(TDWMinuteSecondInterval);
    // Reached for the types with one field and no fraction: year, month, day, hour and minute. A
    // type with several fields that is missing above would get this size too.
    default: return sizeof(TDWSingleFieldInterval);
    }
}

// Sets the source's fields, leading first, and its sign.
std::function<void(Value&)> With(std::vector<uint32_t> in_fields, bool in_negative)
{
    // The fields are captured by copy, so the setter stays valid after the call that made it. They
    // are stored as given, which allows a fraction such as 1234 at precision 3.
    return [=](Value& io_value) { SetParts(io_value, IntervalParts{in_fields, in_negative}); };
}

// Totals, splits, dropped parts, the leading check and its priority, and the
// fraction rule, each with the fields and the converted length it leaves
// (the size of the target's value, also after an error).
TEST_F(SqlToSqlIntervalIntervalTest, EdgeCasesOfTheCarryingRule)
{
    // 25:30 into day-hour gives 1,1 and drops 30 minutes; into day-minute nothing is lost. 2401
    // hours are 100 days and 1 hour, and the three-digit day wins over the dropped hour, so the
    // result is FIELD_ABOVE. 50000 days are 4320000000 seconds, beyond 32 bits; wrapped around
    // they would be 25032704, which has only eight digits and would pass the check for nine. Even
    // a zero needs one digit, so leading precision 0 refuses it. Cutting moves toward zero, hence
    // CUT_DOWN for a positive and CUT_UP for a negative interval.
    const PairCase cases[] = {
        {"day 3 to hour", CVT(STSIntervalDayToIntervalCvt<TDW_SQL_INTERVAL_HOUR>), TDW_SQL_INTERVAL_DAY, -1,
         With({3}, false), TDW_SQL_INTERVAL_HOUR, 9, -1, OK, "72"},
        {"hour 72 to day", CVT(STSIntervalHourToIntervalCvt<TDW_SQL_INTERVAL_DAY>), TDW_SQL_INTERVAL_HOUR, -1,
         With({72}, false), TDW_SQL_INTERVAL_DAY, 9, -1, OK, "3"},
        {"hour 73 to day", CVT(STSIntervalHourToIntervalCvt<TDW_SQL_INTERVAL_DAY>), TDW_SQL_INTERVAL_HOUR, -1,
         With({73}, false), TDW_SQL_INTERVAL_DAY, 9, -1, FIELD_UNKNOWN, "3"},
        {"25:30 to day-hour", CVT(STSIntervalHourMinuteToIntervalCvt<TDW_SQL_INTERVAL_DAY_TO_HOUR>),
         TDW_SQL_INTERVAL_HOUR_TO_MINUTE, -1, With({25, 30}, false), TDW_SQL_INTERVAL_DAY_TO_HOUR, 9, -1,
         FIELD_UNKNOWN, "1,1"},
        {"25:30 to day-minute", CVT(STSIntervalHourMinuteToIntervalCvt<TDW_SQL_INTERVAL_DAY_TO_MINUTE>),
         TDW_SQL_INTERVAL_HOUR_TO_MINUTE, -1, With({25, 30}, false), TDW_SQL_INTERVAL_DAY_TO_MINUTE, 9, -1, OK,
         "1,1,30"},
        {"month 25 to y-m", CVT(STSIntervalMonthToIntervalCvt<TDW_SQL_INTERVAL_YEAR_TO_MONTH>),
         TDW_SQL_INTERVAL_MONTH, -1, With({25}, false), TDW_SQL_INTERVAL_YEAR_TO_MONTH, 9, -1, OK, "2,1"},
        {"month 25 to year", CVT(STSIntervalMonthToIntervalCvt<TDW_SQL_INTERVAL_YEAR>), TDW_SQL_INTERVAL_MONTH,
         -1, With({25}, false), TDW_SQL_INTERVAL_YEAR, 9, -1, FIELD_UNKNOWN, "2"},
        {"y-m 2-0 to year", CVT(STSIntervalYearMonthToIntervalCvt<TDW_SQL_INTERVAL_YEAR>),
         TDW_SQL_INTERVAL_YEAR_TO_MONTH, -1, With({2, 0}, false), TDW_SQL_INTERVAL_YEAR, 9, -1, OK, "2"},
        {"1 02:03:04 to hour-minute", CVT(STSIntervalDaySecondToIntervalCvt<TDW_SQL_INTERVAL_HOUR_TO_MINUTE>),
         TDW_SQL_INTERVAL_DAY_TO_SECOND, 6, With({1, 2, 3, 4, 0}, false), TDW_SQL_INTERVAL_HOUR_TO_MINUTE, 9, -1,
         FIELD_UNKNOWN, "26,3"},
        {"1 02:03:00 to hour-minute", CVT(STSIntervalDaySecondToIntervalCvt<TDW_SQL_INTERVAL_HOUR_TO_MINUTE>),
         TDW_SQL_INTERVAL_DAY_TO_SECOND, 6, With({1, 2, 3, 0, 0}, false), TDW_SQL_INTERVAL_HOUR_TO_MINUTE, 9, -1,
         OK, "26,3"},
        {"day 100 precision 2", CVT(STSIntervalDayToIntervalCvt<TDW_SQL_INTERVAL_DAY>), TDW_SQL_INTERVAL_DAY,
         -1, With({100}, false), TDW_SQL_INTERVAL_DAY, 2, -1, FIELD_ABOVE, ""},
        {"day -100 precision 2", CVT(STSIntervalDayToIntervalCvt<TDW_SQL_INTERVAL_DAY>), TDW_SQL_INTERVAL_DAY,
         -1, With({100}, true), TDW_SQL_INTERVAL_DAY, 2, -1, FIELD_BELOW, ""},
        {"leading overflow replaces the dropped part", CVT(STSIntervalHourToIntervalCvt<TDW_SQL_INTERVAL_DAY>),
         TDW_SQL_INTERVAL_HOUR, -1, With({2401}, false), TDW_SQL_INTERVAL_DAY, 2, -1, FIELD_ABOVE, ""},
        {"zero with leading precision 0", CVT(STSIntervalMinuteToIntervalCvt<TDW_SQL_INTERVAL_MINUTE>),
         TDW_SQL_INTERVAL_MINUTE, -1, With({0}, false), TDW_SQL_INTERVAL_MINUTE, 0, -1, FIELD_ABOVE, ""},
        {"zero seconds with leading precision 0", CVT(STSIntervalSecondToIntervalCvt<TDW_SQL_INTERVAL_SECOND>),
         TDW_SQL_INTERVAL_SECOND, 0, With({0, 0}, false), TDW_SQL_INTERVAL_SECOND, 0, 0, FIELD_ABOVE, ""},
        {"day 50000 to second", CVT(STSIntervalDayToIntervalCvt<TDW_SQL_INTERVAL_SECOND>), TDW_SQL_INTERVAL_DAY,
         -1, With({50000}, false), TDW_SQL_INTERVAL_SECOND, 9, 6, FIELD_ABOVE, ""},
        {"fraction 6 to 3 cut", CVT(STSIntervalSecondToIntervalCvt<TDW_SQL_INTERVAL_SECOND>),
         TDW_SQL_INTERVAL_SECOND, 6, With({1, 123456}, false), TDW_SQL_INTERVAL_SECOND, 9, 3, CUT_DOWN, "1,123"},
        {"negative fraction 6 to 3 cut", CVT(STSIntervalSecondToIntervalCvt<TDW_SQL_INTERVAL_SECOND>),
         TDW_SQL_INTERVAL_SECOND, 6, With({1, 123456}, true), TDW_SQL_INTERVAL_SECOND, 9, 3, CUT_UP, "-1,123"},
        {"fraction 6 to 3 exact", CVT(STSIntervalSecondToIntervalCvt<TDW_SQL_INTERVAL_SECOND>),
         TDW_SQL_INTERVAL_SECOND, 6, With({1, 123000}, false), TDW_SQL_INTERVAL_SECOND, 9, 3, OK, "1,123"},
        {"fraction 3 to 6", CVT(STSIntervalSecondToIntervalCvt<TDW_SQL_INTERVAL_SECOND>),
         TDW_SQL_INTERVAL_SECOND, 3, With({1, 123}, false), TDW_SQL_INTERVAL_SECOND, 9, 6, OK, "1,123000"},
        {"zero fraction to precision 0", CVT(STSIntervalMinuteSecondToIntervalCvt<TDW_SQL_INTERVAL_SECOND>),
         TDW_SQL_INTERVAL_MINUTE_TO_SECOND, 6, With({1, 2, 0}, false), TDW_SQL_INTERVAL_SECOND, 9, 0, OK, "62,0"},
        {"fraction longer than its precision", CVT(STSIntervalSecondToIntervalCvt<TDW_SQL_INTERVAL_SECOND>),
         TDW_SQL_INTERVAL_SECOND, 3, With({1, 1234}, false), TDW_SQL_INTERVAL_SECOND, 9, 3, CUT_DOWN, "1,1234"},
        {"fraction dropped without seconds", CVT(STSIntervalHourSecondToIntervalCvt<TDW_SQL_INTERVAL_HOUR>),
         TDW_SQL_INTERVAL_HOUR_TO_SECOND, 6, With({5, 0, 0, 1}, false), TDW_SQL_INTERVAL_HOUR, 9, -1,
         FIELD_UNKNOWN, "5"},
        {"no fraction into seconds", CVT(STSIntervalHourToIntervalCvt<TDW_SQL_INTERVAL_MINUTE_TO_SECOND>),
         TDW_SQL_INTERVAL_HOUR, -1, With({2}, false), TDW_SQL_INTERVAL_MINUTE_TO_SECOND, 9, 0, OK, "120,0,0"},
        {"negative hour 0 to day", CVT(STSIntervalHourToIntervalCvt<TDW_SQL_INTERVAL_DAY>),
         TDW_SQL_INTERVAL_HOUR, -1, With({0}, true), TDW_SQL_INTERVAL_DAY, 9, -1, OK, "-0"},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ISqlToSqlConverter> cvt(c.make());
        Value source = Make(c.source, c.sourceFraction);
        // The source is given the widest leading precision used here, so each row's outcome
        // depends on its target.
        source.meta->SetLengthOrIntervalPrecision(9);
        c.set(source);
        Value target = Make(c.target, c.targetFraction);
        target.meta->SetLengthOrIntervalPrecision(c.leading);
        // A stale value and sign in the target must not show through.
        IntervalParts stale;
        // One entry for each field of the target type. No row expects 77, so a field the converter
        // failed to write would stand out in the comparison.
        stale.fields.assign(FieldCount(c.target), 77);
        // Most rows expect a positive interval, so they also show that the converter clears the
        // sign and does not only set it.
        stale.negative = true;
        // This has to come before the conversion, and it goes through the same helper that fills
        // the sources.
        SetParts(target, stale);
        EXPECT_EQ(c.result, Run(*cvt, source, target));
        // Depends on the target type alone, so it is compared in every row, whatever the result
        // code.
        EXPECT_EQ(ValueSize(c.target), target.data->GetConvertedLength());
        // For a leading field that does not fit, only the code and the length are compared; what
        // is left in the fields is not part of the expectation.
        if (!c.fields.empty()) {
            EXPECT_EQ(c.fields, Fields(target));
        }
    }
}

// A value without a buffer is a broken invariant, named by its side.
TEST_F(SqlToSqlIntervalIntervalTest, MissingBufferStops)
{
    STSIntervalDayToIntervalCvt<TDW_SQL_INTERVAL_HOUR> converter;
    Value day = Make(TDW_SQL_INTERVAL_DAY);
    // A valid source of one day, so that the missing target buffer is the only thing that can stop
    // the conversion.
    day.As<TDWSingleFieldInterval>() = TDWSingleFieldInterval(1, false);
    // A cap of zero bytes gives a value that has its type information but no buffer.
    Value noTarget = Capped(TDW_SQL_INTERVAL_HOUR, 0);
    // The death check runs the conversion in a child process and matches the message it prints, so
    // the test itself goes on afterwards. The message must name the target's parameter.
    EXPECT_DEATH(converter.Convert(*day.data, *noTarget.data), "Assertion Failed: io_targetData");
    Value noSource = Capped(TDW_SQL_INTERVAL_DAY, 0);
    // Marked as not NULL, so the converter has to fetch the value it lacks and cannot settle the
    // case by handing on a NULL.
    noSource.data->SetNull(false);
    // The target is complete this time, so the message can only be about the source.
    Value hour = Make(TDW_SQL_INTERVAL_HOUR);
    EXPECT_DEATH(converter.Convert(*noSource.data, *hour.data), "Assertion Failed: in_sourceData");
}

}  // namespace
}  // namespace sqltosql_test
