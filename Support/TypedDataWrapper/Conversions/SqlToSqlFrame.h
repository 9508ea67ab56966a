// The steps every SQL-to-SQL converter shares: the NULL rule, typed access to
// the two values and the results they hand back (new, owned by the caller).
#pragma once

#include <cstdint>

#include <type_traits>

#include "AutoPtr.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/Conversions/ConversionUtilities.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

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

// The text of a character source as narrow bytes: read in place for a
// narrow source, narrowed into a private copy for a wide one.
struct NarrowText {
    const char* text = "";
    uint32_t length = 0;
    AutoArrayPtr<char> copy;
};

// False when a wide code unit is above 255. A source without a buffer is
// empty text.
inline bool ReadText(SqlData& in_source, bool in_isWide, NarrowText& out_text)
{
    const void* buffer = in_source.GetBuffer();
    const uint32_t length = in_source.GetLength();
    if (!buffer || length == 0)
        return true;
    if (!in_isWide) {
        out_text.text = static_cast<const char*>(buffer);
        out_text.length = length;
        return true;
    }
    out_text.copy =
        ConversionUtilities::ToAsciiString(buffer, length, in_source.GetMetadata()->GetEncoding());
    if (!out_text.copy.Get())
        return false;
    out_text.text = out_text.copy.Get();
    out_text.length = static_cast<uint32_t>(out_text.copy.GetLength() - 1);
    return true;
}

// Whether the value type C (char* or wchar_t*) names wide text.
template <typename C>
constexpr bool IsWide()
{
    static_assert(std::is_same<C, char*>::value || std::is_same<C, wchar_t*>::value,
                  "char* or wchar_t*");
    return std::is_same<C, wchar_t*>::value;
}

}  // namespace SqlToSql
}  // namespace Support
}  // namespace Talvik
