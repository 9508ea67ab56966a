// TDWExactNumericType: arithmetic, scale and rounding.
#include "ExactNumericInternal.h"
#include "TypedDataWrapper/TDWExactNumericType.h"

namespace Talvik {
namespace Support {

using namespace ExactNumericImpl;

namespace {

// |in_value| as an unsigned 64-bit value.
inline unsigned long long Magnitude(long long in_value)
{
    // The negation is done in unsigned arithmetic because the smallest long long has no positive
    // counterpart in its own type: -2^63 comes out as 2^63, where negating the signed value would
    // overflow.
    return in_value < 0 ? 0ull - static_cast<unsigned long long>(in_value)
                        : static_cast<unsigned long long>(in_value);
}

}  // namespace

// Sign-and-magnitude addition: equal signs add, different signs subtract the smaller magnitude
// from the larger, whose sign wins. Both magnitudes must already share one exponent, and the
// caller sets that exponent on io_result, since nothing here touches it. Equal magnitudes with
// opposite signs reach the last branch, so 5 + (-5) gives a zero with sign -1; code that reads
// m_sign has to allow for a negative zero.
void TDWExactNumericType::DoAdd(TDWExactNumericType& io_result, const LargeInteger& in_a,
                                signed char in_signA, const LargeInteger& in_b,
                                signed char in_signB)
{
    if (in_signA == in_signB) {
        io_result.m_magnitude = in_a + in_b;
        io_result.m_sign = in_signA;
    } else if (in_a > in_b) {
        io_result.m_magnitude = in_a - in_b;
        io_result.m_sign = in_signA;
    } else {
        io_result.m_magnitude = in_b - in_a;
        io_result.m_sign = in_signB;
    }
}

TDWExactNumericType TDWExactNumericType::operator+(const TDWExactNumericType& in_other) const
{
    TDWExactNumericType result;
    if (m_exponent == in_other.m_exponent) {
        result.m_exponent = m_exponent;
        DoAdd(result, m_magnitude, m_sign, in_other.m_magnitude, in_other.m_sign);
        return result;
    }
    // The operand with the larger exponent is brought down to the other's.
    const bool thisHigher = m_exponent > in_other.m_exponent;
    const TDWExactNumericType& high = thisHigher ? *this : in_other;
    const TDWExactNumericType& low = thisHigher ? in_other : *this;
    // The difference is taken in long long and tested against MAX_DIGITS before it is narrowed to
    // int for the scaling.
    const long long shift = static_cast<long long>(high.m_exponent) - low.m_exponent;
    if (high.m_magnitude.DigitCount() + shift > MAX_DIGITS)
        EXACT_NUMERIC_THROW(SI_ERR_TDW_NUMERIC_ARITHMETIC, "+");
    // Scaling the higher operand up is exact, while scaling the lower one down would lose digits.
    // For 1.5 + 2, held as 15 with exponent -1 and 2 with exponent 0, the 2 becomes 20 and the sum
    // is 35 with exponent -1.
    LargeInteger aligned(high.m_magnitude);
    aligned.ScaleByPow10(static_cast<int>(shift), nullptr);
    result.m_exponent = low.m_exponent;
    if (thisHigher)
        DoAdd(result, aligned, m_sign, in_other.m_magnitude, in_other.m_sign);
    else
        DoAdd(result, m_magnitude, m_sign, aligned, in_other.m_sign);
    return result;
}

TDWExactNumericType TDWExactNumericType::operator-(const TDWExactNumericType& in_other) const
{
    // Only the copy changes sign, so in_other stays as it was. Subtracting zero adds a zero with
    // sign -1, which DoAdd takes like any other.
    TDWExactNumericType negated(in_other);
    negated.m_sign = static_cast<signed char>(-negated.m_sign);
    return *this + negated;
}

TDWExactNumericType TDWExactNumericType::operator+(int in_other) const
{
    const signed char otherSign = in_other < 0 ? -1 : 1;
    LargeInteger other;
    other = in_other;
    TDWExactNumericType result;
    // The int has exponent 0, so with a negative exponent here it is the int that gets scaled:
    // 2.50 + 3 turns the 3 into 300 and adds it to 250, giving 550 with exponent -2.
    if (m_exponent < 0) {
        const int scale = -m_exponent;
        if (other.DigitCount() + scale > MAX_DIGITS)
            EXACT_NUMERIC_THROW(SI_ERR_TDW_NUMERIC_ARITHMETIC, "+");
        other.ScaleByPow10(scale, nullptr);
        result.m_exponent = m_exponent;
        DoAdd(result, m_magnitude, m_sign, other, otherSign);
    } else if (m_exponent > 0) {
        // With a positive exponent this value is written out to exponent 0 instead. The result
        // keeps the exponent from its default constructor, which therefore has to be 0 in this
        // branch and the next.
        if (m_magnitude.DigitCount() + m_exponent > MAX_DIGITS)
            EXACT_NUMERIC_THROW(SI_ERR_TDW_NUMERIC_ARITHMETIC, "+");
        LargeInteger aligned(m_magnitude);
        aligned.ScaleByPow10(m_exponent, nullptr);
        DoAdd(result, aligned, m_sign, other, otherSign);
    } else {
        DoAdd(result, m_magnitude, m_sign, other, otherSign);
    }
    return result;
}

// The product needs no alignment: magnitudes multiply and exponents add. 1.2 * 0.05 is 12 * 5 = 60
// with exponent -1 + -2 = -3, that is 0.060; the trailing zero is kept.
TDWExactNumericType TDWExactNumericType::operator*(const TDWExactNumericType& in_other) const
{
    TDWExactNumericType result;
    result.m_magnitude = m_magnitude * in_other.m_magnitude;
    result.m_exponent = m_exponent + in_other.m_exponent;
    result.m_sign = static_cast<signed char>(m_sign * in_other.m_sign);
    return result;
}

TDWExactNumericType TDWExactNumericType::operator*(int in_other) const
{
    return *this * static_cast<long long>(in_other);
}

TDWExactNumericType TDWExactNumericType::operator*(unsigned int in_other) const
{
    return *this * static_cast<unsigned long long>(in_other);
}

// Multiplies by the absolute value through the unsigned overload and then flips the sign, so the
// most negative argument works too. The int overload widens to this one.
TDWExactNumericType TDWExactNumericType::operator*(long long in_other) const
{
    TDWExactNumericType result(*this * Magnitude(in_other));
    if (in_other < 0)
        result.m_sign = static_cast<signed char>(-result.m_sign);
    return result;
}

TDWExactNumericType TDWExactNumericType::operator*(unsigned long long in_other) const
{
    TDWExactNumericType result;
    result.m_magnitude = m_magnitude * in_other;
    result.m_exponent = m_exponent;
    result.m_sign = m_sign;
    return result;
}

TDWExactNumericType TDWExactNumericType::operator/(const TDWExactNumericType& in_other) const
{
    TDWExactNumericType result;
    if (m_magnitude.IsZero())
        return result;
    result.m_sign = static_cast<signed char>(m_sign * in_other.m_sign);
    // Equal magnitudes leave an exact power of ten, so the long division is skipped and the result
    // stays at one digit: 25 / 2.5 is 25 over 25 with exponents 0 and -1, giving 1 with exponent
    // 1, which is 10.
    if (m_magnitude == in_other.m_magnitude) {
        result.m_magnitude = 1u;
        result.m_exponent = m_exponent - in_other.m_exponent;
        return result;
    }
    // The dividend is widened to 134 digits so the quotient keeps as many.
    const int digits = m_magnitude.DigitCount();
    LargeInteger dividend(m_magnitude);
    dividend.ScaleByPow10(MAX_DIGITS - digits, nullptr);
    result.m_magnitude = dividend / in_other.m_magnitude;
    // The exponent takes back the zeros added to the dividend. For 1 / 3 the dividend becomes
    // 10^133, the quotient is 133 threes and the exponent is -133. A longer divisor leaves
    // correspondingly fewer quotient digits.
    result.m_exponent = m_exponent - (MAX_DIGITS - digits) - in_other.m_exponent;
    return result;
}

TDWExactNumericType TDWExactNumericType::operator/(const unsigned long long& in_other) const
{
    return *this / TDWExactNumericType(in_other);
}

// The remainder takes the sign of the dividend, as the built-in % does. Both operands are first
// brought to the smaller exponent: for 7.5 % 2 the divisor becomes 20, 75 % 20 is 15, and with
// exponent -1 the result is 1.5.
TDWExactNumericType TDWExactNumericType::operator%(const TDWExactNumericType& in_other) const
{
    TDWExactNumericType result;
    if (m_magnitude.IsZero())
        return result;
    // With equal magnitudes and a dividend exponent that is not smaller, the dividend is the
    // divisor times a power of ten, so the remainder is zero and no scaling that might overflow is
    // needed.
    if (m_magnitude == in_other.m_magnitude && m_exponent >= in_other.m_exponent)
        return result;
    LargeInteger x(m_magnitude);
    LargeInteger y(in_other.m_magnitude);
    int exponent = m_exponent;
    if (in_other.m_exponent < m_exponent) {
        exponent = in_other.m_exponent;
        if (x.ScaleByPow10(m_exponent - in_other.m_exponent, nullptr))
            EXACT_NUMERIC_THROW(SI_ERR_TDW_NUMERIC_RANGE, ToString(true), "%");
    } else if (m_exponent < in_other.m_exponent) {
        if (y.ScaleByPow10(in_other.m_exponent - m_exponent, nullptr))
            EXACT_NUMERIC_THROW(SI_ERR_TDW_NUMERIC_RANGE, ToString(true), "%");
    }
    result.m_sign = m_sign;
    // A dividend smaller than the divisor is its own remainder and is returned in its original
    // form, not in the scaled one. A zero divisor skips this branch and is left to the % of
    // LargeInteger.
    if (x < y && !y.IsZero()) {
        result.m_magnitude = m_magnitude;
        result.m_exponent = m_exponent;
        return result;
    }
    result.m_magnitude = x % y;
    result.m_exponent = exponent;
    return result;
}

// This and the other compound operators that assign a freshly built result leave the object
// unchanged when the arithmetic throws, and they accept the object itself as the operand.
TDWExactNumericType& TDWExactNumericType::operator+=(const TDWExactNumericType& in_other)
{
    return *this = *this + in_other;
}

TDWExactNumericType& TDWExactNumericType::operator-=(const TDWExactNumericType& in_other)
{
    return *this = *this - in_other;
}

TDWExactNumericType& TDWExactNumericType::operator/=(const TDWExactNumericType& in_other)
{
    return *this = *this / in_other;
}

TDWExactNumericType& TDWExactNumericType::operator%=(const TDWExactNumericType& in_other)
{
    return *this = *this % in_other;
}

TDWExactNumericType& TDWExactNumericType::operator+=(int in_other)
{
    return *this = *this + in_other;
}

// Unlike the compound operators above, this one works directly on the members without a temporary
// result.
TDWExactNumericType& TDWExactNumericType::operator*=(const TDWExactNumericType& in_other)
{
    m_magnitude *= in_other.m_magnitude;
    m_exponent += in_other.m_exponent;
    m_sign = static_cast<signed char>(m_sign * in_other.m_sign);
    return *this;
}

TDWExactNumericType& TDWExactNumericType::operator*=(int in_other)
{
    m_magnitude *= Magnitude(in_other);
    if (in_other < 0)
        m_sign = static_cast<signed char>(-m_sign);
    return *this;
}

// Negates the object itself and returns a reference to it: after -x, x has changed. Take a copy
// first where the old value is still needed, as the binary operator- does.
TDWExactNumericType& TDWExactNumericType::operator-()
{
    m_sign = static_cast<signed char>(-m_sign);
    return *this;
}

// Moves the value to exponent -in_scale by truncation and returns whether nonzero digits were
// dropped. 12.345 at scale 2 shifts by -3 + 2 = -1: the magnitude becomes 1234, the dropped part
// is 5, and the result is true. When out_outOfRange is set, the exponent has not been moved to the
// new scale, so the caller must give the value up.
bool TDWExactNumericType::SetScale(short in_scale, bool& out_outOfRange)
{
    const int shift = m_exponent + in_scale;
    LargeInteger dropped;
    if (m_magnitude.ScaleByPow10(shift, &dropped)) {
        out_outOfRange = true;
        return false;
    }
    const bool lost = !dropped.IsZero();
    // A negative scale can also remove digits left of the point, and that counts as out of range,
    // not as truncation. 1234 at scale -2 drops 34 and is refused; 1200.5 drops 5, worth 0.5,
    // whose integer part is zero, so it becomes 1200 and only reports the loss.
    if (shift < 0 && in_scale < 0 && lost) {
        // The dropped part times 10^exponent is what it held left of the point.
        LargeInteger integerPart(dropped);
        if (!integerPart.ScaleByPow10(m_exponent, nullptr) && !integerPart.IsZero()) {
            out_outOfRange = true;
            return lost;
        }
    }
    m_exponent = -in_scale;
    out_outOfRange = false;
    return lost;
}

bool TDWExactNumericType::SetScale(short in_scale)
{
    bool outOfRange = false;
    const bool lost = SetScale(in_scale, outOfRange);
    if (outOfRange)
        EXACT_NUMERIC_THROW(SI_ERR_TDW_NUMERIC_ARITHMETIC, ToString(true), "SetScale");
    return lost;
}

// Changes the scale with rounding and gives no notice of lost digits: 12.347 at scale 2 becomes
// 1235 with exponent -2. A negative scale is accepted even when integer digits go, so 1234 at
// scale -2 becomes 12 with exponent 2.
TDWExactNumericType& TDWExactNumericType::Round(short in_scale)
{
    if (m_magnitude.ScaleByPow10AndRound(in_scale + m_exponent))
        EXACT_NUMERIC_THROW(SI_ERR_TDW_NUMERIC_ARITHMETIC, "Round");
    m_exponent = -in_scale;
    return *this;
}

// Works on the magnitude alone, so it cuts toward zero for both signs: -12.347 at scale 2 becomes
// -12.34.
TDWExactNumericType& TDWExactNumericType::Truncate(short in_scale)
{
    const int shift = in_scale + m_exponent;
    m_exponent = -in_scale;
    if (m_magnitude.ScaleByPow10(shift, nullptr))
        EXACT_NUMERIC_THROW(SI_ERR_TDW_NUMERIC_ARITHMETIC, "Truncate");
    return *this;
}

TDWExactNumericType& TDWExactNumericType::Adjust(unsigned short in_precision, short in_scale,
                                                 bool* out_truncated)
{
    if (static_cast<int>(in_precision) < static_cast<int>(in_scale))
        EXACT_NUMERIC_THROW(SI_ERR_TDW_NUMERIC_RANGE, ToString(true), "Adjust");
    // The scale must be applied before the digits are counted, since it changes their number.
    // 123.456 at precision 5 and scale 2 becomes 12345 and fits; at precision 4 it throws, by
    // which time the object has been rescaled and out_truncated written.
    const bool lost = SetScale(in_scale);
    if (out_truncated)
        *out_truncated = lost;
    if (m_magnitude.DigitCount() > in_precision)
        EXACT_NUMERIC_THROW(SI_ERR_TDW_NUMERIC_RANGE, ToString(true), "Adjust");
    return *this;
}

void TDWExactNumericType::MultiplyByTenToThePowerOf(short in_n)
{
    // Digits plus exponent plus in_n is the place of the leading digit after the shift. 12.5 has 3
    // - 1 = 2, and with in_n = 3 it reaches 5. Only the exponent moves, so no digit is lost, and
    // the check comes before the change.
    const long long reach =
        static_cast<long long>(m_exponent) + m_magnitude.DigitCount() + in_n;
    if (reach > MAX_DIGITS || reach < -MAX_DIGITS)
        EXACT_NUMERIC_THROW(SI_ERR_TDW_NUMERIC_ARITHMETIC, "MultiplyByTenToThePowerOf");
    m_exponent += in_n;
}

uint32_t TDWExactNumericType::GetFraction(bool& out_truncated, bool& out_overflow,
                                          unsigned short in_digits) const
{
    out_truncated = false;
    out_overflow = false;
    if (m_exponent >= 0)
        return 0;
    LargeInteger digits(m_magnitude);
    if (in_digits != -m_exponent) {
        LargeInteger dropped;
        if (digits.ScaleByPow10(m_exponent + in_digits, &dropped)) {
            out_overflow = true;
            return 0;
        }
        out_truncated = !dropped.IsZero();
    }
    LargeInteger fraction;
    digits.ScaleByPow10(-static_cast<int>(in_digits), &fraction);
    bool tooLarge = false;
    // Up to nine digits fit in 32 bits; ten may not, for example 9999999999, and then the overflow
    // flag is set.
    const uint32_t result = fraction.GetUInt32(tooLarge);
    if (tooLarge)
        out_overflow = true;
    return result;
}

bool TDWExactNumericType::HasFraction() const
{
    if (m_exponent >= 0)
        return false;
    // A negative exponent alone proves nothing: 2.00 is held as 200 with exponent -2, and only the
    // zero remainder shows that it is whole.
    LargeInteger copy(m_magnitude);
    LargeInteger fraction;
    copy.ScaleByPow10(m_exponent, &fraction);
    return !fraction.IsZero();
}

}  // namespace Support
}  // namespace Talvik
