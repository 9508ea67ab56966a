// The default SQL-to-C builders of the three wide character sources into
// every C type but the two character types: the functors keep the source
// encoding, by which each value is narrowed before it is read.
#include "SqlToCDefaultBuilder.h"
#include "TypedDataWrapper/ConversionFunctors/SqlCharToCFunctor.h"

namespace Talvik {
namespace Support {

namespace {
constexpr bool InFamily(TDWType in_source)
{
    return SqlToCIsWideSource(in_source);
}
}  // namespace

void FillSqlToCWideCharBuilders(SqlConverterFactory::SqlToCBuilder* io_table)
{
    PLENTH_SQLTOC_CHAR_PAIRS(PLENTH_SQLTOC_STORE_FAMILY)
}

}  // namespace Support
}  // namespace Talvik
