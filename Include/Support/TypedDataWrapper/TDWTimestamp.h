// The value of the SQL TIMESTAMP type and of the application's timestamp
// structure: a date and a time with the fraction in nanoseconds.
#pragma once

#include <cstdint>
#include <string>

#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

// Plain record; storage image: six 16-bit words and the 32-bit fraction (16 bytes).
class TDWTimestamp {
public:
    int16_t Year;
    uint16_t Month;
    uint16_t Day;
    uint16_t Hour;
    uint16_t Minute;
    uint16_t Second;
    uint32_t Fraction;

    // 1900-01-01 00:00:00.
    TDWTimestamp();
    // Throws "InvalidDatetimeValue" when the fields are not valid.
    TDWTimestamp(int16_t in_year, uint16_t in_month, uint16_t in_day, uint16_t in_hour,
                 uint16_t in_minute, uint16_t in_second, uint32_t in_fraction);
    // From a 16-byte key of GetSortKey; with in_validate an invalid value throws.
    TDWTimestamp(const unsigned char* in_key, uint32_t in_keyLength, bool in_validate);

    // Parse text (see Set); with in_throwOnError an invalid value also throws
    // "InvalidTimestampValue".
    TDWTimestamp(const char* in_text, bool in_throwOnError);
    TDWTimestamp(const char* in_text, uint32_t in_length, bool in_throwOnError);
    TDWTimestamp(const std::string& in_text, bool in_throwOnError);
    TDWTimestamp(const talvik_wstring& in_text, bool in_throwOnError);

    // Reads a date ([-]YYYY-MM-DD), a date, a blank and a time, or a time
    // alone (then on today's local date). Fields are stored without a range
    // test. Bad text throws "InvalidTimestampFormat" or
    // "InvalidTimestampValue" with in_throwOnError, else leaves the invalid
    // marker.
    TDWTimestamp& Set(const char* in_text, uint32_t in_length, bool in_throwOnError);
    TDWTimestamp& Set(const char* in_text, bool in_throwOnError);
    TDWTimestamp& Set(const std::string& in_text, bool in_throwOnError);
    TDWTimestamp& Set(const talvik_wstring& in_text, bool in_throwOnError);

    // The fast parse of server text: [-]YYYY-MM-DD, one separator, HH:MM:SS
    // and an optional '.' with one to nine digits. Text of another shape
    // throws "InvalidTimestampValue" instead of being misread.
    void UncheckedSet(const char* in_text, uint32_t in_length);

    static bool Validate(const TDWTimestamp& in_value);
    bool IsValid() const { return Validate(*this); }

    // Room that ToCharArray needs for a precision.
    static uint32_t GetTextBufferLength(uint16_t in_precision)
    {
        return in_precision < 10 ? in_precision + 23u : 32u;
    }
    // [-]YYYY-MM-DD HH:MM:SS and the fraction part (TDWTime::AppendFractionString).
    void ToCharArray(char* out_buffer, uint16_t in_precision, bool in_keepZeroFraction) const;
    // A new array of GetTextBufferLength bytes; the caller frees it with delete[].
    char* ToCharArray(uint16_t in_precision, bool in_keepZeroFraction) const;
    std::string ToString(uint16_t in_precision, bool in_keepZeroFraction) const;

    uint32_t GetSortKey(unsigned char* out_key, uint32_t in_keyLength) const;
    // The value hash of the 16 bytes at in_data.
    uint64_t Hash(const void* in_data, uint32_t in_seed) const;

    bool operator==(const TDWTimestamp& in_other) const;
    bool operator!=(const TDWTimestamp& in_other) const;
    bool operator<(const TDWTimestamp& in_other) const;
    bool operator<=(const TDWTimestamp& in_other) const;
    bool operator>(const TDWTimestamp& in_other) const;
    bool operator>=(const TDWTimestamp& in_other) const;

    // Days between the date parts; the times do not enter.
    double operator-(const TDWTimestamp& in_other) const;
    TDWTimestamp operator+(int64_t in_days) const;
    TDWTimestamp operator-(int64_t in_days) const;
    // Negates the year in place; throws "InvalidTimestampValue" when invalid.
    TDWTimestamp& operator-();

    TDWTimestamp AddDays(int64_t in_days) const;
    TDWTimestamp SubtractDays(int64_t in_days) const;
    TDWTimestamp AddMonths(int64_t in_months) const;
    TDWTimestamp SubtractMonths(int64_t in_months) const;
    // The fraction travels with the sign of the seconds (see TDWTime).
    TDWTimestamp AddSeconds(int64_t in_seconds, uint32_t in_fractions) const;
    TDWTimestamp SubtractSeconds(int64_t in_seconds, uint32_t in_fractions) const;

private:
    int Compare(const TDWTimestamp& in_other) const;
    void CheckValid() const;
    void SetInvalid();
};

}  // namespace Support
}  // namespace Talvik
