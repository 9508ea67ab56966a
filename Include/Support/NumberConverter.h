// NumberConverter: static conversions between numbers and decimal text. This
// header holds the number-to-text half; text to number lives in NumberParser.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "talvik_wstring.h"

#if __has_include("NumberParser.h")
#include "NumberParser.h"
#define TALVIK_NUMBER_CONVERTER_BASE : public NumberParser
#else
#define TALVIK_NUMBER_CONVERTER_BASE
#endif

namespace Talvik {
namespace Support {

class NumberConverter TALVIK_NUMBER_CONVERTER_BASE {
public:
    // The 100 two-digit texts "00" to "99", then a NUL.
    static const char s_digitPairs[201];

    // Buffer forms: the text is written right-aligned so that its last digit
    // lies at io_buffer[in_length - 2] and a NUL at io_buffer[in_length - 1];
    // bytes in front of it are left as they are. Returns the start of the text.
    // A text that does not fit raises NumberConversionInvalidDataException.
    static char* ConvertInt8ToString(signed char in_value, unsigned short in_length, char* io_buffer);
    static char* ConvertInt16ToString(short in_value, unsigned short in_length, char* io_buffer);
    static char* ConvertInt32ToString(int in_value, unsigned short in_length, char* io_buffer);
    static char* ConvertInt64ToString(long long in_value, unsigned short in_length, char* io_buffer);
    static char* ConvertUInt8ToString(unsigned char in_value, unsigned short in_length, char* io_buffer);
    static char* ConvertUInt16ToString(unsigned short in_value, unsigned short in_length,
                                       char* io_buffer);
    static char* ConvertUInt32ToString(unsigned int in_value, unsigned short in_length,
                                       char* io_buffer);
    static char* ConvertUInt64ToString(unsigned long long in_value, unsigned short in_length,
                                       char* io_buffer);

    // Narrow forms.
    static std::string ConvertInt8ToString(signed char in_value);
    static std::string ConvertInt16ToString(short in_value);
    static std::string ConvertInt32ToString(int in_value);
    static std::string ConvertInt64ToString(long long in_value);
    static std::string ConvertUInt8ToString(unsigned char in_value);
    static std::string ConvertUInt16ToString(unsigned short in_value);
    static std::string ConvertUInt32ToString(unsigned int in_value);
    static std::string ConvertUInt64ToString(unsigned long long in_value);
    // Native integers are pointer-sized, as ODBC's INT NATIVE attributes are:
    // 32 bits only on a 32-bit build.
    static std::string ConvertIntNativeToString(intptr_t in_value);
    static std::string ConvertUIntNativeToString(uintptr_t in_value);

    // Wide forms.
    static talvik_wstring ConvertInt8ToWString(signed char in_value);
    static talvik_wstring ConvertInt16ToWString(short in_value);
    static talvik_wstring ConvertInt32ToWString(int in_value);
    static talvik_wstring ConvertInt64ToWString(long long in_value);
    static talvik_wstring ConvertUInt8ToWString(unsigned char in_value);
    static talvik_wstring ConvertUInt16ToWString(unsigned short in_value);
    static talvik_wstring ConvertUInt32ToWString(unsigned int in_value);
    static talvik_wstring ConvertUInt64ToWString(unsigned long long in_value);
    static talvik_wstring ConvertIntNativeToWString(intptr_t in_value);
    static talvik_wstring ConvertUIntNativeToWString(uintptr_t in_value);

    // Floating point: NaN gives "NaN", the infinities "INFINITY" and
    // "-INFINITY"; other values at most 15 (double) or 7 (float) digits, the
    // exponent form with at least three exponent digits. At most 22
    // characters; a buffer holds at least 25 bytes.
    static std::string ConvertDouble64ToString(double in_value);
    static talvik_wstring ConvertDouble64ToWString(double in_value);
    static unsigned int ConvertDouble64ToCharArray(double in_value, char* out_buffer);
    static std::string ConvertDouble32ToString(float in_value);
    static talvik_wstring ConvertDouble32ToWString(float in_value);
    static unsigned int ConvertDouble32ToCharArray(float in_value, char* out_buffer);

    // Template forms: the same as the named operations of each type. The
    // buffer form of float and double takes the buffer's size (at least 25).
    template <typename T>
    static char* ConvertToString(T in_value, unsigned short in_length, char* io_buffer);
    template <typename T>
    static std::string ConvertToString(T in_value);
    template <typename T>
    static talvik_wstring ConvertToWString(T in_value);

    // Decimal digits of the magnitude (0 has one digit).
    template <typename T>
    static unsigned char GetNumberOfDigits(T in_value);

    // NaN by bit pattern: all exponent bits set and a fraction that is not zero.
    static bool IsNan(const double& in_value);
    static bool IsNan(const float& in_value);

    // Copies in_srclen bytes; stops the process when they exceed in_dstsize.
    static void* bytecopy(void* out_dst, unsigned int in_dstsize, const void* in_src,
                          unsigned int in_srclen);
};

template <typename T>
unsigned char NumberConverter::GetNumberOfDigits(T in_value)
{
    static_assert(std::is_integral<T>::value, "integer types only");
    unsigned long long m = static_cast<unsigned long long>(in_value);
    if (in_value < static_cast<T>(0))
        m = 0ULL - m;
    if (m < 10000000000ULL) {
        if (m < 100000ULL) {
            if (m < 100ULL)
                return m < 10ULL ? 1 : 2;
            if (m < 1000ULL)
                return 3;
            return m < 10000ULL ? 4 : 5;
        }
        if (m < 10000000ULL)
            return m < 1000000ULL ? 6 : 7;
        if (m < 100000000ULL)
            return 8;
        return m < 1000000000ULL ? 9 : 10;
    }
    if (m < 1000000000000000ULL) {
        if (m < 1000000000000ULL)
            return m < 100000000000ULL ? 11 : 12;
        if (m < 10000000000000ULL)
            return 13;
        return m < 100000000000000ULL ? 14 : 15;
    }
    if (m < 100000000000000000ULL)
        return m < 10000000000000000ULL ? 16 : 17;
    if (m < 1000000000000000000ULL)
        return 18;
    return m < 10000000000000000000ULL ? 19 : 20;
}

#define TALVIK_NUMBER_TO_TEXT_TEMPLATES(T, Name)                                              \
    template <>                                                                               \
    inline char* NumberConverter::ConvertToString<T>(T in_value, unsigned short in_length,    \
                                                     char* io_buffer)                         \
    {                                                                                         \
        return Convert##Name##ToString(in_value, in_length, io_buffer);                       \
    }                                                                                         \
    template <>                                                                               \
    inline std::string NumberConverter::ConvertToString<T>(T in_value)                        \
    {                                                                                         \
        return Convert##Name##ToString(in_value);                                             \
    }                                                                                         \
    template <>                                                                               \
    inline talvik_wstring NumberConverter::ConvertToWString<T>(T in_value)                    \
    {                                                                                         \
        return Convert##Name##ToWString(in_value);                                            \
    }

TALVIK_NUMBER_TO_TEXT_TEMPLATES(signed char, Int8)
TALVIK_NUMBER_TO_TEXT_TEMPLATES(short, Int16)
TALVIK_NUMBER_TO_TEXT_TEMPLATES(int, Int32)
TALVIK_NUMBER_TO_TEXT_TEMPLATES(long long, Int64)
TALVIK_NUMBER_TO_TEXT_TEMPLATES(unsigned char, UInt8)
TALVIK_NUMBER_TO_TEXT_TEMPLATES(unsigned short, UInt16)
TALVIK_NUMBER_TO_TEXT_TEMPLATES(unsigned int, UInt32)
TALVIK_NUMBER_TO_TEXT_TEMPLATES(unsigned long long, UInt64)
// long and unsigned long (one of them is intptr_t / uintptr_t) go through the
// 64-bit forms.
template <>
inline std::string NumberConverter::ConvertToString<long>(long in_value)
{
    return ConvertInt64ToString(in_value);
}
template <>
inline std::string NumberConverter::ConvertToString<unsigned long>(unsigned long in_value)
{
    return ConvertUInt64ToString(in_value);
}
template <>
inline talvik_wstring NumberConverter::ConvertToWString<long>(long in_value)
{
    return ConvertInt64ToWString(in_value);
}
template <>
inline talvik_wstring NumberConverter::ConvertToWString<unsigned long>(unsigned long in_value)
{
    return ConvertUInt64ToWString(in_value);
}
#undef TALVIK_NUMBER_TO_TEXT_TEMPLATES
#undef TALVIK_NUMBER_CONVERTER_BASE

template <>
char* NumberConverter::ConvertToString<double>(double in_value, unsigned short in_length,
                                               char* io_buffer);
template <>
char* NumberConverter::ConvertToString<float>(float in_value, unsigned short in_length,
                                              char* io_buffer);
template <>
inline std::string NumberConverter::ConvertToString<double>(double in_value)
{
    return ConvertDouble64ToString(in_value);
}
template <>
inline std::string NumberConverter::ConvertToString<float>(float in_value)
{
    return ConvertDouble32ToString(in_value);
}
template <>
inline talvik_wstring NumberConverter::ConvertToWString<double>(double in_value)
{
    return ConvertDouble64ToWString(in_value);
}
template <>
inline talvik_wstring NumberConverter::ConvertToWString<float>(float in_value)
{
    return ConvertDouble32ToWString(in_value);
}

}  // namespace Support
}  // namespace Talvik
