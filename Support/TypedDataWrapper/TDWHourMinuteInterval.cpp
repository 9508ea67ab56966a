#include "TypedDataWrapper/TDWHourMinuteInterval.h"

#include <cstddef>
#include <cstring>

namespace Talvik {
namespace Support {

static_assert(sizeof(TDWHourMinuteInterval) == 12, "storage image");
static_assert(offsetof(TDWHourMinuteInterval, IsNegative) == 8, "storage image");

const TDWIntervalShape TDWHourMinuteInterval::s_shape = {2,
                                                         false,
                                                         ":",
                                                         1,
                                                         SI_ERR_INVALID_HOURMINUTE_INTERVAL_VALUE,
                                                         {60, 1, 0, 0},
                                                         {999999999, 59, 0, 0}};
uint32_t TDWHourMinuteInterval::*const TDWHourMinuteInterval::s_members[2] = {
    &TDWHourMinuteInterval::Hour, &TDWHourMinuteInterval::Minute};

TDWHourMinuteInterval::TDWHourMinuteInterval() : Hour(0), Minute(0), IsNegative(false) {}

TDWHourMinuteInterval::TDWHourMinuteInterval(uint32_t in_hour, uint32_t in_minute,
                                             bool in_isNegative)
    : Hour(in_hour), Minute(in_minute), IsNegative(in_isNegative)
{
    FinishFromFields();
}

TDWHourMinuteInterval::TDWHourMinuteInterval(const unsigned char* in_key, uint32_t /*in_keyLength*/,
                                             bool in_validate)
    : TDWHourMinuteInterval()
{
    ReadSortKey(in_key, in_validate);
}

TDWHourMinuteInterval::TDWHourMinuteInterval(const char* in_value, bool in_throwOnError)
    : TDWHourMinuteInterval()
{
    Set(in_value, in_throwOnError);
}

TDWHourMinuteInterval::TDWHourMinuteInterval(const char* in_value, uint32_t in_length,
                                             bool in_throwOnError)
    : TDWHourMinuteInterval()
{
    Set(in_value, in_length, in_throwOnError);
}

TDWHourMinuteInterval::TDWHourMinuteInterval(const std::string& in_value, bool in_throwOnError)
    : TDWHourMinuteInterval()
{
    Set(in_value, in_throwOnError);
}

TDWHourMinuteInterval::TDWHourMinuteInterval(const talvik_wstring& in_value, bool in_throwOnError)
    : TDWHourMinuteInterval()
{
    Set(in_value, in_throwOnError);
}

TDWHourMinuteInterval::TDWHourMinuteInterval(const talvik_wstring& in_value,
                                             uint32_t in_leadingFieldPrecision,
                                             bool in_throwOnError)
    : TDWHourMinuteInterval()
{
    const std::string utf8 = in_value.GetAsAnsiString(ENC_UTF_8);
    Set(utf8.data(), static_cast<uint32_t>(utf8.size()), in_leadingFieldPrecision, in_throwOnError);
}

void TDWHourMinuteInterval::Set(const char* in_value, uint32_t in_length,
                                uint32_t in_leadingFieldPrecision, bool in_throwOnError)
{
    Parse(in_value, in_length, true, in_leadingFieldPrecision, 0, in_throwOnError);
}

void TDWHourMinuteInterval::Set(const char* in_value, uint32_t in_length, bool in_throwOnError)
{
    Set(in_value, in_length, 9, in_throwOnError);
}

bool TDWHourMinuteInterval::Validate(uint32_t in_hour, uint32_t in_minute)
{
    return in_hour <= 999999999 && in_minute <= 59;
}

}  // namespace Support
}  // namespace Talvik
