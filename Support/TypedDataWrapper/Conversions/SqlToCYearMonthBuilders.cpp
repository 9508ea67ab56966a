// The default SQL-to-C builders of the year-month interval sources (MONTH,
// YEAR, YEAR TO MONTH).
#include "SqlToCDefaultBuilder.h"
#include "TypedDataWrapper/ConversionFunctors/SqlIntervalToCFunctor.h"

namespace Talvik {
namespace Support {

namespace {
constexpr bool InFamily(TDWType in_source)
{
    return in_source == TDW_SQL_INTERVAL_MONTH || in_source == TDW_SQL_INTERVAL_YEAR ||
           in_source == TDW_SQL_INTERVAL_YEAR_TO_MONTH;
}
}  // namespace

void FillSqlToCYearMonthBuilders(SqlConverterFactory::SqlToCBuilder* io_table)
{
    PLENTH_SQLTOC_INTERVAL_SOURCE_PAIRS(PLENTH_SQLTOC_STORE_FAMILY)
}

}  // namespace Support
}  // namespace Talvik
