/*
 * Converts between integers, floating-point numbers, BIT and the exact numeric type. A Convert
 * first lets TakeNull settle a NULL source, then reads the value, tests it against what the target
 * can hold and stores it. Integer pairs are split over four classes by which bounds need testing,
 * so each does only the comparisons its types call for. The result is null on success and
 * otherwise a new ConversionResult for the caller: a refusal, or a warning about a cut fraction
 * with the value stored. The instantiations at the end fix which type pairs exist.
 */
#include "TypedDataWrapper/Conversions/SqlToSqlNumberConverters.h"

#include <sql.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <type_traits>

#include "SqlToSqlFrame.h"
#include "TextScan.h"
#include "TypedDataWrapper/Conversions/NumericTypesConversion.h"
#include "TypedDataWrapper/SingleRowConversionListener.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/TDWExactNumericType.h"

namespace Talvik {
namespace Support {

using namespace SqlToSql;

namespace {

template <typename T>
void SetFixedLength(SqlData& io_target)
{
    io_target.SetConvertedLength(static_cast<uint32_t>(sizeof(T)));
}

// Exact comparisons of two integers of any kinds.
template <typename S, typename T>
bool BelowMinimumOf(S in_value)
{
    // Comparing a signed with an unsigned value directly would turn -1 into a huge number. So each
    // mix of signedness gets its own branch, and only two signed types are compared, both widened
    // to long long.
    if constexpr (!std::is_signed<S>::value)
        return false;
    else if constexpr (!std::is_signed<T>::value)
        return in_value < 0;
    else
        return static_cast<long long>(in_value) <
               static_cast<long long>(std::numeric_limits<T>::min());
}

template <typename S, typename T>
bool AboveMaximumOf(S in_value)
{
    if constexpr (std::is_signed<S>::value) {
        // Negative values must leave first: the cast below would turn -1 into the largest 64-bit
        // number and report it as above the maximum.
        if (in_value < 0)
            return false;
    }
    return static_cast<unsigned long long>(in_value) >
           static_cast<unsigned long long>(std::numeric_limits<T>::max());
}

// The exact value's result for BIT, in the order zero, one, negative, two
// or more, then the fractions.
ConversionResult* ExactToBit(const TDWExactNumericType& in_value, unsigned char& out_bit)
{
    // Zero and one are taken out first, so that the range tests below leave just the fractions
    // between 0 and 1 and between 1 and 2.
    if (in_value == 0) {
        out_bit = 0;
        return nullptr;
    }
    if (in_value == 1) {
        out_bit = 1;
        return nullptr;
    }
    // Any negative value is refused, even one that would cut to zero such as -0.5.
    if (in_value < 0)
        return OutOfRange(CONV_OVERFLOW_TOO_SMALL);
    if (in_value >= 2)
        return OutOfRange(CONV_OVERFLOW_TOO_LARGE);
    // Only fractions are left here: 0.5 stores 0 and 1.5 stores 1, both with a warning that the
    // fraction was cut.
    if (in_value < 1) {
        out_bit = 0;
        return FractionCut(CONV_FRACTIONAL_TRUNCATION_ROUNDED_UP);
    }
    out_bit = 1;
    return FractionCut(CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN);
}

}  // namespace

// Plain cast without a range test. A pair belongs in this class only if T can hold the values of
// S, since a value that does not fit would be changed without any report.
template <typename S, typename T>
ConversionResult* NumToNumCvt<S, T>::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    SetFixedLength<T>(io_targetData);
    Target<T>(io_targetData) = static_cast<T>(Value<S>(in_sourceData));
    return nullptr;
}

// T is at least as wide as S, so the upper bound cannot be passed and the sign is the only thing
// to test. A short of -1 is refused instead of becoming 65535.
template <typename S, typename T>
ConversionResult* NumToNumMinCvt<S, T>::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    static_assert(std::is_signed<S>::value && !std::is_signed<T>::value && sizeof(T) >= sizeof(S),
                  "signed into unsigned of at least its width");
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    SetFixedLength<T>(io_targetData);
    const S value = Value<S>(in_sourceData);
    if (value < 0)
        return OutOfRange(CONV_OVERFLOW_TOO_SMALL);
    Target<T>(io_targetData) = static_cast<T>(value);
    return nullptr;
}

// An unsigned source cannot fall below any minimum, so only the upper bound is tested: an unsigned
// char of 200 does not fit a signed char, whose maximum is 127.
template <typename S, typename T>
ConversionResult* NumToNumMaxCvt<S, T>::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    static_assert(!std::is_signed<S>::value, "unsigned sources only");
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    const S value = Value<S>(in_sourceData);
    if (AboveMaximumOf<S, T>(value))
        return OutOfRange(CONV_OVERFLOW_TOO_LARGE);
    Target<T>(io_targetData) = static_cast<T>(value);
    return nullptr;
}

// A narrower target can be missed on both sides: for signed char -129 is too small and 128 too
// large. A refused value is not written, though the target is already marked not NULL.
template <typename S, typename T>
ConversionResult* NumToNumRangeCvt<S, T>::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    static_assert(std::is_signed<S>::value && sizeof(T) < sizeof(S), "signed into narrower");
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    SetFixedLength<T>(io_targetData);
    const S value = Value<S>(in_sourceData);
    if (BelowMinimumOf<S, T>(value))
        return OutOfRange(CONV_OVERFLOW_TOO_SMALL);
    if (AboveMaximumOf<S, T>(value))
        return OutOfRange(CONV_OVERFLOW_TOO_LARGE);
    Target<T>(io_targetData) = static_cast<T>(value);
    return nullptr;
}

// The scale is taken but not used: ExactToBit compares the number itself, so 1.00 counts as one
// whatever its scale.
template <typename S>
ConversionResult* NumToBitHelper(const S& in_value, short, unsigned char& out_bit)
{
    return ExactToBit(in_value, out_bit);
}

template <typename S>
ConversionResult* NumToBitCvt<S>::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    SetFixedLength<unsigned char>(io_targetData);
    unsigned char& bit = Target<unsigned char>(io_targetData);
    if constexpr (std::is_same<S, TDWExactNumericType>::value) {
        // Source metadata may be absent here; the scale then falls back to 0.
        const SqlTypeMetadata* metadata = in_sourceData.GetMetadata();
        return NumToBitHelper(Value<S>(in_sourceData),
                              metadata ? metadata->GetScale() : static_cast<short>(0), bit);
    } else {
        const S value = Value<S>(in_sourceData);
        // Integers have no fraction to cut, so everything but 0 and 1 is out of range, with the
        // sign giving the direction.
        if (value == 0 || value == 1) {
            bit = static_cast<unsigned char>(value);
            return nullptr;
        }
        return OutOfRangeFor(value > 0);
    }
}

template <typename S>
ConversionResult* ApproxNumToBitCvt<S>::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    SetFixedLength<unsigned char>(io_targetData);
    const S value = Value<S>(in_sourceData);
    // NaN is no bit value: refused like the infinities.
    if (std::isnan(value))
        return OutOfRange(CONV_OVERFLOW_UNKNOWN);
    // NaN has to be gone by now: it fails every comparison, so it would pass both bounds and end
    // up stored as 1 with a mere warning. The infinities are caught by these two bounds.
    if (value >= 2)
        return OutOfRange(CONV_OVERFLOW_TOO_LARGE);
    if (value < 0)
        return OutOfRange(CONV_OVERFLOW_TOO_SMALL);
    unsigned char& bit = Target<unsigned char>(io_targetData);
    // Negative zero arrives here as well, because it is not below 0 but equal to it, and is stored
    // as 0 without a warning.
    if (value == 0 || value == 1) {
        bit = value == 0 ? 0 : 1;
        return nullptr;
    }
    // What remains lies strictly between 0 and 2 and is not whole: 0.5 becomes 0, 1.5 becomes 1.
    bit = value < 1 ? 0 : 1;
    return FractionCut(CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN);
}

template <typename S, typename T>
ConversionResult* ApproxNumToNumCvt<S, T>::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    SetFixedLength<T>(io_targetData);
    // ConvertToInt reports through a listener instead of a return value. This local one collects
    // the report for a single value, and TakeResult hands it on to the caller.
    SingleRowConversionListener listener;
    ApproxNumTypesConversion::ConvertToInt<S, T>(Value<S>(in_sourceData), Target<T>(io_targetData),
                                                 &listener);
    return listener.TakeResult();
}

ConversionResult* DoubleToSingleCvt::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    SetFixedLength<float>(io_targetData);
    const double value = Value<double>(in_sourceData);
    float& target = Target<float>(io_targetData);
    // Out of range, the target gets the infinity the rounding would give.
    if (value > static_cast<double>(FLT_MAX)) {
        target = std::numeric_limits<float>::infinity();
        return OutOfRange(CONV_OVERFLOW_TOO_LARGE);
    }
    if (value < -static_cast<double>(FLT_MAX)) {
        target = -std::numeric_limits<float>::infinity();
        return OutOfRange(CONV_OVERFLOW_TOO_SMALL);
    }
    // NaN fails both range tests and is passed on as NaN. A magnitude too small for a float, such
    // as 1e-50, becomes zero without a report.
    target = static_cast<float>(value);
    return nullptr;
}

// The target's precision and scale are consulted only for floating-point sources; an integer is
// assigned as it is.
template <typename S>
ConversionResult* NumToZORQExactNumCvt<S>::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    const S value = Value<S>(in_sourceData);
    TDWExactNumericType& target = Target<TDWExactNumericType>(io_targetData);
    if constexpr (std::is_integral<S>::value) {
        target = value;
        return nullptr;
    } else {
        // The decimal type holds no NaN or infinity.
        if (std::isnan(value))
            return OutOfRange(CONV_OVERFLOW_UNKNOWN);
        if (std::isinf(value))
            return OutOfRangeFor(value > 0);
        target = value;
        const SqlTypeMetadata* metadata = io_targetData.GetMetadata();
        // Read before the rescaling, which can cut a value such as -0.004 to zero at scale 2; the
        // report must follow the sign of the original value.
        const bool positive = target.IsPositive();
        // Holds the warning while the precision is still to be tested: if that fails, the AutoPtr
        // frees it and the overflow is returned in its place.
        AutoPtr<ConversionResult> pending;
        if (metadata->GetScale() != target.GetScale()) {
            bool outOfRange = false;
            const bool dropped = target.SetScale(metadata->GetScale(), outOfRange);
            if (outOfRange)
                return OutOfRangeFor(positive);
            if (dropped)
                pending.Attach(FractionCutFor(positive));
        }
        // Tested after the rescaling, because the cut digits no longer count: 123.456 at scale 1
        // is 123.4 and fits precision 4.
        if (target.GetPrecision() > metadata->GetPrecision())
            return OutOfRangeFor(positive);
        return pending.Detach();
    }
}

template <typename T>
ConversionResult* ZORQExactNumToNumCvt<T>::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    SetFixedLength<T>(io_targetData);
    const TDWExactNumericType& value = Value<TDWExactNumericType>(in_sourceData);
    const bool positive = value.IsPositive();
    bool overflow = false;
    // The integer path stores the whole part and then reports a lost fraction: 12.7 gives 12 with
    // ROUNDED_DOWN, -12.7 gives -12 with ROUNDED_UP. On overflow nothing is stored.
    if constexpr (std::is_integral<T>::value) {
        const T integer = TextScan::GetInteger<T>(value, overflow);
        if (overflow)
            return OutOfRangeFor(positive);
        Target<T>(io_targetData) = integer;
        return value.HasFraction() ? FractionCutFor(positive) : nullptr;
    } else {
        // Both arms must compile for either type, hence the casts, but only the matching getter
        // runs. Digits lost by rounding to a float or double are not reported.
        const T real = std::is_same<T, float>::value ? static_cast<T>(value.GetSingle(overflow))
                                                     : static_cast<T>(value.GetDouble(overflow));
        if (overflow)
            return OutOfRangeFor(positive);
        Target<T>(io_targetData) = real;
        return nullptr;
    }
}

ConversionResult* ZORQExactNumToZORQExactNumCvt::Convert(SqlData& in_sourceData,
                                                         SqlData& io_targetData)
{
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    SetFixedLength<TDWExactNumericType>(io_targetData);
    // The source's metadata may be null, the target's may not: it is dereferenced below for scale,
    // precision and SQL type.
    const SqlTypeMetadata* sourceMetadata = in_sourceData.GetMetadata();
    return ConvertNumeric(Value<TDWExactNumericType>(in_sourceData),
                          sourceMetadata ? sourceMetadata->GetPrecision() : static_cast<short>(0),
                          Target<TDWExactNumericType>(io_targetData), *io_targetData.GetMetadata());
}

ConversionResult* ZORQExactNumToZORQExactNumCvt::ConvertNumeric(
    const TDWExactNumericType& in_source, short, TDWExactNumericType& out_target,
    const SqlTypeMetadata& in_targetMetadata)
{
    // The copy comes first so that the rescaling works on the target and leaves the source
    // unchanged. After a refusal the target may therefore already hold a new value.
    out_target = in_source;
    const bool positive = in_source.IsPositive();
    AutoPtr<ConversionResult> pending;
    if (in_targetMetadata.GetScale() != out_target.GetScale()) {
        bool outOfRange = false;
        const bool dropped = out_target.SetScale(in_targetMetadata.GetScale(), outOfRange);
        if (outOfRange)
            return OutOfRangeFor(positive);
        if (dropped)
            pending.Attach(FractionCutFor(positive));
    }
    // A DECIMAL target may keep more digits than its declared precision, other types may not:
    // 1234.5 at precision 4 and scale 1 passes for DECIMAL and is out of range for NUMERIC.
    if (in_targetMetadata.GetSqlType() != SQL_DECIMAL &&
        out_target.GetPrecision() > in_targetMetadata.GetPrecision()) {
        return OutOfRangeFor(positive);
    }
    return pending.Detach();
}

// The template bodies exist only in this place, so a pair that is in none of these lists will not
// link. A pair must also suit its class: the static_asserts in the Min, Max and Range converters
// stop the build if signedness or width is wrong.
#define TALVIK_X(S, T) template class NumToNumCvt<S, T>;
TALVIK_SQLTOSQL_NUM_TO_NUM(TALVIK_X)
#undef TALVIK_X
#define TALVIK_X(S, T) template class NumToNumMinCvt<S, T>;
TALVIK_SQLTOSQL_NUM_TO_NUM_MIN(TALVIK_X)
#undef TALVIK_X
#define TALVIK_X(S, T) template class NumToNumMaxCvt<S, T>;
TALVIK_SQLTOSQL_NUM_TO_NUM_MAX(TALVIK_X)
#undef TALVIK_X
#define TALVIK_X(S, T) template class NumToNumRangeCvt<S, T>;
TALVIK_SQLTOSQL_NUM_TO_NUM_RANGE(TALVIK_X)
#undef TALVIK_X
#define TALVIK_X(T)                                                                             \
    template class NumToBitCvt<T>;                                                             \
    template class NumToZORQExactNumCvt<T>;                                                    \
    template class ZORQExactNumToNumCvt<T>;                                                    \
    template class ApproxNumToNumCvt<float, T>;                                                \
    template class ApproxNumToNumCvt<double, T>;
TALVIK_SQLTOSQL_INTEGERS(TALVIK_X)
#undef TALVIK_X
#define TALVIK_X(F)                                                                             \
    template class ApproxNumToBitCvt<F>;                                                       \
    template class NumToZORQExactNumCvt<F>;                                                    \
    template class ZORQExactNumToNumCvt<F>;
TALVIK_SQLTOSQL_FLOATINGS(TALVIK_X)
#undef TALVIK_X
template class NumToBitCvt<TDWExactNumericType>;
// A free function template is not covered by instantiating the class, so code elsewhere that calls
// it needs this separate line.
template ConversionResult* NumToBitHelper<TDWExactNumericType>(const TDWExactNumericType&, short,
                                                               unsigned char&);

}  // namespace Support
}  // namespace Talvik
