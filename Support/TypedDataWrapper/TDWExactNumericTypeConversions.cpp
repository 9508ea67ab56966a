// TDWExactNumericType: binary floating point, integers, SQL_NUMERIC_STRUCT,
// comparison, sort keys and hashing.
#include <sql.h>
#include <sqlext.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "ExactNumericInternal.h"
#include "NumberConverter.h"
#include "TalvikAbort.h"
#include "TypedDataWrapper/IntegerSortKeyGetter.h"
#include "TypedDataWrapper/MurmurHashUtility.h"
#include "TypedDataWrapper/TDWExactNumericType.h"

namespace Talvik {
namespace Support {

using namespace ExactNumericImpl;

namespace {

// A key for a nonzero value has at least seven bytes: sign, four for E, one digit byte and the
// terminator. Six bytes therefore identify zero by length alone, and the key constructor relies on
// that.
const unsigned int ZERO_KEY_LENGTH = 6;
// Room for the scientific text: sign, 135 digits, "e-" and the exponent.
const unsigned int SCIENTIFIC_BUFFER = 160;

// The integer part (truncated toward zero) narrowed by in_narrow; the flag
// when a positive exponent makes it reach 2^448 or the narrowing overflows.
template <typename T, typename Narrow>
T IntegerPartAs(const LargeInteger& in_magnitude, int in_exponent, bool& out_overflow,
                Narrow in_narrow)
{
    out_overflow = false;
    // Zero is answered before any scaling, so its exponent cannot raise the flag.
    if (in_magnitude.IsZero())
        return 0;
    // ScaleByPow10 works in place, hence the copy. A negative exponent discards the fraction:
    // 12.9, held as 129 with exponent -1, becomes 12.
    LargeInteger whole(in_magnitude);
    if (whole.ScaleByPow10(in_exponent, nullptr)) {
        out_overflow = true;
        return 0;
    }
    return in_narrow(whole, out_overflow);
}

}  // namespace

TDWExactNumericType::TDWExactNumericType(double in_value) : TDWExactNumericType()
{
    FromDouble(in_value);
}

TDWExactNumericType::TDWExactNumericType(float in_value) : TDWExactNumericType()
{
    FromSingle(in_value);
}

TDWExactNumericType& TDWExactNumericType::operator=(const double& in_value)
{
    FromDouble(in_value);
    return *this;
}

TDWExactNumericType& TDWExactNumericType::operator=(const float& in_value)
{
    FromSingle(in_value);
    return *this;
}

// Passes on the layout of an IEEE 754 double: 52 fraction bits, 11 exponent bits, and the 17
// significant digits that bring any finite double back unchanged. memcpy reads the bits without
// breaking the aliasing rules.
void TDWExactNumericType::FromDouble(double in_value)
{
    uint64_t bits;
    memcpy(&bits, &in_value, sizeof(bits));
    SetFromBinary(bits, 52, 11, 17);
}

// The same for single precision, with 23 fraction bits, 8 exponent bits and 9 digits.
void TDWExactNumericType::FromSingle(float in_value)
{
    uint32_t bits;
    memcpy(&bits, &in_value, sizeof(bits));
    SetFromBinary(bits, 23, 8, 9);
}

// A binary format with in_fractionBits fraction bits and in_exponentBits
// exponent bits; enough significant digits to read the same value back.
void TDWExactNumericType::SetFromBinary(uint64_t in_bits, int in_fractionBits,
                                        int in_exponentBits, int in_digits)
{
    // All four members are reset first because the assignment operators reuse an object that may
    // hold an earlier value or the invalid mark. The early returns below depend on it: they leave
    // a zero with sign 1.
    m_magnitude.Clear();
    m_exponent = 0;
    m_sign = 1;
    m_isInvalid = false;
    const unsigned int maxField = (1u << in_exponentBits) - 1;
    const unsigned int field = static_cast<unsigned int>(in_bits >> in_fractionBits) & maxField;
    const uint64_t fraction = in_bits & ((1ull << in_fractionBits) - 1);
    // Infinities and NaN have no decimal value.
    if (maxField == field) {
        m_isInvalid = true;
        return;
    }
    // Both binary zeros end here before the sign bit is read, so -0.0 becomes an ordinary zero
    // with sign 1.
    if (0 == field && 0 == fraction)
        return;
    m_sign = ((in_bits >> (in_fractionBits + in_exponentBits)) & 1) ? -1 : 1;
    // Adding the fraction width to the bias lets the mantissa be treated as an integer: the value
    // is mantissa * 2^(field - bias), with 1023 + 52 = 1075 for a double. 1.5 has field 1023 and
    // mantissa 3 * 2^51, hence 3 * 2^51 * 2^-52.
    const int bias = static_cast<int>(maxField >> 1) + in_fractionBits;
    // Normal numbers have an implied leading 1 bit that must be put back. Subnormals, with field
    // 0, have none and use the exponent of field 1.
    const uint64_t mantissa = field ? fraction | (1ull << in_fractionBits) : fraction;
    const short exponent = static_cast<short>(field ? static_cast<int>(field) - bias : 1 - bias);
    m_exponent = m_magnitude.SetValueScaleByPow2(mantissa, exponent);
    const int digits = m_magnitude.DigitCount();
    // The exact decimal expansion of a binary fraction can be far longer than the digits it needs.
    // The double nearest 0.1 is rounded to 10000000000000001 with exponent -17; the exponent rises
    // by the number of digits removed, so the size of the value is kept.
    if (digits > in_digits) {
        m_magnitude.ScaleByPow10AndRound(in_digits - digits);
        m_exponent += digits - in_digits;
    }
}

// Goes by way of scientific text, leaving the rounding to binary to the string converter instead
// of repeating it here.
double TDWExactNumericType::ToDouble(bool& out_overflow) const
{
    char text[SCIENTIFIC_BUFFER];
    const unsigned int length = ToCharArrayInScientific(text);
    const double value =
        NumberConverter::ConvertStringToFloatingPoint<double>(text, length, false, nullptr);
    // Written as "not within the range" so that an infinity and a NaN both set the flag; a NaN
    // would slip past a test for being too large, since its comparisons are false.
    out_overflow = !(value <= DBL_MAX && value >= -DBL_MAX);
    return out_overflow ? 0.0 : value;
}

double TDWExactNumericType::GetDouble(bool& out_overflow) const
{
    return ToDouble(out_overflow);
}

double TDWExactNumericType::GetDouble() const
{
    bool overflow = false;
    const double value = ToDouble(overflow);
    if (overflow)
        ThrowOutOfRange("double");
    return value;
}

// Builds the IEEE 754 single from its parts: 24 significant bits and a binary exponent from the
// magnitude, the sign bit last. For 1.5 the significand is 0xC00000 and the exponent 0, so the
// bits are 127 << 23 with the fraction 0x400000, or 0x3FC00000.
float TDWExactNumericType::ToSingle(bool& out_overflow) const
{
    out_overflow = false;
    short exponent = 0;
    const uint32_t significand = m_magnitude.GetTop24Bits(m_exponent, exponent);
    // The biased exponent must lie in 0 to 254, because 255 is reserved for infinities and NaN.
    // Values too small for the format set the same flag as values too large.
    if (exponent + 127 < 0 || exponent + 127 > 254) {
        out_overflow = true;
        return 0.0f;
    }
    // A subnormal's significand carries its own exponent bit when its rounding
    // reaches the smallest normal value.
    uint32_t bits = -127 == exponent
                        ? significand
                        : (static_cast<uint32_t>(exponent + 127) << 23) | (significand & 0x7FFFFFu);
    // A nonzero value that rounds to nothing is reported, not returned as 0. The test has to come
    // before the sign bit is added, which would make bits nonzero for negative values.
    if (0 == bits && !m_magnitude.IsZero()) {
        out_overflow = true;
        return 0.0f;
    }
    if (m_sign < 0)
        bits |= 0x80000000u;
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

float TDWExactNumericType::GetSingle(bool& out_overflow) const
{
    return ToSingle(out_overflow);
}

float TDWExactNumericType::GetSingle() const
{
    bool overflow = false;
    const float value = ToSingle(overflow);
    if (overflow)
        ThrowOutOfRange("single");
    return value;
}

// The flagging getters narrow the integer part; the throwing ones raise the
// range error with the type's name when the flag is set.
#define TALVIK_EXACT_THROWING_GETTER(T, Name, TypeName)                                 \
    T TDWExactNumericType::Get##Name() const                                            \
    {                                                                                   \
        bool overflow = false;                                                          \
        const T value = Get##Name(overflow);                                            \
        if (overflow)                                                                   \
            ThrowOutOfRange(TypeName);                                                  \
        return value;                                                                   \
    }
// The magnitude carries no sign, so the sign is handed to the narrowing call; the negative range
// of a signed type reaches one further than the positive, -128 against 127 for int8.
#define TALVIK_EXACT_SIGNED_GETTER(T, Name, TypeName)                                   \
    T TDWExactNumericType::Get##Name(bool& out_overflow) const                          \
    {                                                                                   \
        return IntegerPartAs<T>(m_magnitude, m_exponent, out_overflow,                  \
                                [this](const LargeInteger& in_whole, bool& out_flag) {  \
                                    return in_whole.Get##Name(m_sign < 0, out_flag);    \
                                });                                                     \
    }                                                                                   \
    TALVIK_EXACT_THROWING_GETTER(T, Name, TypeName)
// A negative value below 1 in magnitude truncates to 0 without the flag.
#define TALVIK_EXACT_UNSIGNED_GETTER(T, Name, TypeName)                                 \
    T TDWExactNumericType::Get##Name(bool& out_overflow) const                          \
    {                                                                                   \
        if (m_sign < 0 && !m_magnitude.IsZero()) {                                      \
            out_overflow = !IsMagnitudeLessthan1();                                     \
            return 0;                                                                   \
        }                                                                               \
        return IntegerPartAs<T>(m_magnitude, m_exponent, out_overflow,                  \
                                [](const LargeInteger& in_whole, bool& out_flag) {      \
                                    return in_whole.Get##Name(out_flag);                \
                                });                                                     \
    }                                                                                   \
    TALVIK_EXACT_THROWING_GETTER(T, Name, TypeName)
// Each of these lines defines two methods, such as GetInt8(bool&) and GetInt8(). A further type
// needs a LargeInteger getter of the same name, taking the sign and the flag for a signed type and
// only the flag for an unsigned one.
TALVIK_EXACT_SIGNED_GETTER(int8_t, Int8, "int8")
TALVIK_EXACT_SIGNED_GETTER(int16_t, Int16, "int16")
TALVIK_EXACT_SIGNED_GETTER(int32_t, Int32, "int32")
TALVIK_EXACT_SIGNED_GETTER(int64_t, Int64, "int64")
TALVIK_EXACT_UNSIGNED_GETTER(uint8_t, UInt8, "uint8")
TALVIK_EXACT_UNSIGNED_GETTER(uint16_t, UInt16, "uint16")
TALVIK_EXACT_UNSIGNED_GETTER(uint32_t, UInt32, "uint32")
TALVIK_EXACT_UNSIGNED_GETTER(uint64_t, UInt64, "uint64")
#undef TALVIK_EXACT_UNSIGNED_GETTER
#undef TALVIK_EXACT_SIGNED_GETTER
#undef TALVIK_EXACT_THROWING_GETTER

void TDWExactNumericType::ThrowOutOfRange(const char* in_typeName) const
{
    EXACT_NUMERIC_THROW(SI_ERR_TDW_NUMERIC_RANGE, ToString(true), in_typeName);
}

// Zero counts as positive whatever its sign, because subtraction and negation can leave a zero
// with sign -1.
bool TDWExactNumericType::IsPositive() const
{
    return m_sign > 0 || m_magnitude.IsZero();
}

// Decides by counting digits, without any scaling. 0.99 has 2 digits and exponent -2, so it is
// below 1; 1.25 has 3 digits with the same exponent and is not. A nonzero value without a negative
// exponent is at least 1.
bool TDWExactNumericType::IsMagnitudeLessthan1() const
{
    if (m_magnitude.IsZero())
        return true;
    if (m_exponent >= 0)
        return false;
    return m_magnitude.DigitCount() <= -m_exponent;
}

// Fits the value into the ODBC structure with a scale of its own choosing, giving up low digits
// where necessary and reporting that in out_truncated. The steps for a negative exponent each
// raise it, so the scale limit met first still holds after the later ones. If the value does not
// fit the words available, the function returns before writing to out_struct.
void TDWExactNumericType::ToSqlNumericStruct(tagSQL_NUMERIC_STRUCT& out_struct,
                                             bool& out_outOfRange, bool& out_truncated) const
{
    out_outOfRange = false;
    out_truncated = false;
    LargeInteger magnitude(m_magnitude);
    int exponent = m_exponent;
    // A positive exponent is written out as zeros, so that such values are stored with scale 0.
    if (exponent > 0) {
        if (magnitude.ScaleByPow10(exponent, nullptr)) {
            out_outOfRange = true;
            return;
        }
        exponent = 0;
    } else if (exponent < 0) {
        // The scale field is a signed char and ends at 127. An exponent of -130 removes the last
        // three digits and becomes -127.
        if (exponent < -127) {
            LargeInteger dropped;
            magnitude.ScaleByPow10(exponent + 127, &dropped);
            out_truncated = out_truncated || !dropped.IsZero();
            exponent = -127;
        }
        const int digits = magnitude.DigitCount();
        // Leaves the leading 38 digits: a 40-digit magnitude with exponent -5 loses two and ends
        // with exponent -3.
        if (digits > 38) {
            LargeInteger dropped;
            magnitude.ScaleByPow10(38 - digits, &dropped);
            out_truncated = out_truncated || !dropped.IsZero();
            exponent += digits - 38;
        }
        // Stops at exponent 0, so this loop gives up fraction digits only; whatever is still too
        // wide is reported below.
        while (magnitude.GetWordCount() > 4 && exponent < 0) {
            LargeInteger dropped;
            magnitude.ScaleByPow10(-1, &dropped);
            out_truncated = out_truncated || !dropped.IsZero();
            ++exponent;
        }
    }
    TALVIK_ASSERT(exponent >= -127 && exponent <= 128);
    if (magnitude.GetWordCount() > 4) {
        out_outOfRange = true;
        return;
    }
    bool tooMany = false;
    magnitude.GetAsSqlStructArr(out_struct.val, out_struct.precision, tooMany);
    out_outOfRange = tooMany;
    out_struct.sign = m_sign > 0 ? 1 : 0;
    // Scale is the negated exponent, and sign follows the ODBC convention of 1 for positive and 0
    // for negative.
    out_struct.scale = static_cast<SQLSCHAR>(-exponent);
    // Precision may not be smaller than scale. 0.05 has the single digit 5 but scale 2, so its
    // precision is raised to 2.
    if (-exponent > out_struct.precision)
        out_struct.precision = static_cast<SQLCHAR>(-exponent);
}

// The caller owns the returned structure and must delete it, also when out_outOfRange is set. The
// parentheses after new zero it, so a failed conversion leaves zeros and not random bytes.
tagSQL_NUMERIC_STRUCT* TDWExactNumericType::ToSqlNumericStruct(bool& out_outOfRange,
                                                               bool& out_truncated) const
{
    tagSQL_NUMERIC_STRUCT* result = new tagSQL_NUMERIC_STRUCT();
    ToSqlNumericStruct(*result, out_outOfRange, out_truncated);
    return result;
}

// Fits the value to a requested precision and scale, working on a copy since rescaling changes the
// object. 123.45 at precision 6 and scale 1 becomes 1234, sets out_truncated, and is stored with
// scale 1 and precision 6. Too many digits for the precision is out of range, never a further
// truncation.
void TDWExactNumericType::ToSqlNumericStruct(tagSQL_NUMERIC_STRUCT& out_struct, short in_precision,
                                             short in_scale, bool& out_outOfRange,
                                             bool& out_truncated) const
{
    out_outOfRange = false;
    out_truncated = false;
    TDWExactNumericType copy(*this);
    // The scale is clamped to what a signed char can hold, so the cast further down keeps its
    // value; the precision is limited to 127 likewise.
    const short scale = in_scale < -128 ? -128 : (in_scale > 127 ? 127 : in_scale);
    if (copy.GetScale() != scale) {
        bool outOfRange = false;
        out_truncated = copy.SetScale(scale, outOfRange);
        if (outOfRange) {
            out_outOfRange = true;
            return;
        }
    }
    const short precision = in_precision < 0 ? 0 : (in_precision > 127 ? 127 : in_precision);
    if (precision < copy.GetPrecision()) {
        out_outOfRange = true;
        return;
    }
    bool tooMany = false;
    copy.m_magnitude.GetAsSqlStructArr(out_struct.val, out_struct.precision, tooMany);
    if (tooMany) {
        out_outOfRange = true;
        return;
    }
    TALVIK_ASSERT(out_struct.precision <= precision || copy.IsZero());
    TALVIK_ASSERT(copy.GetScale() == scale);
    out_struct.sign = copy.m_sign > 0 ? 1 : 0;
    out_struct.scale = static_cast<SQLSCHAR>(scale);
    // Replaces the precision that GetAsSqlStructArr wrote with the requested one, so the structure
    // describes the column and not just this value.
    out_struct.precision = static_cast<SQLCHAR>(precision);
}

// Compares by value: the result is negative, zero or positive, and 1.0 equals 1 although magnitude
// and exponent differ. All the comparison operators below go through here.
int TDWExactNumericType::Compare(const TDWExactNumericType& in_other) const
{
    // Zeros are settled before signs and exponents are looked at, since a zero may have either
    // sign.
    if (m_magnitude.IsZero()) {
        if (in_other.m_magnitude.IsZero())
            return 0;
        return in_other.m_sign < 0 ? 1 : -1;
    }
    if (in_other.m_magnitude.IsZero())
        return m_sign;
    if (m_sign != in_other.m_sign)
        return m_sign;
    // Same sign: align the magnitudes to the smaller exponent.
    if (m_exponent == in_other.m_exponent)
        return m_magnitude.Compare(in_other.m_magnitude) * m_sign;
    const bool thisHigher = m_exponent > in_other.m_exponent;
    const TDWExactNumericType& high = thisHigher ? *this : in_other;
    const TDWExactNumericType& low = thisHigher ? in_other : *this;
    // Shifts beyond any 448-bit value decide at once.
    const long long shift = static_cast<long long>(high.m_exponent) - low.m_exponent;
    LargeInteger aligned(high.m_magnitude);
    // The limit is tested first, so the cast to int sees only small shifts. If the scaled
    // magnitude does not fit, it exceeds the other one, and the operand with the higher exponent
    // is larger in magnitude; for negative values the sign turns that around.
    if (shift > 135 || aligned.ScaleByPow10(static_cast<int>(shift), nullptr))
        return thisHigher ? m_sign : -m_sign;
    const int order = thisHigher ? aligned.Compare(in_other.m_magnitude)
                                 : m_magnitude.Compare(aligned);
    // For -2 against -1.5, the 2 is scaled to 20 and compared with 15, giving 1; times the sign -1
    // the result is -1, so -2 is the smaller.
    return order * m_sign;
}

bool TDWExactNumericType::operator==(const TDWExactNumericType& in_other) const
{
    return 0 == Compare(in_other);
}

bool TDWExactNumericType::operator!=(const TDWExactNumericType& in_other) const
{
    return 0 != Compare(in_other);
}

bool TDWExactNumericType::operator<(const TDWExactNumericType& in_other) const
{
    return Compare(in_other) < 0;
}

bool TDWExactNumericType::operator<=(const TDWExactNumericType& in_other) const
{
    return Compare(in_other) <= 0;
}

bool TDWExactNumericType::operator>(const TDWExactNumericType& in_other) const
{
    return Compare(in_other) > 0;
}

bool TDWExactNumericType::operator>=(const TDWExactNumericType& in_other) const
{
    return Compare(in_other) >= 0;
}

bool TDWExactNumericType::operator==(int in_other) const
{
    return 0 == Compare(TDWExactNumericType(in_other));
}

bool TDWExactNumericType::operator<(int in_other) const
{
    return Compare(TDWExactNumericType(in_other)) < 0;
}

bool TDWExactNumericType::operator<=(int in_other) const
{
    return Compare(TDWExactNumericType(in_other)) <= 0;
}

bool TDWExactNumericType::operator>(int in_other) const
{
    return Compare(TDWExactNumericType(in_other)) > 0;
}

bool TDWExactNumericType::operator>=(int in_other) const
{
    return Compare(TDWExactNumericType(in_other)) >= 0;
}

// Sign byte, E = digits + exponent as a 32-bit key, the significant digits two
// to a byte (digit + 1 per nibble), a terminator; negative values complemented.
unsigned int TDWExactNumericType::GetSortKey(unsigned char* out_key,
                                             unsigned int /*in_keyLength*/) const
{
    // This key follows every negative key, whose first byte is 0, and precedes every positive one,
    // which has a digit byte of at least 0x21 where zero has its last 0.
    if (m_magnitude.IsZero()) {
        static const unsigned char ZERO_KEY[ZERO_KEY_LENGTH] = {1, 0, 0, 0, 0, 0};
        memcpy(out_key, ZERO_KEY, ZERO_KEY_LENGTH);
        return ZERO_KEY_LENGTH;
    }
    // Up to 135 digits make 68 digit bytes, so out_key must have room for 74 bytes with the head
    // and the terminator.
    char digits[140];
    int count = m_magnitude.ToString(digits, 0);
    // E has to be taken before trailing zeros are trimmed. 12.50 has 4 digits and exponent -2, and
    // 12.5 has 3 and -1; both give E = 2 and then the same digits, so equal values get equal keys.
    const int32_t e = count + m_exponent;
    while (count > 1 && '0' == digits[count - 1])
        --count;
    // Among negative values the larger magnitude must sort first, so every byte after the sign
    // byte is inverted.
    const unsigned char flip = m_sign < 0 ? 0xFF : 0x00;
    out_key[0] = m_sign < 0 ? 0 : 1;
    IntegerSortKeyGetter::GetSortKeyFromTalvikInt32(e, out_key + 1, 4);
    for (int i = 1; i <= 4; ++i)
        out_key[i] ^= flip;
    unsigned int length = 5;
    // 12.5 gives 0x23 and 0x61, the odd last digit being paired with a 1 that stands for digit 0.
    // Since no nibble is 0, each digit byte is above the terminator 0x00, and 12 sorts before
    // 12.5. For -12.5 the bytes are 0xDC and 0x9E, and the terminator 0xFF is above them all.
    for (int i = 0; i < count; i += 2) {
        const int high = digits[i] - '0' + 1;
        const int low = i + 1 < count ? digits[i + 1] - '0' + 1 : 1;
        out_key[length++] = static_cast<unsigned char>(((high << 4) | low) ^ flip);
    }
    out_key[length++] = flip;
    return length;
}

// Rebuilds a value from a key made by GetSortKey. The value comes back equal but not always in the
// same form: trailing zeros are not in the key, so 12.50 returns as 125 with exponent -1.
TDWExactNumericType::TDWExactNumericType(const unsigned char* in_key, unsigned int in_keyLength,
                                         bool /*in_validate*/)
    : TDWExactNumericType()
{
    // A key holds at most 68 digit bytes between its head and terminator. A
    // shorter or longer one was never written by GetSortKey and would read or
    // write past the key and the digit buffer: refused instead of read.
    if (in_keyLength < ZERO_KEY_LENGTH || in_keyLength > ZERO_KEY_LENGTH + 68)
        TALVIK_THROW(SupportException(SupportError(SI_ERR_INVALID_NUMERIC)));
    const bool positive = 1 == in_key[0];
    const unsigned char flip = positive ? 0x00 : 0xFF;
    m_sign = positive ? 1 : -1;
    // Zero has no digits to read, and its sign is set to 1 whatever the first byte says.
    if (ZERO_KEY_LENGTH == in_keyLength) {
        m_sign = 1;
        return;
    }
    unsigned char head[4];
    for (int i = 0; i < 4; ++i)
        head[i] = static_cast<unsigned char>(in_key[1 + i] ^ flip);
    int32_t e = 0;
    IntegerSortKeyGetter::GetTalvikInt32FromSortKey(e, head, 4);
    char digits[136];
    int count = 0;
    // The bound leaves out the terminator. Each nibble is the digit plus 1, so 0x61 yields '5' and
    // '0'.
    for (unsigned int i = 5; i + 1 < in_keyLength; ++i) {
        const unsigned char byte = static_cast<unsigned char>(in_key[i] ^ flip);
        digits[count++] = static_cast<char>('0' + (byte >> 4) - 1);
        digits[count++] = static_cast<char>('0' + (byte & 0x0F) - 1);
    }
    // A last '0' can only be the filler of an odd digit count, as GetSortKey trims real trailing
    // zeros; one removal is therefore enough.
    if (count > 0 && '0' == digits[count - 1])
        --count;
    m_magnitude.FromString(digits, count);
    // Reverses E = digits + exponent: with E = 2 and the three digits 125 the exponent is -1,
    // giving 12.5.
    m_exponent = e - m_magnitude.DigitCount();
}

// Hashes the character key from ToCharKey and not the bytes of the object, so layout and padding
// have no influence.
uint64_t TDWExactNumericType::Hash(uint32_t in_seed) const
{
    char key[140];
    const unsigned int length = ToCharKey(key);
    return MurmurHashUtility::Hash(key, length, in_seed);
}

// Hashes the object behind in_data, not this one. The pointer must refer to a live
// TDWExactNumericType, because the cast checks nothing.
uint64_t TDWExactNumericType::Hash(const void* in_data, uint32_t in_seed) const
{
    return static_cast<const TDWExactNumericType*>(in_data)->Hash(in_seed);
}

}  // namespace Support
}  // namespace Talvik
