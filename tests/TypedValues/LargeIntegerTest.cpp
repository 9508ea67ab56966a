// LargeInteger: construction, text, narrowing, scaling and the exact
// operators at their boundaries.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SupportException.h"
#include "TypedDataTestUtil.h"
#include "ValueTestUtil.h"

using namespace Talvik::Support;
using namespace value_test;
using tdw_test::ExpectThrows;

namespace {

// Exercises an unsigned integer of up to 448 bits, held as fourteen 32-bit words, lowest first,
// with a count of the words in use. Values are built from powers of two or decimal text, put
// through one operation, and compared by value. Many checks also read the word count, since a
// result whose top words became zero must shrink its count. Overflow in the operators shows as
// SupportException, while bad text, a negative difference or a zero divisor shows as
// InvalidArgumentException, often with the operation's name checked. The tests share no state they
// change, so they can run in any order.
const std::string kMax = Str(Pow2Minus1(448));  // 135 digits

TEST(LargeInteger, TablesHoldThePowers)
{
    LargeInteger ten(10u);
    LargeInteger power(1u);
    // Entry i holds 10^(i+1), so the product is formed before the comparison: entry 0 is 10 and
    // entry 133 is 10^134, which has 135 digits and still fits 448 bits.
    for (int i = 0; i < 134; ++i) {
        power *= ten;
        ASSERT_EQ(LargeInteger::s_powersOfTen[i], power) << i;
        ASSERT_TRUE(IsNormalised(LargeInteger::s_powersOfTen[i]));
    }
    // Assigning 1 must drop the many words left from 10^134, or the products of five below would
    // start from a wrong value.
    power = 1u;
    for (int i = 0; i < 165; ++i) {
        power *= 5u;
        ASSERT_EQ(LargeInteger::s_powersOfFive[i], power) << i;
    }
}

TEST(LargeInteger, ConstructionAndAssignment)
{
    // Words are given lowest first, so this is 1 + 2 * 2^32 = 2^33 + 1. The two zero words on top
    // are not counted, which turns a given count of 4 into 2.
    const unsigned int words[4] = {1, 2, 0, 0};
    LargeInteger a(words, static_cast<unsigned short>(4));
    EXPECT_EQ(a.GetWordCount(), 2);
    EXPECT_EQ(a, (1ull << 33) + 1);
    const unsigned int zeros[14] = {};
    // Zero is the value with no words at all, not one word of zero.
    EXPECT_EQ(LargeInteger(zeros).GetWordCount(), 0);

    LargeInteger b;
    // Assignment from a signed type keeps the magnitude and drops the sign, so -1 becomes 1.
    b = -1ll;
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(b.GetWordCount(), 1);
    // The smallest long long has no positive counterpart in its own type, so its magnitude 2^63
    // can only be formed in unsigned arithmetic.
    b = static_cast<long long>(-9223372036854775807ll - 1);
    EXPECT_EQ(b, 9223372036854775808ull);
    EXPECT_EQ(b.GetWordCount(), 2);
    // The same edge for int: the magnitude 2^31 needs the top bit of the first word but no second
    // word.
    b = static_cast<int>(-2147483647 - 1);
    EXPECT_EQ(b, 2147483648u);
    EXPECT_EQ(b.GetWordCount(), 1);
    b = 0ull;
    EXPECT_EQ(b.GetWordCount(), 0);
}

TEST(LargeInteger, ComparesMathematically)
{
    // The low word of 2^32 is zero, so a comparison that looked at the low word alone would get
    // this wrong.
    EXPECT_TRUE(Pow2(32) > 4294967295u);
    // A negative right operand is below every value, zero included. Comparison thus differs from
    // assignment: if -1 were turned into its magnitude 1 here, zero would compare as smaller than
    // it.
    const LargeInteger values[] = {LargeInteger(), LargeInteger(7u), Pow2(100)};
    for (const LargeInteger& v : values) {
        EXPECT_TRUE(v > -1);
        EXPECT_TRUE(v != -1);
        EXPECT_FALSE(v == -1);
        EXPECT_FALSE(v <= -1ll);
        EXPECT_TRUE(v >= -5ll);
    }
    EXPECT_TRUE(LargeInteger() == 0ull);
    // 2^64 takes three words and 2^64 - 1 takes two, so the word count has to decide before the
    // words do.
    EXPECT_EQ(Pow2(64).Compare(Pow2Minus1(64)), 1);
    EXPECT_EQ(Pow2Minus1(64).Compare(Pow2(64)), -1);
    EXPECT_EQ(Pow2(64).Compare(Pow2(64)), 0);
    EXPECT_TRUE(Pow2(64) > 18446744073709551615ull);
    EXPECT_TRUE(LargeInteger(5u) < 6ll);
}

TEST(LargeInteger, DigitCount)
{
    // Zero has no words but still prints as one digit, so its digit count is 1.
    EXPECT_EQ(LargeInteger().DigitCount(), 1);
    EXPECT_EQ(LargeInteger(9u).DigitCount(), 1);
    EXPECT_EQ(LargeInteger(10u).DigitCount(), 2);
    // 2^448 - 1 is about 7.3 * 10^134, so the largest value has the same 135 digits as 10^134, the
    // largest table entry tested.
    EXPECT_EQ(Pow2Minus1(448).DigitCount(), 135);
    EXPECT_EQ(LargeInteger::s_powersOfTen[133].DigitCount(), 135);
    // Checks both sides of each change in length. For i = 1, 100 has three digits and 99 has two,
    // so an estimate taken from the bit length must not be off by one either way.
    for (int i = 0; i < 134; ++i) {
        EXPECT_EQ(LargeInteger::s_powersOfTen[i].DigitCount(), i + 2);
        EXPECT_EQ((LargeInteger::s_powersOfTen[i] - 1u).DigitCount(), i + 1);
    }
}

TEST(LargeInteger, Narrowing)
{
    bool overflow = false;
    // The first argument says whether the value is to be negative. 128 fits a signed byte only as
    // -128; as a positive number it overflows and gives 0.
    EXPECT_EQ(LargeInteger(128u).GetInt8(true, overflow), -128);
    EXPECT_FALSE(overflow);
    EXPECT_EQ(LargeInteger(128u).GetInt8(false, overflow), 0);
    EXPECT_TRUE(overflow);
    EXPECT_EQ(LargeInteger(2147483648u).GetInt32(false, overflow), 0);
    EXPECT_TRUE(overflow);
    // The flag is still true from the call before, so this also shows that a conversion that
    // succeeds sets it back to false.
    EXPECT_EQ(LargeInteger(9223372036854775808ull).GetInt64(true, overflow),
              -9223372036854775807ll - 1);
    EXPECT_FALSE(overflow);
    EXPECT_EQ(Pow2(64).GetInt64(true, overflow), 0);
    EXPECT_TRUE(overflow);
    // Unsigned narrowing reports overflow but returns the low bits, 300 - 256 = 44, where the
    // signed forms above return 0. 2^64 gives 0 below because its low 64 bits are zero.
    EXPECT_EQ(LargeInteger(300u).GetUInt8(overflow), 44);
    EXPECT_TRUE(overflow);
    EXPECT_EQ(Pow2(64).GetUInt64(overflow), 0u);
    EXPECT_TRUE(overflow);
    EXPECT_EQ(Pow2Minus1(64).GetUInt64(overflow), 18446744073709551615ull);
    EXPECT_FALSE(overflow);
    EXPECT_EQ(LargeInteger(65535u).GetUInt16(overflow), 65535);
    EXPECT_FALSE(overflow);
}

TEST(LargeInteger, SqlStructBytesAndCopyOut)
{
    unsigned char bytes[16];
    unsigned char precision = 0;
    bool overflow = false;
    // 0x0102 is 258: the bytes come out lowest first, the rest of the array is cleared, and the
    // precision is the digit count, 3.
    LargeInteger(0x0102u).GetAsSqlStructArr(bytes, precision, overflow);
    EXPECT_FALSE(overflow);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(precision, 3);
    // Entry 37 is 10^38. It would fit in 128 bits, yet its 39 digits count as overflow, and the
    // precision is still written.
    LargeInteger::s_powersOfTen[37].GetAsSqlStructArr(bytes, precision, overflow);
    EXPECT_TRUE(overflow);
    EXPECT_EQ(precision, 39);
    // Fills the outputs with marks, because 2^128 does not fit sixteen bytes and must be refused
    // with both outputs left untouched.
    memset(bytes, 0xAA, sizeof bytes);
    precision = 7;
    Pow2(128).GetAsSqlStructArr(bytes, precision, overflow);
    EXPECT_TRUE(overflow);
    EXPECT_EQ(bytes[0], 0xAA);
    EXPECT_EQ(precision, 7);

    // The words are 5, 0 and 1, twelve bytes in all.
    const LargeInteger three = Pow2(64) + 5u;
    uint32_t words[14] = {};
    unsigned long long size = 8;
    // The size is in bytes and goes both ways: room on entry, bytes copied on return. The result
    // is true when the value was cut, here after 8 of 12 bytes.
    EXPECT_TRUE(three.CopyTo(words, size));
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(words[0], 5u);
    size = 100;
    // With more room than needed the result is false and the size drops from 100 to the 12 bytes
    // really used.
    EXPECT_FALSE(three.CopyTo(words, size));
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(words[2], 1u);
    EXPECT_EQ(three.GetWordArray().size(), 3u);
    EXPECT_TRUE(LargeInteger().GetWordArray().empty());
}

TEST(LargeInteger, ToStringWithFractionDigits)
{
    // The count places the point that many digits from the right. No zero is written before the
    // point, missing places are filled with zeros after it, and a count of zero or below writes no
    // point. Zero stays "0" whatever the count.
    struct Case {
        std::string value;
        int fracDigits;
        std::string text;
    } cases[] = {
        {"123", -1, "123"}, {"123", 0, "123"},   {"123", 1, "12.3"},
        {"123", 3, ".123"}, {"123", 5, ".00123"}, {"1000000000", 9, "1.000000000"},
        {"0", 3, "0"},      {"1500", 3, "1.500"}, {kMax, 0, kMax},
    };
    for (const Case& c : cases) {
        char text[160];
        const int length = Dec(c.value).ToString(text, c.fracDigits);
        EXPECT_EQ(std::string(text), c.text) << c.value << " " << c.fracDigits;
        // The returned length leaves out the terminating NUL.
        EXPECT_EQ(length, static_cast<int>(c.text.size()));
    }
}

TEST(LargeInteger, FromString)
{
    // Leading zeros add no words, so a text of zeros alone gives the empty value.
    EXPECT_EQ(Dec("000").GetWordCount(), 0);
    EXPECT_EQ(Dec("4294967295").GetWordCount(), 1);
    EXPECT_EQ(Dec("4294967296").GetWordCount(), 2);
    EXPECT_EQ(Dec(kMax).GetWordCount(), 14);
    EXPECT_EQ(Dec(kMax), Pow2Minus1(448));
    // One more than kMax and just as long, so the digit count cannot tell them apart; the overflow
    // has to be found while converting.
    const std::string twoTo448 =
        "726838724295606890549323807888004534353641360687318060281490199180639288113397923326"
        "191050713763565560762521606266177933534601628614656";
    ASSERT_EQ(twoTo448.size(), 135u);
    const std::vector<std::string> overflowParams = {"RadixTwoConversion"};
    ExpectThrows<SupportException>([&] { Dec(twoTo448); }, "TDWNumericArithmeticError",
                                   overflowParams);
    ExpectThrows<SupportException>([&] { Dec(std::string(135, '9')); },
                                   "TDWNumericArithmeticError");
    // Only digits are accepted: no sign, no blank in front and no letter after valid digits.
    for (const char* bad : {"12a", "+12", " 12"}) {
        ExpectThrows<InvalidArgumentException>([&] { Dec(bad); }, "InvalidArgumentParam");
    }
    // The operation, the throwing source file and a line.
    try {
        LargeInteger("7x", 2);
        ADD_FAILURE() << "no error";
    } catch (const InvalidArgumentException& e) {
        ASSERT_EQ(e.GetMessageParams().size(), 3u);
        EXPECT_EQ(tdw_test::U8(e.GetMessageParams()[0]), "FromString");
        EXPECT_EQ(tdw_test::U8(e.GetMessageParams()[1]), "TypedDataWrapper/LargeInteger");
        // The line is only required to be positive, so moving the throwing code does not break the
        // test.
        EXPECT_GT(std::stoi(tdw_test::U8(e.GetMessageParams()[2])), 0);
    }
    // Empty text is an error and not zero.
    ExpectThrows<InvalidArgumentException>([&] { LargeInteger("", 0); }, "InvalidArgumentParam");
    // A failed parse keeps the old value.
    LargeInteger value(77u);
    // The first digit is valid and the second is not, so a parser that wrote into the object as it
    // went would leave 1 here.
    EXPECT_THROW(value.FromString("1x", 2), InvalidArgumentException);
    EXPECT_EQ(value, 77u);
    // Unlike a length of zero, a negative length raises no error: the text is ignored and the
    // value becomes zero.
    value.FromString("5", -1);
    EXPECT_EQ(value.GetWordCount(), 0);
    // Every group length, leading zeros included.
    for (int length = 1; length <= 40; ++length) {
        std::string digits(length, '0');
        // Cycles through 1, 8, 6, 4, 2, 9, 7, 5, 3. No digit is zero and neighbours differ, so a
        // lost or swapped digit shows up in the round trip.
        for (int i = 0; i < length; ++i)
            digits[i] = static_cast<char>('1' + (i * 7) % 9);
        EXPECT_EQ(Str(Dec(digits)), digits);
        EXPECT_EQ(Str(Dec("000" + digits)), digits);
    }
}

TEST(LargeInteger, ScaleByPow10)
{
    LargeInteger five(5u);
    EXPECT_FALSE(five.ScaleByPow10(3, nullptr));
    EXPECT_EQ(five, 5000u);

    // The largest value ends in 5, so tenth * 10 is five below it and fits, while (tenth + 1) * 10
    // is five above it and does not.
    LargeInteger tenth = Pow2Minus1(448) / 10u;
    LargeInteger v = tenth;
    EXPECT_FALSE(v.ScaleByPow10(1, nullptr));
    v = tenth + 1u;
    EXPECT_TRUE(v.ScaleByPow10(1, nullptr));

    LargeInteger big = Pow2(440);
    // Overflow here is reported by the result and not by an exception, and the value wraps modulo
    // 2^448. 2^440 * 1000 keeps 1000 mod 256 = 232 in the top byte.
    EXPECT_TRUE(big.ScaleByPow10(3, nullptr));
    EXPECT_EQ(big, Pow2(440) * 232u);
    EXPECT_EQ(big.GetWordCount(), 14);

    LargeInteger q(123456789u);
    LargeInteger rem;
    // A negative power divides and hands the digits cut off to the second argument: 123456789 /
    // 1000 is 123456, remainder 789.
    EXPECT_FALSE(q.ScaleByPow10(-3, &rem));
    EXPECT_EQ(q, 123456u);
    EXPECT_EQ(rem, 789u);

    const std::string thirty = "123456789012345678901234567890";
    for (const char* tail : {"", "1"}) {
        // Makes two thirty-digit numbers that differ in the last digit, 0 or 1, so the lowest
        // digit of the remainder has to survive the division by 10^10, a divisor too large for one
        // word.
        const std::string text = thirty.substr(0, 29) + (tail[0] ? "1" : "0");
        LargeInteger x = Dec(text);
        LargeInteger r;
        x.ScaleByPow10(-10, &r);
        EXPECT_EQ(Str(x), text.substr(0, 20));
        EXPECT_EQ(r, Dec(text.substr(20)));
        LargeInteger y = Dec(text);
        // Passing no remainder must not change the quotient.
        y.ScaleByPow10(-10, nullptr);
        EXPECT_EQ(x, y);
        LargeInteger z = Dec(text);
        LargeInteger all;
        // 10^40 is larger than the thirty-digit value, so the quotient is empty and the whole
        // value becomes the remainder.
        z.ScaleByPow10(-40, &all);
        EXPECT_EQ(z.GetWordCount(), 0);
        EXPECT_EQ(all, Dec(text));
    }
    // Rounding is half up and done once on the whole remainder. 149 / 100 gives 1; rounding digit
    // by digit would go from 149 to 15 to 2. A positive power just multiplies.
    struct Round {
        unsigned int value;
        int n;
        unsigned int result;
    } rounds[] = {{5, -1, 1}, {4, -1, 0}, {99, -2, 1}, {149, -2, 1}, {150, -2, 2}, {7, 2, 700}};
    for (const Round& r : rounds) {
        LargeInteger x(r.value);
        EXPECT_FALSE(x.ScaleByPow10AndRound(r.n));
        EXPECT_EQ(x, r.result) << r.value << " " << r.n;
    }
}

TEST(LargeInteger, SetValueScaleByPow2)
{
    LargeInteger x;
    // The call stores an integer and returns a power of ten, and the two multiplied equal the
    // first argument times two to the second. When the shift is upwards and the product fits, as
    // here, that power is 0.
    EXPECT_EQ(x.SetValueScaleByPow2(18446744073709551615ull, 64), 0);
    EXPECT_EQ(x, Pow2Minus1(64) * Pow2(64));
    x.Clear();
    // 2^-n equals 5^n * 10^-n, so a negative power of two stays exact by multiplying with a power
    // of five. Entry 164 is 5^165.
    EXPECT_EQ(x.SetValueScaleByPow2(1, -165), -165);
    EXPECT_EQ(x, LargeInteger::s_powersOfFive[164]);
    x.Clear();
    EXPECT_EQ(x.SetValueScaleByPow2(0, 100), 0);
    EXPECT_TRUE(x.IsZero());
    x.Clear();
    EXPECT_EQ(x.SetValueScaleByPow2(5, 1), 0);
    EXPECT_EQ(x, 10u);
    x.Clear();
    // 3 / 4 = 0.75, held as 3 * 25 = 75 with the power -2.
    EXPECT_EQ(x.SetValueScaleByPow2(3, -2), -2);
    EXPECT_EQ(x, 75u);
    x.Clear();
    EXPECT_EQ(x.SetValueScaleByPow2(5, 32), 0);
    EXPECT_EQ(x, 5ull << 32);
    // 2^-166 * 10^69 and 2^384 / 10^97, each to 19 digits, half up.
    x.Clear();
    // One step past the exact case of -165 above, the result is rounded to a much shorter integer
    // and the returned power makes up for it.
    EXPECT_EQ(x.SetValueScaleByPow2(1, -166), -69);
    EXPECT_EQ(Str(x), "10691058840368782585");
    x.Clear();
    EXPECT_EQ(x.SetValueScaleByPow2(1, 384), 97);
    EXPECT_EQ(Str(x), "3940200619639447921");
}

TEST(LargeInteger, LeadingBits)
{
    short e = 0;
    // The result is a 24-bit mantissa whose top bit stands for 2^e. 2^24 - 1 is its own mantissa
    // with e = 23; 3 is moved up to 3 * 2^22 with e = 1.
    EXPECT_EQ(LargeInteger(16777215u).GetTop24Bits(0, e), 16777215u);
    EXPECT_EQ(e, 23);
    EXPECT_EQ(LargeInteger(3u).GetTop24Bits(0, e), 12582912u);
    EXPECT_EQ(e, 1);
    EXPECT_EQ(LargeInteger().GetTop24Bits(0, e), 0u);
    EXPECT_EQ(e, -127);
    // 10^40 scaled by 10^-1 is 10^39, just above 2^129. The exponent is reported as it is, though
    // a float ends at 127.
    LargeInteger::s_powersOfTen[39].GetTop24Bits(-1, e);
    EXPECT_EQ(e, 129);
    // 2^24 + 1 lies halfway between two mantissas. It goes up to 2^23 + 1, where rounding to even
    // would give 2^23.
    EXPECT_EQ(LargeInteger(16777217u).GetTop24Bits(0, e), (1u << 23) + 1);
    EXPECT_EQ(e, 24);
    // 10^-45 * 2^149 is about 0.71 and rounds up to the smallest step. Values below the normal
    // range keep the exponent -127 and a mantissa with fewer bits.
    EXPECT_EQ(LargeInteger(1u).GetTop24Bits(-45, e), 1u);
    EXPECT_EQ(e, -127);
    EXPECT_EQ(LargeInteger(1u).GetTop24Bits(-38, e), 7136238u);  // 10^-38 * 2^149
    EXPECT_EQ(e, -127);
    // The mantissa is just above 2^23 = 8388608, so this is a normal value and the exponent moves
    // from -127 to -126.
    EXPECT_EQ(LargeInteger(118u).GetTop24Bits(-40, e), 8420761u);  // 118 * 10^-40 * 2^149
    EXPECT_EQ(e, -126);
    EXPECT_EQ(LargeInteger(1u).GetTop53Bits(-320, e), 2024u);
    EXPECT_EQ(e, -1023);
    // At this size one mantissa step is 4, so the added 2 is exactly half and rounds up. For 2^53
    // + 1 below, the step is 2 and the 1 is half.
    EXPECT_EQ((Pow2(54) + 2u).GetTop53Bits(0, e), (1ull << 52) + 1);
    EXPECT_EQ(e, 54);
    EXPECT_EQ((Pow2(53) + 1u).GetTop53Bits(0, e), (1ull << 52) + 1);
    EXPECT_EQ(e, 53);
    EXPECT_EQ(LargeInteger(5u).GetTop53Bits(-324, e), 1u);
    EXPECT_EQ(e, -1023);

    LargeInteger x(123u);
    short p = 0;
    // 123 / 100000 as an integer would be zero. The value is multiplied by 2^384 before the
    // division, so the quotient keeps its leading bits.
    LargeInteger::AdjustLargeIntegerToScale(x, -5, p);
    EXPECT_EQ(x.GetWordCount(), 12);
    EXPECT_EQ(p, -2);
    EXPECT_EQ(x, LargeInteger(123u) * Pow2(384) / 100000u);
    LargeInteger zero;
    LargeInteger::AdjustLargeIntegerToScale(zero, 7, p);
    EXPECT_TRUE(zero.IsZero());
    EXPECT_EQ(p, 0);
}

TEST(LargeInteger, AdditionAndSubtractionBoundaries)
{
    const LargeInteger max = Pow2Minus1(448);
    const std::vector<std::string> add = {"Add"};
    // The overflow is checked for a 32-bit, a 64-bit and a large right operand, and each must name
    // the same operation.
    ExpectThrows<SupportException>([&] { (void)(max + 1u); }, "TDWNumericArithmeticError", add);
    ExpectThrows<SupportException>([&] { (void)(max + 1ull); }, "TDWNumericArithmeticError", add);
    ExpectThrows<SupportException>([&] { (void)(max + LargeInteger(1u)); },
                                   "TDWNumericArithmeticError", add);
    ExpectThrows<SupportException>([&] { (void)(Pow2(447) + Pow2(447)); },
                                   "TDWNumericArithmeticError", add);
    EXPECT_EQ((LargeInteger(0xFFFFFFFFu) + 1u), Pow2(32));
    EXPECT_EQ((LargeInteger(0xFFFFFFFFu) + 1u).GetWordCount(), 2);
    // The words are 3, 256 and 64. Adding 1 carries nowhere, yet the upper two words must still
    // reach the result.
    const LargeInteger threeWords = Pow2(70) + Pow2(40) + 3u;
    EXPECT_EQ(threeWords + 1u, Pow2(70) + Pow2(40) + 4u);
    // The upper half of the 64-bit operand is zero and must not be counted as a second word.
    EXPECT_EQ((LargeInteger(7u) + 5ull).GetWordCount(), 1);
    EXPECT_EQ((LargeInteger() + 4294967296ull).GetWordCount(), 2);
    EXPECT_EQ((LargeInteger() + LargeInteger()).GetWordCount(), 0);
    EXPECT_EQ(threeWords + LargeInteger(), threeWords);
    EXPECT_EQ(LargeInteger() + threeWords, threeWords);

    // Values have no sign, so a negative result is refused. The third case has equal top words and
    // differs only in the lowest, so the borrow decides it. The compound form reports the same
    // operation name.
    for (auto call : std::vector<std::function<void()>>{
             [] { (void)(LargeInteger(5u) - LargeInteger(7u)); },
             [] { (void)(LargeInteger() - 1u); },
             [] { (void)(Pow2(40) - ((1ull << 40) + 1)); },
             [] { LargeInteger x(3u); x -= Pow2(40); }}) {
        std::vector<std::string> params;
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const InvalidArgumentException& e) {
            EXPECT_EQ(tdw_test::U8(e.GetMessageKeyOrText()), "InvalidArgumentParam");
            EXPECT_EQ(tdw_test::U8(e.GetMessageParams().at(0)), "Subtract");
            EXPECT_EQ(tdw_test::U8(e.GetMessageParams().at(1)), "TypedDataWrapper/LargeInteger");
        }
    }
    // -= refused before anything is written (a right operand of more words,
    // or of 32 or 64 bits) leaves the object as it was.
    const LargeInteger twoWords = Pow2(40) + 3u;
    const std::vector<std::pair<LargeInteger, std::function<void(LargeInteger&)>>> refused = {
        {LargeInteger(5u), [](LargeInteger& v) { v -= 0xFFFFFFFFu; }},
        {LargeInteger(), [](LargeInteger& v) { v -= 1u; }},
        {LargeInteger(5u), [](LargeInteger& v) { v -= 1ull << 41; }},
        {twoWords, [](LargeInteger& v) { v -= 1ull << 41; }},
        {twoWords, [](LargeInteger& v) { v -= Pow2(70); }}};
    for (const auto& c : refused) {
        LargeInteger kept = c.first;
        EXPECT_THROW(c.second(kept), InvalidArgumentException) << Str(c.first);
        EXPECT_EQ(kept, c.first) << Str(c.first);
        EXPECT_TRUE(IsNormalised(kept));
    }
    LargeInteger x = threeWords;
    x -= threeWords;
    EXPECT_EQ(x.GetWordCount(), 0);
    EXPECT_EQ((threeWords - threeWords).GetWordCount(), 0);
    // Here the low word becomes zero while the word above it stays. Only zero words at the top are
    // dropped, so the value remains 7 * 2^32.
    LargeInteger y = LargeInteger(7ull << 32) + 5u;
    y -= 5u;
    EXPECT_EQ(y, 7ull << 32);
    EXPECT_EQ(y.GetWords()[0], 0u);
    EXPECT_EQ((LargeInteger((1ull << 32) + 5) - 1u).GetWordCount(), 2);
    // The borrow runs through two zero words and clears the third, so the count falls from 3 to 2.
    EXPECT_EQ(Pow2(64) - 1u, Pow2Minus1(64));
    EXPECT_EQ((Pow2(64) - 1ull).GetWordCount(), 2);
    // Only the middle word is too small, 2 - 3, so the borrow must be taken from the top word.
    EXPECT_EQ((Pow2(64) + (2ull << 32)) - (3ull << 32), Pow2(64) - Pow2(32));
    LargeInteger z((1ull << 32) + 5);
    z -= 1ull << 32;
    // The top word falls from 1 to 0: it leaves the count and must read as zero in storage too.
    EXPECT_EQ(z.GetWordCount(), 1);
    EXPECT_EQ(z.GetWords()[1], 0u);
}

TEST(LargeInteger, MultiplicationBoundaries)
{
    EXPECT_EQ(LargeInteger(3u) * 5u, 15u);
    EXPECT_EQ(LargeInteger(3u) * 5ull, 15u);
    EXPECT_EQ(LargeInteger(3u) * LargeInteger(5u), 15u);
    EXPECT_EQ((Pow2(90) * 0ull).GetWordCount(), 0);
    const std::vector<std::string> multiply = {"Multiply"};
    // 2^440 * 256 is exactly 2^448, the first value that does not fit, while a factor of 255 still
    // does.
    ExpectThrows<SupportException>([] { (void)(Pow2(440) * 256u); }, "TDWNumericArithmeticError",
                                   multiply);
    EXPECT_EQ((Pow2(440) * 255u).GetWordCount(), 14);
    ExpectThrows<SupportException>([] { (void)(Pow2(300) * Pow2(148)); },
                                   "TDWNumericArithmeticError", multiply);
    EXPECT_EQ(Pow2(300) * Pow2(147), Pow2(447));
    EXPECT_THROW((void)(Pow2Minus1(224) * Pow2Minus1(225)), SupportException);
    // Every row fits in fourteen words, their sum does not.
    const std::vector<std::string> add = {"Add"};
    ExpectThrows<SupportException>([] { (void)(Pow2Minus1(416) * (Pow2(32) + 1u)); },
                                   "TDWNumericArithmeticError", add);
    ExpectThrows<SupportException>([] { (void)((Pow2(32) + 1u) * Pow2Minus1(416)); },
                                   "TDWNumericArithmeticError", add);
    // Here a single row already passes the fourteenth word, so the error names the multiplication
    // and not the sum of the rows.
    ExpectThrows<SupportException>([] { (void)(Pow2Minus1(224) * Pow2Minus1(225)); },
                                   "TDWNumericArithmeticError", multiply);
    // Rows 0 and 1 fit and their sum does not, row 2 would not fit: the sum
    // shows first.
    ExpectThrows<SupportException>(
        [] { (void)((Pow2(64) + Pow2(32) + 0xFFFFFFFFu) * Pow2Minus1(416)); },
        "TDWNumericArithmeticError", add);
    // A one-word factor through the large form: no row passes the top word,
    // the carries of the lower rows make the sum do.
    ExpectThrows<SupportException>([] { (void)(Pow2Minus1(417) * 0x80000001ull); },
                                   "TDWNumericArithmeticError", add);
    ExpectThrows<SupportException>([] { (void)(Pow2Minus1(448) * 2ull); },
                                   "TDWNumericArithmeticError", multiply);
    const LargeInteger x = Pow2(200) + 12345u;
    EXPECT_EQ(x * LargeInteger(1u), x);
    EXPECT_EQ(LargeInteger(1u) * x, x);
    LargeInteger y = Pow2(400);
    // The product is 2^500. The failed compound form must leave the left operand as it was.
    EXPECT_THROW(y *= Pow2(100), SupportException);
    EXPECT_EQ(y, Pow2(400));
}

TEST(LargeInteger, DivisionAndRemainderBoundaries)
{
    const LargeInteger zero;
    const LargeInteger x = Pow2(100) + 7u;
    // The divisor is checked before any short cut for a small dividend, so zero divided by zero is
    // an error as well.
    const std::vector<std::function<void()>> divides = {
        [&] { (void)(x / 0u); }, [&] { (void)(x / 0ull); }, [&] { (void)(x / zero); },
        [&] { (void)(zero / zero); }};
    for (const auto& call : divides)
        ExpectThrows<InvalidArgumentException>(call, "InvalidArgumentParam");
    const std::vector<std::function<void()>> moduli = {
        [&] { (void)(x % 0u); }, [&] { (void)(x % 0ull); }, [&] { (void)(x % zero); },
        [&] { (void)(zero % 0u); }};
    for (const auto& call : moduli) {
        try {
            call();
            ADD_FAILURE();
        } catch (const InvalidArgumentException& e) {
            EXPECT_EQ(tdw_test::U8(e.GetMessageParams().at(0)), "Modulus");
        }
    }
    LargeInteger y = x;
    EXPECT_THROW(y /= 0u, InvalidArgumentException);
    EXPECT_THROW(y %= zero, InvalidArgumentException);
    EXPECT_EQ(y, x);

    EXPECT_EQ(LargeInteger(12u) / 5ull, 2u);
    EXPECT_EQ((LargeInteger((5ull << 32) + 10) / 5ull), (1ull << 32) + 2);
    // The middle word of the quotient is zero. It must be kept, or 2 * 2^64 + 3 would lose its
    // place value.
    LargeInteger six = Pow2(64) * 6u + 9u;
    EXPECT_EQ(six / 3u, Pow2(64) * 2u + 3u);
    EXPECT_EQ((six / 3u).GetWordCount(), 3);
    six /= 3u;
    EXPECT_EQ(six, Pow2(64) * 2u + 3u);
    EXPECT_EQ((LargeInteger(6u) % 3u).GetWordCount(), 0);
    EXPECT_EQ((Pow2(64) * 6u % 3u).GetWordCount(), 0);
    EXPECT_EQ((Pow2(64) * 10u % 5ull).GetWordCount(), 0);
    EXPECT_EQ((LargeInteger(77000u) % LargeInteger(77u)).GetWordCount(), 0);
    EXPECT_EQ(x / x, 1u);
    EXPECT_EQ((x % x).GetWordCount(), 0);
    // A dividend below the divisor gives an empty quotient and is itself the remainder.
    EXPECT_EQ((LargeInteger(5u) / x).GetWordCount(), 0);
    EXPECT_EQ(LargeInteger(5u) % x, 5u);

    // Trial digits one too large, corrected by the add-back step.
    const unsigned int u1[5] = {2, 3, 1, 0x80000000u, 0x7FFFFFFFu};
    const unsigned int v1[3] = {2, 0x80000000u, 0x7FFFFFFFu};
    const unsigned int q1[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    const unsigned int r1[3] = {4, 0x80000003u, 0x7FFFFFFEu};
    const LargeInteger a(u1, static_cast<unsigned short>(5));
    const LargeInteger b(v1, static_cast<unsigned short>(3));
    EXPECT_EQ(a / b, LargeInteger(q1, static_cast<unsigned short>(2)));
    EXPECT_EQ(a % b, LargeInteger(r1, static_cast<unsigned short>(3)));
    // The remainder is the divisor less 3, so a quotient one higher would miss by only 3, a
    // difference visible in the lowest word alone.
    const unsigned int u2[3] = {0xFFFFFFFFu, 0, 0x80000001u};
    const unsigned int v2[3] = {3, 0x80000000u, 1};
    const unsigned int r2[3] = {0, 0x80000000u, 1};
    const LargeInteger c(u2, static_cast<unsigned short>(3));
    const LargeInteger d(v2, static_cast<unsigned short>(3));
    EXPECT_EQ(c / d, 0x55555555u);
    EXPECT_EQ(c % d, LargeInteger(r2, static_cast<unsigned short>(3)));

    // A zero dividend by a zero divisor of every width.
    ExpectThrows<InvalidArgumentException>([&] { (void)(zero / 0u); }, "InvalidArgumentParam");
    ExpectThrows<InvalidArgumentException>([&] { (void)(zero / 0ull); }, "InvalidArgumentParam");
    ExpectThrows<InvalidArgumentException>([&] { (void)(zero % 0ull); }, "InvalidArgumentParam");
    ExpectThrows<InvalidArgumentException>([&] { (void)(zero % zero); }, "InvalidArgumentParam");
    EXPECT_EQ((LargeInteger(12u) / 5ull).GetWordCount(), 1);
    EXPECT_EQ((LargeInteger((5ull << 32) + 10) / 5ull).GetWordCount(), 2);

    // No normalisation shift (top bit of the divisor's top word set) and the
    // largest shift (top word 1): both divide exactly.
    const LargeInteger topBit = Pow2(95) + 12345u;
    const LargeInteger topOne = Pow2(64) + 99u;
    // The products stay near 2^295, well inside 448 bits, so the multiplication cannot fail before
    // the division is tried.
    const LargeInteger factor = Pow2(200) + 777u;
    EXPECT_EQ(topBit * factor / topBit, factor);
    EXPECT_EQ((topBit * factor % topBit).GetWordCount(), 0);
    EXPECT_EQ(topOne * factor / topOne, factor);
    EXPECT_EQ((topOne * factor % topOne).GetWordCount(), 0);

    // A two-word divisor and a thirteen-word quotient.
    const LargeInteger q447 = Pow2(447) / Pow2(32);
    EXPECT_EQ(q447, Pow2(415));
    // Bit 415 is the top bit of the thirteenth word.
    EXPECT_EQ(q447.GetWordCount(), 13);
    EXPECT_EQ((Pow2(447) % Pow2(32)).GetWordCount(), 0);
}

TEST(LargeIntegerDeathTest, BrokenPreconditionsStop)
{
    const unsigned int words[15] = {};
    EXPECT_DEATH(LargeInteger(words, static_cast<unsigned short>(15)), "in_wordCount");
    // 135 digits that are too large throw an exception, but one digit more stops the process, so
    // callers must check the length first.
    EXPECT_DEATH(LargeInteger(std::string(136, '1')), "Invalid length: 16");
}

}  // namespace
