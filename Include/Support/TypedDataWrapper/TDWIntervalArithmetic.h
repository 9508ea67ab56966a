// Arithmetic of the interval kinds. The kinds without seconds compute with
// operators; the kinds with seconds take the fractional-seconds precision p
// (0 to 9) of their values in every operation. Each operation works on the
// magnitude as one exact count of the kind's smallest unit and splits the
// result back into fields; products and quotients whose leading field would
// pass 999999999, or whose left operand is invalid, fail with
// "IntervalArithOverflow" (22008); division by zero fails with
// "InvalidArgumentParam" ("Divide").
#pragma once

#include <cstdint>

#include "TypedDataWrapper/TDWIntervalBase.h"

namespace Talvik {
namespace Support {

class TDWExactNumericType;

// long and unsigned long join the eleven operand types: on a 64-bit host
// int64_t and uint64_t are those types, and without overloads of their own a
// call with them would be ambiguous between long long, unsigned long long and
// double. They compute as long long and unsigned long long do.
#define TDW_INTERVAL_NUMBER_OPERANDS(X) \
    X(signed char)                      \
    X(short)                            \
    X(int)                              \
    X(long)                             \
    X(long long)                        \
    X(unsigned char)                    \
    X(unsigned short)                   \
    X(unsigned int)                     \
    X(unsigned long)                    \
    X(unsigned long long)               \
    X(float)                            \
    X(double)

template <typename K>
class TDWIntervalArithmetic : public TDWIntervalBase<K> {
public:
    using TDWIntervalBase<K>::operator-;

    // Sums and differences through the constructor from fields: a result
    // beyond the limits throws the kind's invalid-value error, a zero is
    // positive.
    K operator+(const K& in_other) const;
    K operator-(const K& in_other) const;
    // Adds in place without validation; a zero keeps the computed sign.
    K& operator+=(const K& in_other);

#define TDW_INTERVAL_DECLARE_OPERATORS(T) \
    K operator*(T in_factor) const;       \
    K operator/(T in_divisor) const;
    TDW_INTERVAL_NUMBER_OPERANDS(TDW_INTERVAL_DECLARE_OPERATORS)
#undef TDW_INTERVAL_DECLARE_OPERATORS
    // The integer part of the exact product or quotient; beyond 64 bits (the
    // single field: 32 bits) it throws "TDWNumericOutOfRangeError".
    K operator*(const TDWExactNumericType& in_factor) const;
    K operator/(const TDWExactNumericType& in_divisor) const;

protected:
    TDWIntervalArithmetic() = default;
};

template <typename K>
class TDWFractionalIntervalArithmetic : public TDWIntervalBase<K> {
public:
    // The fractions carry into or borrow from the seconds; results go
    // through the constructor from fields.
    K Add(const K& in_other, int16_t in_precision) const;
    K Subtract(const K& in_other, int16_t in_precision) const;

#define TDW_INTERVAL_DECLARE_FUNCTIONS(T)                 \
    K Multiply(T in_factor, int16_t in_precision) const; \
    K Divide(T in_divisor, int16_t in_precision) const;
    TDW_INTERVAL_NUMBER_OPERANDS(TDW_INTERVAL_DECLARE_FUNCTIONS)
#undef TDW_INTERVAL_DECLARE_FUNCTIONS
    // The exact product or quotient, its fraction truncated to p digits.
    K Multiply(const TDWExactNumericType& in_factor, int16_t in_precision) const;
    K Divide(const TDWExactNumericType& in_divisor, int16_t in_precision) const;

protected:
    TDWFractionalIntervalArithmetic() = default;
};

}  // namespace Support
}  // namespace Talvik
