// The default factory's part for SQL CHAR (39) to FLOAT (60), and its typed
// cells of the exact and approximate sources NUMERIC, DECIMAL, REAL and
// FLOAT (the integer sources have units of their own).
#include "DSIDefaultSqlToCBulkTypedCells.h"
#include "TypedDataWrapper/ConversionFunctors/SqlApproxNumToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlNumericToCFunctor.h"

namespace Talvik {
namespace DSI {

namespace {
using namespace Support;
constexpr bool InGroup(TDWType in_source)
{
    return in_source == TDW_SQL_NUMERIC || in_source == TDW_SQL_DECIMAL ||
           in_source == TDW_SQL_REAL || in_source == TDW_SQL_FLOAT;
}
}  // namespace

void FillDefaultExactApproxBulkCells(int in_first, int in_last, DefaultBulkRows io_rows)
{
    DSI_DEFAULT_TYPED_GROUP_FILL
}

ISqlToCBulkConverterFactory* InitializeDSIDefaultSqlToCBulkConverterFactory_CharToFloat(
    IConnection& in_connection)
{
    return new DSIDefaultSqlToCBulkConverterFactory_CharToFloat(in_connection);
}

}  // namespace DSI
}  // namespace Talvik
