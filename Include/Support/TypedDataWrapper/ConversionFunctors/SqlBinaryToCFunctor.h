// The SQL-to-C functors of the BINARY, VARBINARY and LONGVARBINARY sources.
#pragma once

#include "TypedDataWrapper/ConversionFunctors/SqlToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlToCFunctorPairs.h"

namespace Talvik {
namespace Support {

PLENTH_SQLTOC_BINARY_PAIRS(PLENTH_SQLTOC_DECLARE)

}  // namespace Support
}  // namespace Talvik
