// The C-to-SQL converters of the numeric sources into BIT, the exact and the
// approximate numeric types.
#include "CToSqlBuilderFrame.h"
#include "TypedDataWrapper/ConversionFunctors/CApproxNumToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CBitToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CNumericToSqlFunctor.h"

namespace Talvik {
namespace Support {

namespace {

constexpr bool IsNumberTarget(TDWType in_target)
{
    return in_target == TDW_SQL_BIT || in_target == TDW_SQL_NUMERIC ||
           in_target == TDW_SQL_DECIMAL || in_target == TDW_SQL_REAL ||
           in_target == TDW_SQL_FLOAT || in_target == TDW_SQL_DOUBLE;
}

}  // namespace

void FillCToSqlNumericNumberCells(CToSqlBuilderRow* io_table)
{
#define PLENTH_CTOSQL_CELL(C, S, M, H) CToSqlCell<C, S, IsNumberTarget(S)>::Store(io_table);
    PLENTH_CTOSQL_NUMBER_SOURCE_PAIRS(PLENTH_CTOSQL_CELL)
#undef PLENTH_CTOSQL_CELL
}

}  // namespace Support
}  // namespace Talvik
