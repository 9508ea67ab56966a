// The default factory's part for SQL DOUBLE (61) to CUSTOM (80), and its
// typed cells of the DOUBLE, DATE, TIME, TIMESTAMP and GUID sources.
#include "DSIDefaultSqlToCBulkTypedCells.h"
#include "TypedDataWrapper/ConversionFunctors/SqlApproxNumToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlDateTimeToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlGuidToCFunctor.h"

namespace Talvik {
namespace DSI {

namespace {
using namespace Support;
constexpr bool InGroup(TDWType in_source)
{
    return in_source == TDW_SQL_DOUBLE || in_source == TDW_SQL_TYPE_DATE ||
           in_source == TDW_SQL_TYPE_TIME || in_source == TDW_SQL_TYPE_TIMESTAMP ||
           in_source == TDW_SQL_GUID;
}
}  // namespace

void FillDefaultDoubleToMaxBulkCells(int in_first, int in_last, DefaultBulkRows io_rows)
{
    DSI_DEFAULT_TYPED_GROUP_FILL
}

ISqlToCBulkConverterFactory* InitializeDSIDefaultSqlToCBulkConverterFactory_DoubleToMax(
    IConnection& in_connection)
{
    return new DSIDefaultSqlToCBulkConverterFactory_DoubleToMax(in_connection);
}

}  // namespace DSI
}  // namespace Talvik
