// The C-to-SQL converters of the numeric sources into the character types.
#include "CToSqlBuilderFrame.h"
#include "TypedDataWrapper/ConversionFunctors/CBitToSqlFunctor.h"

namespace Talvik {
namespace Support {

void FillCToSqlNumericTextCells(CToSqlBuilderRow* io_table)
{
#define PLENTH_CTOSQL_CELL(C, S, M, H) CToSqlCell<C, S, CToSqlIsTextTarget(S)>::Store(io_table);
    PLENTH_CTOSQL_BIT_PAIRS(PLENTH_CTOSQL_CELL)
#undef PLENTH_CTOSQL_CELL
}

}  // namespace Support
}  // namespace Talvik
