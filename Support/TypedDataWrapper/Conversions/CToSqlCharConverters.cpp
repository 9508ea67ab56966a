// The C-to-SQL converters of the character sources into every type but the
// character types (CToSqlConverterTableBuilder.cpp has those).
#include "CToSqlBuilderFrame.h"
#include "TypedDataWrapper/ConversionFunctors/CCharToSqlFunctor.h"

namespace Talvik {
namespace Support {

void FillCToSqlCharacterCells(CToSqlBuilderRow* io_table)
{
#define PLENTH_CTOSQL_CELL(C, S, M, H) CToSqlCell<C, S, true>::Store(io_table);
    PLENTH_CTOSQL_CHAR_PAIRS(PLENTH_CTOSQL_CELL)
#undef PLENTH_CTOSQL_CELL
}

}  // namespace Support
}  // namespace Talvik
