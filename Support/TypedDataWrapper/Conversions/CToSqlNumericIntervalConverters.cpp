// The C-to-SQL converters of the numeric sources into the six single-field
// interval types.
#include "CToSqlBuilderFrame.h"
#include "TypedDataWrapper/ConversionFunctors/CApproxNumToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CBitToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CNumericToSqlFunctor.h"

namespace Talvik {
namespace Support {

namespace {

constexpr bool IsIntervalTarget(TDWType in_target)
{
    return in_target >= TDW_SQL_INTERVAL_DAY && in_target <= TDW_SQL_INTERVAL_YEAR_TO_MONTH;
}

}  // namespace

void FillCToSqlNumericIntervalCells(CToSqlBuilderRow* io_table)
{
#define PLENTH_CTOSQL_CELL(C, S, M, H) CToSqlCell<C, S, IsIntervalTarget(S)>::Store(io_table);
    PLENTH_CTOSQL_NUMBER_SOURCE_PAIRS(PLENTH_CTOSQL_CELL)
#undef PLENTH_CTOSQL_CELL
}

}  // namespace Support
}  // namespace Talvik
