/*
 * Writes integer, exact numeric and floating-point values as narrow or wide text into a target's
 * buffer. Integers are formatted here on the stack and then copied or widened; the other numbers
 * go through the shared conversion classes, which report to a listener whose result is returned. A
 * target is asked for room with SetLength, and GetLength is then read back because less may be
 * granted, so the buffer is fetched only after the request. Floating-point values may also come
 * from a C data buffer, and then room for a terminator is requested too.
 */
#include "TypedDataWrapper/Conversions/SqlToSqlNumberTextConverters.h"

#include <cstring>
#include <type_traits>

#include "EncodingInfo.h"
#include "SqlToSqlFrame.h"
#include "TypedDataWrapper/Conversions/ConversionUtilities.h"
#include "TypedDataWrapper/Conversions/NumericTypesConversion.h"
#include "TypedDataWrapper/SingleRowConversionListener.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/TDWExactNumericType.h"

namespace Talvik {
namespace Support {

using namespace SqlToSql;

namespace {

// The longest integer text, "-9223372036854775808" or 20 digits, and one more.
const uint32_t INTEGER_TEXT = 21;
// Room for any approximate text ("-1.23456789012345e-308" and the special words).
const int32_t APPROX_TEXT = 48;

// The decimal text of an integer into in_text; returns its length.
template <typename S>
uint32_t FormatInteger(S in_value, char (&out_text)[INTEGER_TEXT])
{
    typedef typename std::make_unsigned<S>::type U;
    bool negative = false;
    U magnitude = static_cast<U>(in_value);
    if constexpr (std::is_signed<S>::value) {
        if (in_value < 0) {
            negative = true;
            // Negating in the unsigned type also works for the smallest value: an 8-bit -128 is
            // 128 after the cast, and 0 - 128 wraps to 128 again.
            magnitude = static_cast<U>(U(0) - magnitude);
        }
    }
    char digits[INTEGER_TEXT];
    uint32_t n = 0;
    // The body runs at least once, so zero gives "0" and not empty text. Digits come out lowest
    // first: 305 is stored as 5, 0, 3 and copied backwards below.
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude = static_cast<U>(magnitude / 10);
    } while (magnitude != 0);
    uint32_t length = 0;
    if (negative)
        out_text[length++] = '-';
    while (n > 0)
        out_text[length++] = digits[--n];
    // No terminator is written, so callers must go by the returned length.
    return length;
}

template <typename S>
ConversionResult* IntegerToChar(SqlData& in_sourceData, SqlData& io_targetData)
{
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    // Asks for the longest integer text before the value is formatted; the length is lowered to
    // what was really written further down.
    io_targetData.SetLength(INTEGER_TEXT);
    const uint32_t room = io_targetData.GetLength();
    char* buffer = static_cast<char*>(io_targetData.GetBuffer());
    // Both lengths go to 0 here, so the target does not claim text that was never written.
    if (room == 0 || !buffer) {
        io_targetData.SetLength(0);
        io_targetData.SetConvertedLength(0);
        return OutOfRange(CONV_OVERFLOW_UNKNOWN);
    }
    char text[INTEGER_TEXT];
    const uint32_t length = FormatInteger(Value<S>(in_sourceData), text);
    // Text too long for the room keeps its leading characters and is reported as out of range:
    // -12345 with a room of 4 leaves "-123".
    const uint32_t written = length <= room ? length : room;
    std::memcpy(buffer, text, written);
    io_targetData.SetLength(written);
    // The converted length is that of the kept text, unlike in ApproxToChar, where it states the
    // full length.
    io_targetData.SetConvertedLength(written);
    return written < length ? OutOfRange(CONV_OVERFLOW_UNKNOWN) : nullptr;
}

template <typename S>
ConversionResult* IntegerToWChar(SqlData& in_sourceData, SqlData& io_targetData)
{
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    char text[INTEGER_TEXT];
    const uint32_t length = FormatInteger(Value<S>(in_sourceData), text);
    // A true return counts as failure. The helper gets the target itself, so no room is requested
    // and no length is set here.
    if (ConversionUtilities::ToUnicodeString(text, length, io_targetData, false))
        return OutOfRange(CONV_OVERFLOW_UNKNOWN);
    return nullptr;
}

// Bytes per code unit in the target's encoding, for instance 2 for UTF-16. The wide paths multiply
// character counts by it, as target lengths are in bytes.
uint32_t CodeUnit(const SqlData& in_data)
{
    return static_cast<uint32_t>(EncodingInfo::GetNumBytesInCodeUnit(in_data.GetMetadata()->GetEncoding()));
}

// Maps the C++ type to the type tag that selects the conversion template. The primary template has
// no definition, so a type other than float or double fails to compile.
template <typename S>
struct ApproxTraits;
template <>
struct ApproxTraits<float> {
    static const TDWType TYPE = TDW_SQL_REAL;
};
template <>
struct ApproxTraits<double> {
    static const TDWType TYPE = TDW_SQL_DOUBLE;
};

// The whole text of the value (it always fits the scratch area).
template <typename S>
int32_t ApproxText(const S& in_value, char (&out_text)[APPROX_TEXT])
{
    // Goes in as the capacity of the scratch array and comes back as the length of the text.
    int32_t length = APPROX_TEXT;
    SingleRowConversionListener unused;
    ApproxNumTypesConversion::ConvertToChar<ApproxTraits<S>::TYPE, false>(&in_value, 0, out_text,
                                                                         length, &unused);
    return length;
}

// Text into a character target of the room it grants, cut or refused there.
template <typename S, bool IsCSource>
ConversionResult* ApproxToChar(const S& in_value, SqlData& io_target)
{
    // The text is made in a scratch array first, because its full length must be known before the
    // target can be asked for room.
    char text[APPROX_TEXT];
    const int32_t length = ApproxText(in_value, text);
    const uint32_t terminator = IsCSource ? 1 : 0;
    // States the full text without the terminator, and stays so even when the target grants less
    // room.
    io_target.SetConvertedLength(static_cast<uint32_t>(length));
    io_target.SetLength(static_cast<uint32_t>(length) + terminator);
    char* buffer = static_cast<char*>(io_target.GetBuffer());
    const uint32_t room = io_target.GetLength();
    if (!buffer)
        return OutOfRange(CONV_OVERFLOW_UNKNOWN);
    // The plain copy needs the whole text and, for a C source, one byte more: a text of 5
    // characters then takes a room of 6.
    if (room >= static_cast<uint32_t>(length) + terminator) {
        std::memcpy(buffer, text, static_cast<size_t>(length));
        if (IsCSource)
            buffer[length] = '\0';
        return nullptr;
    }
    // With too little room the conversion runs again, directly into the buffer and with the
    // granted size as its capacity. The outcome of that second run is what the listener returns.
    int32_t capacity = static_cast<int32_t>(room);
    SingleRowConversionListener listener;
    ApproxNumTypesConversion::ConvertToChar<ApproxTraits<S>::TYPE, IsCSource>(
        &in_value, 0, buffer, capacity, &listener);
    return listener.TakeResult();
}

template <typename S, bool IsCSource>
ConversionResult* ApproxToWChar(const S& in_value, SqlData& io_target)
{
    char text[APPROX_TEXT];
    const int32_t length = ApproxText(in_value, text);
    const uint32_t unit = CodeUnit(io_target);
    // Lengths are in bytes here: 10 characters of 2 bytes make 20, and a C source asks for 22 to
    // include the terminator.
    const uint32_t bytes = static_cast<uint32_t>(length) * unit;
    io_target.SetConvertedLength(bytes);
    io_target.SetLength(bytes + (IsCSource ? unit : 0));
    void* buffer = io_target.GetBuffer();
    if (!buffer)
        return OutOfRange(CONV_OVERFLOW_UNKNOWN);
    // Passed in as the bytes granted and read back below as the bytes kept.
    int32_t written = static_cast<int32_t>(io_target.GetLength());
    SingleRowConversionListener listener;
    ApproxNumTypesConversion::ConvertToWChar<ApproxTraits<S>::TYPE, IsCSource>(
        &in_value, 0, buffer, written, io_target.GetMetadata()->GetEncoding(), &listener);
    // The outcome is looked at before TakeResult hands it over. If the value was refused as out of
    // range, or came from a C source, the converted length set above remains and still states the
    // size of the full text.
    const ConversionResult* result = listener.GetResult();
    if (!IsCSource && !(result && result->m_conversionState == CONV_NUMERIC_OUT_OF_RANGE)) {
        // The kept characters, fewer than the text's when it was cut.
        io_target.SetConvertedLength(static_cast<uint32_t>(written));
        io_target.SetLength(static_cast<uint32_t>(written));
    }
    return listener.TakeResult();
}

// IsCSource is passed on unchanged; it decides whether room for a terminator is added to the
// request.
template <typename S, bool Wide, bool IsCSource>
ConversionResult* ApproxToText(const S& in_value, SqlData& io_target)
{
    return Wide ? ApproxToWChar<S, IsCSource>(in_value, io_target)
                : ApproxToChar<S, IsCSource>(in_value, io_target);
}

// The value of an SQL_C_FLOAT or SQL_C_DOUBLE buffer, read unaligned.
template <typename S, bool Wide>
ConversionResult* ApproxFromCValue(SqlCData& in_source, SqlData& io_target)
{
    if (in_source.IsNull()) {
        io_target.SetNull(true);
        return nullptr;
    }
    // The null flag is cleared before the pointer is checked, so a source without a value buffer
    // is reported as out of range and not as NULL.
    io_target.SetNull(false);
    const void* pointer = in_source.GetValuePointer();
    if (!pointer)
        return OutOfRange(CONV_OVERFLOW_UNKNOWN);
    S value;
    std::memcpy(&value, pointer, sizeof(S));
    return ApproxToText<S, Wide, true>(value, io_target);
}

}  // namespace

// Signed and unsigned converters can share one body, since FormatInteger decides at compile time
// whether a sign is possible.
#define TALVIK_X(CLASS, BODY)                                                                   \
    template <typename S>                                                                      \
    ConversionResult* CLASS<S>::Convert(SqlData& in_sourceData, SqlData& io_targetData)        \
    {                                                                                          \
        return BODY<S>(in_sourceData, io_targetData);                                          \
    }
TALVIK_X(NumToCharCvt, IntegerToChar)
TALVIK_X(UNumToCharCvt, IntegerToChar)
TALVIK_X(NumToWCharCvt, IntegerToWChar)
TALVIK_X(UNumToWCharCvt, IntegerToWChar)
#undef TALVIK_X

ConversionResult* ZORQExactNumToCharCvt::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    const TDWExactNumericType& value = Value<TDWExactNumericType>(in_sourceData);
    // A sign, a leading "0", a point and the digits.
    const uint32_t longest = static_cast<uint32_t>(value.GetPrecision()) + 3;
    // Precision 5 asks for 8 bytes, which "-0.12345" fills completely.
    io_targetData.SetLength(longest);
    char* buffer = static_cast<char*>(io_targetData.GetBuffer());
    if (!buffer)
        return OutOfRange(CONV_OVERFLOW_UNKNOWN);
    // Capped at the longest text, so a larger buffer does not raise the capacity passed on.
    const uint32_t room = io_targetData.GetLength() < longest ? io_targetData.GetLength() : longest;
    int32_t length = static_cast<int32_t>(room);
    SingleRowConversionListener listener;
    // length enters as the room and comes back as the length of the text. It is stored in the
    // target only when the call returns true; otherwise the target keeps the length it granted.
    if (NumericTypesConversion::ConvertExactNumericToChar(&value, 0, buffer, length, &listener,
                                                          m_keepLeadingZero, m_truncateZero,
                                                          false)) {
        io_targetData.SetLength(static_cast<uint32_t>(length));
    }
    return listener.TakeResult();
}

ConversionResult* ZORQExactNumToWCharCvt::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    const TDWExactNumericType& value = Value<TDWExactNumericType>(in_sourceData);
    // The same bound as for narrow text, in bytes: precision 5 with 2-byte code units gives (5 +
    // 3) * 2 = 16.
    const uint32_t longest =
        (static_cast<uint32_t>(value.GetPrecision()) + 3) * CodeUnit(io_targetData);
    io_targetData.SetLength(longest);
    void* buffer = io_targetData.GetBuffer();
    if (!buffer)
        return OutOfRange(CONV_OVERFLOW_UNKNOWN);
    // Serves as the capacity in bytes for the call and afterwards as the target's new length.
    int32_t bytes = static_cast<int32_t>(io_targetData.GetLength() < longest
                                             ? io_targetData.GetLength()
                                             : longest);
    SingleRowConversionListener listener;
    NumericTypesConversion::ConvertExactNumericToWChar(
        &value, static_cast<int32_t>(in_sourceData.GetLength()), buffer, bytes,
        io_targetData.GetMetadata()->GetEncoding(), &listener, m_keepLeadingZero, m_truncateZero,
        false);
    io_targetData.SetLength(static_cast<uint32_t>(bytes));
    return listener.TakeResult();
}

// Defines two overloads per class. An SqlData source has its NULL taken here and passes false for
// IsCSource, while ApproxFromCValue does its own NULL check and passes true, so the terminator
// belongs to C sources alone.
#define TALVIK_X(CLASS, WIDE)                                                                   \
    template <typename S>                                                                      \
    ConversionResult* CLASS<S>::Convert(SqlData& in_sourceData, SqlData& io_targetData)        \
    {                                                                                          \
        if (TakeNull(in_sourceData, io_targetData))                                            \
            return nullptr;                                                                    \
        return ApproxToText<S, WIDE, false>(Value<S>(in_sourceData), io_targetData);           \
    }                                                                                          \
    template <typename S>                                                                      \
    ConversionResult* CLASS<S>::Convert(SqlCData& in_source, SqlData& io_target)               \
    {                                                                                          \
        return ApproxFromCValue<S, WIDE>(in_source, io_target);                                \
    }
TALVIK_X(ApproxNumToCharCvt, false)
TALVIK_X(ApproxNumToWCharCvt, true)
#undef TALVIK_X

#define TALVIK_X(S)                                                                             \
    template class NumToCharCvt<S>;                                                            \
    template class NumToWCharCvt<S>;
TALVIK_SQLTOSQL_SIGNED_INTEGERS(TALVIK_X)
#undef TALVIK_X
#define TALVIK_X(S)                                                                             \
    template class UNumToCharCvt<S>;                                                           \
    template class UNumToWCharCvt<S>;
TALVIK_SQLTOSQL_UNSIGNED_INTEGERS(TALVIK_X)
#undef TALVIK_X
template class ApproxNumToCharCvt<float>;
// ApproxTraits covers float and double alone, so the approximate converters cannot be instantiated
// for another type.
template class ApproxNumToCharCvt<double>;
template class ApproxNumToWCharCvt<float>;
template class ApproxNumToWCharCvt<double>;

}  // namespace Support
}  // namespace Talvik
