// The default table's typed cells of the unsigned integer sources UTINYINT, USMALLINT, UINTEGER and UBIGINT.
#include "DSIDefaultSqlToCBulkTypedCells.h"
#include "TypedDataWrapper/ConversionFunctors/SqlIntegerToCFunctor.h"

namespace Talvik {
namespace DSI {

namespace {
using namespace Support;
constexpr bool InGroup(TDWType in_source)
{
    return in_source == TDW_SQL_UTINYINT || in_source == TDW_SQL_USMALLINT ||
           in_source == TDW_SQL_UINTEGER || in_source == TDW_SQL_UBIGINT;
}
}  // namespace

void FillDefaultUnsignedIntegerBulkCells(int in_first, int in_last, DefaultBulkRows io_rows)
{
    DSI_DEFAULT_TYPED_GROUP_FILL
}

}  // namespace DSI
}  // namespace Talvik
