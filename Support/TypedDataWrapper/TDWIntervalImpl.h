// The shared members of the interval kinds; each kind's source includes this
// and instantiates the templates for itself.
#pragma once

#include <cstring>
#include <vector>

#include "DateTimeCommon.h"
#include "TalvikAbort.h"
#include "TypedDataWrapper/IntegerSortKeyGetter.h"
#include "TypedDataWrapper/MurmurHashUtility.h"
#include "TypedDataWrapper/TDWIntervalBase.h"

namespace Talvik {
namespace Support {

// Fills N fields from the slices of in_source between the in_count separator
// positions (ascending); fields after the last slice become 0. Every slice is
// read by the strict unsigned 32-bit conversion, whose exceptions pass on;
// fields are written in order.
template <int N>
void ConvertSlices(const char* in_source, uint32_t in_length, const uint32_t* in_indices,
                   uint32_t in_count, uint32_t* const* out_fields)
{
    TALVIK_ASSERT(in_source);
    TALVIK_ASSERT(in_indices);
    // With k separators there are k + 1 slices, so this bound keeps the last write inside the N
    // output pointers.
    TALVIK_ASSERT(N > in_count);
    uint32_t start = 0;
    for (uint32_t k = 0; k <= in_count; ++k) {
        // For "5 12:30" with separators at 1 and 4 and a length of 7, the slices are "5", "12" and
        // "30". The last one has no separator behind it and ends at the length.
        const uint32_t end = k < in_count ? in_indices[k] : in_length;
        *out_fields[k] = NumberConverter::ConvertStringToUInt32(in_source + start, end - start, true);
        start = end + 1;
    }
    for (uint32_t k = in_count + 1; k < static_cast<uint32_t>(N); ++k)
        *out_fields[k] = 0;
}

namespace IntervalImpl {

const uint32_t INVALID_FIELD = 4294967295u;

// ConvertSlices for a field count known only at run time.
inline void ConvertSlicesOf(int in_fieldCount, const char* in_source, uint32_t in_length,
                            const uint32_t* in_indices, uint32_t in_count,
                            uint32_t* const* out_fields)
{
    // The field count arrives as a plain int, while ConvertSlices needs it as a template argument,
    // hence one case per count. A single field has no separators, so the whole text is converted
    // and in_count is not used.
    switch (in_fieldCount) {
    case 1:
        *out_fields[0] = NumberConverter::ConvertStringToUInt32(in_source, in_length, true);
        break;
    case 2: ConvertSlices<2>(in_source, in_length, in_indices, in_count, out_fields); break;
    case 3: ConvertSlices<3>(in_source, in_length, in_indices, in_count, out_fields); break;
    case 4: ConvertSlices<4>(in_source, in_length, in_indices, in_count, out_fields); break;
    case 5: ConvertSlices<5>(in_source, in_length, in_indices, in_count, out_fields); break;
    default: TALVIK_INVALID_ENUM(in_fieldCount);
    }
}

inline uint64_t PowerOfTen(uint32_t in_exponent)
{
    // Stops at 19 because 10^19 is the highest power of ten that 64 bits can hold; larger
    // exponents return that same value instead of wrapping.
    uint64_t value = 1;
    for (uint32_t i = 0; i < in_exponent && i < 19; ++i)
        value *= 10;
    return value;
}

}  // namespace IntervalImpl

template <typename K>
bool TDWIntervalBase<K>::IsValid() const
{
    // Neither the fraction nor the sign is judged, so a value whose fraction is a full second or
    // more still counts as valid here.
    const TDWIntervalShape& shape = K::s_shape;
    const int plain = shape.FieldCount - (shape.HasFraction ? 1 : 0);
    for (int i = 0; i < plain; ++i) {
        if (GetField(Self(), i) > shape.Limits[i])
            return false;
    }
    return true;
}

template <typename K>
void TDWIntervalBase<K>::SetToInvalidValue()
{
    for (int i = 0; i < K::s_shape.FieldCount; ++i)
        SetField(Self(), i, IntervalImpl::INVALID_FIELD);
}

template <typename K>
int TDWIntervalBase<K>::CompareMagnitude(const K& in_other) const
{
    // Goes from the leading field down, and the first difference decides. This matches the length
    // of the intervals only while lower fields stay within their units and both fractions use the
    // same scale: 5 tenths and 50 hundredths compare as different.
    for (int i = 0; i < K::s_shape.FieldCount; ++i) {
        const uint32_t a = GetField(Self(), i);
        const uint32_t b = GetField(in_other, i);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

template <typename K>
bool TDWIntervalBase<K>::operator==(const K& in_other) const
{
    // The sign takes part, so a negative zero differs from a positive one. FinishFromFields and
    // Parse clear the sign of a zero, which keeps their zeros equal.
    return Self().IsNegative == in_other.IsNegative && CompareMagnitude(in_other) == 0;
}

template <typename K>
bool TDWIntervalBase<K>::operator!=(const K& in_other) const
{
    return !(*this == in_other);
}

template <typename K>
bool TDWIntervalBase<K>::operator>(const K& in_other) const
{
    if (Self().IsNegative != in_other.IsNegative)
        return !Self().IsNegative;
    const int order = CompareMagnitude(in_other);
    // Between two negative values the larger magnitude is the smaller value: for -5 > -8 the order
    // is -1, and the result is true.
    return Self().IsNegative ? order < 0 : order > 0;
}

template <typename K>
bool TDWIntervalBase<K>::operator<(const K& in_other) const
{
    if (Self().IsNegative != in_other.IsNegative)
        return Self().IsNegative;
    const int order = CompareMagnitude(in_other);
    return Self().IsNegative ? order > 0 : order < 0;
}

template <typename K>
bool TDWIntervalBase<K>::operator<=(const K& in_other) const
{
    return *this == in_other || *this < in_other;
}

template <typename K>
bool TDWIntervalBase<K>::operator>=(const K& in_other) const
{
    return *this == in_other || *this > in_other;
}

template <typename K>
K& TDWIntervalBase<K>::operator-()
{
    // Changes the object itself and returns a reference to it, unlike the usual unary minus. To
    // keep the original, copy it first.
    Self().IsNegative = !Self().IsNegative;
    return Self();
}

template <typename K>
uint32_t TDWIntervalBase<K>::GetSortKey(unsigned char* out_key, uint32_t /*in_keyLength*/) const
{
    // The key is one sign byte, 0 for negative, followed by four bytes per field, and the buffer
    // must hold all of them. Negative fields are inverted so that larger magnitudes sort first: 8
    // becomes 4294967287, below the 4294967290 made from 5.
    const bool negative = Self().IsNegative;
    IntegerSortKeyGetter::GetSortKeyFromTalvikUInt8(negative ? 0 : 1, out_key, 1);
    for (int i = 0; i < K::s_shape.FieldCount; ++i) {
        const uint32_t field = GetField(Self(), i);
        IntegerSortKeyGetter::GetSortKeyFromTalvikUInt32(negative ? ~field : field,
                                                         out_key + 1 + 4 * i, 4);
    }
    return GetKeyLength();
}

template <typename K>
void TDWIntervalBase<K>::ReadSortKey(const unsigned char* in_key, bool in_validate)
{
    const bool negative = in_key[0] == 0;
    Self().IsNegative = negative;
    for (int i = 0; i < K::s_shape.FieldCount; ++i) {
        uint32_t field = 0;
        IntegerSortKeyGetter::GetTalvikUInt32FromSortKey(field, in_key + 1 + 4 * i, 4);
        // Inverting a second time restores the field, so this must mirror GetSortKey. The object
        // is already overwritten when the validation below throws.
        SetField(Self(), i, negative ? ~field : field);
    }
    if (in_validate && !IsValid())
        DateTimeImpl::ThrowKind(SI_ERR_INVALID_SINGLE_FIELD_INTERVAL_VALUE,
                                talvik_wstring(ToString()));
}

template <typename K>
uint64_t TDWIntervalBase<K>::Hash(const void* in_data, uint32_t in_seed) const
{
    // Hashes the bytes at in_data, not this object: four for each field and one for the sign.
    return MurmurHashUtility::Hash(in_data, 4u * K::s_shape.FieldCount + 1u, in_seed);
}

template <typename K>
void TDWIntervalBase<K>::FinishFromFields()
{
    // Runs before the sign is cleared, so the error text shows the value as it was calculated. The
    // zero test below includes the fraction, so half a second below zero keeps its sign.
    if (!IsValid())
        DateTimeImpl::ThrowKind(K::s_shape.InvalidKind, talvik_wstring(ToString()));
    for (int i = 0; i < K::s_shape.FieldCount; ++i) {
        if (GetField(Self(), i) != 0)
            return;
    }
    Self().IsNegative = false;
}

template <typename K>
void TDWIntervalBase<K>::Set(const char* in_value, bool in_throwOnError)
{
    TALVIK_ASSERT(in_value);
    Self().Set(in_value, static_cast<uint32_t>(strlen(in_value)), in_throwOnError);
}

template <typename K>
void TDWIntervalBase<K>::Set(const std::string& in_value, bool in_throwOnError)
{
    Self().Set(in_value.data(), static_cast<uint32_t>(in_value.size()), in_throwOnError);
}

template <typename K>
void TDWIntervalBase<K>::Set(const talvik_wstring& in_value, bool in_throwOnError)
{
    const std::string utf8 = in_value.GetAsAnsiString(ENC_UTF_8);
    Self().Set(utf8.data(), static_cast<uint32_t>(utf8.size()), in_throwOnError);
}

template <typename K>
void TDWIntervalBase<K>::Parse(const char* in_value, uint32_t in_length, bool in_withPrecisions,
                               uint32_t in_leadingPrecision, uint32_t in_fractionalPrecision,
                               bool in_throwOnError)
{
    using namespace IntervalImpl;
    TALVIK_ASSERT(in_value);
    const TDWIntervalShape& shape = K::s_shape;
    K& self = Self();
    self.IsNegative = false;

    // The failure met first, in the order of the checks.
    SupportErrorType failure = SI_ERR_DEFAULT;
    talvik_wstring param;
    const char* body = in_value;
    uint32_t n = in_length;
    if (n > 0 && (body[0] == '+' || body[0] == '-')) {
        self.IsNegative = body[0] == '-';
        ++body;
        --n;
    }
    // The order matters: the length is tested before the first character is read, so an empty text
    // or a lone sign never leads to a read past the end.
    const bool hasBody = in_length > 0 && n > 0 && body[0] != '\0';

    uint32_t positions[4] = {0, 0, 0, 0};
    uint32_t found = 0;
    const uint32_t separatorCount = static_cast<uint32_t>(strlen(shape.Separators));
    if (hasBody) {
        // Each separator is searched for behind the previous one and in the order of the shape.
        // Separators that are not found are allowed down to MinSeparators, and ConvertSlices sets
        // the fields they would have opened to zero.
        for (uint32_t i = 0; i < n && found < separatorCount && body[i] != '\0'; ++i) {
            if (body[i] == shape.Separators[found])
                positions[found++] = i;
        }
    }
    if (!hasBody || found < shape.MinSeparators) {
        failure = shape.InvalidKind;
    } else {
        uint32_t* fields[5];
        for (int i = 0; i < shape.FieldCount; ++i)
            fields[i] = &(self.*(K::s_members[i]));
        try {
            ConvertSlicesOf(shape.FieldCount, body, n, positions, found, fields);
        } catch (const ErrorException&) {
            // Fields in front of the bad slice may already be written at this point; without
            // exceptions to the caller, SetToInvalidValue overwrites them below.
            failure = shape.InvalidKind;
        }
    }
    // Compares the value and not the number of digits, so leading zeros do not count: at precision
    // 2, 99 passes and 100 fails.
    if (failure == SI_ERR_DEFAULT && in_withPrecisions &&
        GetField(self, 0) >= PowerOfTen(in_leadingPrecision < 19 ? in_leadingPrecision : 19)) {
        failure = SI_ERR_LEADING_PRECISION_EXCEEDED;
        param = NumberConverter::ConvertUInt32ToWString(in_leadingPrecision);
    }
    const bool pointFound = shape.HasFraction && found == separatorCount && separatorCount > 0;
    if (failure == SI_ERR_DEFAULT && pointFound) {
        // Without a given precision the fraction keeps its scale in
        // nanoseconds: read as the digits stand, ".5" and ".05" would both be
        // 5, one value for two.
        // More than nine digits do not fit that scale and are refused as too
        // precise; precisions beyond nanoseconds read as nanoseconds.
        const uint32_t given = in_withPrecisions ? in_fractionalPrecision : 9;
        const uint32_t precision = given < 9 ? given : 9;
        const uint32_t digits = n - (positions[found - 1] + 1);
        if (digits > precision) {
            failure = SI_ERR_FRACTIONAL_PRECISION_EXCEEDED;
            param = NumberConverter::ConvertUInt32ToWString(given);
        } else {
            const int last = shape.FieldCount - 1;
            // Scales the digits up to the chosen precision. At nine places ".5" becomes 500000000
            // and ".05" becomes 50000000. The digit check above keeps the result below 10^9, so it
            // fits the field.
            SetField(self, last,
                     static_cast<uint32_t>(GetField(self, last) * PowerOfTen(precision - digits)));
        }
    }
    // The range is checked here only when errors are thrown. Otherwise an out-of-range value stays
    // in the fields as read, and the caller has to ask IsValid.
    if (failure == SI_ERR_DEFAULT && in_throwOnError && !IsValid()) {
        failure = shape.InvalidKind;
        // The single field names the value, the others the text.
        if (shape.FieldCount == 1)
            param = talvik_wstring(ToString());
    }
    if (failure != SI_ERR_DEFAULT) {
        if (in_throwOnError) {
            if (param.IsNull())
                param = DateTimeImpl::TextParam(body, n);
            DateTimeImpl::ThrowKind(failure, param);
        }
        SetToInvalidValue();
        return;
    }
    for (int i = 0; i < shape.FieldCount; ++i) {
        if (GetField(self, i) != 0)
            return;
    }
    self.IsNegative = false;
}

template <typename K>
std::string TDWIntervalBase<K>::Format(int in_precision) const
{
    const TDWIntervalShape& shape = K::s_shape;
    const int plain = shape.FieldCount - (shape.HasFraction ? 1 : 0);
    std::string text;
    if (Self().IsNegative)
        text += '-';
    text += NumberConverter::ConvertUInt32ToString(GetField(Self(), 0));
    for (int i = 1; i < plain; ++i) {
        text += shape.Separators[i - 1];
        const uint32_t field = GetField(Self(), i);
        // Fields behind the leading one get two digits at least, so 5 is written as 05; the
        // leading field is written without padding.
        if (field < 10)
            text += '0';
        text += NumberConverter::ConvertUInt32ToString(field);
    }
    if (shape.HasFraction) {
        const uint32_t fraction = GetField(Self(), plain);
        // No digits to write (precision 0) writes no point either, so the
        // text still parses.
        if (fraction != 0 && in_precision != 0) {
            const std::string digits = NumberConverter::ConvertUInt32ToString(fraction);
            // A negative precision writes the digits as they stand. Otherwise the fraction is
            // padded on the left to its scale, since a fraction of 5 at precision 3 means ".005"
            // and not ".5".
            const size_t precision = in_precision < 0 ? digits.size() : size_t(in_precision);
            std::string padded = digits;
            if (padded.size() < precision)
                padded.insert(0, precision - padded.size(), '0');
            text += '.';
            text.append(padded, 0, precision);
        }
    }
    return text;
}

template <typename K>
std::string TDWIntervalBase<K>::ToString() const
{
    return Format(-1);
}

}  // namespace Support
}  // namespace Talvik
