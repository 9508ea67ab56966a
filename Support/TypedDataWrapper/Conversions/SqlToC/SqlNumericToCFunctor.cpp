// The exact numeric sources (a TDWExactNumericType) into application
// buffers. NUMERIC and DECIMAL share one conversion per target, and the
// ODBC TINYINT, SHORT and LONG that of the signed type of their width.
#include "TypedDataWrapper/ConversionFunctors/SqlNumericToCFunctor.h"

#include <cstddef>
#include <cstring>
#include <memory>

#include "NumberConverter.h"
#include "SqlCommonToCFunctor.h"
#include "SqlFixedToCFunctor.h"
#include "TypedDataWrapper/Conversions/NumericTypesConversion.h"
#include "TypedDataWrapper/TDWExactNumericType.h"

namespace Talvik {
namespace Support {
namespace ExactSourceToC {

using namespace SqlToC;

// The storage image of SQL_C_BINARY: exponent, fourteen magnitude words,
// their count, the sign and the validity flag.
constexpr int32_t IMAGE_SIZE = 68;
static_assert(sizeof(TDWExactNumericType) == IMAGE_SIZE, "the exact numeric image is 68 bytes");

bool IsNegativeValue(const TDWExactNumericType& in_value)
{
    return in_value.IsNegative() && !in_value.IsZero();
}

// A scratch area for the text of a null target, on the stack when small.
class TextScratch {
public:
    explicit TextScratch(int32_t in_size)
    {
        if (in_size > static_cast<int32_t>(sizeof(m_stack)))
            m_heap.reset(new char[static_cast<size_t>(in_size)]);
    }
    char* Get() { return m_heap ? m_heap.get() : m_stack; }

private:
    char m_stack[96];
    std::unique_ptr<char[]> m_heap;
};

void ToBinary(const TDWExactNumericType& in_value, int32_t in_targetLength, void* out_target,
              int32_t& io_targetLength, IConversionListener& in_listener)
{
    io_targetLength = in_targetLength;
    if (in_targetLength < IMAGE_SIZE) {
        PostNoDirection(in_listener);
        return;
    }
    io_targetLength = IMAGE_SIZE;
    if (!out_target)
        return;
    unsigned char image[IMAGE_SIZE];
    std::memcpy(image, &in_value, sizeof(image));
    // The padding bytes are written as zeros.
    image[62] = image[63] = 0;
    image[66] = image[67] = 0;
    std::memcpy(out_target, image, sizeof(image));
}

// 0 and 1 are written, values between them and 2 are cut (specifier 0
// below 1, 1 above 1), the rest is out of range.
void ToBit(const TDWExactNumericType& in_value, void* out_target, int32_t& io_targetLength,
           IConversionListener& in_listener)
{
    int32_t room = 0;
    if (!StartFixedTarget(1, io_targetLength, room, in_listener))
        return;
    NotingListener noted(in_listener);
    unsigned char bit = 0;
    if (in_value.IsZero()) {
        bit = 0;
    } else if (in_value == 1) {
        bit = 1;
    } else if (in_value < 0) {
        PostOutOfRange(true, noted);
    } else if (in_value >= 2) {
        PostOutOfRange(false, noted);
    } else if (in_value < 1) {
        bit = 0;
        noted.Post(ConversionResult::MAKE_FRACTIONAL_TRUNCATION(CONV_FRACTIONAL_TRUNCATION_ROUNDED_UP));
    } else {
        bit = 1;
        noted.Post(
            ConversionResult::MAKE_FRACTIONAL_TRUNCATION(CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN));
    }
    Deliver(bit, noted, out_target, room, in_listener);
}

template <TDWType T>
void ToSingleFieldInterval(const TDWExactNumericType& in_value, uint32_t in_leadingPrecision,
                           int16_t in_fractionalPrecision, void* out_target,
                           int32_t& io_targetLength, IConversionListener& in_listener)
{
    const bool negative = IsNegativeValue(in_value);
    SQL_INTERVAL_STRUCT interval;
    if (!StartSingleFieldInterval(negative, io_targetLength, interval, in_listener))
        return;
    TDWExactNumericType magnitude(in_value);
    if (magnitude.IsNegative())
        -magnitude;
    bool overflow = false;
    const int32_t whole = magnitude.GetInt32(overflow);
    if (overflow || static_cast<uint32_t>(whole) > MAX_INTERVAL_FIELD ||
        NumberConverter::GetNumberOfDigits(whole) > in_leadingPrecision) {
        // Only the sign is kept.
        in_listener.Post(ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(
            negative ? CONV_OVERFLOW_TOO_SMALL : CONV_OVERFLOW_TOO_LARGE));
    } else {
        interval.interval_type = IntervalCode(T);
        SetSingleField(T, static_cast<uint32_t>(whole), interval);
        if constexpr (T == TDW_C_INTERVAL_SECOND) {
            if (in_value.GetScale() > 0) {
                // The fraction field holds at most nine digits.
                const int16_t digits = in_fractionalPrecision < 0   ? 0
                                       : in_fractionalPrecision > 9 ? 9
                                                                    : in_fractionalPrecision;
                bool truncated = false;
                bool fractionOverflow = false;
                interval.intval.day_second.fraction = magnitude.GetFraction(
                    truncated, fractionOverflow, static_cast<unsigned short>(digits));
                if (truncated)
                    in_listener.Post(ConversionResult::MAKE_FRACTIONAL_TRUNCATION(
                        CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN));
            }
        } else if (in_value.HasFraction()) {
            PostFractionalTruncation(negative, in_listener);
        }
    }
    if (out_target)
        StoreValue(interval, out_target);
}

template <TDWType S, TDWType T, typename M>
void Run(const M& in_members, const void* in_source, int32_t, void* out_target,
         int32_t& io_targetLength, IConversionListener& in_listener)
{
    const TDWExactNumericType& value = *static_cast<const TDWExactNumericType*>(in_source);
    if constexpr (T == TDW_C_CHAR) {
        TextScratch scratch(out_target ? 0 : NumericTypesConversion::GetExactNumericTextBound(value));
        NumericTypesConversion::ConvertExactNumericToChar(
            &value, 0, out_target ? static_cast<char*>(out_target) : scratch.Get(),
            io_targetLength, &in_listener, in_members.m_keepLeadingZero,
            in_members.m_truncateZero, true);
    } else if constexpr (T == TDW_C_WCHAR) {
        NumericTypesConversion::ConvertExactNumericToWChar(
            &value, 0, out_target, io_targetLength, in_members.m_targetEncoding, &in_listener,
            in_members.m_keepLeadingZero, in_members.m_truncateZero, true);
    } else if constexpr (T == TDW_C_BINARY) {
        ToBinary(value, in_members.m_targetLength, out_target, io_targetLength, in_listener);
    } else if constexpr (T == TDW_C_BIT) {
        ToBit(value, out_target, io_targetLength, in_listener);
    } else if constexpr (T == TDW_C_NUMERIC) {
        ExactToNumeric(value, in_members.m_precision, in_members.m_scale, out_target,
                       io_targetLength, in_listener);
    } else if constexpr (IsIntegerTarget(T)) {
        typedef typename CTarget<T>::ValueType C;
        int32_t room = 0;
        if (!StartFixedTarget(CTarget<T>::Size, io_targetLength, room, in_listener))
            return;
        NotingListener noted(in_listener);
        C whole = 0;
        if (NumericTypesConversion::CheckAndGetOutputValue(value, &noted, whole))
            NumericTypesConversion::CheckFractTruncation<C>(value, &noted);
        Deliver(whole, noted, out_target, room, in_listener);
    } else if constexpr (T == TDW_C_FLOAT || T == TDW_C_DOUBLE) {
        int32_t room = 0;
        if (!StartFixedTarget(CTarget<T>::Size, io_targetLength, room, in_listener))
            return;
        NotingListener noted(in_listener);
        bool overflow = false;
        typename CTarget<T>::ValueType number;
        if constexpr (T == TDW_C_FLOAT)
            number = value.GetSingle(overflow);
        else
            number = value.GetDouble(overflow);
        if (overflow)
            PostOutOfRange(IsNegativeValue(value), noted);
        Deliver(number, noted, out_target, room, in_listener);
    } else if constexpr (IsSingleFieldInterval(T)) {
        ToSingleFieldInterval<T>(value, in_members.m_leadingPrecision,
                                 in_members.m_fractionalPrecision, out_target, io_targetLength,
                                 in_listener);
    } else {
        static_assert(IsIntervalTarget(T), "the exact numeric targets are listed");
        RefuseFieldPair(in_listener);
    }
}

}  // namespace ExactSourceToC

#define PLENTH_SQLTOC_NUMERIC_DEFINE(S, T, M, H, R) \
    PLENTH_SQLTOC_DEFINE_AS(ExactSourceToC, TDW_SQL_NUMERIC, SqlToC::SignedTarget(T), S, T, M)
PLENTH_SQLTOC_NUMERIC_PAIRS(PLENTH_SQLTOC_NUMERIC_DEFINE)
#undef PLENTH_SQLTOC_NUMERIC_DEFINE

}  // namespace Support
}  // namespace Talvik
