// The SQL-to-C functors of the BIT source.
#pragma once

#include "TypedDataWrapper/ConversionFunctors/SqlToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlToCFunctorPairs.h"

namespace Talvik {
namespace Support {

PLENTH_SQLTOC_BIT_PAIRS(PLENTH_SQLTOC_DECLARE)

}  // namespace Support
}  // namespace Talvik
