// The day-to-hour interval. Text form D H with an optional leading sign.
#pragma once

#include <cstdint>
#include <string>

#include "TypedDataWrapper/TDWIntervalArithmetic.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

class TDWDayHourInterval : public TDWIntervalArithmetic<TDWDayHourInterval> {
public:
    uint32_t Day;
    uint32_t Hour;
    bool IsNegative;

    // Zero, non-negative.
    TDWDayHourInterval();
    // Throws the kind's invalid-value error when a field is beyond its
    // limit; an all-zero value is made non-negative.
    TDWDayHourInterval(uint32_t in_day, uint32_t in_hour, bool in_isNegative);
    // From a key of GetSortKey; with in_validate an invalid value throws.
    TDWDayHourInterval(const unsigned char* in_key, uint32_t in_keyLength, bool in_validate);
    // From text, parsed with leading precision 9 (see Set).
    TDWDayHourInterval(const char* in_value, bool in_throwOnError);
    TDWDayHourInterval(const char* in_value, uint32_t in_length, bool in_throwOnError);
    TDWDayHourInterval(const std::string& in_value, bool in_throwOnError);
    TDWDayHourInterval(const talvik_wstring& in_value, bool in_throwOnError);
    TDWDayHourInterval(const talvik_wstring& in_value, uint32_t in_leadingFieldPrecision,
                       bool in_throwOnError);

    using TDWIntervalBase<TDWDayHourInterval>::Set;
    // Parses the text form; the leading field must be below
    // 10^in_leadingFieldPrecision ("LeadingPrecisionExceeded"). Bad text throws
    // the kind's invalid-value error with in_throwOnError; without it the value
    // becomes the invalid marker (fields beyond their limits stay as read).
    void Set(const char* in_value, uint32_t in_length, uint32_t in_leadingFieldPrecision,
             bool in_throwOnError);
    void Set(const char* in_value, uint32_t in_length, bool in_throwOnError);

    static bool Validate(uint32_t in_day, uint32_t in_hour);

    static const TDWIntervalShape s_shape;
    static uint32_t TDWDayHourInterval::*const s_members[2];
};

}  // namespace Support
}  // namespace Talvik
