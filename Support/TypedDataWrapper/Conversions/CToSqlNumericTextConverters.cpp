// The C-to-SQL converters of the numeric sources into the character types.
#include "CToSqlBuilderFrame.h"
#include "TypedDataWrapper/ConversionFunctors/CApproxNumToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CBitToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CNumericToSqlFunctor.h"

namespace Talvik {
namespace Support {

void FillCToSqlNumericTextCells(CToSqlBuilderRow* io_table)
{
#define PLENTH_CTOSQL_CELL(C, S, M, H) CToSqlCell<C, S, CToSqlIsTextTarget(S)>::Store(io_table);
    PLENTH_CTOSQL_NUMBER_SOURCE_PAIRS(PLENTH_CTOSQL_CELL)
#undef PLENTH_CTOSQL_CELL
}

}  // namespace Support
}  // namespace Talvik
