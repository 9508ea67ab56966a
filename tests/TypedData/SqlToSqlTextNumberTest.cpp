// Character and wide-character text into integers, exact and approximate
// numbers: trimming, the special words, bounds and the decimal rules.
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

#include "SqlToSqlKit.h"
#include "TypedDataWrapper/Conversions/SqlToSqlTextNumberConverters.h"

namespace sqltosql_test {
namespace {

// Table-driven tests that push text through the text-to-number converters and compare the reported
// result, the rendered value and the converted length. A row gives text, target type, precision,
// scale and the two expected strings; the integer and approximate rows pass -1 for precision and
// scale, the exact ones real digits. Check takes a row through three runs, narrow, UTF-16 and
// UTF-32, so one expectation must hold for both converter families. Two further tests leave the
// table: one feeds wide text that has no narrow form, the other calls StringToApproxNum directly.
struct TextNumberCase {
    std::string text;
    TDWType target;
    int16_t precision;
    int16_t scale;
    std::string result;
    std::string value;  // "" when the value is not to be relied on
};

// The static Make here hides the fixture's own Make, which builds a Value. Calls for a Value must
// therefore be written SqlToSqlFixture::Make, while a bare Make gives a converter.
class SqlToSqlTextNumberTest : public SqlToSqlFixture {
protected:
    // The converter of the table for a narrow or wide source and the target.
    static ISqlToSqlConverter* Make(bool in_wide, TDWType in_target)
    {
        // Returns a new converter that the caller must own; the tests put it straight into a
        // unique_ptr. The narrow and wide converters are different classes, so the two arms of ?:
        // have no common pointer type until one of them is cast to the interface.
        switch (in_target) {
        case TDW_SQL_STINYINT:
            return in_wide ? static_cast<ISqlToSqlConverter*>(new WCharToNumCvt<signed char>)
                           : new CharToNumCvt<signed char>;
        case TDW_SQL_UTINYINT:
            return in_wide ? static_cast<ISqlToSqlConverter*>(new WCharToNumCvt<unsigned char>)
                           : new CharToNumCvt<unsigned char>;
        case TDW_SQL_SSMALLINT:
            return in_wide ? static_cast<ISqlToSqlConverter*>(new WCharToNumCvt<short>)
                           : new CharToNumCvt<short>;
        case TDW_SQL_USMALLINT:
            return in_wide ? static_cast<ISqlToSqlConverter*>(new WCharToNumCvt<unsigned short>)
                           : new CharToNumCvt<unsigned short>;
        case TDW_SQL_SINTEGER:
            return in_wide ? static_cast<ISqlToSqlConverter*>(new WCharToNumCvt<int>)
                           : new CharToNumCvt<int>;
        case TDW_SQL_UINTEGER:
            return in_wide ? static_cast<ISqlToSqlConverter*>(new WCharToNumCvt<unsigned int>)
                           : new CharToNumCvt<unsigned int>;
        case TDW_SQL_SBIGINT:
            return in_wide ? static_cast<ISqlToSqlConverter*>(new WCharToNumCvt<long long>)
                           : new CharToNumCvt<long long>;
        case TDW_SQL_UBIGINT:
            return in_wide
                       ? static_cast<ISqlToSqlConverter*>(new WCharToNumCvt<unsigned long long>)
                       : new CharToNumCvt<unsigned long long>;
        // NUMERIC and DECIMAL share one converter, so where they differ the target's type decides:
        // 123.456 at precision 4, scale 2 is ABOVE for NUMERIC but 123.45 for DECIMAL.
        case TDW_SQL_NUMERIC:
        case TDW_SQL_DECIMAL:
            return in_wide ? static_cast<ISqlToSqlConverter*>(new CharToExactNumCvt<wchar_t*>)
                           : new CharToExactNumCvt<char*>;
        case TDW_SQL_REAL:
            return in_wide ? static_cast<ISqlToSqlConverter*>(new WCharToApproxNumCvt<float>)
                           : new CharToApproxNumCvt<float>;
        // DOUBLE and FLOAT both arrive here. So would a type without a case above, silently
        // getting a double converter, so a new target type needs its own case.
        default:
            return in_wide ? static_cast<ISqlToSqlConverter*>(new WCharToApproxNumCvt<double>)
                           : new CharToApproxNumCvt<double>;
        }
    }

    // Runs the case from narrow text and from UTF-16 and UTF-32 text.
    void Check(const TextNumberCase& c)
    {
        // ENC_INVALID stands for the narrow run: it selects VARCHAR and the unwidened bytes, while
        // the two real encodings select WVARCHAR.
        const EncodingType encodings[] = {ENC_INVALID, ENC_UTF_16LE, ENC_UTF_32LE};
        for (EncodingType encoding : encodings) {
            // The three runs share the same expectation lines, so without this trace a failure
            // would not tell which text, target or encoding it came from.
            SCOPED_TRACE("\"" + c.text + "\" into " + std::to_string(c.target) + " encoding " +
                         std::to_string(encoding));
            const bool wide = encoding != ENC_INVALID;
            std::unique_ptr<ISqlToSqlConverter> cvt(Make(wide, c.target));
            Value source = SqlToSqlFixture::Make(wide ? TDW_SQL_WVARCHAR : TDW_SQL_VARCHAR, -1,
                                                 -1, encoding);
            source.SetBytes(wide ? Widen(c.text, encoding) : c.text);
            Value target = SqlToSqlFixture::Make(c.target, c.precision, c.scale);
            EXPECT_EQ(c.result, Run(*cvt, source, target));
            // After a failed conversion the target's content is not promised, so such rows leave
            // the value empty and only the result is compared.
            if (!c.value.empty()) {
                EXPECT_EQ(c.value, Render(target));
            }
            const TDWType t = c.target;
            // The converted length is checked for failed conversions too: a converter must set it
            // even when it refuses the text. Exact numbers are measured by the size of their
            // struct, the other types by the length in the target's data.
            const uint32_t size = t == TDW_SQL_NUMERIC || t == TDW_SQL_DECIMAL
                                      ? sizeof(TDWExactNumericType)
                                      : static_cast<uint32_t>(target.data->GetLength());
            EXPECT_EQ(size, target.data->GetConvertedLength());
        }
    }
};

TEST_F(SqlToSqlTextNumberTest, IntegersFromText)
{
    // Spaces are trimmed but a tab is not. A fraction is cut toward zero before the bounds are
    // checked: -0.5 into an unsigned type becomes 0 and reports CUT_UP, while -1 is BELOW. 12.7
    // reports CUT_DOWN since 12 is smaller, -12.7 CUT_UP since -12 is larger. 1.2e1 is exactly 12,
    // so nothing is cut. The 64-bit bounds need integer arithmetic, as a double would round
    // 9223372036854775807 up by one. An integer cannot hold infinity, so it counts as out of range
    // by its sign, and nan, having no side, is UNPLACED.
    const TextNumberCase cases[] = {
        {"  42  ", TDW_SQL_SINTEGER, -1, -1, OK, "42"},
        {"", TDW_SQL_SINTEGER, -1, -1, INVALID_CHAR, ""},
        {"   ", TDW_SQL_SINTEGER, -1, -1, INVALID_CHAR, ""},
        {"\t42", TDW_SQL_SINTEGER, -1, -1, INVALID_CHAR, ""},
        {"12.7", TDW_SQL_SINTEGER, -1, -1, CUT_DOWN, "12"},
        {"-12.7", TDW_SQL_SINTEGER, -1, -1, CUT_UP, "-12"},
        {"1.2e1", TDW_SQL_SINTEGER, -1, -1, OK, "12"},
        {"+7.000", TDW_SQL_SSMALLINT, -1, -1, OK, "7"},
        {"12abc", TDW_SQL_SINTEGER, -1, -1, INVALID_CHAR, ""},
        {"-", TDW_SQL_SINTEGER, -1, -1, INVALID_CHAR, ""},
        {"300", TDW_SQL_UTINYINT, -1, -1, ABOVE, ""},
        {"-1", TDW_SQL_UTINYINT, -1, -1, BELOW, ""},
        {"-0.5", TDW_SQL_UTINYINT, -1, -1, CUT_UP, "0"},
        {"-129", TDW_SQL_STINYINT, -1, -1, BELOW, ""},
        {"65535", TDW_SQL_USMALLINT, -1, -1, OK, "65535"},
        {"4294967296", TDW_SQL_UINTEGER, -1, -1, ABOVE, ""},
        {"9223372036854775807", TDW_SQL_SBIGINT, -1, -1, OK, "9223372036854775807"},
        {"9223372036854775808", TDW_SQL_SBIGINT, -1, -1, ABOVE, ""},
        {"-9223372036854775809", TDW_SQL_SBIGINT, -1, -1, BELOW, ""},
        {"18446744073709551615", TDW_SQL_UBIGINT, -1, -1, OK, "18446744073709551615"},
        {"inf", TDW_SQL_SINTEGER, -1, -1, ABOVE, ""},
        {"Infinity", TDW_SQL_SINTEGER, -1, -1, ABOVE, ""},
        {"  INFINITY", TDW_SQL_SINTEGER, -1, -1, ABOVE, ""},
        {"-inf", TDW_SQL_SINTEGER, -1, -1, BELOW, ""},
        {"nan", TDW_SQL_SINTEGER, -1, -1, UNPLACED, ""},
        {"in", TDW_SQL_SINTEGER, -1, -1, INVALID_CHAR, ""},
        {"-in", TDW_SQL_SINTEGER, -1, -1, INVALID_CHAR, ""},
        {"INFINITYX", TDW_SQL_SINTEGER, -1, -1, INVALID_CHAR, ""},
    };
    for (const TextNumberCase& c : cases)
        Check(c);
}

TEST_F(SqlToSqlTextNumberTest, ExactNumbersFromText)
{
    // At scale 2 the text 123.456 keeps the five digits 12345: precision 5 holds them with a cut,
    // precision 4 does not. Being out of range wins over the cut, so that row reports ABOVE and
    // not CUT_DOWN. Missing fraction digits are filled up to the scale, which turns -0.5 at scale
    // 3 into -0.500, and an exponent is worked out first, so 1.5e3 fits scale 0 as 1500.
    const TextNumberCase cases[] = {
        {"123.456", TDW_SQL_NUMERIC, 5, 2, CUT_DOWN, "123.45"},
        {"123.456", TDW_SQL_NUMERIC, 4, 2, ABOVE, ""},
        {"-123.456", TDW_SQL_NUMERIC, 4, 2, BELOW, ""},
        {"123.456", TDW_SQL_DECIMAL, 4, 2, CUT_DOWN, "123.45"},
        {" -0.5 ", TDW_SQL_NUMERIC, 10, 3, OK, "-0.500"},
        {"1.5e3", TDW_SQL_NUMERIC, 10, 0, OK, "1500"},
        {"12345678901234567890123456789012345678", TDW_SQL_NUMERIC, 38, 0, OK,
         "12345678901234567890123456789012345678"},
        {"inf", TDW_SQL_NUMERIC, 10, 0, ABOVE, ""},
        {"-Infinity", TDW_SQL_DECIMAL, 10, 0, BELOW, ""},
        {"NaN", TDW_SQL_NUMERIC, 10, 0, UNPLACED, ""},
        {"abc", TDW_SQL_NUMERIC, 10, 0, INVALID_CHAR, ""},
        {".", TDW_SQL_NUMERIC, 10, 0, INVALID_CHAR, ""},
        {"", TDW_SQL_NUMERIC, 10, 0, INVALID_CHAR, ""},
        // Beyond what the decimal type holds: too many digits to read, or
        // read and then too large for the scale.
        {std::string(200, '7'), TDW_SQL_DECIMAL, 38, 0, INVALID_CHAR, ""},
        {"1" + std::string(200, '0'), TDW_SQL_DECIMAL, 38, 0, ABOVE, ""},
    };
    for (const TextNumberCase& c : cases)
        Check(c);
}

TEST_F(SqlToSqlTextNumberTest, ApproximateNumbersFromText)
{
    // Unlike the integer and exact targets, these can hold infinity and nan, so the words give OK
    // and a value. Overflow from finite text is still an error: 1e400 is ABOVE rather than inf.
    // Underflow is not: 1e-400 gives OK and 0. The expected strings carry enough digits to
    // identify the stored binary value, which is why -2.5e-3 shows as -0.0025000000000000001. For
    // REAL the limit is about 3.4028235e38, so 3.5e38 fails although a double would take it.
    const TextNumberCase cases[] = {
        {" 1.5 ", TDW_SQL_DOUBLE, -1, -1, OK, "1.5"},
        {"-2.5e-3", TDW_SQL_FLOAT, -1, -1, OK, "-0.0025000000000000001"},
        {"1e400", TDW_SQL_DOUBLE, -1, -1, ABOVE, ""},
        {"-1e400", TDW_SQL_DOUBLE, -1, -1, BELOW, ""},
        {"1e-400", TDW_SQL_DOUBLE, -1, -1, OK, "0"},
        // Subnormal values are kept, not flushed to +0: they are values of
        // the type, and +0 would lose them (and the sign of a negative one).
        {"1e-310", TDW_SQL_DOUBLE, -1, -1, OK, "9.9999999999999694e-311"},
        {"-1e-310", TDW_SQL_DOUBLE, -1, -1, OK, "-9.9999999999999694e-311"},
        {"4.9406564584124654e-324", TDW_SQL_DOUBLE, -1, -1, OK, "4.9406564584124654e-324"},
        {"INFINITY", TDW_SQL_DOUBLE, -1, -1, OK, "inf"},
        {"-inf", TDW_SQL_DOUBLE, -1, -1, OK, "-inf"},
        {"NaN", TDW_SQL_DOUBLE, -1, -1, OK, "nan"},
        {"nan", TDW_SQL_REAL, -1, -1, OK, "nan"},
        {"3.4028234663852886e38", TDW_SQL_REAL, -1, -1, OK, "3.40282347e+38"},
        {"3.5e38", TDW_SQL_REAL, -1, -1, ABOVE, ""},
        {"-3.5e38", TDW_SQL_REAL, -1, -1, BELOW, ""},
        {"1e-39", TDW_SQL_REAL, -1, -1, OK, "1.00000022e-39"},
        {"1e-50", TDW_SQL_REAL, -1, -1, OK, "0"},
        {"1.5x", TDW_SQL_DOUBLE, -1, -1, INVALID_CHAR, ""},
        {"", TDW_SQL_DOUBLE, -1, -1, INVALID_CHAR, ""},
        {"\t1", TDW_SQL_DOUBLE, -1, -1, INVALID_CHAR, ""},
    };
    for (const TextNumberCase& c : cases)
        Check(c);
}

TEST_F(SqlToSqlTextNumberTest, WideTextThatIsNotNarrowIsRefused)
{
    // The text starts with a valid digit, so a converter that stopped at the first character it
    // could not narrow would return 7. The expected refusal shows that the whole text has to be
    // narrow.
    const std::string text = Widen("7", ENC_UTF_16LE) + std::string("\x01\x04", 2);  // "7Є"
    // One target for each wide converter template: integer, exact and approximate.
    for (TDWType target : {TDW_SQL_SINTEGER, TDW_SQL_NUMERIC, TDW_SQL_DOUBLE}) {
        std::unique_ptr<ISqlToSqlConverter> cvt(Make(true, target));
        Value source = SqlToSqlFixture::Make(TDW_SQL_WVARCHAR, -1, -1, ENC_UTF_16LE);
        source.SetBytes(text);
        Value out = SqlToSqlFixture::Make(target, 10, 0);
        EXPECT_EQ(INVALID_CHAR, Run(*cvt, source, out)) << target;
    }
}

TEST_F(SqlToSqlTextNumberTest, StringToApproxNumChecksWithoutATarget)
{
    // With a null target the text is still parsed and range-checked, but nothing is stored. The
    // second argument is the text's length in characters. 1e39 would fit a double, so ABOVE shows
    // that the limit of the template type is applied.
    EXPECT_EQ(OK, Take(StringToApproxNum<double>("2.5", 3, nullptr)));
    EXPECT_EQ(ABOVE, Take(StringToApproxNum<float>("1e39", 4, nullptr)));
    float value = 0;
    EXPECT_EQ(OK, Take(StringToApproxNum<float>("0.1", 3, &value)));
    // Exact comparison is right here: the parsed value must be the same float that the compiler
    // picks for 0.1f.
    EXPECT_EQ(0.1f, value);
}

}  // namespace
}  // namespace sqltosql_test
