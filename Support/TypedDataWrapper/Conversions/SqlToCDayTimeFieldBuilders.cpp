// The default SQL-to-C builders of the single-field day-time interval
// sources (DAY, HOUR, MINUTE, SECOND).
#include "SqlToCDefaultBuilder.h"
#include "TypedDataWrapper/ConversionFunctors/SqlIntervalToCFunctor.h"

namespace Talvik {
namespace Support {

namespace {
constexpr bool InFamily(TDWType in_source)
{
    return in_source == TDW_SQL_INTERVAL_DAY || in_source == TDW_SQL_INTERVAL_HOUR ||
           in_source == TDW_SQL_INTERVAL_MINUTE || in_source == TDW_SQL_INTERVAL_SECOND;
}
}  // namespace

void FillSqlToCDayTimeFieldBuilders(SqlConverterFactory::SqlToCBuilder* io_table)
{
    PLENTH_SQLTOC_INTERVAL_SOURCE_PAIRS(PLENTH_SQLTOC_STORE_FAMILY)
}

}  // namespace Support
}  // namespace Talvik
