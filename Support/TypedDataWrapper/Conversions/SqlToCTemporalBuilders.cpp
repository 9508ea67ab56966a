// The default SQL-to-C builders of the binary, date, time, timestamp and
// GUID sources.
#include "SqlToCDefaultBuilder.h"
#include "TypedDataWrapper/ConversionFunctors/SqlBinaryToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlDateTimeToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlGuidToCFunctor.h"

namespace Talvik {
namespace Support {

void FillSqlToCTemporalBuilders(SqlConverterFactory::SqlToCBuilder* io_table)
{
#define PLENTH_SQLTOC_TEMPORAL_STORE(S, T, M, H, R) PLENTH_SQLTOC_STORE_##R(io_table, S, T)
    PLENTH_SQLTOC_BINARY_PAIRS(PLENTH_SQLTOC_TEMPORAL_STORE)
    PLENTH_SQLTOC_DATETIME_SOURCE_PAIRS(PLENTH_SQLTOC_TEMPORAL_STORE)
    PLENTH_SQLTOC_GUID_PAIRS(PLENTH_SQLTOC_TEMPORAL_STORE)
#undef PLENTH_SQLTOC_TEMPORAL_STORE
}

}  // namespace Support
}  // namespace Talvik
