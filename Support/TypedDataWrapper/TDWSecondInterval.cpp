/*
 * Holds a span of seconds and a fraction with its sign kept apart, and converts it from text or a
 * sort key and back to text. Text input from the constructors goes through a Set overload, and the
 * two length-taking overloads shown end in Parse. The field tables s_shape and s_members tell the
 * common interval code which members it works on.
 */
#include "TypedDataWrapper/TDWSecondInterval.h"

#include <cstddef>
#include <cstring>

namespace Talvik {
namespace Support {

// Two 4-byte fields, the flag at offset 8 and three padding bytes give 12; the checks pin that
// layout at build time.
static_assert(sizeof(TDWSecondInterval) == 12, "storage image");
static_assert(offsetof(TDWSecondInterval, IsNegative) == 8, "storage image");

// One separator is enough for two fields. The limit 999999999 on the seconds is the same as in
// Validate and has to stay equal to it.
const TDWIntervalShape TDWSecondInterval::s_shape = {
    2, true, ".", 0, SI_ERR_INVALID_SECOND_INTERVAL_VALUE, {1, 0, 0, 0}, {999999999, 0, 0, 0}};
uint32_t TDWSecondInterval::*const TDWSecondInterval::s_members[2] = {&TDWSecondInterval::Second,
                                                                      &TDWSecondInterval::Fraction};

TDWSecondInterval::TDWSecondInterval() : Second(0), Fraction(0), IsNegative(false) {}

TDWSecondInterval::TDWSecondInterval(uint32_t in_second, uint32_t in_fraction, bool in_isNegative)
    : Second(in_second), Fraction(in_fraction), IsNegative(in_isNegative)
{
    // The values come in unchecked, so this call has to follow the initializers.
    FinishFromFields();
}

TDWSecondInterval::TDWSecondInterval(const unsigned char* in_key, uint32_t /*in_keyLength*/,
                                     bool in_validate)
    : TDWSecondInterval()
{
    // The key length is not passed on, so the key must hold all the bytes that ReadSortKey takes.
    ReadSortKey(in_key, in_validate);
}

TDWSecondInterval::TDWSecondInterval(const char* in_value, bool in_throwOnError)
    : TDWSecondInterval()
{
    Set(in_value, in_throwOnError);
}

TDWSecondInterval::TDWSecondInterval(const char* in_value, uint32_t in_length, bool in_throwOnError)
    : TDWSecondInterval()
{
    Set(in_value, in_length, in_throwOnError);
}

TDWSecondInterval::TDWSecondInterval(const std::string& in_value, bool in_throwOnError)
    : TDWSecondInterval()
{
    Set(in_value, in_throwOnError);
}

TDWSecondInterval::TDWSecondInterval(const talvik_wstring& in_value, bool in_throwOnError)
    : TDWSecondInterval()
{
    Set(in_value, in_throwOnError);
}

TDWSecondInterval::TDWSecondInterval(const talvik_wstring& in_value, uint32_t in_leadingPrecision,
                                     uint32_t in_fractionalPrecision, bool in_throwOnError)
    : TDWSecondInterval()
{
    const std::string utf8 = in_value.GetAsAnsiString(ENC_UTF_8);
    Set(utf8.data(), static_cast<uint32_t>(utf8.size()), in_leadingPrecision,
        in_fractionalPrecision, in_throwOnError);
}

void TDWSecondInterval::Set(const char* in_value, uint32_t in_length, uint32_t in_leadingPrecision,
                            uint32_t in_fractionalPrecision, bool in_throwOnError)
{
    Parse(in_value, in_length, true, in_leadingPrecision, in_fractionalPrecision, in_throwOnError);
}

void TDWSecondInterval::Set(const char* in_value, uint32_t in_length, bool in_throwOnError)
{
    // Without precisions from the caller the flag is false, and the two zeros are mere
    // placeholders.
    Parse(in_value, in_length, false, 0, 0, in_throwOnError);
}

bool TDWSecondInterval::Validate(uint32_t in_second, uint32_t in_fraction)
{
    // Seconds are the leading field here, so they may run far past 59: 3600 is valid and stays
    // 3600 seconds.
    return in_second <= 999999999 && in_fraction <= 999999999;
}

std::string TDWSecondInterval::ToString(uint16_t in_precision) const
{
    return Format(in_precision);
}

}  // namespace Support
}  // namespace Talvik
