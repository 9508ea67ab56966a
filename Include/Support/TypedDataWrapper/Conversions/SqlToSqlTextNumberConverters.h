// SQL-to-SQL converters from character (CHAR, VARCHAR, LONGVARCHAR) and
// wide-character (WCHAR, WVARCHAR, WLONGVARCHAR) values into integers, exact
// and approximate numbers. Only blanks around the text are dropped; wide text
// is narrowed to one byte per code unit first (a unit above 255 is 22018).
// The members the SQL-to-SQL table uses are instantiated once, in the
// family's source file.
#pragma once

#include <cstdint>

#include "TypedDataWrapper/ISqlToSqlConverter.h"

namespace Talvik {
namespace Support {

// Decimal text (a sign, digits with one point, an exponent) into an
// integer, truncated toward zero with 01S07. Not a number is 22018; too
// large or small and the infinities are 22003 ("nan" with no direction).
template <typename T>
TALVIK_SQLTOSQL_CONVERTER(CharToNumCvt);
template <typename T>
TALVIK_SQLTOSQL_CONVERTER(WCharToNumCvt);

// Decimal text into NUMERIC or DECIMAL at the target's scale and (NUMERIC
// only) precision; C is char* for narrow and wchar_t* for wide sources.
template <typename C>
TALVIK_SQLTOSQL_CONVERTER(CharToExactNumCvt);

// Floating-point text into REAL (float) or FLOAT and DOUBLE (double). The
// words "inf" to "INFINITY", "-inf" to "-INFINITY" and "NaN" are values
// here; beyond the target's range is 22003, below its smallest normal
// value zero.
template <typename F>
TALVIK_SQLTOSQL_CONVERTER(CharToApproxNumCvt);
template <typename F>
TALVIK_SQLTOSQL_CONVERTER(WCharToApproxNumCvt);

// The reading of the approximate converters: null, or a new result owned by
// the caller. A null out_value only checks the text.
template <typename F>
ConversionResult* StringToApproxNum(const char* in_text, uint32_t in_length, F* out_value);

#define TALVIK_X(T)                                                                             \
    extern template class CharToNumCvt<T>;                                                     \
    extern template class WCharToNumCvt<T>;
TALVIK_SQLTOSQL_INTEGERS(TALVIK_X)
#undef TALVIK_X
#define TALVIK_X(F)                                                                             \
    extern template class CharToApproxNumCvt<F>;                                               \
    extern template class WCharToApproxNumCvt<F>;                                              \
    extern template ConversionResult* StringToApproxNum<F>(const char*, uint32_t, F*);
TALVIK_SQLTOSQL_FLOATINGS(TALVIK_X)
#undef TALVIK_X
extern template class CharToExactNumCvt<char*>;
extern template class CharToExactNumCvt<wchar_t*>;

}  // namespace Support
}  // namespace Talvik
