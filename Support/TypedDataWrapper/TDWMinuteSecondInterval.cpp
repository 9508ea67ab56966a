/*
 * Holds a span of minutes, seconds and a fraction with a separate sign flag, reads it from text or
 * from a sort key, and writes it back as text. Two static tables, s_shape and s_members, describe
 * the fields, while Parse, Format, ReadSortKey and FinishFromFields do the work on them. The
 * converting constructors first delegate to the default one, so Set or ReadSortKey starts from a
 * zero value.
 */
#include "TypedDataWrapper/TDWMinuteSecondInterval.h"

#include <cstddef>
#include <cstring>

namespace Talvik {
namespace Support {

// Three 4-byte fields, one flag byte and three bytes of padding make 16. A field added or widened
// stops the build here.
static_assert(sizeof(TDWMinuteSecondInterval) == 16, "storage image");
static_assert(offsetof(TDWMinuteSecondInterval, IsNegative) == 12, "storage image");

// The leading 3 equals the number of entries in s_members. The limits 999999999 and 59 repeat
// those in Validate, so change both places together.
const TDWIntervalShape TDWMinuteSecondInterval::s_shape = {
    3,
    true,
    ":.",
    1,
    SI_ERR_INVALID_MINUTESECOND_INTERVAL_VALUE,
    {60, 1, 0, 0},
    {999999999, 59, 0, 0}};
uint32_t TDWMinuteSecondInterval::*const TDWMinuteSecondInterval::s_members[3] = {
    &TDWMinuteSecondInterval::Minute, &TDWMinuteSecondInterval::Second,
    &TDWMinuteSecondInterval::Fraction};

TDWMinuteSecondInterval::TDWMinuteSecondInterval()
    : Minute(0), Second(0), Fraction(0), IsNegative(false)
{
}

TDWMinuteSecondInterval::TDWMinuteSecondInterval(uint32_t in_minute, uint32_t in_second,
                                                 uint32_t in_fraction, bool in_isNegative)
    : Minute(in_minute), Second(in_second), Fraction(in_fraction), IsNegative(in_isNegative)
{
    // Takes no arguments and works on the stored fields, so the initializers must have filled them
    // first.
    FinishFromFields();
}

TDWMinuteSecondInterval::TDWMinuteSecondInterval(const unsigned char* in_key,
                                                 uint32_t /*in_keyLength*/, bool in_validate)
    : TDWMinuteSecondInterval()
{
    ReadSortKey(in_key, in_validate);
}

TDWMinuteSecondInterval::TDWMinuteSecondInterval(const char* in_value, bool in_throwOnError)
    : TDWMinuteSecondInterval()
{
    Set(in_value, in_throwOnError);
}

TDWMinuteSecondInterval::TDWMinuteSecondInterval(const char* in_value, uint32_t in_length,
                                                 bool in_throwOnError)
    : TDWMinuteSecondInterval()
{
    Set(in_value, in_length, in_throwOnError);
}

TDWMinuteSecondInterval::TDWMinuteSecondInterval(const std::string& in_value, bool in_throwOnError)
    : TDWMinuteSecondInterval()
{
    Set(in_value, in_throwOnError);
}

TDWMinuteSecondInterval::TDWMinuteSecondInterval(const talvik_wstring& in_value,
                                                 bool in_throwOnError)
    : TDWMinuteSecondInterval()
{
    Set(in_value, in_throwOnError);
}

TDWMinuteSecondInterval::TDWMinuteSecondInterval(const talvik_wstring& in_value,
                                                 uint32_t in_leadingPrecision,
                                                 uint32_t in_fractionalPrecision,
                                                 bool in_throwOnError)
    : TDWMinuteSecondInterval()
{
    // The named string keeps the bytes alive while Set reads them, and the length passed is in
    // UTF-8 bytes, not wide characters.
    const std::string utf8 = in_value.GetAsAnsiString(ENC_UTF_8);
    Set(utf8.data(), static_cast<uint32_t>(utf8.size()), in_leadingPrecision,
        in_fractionalPrecision, in_throwOnError);
}

void TDWMinuteSecondInterval::Set(const char* in_value, uint32_t in_length,
                                  uint32_t in_leadingPrecision, uint32_t in_fractionalPrecision,
                                  bool in_throwOnError)
{
    // The true flag marks both precisions as given; the shorter overload passes false with zeros
    // in their place.
    Parse(in_value, in_length, true, in_leadingPrecision, in_fractionalPrecision, in_throwOnError);
}

void TDWMinuteSecondInterval::Set(const char* in_value, uint32_t in_length, bool in_throwOnError)
{
    Parse(in_value, in_length, false, 0, 0, in_throwOnError);
}

bool TDWMinuteSecondInterval::Validate(uint32_t in_minute, uint32_t in_second, uint32_t in_fraction)
{
    // 59 seconds pass and 60 fail, since a full minute belongs in the minute field.
    return in_minute <= 999999999 && in_second <= 59 && in_fraction <= 999999999;
}

std::string TDWMinuteSecondInterval::ToString(uint16_t in_precision) const
{
    return Format(in_precision);
}

}  // namespace Support
}  // namespace Talvik
