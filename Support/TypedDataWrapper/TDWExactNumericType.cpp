// TDWExactNumericType: representation, construction, text and validation.
#include "TypedDataWrapper/TDWExactNumericType.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <stdexcept>

#include "ExactNumericInternal.h"
#include "NumberConverter.h"
#include "TalvikAbort.h"

namespace Talvik {
namespace Support {

using namespace ExactNumericImpl;

namespace {

#define TALVIK_EXACT_NUMERIC_BITS
#include "LargeIntegerTables.inc"
#undef TALVIK_EXACT_NUMERIC_BITS

// Each magnitude word holds four bytes, so this is the longest byte string the word array can
// take.
const short MAX_BYTE_LENGTH = 4 * LargeInteger::WORD_ARRAY_SIZE;
// Bounds the decimal exponent in both directions, so that a scale fits in a signed 16-bit integer.
const int MAX_EXPONENT = 32767;

// The cast matters where char is signed: a byte of 0x80 or above would otherwise become a negative
// index.
inline bool IsDigit(char in_char)
{
    return 0 != NumberConverter::s_isDigitLookupTable[static_cast<unsigned char>(in_char)];
}

// The exponent part after 'e': an optional sign and digits within the range of
// a 16-bit integer, nothing else. It accepts what the throwing text-to-int16
// parser accepts, but answers false: a bad number text (a common input) then
// costs no thrown and caught exception.
bool ParseExponent(const char* in_begin, const char* in_end, int& out_value)
{
    bool negative = false;
    if (in_begin < in_end && (*in_begin == '+' || *in_begin == '-')) {
        negative = *in_begin == '-';
        ++in_begin;
    }
    // An 'e' with nothing after it, or with a sign alone, is not a number.
    if (in_begin == in_end)
        return false;
    int value = 0;
    for (; in_begin < in_end; ++in_begin) {
        if (!IsDigit(*in_begin))
            return false;
        // Stops accumulating once the value is past the limit, so a long run of digits cannot
        // overflow the int. The loop still goes on, because each remaining character must be a
        // digit.
        if (value <= 32768)
            value = value * 10 + (*in_begin - '0');
    }
    // The negative side reaches one further, as in a 16-bit integer. Parse applies its own limit
    // to the sum: "10e-32768" passes, since its dropped zero adds 1 and gives -32767.
    if (value > (negative ? 32768 : 32767))
        return false;
    out_value = negative ? -value : value;
    return true;
}

}  // namespace

// The number is m_sign * m_magnitude * 10^m_exponent. This is zero with a positive sign and no
// scale.
TDWExactNumericType::TDWExactNumericType()
    : m_exponent(0), m_magnitude(), m_sign(1), m_isInvalid(false)
{
}

// The exponent is the negated scale: magnitude 12345 with scale 2 gets exponent -2 and reads
// 123.45. Any negative in_sign means minus; zero and positive values mean plus.
#define TALVIK_EXACT_FROM_MAGNITUDE(T)                                                          \
    TDWExactNumericType::TDWExactNumericType(T in_magnitude, int in_scale, short in_sign)       \
        : m_exponent(-in_scale), m_magnitude(in_magnitude), m_sign(in_sign < 0 ? -1 : 1),       \
          m_isInvalid(false)                                                                    \
    {                                                                                           \
    }
TALVIK_EXACT_FROM_MAGNITUDE(unsigned char)
TALVIK_EXACT_FROM_MAGNITUDE(unsigned short)
TALVIK_EXACT_FROM_MAGNITUDE(unsigned int)
TALVIK_EXACT_FROM_MAGNITUDE(unsigned long long)
#undef TALVIK_EXACT_FROM_MAGNITUDE

TDWExactNumericType::TDWExactNumericType(const unsigned int* in_words, unsigned short in_wordCount,
                                         int in_scale, short in_sign)
    : m_exponent(-in_scale), m_magnitude(in_words, in_wordCount), m_sign(in_sign < 0 ? -1 : 1),
      m_isInvalid(false)
{
}

// The sign is taken from in_value before the value is widened to long long for the magnitude.
// Assignment builds a temporary and copies it, so the old exponent, sign and invalid flag are all
// replaced.
#define TALVIK_EXACT_FROM_SIGNED(T)                                                       \
    TDWExactNumericType::TDWExactNumericType(T in_value, int in_scale)                    \
        : m_exponent(-in_scale), m_magnitude(), m_sign(in_value < 0 ? -1 : 1),            \
          m_isInvalid(false)                                                              \
    {                                                                                     \
        m_magnitude = static_cast<long long>(in_value);                                   \
    }                                                                                     \
    TDWExactNumericType::TDWExactNumericType(T in_value) : TDWExactNumericType(in_value, 0) {} \
    TDWExactNumericType& TDWExactNumericType::operator=(T in_value)                       \
    {                                                                                     \
        return *this = TDWExactNumericType(in_value, 0);                                  \
    }
TALVIK_EXACT_FROM_SIGNED(signed char)
TALVIK_EXACT_FROM_SIGNED(short)
TALVIK_EXACT_FROM_SIGNED(int)
#undef TALVIK_EXACT_FROM_SIGNED

TDWExactNumericType::TDWExactNumericType(long long in_value, int in_scale)
    : m_exponent(-in_scale), m_magnitude(), m_sign(in_value < 0 ? -1 : 1), m_isInvalid(false)
{
    // long long is written out by hand because its assignment operator takes a reference, unlike
    // the by-value operators from the macro.
    m_magnitude = in_value;
}

TDWExactNumericType::TDWExactNumericType(long long in_value) : TDWExactNumericType(in_value, 0) {}

TDWExactNumericType& TDWExactNumericType::operator=(const long long& in_value)
{
    return *this = TDWExactNumericType(in_value, 0);
}

// Scale 0 and sign +1 are fixed here; the constructor taking a magnitude does the rest.
#define TALVIK_EXACT_FROM_UNSIGNED(T)                                                        \
    TDWExactNumericType::TDWExactNumericType(T in_value)                                     \
        : TDWExactNumericType(in_value, 0, static_cast<short>(1))                            \
    {                                                                                        \
    }
TALVIK_EXACT_FROM_UNSIGNED(unsigned char)
TALVIK_EXACT_FROM_UNSIGNED(unsigned short)
TALVIK_EXACT_FROM_UNSIGNED(unsigned int)
TALVIK_EXACT_FROM_UNSIGNED(unsigned long long)
#undef TALVIK_EXACT_FROM_UNSIGNED

TDWExactNumericType& TDWExactNumericType::operator=(unsigned char in_value)
{
    // Like the signed assignments, this replaces the whole state through a temporary, not just the
    // magnitude.
    return *this = TDWExactNumericType(in_value);
}

TDWExactNumericType& TDWExactNumericType::operator=(unsigned short in_value)
{
    return *this = TDWExactNumericType(in_value);
}

TDWExactNumericType& TDWExactNumericType::operator=(unsigned int in_value)
{
    return *this = TDWExactNumericType(in_value);
}

TDWExactNumericType& TDWExactNumericType::operator=(const unsigned long long& in_value)
{
    return *this = TDWExactNumericType(in_value);
}

TDWExactNumericType::TDWExactNumericType(const unsigned char* in_bytes, short in_length,
                                         bool in_isPositive, short in_scale)
    : TDWExactNumericType()
{
    Set(in_bytes, in_length, in_isPositive, in_scale, true);
}

TDWExactNumericType::TDWExactNumericType(const tagSQL_NUMERIC_STRUCT& in_struct)
    : TDWExactNumericType()
{
    Set(in_struct, true);
}

TDWExactNumericType::TDWExactNumericType(const tagSQL_NUMERIC_STRUCT& in_struct, short in_scale)
    : TDWExactNumericType()
{
    Set(in_struct, in_scale, true);
}

TDWExactNumericType::TDWExactNumericType(const char* in_text, unsigned int in_length,
                                         bool in_throwOnError)
    : TDWExactNumericType()
{
    Set(in_text, in_length, in_throwOnError);
}

TDWExactNumericType::TDWExactNumericType(const char* in_text, bool in_throwOnError)
    : TDWExactNumericType()
{
    Set(in_text, in_throwOnError);
}

TDWExactNumericType::TDWExactNumericType(const std::string& in_text, bool in_throwOnError)
    : TDWExactNumericType()
{
    Set(in_text, in_throwOnError);
}

TDWExactNumericType::TDWExactNumericType(const talvik_wstring& in_text, bool in_throwOnError)
    : TDWExactNumericType()
{
    Set(in_text, in_throwOnError);
}

TDWExactNumericType::TDWExactNumericType(const TDWExactNumericType& in_other)
    : m_exponent(in_other.m_exponent), m_magnitude(in_other.m_magnitude),
      m_sign(in_other.m_sign), m_isInvalid(false)
{
}

TDWExactNumericType& TDWExactNumericType::operator=(const TDWExactNumericType& in_other)
{
    m_exponent = in_other.m_exponent;
    m_magnitude = in_other.m_magnitude;
    m_sign = in_other.m_sign;
    m_isInvalid = in_other.m_isInvalid;
    return *this;
}

// Builds the magnitude from bytes with the least significant first. Zero length gives zero. A bad
// length without in_throwOnError only sets the invalid flag and leaves the old value in place.
void TDWExactNumericType::Set(const unsigned char* in_bytes, short in_length, bool in_isPositive,
                              short in_scale, bool in_throwOnError)
{
    // Must precede the copy, since a longer input would run past the word array.
    if (in_length < 0 || in_length > MAX_BYTE_LENGTH) {
        if (!in_throwOnError) {
            m_isInvalid = true;
            return;
        }
        if (in_length < 0)
            EXACT_NUMERIC_THROW(SI_ERR_TDW_NUMERIC_RANGE, std::string("Negative value length"), "Set");
        EXACT_NUMERIC_THROW(SI_ERR_TDW_NUMERIC_RANGE, std::string("Value length out-of-range"), "Set");
    }
    uint32_t words[LargeInteger::WORD_ARRAY_SIZE] = {};
    // Byte i goes to word i / 4 at bit 8 * (i % 4): the bytes 0x39, 0x30 give 0x3039, which is
    // 12345. Widening to 32 bits before the shift keeps a high byte shifted by 24 out of the sign
    // bit of an int.
    for (short i = 0; i < in_length; ++i)
        words[i / 4] |= static_cast<uint32_t>(in_bytes[i]) << (8 * (i % 4));
    m_magnitude = LargeInteger(words, LargeInteger::WORD_ARRAY_SIZE);
    m_exponent = -in_scale;
    m_sign = in_isPositive ? 1 : -1;
}

void TDWExactNumericType::Set(const tagSQL_NUMERIC_STRUCT& in_struct, short in_scale,
                              bool in_throwOnError)
{
    // ODBC marks a positive number with sign 1, and any other value is taken as negative here. The
    // val array has a fixed length, so all of it is read, leading zero bytes included.
    Set(in_struct.val, SQL_MAX_NUMERIC_LEN, 1 == in_struct.sign, in_scale, in_throwOnError);
}

void TDWExactNumericType::Set(const tagSQL_NUMERIC_STRUCT& in_struct, bool in_throwOnError)
{
    // The scale in the struct is signed, so a negative one is kept: scale -2 becomes exponent 2
    // and multiplies the value by 100.
    Set(in_struct, static_cast<short>(in_struct.scale), in_throwOnError);
}

void TDWExactNumericType::Set(const char* in_text, unsigned int in_length, bool in_throwOnError)
{
    if (!in_text && in_length) {
        // The cast selects the const char* overload, which deals with null in one place. Null with
        // length 0 goes on to Parse instead, which rejects empty text without reading it.
        Set(static_cast<const char*>(nullptr), in_throwOnError);
        return;
    }
    const ParseResult result = Parse(in_text, in_length);
    if (PARSE_OK == result)
        return;
    if (in_throwOnError)
        ThrowParseError(result, in_text, in_length);
    // By now Parse may have changed the sign and exponent while the magnitude is still the old
    // one, so the flag has to be checked before the value is used.
    m_isInvalid = true;
}

void TDWExactNumericType::Set(const char* in_text, bool in_throwOnError)
{
    if (!in_text) {
        if (in_throwOnError)
            TALVIK_THROW(std::logic_error("TDWExactNumericType::Set: null text"));
        m_isInvalid = true;
        return;
    }
    Set(in_text, static_cast<unsigned int>(strlen(in_text)), in_throwOnError);
}

void TDWExactNumericType::Set(const std::string& in_text, bool in_throwOnError)
{
    Set(in_text.data(), static_cast<unsigned int>(in_text.size()), in_throwOnError);
}

void TDWExactNumericType::Set(const talvik_wstring& in_text, bool in_throwOnError)
{
    const std::string text = in_text.GetAsAnsiString(ENC_UTF_8);
    Set(text.data(), static_cast<unsigned int>(text.size()), in_throwOnError);
}

// The form that reports bad text only by throwing, whereas Set can record it in the invalid flag.
void TDWExactNumericType::FromString(const char* in_text, unsigned int in_length)
{
    if (!in_text && in_length)
        TALVIK_THROW(std::logic_error("TDWExactNumericType::FromString: null text"));
    const ParseResult result = Parse(in_text, in_length);
    if (PARSE_OK != result)
        ThrowParseError(result, in_text, in_length);
}

void TDWExactNumericType::FromString(const std::string& in_text)
{
    FromString(in_text.data(), static_cast<unsigned int>(in_text.size()));
}

void TDWExactNumericType::ThrowParseError(ParseResult in_result, const char* in_text,
                                          unsigned int in_length) const
{
    const std::string text(in_text, in_length);
    // Too many digits is a range error, as the text is well formed but too long. Other failures,
    // such as "1.2.3", are reported as a bad string.
    if (PARSE_TOO_MANY_DIGITS == in_result)
        EXACT_NUMERIC_THROW(SI_ERR_TDW_NUMERIC_RANGE, text, "ToString");
    EXACT_NUMERIC_THROW(SI_ERR_TDW_NUMERIC_STRING, text, "ToString");
}

// One pass over the text; the magnitude changes only when the text is good.
TDWExactNumericType::ParseResult TDWExactNumericType::Parse(const char* in_text,
                                                            unsigned int in_length)
{
    // Sign and exponent start afresh because later steps adjust them, the exponent partly by
    // counting up.
    m_sign = 1;
    m_exponent = 0;
    if (0 == in_length)
        return PARSE_BAD_TEXT;
    const char* p = in_text;
    const char* const end = in_text + in_length;
    if ('-' == *p) {
        m_sign = -1;
        ++p;
    } else if ('+' == *p) {
        ++p;
    }
    // A sign with nothing after it is accepted as zero.
    if (p == end) {
        m_magnitude.Clear();
        return PARSE_OK;
    }
    // Remembers a zero that the run of digits will not contain. Without it "0.0e5" would look as
    // empty as ".e5", which must fail.
    bool sawZero = '0' == *p;
    const char* run = p;
    const char* point = nullptr;  // a point before the run (the fraction case)
    // Skips leading zeros so that they do not count against MAX_DIGITS. "007" starts its run at
    // the 7, "0.05" turns to the fraction case, and "000" keeps its last zero as the run.
    if ('0' == *p) {
        const char* q = p;
        while (q < end && '0' == *q)
            ++q;
        if (q < end && *q >= '1' && *q <= '9')
            run = q;
        else if (q < end && '.' == *q && q + 1 < end)
            point = q;
        else
            run = q - 1;  // the last zero: "0", "0.", "0e5"
    } else if ('.' == *p && p + 1 < end) {
        point = p;
    }
    // Zeros right after the point are skipped too, but they still count in the scale. "0.00500"
    // has the run "500" and five fraction digits, so it is stored as 500 with exponent -5.
    if (point) {
        if ('0' == point[1])
            sawZero = true;
        const char* q = point + 1;
        while (q < end && '0' == *q)
            ++q;
        if (q == end) {
            // Zero with the scale of its fraction, which a 16-bit scale must hold.
            if (end - point - 1 > MAX_EXPONENT)
                return PARSE_BAD_TEXT;
            m_magnitude.Clear();
            m_exponent = -static_cast<int>(end - point - 1);
            return PARSE_OK;
        }
        run = q;
    }
    // The run of digits and at most one point.
    const char* inner = nullptr;
    // Counts the digits without the point; a second point, or one after the fraction case has
    // begun, is an error.
    int n = 0;
    const char* q = run;
    for (; q < end; ++q) {
        if (IsDigit(*q)) {
            ++n;
        } else if ('.' == *q) {
            if (point || inner)
                return PARSE_BAD_TEXT;
            inner = q;
        } else {
            break;
        }
    }
    const char* const runEnd = q;
    const char* digitsEnd = runEnd;
    // In whole numbers the trailing zeros move into the exponent, so "1200" becomes 12 with
    // exponent 2 and large round numbers need few digits. One digit is always left, for "0". After
    // a point the zeros stay, because they carry the scale.
    if (!point && !inner) {
        while (n > 1 && '0' == digitsEnd[-1]) {
            --digitsEnd;
            --n;
            ++m_exponent;
        }
    }
    // Rejects text without a digit, such as "." or "abc".
    if (0 == n && !sawZero)
        return PARSE_BAD_TEXT;
    // Tested before the digits are copied, because the buffer below holds exactly MAX_DIGITS. The
    // flag is set here, so it stays set even when the caller goes on to throw.
    if (n > MAX_DIGITS) {
        m_isInvalid = true;
        return PARSE_TOO_MANY_DIGITS;
    }
    const char* const fractionStart = point ? point + 1 : (inner ? inner + 1 : nullptr);
    // The scale is the distance from the point to the end of the run: "12.50" gives exponent -2,
    // and "12." gives 0.
    if (fractionStart) {
        const long long fractionLength = runEnd - fractionStart;
        if (fractionLength > MAX_EXPONENT)
            return PARSE_BAD_TEXT;
        m_exponent = -static_cast<int>(fractionLength);
    }
    // Whatever follows the run must be an exponent, which is added to the one found so far:
    // "12.5e3" is 125 with exponent -1 + 3 = 2, or 12500.
    if (runEnd < end) {
        if ('e' != *runEnd && 'E' != *runEnd)
            return PARSE_BAD_TEXT;
        int exponent = 0;
        if (!ParseExponent(runEnd + 1, end, exponent))
            return PARSE_BAD_TEXT;
        m_exponent += exponent;
    }
    // Also the exponent of dropped trailing zeros: precision and scale are
    // 16-bit wherever the value goes.
    if (m_exponent > MAX_EXPONENT || m_exponent < -MAX_EXPONENT)
        return PARSE_BAD_TEXT;
    // The digits were all skipped zeros; the value is zero but keeps its exponent.
    if (0 == n) {
        m_magnitude.Clear();
    } else if (inner && inner + 1 < digitsEnd) {
        // Digits on both sides of the point: gathered without it.
        char digits[MAX_DIGITS];
        // For "12.50" whole is 2, so "12" and then the remaining n - whole = 2 digits "50" are
        // joined to "1250".
        const int whole = static_cast<int>(inner - run);
        memcpy(digits, run, whole);
        memcpy(digits + whole, inner + 1, n - whole);
        m_magnitude.FromString(digits, n);
    } else {
        // Here the n digits lie side by side: there is no point, or it stands before the run or
        // after its last digit.
        m_magnitude.FromString(run, n);
    }
    return PARSE_OK;
}

// Counts the digits needed to write the number out, not just those stored. 12 with exponent 3
// needs 5, 123.45 needs 5, and 0.005 needs 3 because its scale exceeds its single digit.
short TDWExactNumericType::GetPrecision() const
{
    const long long digits = m_magnitude.DigitCount();
    const long long exponent = m_exponent;
    const long long precision =
        exponent >= 0 ? digits + exponent : (digits > -exponent ? digits : -exponent);
    // A value of 1e32767 has 32768 digits: the count stops at the 16-bit limit
    // instead of wrapping to a negative precision.
    return static_cast<short>(precision > 32767 ? 32767 : precision);
}

// Delivers the magnitude only; sign and scale are not part of the words.
bool TDWExactNumericType::GetByteArray(unsigned int* out_words, unsigned long long& io_size) const
{
    return m_magnitude.CopyTo(out_words, io_size);
}

// Must agree exactly with WriteText, since buffers are sized from this count. The terminator is
// not included.
unsigned int TDWExactNumericType::TextLength(bool in_keepLeadingZero) const
{
    // Zero shows its scale but no sign, and keeps its leading zero whatever the flag says:
    // exponent -3 gives "0.000", 5 characters.
    if (m_magnitude.IsZero())
        return m_exponent < 0 ? 2u + static_cast<unsigned int>(-m_exponent) : 1u;
    const unsigned int digits = m_magnitude.DigitCount();
    const unsigned int sign = m_sign < 0 ? 1u : 0u;
    if (m_exponent >= 0)
        return sign + digits + static_cast<unsigned int>(m_exponent);
    const unsigned int scale = static_cast<unsigned int>(-m_exponent);
    // The point falls inside the digits and adds one character: 123.45 takes 5 + 1 = 6.
    if (scale < digits)
        return sign + digits + 1;
    // The digits all lie behind the point, with zeros filling the gap: 0.005 takes 1 + 1 + 3 = 5
    // characters, or 4 as ".005".
    return sign + (in_keepLeadingZero ? 1u : 0u) + 1u + scale;
}

// Writes into a buffer the caller has sized as TextLength plus 3, and returns the length without
// the terminator.
unsigned int TDWExactNumericType::WriteText(char* out_text, bool in_keepLeadingZero) const
{
    char* out = out_text;
    if (m_magnitude.IsZero()) {
        *out++ = '0';
        if (m_exponent < 0) {
            *out++ = '.';
            memset(out, '0', static_cast<size_t>(-m_exponent));
            out += -m_exponent;
        }
        *out = '\0';
        return static_cast<unsigned int>(out - out_text);
    }
    if (m_sign < 0)
        *out++ = '-';
    if (m_exponent >= 0) {
        out += m_magnitude.ToString(out, 0);
        // Writes out the zeros held in the exponent: 12 with exponent 2 becomes "1200".
        memset(out, '0', static_cast<size_t>(m_exponent));
        out += m_exponent;
        *out = '\0';
        return static_cast<unsigned int>(out - out_text);
    }
    const int scale = -m_exponent;
    // The same test as in TextLength, turned round: a leading zero is added only when no digit
    // stands before the point.
    if (in_keepLeadingZero && scale >= m_magnitude.DigitCount())
        *out++ = '0';
    out += m_magnitude.ToString(out, scale);
    return static_cast<unsigned int>(out - out_text);
}

// The caller owns the returned array and must release it with delete[].
char* TDWExactNumericType::ToCharArray(unsigned int& out_length, bool in_keepLeadingZero) const
{
    const unsigned int length = TextLength(in_keepLeadingZero);
    // LargeInteger::ToString wants two bytes beyond its digits or fraction.
    char* text = new char[length + 3];
    out_length = WriteText(text, in_keepLeadingZero);
    return text;
}

bool TDWExactNumericType::ToCharArray(char* out_text, unsigned int in_size,
                                      unsigned int& out_length, bool in_keepLeadingZero) const
{
    // The 3 is the same reserve as in the allocating form, so "123.45" needs 9 bytes although it
    // fills 7. On failure neither the buffer nor out_length is touched.
    if (TextLength(in_keepLeadingZero) + 3 > in_size)
        return false;
    out_length = WriteText(out_text, in_keepLeadingZero);
    return true;
}

std::string TDWExactNumericType::ToString(bool in_keepLeadingZero) const
{
    const unsigned int length = TextLength(in_keepLeadingZero);
    // Below 160 characters the text plus its reserve takes at most 162 bytes, so the stack buffer
    // is enough and no oversized string is needed.
    if (length < 160) {
        char text[164];
        return std::string(text, WriteText(text, in_keepLeadingZero));
    }
    std::string text(length + 3, '\0');
    // Trims the reserve, so the string ends at the last character written.
    text.resize(WriteText(&text[0], in_keepLeadingZero));
    return text;
}

// Writes a text that does not depend on the scale, so 1.50 and 1.5 both give "1.5" and every zero
// gives "0".
unsigned int TDWExactNumericType::ToCharKey(char* out_key) const
{
    if (m_magnitude.IsZero()) {
        out_key[0] = '0';
        out_key[1] = '\0';
        return 1;
    }
    const int digits = m_magnitude.DigitCount();
    const int absExponent = m_exponent < 0 ? -m_exponent : m_exponent;
    // The 2 allows for a sign and a point, which limits the text to MAX_DIGITS characters before
    // the terminator. All longer numbers share the key "X", so equal keys of that kind do not
    // prove equal values.
    if (absExponent + digits + 2 > MAX_DIGITS) {
        out_key[0] = 'X';
        out_key[1] = '\0';
        return 1;
    }
    char* out = out_key;
    if (m_sign < 0)
        *out++ = '-';
    if (m_exponent >= 0) {
        out += m_magnitude.ToString(out, 0);
        memset(out, '0', static_cast<size_t>(m_exponent));
        out += m_exponent;
    } else {
        out += m_magnitude.ToString(out, -m_exponent);
        // Only zeros of the fraction go, as the point stops the loop: "10.00" shrinks to "10." and
        // then "10". This branch always has a point, and the value is not zero, so the loop ends
        // inside the text.
        while ('0' == out[-1])
            --out;
        if ('.' == out[-1])
            --out;
    }
    *out = '\0';
    return static_cast<unsigned int>(out - out_key);
}

// Writes the stored digits as a whole number followed by the exponent: 123.45 becomes "12345e-2".
// An exponent of 0 is left out, and zero is plain "0" without its scale. out_text must be large
// enough, as no size is passed.
unsigned int TDWExactNumericType::ToCharArrayInScientific(char* out_text) const
{
    char* out = out_text;
    if (m_magnitude.IsZero()) {
        *out++ = '0';
        *out = '\0';
        return 1;
    }
    if (m_sign < 0)
        *out++ = '-';
    out += m_magnitude.ToString(out, 0);
    if (m_exponent != 0) {
        *out++ = 'e';
        char digits[16];
        // The returned pointer is what gets copied, so nothing here relies on the text starting at
        // the front of digits.
        const char* text = NumberConverter::ConvertInt32ToString(m_exponent, sizeof(digits), digits);
        const size_t length = strlen(text);
        memcpy(out, text, length);
        out += length;
    }
    *out = '\0';
    return static_cast<unsigned int>(out - out_text);
}

short TDWExactNumericType::ComputeMaximumNumberBytesForPrecision(short in_precision)
{
    // As an unsigned value a negative precision becomes larger than 135, so the one test below
    // covers both ends.
    const unsigned short precision = static_cast<unsigned short>(in_precision);
    if (precision > 135)
        return -1;
    // Rounds bits up to whole bytes: 8 bits need 1 byte and 9 bits need 2.
    return static_cast<short>((s_maxBits[precision] + 7) / 8);
}

// Checks a block of memory that should hold one of these objects. The length is only asserted,
// while a sign other than 1 or -1, such as 0 from zero-filled memory, throws.
void TDWExactNumericType::Validate(const void* /*in_unused*/, const void* in_data,
                                   unsigned int in_length)
{
    TALVIK_ASSERT(in_data);
    TALVIK_ASSERT(sizeof(TDWExactNumericType) == in_length);
    const TDWExactNumericType* value = static_cast<const TDWExactNumericType*>(in_data);
    value->m_magnitude.Validate();
    if (value->m_sign != 1 && value->m_sign != -1)
        TALVIK_THROW(SupportException(SupportError(SI_ERR_INVALID_NUMERIC)));
}

}  // namespace Support
}  // namespace Talvik
