// The default SQL-to-C builders of the BIT, NUMERIC and DECIMAL sources.
#include "SqlToCDefaultBuilder.h"
#include "TypedDataWrapper/ConversionFunctors/SqlBitToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlNumericToCFunctor.h"

namespace Talvik {
namespace Support {

void FillSqlToCExactBuilders(SqlConverterFactory::SqlToCBuilder* io_table)
{
#define PLENTH_SQLTOC_EXACT_STORE(S, T, M, H, R) PLENTH_SQLTOC_STORE_##R(io_table, S, T)
    PLENTH_SQLTOC_BIT_PAIRS(PLENTH_SQLTOC_EXACT_STORE)
    PLENTH_SQLTOC_NUMERIC_PAIRS(PLENTH_SQLTOC_EXACT_STORE)
#undef PLENTH_SQLTOC_EXACT_STORE
}

}  // namespace Support
}  // namespace Talvik
