// The BIT source (one byte) into application buffers. Unlike the character
// sources it measures the buffer of fixed-size targets: one shorter than the
// C type is refused with 22003 and nothing is written.
#include "TypedDataWrapper/ConversionFunctors/SqlBitToCFunctor.h"

#include <cstring>

#include "EncodingInfo.h"
#include "NumberConverter.h"
#include "SqlCommonToCFunctor.h"
#include "SqlFixedToCFunctor.h"
#include "SqlVariableToCFunctor.h"

namespace Talvik {
namespace Support {
namespace BitSourceToC {

using namespace SqlToC;

// The buffer a sized target needs: a character and its terminator for
// SQL_C_CHAR, one byte for SQL_C_BINARY, else the C type.
template <TDWType T>
constexpr int32_t NeededSize()
{
    if constexpr (T == TDW_C_CHAR)
        return 2;
    else if constexpr (T == TDW_C_BINARY)
        return 1;
    else
        return CTarget<T>::Size;
}

template <bool Wide, TDWType T, typename M>
void Run(const M& in_members, const void* in_source, int32_t, void* out_target,
         int32_t& io_targetLength, IConversionListener& in_listener)
{
    static_assert(!Wide, "the bit source is one byte");
    const unsigned char bit = *static_cast<const unsigned char*>(in_source);
    if constexpr (T == TDW_C_BIT) {
        // Not measured by the builders (the fixed capacity is 1), but a
        // caller's shorter buffer is never written past.
        const int32_t room = io_targetLength;
        io_targetLength = 1;
        if (room < 1)
            in_listener.Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
        else if (out_target)
            *static_cast<unsigned char*>(out_target) = bit;
    } else if constexpr (T == TDW_C_WCHAR) {
        const char text = bit ? '1' : '0';
        io_targetLength = EncodingInfo::GetNumBytesInCodeUnit(in_members.m_targetEncoding);
        if (!out_target)
            return;
        if (!WriteAsciiAsWide(&text, 1, out_target, Room(in_members.m_targetLength),
                              in_members.m_targetEncoding))
            in_listener.Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
    } else if constexpr (IsIntervalTarget(T)) {
        if constexpr (IsSingleFieldInterval(T)) {
            const int32_t room = io_targetLength;
            io_targetLength = static_cast<int32_t>(sizeof(SQL_INTERVAL_STRUCT));
            // A caller's buffer shorter than the structure is never written past.
            if (room < io_targetLength) {
                in_listener.Post(
                    ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
                return;
            }
            SQL_INTERVAL_STRUCT value;
            std::memset(&value, 0, sizeof(value));
            value.interval_type = IntervalCode(T);
            value.interval_sign = SQL_FALSE;
            const bool fits = in_members.m_leadingPrecision >= NumberConverter::GetNumberOfDigits(bit);
            if (fits) {
                SetSingleField(T, bit, value);
            } else {
                in_listener.Post(
                    ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_TOO_LARGE));
            }
            if (out_target)
                StoreValue(value, out_target);
        } else {
            // A bit has no meaning in a field pair: the length stays as given.
            in_listener.Post(ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_UNKNOWN));
        }
    } else {
        // The targets with a size: SQL_C_CHAR, SQL_C_BINARY, SQL_C_NUMERIC,
        // the integers, SQL_C_FLOAT and SQL_C_DOUBLE.
        constexpr int32_t size = NeededSize<T>();
        constexpr int32_t length = T == TDW_C_CHAR ? 1 : size;
        io_targetLength = length;
        if (in_members.m_targetLength < size) {
            in_listener.Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
            return;
        }
        if (!out_target)
            return;
        if constexpr (T == TDW_C_CHAR) {
            char* text = static_cast<char*>(out_target);
            text[0] = bit ? '1' : '0';
            text[1] = '\0';
        } else if constexpr (T == TDW_C_BINARY) {
            *static_cast<unsigned char*>(out_target) = bit;
        } else if constexpr (T == TDW_C_NUMERIC) {
            SQL_NUMERIC_STRUCT value;
            std::memset(&value, 0, sizeof(value));
            value.precision = 1;
            value.scale = 0;
            value.sign = 1;
            value.val[0] = bit;
            StoreValue(value, out_target);
        } else {
            StoreValue(static_cast<typename CTarget<T>::ValueType>(bit), out_target);
        }
    }
}

}  // namespace BitSourceToC

#define PLENTH_SQLTOC_BIT_DEFINE(S, T, M, H, R) PLENTH_SQLTOC_DEFINE(BitSourceToC, S, T, M)
PLENTH_SQLTOC_BIT_PAIRS(PLENTH_SQLTOC_BIT_DEFINE)
#undef PLENTH_SQLTOC_BIT_DEFINE

}  // namespace Support
}  // namespace Talvik
