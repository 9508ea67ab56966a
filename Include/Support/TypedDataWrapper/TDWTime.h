// The value of the SQL TIME type and of the application's time structure.
#pragma once

#include <cstdint>
#include <string>

#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

class TDWHourSecondInterval;

// Plain record; storage image: three 16-bit words, two padding bytes, then
// the 32-bit fraction (12 bytes).
class TDWTime {
public:
    uint16_t Hour;      // 0 to 23
    uint16_t Minute;    // 0 to 59
    uint16_t Second;    // 0 to 61 (leap seconds)
    uint32_t Fraction;  // nanoseconds

    // 00:00:00.
    TDWTime();
    // Throws "InvalidDatetimeValue" when the fields are not a valid time.
    TDWTime(uint16_t in_hour, uint16_t in_minute, uint16_t in_second, uint32_t in_fraction);
    // From a 10-byte key of GetSortKey; with in_validate an invalid time throws.
    TDWTime(const unsigned char* in_key, uint32_t in_keyLength, bool in_validate);

    // Parse text (see Set); with in_throwOnError an invalid time also throws
    // "InvalidTimeValue".
    TDWTime(const char* in_text, bool in_throwOnError);
    TDWTime(const char* in_text, uint32_t in_length, bool in_throwOnError);
    TDWTime(const std::string& in_text, bool in_throwOnError);
    TDWTime(const talvik_wstring& in_text, bool in_throwOnError);

    // Reads HH:MM:SS with an optional '.' and one to nine fraction digits,
    // without a range test. Bad text throws "InvalidTimeFormat" or
    // "InvalidTimeValue" with in_throwOnError, else leaves the invalid marker.
    TDWTime& Set(const char* in_text, uint32_t in_length, bool in_throwOnError);
    TDWTime& Set(const char* in_text, bool in_throwOnError);
    TDWTime& Set(const std::string& in_text, bool in_throwOnError);
    TDWTime& Set(const talvik_wstring& in_text, bool in_throwOnError);

    static bool Validate(uint16_t in_hour, uint16_t in_minute, uint16_t in_second,
                         uint32_t in_fraction);
    bool IsValid() const { return Validate(Hour, Minute, Second, Fraction); }

    // HH:MM:SS and the fraction part of AppendFractionString.
    std::string ToString(uint16_t in_precision, bool in_keepZeroFraction) const;

    // Writes '.' and the first in_precision of the nine digits of in_fraction
    // (nothing for precision 0, or for a zero fraction unless kept), then a
    // NUL. The buffer holds at least in_precision + 2 bytes.
    static void AppendFractionString(uint32_t in_fraction, uint16_t in_precision, char* io_buffer,
                                     uint32_t in_bufferLength, bool in_keepZeroFraction);

    uint32_t GetSortKey(unsigned char* out_key, uint32_t in_keyLength) const;
    // The value hash of the first 6 bytes at in_data: the fraction does not enter.
    uint64_t Hash(const void* in_data, uint32_t in_seed) const;

    bool operator==(const TDWTime& in_other) const;
    bool operator!=(const TDWTime& in_other) const;
    bool operator<(const TDWTime& in_other) const;
    bool operator<=(const TDWTime& in_other) const;
    bool operator>(const TDWTime& in_other) const;
    bool operator>=(const TDWTime& in_other) const;

    // The signed distance from in_other to this time, in nanoseconds.
    TDWHourSecondInterval operator-(const TDWTime& in_other) const;

    // Moves the time; the fraction travels with the sign of the seconds and
    // must be below 10^9 ("FractionalPrecisionExceeded"). out_dayCarry gets
    // the whole days moved. An invalid time throws "InvalidTimestampValue".
    TDWTime AddSeconds(int64_t in_seconds, uint32_t in_fractions, int64_t& out_dayCarry) const;
    TDWTime AddSeconds(int64_t in_seconds, uint32_t in_fractions) const;
    TDWTime SubtractSeconds(int64_t in_seconds, uint32_t in_fractions) const;

private:
    int Compare(const TDWTime& in_other) const;
};

}  // namespace Support
}  // namespace Talvik
