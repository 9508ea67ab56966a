/*
 * Stores an interval as whole days and hours with a separate sign flag, and describes those fields
 * in a shape and a member list. Constructors from a key or text first build the zero interval and
 * then fill it in. The Set overloads that take a length end in Parse.
 */
#include "TypedDataWrapper/TDWDayHourInterval.h"

#include <cstddef>
#include <cstring>

namespace Talvik {
namespace Support {

// Two four-byte fields put the flag at byte 8, and padding brings the size to 12. A member added
// or moved stops the build here.
static_assert(sizeof(TDWDayHourInterval) == 12, "storage image");
static_assert(offsetof(TDWDayHourInterval, IsNegative) == 8, "storage image");

// 24 and 1 are the fields' sizes in hours, so 2 days 5 hours is 2 * 24 + 5 = 53. The limits repeat
// those in Validate and must change with them.
const TDWIntervalShape TDWDayHourInterval::s_shape = {
    2, false, " ", 1, SI_ERR_INVALID_DAYHOUR_INTERVAL_VALUE, {24, 1, 0, 0}, {999999999, 23, 0, 0}};
// Listed in the same order as the entries of s_shape.
uint32_t TDWDayHourInterval::*const TDWDayHourInterval::s_members[2] = {&TDWDayHourInterval::Day,
                                                                        &TDWDayHourInterval::Hour};

TDWDayHourInterval::TDWDayHourInterval() : Day(0), Hour(0), IsNegative(false) {}

TDWDayHourInterval::TDWDayHourInterval(uint32_t in_day, uint32_t in_hour, bool in_isNegative)
    : Day(in_day), Hour(in_hour), IsNegative(in_isNegative)
{
    // Takes no arguments, so the fields must be set before it runs.
    FinishFromFields();
}

TDWDayHourInterval::TDWDayHourInterval(const unsigned char* in_key, uint32_t /*in_keyLength*/,
                                       bool in_validate)
    : TDWDayHourInterval()
{
    ReadSortKey(in_key, in_validate);
}

TDWDayHourInterval::TDWDayHourInterval(const char* in_value, bool in_throwOnError)
    : TDWDayHourInterval()
{
    Set(in_value, in_throwOnError);
}

TDWDayHourInterval::TDWDayHourInterval(const char* in_value, uint32_t in_length,
                                       bool in_throwOnError)
    : TDWDayHourInterval()
{
    Set(in_value, in_length, in_throwOnError);
}

TDWDayHourInterval::TDWDayHourInterval(const std::string& in_value, bool in_throwOnError)
    : TDWDayHourInterval()
{
    Set(in_value, in_throwOnError);
}

TDWDayHourInterval::TDWDayHourInterval(const talvik_wstring& in_value, bool in_throwOnError)
    : TDWDayHourInterval()
{
    Set(in_value, in_throwOnError);
}

TDWDayHourInterval::TDWDayHourInterval(const talvik_wstring& in_value,
                                       uint32_t in_leadingFieldPrecision, bool in_throwOnError)
    : TDWDayHourInterval()
{
    // The converted text must outlive the call, as Set gets only a pointer and a byte count.
    const std::string utf8 = in_value.GetAsAnsiString(ENC_UTF_8);
    Set(utf8.data(), static_cast<uint32_t>(utf8.size()), in_leadingFieldPrecision, in_throwOnError);
}

void TDWDayHourInterval::Set(const char* in_value, uint32_t in_length,
                             uint32_t in_leadingFieldPrecision, bool in_throwOnError)
{
    Parse(in_value, in_length, true, in_leadingFieldPrecision, 0, in_throwOnError);
}

void TDWDayHourInterval::Set(const char* in_value, uint32_t in_length, bool in_throwOnError)
{
    // Nine digits cover the largest day count Validate allows.
    Set(in_value, in_length, 9, in_throwOnError);
}

bool TDWDayHourInterval::Validate(uint32_t in_day, uint32_t in_hour)
{
    // Hours stop at 23, so 24 hours counts only as 1 day 0 hours.
    return in_day <= 999999999 && in_hour <= 23;
}

}  // namespace Support
}  // namespace Talvik
