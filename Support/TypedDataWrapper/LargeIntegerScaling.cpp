// LargeInteger: scaling by powers of ten and two, and the leading bits of a
// scaled value for the binary floating-point formats.
#include <cstring>

#include "LargeIntegerInternal.h"
#include "TalvikAbort.h"
#include "TypedDataWrapper/LargeInteger.h"

namespace Talvik {
namespace Support {

using LargeIntegerImpl::BitLength;

namespace {

// Words are stored least significant first, and a count of 0 stands for zero. The scaling loops
// below are sized so that their intermediate results fit the 448 bits.
const int MAX_WORDS = LargeInteger::WORD_ARRAY_SIZE;
const uint32_t SMALL_POWERS[10] = {1u,      10u,      100u,      1000u,      10000u,
                                   100000u, 1000000u, 10000000u, 100000000u, 1000000000u};

// Multiplies the words by a factor below 2^32; false on overflow (the words
// then hold the low 448 bits of the product).
bool MultiplyWords(uint32_t* io_words, unsigned short& io_count, uint32_t in_factor)
{
    uint64_t carry = 0;
    for (int i = 0; i < io_count; ++i) {
        // Cannot overflow 64 bits: (2^32 - 1) * (2^32 - 1) plus a carry of at most 2^32 - 1 is
        // still below 2^64.
        const uint64_t p = static_cast<uint64_t>(io_words[i]) * in_factor + carry;
        io_words[i] = static_cast<uint32_t>(p);
        carry = p >> 32;
    }
    if (carry) {
        if (io_count == MAX_WORDS)
            return false;
        io_words[io_count++] = static_cast<uint32_t>(carry);
    }
    return true;
}

// Divides the words by a divisor below 2^32 from the top down; returns the
// remainder.
uint32_t DivideWords(uint32_t* io_words, unsigned short& io_count, uint32_t in_divisor)
{
    uint64_t remainder = 0;
    for (int i = io_count - 1; i >= 0; --i) {
        // The remainder is below the divisor, so the quotient of t fits one word and the division
        // can run in place.
        const uint64_t t = (remainder << 32) | io_words[i];
        io_words[i] = static_cast<uint32_t>(t / in_divisor);
        remainder = t % in_divisor;
    }
    while (io_count > 0 && 0 == io_words[io_count - 1])
        --io_count;
    return static_cast<uint32_t>(remainder);
}

// The word-array form of LargeInteger::ScaleByPow10.
bool ScaleByPow10(uint32_t* io_words, unsigned short& io_count, int in_n,
                  LargeInteger* io_remainder)
{
    if (0 == io_count || 0 == in_n)
        return false;
    if (in_n > 0) {
        int currentExponent = in_n;
        for (; currentExponent >= 9; currentExponent -= 9) {
            if (!MultiplyWords(io_words, io_count, SMALL_POWERS[9]))
                return true;
        }
        if (currentExponent > 0 && currentExponent < 9) {
            if (!MultiplyWords(io_words, io_count, SMALL_POWERS[currentExponent]))
                return true;
            currentExponent = 0;
        }
        TALVIK_ASSERT(0 == currentExponent);
        return false;
    }
    // Division: the remainder of step j weighs 10^(9j).
    int q = -in_n;
    // Remainders add onto what io_remainder already holds. Dividing 12345678901 by 10^10 takes two
    // steps: by 10^9, leaving 12 and remainder 345678901, then by 10, leaving 1 and remainder 2 of
    // weight 10^9, together 2345678901. Step 0 is separate because s_powersOfTen[i] is 10^(i + 1)
    // and has no entry for 1.
    int step = 0;
    while (q > 0 && io_count > 0) {
        const int digits = q >= 9 ? 9 : q;
        const uint32_t r = DivideWords(io_words, io_count, SMALL_POWERS[digits]);
        if (io_remainder && r) {
            if (0 == step)
                *io_remainder += r;
            else
                *io_remainder += LargeInteger::s_powersOfTen[9 * step - 1] *
                                 static_cast<unsigned long long>(r);
        }
        q -= digits;
        ++step;
    }
    return false;
}

// Shifts a value left by in_bits, exactly (the caller knows it fits).
void ShiftLeft(LargeInteger& io_value, int in_bits)
{
    if (io_value.IsZero() || 0 == in_bits)
        return;
    const int wordShift = in_bits / 32;
    const int bitShift = in_bits % 32;
    uint32_t words[MAX_WORDS + 1] = {};
    const uint32_t* source = io_value.GetWords();
    const int count = io_value.GetWordCount();
    for (int i = 0; i < count; ++i) {
        const uint64_t shifted = static_cast<uint64_t>(source[i]) << bitShift;
        words[i + wordShift] |= static_cast<uint32_t>(shifted);
        if (i + wordShift + 1 <= MAX_WORDS)
            words[i + wordShift + 1] |= static_cast<uint32_t>(shifted >> 32);
    }
    TALVIK_ASSERT(0 == words[MAX_WORDS]);
    io_value = LargeInteger(words, static_cast<unsigned short>(MAX_WORDS));
}

// Rounds to 19 significant digits; returns the growth of the decimal exponent.
int RoundTo19Digits(LargeInteger& io_value)
{
    // A value of 25 digits is divided by 10^6 and gives 6; one shorter than 19 digits is scaled up
    // and gives a negative result. Either way the old value is about the new one times 10^result.
    const int digits = io_value.DigitCount();
    io_value.ScaleByPow10AndRound(19 - digits);
    return digits - 19;
}

// Keeps only the top two words: X / 2^(32 * (count - 2)).
void KeepTopTwoWords(LargeInteger& io_value)
{
    const int count = io_value.GetWordCount();
    if (count <= 2)
        return;
    io_value = LargeInteger(io_value.GetWords() + count - 2, static_cast<unsigned short>(2));
}

// Bit in_index of the value (0 beyond either end).
inline unsigned int BitAt(const LargeInteger& in_value, int in_index)
{
    // Zeros below bit 0 let GetTopBits pad values that have fewer than BITS bits.
    if (in_index < 0 || in_index >= 32 * in_value.GetWordCount())
        return 0;
    return (in_value.GetWords()[in_index / 32] >> (in_index % 32)) & 1u;
}

// The leading BITS bits of value * 10^k rounded for a binary format whose
// smallest normal exponent is MIN_EXP; the shared body of GetTop24Bits and
// GetTop53Bits.
// Below ZERO_EXP not even the smallest subnormal is reached.
template <int BITS, int MIN_EXP, int ZERO_EXP>
uint64_t GetTopBits(const LargeInteger& in_value, int in_exponent, short& out_binaryExponent)
{
    if (in_value.IsZero()) {
        out_binaryExponent = static_cast<short>(MIN_EXP - 1);
        return 0;
    }
    LargeInteger x(in_value);
    short p = 0;
    if (in_exponent != 0)
        LargeInteger::AdjustLargeIntegerToScale(x, in_exponent, p);
    else
        p = static_cast<short>(x.GetWordCount() - 2);
    const int count = x.GetWordCount();
    const int top = 32 * (count - 1) + BitLength(x.GetWords()[count - 1]) - 1;
    // p is the power of 2^32 that belongs to the top two words read as one integer, so e is the
    // position of the leading bit of the scaled value. For the value 1 with no scaling, p is -1
    // and e is 0.
    int e = 32 * (p + 1) + BitLength(x.GetWords()[count - 1]) - 1;
    uint64_t m = 0;
    for (int i = 0; i < BITS; ++i)
        m = (m << 1) | BitAt(x, top - i);
    if (e >= MIN_EXP) {
        // The first dropped bit decides, so halves round up. If all BITS bits were ones the carry
        // gives 2^BITS, which is halved with e raised: for 24 bits, 2^25 - 1 becomes 2^23 with
        // exponent 25.
        if (BitAt(x, top - BITS)) {
            ++m;
            if (m == (1ull << BITS)) {
                m >>= 1;
                ++e;
            }
        }
        out_binaryExponent = static_cast<short>(e);
        return m;
    }
    out_binaryExponent = static_cast<short>(MIN_EXP - 1);
    // Returning here also keeps the shift below 64, at most 30 for the 24-bit format and 62 for
    // the 53-bit one. The shift stops one bit short so that the last bit can round: with 24 bits
    // and e = -150, t is 1 and the result is 1, while e = -151 gives 0.
    if (e < ZERO_EXP)
        return 0;
    const uint64_t t = m >> (MIN_EXP - 1 - e);
    return (t >> 1) + (t & 1u);
}

}  // namespace

bool LargeInteger::ScaleByPow10(int in_n, LargeInteger* io_remainder)
{
    const bool overflow =
        Talvik::Support::ScaleByPow10(m_words, m_wordCount, in_n, in_n < 0 ? io_remainder : nullptr);
    // After an overflow the 448 bits left may have zero words at the top, which the word count
    // must not include.
    if (overflow)
        Normalize();
    return overflow;
}

bool LargeInteger::ScaleByPow10AndRound(int in_n)
{
    if (in_n >= 0)
        return ScaleByPow10(in_n, nullptr);
    // Truncates all but the last digit to be dropped, which alone decides the rounding. For 12500
    // and -3 this leaves 125, then 12 with digit 5, so the result is 13.
    if (in_n < -1)
        ScaleByPow10(in_n + 1, nullptr);
    if (IsZero())
        return false;
    const uint32_t digit = DivideWords(m_words, m_wordCount, 10u);
    if (digit >= 5)
        *this += 1u;
    return false;
}

// The value set here times 10^result stands for in_mantissa * 2^in_exponent, exact until a loop
// has to round to 19 digits.
short LargeInteger::SetValueScaleByPow2(uint64_t in_mantissa, short in_exponent)
{
    if (0 == in_mantissa)
        return 0;
    *this = static_cast<unsigned long long>(in_mantissa);
    int d = 0;
    if (in_exponent < 0) {
        // Uses 2^-q = 5^q / 10^q, so mantissa 1 with exponent -3 becomes 125 and d = -3.
        // s_powersOfFive[i] is 5^(i + 1). 5^165 is the largest power of five whose product with
        // any 64-bit value fits 448 bits; rounding to 19 digits brings the value back under 64
        // bits for the next pass.
        int q = -in_exponent;
        while (q > 165) {
            *this *= s_powersOfFive[164];
            d += RoundTo19Digits(*this) - 165;
            q -= 165;
        }
        *this *= s_powersOfFive[q - 1];
        d -= q;
    } else if (in_exponent > 0) {
        int w = in_exponent / 32;
        const int s = in_exponent % 32;
        // A 64-bit value moved up by 384 bits just fills the 448. The shift left after the loop is
        // at most 383 bits.
        for (; w >= 12; w -= 12) {
            ShiftLeft(*this, 384);
            d += RoundTo19Digits(*this);
        }
        ShiftLeft(*this, 32 * w + s);
    }
    return static_cast<short>(d);
}

void LargeInteger::AdjustLargeIntegerToScale(LargeInteger& io_value, int in_exponent,
                                             short& out_wordExponent)
{
    // On return the top two words of io_value times 2^(32 * out_wordExponent) approximate the
    // value times 10^in_exponent. If the cut to 19 digits brings k to exactly 0, neither branch
    // runs and 0 is right, as a 19-digit number fills two words.
    out_wordExponent = 0;
    if (io_value.IsZero())
        return;
    int k = in_exponent;
    int c = io_value.DigitCount();
    int p = 0;
    if (c > 19) {
        io_value.ScaleByPow10(19 - c, nullptr);
        k += c - 19;
        c = 19;
    }
    if (k > 0) {
        // Any number of 134 digits fits 448 bits, but not every one of 135. Larger scalings go in
        // stages, each keeping the top 64 bits and counting the dropped words in p.
        while (c + k > 134) {
            const bool overflow = io_value.ScaleByPow10(134 - c, nullptr);
            TALVIK_ASSERT(!overflow);
            p += io_value.GetWordCount() - 2;
            KeepTopTwoWords(io_value);
            k -= 134 - c;
            c = io_value.DigitCount();
        }
        const bool overflow = io_value.ScaleByPow10(k, nullptr);
        TALVIK_ASSERT(!overflow);
        p += io_value.GetWordCount() - 2;
    } else if (k < 0) {
        LargeInteger y;
        // Dividing directly would lose the leading digits, so the value is first raised by 12
        // words, which the 14 (12 + 2) subtracted from the word count takes back. The loop repeats
        // until the last division leaves at least 19 digits.
        for (;;) {
            y = io_value;
            ShiftLeft(y, 384);
            const int digits = y.DigitCount();
            if (k + digits >= 19)
                break;
            y.ScaleByPow10(19 - digits, nullptr);
            p += y.GetWordCount() - 14;
            k += digits - 19;
            io_value = y;
        }
        y.ScaleByPow10(k, nullptr);
        io_value = y;
        p += io_value.GetWordCount() - 14;
    }
    out_wordExponent = static_cast<short>(p);
}

// A normal result m stands for m * 2^(exponent - 23): 10 gives 10485760 with exponent 3. Exponent
// -127 marks zero or a subnormal, in units of 2^-149.
uint32_t LargeInteger::GetTop24Bits(int in_exponent, short& out_binaryExponent) const
{
    return static_cast<uint32_t>(GetTopBits<24, -126, -157>(*this, in_exponent, out_binaryExponent));
}

// Here a normal result stands for m * 2^(exponent - 52), and exponent -1023 marks zero or a
// subnormal in units of 2^-1074.
uint64_t LargeInteger::GetTop53Bits(int in_exponent, short& out_binaryExponent) const
{
    return GetTopBits<53, -1022, -1085>(*this, in_exponent, out_binaryExponent);
}

}  // namespace Support
}  // namespace Talvik
