// The generic bulk converters of the interval sources.
#include "SqlToCBulkGenericFrame.h"
#include "TypedDataWrapper/ConversionFunctors/SqlIntervalToCFunctor.h"

namespace Talvik {
namespace Support {

namespace {
constexpr bool InFamily(TDWType in_source)
{
    return in_source >= TDW_SQL_INTERVAL_DAY && in_source <= TDW_SQL_INTERVAL_YEAR_TO_MONTH;
}
}  // namespace

SqlToCBulkGenericBuilder GetIntervalSqlToCBulkBuilder(int in_source, int in_target)
{
    PLENTH_SQLTOC_BULK_FAMILY(in_source, in_target)
}

}  // namespace Support
}  // namespace Talvik
