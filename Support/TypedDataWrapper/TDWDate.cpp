/*
 * Holds a calendar date as year, month and day fields and converts it to and from text and a
 * six-byte sort key. The text constructors start from the default date and hand over to
 * ParseChecked, while Set tests only layout and digits and leaves the ranges to Validate. Shifting
 * by days goes through a day number; shifting by months or years works on the fields, steps over
 * year 0 and then clamps the day. These shifts run CheckValid first, so they start from a real
 * date.
 */
#include "TypedDataWrapper/TDWDate.h"

#include <cstring>

#include "DateTimeCommon.h"
#include "TypedDataWrapper/IntegerSortKeyGetter.h"
#include "TypedDataWrapper/MurmurHashUtility.h"

namespace Talvik {
namespace Support {

using namespace DateTimeImpl;

namespace {

// Indexed directly by month number 1 to 12; slot 0 is only a filler.
const uint16_t MONTH_DAYS[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
const uint16_t MONTH_DAYS_LEAP[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Three fields of two bytes each: year, month, day.
const uint32_t DATE_KEY_LENGTH = 6;
const int16_t MIN_YEAR = -9999;
const int16_t MAX_YEAR = 9999;

// The day number of a date, counted from 1899-12-30. The shared day-number
// routine counts the days before a month arithmetically rather than from
// month tables, so a date that was never validated cannot index past one.
double GetAsDouble64(const TDWDate& in_date)
{
    return static_cast<double>(DayNumber(in_date.Year, in_date.Month, in_date.Day));
}

// The year after adding in_delta years; year 0 is skipped both ways.
int64_t GetAddYearResult(int64_t in_year, int64_t in_delta)
{
    if (in_year < MIN_YEAR || in_year > MAX_YEAR)
        ThrowKind(SI_ERR_DATETIME_FIELD_OVERFLOW);
    // Any larger delta leaves the range; checking first keeps the sum exact.
    if (in_delta > 2 * MAX_YEAR + 1 || in_delta < -(2 * MAX_YEAR + 1))
        ThrowKind(SI_ERR_DATETIME_FIELD_OVERFLOW);
    int64_t result = in_year + in_delta;
    // The calendar goes from -1 straight to 1, so a result that reaches or crosses zero moves one
    // year further: -1 + 1 gives 0 and becomes 1, and 3 - 5 gives -2 and becomes -3.
    if (in_year < 0 && result >= 0)
        result += 1;
    else if (in_year > 0 && result <= 0)
        result -= 1;
    // Tested after the skip, which can itself cross the limit: 1 - 10000 gives -9999 and then
    // -10000.
    if (result < MIN_YEAR || result > MAX_YEAR)
        ThrowKind(SI_ERR_DATETIME_FIELD_OVERFLOW);
    return result;
}

}  // namespace

TDWDate::TDWDate() : Year(1900), Month(1), Day(1) {}

TDWDate::TDWDate(int16_t in_year, uint16_t in_month, uint16_t in_day)
    : Year(in_year), Month(in_month), Day(in_day)
{
    if (!IsValid())
        ThrowKind(SI_ERR_INVALID_DATETIME_VALUE);
}

// The key length is ignored, so in_key must hold six readable bytes. Without in_validate the
// decoded fields are kept whatever they are.
TDWDate::TDWDate(const unsigned char* in_key, uint32_t /*in_keyLength*/, bool in_validate)
    : Year(0), Month(0), Day(0)
{
    IntegerSortKeyGetter::GetTalvikInt16FromSortKey(Year, in_key, 2);
    IntegerSortKeyGetter::GetTalvikUInt16FromSortKey(Month, in_key + 2, 2);
    IntegerSortKeyGetter::GetTalvikUInt16FromSortKey(Day, in_key + 4, 2);
    if (in_validate && !IsValid())
        ThrowKind(SI_ERR_INVALID_DATETIME_VALUE);
}

TDWDate::TDWDate(const char* in_text, bool in_throwOnError) : TDWDate()
{
    ParseChecked(*this, in_text, TextLength(in_text), in_throwOnError, SI_ERR_INVALID_DATE_VALUE);
}

TDWDate::TDWDate(const char* in_text, uint32_t in_length, bool in_throwOnError)
    : TDWDate()
{
    ParseChecked(*this, in_text, in_length, in_throwOnError, SI_ERR_INVALID_DATE_VALUE);
}

TDWDate::TDWDate(const std::string& in_text, bool in_throwOnError) : TDWDate()
{
    ParseChecked(*this, in_text.data(), static_cast<uint32_t>(in_text.size()), in_throwOnError,
                 SI_ERR_INVALID_DATE_VALUE);
}

TDWDate::TDWDate(const talvik_wstring& in_text, bool in_throwOnError) : TDWDate()
{
    ParseChecked(*this, in_text, in_throwOnError, SI_ERR_INVALID_DATE_VALUE);
}

// Accepts an optional minus and then YYYY-MM-DD. Only layout and digits are tested, so
// "2023-02-31" is stored as it stands. The fields are written after the last test has passed, so a
// throw leaves the old date in place.
TDWDate& TDWDate::Set(const char* in_text, uint32_t in_length, bool in_throwOnError)
{
    SupportErrorType failure = SI_ERR_DEFAULT;
    if (!in_text) {
        failure = SI_ERR_INVALID_DATE_FORMAT;
    } else {
        // A leading minus shifts every position by one: "-0044-03-15" has 11 characters with its
        // inner hyphens at 5 and 8. The length is compared first, so the later index tests stay
        // inside the text.
        const uint32_t s = (in_length > 0 && in_text[0] == '-') ? 1 : 0;
        if (in_length != 10 + s || in_text[s + 4] != '-' || in_text[s + 7] != '-') {
            failure = SI_ERR_INVALID_DATE_FORMAT;
        } else if (!AllDigits(in_text + s, 4) || !AllDigits(in_text + s + 5, 2) ||
                   !AllDigits(in_text + s + 8, 2)) {
            failure = SI_ERR_INVALID_DATE_VALUE;
        } else {
            const int32_t year = static_cast<int32_t>(DigitsValue(in_text + s, 4));
            Year = static_cast<int16_t>(s ? -year : year);
            Month = static_cast<uint16_t>(DigitsValue(in_text + s + 5, 2));
            Day = static_cast<uint16_t>(DigitsValue(in_text + s + 8, 2));
            return *this;
        }
    }
    if (in_throwOnError)
        ThrowKind(failure, TextParam(in_text, in_length));
    // These values lie outside what Validate accepts, so a failed parse cannot pass for a date.
    Year = 32767;
    Month = 65535;
    Day = 65535;
    return *this;
}

TDWDate& TDWDate::Set(const char* in_text, bool in_throwOnError)
{
    return Set(in_text, TextLength(in_text), in_throwOnError);
}

TDWDate& TDWDate::Set(const std::string& in_text, bool in_throwOnError)
{
    return Set(in_text.data(), static_cast<uint32_t>(in_text.size()), in_throwOnError);
}

TDWDate& TDWDate::Set(const talvik_wstring& in_text, bool in_throwOnError)
{
    return SetFromWide(*this, in_text, in_throwOnError);
}

bool TDWDate::IsLeapYear(int16_t in_year)
{
    // With no year 0, the years before 1 are shifted up by one to keep the four-year rhythm: -1
    // becomes 0 and -5 becomes -4, both leap years.
    const int32_t a = in_year <= 0 ? int32_t(in_year) + 1 : int32_t(in_year);
    return (a % 4 == 0) && ((a % 100 != 0) || (a % 400 == 0));
}

bool TDWDate::Validate(int16_t in_year, uint16_t in_month, uint16_t in_day)
{
    if (in_year < MIN_YEAR || in_year > MAX_YEAR || in_year == 0)
        return false;
    // The month must be tested before the day, because GetNumberDays uses it as a table index.
    if (in_month < 1 || in_month > 12)
        return false;
    return in_day >= 1 && in_day <= GetNumberDays(in_year, in_month);
}

// Does not check in_month itself; callers must pass 1 to 12.
uint16_t TDWDate::GetNumberDays(int16_t in_year, uint16_t in_month)
{
    return IsLeapYear(in_year) ? MONTH_DAYS_LEAP[in_month] : MONTH_DAYS[in_month];
}

std::string TDWDate::ToString() const
{
    char text[12];
    char* out = text;
    int32_t year = Year;
    // The sign is written apart so that the padding applies to the year's digits alone.
    if (year < 0) {
        *out++ = '-';
        year = -year;
    }
    out = WritePadded(static_cast<uint32_t>(year), 4, out);
    *out++ = '-';
    out = WritePadded(Month, 2, out);
    *out++ = '-';
    out = WritePadded(Day, 2, out);
    return std::string(text, static_cast<size_t>(out - text));
}

// Writes the fields from most to least significant, the order Compare uses, at the offsets the key
// constructor reads. out_key needs room for six bytes.
uint32_t TDWDate::GetSortKey(unsigned char* out_key, uint32_t /*in_keyLength*/) const
{
    IntegerSortKeyGetter::GetSortKeyFromTalvikInt16(Year, out_key, 2);
    IntegerSortKeyGetter::GetSortKeyFromTalvikUInt16(Month, out_key + 2, 2);
    IntegerSortKeyGetter::GetSortKeyFromTalvikUInt16(Day, out_key + 4, 2);
    return DATE_KEY_LENGTH;
}

// Reads six bytes from in_data; the fields of this object play no part.
uint64_t TDWDate::Hash(const void* in_data, uint32_t in_seed) const
{
    return MurmurHashUtility::Hash(in_data, DATE_KEY_LENGTH, in_seed);
}

int TDWDate::Compare(const TDWDate& in_other) const
{
    if (Year != in_other.Year)
        return Year < in_other.Year ? -1 : 1;
    if (Month != in_other.Month)
        return Month < in_other.Month ? -1 : 1;
    if (Day != in_other.Day)
        return Day < in_other.Day ? -1 : 1;
    return 0;
}

bool TDWDate::operator==(const TDWDate& in_other) const { return Compare(in_other) == 0; }
bool TDWDate::operator!=(const TDWDate& in_other) const { return Compare(in_other) != 0; }
bool TDWDate::operator<(const TDWDate& in_other) const { return Compare(in_other) < 0; }
bool TDWDate::operator<=(const TDWDate& in_other) const { return Compare(in_other) <= 0; }
bool TDWDate::operator>(const TDWDate& in_other) const { return Compare(in_other) > 0; }
bool TDWDate::operator>=(const TDWDate& in_other) const { return Compare(in_other) >= 0; }

// The difference in days, negative when in_other is later: 2024-03-01 minus 2024-02-28 gives 2.
double TDWDate::operator-(const TDWDate& in_other) const
{
    return GetAsDouble64(*this) - GetAsDouble64(in_other);
}

// Negates the year of this very object instead of returning a changed copy. The result is checked
// again because leap years differ between the eras: 2024-02-29 throws, as -2024 is not a leap
// year.
TDWDate& TDWDate::operator-()
{
    Year = static_cast<int16_t>(-Year);
    if (!IsValid())
        ThrowKind(SI_ERR_INVALID_DATE_VALUE, talvik_wstring(ToString()));
    return *this;
}

void TDWDate::CheckValid() const
{
    if (!IsValid())
        ThrowKind(SI_ERR_INVALID_DATE_VALUE, talvik_wstring(ToString()));
}

// Shifts a copy through the day number, so month lengths and leap days need no handling here. It
// does not judge the range of the result; operator+ does that for itself.
TDWDate TDWDate::ShiftDays(int64_t in_days) const
{
    const int64_t start = DayNumber(Year, Month, Day);
    // Counts beyond any 16-bit year saturate instead of wrapping.
    const int64_t limit = INT64_C(1) << 41;
    const int64_t days = in_days > limit ? limit : (in_days < -limit ? -limit : in_days);
    TDWDate result(*this);
    DateFromDayNumber(start + days, result.Year, result.Month, result.Day);
    return result;
}

TDWDate TDWDate::AddDays(int64_t in_days) const
{
    CheckValid();
    // Zero and negative counts return the date unchanged; only operator+ and the binary operator-
    // shift both ways.
    return in_days <= 0 ? *this : ShiftDays(in_days);
}

TDWDate TDWDate::SubtractDays(int64_t in_days) const
{
    CheckValid();
    // in_days is positive whenever it is negated, so the negation cannot overflow.
    return in_days <= 0 ? *this : ShiftDays(-in_days);
}

TDWDate TDWDate::operator+(int64_t in_days) const
{
    CheckValid();
    const TDWDate result = ShiftDays(in_days);
    if (!result.IsValid())
        ThrowKind(SI_ERR_INVALID_DATE_VALUE, talvik_wstring(result.ToString()));
    return result;
}

TDWDate TDWDate::operator-(int64_t in_days) const
{
    // -INT64_MIN is not representable; one day less is as far out of range.
    return *this + (in_days == INT64_MIN ? INT64_MAX : -in_days);
}

TDWDate TDWDate::AddMonths(int64_t in_months) const
{
    CheckValid();
    // Month - 1 + k split with the floor: k = 12 q + r, 0 <= r < 12.
    int64_t q = in_months / 12;
    int64_t r = in_months % 12;
    // C++ division truncates toward zero, so a negative remainder is moved into 0 to 11. From
    // January, -1 month gives q = 0, r = -1, then q = -1, r = 11: December of the year before.
    if (r < 0) {
        r += 12;
        q -= 1;
    }
    const int64_t zeroBased = int64_t(Month) - 1 + r;
    const int64_t yearDelta = q + zeroBased / 12;
    TDWDate result(*this);
    result.Year = static_cast<int16_t>(GetAddYearResult(Year, yearDelta));
    result.Month = static_cast<uint16_t>(zeroBased % 12 + 1);
    // The old day may not exist in the new month: 2023-01-31 plus one month becomes 2023-02-28.
    result.ClampToLastDayOfMonth();
    return result;
}

TDWDate TDWDate::SubtractMonths(int64_t in_months) const
{
    // INT64_MIN has no positive counterpart to pass on. The date is checked first, so an invalid
    // date reports its own error before the overflow.
    if (in_months == INT64_MIN) {
        CheckValid();
        ThrowKind(SI_ERR_DATETIME_FIELD_OVERFLOW);
    }
    return AddMonths(-in_months);
}

TDWDate TDWDate::AddYears(int64_t in_years) const
{
    CheckValid();
    TDWDate result(*this);
    result.Year = static_cast<int16_t>(GetAddYearResult(Year, in_years));
    result.ClampToLastDayOfMonth();
    return result;
}

TDWDate TDWDate::SubtractYears(int64_t in_years) const
{
    if (in_years == INT64_MIN) {
        CheckValid();
        ThrowKind(SI_ERR_DATETIME_FIELD_OVERFLOW);
    }
    return AddYears(-in_years);
}

// Only ever lowers the day: 2024-02-29 plus one year becomes 2025-02-28. The month must already be
// valid, since it selects the table entry.
void TDWDate::ClampToLastDayOfMonth()
{
    TALVIK_ASSERT(1 <= Month && 12 >= Month);
    const uint16_t last = GetNumberDays(Year, Month);
    if (Day > last)
        Day = last;
    if (!IsValid())
        ThrowKind(SI_ERR_INVALID_DATE_VALUE, talvik_wstring(ToString()));
}

}  // namespace Support
}  // namespace Talvik
