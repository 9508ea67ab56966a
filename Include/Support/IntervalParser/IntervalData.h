// What one parse of an interval literal found.
#pragma once

#include <cstdint>
#include <string>

#include "IntervalParser/IntervalType.h"

namespace Talvik {
namespace Support {

struct IntervalData {
    IntervalType m_intervalType = INTERVAL_NONE;  // none also for a pair that forms no kind
    std::string m_value;            // between the outer quotes, doubled quotes kept
    bool m_isNegative = false;      // a "-" before the quoted value
    int32_t m_leadingPrecision = 2;
    int16_t m_fractionalSecondsPrecision = 6;
    bool m_isLeadingPrecisionGiven = false;
    bool m_isFractionalPrecisionGiven = false;

    // The values every parse starts from.
    void Reset() { *this = IntervalData(); }
};

}  // namespace Support
}  // namespace Talvik
