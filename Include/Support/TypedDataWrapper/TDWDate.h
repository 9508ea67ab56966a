// The value of the SQL DATE type and of the application's date structure:
// the proleptic Gregorian calendar from -9999 to 9999 without a year 0.
#pragma once

#include <cstdint>
#include <string>

#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

// Plain record; the storage image is the three fields as 16-bit words (6 bytes).
class TDWDate {
public:
    int16_t Year;    // -1 is the year directly before 1
    uint16_t Month;  // 1 to 12
    uint16_t Day;    // 1 to the month's length

    // 1900-01-01.
    TDWDate();
    // Throws "InvalidDatetimeValue" when the fields are not a valid date.
    TDWDate(int16_t in_year, uint16_t in_month, uint16_t in_day);
    // From a 6-byte key of GetSortKey; with in_validate an invalid date throws.
    TDWDate(const unsigned char* in_key, uint32_t in_keyLength, bool in_validate);

    // Parse text (see Set). With in_throwOnError an invalid date also throws
    // "InvalidDateValue"; without it callers test IsValid.
    TDWDate(const char* in_text, bool in_throwOnError);
    TDWDate(const char* in_text, uint32_t in_length, bool in_throwOnError);
    TDWDate(const std::string& in_text, bool in_throwOnError);
    TDWDate(const talvik_wstring& in_text, bool in_throwOnError);

    // Reads [-]YYYY-MM-DD exactly, without a range test. Bad text throws
    // "InvalidDateFormat" or "InvalidDateValue" with in_throwOnError, else
    // leaves the invalid marker.
    TDWDate& Set(const char* in_text, uint32_t in_length, bool in_throwOnError);
    TDWDate& Set(const char* in_text, bool in_throwOnError);
    TDWDate& Set(const std::string& in_text, bool in_throwOnError);
    TDWDate& Set(const talvik_wstring& in_text, bool in_throwOnError);

    static bool Validate(int16_t in_year, uint16_t in_month, uint16_t in_day);
    bool IsValid() const { return Validate(Year, Month, Day); }

    // Length of the month (1 to 12, not tested) in the year.
    static uint16_t GetNumberDays(int16_t in_year, uint16_t in_month);
    static bool IsLeapYear(int16_t in_year);

    // [-]YYYY-MM-DD; a field too wide throws "NumToStrConvFailed".
    std::string ToString() const;

    uint32_t GetSortKey(unsigned char* out_key, uint32_t in_keyLength) const;
    // The value hash of the 6 bytes at in_data (callers pass a date's storage).
    uint64_t Hash(const void* in_data, uint32_t in_seed) const;

    bool operator==(const TDWDate& in_other) const;
    bool operator!=(const TDWDate& in_other) const;
    bool operator<(const TDWDate& in_other) const;
    bool operator<=(const TDWDate& in_other) const;
    bool operator>(const TDWDate& in_other) const;
    bool operator>=(const TDWDate& in_other) const;

    // Days from in_other to this date.
    double operator-(const TDWDate& in_other) const;
    // Negates the year in place; throws "InvalidDateValue" when that is no date.
    TDWDate& operator-();

    // Calendar arithmetic without a range test of the result (a count of 0 or
    // less returns a copy). An invalid date throws "InvalidDateValue".
    TDWDate AddDays(int64_t in_days) const;
    TDWDate SubtractDays(int64_t in_days) const;
    // Day arithmetic whose result must be valid ("InvalidDateValue").
    TDWDate operator+(int64_t in_days) const;
    TDWDate operator-(int64_t in_days) const;
    // The day is clamped to the new month's length; a year outside -9999 to
    // 9999 throws "DatetimeFieldOverflow".
    TDWDate AddMonths(int64_t in_months) const;
    TDWDate SubtractMonths(int64_t in_months) const;
    TDWDate AddYears(int64_t in_years) const;
    TDWDate SubtractYears(int64_t in_years) const;

    // Lowers Day to the month's length; throws when the date is then invalid.
    void ClampToLastDayOfMonth();

private:
    int Compare(const TDWDate& in_other) const;
    // The date moved by a signed count of days, without a range test.
    TDWDate ShiftDays(int64_t in_days) const;
    void CheckValid() const;
};

}  // namespace Support
}  // namespace Talvik
