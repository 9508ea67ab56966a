// The exact decimal number: the value of SQL NUMERIC and DECIMAL.
#pragma once

#include <cstdint>
#include <string>

#include "TypedDataWrapper/LargeInteger.h"
#include "talvik_wstring.h"

struct tagSQL_NUMERIC_STRUCT;

namespace Talvik {
namespace Support {

// sign * magnitude * 10^exponent, the exponent being minus the scale. Values
// are not normalised (1.50 keeps scale 2) and zero may carry either sign; all
// zeros compare equal and print without a sign. Nothing is held on the heap.
class TDWExactNumericType {
public:
    // Zero with scale 0.
    TDWExactNumericType();
    // A magnitude, its scale and a sign (negative when in_sign < 0).
    TDWExactNumericType(unsigned char in_magnitude, int in_scale, short in_sign);
    TDWExactNumericType(unsigned short in_magnitude, int in_scale, short in_sign);
    TDWExactNumericType(unsigned int in_magnitude, int in_scale, short in_sign);
    TDWExactNumericType(unsigned long long in_magnitude, int in_scale, short in_sign);
    // in_wordCount little-endian 32-bit words (at most 14).
    TDWExactNumericType(const unsigned int* in_words, unsigned short in_wordCount, int in_scale,
                        short in_sign);
    // A signed value and its scale.
    TDWExactNumericType(signed char in_value, int in_scale);
    TDWExactNumericType(short in_value, int in_scale);
    TDWExactNumericType(int in_value, int in_scale);
    TDWExactNumericType(long long in_value, int in_scale);
    // An integer with scale 0.
    TDWExactNumericType(signed char in_value);
    TDWExactNumericType(unsigned char in_value);
    TDWExactNumericType(short in_value);
    TDWExactNumericType(unsigned short in_value);
    TDWExactNumericType(int in_value);
    TDWExactNumericType(unsigned int in_value);
    TDWExactNumericType(long long in_value);
    TDWExactNumericType(unsigned long long in_value);
    // Little-endian magnitude bytes (see Set); throws on error.
    TDWExactNumericType(const unsigned char* in_bytes, short in_length, bool in_isPositive,
                        short in_scale);
    // A SQL_NUMERIC_STRUCT at its own scale or at in_scale; throws on error.
    explicit TDWExactNumericType(const tagSQL_NUMERIC_STRUCT& in_struct);
    TDWExactNumericType(const tagSQL_NUMERIC_STRUCT& in_struct, short in_scale);
    // Text (see FromString).
    TDWExactNumericType(const char* in_text, unsigned int in_length, bool in_throwOnError);
    TDWExactNumericType(const char* in_text, bool in_throwOnError);
    TDWExactNumericType(const std::string& in_text, bool in_throwOnError);
    TDWExactNumericType(const talvik_wstring& in_text, bool in_throwOnError);
    // From binary floating point (see FromDouble).
    explicit TDWExactNumericType(double in_value);
    explicit TDWExactNumericType(float in_value);
    // The value of a sort key written by GetSortKey (normalised).
    TDWExactNumericType(const unsigned char* in_key, unsigned int in_keyLength, bool in_validate);

    // The copy is valid whatever the source; assignment copies the mark.
    TDWExactNumericType(const TDWExactNumericType& in_other);
    TDWExactNumericType& operator=(const TDWExactNumericType& in_other);
    TDWExactNumericType& operator=(signed char in_value);
    TDWExactNumericType& operator=(unsigned char in_value);
    TDWExactNumericType& operator=(short in_value);
    TDWExactNumericType& operator=(unsigned short in_value);
    TDWExactNumericType& operator=(int in_value);
    TDWExactNumericType& operator=(unsigned int in_value);
    TDWExactNumericType& operator=(const long long& in_value);
    TDWExactNumericType& operator=(const unsigned long long& in_value);
    TDWExactNumericType& operator=(const double& in_value);
    TDWExactNumericType& operator=(const float& in_value);

    // Little-endian magnitude bytes (0 to 56), a sign and a scale. A negative
    // length or one above 56 throws "TDWNumericOutOfRangeError", or only marks
    // the value invalid without in_throwOnError.
    void Set(const unsigned char* in_bytes, short in_length, bool in_isPositive, short in_scale,
             bool in_throwOnError);
    // The sixteen value bytes; positive only for sign byte 1; the precision
    // byte is ignored.
    void Set(const tagSQL_NUMERIC_STRUCT& in_struct, short in_scale, bool in_throwOnError);
    void Set(const tagSQL_NUMERIC_STRUCT& in_struct, bool in_throwOnError);
    // Text; without in_throwOnError a failure only marks the value invalid. A
    // null text is an error (std::logic_error when throwing).
    void Set(const char* in_text, unsigned int in_length, bool in_throwOnError);
    void Set(const char* in_text, bool in_throwOnError);
    void Set(const std::string& in_text, bool in_throwOnError);
    void Set(const talvik_wstring& in_text, bool in_throwOnError);

    // [+|-] digits with at most one point, then an optional exponent part
    // ("e" or "E", a sign, digits, within -32768..32767); no blanks. Bad text
    // throws "TDWNumericStringError" (22018); more than 134 significant digits
    // marks the value invalid and throws "TDWNumericOutOfRangeError".
    void FromString(const char* in_text, unsigned int in_length);
    void FromString(const std::string& in_text);

    // Sets the nearest value of at most 17 (9) significant digits. An
    // infinity or NaN marks the value invalid (zero).
    void FromDouble(double in_value);
    void FromSingle(float in_value);

    int GetScale() const { return -m_exponent; }
    int GetExponent() const { return m_exponent; }
    short GetPrecision() const;
    bool IsValid() const { return !m_isInvalid; }
    bool IsZero() const { return m_magnitude.IsZero(); }
    bool IsNegative() const { return m_sign < 0; }
    const LargeInteger& GetMagnitude() const { return m_magnitude; }
    unsigned int GetByteCount() const { return 4u * m_magnitude.GetWordCount(); }
    bool GetByteArray(unsigned int* out_words, unsigned long long& io_size) const;

    // Plain text: "0.05" (".05" without in_keepLeadingZero), "1.50", "12300";
    // zero as "0" or "0.000", never signed. ToCharArray returns a new array
    // (delete[]) with a NUL; out_length excludes it.
    char* ToCharArray(unsigned int& out_length, bool in_keepLeadingZero) const;
    // The same text into the caller's in_size bytes when it fits there with
    // its NUL and two spare bytes; false (nothing written) otherwise.
    bool ToCharArray(char* out_text, unsigned int in_size, unsigned int& out_length,
                     bool in_keepLeadingZero) const;
    std::string ToString(bool in_keepLeadingZero) const;
    // One text per numeric value ("1.5" for 1.50; "X" beyond 134 characters),
    // the hash key. The buffer holds 135 characters. Returns the length.
    unsigned int ToCharKey(char* out_key) const;
    // "15e-1", "123e3", "0", then a NUL; the buffer holds 160 characters.
    unsigned int ToCharArrayInScientific(char* out_text) const;

    // Bytes that hold any magnitude of in_precision digits; -1 above 135.
    static short ComputeMaximumNumberBytesForPrecision(short in_precision);
    // Checks a stored value of in_length bytes at in_data.
    static void Validate(const void* in_unused, const void* in_data, unsigned int in_length);

    // Arithmetic. Results are not normalised: scales align to the smaller
    // exponent; a quotient carries the digits of a 134-digit dividend,
    // truncated.
    TDWExactNumericType operator+(const TDWExactNumericType& in_other) const;
    TDWExactNumericType operator-(const TDWExactNumericType& in_other) const;
    TDWExactNumericType operator+(int in_other) const;
    TDWExactNumericType operator*(const TDWExactNumericType& in_other) const;
    TDWExactNumericType operator*(int in_other) const;
    TDWExactNumericType operator*(unsigned int in_other) const;
    TDWExactNumericType operator*(long long in_other) const;
    TDWExactNumericType operator*(unsigned long long in_other) const;
    TDWExactNumericType operator/(const TDWExactNumericType& in_other) const;
    TDWExactNumericType operator/(const unsigned long long& in_other) const;
    // Takes the sign of the dividend.
    TDWExactNumericType operator%(const TDWExactNumericType& in_other) const;
    TDWExactNumericType& operator+=(const TDWExactNumericType& in_other);
    TDWExactNumericType& operator-=(const TDWExactNumericType& in_other);
    TDWExactNumericType& operator/=(const TDWExactNumericType& in_other);
    TDWExactNumericType& operator%=(const TDWExactNumericType& in_other);
    TDWExactNumericType& operator+=(int in_other);
    TDWExactNumericType& operator*=(const TDWExactNumericType& in_other);
    TDWExactNumericType& operator*=(int in_other);
    // Inverts the sign of this value and returns it.
    TDWExactNumericType& operator-();

    // in_result's magnitude and sign become a + b with their signs; equal
    // magnitudes of opposite signs give zero with b's sign.
    static void DoAdd(TDWExactNumericType& io_result, const LargeInteger& in_a, signed char in_signA,
                      const LargeInteger& in_b, signed char in_signB);

    // Changes the scale, truncating; returns whether non-zero digits were
    // dropped. out_outOfRange when the value does not fit or integer digits
    // would be lost (the scale is then unchanged); the second form throws.
    bool SetScale(short in_scale, bool& out_outOfRange);
    bool SetScale(short in_scale);
    // Half away from zero.
    TDWExactNumericType& Round(short in_scale);
    // Toward zero.
    TDWExactNumericType& Truncate(short in_scale);
    // SetScale to in_scale, then the digits must fit in_precision
    // ("TDWNumericOutOfRangeError" otherwise).
    TDWExactNumericType& Adjust(unsigned short in_precision, short in_scale, bool* out_truncated);
    // Adds in_n to the exponent (the magnitude stays).
    void MultiplyByTenToThePowerOf(short in_n);
    // The first in_digits fraction digits as an integer (the sign ignored).
    uint32_t GetFraction(bool& out_truncated, bool& out_overflow, unsigned short in_digits) const;
    bool HasFraction() const;

    // Conversions. The flagging forms return 0 (integers: a number without
    // meaning) with out_overflow set; the others throw
    // "TDWNumericOutOfRangeError" with the value and the type name.
    double ToDouble(bool& out_overflow) const;
    double GetDouble(bool& out_overflow) const;
    double GetDouble() const;
    float ToSingle(bool& out_overflow) const;
    float GetSingle(bool& out_overflow) const;
    float GetSingle() const;
    // The integer part (truncated toward zero).
    int8_t GetInt8(bool& out_overflow) const;
    int16_t GetInt16(bool& out_overflow) const;
    int32_t GetInt32(bool& out_overflow) const;
    int64_t GetInt64(bool& out_overflow) const;
    uint8_t GetUInt8(bool& out_overflow) const;
    uint16_t GetUInt16(bool& out_overflow) const;
    uint32_t GetUInt32(bool& out_overflow) const;
    uint64_t GetUInt64(bool& out_overflow) const;
    int8_t GetInt8() const;
    int16_t GetInt16() const;
    int32_t GetInt32() const;
    int64_t GetInt64() const;
    uint8_t GetUInt8() const;
    uint16_t GetUInt16() const;
    uint32_t GetUInt32() const;
    uint64_t GetUInt64() const;

    // Sign +1 or zero.
    bool IsPositive() const;
    bool IsMagnitudeLessthan1() const;

    // At the value's own scale, fitted to 38 digits.
    void ToSqlNumericStruct(tagSQL_NUMERIC_STRUCT& out_struct, bool& out_outOfRange,
                            bool& out_truncated) const;
    // A new struct (delete) filled as above.
    tagSQL_NUMERIC_STRUCT* ToSqlNumericStruct(bool& out_outOfRange, bool& out_truncated) const;
    // For a target precision and scale.
    void ToSqlNumericStruct(tagSQL_NUMERIC_STRUCT& out_struct, short in_precision, short in_scale,
                            bool& out_outOfRange, bool& out_truncated) const;

    // -1, 0 or 1 by numeric value.
    int Compare(const TDWExactNumericType& in_other) const;
    bool operator==(const TDWExactNumericType& in_other) const;
    bool operator!=(const TDWExactNumericType& in_other) const;
    bool operator<(const TDWExactNumericType& in_other) const;
    bool operator<=(const TDWExactNumericType& in_other) const;
    bool operator>(const TDWExactNumericType& in_other) const;
    bool operator>=(const TDWExactNumericType& in_other) const;
    bool operator==(int in_other) const;
    bool operator<(int in_other) const;
    bool operator<=(int in_other) const;
    bool operator>(int in_other) const;
    bool operator>=(int in_other) const;

    // Byte-comparable keys: at most GetSortKeyLength() bytes.
    unsigned int GetSortKeyLength() const { return 140; }
    unsigned int GetSortKey(unsigned char* out_key, unsigned int in_keyLength) const;

    // The value hash of the key text.
    uint64_t Hash(uint32_t in_seed) const;
    // The same for the value stored at in_data (the hashers' form).
    uint64_t Hash(const void* in_data, uint32_t in_seed) const;

private:
    enum ParseResult { PARSE_OK, PARSE_BAD_TEXT, PARSE_TOO_MANY_DIGITS };
    // The parse without exceptions; FromString and Set turn the result into
    // their error.
    ParseResult Parse(const char* in_text, unsigned int in_length);
    void ThrowParseError(ParseResult in_result, const char* in_text, unsigned int in_length) const;
    // Writes the plain text with a NUL, returns its length; the buffer holds
    // TextLength() + 1 bytes.
    unsigned int WriteText(char* out_text, bool in_keepLeadingZero) const;
    unsigned int TextLength(bool in_keepLeadingZero) const;
    // The value of a binary floating-point number given by its bits.
    void SetFromBinary(uint64_t in_bits, int in_fractionBits, int in_exponentBits, int in_digits);
    // Throws "TDWNumericOutOfRangeError" with the value and the type name.
    [[noreturn]] void ThrowOutOfRange(const char* in_typeName) const;

    int32_t m_exponent;
    LargeInteger m_magnitude;
    signed char m_sign;
    bool m_isInvalid;
};

}  // namespace Support
}  // namespace Talvik
