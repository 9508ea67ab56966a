// The C-to-SQL functors of SQL_C_TYPE_DATE, _TIME and _TIMESTAMP: into the
// SQL date-time values and as text.
#pragma once

#include "TypedDataWrapper/ConversionFunctors/CToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CToSqlFunctorPairs.h"

namespace Talvik {
namespace Support {

PLENTH_CTOSQL_DATE_PAIRS(PLENTH_CTOSQL_DECLARE)
PLENTH_CTOSQL_TIME_PAIRS(PLENTH_CTOSQL_DECLARE)
PLENTH_CTOSQL_TIMESTAMP_PAIRS(PLENTH_CTOSQL_DECLARE)

}  // namespace Support
}  // namespace Talvik
