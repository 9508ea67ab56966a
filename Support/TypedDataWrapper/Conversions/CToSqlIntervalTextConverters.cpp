// The C-to-SQL converters of the thirteen C interval types as character text.
#include "CToSqlBuilderFrame.h"
#include "TypedDataWrapper/ConversionFunctors/CIntervalToSqlFunctor.h"

namespace Talvik {
namespace Support {

void FillCToSqlIntervalTextCells(CToSqlBuilderRow* io_table)
{
#define PLENTH_CTOSQL_CELL(C, S, M, H) CToSqlCell<C, S, CToSqlIsTextTarget(S)>::Store(io_table);
    PLENTH_CTOSQL_INTERVAL_PAIRS(PLENTH_CTOSQL_CELL)
#undef PLENTH_CTOSQL_CELL
}

}  // namespace Support
}  // namespace Talvik
