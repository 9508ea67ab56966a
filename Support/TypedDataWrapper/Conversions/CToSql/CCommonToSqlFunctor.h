// Pieces shared by the C-to-SQL functors of the sources that make their own
// text (bit, GUID, date-time).
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "EncodingInfo.h"
#include "IWStringConverter.h"
#include "Platform.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/IConversionListener.h"
#include "TypedDataWrapper/TDWDayHourInterval.h"
#include "TypedDataWrapper/TDWDayMinuteInterval.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWHourMinuteInterval.h"
#include "TypedDataWrapper/TDWHourSecondInterval.h"
#include "TypedDataWrapper/TDWMinuteSecondInterval.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWType.h"
#include "TypedDataWrapper/TDWTypeMapping.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"

namespace Talvik {
namespace Support {
namespace CToSql {

// Passes results on, those of state From as string data right truncation
// (22001): a value that does not fit a column is an error toward it.
template <TypeConversionState From>
class TruncationErrorListener : public IConversionListener {
public:
    explicit TruncationErrorListener(IConversionListener& in_next) : m_next(in_next) {}

    void Post(const ConversionResult& in_result) override
    {
        if (in_result.m_conversionState == From)
            m_next.Post(ConversionResult::MAKE_STRING_TRUNCATION_ERR());
        else
            m_next.Post(in_result);
    }

private:
    IConversionListener& m_next;
};

constexpr bool IsWideTextTarget(TDWType in_target)
{
    return in_target == TDW_SQL_WCHAR || in_target == TDW_SQL_WVARCHAR ||
           in_target == TDW_SQL_WLONGVARCHAR;
}
constexpr bool IsNarrowTextTarget(TDWType in_target)
{
    return in_target == TDW_SQL_CHAR || in_target == TDW_SQL_VARCHAR ||
           in_target == TDW_SQL_LONGVARCHAR;
}

// Whether a value of in_digits digits exceeds a NUMERIC or DECIMAL column of
// in_columnPrecision digits. A column size of 0 declares no precision: the
// server's column decides, for a number as for text.
constexpr bool ExceedsColumnPrecision(int16_t in_columnPrecision, int32_t in_digits)
{
    return in_columnPrecision > 0 && in_columnPrecision < in_digits;
}

constexpr bool IsIntegerTarget(TDWType in_target)
{
    return in_target >= TDW_SQL_STINYINT && in_target <= TDW_SQL_UBIGINT;
}

// The value type of each SQL integer target (void for the others).
template <TDWType S>
struct IntegerOf {
    using Type = void;
};
template <> struct IntegerOf<TDW_SQL_STINYINT> { using Type = signed char; };
template <> struct IntegerOf<TDW_SQL_UTINYINT> { using Type = unsigned char; };
template <> struct IntegerOf<TDW_SQL_SSMALLINT> { using Type = short; };
template <> struct IntegerOf<TDW_SQL_USMALLINT> { using Type = unsigned short; };
template <> struct IntegerOf<TDW_SQL_SINTEGER> { using Type = int; };
template <> struct IntegerOf<TDW_SQL_UINTEGER> { using Type = unsigned int; };
template <> struct IntegerOf<TDW_SQL_SBIGINT> { using Type = long long; };
template <> struct IntegerOf<TDW_SQL_UBIGINT> { using Type = unsigned long long; };

// ASCII text as one code unit per character in the encoding, without a
// terminator, within in_room bytes; false when it does not fit.
inline bool WidenAscii(const char* in_text, uint32_t in_count, void* out_target, uint32_t in_room,
                       EncodingType in_encoding)
{
    return Platform::GetWStringConverterOrFallback()->ConvertFromASCIIString(
        in_text, static_cast<int>(in_count), out_target, static_cast<int>(in_room), in_encoding,
        false);
}

// Stores a value into the SQL buffer (none when it is null). Numbers go in
// bytewise, as the buffer need not be aligned for them; the value classes
// are assigned into the SQL data's own storage of their type.
template <typename T>
void Store(const T& in_value, void* out_target)
{
    if (!out_target)
        return;
    if constexpr (std::is_trivially_copyable<T>::value)
        std::memcpy(out_target, &in_value, sizeof(T));
    else
        *static_cast<T*>(out_target) = in_value;
}

}  // namespace CToSql
}  // namespace Support
}  // namespace Talvik
