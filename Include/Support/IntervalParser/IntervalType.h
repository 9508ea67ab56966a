// The interval kind an interval qualifier names.
#pragma once

#include <cstdint>

namespace Talvik {
namespace Support {

enum IntervalType : int32_t {
    INTERVAL_NONE = -1,
    INTERVAL_MONTH = 0,
    INTERVAL_YEAR = 1,
    INTERVAL_YEAR_TO_MONTH = 2,
    INTERVAL_DAY = 3,
    INTERVAL_HOUR = 4,
    INTERVAL_MINUTE = 5,
    INTERVAL_SECOND = 6,
    INTERVAL_DAY_TO_HOUR = 7,
    INTERVAL_DAY_TO_MINUTE = 8,
    INTERVAL_DAY_TO_SECOND = 9,
    INTERVAL_HOUR_TO_MINUTE = 10,
    INTERVAL_HOUR_TO_SECOND = 11,
    INTERVAL_MINUTE_TO_SECOND = 12
};

}  // namespace Support
}  // namespace Talvik
