// The C-to-SQL converters of the thirteen C interval types into the SQL intervals of their family.
#include "CToSqlBuilderFrame.h"
#include "TypedDataWrapper/ConversionFunctors/CIntervalToSqlFunctor.h"

namespace Talvik {
namespace Support {

void FillCToSqlIntervalIntervalCells(CToSqlBuilderRow* io_table)
{
#define PLENTH_CTOSQL_CELL(C, S, M, H) CToSqlCell<C, S, (S >= TDW_SQL_INTERVAL_DAY)>::Store(io_table);
    PLENTH_CTOSQL_INTERVAL_PAIRS(PLENTH_CTOSQL_CELL)
#undef PLENTH_CTOSQL_CELL
}

}  // namespace Support
}  // namespace Talvik
