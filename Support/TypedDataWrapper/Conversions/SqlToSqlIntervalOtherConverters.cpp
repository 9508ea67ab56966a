/*
 * Converts one SQL interval value into text, an integer or an exact number. Convert hands over to
 * IntervalConvert, which picks the path at compile time from the interval type V and the target
 * type T: IntervalToText with BuildText for characters, FieldToInteger or FieldToExact for
 * numbers. A multi-field interval has no numeric form and is refused. Trouble with a value comes
 * back as a new ConversionResult, null meaning success, while text that does not fit its places
 * throws. Convert reads the padding flag, so SetConversionFlagsSource has to run first for its
 * choice to count.
 */
#include "TypedDataWrapper/Conversions/SqlToSqlIntervalOtherConverters.h"

#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "NumberConverter.h"
#include "SqlToSqlFrame.h"
#include "SupportException.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/Conversions/ConversionUtilities.h"
#include "TypedDataWrapper/Conversions/StringTypesConversion.h"
#include "TypedDataWrapper/IConversionFlagsSource.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/TDWDayHourInterval.h"
#include "TypedDataWrapper/TDWDayMinuteInterval.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWHourMinuteInterval.h"
#include "TypedDataWrapper/TDWHourSecondInterval.h"
#include "TypedDataWrapper/TDWMinuteSecondInterval.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"

namespace Talvik {
namespace Support {

using namespace SqlToSql;

namespace {

template <typename V>
constexpr bool IsSingle()
{
    return std::is_same<V, TDWSingleFieldInterval>::value;
}

// Unlike a single field, this kind also has a Fraction, which the numeric conversions must either
// carry over or report as cut.
template <typename V>
constexpr bool IsSecond()
{
    return std::is_same<V, TDWSecondInterval>::value;
}

// Used when a value's own fields fail IsValid: that is neither above nor below a limit, so no
// direction is given.
ConversionResult* FieldOverflowUnknown()
{
    return ConversionResult::INTERVAL_FIELD_OVERFLOW_CONV_RESULT(CONV_OVERFLOW_UNKNOWN).Detach();
}

// Text that does not fit is thrown, not returned as a ConversionResult. Being noreturn, it lets
// callers continue after the check as if the value fitted.
[[noreturn]] void TextFailed()
{
    TALVIK_THROW(NumberConversionInvalidDataException(L"NumToStrConvFailed"));
}

// The text of a value (see the text builders): the leading field, its sign
// and padding right-aligned in its in_leadingPrecision + 1 places
// (GetLeadingIntervalField), then the two-digit fields behind their
// separators and the fraction at fixed places, written from the end; a
// leading field that does not fit its places throws as a fraction that does
// not fit its digits does.
template <typename V>
AutoArrayPtr<char> BuildText(const V& in_value, uint32_t in_leadingPrecision, bool in_pad,
                             int16_t in_fractionPrecision, char*& out_start)
{
    // With a fraction, the last entry of s_members is the fraction and not a two-digit field,
    // hence one whole field fewer. The leading field is entry 0 in either case.
    constexpr uint32_t count = sizeof(V::s_members) / sizeof(V::s_members[0]);
    const uint32_t wholeFields = V::s_shape.HasFraction ? count - 1 : count;
    const uint32_t fractionDigits =
        V::s_shape.HasFraction && in_fractionPrecision > 0 ? static_cast<uint32_t>(in_fractionPrecision) : 0;
    // One place more than the leading precision, kept for the minus sign.
    const uint32_t leadingPlaces = in_leadingPrecision + 1;
    // Each later whole field takes a separator and two digits, the fraction a point and its
    // digits, and the last byte is the terminator. Four whole fields with leading precision 2 and
    // 3 fraction digits give 3 + 9 + 4 + 1 = 17 bytes.
    const uint32_t size =
        leadingPlaces + 3 * (wholeFields - 1) + (fractionDigits ? fractionDigits + 1 : 0) + 1;
    AutoArrayPtr<char> buffer(size);
    char* const begin = buffer.Get();
    // The leading field first, right-aligned in its places; its terminator
    // stands where the rest of the text begins and is written over by it.
    const uint32_t lead = in_value.*(V::s_members[0]);
    const uint32_t digits = NumberConverter::GetNumberOfDigits(lead);
    // Padding fills the field up to the leading precision and never into the sign's place, so it
    // cannot by itself make a fitting value fail the next check.
    const uint32_t padding = in_pad && in_leadingPrecision > digits ? in_leadingPrecision - digits : 0;
    // With leading precision 2 there are 3 places: 123 fills them and passes, -123 would need 4
    // and throws. This must come before the call that writes into the buffer.
    if (digits + padding + (in_value.IsNegative ? 1u : 0u) > leadingPlaces)
        TextFailed();
    // The length passed counts the terminator too. The returned start may lie behind begin, since
    // a short unpadded field leaves unused places in front of it.
    out_start = ConversionUtilities::GetLeadingIntervalField(
        lead, in_value.IsNegative, in_leadingPrecision, begin,
        static_cast<int16_t>(leadingPlaces + 1), in_pad);
    // From here the text is filled backwards, so the fraction comes first and the field next to
    // the leading one last. The sizes above make the last separator land right behind the leading
    // places.
    char* at = begin + size;
    *--at = '\0';
    if (V::s_shape.HasFraction) {
        // The fraction counts units of 10^-f: it must have at most f digits,
        // so with f = 0 any fraction but zero fails rather than vanish.
        uint32_t fraction = in_value.*(V::s_members[count - 1]);
        // From 10 digits on, any 32-bit fraction fits and the power need not be computed. With 3
        // digits 999 passes and 1000 throws.
        if (fractionDigits < 10 && fraction >= talvik_pow10(static_cast<int>(fractionDigits)))
            TextFailed();
        // Runs for the full digit count even once the fraction is 0, which yields the leading
        // zeros: 45 with 3 digits is written as 045.
        for (uint32_t i = 0; i < fractionDigits; ++i) {
            *--at = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        if (fractionDigits)
            *--at = '.';
    }
    // Entry 0 is already written, so the loop stops at 1. With a single whole field it does not
    // run at all.
    for (uint32_t i = wholeFields - 1; i >= 1; --i) {
        // The modulo holds the field to the two places that size has counted for it; otherwise the
        // tens character could leave the digit range.
        const uint32_t field = in_value.*(V::s_members[i]) % 100;
        *--at = static_cast<char>('0' + field % 10);
        *--at = static_cast<char>('0' + field / 10);
        *--at = V::s_shape.Separators[i - 1];
    }
    // out_start points into this buffer, so the caller must keep the returned array alive for as
    // long as it reads the text.
    return buffer;
}

// The value part of the interval literal, checked as the kind requires.
template <typename V>
ConversionResult* IntervalToText(SqlData& in_sourceData, SqlData& io_targetData, bool in_pad,
                                 bool in_isWide)
{
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    const V& value = Value<V>(in_sourceData);
    const SqlTypeMetadata& meta = *in_sourceData.GetMetadata();
    const uint32_t p = meta.GetLengthOrIntervalPrecision();
    const uint32_t leading = value.*(V::s_members[0]);
    const uint32_t digits = NumberConverter::GetNumberOfDigits(leading);
    // Single fields may use the sign's place for a digit when positive: with p = 2, 123 is written
    // and -123 throws. The other kinds are held to p digits whatever their sign, and report
    // instead of throwing.
    if constexpr (IsSingle<V>()) {
        // The field is written in p + 1 places, the sign among them.
        if (digits + (value.IsNegative ? 1u : 0u) > p + 1)
            TextFailed();
    } else {
        // Checked before the digits, so an invalid value is reported as such even when its leading
        // field is also too long.
        if (!value.IsValid())
            return FieldOverflowUnknown();
        if (digits > p)
            return ConversionResult::INVALID_LEADING_PRECISION_CONV_RESULT().Detach();
    }
    const int16_t f = V::s_shape.HasFraction ? meta.GetPrecision() : 0;
    char* text = nullptr;
    const AutoArrayPtr<char> buffer = BuildText(value, p, in_pad, f, text);
    // The terminator ends the buffer.
    const uint32_t n = static_cast<uint32_t>(buffer.Get() + buffer.GetLength() - 1 - text);
    // ToUnicodeString receives the target itself and so handles the wide buffer; a true return
    // counts as failure here.
    if (in_isWide) {
        if (ConversionUtilities::ToUnicodeString(text, n, io_targetData, false))
            return OutOfRange(CONV_OVERFLOW_UNKNOWN);
        return nullptr;
    }
    // The needed length is recorded before the buffer is asked to grow, so it is there even if the
    // text is then refused.
    io_targetData.SetConvertedLength(n);
    io_targetData.SetLength(n);
    // A target whose buffer cannot grow to the whole text is refused rather
    // than overrun: the text is never cut.
    if (io_targetData.GetLength() < n || (n > 0 && !io_targetData.GetBuffer()))
        return OutOfRange(CONV_OVERFLOW_UNKNOWN);
    // Copies n bytes without the terminator: the length set above tells where the text ends.
    std::memcpy(io_targetData.GetBuffer(), text, n);
    return nullptr;
}

// Field v, negative when in_isNegative, into an integer of type T.
template <typename T>
ConversionResult* FieldToInteger(uint32_t in_v, bool in_isNegative, SqlData& io_targetData)
{
    typedef std::numeric_limits<T> L;
    if (in_isNegative) {
        // The magnitude of the minimum, computed unsigned because negating the minimum itself can
        // overflow. For signed char it is 128, so -128 passes and -129 is too small.
        const uint64_t bound = L::is_signed ? 0ULL - static_cast<uint64_t>(static_cast<int64_t>(L::min())) : 0;
        if (!L::is_signed || in_v > bound)
            return OutOfRange(CONV_OVERFLOW_TOO_SMALL);
        // Widened to 64 bits before the minus, since negating the unsigned 32-bit field directly
        // would wrap around.
        Target<T>(io_targetData) = static_cast<T>(-static_cast<int64_t>(in_v));
        return nullptr;
    }
    if (static_cast<uint64_t>(in_v) > static_cast<uint64_t>(L::max()))
        return OutOfRange(CONV_OVERFLOW_TOO_LARGE);
    Target<T>(io_targetData) = static_cast<T>(in_v);
    return nullptr;
}

// Integer digits the exact target can hold (P - s, compared without sign).
uint32_t IntegerRoom(const SqlData& in_target)
{
    const int32_t room = in_target.GetMetadata()->GetPrecision() - in_target.GetMetadata()->GetScale();
    return static_cast<uint32_t>(room < 0 ? -room : room);
}

template <typename V>
ConversionResult* FieldToExact(const V& in_value, const SqlData& in_source, SqlData& io_targetData)
{
    const uint32_t v = in_value.*(V::s_members[0]);
    const bool negative = in_value.IsNegative;
    if constexpr (IsSecond<V>()) {
        if (!in_value.IsValid())
            return FieldOverflowUnknown();
    }
    // Done before the target is written, so a refused value leaves it as it was. Precision 5 with
    // scale 2 leaves 3 integer digits: 999 passes, 1000 does not.
    if (IntegerRoom(io_targetData) < NumberConverter::GetNumberOfDigits(v))
        return OutOfRangeFor(!negative);
    const short sign = negative ? -1 : 1;
    TDWExactNumericType& target = Target<TDWExactNumericType>(io_targetData);
    if constexpr (!IsSecond<V>()) {
        target = TDWExactNumericType(static_cast<unsigned int>(v), 0, sign);
        return nullptr;
    } else {
        // At the source's scale f the magnitude is below 10^18, exact in 64 bits;
        // the exact type then moves it to the target's scale s.
        int16_t f = in_source.GetMetadata()->GetPrecision();
        f = f < 0 ? 0 : (f > 9 ? 9 : f);
        int16_t s = io_targetData.GetMetadata()->GetScale();
        s = s < 0 ? 0 : s;
        // Joins seconds and fraction into one integer: 12 seconds with fraction 345 at f = 3
        // become 12345, that is 12.345. The fraction must already count units of 10^-f for the sum
        // to be right.
        uint64_t scaled = v;
        for (int16_t i = 0; i < f; ++i)
            scaled *= 10;
        target = TDWExactNumericType(static_cast<unsigned long long>(scaled + in_value.Fraction), f,
                                     sign);
        // A target scale that the type cannot reach is an overflow in the direction of the value's
        // sign, and wins over any note about a cut fraction.
        bool outOfRange = false;
        target.SetScale(s, outOfRange);
        if (outOfRange)
            return OutOfRangeFor(!negative);
        return f > s && in_value.Fraction != 0 ? FractionCutFor(!negative) : nullptr;
    }
}

template <typename V, typename T>
ConversionResult* IntervalConvert(SqlData& in_sourceData, SqlData& io_targetData, bool in_pad)
{
    if constexpr (std::is_same<T, char*>::value || std::is_same<T, wchar_t*>::value) {
        return IntervalToText<V>(in_sourceData, io_targetData, in_pad, IsWide<T>());
    } else if constexpr (!IsSingle<V>() && !IsSecond<V>()) {
        // Decided from the types alone, before TakeNull: the source is not read, so a NULL one
        // gets the same answer and the target's NULL mark stays untouched.
        io_targetData.SetConvertedLength(sizeof(T));
        return ConversionResult::INVALID_MULTI_FIELD_INTERVAL_CONVERSION().Detach();
    } else {
        if (TakeNull(in_sourceData, io_targetData))
            return nullptr;
        io_targetData.SetConvertedLength(sizeof(T));
        const V& value = Value<V>(in_sourceData);
        if constexpr (std::is_same<T, TDWExactNumericType>::value) {
            return FieldToExact(value, in_sourceData, io_targetData);
        } else {
            ConversionResult* result =
                FieldToInteger<T>(value.*(V::s_members[0]), value.IsNegative, io_targetData);
            // An overflow of the whole seconds takes precedence; the fraction is looked at only
            // when the integer was stored. 7 seconds with a fraction give 7 and ROUNDED_DOWN, the
            // negative value gives -7 and ROUNDED_UP.
            if constexpr (IsSecond<V>()) {
                if (!result && value.Fraction != 0)
                    return FractionCutFor(!value.IsNegative);
            }
            return result;
        }
    }
}

}  // namespace

// TALVIK_X picks one of these three bodies by pasting its BUILDER argument into the name. This one
// is empty, for kinds that have no ConvertToChar.
#define TALVIK_STS_NO_TEXT_BUILDER_BODY(NAME, V)
// For kinds without a fraction, hence precision 0. ConvertToChar skips the NULL, IsValid and digit
// checks of IntervalToText, so its caller has to make them.
#define TALVIK_STS_FIELDS_TEXT_BUILDER_BODY(NAME, V)                                            \
    template <typename T>                                                                      \
    AutoArrayPtr<char> NAME<T>::ConvertToChar(const V* in_value, unsigned int in_leadingPrecision, \
                                              char*& out_start) const                          \
    {                                                                                          \
        return BuildText(*in_value, in_leadingPrecision, m_isPaddingLeadingField, 0, out_start); \
    }
// As above, but the caller supplies the fraction's precision, and the arguments stand in a
// different order.
#define TALVIK_STS_SECONDS_TEXT_BUILDER_BODY(NAME, V)                                           \
    template <typename T>                                                                      \
    AutoArrayPtr<char> NAME<T>::ConvertToChar(unsigned int in_leadingPrecision,                 \
                                              short in_fractionalPrecision, const V* in_value,  \
                                              char*& out_start) const                          \
    {                                                                                          \
        return BuildText(*in_value, in_leadingPrecision, m_isPaddingLeadingField,              \
                         in_fractionalPrecision, out_start);                                   \
    }

// Defines the members of one converter class and instantiates it for its target types. The bodies
// exist only here, so a further target type needs its own line or it will not link.
// SetConversionFlagsSource copies the flag at once: in_flags must not be null, need not outlive
// the call, and later changes to it are not seen.
#define TALVIK_X(NAME, V, BUILDER)                                                              \
    template <typename T>                                                                      \
    ConversionResult* NAME<T>::Convert(SqlData& in_sourceData, SqlData& io_targetData)         \
    {                                                                                          \
        return IntervalConvert<V, T>(in_sourceData, io_targetData, m_isPaddingLeadingField);  \
    }                                                                                          \
    TALVIK_STS_##BUILDER##_TEXT_BUILDER_BODY(NAME, V)                                          \
    template <typename T>                                                                      \
    void NAME<T>::SetConversionFlagsSource(IConversionFlagsSource* in_flags)                   \
    {                                                                                          \
        m_isPaddingLeadingField = in_flags->IsPaddingIntervalLeadingField();                   \
    }                                                                                          \
    template class NAME<char*>;                                                                \
    template class NAME<wchar_t*>;                                                             \
    template class NAME<TDWExactNumericType>;                                                  \
    template class NAME<signed char>;                                                          \
    template class NAME<unsigned char>;                                                        \
    template class NAME<short>;                                                                \
    template class NAME<unsigned short>;                                                       \
    template class NAME<int>;                                                                  \
    template class NAME<unsigned int>;                                                         \
    template class NAME<long long>;                                                            \
    template class NAME<unsigned long long>;
TALVIK_SQLTOSQL_INTERVAL_KINDS(TALVIK_X)
#undef TALVIK_X

}  // namespace Support
}  // namespace Talvik
