// The C-to-SQL functors of SQL_C_GUID: into GUID columns and as text.
#pragma once

#include "TypedDataWrapper/ConversionFunctors/CToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CToSqlFunctorPairs.h"

namespace Talvik {
namespace Support {

PLENTH_CTOSQL_GUID_PAIRS(PLENTH_CTOSQL_DECLARE)

}  // namespace Support
}  // namespace Talvik
