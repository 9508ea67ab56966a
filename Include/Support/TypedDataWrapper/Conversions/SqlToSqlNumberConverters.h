// SQL-to-SQL converters between two numeric SQL values (the eight integer
// types, NUMERIC and DECIMAL, REAL, FLOAT and DOUBLE) and from numbers into
// BIT. Each family is one class template over the source and target value
// types; the bounds come from the types themselves. The lists below name the
// members the SQL-to-SQL table uses: they are instantiated once, in the
// family's source file.
#pragma once

#include "TypedDataWrapper/ISqlToSqlConverter.h"

namespace Talvik {
namespace Support {

class SqlTypeMetadata;
class TDWExactNumericType;

// Widening: every source value has a target value (integers into wider
// integers, integers and REAL into REAL or DOUBLE). Never fails.
template <typename S, typename T>
TALVIK_SQLTOSQL_CONVERTER(NumToNumCvt);

// Signed source into an unsigned target at least as wide: only a negative
// value fails.
template <typename S, typename T>
TALVIK_SQLTOSQL_CONVERTER(NumToNumMinCvt);

// Unsigned source into a narrower target or the signed type of its width:
// only the upper bound can be passed. The converted length is left alone.
template <typename S, typename T>
TALVIK_SQLTOSQL_CONVERTER(NumToNumMaxCvt);

// Signed source into a narrower target: both bounds, the lower one first.
template <typename S, typename T>
TALVIK_SQLTOSQL_CONVERTER(NumToNumRangeCvt);

// Integer or exact source into BIT: 0 and 1 as they are, a fraction between
// them rounds toward zero with 01S07, anything else is 22003.
template <typename S>
TALVIK_SQLTOSQL_CONVERTER(NumToBitCvt);

// The BIT rule of an exact value (the scale is not used).
template <typename S>
ConversionResult* NumToBitHelper(const S& in_value, short in_scale, unsigned char& out_bit);

// REAL, FLOAT or DOUBLE into BIT; NaN is 22003.
template <typename S>
TALVIK_SQLTOSQL_CONVERTER(ApproxNumToBitCvt);

// REAL, FLOAT or DOUBLE into an integer: compared exactly against the
// target's bounds, truncated toward zero; NaN and the infinities are 22003.
template <typename S, typename T>
TALVIK_SQLTOSQL_CONVERTER(ApproxNumToNumCvt);

// FLOAT or DOUBLE into REAL: rounded; beyond the float range is 22003.
TALVIK_SQLTOSQL_CONVERTER(DoubleToSingleCvt);

// Integer, REAL or DOUBLE into NUMERIC or DECIMAL. Integers keep scale 0
// and their digits; floating-point values are fitted to the target's scale
// and precision. The converted length is left alone.
template <typename S>
TALVIK_SQLTOSQL_CONVERTER(NumToZORQExactNumCvt);

// NUMERIC or DECIMAL into an integer, REAL or DOUBLE.
template <typename T>
TALVIK_SQLTOSQL_CONVERTER(ZORQExactNumToNumCvt);

// NUMERIC or DECIMAL into NUMERIC or DECIMAL.
class ZORQExactNumToZORQExactNumCvt final : public ISqlToSqlConverter {
public:
    ConversionResult* Convert(SqlData& in_sourceData, SqlData& io_targetData) override;

    // Puts in_source into out_target at the metadata's scale (dropped digits
    // are 01S07, a value that no longer fits 22003) and, unless the metadata
    // is SQL_DECIMAL, checks its precision (22003). A new result or null.
    static ConversionResult* ConvertNumeric(const TDWExactNumericType& in_source,
                                            short in_sourcePrecision,
                                            TDWExactNumericType& out_target,
                                            const SqlTypeMetadata& in_targetMetadata);
};

// The members used by the SQL-to-SQL table. X(source, target).
#define TALVIK_SQLTOSQL_INT_WIDEN(X)                                                           \
    X(signed char, short) X(signed char, int) X(signed char, long long)                       \
    X(unsigned char, short) X(unsigned char, unsigned short) X(unsigned char, int)            \
    X(unsigned char, unsigned int) X(unsigned char, long long)                                \
    X(unsigned char, unsigned long long) X(short, int) X(short, long long)                    \
    X(unsigned short, int) X(unsigned short, unsigned int) X(unsigned short, long long)       \
    X(unsigned short, unsigned long long) X(int, long long) X(unsigned int, long long)        \
    X(unsigned int, unsigned long long)
#define TALVIK_SQLTOSQL_TO_FLOATING(X)                                                         \
    X(signed char, float) X(signed char, double) X(unsigned char, float)                      \
    X(unsigned char, double) X(short, float) X(short, double) X(unsigned short, float)        \
    X(unsigned short, double) X(int, float) X(int, double) X(unsigned int, float)             \
    X(unsigned int, double) X(long long, float) X(long long, double)                          \
    X(unsigned long long, float) X(unsigned long long, double) X(float, double)
#define TALVIK_SQLTOSQL_NUM_TO_NUM(X) TALVIK_SQLTOSQL_INT_WIDEN(X) TALVIK_SQLTOSQL_TO_FLOATING(X)
#define TALVIK_SQLTOSQL_NUM_TO_NUM_MIN(X)                                                      \
    X(signed char, unsigned char) X(signed char, unsigned short) X(signed char, unsigned int) \
    X(signed char, unsigned long long) X(short, unsigned short) X(short, unsigned int)        \
    X(short, unsigned long long) X(int, unsigned int) X(int, unsigned long long)              \
    X(long long, unsigned long long)
#define TALVIK_SQLTOSQL_NUM_TO_NUM_MAX(X)                                                      \
    X(unsigned char, signed char) X(unsigned short, signed char)                              \
    X(unsigned short, unsigned char) X(unsigned short, short) X(unsigned int, signed char)    \
    X(unsigned int, unsigned char) X(unsigned int, short) X(unsigned int, unsigned short)     \
    X(unsigned int, int) X(unsigned long long, signed char)                                   \
    X(unsigned long long, unsigned char) X(unsigned long long, short)                         \
    X(unsigned long long, unsigned short) X(unsigned long long, int)                          \
    X(unsigned long long, unsigned int) X(unsigned long long, long long)
#define TALVIK_SQLTOSQL_NUM_TO_NUM_RANGE(X)                                                    \
    X(short, signed char) X(short, unsigned char) X(int, signed char) X(int, unsigned char)   \
    X(int, short) X(int, unsigned short) X(long long, signed char)                            \
    X(long long, unsigned char) X(long long, short) X(long long, unsigned short)              \
    X(long long, int) X(long long, unsigned int)
// Declared one family at a time: a macro argument cannot hold a template-id
// with a comma.
#define TALVIK_X(S, T) extern template class NumToNumCvt<S, T>;
TALVIK_SQLTOSQL_NUM_TO_NUM(TALVIK_X)
#undef TALVIK_X
#define TALVIK_X(S, T) extern template class NumToNumMinCvt<S, T>;
TALVIK_SQLTOSQL_NUM_TO_NUM_MIN(TALVIK_X)
#undef TALVIK_X
#define TALVIK_X(S, T) extern template class NumToNumMaxCvt<S, T>;
TALVIK_SQLTOSQL_NUM_TO_NUM_MAX(TALVIK_X)
#undef TALVIK_X
#define TALVIK_X(S, T) extern template class NumToNumRangeCvt<S, T>;
TALVIK_SQLTOSQL_NUM_TO_NUM_RANGE(TALVIK_X)
#undef TALVIK_X
#define TALVIK_X(T)                                                                             \
    extern template class NumToBitCvt<T>;                                                      \
    extern template class NumToZORQExactNumCvt<T>;                                             \
    extern template class ZORQExactNumToNumCvt<T>;                                             \
    extern template class ApproxNumToNumCvt<float, T>;                                         \
    extern template class ApproxNumToNumCvt<double, T>;
TALVIK_SQLTOSQL_INTEGERS(TALVIK_X)
#undef TALVIK_X
#define TALVIK_X(F)                                                                             \
    extern template class ApproxNumToBitCvt<F>;                                                \
    extern template class NumToZORQExactNumCvt<F>;                                             \
    extern template class ZORQExactNumToNumCvt<F>;
TALVIK_SQLTOSQL_FLOATINGS(TALVIK_X)
#undef TALVIK_X
extern template class NumToBitCvt<TDWExactNumericType>;
extern template ConversionResult* NumToBitHelper<TDWExactNumericType>(const TDWExactNumericType&,
                                                                      short, unsigned char&);

}  // namespace Support
}  // namespace Talvik
