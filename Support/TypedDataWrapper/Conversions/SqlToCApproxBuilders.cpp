// The default SQL-to-C builders of the REAL, FLOAT and DOUBLE sources.
#include "SqlToCDefaultBuilder.h"
#include "TypedDataWrapper/ConversionFunctors/SqlApproxNumToCFunctor.h"

namespace Talvik {
namespace Support {

void FillSqlToCApproxBuilders(SqlConverterFactory::SqlToCBuilder* io_table)
{
#define PLENTH_SQLTOC_APPROX_STORE(S, T, M, H, R) PLENTH_SQLTOC_STORE_##R(io_table, S, T)
    PLENTH_SQLTOC_APPROX_PAIRS(PLENTH_SQLTOC_APPROX_STORE)
#undef PLENTH_SQLTOC_APPROX_STORE
}

}  // namespace Support
}  // namespace Talvik
