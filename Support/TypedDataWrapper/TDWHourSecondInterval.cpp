#include "TypedDataWrapper/TDWHourSecondInterval.h"

#include <cstddef>
#include <cstring>

namespace Talvik {
namespace Support {

static_assert(sizeof(TDWHourSecondInterval) == 20, "storage image");
static_assert(offsetof(TDWHourSecondInterval, IsNegative) == 16, "storage image");

const TDWIntervalShape TDWHourSecondInterval::s_shape = {4,
                                                         true,
                                                         "::.",
                                                         2,
                                                         SI_ERR_INVALID_HOURSECOND_INTERVAL_VALUE,
                                                         {3600, 60, 1, 0},
                                                         {999999999, 59, 59, 0}};
uint32_t TDWHourSecondInterval::*const TDWHourSecondInterval::s_members[4] = {
    &TDWHourSecondInterval::Hour, &TDWHourSecondInterval::Minute, &TDWHourSecondInterval::Second,
    &TDWHourSecondInterval::Fraction};

TDWHourSecondInterval::TDWHourSecondInterval()
    : Hour(0), Minute(0), Second(0), Fraction(0), IsNegative(false)
{
}

TDWHourSecondInterval::TDWHourSecondInterval(uint32_t in_hour, uint32_t in_minute,
                                             uint32_t in_second, uint32_t in_fraction,
                                             bool in_isNegative)
    : Hour(in_hour),
      Minute(in_minute),
      Second(in_second),
      Fraction(in_fraction),
      IsNegative(in_isNegative)
{
    FinishFromFields();
}

TDWHourSecondInterval::TDWHourSecondInterval(const unsigned char* in_key, uint32_t /*in_keyLength*/,
                                             bool in_validate)
    : TDWHourSecondInterval()
{
    ReadSortKey(in_key, in_validate);
}

TDWHourSecondInterval::TDWHourSecondInterval(const char* in_value, bool in_throwOnError)
    : TDWHourSecondInterval()
{
    Set(in_value, in_throwOnError);
}

TDWHourSecondInterval::TDWHourSecondInterval(const char* in_value, uint32_t in_length,
                                             bool in_throwOnError)
    : TDWHourSecondInterval()
{
    Set(in_value, in_length, in_throwOnError);
}

TDWHourSecondInterval::TDWHourSecondInterval(const std::string& in_value, bool in_throwOnError)
    : TDWHourSecondInterval()
{
    Set(in_value, in_throwOnError);
}

TDWHourSecondInterval::TDWHourSecondInterval(const talvik_wstring& in_value, bool in_throwOnError)
    : TDWHourSecondInterval()
{
    Set(in_value, in_throwOnError);
}

TDWHourSecondInterval::TDWHourSecondInterval(const talvik_wstring& in_value,
                                             uint32_t in_leadingPrecision,
                                             uint32_t in_fractionalPrecision, bool in_throwOnError)
    : TDWHourSecondInterval()
{
    const std::string utf8 = in_value.GetAsAnsiString(ENC_UTF_8);
    Set(utf8.data(), static_cast<uint32_t>(utf8.size()), in_leadingPrecision,
        in_fractionalPrecision, in_throwOnError);
}

void TDWHourSecondInterval::Set(const char* in_value, uint32_t in_length,
                                uint32_t in_leadingPrecision, uint32_t in_fractionalPrecision,
                                bool in_throwOnError)
{
    Parse(in_value, in_length, true, in_leadingPrecision, in_fractionalPrecision, in_throwOnError);
}

void TDWHourSecondInterval::Set(const char* in_value, uint32_t in_length, bool in_throwOnError)
{
    Parse(in_value, in_length, false, 0, 0, in_throwOnError);
}

bool TDWHourSecondInterval::Validate(uint32_t in_hour, uint32_t in_minute, uint32_t in_second,
                                     uint32_t in_fraction)
{
    return in_hour <= 999999999 && in_minute <= 59 && in_second <= 59 && in_fraction <= 999999999;
}

std::string TDWHourSecondInterval::ToString(int16_t in_precision) const
{
    // A negative precision writes no fraction digits.
    return Format(in_precision < 0 ? 0 : in_precision);
}

}  // namespace Support
}  // namespace Talvik
