// Stored source values of the date-time and interval sources for the sweep:
// ordinary values, bounds, negative values and zeros.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWDayHourInterval.h"
#include "TypedDataWrapper/TDWDayMinuteInterval.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWHourMinuteInterval.h"
#include "TypedDataWrapper/TDWHourSecondInterval.h"
#include "TypedDataWrapper/TDWMinuteSecondInterval.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TDWTimestamp.h"
#include "TypedDataWrapper/TDWType.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"

namespace functor_test {

// Copies the object representation, padding included, so the result has exactly sizeof(V) bytes
// and may hold zero bytes in the middle. Use its size, not a C string length, and pass only types
// whose bytes alone carry the value.
template <typename V>
std::string Stored(const V& in_value)
{
    return std::string(reinterpret_cast<const char*>(&in_value), sizeof(V));
}

// Builds a value field by field (no validation), the sign last.
template <typename V>
V MakeInterval(std::initializer_list<uint32_t> in_fields, bool in_negative)
{
    // Fields the list does not name keep what the default constructor gave them.
    V value;
    int i = 0;
    // s_members lists pointers to the fields with the leading one first, so {3, 4} on a day-hour
    // value sets Day to 3 and Hour to 4. The list must not be longer than that array, as nothing
    // here checks the index.
    for (uint32_t f : in_fields)
        value.*(V::s_members[i++]) = f;
    value.IsNegative = in_negative;
    return value;
}

// An interval structure as the tables write it: type, sign, then year and
// month or the five day-second fields.
inline std::string RenderInterval(const unsigned char* in_bytes)
{
    // The bytes are copied into a local structure because the caller's pointer need not be aligned
    // for it; at least sizeof(v) bytes must be readable.
    SQL_INTERVAL_STRUCT v;
    std::memcpy(&v, in_bytes, sizeof(v));
    char text[128];
    // interval_type decides which member of the union is read. Whatever is not one of the three
    // year-month kinds, a zero type included, is written with the day-second fields.
    if (v.interval_type == SQL_IS_YEAR || v.interval_type == SQL_IS_MONTH ||
        v.interval_type == SQL_IS_YEAR_TO_MONTH)
        std::snprintf(text, sizeof(text), "%d,%d,%u,%u", v.interval_type, v.interval_sign,
                      static_cast<unsigned>(v.intval.year_month.year),
                      static_cast<unsigned>(v.intval.year_month.month));
    else
        std::snprintf(text, sizeof(text), "%d,%d,%u,%u,%u,%u,%u", v.interval_type,
                      v.interval_sign, static_cast<unsigned>(v.intval.day_second.day),
                      static_cast<unsigned>(v.intval.day_second.hour),
                      static_cast<unsigned>(v.intval.day_second.minute),
                      static_cast<unsigned>(v.intval.day_second.second),
                      static_cast<unsigned>(v.intval.day_second.fraction));
    return text;
}

// False for the other sources.
inline bool TemporalSourceValues(Talvik::Support::TDWType in_source,
                                 std::vector<std::string>& out_values)
{
    using namespace Talvik::Support;
    // The sample argument only carries the type. Each row is stored twice, positive first, so the
    // row {0} also yields a zero with the negative sign set.
    auto intervals = [&](auto in_sample, std::initializer_list<std::initializer_list<uint32_t>> in_rows) {
        typedef decltype(in_sample) V;
        for (auto row : in_rows) {
            out_values.push_back(Stored(MakeInterval<V>(row, false)));
            out_values.push_back(Stored(MakeInterval<V>(row, true)));
        }
    };
    // Values are appended and the vector is not cleared, so a caller may collect several sources
    // in one list.
    switch (in_source) {
    case TDW_SQL_TYPE_DATE:
        for (TDWDate d : {TDWDate(2024, 3, 5), TDWDate(-44, 3, 15), TDWDate(9999, 12, 31),
                          TDWDate(1, 1, 1)})
            out_values.push_back(Stored(d));
        {
            // Month 13 is set through the fields, giving the conversions a stored date that no
            // calendar has.
            TDWDate bad;
            bad.Year = 2024;
            bad.Month = 13;
            bad.Day = 1;
            out_values.push_back(Stored(bad));
        }
        return true;
    case TDW_SQL_TYPE_TIME:
        // The second 61 is above the usual 59 and stands for the leap second range that SQL times
        // allow.
        for (TDWTime t : {TDWTime(10, 20, 30, 123456789), TDWTime(0, 0, 0, 0),
                          TDWTime(23, 59, 61, 500000000)})
            out_values.push_back(Stored(t));
        return true;
    case TDW_SQL_TYPE_TIMESTAMP:
        for (TDWTimestamp t : {TDWTimestamp(2024, 3, 5, 10, 20, 30, 123456789),
                               TDWTimestamp(-44, 3, 15, 0, 0, 0, 0),
                               TDWTimestamp(9999, 12, 31, 23, 59, 59, 999999999)})
            out_values.push_back(Stored(t));
        return true;
    // These five kinds share one structure that holds just a number and a sign, so their stored
    // bytes are alike and the kind must travel separately.
    case TDW_SQL_INTERVAL_DAY:
    case TDW_SQL_INTERVAL_HOUR:
    case TDW_SQL_INTERVAL_MINUTE:
    case TDW_SQL_INTERVAL_MONTH:
    case TDW_SQL_INTERVAL_YEAR:
        intervals(TDWSingleFieldInterval(), {{0}, {200}, {999999999}});
        return true;
    case TDW_SQL_INTERVAL_SECOND:
        // The second number counts fraction units and is not a decimal part: with six fraction
        // digits, {12, 5} is 12.000005 seconds.
        intervals(TDWSecondInterval(), {{0, 0}, {12, 5}, {999999999, 999999}});
        return true;
    case TDW_SQL_INTERVAL_YEAR_TO_MONTH:
        intervals(TDWYearMonthInterval(), {{1, 6}, {999999999, 11}});
        return true;
    case TDW_SQL_INTERVAL_DAY_TO_HOUR:
        intervals(TDWDayHourInterval(), {{3, 4}, {999999999, 23}});
        return true;
    case TDW_SQL_INTERVAL_DAY_TO_MINUTE:
        intervals(TDWDayMinuteInterval(), {{3, 4, 5}, {999999999, 23, 59}});
        return true;
    case TDW_SQL_INTERVAL_DAY_TO_SECOND:
        intervals(TDWDaySecondInterval(), {{3, 4, 5, 6, 5}, {999999999, 23, 59, 59, 999999}});
        return true;
    case TDW_SQL_INTERVAL_HOUR_TO_MINUTE:
        // A leading field is not bound by the clock, so 27 hours stay 27 hours, while the trailing
        // minute stops at 59.
        intervals(TDWHourMinuteInterval(), {{27, 5}, {999999999, 59}});
        return true;
    case TDW_SQL_INTERVAL_HOUR_TO_SECOND:
        intervals(TDWHourSecondInterval(), {{27, 5, 6, 0}, {999999999, 59, 59, 999999}});
        return true;
    case TDW_SQL_INTERVAL_MINUTE_TO_SECOND:
        intervals(TDWMinuteSecondInterval(), {{65, 0, 1}, {999999999, 59, 999999}});
        return true;
    // Nothing has been appended when this is reached.
    default: return false;
    }
}

}  // namespace functor_test
