/*
 * Interval values become text or integers here. For text, a value's fields are first laid out as a
 * complete literal, which is then copied to the caller's buffer whole, cut at a field boundary, or
 * refused as out of range. The buffer length argument carries the capacity in and the text length
 * out. Integer conversion takes a single magnitude with a separate sign and checks it against the
 * target type's limits. Failures and truncation are reported through the listener.
 */
#include "TypedDataWrapper/Conversions/IntervalToOtherTypesConversion.h"

#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "IntervalText.h"
#include "TextScan.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/Conversions/StringTypesConversion.h"
#include "TypedDataWrapper/IConversionListener.h"
#include "TypedDataWrapper/TDWDayHourInterval.h"
#include "TypedDataWrapper/TDWDayMinuteInterval.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWHourMinuteInterval.h"
#include "TypedDataWrapper/TDWHourSecondInterval.h"
#include "TypedDataWrapper/TDWMinuteSecondInterval.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"

namespace Talvik {
namespace Support {

namespace IntervalText {

// Needs at least one field besides the fraction, and one separator for each whole field after the
// first. The fraction is checked before out_text is cleared, so a false return leaves the caller's
// string as it was.
bool Write(const uint32_t* in_fields, uint32_t in_fieldCount, bool in_hasFraction,
           const char* in_separators, bool in_isNegative, uint32_t in_leadingPrecision, bool in_pad,
           int16_t in_fractionPrecision, std::string& out_text)
{
    const uint32_t wholeFields = in_hasFraction ? in_fieldCount - 1 : in_fieldCount;
    const int32_t fractionDigits = in_hasFraction && in_fractionPrecision > 0 ? in_fractionPrecision : 0;
    if (in_hasFraction) {
        // The fraction counts units of 10^-p: it must have at most p digits.
        const uint32_t fraction = in_fields[in_fieldCount - 1];
        // With 3 digits, 999 passes and 1000 fails; with 0 digits only a zero fraction passes. A
        // uint32_t has at most ten decimal digits, so from ten digits up the fraction fits without
        // a test.
        if (fractionDigits < 10 && fraction >= talvik_pow10(fractionDigits))
            return false;
    }

    // The leading digits are produced lowest first, so they fill the buffer from its end. Sixteen
    // characters are enough for the ten digits of the largest uint32_t.
    char digits[16];
    char* end = digits + sizeof(digits);
    char* start = end;
    uint32_t lead = in_fields[0];
    // The body runs before the test so that a leading field of 0 still yields one digit.
    do {
        *--start = static_cast<char>('0' + lead % 10);
        lead /= 10;
    } while (lead);
    const uint32_t leadDigits = static_cast<uint32_t>(end - start);
    // The comparison comes first because the unsigned subtraction would wrap when the field has
    // more digits than the precision; such a field is written whole, not shortened.
    const uint32_t padding = in_pad && in_leadingPrecision > leadDigits ? in_leadingPrecision - leadDigits : 0;

    out_text.clear();
    // Room for the sign, the padded leading field, a separator and two digits for each later
    // field, the point and the fraction.
    out_text.reserve(1 + padding + leadDigits + 3 * (wholeFields - 1) + 1 +
                     static_cast<uint32_t>(fractionDigits));
    if (in_isNegative)
        out_text.push_back('-');
    out_text.append(padding, '0');
    out_text.append(start, leadDigits);
    for (uint32_t i = 1; i < wholeFields; ++i) {
        out_text.push_back(in_separators[i - 1]);
        // A field of 7 is written as 07. Later fields must be below 100 to appear whole, since
        // just the last two digits are kept.
        const uint32_t field = in_fields[i] % 100;
        out_text.push_back(static_cast<char>('0' + field / 10));
        out_text.push_back(static_cast<char>('0' + field % 10));
    }
    if (fractionDigits > 0) {
        out_text.push_back('.');
        const size_t at = out_text.size();
        // The fraction is right-aligned over a run of zeros because it counts units of its last
        // digit: 250 at precision 6 gives .000250, not .250.
        out_text.append(static_cast<size_t>(fractionDigits), '0');
        uint32_t fraction = in_fields[in_fieldCount - 1];
        for (size_t i = out_text.size(); fraction && i > at; --i) {
            out_text[i - 1] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
    }
    return true;
}

// Relies on the layout that Write produces: an optional minus, the leading digits, then two-digit
// fields between separators that are not digits.
bool CutKeepsFields(const std::string& in_text, size_t in_kept)
{
    const auto digit = [](char in_c) { return in_c >= '0' && in_c <= '9'; };
    const size_t point = in_text.find('.');
    // Once the point itself is kept, every whole field lies before the cut and just fraction
    // digits can be lost.
    if (point != std::string::npos && in_kept > point)
        return true;
    size_t leadEnd = !in_text.empty() && in_text[0] == '-' ? 1 : 0;
    while (leadEnd < in_text.size() && digit(in_text[leadEnd]))
        ++leadEnd;
    // A text from Write has at least one leading digit, so passing this test also means in_kept is
    // at least 1 and the index in_kept - 1 below is valid.
    if (in_kept < leadEnd)
        return false;
    // A cut splits a field when the characters on both sides of it are digits. For "3 04:35",
    // keeping 4 characters gives "3 04" and is allowed, while keeping 6 would separate the 3 from
    // the 5.
    return in_kept >= in_text.size() || !digit(in_text[in_kept - 1]) || !digit(in_text[in_kept]);
}

}  // namespace IntervalText

namespace {

// The shared body: io_fractionPrecision is 0 for the kinds without seconds.
template <typename V>
void WriteToApplicationBuffer(const V& in_value, char* out_target, int32_t& io_length,
                              uint32_t in_leadingPrecision, int16_t in_fractionPrecision,
                              IConversionListener* in_listener, bool in_pad)
{
    std::string text;
    if (!IntervalText::Write(in_value, in_leadingPrecision, in_pad, in_fractionPrecision, text)) {
        in_listener->Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
        return;
    }
    const int32_t n = static_cast<int32_t>(text.size());
    const int32_t capacity = io_length;
    // Set before the fit is tested, so a null target gets the length it needs without an error,
    // and a refused conversion also reports the full length. The terminator is not counted.
    io_length = n;
    if (!out_target)
        return;
    // Strictly greater, to leave a byte for the terminator: 8 characters need a capacity of 9.
    if (capacity > n) {
        std::memcpy(out_target, text.data(), static_cast<size_t>(n));
        out_target[n] = '\0';
        return;
    }
    // The kinds with seconds may be cut to the buffer once it holds more
    // than the sign and the leading precision's digits.
    const bool cut = V::s_shape.HasFraction &&
                     static_cast<int64_t>(capacity) > static_cast<int64_t>(in_leadingPrecision) + 1 &&
                     IntervalText::CutKeepsFields(text, static_cast<size_t>(capacity) - 1);
    // With "-3 05:07:09.250" and leading precision 2, a capacity of 12 gives "-3 05:07:09" and a
    // warning; a capacity of 11 would split the 09 and is refused.
    if (cut) {
        const int32_t written = capacity - 1;
        std::memcpy(out_target, text.data(), static_cast<size_t>(written));
        out_target[written] = '\0';
        // After a cut the length is that of the text written, replacing the full length stored
        // earlier.
        io_length = written;
        IntervalToOtherTypesConversion::PostFractionalTruncationWarning(in_value.IsNegative,
                                                                        in_listener);
        return;
    }
    in_listener->Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
}

}  // namespace

template <typename V>
void IntervalToOtherTypesConversion::ConvertToChar(const V& in_value, int32_t, char* out_target,
                                                   int32_t& io_length,
                                                   uint32_t& io_leadingPrecision,
                                                   IConversionListener* in_listener,
                                                   bool in_padLeadingField)
{
    WriteToApplicationBuffer(in_value, out_target, io_length, io_leadingPrecision, 0, in_listener,
                             in_padLeadingField);
}

template <typename V>
void IntervalToOtherTypesConversion::ConvertToChar(const V& in_value, int32_t, char* out_target,
                                                   int32_t& io_length,
                                                   uint32_t& io_leadingPrecision,
                                                   int16_t& io_fractionPrecision,
                                                   IConversionListener* in_listener,
                                                   bool in_padLeadingField)
{
    WriteToApplicationBuffer(in_value, out_target, io_length, io_leadingPrecision,
                             io_fractionPrecision, in_listener, in_padLeadingField);
}

// On failure one error is posted, false is returned and out_target keeps its value. io_length is
// just compared with the size of T, not updated.
template <typename T>
bool IntervalToOtherTypesConversion::ConvertToIntegerHelper(uint32_t in_value, bool in_isNegative,
                                                            T& out_target, int32_t& io_length,
                                                            IConversionListener* in_listener)
{
    if (io_length < static_cast<int32_t>(sizeof(T))) {
        in_listener->Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
        return false;
    }
    // A negative zero is zero, which every integer type holds, an unsigned
    // one too: refusing it as below the minimum would call 0 out of range.
    if (in_isNegative && in_value != 0) {
        // The magnitude of T's minimum, computed without overflow.
        const uint64_t limit = std::is_signed<T>::value
                                   ? static_cast<uint64_t>(-(std::numeric_limits<T>::min() + 1)) + 1
                                   : 0;
        // For an 8-bit signed type the limit is 128, so -128 is accepted and -129 refused. For an
        // unsigned type it is 0, which refuses every negative value that gets here.
        if (in_value > limit) {
            in_listener->Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_SMALL));
            return false;
        }
        // Negating in 64 bits holds any uint32_t magnitude, including 2147483648 for the 32-bit
        // minimum.
        out_target = static_cast<T>(-static_cast<int64_t>(in_value));
        return true;
    }
    if (static_cast<uint64_t>(in_value) > static_cast<uint64_t>(std::numeric_limits<T>::max())) {
        in_listener->Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_LARGE));
        return false;
    }
    out_target = static_cast<T>(in_value);
    return true;
}

// Dropping digits moves a value toward zero, so a negative one is rounded up (-1.5 to -1) and a
// positive one down.
void IntervalToOtherTypesConversion::PostFractionalTruncationWarning(
    bool in_isNegative, IConversionListener* in_listener)
{
    in_listener->Post(ConversionResult::MAKE_FRACTIONAL_TRUNCATION(
        in_isNegative ? CONV_FRACTIONAL_TRUNCATION_ROUNDED_UP
                      : CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN));
}

// The template bodies are in this source file, so other source files can link just to the
// instances listed here; a new value type needs its own line.
#define TALVIK_INTERVAL_TO_CHAR(V)                                                               \
    template void IntervalToOtherTypesConversion::ConvertToChar<V>(                              \
        const V&, int32_t, char*, int32_t&, uint32_t&, IConversionListener*, bool);
// These kinds use the overload without a fraction precision; the kinds with seconds, in the next
// list, use the one that takes it.
TALVIK_INTERVAL_TO_CHAR(TDWSingleFieldInterval)
TALVIK_INTERVAL_TO_CHAR(TDWYearMonthInterval)
TALVIK_INTERVAL_TO_CHAR(TDWDayHourInterval)
TALVIK_INTERVAL_TO_CHAR(TDWDayMinuteInterval)
TALVIK_INTERVAL_TO_CHAR(TDWHourMinuteInterval)
#undef TALVIK_INTERVAL_TO_CHAR

#define TALVIK_INTERVAL_SECONDS_TO_CHAR(V)                                                       \
    template void IntervalToOtherTypesConversion::ConvertToChar<V>(                              \
        const V&, int32_t, char*, int32_t&, uint32_t&, int16_t&, IConversionListener*, bool);
TALVIK_INTERVAL_SECONDS_TO_CHAR(TDWDaySecondInterval)
TALVIK_INTERVAL_SECONDS_TO_CHAR(TDWHourSecondInterval)
TALVIK_INTERVAL_SECONDS_TO_CHAR(TDWMinuteSecondInterval)
TALVIK_INTERVAL_SECONDS_TO_CHAR(TDWSecondInterval)
#undef TALVIK_INTERVAL_SECONDS_TO_CHAR

#define TALVIK_INTERVAL_TO_INTEGER(T)                                                            \
    template bool IntervalToOtherTypesConversion::ConvertToIntegerHelper<T>(                     \
        uint32_t, bool, T&, int32_t&, IConversionListener*);
TALVIK_CONVERSION_INTEGER_TYPES(TALVIK_INTERVAL_TO_INTEGER)
#undef TALVIK_INTERVAL_TO_INTEGER

}  // namespace Support
}  // namespace Talvik
