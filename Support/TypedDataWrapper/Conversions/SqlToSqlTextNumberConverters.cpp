/*
 * Parses narrow or wide text into integers, floating-point values and exact numerics. Each
 * converter goes through ReadSourceText, which takes care of NULL, sets the converted length and
 * brings the source into one narrow form before a callable parses it. For floating and exact
 * targets, text that is no number gives an invalid-character result. The words for infinity and
 * NaN are stored as values in a floating target but are out of range for an exact one.
 */
#include "TypedDataWrapper/Conversions/SqlToSqlTextNumberConverters.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "ErrorException.h"
#include "NumberParser.h"
#include "SqlToSqlFrame.h"
#include "TextScan.h"
#include "TypedDataWrapper/Conversions/SqlToSqlNumberConverters.h"
#include "TypedDataWrapper/Conversions/StringTypesConversion.h"
#include "TypedDataWrapper/SingleRowConversionListener.h"
#include "TypedDataWrapper/TDWExactNumericType.h"

namespace Talvik {
namespace Support {

using namespace SqlToSql;

namespace {

// The NULL rule, the converted length of the target and the source's text,
// then in_read of that text.
template <bool Wide, typename Read>
ConversionResult* ReadSourceText(SqlData& in_sourceData, SqlData& io_targetData,
                                 uint32_t in_convertedLength, Read in_read)
{
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    // Set before the text is read, so it is in place even when the text is refused.
    io_targetData.SetConvertedLength(in_convertedLength);
    NarrowText text;
    // Source text that cannot be read into the narrow form counts as invalid, and in_read is not
    // called.
    if (!ReadText(in_sourceData, Wide, text))
        return InvalidChar();
    return in_read(text);
}

template <typename T, bool Wide>
ConversionResult* TextToInteger(SqlData& in_sourceData, SqlData& io_targetData)
{
    return ReadSourceText<Wide>(in_sourceData, io_targetData, sizeof(T), [&](NarrowText& in_text) {
        // StringToInteger writes straight into the target and reports through the listener, so the
        // listener's result is the only outcome looked at.
        SingleRowConversionListener listener;
        StringTypesConversion::StringToInteger<T>(in_text.text, in_text.length, false,
                                                  Target<T>(io_targetData), &listener);
        return listener.TakeResult();
    });
}

// The exact number of trimmed text; null and out_value set, or the result.
ConversionResult* ReadExact(const char* in_text, uint32_t in_length, TDWExactNumericType& out_value)
{
    // Trim shortens the text through its arguments, so a source of nothing but spaces ends up with
    // length 0 and is refused.
    TextScan::Trim(in_text, in_length);
    if (in_length == 0)
        return InvalidChar();
    // Has to come before the digit check: these words hold no digit and would otherwise be refused
    // as invalid characters instead of out of range.
    switch (TextScan::FindSpecialWord(in_text, in_length)) {
    case TextScan::SPECIAL_POS_INF: return OutOfRange(CONV_OVERFLOW_TOO_LARGE);
    case TextScan::SPECIAL_NEG_INF: return OutOfRange(CONV_OVERFLOW_TOO_SMALL);
    case TextScan::SPECIAL_NAN: return OutOfRange(CONV_OVERFLOW_UNKNOWN);
    case TextScan::SPECIAL_NONE: break;
    }
    // A lone sign or point is no number, nor is text beyond the decimal type.
    if (!TextScan::HasDigit(in_text, in_length))
        return InvalidChar();
    out_value.Set(in_text, in_length, false);
    // out_value has already been assigned when this refuses the text, so callers may use it only
    // after a null result.
    return out_value.IsValid() ? nullptr : InvalidChar();
}

template <typename F, bool Wide>
ConversionResult* TextToApprox(SqlData& in_sourceData, SqlData& io_targetData)
{
    return ReadSourceText<Wide>(in_sourceData, io_targetData, sizeof(F), [&](NarrowText& in_text) {
        return StringToApproxNum<F>(in_text.text, in_text.length, &Target<F>(io_targetData));
    });
}

}  // namespace

// A null in_text is treated as empty and refused. out_value may be null as well, in which case the
// text is only checked.
template <typename F>
ConversionResult* StringToApproxNum(const char* in_text, uint32_t in_length, F* out_value)
{
    const char* text = in_text ? in_text : "";
    uint32_t length = in_text ? in_length : 0;
    TextScan::Trim(text, length);
    if (length == 0)
        return InvalidChar();
    F value = 0;
    switch (TextScan::FindSpecialWord(text, length)) {
    case TextScan::SPECIAL_POS_INF: value = std::numeric_limits<F>::infinity(); break;
    case TextScan::SPECIAL_NEG_INF: value = -std::numeric_limits<F>::infinity(); break;
    case TextScan::SPECIAL_NAN: value = std::numeric_limits<F>::quiet_NaN(); break;
    case TextScan::SPECIAL_NONE: {
        // Only spaces are trimmed: the parser must not skip other blanks.
        if (std::isspace(static_cast<unsigned char>(text[0])))
            return InvalidChar();
        // Both target types are parsed as double, so the range can be tested before narrowing:
        // 1e39 is finite as a double but above the largest float, about 3.4e38, and is refused for
        // float.
        double parsed = 0;
        try {
            parsed = NumberParser::ConvertStringToFloatingPoint<double>(text, length, true, nullptr);
        } catch (const ErrorException&) {
            return InvalidChar();
        }
        // An infinite parse result exceeds the maximum too, so infinity is stored only for the
        // special words. The direction comes from the text's first character, which exists because
        // empty text was refused above.
        if (std::isnan(parsed) || std::fabs(parsed) > static_cast<double>(std::numeric_limits<F>::max()))
            return OutOfRangeFor(text[0] != '-');
        // Subnormal values are values: kept, not flushed to zero.
        value = static_cast<F>(parsed);
        break;
    }
    }
    // Reached only on success; a refusal leaves the caller's value as it was.
    if (out_value)
        *out_value = value;
    return nullptr;
}

// WIDE tells ReadSourceText how to read the source; the parsing body is the same for narrow and
// wide text.
#define TALVIK_X(CLASS, BODY, WIDE)                                                             \
    template <typename T>                                                                      \
    ConversionResult* CLASS<T>::Convert(SqlData& in_sourceData, SqlData& io_targetData)        \
    {                                                                                          \
        return BODY<T, WIDE>(in_sourceData, io_targetData);                                    \
    }
TALVIK_X(CharToNumCvt, TextToInteger, false)
TALVIK_X(WCharToNumCvt, TextToInteger, true)
TALVIK_X(CharToApproxNumCvt, TextToApprox, false)
TALVIK_X(WCharToApproxNumCvt, TextToApprox, true)
#undef TALVIK_X

template <typename C>
ConversionResult* CharToExactNumCvt<C>::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    return ReadSourceText<IsWide<C>()>(
        in_sourceData, io_targetData, sizeof(TDWExactNumericType), [&](NarrowText& in_text) {
            // Parsed into a local first, so refused text does not touch the target. ConvertNumeric
            // then fits the number to the target's metadata and supplies the result.
            TDWExactNumericType value;
            if (ConversionResult* refused = ReadExact(in_text.text, in_text.length, value))
                return refused;
            return ZORQExactNumToZORQExactNumCvt::ConvertNumeric(
                value, 0, Target<TDWExactNumericType>(io_targetData),
                *io_targetData.GetMetadata());
        });
}

// These templates are defined in this source file, so a target type must be in the instantiation
// lists for other code to link against its converters.
#define TALVIK_X(T)                                                                             \
    template class CharToNumCvt<T>;                                                            \
    template class WCharToNumCvt<T>;
TALVIK_SQLTOSQL_INTEGERS(TALVIK_X)
#undef TALVIK_X
#define TALVIK_X(F)                                                                             \
    template class CharToApproxNumCvt<F>;                                                      \
    template class WCharToApproxNumCvt<F>;                                                     \
    template ConversionResult* StringToApproxNum<F>(const char*, uint32_t, F*);
TALVIK_SQLTOSQL_FLOATINGS(TALVIK_X)
#undef TALVIK_X
template class CharToExactNumCvt<char*>;
// The pointer type only selects narrow or wide reading through IsWide.
template class CharToExactNumCvt<wchar_t*>;

}  // namespace Support
}  // namespace Talvik
