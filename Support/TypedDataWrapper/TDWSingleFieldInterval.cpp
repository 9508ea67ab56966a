/*
 * Holds an interval made of one unsigned number and a sign flag, with no record here of the unit
 * it counts. Text from the constructors goes through Set to Parse, sort keys go through
 * ReadSortKey, and plain numbers end in FinishFromFields. The unit is therefore the caller's to
 * know.
 */
#include "TypedDataWrapper/TDWSingleFieldInterval.h"

#include <cstddef>
#include <cstring>

namespace Talvik {
namespace Support {

// The number takes 4 bytes and the flag 1, and padding to the 4-byte alignment brings the size to
// 8.
static_assert(sizeof(TDWSingleFieldInterval) == 8, "storage image");
static_assert(offsetof(TDWSingleFieldInterval, IsNegative) == 4, "storage image");

// With a single field there is no fraction and nothing to separate, hence the false and the empty
// separator list. The limit 999999999 matches Validate.
const TDWIntervalShape TDWSingleFieldInterval::s_shape = {
    1,
    false,
    "",
    0,
    SI_ERR_INVALID_SINGLE_FIELD_INTERVAL_VALUE,
    {1, 0, 0, 0},
    {999999999, 0, 0, 0}};
uint32_t TDWSingleFieldInterval::*const TDWSingleFieldInterval::s_members[1] = {
    &TDWSingleFieldInterval::Value};

TDWSingleFieldInterval::TDWSingleFieldInterval() : Value(0), IsNegative(false) {}

TDWSingleFieldInterval::TDWSingleFieldInterval(uint32_t in_value, bool in_isNegative)
    : Value(in_value), IsNegative(in_isNegative)
{
    FinishFromFields();
}

TDWSingleFieldInterval::TDWSingleFieldInterval(const unsigned char* in_key,
                                               uint32_t /*in_keyLength*/, bool in_validate)
    : TDWSingleFieldInterval()
{
    ReadSortKey(in_key, in_validate);
}

TDWSingleFieldInterval::TDWSingleFieldInterval(const char* in_value, bool in_throwOnError)
    : TDWSingleFieldInterval()
{
    Set(in_value, in_throwOnError);
}

TDWSingleFieldInterval::TDWSingleFieldInterval(const char* in_value, uint32_t in_length,
                                               bool in_throwOnError)
    : TDWSingleFieldInterval()
{
    Set(in_value, in_length, in_throwOnError);
}

TDWSingleFieldInterval::TDWSingleFieldInterval(const std::string& in_value, bool in_throwOnError)
    : TDWSingleFieldInterval()
{
    Set(in_value, in_throwOnError);
}

TDWSingleFieldInterval::TDWSingleFieldInterval(const talvik_wstring& in_value, bool in_throwOnError)
    : TDWSingleFieldInterval()
{
    Set(in_value, in_throwOnError);
}

TDWSingleFieldInterval::TDWSingleFieldInterval(const talvik_wstring& in_value,
                                               uint32_t in_leadingFieldPrecision,
                                               bool in_throwOnError)
    : TDWSingleFieldInterval()
{
    // Converted into a local first, because the pointer given to Set must outlive the call.
    const std::string utf8 = in_value.GetAsAnsiString(ENC_UTF_8);
    Set(utf8.data(), static_cast<uint32_t>(utf8.size()), in_leadingFieldPrecision, in_throwOnError);
}

void TDWSingleFieldInterval::Set(const char* in_value, uint32_t in_length,
                                 uint32_t in_leadingFieldPrecision, bool in_throwOnError)
{
    // The fractional precision is passed as 0, as this type has no fraction field.
    Parse(in_value, in_length, true, in_leadingFieldPrecision, 0, in_throwOnError);
}

void TDWSingleFieldInterval::Set(const char* in_value, uint32_t in_length, bool in_throwOnError)
{
    // Nine digits are just enough for the largest valid value, 999999999, so the default precision
    // excludes no valid number.
    Set(in_value, in_length, 9, in_throwOnError);
}

bool TDWSingleFieldInterval::Validate(uint32_t in_value)
{
    // The sign plays no part: the magnitude alone is limited, equally for both directions.
    return in_value <= 999999999;
}

}  // namespace Support
}  // namespace Talvik
