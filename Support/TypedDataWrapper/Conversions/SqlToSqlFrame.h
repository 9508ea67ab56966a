// The steps every SQL-to-SQL converter shares: the NULL rule, typed access to
// the two values and the results they hand back (new, owned by the caller).
#pragma once

#include <cstdint>

#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/SqlData.h"

namespace Talvik {
namespace Support {
namespace SqlToSql {

// A NULL source makes the target NULL and leaves the rest of it alone (true:
// nothing more to do); otherwise the target is marked not NULL.
inline bool TakeNull(const SqlData& in_source, SqlData& io_target)
{
    if (in_source.IsNull()) {
        io_target.SetNull(true);
        return true;
    }
    io_target.SetNull(false);
    return false;
}

template <typename T>
inline const T& Value(SqlData& in_data)
{
    return *static_cast<const T*>(in_data.GetBuffer());
}

template <typename T>
inline T& Target(SqlData& io_data)
{
    return *static_cast<T*>(io_data.GetBuffer());
}

inline ConversionResult* OutOfRange(TypeConversionOverflowSpecifier in_which)
{
    return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(in_which).Detach();
}

// Above the maximum for a positive (or zero) value, below the minimum else.
inline ConversionResult* OutOfRangeFor(bool in_isPositive)
{
    return OutOfRange(in_isPositive ? CONV_OVERFLOW_TOO_LARGE : CONV_OVERFLOW_TOO_SMALL);
}

inline ConversionResult* FractionCut(TypeConversionFractionalTruncationSpecifier in_which)
{
    return ConversionResult::FRACTIONAL_TRUNCATION_CONV_RESULT(in_which).Detach();
}

// 1 for a positive (or zero) value cut toward zero, 0 for a negative one.
inline ConversionResult* FractionCutFor(bool in_isPositive)
{
    return FractionCut(in_isPositive ? CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN
                                     : CONV_FRACTIONAL_TRUNCATION_ROUNDED_UP);
}

inline ConversionResult* InvalidChar()
{
    return ConversionResult::INVALID_CHAR_VAL_FOR_CAST().Detach();
}

inline ConversionResult* StringCut()
{
    return ConversionResult::STRING_TRUNCATION_CONV_RESULT().Detach();
}

}  // namespace SqlToSql
}  // namespace Support
}  // namespace Talvik
