// The default SQL-to-C builders of the multi-field day-time interval sources
// (DAY TO HOUR, DAY TO MINUTE, DAY TO SECOND, HOUR TO MINUTE, HOUR TO SECOND,
// MINUTE TO SECOND).
#include "SqlToCDefaultBuilder.h"
#include "TypedDataWrapper/ConversionFunctors/SqlIntervalToCFunctor.h"

namespace Talvik {
namespace Support {

namespace {
constexpr bool InFamily(TDWType in_source)
{
    return (in_source >= TDW_SQL_INTERVAL_DAY_TO_HOUR && in_source <= TDW_SQL_INTERVAL_DAY_TO_SECOND) ||
           in_source == TDW_SQL_INTERVAL_HOUR_TO_MINUTE || in_source == TDW_SQL_INTERVAL_HOUR_TO_SECOND ||
           in_source == TDW_SQL_INTERVAL_MINUTE_TO_SECOND;
}
}  // namespace

void FillSqlToCDayTimeMultiBuilders(SqlConverterFactory::SqlToCBuilder* io_table)
{
    PLENTH_SQLTOC_INTERVAL_SOURCE_PAIRS(PLENTH_SQLTOC_STORE_FAMILY)
}

}  // namespace Support
}  // namespace Talvik
