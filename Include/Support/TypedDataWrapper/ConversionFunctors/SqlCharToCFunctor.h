// The SQL-to-C functors of the character sources (CHAR, VARCHAR, LONGVARCHAR
// and their wide forms) into every C type but SQL_C_CHAR and SQL_C_WCHAR, and
// the two functors of those two targets.
#pragma once

#include "TypedDataWrapper/ConversionFunctors/CharToCharFunctors.h"
#include "TypedDataWrapper/ConversionFunctors/SqlToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlToCFunctorPairs.h"

namespace Talvik {
namespace Support {

PLENTH_SQLTOC_CHAR_PAIRS(PLENTH_SQLTOC_DECLARE)

}  // namespace Support
}  // namespace Talvik
