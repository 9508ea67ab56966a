// Traits of the fixed-size C targets: the C type a target number stands for
// and its size, and the interval codes of the interval targets.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstring>

#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/TDWType.h"

namespace Talvik {
namespace Support {
namespace SqlToC {

template <TDWType T>
struct CTarget;

#define PLENTH_SQLTOC_CTARGET(T, Type)                                    \
    template <>                                                           \
    struct CTarget<T> {                                                   \
        typedef Type ValueType;                                           \
        static constexpr int32_t Size = static_cast<int32_t>(sizeof(Type)); \
    };
// The ODBC TINYINT, SHORT and LONG are the signed types of their width.
PLENTH_SQLTOC_CTARGET(TDW_C_BIT, unsigned char)
PLENTH_SQLTOC_CTARGET(TDW_C_STINYINT, signed char)
PLENTH_SQLTOC_CTARGET(TDW_C_UTINYINT, unsigned char)
PLENTH_SQLTOC_CTARGET(TDW_C_TINYINT, signed char)
PLENTH_SQLTOC_CTARGET(TDW_C_SBIGINT, long long)
PLENTH_SQLTOC_CTARGET(TDW_C_UBIGINT, unsigned long long)
PLENTH_SQLTOC_CTARGET(TDW_C_SSHORT, short)
PLENTH_SQLTOC_CTARGET(TDW_C_USHORT, unsigned short)
PLENTH_SQLTOC_CTARGET(TDW_C_SHORT, short)
PLENTH_SQLTOC_CTARGET(TDW_C_SLONG, int)
PLENTH_SQLTOC_CTARGET(TDW_C_ULONG, unsigned int)
PLENTH_SQLTOC_CTARGET(TDW_C_LONG, int)
PLENTH_SQLTOC_CTARGET(TDW_C_FLOAT, float)
PLENTH_SQLTOC_CTARGET(TDW_C_DOUBLE, double)
PLENTH_SQLTOC_CTARGET(TDW_C_NUMERIC, SQL_NUMERIC_STRUCT)
PLENTH_SQLTOC_CTARGET(TDW_C_TYPE_DATE, SQL_DATE_STRUCT)
PLENTH_SQLTOC_CTARGET(TDW_C_TYPE_TIME, SQL_TIME_STRUCT)
PLENTH_SQLTOC_CTARGET(TDW_C_TYPE_TIMESTAMP, SQL_TIMESTAMP_STRUCT)
PLENTH_SQLTOC_CTARGET(TDW_C_GUID, SQLGUID)
#undef PLENTH_SQLTOC_CTARGET

constexpr bool IsIntegerTarget(TDWType in_target)
{
    return in_target >= TDW_C_STINYINT && in_target <= TDW_C_LONG;
}

constexpr bool IsIntervalTarget(TDWType in_target)
{
    return in_target >= TDW_C_INTERVAL_DAY && in_target <= TDW_C_INTERVAL_YEAR_TO_MONTH;
}

// The ODBC interval code (SQL_IS_YEAR 1 to SQL_IS_MINUTE_TO_SECOND 13).
constexpr SQLINTERVAL IntervalCode(TDWType in_target)
{
    switch (in_target) {
    case TDW_C_INTERVAL_YEAR: return SQL_IS_YEAR;
    case TDW_C_INTERVAL_MONTH: return SQL_IS_MONTH;
    case TDW_C_INTERVAL_DAY: return SQL_IS_DAY;
    case TDW_C_INTERVAL_HOUR: return SQL_IS_HOUR;
    case TDW_C_INTERVAL_MINUTE: return SQL_IS_MINUTE;
    case TDW_C_INTERVAL_SECOND: return SQL_IS_SECOND;
    case TDW_C_INTERVAL_YEAR_TO_MONTH: return SQL_IS_YEAR_TO_MONTH;
    case TDW_C_INTERVAL_DAY_TO_HOUR: return SQL_IS_DAY_TO_HOUR;
    case TDW_C_INTERVAL_DAY_TO_MINUTE: return SQL_IS_DAY_TO_MINUTE;
    case TDW_C_INTERVAL_DAY_TO_SECOND: return SQL_IS_DAY_TO_SECOND;
    case TDW_C_INTERVAL_HOUR_TO_MINUTE: return SQL_IS_HOUR_TO_MINUTE;
    case TDW_C_INTERVAL_HOUR_TO_SECOND: return SQL_IS_HOUR_TO_SECOND;
    default: return SQL_IS_MINUTE_TO_SECOND;
    }
}

constexpr bool IsSingleFieldInterval(TDWType in_target)
{
    return in_target == TDW_C_INTERVAL_YEAR || in_target == TDW_C_INTERVAL_MONTH ||
           in_target == TDW_C_INTERVAL_DAY || in_target == TDW_C_INTERVAL_HOUR ||
           in_target == TDW_C_INTERVAL_MINUTE || in_target == TDW_C_INTERVAL_SECOND;
}

// The storage type of the integer and floating-point SQL sources.
template <TDWType S>
struct SqlSource;

#define PLENTH_SQLTOC_SQLSOURCE(S, Type) \
    template <>                          \
    struct SqlSource<S> {                \
        typedef Type ValueType;          \
    };
PLENTH_SQLTOC_SQLSOURCE(TDW_SQL_STINYINT, signed char)
PLENTH_SQLTOC_SQLSOURCE(TDW_SQL_UTINYINT, unsigned char)
PLENTH_SQLTOC_SQLSOURCE(TDW_SQL_SSMALLINT, short)
PLENTH_SQLTOC_SQLSOURCE(TDW_SQL_USMALLINT, unsigned short)
PLENTH_SQLTOC_SQLSOURCE(TDW_SQL_SINTEGER, int)
PLENTH_SQLTOC_SQLSOURCE(TDW_SQL_UINTEGER, unsigned int)
PLENTH_SQLTOC_SQLSOURCE(TDW_SQL_SBIGINT, long long)
PLENTH_SQLTOC_SQLSOURCE(TDW_SQL_UBIGINT, unsigned long long)
PLENTH_SQLTOC_SQLSOURCE(TDW_SQL_REAL, float)
PLENTH_SQLTOC_SQLSOURCE(TDW_SQL_FLOAT, double)
PLENTH_SQLTOC_SQLSOURCE(TDW_SQL_DOUBLE, double)
#undef PLENTH_SQLTOC_SQLSOURCE

// The target whose conversion a target shares: SQL_C_TINYINT, SQL_C_SHORT and
// SQL_C_LONG are converted as the signed types of their width.
constexpr TDWType SignedTarget(TDWType in_target)
{
    return in_target == TDW_C_TINYINT ? TDW_C_STINYINT
           : in_target == TDW_C_SHORT ? TDW_C_SSHORT
           : in_target == TDW_C_LONG  ? TDW_C_SLONG
                                      : in_target;
}

// The one field of a single-field interval target.
inline void SetSingleField(TDWType in_target, uint32_t in_value, SQL_INTERVAL_STRUCT& io_interval)
{
    switch (in_target) {
    case TDW_C_INTERVAL_YEAR: io_interval.intval.year_month.year = in_value; break;
    case TDW_C_INTERVAL_MONTH: io_interval.intval.year_month.month = in_value; break;
    case TDW_C_INTERVAL_DAY: io_interval.intval.day_second.day = in_value; break;
    case TDW_C_INTERVAL_HOUR: io_interval.intval.day_second.hour = in_value; break;
    case TDW_C_INTERVAL_MINUTE: io_interval.intval.day_second.minute = in_value; break;
    default: io_interval.intval.day_second.second = in_value; break;
    }
}

// The start of every single-field interval conversion of a number: the
// length, a caller's buffer shorter than the structure refused (22003, never
// written past), then a cleared structure with the sign. False when refused.
template <typename L>
bool StartSingleFieldInterval(bool in_negative, int32_t& io_targetLength, SQL_INTERVAL_STRUCT& out_interval,
                              L& in_listener)
{
    const int32_t room = io_targetLength;
    io_targetLength = static_cast<int32_t>(sizeof(SQL_INTERVAL_STRUCT));
    if (room < io_targetLength) {
        in_listener.Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
        return false;
    }
    std::memset(&out_interval, 0, sizeof(out_interval));
    out_interval.interval_sign = in_negative ? SQL_TRUE : SQL_FALSE;
    return true;
}

// A number never makes a field pair: nothing is written, the length stays
// as given.
template <typename L>
void RefuseFieldPair(L& in_listener)
{
    in_listener.Post(ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_UNKNOWN));
}

// The largest leading-field value of the interval types.
constexpr uint32_t MAX_INTERVAL_FIELD = 999999999;

}  // namespace SqlToC
}  // namespace Support
}  // namespace Talvik
