// SQL-to-SQL converters of text into intervals. The text is the value part
// of an interval literal ("1 02:03:04.5", "-1-06", "90"); the target type
// alone decides how its numbers are read, and finer fields are carried into
// the target's fields when they come to whole units of them ("48:00" as DAY
// is 2 days). C is the source's value type (char* or wchar_t*), T the
// target's interval type.
#pragma once

#include "TypedDataWrapper/ISqlToSqlConverter.h"
#include "TypedDataWrapper/TDWType.h"

namespace Talvik {
namespace Support {

template <typename C, TDWType T>
TALVIK_SQLTOSQL_CONVERTER(CharToIntervalCvt);

}  // namespace Support
}  // namespace Talvik
