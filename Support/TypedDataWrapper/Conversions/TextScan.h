// Helpers shared by the text readers of the conversion primitives.
#pragma once

#include <cstdint>
#include <type_traits>

#include "TypedDataWrapper/TDWExactNumericType.h"

// The integer kinds every integer primitive is instantiated for. int and
// unsigned int are SQLINTEGER and SQLUINTEGER on both builds; where int64_t
// and uint64_t are long and unsigned long, those get members too.
#if defined(__LP64__)
#define TALVIK_CONVERSION_INT64_ALIASES(X) X(long) X(unsigned long)
#else
#define TALVIK_CONVERSION_INT64_ALIASES(X)
#endif
#define TALVIK_CONVERSION_INTEGER_TYPES(X)                                              \
    X(signed char) X(short) X(int) X(long long) X(unsigned char) X(unsigned short)      \
    X(unsigned int) X(unsigned long long) TALVIK_CONVERSION_INT64_ALIASES(X)

namespace Talvik {
namespace Support {
namespace TextScan {

enum SpecialWord { SPECIAL_NONE, SPECIAL_POS_INF, SPECIAL_NEG_INF, SPECIAL_NAN };

// Drops leading and trailing spaces (the space character only).
inline void Trim(const char*& io_text, uint32_t& io_length)
{
    while (io_length > 0 && *io_text == ' ') {
        ++io_text;
        --io_length;
    }
    while (io_length > 0 && io_text[io_length - 1] == ' ')
        --io_length;
}

inline void TrimTrailing(const char* in_text, uint32_t& io_length)
{
    while (io_length > 0 && in_text[io_length - 1] == ' ')
        --io_length;
}

inline char ToUpperAscii(char in_c)
{
    return (in_c >= 'a' && in_c <= 'z') ? static_cast<char>(in_c - 'a' + 'A') : in_c;
}

// Whether the text is a prefix (ignoring ASCII case) of in_word.
inline bool IsPrefixOfWord(const char* in_text, uint32_t in_length, const char* in_word)
{
    for (uint32_t i = 0; i < in_length; ++i) {
        if (!in_word[i] || ToUpperAscii(in_text[i]) != in_word[i])
            return false;
    }
    return true;
}

// "inf" to "INFINITY" (three or more characters), "-inf" to "-INFINITY"
// (four or more) and "NaN" (exactly three), without regard to case.
inline SpecialWord FindSpecialWord(const char* in_text, uint32_t in_length)
{
    if (in_length >= 3 && IsPrefixOfWord(in_text, in_length, "INFINITY"))
        return SPECIAL_POS_INF;
    if (in_length >= 4 && IsPrefixOfWord(in_text, in_length, "-INFINITY"))
        return SPECIAL_NEG_INF;
    if (in_length == 3 && IsPrefixOfWord(in_text, in_length, "NAN"))
        return SPECIAL_NAN;
    return SPECIAL_NONE;
}

inline bool HasDigit(const char* in_text, uint32_t in_length)
{
    for (uint32_t i = 0; i < in_length; ++i) {
        if (in_text[i] >= '0' && in_text[i] <= '9')
            return true;
    }
    return false;
}

inline bool StartsWith(const char* in_text, uint32_t in_length, const char* in_prefix)
{
    uint32_t i = 0;
    for (; in_prefix[i]; ++i) {
        if (i >= in_length || in_text[i] != in_prefix[i])
            return false;
    }
    return true;
}

inline bool EndsWithQuoteBrace(const char* in_text, uint32_t in_length)
{
    return in_length >= 2 && in_text[in_length - 2] == '\'' && in_text[in_length - 1] == '}';
}

// Replaces the text by what stands between in_prefix and "'}" when it has at
// least in_minLength characters and that form.
inline bool UnwrapEscape(const char*& io_text, uint32_t& io_length, const char* in_prefix,
                         uint32_t in_prefixLength, uint32_t in_minLength)
{
    if (io_length < in_minLength || !StartsWith(io_text, io_length, in_prefix) ||
        !EndsWithQuoteBrace(io_text, io_length)) {
        return false;
    }
    io_text += in_prefixLength;
    io_length -= in_prefixLength + 2;
    return true;
}

// The integer part of an exact number in T's width (truncated toward zero).
// The getter follows the width, not the type's name: long and unsigned long
// are 64 bits on x86_64 Linux, so a 32-bit read would answer 22003 for
// values the target holds.
template <typename T>
T GetInteger(const TDWExactNumericType& in_value, bool& out_overflow)
{
    static_assert(std::is_integral<T>::value, "integer targets only");
    if (std::is_signed<T>::value) {
        switch (sizeof(T)) {
        case 1: return static_cast<T>(in_value.GetInt8(out_overflow));
        case 2: return static_cast<T>(in_value.GetInt16(out_overflow));
        case 4: return static_cast<T>(in_value.GetInt32(out_overflow));
        default: return static_cast<T>(in_value.GetInt64(out_overflow));
        }
    }
    switch (sizeof(T)) {
    case 1: return static_cast<T>(in_value.GetUInt8(out_overflow));
    case 2: return static_cast<T>(in_value.GetUInt16(out_overflow));
    case 4: return static_cast<T>(in_value.GetUInt32(out_overflow));
    default: return static_cast<T>(in_value.GetUInt64(out_overflow));
    }
}

}  // namespace TextScan
}  // namespace Support
}  // namespace Talvik
