// TDWExactNumericType: the text grammar and forms, arithmetic, scale and
// rounding, conversions, comparison, sort keys and hashing.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "SupportException.h"
#include "TypedDataTestUtil.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "ValueTestUtil.h"
#include "FloatReader.h"

using namespace Talvik::Support;
using namespace value_test;
using tdw_test::ExpectThrows;
using tdw_test::U8;

namespace {

// The second argument true turns bad text into an exception, so a mistyped literal stops the test
// instead of carrying an invalid value into later checks.
TDWExactNumericType N(const std::string& in_text)
{
    return TDWExactNumericType(in_text, true);
}

// Passing true keeps the zero before the point, giving "0.005" and not ".005". This form shows no
// sign on a zero and spells the exponent out, so two values with different digits and exponents
// can print alike.
std::string Text(const TDWExactNumericType& in_value)
{
    return in_value.ToString(true);
}

// Magnitude digits and exponent.
std::string Parts(const TDWExactNumericType& in_value)
{
    // Shows the stored form that plain text hides. "1.5" gives 15e-1 and "1.50" gives 150e-2
    // although the two compare equal, and a negative zero keeps its minus sign here.
    return std::string(in_value.IsNegative() ? "-" : "") + Str(in_value.GetMagnitude()) + "e" +
           std::to_string(in_value.GetExponent());
}

TEST(ExactNumericText, GrammarTable)
{
    // The exponent is the written one less the number of fraction digits, so 1.5e32767 is held as
    // 15e32766 and 0.0e5 as 0e4. Trailing zeros move into the exponent when the text has no point:
    // 1000 becomes 1e3 and 00012300 becomes 123e2. With a point they stay digits, so 100. is 100e0
    // and 1000.0 is 10000e-1. Leading zeros vanish, and a lone sign is read as zero.
    struct Case {
        const char* text;
        const char* parts;
    } cases[] = {
        {"-1.5", "-15e-1"},   {".05", "5e-2"},       {"0.05", "5e-2"},       {"1.5E-2", "15e-3"},
        {"007.100", "7100e-3"}, {"1e+05", "1e5"},    {"1.", "1e0"},          {"100.e2", "100e2"},
        {"1230.0", "12300e-1"}, {"1000", "1e3"},     {"00012300", "123e2"},  {"1000.0", "10000e-1"},
        {"10.50", "1050e-2"}, {"100.", "100e0"},     {"-0", "-0e0"},         {"-", "-0e0"},
        {"+", "0e0"},         {"0.000", "0e-3"},     {"-0.0", "-0e-1"},      {"0.", "0e0"},
        {"0e5", "0e5"},       {"000", "0e0"},        {"1e32767", "1e32767"}, {"1e-32767", "1e-32767"},
        {"1.5e32767", "15e32766"}, {"0.0e5", "0e4"}, {"+7", "7e0"},          {"1e0005", "1e5"},
    };
    for (const Case& c : cases) {
        // Each row gets a fresh object because an invalid mark survives later good parses and
        // would spill over into the next row.
        TDWExactNumericType value;
        value.FromString(c.text, static_cast<unsigned int>(strlen(c.text)));
        EXPECT_EQ(Parts(value), c.parts) << c.text;
        EXPECT_TRUE(value.IsValid());
    }
}

TEST(ExactNumericText, BadTextIsAStringError)
{
    // The list mixes bad characters, spaces before, inside or after the number, and exponents
    // beyond 32767 in either direction. Two rows pass the limit through their digits: 10e32767 is
    // 1e32768 once its zero moves to the exponent, and 0.5e-32767 is 5e-32768. All of them are
    // reported as string errors.
    for (const char* bad : {"", ".", "abc", " 12", "--1", ".e5", "12a", "1,5", " 1", "1 ", "1e5 ",
                            "0x10", "1e", "1e+", "1e 5", "1e +5", "1e5.5", "1e99999", "1.2.3", "..5",
                            "1e32768", "1e-32768", "10e32767", "0.5e-32767", "0.00x", "-.", "e5"}) {
        const std::string text(bad);
        const std::vector<std::string> params = {text, "ToString"};
        ExpectThrows<SupportException>([&] { N(text); }, "TDWNumericStringError", params);
        // With false the same text raises nothing, and IsValid is the caller's sign that the parse
        // failed.
        TDWExactNumericType quiet(text, false);
        EXPECT_FALSE(quiet.IsValid()) << text;
        // The throwing form leaves the value unmarked: a character error, not a range error.
        TDWExactNumericType marked;
        try {
            marked.Set(text, true);
            // ADD_FAILURE records the miss without leaving the loop, so the remaining texts are
            // still tried.
            ADD_FAILURE() << "no error: " << text;
        } catch (const SupportException&) {
        }
        EXPECT_TRUE(marked.IsValid()) << text;
    }
    TDWExactNumericType nullText;
    // The cast selects the character-pointer form of Set. Null text marks the value invalid in the
    // quiet form and raises std::logic_error in the throwing one, with or without an explicit
    // length.
    nullText.Set(static_cast<const char*>(nullptr), false);
    EXPECT_FALSE(nullText.IsValid());
    EXPECT_THROW(nullText.Set(static_cast<const char*>(nullptr), true), std::logic_error);
    EXPECT_THROW(nullText.Set(static_cast<const char*>(nullptr), 3u, true), std::logic_error);
    // There are 32767 zeros and then a 1, so the last digit stands at place 32768, one past the
    // limit. With one zero fewer, as below, the exponent is -32767 and the text is accepted.
    std::string longFraction = "0." + std::string(32767, '0') + "1";
    EXPECT_THROW(N(longFraction), SupportException);
    EXPECT_NO_THROW(N("0." + std::string(32766, '0') + "1"));
    // Exponents beyond a 16-bit scale, also from trailing zeros.
    EXPECT_EQ(N("1" + std::string(32767, '0')).GetExponent(), 32767);
    // 32768 digits: the precision stops at the largest 16-bit value.
    EXPECT_EQ(N("1e32767").GetPrecision(), 32767);
    // Here the precision is really 32767, the number of places after the point, whereas 1e32767
    // above has 32768 digits and is capped.
    EXPECT_EQ(N("1e-32767").GetPrecision(), 32767);
    EXPECT_THROW(N("1" + std::string(32768, '0')), SupportException);
    // The zeros of a fraction count as scale even when the value is zero, so the same 32767 limit
    // applies to text that has no other digits.
    EXPECT_EQ(N("0." + std::string(32767, '0')).GetScale(), 32767);
    EXPECT_THROW(N("0." + std::string(32768, '0')), SupportException);
}

TEST(ExactNumericText, DigitLimit)
{
    // The magnitude holds at most 134 significant digits. Leading zeros do not count, whether
    // before the point or after it, as the next checks show.
    const std::string nines134(134, '9');
    EXPECT_EQ(Text(N(nines134)), nines134);
    EXPECT_EQ(Text(N("-0.000" + nines134)), "-0.000" + nines134);
    TDWExactNumericType value;
    const std::string nines135(135, '9');
    // Too many digits is a range error, not a string error, and it marks the value invalid
    // although it also throws. Bad characters in the throwing form leave the mark alone.
    ExpectThrows<SupportException>([&] { value.Set(nines135, true); }, "TDWNumericOutOfRangeError",
                                   std::vector<std::string>{nines135, "ToString"});
    EXPECT_FALSE(value.IsValid());
    // The 200 zeros become the exponent, leaving one digit to store. Behind a point they are kept
    // as digits, 201 in all, so the next text is refused.
    EXPECT_EQ(Parts(N("1" + std::string(200, '0'))), "1e200");
    EXPECT_THROW(N("1." + std::string(200, '0')), SupportException);
    EXPECT_EQ(Parts(N("000" + nines134)), nines134 + "e0");
    // The mark outlives later good parses, until the value is reassigned.
    value.Set("5", true);
    EXPECT_FALSE(value.IsValid());
    EXPECT_EQ(Text(value), "5");
    // Copy construction yields an unmarked value, while the copy assignment below carries the mark
    // along. Code that passes such values around must know which of the two it uses.
    EXPECT_TRUE(TDWExactNumericType(value).IsValid());
    TDWExactNumericType assigned;
    assigned = value;
    EXPECT_FALSE(assigned.IsValid());
    // Assigning a plain integer clears the mark.
    value = 3;
    EXPECT_TRUE(value.IsValid());
}

TEST(ExactNumericText, PlainKeyAndScientificForms)
{
    // The key form drops trailing fraction zeros and the leading zero, so 1.50 gives 1.5 and 0.005
    // gives .005. The scientific form prints digits and exponent as stored, so 1000.0 stays
    // 10000e-1. Both write any zero in the table as a bare 0. A null plain form skips those
    // checks: 1e133 would take 134 digits in full, and its key is the single letter X.
    struct Case {
        const char* text;
        const char* withZero;
        const char* withoutZero;
        const char* key;
        const char* scientific;
    } cases[] = {
        {"-0", "0", "0", "0", "0"},
        {"0.000", "0.000", "0.000", "0", "0"},
        {"-0.00", "0.00", "0.00", "0", "0"},
        {"1000", "1000", "1000", "1000", "1e3"},
        {"1000.0", "1000.0", "1000.0", "1000", "10000e-1"},
        {"0.005", "0.005", ".005", ".005", "5e-3"},
        {"-0.005", "-0.005", "-.005", "-.005", "-5e-3"},
        {"1.50", "1.50", "1.50", "1.5", "150e-2"},
        {"1.00", "1.00", "1.00", "1", "100e-2"},
        {"15e-1", "1.5", "1.5", "1.5", "15e-1"},
        {"15e1", "150", "150", "150", "15e1"},
        {"123e3", "123000", "123000", "123000", "123e3"},
        {"0.5", "0.5", ".5", ".5", "5e-1"},
        {"12.5", "12.5", "12.5", "12.5", "125e-1"},
        {"1e133", nullptr, nullptr, "X", "1e133"},
    };
    for (const Case& c : cases) {
        const TDWExactNumericType value = N(c.text);
        if (c.withZero) {
            EXPECT_EQ(value.ToString(true), c.withZero) << c.text;
            EXPECT_EQ(value.ToString(false), c.withoutZero) << c.text;
            unsigned int length = 0;
            // This form allocates the text itself. The caller must release it with delete[], and
            // the length it reports leaves out the closing NUL.
            char* owned = value.ToCharArray(length, false);
            EXPECT_STREQ(owned, c.withoutZero);
            EXPECT_EQ(length, strlen(c.withoutZero));
            delete[] owned;
            // Into the caller's bytes: the text, its NUL and two spare bytes, or
            // nothing at all.
            const size_t need = strlen(c.withZero) + 3;
            std::vector<char> room(need, '#');
            EXPECT_TRUE(value.ToCharArray(room.data(), static_cast<unsigned>(need), length, true));
            EXPECT_STREQ(room.data(), c.withZero);
            EXPECT_EQ(length, strlen(c.withZero));
            // One byte less than needed must give false and leave the buffer alone. The '#'
            // filling would reveal even a partial write.
            std::vector<char> small(need - 1, '#');
            EXPECT_FALSE(value.ToCharArray(small.data(), static_cast<unsigned>(need - 1), length, true));
            EXPECT_EQ(std::string(need - 1, '#'), std::string(small.begin(), small.end()));
        }
        // Neither ToCharKey nor ToCharArrayInScientific is told the size of the buffer, so the
        // caller has to provide enough room for the longest result.
        char key[140];
        EXPECT_EQ(value.ToCharKey(key), strlen(c.key));
        EXPECT_STREQ(key, c.key) << c.text;
        char scientific[160];
        EXPECT_EQ(value.ToCharArrayInScientific(scientific), strlen(c.scientific));
        EXPECT_STREQ(scientific, c.scientific) << c.text;
    }
    // A value of 301 written digits is allowed because its stored magnitude is a single 1. The
    // string form spells it out in full, well beyond the 134 digits a magnitude can have.
    const TDWExactNumericType wide(std::string("1") + std::string(300, '0'), true);
    EXPECT_EQ(wide.ToString(true), "1" + std::string(300, '0'));
}

TEST(ExactNumericText, BytesStructsAndQueries)
{
    // The bytes run from least to most significant: 01 02 is 0x0201, or 513. With false for the
    // sign and a scale of 2 that reads as -5.13.
    const unsigned char bytes[5] = {0x01, 0x02, 0x00, 0x00, 0x00};
    TDWExactNumericType v(bytes, 5, false, 2);
    EXPECT_EQ(Text(v), "-5.13");
    // The count is in whole 32-bit words, so 513 takes 4 bytes although 5 were passed in.
    EXPECT_EQ(v.GetByteCount(), 4u);
    const std::vector<std::string> negative = {"Negative value length", "Set"};
    ExpectThrows<SupportException>([&] { v.Set(bytes, -1, true, 0, true); },
                                   "TDWNumericOutOfRangeError", negative);
    const std::vector<std::string> tooLong = {"Value length out-of-range", "Set"};
    // The magnitude ends at 56 bytes, so 57 is the first length refused. The array has just 5
    // bytes, so this call depends on the length being rejected before any byte is read.
    ExpectThrows<SupportException>([&] { v.Set(bytes, 57, true, 0, true); },
                                   "TDWNumericOutOfRangeError", tooLong);
    EXPECT_EQ(Text(v), "-5.13");
    // The quiet form marks the value invalid but keeps its old digits, so a caller that ignores
    // IsValid would go on working with -5.13.
    v.Set(bytes, 57, true, 0, false);
    EXPECT_FALSE(v.IsValid());
    EXPECT_EQ(Text(v), "-5.13");

    SQL_NUMERIC_STRUCT s = {};
    // The stated precision has no influence on the result: 99 is nonsense for a five-digit number
    // and the value still reads as -12.345.
    s.precision = 99;
    s.scale = 3;
    // A sign of 2 is read as negative and a sign of 1, further down, as positive.
    s.sign = 2;
    s.val[0] = 0x39;
    s.val[1] = 0x30;  // 12345
    EXPECT_EQ(Text(TDWExactNumericType(s)), "-12.345");
    s.sign = 1;
    // The extra argument replaces the scale in the struct, so 12345 is read with one decimal place
    // instead of three.
    EXPECT_EQ(Text(TDWExactNumericType(s, 1)), "1234.5");

    // Precision counts the places needed to write the number. Zero needs 1, 0.005 needs 3 for its
    // places after the point, and 12300 needs 5 although it is stored as 123e2.
    EXPECT_EQ(N("0").GetPrecision(), 1);
    EXPECT_EQ(N("0.005").GetPrecision(), 3);
    EXPECT_EQ(N("12300").GetPrecision(), 5);
    EXPECT_EQ(N("12.345").GetPrecision(), 5);
    // The size is what the largest number of that many digits needs: 99 fits one byte, 999 takes
    // two, and 38 nines take 16. At 135 digits it is 57 bytes, one more than a magnitude has.
    // Precision 0 gives 1, and a negative precision or one above 135 gives -1.
    struct Bytes {
        short precision;
        short bytes;
    } sizes[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {38, 16}, {39, 17}, {135, 57}, {136, -1}, {-1, -1}};
    for (const Bytes& b : sizes)
        EXPECT_EQ(TDWExactNumericType::ComputeMaximumNumberBytesForPrecision(b.precision), b.bytes)
            << b.precision;

    TDWExactNumericType stored = N("1.5");
    // The intact value must pass first, which ties the error below to the changed sign byte.
    TDWExactNumericType::Validate(nullptr, &stored, sizeof stored);
    // The sign byte follows the exponent and the magnitude.
    reinterpret_cast<signed char*>(&stored)[sizeof(int32_t) + sizeof(LargeInteger)] = 3;
    ExpectThrows<SupportException>(
        [&] { TDWExactNumericType::Validate(nullptr, &stored, sizeof stored); }, "InvalidNumeric");
}

TEST(ExactNumericArithmetic, SumsProductsQuotientsRemainders)
{
    // A sum uses the smaller exponent of its operands: 15e2 + 3 is 1503e0. A product adds the
    // exponents and keeps trailing zeros, so 1.5 * -0.2 is -30e-2. A sum that cancels takes the
    // sign of the second addend, as in 5 + -5 giving -0. A remainder takes the sign of the
    // dividend and the finer scale: 7 % 2.5 is 20e-1. Zero divided by zero is zero, with no error.
    struct Case {
        const char* x;
        char op;
        const char* y;
        const char* parts;
    } cases[] = {
        {"1.5", '+', "0.25", "175e-2"},  {"5", '+', "-5", "-0e0"},     {"-5", '+', "5", "0e0"},
        {"15e2", '+', "3", "1503e0"},    {"0", '/', "0", "0e0"},
        {"7", '%', "3", "1e0"},          {"-7", '%', "3", "-1e0"},     {"7", '%', "-3", "1e0"},
        {"7.5", '%', "2", "15e-1"},      {"7", '%', "2.5", "20e-1"},   {"3", '%', "7", "3e0"},
        {"500", '%', "5", "0e0"},        {"5", '%', "500", "5e0"},     {"0", '%', "0", "0e0"},
        {"1.5", '*', "-0.2", "-30e-2"},  {"0", '*', "-3", "-0e0"},     {"2.5", '-', "2.50", "-0e-2"},
    };
    for (const Case& c : cases) {
        const TDWExactNumericType x = N(c.x);
        const TDWExactNumericType y = N(c.y);
        TDWExactNumericType r;
        switch (c.op) {
        case '+': r = x + y; break;
        case '-': r = x - y; break;
        case '*': r = x * y; break;
        case '/': r = x / y; break;
        case '%': r = x % y; break;
        }
        EXPECT_EQ(Parts(r), c.parts) << c.x << c.op << c.y;
    }
    EXPECT_EQ(Text(N("5") + N("-5")), "0");
    // The quotient is a bare 1e1 with no zeros padded on, unlike 6 / 3 below.
    EXPECT_EQ(Parts(TDWExactNumericType(10) / N("1.0")), "1e1");
    // The dividend is widened to 134 digits and then divided as an integer. For 1 / 3 that is a 1
    // with 133 zeros over 3, giving 133 threes and an exponent of -133. The rest is cut off, and
    // exact quotients keep their padding: 6 / 3 is a 2 with 133 zeros.
    EXPECT_EQ(Parts(N("1") / N("3")), std::string(133, '3') + "e-133");
    EXPECT_EQ(Parts(N("1") / N("4")), "25" + std::string(131, '0') + "e-133");
    EXPECT_EQ(Parts(N("6") / N("3")), "2" + std::string(133, '0') + "e-133");
    EXPECT_EQ(Parts(N("0.7") / N("2")), "35" + std::string(132, '0') + "e-134");
    // The dividend is 1e134. Widening its single digit uses up 133 of the 134 powers of ten, which
    // leaves an exponent of 1.
    EXPECT_EQ((N("1" + std::string(134, '0')) / N("7")).GetExponent(), 1);
    EXPECT_EQ(Text(N("6") / N("3")), "2." + std::string(133, '0'));

    const std::vector<std::string> plus = {"+"};
    // Aligned to exponent 0 the sum would need 135 digits. Sums are not rounded to fit but fail.
    // 1e133 + 1 has 134 digits and is the widest sum of this shape that works.
    ExpectThrows<SupportException>([] { (void)(N("1e134") + N("1")); }, "TDWNumericArithmeticError",
                                   plus);
    EXPECT_EQ((N("1e133") + N("1")).GetMagnitude().DigitCount(), 134);
    // Aligning 1 to the exponent -140 would take 141 digits, so a tiny addend raises the same
    // error as a huge one.
    ExpectThrows<SupportException>([] { (void)(N("1e-140") + N("1")); },
                                   "TDWNumericArithmeticError", plus);
    ExpectThrows<SupportException>([] { (void)(N("1e-140") + 1); }, "TDWNumericArithmeticError",
                                   plus);
    // A zero divisor is an error when the dividend is not zero, in contrast to the 0 / 0 and 0 % 0
    // rows above.
    ExpectThrows<InvalidArgumentException>([] { (void)(N("1") / N("0")); }, "InvalidArgumentParam");
    ExpectThrows<InvalidArgumentException>([] { (void)(N("7") % N("0")); }, "InvalidArgumentParam");

    EXPECT_EQ(Parts(N("15e2") + 3), "1503e0");
    EXPECT_EQ(Parts(N("1.25") + -2), "-75e-2");
    EXPECT_EQ(Parts(N("1.5") * -2), "-30e-1");
    // 4000000000 does not fit a signed 32-bit integer, so a detour through int would change the
    // product.
    EXPECT_EQ(Parts(N("1.5") * 4000000000u), "60000000000e-1");
    // The smallest 64-bit integer has no literal of its own, hence the subtraction. Its magnitude,
    // 2^63, does not fit the signed type, so the operator cannot simply negate it. 15 times 2^63
    // is 138350580552821637120.
    EXPECT_EQ(Parts(N("-1.5") * (-9223372036854775807ll - 1)), "138350580552821637120e-1");
    EXPECT_EQ(Parts(N("1.5") * 3ull), "45e-1");
    EXPECT_EQ(Parts(N("7") / 2ull), "35" + std::string(132, '0') + "e-133");
    // Unary minus changes its operand in place: the bare statement below turns v itself from 2.5
    // into -2.5.
    TDWExactNumericType v = N("2.5");
    -v;
    EXPECT_EQ(Text(v), "-2.5");
    v *= N("-2");
    EXPECT_EQ(Parts(v), "50e-1");
    v *= -3;
    EXPECT_EQ(Parts(v), "-150e-1");
    v += 1;
    EXPECT_EQ(Parts(v), "-140e-1");
    v -= N("0.01");
    EXPECT_EQ(Parts(v), "-1401e-2");
    // Dividing by 1 still widens the dividend: -1401e-2 gets 130 more zeros. The remainder by 5
    // keeps that scale, which is why -4.01 prints with 130 trailing zeros.
    v /= N("1");
    v %= N("5");
    EXPECT_EQ(Text(v), "-4.01" + std::string(130, '0'));
}

TEST(ExactNumericArithmetic, ScaleRoundTruncateAdjust)
{
    // Digits lost after the point merely report a loss, and they are cut, not rounded: -12.399
    // becomes -12.39. Losing a nonzero digit of the whole part is out of range. At scale -1,
    // 10.045 gives 10 with a loss, but 12.000 fails because its 2 would go. Dropping zeros is no
    // loss, as in 12.300 at scale 1.
    struct Case {
        const char* value;
        short scale;
        const char* result;  // nullptr: out of range
        bool lost;
    } cases[] = {
        {"12.345", 1, "12.3", true},    {"12.345", 5, "12.34500", false}, {"12.300", 1, "12.3", false},
        {"12300", -2, "12300", false},  {"12345", -2, nullptr, true},     {"10.045", -1, "10", true},
        {"0.05", -1, "0", true},        {"12.000", -1, nullptr, false},   {"-12.399", 2, "-12.39", true},
    };
    for (const Case& c : cases) {
        TDWExactNumericType v = N(c.value);
        bool outOfRange = false;
        const bool lost = v.SetScale(c.scale, outOfRange);
        EXPECT_EQ(outOfRange, c.result == nullptr) << c.value;
        // For a row that is out of range neither the value nor the returned flag is checked, so
        // the lost entry of such a row has no effect.
        if (c.result) {
            EXPECT_EQ(Text(v), c.result) << c.value;
            EXPECT_EQ(v.GetScale(), c.scale);
            EXPECT_EQ(lost, c.lost) << c.value;
        }
    }
    // Without the out-of-range argument the same call throws where the other form sets the flag.
    EXPECT_TRUE(N("10.045").SetScale(-1));
    EXPECT_THROW(N("12.000").SetScale(-1), SupportException);
    TDWExactNumericType big = N("1e100");
    bool outOfRange = false;
    // Scale 100 would need a 1 followed by 200 zeros, far beyond 134 digits. The refused call
    // leaves the value as it was, with its exponent still 100.
    EXPECT_FALSE(big.SetScale(100, outOfRange));
    EXPECT_TRUE(outOfRange);
    EXPECT_EQ(big.GetExponent(), 100);

    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. Truncation goes towards zero. A
    // negative scale works on the whole part, so 1250 at -2 gives 1300 or 1200. A scale finer than
    // the value pads with zeros, as in 1.500.
    struct Rounding {
        const char* value;
        short scale;
        const char* rounded;
        const char* truncated;
    } rounding[] = {
        {"1.5", 0, "2", "1"},         {"2.5", 0, "3", "2"},           {"-2.5", 0, "-3", "-2"},
        {"-12.345", 2, "-12.35", "-12.34"}, {"0.4", 0, "0", "0"},     {"9.5", 0, "10", "9"},
        {"-12.355", 2, "-12.36", "-12.35"}, {"1.5", 3, "1.500", "1.500"}, {"1250", -2, "1300", "1200"},
    };
    for (const Rounding& r : rounding) {
        EXPECT_EQ(Text(N(r.value).Round(r.scale)), r.rounded) << r.value;
        EXPECT_EQ(Text(N(r.value).Truncate(r.scale)), r.truncated) << r.value;
    }
    const std::vector<std::string> roundParams = {"Round"};
    ExpectThrows<SupportException>([] { N("1e100").Round(100); }, "TDWNumericArithmeticError",
                                   roundParams);
    ExpectThrows<SupportException>([] { N("1e100").Truncate(100); }, "TDWNumericArithmeticError");

    bool truncated = false;
    // Adjust takes precision and then scale, and it cuts: rounding would have given 12.35. The
    // result has four digits, so a precision of 4 is enough as well, and the flag may be null.
    EXPECT_EQ(Text(N("12.345").Adjust(5, 2, &truncated)), "12.34");
    EXPECT_TRUE(truncated);
    EXPECT_EQ(Text(N("12.345").Adjust(4, 2, nullptr)), "12.34");
    ExpectThrows<SupportException>([] { N("12.345").Adjust(3, 5, nullptr); },
                                   "TDWNumericOutOfRangeError",
                                   std::vector<std::string>{"12.345", "Adjust"});
    // Scale -1 would drop the 2 of the whole part. That is an arithmetic error, while a precision
    // that is too small is a range error.
    ExpectThrows<SupportException>([] { N("12.345").Adjust(10, -1, nullptr); },
                                   "TDWNumericArithmeticError");
    // A precision of 0 is refused even for the value zero.
    ExpectThrows<SupportException>([] { N("0").Adjust(0, 0, nullptr); }, "TDWNumericOutOfRangeError");
    // Losing all significant digits is still a truncation and not a range error, as long as they
    // stand after the point.
    EXPECT_EQ(Text(N("0.005").Adjust(1, 1, &truncated)), "0.0");
    EXPECT_TRUE(truncated);

    TDWExactNumericType m = N("12.345");
    // The digits stay and the exponent moves: 12345e-3 becomes 12345e-2.
    m.MultiplyByTenToThePowerOf(1);
    EXPECT_EQ(Parts(m), "12345e-2");
    TDWExactNumericType one = N("1");
    // The method changes the object in place, so it is reset to 1 before the next step. From 1 the
    // accepted powers run from -135 to 133, where 10^133 is the largest with 134 digits.
    EXPECT_NO_THROW(one.MultiplyByTenToThePowerOf(133));
    one = N("1");
    EXPECT_NO_THROW(one.MultiplyByTenToThePowerOf(-135));
    one = N("1");
    ExpectThrows<SupportException>([&] { one.MultiplyByTenToThePowerOf(134); },
                                   "TDWNumericArithmeticError",
                                   std::vector<std::string>{"MultiplyByTenToThePowerOf"});
    EXPECT_THROW(one.MultiplyByTenToThePowerOf(-136), SupportException);

    // The fraction comes back as an integer of the requested number of digits, without its sign:
    // 12.345 gives 345 for three digits and 34500 for five. Asking for fewer digits than there are
    // cuts the rest and sets the truncated flag.
    struct Fraction {
        const char* value;
        unsigned short digits;
        uint32_t result;
        bool truncated;
    } fractions[] = {{"12.345", 3, 345, false}, {"12.345", 2, 34, true}, {"12.345", 5, 34500, false},
                     {"0.5", 9, 500000000, false}, {"0.5", 0, 0, true}, {"-12.345", 3, 345, false},
                     {"12", 3, 0, false}};
    for (const Fraction& f : fractions) {
        bool t = false;
        bool o = false;
        EXPECT_EQ(N(f.value).GetFraction(t, o, f.digits), f.result) << f.value;
        EXPECT_EQ(t, f.truncated) << f.value;
        EXPECT_FALSE(o);
    }
    // The question is about the value and not the scale: 12.000 has three places but no fraction.
    EXPECT_FALSE(N("12.000").HasFraction());
    EXPECT_TRUE(N("12.345").HasFraction());
    EXPECT_FALSE(N("12e3").HasFraction());
}

TEST(ExactNumericConversions, FromBinaryFloatingPoint)
{
    // A double is taken with 17 significant digits and a float with 9, enough to get the same
    // binary value back. So 1.0 carries 16 zeros and 0.1 shows its binary error in the last digit.
    // The 16-digit whole number below gets no extra zero, and the sign of -0.0 is dropped.
    EXPECT_EQ(Text(TDWExactNumericType(1.0)), "1.0000000000000000");
    EXPECT_EQ(Parts(TDWExactNumericType(-0.0)), "0e0");
    EXPECT_EQ(Text(TDWExactNumericType(0.1)), "0.10000000000000001");
    EXPECT_EQ(Parts(TDWExactNumericType(9007199254740992.0)), "9007199254740992e0");
    EXPECT_EQ(Parts(TDWExactNumericType(1.0f)), "100000000e-8");
    EXPECT_EQ(Parts(TDWExactNumericType(0.1f)), "100000001e-9");
    for (double special : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
        // Starting at 5 shows that infinity and NaN replace the old value by zero as well as
        // marking it invalid.
        TDWExactNumericType value(5);
        value = special;
        EXPECT_FALSE(value.IsValid());
        EXPECT_TRUE(value.IsZero());
    }
    for (float special : {HUGE_VALF, -HUGE_VALF, std::nanf("")}) {
        TDWExactNumericType value(special);
        EXPECT_FALSE(value.IsValid());
    }
    TDWExactNumericType back(2.5);
    EXPECT_TRUE(back.IsValid());
}

// Every double comes back from its decimal value, subnormals and extremes too.
TEST(ExactNumericConversions, DoubleBitPatternsRoundTrip)
{
    // The driver's reader: the oracle is correctly rounded.
    plenth_test::FloatReader reader;
    std::mt19937_64 random(424242);
    // In order these are the smallest and largest subnormal, the smallest normal, the largest
    // finite double, 1.0, and the smallest subnormal with a minus sign.
    std::vector<uint64_t> patterns = {0x0000000000000001ull, 0x000FFFFFFFFFFFFFull,
                                      0x0010000000000000ull, 0x7FEFFFFFFFFFFFFFull,
                                      0x3FF0000000000000ull, 0x8000000000000001ull};
    for (int i = 0; i < 200000; ++i)
        patterns.push_back(random());
    // The mask clears the exponent bits and keeps the sign and the 52 fraction bits, which makes
    // the value subnormal or zero. Plain random patterns would hardly ever hit that range.
    for (int i = 0; i < 20000; ++i)
        patterns.push_back(random() & 0x800FFFFFFFFFFFFFull);  // subnormals
    int checked = 0;
    for (uint64_t bits : patterns) {
        double x;
        memcpy(&x, &bits, sizeof x);
        if (!std::isfinite(x))
            continue;
        // Starting from true proves that the conversion clears the flag itself.
        bool overflow = true;
        const double back = TDWExactNumericType(x).ToDouble(overflow);
        ASSERT_FALSE(overflow) << std::hex << bits;
        // A negative zero returns as a positive one, so zeros are compared by value. Everything
        // else must match bit for bit.
        if (x == 0.0)
            ASSERT_EQ(back, 0.0);
        else
            ASSERT_EQ(memcmp(&back, &x, sizeof x), 0) << std::hex << bits << " " << back;
        ++checked;
    }
    // Infinities and NaNs are skipped, and this count guards against the loop passing because it
    // skipped nearly everything.
    EXPECT_GT(checked, 200000);
}

TEST(ExactNumericConversions, FloatRoundTripAndToSingle)
{
    std::mt19937 random(99);
    for (int i = 0; i < 100000; ++i) {
        const uint32_t bits = random();
        float x;
        memcpy(&x, &bits, sizeof x);
        if (!std::isfinite(x))
            continue;
        bool overflow = true;
        const float back = TDWExactNumericType(x).ToSingle(overflow);
        ASSERT_FALSE(overflow) << std::hex << bits;
        if (x == 0.0f)
            ASSERT_EQ(back, 0.0f);
        else
            ASSERT_EQ(memcmp(&back, &x, sizeof x), 0) << std::hex << bits;
    }
    bool overflow = false;
    // 16777217 is 2^24 + 1 and lies exactly between two floats. It goes up to 16777218, whereas
    // rounding half to even would give 16777216.
    EXPECT_EQ(N("16777217").ToSingle(overflow), 16777218.0f);
    // 1e-45 is more than half of the smallest subnormal, about 1.4e-45, so it rounds up to it.
    // 1e-46 is far below half: it gives 0 and sets the overflow flag, although it is an underflow.
    const float tiny = N("1e-45").ToSingle(overflow);
    EXPECT_FALSE(overflow);
    EXPECT_EQ(tiny, std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(N("1e-46").ToSingle(overflow), 0.0f);
    EXPECT_TRUE(overflow);
    // The minus sign of a zero read from text survives the conversion to float.
    const float negativeZero = N("-0").ToSingle(overflow);
    EXPECT_FALSE(overflow);
    EXPECT_TRUE(std::signbit(negativeZero));
    // Just below the smallest normal float, rounding up to it.
    const float smallest = N("1.17549433e-38").ToSingle(overflow);
    EXPECT_FALSE(overflow);
    EXPECT_EQ(smallest, FLT_MIN);
    EXPECT_EQ(N("3.4e38").ToSingle(overflow), 3.4e38f);
    N("3.5e38").ToSingle(overflow);
    EXPECT_TRUE(overflow);
    // The error carries the value written out in full, 35 and 37 zeros, followed by the name of
    // the target type.
    ExpectThrows<SupportException>([] { N("3.5e38").GetSingle(); }, "TDWNumericOutOfRangeError",
                                   std::vector<std::string>{"35" + std::string(37, '0'), "single"});
}

TEST(ExactNumericConversions, ToDoubleAndIntegers)
{
    bool overflow = false;
    // An overflow returns 0 with the flag set, not infinity, so the result means nothing until the
    // flag has been looked at. GetDouble without a flag throws instead.
    EXPECT_EQ(N("1e309").ToDouble(overflow), 0.0);
    EXPECT_TRUE(overflow);
    EXPECT_EQ(N("-1e309").ToDouble(overflow), 0.0);
    EXPECT_TRUE(overflow);
    EXPECT_THROW(N("1e309").GetDouble(), SupportException);
    EXPECT_EQ(N("1.7976931348623157e308").GetDouble(), DBL_MAX);
    EXPECT_EQ(N("-12.5").GetDouble(overflow), -12.5);
    // For a double an underflow to zero leaves the flag clear, unlike ToSingle with 1e-46.
    EXPECT_EQ(N("1e-400").ToDouble(overflow), 0.0);
    EXPECT_FALSE(overflow);

    // Lower-case letters stand for the signed widths of 8, 16, 32 and 64 bits and capitals for the
    // unsigned ones. The fraction is cut before the range is checked: 127.9 fits int8 as 127, and
    // -0.5 fits the unsigned types as 0 while -1.5 does not. Where all signed widths overflow the
    // expected value is a mere filler.
    struct Case {
        const char* value;
        int64_t expected;  // checked when it fits
        const char* overflowIn;  // widths that overflow, by letter: b s i l B S I L
    } cases[] = {
        {"127.9", 127, ""},          {"-128.9", -128, "BSIL"},  {"128", 128, "b"},
        {"-0.5", 0, ""},             {"-1", -1, "BSIL"},        {"0.5", 0, ""},
        {"-1.5", -1, "BSIL"},        {"1000", 1000, "bB"},      {"1e200", 0, "bsilBSIL"},
        {"18446744073709551615", 0, "bsilBSI"},                 {"65535", 65535, "bsB"},
        {"-2147483648", -2147483648ll, "bsBSIL"},               {"0", 0, ""},
    };
    for (const Case& c : cases) {
        const TDWExactNumericType v = N(c.value);
        const std::string flags = c.overflowIn;
        // Both directions are checked: a flag that is missing and a flag raised for a width the
        // row does not list.
        auto expectFlag = [&](char width, bool flag) {
            EXPECT_EQ(flag, flags.find(width) != std::string::npos) << c.value << " " << width;
        };
        bool f = false;
        int64_t got = v.GetInt8(f);
        expectFlag('b', f);
        if (!f) {
            EXPECT_EQ(got, c.expected) << c.value;
        }
        got = v.GetInt16(f);
        expectFlag('s', f);
        if (!f) {
            EXPECT_EQ(got, c.expected) << c.value;
        }
        got = v.GetInt32(f);
        expectFlag('i', f);
        if (!f) {
            EXPECT_EQ(got, c.expected) << c.value;
        }
        got = v.GetInt64(f);
        expectFlag('l', f);
        if (!f) {
            EXPECT_EQ(got, c.expected) << c.value;
        }
        // For the unsigned widths just the flag is checked; the returned numbers are covered by
        // the separate checks after the loop.
        v.GetUInt8(f);
        expectFlag('B', f);
        v.GetUInt16(f);
        expectFlag('S', f);
        v.GetUInt32(f);
        expectFlag('I', f);
        v.GetUInt64(f);
        expectFlag('L', f);
    }
    // On overflow the low bits come back: 1000 is 3 * 256 + 232.
    EXPECT_EQ(N("1000").GetUInt8(overflow), 232);
    EXPECT_TRUE(overflow);
    EXPECT_EQ(N("18446744073709551615").GetUInt64(), 18446744073709551615ull);
    ExpectThrows<SupportException>([] { N("128").GetInt8(); }, "TDWNumericOutOfRangeError",
                                   std::vector<std::string>{"128", "int8"});
    ExpectThrows<SupportException>([] { N("-1").GetUInt32(); }, "TDWNumericOutOfRangeError",
                                   std::vector<std::string>{"-1", "uint32"});
    // The sign of a zero is ignored here, so -0 counts as positive.
    EXPECT_TRUE(N("-0").IsPositive());
    EXPECT_FALSE(N("-0.1").IsPositive());
    EXPECT_TRUE(N("-0.99").IsMagnitudeLessthan1());
    EXPECT_FALSE(N("1.00").IsMagnitudeLessthan1());
}

std::string Bytes(const SQL_NUMERIC_STRUCT& in_s)
{
    unsigned int words[4];
    // The 16 value bytes are copied into four 32-bit words, least significant first. That matches
    // the byte order of the struct on a little-endian machine.
    memcpy(words, in_s.val, sizeof words);
    LargeInteger m(words, static_cast<unsigned short>(4));
    // std::to_string prints the small integer fields as numbers; streamed directly,
    // character-sized fields would come out as characters.
    return std::to_string(in_s.precision) + "," + std::to_string(in_s.scale) + "," +
           std::to_string(in_s.sign) + "," + Str(m);
}

TEST(ExactNumericConversions, SqlNumericStruct)
{
    // Without a requested format the struct gets the value's own precision and scale. A positive
    // exponent is written out, so 5e3 becomes 5000 with scale 0. The scale stops at 127, which
    // pushes all digits of 123e-130 out and reports truncation. A 40-digit value is cut to 38 by
    // giving up fraction digits. 1e38 has no fraction to give up: it is out of range, yet the
    // fields are filled.
    struct Own {
        const char* value;
        const char* fields;  // precision, scale, sign, magnitude
        bool outOfRange;
        bool truncated;
    } own[] = {
        {"123.45", "5,2,1,12345", false, false},
        {"5e3", "4,0,1,5000", false, false},
        {"0.00000", "5,5,1,0", false, false},
        {"-7", "1,0,0,7", false, false},
        {"123e-130", "127,127,1,0", false, true},
        {"1e38", "39,0,1,100000000000000000000000000000000000000", true, false},
        {"1.234567890123456789012345678901234567891", "38,37,1,12345678901234567890123456789012345678",
         false, true},
    };
    for (const Own& o : own) {
        SQL_NUMERIC_STRUCT s = {};
        bool outOfRange = false;
        bool truncated = false;
        N(o.value).ToSqlNumericStruct(s, outOfRange, truncated);
        EXPECT_EQ(Bytes(s), o.fields) << o.value;
        EXPECT_EQ(outOfRange, o.outOfRange) << o.value;
        EXPECT_EQ(truncated, o.truncated) << o.value;
    }
    SQL_NUMERIC_STRUCT untouched;
    memset(&untouched, 0x5A, sizeof untouched);
    bool outOfRange = false;
    bool truncated = false;
    // 2^128 is the first value that does not fit the 16 bytes. In this case the struct is not
    // touched at all, unlike for 1e38, which has too many digits but still fits.
    TDWExactNumericType(Str(Pow2(128)), true).ToSqlNumericStruct(untouched, outOfRange, truncated);
    EXPECT_TRUE(outOfRange);
    EXPECT_EQ(untouched.precision, 0x5A);
    EXPECT_EQ(untouched.val[15], 0x5A);
    // This form returns a new struct that the caller must delete.
    SQL_NUMERIC_STRUCT* owned = N("-1.5").ToSqlNumericStruct(outOfRange, truncated);
    EXPECT_EQ(Bytes(*owned), "2,1,0,15");
    delete owned;

    // The requested precision and scale are written as given, even when the value needs fewer
    // digits. At scale 38 the number 1 would need 39 digits and fails, while scale 37 makes
    // exactly 38. Scale -2 stores 12300 as 123. A precision of 0 is refused, for zero too.
    struct Target {
        const char* value;
        short precision;
        short scale;
        const char* fields;  // nullptr: out of range
        bool truncated;
    } targets[] = {
        {"123.45", 10, 1, "10,1,1,1234", true}, {"123.45", 4, 2, nullptr, false},
        {"123.45", 5, -1, nullptr, true},       {"12300", 5, -2, "5,-2,1,123", false},
        {"0", 0, 0, nullptr, false},            {"1", 38, 38, nullptr, false},
        {"1", 38, 37, "38,37,1,10000000000000000000000000000000000000", false},
    };
    for (const Target& t : targets) {
        SQL_NUMERIC_STRUCT s = {};
        N(t.value).ToSqlNumericStruct(s, t.precision, t.scale, outOfRange, truncated);
        EXPECT_EQ(outOfRange, t.fields == nullptr) << t.value;
        EXPECT_EQ(truncated, t.truncated) << t.value;
        if (t.fields) {
            EXPECT_EQ(Bytes(s), t.fields) << t.value;
        }
    }
}

TEST(ExactNumericOrder, CompareSortKeysAndHash)
{
    EXPECT_EQ(N("0").Compare(N("-0.0")), 0);
    EXPECT_TRUE(N("-1") < N("0"));
    EXPECT_TRUE(N("0") < N("0.001"));
    EXPECT_TRUE(N("1.5") == N("1.50"));
    EXPECT_TRUE(N("1e200") > N("1" + std::string(100, '0')));
    EXPECT_TRUE(N("-1e200") < N("-1" + std::string(100, '0')));
    EXPECT_TRUE(N("1e-200") < N("1e-100"));
    EXPECT_TRUE(N("2") > 1);
    EXPECT_TRUE(N("-2") < -1);
    EXPECT_TRUE(N("1.0") == 1);
    EXPECT_TRUE(N("1.0") <= 1);
    EXPECT_TRUE(N("1.0") >= 1);
    EXPECT_TRUE(N("1.01") != N("1.0"));

    // Ascending order, with neighbours that share leading digits but differ in length or exponent,
    // such as 0.1, 0.101 and 0.11, or 1.5 and 10.
    const char* ordered[] = {"-1e100", "-2", "-1.5", "-1.05", "-1", "-0.1", "0", "0.001", "0.1",
                             "0.101", "0.11", "1", "1.5", "10", "15", "1e100"};
    std::vector<std::vector<unsigned char>> keys;
    for (const char* text : ordered) {
        const TDWExactNumericType v = N(text);
        unsigned char key[140];
        const unsigned int length = v.GetSortKey(key, sizeof key);
        // GetSortKeyLength is an upper bound, and the key itself may be shorter.
        ASSERT_LE(length, v.GetSortKeyLength());
        keys.emplace_back(key, key + length);
        const TDWExactNumericType back(key, length, true);
        EXPECT_TRUE(back == v) << text;
        EXPECT_TRUE(back.IsValid());
    }
    // Vectors of unsigned char compare byte by byte, with a shorter prefix first. Plain byte order
    // of the keys must therefore equal numeric order.
    for (size_t i = 1; i < keys.size(); ++i)
        EXPECT_TRUE(keys[i - 1] < keys[i]) << ordered[i - 1] << " < " << ordered[i];
    unsigned char key[140];
    EXPECT_EQ(N("1").GetSortKey(key, 140), 7u);
    EXPECT_EQ(std::vector<unsigned char>(key, key + 7),
              (std::vector<unsigned char>{0x01, 0x80, 0x00, 0x00, 0x01, 0x21, 0x00}));
    // The first byte separates negative from positive. After it the key of -1 is the bitwise
    // complement of the key of 1, which makes larger magnitudes sort lower among negatives.
    N("-1").GetSortKey(key, 140);
    EXPECT_EQ(std::vector<unsigned char>(key, key + 7),
              (std::vector<unsigned char>{0x00, 0x7F, 0xFF, 0xFF, 0xFE, 0xDE, 0xFF}));
    // Zero drops its sign and scale and gets one fixed key of 6 bytes. It sorts after the
    // negatives through its first byte and before the positives through the zeros that follow.
    EXPECT_EQ(N("-0.00").GetSortKey(key, 140), 6u);
    EXPECT_EQ(std::vector<unsigned char>(key, key + 6),
              (std::vector<unsigned char>{0x01, 0, 0, 0, 0, 0}));
    // A key keeps the value but not the scale: 1.50 comes back as 15e-1.
    const unsigned int length = N("1.50").GetSortKey(key, 140);
    EXPECT_EQ(Parts(TDWExactNumericType(key, length, true)), "15e-1");
    N("10").GetSortKey(key, 140);
    EXPECT_EQ(Parts(TDWExactNumericType(key, 7, true)), "1e1");
    const std::string max(134, '7');
    // Two digits share a byte, so 134 digits take 67 bytes on top of the 6 that a zero needs.
    EXPECT_EQ(N(max).GetSortKey(key, 140), 6u + 67u);
    EXPECT_EQ(Text(TDWExactNumericType(key, 73, true)), max);

    // Values that compare equal must hash alike whatever their scale, and the argument acts as a
    // seed that changes the result.
    EXPECT_EQ(N("1.5").Hash(7), N("1.50").Hash(7));
    EXPECT_NE(N("1.5").Hash(7), N("1.5").Hash(8));
    EXPECT_NE(N("1.5").Hash(7), N("1.6").Hash(7));
    const TDWExactNumericType stored = N("-0.25");
    EXPECT_EQ(stored.Hash(&stored, 3), N("-0.250").Hash(3));
    // Two different values share this hash, so equal hashes do not prove equal values. In the
    // table of forms above, 1e133 has the key X instead of its digits.
    EXPECT_EQ(N("1e133").Hash(1), N("2e133").Hash(1));
}

}  // namespace
