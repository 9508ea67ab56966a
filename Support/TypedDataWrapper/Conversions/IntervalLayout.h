// The field layout of the thirteen SQL interval types: the value type, the
// first and last field (day 0, hour 1, minute 2, second 3; year 0, month 1)
// and the size of each field's unit in the group's smallest unit.
#pragma once

#include <cstdint>

#include "TypedDataWrapper/TDWDayHourInterval.h"
#include "TypedDataWrapper/TDWDayMinuteInterval.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWHourMinuteInterval.h"
#include "TypedDataWrapper/TDWHourSecondInterval.h"
#include "TypedDataWrapper/TDWMinuteSecondInterval.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWType.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"

namespace Talvik {
namespace Support {
namespace SqlToSql {

// The fields of a target: its value type, first and last of day (0), hour,
// minute, second (3); or a year-month kind.
template <TDWType T>
struct Layout;
#define TALVIK_LAYOUT(T, V, FIRST, LAST, YEAR_MONTH)                                            \
    template <>                                                                                \
    struct Layout<T> {                                                                         \
        typedef V Value;                                                                       \
        static const unsigned int First = FIRST;                                               \
        static const unsigned int Last = LAST;                                                 \
        static const bool IsYearMonth = YEAR_MONTH;                                            \
    };
TALVIK_LAYOUT(TDW_SQL_INTERVAL_YEAR, TDWSingleFieldInterval, 0, 0, true)
TALVIK_LAYOUT(TDW_SQL_INTERVAL_MONTH, TDWSingleFieldInterval, 1, 1, true)
TALVIK_LAYOUT(TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDWYearMonthInterval, 0, 1, true)
TALVIK_LAYOUT(TDW_SQL_INTERVAL_DAY, TDWSingleFieldInterval, 0, 0, false)
TALVIK_LAYOUT(TDW_SQL_INTERVAL_HOUR, TDWSingleFieldInterval, 1, 1, false)
TALVIK_LAYOUT(TDW_SQL_INTERVAL_MINUTE, TDWSingleFieldInterval, 2, 2, false)
TALVIK_LAYOUT(TDW_SQL_INTERVAL_SECOND, TDWSecondInterval, 3, 3, false)
TALVIK_LAYOUT(TDW_SQL_INTERVAL_DAY_TO_HOUR, TDWDayHourInterval, 0, 1, false)
TALVIK_LAYOUT(TDW_SQL_INTERVAL_DAY_TO_MINUTE, TDWDayMinuteInterval, 0, 2, false)
TALVIK_LAYOUT(TDW_SQL_INTERVAL_DAY_TO_SECOND, TDWDaySecondInterval, 0, 3, false)
TALVIK_LAYOUT(TDW_SQL_INTERVAL_HOUR_TO_MINUTE, TDWHourMinuteInterval, 1, 2, false)
TALVIK_LAYOUT(TDW_SQL_INTERVAL_HOUR_TO_SECOND, TDWHourSecondInterval, 1, 3, false)
TALVIK_LAYOUT(TDW_SQL_INTERVAL_MINUTE_TO_SECOND, TDWMinuteSecondInterval, 2, 3, false)
#undef TALVIK_LAYOUT

// Seconds in a day, an hour, a minute, a second; the range of each
// non-leading field.
const uint64_t UNIT[4] = {86400, 3600, 60, 1};
const uint64_t RANGE[4] = {0, 24, 60, 60};


// Seconds in a day, an hour, a minute, a second; months in a year, a month.
const uint64_t DAY_TIME_UNIT[4] = {86400, 3600, 60, 1};
const uint64_t YEAR_MONTH_UNIT[2] = {12, 1};

}  // namespace SqlToSql
}  // namespace Support
}  // namespace Talvik
