// Small tables and helpers shared by the date, time and interval values.
#pragma once

#include <cstdint>

#include "TalvikAbortAt.h"

namespace Talvik {
namespace Support {

// The largest fractional-seconds precision of an interval (nanoseconds).
const int16_t TDW_INTERVAL_MAX_FRACTION_PRECISION = 9;

// 10^p for p = 0 to 9: the fraction units that make one second at precision p.
extern const uint32_t FRACTIONS_PER_SECOND_PREC[10];

// Adds two fractions of precision in_precision; a sum of one second or more
// leaves the rest in io_fraction and returns the carried second (0 or 1).
inline uint32_t AddFracSecs(uint32_t& io_fraction, uint32_t in_other, int16_t in_precision)
{
    TALVIK_ASSERT_AT((0 <= in_precision) && (TDW_INTERVAL_MAX_FRACTION_PRECISION >= in_precision),
                     "./Include/DataTypeUtilities", __LINE__);
    const uint64_t perSecond = FRACTIONS_PER_SECOND_PREC[in_precision];
    uint64_t sum = static_cast<uint64_t>(io_fraction) + in_other;
    uint32_t carry = 0;
    if (sum >= perSecond) {
        sum -= perSecond;
        carry = 1;
    }
    io_fraction = static_cast<uint32_t>(sum);
    return carry;
}

}  // namespace Support
}  // namespace Talvik
