// Numbers into numbers and BIT: the bounds of each family, exact comparisons
// of floating-point sources, the exact-numeric scale and precision rules, and
// the NULL and reuse rules every converter keeps.
#include <sql.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

#include "SqlToSqlKit.h"
#include "TypedDataWrapper/Conversions/SqlToSqlNumberConverters.h"
#include "TypedDataWrapper/TDWExactNumericType.h"

namespace sqltosql_test {
namespace {

// Drives the number converters through one large table and compares the result, the rendered
// target and the converted length of each row. A row makes its own converter, source and target,
// so rows share no state and can be reordered. The converted length is checked even when the
// conversion is refused; this constant stands in rows whose converter must leave that length as it
// was. Two smaller tests then cover who owns a returned result and a direct call of the static
// exact-numeric routine.
const uint32_t LEFT = 12345;  // the converted length the runner set before
// Taken from the type, so the exact-to-exact rows follow its size in the build. They expect it on
// refused rows as well.
const uint32_t EXACT_SIZE = sizeof(TDWExactNumericType);
// NaN never compares equal to itself, so rows with it are judged by the result and, where the
// value counts, by the rendered text "nan".
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

// Rows fill the members by position. Precision and scale describe the target only; the source gets
// fixed ones from the loop.
struct NumberCase {
    const char* name;
    // A factory rather than an object, so the table can be built without owning converters and
    // each row gets a fresh one.
    std::function<ISqlToSqlConverter*()> make;
    TDWType source;
    std::function<void(Value&)> set;
    TDWType target;
    // Exact-numeric targets give real numbers here and in the scale; the other targets pass -1 for
    // both.
    int16_t precision;
    int16_t scale;
    std::string result;
    std::string value;  // "" when the value is not to be relied on
    // Who writes this differs by converter. NumToNumMaxCvt and NumToZORQExactNumCvt leave the
    // earlier value, on success as on refusal. The others write the size of the target type, again
    // in both cases: bigint -1 into uinteger is BELOW and still reports 4.
    uint32_t convertedLength;
};

// The lambda captures nothing and creates the converter without arguments, so it fits only classes
// that can be built that way. The variadic form lets commas in template arguments through.
#define CVT(...) [] { return static_cast<ISqlToSqlConverter*>(new __VA_ARGS__); }

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class SqlToSqlNumberTest : public SqlToSqlFixture {
};

// The range of a floating-point source is judged before its fraction is cut, so real 255.5 into
// utinyint is ABOVE and real -0.5 is BELOW. An exact source going to an integer is cut first:
// numeric -0.5 into utinyint becomes 0 with CUT_UP. NaN has no direction and is UNPLACED for
// integers, BIT and exact numerics, but passes into REAL with OK.
TEST_F(SqlToSqlNumberTest, FamiliesKeepTheirBoundsAndReportTheirWay)
{
    // The powers of two guard against a rounded limit. The int maximum 2147483647 has no exact
    // float and rounds to 2^31, so a test against the converted maximum would let real 2^31
    // through; the row demands ABOVE. The lower limit -2^31 is exact in a float and passes. The
    // same holds for double 2^63 and real 2^64. Loss of digits is not reported when the target is
    // floating-point: ubigint max goes into a double as 1.8446744073709552e+19 with OK.
    const NumberCase cases[] = {
        {"ushort max into smallint", CVT(NumToNumMaxCvt<unsigned short, short>), TDW_SQL_USMALLINT,
         Set<unsigned short>(65535), TDW_SQL_SSMALLINT, -1, -1, ABOVE, "", LEFT},
        {"ushort 32767 into smallint", CVT(NumToNumMaxCvt<unsigned short, short>),
         TDW_SQL_USMALLINT, Set<unsigned short>(32767), TDW_SQL_SSMALLINT, -1, -1, OK, "32767", LEFT},
        {"ushort max into integer", CVT(NumToNumCvt<unsigned short, int>), TDW_SQL_USMALLINT,
         Set<unsigned short>(65535), TDW_SQL_SINTEGER, -1, -1, OK, "65535", 4},
        {"ubigint max into bigint", CVT(NumToNumMaxCvt<unsigned long long, long long>),
         TDW_SQL_UBIGINT, Set<unsigned long long>(~0ULL), TDW_SQL_SBIGINT, -1, -1, ABOVE, "", LEFT},
        {"bigint -1 into uinteger", CVT(NumToNumRangeCvt<long long, unsigned int>), TDW_SQL_SBIGINT,
         Set<long long>(-1), TDW_SQL_UINTEGER, -1, -1, BELOW, "", 4},
        {"bigint 2^32 into uinteger", CVT(NumToNumRangeCvt<long long, unsigned int>),
         TDW_SQL_SBIGINT, Set<long long>(4294967296LL), TDW_SQL_UINTEGER, -1, -1, ABOVE, "", 4},
        {"bigint 2^32-1 into uinteger", CVT(NumToNumRangeCvt<long long, unsigned int>),
         TDW_SQL_SBIGINT, Set<long long>(4294967295LL), TDW_SQL_UINTEGER, -1, -1, OK, "4294967295", 4},
        {"smallint -129 into tinyint", CVT(NumToNumRangeCvt<short, signed char>), TDW_SQL_SSMALLINT,
         Set<short>(-129), TDW_SQL_STINYINT, -1, -1, BELOW, "", 1},
        {"smallint 128 into tinyint", CVT(NumToNumRangeCvt<short, signed char>), TDW_SQL_SSMALLINT,
         Set<short>(128), TDW_SQL_STINYINT, -1, -1, ABOVE, "", 1},
        {"smallint -128 into tinyint", CVT(NumToNumRangeCvt<short, signed char>), TDW_SQL_SSMALLINT,
         Set<short>(-128), TDW_SQL_STINYINT, -1, -1, OK, "-128", 1},
        {"integer -1 into utinyint", CVT(NumToNumRangeCvt<int, unsigned char>), TDW_SQL_SINTEGER,
         Set<int>(-1), TDW_SQL_UTINYINT, -1, -1, BELOW, "", 1},
        {"tinyint -1 into ubigint", CVT(NumToNumMinCvt<signed char, unsigned long long>),
         TDW_SQL_STINYINT, Set<signed char>(-1), TDW_SQL_UBIGINT, -1, -1, BELOW, "", 8},
        {"bigint max into ubigint", CVT(NumToNumMinCvt<long long, unsigned long long>),
         TDW_SQL_SBIGINT, Set<long long>(std::numeric_limits<long long>::max()), TDW_SQL_UBIGINT,
         -1, -1, OK, "9223372036854775807", 8},
        {"tinyint -128 into bigint", CVT(NumToNumCvt<signed char, long long>), TDW_SQL_STINYINT,
         Set<signed char>(-128), TDW_SQL_SBIGINT, -1, -1, OK, "-128", 8},
        {"ubigint max into double", CVT(NumToNumCvt<unsigned long long, double>), TDW_SQL_UBIGINT,
         Set<unsigned long long>(~0ULL), TDW_SQL_DOUBLE, -1, -1, OK, "1.8446744073709552e+19", 8},
        {"integer -5 into real", CVT(NumToNumCvt<int, float>), TDW_SQL_SINTEGER, Set<int>(-5),
         TDW_SQL_REAL, -1, -1, OK, "-5", 4},
        {"real 1.5 into double", CVT(NumToNumCvt<float, double>), TDW_SQL_REAL, Set<float>(1.5f),
         TDW_SQL_DOUBLE, -1, -1, OK, "1.5", 8},

        {"tinyint 1 into bit", CVT(NumToBitCvt<signed char>), TDW_SQL_STINYINT, Set<signed char>(1),
         TDW_SQL_BIT, -1, -1, OK, "1", 1},
        {"tinyint -1 into bit", CVT(NumToBitCvt<signed char>), TDW_SQL_STINYINT,
         Set<signed char>(-1), TDW_SQL_BIT, -1, -1, BELOW, "", 1},
        {"ubigint 2 into bit", CVT(NumToBitCvt<unsigned long long>), TDW_SQL_UBIGINT,
         Set<unsigned long long>(2), TDW_SQL_BIT, -1, -1, ABOVE, "", 1},
        {"numeric 0.5 into bit", CVT(NumToBitCvt<TDWExactNumericType>), TDW_SQL_NUMERIC,
         Exact("0.5"), TDW_SQL_BIT, -1, -1, CUT_UP, "0", 1},
        {"numeric 1.5 into bit", CVT(NumToBitCvt<TDWExactNumericType>), TDW_SQL_NUMERIC,
         Exact("1.5"), TDW_SQL_BIT, -1, -1, CUT_DOWN, "1", 1},
        {"numeric -0.5 into bit", CVT(NumToBitCvt<TDWExactNumericType>), TDW_SQL_NUMERIC,
         Exact("-0.5"), TDW_SQL_BIT, -1, -1, BELOW, "", 1},
        {"numeric 2 into bit", CVT(NumToBitCvt<TDWExactNumericType>), TDW_SQL_NUMERIC, Exact("2"),
         TDW_SQL_BIT, -1, -1, ABOVE, "", 1},
        {"numeric 1.000 into bit", CVT(NumToBitCvt<TDWExactNumericType>), TDW_SQL_NUMERIC,
         Exact("1.000"), TDW_SQL_BIT, -1, -1, OK, "1", 1},
        {"double 0.5 into bit", CVT(ApproxNumToBitCvt<double>), TDW_SQL_DOUBLE, Set<double>(0.5),
         TDW_SQL_BIT, -1, -1, CUT_DOWN, "0", 1},
        {"real 1.25 into bit", CVT(ApproxNumToBitCvt<float>), TDW_SQL_REAL, Set<float>(1.25f),
         TDW_SQL_BIT, -1, -1, CUT_DOWN, "1", 1},
        {"double 2 into bit", CVT(ApproxNumToBitCvt<double>), TDW_SQL_DOUBLE, Set<double>(2),
         TDW_SQL_BIT, -1, -1, ABOVE, "", 1},
        {"double -0.1 into bit", CVT(ApproxNumToBitCvt<double>), TDW_SQL_DOUBLE, Set<double>(-0.1),
         TDW_SQL_BIT, -1, -1, BELOW, "", 1},
        {"double NaN into bit", CVT(ApproxNumToBitCvt<double>), TDW_SQL_DOUBLE, Set<double>(NaN),
         TDW_SQL_BIT, -1, -1, UNPLACED, "", 1},

        {"real 2^31 into integer", CVT(ApproxNumToNumCvt<float, int>), TDW_SQL_REAL,
         Set<float>(2147483648.0f), TDW_SQL_SINTEGER, -1, -1, ABOVE, "", 4},
        {"real -2^31 into integer", CVT(ApproxNumToNumCvt<float, int>), TDW_SQL_REAL,
         Set<float>(-2147483648.0f), TDW_SQL_SINTEGER, -1, -1, OK, "-2147483648", 4},
        {"double 2^63 into bigint", CVT(ApproxNumToNumCvt<double, long long>), TDW_SQL_DOUBLE,
         Set<double>(9223372036854775808.0), TDW_SQL_SBIGINT, -1, -1, ABOVE, "", 8},
        {"real 2^64 into ubigint", CVT(ApproxNumToNumCvt<float, unsigned long long>), TDW_SQL_REAL,
         Set<float>(18446744073709551616.0f), TDW_SQL_UBIGINT, -1, -1, ABOVE, "", 8},
        {"double 3.7 into integer", CVT(ApproxNumToNumCvt<double, int>), TDW_SQL_DOUBLE,
         Set<double>(3.7), TDW_SQL_SINTEGER, -1, -1, CUT_DOWN, "3", 4},
        {"double -3.7 into integer", CVT(ApproxNumToNumCvt<double, int>), TDW_SQL_DOUBLE,
         Set<double>(-3.7), TDW_SQL_SINTEGER, -1, -1, CUT_UP, "-3", 4},
        {"double -3.7 into uinteger", CVT(ApproxNumToNumCvt<double, unsigned int>), TDW_SQL_DOUBLE,
         Set<double>(-3.7), TDW_SQL_UINTEGER, -1, -1, BELOW, "", 4},
        {"real 255.5 into utinyint", CVT(ApproxNumToNumCvt<float, unsigned char>), TDW_SQL_REAL,
         Set<float>(255.5f), TDW_SQL_UTINYINT, -1, -1, ABOVE, "", 1},
        {"real -0.5 into utinyint", CVT(ApproxNumToNumCvt<float, unsigned char>), TDW_SQL_REAL,
         Set<float>(-0.5f), TDW_SQL_UTINYINT, -1, -1, BELOW, "", 1},
        {"real -0.5 into tinyint", CVT(ApproxNumToNumCvt<float, signed char>), TDW_SQL_REAL,
         Set<float>(-0.5f), TDW_SQL_STINYINT, -1, -1, CUT_UP, "0", 1},
        {"double NaN into integer", CVT(ApproxNumToNumCvt<double, int>), TDW_SQL_DOUBLE,
         Set<double>(NaN), TDW_SQL_SINTEGER, -1, -1, UNPLACED, "", 4},
        {"double -inf into smallint", CVT(ApproxNumToNumCvt<double, short>), TDW_SQL_DOUBLE,
         Set<double>(-INF), TDW_SQL_SSMALLINT, -1, -1, BELOW, "", 2},

        {"double 1e39 into real", CVT(DoubleToSingleCvt), TDW_SQL_DOUBLE, Set<double>(1e39),
         TDW_SQL_REAL, -1, -1, ABOVE, "inf", 4},
        {"double -1e39 into real", CVT(DoubleToSingleCvt), TDW_SQL_DOUBLE, Set<double>(-1e39),
         TDW_SQL_REAL, -1, -1, BELOW, "-inf", 4},
        {"double float max into real", CVT(DoubleToSingleCvt), TDW_SQL_DOUBLE,
         Set<double>(static_cast<double>(FLT_MAX)), TDW_SQL_REAL, -1, -1, OK, "3.40282347e+38", 4},
        {"double NaN into real", CVT(DoubleToSingleCvt), TDW_SQL_DOUBLE, Set<double>(NaN),
         TDW_SQL_REAL, -1, -1, OK, "nan", 4},

        {"integer 123456 into numeric(3)", CVT(NumToZORQExactNumCvt<int>), TDW_SQL_SINTEGER,
         Set<int>(123456), TDW_SQL_NUMERIC, 3, 0, OK, "123456", LEFT},
        {"ubigint max into numeric", CVT(NumToZORQExactNumCvt<unsigned long long>),
         TDW_SQL_UBIGINT, Set<unsigned long long>(~0ULL), TDW_SQL_NUMERIC, 10, 2, OK,
         "18446744073709551615", LEFT},
        {"double 2.5 into numeric(10,0)", CVT(NumToZORQExactNumCvt<double>), TDW_SQL_DOUBLE,
         Set<double>(2.5), TDW_SQL_NUMERIC, 10, 0, CUT_DOWN, "2", LEFT},
        {"double -2.5 into numeric(10,0)", CVT(NumToZORQExactNumCvt<double>), TDW_SQL_DOUBLE,
         Set<double>(-2.5), TDW_SQL_NUMERIC, 10, 0, CUT_UP, "-2", LEFT},
        {"double 1e20 into numeric(10,0)", CVT(NumToZORQExactNumCvt<double>), TDW_SQL_DOUBLE,
         Set<double>(1e20), TDW_SQL_NUMERIC, 10, 0, ABOVE, "", LEFT},
        {"double -1e20 into numeric(10,0)", CVT(NumToZORQExactNumCvt<double>), TDW_SQL_DOUBLE,
         Set<double>(-1e20), TDW_SQL_NUMERIC, 10, 0, BELOW, "", LEFT},
        {"real 0.25 into numeric(5,3)", CVT(NumToZORQExactNumCvt<float>), TDW_SQL_REAL,
         Set<float>(0.25f), TDW_SQL_NUMERIC, 5, 3, OK, "0.250", LEFT},
        {"double NaN into numeric", CVT(NumToZORQExactNumCvt<double>), TDW_SQL_DOUBLE,
         Set<double>(NaN), TDW_SQL_NUMERIC, 10, 0, UNPLACED, "", LEFT},
        {"double inf into numeric", CVT(NumToZORQExactNumCvt<double>), TDW_SQL_DOUBLE,
         Set<double>(INF), TDW_SQL_NUMERIC, 10, 0, ABOVE, "", LEFT},
        {"real -inf into decimal", CVT(NumToZORQExactNumCvt<float>), TDW_SQL_REAL,
         Set<float>(-std::numeric_limits<float>::infinity()), TDW_SQL_DECIMAL, 10, 0, BELOW, "",
         LEFT},

        {"numeric 12.345 into integer", CVT(ZORQExactNumToNumCvt<int>), TDW_SQL_NUMERIC,
         Exact("12.345"), TDW_SQL_SINTEGER, -1, -1, CUT_DOWN, "12", 4},
        {"numeric -0.5 into utinyint", CVT(ZORQExactNumToNumCvt<unsigned char>), TDW_SQL_NUMERIC,
         Exact("-0.5"), TDW_SQL_UTINYINT, -1, -1, CUT_UP, "0", 1},
        {"numeric -1 into utinyint", CVT(ZORQExactNumToNumCvt<unsigned char>), TDW_SQL_NUMERIC,
         Exact("-1"), TDW_SQL_UTINYINT, -1, -1, BELOW, "", 1},
        {"numeric 2^63 into bigint", CVT(ZORQExactNumToNumCvt<long long>), TDW_SQL_DECIMAL,
         Exact("9223372036854775808"), TDW_SQL_SBIGINT, -1, -1, ABOVE, "", 8},
        {"numeric -2^63 into bigint", CVT(ZORQExactNumToNumCvt<long long>), TDW_SQL_DECIMAL,
         Exact("-9223372036854775808.00"), TDW_SQL_SBIGINT, -1, -1, OK, "-9223372036854775808", 8},
        {"numeric 1.5 into double", CVT(ZORQExactNumToNumCvt<double>), TDW_SQL_NUMERIC,
         Exact("1.5"), TDW_SQL_DOUBLE, -1, -1, OK, "1.5", 8},
        {"numeric 1e39 into real", CVT(ZORQExactNumToNumCvt<float>), TDW_SQL_NUMERIC,
         Exact("1e39"), TDW_SQL_REAL, -1, -1, ABOVE, "", 4},
        {"numeric -1e39 into real", CVT(ZORQExactNumToNumCvt<float>), TDW_SQL_NUMERIC,
         Exact("-1e39"), TDW_SQL_REAL, -1, -1, BELOW, "", 4},

        {"numeric 123.456 into numeric(5,2)", CVT(ZORQExactNumToZORQExactNumCvt), TDW_SQL_NUMERIC,
         Exact("123.456"), TDW_SQL_NUMERIC, 5, 2, CUT_DOWN, "123.45", EXACT_SIZE},
        {"numeric 123.456 into numeric(4,2)", CVT(ZORQExactNumToZORQExactNumCvt), TDW_SQL_NUMERIC,
         Exact("123.456"), TDW_SQL_NUMERIC, 4, 2, ABOVE, "", EXACT_SIZE},
        {"numeric -123.456 into numeric(4,2)", CVT(ZORQExactNumToZORQExactNumCvt),
         TDW_SQL_NUMERIC, Exact("-123.456"), TDW_SQL_NUMERIC, 4, 2, BELOW, "", EXACT_SIZE},
        {"numeric 123.456 into decimal(4,2)", CVT(ZORQExactNumToZORQExactNumCvt), TDW_SQL_NUMERIC,
         Exact("123.456"), TDW_SQL_DECIMAL, 4, 2, CUT_DOWN, "123.45", EXACT_SIZE},
        {"numeric 1.5 into numeric(6,4)", CVT(ZORQExactNumToZORQExactNumCvt), TDW_SQL_DECIMAL,
         Exact("1.5"), TDW_SQL_NUMERIC, 6, 4, OK, "1.5000", EXACT_SIZE},
        {"numeric of 130 digits rescaled", CVT(ZORQExactNumToZORQExactNumCvt), TDW_SQL_NUMERIC,
         Exact("1e129"), TDW_SQL_DECIMAL, 38, 10, ABOVE, "", EXACT_SIZE},
    };
    // Exact targets follow rules that depend on the source. Integers are not held to the
    // precision, so 123456 goes into numeric(3) whole, while double 1e20 into numeric(10,0) is
    // ABOVE. Between exact numbers the scale is applied first: 123.456 at scale 2 becomes 123.45,
    // five digits, which NUMERIC(4,2) refuses and DECIMAL(4,2) accepts with CUT_DOWN. DECIMAL
    // still has a limit, since the 130 digits of 1e129 are refused.
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ISqlToSqlConverter> cvt(c.make());
        // Each source is made with 38 and 3 whatever its type. Exact values such as
        // 9223372036854775808 keep their own digits and scale.
        Value source = Make(c.source, 38, 3);
        Value target = Make(c.target, c.precision, c.scale);
        // The value goes in after both sides exist and before the run, because the row's callable
        // needs a finished source to write to.
        c.set(source);
        EXPECT_EQ(c.result, Run(*cvt, source, target));
        // Double 1e39 into real is an exception among the refused rows: it names a value, since
        // that converter stores an infinity along with ABOVE.
        if (!c.value.empty()) {
            EXPECT_EQ(c.value, Render(target));
        }
        // Kept outside the condition above, so a refused row also proves what happened to the
        // length.
        EXPECT_EQ(c.convertedLength, target.data->GetConvertedLength());
    }
}

// A caller deletes the result it gets, so two failures must not hand out the same object, and a
// failure must not affect the next call.
TEST_F(SqlToSqlNumberTest, ResultsBelongToTheCallerAndStayApart)
{
    // One converter is used for all three calls on purpose, to expose state carried between them.
    NumToNumRangeCvt<int, signed char> cvt;
    Value source = Make(TDW_SQL_SINTEGER);
    Value target = Make(TDW_SQL_STINYINT);
    // 1000 is past the signed char maximum of 127, so both of the next calls must fail in the same
    // way.
    source.As<int>() = 1000;
    ConversionResult* first = cvt.Convert(*source.data, *target.data);
    ConversionResult* second = cvt.Convert(*source.data, *target.data);
    ASSERT_NE(nullptr, first);
    // An assertion that stops the test, because with one shared object the delete below would
    // leave the second pointer dangling.
    ASSERT_NE(first, second);
    // The factory returns a reference. If the converter passed on that very object, the delete on
    // the next line would destroy something the caller does not own.
    EXPECT_NE(&ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_LARGE), first);
    // The first result goes before the second is read, which shows that the second does not depend
    // on it.
    delete first;
    EXPECT_EQ(ABOVE, Take(second));
    // The same converter and target now succeed with -7, so the earlier overflow has left nothing
    // behind in either.
    source.As<int>() = -7;
    EXPECT_EQ(OK, Take(cvt.Convert(*source.data, *target.data)));
    EXPECT_EQ(-7, target.As<signed char>());
}

// The static routine is called with a bare exact number and metadata, without a converter object
// or wrapped source and target values.
TEST_F(SqlToSqlNumberTest, ConvertNumericServesEveryCaller)
{
    // Precision 3 is deliberately too small for the number below, so the outcome shows whether the
    // precision is enforced.
    std::unique_ptr<SqlTypeMetadata> decimal = Meta(TDW_SQL_DECIMAL, 3, 1);
    TDWExactNumericType out;
    // At scale 1 the number 12345.67 loses its last digit, which gives CUT_DOWN. The six digits
    // that remain exceed the precision of 3 and are still accepted.
    EXPECT_EQ(CUT_DOWN, Take(ZORQExactNumToZORQExactNumCvt::ConvertNumeric(
                      TDWExactNumericType("12345.67", false), 0, out, *decimal)));
    // Reads the out parameter, so the cut number has to be stored as well as reported.
    EXPECT_EQ("12345.6", out.ToString(true)) << "DECIMAL is not held to its precision";
}

}  // namespace
}  // namespace sqltosql_test
