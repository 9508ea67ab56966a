// NumberConverter, number to text: integers of every width and floating point.
#include "NumberConverter.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "LocalizableString.h"
#include "SpecialFloatStrings.h"
#include "SupportException.h"
#include "TalvikAssert.h"
#include "modp_numtoa.h"
#include "tool.h"

namespace Talvik {
namespace Support {

// Two characters for each value from 0 to 99, so the text of n starts at offset 2 * n: 47 is read
// at offset 94. The pairs add up to 200 characters and the array has one more for the literal's
// NUL. WriteMagnitude depends on this layout, with no separators between pairs.
const char NumberConverter::s_digitPairs[201] =
    "00010203040506070809"
    "10111213141516171819"
    "20212223242526272829"
    "30313233343536373839"
    "40414243444546474849"
    "50515253545556575859"
    "60616263646566676869"
    "70717273747576777879"
    "80818283848586878889"
    "90919293949596979899";

namespace {

// Literal texts of the most negative int and long long.
const char s_minInt32Text[] = "-2147483648";
const char s_minInt64Text[] = "-9223372036854775808";

// Room for the longest text of any integer type and its NUL.
const unsigned short s_fixedBufferLength = 24;

// Digits of a magnitude, two at a time while at least two positions are free,
// written right to left into the in_free positions before io_end. Returns
// the start of the digits or null when a digit does not fit.
template <typename U>
char* WriteMagnitude(U in_magnitude, char* io_end, unsigned int& io_free)
{
    // io_end is one past the last digit, the place where the caller keeps its NUL, so the pointer
    // is moved down before each write.
    char* p = io_end;
    // Zero needs its own branch, since both loops below stop at 0 and would leave an empty text.
    if (in_magnitude == 0) {
        if (io_free == 0)
            return nullptr;
        *--p = '0';
        --io_free;
        return p;
    }
    // A pair is taken only from 10 upwards, so a single leading digit never gets a padding zero.
    // 12345 with enough room gives "45", then "23", and leaves 1 for the loop below.
    while (in_magnitude >= 10 && io_free >= 2) {
        p -= 2;
        std::memcpy(p, NumberConverter::s_digitPairs + 2 * (in_magnitude % 100), 2);
        in_magnitude /= 100;
        // io_free is also a result: on return it tells the caller how many positions remain in
        // front of the digits, which UIntegerToString needs for the sign.
        io_free -= 2;
    }
    // Handles what the pair loop leaves: a last single digit, or a larger rest with fewer than two
    // positions free. With 12 and one position it writes '2', then finds no room for the 1 and
    // returns null, the low digits staying in the buffer.
    while (in_magnitude != 0) {
        if (io_free == 0)
            return nullptr;
        *--p = static_cast<char>('0' + in_magnitude % 10);
        in_magnitude /= 10;
        --io_free;
    }
    return p;
}

// Declared noreturn, so callers need no return after it and can use their pointer or sign position
// as checked from there on.
[[noreturn]] void ThrowNumToStrConvFailed()
{
    TALVIK_THROW(NumberConversionInvalidDataException(L"NumToStrConvFailed"));
}

// The bounded writer of the buffer forms (see the header).
template <typename U>
char* UIntegerToString(U in_magnitude, bool in_negative, unsigned short in_length,
                       char* io_buffer)
{
    TALVIK_ASSERT(io_buffer);
    // Must come before the terminator is stored, because a length of 0 would put it in front of
    // the buffer.
    if (in_length == 0)
        ThrowNumToStrConvFailed();
    // in_length counts the NUL, which always takes the last byte. As it is written before the
    // digits, the buffer is terminated at its end even when the conversion then throws.
    io_buffer[in_length - 1] = '\0';
    unsigned int free = in_length - 1u;
    char* p = WriteMagnitude(in_magnitude, io_buffer + in_length - 1, free);
    if (!p)
        ThrowNumToStrConvFailed();
    // The sign is tested for room after the digits, because only then is the remaining space
    // known. -12 needs a length of 4: with 3, the two digits use up both positions and the call
    // throws.
    if (in_negative) {
        if (free == 0)
            ThrowNumToStrConvFailed();
        *--p = '-';
    }
    // The text is right-aligned, so the result usually lies inside io_buffer and not at its start.
    // 42 with a length of 10 puts the NUL at index 9 and the digits at 7 and 8, and returns
    // io_buffer + 7. Bytes before that are left untouched, so callers must read from the returned
    // pointer.
    return p;
}

// The most negative int or long long: the literal, ending at io_buffer[L - 2].
// Too little room raises "StrToNumConvFailed" with the literal as its parameter.
char* CopyMinimumIntToBuffer(const char* in_literal, unsigned int in_literalLength,
                             unsigned short in_length, char* io_buffer)
{
    TALVIK_ASSERT(io_buffer);
    // The test for 0 has to come first: in_length - 1u would wrap to a huge value and pass the
    // room test. in_literalLength excludes the NUL, so the int text of 11 characters needs a
    // length of at least 12.
    if (in_length == 0 || in_length - 1u < in_literalLength) {
        if (in_length > 0)
            io_buffer[in_length - 1] = '\0';
        TALVIK_THROW(NumberConversionInvalidDataException(
            ZORQ_LOCALIZABLE_DIAG1(SUPPORT_ERROR, (L"StrToNumConvFailed"), (std::string(in_literal)))));
    }
    // Same right alignment as UIntegerToString: with a length of 24, the int text starts at index
    // 23 - 11 = 12.
    char* start = io_buffer + (in_length - 1) - in_literalLength;
    // The extra byte is the literal's NUL, which lands on io_buffer[in_length - 1].
    std::memcpy(start, in_literal, in_literalLength + 1);
    return start;
}

// Splits a signed value into magnitude and sign for UIntegerToString. U must be the unsigned type
// of the same width as S.
template <typename S, typename U>
char* IntegerToString(S in_value, unsigned short in_length, char* io_buffer)
{
    // The negation is done in U, where arithmetic wraps and cannot overflow. For a 32-bit int, -5
    // becomes 4294967291, and 0 minus that is 5 again.
    U magnitude = static_cast<U>(in_value);
    if (in_value < 0)
        magnitude = static_cast<U>(0u - magnitude);
    return UIntegerToString<U>(magnitude, in_value < 0, in_length, io_buffer);
}

// Formats into a local buffer and copies from the returned pointer up to the NUL, so nothing
// refers to the buffer afterwards. Of its 24 bytes 23 are free for text, and the longest 64-bit
// text has 20 characters, so the exceptions for too little room cannot occur here.
template <typename S, typename U>
std::string SignedToNarrow(S in_value)
{
    char buffer[s_fixedBufferLength];
    return std::string(IntegerToString<S, U>(in_value, s_fixedBufferLength, buffer));
}

template <typename U>
std::string UnsignedToNarrow(U in_value)
{
    char buffer[s_fixedBufferLength];
    return std::string(UIntegerToString<U>(in_value, false, s_fixedBufferLength, buffer));
}

// Digits are ASCII, so the wide text is built from UTF-8 whatever the
// application's narrow encoding is: read in that encoding, as the string's
// narrow constructor would, an ANSI setting of "UTF-16" or an EBCDIC code page
// would turn the digits into other characters.
talvik_wstring AsciiToWide(const std::string& in_text)
{
    // The explicit length and encoding go with the bytes; the texts passed in are short number
    // texts, so the narrowing of the size to int loses nothing.
    return talvik_wstring(reinterpret_cast<const unsigned char*>(in_text.data()),
                          static_cast<int>(in_text.size()), ENC_UTF_8);
}

// Text of at most 22 characters; a 25-byte buffer always suffices.
const unsigned int s_floatBufferLength = 25;

template <typename T>
unsigned int DoubleToCharArrayHelper(T in_value, unsigned short in_precision, char* out_buffer);

}  // namespace

// Integers, buffer forms ------------------------------------------------------

char* NumberConverter::ConvertInt8ToString(signed char in_value, unsigned short in_length,
                                           char* io_buffer)
{
    // The value widens to int, so the 8-, 16- and 32-bit forms share one instantiation. -128
    // simply becomes the magnitude 128 with a sign, without a special case for the minimum.
    return IntegerToString<int, unsigned int>(in_value, in_length, io_buffer);
}

char* NumberConverter::ConvertInt16ToString(short in_value, unsigned short in_length,
                                            char* io_buffer)
{
    return IntegerToString<int, unsigned int>(in_value, in_length, io_buffer);
}

char* NumberConverter::ConvertInt32ToString(int in_value, unsigned short in_length,
                                            char* io_buffer)
{
    // The minimum has no positive counterpart in int and takes the literal path. Too little room
    // is then reported by CopyMinimumIntToBuffer with its own message and parameter, not by
    // ThrowNumToStrConvFailed.
    if (in_value == INT32_MIN)
        return CopyMinimumIntToBuffer(s_minInt32Text, sizeof(s_minInt32Text) - 1, in_length,
                                      io_buffer);
    return IntegerToString<int, unsigned int>(in_value, in_length, io_buffer);
}

char* NumberConverter::ConvertInt64ToString(long long in_value, unsigned short in_length,
                                            char* io_buffer)
{
    // Same split as in the 32-bit form; this literal has 20 characters, so in_length must be at
    // least 21.
    if (in_value == INT64_MIN)
        return CopyMinimumIntToBuffer(s_minInt64Text, sizeof(s_minInt64Text) - 1, in_length,
                                      io_buffer);
    return IntegerToString<long long, unsigned long long>(in_value, in_length, io_buffer);
}

char* NumberConverter::ConvertUInt8ToString(unsigned char in_value, unsigned short in_length,
                                            char* io_buffer)
{
    // Unsigned forms pass false for the sign, so the digits may use all positions before the NUL.
    return UIntegerToString<unsigned int>(in_value, false, in_length, io_buffer);
}

char* NumberConverter::ConvertUInt16ToString(unsigned short in_value, unsigned short in_length,
                                             char* io_buffer)
{
    return UIntegerToString<unsigned int>(in_value, false, in_length, io_buffer);
}

char* NumberConverter::ConvertUInt32ToString(unsigned int in_value, unsigned short in_length,
                                             char* io_buffer)
{
    return UIntegerToString<unsigned int>(in_value, false, in_length, io_buffer);
}

char* NumberConverter::ConvertUInt64ToString(unsigned long long in_value,
                                             unsigned short in_length, char* io_buffer)
{
    return UIntegerToString<unsigned long long>(in_value, false, in_length, io_buffer);
}

// Integers, narrow and wide forms --------------------------------------------

std::string NumberConverter::ConvertInt8ToString(signed char in_value)
{
    return SignedToNarrow<int, unsigned int>(in_value);
}
std::string NumberConverter::ConvertInt16ToString(short in_value)
{
    return SignedToNarrow<int, unsigned int>(in_value);
}
std::string NumberConverter::ConvertInt32ToString(int in_value)
{
    // The literal is returned directly, without a buffer, so this path has no length to check.
    if (in_value == INT32_MIN)
        return std::string(s_minInt32Text);
    return SignedToNarrow<int, unsigned int>(in_value);
}
std::string NumberConverter::ConvertInt64ToString(long long in_value)
{
    if (in_value == INT64_MIN)
        return std::string(s_minInt64Text);
    return SignedToNarrow<long long, unsigned long long>(in_value);
}
std::string NumberConverter::ConvertUInt8ToString(unsigned char in_value)
{
    return UnsignedToNarrow<unsigned int>(in_value);
}
std::string NumberConverter::ConvertUInt16ToString(unsigned short in_value)
{
    return UnsignedToNarrow<unsigned int>(in_value);
}
std::string NumberConverter::ConvertUInt32ToString(unsigned int in_value)
{
    return UnsignedToNarrow<unsigned int>(in_value);
}
std::string NumberConverter::ConvertUInt64ToString(unsigned long long in_value)
{
    return UnsignedToNarrow<unsigned long long>(in_value);
}
std::string NumberConverter::ConvertIntNativeToString(intptr_t in_value)
{
    // Widening to 64 bits keeps value and sign whatever the pointer width of the platform, so one
    // path serves both widths.
    return ConvertInt64ToString(static_cast<long long>(in_value));
}
std::string NumberConverter::ConvertUIntNativeToString(uintptr_t in_value)
{
    return ConvertUInt64ToString(static_cast<unsigned long long>(in_value));
}

talvik_wstring NumberConverter::ConvertInt8ToWString(signed char in_value)
{
    // The wide forms convert the narrow result, so digits, signs and the minimum values are
    // handled in one place and both texts always agree.
    return AsciiToWide(ConvertInt8ToString(in_value));
}
talvik_wstring NumberConverter::ConvertInt16ToWString(short in_value)
{
    return AsciiToWide(ConvertInt16ToString(in_value));
}
talvik_wstring NumberConverter::ConvertInt32ToWString(int in_value)
{
    return AsciiToWide(ConvertInt32ToString(in_value));
}
talvik_wstring NumberConverter::ConvertInt64ToWString(long long in_value)
{
    return AsciiToWide(ConvertInt64ToString(in_value));
}
talvik_wstring NumberConverter::ConvertUInt8ToWString(unsigned char in_value)
{
    return AsciiToWide(ConvertUInt8ToString(in_value));
}
talvik_wstring NumberConverter::ConvertUInt16ToWString(unsigned short in_value)
{
    return AsciiToWide(ConvertUInt16ToString(in_value));
}
talvik_wstring NumberConverter::ConvertUInt32ToWString(unsigned int in_value)
{
    return AsciiToWide(ConvertUInt32ToString(in_value));
}
talvik_wstring NumberConverter::ConvertUInt64ToWString(unsigned long long in_value)
{
    return AsciiToWide(ConvertUInt64ToString(in_value));
}
talvik_wstring NumberConverter::ConvertIntNativeToWString(intptr_t in_value)
{
    return ConvertInt64ToWString(static_cast<long long>(in_value));
}
talvik_wstring NumberConverter::ConvertUIntNativeToWString(uintptr_t in_value)
{
    return ConvertUInt64ToWString(static_cast<unsigned long long>(in_value));
}

// Shared operations ------------------------------------------------------------

bool NumberConverter::IsNan(const double& in_value)
{
    // Copying the bytes reads the representation without breaking the aliasing rules, which a
    // pointer cast would do.
    uint64_t bits;
    std::memcpy(&bits, &in_value, sizeof(bits));
    // NaN has all exponent bits set and a nonzero fraction; infinity has the same exponent with a
    // zero fraction and gives false. The sign bit lies outside both masks, so it plays no part.
    // For example, 0x7FF8000000000000 is NaN and 0x7FF0000000000000 is not.
    return (bits & 0x7FF0000000000000ULL) == 0x7FF0000000000000ULL &&
           (bits & 0x000FFFFFFFFFFFFFULL) != 0;
}

bool NumberConverter::IsNan(const float& in_value)
{
    uint32_t bits;
    std::memcpy(&bits, &in_value, sizeof(bits));
    // The same test with the narrower fields of a float: 8 exponent bits and 23 fraction bits.
    return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0;
}

void* NumberConverter::bytecopy(void* out_dst, unsigned int in_dstsize, const void* in_src,
                                unsigned int in_srclen)
{
    // The leading :: is required: without it the name would find this member first and the
    // function would call itself without end.
    return ::bytecopy(out_dst, in_dstsize, in_src, in_srclen);
}

// Floating point ---------------------------------------------------------------

namespace {

// Writes either a special word or the text of modp_dtoa3, which is then normalised in place: a
// bare trailing point is dropped in most cases and a two-digit exponent is padded to three.
// Returns the length without the NUL. There is no size parameter, so out_buffer must have room for
// s_floatBufferLength bytes.
template <typename T>
unsigned int DoubleToCharArrayHelper(T in_value, unsigned short in_precision, char* out_buffer)
{
    TALVIK_ASSERT(out_buffer);
    // Stays null for finite values. Past the NaN test, only an infinity can lie beyond the largest
    // finite value of T in either direction.
    const std::string* word = nullptr;
    if (NumberConverter::IsNan(in_value))
        word = &NAN_STR;
    else if (in_value > std::numeric_limits<T>::max())
        word = &POS_INF_STR;
    else if (in_value < -std::numeric_limits<T>::max())
        word = &NEG_INF_STR;
    if (word) {
        unsigned int length = static_cast<unsigned int>(word->size());
        // length + 1 takes the NUL along. The size given is the constant, not the caller's real
        // buffer size.
        NumberConverter::bytecopy(out_buffer, s_floatBufferLength, word->c_str(), length + 1);
        return length;
    }

    unsigned int numCharacters =
        static_cast<unsigned int>(modp_dtoa3(static_cast<double>(in_value), out_buffer, in_precision));
    // Short texts are handled apart, as numCharacters - 4 is unsigned and would wrap below 4. Here
    // "3." becomes "3".
    if (numCharacters <= 4) {
        if (numCharacters > 0 && out_buffer[numCharacters - 1] == '.')
            out_buffer[--numCharacters] = '\0';
    } else if (out_buffer[numCharacters - 4] == 'e') {
        // Two exponent digits become three: "e+20" -> "e+020".
        std::memmove(out_buffer + numCharacters - 1, out_buffer + numCharacters - 2, 3);
        // Fills the gap opened by the move, which shifted both digits and the NUL one place to the
        // right. "1e+20" has 5 characters: "20" moves from index 3 to 4, the '0' goes to index 3,
        // and the text is "1e+020".
        out_buffer[numCharacters - 2] = '0';
        ++numCharacters;
        if (out_buffer[numCharacters - 5] == 'e' && out_buffer[numCharacters - 6] == '.') {
            // Removes a point standing directly before the exponent, moving the five exponent
            // characters and the NUL: "1.e+020" becomes "1e+020". The length is at least 6 here,
            // so the index cannot fall below 0.
            std::memmove(out_buffer + numCharacters - 6, out_buffer + numCharacters - 5, 6);
            --numCharacters;
        }
    } else if (numCharacters != 5 && out_buffer[numCharacters - 1] == '.') {
        out_buffer[--numCharacters] = '\0';
    }
    TALVIK_ASSERT(numCharacters <= 25);
    return numCharacters;
}

}  // namespace

unsigned int NumberConverter::ConvertDouble64ToCharArray(double in_value, char* out_buffer)
{
    // 15 is the precision handed to modp_dtoa3 for a double; the float form passes 7. Changing
    // either changes the text of existing values.
    return DoubleToCharArrayHelper<double>(in_value, 15, out_buffer);
}

unsigned int NumberConverter::ConvertDouble32ToCharArray(float in_value, char* out_buffer)
{
    return DoubleToCharArrayHelper<float>(in_value, 7, out_buffer);
}

std::string NumberConverter::ConvertDouble64ToString(double in_value)
{
    char buffer[s_floatBufferLength];
    unsigned int n = ConvertDouble64ToCharArray(in_value, buffer);
    // The returned length sets the size of the string, so the buffer is not searched for its NUL.
    return std::string(buffer, n);
}

std::string NumberConverter::ConvertDouble32ToString(float in_value)
{
    char buffer[s_floatBufferLength];
    unsigned int n = ConvertDouble32ToCharArray(in_value, buffer);
    return std::string(buffer, n);
}

talvik_wstring NumberConverter::ConvertDouble64ToWString(double in_value)
{
    return AsciiToWide(ConvertDouble64ToString(in_value));
}

talvik_wstring NumberConverter::ConvertDouble32ToWString(float in_value)
{
    return AsciiToWide(ConvertDouble32ToString(in_value));
}

// Floating-point counterpart of the integer buffer forms. The length argument is ignored, so the
// caller must supply at least s_floatBufferLength bytes whatever it passes. The text starts at
// io_buffer itself and is not right-aligned, but the start is returned here too, so code that
// reads from the returned pointer works for both kinds.
template <>
char* NumberConverter::ConvertToString<double>(double in_value, unsigned short,
                                               char* io_buffer)
{
    ConvertDouble64ToCharArray(in_value, io_buffer);
    return io_buffer;
}

// Kept apart from the double form so that the value is tested against the float limits and written
// with the float precision; the same buffer rule applies.
template <>
char* NumberConverter::ConvertToString<float>(float in_value, unsigned short, char* io_buffer)
{
    ConvertDouble32ToCharArray(in_value, io_buffer);
    return io_buffer;
}

}  // namespace Support
}  // namespace Talvik
