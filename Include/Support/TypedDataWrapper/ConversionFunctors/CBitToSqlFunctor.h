// The C-to-SQL functors of SQL_C_BIT: the byte as text, as a BIT, as every
// number and as the single-field intervals.
#pragma once

#include "TypedDataWrapper/ConversionFunctors/CToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CToSqlFunctorPairs.h"

namespace Talvik {
namespace Support {

PLENTH_CTOSQL_BIT_PAIRS(PLENTH_CTOSQL_DECLARE)

}  // namespace Support
}  // namespace Talvik
