// The C-to-SQL converters of the date, time, timestamp and GUID sources.
#include "CToSqlBuilderFrame.h"
#include "TypedDataWrapper/ConversionFunctors/CDateTimeToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CGuidToSqlFunctor.h"

namespace Talvik {
namespace Support {

void FillCToSqlDateTimeGuidCells(CToSqlBuilderRow* io_table)
{
#define PLENTH_CTOSQL_CELL(C, S, M, H) CToSqlCell<C, S, true>::Store(io_table);
    PLENTH_CTOSQL_DATE_PAIRS(PLENTH_CTOSQL_CELL)
    PLENTH_CTOSQL_TIME_PAIRS(PLENTH_CTOSQL_CELL)
    PLENTH_CTOSQL_TIMESTAMP_PAIRS(PLENTH_CTOSQL_CELL)
    PLENTH_CTOSQL_GUID_PAIRS(PLENTH_CTOSQL_CELL)
#undef PLENTH_CTOSQL_CELL
}

}  // namespace Support
}  // namespace Talvik
