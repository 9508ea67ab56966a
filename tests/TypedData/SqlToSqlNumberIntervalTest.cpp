// Numbers into intervals: the leading precision, the 10^9 bound, the sign,
// fractions cut from exact and approximate numbers, and the refusal of
// every multi-field target.
#include <cmath>
#include <functional>
#include <limits>

#include "SqlToSqlIntervalKit.h"
#include "SupportException.h"
#include "TypedDataTestUtil.h"
#include "TypedDataWrapper/Conversions/SqlToSqlNumberIntervalConverters.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"

namespace sqltosql_test {
namespace {


// Runs tables of number-to-interval conversions through one shared checker and pins the result,
// the stored fields and the converted length. Each row carries a factory, written with this macro,
// that makes a new converter; the checker prepares a source and a target, converts once and reads
// the target back as text. The macro is variadic because the commas inside a template argument
// list would otherwise split it into several macro arguments. Two further tests go round the
// checker and cover converters that refuse whatever they are given, NULL sources included.
#define CVT(...) [] { return static_cast<ISqlToSqlConverter*>(new __VA_ARGS__); }

// A row is data plus two callables, so one table can mix converter classes and source types. The
// order of the members matters, since the tables fill them by position.
struct IntervalCase {
    const char* name;
    std::function<ISqlToSqlConverter*()> make;
    TDWType source;
    std::function<void(Value&)> set;
    TDWType target;
    // Largest number of digits the leading field may have: 99 passes at 2 and 100 does not. Zero
    // counts as one digit, so at 0 even the value 0 is refused.
    uint32_t leading;
    // Digits kept of the fraction of a second. Rows with a target other than seconds carry -1.
    int16_t fraction;
    std::string result;
    std::string value;  // "[-]v" or "[-]s.f"; "" not checked
};

// The fraction is printed as a plain integer without padding, so the text shows the stored number:
// 1.5 seconds reads 1.5 at one digit and 1.500 at three. Leading zeros would be lost; a stored 5
// at two digits reads .5 and not .05, so choose new rows with that in mind.
std::string SecondOrValue(Value& in_value)
{
    if (in_value.meta->GetTDWType() == TDW_SQL_INTERVAL_SECOND) {
        const TDWSecondInterval& s = in_value.As<TDWSecondInterval>();
        // The sign comes from the flag and the fields hold magnitudes, which is how -0.25 can read
        // -0.250000 although its whole seconds are 0.
        return (s.IsNegative ? "-" : "") + std::to_string(s.Second) + "." +
               std::to_string(s.Fraction);
    }
    const TDWSingleFieldInterval& v = in_value.As<TDWSingleFieldInterval>();
    return (v.IsNegative ? "-" : "") + std::to_string(v.Value);
}

class SqlToSqlNumberIntervalTest : public SqlToSqlFixture {
protected:
    // N is deduced from the array, so a table can gain rows without a count to keep in step.
    template <size_t N>
    void Check(const IntervalCase (&in_cases)[N])
    {
        for (const IntervalCase& c : in_cases) {
            SCOPED_TRACE(c.name);
            std::unique_ptr<ISqlToSqlConverter> cvt(c.make());
            // Integer and floating-point sources get the same 38 and 10 as the exact ones; the
            // row's own value goes in afterwards.
            Value source = Make(c.source, 38, 10);
            c.set(source);
            Value target = Make(c.target, c.fraction);
            // Make was given only the fraction digits, so the leading precision has to be set
            // here, before the conversion that is judged by it.
            target.meta->SetLengthOrIntervalPrecision(c.leading);
            EXPECT_EQ(c.result, Run(*cvt, source, target));
            // The length depends on the target type alone and is checked on refused rows too: 100
            // at 2 ends in FIELD_ABOVE and still reports 8.
            EXPECT_EQ(c.target == TDW_SQL_INTERVAL_SECOND ? 12u : 8u,
                      target.data->GetConvertedLength());
            // A refused conversion promises nothing about the stored fields, so its row leaves the
            // text empty and only the result and length count.
            if (!c.value.empty()) {
                EXPECT_EQ(c.value, SecondOrValue(target));
            }
        }
    }
};

TEST_F(SqlToSqlNumberIntervalTest, NumbersIntoSingleFields)
{
    // NaN has no side of the range to fall on and expects FIELD_UNKNOWN, while an infinity keeps
    // its direction and expects FIELD_ABOVE.
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    const double INF = std::numeric_limits<double>::infinity();
    // Nine digits are the most a field takes, so 999999999 passes and 10^9 is refused. The int
    // minimum is there because its magnitude, 2147483648, does not fit an int and a plain negation
    // would overflow. Fractions are cut towards zero and the result names the way the value moved:
    // 2.75 to 2 is CUT_DOWN, -12.50 to -12 is CUT_UP. A fraction of zeros, as in 12.00 or 3.0, is
    // no cut.
    const IntervalCase cases[] = {
        {"99 at 2", CVT(NumToSingleFieldIntervalCvt<int, TDW_SQL_INTERVAL_DAY>), TDW_SQL_SINTEGER,
         Set<int>(99), TDW_SQL_INTERVAL_DAY, 2, -1, OK, "99"},
        {"-99 at 2", CVT(NumToSingleFieldIntervalCvt<short, TDW_SQL_INTERVAL_HOUR>),
         TDW_SQL_SSMALLINT, Set<short>(-99), TDW_SQL_INTERVAL_HOUR, 2, -1, OK, "-99"},
        {"100 at 2", CVT(NumToSingleFieldIntervalCvt<int, TDW_SQL_INTERVAL_DAY>),
         TDW_SQL_SINTEGER, Set<int>(100), TDW_SQL_INTERVAL_DAY, 2, -1, FIELD_ABOVE, ""},
        {"-100 at 2", CVT(NumToSingleFieldIntervalCvt<signed char, TDW_SQL_INTERVAL_MINUTE>),
         TDW_SQL_STINYINT, Set<signed char>(-100), TDW_SQL_INTERVAL_MINUTE, 2, -1, FIELD_BELOW,
         ""},
        {"0 at 0", CVT(NumToSingleFieldIntervalCvt<unsigned char, TDW_SQL_INTERVAL_YEAR>),
         TDW_SQL_UTINYINT, Set<unsigned char>(0), TDW_SQL_INTERVAL_YEAR, 0, -1, FIELD_ABOVE, ""},
        {"bit 1", CVT(NumToSingleFieldIntervalCvt<unsigned char, TDW_SQL_INTERVAL_DAY>),
         TDW_SQL_BIT, Set<unsigned char>(1), TDW_SQL_INTERVAL_DAY, 2, -1, OK, "1"},
        {"10^9 at 9", CVT(NumToSingleFieldIntervalCvt<long long, TDW_SQL_INTERVAL_MONTH>),
         TDW_SQL_SBIGINT, Set<long long>(1000000000LL), TDW_SQL_INTERVAL_MONTH, 9, -1,
         FIELD_ABOVE, ""},
        {"int min", CVT(NumToSingleFieldIntervalCvt<int, TDW_SQL_INTERVAL_MONTH>),
         TDW_SQL_SINTEGER, Set<int>(std::numeric_limits<int>::min()), TDW_SQL_INTERVAL_MONTH, 9,
         -1, FIELD_BELOW, ""},
        {"ubigint max", CVT(NumToSingleFieldIntervalCvt<unsigned long long, TDW_SQL_INTERVAL_DAY>),
         TDW_SQL_UBIGINT, Set<unsigned long long>(~0ULL), TDW_SQL_INTERVAL_DAY, 9, -1,
         FIELD_ABOVE, ""},
        {"999999999 at 9", CVT(NumToSingleFieldIntervalCvt<unsigned int, TDW_SQL_INTERVAL_DAY>),
         TDW_SQL_UINTEGER, Set<unsigned int>(999999999u), TDW_SQL_INTERVAL_DAY, 9, -1, OK,
         "999999999"},
        {"decimal -12.50", CVT(NumToSingleFieldIntervalCvt<TDWExactNumericType, TDW_SQL_INTERVAL_HOUR>),
         TDW_SQL_NUMERIC, Exact("-12.50"), TDW_SQL_INTERVAL_HOUR, 2, -1, CUT_UP, "-12"},
        {"decimal 12.00", CVT(NumToSingleFieldIntervalCvt<TDWExactNumericType, TDW_SQL_INTERVAL_HOUR>),
         TDW_SQL_NUMERIC, Exact("12.00"), TDW_SQL_INTERVAL_HOUR, 2, -1, OK, "12"},
        {"decimal 10^12", CVT(NumToSingleFieldIntervalCvt<TDWExactNumericType, TDW_SQL_INTERVAL_DAY>),
         TDW_SQL_NUMERIC, Exact("1000000000000"), TDW_SQL_INTERVAL_DAY, 9, -1, FIELD_ABOVE, ""},
        {"decimal -10^40", CVT(NumToSingleFieldIntervalCvt<TDWExactNumericType, TDW_SQL_INTERVAL_DAY>),
         TDW_SQL_NUMERIC, Exact("-10000000000000000000000000000000000000"), TDW_SQL_INTERVAL_DAY,
         9, -1, FIELD_BELOW, ""},
        {"double 2.75", CVT(ApproxNumToSingleFieldIntervalCvt<double, TDW_SQL_INTERVAL_MINUTE>),
         TDW_SQL_DOUBLE, Set<double>(2.75), TDW_SQL_INTERVAL_MINUTE, 2, -1, CUT_DOWN, "2"},
        {"double 3.0", CVT(ApproxNumToSingleFieldIntervalCvt<double, TDW_SQL_INTERVAL_MINUTE>),
         TDW_SQL_DOUBLE, Set<double>(3.0), TDW_SQL_INTERVAL_MINUTE, 2, -1, OK, "3"},
        {"double -1e9", CVT(ApproxNumToSingleFieldIntervalCvt<double, TDW_SQL_INTERVAL_DAY>),
         TDW_SQL_DOUBLE, Set<double>(-1e9), TDW_SQL_INTERVAL_DAY, 9, -1, FIELD_BELOW, ""},
        {"double inf", CVT(ApproxNumToSingleFieldIntervalCvt<double, TDW_SQL_INTERVAL_DAY>),
         TDW_SQL_DOUBLE, Set<double>(INF), TDW_SQL_INTERVAL_DAY, 9, -1, FIELD_ABOVE, ""},
        {"double NaN", CVT(ApproxNumToSingleFieldIntervalCvt<double, TDW_SQL_INTERVAL_DAY>),
         TDW_SQL_DOUBLE, Set<double>(NaN), TDW_SQL_INTERVAL_DAY, 9, -1, FIELD_UNKNOWN, ""},
        {"real 1e9", CVT(ApproxNumToSingleFieldIntervalCvt<float, TDW_SQL_INTERVAL_YEAR>),
         TDW_SQL_REAL, Set<float>(1e9f), TDW_SQL_INTERVAL_YEAR, 9, -1, FIELD_ABOVE, ""},
        {"real -5.5", CVT(ApproxNumToSingleFieldIntervalCvt<float, TDW_SQL_INTERVAL_YEAR>),
         TDW_SQL_REAL, Set<float>(-5.5f), TDW_SQL_INTERVAL_YEAR, 2, -1, CUT_UP, "-5"},
    };
    Check(cases);
}

TEST_F(SqlToSqlNumberIntervalTest, NumbersIntoSeconds)
{
    // Exact sources report a cut by the digits dropped, not by the value lost: 1.500 at one digit
    // is CUT_DOWN although 1.5 is the same number. Floating-point sources report OK even when
    // something is lost, as with -3.5 at 0 digits, which becomes -3.0. The leading precision
    // applies to whole seconds, so 420 at 2 is refused.
    const IntervalCase cases[] = {
        {"decimal 1.500 at 1", CVT(NumToSecondIntervalCvt<TDWExactNumericType>), TDW_SQL_DECIMAL,
         Exact("1.500"), TDW_SQL_INTERVAL_SECOND, 2, 1, CUT_DOWN, "1.5"},
        {"decimal 1.500 at 3", CVT(NumToSecondIntervalCvt<TDWExactNumericType>), TDW_SQL_DECIMAL,
         Exact("1.500"), TDW_SQL_INTERVAL_SECOND, 2, 3, OK, "1.500"},
        {"decimal 7", CVT(NumToSecondIntervalCvt<TDWExactNumericType>), TDW_SQL_DECIMAL,
         Exact("7"), TDW_SQL_INTERVAL_SECOND, 2, 6, OK, "7.0"},
        {"decimal -0.25 at 6", CVT(NumToSecondIntervalCvt<TDWExactNumericType>), TDW_SQL_DECIMAL,
         Exact("-0.25"), TDW_SQL_INTERVAL_SECOND, 2, 6, OK, "-0.250000"},
        {"int -42", CVT(NumToSecondIntervalCvt<int>), TDW_SQL_SINTEGER, Set<int>(-42),
         TDW_SQL_INTERVAL_SECOND, 2, 6, OK, "-42.0"},
        {"int 420 at 2", CVT(NumToSecondIntervalCvt<int>), TDW_SQL_SINTEGER, Set<int>(420),
         TDW_SQL_INTERVAL_SECOND, 2, 6, FIELD_ABOVE, ""},
        {"double 1.25 at 2", CVT(ApproxNumToSingleFieldIntervalCvt<double, TDW_SQL_INTERVAL_SECOND>),
         TDW_SQL_DOUBLE, Set<double>(1.25), TDW_SQL_INTERVAL_SECOND, 2, 2, OK, "1.25"},
        {"double -3.5 at 0", CVT(ApproxNumToSingleFieldIntervalCvt<double, TDW_SQL_INTERVAL_SECOND>),
         TDW_SQL_DOUBLE, Set<double>(-3.5), TDW_SQL_INTERVAL_SECOND, 2, 0, OK, "-3.0"},
        // The fraction is one product with 10 to the power p, cut: 0.57 * 1000
        // is 570 and 0.29 * 100 (0.28999...) is 28.
        {"double 0.57 at 3", CVT(ApproxNumToSingleFieldIntervalCvt<double, TDW_SQL_INTERVAL_SECOND>),
         TDW_SQL_DOUBLE, Set<double>(0.57), TDW_SQL_INTERVAL_SECOND, 2, 3, OK, "0.570"},
        {"double 0.29 at 2", CVT(ApproxNumToSingleFieldIntervalCvt<double, TDW_SQL_INTERVAL_SECOND>),
         TDW_SQL_DOUBLE, Set<double>(0.29), TDW_SQL_INTERVAL_SECOND, 2, 2, OK, "0.28"},
    };
    Check(cases);
}

TEST_F(SqlToSqlNumberIntervalTest, MultiFieldTargetsRefuseEveryNumber)
{
    // One converter serves the three targets and both source states, so a refusal must not depend
    // on an earlier call.
    NumToIntervalCvt cvt;
    for (const TDWType target : {TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDW_SQL_INTERVAL_DAY_TO_SECOND,
                                 TDW_SQL_INTERVAL_HOUR_TO_MINUTE}) {
        Value source = Make(TDW_SQL_SINTEGER);
        // A value as small as 1 shows that the refusal comes from the target type and not from the
        // size of the number.
        source.As<int>() = 1;
        Value value = Make(target);
        EXPECT_EQ(FIELD_UNKNOWN, Take(cvt.Convert(*source.data, *value.data)));
        // The same refusal for NULL shows that the target is rejected before NULL is passed on.
        source.data->SetNull(true);
        EXPECT_EQ(FIELD_UNKNOWN, Take(cvt.Convert(*source.data, *value.data)));
    }
}

// The instances over the ODBC numeric structure exist outside the table and
// refuse every call, NULL source included, leaving the target untouched.
TEST_F(SqlToSqlNumberIntervalTest, NumericStructInstancesRefuseToConvert)
{
    // The rows have no source value to set, because the refusal must not depend on one.
    const struct {
        const char* name;
        std::function<ISqlToSqlConverter*()> make;
        TDWType target;
    } cases[] = {
        {"day", CVT(NumToSingleFieldIntervalCvt<tagSQL_NUMERIC_STRUCT, TDW_SQL_INTERVAL_DAY>),
         TDW_SQL_INTERVAL_DAY},
        {"hour", CVT(NumToSingleFieldIntervalCvt<tagSQL_NUMERIC_STRUCT, TDW_SQL_INTERVAL_HOUR>),
         TDW_SQL_INTERVAL_HOUR},
        {"minute", CVT(NumToSingleFieldIntervalCvt<tagSQL_NUMERIC_STRUCT, TDW_SQL_INTERVAL_MINUTE>),
         TDW_SQL_INTERVAL_MINUTE},
        {"month", CVT(NumToSingleFieldIntervalCvt<tagSQL_NUMERIC_STRUCT, TDW_SQL_INTERVAL_MONTH>),
         TDW_SQL_INTERVAL_MONTH},
        {"year", CVT(NumToSingleFieldIntervalCvt<tagSQL_NUMERIC_STRUCT, TDW_SQL_INTERVAL_YEAR>),
         TDW_SQL_INTERVAL_YEAR},
        {"second", CVT(NumToSecondIntervalCvt<tagSQL_NUMERIC_STRUCT>), TDW_SQL_INTERVAL_SECOND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ISqlToSqlConverter> cvt(c.make());
        // Source and target are made anew on each pass, so the second pass cannot lean on what the
        // first one left.
        for (const bool isNull : {false, true}) {
            Value source = Make(TDW_SQL_NUMERIC, 38, 10);
            source.data->SetNull(isNull);
            Value target = Make(c.target, 6);
            // Marking the target NULL beforehand gives the last check something to lose: a
            // converter that wrote a value and cleared the flag would be caught there.
            target.data->SetNull(true);
            ExpectRefused(*cvt, *source.data, *target.data, "SqlToSqlNumberInterval");
            EXPECT_TRUE(target.data->IsNull());
        }
    }
}

}  // namespace
}  // namespace sqltosql_test
