#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "EncodingInfo.h"
#include "IWStringConverter.h"
#include "Platform.h"
#include "SpecialFloatStrings.h"
#include "TextScan.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/Conversions/NumericTypesConversion.h"
#include "TypedDataWrapper/IConversionListener.h"
#include "modp_numtoa.h"

namespace Talvik {
namespace Support {

namespace {

// Room for the longest text: sign, 15 digits, point, "e-308" widened.
const int32_t TEXT_BUFFER = 48;

template <TDWType SourceType>
struct ApproxSource;
template <>
struct ApproxSource<TDW_C_FLOAT> {
    typedef float Type;
    static const unsigned short DIGITS = 7;
};
template <>
struct ApproxSource<TDW_SQL_REAL> : ApproxSource<TDW_C_FLOAT> {};
template <>
struct ApproxSource<TDW_C_DOUBLE> {
    typedef double Type;
    static const unsigned short DIGITS = 15;
};
template <>
struct ApproxSource<TDW_SQL_FLOAT> : ApproxSource<TDW_C_DOUBLE> {};
template <>
struct ApproxSource<TDW_SQL_DOUBLE> : ApproxSource<TDW_C_DOUBLE> {};

// The text of a value and how it may be cut.
struct ApproxText {
    char text[TEXT_BUFFER];
    int32_t length;
    bool isSpecial;       // NaN or an infinity: whole or not at all
    int32_t exponentAt;   // index of the exponent letter, -1 in fixed notation
    int32_t pointAt;      // index of the point, -1 when there is none
    bool isNegative;
};

void FormatApprox(double in_value, unsigned short in_digits, ApproxText& out_text)
{
    out_text.isSpecial = false;
    out_text.exponentAt = -1;
    out_text.pointAt = -1;
    out_text.isNegative = in_value < 0;
    const std::string* special = nullptr;
    if (std::isnan(in_value))
        special = &NAN_STR;
    else if (in_value > DBL_MAX)
        special = &POS_INF_STR;
    else if (in_value < -DBL_MAX)
        special = &NEG_INF_STR;
    if (special) {
        out_text.isSpecial = true;
        out_text.length = static_cast<int32_t>(special->size());
        std::memcpy(out_text.text, special->data(), special->size());
        return;
    }
    char raw[TEXT_BUFFER];
    const int32_t rawLength = modp_dtoa3(in_value, raw, in_digits);
    // Rewrite: a point just before the exponent or at the end goes, and a
    // two-digit exponent gets three digits (1e+15 is 1e+015).
    int32_t n = 0;
    for (int32_t i = 0; i < rawLength; ++i) {
        const char c = raw[i];
        if (c == '.' && (i + 1 == rawLength || raw[i + 1] == 'e' || raw[i + 1] == 'E'))
            continue;
        out_text.text[n++] = c;
        if (c == 'e' || c == 'E') {
            out_text.exponentAt = n - 1;
            int32_t j = i + 1;
            if (j < rawLength && (raw[j] == '+' || raw[j] == '-'))
                out_text.text[n++] = raw[j++];
            for (int32_t digits = rawLength - j; digits < 3; ++digits)
                out_text.text[n++] = '0';
            while (j < rawLength)
                out_text.text[n++] = raw[j++];
            break;
        }
    }
    out_text.length = n;
    for (int32_t i = 0; i < n; ++i) {
        if (out_text.text[i] == '.') {
            out_text.pointAt = i;
            break;
        }
    }
}

// Fits the text into in_room characters: false when it cannot (22003),
// otherwise the characters to write in out_length, with out_fractionCut when
// digits after the point were dropped.
bool FitText(const ApproxText& in_text, int32_t in_room, int32_t& out_length, bool& out_fractionCut)
{
    out_fractionCut = false;
    out_length = in_text.length;
    if (in_text.length <= in_room)
        return true;
    if (in_text.isSpecial)
        return false;
    if (in_text.exponentAt < 0) {
        const int32_t before = in_text.pointAt < 0 ? in_text.length : in_text.pointAt;
        if (before > in_room)
            return false;
        out_length = in_room;
        out_fractionCut = true;
        return true;
    }
    // Exponent text is written whole or not at all: a cut mantissa would be
    // another number.
    return false;
}

void PostFractionCut(IConversionListener* in_listener, bool in_isNegative)
{
    in_listener->Post(ConversionResult::MAKE_FRACTIONAL_TRUNCATION(
        in_isNegative ? CONV_FRACTIONAL_TRUNCATION_ROUNDED_UP
                      : CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN));
}

void PostOutOfRange(IConversionListener* in_listener, TypeConversionOverflowSpecifier in_which)
{
    in_listener->Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(in_which));
}

// Whether x lies above T's maximum (or below its minimum), compared exactly.
template <typename T>
bool AboveMaximum(double in_x)
{
    if (std::numeric_limits<T>::digits <= 53)
        return in_x > static_cast<double>(std::numeric_limits<T>::max());
    // 2^63 - 1 and 2^64 - 1 have no double; the next double is the power of two.
    return in_x >= std::ldexp(1.0, std::numeric_limits<T>::digits);
}

template <typename T>
bool BelowMinimum(double in_x)
{
    return std::is_signed<T>::value ? in_x < static_cast<double>(std::numeric_limits<T>::min())
                                    : in_x < 0;
}

}  // namespace

template <typename Source, typename Target>
void ApproxNumTypesConversion::ConvertToInt(Source in_source, Target& out_target,
                                            IConversionListener* in_listener)
{
    static_assert(std::is_floating_point<Source>::value && std::is_integral<Target>::value,
                  "floating point to integer");
    const double x = static_cast<double>(in_source);
    // NaN has no integer: refused, never cast to an undefined value.
    if (std::isnan(x)) {
        PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
        return;
    }
    if (AboveMaximum<Target>(x)) {
        PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_LARGE);
        return;
    }
    if (BelowMinimum<Target>(x)) {
        PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_SMALL);
        return;
    }
    if (x != std::floor(x))
        PostFractionCut(in_listener, x < 0);
    out_target = static_cast<Target>(std::trunc(x));
}

template <TDWType SourceType, bool IsCTarget>
void ApproxNumTypesConversion::ConvertToChar(const void* in_source, int32_t, char* out_target,
                                             int32_t& io_length,
                                             IConversionListener* in_listener)
{
    typedef typename ApproxSource<SourceType>::Type Type;
    ApproxText text;
    FormatApprox(static_cast<double>(*static_cast<const Type*>(in_source)),
                 ApproxSource<SourceType>::DIGITS, text);
    const int32_t capacity = io_length;
    io_length = text.length;
    if (!out_target)
        return;
    // A length of 0 or less is no room (the lowest markers included).
    const int32_t room = capacity <= 0 ? 0 : (IsCTarget ? capacity - 1 : capacity);
    int32_t n = 0;
    bool cut = false;
    if (!FitText(text, room, n, cut)) {
        PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
        return;
    }
    if (cut)
        PostFractionCut(in_listener, text.isNegative);
    std::memcpy(out_target, text.text, static_cast<size_t>(n));
    if (IsCTarget)
        out_target[n] = '\0';
}

template <TDWType SourceType, bool IsCTarget>
void ApproxNumTypesConversion::ConvertToWChar(const void* in_source, int32_t, void* out_target,
                                              int32_t& io_length, EncodingType in_encoding,
                                              IConversionListener* in_listener)
{
    typedef typename ApproxSource<SourceType>::Type Type;
    ApproxText text;
    FormatApprox(static_cast<double>(*static_cast<const Type*>(in_source)),
                 ApproxSource<SourceType>::DIGITS, text);
    const int32_t unit = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
    const int32_t capacity = io_length;
    io_length = text.length * unit;
    if (!out_target)
        return;
    // A negative buffer length is no room, never its magnitude: it says
    // nothing of the bytes the application owns, and writing that many
    // could run past its buffer.
    const int32_t roomBytes = capacity <= 0 ? 0 : (IsCTarget ? capacity - unit : capacity);
    const int32_t room = roomBytes > 0 ? roomBytes / unit : 0;
    int32_t n = 0;
    bool cut = false;
    if (!FitText(text, room, n, cut)) {
        PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
        return;
    }
    if (cut)
        PostFractionCut(in_listener, text.isNegative);
    if (!Platform::GetWStringConverterOrFallback()->ConvertFromASCIIString(
            text.text, n, out_target, capacity, in_encoding, IsCTarget)) {
        PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
        return;
    }
    if (cut)
        io_length = n * unit;
}

#define TALVIK_APPROX_TO_INT(T)                                                               \
    template void ApproxNumTypesConversion::ConvertToInt<float, T>(float, T&,                 \
                                                                   IConversionListener*);     \
    template void ApproxNumTypesConversion::ConvertToInt<double, T>(double, T&,               \
                                                                    IConversionListener*);
TALVIK_CONVERSION_INTEGER_TYPES(TALVIK_APPROX_TO_INT)
#undef TALVIK_APPROX_TO_INT

#define TALVIK_APPROX_TO_TEXT(S)                                                              \
    template void ApproxNumTypesConversion::ConvertToChar<S, true>(                           \
        const void*, int32_t, char*, int32_t&, IConversionListener*);                         \
    template void ApproxNumTypesConversion::ConvertToChar<S, false>(                          \
        const void*, int32_t, char*, int32_t&, IConversionListener*);                         \
    template void ApproxNumTypesConversion::ConvertToWChar<S, true>(                          \
        const void*, int32_t, void*, int32_t&, EncodingType, IConversionListener*);           \
    template void ApproxNumTypesConversion::ConvertToWChar<S, false>(                         \
        const void*, int32_t, void*, int32_t&, EncodingType, IConversionListener*);
TALVIK_APPROX_TO_TEXT(TDW_C_FLOAT)
TALVIK_APPROX_TO_TEXT(TDW_C_DOUBLE)
TALVIK_APPROX_TO_TEXT(TDW_SQL_REAL)
TALVIK_APPROX_TO_TEXT(TDW_SQL_FLOAT)
TALVIK_APPROX_TO_TEXT(TDW_SQL_DOUBLE)
#undef TALVIK_APPROX_TO_TEXT

}  // namespace Support
}  // namespace Talvik
