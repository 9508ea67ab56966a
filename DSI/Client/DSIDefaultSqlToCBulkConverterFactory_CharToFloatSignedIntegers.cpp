// The default table's typed cells of the signed integer sources STINYINT, SSMALLINT, SINTEGER and SBIGINT.
#include "DSIDefaultSqlToCBulkTypedCells.h"
#include "TypedDataWrapper/ConversionFunctors/SqlIntegerToCFunctor.h"

namespace Talvik {
namespace DSI {

namespace {
using namespace Support;
constexpr bool InGroup(TDWType in_source)
{
    return in_source == TDW_SQL_STINYINT || in_source == TDW_SQL_SSMALLINT ||
           in_source == TDW_SQL_SINTEGER || in_source == TDW_SQL_SBIGINT;
}
}  // namespace

void FillDefaultSignedIntegerBulkCells(int in_first, int in_last, DefaultBulkRows io_rows)
{
    DSI_DEFAULT_TYPED_GROUP_FILL
}

}  // namespace DSI
}  // namespace Talvik
