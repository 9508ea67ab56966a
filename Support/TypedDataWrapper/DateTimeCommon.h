// Helpers shared by the date, time, timestamp and interval sources.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "NumberConverter.h"
#include "SupportException.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {
namespace DateTimeImpl {

inline bool IsDigit(char in_char)
{
    return NumberConverter::s_isDigitLookupTable[static_cast<unsigned char>(in_char)] != 0;
}

// The value of in_count digits that the caller has checked.
inline uint32_t DigitsValue(const char* in_text, uint32_t in_count)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < in_count; ++i)
        value = value * 10 + static_cast<uint32_t>(in_text[i] - '0');
    return value;
}

// True when the in_count characters are all digits.
inline bool AllDigits(const char* in_text, uint32_t in_count)
{
    for (uint32_t i = 0; i < in_count; ++i) {
        if (!IsDigit(in_text[i]))
            return false;
    }
    return true;
}

// Writes in_value zero-padded to exactly in_width digits at out_text; a value
// that needs more digits raises "NumToStrConvFailed". Returns the end.
char* WritePadded(uint32_t in_value, unsigned short in_width, char* out_text);

// Outside text as a message parameter: decoded in the application's narrow
// encoding; bytes that do not decode are shown as '?' instead of failing.
talvik_wstring TextParam(const char* in_text, uint32_t in_length);

// Throws a SupportException of the kind with one parameter, or none.
[[noreturn]] void ThrowKind(SupportErrorType in_kind, const talvik_wstring& in_param);
[[noreturn]] void ThrowKind(SupportErrorType in_kind);

// Days from 1899-12-30 to a date of the proleptic Gregorian calendar with
// no year 0 (year -1 is astronomical year 0). Valid for any 16-bit year.
int64_t DayNumber(int16_t in_year, uint16_t in_month, uint16_t in_day);

// The date of a day number. Years beyond the 16-bit range saturate at
// +-32767 (never a valid year).
void DateFromDayNumber(int64_t in_dayNumber, int16_t& out_year, uint16_t& out_month,
                       uint16_t& out_day);

// Length of NUL-terminated text, 0 for a null pointer.
inline uint32_t TextLength(const char* in_text)
{
    return in_text ? static_cast<uint32_t>(strlen(in_text)) : 0;
}

// The wide-text Set of the value types: the UTF-8 bytes of the text (a NULL
// string as a null text).
template <typename T>
T& SetFromWide(T& io_value, const talvik_wstring& in_text, bool in_throwOnError)
{
    if (in_text.IsNull())
        return io_value.Set(nullptr, 0, in_throwOnError);
    const std::string utf8 = in_text.GetAsAnsiString(ENC_UTF_8);
    return io_value.Set(utf8.data(), static_cast<uint32_t>(utf8.size()), in_throwOnError);
}

// What the text constructors do: parse, and with the flag refuse a parsed
// value that is not valid with in_kind, naming the text.
template <typename T>
void ParseChecked(T& io_value, const char* in_text, uint32_t in_length, bool in_throwOnError,
                  SupportErrorType in_kind)
{
    io_value.Set(in_text, in_length, in_throwOnError);
    if (in_throwOnError && !io_value.IsValid())
        ThrowKind(in_kind, TextParam(in_text, in_length));
}

template <typename T>
void ParseChecked(T& io_value, const talvik_wstring& in_text, bool in_throwOnError,
                  SupportErrorType in_kind)
{
    SetFromWide(io_value, in_text, in_throwOnError);
    if (in_throwOnError && !io_value.IsValid())
        ThrowKind(in_kind, in_text);
}

}  // namespace DateTimeImpl
}  // namespace Support
}  // namespace Talvik
