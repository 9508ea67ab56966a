// Interval arithmetic on exact unit counts. Counts of valid values need at
// most 47 bits; products of a count or a fraction and a 64-bit factor are
// formed in 128 bits (two 64-bit halves, no compiler extension) or checked
// before multiplying, so nothing wraps.
#include "TypedDataWrapper/TDWIntervalArithmetic.h"

#include <cmath>

#include "DateTimeCommon.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/DataTypeUtilities.h"
#include "TypedDataWrapper/TDWDayHourInterval.h"
#include "TypedDataWrapper/TDWDayMinuteInterval.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWHourMinuteInterval.h"
#include "TypedDataWrapper/TDWHourSecondInterval.h"
#include "TypedDataWrapper/TDWMinuteSecondInterval.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"

namespace Talvik {
namespace Support {

namespace {

// Intervals are added, scaled and divided as one unsigned count of the kind's smallest whole unit,
// with the sign kept apart. An operation turns the fields into a count, calculates, then splits
// the count back into a copy of the left operand (+= writes the operand itself). Kinds with
// seconds hold a separate fraction, whose whole seconds are carried into the count before the
// split. Built-in integers use 64-bit or 128-bit steps, floating numbers use double, and exact
// numerics use TDWExactNumericType. The macros make the overloads for each built-in type, and the
// explicit instantiations at the end need those definitions above them.
struct UInt128 {
    uint64_t High;
    uint64_t Low;
};

// Long multiplication on 32-bit halves: each partial product fits 64 bits, and the parts that
// overlap in the middle are added separately so that their carry can be passed to the upper half.
UInt128 Multiply64(uint64_t in_a, uint64_t in_b)
{
    const uint64_t aLow = in_a & 0xFFFFFFFFu, aHigh = in_a >> 32;
    const uint64_t bLow = in_b & 0xFFFFFFFFu, bHigh = in_b >> 32;
    const uint64_t ll = aLow * bLow;
    const uint64_t lh = aLow * bHigh;
    const uint64_t hl = aHigh * bLow;
    const uint64_t hh = aHigh * bHigh;
    // Three terms below 2^32 add up to less than 2^34, so this sum cannot wrap. Its low half
    // becomes bits 32 to 63 of the result, and what lies above is the carry into High.
    const uint64_t middle = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
    UInt128 result;
    result.Low = (middle << 32) | (ll & 0xFFFFFFFFu);
    result.High = hh + (lh >> 32) + (hl >> 32) + (middle >> 32);
    return result;
}

// An unsigned sum that wraps is smaller than either addend, which is how the carry is found: a Low
// of 2^64-1 plus 1 gives 0, and 0 < 1 raises High.
UInt128 Add64(UInt128 in_a, uint64_t in_b)
{
    UInt128 result = in_a;
    result.Low += in_b;
    if (result.Low < in_b) result.High += 1;
    return result;
}

// Quotient and remainder of a 128-bit number by a non-zero 64-bit divisor,
// bit by bit (the divisions here run once per operation).
UInt128 DivMod128(UInt128 in_dividend, uint64_t in_divisor, uint64_t& out_remainder)
{
    UInt128 quotient = {0, 0};
    uint64_t remainder = 0;
    for (int bit = 127; bit >= 0; --bit) {
        const uint64_t next =
            bit >= 64 ? (in_dividend.High >> (bit - 64)) & 1 : (in_dividend.Low >> bit) & 1;
        // Before the shift the remainder is below the divisor but may already use bit 63, which
        // the shift drops. The true value is then at least 2^64 and so above any divisor, and the
        // subtraction modulo 2^64 still gives the right remainder.
        const bool overflow = (remainder >> 63) != 0;
        remainder = (remainder << 1) | next;
        if (overflow || remainder >= in_divisor) {
            remainder -= in_divisor;
            if (bit >= 64)
                quotient.High |= uint64_t(1) << (bit - 64);
            else
                quotient.Low |= uint64_t(1) << bit;
        }
    }
    out_remainder = remainder;
    return quotient;
}

// The operator text becomes the only parameter of the overflow error, so callers pass the symbol
// the user wrote, "*" or "/".
[[noreturn]] void ThrowOverflow(const char* in_operation)
{
    LocalizableStringVecBuilder params(1);
    params.AddParameter(talvik_wstring(in_operation));
    TALVIK_THROW(SupportException(SupportError(SI_ERR_INTERVAL_ARITH_OVERFLOW), params.Take()));
}

[[noreturn]] void ThrowDivisionByZero()
{
    TALVIK_THROW(InvalidArgumentException(SupportError(SI_ERR_INVALID_ARG_PARAM),
                                          TALVIK_BROKEN_CALL_PARAMS("Divide")));
}

// The negation is done on the unsigned value because the lowest long long has no positive
// counterpart: -2^63 becomes 2^63 here, where negating the signed value would overflow.
uint64_t Magnitude(long long in_value)
{
    return in_value < 0 ? 0 - static_cast<uint64_t>(in_value) : static_cast<uint64_t>(in_value);
}

// The precision indexes FRACTIONS_PER_SECOND_PREC, so the functions that read that table call
// this, or AddFracSecs in its place, before the first read.
void CheckPrecision(int16_t in_precision)
{
    TALVIK_ASSERT((0 <= in_precision) && (TDW_INTERVAL_MAX_FRACTION_PRECISION >= in_precision));
}

// Counts, limits and splits of a kind K, on behalf of the arithmetic classes
// (which are friends of nothing: the fields are public and listed in K).
template <typename K>
struct Counts {
    // The number of whole-unit fields. A fraction, where the kind has one, is the last member and
    // is left out because it has no place in Units.
    static int PlainFields()
    {
        return K::s_shape.FieldCount - (K::s_shape.HasFraction ? 1 : 0);
    }

    // Adds up field times unit, ignoring sign and fraction. With units of 60 and 1, a value of 2
    // minutes 5 seconds counts as 125. The cast comes before the multiplication so that a full
    // 32-bit field is multiplied in 64 bits.
    static uint64_t Of(const K& in_value)
    {
        uint64_t count = 0;
        for (int i = 0; i < PlainFields(); ++i)
            count += static_cast<uint64_t>(in_value.*(K::s_members[i])) * K::s_shape.Units[i];
        return count;
    }

    // The first count whose leading field passes the limit.
    static uint64_t Limit()
    {
        // The bound is exclusive: with a largest leading value of 999999999 and a leading unit of
        // 60 it is 60000000000, and the largest valid count is one less.
        return (uint64_t(TDW_INTERVAL_MAX_LEADING) + 1) * K::s_shape.Units[0];
    }

    // Writes the fields of a count; a leading field beyond 32 bits is stored
    // as 4294967295 (never valid) instead of wrapping.
    static void Split(K& io_value, uint64_t in_count)
    {
        // Works from the largest unit down, each field taking what the previous ones left: 125
        // with units 60 and 1 gives 2, then 5. The fraction and the sign are not touched, so
        // callers set them themselves.
        for (int i = 0; i < PlainFields(); ++i) {
            const uint64_t field = in_count / K::s_shape.Units[i];
            in_count %= K::s_shape.Units[i];
            io_value.*(K::s_members[i]) =
                field > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(field);
        }
    }

    // Reads the last member, which is a fraction only in kinds whose shape has one. In the other
    // kinds the same position holds a whole-unit field, so only the arithmetic with seconds may
    // use this.
    static uint32_t& Fraction(K& in_value)
    {
        return in_value.*(K::s_members[K::s_shape.FieldCount - 1]);
    }
    static uint32_t Fraction(const K& in_value)
    {
        return in_value.*(K::s_members[K::s_shape.FieldCount - 1]);
    }

    // The signed sum of two magnitudes: equal signs add, different signs
    // subtract the smaller from the larger, which gives the sign; equal
    // magnitudes give zero with the right operand's sign.
    static uint64_t SignedSum(uint64_t in_a, bool in_aNegative, uint64_t in_b, bool in_bNegative,
                              bool& out_negative)
    {
        if (in_aNegative == in_bNegative) {
            out_negative = in_aNegative;
            return in_a + in_b;
        }
        // For 100 positive and 160 negative this test fails and the code below returns 60 with the
        // negative sign. Comparing first keeps the unsigned subtraction from going below zero.
        if (in_a > in_b) {
            out_negative = in_aNegative;
            return in_a - in_b;
        }
        out_negative = in_bNegative;
        return in_b - in_a;
    }

    // A count beyond the limits of a double result, or the double itself
    // when it is not finite, is an overflow.
    static uint64_t WholeOfDouble(double in_value, const char* in_operation)
    {
        // Written as a negated comparison so that NaN, which fails every comparison, is refused
        // together with negative values. Infinity is caught by the second test. Both must come
        // before the cast, which is undefined for a double outside the 64-bit range.
        if (!(in_value >= 0) || in_value >= static_cast<double>(Limit()))
            ThrowOverflow(in_operation);
        return static_cast<uint64_t>(std::floor(in_value));
    }
};

}  // namespace

// Kinds without seconds.

template <typename K>
K TDWIntervalArithmetic<K>::operator+(const K& in_other) const
{
    // The operands are not checked for validity; the result is. A sum past the leading limit is
    // split into fields and then refused by FinishFromFields, so it raises the kind's
    // invalid-value error and not the overflow error of the products.
    const K& self = static_cast<const K&>(*this);
    K result(self);
    bool negative = false;
    Counts<K>::Split(
        result, Counts<K>::SignedSum(Counts<K>::Of(self), self.IsNegative, Counts<K>::Of(in_other),
                                     in_other.IsNegative, negative));
    // The sign has to be in place before FinishFromFields, which clears it again when all fields
    // are zero.
    result.IsNegative = negative;
    result.FinishFromFields();
    return result;
}

template <typename K>
K TDWIntervalArithmetic<K>::operator-(const K& in_other) const
{
    // Subtraction is addition of a copy with its sign flipped, so in_other stays as it was. Taking
    // a value from itself reaches SignedSum as equal magnitudes with different signs, and the zero
    // is made positive at the end of operator+.
    K negated(in_other);
    negated.IsNegative = !negated.IsNegative;
    return *this + negated;
}

template <typename K>
K& TDWIntervalArithmetic<K>::operator+=(const K& in_other)
{
    // Differs from operator+ in that FinishFromFields is not called: a sum past the limit throws
    // nothing and stays in the fields, where IsValid reports it.
    K& self = static_cast<K&>(*this);
    bool negative = false;
    // The sum and its sign are complete in locals before any field is written, because in_other
    // may be this same object, as in x += x.
    const uint64_t sum =
        Counts<K>::SignedSum(Counts<K>::Of(self), self.IsNegative, Counts<K>::Of(in_other),
                             in_other.IsNegative, negative);
    Counts<K>::Split(self, sum);
    // The single field adds as signed numbers: its zero is positive.
    self.IsNegative = (K::s_shape.FieldCount == 1 && sum == 0) ? false : negative;
    return self;
}

namespace {

// Products and quotients of the kinds without seconds.
template <typename K>
K MultiplyCount(const K& in_value, uint64_t in_factor, bool in_negativeFactor)
{
    // A valid operand is a precondition of the test below: it keeps the count under the limit, so
    // an accepted product is under the limit too.
    if (!in_value.IsValid()) ThrowOverflow("*");
    const uint64_t count = Counts<K>::Of(in_value);
    // Dividing the limit avoids forming a product that might wrap. For a count of 2 and a largest
    // count of 999999999 the quotient is 499999999, so that factor passes and 500000000 throws. A
    // zero count takes any factor and must be kept out of the division.
    if (count != 0 && in_factor > (Counts<K>::Limit() - 1) / count) ThrowOverflow("*");
    K result(in_value);
    if (in_negativeFactor) result.IsNegative = !result.IsNegative;
    Counts<K>::Split(result, count * in_factor);
    return result;
}

// Division works on the magnitude and cuts off the rest, so results round towards zero: a count of
// 13 divided by -2 gives 6 with the sign flipped. No limit check is needed, since a divisor of 1
// or more cannot enlarge the count. A zero divisor is reported even when the value is invalid as
// well.
template <typename K>
K DivideCount(const K& in_value, uint64_t in_divisor, bool in_negativeDivisor)
{
    if (in_divisor == 0) ThrowDivisionByZero();
    if (!in_value.IsValid()) ThrowOverflow("/");
    K result(in_value);
    if (in_negativeDivisor) result.IsNegative = !result.IsNegative;
    Counts<K>::Split(result, Counts<K>::Of(in_value) / in_divisor);
    return result;
}

// The single field takes the sign of the product or quotient itself (a zero
// keeps its sign); the other kinds take the sign of the number.
template <typename K>
K ScaleByDouble(const K& in_value, double in_number, bool in_divide)
{
    const char* operation = in_divide ? "/" : "*";
    // A NaN divisor is reported as a division by zero, while a NaN factor is an overflow. An
    // infinite factor is refused, but an infinite divisor is let through and gives a count of
    // zero.
    if (in_divide && (in_number == 0 || std::isnan(in_number))) ThrowDivisionByZero();
    if (!in_value.IsValid() || std::isnan(in_number) || (!in_divide && std::isinf(in_number)))
        ThrowOverflow(operation);
    K result(in_value);
    const double count = static_cast<double>(Counts<K>::Of(in_value));
    double q = 0;
    if (K::s_shape.FieldCount == 1) {
        q = in_divide ? count / in_number : count * in_number;
        // A zero count times a negative number gives -0.0, which is not below zero, so the sign
        // stays as it was. The branch for the other kinds tests the number itself and flips the
        // sign even then.
        if (q < 0) {
            result.IsNegative = !result.IsNegative;
            q = -q;
        }
        // Judged before truncation: 999999999.5 is too large.
        if (q > TDW_INTERVAL_MAX_LEADING) ThrowOverflow(operation);
    } else {
        if (in_number < 0) {
            result.IsNegative = !result.IsNegative;
            in_number = -in_number;
        }
        q = in_divide ? count / in_number : count * in_number;
    }
    // The product is floored once and split in integers: dividing the double
    // by the leading unit first can round up to the next whole leading field
    // and leave a negative rest, or a last field equal to its unit.
    Counts<K>::Split(result, Counts<K>::WholeOfDouble(q, operation));
    return result;
}

}  // namespace

// One definition serves every signed type: the argument widens to long long in Magnitude, and its
// sign travels separately as a flag, so the lowest value of each type needs no special case.
#define TDW_INTERVAL_SIGNED_OPERATORS(T)                                                         \
    template <typename K>                                                                        \
    K TDWIntervalArithmetic<K>::operator*(T in_factor) const                                     \
    {                                                                                            \
        return MultiplyCount(static_cast<const K&>(*this), Magnitude(in_factor), in_factor < 0); \
    }                                                                                            \
    template <typename K>                                                                        \
    K TDWIntervalArithmetic<K>::operator/(T in_divisor) const                                    \
    {                                                                                            \
        return DivideCount(static_cast<const K&>(*this), Magnitude(in_divisor), in_divisor < 0); \
    }
// Unsigned arguments bypass Magnitude, whose signed parameter would turn values above 2^63-1 into
// negative ones.
#define TDW_INTERVAL_UNSIGNED_OPERATORS(T)                                    \
    template <typename K>                                                     \
    K TDWIntervalArithmetic<K>::operator*(T in_factor) const                  \
    {                                                                         \
        return MultiplyCount(static_cast<const K&>(*this), in_factor, false); \
    }                                                                         \
    template <typename K>                                                     \
    K TDWIntervalArithmetic<K>::operator/(T in_divisor) const                 \
    {                                                                         \
        return DivideCount(static_cast<const K&>(*this), in_divisor, false);  \
    }
// A float converts to double without loss, so both floating types share ScaleByDouble and its
// checks.
#define TDW_INTERVAL_FLOATING_OPERATORS(T)                                            \
    template <typename K>                                                             \
    K TDWIntervalArithmetic<K>::operator*(T in_factor) const                          \
    {                                                                                 \
        return ScaleByDouble(static_cast<const K&>(*this), double(in_factor), false); \
    }                                                                                 \
    template <typename K>                                                             \
    K TDWIntervalArithmetic<K>::operator/(T in_divisor) const                         \
    {                                                                                 \
        return ScaleByDouble(static_cast<const K&>(*this), double(in_divisor), true); \
    }

// Each line defines one product and one quotient member. They must stand before the explicit
// instantiations, which cover only members already defined at that point.
TDW_INTERVAL_SIGNED_OPERATORS(signed char)
TDW_INTERVAL_SIGNED_OPERATORS(short)
TDW_INTERVAL_SIGNED_OPERATORS(int)
TDW_INTERVAL_SIGNED_OPERATORS(long)
TDW_INTERVAL_SIGNED_OPERATORS(long long)
TDW_INTERVAL_UNSIGNED_OPERATORS(unsigned char)
TDW_INTERVAL_UNSIGNED_OPERATORS(unsigned short)
TDW_INTERVAL_UNSIGNED_OPERATORS(unsigned int)
TDW_INTERVAL_UNSIGNED_OPERATORS(unsigned long)
TDW_INTERVAL_UNSIGNED_OPERATORS(unsigned long long)
TDW_INTERVAL_FLOATING_OPERATORS(float)
TDW_INTERVAL_FLOATING_OPERATORS(double)

namespace {

// Brings a count into the exact numeric type with no decimal places, so that it can be combined
// and compared with the caller's number without passing through double.
TDWExactNumericType ExactCount(uint64_t in_count)
{
    return TDWExactNumericType(static_cast<unsigned long long>(in_count), 0, 1);
}

}  // namespace

template <typename K>
K TDWIntervalArithmetic<K>::operator*(const TDWExactNumericType& in_factor) const
{
    const K& self = static_cast<const K&>(*this);
    const bool single = K::s_shape.FieldCount == 1;
    TDWExactNumericType product = single ? in_factor * ExactCount(Counts<K>::Of(self))
                                         : ExactCount(Counts<K>::Of(self)) * in_factor;
    K result(self);
    // Zero counts as positive, whatever sign the product carries.
    if (!product.IsPositive()) {
        // The sign moves from the product to the result. The statement after it relies on the
        // numeric's unary minus changing the product in place, so that the unsigned reads below
        // see a magnitude.
        result.IsNegative = !result.IsNegative;
        -product;
    }
    uint64_t whole = single ? product.GetUInt32() : product.GetUInt64();
    // The single field is judged on the product itself: 999999999.5 is too large.
    const bool tooLarge =
        single ? product > ExactCount(TDW_INTERVAL_MAX_LEADING) : whole >= Counts<K>::Limit();
    // The left operand is judged only now, so an error raised by the numeric type during the
    // multiplication is seen before this one.
    if (!self.IsValid() || tooLarge) ThrowOverflow("*");
    Counts<K>::Split(result, whole);
    return result;
}

template <typename K>
K TDWIntervalArithmetic<K>::operator/(const TDWExactNumericType& in_divisor) const
{
    const K& self = static_cast<const K&>(*this);
    TDWExactNumericType quotient = ExactCount(Counts<K>::Of(self)) / in_divisor;
    K result(self);
    // A zero quotient does not flip the sign, so the result keeps the sign of the interval
    // whatever the divisor's sign was.
    if (quotient.IsNegative() && !quotient.IsZero()) {
        result.IsNegative = !result.IsNegative;
        -quotient;
    }
    const uint64_t whole = K::s_shape.FieldCount == 1 ? quotient.GetUInt32() : quotient.GetUInt64();
    // Divisors below 1 can pass the limit; that is refused as for the products.
    if (!self.IsValid() || whole >= Counts<K>::Limit()) ThrowOverflow("/");
    Counts<K>::Split(result, whole);
    return result;
}

// Kinds with seconds.

template <typename K>
K TDWFractionalIntervalArithmetic<K>::Add(const K& in_other, int16_t in_precision) const
{
    const K& self = static_cast<const K&>(*this);
    if (self.IsNegative == in_other.IsNegative) {
        // Fractions of one sign are summed by AddFracSecs, whose own check
        // of the precision comes first, before any table is read.
        uint32_t probe = 0;
        (void)AddFracSecs(probe, 0, in_precision);
    } else {
        CheckPrecision(in_precision);
    }
    const uint64_t perSecond = FRACTIONS_PER_SECOND_PREC[in_precision];
    // Fractions of a second or more (never valid, but the constructor
    // admits them) move their whole seconds into the counts first.
    uint64_t a = Counts<K>::Of(self) + Counts<K>::Fraction(self) / perSecond;
    uint64_t b = Counts<K>::Of(in_other) + Counts<K>::Fraction(in_other) / perSecond;
    uint32_t f = static_cast<uint32_t>(Counts<K>::Fraction(self) % perSecond);
    const uint32_t g = static_cast<uint32_t>(Counts<K>::Fraction(in_other) % perSecond);
    K result(self);
    uint64_t count = 0;
    if (self.IsNegative == in_other.IsNegative) {
        // AddFracSecs leaves the summed fraction in f and returns the whole second that spilled
        // over, which the count must take up.
        const uint32_t carry = AddFracSecs(f, g, in_precision);
        count = a + b + carry;
    } else if (a > b || (a == b && f >= g)) {
        count = a - b;
        // A borrow occurs only when a > b, because equal seconds reach this branch only with f >=
        // g; the count is therefore at least 1. For 5.200 less 3.700 at 1000 units, the count
        // drops from 2 to 1 and the fraction is 200 + 1000 - 700 = 500.
        if (f < g) {
            count -= 1;
            f = static_cast<uint32_t>(f + perSecond - g);
        } else {
            f -= g;
        }
    } else {
        count = b - a;
        result.IsNegative = in_other.IsNegative;
        // The mirror case: the right operand is larger, so its sign was taken over and the borrow
        // goes the other way. Again g < f implies b > a, so the count cannot fall below zero.
        if (g < f) {
            count -= 1;
            f = static_cast<uint32_t>(g + perSecond - f);
        } else {
            f = g - f;
        }
    }
    Counts<K>::Split(result, count);
    // Split leaves the fraction of the left operand in the copy, so it has to be replaced before
    // FinishFromFields looks at the fields. That call also turns a negative zero, as from -5 plus
    // 5, into a positive one.
    Counts<K>::Fraction(result) = f;
    result.FinishFromFields();
    return result;
}

template <typename K>
K TDWFractionalIntervalArithmetic<K>::Subtract(const K& in_other, int16_t in_precision) const
{
    // Same method as the operator- of the kinds without seconds: the copy is flipped and Add does
    // the rest, including the check of the precision.
    K negated(in_other);
    negated.IsNegative = !negated.IsNegative;
    return Add(negated, in_precision);
}

namespace {

// Seconds and fraction units of a result; the fraction's whole seconds are
// carried, and a leading field beyond the limit is an overflow.
template <typename K>
K FractionalResult(const K& in_value, bool in_invert, UInt128 in_seconds, UInt128 in_fraction,
                   uint64_t in_perSecond, const char* in_operation)
{
    uint64_t fraction = 0;
    const UInt128 carry = DivMod128(in_fraction, in_perSecond, fraction);
    // The upper halves are tested first, since the comparisons below look at the low halves only
    // and would accept a huge number whose low half happens to be small.
    if (in_seconds.High != 0 || carry.High != 0) ThrowOverflow(in_operation);
    const uint64_t limit = Counts<K>::Limit();
    // Subtracting from the limit replaces adding the two numbers, which might wrap; the first test
    // keeps that subtraction above zero. With a limit of 60000000000 and 59999999999 seconds, a
    // carry of 0 passes and a carry of 1 throws.
    if (in_seconds.Low >= limit || carry.Low >= limit - in_seconds.Low) ThrowOverflow(in_operation);
    K result(in_value);
    if (in_invert) result.IsNegative = !result.IsNegative;
    Counts<K>::Split(result, in_seconds.Low + carry.Low);
    Counts<K>::Fraction(result) = static_cast<uint32_t>(fraction);
    return result;
}

template <typename K>
K MultiplyFractional(const K& in_value, uint64_t in_factor, bool in_negativeFactor,
                     int16_t in_precision)
{
    // Seconds and fraction are multiplied apart in 128 bits and joined in FractionalResult. For
    // 90.5 seconds times 3 at 10 units per second, 270 seconds and 15 units become 271 seconds and
    // 5 units, which is 4 minutes 31.5 seconds.
    CheckPrecision(in_precision);
    if (!in_value.IsValid()) ThrowOverflow("*");
    return FractionalResult(in_value, in_negativeFactor,
                            Multiply64(Counts<K>::Of(in_value), in_factor),
                            Multiply64(Counts<K>::Fraction(in_value), in_factor),
                            FRACTIONS_PER_SECOND_PREC[in_precision], "*");
}

template <typename K>
K DivideFractional(const K& in_value, uint64_t in_divisor, bool in_negativeDivisor,
                   int16_t in_precision)
{
    // Long division in two steps. For 10.5 seconds divided by 4 at 1000 units, 10 / 4 gives 2
    // seconds and leaves 2; then 2 * 1000 + 500 = 2500 units divided by 4 gives 625, so the result
    // is 2.625. Whatever is left after that is dropped.
    CheckPrecision(in_precision);
    if (in_divisor == 0) ThrowDivisionByZero();
    if (!in_value.IsValid()) ThrowOverflow("/");
    const uint64_t perSecond = FRACTIONS_PER_SECOND_PREC[in_precision];
    const uint64_t count = Counts<K>::Of(in_value);
    // The remainder of the seconds continues in fraction units.
    const UInt128 rest =
        Add64(Multiply64(count % in_divisor, perSecond), Counts<K>::Fraction(in_value));
    uint64_t dropped = 0;
    const UInt128 fraction = DivMod128(rest, in_divisor, dropped);
    const UInt128 seconds = {0, count / in_divisor};
    return FractionalResult(in_value, in_negativeDivisor, seconds, fraction, perSecond, "/");
}

template <typename K>
K ScaleFractionalByDouble(const K& in_value, double in_number, bool in_divide, int16_t in_precision)
{
    // The checks keep the order of the integer versions: precision before the table is read, then
    // the zero divisor, then the validity of the interval.
    CheckPrecision(in_precision);
    const char* operation = in_divide ? "/" : "*";
    if (in_divide && (in_number == 0 || std::isnan(in_number))) ThrowDivisionByZero();
    if (!in_value.IsValid() || std::isnan(in_number) || (!in_divide && std::isinf(in_number)))
        ThrowOverflow(operation);
    const bool invert = in_number < 0;
    const double x = std::fabs(in_number);
    const double perSecond = FRACTIONS_PER_SECOND_PREC[in_precision];
    const double count = static_cast<double>(Counts<K>::Of(in_value));
    const double f = Counts<K>::Fraction(in_value);
    double v = 0;
    double g = 0;
    if (in_divide) {
        // The fraction comes from the remainder of the seconds, not from the decimals of v. For 7
        // seconds divided by 2.5 at 1000 units, the remainder 2 gives 2000 / 2.5 = 800 units, and
        // the whole part of 2.8 gives 2 seconds.
        g = std::floor((std::fmod(count, x) * perSecond + f) / x);
        v = count / x;
    } else {
        v = count * x;
        // The product's own fraction, then the fraction times the factor.
        const double whole = std::floor(v);
        // For 3.25 seconds times 1.5 at 1000 units, v is 4.5 and this yields 500; adding 1.5 * 250
        // gives 875 units, so the result is 4.875. If v is infinite this becomes NaN, but
        // WholeOfDouble refuses v before g is used.
        const double e = std::floor((v - whole) * perSecond);
        g = std::floor(x * f + e);
    }
    // The seconds are floored once and split in integers, as for the kinds
    // without seconds: splitting the double field by field can round a
    // remainder up to a whole minute and leave a second of 60.
    const uint64_t seconds = Counts<K>::WholeOfDouble(v, operation);
    // A fraction that cannot be a count of units below the limit overflows.
    if (!(g >= 0) || g >= static_cast<double>(Counts<K>::Limit()) * perSecond)
        ThrowOverflow(operation);
    const UInt128 wideSeconds = {0, seconds};
    const UInt128 wideFraction = {0, static_cast<uint64_t>(g)};
    return FractionalResult(in_value, invert, wideSeconds, wideFraction,
                            FRACTIONS_PER_SECOND_PREC[in_precision], operation);
}

}  // namespace

template <typename K>
K TDWFractionalIntervalArithmetic<K>::Multiply(const TDWExactNumericType& in_factor,
                                               int16_t in_precision) const
{
    CheckPrecision(in_precision);
    const K& self = static_cast<const K&>(*this);
    // A leading unit of 1 means the leading field is the seconds themselves, so the whole part is
    // read as a 32-bit number; the other kinds count far more seconds and need 64 bits.
    const bool secondOnly = K::s_shape.Units[0] == 1;
    // The interval in seconds with p decimal places.
    const TDWExactNumericType seconds =
        ExactCount(Counts<K>::Of(self)) +
        TDWExactNumericType(static_cast<unsigned int>(Counts<K>::Fraction(self)), in_precision, 1);
    TDWExactNumericType product = seconds * in_factor;
    K result(self);
    if (product.IsNegative() && !product.IsZero()) {
        result.IsNegative = !result.IsNegative;
        -product;
    }
    const uint64_t whole = secondOnly ? product.GetUInt32() : product.GetUInt64();
    // Taking away the whole seconds and shifting the rest by the precision turns decimals into
    // fraction units: a product of 12.25 at precision 2 gives 12 seconds and 25 units.
    TDWExactNumericType rest = product - ExactCount(whole);
    rest.MultiplyByTenToThePowerOf(in_precision);
    const uint32_t fraction = rest.GetUInt32();
    // Only the minute-to-second kind also refuses an invalid left operand.
    const bool checkLeft = K::s_shape.Units[0] == 60 && K::s_shape.FieldCount == 3;
    if ((checkLeft && !self.IsValid()) || whole >= Counts<K>::Limit()) ThrowOverflow("*");
    Counts<K>::Split(result, whole);
    Counts<K>::Fraction(result) = fraction;
    return result;
}

template <typename K>
K TDWFractionalIntervalArithmetic<K>::Divide(const TDWExactNumericType& in_divisor,
                                             int16_t in_precision) const
{
    CheckPrecision(in_precision);
    const K& self = static_cast<const K&>(*this);
    // A copy is needed because the negation below changes its operand and the parameter is const.
    TDWExactNumericType divisor(in_divisor);
    K result(self);
    if (divisor.IsNegative() && !divisor.IsZero()) {
        result.IsNegative = !result.IsNegative;
        -divisor;
    }
    const TDWExactNumericType count = ExactCount(Counts<K>::Of(self));
    const TDWExactNumericType rest = count % divisor;
    const uint64_t perSecond = FRACTIONS_PER_SECOND_PREC[in_precision];
    // The same two-step division as DivideFractional, done in exact numerics because the divisor
    // may have decimals: the remainder of the seconds is turned into fraction units and joined
    // with the interval's own fraction before dividing.
    const uint32_t fraction = ((rest * static_cast<unsigned long long>(perSecond) +
                                ExactCount(Counts<K>::Fraction(self))) /
                               divisor)
                                  .GetUInt32();
    const TDWExactNumericType quotient = count / divisor;
    const uint64_t whole = K::s_shape.Units[0] == 1 ? quotient.GetUInt32() : quotient.GetUInt64();
    if (!self.IsValid()) ThrowOverflow("/");
    // A divisor that is not whole can leave a second or more in the fraction.
    const UInt128 wideSeconds = {0, whole};
    // With no whole seconds, 500 units at 1000 per second and a divisor of 0.1, the fraction comes
    // to 5000 units. FractionalResult carries these as 5 seconds and applies the limit. The sign
    // is already in result, hence the false flag.
    const UInt128 wideFraction = {0, fraction};
    return FractionalResult(result, false, wideSeconds, wideFraction, perSecond, "/");
}

// These are named functions because a binary operator has no room for the precision argument. Sign
// and magnitude are separated as in the operators above.
#define TDW_INTERVAL_SIGNED_FUNCTIONS(T)                                                    \
    template <typename K>                                                                   \
    K TDWFractionalIntervalArithmetic<K>::Multiply(T in_factor, int16_t in_precision) const \
    {                                                                                       \
        return MultiplyFractional(static_cast<const K&>(*this), Magnitude(in_factor),       \
                                  in_factor < 0, in_precision);                             \
    }                                                                                       \
    template <typename K>                                                                   \
    K TDWFractionalIntervalArithmetic<K>::Divide(T in_divisor, int16_t in_precision) const  \
    {                                                                                       \
        return DivideFractional(static_cast<const K&>(*this), Magnitude(in_divisor),        \
                                in_divisor < 0, in_precision);                              \
    }
#define TDW_INTERVAL_UNSIGNED_FUNCTIONS(T)                                                       \
    template <typename K>                                                                        \
    K TDWFractionalIntervalArithmetic<K>::Multiply(T in_factor, int16_t in_precision) const      \
    {                                                                                            \
        return MultiplyFractional(static_cast<const K&>(*this), in_factor, false, in_precision); \
    }                                                                                            \
    template <typename K>                                                                        \
    K TDWFractionalIntervalArithmetic<K>::Divide(T in_divisor, int16_t in_precision) const       \
    {                                                                                            \
        return DivideFractional(static_cast<const K&>(*this), in_divisor, false, in_precision);  \
    }
// The precision goes along unchanged; ScaleFractionalByDouble checks it before any other argument.
#define TDW_INTERVAL_FLOATING_FUNCTIONS(T)                                                     \
    template <typename K>                                                                      \
    K TDWFractionalIntervalArithmetic<K>::Multiply(T in_factor, int16_t in_precision) const    \
    {                                                                                          \
        return ScaleFractionalByDouble(static_cast<const K&>(*this), double(in_factor), false, \
                                       in_precision);                                          \
    }                                                                                          \
    template <typename K>                                                                      \
    K TDWFractionalIntervalArithmetic<K>::Divide(T in_divisor, int16_t in_precision) const     \
    {                                                                                          \
        return ScaleFractionalByDouble(static_cast<const K&>(*this), double(in_divisor), true, \
                                       in_precision);                                          \
    }

TDW_INTERVAL_SIGNED_FUNCTIONS(signed char)
TDW_INTERVAL_SIGNED_FUNCTIONS(short)
TDW_INTERVAL_SIGNED_FUNCTIONS(int)
TDW_INTERVAL_SIGNED_FUNCTIONS(long)
TDW_INTERVAL_SIGNED_FUNCTIONS(long long)
TDW_INTERVAL_UNSIGNED_FUNCTIONS(unsigned char)
TDW_INTERVAL_UNSIGNED_FUNCTIONS(unsigned short)
TDW_INTERVAL_UNSIGNED_FUNCTIONS(unsigned int)
TDW_INTERVAL_UNSIGNED_FUNCTIONS(unsigned long)
TDW_INTERVAL_UNSIGNED_FUNCTIONS(unsigned long long)
TDW_INTERVAL_FLOATING_FUNCTIONS(float)
TDW_INTERVAL_FLOATING_FUNCTIONS(double)

template class TDWIntervalArithmetic<TDWSingleFieldInterval>;
// The member templates are defined in this source only, so a new kind needs its own instantiation
// here before other sources can link against its arithmetic.
template class TDWIntervalArithmetic<TDWYearMonthInterval>;
template class TDWIntervalArithmetic<TDWDayHourInterval>;
template class TDWIntervalArithmetic<TDWDayMinuteInterval>;
template class TDWIntervalArithmetic<TDWHourMinuteInterval>;
// Only kinds whose last member is the fraction belong to this group, since Counts::Fraction reads
// that position without asking the shape.
template class TDWFractionalIntervalArithmetic<TDWDaySecondInterval>;
template class TDWFractionalIntervalArithmetic<TDWHourSecondInterval>;
template class TDWFractionalIntervalArithmetic<TDWMinuteSecondInterval>;
template class TDWFractionalIntervalArithmetic<TDWSecondInterval>;

}  // namespace Support
}  // namespace Talvik
