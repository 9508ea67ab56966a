// SQL_C_NUMERIC and the integer C types into SQL values. A structure is read
// as its exact value at the application's scale. Integer sources into
// integers are range-checked from the two types' limits (SQL_C_TINYINT only
// copies its byte); text and the DAY to YEAR intervals of both go through
// the exact-value primitives, with the application's scale applied to the
// 1- and 2-byte integer sources.
#include "TypedDataWrapper/ConversionFunctors/CNumericToSqlFunctor.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include "CCommonToSqlFunctor.h"
#include "ErrorException.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/Conversions/NumericTypesConversion.h"
#include "TypedDataWrapper/Conversions/TextScan.h"
#include "NumberConverter.h"
#include "TypedDataWrapper/IConversionListener.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"

namespace Talvik {
namespace Support {
namespace CExactToSql {

void PostOutOfRange(IConversionListener& in_listener, TypeConversionOverflowSpecifier in_direction)
{
    in_listener.Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(in_direction));
}

// Passes results on, holding back NUMERIC_OUT_OF_RANGE until the text step
// tells which step posted it.
class OutOfRangeHold : public IConversionListener {
public:
    explicit OutOfRangeHold(IConversionListener& in_next) : m_next(in_next) {}

    void Post(const ConversionResult& in_result) override
    {
        if (in_result.m_conversionState == CONV_NUMERIC_OUT_OF_RANGE && !m_held)
            m_held.reset(in_result.Clone());
        else
            m_next.Post(in_result);
    }
    // Nothing written: the room was too short for the digits, 22001 toward a
    // column. Written: the text failed to widen into the column's encoding,
    // which is out of range and no truncation.
    void Release(bool in_written)
    {
        if (!m_held)
            return;
        if (in_written)
            m_next.Post(*m_held);
        else
            m_next.Post(ConversionResult::MAKE_STRING_TRUNCATION_ERR());
    }

private:
    IConversionListener& m_next;
    std::unique_ptr<ConversionResult> m_held;
};

// An exact value as text: whole or refused in its integer digits, the
// fraction cut with 01004. With in_shortIsTruncation a room too short for
// the digits is 22001 instead of NUMERIC_OUT_OF_RANGE.
template <TDWType S, typename F>
void Text(const F& in_functor, const TDWExactNumericType& in_value, void* out_target,
          int32_t& io_targetLength, IConversionListener& in_listener, bool in_keepLeadingZero,
          bool in_truncateZero, bool in_shortIsTruncation = false)
{
    io_targetLength = static_cast<int32_t>(in_functor.m_targetLength);
    int32_t length = static_cast<int32_t>(in_functor.m_targetLength);
    OutOfRangeHold hold(in_listener);
    IConversionListener* listener = in_shortIsTruncation ? &hold : &in_listener;
    bool written;
    if constexpr (CToSql::IsNarrowTextTarget(S)) {
        written = NumericTypesConversion::ConvertExactNumericToChar(
            &in_value, 0, static_cast<char*>(out_target), length, listener, in_keepLeadingZero,
            in_truncateZero, false);
    } else {
        written = NumericTypesConversion::ConvertExactNumericToWChar(
            &in_value, 0, out_target, length, in_functor.m_targetEncoding, listener,
            in_keepLeadingZero, in_truncateZero, false);
    }
    hold.Release(written);
    if (written)
        io_targetLength = length;
}

// An exact value into DAY, HOUR, MINUTE, MONTH or YEAR. The sign is set
// aside first and the primitive gets the magnitude, so an overflow is
// INTERVAL_FIELD_OVERFLOW(0) and a cut fraction FRACTIONAL_TRUNCATION(1)
// for a negative value too; the negative flag is set also when nothing else
// is written.
template <typename F>
void SingleField(const F& in_functor, TDWExactNumericType in_value, void* out_target,
                 int32_t& io_targetLength, IConversionListener& in_listener)
{
    TDWSingleFieldInterval interval;
    if (out_target)
        std::memcpy(&interval, out_target, sizeof(interval));
    const bool negative = in_value.IsNegative() && !in_value.IsZero();
    if (in_value.IsNegative())
        -in_value;
    const uint32_t leading = in_functor.m_leadingPrecision;
    NumericTypesConversion::ConvertCNumToSqlSingleFieldInterval(
        in_value, interval, io_targetLength,
        static_cast<int16_t>(leading > 32767u ? 32767u : leading), &in_listener);
    interval.IsNegative = negative;
    CToSql::Store(interval, out_target);
}

}  // namespace CExactToSql

namespace CIntegerToSql {

template <TDWType C>
struct Source;
template <> struct Source<TDW_C_STINYINT> { using T = int8_t; };
template <> struct Source<TDW_C_UTINYINT> { using T = uint8_t; };
template <> struct Source<TDW_C_TINYINT> { using T = int8_t; };
template <> struct Source<TDW_C_SSHORT> { using T = int16_t; };
template <> struct Source<TDW_C_SHORT> { using T = int16_t; };
template <> struct Source<TDW_C_USHORT> { using T = uint16_t; };
template <> struct Source<TDW_C_SLONG> { using T = int32_t; };
template <> struct Source<TDW_C_LONG> { using T = int32_t; };
template <> struct Source<TDW_C_ULONG> { using T = uint32_t; };
template <> struct Source<TDW_C_SBIGINT> { using T = int64_t; };
template <> struct Source<TDW_C_UBIGINT> { using T = uint64_t; };


// Only the 1- and 2-byte sources carry the application's scale.
template <typename T>
constexpr bool TakesScale()
{
    return sizeof(T) <= 2;
}

template <typename T>
TDWExactNumericType Exact(T in_value, int16_t in_scale)
{
    if constexpr (TakesScale<T>())
        return TDWExactNumericType(static_cast<int>(in_value), static_cast<int>(in_scale));
    else if constexpr (std::is_signed<T>::value)
        return TDWExactNumericType(static_cast<long long>(in_value));
    else
        return TDWExactNumericType(static_cast<unsigned long long>(in_value));
}

template <typename T>
bool IsNegative(T in_value)
{
    if constexpr (std::is_signed<T>::value)
        return in_value < 0;
    else
        return false;
}

template <typename T>
uint64_t Magnitude(T in_value)
{
    if constexpr (std::is_signed<T>::value)
        return in_value < 0 ? 0 - static_cast<uint64_t>(in_value) : static_cast<uint64_t>(in_value);
    else
        return static_cast<uint64_t>(in_value);
}

// 0 when the value fits D, else the overflow specifier.
template <typename D, typename T>
int OutOfRange(T in_value)
{
    if (IsNegative(in_value)) {
        if (!std::is_signed<D>::value ||
            static_cast<int64_t>(in_value) < static_cast<int64_t>(std::numeric_limits<D>::min()))
            return CONV_OVERFLOW_TOO_SMALL + 1;
        return 0;
    }
    return static_cast<uint64_t>(in_value) > static_cast<uint64_t>(std::numeric_limits<D>::max())
               ? CONV_OVERFLOW_TOO_LARGE + 1
               : 0;
}

using CExactToSql::PostOutOfRange;

uint32_t DigitCount(uint64_t in_value)
{
    uint32_t digits = 1;
    for (; in_value >= 10; in_value /= 10)
        ++digits;
    return digits;
}

template <TDWType C, TDWType S, typename M>
void Run(const M& in_members, const void* in_source, int32_t, void* out_target,
         int32_t& io_targetLength, IConversionListener& in_listener, bool in_keepLeadingZero = false,
         bool in_truncateZero = false)
{
    using T = typename Source<C>::T;
    T value;
    std::memcpy(&value, in_source, sizeof(T));
    if constexpr (CToSql::IsNarrowTextTarget(S) || CToSql::IsWideTextTarget(S)) {
        // ODBC's C-to-SQL table: more digits than the column holds is 22001;
        // out of range (22003) there would answer a wrong SQLSTATE. A text
        // that fails to widen stays out of range. (It cannot, as written: the
        // text is measured for the room it is widened into.)
        CExactToSql::Text<S>(in_members, Exact(value, in_members.m_sourceScale), out_target,
                             io_targetLength, in_listener, in_keepLeadingZero, in_truncateZero,
                             true);
    } else if constexpr (S == TDW_SQL_BIT) {
        io_targetLength = 1;
        if (IsNegative(value))
            PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_SMALL);
        else if (value > 1)
            PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_LARGE);
        else
            CToSql::Store(static_cast<unsigned char>(value), out_target);
    } else if constexpr (S == TDW_SQL_NUMERIC || S == TDW_SQL_DECIMAL) {
        io_targetLength = static_cast<int32_t>(sizeof(TDWExactNumericType));
        const TDWExactNumericType exact = Exact(value, 0);
        CToSql::Store(exact, out_target);
        if (CToSql::ExceedsColumnPrecision(in_members.m_precision, exact.GetPrecision()))
            PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
    } else if constexpr (CToSql::IsIntegerTarget(S)) {
        using D = typename CToSql::IntegerOf<S>::Type;
        if constexpr (C == TDW_C_TINYINT) {
            // Never checked: the byte, widened as a signed value.
            CToSql::Store(static_cast<D>(value), out_target);
        } else {
            if (const int out = OutOfRange<D>(value)) {
                PostOutOfRange(in_listener, static_cast<TypeConversionOverflowSpecifier>(out - 1));
                return;
            }
            CToSql::Store(static_cast<D>(value), out_target);
        }
        io_targetLength = static_cast<int32_t>(sizeof(D));
    } else if constexpr (S == TDW_SQL_REAL) {
        io_targetLength = 4;
        CToSql::Store(static_cast<float>(value), out_target);
    } else if constexpr (S == TDW_SQL_FLOAT || S == TDW_SQL_DOUBLE) {
        io_targetLength = 8;
        CToSql::Store(static_cast<double>(value), out_target);
    } else if constexpr (S == TDW_SQL_INTERVAL_SECOND) {
        io_targetLength = static_cast<int32_t>(sizeof(TDWSecondInterval));
        const bool negative = IsNegative(value);
        const uint64_t magnitude = Magnitude(value);
        // The seconds field holds at most nine digits, whichever the sign.
        if (static_cast<int32_t>(DigitCount(magnitude)) > in_members.m_leadingPrecision ||
            magnitude > 999999999u) {
            in_listener.Post(ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(
                negative ? CONV_OVERFLOW_TOO_SMALL : CONV_OVERFLOW_TOO_LARGE));
            return;
        }
        CToSql::Store(TDWSecondInterval(static_cast<uint32_t>(magnitude), 0, negative), out_target);
    } else {
        static_assert(S == TDW_SQL_INTERVAL_DAY || S == TDW_SQL_INTERVAL_HOUR ||
                          S == TDW_SQL_INTERVAL_MINUTE || S == TDW_SQL_INTERVAL_MONTH ||
                          S == TDW_SQL_INTERVAL_YEAR,
                      "no conversion for this target");
        CExactToSql::SingleField(in_members, Exact(value, in_members.m_sourceScale), out_target,
                                 io_targetLength, in_listener);
    }
}

}  // namespace CIntegerToSql

namespace CNumericToSql {

using CExactToSql::PostOutOfRange;

TypeConversionOverflowSpecifier BySign(const TDWExactNumericType& in_value)
{
    return in_value.IsPositive() ? CONV_OVERFLOW_TOO_LARGE : CONV_OVERFLOW_TOO_SMALL;
}

// The structure's value at the application's scale: the sixteen bytes are
// the magnitude, little-endian; only sign byte 1 is positive, and zero never
// is negative.
TDWExactNumericType ValueOf(const void* in_source, int16_t in_scale)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(in_source);
    const unsigned char* magnitude = bytes + 3;
    bool zero = true;
    for (int i = 0; i < 16; ++i)
        zero = zero && magnitude[i] == 0;
    return TDWExactNumericType(magnitude, 16, zero || bytes[2] == 1, in_scale);
}

template <TDWType C, TDWType S, typename F>
void Run(const F& in_functor, const void* in_source, int32_t, void* out_target,
         int32_t& io_targetLength, IConversionListener& in_listener, bool in_keepLeadingZero = false,
         bool in_truncateZero = false)
{
    static_assert(C == TDW_C_NUMERIC, "the SQL_C_NUMERIC source");
    TDWExactNumericType value = ValueOf(in_source, in_functor.m_sourceScale);
    if constexpr (CToSql::IsNarrowTextTarget(S) || CToSql::IsWideTextTarget(S)) {
        CExactToSql::Text<S>(in_functor, value, out_target, io_targetLength, in_listener,
                             in_keepLeadingZero, in_truncateZero);
    } else if constexpr (S == TDW_SQL_NUMERIC || S == TDW_SQL_DECIMAL) {
        io_targetLength = static_cast<int32_t>(sizeof(TDWExactNumericType));
        // The direction is the structure's: a cut can leave zero.
        const TypeConversionOverflowSpecifier direction = BySign(value);
        // Dropping digits to fit the column's scale is an error, not a cut.
        bool refused = false;
        if (in_functor.m_scale != in_functor.m_sourceScale) {
            try {
                bool outOfRange = false;
                refused = value.SetScale(in_functor.m_scale, outOfRange) || outOfRange;
            } catch (const ErrorException&) {
                refused = true;
            }
        }
        CToSql::Store(value, out_target);
        if (refused) {
            PostOutOfRange(in_listener, direction);
            return;
        }
        // A value within the application's declared precision passes.
        if (S == TDW_SQL_NUMERIC && in_functor.m_precision < in_functor.m_sourcePrecision &&
            CToSql::ExceedsColumnPrecision(in_functor.m_precision, value.GetPrecision()))
            PostOutOfRange(in_listener, direction);
    } else if constexpr (CToSql::IsIntegerTarget(S)) {
        using D = typename CToSql::IntegerOf<S>::Type;
        io_targetLength = static_cast<int32_t>(sizeof(D));
        bool overflow = false;
        const D whole = TextScan::GetInteger<D>(value, overflow);
        CToSql::Store(overflow ? D(0) : whole, out_target);
        if (overflow) {
            PostOutOfRange(in_listener, BySign(value));
        } else if (value.HasFraction()) {
            // Stored truncated toward zero. The dropped fraction is reported
            // (a warning), so that a value that lost digits is never taken
            // as stored whole.
            in_listener.Post(ConversionResult::MAKE_FRACTIONAL_TRUNCATION(
                value.IsPositive() ? CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN
                                   : CONV_FRACTIONAL_TRUNCATION_ROUNDED_UP));
        }
    } else if constexpr (S == TDW_SQL_REAL || S == TDW_SQL_FLOAT || S == TDW_SQL_DOUBLE) {
        bool overflow = false;
        if constexpr (S == TDW_SQL_REAL) {
            io_targetLength = 4;
            const float single = value.GetSingle(overflow);
            CToSql::Store(overflow ? 0.0f : single, out_target);
        } else {
            io_targetLength = 8;
            const double dbl = value.GetDouble(overflow);
            CToSql::Store(overflow ? 0.0 : dbl, out_target);
        }
        if (overflow)
            PostOutOfRange(in_listener, BySign(value));
    } else if constexpr (S == TDW_SQL_BIT) {
        io_targetLength = 1;
        if (!value.IsPositive()) {
            PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_SMALL);
            return;
        }
        bool overflow = false;
        const uint8_t whole = value.GetUInt8(overflow);
        if (overflow || whole >= 2) {
            PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_LARGE);
            return;
        }
        CToSql::Store(whole, out_target);
        // The specifier is the bit written.
        if (value.HasFraction()) {
            in_listener.Post(ConversionResult::MAKE_FRACTIONAL_TRUNCATION(
                whole ? CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN
                      : CONV_FRACTIONAL_TRUNCATION_ROUNDED_UP));
        }
    } else if constexpr (S == TDW_SQL_INTERVAL_SECOND) {
        io_targetLength = static_cast<int32_t>(sizeof(TDWSecondInterval));
        const bool negative = !value.IsPositive();
        bool overflow = false;
        const int64_t whole = value.GetInt64(overflow);
        const uint64_t magnitude =
            whole < 0 ? 0 - static_cast<uint64_t>(whole) : static_cast<uint64_t>(whole);
        // Only the digits before the point count against the leading precision.
        if (overflow || magnitude > 999999999u ||
            NumberConverter::GetNumberOfDigits(static_cast<uint32_t>(magnitude)) >
                in_functor.m_leadingPrecision) {
            // The sign is set aside first: only the negative flag is written.
            if (out_target) {
                TDWSecondInterval target;
                std::memcpy(&target, out_target, sizeof(target));
                target.IsNegative = negative;
                CToSql::Store(target, out_target);
            }
            in_listener.Post(ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_TOO_LARGE));
            return;
        }
        uint32_t fraction = 0;
        bool truncated = false;
        if (in_functor.m_sourceScale > 0) {
            const int16_t p = in_functor.m_fractionalPrecision < 0 ? 0
                              : in_functor.m_fractionalPrecision > 9
                                  ? 9
                                  : in_functor.m_fractionalPrecision;
            bool fractionOverflow = false;
            fraction = value.GetFraction(truncated, fractionOverflow, static_cast<unsigned short>(p));
            if (fractionOverflow) {
                fraction = 0;
                truncated = false;
            }
        }
        CToSql::Store(TDWSecondInterval(static_cast<uint32_t>(magnitude), fraction, negative),
                      out_target);
        if (truncated) {
            in_listener.Post(ConversionResult::MAKE_FRACTIONAL_TRUNCATION(
                CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN));
        }
    } else {
        CExactToSql::SingleField(in_functor, value, out_target, io_targetLength, in_listener);
    }
}

}  // namespace CNumericToSql

#define PLENTH_CNUMERIC_DEFINE(C, S, M, H) PLENTH_CTOSQL_DEFINE_BY_SOURCE(CNumericToSql, C, S, M, H)
PLENTH_CTOSQL_NUMERIC_PAIRS(PLENTH_CNUMERIC_DEFINE)

#define PLENTH_CINTEGER_DEFINE(C, S, M, H) PLENTH_CTOSQL_DEFINE_BY_SOURCE(CIntegerToSql, C, S, M, H)
PLENTH_CTOSQL_INTEGER_PAIRS(PLENTH_CINTEGER_DEFINE)

}  // namespace Support
}  // namespace Talvik
