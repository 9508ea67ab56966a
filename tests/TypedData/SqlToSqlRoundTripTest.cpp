// Values through text and back: the bounds and random values of every
// numeric type through CHAR and WCHAR (UTF-16 and UTF-32), and GUIDs and
// binary values through hexadecimal and GUID text.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "SqlToSqlKit.h"
#include "TypedDataWrapper/Conversions/SqlToSqlCharBinaryConverters.h"
#include "TypedDataWrapper/Conversions/SqlToSqlNumberTextConverters.h"
#include "TypedDataWrapper/Conversions/SqlToSqlTextNumberConverters.h"
#include "TypedDataWrapper/TDWGuid.h"

namespace sqltosql_test {
namespace {

// Sends typed values through a converter to text and through a second converter back, then
// compares the result with the start. The templates Integers and Floating build the values, choose
// the converter pair for the C++ type and hand both to Through, which makes the text value in
// between and checks both outcomes. The exact-number and GUID tests do the same with values they
// build in place. ENC_INVALID in the list below is the mark for narrow CHAR text; the other two
// entries name the encoding of WCHAR text.
const EncodingType TEXT_KINDS[] = {ENC_INVALID, ENC_UTF_16LE, ENC_UTF_32LE};

// Left without a definition, so Integers for a type that has no specialization below fails to
// compile instead of running with a wrong SQL type.
template <typename T>
struct IntegerType;
#define TALVIK_INTEGER_TYPE(T, TDW)                                                             \
    template <>                                                                                \
    struct IntegerType<T> {                                                                    \
        static const TDWType TYPE = TDW;                                                       \
    };
TALVIK_INTEGER_TYPE(signed char, TDW_SQL_STINYINT)
TALVIK_INTEGER_TYPE(unsigned char, TDW_SQL_UTINYINT)
TALVIK_INTEGER_TYPE(short, TDW_SQL_SSMALLINT)
TALVIK_INTEGER_TYPE(unsigned short, TDW_SQL_USMALLINT)
TALVIK_INTEGER_TYPE(int, TDW_SQL_SINTEGER)
TALVIK_INTEGER_TYPE(unsigned int, TDW_SQL_UINTEGER)
TALVIK_INTEGER_TYPE(long long, TDW_SQL_SBIGINT)
TALVIK_INTEGER_TYPE(unsigned long long, TDW_SQL_UBIGINT)
#undef TALVIK_INTEGER_TYPE

class SqlToSqlRoundTripTest : public SqlToSqlFixture {
protected:
    // A fixed seed, and Google Test builds a new fixture for each test, so a test draws the same
    // sequence whichever tests ran before it.
    std::mt19937_64 m_random{20261217};

    // Converts in_source into text of the kind and back into in_back; both
    // steps must succeed.
    void Through(ISqlToSqlConverter& in_out, ISqlToSqlConverter& in_in, Value& in_source,
                 EncodingType in_kind, Value& io_back)
    {
        Value text = in_kind == ENC_INVALID ? Make(TDW_SQL_VARCHAR)
                                            : Make(TDW_SQL_WVARCHAR, -1, -1, in_kind);
        // A failed ASSERT leaves Through but not its caller: the loop goes on and compares a
        // target that was not filled, so one broken conversion can show up as two failures.
        ASSERT_EQ(OK, Take(in_out.Convert(*in_source.data, *text.data)));
        ASSERT_EQ(OK, Take(in_in.Convert(*text.data, *io_back.data))) << text.Bytes();
    }

    template <typename T>
    void Integers()
    {
        typedef std::numeric_limits<T> L;
        // Both bounds, the values next to zero and one in the middle: for signed char these are
        // -128, 127, 0, 1 and 42.
        std::vector<T> values = {L::min(), L::max(), T(0), T(1), static_cast<T>(L::max() / 3)};
        if (L::is_signed)
            values.push_back(static_cast<T>(-1));
        // The cast keeps the low bits of a 64-bit draw, so narrow types get values from their
        // whole range, negative ones included.
        for (int i = 0; i < 40; ++i)
            values.push_back(static_cast<T>(m_random()));
        const TDWType type = IntegerType<T>::TYPE;
        // Writing needs a different converter template for signed and unsigned types, chosen here
        // at compile time; reading back uses one template for both.
        typedef typename std::conditional<L::is_signed, NumToCharCvt<T>, UNumToCharCvt<T>>::type Out;
        typedef typename std::conditional<L::is_signed, NumToWCharCvt<T>, UNumToWCharCvt<T>>::type
            WideOut;
        Out out;
        WideOut wideOut;
        CharToNumCvt<T> in;
        WCharToNumCvt<T> wideIn;
        for (T value : values) {
            for (EncodingType kind : TEXT_KINDS) {
                SCOPED_TRACE(std::to_string(value) + " kind " + std::to_string(kind));
                // Source and target are made anew for each text kind, so a value left by the
                // previous kind cannot make the comparison pass.
                Value source = Make(type);
                source.As<T>() = value;
                Value back = Make(type);
                if (kind == ENC_INVALID)
                    Through(out, in, source, kind, back);
                else
                    Through(wideOut, wideIn, source, kind, back);
                EXPECT_EQ(value, back.As<T>());
            }
        }
    }

    // Floating-point values come back to the digits the text keeps: the
    // significant digits of the precision, or as many decimals below 1 in
    // fixed notation.
    template <typename F>
    void Floating(TDWType in_type, int in_digits)
    {
        // The largest doubles print as 1.79769313486232e+308, above the
        // range, and are refused when read back (22003): the last double
        // whose text reads back stands in for the bound.
        const F largest = in_digits == 7 ? std::numeric_limits<F>::max()
                                         : static_cast<F>(1.79769313486231e308);
        std::vector<F> values = {largest, -largest, std::numeric_limits<F>::min(), std::numeric_limits<F>::denorm_min(),
                                 F(0), F(1), F(-0.5), F(2147483647.0), F(1e-7), F(123.456)};
        std::uniform_real_distribution<double> mantissa(-10, 10);
        // Stopping one below the top decimal exponent leaves room for a mantissa of up to 10: for
        // float the largest product is 10 * 10^37 = 1e38, under the maximum of about 3.4e38.
        std::uniform_int_distribution<int> exponent(std::numeric_limits<F>::min_exponent10,
                                                    std::numeric_limits<F>::max_exponent10 - 1);
        for (int i = 0; i < 60; ++i)
            values.push_back(static_cast<F>(mantissa(m_random) * std::pow(10.0, exponent(m_random))));
        ApproxNumToCharCvt<F> out;
        ApproxNumToWCharCvt<F> wideOut;
        CharToApproxNumCvt<F> in;
        WCharToApproxNumCvt<F> wideIn;
        // Half a unit of the last kept digit, with a little slack for binary rounding. For 7
        // digits that is about 5e-7 of the value, or 5e-8 as a plain distance for fixed notation
        // below 1.
        const double relative = 0.5 * std::pow(10.0, 1 - in_digits) * 1.0001;
        const double absolute = 0.5 * std::pow(10.0, -in_digits) * 1.0001;
        for (F value : values) {
            for (EncodingType kind : TEXT_KINDS) {
                SCOPED_TRACE(std::to_string(value) + " kind " + std::to_string(kind));
                Value source = Make(in_type);
                source.As<F>() = value;
                Value back = Make(in_type);
                if (kind == ENC_INVALID)
                    Through(out, in, source, kind, back);
                else
                    Through(wideOut, wideIn, source, kind, back);
                // Widened to double so that for float the subtraction adds no rounding error of
                // its own.
                const double x = value;
                const double y = back.As<F>();
                // Fixed notation spends decimals on leading zeros. With 7 digits 0.0012345678
                // becomes 0.0012346, off by 3.2e-8: far more than the relative bound of about
                // 6e-10 allows, but within the absolute one.
                const bool fixedBelowOne = std::fabs(x) < 1 && std::fabs(x) >= std::pow(10.0, -in_digits);
                // Subnormal values keep what their fewer bits can.
                const double tolerance =
                    std::max(fixedBelowOne ? absolute : std::fabs(x) * relative,
                             static_cast<double>(std::numeric_limits<F>::denorm_min()));
                EXPECT_LE(std::fabs(x - y), tolerance) << y;
            }
        }
        // Kept out of the loop above because its distance test cannot judge them: infinity minus
        // infinity is NaN, and a comparison with NaN is false.
        for (F special : {std::numeric_limits<F>::infinity(), -std::numeric_limits<F>::infinity(),
                          std::numeric_limits<F>::quiet_NaN()}) {
            Value source = Make(in_type);
            source.As<F>() = special;
            Value back = Make(in_type);
            Through(out, in, source, ENC_INVALID, back);
            // NaN is unequal even to itself, so it needs its own check.
            if (std::isnan(special))
                EXPECT_TRUE(std::isnan(back.As<F>()));
            else
                EXPECT_EQ(special, back.As<F>());
        }
    }
};

TEST_F(SqlToSqlRoundTripTest, IntegersThroughText)
{
    Integers<signed char>();
    Integers<unsigned char>();
    Integers<short>();
    Integers<unsigned short>();
    Integers<int>();
    Integers<unsigned int>();
    Integers<long long>();
    Integers<unsigned long long>();
}

TEST_F(SqlToSqlRoundTripTest, ApproximateNumbersThroughText)
{
    // The digit count has to suit the type, since Floating takes both its tolerances and its
    // largest value from it.
    Floating<float>(TDW_SQL_REAL, 7);
    Floating<double>(TDW_SQL_DOUBLE, 15);
}

TEST_F(SqlToSqlRoundTripTest, TheLargestDoubleReadsBackOutOfRange)
{
    ApproxNumToCharCvt<double> out;
    CharToApproxNumCvt<double> in;
    Value source = Make(TDW_SQL_DOUBLE);
    // The negative bound, so rounding away from zero leaves the range at the bottom and the
    // outcome is BELOW, not ABOVE.
    source.As<double>() = -DBL_MAX;
    Value text = Make(TDW_SQL_VARCHAR);
    EXPECT_EQ(OK, Take(out.Convert(*source.data, *text.data)));
    EXPECT_EQ("-1.79769313486232e+308", text.Bytes());
    Value back = Make(TDW_SQL_DOUBLE);
    EXPECT_EQ(BELOW, Take(in.Convert(*text.data, *back.data)));
}

TEST_F(SqlToSqlRoundTripTest, ExactNumbersThroughTextAtTheirScale)
{
    std::uniform_int_distribution<int> digits(1, 38);
    std::uniform_int_distribution<int> decimal(0, 9);
    // Zero, a negative fraction whose sign stands before a zero, the largest 38-digit integer and
    // a tiny value that is nearly all scale.
    std::vector<std::string> values = {"0", "-0.5", "99999999999999999999999999999999999999",
                                       "-0.00000000000000000000000000000000000001"};
    for (int i = 0; i < 60; ++i) {
        std::string text = (m_random() & 1) ? "-" : "";
        const int n = digits(m_random);
        for (int d = 0; d < n; ++d)
            text += static_cast<char>('0' + decimal(m_random));
        // The scale runs from 0 to n, both included, and is counted from the end, so a sign in
        // front does not shift the point: "-12345" with scale 2 becomes "-123.45". With scale n
        // the text starts at the point, as in "-.12345".
        const int scale = static_cast<int>(m_random() % static_cast<unsigned>(n + 1));
        if (scale > 0)
            text.insert(text.size() - scale, ".");
        values.push_back(text);
    }
    // The text is written both with and without the leading zero, and the readers have to accept
    // either form.
    for (bool keepLeadingZero : {false, true}) {
        ZORQExactNumToCharCvt out(keepLeadingZero, false);
        ZORQExactNumToWCharCvt wideOut(keepLeadingZero, false);
        CharToExactNumCvt<char*> in;
        CharToExactNumCvt<wchar_t*> wideIn;
        for (const std::string& text : values) {
            for (EncodingType kind : TEXT_KINDS) {
                SCOPED_TRACE(text + " kind " + std::to_string(kind));
                Value source = Make(TDW_SQL_NUMERIC, 38, 0);
                source.As<TDWExactNumericType>() = TDWExactNumericType(text, false);
                const TDWExactNumericType& value = source.As<TDWExactNumericType>();
                // The target takes the scale the parsed value has, so reading back has no reason
                // to cut digits.
                Value back = Make(TDW_SQL_NUMERIC, 38, static_cast<int16_t>(value.GetScale()));
                if (kind == ENC_INVALID)
                    Through(out, in, source, kind, back);
                else
                    Through(wideOut, wideIn, source, kind, back);
                EXPECT_EQ(value.ToString(true), back.As<TDWExactNumericType>().ToString(true));
                // The scale is compared as well as the digits, since numbers of equal value can
                // differ in it.
                EXPECT_EQ(value.GetScale(), back.As<TDWExactNumericType>().GetScale());
            }
        }
    }
}

TEST_F(SqlToSqlRoundTripTest, GuidsAndBinaryThroughText)
{
    GuidToCharCvt<char*> guidOut;
    GuidToCharCvt<wchar_t*> guidWideOut;
    CharToGuidCvt<char*> guidIn;
    CharToGuidCvt<wchar_t*> guidWideIn;
    BinaryCvt<char*> binaryOut;
    BinaryCvt<wchar_t*> binaryWideOut;
    VarLenToBinCvt<char*> binaryIn;
    VarLenToBinCvt<wchar_t*> binaryWideIn;
    for (int i = 0; i < 30; ++i) {
        unsigned char bytes[16];
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(m_random());
        uint32_t data1;
        uint16_t data2, data3;
        // The three integers are copied in the host's byte order and later compared as integers,
        // so the test does not depend on that order. The last eight bytes stay a plain byte array.
        std::memcpy(&data1, bytes, 4);
        std::memcpy(&data2, bytes + 4, 2);
        std::memcpy(&data3, bytes + 6, 2);
        // The length runs from 0 to 16: i = 0 and i = 17 give an empty value, i = 16 all sixteen
        // bytes. Passing the length keeps zero bytes inside the value.
        const std::string binary(reinterpret_cast<const char*>(bytes), i % 17);
        for (EncodingType kind : TEXT_KINDS) {
            SCOPED_TRACE(i);
            const bool wide = kind != ENC_INVALID;
            Value guid = Make(TDW_SQL_GUID);
            guid.As<TDWGuid>() = TDWGuid(data1, data2, data3, bytes + 8);
            Value guidBack = Make(TDW_SQL_GUID);
            if (wide)
                Through(guidWideOut, guidWideIn, guid, kind, guidBack);
            else
                Through(guidOut, guidIn, guid, kind, guidBack);
            const TDWGuid& g = guidBack.As<TDWGuid>();
            EXPECT_EQ(data1, g.Data1);
            EXPECT_EQ(data2, g.Data2);
            EXPECT_EQ(data3, g.Data3);
            EXPECT_EQ(0, std::memcmp(bytes + 8, g.Data4, 8));

            Value source = Make(TDW_SQL_VARBINARY);
            source.SetBytes(binary);
            Value back = Make(TDW_SQL_VARBINARY);
            if (wide)
                Through(binaryWideOut, binaryWideIn, source, kind, back);
            else
                Through(binaryOut, binaryIn, source, kind, back);
            EXPECT_EQ(binary, back.Bytes());
        }
    }
}

}  // namespace
}  // namespace sqltosql_test
