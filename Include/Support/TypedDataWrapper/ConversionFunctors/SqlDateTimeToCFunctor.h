// The SQL-to-C functors of the date, time and timestamp sources.
#pragma once

#include "TypedDataWrapper/ConversionFunctors/SqlToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlToCFunctorPairs.h"

namespace Talvik {
namespace Support {

PLENTH_SQLTOC_DATETIME_SOURCE_PAIRS(PLENTH_SQLTOC_DECLARE)

}  // namespace Support
}  // namespace Talvik
