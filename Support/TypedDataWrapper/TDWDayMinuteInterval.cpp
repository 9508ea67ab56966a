/*
 * Stores an interval as days, hours and minutes with the sign kept apart in a flag, so the fields
 * themselves are unsigned. A shape and a member list describe the fields in matching order.
 * Constructors from a key or text start from the zero interval and then call ReadSortKey or Set,
 * and the Set overloads with a length lead to Parse.
 */
#include "TypedDataWrapper/TDWDayMinuteInterval.h"

#include <cstddef>
#include <cstring>

namespace Talvik {
namespace Support {

// Three four-byte fields put the flag at byte 12, and padding brings the size to 16. A changed
// layout stops the build instead of altering the stored form unnoticed.
static_assert(sizeof(TDWDayMinuteInterval) == 16, "storage image");
static_assert(offsetof(TDWDayMinuteInterval, IsNegative) == 12, "storage image");

// The factors are each field's size in minutes: 1 day 2 hours 3 minutes is 1440 + 120 + 3 = 1563.
// The limits are the ones Validate tests, so both places must change together.
const TDWIntervalShape TDWDayMinuteInterval::s_shape = {3,
                                                        false,
                                                        " :",
                                                        2,
                                                        SI_ERR_INVALID_DAYMINUTE_INTERVAL_VALUE,
                                                        {1440, 60, 1, 0},
                                                        {999999999, 23, 59, 0}};
// The order must follow the factors and limits in s_shape, from day down to minute.
uint32_t TDWDayMinuteInterval::*const TDWDayMinuteInterval::s_members[3] = {
    &TDWDayMinuteInterval::Day, &TDWDayMinuteInterval::Hour, &TDWDayMinuteInterval::Minute};

TDWDayMinuteInterval::TDWDayMinuteInterval() : Day(0), Hour(0), Minute(0), IsNegative(false) {}

TDWDayMinuteInterval::TDWDayMinuteInterval(uint32_t in_day, uint32_t in_hour, uint32_t in_minute,
                                           bool in_isNegative)
    : Day(in_day), Hour(in_hour), Minute(in_minute), IsNegative(in_isNegative)
{
    // Works on the stored fields, so it has to come after the initialisers.
    FinishFromFields();
}

TDWDayMinuteInterval::TDWDayMinuteInterval(const unsigned char* in_key, uint32_t /*in_keyLength*/,
                                           bool in_validate)
    : TDWDayMinuteInterval()
{
    ReadSortKey(in_key, in_validate);
}

TDWDayMinuteInterval::TDWDayMinuteInterval(const char* in_value, bool in_throwOnError)
    : TDWDayMinuteInterval()
{
    Set(in_value, in_throwOnError);
}

TDWDayMinuteInterval::TDWDayMinuteInterval(const char* in_value, uint32_t in_length,
                                           bool in_throwOnError)
    : TDWDayMinuteInterval()
{
    Set(in_value, in_length, in_throwOnError);
}

TDWDayMinuteInterval::TDWDayMinuteInterval(const std::string& in_value, bool in_throwOnError)
    : TDWDayMinuteInterval()
{
    Set(in_value, in_throwOnError);
}

TDWDayMinuteInterval::TDWDayMinuteInterval(const talvik_wstring& in_value, bool in_throwOnError)
    : TDWDayMinuteInterval()
{
    Set(in_value, in_throwOnError);
}

TDWDayMinuteInterval::TDWDayMinuteInterval(const talvik_wstring& in_value,
                                           uint32_t in_leadingFieldPrecision, bool in_throwOnError)
    : TDWDayMinuteInterval()
{
    // Kept in a local because Set receives only a pointer into it and a length in bytes, not
    // characters.
    const std::string utf8 = in_value.GetAsAnsiString(ENC_UTF_8);
    Set(utf8.data(), static_cast<uint32_t>(utf8.size()), in_leadingFieldPrecision, in_throwOnError);
}

void TDWDayMinuteInterval::Set(const char* in_value, uint32_t in_length,
                               uint32_t in_leadingFieldPrecision, bool in_throwOnError)
{
    Parse(in_value, in_length, true, in_leadingFieldPrecision, 0, in_throwOnError);
}

void TDWDayMinuteInterval::Set(const char* in_value, uint32_t in_length, bool in_throwOnError)
{
    // Nine is the digit count of 999999999, the largest day value accepted.
    Set(in_value, in_length, 9, in_throwOnError);
}

bool TDWDayMinuteInterval::Validate(uint32_t in_day, uint32_t in_hour, uint32_t in_minute)
{
    // Only the leading field may run high; 60 minutes must be carried into the hour by the caller.
    return in_day <= 999999999 && in_hour <= 23 && in_minute <= 59;
}

}  // namespace Support
}  // namespace Talvik
