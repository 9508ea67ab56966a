// The integer sources into application buffers. One template over the
// source and the target integer type derives the range checks from the two
// types' limits; SQL_C_TINYINT, SQL_C_SHORT and SQL_C_LONG share the
// conversion of the signed type of their width, except the UTINYINT to
// TINYINT byte copy.
#include "TypedDataWrapper/ConversionFunctors/SqlIntegerToCFunctor.h"

#include <cstring>
#include <limits>
#include <type_traits>

#include "EncodingInfo.h"
#include "NumberConverter.h"
#include "SqlCommonToCFunctor.h"
#include "SqlFixedToCFunctor.h"
#include "SqlVariableToCFunctor.h"
#include "TypedDataWrapper/Conversions/NumericTypesConversion.h"
#include "TypedDataWrapper/TDWExactNumericType.h"

namespace Talvik {
namespace Support {
namespace IntegerSourceToC {

using namespace SqlToC;

// Whether a < b as numbers, whatever the signedness of the two types.
template <typename A, typename B>
constexpr bool NumberLess(A in_a, B in_b)
{
    if constexpr (std::is_signed<A>::value == std::is_signed<B>::value)
        return in_a < in_b;
    else if constexpr (std::is_signed<A>::value)
        return in_a < 0 || static_cast<unsigned long long>(in_a) < static_cast<unsigned long long>(in_b);
    else
        return in_b >= 0 && static_cast<unsigned long long>(in_a) < static_cast<unsigned long long>(in_b);
}

// The longest decimal text of a 64-bit integer, with its sign.
constexpr int32_t MAX_TEXT = 20;

// "00" to "99": two digits per division.
const char DIGIT_PAIRS[] =
    "0001020304050607080910111213141516171819"
    "2021222324252627282930313233343536373839"
    "4041424344454647484950515253545556575859"
    "6061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The magnitude of a remainder of the signed value.
template <typename V>
int RemainderMagnitude(V in_value, int in_divisor)
{
    const int r = static_cast<int>(in_value % in_divisor);
    return r < 0 ? -r : r;
}

// The decimal text, right-aligned in a scratch area ending at out_end; the
// digits come from the remainders of the signed value, so the minimum of a
// signed type needs no negated copy. Returns the first character.
// Two digits per division, into the stack area and then one copy, rather
// than digit by digit in the application's buffer and a reversal: an integer
// column fetched as text costs half the divisions, and the buffer ends up
// holding the same bytes (the whole text, or the fragment a short buffer
// gets, written below in the order the digit loop would have written it).
template <typename V>
char* FormatDecimal(V in_value, char* out_end)
{
    char* p = out_end;
    V v = in_value;
    while (v >= 100 || (std::is_signed<V>::value && v <= static_cast<V>(-100))) {
        p -= 2;
        std::memcpy(p, DIGIT_PAIRS + 2 * RemainderMagnitude(v, 100), 2);
        v = static_cast<V>(v / 100);
    }
    const int last = RemainderMagnitude(v, 100);
    if (last >= 10) {
        p -= 2;
        std::memcpy(p, DIGIT_PAIRS + 2 * last, 2);
    } else {
        *--p = static_cast<char>('0' + last);
    }
    if (in_value < 0)
        *--p = '-';
    return p;
}

// The magnitude of the value as an unsigned 64-bit number.
template <typename V>
unsigned long long Magnitude(V in_value)
{
    const unsigned long long m = static_cast<unsigned long long>(in_value);
    return in_value < 0 ? 0ULL - m : m;
}

}  // namespace IntegerSourceToC

// The leading precision first, then the field limit; the signed 32-bit and
// 64-bit sources keep their own results for a magnitude past the limit
// (which only a leading precision of 10 or more lets through).
template <typename V, TDWType T>
void NumericTypesConversion::ConvertIntToSingleFieldInterval(V in_value, void* out_target,
                                                             int32_t& io_targetLength,
                                                             uint32_t in_leadingPrecision,
                                                             IConversionListener& in_listener)
{
    using namespace IntegerSourceToC;
    const bool negative = in_value < 0;
    SQL_INTERVAL_STRUCT interval;
    if (!StartSingleFieldInterval(negative, io_targetLength, interval, in_listener))
        return;
    interval.interval_type = IntervalCode(T);
    const unsigned long long magnitude = Magnitude(in_value);
    if (NumberConverter::GetNumberOfDigits(in_value) > in_leadingPrecision) {
        in_listener.Post(ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(
            in_value != 0 ? CONV_OVERFLOW_TOO_LARGE : CONV_OVERFLOW_TOO_SMALL));
    } else if (sizeof(V) >= 4 && magnitude > MAX_INTERVAL_FIELD) {
        if constexpr (std::is_same<V, int>::value) {
            SetSingleField(T, static_cast<uint32_t>(magnitude), interval);
            in_listener.Post(ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(
                negative ? CONV_OVERFLOW_TOO_SMALL : CONV_OVERFLOW_TOO_LARGE));
        } else if constexpr (std::is_same<V, long long>::value) {
            SetSingleField(T, static_cast<uint32_t>(magnitude & 0xFFFFFFFFULL), interval);
            in_listener.Post(ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_TOO_LARGE));
        } else {
            in_listener.Post(ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_TOO_LARGE));
        }
    } else {
        SetSingleField(T, static_cast<uint32_t>(magnitude), interval);
    }
    if (out_target)
        StoreValue(interval, out_target);
}

namespace IntegerSourceToC {

template <TDWType S, TDWType T, typename M>
void Run(const M& in_members, const void* in_source, int32_t, void* out_target,
         int32_t& io_targetLength, IConversionListener& in_listener)
{
    typedef typename SqlSource<S>::ValueType V;
    V value;
    std::memcpy(&value, in_source, sizeof(V));
    if constexpr (T == TDW_C_CHAR) {
        char scratch[MAX_TEXT + 1];
        const char* text = FormatDecimal(value, scratch + MAX_TEXT);
        const int32_t n = static_cast<int32_t>(scratch + MAX_TEXT - text);
        if (!out_target) {
            io_targetLength = n;
            return;
        }
        // Too short a buffer (the terminator included) is an error, never
        // a shortened number. It holds what the digit loop wrote before it
        // ran out of room: the sign, then the digits from the least
        // significant one, unterminated.
        io_targetLength = in_members.m_targetLength;
        if (in_members.m_targetLength <= n) {
            const uint32_t room = Room(in_members.m_targetLength);
            char* out = static_cast<char*>(out_target);
            uint32_t written = 0;
            const char* digit = text + n;
            if (room > 0 && *text == '-')
                out[written++] = '-';
            while (written < room)
                out[written++] = *--digit;
            PostNoDirection(in_listener);
            return;
        }
        std::memcpy(out_target, text, static_cast<size_t>(n));
        static_cast<char*>(out_target)[n] = '\0';
        io_targetLength = n;
    } else if constexpr (T == TDW_C_WCHAR) {
        char scratch[MAX_TEXT + 1];
        const char* text = FormatDecimal(value, scratch + MAX_TEXT);
        const int32_t n = static_cast<int32_t>(scratch + MAX_TEXT - text);
        io_targetLength =
            n * static_cast<int32_t>(EncodingInfo::GetNumBytesInCodeUnit(in_members.m_targetEncoding));
        if (!out_target)
            return;
        if (!WriteAsciiAsWide(text, static_cast<uint32_t>(n), out_target,
                              Room(in_members.m_targetLength), in_members.m_targetEncoding))
            PostNoDirection(in_listener);
    } else if constexpr (T == TDW_C_BINARY) {
        FixedToBinary(&value, static_cast<int32_t>(sizeof(V)), in_members.m_targetLength,
                      out_target, io_targetLength, in_listener);
    } else if constexpr (T == TDW_C_NUMERIC) {
        ExactToNumeric(TDWExactNumericType(value), in_members.m_precision, in_members.m_scale,
                       out_target, io_targetLength, in_listener);
    } else if constexpr (T == TDW_C_FLOAT || T == TDW_C_DOUBLE) {
        int32_t room = 0;
        if (!StartFixedTarget(CTarget<T>::Size, io_targetLength, room, in_listener))
            return;
        NotingListener noted(in_listener);
        Deliver(static_cast<typename CTarget<T>::ValueType>(value), noted, out_target, room,
                in_listener);
    } else if constexpr (T == TDW_C_BIT || IsIntegerTarget(T)) {
        typedef typename CTarget<T>::ValueType C;
        int32_t room = 0;
        if (!StartFixedTarget(CTarget<T>::Size, io_targetLength, room, in_listener))
            return;
        NotingListener noted(in_listener);
        if constexpr (S == TDW_SQL_UTINYINT && T == TDW_C_TINYINT) {
            // The one pair that stores the byte unchanged: 128 to 255 arrive
            // as the same bit pattern.
            Deliver(value, noted, out_target, room, in_listener);
            return;
        }
        constexpr C maximum = T == TDW_C_BIT ? 1 : std::numeric_limits<C>::max();
        constexpr C minimum = std::numeric_limits<C>::min();
        if (NumberLess(maximum, value)) {
            PostOutOfRange(false, noted);
            return;
        }
        if (NumberLess(value, minimum)) {
            PostOutOfRange(true, noted);
            return;
        }
        Deliver(static_cast<C>(value), noted, out_target, room, in_listener);
    } else if constexpr (IsSingleFieldInterval(T)) {
        NumericTypesConversion::ConvertIntToSingleFieldInterval<V, T>(
            value, out_target, io_targetLength, in_members.m_leadingPrecision, in_listener);
    } else {
        static_assert(IsIntervalTarget(T), "the integer targets are listed");
        RefuseFieldPair(in_listener);
    }
}

}  // namespace IntegerSourceToC

#define PLENTH_SQLTOC_INTEGER_DEFINE(S, T, M, H, R)                                       \
    PLENTH_SQLTOC_DEFINE_AS(IntegerSourceToC, S,                                          \
                            ((S == TDW_SQL_UTINYINT && T == TDW_C_TINYINT)                \
                                 ? T                                                      \
                                 : SqlToC::SignedTarget(T)),                              \
                            S, T, M)
PLENTH_SQLTOC_INTEGER_PAIRS(PLENTH_SQLTOC_INTEGER_DEFINE)
#undef PLENTH_SQLTOC_INTEGER_DEFINE

}  // namespace Support
}  // namespace Talvik
