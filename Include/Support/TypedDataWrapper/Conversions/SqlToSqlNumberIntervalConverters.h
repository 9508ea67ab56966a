// SQL-to-SQL converters of numbers into intervals. A number becomes the
// single field of YEAR, MONTH, DAY, HOUR, MINUTE or SECOND (a magnitude of
// at most the target's leading precision in digits and below 10^9); an
// interval of more than one field refuses every number. The first template
// argument is the source's value type, the second the target's type. The
// members the table uses are instantiated once, in the family's source file.
#pragma once

#include "TypedDataWrapper/TDWType.h"
#include "TypedDataWrapper/ISqlToSqlConverter.h"

struct tagSQL_NUMERIC_STRUCT;

namespace Talvik {
namespace Support {

class TDWExactNumericType;

// An integer or exact number into YEAR, MONTH, DAY, HOUR or MINUTE.
template <typename S, TDWType T>
TALVIK_SQLTOSQL_CONVERTER(NumToSingleFieldIntervalCvt);

// An integer or exact number into SECOND, the exact fraction cut to the
// target's fractional precision.
template <typename S>
TALVIK_SQLTOSQL_CONVERTER(NumToSecondIntervalCvt);

// A REAL, FLOAT or DOUBLE into one of the six single-field intervals; a NaN
// is refused like a value out of range.
template <typename S, TDWType T>
TALVIK_SQLTOSQL_CONVERTER(ApproxNumToSingleFieldIntervalCvt);

// Any number into a multi-field interval: always 22015.
TALVIK_SQLTOSQL_CONVERTER(NumToIntervalCvt);

// X(S): the sources of the integer and exact families. The ODBC numeric
// structure is no SQL value: no table cell creates its instances, and their
// Convert throws InvalidOperationException.
#define TALVIK_SQLTOSQL_EXACT_SOURCES(X)                                                       \
    TALVIK_SQLTOSQL_INTEGERS(X) X(TDWExactNumericType) X(tagSQL_NUMERIC_STRUCT)

// X(C, S, T) over the five count targets.
#define TALVIK_SQLTOSQL_COUNT_TARGETS(X, C, S)                                                 \
    X(C, S, TDW_SQL_INTERVAL_DAY) X(C, S, TDW_SQL_INTERVAL_HOUR)                               \
    X(C, S, TDW_SQL_INTERVAL_MINUTE) X(C, S, TDW_SQL_INTERVAL_MONTH)                           \
    X(C, S, TDW_SQL_INTERVAL_YEAR)

#define TALVIK_X2(C, S, T) extern template class C<S, T>;
#define TALVIK_X(S)                                                                             \
    extern template class NumToSecondIntervalCvt<S>;                                           \
    TALVIK_SQLTOSQL_COUNT_TARGETS(TALVIK_X2, NumToSingleFieldIntervalCvt, S)
TALVIK_SQLTOSQL_EXACT_SOURCES(TALVIK_X)
#undef TALVIK_X
#define TALVIK_X(S)                                                                             \
    TALVIK_SQLTOSQL_COUNT_TARGETS(TALVIK_X2, ApproxNumToSingleFieldIntervalCvt, S)             \
    TALVIK_X2(ApproxNumToSingleFieldIntervalCvt, S, TDW_SQL_INTERVAL_SECOND)
TALVIK_SQLTOSQL_FLOATINGS(TALVIK_X)
#undef TALVIK_X
#undef TALVIK_X2

}  // namespace Support
}  // namespace Talvik
