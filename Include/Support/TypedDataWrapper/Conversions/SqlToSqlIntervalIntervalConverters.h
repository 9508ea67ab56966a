// SQL-to-SQL converters between interval types of one group (year-month or
// day-time). One class per source type, over the target type: the fields are
// carried into the target's (totals of coarser fields, splits of a leading
// field over coarser ones), a non-zero dropped part is 22015 and a cut
// fraction 01S07; the result's leading field must fit the target's leading
// precision.
#pragma once

#include "TypedDataWrapper/ISqlToSqlConverter.h"
#include "TypedDataWrapper/TDWType.h"

namespace Talvik {
namespace Support {

// X(class, source type).
#define TALVIK_SQLTOSQL_INTERVAL_SOURCES(X)                                                    \
    X(STSIntervalYearToIntervalCvt, TDW_SQL_INTERVAL_YEAR)                                    \
    X(STSIntervalMonthToIntervalCvt, TDW_SQL_INTERVAL_MONTH)                                  \
    X(STSIntervalYearMonthToIntervalCvt, TDW_SQL_INTERVAL_YEAR_TO_MONTH)                      \
    X(STSIntervalDayToIntervalCvt, TDW_SQL_INTERVAL_DAY)                                      \
    X(STSIntervalDayHourToIntervalCvt, TDW_SQL_INTERVAL_DAY_TO_HOUR)                          \
    X(STSIntervalDayMinuteToIntervalCvt, TDW_SQL_INTERVAL_DAY_TO_MINUTE)                      \
    X(STSIntervalDaySecondToIntervalCvt, TDW_SQL_INTERVAL_DAY_TO_SECOND)                      \
    X(STSIntervalHourToIntervalCvt, TDW_SQL_INTERVAL_HOUR)                                    \
    X(STSIntervalHourMinuteToIntervalCvt, TDW_SQL_INTERVAL_HOUR_TO_MINUTE)                    \
    X(STSIntervalHourSecondToIntervalCvt, TDW_SQL_INTERVAL_HOUR_TO_SECOND)                    \
    X(STSIntervalMinuteToIntervalCvt, TDW_SQL_INTERVAL_MINUTE)                                \
    X(STSIntervalMinuteSecondToIntervalCvt, TDW_SQL_INTERVAL_MINUTE_TO_SECOND)                \
    X(STSIntervalSecondToIntervalCvt, TDW_SQL_INTERVAL_SECOND)

#define TALVIK_X(NAME, S)                                                                       \
    template <TDWType T>                                                                       \
    TALVIK_SQLTOSQL_CONVERTER(NAME);
TALVIK_SQLTOSQL_INTERVAL_SOURCES(TALVIK_X)
#undef TALVIK_X

}  // namespace Support
}  // namespace Talvik
