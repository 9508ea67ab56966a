// Intervals into text (padding, fractions, leading precision), wide text,
// integers and exact numbers, and the refusal of numbers by the
// multi-field kinds.
#include <functional>

#include "SqlToSqlIntervalKit.h"
#include "SupportException.h"
#include "TypedDataWrapper/Conversions/SqlToSqlIntervalOtherConverters.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWHourMinuteInterval.h"
#include "TypedDataWrapper/TDWHourSecondInterval.h"
#include "TypedDataWrapper/TDWMinuteSecondInterval.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"

namespace sqltosql_test {
namespace {

// A state without a specifier, because Describe adds one just for the overflow and fraction
// states.
const std::string MULTI = "6";

// Makes a factory lambda, so that a table row can name a converter with its constructor arguments;
// each call creates a new object that the caller owns. Being variadic, the macro also accepts
// arguments that contain commas.
#define CVT(...) [] { return static_cast<ISqlToSqlConverter*>(new __VA_ARGS__); }

struct OtherCase {
    const char* name;
    std::function<ISqlToSqlConverter*()> make;
    TDWType source;
    uint32_t leading;
    // Number of fraction digits of the source; -1 leaves the precision that the metadata factory
    // gave.
    int16_t fraction;
    std::function<void(Value&)> set;
    TDWType target;
    EncodingType encoding;
    std::string result;
    std::string value;  // text (ASCII), or the rendered number; "" not checked
};

class SqlToSqlIntervalOtherTest : public SqlToSqlFixture {
protected:
    // Runs each row with its own converter and values, so no row depends on the one before. The
    // outcome is compared first; the value follows only where the row names one.
    template <size_t N>
    void Check(const OtherCase (&in_cases)[N])
    {
        for (const OtherCase& c : in_cases) {
            SCOPED_TRACE(c.name);
            std::unique_ptr<ISqlToSqlConverter> cvt(c.make());
            Value source = Make(c.source, c.fraction);
            // The source's leading precision decides the outcome of some rows: 12 minutes give
            // FIELD_UNKNOWN at precision 1 and "12:00" at precision 2.
            source.meta->SetLengthOrIntervalPrecision(c.leading);
            c.set(source);
            Value target = Make(c.target, -1, -1, c.encoding);
            EXPECT_EQ(c.result, Run(*cvt, source, target));
            if (c.value.empty())
                continue;
            if (c.target == TDW_SQL_VARCHAR) {
                EXPECT_EQ(c.value, target.Bytes());
                EXPECT_EQ(c.value.size(), target.data->GetConvertedLength());
            } else if (c.target == TDW_SQL_WVARCHAR) {
                // The target holds encoded bytes, so the expected ASCII is widened first: "1-02"
                // becomes 8 bytes in UTF-16 and 16 in UTF-32.
                EXPECT_EQ(Widen(c.value, c.encoding), target.Bytes());
            } else {
                EXPECT_EQ(c.value, Render(target));
            }
        }
    }
};

// The fraction f counts units of the row's precision: 500000 with 6 digits is half a second.
std::function<void(Value&)> DaySecond(uint32_t d, uint32_t h, uint32_t m, uint32_t s, uint32_t f,
                                      bool neg)
{
    return Set(TDWDaySecondInterval(d, h, m, s, f, neg));
}

// Writes the members directly, so the flag is stored with a zero value whatever the constructor
// would make of that pair.
std::function<void(Value&)> NegativeZero()
{
    return [](Value& v) {
        v.As<TDWSingleFieldInterval>().Value = 0;
        v.As<TDWSingleFieldInterval>().IsNegative = true;
    };
}

// Padding fills the leading field with zeros up to the leading precision, after the sign: 1 day at
// precision 2 is "1 ..." without it and "01 ..." with it. The later fields have two digits either
// way. Day 123 at precision 2 still succeeds, because a positive value can use the place kept for
// the sign.
TEST_F(SqlToSqlIntervalOtherTest, IntervalsAsText)
{
    const OtherCase cases[] = {
        {"day to second", CVT(STSIntervalDaySecondCvt<char*>), TDW_SQL_INTERVAL_DAY_TO_SECOND, 2,
         6, DaySecond(1, 2, 3, 4, 500000, false), TDW_SQL_VARCHAR, ENC_INVALID, OK,
         "1 02:03:04.500000"},
        {"day to second padded", CVT(STSIntervalDaySecondCvt<char*>(true)),
         TDW_SQL_INTERVAL_DAY_TO_SECOND, 2, 6, DaySecond(1, 2, 3, 4, 500000, true),
         TDW_SQL_VARCHAR, ENC_INVALID, OK, "-01 02:03:04.500000"},
        {"hour to second f 0", CVT(STSIntervalHourSecondCvt<char*>),
         TDW_SQL_INTERVAL_HOUR_TO_SECOND, 2, 0, Set(TDWHourSecondInterval(5, 6, 7, 0, false)),
         TDW_SQL_VARCHAR, ENC_INVALID, OK, "5:06:07"},
        {"second 0.05", CVT(STSIntervalSecondCvt<char*>), TDW_SQL_INTERVAL_SECOND, 3, 2,
         Set(TDWSecondInterval(0u, 5u, false)), TDW_SQL_VARCHAR, ENC_INVALID, OK, "0.05"},
        {"year to month padded", CVT(STSIntervalYearMonthCvt<char*>(true)),
         TDW_SQL_INTERVAL_YEAR_TO_MONTH, 4, -1, Set(TDWYearMonthInterval(10, 11, false)),
         TDW_SQL_VARCHAR, ENC_INVALID, OK, "0010-11"},
        {"minute to second p 1", CVT(STSIntervalMinuteSecondCvt<char*>),
         TDW_SQL_INTERVAL_MINUTE_TO_SECOND, 1, 0, Set(TDWMinuteSecondInterval(12, 0, 0, false)),
         TDW_SQL_VARCHAR, ENC_INVALID, FIELD_UNKNOWN, ""},
        {"minute to second p 2", CVT(STSIntervalMinuteSecondCvt<char*>),
         TDW_SQL_INTERVAL_MINUTE_TO_SECOND, 2, 0, Set(TDWMinuteSecondInterval(12, 0, 0, false)),
         TDW_SQL_VARCHAR, ENC_INVALID, OK, "12:00"},
        {"day 123 at 2", CVT(STSIntervalSingleFieldCvt<char*>), TDW_SQL_INTERVAL_DAY, 2, -1,
         Set(TDWSingleFieldInterval(123, false)), TDW_SQL_VARCHAR, ENC_INVALID, OK, "123"},
        {"year to month UTF-16", CVT(STSIntervalYearMonthCvt<wchar_t*>),
         TDW_SQL_INTERVAL_YEAR_TO_MONTH, 2, -1, Set(TDWYearMonthInterval(1, 2, false)),
         TDW_SQL_WVARCHAR, ENC_UTF_16LE, OK, "1-02"},
        {"year to month UTF-32", CVT(STSIntervalYearMonthCvt<wchar_t*>),
         TDW_SQL_INTERVAL_YEAR_TO_MONTH, 2, -1, Set(TDWYearMonthInterval(1, 2, false)),
         TDW_SQL_WVARCHAR, ENC_UTF_32LE, OK, "1-02"},
        {"hour to minute invalid", CVT(STSIntervalHourMinuteCvt<char*>),
         TDW_SQL_INTERVAL_HOUR_TO_MINUTE, 2, -1,
         [](Value& v) {
             TDWHourMinuteInterval& i = v.As<TDWHourMinuteInterval>();
             i.Hour = 1;
             // One above the largest minute: a field below the leading one that is out of range
             // gives the same outcome as a leading field that is too wide.
             i.Minute = 60;
             i.IsNegative = false;
         },
         TDW_SQL_VARCHAR, ENC_INVALID, FIELD_UNKNOWN, ""},
    };
    Check(cases);
}

// The rows sit at the edges of the targets: a signed char takes 128 only with the negative flag.
// For an unsigned target the flag alone decides, so negative zero is BELOW, while a signed target
// gets 0. A lost fraction is reported by direction, CUT_DOWN for 5.25 and CUT_UP for -5.25, and a
// zero fraction gives no result.
TEST_F(SqlToSqlIntervalOtherTest, IntervalsAsNumbers)
{
    const OtherCase cases[] = {
        {"month -128", CVT(STSIntervalSingleFieldCvt<signed char>), TDW_SQL_INTERVAL_MONTH, 9, -1,
         Set(TDWSingleFieldInterval(128, true)), TDW_SQL_STINYINT, ENC_INVALID, OK, "-128"},
        {"month -129", CVT(STSIntervalSingleFieldCvt<signed char>), TDW_SQL_INTERVAL_MONTH, 9, -1,
         Set(TDWSingleFieldInterval(129, true)), TDW_SQL_STINYINT, ENC_INVALID, BELOW, ""},
        {"month 128", CVT(STSIntervalSingleFieldCvt<signed char>), TDW_SQL_INTERVAL_MONTH, 9, -1,
         Set(TDWSingleFieldInterval(128, false)), TDW_SQL_STINYINT, ENC_INVALID, ABOVE, ""},
        {"negative zero unsigned", CVT(STSIntervalSingleFieldCvt<unsigned int>),
         TDW_SQL_INTERVAL_DAY, 9, -1, NegativeZero(), TDW_SQL_UINTEGER,
         ENC_INVALID, BELOW, ""},
        {"negative zero signed", CVT(STSIntervalSingleFieldCvt<signed char>),
         TDW_SQL_INTERVAL_DAY, 9, -1, NegativeZero(), TDW_SQL_STINYINT,
         ENC_INVALID, OK, "0"},
        {"second 5.25", CVT(STSIntervalSecondCvt<int>), TDW_SQL_INTERVAL_SECOND, 9, 2,
         Set(TDWSecondInterval(5, 25, false)), TDW_SQL_SINTEGER, ENC_INVALID, CUT_DOWN, "5"},
        {"second -5.25", CVT(STSIntervalSecondCvt<long long>), TDW_SQL_INTERVAL_SECOND, 9, 2,
         Set(TDWSecondInterval(5, 25, true)), TDW_SQL_SBIGINT, ENC_INVALID, CUT_UP, "-5"},
        {"second 5.00", CVT(STSIntervalSecondCvt<int>), TDW_SQL_INTERVAL_SECOND, 9, 2,
         Set(TDWSecondInterval(5, 0, false)), TDW_SQL_SINTEGER, ENC_INVALID, OK, "5"},
    };
    Check(cases);
}

// Seconds into NUMERIC(P, s): the magnitude is exact at every scale.
TEST_F(SqlToSqlIntervalOtherTest, SecondsAsExactNumbers)
{
    struct ExactCase {
        uint32_t second, fraction;
        // Digits of the source fraction, which give the fraction its weight: fraction 5 with f = 3
        // is .005, so 1.005 at scale 1 is cut to "1.0".
        int16_t f;
        bool negative;
        int16_t precision, scale;
        std::string result, value;
    };
    // Precision minus scale is the room for whole digits: 123 does not fit NUMERIC(4,2) with two.
    // At precision 38, scale 29 leaves nine digits, just enough for 999999999, and scale 30 leaves
    // eight, which is ABOVE.
    const ExactCase cases[] = {
        {7, 123, 3, false, 10, 2, CUT_DOWN, "7.12"},
        {7, 123, 3, false, 10, 5, OK, "7.12300"},
        {7, 123, 3, false, 10, 0, CUT_DOWN, "7"},
        {7, 0, 3, false, 10, 0, OK, "7"},
        {1, 5, 3, false, 10, 1, CUT_DOWN, "1.0"},
        {7, 123, 3, true, 10, 2, CUT_UP, "-7.12"},
        {123, 0, 0, false, 4, 2, ABOVE, ""},
        {123, 0, 0, true, 4, 2, BELOW, ""},
        {123, 0, 0, false, 38, 20, OK, "123.00000000000000000000"},
        {999999999, 999999999, 9, false, 38, 29, OK,
         "999999999.99999999900000000000000000000"},
        {999999999, 0, 9, false, 38, 30, ABOVE, ""},
    };
    for (const ExactCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.second) + "." + std::to_string(c.fraction) + " to (" +
                     std::to_string(c.precision) + "," + std::to_string(c.scale) + ")");
        STSIntervalSecondCvt<TDWExactNumericType> cvt;
        Value source = Make(TDW_SQL_INTERVAL_SECOND, c.f);
        // Nine digits admit the largest second in the table, so overflows come from the numeric
        // target and not from the leading field.
        source.meta->SetLengthOrIntervalPrecision(9);
        source.As<TDWSecondInterval>() = TDWSecondInterval(c.second, c.fraction, c.negative);
        Value target = Make(TDW_SQL_NUMERIC, c.precision, c.scale);
        EXPECT_EQ(c.result, Run(cvt, source, target));
        if (!c.value.empty()) {
            EXPECT_EQ(c.value, Render(target));
        }
    }
}

// Calls Convert directly instead of Run, because the message key is lost once Describe has turned
// the result into text.
TEST_F(SqlToSqlIntervalOtherTest, LeadingFieldBeyondPrecisionNamesItsKey)
{
    STSIntervalMinuteSecondCvt<char*> cvt;
    Value source = Make(TDW_SQL_INTERVAL_MINUTE_TO_SECOND, 0);
    source.meta->SetLengthOrIntervalPrecision(1);
    source.As<TDWMinuteSecondInterval>() = TDWMinuteSecondInterval(12, 0, 0, false);
    Value target = Make(TDW_SQL_VARCHAR);
    std::unique_ptr<ConversionResult> result(cvt.Convert(*source.data, *target.data));
    // Success returns a null result, so this must hold before the key is read.
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->m_msgKey == L"InvalidLeadingPrecision");
}

// A text that cannot be written in its places leaves Convert as an exception.
TEST_F(SqlToSqlIntervalOtherTest, TextBeyondItsPlacesThrows)
{
    STSIntervalSingleFieldCvt<char*> day;
    Value source = Make(TDW_SQL_INTERVAL_DAY);
    source.meta->SetLengthOrIntervalPrecision(2);
    // The sign and three digits need four places, but precision 2 gives three. The same 123
    // without a sign fits.
    source.As<TDWSingleFieldInterval>() = TDWSingleFieldInterval(123u, true);
    Value target = Make(TDW_SQL_VARCHAR);
    EXPECT_THROW(day.Convert(*source.data, *target.data), NumberConversionInvalidDataException);

    STSIntervalSecondCvt<char*> second;
    Value seconds = Make(TDW_SQL_INTERVAL_SECOND, 2);
    seconds.meta->SetLengthOrIntervalPrecision(2);
    // A fraction of 100 needs three digits where the precision has two.
    seconds.As<TDWSecondInterval>() = TDWSecondInterval(1u, 100u, false);
    EXPECT_THROW(second.Convert(*seconds.data, *target.data), NumberConversionInvalidDataException);

    // With f = 0 no fraction digit is written: a fraction other than zero
    // fails instead of leaving the text without it.
    Value whole = Make(TDW_SQL_INTERVAL_SECOND, 0);
    whole.meta->SetLengthOrIntervalPrecision(2);
    whole.As<TDWSecondInterval>() = TDWSecondInterval(1u, 1u, false);
    EXPECT_THROW(second.Convert(*whole.data, *target.data), NumberConversionInvalidDataException);
    // The same converter and source go on being used after the exception: with a zero fraction the
    // text is just "1", without a decimal point.
    whole.As<TDWSecondInterval>() = TDWSecondInterval(1u, 0u, false);
    EXPECT_FALSE(std::unique_ptr<ConversionResult>(second.Convert(*whole.data, *target.data)));
    EXPECT_EQ("1", target.Bytes());
    // The builder is also called directly with a fractional precision of 0, to show that the check
    // is its own and not only that of Convert.
    char* start = nullptr;
    const TDWDaySecondInterval withFraction(1, 2, 3, 4, 5, false);
    EXPECT_THROW(STSIntervalDaySecondCvt<char*>().ConvertToChar(2, 0, &withFraction, start),
                 NumberConversionInvalidDataException);
}

// The text builder of every instance, number instances included: one buffer
// sized from the precisions whatever the value, the text right-aligned in it
// and ended by a terminator.
TEST_F(SqlToSqlIntervalOtherTest, TextBuilderFillsOneBufferSizedFromThePrecisions)
{
    // Receives the address of the first character inside the returned buffer, so it may be read
    // only while that buffer's owner lives.
    char* start = nullptr;
    const STSIntervalDaySecondCvt<int> daySecond;
    const TDWDaySecondInterval small(1, 2, 3, 4, 5, false);
    const TDWDaySecondInterval large(99, 2, 3, 4, 5, true);
    // Sign and two digits, " 02:03:04", ".005", the terminator.
    const AutoArrayPtr<char> first = daySecond.ConvertToChar(2, 3, &small, start);
    EXPECT_EQ(3u + 9u + 4u + 1u, first.GetLength());
    // "1 ..." uses neither the sign's place nor the second digit, so two characters at the front
    // stay unused. The value with -99 below uses both and starts at the front of a buffer of the
    // same length.
    EXPECT_EQ(first.Get() + 2, start);
    EXPECT_EQ("1 02:03:04.005", std::string(start));
    const AutoArrayPtr<char> second = daySecond.ConvertToChar(2, 3, &large, start);
    EXPECT_EQ(first.GetLength(), second.GetLength());
    EXPECT_EQ(second.Get(), start);
    EXPECT_EQ("-99 02:03:04.005", std::string(start));

    const STSIntervalYearMonthCvt<char*> padded(true);
    const TDWYearMonthInterval yearMonth(10, 11, false);
    const AutoArrayPtr<char> text = padded.ConvertToChar(&yearMonth, 4, start);
    // Padding fills all four digits of the year, so only the place of the sign is left over.
    EXPECT_EQ(text.Get() + 1, start);
    EXPECT_EQ("0010-11", std::string(start));

    const STSIntervalSecondCvt<wchar_t*> seconds;
    const TDWSecondInterval zero(0u, 5u, false);
    // One sign, three digits, ".05" and the terminator make 8. The returned buffer is gone after
    // this statement, so start is not read again.
    EXPECT_EQ(1u + 3u + 3u + 1u, seconds.ConvertToChar(3, 2, &zero, start).GetLength());
    const TDWSecondInterval tooFine(1u, 100u, false);
    EXPECT_THROW(seconds.ConvertToChar(2, 2, &tooFine, start), NumberConversionInvalidDataException);
}

// The refusal comes before the look at NULL. Run cannot be used here, since it expects a NULL
// source to give no result.
TEST_F(SqlToSqlIntervalOtherTest, MultiFieldRefusesNumbersEvenForNull)
{
    STSIntervalHourMinuteCvt<int> cvt;
    Value source = Make(TDW_SQL_INTERVAL_HOUR_TO_MINUTE);
    source.data->SetNull(true);
    Value target = Make(TDW_SQL_SINTEGER);
    EXPECT_EQ(MULTI, Take(cvt.Convert(*source.data, *target.data)));
    // The converted length is set to the size of the integer target in spite of the refusal.
    EXPECT_EQ(4u, target.data->GetConvertedLength());
}

}  // namespace
}  // namespace sqltosql_test
