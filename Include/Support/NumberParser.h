// Text to number: the parsing half of NumberConverter (NumberConverter
// derives from NumberParser, so every operation here is also reached as
// NumberConverter::...). Decimal text is read with "." as the decimal point
// whatever the process locale.
#pragma once

#include <string>

#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

class NumberParser {
public:
    // 1 for the bytes "0" to "9", 0 for every other byte.
    static const unsigned char s_isDigitLookupTable[256];

    // Integers. Accepted text: an optional "+" or "-" and one or more ASCII
    // digits, nothing else. Strict: every character must belong to the number
    // (NumberConversionInvalidDataException "StrToNumConvFailed" otherwise).
    // Lenient: reading stops at the first character that does not; text that
    // does not begin with a number gives 0. Values outside the type raise
    // NumberConversionOutOfRangeException ("StrToNumConvFailedOverflow",
    // "StrToNumConvFailedUnderflow"; "StrToNumConvFailedUnsigned" for a "-"
    // before an unsigned type) in both modes. A null text stops the process.
    //
    // (const char*, bool): NUL-terminated; empty text is invalid when strict,
    // else 0. (const char*, unsigned int, bool): counted; length 0 is always
    // invalid. (std::string, bool): up to its first NUL, as NUL-terminated.
    // Wide forms: the UTF-8 form of the string, as NUL-terminated.
#define TALVIK_NUMBER_PARSER_INTEGER(T, Name)                                                   \
    static T ConvertStringTo##Name(const char* in_strValue, bool in_strict);                    \
    static T ConvertStringTo##Name(const char* in_strValue, unsigned int in_length,             \
                                   bool in_strict);                                             \
    static T ConvertStringTo##Name(const std::string& in_strValue, bool in_strict);             \
    static T ConvertWStringTo##Name(const talvik_wstring& in_strValue, bool in_strict);

    TALVIK_NUMBER_PARSER_INTEGER(signed char, Int8)
    TALVIK_NUMBER_PARSER_INTEGER(short, Int16)
    TALVIK_NUMBER_PARSER_INTEGER(int, Int32)
    TALVIK_NUMBER_PARSER_INTEGER(long long, Int64)
    TALVIK_NUMBER_PARSER_INTEGER(int, IntNative)
    TALVIK_NUMBER_PARSER_INTEGER(unsigned char, UInt8)
    TALVIK_NUMBER_PARSER_INTEGER(unsigned short, UInt16)
    TALVIK_NUMBER_PARSER_INTEGER(unsigned int, UInt32)
    TALVIK_NUMBER_PARSER_INTEGER(unsigned long long, UInt64)
    TALVIK_NUMBER_PARSER_INTEGER(unsigned int, UIntNative)
#undef TALVIK_NUMBER_PARSER_INTEGER

    // Template forms for the eight integer types, double and float. For
    // integers the NUL-terminated and counted forms are the named ones; the
    // std::string form reads the whole string by its size as counted text (a
    // NUL inside is a non-digit, empty text is invalid) and the wide form its
    // UTF-8 form the same way. For double and float see
    // ConvertStringToFloatingPoint.
    template <typename T>
    static T ConvertStringToType(const char* in_strValue, bool in_strict);
    template <typename T>
    static T ConvertStringToType(const char* in_strValue, unsigned int in_length, bool in_strict);
    template <typename T>
    static T ConvertStringToType(const std::string& in_strValue, bool in_strict);
    template <typename T>
    static T ConvertWStringToType(const talvik_wstring& in_strValue, bool in_strict);

    // Floating point (T is double or float). "inf" to "infinity", "-inf" to
    // "-infinity" and "nan" in any case give the special values; any other
    // text must be wholly taken by the correctly rounded decimal reader
    // (talvik_strtod: leading blanks, sign, digits, ".", exponent). Text that
    // is not a number, the empty text included, raises
    // NumberConversionInvalidDataException "StrToNumConvFailed" when strict;
    // lenient gives 0 and sets *out_failed (when given; cleared on entry).
    // Overflow and underflow give infinity and zero without an error (zero of
    // the text's sign, subnormals exact); a float is rounded once from the
    // text (talvik_strtof), never through a double.
    template <typename T>
    static T ConvertStringToFloatingPoint(const char* in_source, unsigned int in_length,
                                          bool in_strict, bool* out_failed);
    static double ConvertWStringToDouble(const talvik_wstring& in_strValue, bool in_strict);
    static float ConvertWStringToSingle(const talvik_wstring& in_strValue, bool in_strict);

    // Trusted, well-formed decimal text (an optional sign and digits only; not
    // checked) into one of the eight integer types, fast. Empty text, "+" and
    // "-" (signed types) give 0. Values outside the type still raise
    // NumberConversionOutOfRangeException as the checked forms do. Text that
    // breaks the precondition gives an unspecified value, never reading past
    // the given length.
    template <typename T>
    static T ConvertStringToIntegerTypeUnsafe(const char* in_strValue, unsigned int in_length);
    template <typename T>
    static T ConvertStringToIntegerTypeUnsafe(const std::string& in_strValue);
    template <typename T>
    static T ConvertWStringToIntegerTypeUnsafe(const talvik_wstring& in_strValue);
};

}  // namespace Support
}  // namespace Talvik
