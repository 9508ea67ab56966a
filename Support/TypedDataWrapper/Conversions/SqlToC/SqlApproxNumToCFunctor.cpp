// The floating-point sources (REAL a float, FLOAT and DOUBLE a double) into
// application buffers. FLOAT and DOUBLE share one conversion per target, and
// the ODBC TINYINT, SHORT and LONG that of the signed type of their width.
// NaN never reaches an integer conversion: it is 22003 without a direction
// at BIT and integer targets, and 22015 at the intervals.
// The fixed-size targets read the buffer length passed in (StartFixedTarget
// gives the reason).
#include "TypedDataWrapper/ConversionFunctors/SqlApproxNumToCFunctor.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "NumberConverter.h"
#include "SqlCommonToCFunctor.h"
#include "SqlFixedToCFunctor.h"
#include "TypedDataWrapper/Conversions/NumericTypesConversion.h"
#include "TypedDataWrapper/TDWExactNumericType.h"

namespace Talvik {
namespace Support {
namespace ApproxSourceToC {

using namespace SqlToC;

template <typename V>
void ToBit(V in_value, void* out_target, int32_t& io_targetLength, IConversionListener& in_listener)
{
    int32_t room = 0;
    if (!StartFixedTarget(1, io_targetLength, room, in_listener))
        return;
    NotingListener noted(in_listener);
    unsigned char bit = 0;
    if (std::isnan(in_value)) {
        PostNoDirection(noted);
    } else if (in_value >= 2) {
        PostOutOfRange(false, noted);
    } else if (in_value < 0) {
        PostOutOfRange(true, noted);
    } else {
        bit = in_value >= 1 ? 1 : 0;
        if (in_value != bit)
            noted.Post(ConversionResult::MAKE_FRACTIONAL_TRUNCATION(
                CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN));
    }
    Deliver(bit, noted, out_target, room, in_listener);
}

// NaN and the infinities are no decimal number: out of range by the sign
// bit; any other value is first held with 9 (float) or 17 (double)
// significant digits.
template <typename V>
void ToNumeric(V in_value, int16_t in_precision, int16_t in_scale, void* out_target,
               int32_t& io_targetLength, IConversionListener& in_listener)
{
    if (!std::isfinite(in_value)) {
        int32_t room = 0;
        if (StartFixedTarget(static_cast<int32_t>(sizeof(SQL_NUMERIC_STRUCT)), io_targetLength,
                             room, in_listener))
            PostOutOfRange(std::signbit(in_value), in_listener);
        return;
    }
    ExactToNumeric(TDWExactNumericType(in_value), in_precision, in_scale, out_target,
                   io_targetLength, in_listener);
}

template <TDWType T, typename V>
void ToSingleFieldInterval(V in_value, uint32_t in_leadingPrecision, int16_t in_fractionalPrecision,
                           void* out_target, int32_t& io_targetLength,
                           IConversionListener& in_listener)
{
    SQL_INTERVAL_STRUCT interval;
    if (!StartSingleFieldInterval(in_value < 0, io_targetLength, interval, in_listener))
        return;
    interval.interval_type = IntervalCode(T);
    const V a = std::fabs(in_value);
    // The field limit holds at every leading precision, also for REAL (whose
    // nearest value to 999999999 is 1e9); a NaN never becomes a field.
    if (std::isnan(a) || static_cast<double>(a) > MAX_INTERVAL_FIELD) {
        in_listener.Post(ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_TOO_LARGE));
    } else {
        const uint32_t whole = static_cast<uint32_t>(a);
        if (NumberConverter::GetNumberOfDigits(whole) > in_leadingPrecision) {
            in_listener.Post(
                ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_TOO_LARGE));
        } else {
            SetSingleField(T, whole, interval);
            if constexpr (T == TDW_C_INTERVAL_SECOND) {
                // The fraction field holds at most nine digits.
                const int digits = in_fractionalPrecision < 0   ? 0
                                   : in_fractionalPrecision > 9 ? 9
                                                                : in_fractionalPrecision;
                const V f = static_cast<V>(static_cast<double>(a) - std::floor(static_cast<double>(a)));
                const V t = f * static_cast<V>(std::pow(static_cast<V>(10), static_cast<V>(digits)));
                const uint32_t fraction = static_cast<uint32_t>(t);
                interval.intval.day_second.fraction = fraction;
                if (t > static_cast<V>(fraction))
                    in_listener.Post(ConversionResult::MAKE_FRACTIONAL_TRUNCATION(
                        CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN));
            } else if (a != std::floor(a)) {
                in_listener.Post(ConversionResult::MAKE_FRACTIONAL_TRUNCATION(
                    CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN));
            }
        }
    }
    if (out_target)
        StoreValue(interval, out_target);
}

template <TDWType S, TDWType T, typename M>
void Run(const M& in_members, const void* in_source, int32_t in_sourceLength, void* out_target,
         int32_t& io_targetLength, IConversionListener& in_listener)
{
    typedef typename SqlSource<S>::ValueType V;
    V value;
    std::memcpy(&value, in_source, sizeof(V));
    if constexpr (T == TDW_C_CHAR) {
        // NaN and the infinities are whole words; exponent text is written
        // whole or refused; fraction digits that do not fit are cut (01S07).
        ApproxNumTypesConversion::ConvertToChar<S, true>(in_source, in_sourceLength,
                                                        static_cast<char*>(out_target),
                                                        io_targetLength, &in_listener);
    } else if constexpr (T == TDW_C_WCHAR) {
        ApproxNumTypesConversion::ConvertToWChar<S, true>(in_source, in_sourceLength, out_target,
                                                         io_targetLength,
                                                         in_members.m_targetEncoding,
                                                         &in_listener);
    } else if constexpr (T == TDW_C_BINARY) {
        FixedToBinary(&value, static_cast<int32_t>(sizeof(V)), in_members.m_targetLength,
                      out_target, io_targetLength, in_listener);
    } else if constexpr (T == TDW_C_BIT) {
        ToBit(value, out_target, io_targetLength, in_listener);
    } else if constexpr (T == TDW_C_NUMERIC) {
        ToNumeric(value, in_members.m_precision, in_members.m_scale, out_target, io_targetLength,
                  in_listener);
    } else if constexpr (IsIntegerTarget(T)) {
        typename CTarget<T>::ValueType whole = 0;
        int32_t room = 0;
        if (!StartFixedTarget(CTarget<T>::Size, io_targetLength, room, in_listener))
            return;
        NotingListener noted(in_listener);
        ApproxNumTypesConversion::ConvertToInt(value, whole, &noted);
        Deliver(whole, noted, out_target, room, in_listener);
    } else if constexpr (T == TDW_C_FLOAT) {
        int32_t room = 0;
        if (!StartFixedTarget(CTarget<T>::Size, io_targetLength, room, in_listener))
            return;
        if (out_target)
            StoreValue(static_cast<float>(value), out_target);
        // A finite double beyond the float range is an error; the narrowed
        // value (the largest float or an infinity) stays. NaN and the
        // infinities are written as themselves.
        if constexpr (sizeof(V) > sizeof(float)) {
            if (std::isfinite(value) && value > FLT_MAX)
                PostOutOfRange(false, in_listener);
            else if (std::isfinite(value) && value < -FLT_MAX)
                PostOutOfRange(true, in_listener);
        }
    } else if constexpr (T == TDW_C_DOUBLE) {
        int32_t room = 0;
        if (!StartFixedTarget(CTarget<T>::Size, io_targetLength, room, in_listener))
            return;
        NotingListener noted(in_listener);
        Deliver(static_cast<double>(value), noted, out_target, room, in_listener);
    } else if constexpr (IsSingleFieldInterval(T)) {
        ToSingleFieldInterval<T>(value, in_members.m_leadingPrecision,
                                 in_members.m_fractionalPrecision, out_target, io_targetLength,
                                 in_listener);
    } else {
        static_assert(IsIntervalTarget(T), "the floating-point targets are listed");
        RefuseFieldPair(in_listener);
    }
}

}  // namespace ApproxSourceToC

#define PLENTH_SQLTOC_APPROX_DEFINE(S, T, M, H, R)                                          \
    PLENTH_SQLTOC_DEFINE_AS(ApproxSourceToC, (S == TDW_SQL_REAL ? S : TDW_SQL_DOUBLE),      \
                            SqlToC::SignedTarget(T), S, T, M)
PLENTH_SQLTOC_APPROX_PAIRS(PLENTH_SQLTOC_APPROX_DEFINE)
#undef PLENTH_SQLTOC_APPROX_DEFINE

}  // namespace Support
}  // namespace Talvik
