// Traits of the fixed-size C targets: the C type a target number stands for
// and its size, and the interval codes of the interval targets.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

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

}  // namespace SqlToC
}  // namespace Support
}  // namespace Talvik
