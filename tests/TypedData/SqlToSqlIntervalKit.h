// Interval values for the SQL-to-SQL tests: every kind's fields as text
// ("-1,2,3" leading field first, the fraction last) and the result names of
// the interval-field overflow.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "SqlToSqlKit.h"
#include "TypedDataWrapper/TDWDayHourInterval.h"
#include "TypedDataWrapper/TDWDayMinuteInterval.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWHourMinuteInterval.h"
#include "TypedDataWrapper/TDWHourSecondInterval.h"
#include "TypedDataWrapper/TDWMinuteSecondInterval.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"

namespace sqltosql_test {

// These are the texts Describe builds for the interval-field state: state, slash, overflow
// specifier, with 0 and 1 used as in ABOVE and BELOW. Run skips its byte comparison just for
// outcomes starting with '5', so with these a second conversion must also leave the same target
// bytes.
const std::string FIELD_ABOVE = "10/0";
const std::string FIELD_BELOW = "10/1";
const std::string FIELD_UNKNOWN = "10/2";

// Walks the value type's table of member pointers, so the text follows the order of s_members. The
// sign comes from the flag alone: a negative value with all fields zero still starts with "-0",
// which keeps it distinct from a positive zero.
template <typename V>
inline std::string Join(const V& in_value)
{
    constexpr size_t count = sizeof(V::s_members) / sizeof(V::s_members[0]);
    std::string s = in_value.IsNegative ? "-" : "";
    for (size_t i = 0; i < count; ++i)
        s += (i ? "," : "") + std::to_string(in_value.*(V::s_members[i]));
    return s;
}

// The metadata picks the C++ type because As casts the buffer without a check; a wrong pairing
// here would read fields from the wrong places. Single-field kinds share the default, so a new
// multi-field kind needs its own case.
inline std::string Fields(Value& in_value)
{
    switch (in_value.meta->GetTDWType()) {
    case TDW_SQL_INTERVAL_YEAR_TO_MONTH: return Join(in_value.As<TDWYearMonthInterval>());
    case TDW_SQL_INTERVAL_SECOND: return Join(in_value.As<TDWSecondInterval>());
    case TDW_SQL_INTERVAL_DAY_TO_HOUR: return Join(in_value.As<TDWDayHourInterval>());
    case TDW_SQL_INTERVAL_DAY_TO_MINUTE: return Join(in_value.As<TDWDayMinuteInterval>());
    case TDW_SQL_INTERVAL_DAY_TO_SECOND: return Join(in_value.As<TDWDaySecondInterval>());
    case TDW_SQL_INTERVAL_HOUR_TO_MINUTE: return Join(in_value.As<TDWHourMinuteInterval>());
    case TDW_SQL_INTERVAL_HOUR_TO_SECOND: return Join(in_value.As<TDWHourSecondInterval>());
    case TDW_SQL_INTERVAL_MINUTE_TO_SECOND: return Join(in_value.As<TDWMinuteSecondInterval>());
    default: return Join(in_value.As<TDWSingleFieldInterval>());
    }
}

// The two groups of interval types.
inline constexpr TDWType DAY_TIME[] = {TDW_SQL_INTERVAL_DAY,           TDW_SQL_INTERVAL_DAY_TO_HOUR,
                            TDW_SQL_INTERVAL_DAY_TO_MINUTE, TDW_SQL_INTERVAL_DAY_TO_SECOND,
                            TDW_SQL_INTERVAL_HOUR,          TDW_SQL_INTERVAL_HOUR_TO_MINUTE,
                            TDW_SQL_INTERVAL_HOUR_TO_SECOND, TDW_SQL_INTERVAL_MINUTE,
                            TDW_SQL_INTERVAL_MINUTE_TO_SECOND, TDW_SQL_INTERVAL_SECOND};
inline constexpr TDWType YEAR_MONTH[] = {TDW_SQL_INTERVAL_MONTH, TDW_SQL_INTERVAL_YEAR,
                              TDW_SQL_INTERVAL_YEAR_TO_MONTH};

// An interval value as unsigned 32-bit fields (leading first, the fraction
// last for the kinds with seconds) and its negative flag, the layout every
// interval value type shares.
struct IntervalParts {
    // SetParts derives the position of the flag from this size, so it must equal FieldCount of the
    // value written to.
    std::vector<uint32_t> fields;
    bool negative = false;
};

// The fraction counts as a field of its own: day to second has day, hour, minute, second and
// fraction, hence 5, and plain second has 2.
inline size_t FieldCount(TDWType in_type)
{
    switch (in_type) {
    case TDW_SQL_INTERVAL_DAY_TO_SECOND: return 5;
    case TDW_SQL_INTERVAL_HOUR_TO_SECOND: return 4;
    case TDW_SQL_INTERVAL_DAY_TO_MINUTE:
    case TDW_SQL_INTERVAL_MINUTE_TO_SECOND: return 3;
    case TDW_SQL_INTERVAL_DAY_TO_HOUR:
    case TDW_SQL_INTERVAL_HOUR_TO_MINUTE:
    case TDW_SQL_INTERVAL_SECOND:
    case TDW_SQL_INTERVAL_YEAR_TO_MONTH: return 2;
    default: return 1;
    }
}

inline IntervalParts Parts(Value& in_value)
{
    IntervalParts parts;
    const size_t count = FieldCount(in_value.meta->GetTDWType());
    const unsigned char* bytes = static_cast<const unsigned char*>(in_value.data->GetBuffer());
    parts.fields.resize(count);
    std::memcpy(parts.fields.data(), bytes, count * sizeof(uint32_t));
    // The flag follows the last field directly: at byte 20 for day to second, at byte 8 for
    // second.
    std::memcpy(&parts.negative, bytes + count * sizeof(uint32_t), sizeof(bool));
    return parts;
}

// The inverse of Parts. Nothing is checked against the type of io_value: with too few fields the
// flag would overwrite a field, with too many the copy would run past the value.
inline void SetParts(Value& io_value, const IntervalParts& in_parts)
{
    unsigned char* bytes = static_cast<unsigned char*>(io_value.data->GetBuffer());
    std::memcpy(bytes, in_parts.fields.data(), in_parts.fields.size() * sizeof(uint32_t));
    std::memcpy(bytes + in_parts.fields.size() * sizeof(uint32_t), &in_parts.negative, sizeof(bool));
}

}  // namespace sqltosql_test
