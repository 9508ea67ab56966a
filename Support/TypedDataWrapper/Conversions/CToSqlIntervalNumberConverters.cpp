// The C-to-SQL converters of the thirteen C interval types into the exact numeric and integer types.
#include "CToSqlBuilderFrame.h"
#include "TypedDataWrapper/ConversionFunctors/CIntervalToSqlFunctor.h"

namespace Talvik {
namespace Support {

namespace {

constexpr bool IsNumberTarget(TDWType in_target)
{
    return in_target >= TDW_SQL_NUMERIC && in_target <= TDW_SQL_UBIGINT;
}

}  // namespace

void FillCToSqlIntervalNumberCells(CToSqlBuilderRow* io_table)
{
#define PLENTH_CTOSQL_CELL(C, S, M, H) CToSqlCell<C, S, IsNumberTarget(S)>::Store(io_table);
    PLENTH_CTOSQL_INTERVAL_PAIRS(PLENTH_CTOSQL_CELL)
#undef PLENTH_CTOSQL_CELL
}

}  // namespace Support
}  // namespace Talvik
