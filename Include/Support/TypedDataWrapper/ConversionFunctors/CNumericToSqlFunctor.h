// The C-to-SQL functors of SQL_C_NUMERIC and of the eleven integer sources:
// BIT, exact, integer and approximate numbers, text and the single-field
// intervals.
#pragma once

#include "TypedDataWrapper/ConversionFunctors/CToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CToSqlFunctorPairs.h"

namespace Talvik {
namespace Support {

PLENTH_CTOSQL_NUMERIC_PAIRS(PLENTH_CTOSQL_DECLARE)
PLENTH_CTOSQL_INTEGER_PAIRS(PLENTH_CTOSQL_DECLARE)

}  // namespace Support
}  // namespace Talvik
