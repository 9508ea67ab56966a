// The hour-to-second interval (also the distance between two times). Text form H:M:S[.F] with an
// optional leading sign.
#pragma once

#include <cstdint>
#include <string>

#include "TypedDataWrapper/TDWIntervalArithmetic.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

class TDWHourSecondInterval : public TDWFractionalIntervalArithmetic<TDWHourSecondInterval> {
public:
    uint32_t Hour;
    uint32_t Minute;
    uint32_t Second;
    uint32_t Fraction;
    bool IsNegative;

    // Zero, non-negative.
    TDWHourSecondInterval();
    // Throws the kind's invalid-value error when a field (the fraction aside) is beyond its
    // limit; an all-zero value is made non-negative.
    TDWHourSecondInterval(uint32_t in_hour, uint32_t in_minute, uint32_t in_second,
                          uint32_t in_fraction, bool in_isNegative);
    // From a key of GetSortKey; with in_validate an invalid value throws.
    TDWHourSecondInterval(const unsigned char* in_key, uint32_t in_keyLength, bool in_validate);
    // From text, parsed without precisions (see Set).
    TDWHourSecondInterval(const char* in_value, bool in_throwOnError);
    TDWHourSecondInterval(const char* in_value, uint32_t in_length, bool in_throwOnError);
    TDWHourSecondInterval(const std::string& in_value, bool in_throwOnError);
    TDWHourSecondInterval(const talvik_wstring& in_value, bool in_throwOnError);
    TDWHourSecondInterval(const talvik_wstring& in_value, uint32_t in_leadingPrecision,
                          uint32_t in_fractionalPrecision, bool in_throwOnError);

    using TDWIntervalBase<TDWHourSecondInterval>::Set;
    // Parses the text form with precisions: the leading field must be below
    // 10^in_leadingPrecision ("LeadingPrecisionExceeded"), the fraction have at
    // most in_fractionalPrecision digits ("FractionalPrecisionExceeded") and is
    // scaled to units of 10^-in_fractionalPrecision second. Bad text throws
    // the kind's invalid-value error with in_throwOnError; without it the value
    // becomes the invalid marker (fields beyond their limits stay as read).
    void Set(const char* in_value, uint32_t in_length, uint32_t in_leadingPrecision,
             uint32_t in_fractionalPrecision, bool in_throwOnError);
    // Without precisions: the fraction counts nanoseconds, keeping the scale
    // written (".5" is 500000000, ".05" 50000000); more than nine fraction
    // digits throw "FractionalPrecisionExceeded".
    void Set(const char* in_value, uint32_t in_length, bool in_throwOnError);

    static bool Validate(uint32_t in_hour, uint32_t in_minute, uint32_t in_second,
                         uint32_t in_fraction);

    using TDWIntervalBase<TDWHourSecondInterval>::ToString;
    // A fraction that is not zero is written with exactly in_precision digits.
    std::string ToString(int16_t in_precision) const;

    static const TDWIntervalShape s_shape;
    static uint32_t TDWHourSecondInterval::*const s_members[4];
};

}  // namespace Support
}  // namespace Talvik
