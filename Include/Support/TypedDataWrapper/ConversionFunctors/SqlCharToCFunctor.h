// The SQL-to-C functors of character sources (CHAR, VARCHAR, LONGVARCHAR and their wide forms) into bit, number, date, time, timestamp, binary and GUID targets.
#pragma once

#include "TypedDataWrapper/ConversionFunctors/CharToCharFunctors.h"
#include "TypedDataWrapper/ConversionFunctors/SqlToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlToCFunctorPairs.h"

namespace Talvik {
namespace Support {

PLENTH_SQLTOC_CHAR_BUILT_PAIRS(PLENTH_SQLTOC_DECLARE)

}  // namespace Support
}  // namespace Talvik
