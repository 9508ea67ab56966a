// The value type that holds one value of a kind: the application's interval
// structure for the C interval kinds, the interval value types for the SQL
// interval kinds.
#pragma once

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

// Turns an interval type number into the C++ type that stores its value, entirely at compile time,
// through TDWTypeMapping<T>::DataType. One table of kinds drives a macro that writes two
// specializations per row, so a C kind and its SQL counterpart cannot drift apart. The mapping
// does not run backwards: every C kind shares one structure and five SQL kinds share
// TDWSingleFieldInterval, so code must carry the type number along with the value. The structure
// is only declared here, which is enough to name it; creating one or reading its fields needs the
// full definition.
struct tagSQL_INTERVAL_STRUCT;

namespace Talvik {
namespace Support {

// Has no general definition, so naming DataType for a number without a specialization stops the
// build instead of picking a default holder.
template <TDWType T>
struct TDWTypeMapping;

// Each interval kind: the C and SQL kind and the SQL value type.
#define TALVIK_TDW_INTERVAL_KIND_TYPES(X)                                                         \
    X(TDW_C_INTERVAL_DAY, TDW_SQL_INTERVAL_DAY, TDWSingleFieldInterval)                           \
    X(TDW_C_INTERVAL_DAY_TO_HOUR, TDW_SQL_INTERVAL_DAY_TO_HOUR, TDWDayHourInterval)               \
    X(TDW_C_INTERVAL_DAY_TO_MINUTE, TDW_SQL_INTERVAL_DAY_TO_MINUTE, TDWDayMinuteInterval)         \
    X(TDW_C_INTERVAL_DAY_TO_SECOND, TDW_SQL_INTERVAL_DAY_TO_SECOND, TDWDaySecondInterval)         \
    X(TDW_C_INTERVAL_HOUR, TDW_SQL_INTERVAL_HOUR, TDWSingleFieldInterval)                         \
    X(TDW_C_INTERVAL_HOUR_TO_MINUTE, TDW_SQL_INTERVAL_HOUR_TO_MINUTE, TDWHourMinuteInterval)      \
    X(TDW_C_INTERVAL_HOUR_TO_SECOND, TDW_SQL_INTERVAL_HOUR_TO_SECOND, TDWHourSecondInterval)      \
    X(TDW_C_INTERVAL_MINUTE, TDW_SQL_INTERVAL_MINUTE, TDWSingleFieldInterval)                     \
    X(TDW_C_INTERVAL_MINUTE_TO_SECOND, TDW_SQL_INTERVAL_MINUTE_TO_SECOND, TDWMinuteSecondInterval) \
    X(TDW_C_INTERVAL_MONTH, TDW_SQL_INTERVAL_MONTH, TDWSingleFieldInterval)                       \
    X(TDW_C_INTERVAL_SECOND, TDW_SQL_INTERVAL_SECOND, TDWSecondInterval)                          \
    X(TDW_C_INTERVAL_YEAR, TDW_SQL_INTERVAL_YEAR, TDWSingleFieldInterval)                         \
    X(TDW_C_INTERVAL_YEAR_TO_MONTH, TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDWYearMonthInterval)

// The row for seconds, for example, maps 31 (TDW_C_INTERVAL_SECOND) to tagSQL_INTERVAL_STRUCT and
// 75 (TDW_SQL_INTERVAL_SECOND) to TDWSecondInterval. A number used in two rows would define one
// specialization twice and not compile.
#define TALVIK_TDW_INTERVAL_MAPPING(C, SQL, V)                                                    \
    template <> struct TDWTypeMapping<C> { using DataType = tagSQL_INTERVAL_STRUCT; };            \
    template <> struct TDWTypeMapping<SQL> { using DataType = V; };
// Must expand inside this namespace, where the template and the unqualified type names resolve.
// The table macro stays defined afterwards, so an including file can expand it with a macro of
// three parameters of its own.
TALVIK_TDW_INTERVAL_KIND_TYPES(TALVIK_TDW_INTERVAL_MAPPING)
#undef TALVIK_TDW_INTERVAL_MAPPING

}  // namespace Support
}  // namespace Talvik
