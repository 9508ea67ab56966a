// An unsigned integer of at most 448 bits: the magnitude of the exact decimal
// numbers. It keeps no sign; callers hold the sign beside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Talvik {
namespace Support {

// Fourteen 32-bit words, least significant first, with the count of words in
// use. Every operation keeps the value normalised: the count is the index of
// the highest non-zero word plus one (0 for zero) and the words at and above
// it are zero. A result of 2^448 or more is an error (or a flag), never a
// wrapped value. No operation allocates except GetWordArray and the
// exceptions.
class LargeInteger {
public:
    static const unsigned short WORD_ARRAY_SIZE = 14;

    // 10^1 .. 10^134 and 5^1 .. 5^165; entry i is the power i + 1.
    static const LargeInteger s_powersOfTen[134];
    static const LargeInteger s_powersOfFive[165];

    // Zero.
    LargeInteger();
    LargeInteger(const unsigned char& in_value);
    LargeInteger(const unsigned short& in_value);
    LargeInteger(const unsigned int& in_value);
    LargeInteger(const unsigned long long& in_value);
    // Fourteen words (all of them are read); the count is computed.
    explicit LargeInteger(const unsigned int* in_words);
    // The first in_wordCount words (at most 14; more stops the process).
    LargeInteger(const unsigned int* in_words, unsigned short in_wordCount);
    // The exact count and fourteen words, taken as they are (no check): the
    // form of the constant tables.
    constexpr LargeInteger(unsigned short in_wordCount, uint32_t in_w0, uint32_t in_w1,
                           uint32_t in_w2, uint32_t in_w3, uint32_t in_w4, uint32_t in_w5,
                           uint32_t in_w6, uint32_t in_w7, uint32_t in_w8, uint32_t in_w9,
                           uint32_t in_w10, uint32_t in_w11, uint32_t in_w12, uint32_t in_w13)
        : m_words{in_w0, in_w1, in_w2, in_w3, in_w4, in_w5, in_w6,
                  in_w7, in_w8, in_w9, in_w10, in_w11, in_w12, in_w13},
          m_wordCount(in_wordCount)
    {
    }
    // Digit text, as FromString.
    LargeInteger(const char* in_text, int in_length);
    explicit LargeInteger(const std::string& in_text);

    LargeInteger(const LargeInteger& in_other) = default;
    LargeInteger& operator=(const LargeInteger& in_other) = default;
    LargeInteger& Copy(const LargeInteger& in_other);

    LargeInteger& operator=(const unsigned int& in_value);
    LargeInteger& operator=(const unsigned long long& in_value);
    // The absolute value; the sign is dropped.
    LargeInteger& operator=(const int& in_value);
    LargeInteger& operator=(const long long& in_value);

    void Clear();

    // -1, 0 or 1.
    int Compare(const LargeInteger& in_other) const;

    // Mathematical comparisons: a negative signed operand is below every value.
#define TALVIK_LARGE_INTEGER_COMPARISONS(T)  \
    bool operator<(T in_other) const;        \
    bool operator>(T in_other) const;        \
    bool operator<=(T in_other) const;       \
    bool operator>=(T in_other) const;       \
    bool operator==(T in_other) const;       \
    bool operator!=(T in_other) const;
    TALVIK_LARGE_INTEGER_COMPARISONS(const LargeInteger&)
    TALVIK_LARGE_INTEGER_COMPARISONS(const unsigned int&)
    TALVIK_LARGE_INTEGER_COMPARISONS(const int&)
    TALVIK_LARGE_INTEGER_COMPARISONS(const unsigned long long&)
    TALVIK_LARGE_INTEGER_COMPARISONS(const long long&)
#undef TALVIK_LARGE_INTEGER_COMPARISONS

    // Decimal digits; 1 for zero.
    unsigned short DigitCount() const;
    bool IsZero() const { return 0 == m_wordCount; }
    unsigned short GetWordCount() const { return m_wordCount; }
    const uint32_t* GetWords() const { return m_words; }
    // The used words, least significant first; empty for zero.
    std::vector<uint32_t> GetWordArray() const;
    // Copies min(io_size, 4 * count) bytes of the words out (least significant
    // first); io_size becomes the number copied. True when the value was cut.
    bool CopyTo(uint32_t* out_words, unsigned long long& io_size) const;

    // The value as a signed integer, negated when in_negative; out_overflow
    // when it does not fit (the result is then 0).
    int8_t GetInt8(bool in_negative, bool& out_overflow) const;
    int16_t GetInt16(bool in_negative, bool& out_overflow) const;
    int32_t GetInt32(bool in_negative, bool& out_overflow) const;
    int64_t GetInt64(bool in_negative, bool& out_overflow) const;
    // The low bits of the value; out_overflow when it exceeds the width.
    uint8_t GetUInt8(bool& out_overflow) const;
    uint16_t GetUInt16(bool& out_overflow) const;
    uint32_t GetUInt32(bool& out_overflow) const;
    uint64_t GetUInt64(bool& out_overflow) const;

    // The SQL_NUMERIC_STRUCT value bytes (least significant first) and the
    // digit count. A value over 128 bits sets out_overflow and writes nothing;
    // one of 39 digits is written and sets out_overflow.
    void GetAsSqlStructArr(unsigned char (&out_bytes)[16], unsigned char& out_precision,
                           bool& out_overflow) const;

    // Decimal text with a point before the last in_fracDigitCount digits
    // (none when it is 0 or less; ".00123" when it exceeds the digit count),
    // then a NUL. Zero is "0". Returns the length without the NUL. The buffer
    // holds at least max(digits, in_fracDigitCount) + 2 bytes.
    int ToString(char* out_text, int in_fracDigitCount) const;

    // Throws "InvalidNumeric" when the count exceeds 14.
    void Validate() const;

    // Replaces the value by in_length ASCII digits (no sign, blank or point;
    // at most 135). Length 0 or a non-digit throws "InvalidArgumentParam"; a
    // value of 2^448 or more throws "TDWNumericArithmeticError". The value is
    // unchanged after an error. A negative length gives zero.
    void FromString(const char* in_text, int in_length);

    // Multiplies by 10^in_n (in_n > 0) or divides by 10^-in_n (in_n < 0),
    // adding the digits divided off to *io_remainder when given. True when the
    // product reaches 2^448 (the value then holds the low 448 bits).
    bool ScaleByPow10(int in_n, LargeInteger* io_remainder);
    // As ScaleByPow10, but a division rounds half up.
    bool ScaleByPow10AndRound(int in_n);
    // Sets the value (zero on entry) to M with M * 10^d = in_mantissa *
    // 2^in_exponent and returns d; exact for exponents -165..383, otherwise
    // rounded to 19 significant digits per block.
    short SetValueScaleByPow2(uint64_t in_mantissa, short in_exponent);
    // Brings io_value * 10^in_exponent to a value X and a word exponent with
    // X * 2^(32 * (out_wordExponent + 2 - count)) equal to it (truncated).
    static void AdjustLargeIntegerToScale(LargeInteger& io_value, int in_exponent,
                                          short& out_wordExponent);
    // The leading 24 (53) bits of value * 10^in_exponent, rounded half up, and
    // the binary exponent of the leading bit; below the normal range the
    // subnormal fraction with exponent -127 (-1023).
    uint32_t GetTop24Bits(int in_exponent, short& out_binaryExponent) const;
    uint64_t GetTop53Bits(int in_exponent, short& out_binaryExponent) const;

    // Exact arithmetic: a sum or product of 2^448 or more throws
    // "TDWNumericArithmeticError" ("Add" or "Multiply"); a negative difference
    // throws "InvalidArgumentParam" ("Subtract"); a zero divisor
    // "InvalidArgumentParam" ("Divide" or "Modulus").
#define TALVIK_LARGE_INTEGER_OPERATORS(T)                  \
    LargeInteger operator+(T in_other) const;              \
    LargeInteger& operator+=(T in_other);                  \
    LargeInteger operator-(T in_other) const;              \
    LargeInteger& operator-=(T in_other);                  \
    LargeInteger operator*(T in_other) const;              \
    LargeInteger& operator*=(T in_other);                  \
    LargeInteger operator/(T in_other) const;              \
    LargeInteger& operator/=(T in_other);                  \
    LargeInteger operator%(T in_other) const;              \
    LargeInteger& operator%=(T in_other);
    TALVIK_LARGE_INTEGER_OPERATORS(const LargeInteger&)
    TALVIK_LARGE_INTEGER_OPERATORS(const unsigned int&)
    TALVIK_LARGE_INTEGER_OPERATORS(const unsigned long long&)
#undef TALVIK_LARGE_INTEGER_OPERATORS

private:
    // Recomputes the count from the top word down.
    void Normalize();

    uint32_t m_words[WORD_ARRAY_SIZE];
    unsigned short m_wordCount;
};

}  // namespace Support
}  // namespace Talvik
