// The C-to-SQL functors of SQL_C_FLOAT and SQL_C_DOUBLE: text, BIT, the
// integers, exact and approximate numbers and the single-field intervals.
#pragma once

#include "TypedDataWrapper/ConversionFunctors/CToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CToSqlFunctorPairs.h"

namespace Talvik {
namespace Support {

PLENTH_CTOSQL_APPROX_PAIRS(PLENTH_CTOSQL_DECLARE)

namespace CToSqlRounding {
// A float or double into a TDWExactNumericType of the column's precision
// and scale (the four functors on CToSqlFunctorRounding).
template <TDWType C>
void Convert(const void* in_source, void* out_target, int32_t& io_targetLength, int16_t in_scale,
             int16_t in_precision, bool in_round, IConversionListener& in_listener);
}  // namespace CToSqlRounding

}  // namespace Support
}  // namespace Talvik
