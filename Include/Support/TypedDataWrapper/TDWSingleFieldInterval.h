// The one-field intervals (year, month, day, hour or minute; the holder's type says which). Text
// form V with an optional leading sign.
#pragma once

#include <cstdint>
#include <string>

#include "TypedDataWrapper/TDWIntervalArithmetic.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

class TDWSingleFieldInterval : public TDWIntervalArithmetic<TDWSingleFieldInterval> {
public:
    uint32_t Value;
    bool IsNegative;

    // Zero, non-negative.
    TDWSingleFieldInterval();
    // Throws the kind's invalid-value error when a field is beyond its
    // limit; an all-zero value is made non-negative.
    TDWSingleFieldInterval(uint32_t in_value, bool in_isNegative);
    // From a key of GetSortKey; with in_validate an invalid value throws.
    TDWSingleFieldInterval(const unsigned char* in_key, uint32_t in_keyLength, bool in_validate);
    // From text, parsed with leading precision 9 (see Set).
    TDWSingleFieldInterval(const char* in_value, bool in_throwOnError);
    TDWSingleFieldInterval(const char* in_value, uint32_t in_length, bool in_throwOnError);
    TDWSingleFieldInterval(const std::string& in_value, bool in_throwOnError);
    TDWSingleFieldInterval(const talvik_wstring& in_value, bool in_throwOnError);
    TDWSingleFieldInterval(const talvik_wstring& in_value, uint32_t in_leadingFieldPrecision,
                           bool in_throwOnError);

    using TDWIntervalBase<TDWSingleFieldInterval>::Set;
    // Parses the text form; the leading field must be below
    // 10^in_leadingFieldPrecision ("LeadingPrecisionExceeded"). Bad text throws
    // the kind's invalid-value error with in_throwOnError; without it the value
    // becomes the invalid marker (fields beyond their limits stay as read).
    void Set(const char* in_value, uint32_t in_length, uint32_t in_leadingFieldPrecision,
             bool in_throwOnError);
    void Set(const char* in_value, uint32_t in_length, bool in_throwOnError);

    static bool Validate(uint32_t in_value);

    static const TDWIntervalShape s_shape;
    static uint32_t TDWSingleFieldInterval::*const s_members[1];
};

}  // namespace Support
}  // namespace Talvik
