/*
 * Stores an interval as days, hours, minutes, seconds and a fraction, with the sign held in a
 * separate flag. A shape and a member list describe the fields in matching order. Constructors
 * from a key or text begin with the zero interval and fill it through ReadSortKey or Set. Both Set
 * overloads here go straight to Parse, one with the caller's precisions and one without, and
 * ToString leaves the text to Format.
 */
#include "TypedDataWrapper/TDWDaySecondInterval.h"

#include <cstddef>
#include <cstring>

namespace Talvik {
namespace Support {

// Five four-byte fields put the flag at byte 20, and padding brings the size to 24. Adding,
// removing or reordering members breaks the build here before it can change the stored layout.
static_assert(sizeof(TDWDaySecondInterval) == 24, "storage image");
static_assert(offsetof(TDWDaySecondInterval, IsNegative) == 20, "storage image");

// The factors are the sizes of day, hour, minute and second in seconds: 1 day 1 minute 5 seconds
// is 86400 + 60 + 5 = 86465. Five fields have only four factors and limits, because the fraction
// is smaller than the unit; its limit stands in Validate alone.
const TDWIntervalShape TDWDaySecondInterval::s_shape = {5,
                                                        true,
                                                        " ::.",
                                                        3,
                                                        SI_ERR_INVALID_DAYSECOND_INTERVAL_VALUE,
                                                        {86400, 3600, 60, 1},
                                                        {999999999, 23, 59, 59}};
// Fraction comes last, after the four fields that have a factor in s_shape.
uint32_t TDWDaySecondInterval::*const TDWDaySecondInterval::s_members[5] = {
    &TDWDaySecondInterval::Day, &TDWDaySecondInterval::Hour, &TDWDaySecondInterval::Minute,
    &TDWDaySecondInterval::Second, &TDWDaySecondInterval::Fraction};

TDWDaySecondInterval::TDWDaySecondInterval()
    : Day(0), Hour(0), Minute(0), Second(0), Fraction(0), IsNegative(false)
{
}

TDWDaySecondInterval::TDWDaySecondInterval(uint32_t in_day, uint32_t in_hour, uint32_t in_minute,
                                           uint32_t in_second, uint32_t in_fraction,
                                           bool in_isNegative)
    : Day(in_day),
      Hour(in_hour),
      Minute(in_minute),
      Second(in_second),
      Fraction(in_fraction),
      IsNegative(in_isNegative)
{
    // Has no parameters and so depends on the fields having been stored already.
    FinishFromFields();
}

TDWDaySecondInterval::TDWDaySecondInterval(const unsigned char* in_key, uint32_t /*in_keyLength*/,
                                           bool in_validate)
    : TDWDaySecondInterval()
{
    ReadSortKey(in_key, in_validate);
}

TDWDaySecondInterval::TDWDaySecondInterval(const char* in_value, bool in_throwOnError)
    : TDWDaySecondInterval()
{
    Set(in_value, in_throwOnError);
}

TDWDaySecondInterval::TDWDaySecondInterval(const char* in_value, uint32_t in_length,
                                           bool in_throwOnError)
    : TDWDaySecondInterval()
{
    Set(in_value, in_length, in_throwOnError);
}

TDWDaySecondInterval::TDWDaySecondInterval(const std::string& in_value, bool in_throwOnError)
    : TDWDaySecondInterval()
{
    Set(in_value, in_throwOnError);
}

TDWDaySecondInterval::TDWDaySecondInterval(const talvik_wstring& in_value, bool in_throwOnError)
    : TDWDaySecondInterval()
{
    Set(in_value, in_throwOnError);
}

TDWDaySecondInterval::TDWDaySecondInterval(const talvik_wstring& in_value,
                                           uint32_t in_leadingPrecision,
                                           uint32_t in_fractionalPrecision, bool in_throwOnError)
    : TDWDaySecondInterval()
{
    // The string has to stay alive until Set returns, since only its address and byte count are
    // passed.
    const std::string utf8 = in_value.GetAsAnsiString(ENC_UTF_8);
    Set(utf8.data(), static_cast<uint32_t>(utf8.size()), in_leadingPrecision,
        in_fractionalPrecision, in_throwOnError);
}

void TDWDaySecondInterval::Set(const char* in_value, uint32_t in_length,
                               uint32_t in_leadingPrecision, uint32_t in_fractionalPrecision,
                               bool in_throwOnError)
{
    Parse(in_value, in_length, true, in_leadingPrecision, in_fractionalPrecision, in_throwOnError);
}

void TDWDaySecondInterval::Set(const char* in_value, uint32_t in_length, bool in_throwOnError)
{
    // Passes false and zero precisions, where the overload above passes true and the caller's
    // values. The zeros are therefore not a request for zero digits.
    Parse(in_value, in_length, false, 0, 0, in_throwOnError);
}

bool TDWDaySecondInterval::Validate(uint32_t in_day, uint32_t in_hour, uint32_t in_minute,
                                    uint32_t in_second, uint32_t in_fraction)
{
    // The fraction may have up to nine digits. Seconds stop at 59, so a leap second written as 60
    // is rejected.
    return in_day <= 999999999 && in_hour <= 23 && in_minute <= 59 && in_second <= 59 &&
           in_fraction <= 999999999;
}

std::string TDWDaySecondInterval::ToString(uint16_t in_precision) const
{
    return Format(in_precision);
}

}  // namespace Support
}  // namespace Talvik
