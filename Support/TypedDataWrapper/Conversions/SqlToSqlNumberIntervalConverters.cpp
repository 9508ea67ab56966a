/*
 * Converts integer, exact numeric and floating-point SQL values to interval values, either a
 * single leading field or seconds with a fraction. Control passes through Begin, which deals with
 * NULL, sets the converted length and has ReadWhole split the number into a sign and a magnitude
 * cut toward zero. The target's fields are written only after that magnitude has passed the
 * leading precision check. Digits behind the point are then reported as cut for a single field, or
 * scaled into the fraction for seconds.
 */
#include "TypedDataWrapper/Conversions/SqlToSqlNumberIntervalConverters.h"

#include <cmath>
#include <type_traits>

#include "NumberConverter.h"
#include "SqlToSqlFrame.h"
#include "SupportError.h"
#include "SupportException.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"

namespace Talvik {
namespace Support {

using namespace SqlToSql;

namespace {

// Nine digits, the most a leading field may hold; the target's own leading precision can only
// narrow this further.
const uint64_t FIELD_LIMIT = 999999999ULL;
const uint32_t SINGLE_FIELD_LENGTH = 8;
const uint32_t SECOND_LENGTH = 12;

ConversionResult* FieldOverflow(TypeConversionOverflowSpecifier in_which)
{
    return ConversionResult::INTERVAL_FIELD_OVERFLOW_CONV_RESULT(in_which).Detach();
}

ConversionResult* FieldOverflowFor(bool in_isNegative)
{
    return FieldOverflow(in_isNegative ? CONV_OVERFLOW_TOO_SMALL : CONV_OVERFLOW_TOO_LARGE);
}

// FractionCutFor is given true for a number that is not negative, hence the negation.
ConversionResult* FractionCutBySign(bool in_isNegative)
{
    return FractionCutFor(!in_isNegative);
}

// The target's leading precision and fractional precision (0 to 9).
uint32_t Leading(const SqlData& in_target)
{
    return in_target.GetMetadata()->GetLengthOrIntervalPrecision();
}

// Clamps the stored precision, so -1 gives 0 and 12 gives 9. With at most nine digits the scaled
// fraction fits the 32-bit Fraction field.
uint32_t FractionDigits(const SqlData& in_target)
{
    const int16_t p = in_target.GetMetadata()->GetPrecision();
    return p < 0 ? 0 : (p > 9 ? 9 : static_cast<uint32_t>(p));
}

// The magnitude of a number's whole part (cut toward zero) and its sign.
struct Whole {
    uint32_t magnitude = 0;
    bool isNegative = false;
};

// The magnitude must pass both the nine-digit limit and the target's leading precision. With a
// leading precision of 2, 99 fits, while 100 has three digits and overflows as too large, and -100
// as too small.
bool FitsField(uint64_t in_magnitude, bool in_isNegative, uint32_t in_leading,
               ConversionResult*& out_result)
{
    if (in_magnitude > FIELD_LIMIT || NumberConverter::GetNumberOfDigits(in_magnitude) > in_leading) {
        out_result = FieldOverflowFor(in_isNegative);
        return false;
    }
    return true;
}

// False, with out_result, when the whole part does not fit the target's field.
template <typename S>
bool ReadWhole(const S& in_value, uint32_t in_leading, Whole& out_whole,
               ConversionResult*& out_result)
{
    // Each branch settles the sign first and then an unsigned magnitude, because an overflow is
    // reported by direction. out_whole.magnitude is written only after FitsField has accepted the
    // value.
    uint64_t magnitude = 0;
    if constexpr (std::is_same<S, TDWExactNumericType>::value) {
        // The sign has to come from the number itself: for -0.5 the whole part is 0 and no longer
        // shows it.
        out_whole.isNegative = !in_value.IsPositive();
        // The whole part, cut toward zero, as a signed 32-bit number; one that
        // does not fit is past the 10^9 limit of every field anyway.
        bool overflow = false;
        const int32_t whole = in_value.GetInt32(overflow);
        if (overflow) {
            out_result = FieldOverflowFor(out_whole.isNegative);
            return false;
        }
        // Widening to 64 bits before negating keeps the smallest 32-bit value defined: -2147483648
        // becomes 2147483648, which FitsField then refuses.
        magnitude = whole < 0 ? 0ULL - static_cast<uint64_t>(static_cast<int64_t>(whole))
                              : static_cast<uint64_t>(whole);
    } else if constexpr (std::is_floating_point<S>::value) {
        // NaN must be caught first: it compares false with everything, so it would pass the limit
        // check below and reach a cast that is undefined for it.
        if (std::isnan(in_value)) {
            out_result = FieldOverflow(CONV_OVERFLOW_UNKNOWN);
            return false;
        }
        out_whole.isNegative = in_value < 0;
        const S m = std::fabs(in_value);
        // This bound keeps the cast to uint64_t defined, for infinity as well. As a float the
        // limit rounds to 1000000000, so exactly that value gets through here and is refused by
        // FitsField.
        if (m > static_cast<S>(FIELD_LIMIT)) {
            out_result = FieldOverflowFor(out_whole.isNegative);
            return false;
        }
        magnitude = static_cast<uint64_t>(m);
    } else {
        out_whole.isNegative = in_value < 0;
        // A negative integer wraps modulo 2^64 in the cast and the subtraction wraps it back: -5
        // becomes 2^64 - 5 and then 5. No signed negation takes place that could overflow.
        magnitude = static_cast<uint64_t>(in_value);
        if (out_whole.isNegative)
            magnitude = 0ULL - magnitude;
    }
    if (!FitsField(magnitude, out_whole.isNegative, in_leading, out_result))
        return false;
    // Nothing is lost in this cast, since FitsField has held the magnitude to 999999999.
    out_whole.magnitude = static_cast<uint32_t>(magnitude);
    return true;
}

// Whether the number has a non-zero fraction.
template <typename S>
bool HasFraction(const S& in_value)
{
    if constexpr (std::is_same<S, TDWExactNumericType>::value)
        return in_value.HasFraction();
    else if constexpr (std::is_floating_point<S>::value)
        return std::fabs(in_value) - std::floor(std::fabs(in_value)) != 0;
    else
        return false;
}

// The NULL rule, the converted length and the whole part; false when
// nothing more is to be done (out_result null for a NULL source).
template <typename S>
bool Begin(SqlData& in_sourceData, SqlData& io_targetData, uint32_t in_length, Whole& out_whole,
           ConversionResult*& out_result)
{
    // out_result is left alone for a NULL source, so the caller must have set it to null
    // beforehand.
    if (TakeNull(in_sourceData, io_targetData))
        return false;
    // Set ahead of the range check, so the target has its converted length even when the value is
    // refused.
    io_targetData.SetConvertedLength(in_length);
    return ReadWhole(Value<S>(in_sourceData), Leading(io_targetData), out_whole, out_result);
}

// A lost fraction does not stop the write: a double of 7.9 stores 7 and returns the fraction-cut
// result with it. -0.5 stores magnitude 0 with IsNegative set.
template <typename S>
ConversionResult* ToSingleField(SqlData& in_sourceData, SqlData& io_targetData)
{
    Whole whole;
    ConversionResult* result = nullptr;
    if (!Begin<S>(in_sourceData, io_targetData, SINGLE_FIELD_LENGTH, whole, result))
        return result;
    const S& value = Value<S>(in_sourceData);
    TDWSingleFieldInterval& target = Target<TDWSingleFieldInterval>(io_targetData);
    target.Value = whole.magnitude;
    target.IsNegative = whole.isNegative;
    return HasFraction(value) ? FractionCutBySign(whole.isNegative) : nullptr;
}

template <typename S>
ConversionResult* ToSecond(SqlData& in_sourceData, SqlData& io_targetData)
{
    Whole whole;
    ConversionResult* result = nullptr;
    if (!Begin<S>(in_sourceData, io_targetData, SECOND_LENGTH, whole, result))
        return result;
    const S& value = Value<S>(in_sourceData);
    TDWSecondInterval& target = Target<TDWSecondInterval>(io_targetData);
    target.Second = whole.magnitude;
    target.IsNegative = whole.isNegative;
    target.Fraction = 0;
    const uint32_t p = FractionDigits(io_targetData);
    if constexpr (std::is_same<S, TDWExactNumericType>::value) {
        const int scale = value.GetScale();
        // Without digits behind the point the fraction stays at the 0 stored above.
        if (scale <= 0)
            return nullptr;
        bool truncated = false;
        bool overflow = false;
        target.Fraction = value.GetFraction(truncated, overflow, static_cast<unsigned short>(p));
        return static_cast<uint32_t>(scale) > p ? FractionCutBySign(whole.isNegative) : nullptr;
    } else if constexpr (std::is_floating_point<S>::value) {
        const S m = std::fabs(value);
        S power = 1;
        // Builds 10 to the power p: precision 3 gives 1000, so 12.3456 stores Second 12 and
        // Fraction 345. Precision 0 leaves the power at 1, and the cast below then yields 0.
        for (uint32_t i = 0; i < p; ++i)
            power *= static_cast<S>(10);
        // One product in the source's type: 10 to the power 0..9 is exact in it.
        target.Fraction = static_cast<uint32_t>((m - std::floor(m)) * power);
    }
    return nullptr;
}

template <typename S>
constexpr bool IsNumericStruct()
{
    return std::is_same<S, tagSQL_NUMERIC_STRUCT>::value;
}

[[noreturn]] void RefuseNumericStruct()
{
    TALVIK_THROW(InvalidOperationException(SupportError(SI_ERR_INVALID_OPR),
                                           TALVIK_BROKEN_CALL_PARAMS("Convert")));
}

}  // namespace

template <typename S, TDWType T>
ConversionResult* NumToSingleFieldIntervalCvt<S, T>::Convert(SqlData& in_sourceData,
                                                             SqlData& io_targetData)
{
    // The other branch is discarded at compile time for the numeric struct, which ReadWhole could
    // neither compare with 0 nor cast. RefuseNumericStruct does not return, so this branch needs
    // no result.
    if constexpr (IsNumericStruct<S>())
        RefuseNumericStruct();
    else
        return ToSingleField<S>(in_sourceData, io_targetData);
}

template <typename S>
ConversionResult* NumToSecondIntervalCvt<S>::Convert(SqlData& in_sourceData,
                                                     SqlData& io_targetData)
{
    if constexpr (IsNumericStruct<S>())
        RefuseNumericStruct();
    else
        return ToSecond<S>(in_sourceData, io_targetData);
}

template <typename S, TDWType T>
ConversionResult* ApproxNumToSingleFieldIntervalCvt<S, T>::Convert(SqlData& in_sourceData,
                                                                   SqlData& io_targetData)
{
    // One class template serves seconds and single fields for floating sources, so the target type
    // picks the body here; exact sources have a separate class for seconds.
    if constexpr (T == TDW_SQL_INTERVAL_SECOND)
        return ToSecond<S>(in_sourceData, io_targetData);
    else
        return ToSingleField<S>(in_sourceData, io_targetData);
}

ConversionResult* NumToIntervalCvt::Convert(SqlData&, SqlData&)
{
    return FieldOverflow(CONV_OVERFLOW_UNKNOWN);
}

// The template bodies are defined in this source file, so a pair of source and target types must
// be instantiated below for other code to link against it.
#define TALVIK_X2(C, S, T) template class C<S, T>;
#define TALVIK_X(S)                                                                             \
    template class NumToSecondIntervalCvt<S>;                                                  \
    TALVIK_SQLTOSQL_COUNT_TARGETS(TALVIK_X2, NumToSingleFieldIntervalCvt, S)
TALVIK_SQLTOSQL_EXACT_SOURCES(TALVIK_X)
#undef TALVIK_X
#define TALVIK_X(S)                                                                             \
    TALVIK_SQLTOSQL_COUNT_TARGETS(TALVIK_X2, ApproxNumToSingleFieldIntervalCvt, S)             \
    TALVIK_X2(ApproxNumToSingleFieldIntervalCvt, S, TDW_SQL_INTERVAL_SECOND)
TALVIK_SQLTOSQL_FLOATINGS(TALVIK_X)
#undef TALVIK_X
#undef TALVIK_X2

}  // namespace Support
}  // namespace Talvik
