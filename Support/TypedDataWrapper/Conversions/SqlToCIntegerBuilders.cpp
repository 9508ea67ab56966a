// The default SQL-to-C builders of the eight integer sources.
#include "SqlToCDefaultBuilder.h"
#include "TypedDataWrapper/ConversionFunctors/SqlIntegerToCFunctor.h"

namespace Talvik {
namespace Support {

void FillSqlToCIntegerBuilders(SqlConverterFactory::SqlToCBuilder* io_table)
{
#define PLENTH_SQLTOC_INTEGER_STORE(S, T, M, H, R) PLENTH_SQLTOC_STORE_##R(io_table, S, T)
    PLENTH_SQLTOC_INTEGER_PAIRS(PLENTH_SQLTOC_INTEGER_STORE)
#undef PLENTH_SQLTOC_INTEGER_STORE
}

}  // namespace Support
}  // namespace Talvik
