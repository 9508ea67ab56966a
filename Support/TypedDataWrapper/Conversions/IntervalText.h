// The interval-literal body of an interval value ("-3 05:07:09.250"), shared
// by the writers for application buffers and SQL character values.
#pragma once

#include <cstdint>
#include <string>

namespace Talvik {
namespace Support {
namespace IntervalText {

// Writes the fields (the fraction last when in_hasFraction) with the
// separators between them: the leading field whole (zero-padded to
// in_leadingPrecision digits with in_pad), the others in two digits, and a
// fraction in exactly in_fractionPrecision digits when that is above 0.
// False, with nothing written, when the fraction does not fit its digits.
bool Write(const uint32_t* in_fields, uint32_t in_fieldCount, bool in_hasFraction,
           const char* in_separators, bool in_isNegative, uint32_t in_leadingPrecision, bool in_pad,
           int16_t in_fractionPrecision, std::string& out_text);

// Whether the first in_kept characters of a text keep every field they
// touch whole: a cut may drop trailing fields or fraction digits, but one
// that splits the digits of the leading or a two-digit field would be read
// as another value ("3 04:3" for 35 minutes, "12" for 123 days).
bool CutKeepsFields(const std::string& in_text, size_t in_kept);

// The same for one of the nine interval value types.
template <typename V>
bool Write(const V& in_value, uint32_t in_leadingPrecision, bool in_pad,
           int16_t in_fractionPrecision, std::string& out_text)
{
    constexpr uint32_t count = sizeof(V::s_members) / sizeof(V::s_members[0]);
    uint32_t fields[count];
    for (uint32_t i = 0; i < count; ++i)
        fields[i] = in_value.*(V::s_members[i]);
    return Write(fields, count, V::s_shape.HasFraction, V::s_shape.Separators, in_value.IsNegative,
                 in_leadingPrecision, in_pad, in_fractionPrecision, out_text);
}

}  // namespace IntervalText
}  // namespace Support
}  // namespace Talvik
