// The C-to-SQL functors of the thirteen C interval types: interval text, the
// integers and exact numbers of the single-field types, and the SQL
// intervals of their family.
#pragma once

#include "TypedDataWrapper/ConversionFunctors/CToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CToSqlFunctorPairs.h"

namespace Talvik {
namespace Support {

PLENTH_CTOSQL_INTERVAL_PAIRS(PLENTH_CTOSQL_DECLARE)

}  // namespace Support
}  // namespace Talvik
