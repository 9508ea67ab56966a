/*
 * Combines a date and a time of day in one value and converts it between text, sort keys and
 * fields. Set accepts a date, a date with a time, or a time alone, and on failure throws or stores
 * marker values; UncheckedSet is the shorter route for text in one fixed shape. Date arithmetic is
 * delegated to TDWDate and clock arithmetic to TDWTime, after which the parts are joined again.
 * The named Add and Subtract methods call CheckValid first, while the day operators go straight to
 * TDWDate.
 */
#include "TypedDataWrapper/TDWTimestamp.h"

#include <cstring>
#include <ctime>

#include "DateTimeCommon.h"
#include "TypedDataWrapper/DataTypeUtilities.h"
#include "TypedDataWrapper/IntegerSortKeyGetter.h"
#include "TypedDataWrapper/MurmurHashUtility.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWTime.h"

namespace Talvik {
namespace Support {

using namespace DateTimeImpl;

namespace {

// Six 2-byte fields and a 4-byte fraction add up to 16.
const uint32_t TIMESTAMP_KEY_LENGTH = 16;

// Reads HH:MM:SS[.f...] of length in_length into the time fields; returns the
// failure kind, SI_ERR_DEFAULT on success.
SupportErrorType ParseTimePart(const char* in_text, uint32_t in_length, TDWTimestamp& io_value)
{
    // Eight characters for HH:MM:SS, and up to ten more for a dot and nine digits. The text must
    // not be null, which Set has ruled out before calling.
    if (in_length < 8 || in_length > 18 || in_text[2] != ':' || in_text[5] != ':')
        return SI_ERR_INVALID_TIMESTAMP_FORMAT;
    if (!AllDigits(in_text, 2) || !AllDigits(in_text + 3, 2) || !AllDigits(in_text + 6, 2))
        return SI_ERR_INVALID_TIMESTAMP_VALUE;
    uint32_t fraction = 0;
    // The fraction is worked out before any field is written, so a failure leaves io_value
    // untouched.
    if (in_length > 8) {
        const uint32_t digits = in_length - 9;
        if (in_text[8] != '.' || digits == 0 || !AllDigits(in_text + 9, digits))
            return SI_ERR_INVALID_TIMESTAMP_VALUE;
        // Fewer digits need a larger factor: .5 is one digit and uses table entry 8 to become
        // 500000000.
        fraction = DigitsValue(in_text + 9, digits) * FRACTIONS_PER_SECOND_PREC[9 - digits];
    }
    io_value.Hour = static_cast<uint16_t>(DigitsValue(in_text, 2));
    io_value.Minute = static_cast<uint16_t>(DigitsValue(in_text + 3, 2));
    io_value.Second = static_cast<uint16_t>(DigitsValue(in_text + 6, 2));
    io_value.Fraction = fraction;
    return SI_ERR_DEFAULT;
}

// The timestamp with its date part replaced.
TDWTimestamp WithDate(TDWTimestamp in_value, const TDWDate& in_date)
{
    in_value.Year = in_date.Year;
    in_value.Month = in_date.Month;
    in_value.Day = in_date.Day;
    return in_value;
}

}  // namespace

// Starts at midnight on 1900-01-01, the base value that the text and key constructors build on.
TDWTimestamp::TDWTimestamp()
    : Year(1900), Month(1), Day(1), Hour(0), Minute(0), Second(0), Fraction(0)
{
}

TDWTimestamp::TDWTimestamp(int16_t in_year, uint16_t in_month, uint16_t in_day, uint16_t in_hour,
                           uint16_t in_minute, uint16_t in_second, uint32_t in_fraction)
    : Year(in_year), Month(in_month), Day(in_day), Hour(in_hour), Minute(in_minute),
      Second(in_second), Fraction(in_fraction)
{
    // AddSeconds builds its result through this constructor, so this check covers that result too.
    if (!IsValid())
        ThrowKind(SI_ERR_INVALID_DATETIME_VALUE);
}

TDWTimestamp::TDWTimestamp(const unsigned char* in_key, uint32_t in_keyLength, bool in_validate)
    : TDWTimestamp()
{
    // Offsets must stay in step with GetSortKey. Sixteen bytes are read whatever in_keyLength
    // says, as the length is used just for the error text.
    IntegerSortKeyGetter::GetTalvikInt16FromSortKey(Year, in_key, 2);
    IntegerSortKeyGetter::GetTalvikUInt16FromSortKey(Month, in_key + 2, 2);
    IntegerSortKeyGetter::GetTalvikUInt16FromSortKey(Day, in_key + 4, 2);
    IntegerSortKeyGetter::GetTalvikUInt16FromSortKey(Hour, in_key + 6, 2);
    IntegerSortKeyGetter::GetTalvikUInt16FromSortKey(Minute, in_key + 8, 2);
    IntegerSortKeyGetter::GetTalvikUInt16FromSortKey(Second, in_key + 10, 2);
    IntegerSortKeyGetter::GetTalvikUInt32FromSortKey(Fraction, in_key + 12, 4);
    if (in_validate && !IsValid())
        ThrowKind(SI_ERR_INVALID_TIME_VALUE,
                  TextParam(reinterpret_cast<const char*>(in_key), in_keyLength));
}

TDWTimestamp::TDWTimestamp(const char* in_text, bool in_throwOnError) : TDWTimestamp()
{
    ParseChecked(*this, in_text, TextLength(in_text), in_throwOnError, SI_ERR_INVALID_TIMESTAMP_VALUE);
}

TDWTimestamp::TDWTimestamp(const char* in_text, uint32_t in_length, bool in_throwOnError)
    : TDWTimestamp()
{
    ParseChecked(*this, in_text, in_length, in_throwOnError, SI_ERR_INVALID_TIMESTAMP_VALUE);
}

TDWTimestamp::TDWTimestamp(const std::string& in_text, bool in_throwOnError) : TDWTimestamp()
{
    ParseChecked(*this, in_text.data(), static_cast<uint32_t>(in_text.size()), in_throwOnError,
                 SI_ERR_INVALID_TIMESTAMP_VALUE);
}

TDWTimestamp::TDWTimestamp(const talvik_wstring& in_text, bool in_throwOnError) : TDWTimestamp()
{
    ParseChecked(*this, in_text, in_throwOnError, SI_ERR_INVALID_TIMESTAMP_VALUE);
}

void TDWTimestamp::SetInvalid()
{
    // The largest value of each field's type. Validate refuses the time part, and the year sorts
    // after any smaller one.
    Year = 32767;
    Month = Day = Hour = Minute = Second = 65535;
    Fraction = 4294967295u;
}

TDWTimestamp& TDWTimestamp::Set(const char* in_text, uint32_t in_length, bool in_throwOnError)
{
    SupportErrorType failure = SI_ERR_DEFAULT;
    // The text that a failure names: the whole text unless said otherwise.
    const char* shown = in_text;
    uint32_t shownLength = in_length;
    const char* timeText = nullptr;
    uint32_t timeLength = 0;
    // Seven characters are the least that let the test of position s + 4 below stay inside the
    // text, even with a sign.
    if (!in_text || in_length <= 6) {
        failure = SI_ERR_INVALID_TIMESTAMP_FORMAT;
    } else {
        // A leading minus shifts the date positions by one, and s carries that shift through the
        // indexes below.
        const uint32_t s = in_text[0] == '-' ? 1 : 0;
        // A dash after four year digits tells a date from a time: 2024-01-15 has one at index 4,
        // while 12:30:45 has a digit there.
        if (in_text[s + 4] == '-') {
            // The length is tested before position s + 7 is read, and covers the two day digits as
            // well.
            if (in_length < 10 + s || in_text[s + 7] != '-') {
                failure = SI_ERR_INVALID_TIMESTAMP_FORMAT;
            } else if (!AllDigits(in_text + s, 4) || !AllDigits(in_text + s + 5, 2) ||
                       !AllDigits(in_text + s + 8, 2)) {
                failure = SI_ERR_INVALID_TIMESTAMP_VALUE;
            } else {
                // Held in 32 bits while the sign is applied; four digits keep the result between
                // -9999 and 9999, which fits int16_t.
                const int32_t year = static_cast<int32_t>(DigitsValue(in_text + s, 4));
                Year = static_cast<int16_t>(s ? -year : year);
                Month = static_cast<uint16_t>(DigitsValue(in_text + s + 5, 2));
                Day = static_cast<uint16_t>(DigitsValue(in_text + s + 8, 2));
                if (in_length == 10 + s)
                    return *this;
                // The error then names the part from the unexpected character on: for
                // 2024-01-15T10:00:00 it shows T10:00:00.
                if (in_text[10 + s] != ' ') {
                    failure = SI_ERR_INVALID_TIMESTAMP_FORMAT;
                    shown = in_text + 10 + s;
                    shownLength = in_length - 10 - s;
                } else if (in_length == 11 + s) {
                    Hour = Minute = Second = 0;
                    Fraction = 0;
                    return *this;
                } else {
                    timeText = in_text + 11 + s;
                    timeLength = in_length - 11 - s;
                }
            }
        } else {
            // A time alone lies on today's local date.
            const time_t now = time(nullptr);
            // localtime_r fills this local struct instead of a buffer shared between threads. The
            // zero fill keeps the fields defined should the call fail.
            struct tm local;
            memset(&local, 0, sizeof local);
            localtime_r(&now, &local);
            // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
            Year = static_cast<int16_t>(local.tm_year + 1900);
            Month = static_cast<uint16_t>(local.tm_mon + 1);
            Day = static_cast<uint16_t>(local.tm_mday);
            timeText = in_text;
            timeLength = in_length;
        }
    }
    // Both the dated and the time-only text meet here. A null timeText means that a test above has
    // already set the failure.
    if (timeText) {
        failure = ParseTimePart(timeText, timeLength, *this);
        if (failure == SI_ERR_DEFAULT)
            return *this;
        // The date was acceptable or absent, so the error names the time part alone.
        shown = timeText;
        shownLength = timeLength;
    }
    if (in_throwOnError)
        ThrowKind(failure, TextParam(shown, shownLength));
    // Clears away a date that may already have been stored, so a failed parse does not look half
    // valid.
    SetInvalid();
    return *this;
}

TDWTimestamp& TDWTimestamp::Set(const char* in_text, bool in_throwOnError)
{
    return Set(in_text, TextLength(in_text), in_throwOnError);
}

TDWTimestamp& TDWTimestamp::Set(const std::string& in_text, bool in_throwOnError)
{
    return Set(in_text.data(), static_cast<uint32_t>(in_text.size()), in_throwOnError);
}

TDWTimestamp& TDWTimestamp::Set(const talvik_wstring& in_text, bool in_throwOnError)
{
    return SetFromWide(*this, in_text, in_throwOnError);
}

// Reads a date and time in fixed positions and throws if the shape differs. Ranges are not tested,
// so month 13 would be stored. The fields are assigned after the last test, so a throw leaves the
// object as it was.
void TDWTimestamp::UncheckedSet(const char* in_text, uint32_t in_length)
{
    // Server text of another shape ('infinity', a five-digit year, a date
    // alone) must not be read out of place: the few tests below cost little.
    const uint32_t s = (in_text && in_length > 0 && in_text[0] == '-') ? 1 : 0;
    const char* date = in_text ? in_text + s : nullptr;
    const char* time = date ? date + 11 : nullptr;
    // The length test guards the fixed positions after it through short-circuit evaluation. The
    // character between date and time is not looked at, so a space and a T both pass.
    bool wellFormed = in_text && in_length >= s + 19 && date[4] == '-' && date[7] == '-' &&
                      AllDigits(date, 4) && AllDigits(date + 5, 2) && AllDigits(date + 8, 2) &&
                      time[2] == ':' && time[5] == ':' && AllDigits(time, 2) &&
                      AllDigits(time + 3, 2) && AllDigits(time + 6, 2);
    uint32_t fraction = 0;
    if (wellFormed && in_length > s + 19 && time[8] == '.') {
        // The 20 is the 19 characters of date and time plus the dot. Digits are counted up to the
        // first other character, so text such as +02 after the fraction does not join it.
        const uint32_t available = in_length - (s + 20);
        uint32_t digits = 0;
        while (digits < available && IsDigit(time[9 + digits]))
            ++digits;
        // A dot needs at least one digit, and ten or more would index the scale table below zero.
        if (digits == 0 || digits > 9)
            wellFormed = false;
        else
            fraction = DigitsValue(time + 9, digits) * FRACTIONS_PER_SECOND_PREC[9 - digits];
    }
    // Must come before the reads below, which rely on date and time pointing into text of the
    // tested shape.
    if (!wellFormed)
        ThrowKind(SI_ERR_INVALID_TIMESTAMP_VALUE, TextParam(in_text, in_text ? in_length : 0));
    const int32_t year = static_cast<int32_t>(DigitsValue(date, 4));
    Year = static_cast<int16_t>(s ? -year : year);
    Month = static_cast<uint16_t>(DigitsValue(date + 5, 2));
    Day = static_cast<uint16_t>(DigitsValue(date + 8, 2));
    Hour = static_cast<uint16_t>(DigitsValue(time, 2));
    Minute = static_cast<uint16_t>(DigitsValue(time + 3, 2));
    Second = static_cast<uint16_t>(DigitsValue(time + 6, 2));
    Fraction = fraction;
}

bool TDWTimestamp::Validate(const TDWTimestamp& in_value)
{
    // The date is judged as a whole, since the valid days depend on the month and year; the time
    // uses the limits of TDWTime.
    return TDWDate::Validate(in_value.Year, in_value.Month, in_value.Day) &&
           TDWTime::Validate(in_value.Hour, in_value.Minute, in_value.Second, in_value.Fraction);
}

// Writes terminated text into the caller's buffer, which must hold GetTextBufferLength bytes for
// the precision after the cap at 9.
void TDWTimestamp::ToCharArray(char* out_buffer, uint16_t in_precision,
                               bool in_keepZeroFraction) const
{
    if (in_precision > 9)
        in_precision = 9;
    const uint32_t length = GetTextBufferLength(in_precision);
    // Fills the full computed length, not just the characters written below, so a smaller buffer
    // would be overrun even for a short result.
    memset(out_buffer, '0', length);
    char* out = out_buffer;
    // Widened so that negating the lowest int16_t value, -32768, stays in range.
    int32_t year = Year;
    if (year < 0) {
        *out++ = '-';
        year = -year;
    }
    out = WritePadded(static_cast<uint32_t>(year), 4, out);
    *out++ = '-';
    out = WritePadded(Month, 2, out);
    *out++ = '-';
    out = WritePadded(Day, 2, out);
    *out++ = ' ';
    out = WritePadded(Hour, 2, out);
    *out++ = ':';
    out = WritePadded(Minute, 2, out);
    *out++ = ':';
    out = WritePadded(Second, 2, out);
    // Also writes the terminator, so it is needed even when no fraction is shown.
    TDWTime::AppendFractionString(Fraction, in_precision, out,
                                  length - static_cast<uint32_t>(out - out_buffer),
                                  in_keepZeroFraction);
}

// Returns a new array that the caller owns and must release with delete[].
char* TDWTimestamp::ToCharArray(uint16_t in_precision, bool in_keepZeroFraction) const
{
    char* text = new char[GetTextBufferLength(in_precision)];
    // Releases the array if formatting throws, as the caller would never receive the pointer.
    try {
        ToCharArray(text, in_precision, in_keepZeroFraction);
    } catch (...) {
        delete[] text;
        throw;
    }
    return text;
}

std::string TDWTimestamp::ToString(uint16_t in_precision, bool in_keepZeroFraction) const
{
    char text[32];
    ToCharArray(text, in_precision, in_keepZeroFraction);
    return std::string(text);
}

uint32_t TDWTimestamp::GetSortKey(unsigned char* out_key, uint32_t /*in_keyLength*/) const
{
    // The year is signed and so has its own encoder, unlike the unsigned fields after it.
    IntegerSortKeyGetter::GetSortKeyFromTalvikInt16(Year, out_key, 2);
    IntegerSortKeyGetter::GetSortKeyFromTalvikUInt16(Month, out_key + 2, 2);
    IntegerSortKeyGetter::GetSortKeyFromTalvikUInt16(Day, out_key + 4, 2);
    IntegerSortKeyGetter::GetSortKeyFromTalvikUInt16(Hour, out_key + 6, 2);
    IntegerSortKeyGetter::GetSortKeyFromTalvikUInt16(Minute, out_key + 8, 2);
    IntegerSortKeyGetter::GetSortKeyFromTalvikUInt16(Second, out_key + 10, 2);
    IntegerSortKeyGetter::GetSortKeyFromTalvikUInt32(Fraction, out_key + 12, 4);
    return TIMESTAMP_KEY_LENGTH;
}

uint64_t TDWTimestamp::Hash(const void* in_data, uint32_t in_seed) const
{
    // Covers 16 bytes of in_data, the length of a sort key; the fields of this object are not
    // consulted.
    return MurmurHashUtility::Hash(in_data, TIMESTAMP_KEY_LENGTH, in_seed);
}

int TDWTimestamp::Compare(const TDWTimestamp& in_other) const
{
    // Compared apart from the rest because it is signed: in the unsigned arrays below, year -1
    // would turn into 4294967295 and sort last.
    if (Year != in_other.Year)
        return Year < in_other.Year ? -1 : 1;
    const uint32_t mine[6] = {Month, Day, Hour, Minute, Second, Fraction};
    const uint32_t theirs[6] = {in_other.Month,  in_other.Day,    in_other.Hour,
                                in_other.Minute, in_other.Second, in_other.Fraction};
    // Runs from month down to fraction, and the first difference decides. Reordering the arrays
    // would change the sort order.
    for (int i = 0; i < 6; ++i) {
        if (mine[i] != theirs[i])
            return mine[i] < theirs[i] ? -1 : 1;
    }
    return 0;
}

bool TDWTimestamp::operator==(const TDWTimestamp& in_other) const { return Compare(in_other) == 0; }
bool TDWTimestamp::operator!=(const TDWTimestamp& in_other) const { return Compare(in_other) != 0; }
bool TDWTimestamp::operator<(const TDWTimestamp& in_other) const { return Compare(in_other) < 0; }
bool TDWTimestamp::operator<=(const TDWTimestamp& in_other) const { return Compare(in_other) <= 0; }
bool TDWTimestamp::operator>(const TDWTimestamp& in_other) const { return Compare(in_other) > 0; }
bool TDWTimestamp::operator>=(const TDWTimestamp& in_other) const { return Compare(in_other) >= 0; }

double TDWTimestamp::operator-(const TDWTimestamp& in_other) const
{
    // Works on the two dates alone; the times of day have no influence on the result.
    return TDWDate(Year, Month, Day) - TDWDate(in_other.Year, in_other.Month, in_other.Day);
}

TDWTimestamp TDWTimestamp::operator+(int64_t in_days) const
{
    // TDWDate handles month and year ends, and the time of day is carried over as it stands.
    const TDWDate date = TDWDate(Year, Month, Day) + in_days;
    return WithDate(*this, date);
}

TDWTimestamp TDWTimestamp::operator-(int64_t in_days) const
{
    const TDWDate date = TDWDate(Year, Month, Day) - in_days;
    return WithDate(*this, date);
}

// Negates the year of this object itself and returns a reference to it, unlike a usual unary
// minus, which yields a new value. The check follows the change, so the negated date is what gets
// judged.
TDWTimestamp& TDWTimestamp::operator-()
{
    Year = static_cast<int16_t>(-Year);
    CheckValid();
    return *this;
}

// Throws with the full nine-digit text of the value, so the message shows which field is out of
// range.
void TDWTimestamp::CheckValid() const
{
    if (!IsValid())
        ThrowKind(SI_ERR_INVALID_TIMESTAMP_VALUE, talvik_wstring(ToString(9, false)));
}

TDWTimestamp TDWTimestamp::AddDays(int64_t in_days) const
{
    // Tests the time fields as well, which the plus operator does not look at by itself.
    CheckValid();
    return *this + in_days;
}

TDWTimestamp TDWTimestamp::SubtractDays(int64_t in_days) const
{
    CheckValid();
    return *this - in_days;
}

TDWTimestamp TDWTimestamp::AddMonths(int64_t in_months) const
{
    CheckValid();
    // TDWDate decides what happens to a day that the target month lacks; the time is unaffected.
    const TDWDate date = TDWDate(Year, Month, Day).AddMonths(in_months);
    return WithDate(*this, date);
}

TDWTimestamp TDWTimestamp::SubtractMonths(int64_t in_months) const
{
    CheckValid();
    const TDWDate date = TDWDate(Year, Month, Day).SubtractMonths(in_months);
    return WithDate(*this, date);
}

// The time moves first, and the days it crosses are then added to the date. For 2024-12-31
// 23:59:59 plus 2 seconds the time becomes 00:00:01 with carry 1, and the date moves to
// 2025-01-01.
TDWTimestamp TDWTimestamp::AddSeconds(int64_t in_seconds, uint32_t in_fractions) const
{
    CheckValid();
    int64_t carry = 0;
    // Fills carry, so it has to finish before the date is computed. A negative carry moves the
    // date back.
    const TDWTime time = TDWTime(Hour, Minute, Second, Fraction).AddSeconds(in_seconds, in_fractions,
                                                                            carry);
    const TDWDate date = TDWDate(Year, Month, Day) + carry;
    return TDWTimestamp(date.Year, date.Month, date.Day, time.Hour, time.Minute, time.Second,
                        time.Fraction);
}

TDWTimestamp TDWTimestamp::SubtractSeconds(int64_t in_seconds, uint32_t in_fractions) const
{
    CheckValid();
    // INT64_MIN has no negation in 64 bits: moved back in two steps.
    if (in_seconds == INT64_MIN)
        return AddSeconds(INT64_MAX, in_fractions).AddSeconds(1, 0);
    // Taking off 1 second and 500000000 becomes AddSeconds(-1, 500000000), where the fraction
    // follows the negative sign, 1.5 seconds back in all.
    return AddSeconds(-in_seconds, in_fractions);
}

}  // namespace Support
}  // namespace Talvik
