/*
 * Converts SQL values from one SQL type to another where one side is character, binary, BIT or
 * GUID data. Nearly every Convert deals with a null source first, then states the full result
 * length, asks the target for room and writes what was granted. Variable-length results that do
 * not fit are cut and reported with StringCut, while a digit or a GUID text is refused whole.
 * Fixed-length values reach binary through BinaryLayout and ByteWriter, and text in another
 * encoding goes through Reencode. A returned null means success; otherwise the caller receives a
 * ConversionResult.
 */
#include "TypedDataWrapper/Conversions/SqlToSqlCharBinaryConverters.h"

#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "EncodingInfo.h"
#include "IWStringConverter.h"
#include "Platform.h"
#include "PlatformAbstraction/TypeConverter.h"
#include "SqlToSqlFrame.h"
#include "TypedDataWrapper/ConversionFunctors/CToSqlFunctor.h"
#include "TypedDataWrapper/Conversions/StringTypesConversion.h"
#include "TypedDataWrapper/SingleRowConversionListener.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWDayHourInterval.h"
#include "TypedDataWrapper/TDWDayMinuteInterval.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "TypedDataWrapper/TDWHourMinuteInterval.h"
#include "TypedDataWrapper/TDWHourSecondInterval.h"
#include "TypedDataWrapper/TDWMinuteSecondInterval.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TDWTimestamp.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"

namespace Talvik {
namespace Support {

using namespace SqlToSql;

namespace {

// Characters in a GUID text without braces: 32 hex digits and 4 hyphens. The terminator is not
// counted, so buffers that need one add 1.
const uint32_t GUID_TEXT = 36;

// Bytes in one code unit, the factor between character counts and the byte lengths that SqlData
// works with. For UTF-16 it is 2, so 36 characters take 72 bytes.
uint32_t CodeUnit(EncodingType in_encoding)
{
    return EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
}

EncodingType EncodingOf(const SqlData& in_data)
{
    return in_data.GetMetadata()->GetEncoding();
}

// Little-endian fields one after the other.
class ByteWriter {
public:
    // The writer does not own the buffer and checks no bounds. The caller must supply at least as
    // many bytes as will be written, which is what each layout's LENGTH states.
    explicit ByteWriter(unsigned char* out_bytes) : m_at(out_bytes) {}
    void U8(uint8_t in_value) { *m_at++ = in_value; }
    void U16(uint16_t in_value) { Put(in_value, 2); }
    void U32(uint32_t in_value) { Put(in_value, 4); }
    void U64(uint64_t in_value) { Put(in_value, 8); }
    void Pad(uint32_t in_count)
    {
        std::memset(m_at, 0, in_count);
        m_at += in_count;
    }

private:
    // Shifting the value instead of copying its memory makes the output little-endian on any host:
    // U16(0x1234) writes 34 and then 12.
    void Put(uint64_t in_value, int in_bytes)
    {
        for (int i = 0; i < in_bytes; ++i)
            *m_at++ = static_cast<unsigned char>(in_value >> (8 * i));
    }
    unsigned char* m_at;
};

// The binary layout of each fixed-length value: LENGTH bytes written by Write.
template <typename T, typename = void>
struct BinaryLayout;

// Integers and floating point: the value's own bits.
template <typename T>
struct BinaryLayout<T, typename std::enable_if<std::is_arithmetic<T>::value>::type> {
    // LENGTH sizes the stack buffer in FixedToBinaryCvt, so in every layout it must equal exactly
    // what Write puts out. Too small a value would overrun that buffer, and too large a one would
    // copy bytes that were never set.
    static const uint32_t LENGTH = sizeof(T);
    static void Write(const T& in_value, ByteWriter& out)
    {
        // An unsigned integer as wide as T, so that floating-point values can be shifted out byte
        // by byte like integers.
        typedef typename std::conditional<
            sizeof(T) == 1, uint8_t,
            typename std::conditional<sizeof(T) == 2, uint16_t,
                                      typename std::conditional<sizeof(T) == 4, uint32_t,
                                                                uint64_t>::type>::type>::type Bits;
        Bits bits;
        // Copying the memory keeps the bit pattern, where a cast would convert the number. The
        // float 1.0 becomes 0x3F800000 and is written as 00 00 80 3F.
        std::memcpy(&bits, &in_value, sizeof(T));
        // Every case is compiled for every T, which is why the narrower ones cast explicitly. Only
        // the case matching the size of T runs.
        switch (sizeof(T)) {
        case 1: out.U8(static_cast<uint8_t>(bits)); break;
        case 2: out.U16(static_cast<uint16_t>(bits)); break;
        case 4: out.U32(static_cast<uint32_t>(bits)); break;
        default: out.U64(bits); break;
        }
    }
};

// Exponent (minus the scale), 14 magnitude words, least significant first,
// the words in use, 2 padding bytes, the sign (1 or -1), the invalid flag and
// 2 padding bytes.
template <>
struct BinaryLayout<TDWExactNumericType> {
    // 4 for the exponent, 14 * 4 = 56 for the words, 2 for the word count, 2 of padding, 1 for the
    // sign, 1 for the flag and 2 of padding make 68. A change of WORD_ARRAY_SIZE changes this sum.
    static const uint32_t LENGTH = 68;
    static void Write(const TDWExactNumericType& in_value, ByteWriter& out)
    {
        out.U32(static_cast<uint32_t>(in_value.GetExponent()));
        const LargeInteger& magnitude = in_value.GetMagnitude();
        // All word slots are written whatever the magnitude uses, with zero above the word count.
        // This keeps the length fixed and the later fields at constant offsets.
        for (unsigned short i = 0; i < LargeInteger::WORD_ARRAY_SIZE; ++i)
            out.U32(i < magnitude.GetWordCount() ? magnitude.GetWords()[i] : 0);
        out.U16(magnitude.GetWordCount());
        out.Pad(2);
        // The cast turns -1 into the byte 0xFF; a value that is not negative, zero included, gives
        // 01.
        out.U8(static_cast<uint8_t>(in_value.IsNegative() ? -1 : 1));
        out.U8(in_value.IsValid() ? 0 : 1);
        out.Pad(2);
    }
};

// Three 16-bit fields without gaps. The year is cast to its low 16 bits, so a negative one appears
// in two's complement.
template <>
struct BinaryLayout<TDWDate> {
    static const uint32_t LENGTH = 6;
    static void Write(const TDWDate& in_value, ByteWriter& out)
    {
        out.U16(static_cast<uint16_t>(in_value.Year));
        out.U16(in_value.Month);
        out.U16(in_value.Day);
    }
};

// 3 * 2 + 4 = 10 bytes. Writing field by field keeps any alignment padding of the struct out of
// the result, so sizeof(TDWTime) may differ from LENGTH.
template <>
struct BinaryLayout<TDWTime> {
    static const uint32_t LENGTH = 10;
    static void Write(const TDWTime& in_value, ByteWriter& out)
    {
        out.U16(in_value.Hour);
        out.U16(in_value.Minute);
        out.U16(in_value.Second);
        out.U32(in_value.Fraction);
    }
};

// The date's 6 bytes, then the time's 10, in the same field order as the two separate layouts: 16
// in all.
template <>
struct BinaryLayout<TDWTimestamp> {
    static const uint32_t LENGTH = 16;
    static void Write(const TDWTimestamp& in_value, ByteWriter& out)
    {
        out.U16(static_cast<uint16_t>(in_value.Year));
        out.U16(in_value.Month);
        out.U16(in_value.Day);
        out.U16(in_value.Hour);
        out.U16(in_value.Minute);
        out.U16(in_value.Second);
        out.U32(in_value.Fraction);
    }
};

// Intervals: their 32-bit fields, leading field first, then the negative
// flag and 3 padding bytes.
template <typename T, typename... Fields>
void WriteInterval(const T& in_value, ByteWriter& out, Fields... in_fields)
{
    // The braced list becomes a std::initializer_list, so all fields of one interval must have the
    // same type, or this does not compile.
    for (uint32_t field : {in_fields...})
        out.U32(field);
    out.U8(in_value.IsNegative ? 1 : 0);
    out.Pad(3);
}

// FIELDS must equal the number of values that follow it, because LENGTH is computed from it and
// the compiler does not compare the two. Each value is 4 bytes and the flag with its padding
// another 4, so DAY TO SECOND with 5 fields takes 24. The values name the parameter v of the
// generated Write.
#define TALVIK_INTERVAL_LAYOUT(TYPE, FIELDS, ...)                                               \
    template <>                                                                                \
    struct BinaryLayout<TYPE> {                                                                \
        static const uint32_t LENGTH = 4 * FIELDS + 4;                                         \
        static void Write(const TYPE& v, ByteWriter& out)                                      \
        {                                                                                      \
            WriteInterval(v, out, __VA_ARGS__);                                                \
        }                                                                                      \
    };
TALVIK_INTERVAL_LAYOUT(TDWSingleFieldInterval, 1, v.Value)
TALVIK_INTERVAL_LAYOUT(TDWYearMonthInterval, 2, v.Year, v.Month)
TALVIK_INTERVAL_LAYOUT(TDWDayHourInterval, 2, v.Day, v.Hour)
TALVIK_INTERVAL_LAYOUT(TDWHourMinuteInterval, 2, v.Hour, v.Minute)
TALVIK_INTERVAL_LAYOUT(TDWSecondInterval, 2, v.Second, v.Fraction)
TALVIK_INTERVAL_LAYOUT(TDWDayMinuteInterval, 3, v.Day, v.Hour, v.Minute)
TALVIK_INTERVAL_LAYOUT(TDWMinuteSecondInterval, 3, v.Minute, v.Second, v.Fraction)
TALVIK_INTERVAL_LAYOUT(TDWHourSecondInterval, 4, v.Hour, v.Minute, v.Second, v.Fraction)
TALVIK_INTERVAL_LAYOUT(TDWDaySecondInterval, 5, v.Day, v.Hour, v.Minute, v.Second, v.Fraction)
#undef TALVIK_INTERVAL_LAYOUT

// The bytes of a cut UTF-8 text that end on a whole character.
int32_t WholeUtf8(const unsigned char* in_text, int32_t in_length)
{
    // Steps back over continuation bytes (10xxxxxx) until lead - 1 is the index of the last byte
    // that starts a character.
    int32_t lead = in_length;
    while (lead > 0 && (in_text[lead - 1] & 0xC0) == 0x80)
        --lead;
    // Nothing but continuation bytes, or no bytes at all: there is no character start to cut at,
    // so the length stays as it is.
    if (lead == 0)
        return in_length;
    const unsigned char c = in_text[lead - 1];
    // The lead byte tells how long its character is. For 61 E2 82 the last lead is E2 at index 1,
    // which needs 3 bytes but has 2, so the result is 1 and only 61 is kept.
    const int32_t need = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return in_length - (lead - 1) >= need ? in_length : lead - 1;
}

// Text into another encoding, sized for the longest result.
ConversionResult* Reencode(SqlData& in_sourceData, SqlData& io_targetData,
                           AutoPtr<IWStreamConverter>& io_converter)
{
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    const EncodingType from = EncodingOf(in_sourceData);
    const EncodingType to = EncodingOf(io_targetData);
    const uint32_t sourceBytes = in_sourceData.GetLength();
    const void* source = in_sourceData.GetBuffer();
    // An empty source or one without a buffer gives an empty text, not a null, and the converter
    // is not called.
    if (sourceBytes == 0 || !source) {
        io_targetData.SetLength(0);
        io_targetData.SetConvertedLength(0);
        return nullptr;
    }
    // A code point takes at least one source unit, so the unit count bounds the number of
    // characters. 10 bytes of UTF-16 are 5 units; at 4 UTF-8 units per code point, 20 bytes are
    // requested. The product is formed in 64 bits so that it cannot wrap.
    const uint64_t bound = static_cast<uint64_t>(sourceBytes / CodeUnit(from)) *
                           EncodingInfo::GetMaxCodeUnitsInCodePoint(to) * CodeUnit(to);
    io_targetData.SetLength(bound > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bound));
    int32_t written = 0;
    // The room passed is the length read back from the target, not the bound, since a target may
    // grant less than it was asked for.
    ConversionResult* result = ConvertCharHelper(
        source, static_cast<int32_t>(sourceBytes), from, io_targetData.GetBuffer(),
        static_cast<int32_t>(io_targetData.GetLength()), to, written, nullptr, false, io_converter);
    // A text cut by a small target keeps no piece of a character.
    if (result && to == ENC_UTF_8)
        written = WholeUtf8(static_cast<const unsigned char*>(io_targetData.GetBuffer()), written);
    // The requested length was only an upper bound, so both lengths are now set to the bytes
    // really kept. After a cut, the converted length is therefore the shortened size and not the
    // size of the whole text.
    io_targetData.SetLength(static_cast<uint32_t>(written));
    io_targetData.SetConvertedLength(static_cast<uint32_t>(written));
    return result;
}

// ASCII text into a character or wide target that was sized for it.
void WriteAscii(const char* in_text, uint32_t in_length, SqlData& io_target, bool in_isWide)
{
    // The caller must already have checked that the target has room, as nothing is checked here.
    // No terminator is added on the narrow path.
    if (!in_isWide) {
        std::memcpy(io_target.GetBuffer(), in_text, in_length);
        return;
    }
    // Each ASCII character becomes one code unit in the target encoding, so the byte size is the
    // character count times the unit size.
    const EncodingType encoding = EncodingOf(io_target);
    Platform::GetWStringConverterOrFallback()->ConvertFromASCIIString(
        in_text, static_cast<int>(in_length), io_target.GetBuffer(),
        static_cast<int>(in_length * CodeUnit(encoding)), encoding, false);
}

// GUID text of in_text; 22003 (no direction) for text that is none.
ConversionResult* ReadGuid(const char* in_text, uint32_t in_length, TDWGuid& out_value)
{
    // The listener collects what the parser reports, and TakeResult hands it to the caller, who
    // then owns it. The parsed length is not needed, as a GUID has a fixed size.
    SingleRowConversionListener listener;
    int32_t length = 0;
    StringTypesConversion::ConvertCharToSqlGuid(in_text, in_length, out_value, length, &listener);
    return listener.TakeResult();
}

}  // namespace

// Turns the listener-based conversion into one that returns its result. out_total may be null, as
// Reencode passes it, and io_converter belongs to the caller, so a converter placed there outlives
// this call.
ConversionResult* ConvertCharHelper(const void* in_source, int32_t in_sourceBytes,
                                    EncodingType in_sourceEncoding, void* out_target,
                                    int32_t in_targetBytes, EncodingType in_targetEncoding,
                                    int32_t& out_written, int32_t* out_total, bool in_terminate,
                                    AutoPtr<IWStreamConverter>& io_converter)
{
    SingleRowConversionListener listener;
    StringTypesConversion::ConvertCharHelper(in_source, in_sourceBytes, in_sourceEncoding,
                                             out_target, in_targetBytes, in_targetEncoding,
                                             out_written, out_total, in_terminate, false,
                                             io_converter, &listener);
    return listener.TakeResult();
}

ConversionResult* IdentVarLenCvt::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    // A source without a buffer is copied as an empty value, whatever length it states.
    const uint32_t length = in_sourceData.GetBuffer() ? in_sourceData.GetLength() : 0;
    io_targetData.SetLength(length);
    // The converted length is the full source length even when the copy is cut. With 10 source
    // bytes and a target granting 6, 6 are copied, 10 is reported and the result is StringCut.
    io_targetData.SetConvertedLength(length);
    // A target that grants less keeps what fits.
    const uint32_t kept = io_targetData.GetLength() < length ? io_targetData.GetLength() : length;
    if (kept > 0)
        std::memcpy(io_targetData.GetBuffer(), in_sourceData.GetBuffer(), kept);
    return kept < length ? StringCut() : nullptr;
}

// Both encodings come from the metadata of the two values. The template argument plays no part in
// the work, so this and the wide version share Reencode.
template <typename C>
ConversionResult* CharToCharCvt<C>::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    return Reencode(in_sourceData, io_targetData, m_converter);
}

template <typename C>
ConversionResult* WCharToWCharCvt<C>::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    return Reencode(in_sourceData, io_targetData, m_converter);
}

template <typename T>
ConversionResult* IdentFixedLenCvt<T>::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    // No length is requested here: the target must already be large enough for a T.
    Target<T>(io_targetData) = Value<T>(in_sourceData);
    io_targetData.SetConvertedLength(static_cast<uint32_t>(sizeof(T)));
    return nullptr;
}

template <typename T>
ConversionResult* FixedToBinaryCvt<T>::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    const uint32_t length = BinaryLayout<T>::LENGTH;
    // The value is laid out in a local buffer first, because ByteWriter cannot stop early and the
    // target may grant fewer than LENGTH bytes. Only the granted part is then copied.
    unsigned char bytes[BinaryLayout<T>::LENGTH];
    ByteWriter writer(bytes);
    BinaryLayout<T>::Write(Value<T>(in_sourceData), writer);
    io_targetData.SetLength(length);
    io_targetData.SetConvertedLength(length);
    const uint32_t kept = io_targetData.GetLength() < length ? io_targetData.GetLength() : length;
    if (kept > 0)
        std::memcpy(io_targetData.GetBuffer(), bytes, kept);
    return kept < length ? StringCut() : nullptr;
}

template <typename C>
ConversionResult* VarLenToBinCvt<C>::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    // ReadText gives the source as narrow characters for both kinds of text, so the digit handling
    // below is the same for each.
    NarrowText text;
    if (!ReadText(in_sourceData, IsWide<C>(), text))
        return InvalidChar();
    const uint32_t bytes = text.length / 2;
    io_targetData.SetConvertedLength(bytes);
    // Every digit pairs with another: a lone last digit is no byte, and
    // ignoring it would lose data silently (as text to binary from C does).
    if (text.length % 2 != 0)
        return InvalidChar();
    io_targetData.SetLength(bytes);
    const uint32_t kept = io_targetData.GetLength() < bytes ? io_targetData.GetLength() : bytes;
    // Only digits whose bytes are kept are decoded. For "0A1F2B" and a target granting 2 bytes, 4
    // digits are read, 0A 1F is stored and the result is StringCut; the remaining digits are not
    // examined.
    if (kept > 0 &&
        !FromBinaryHex(text.text, 2 * kept, static_cast<unsigned char*>(io_targetData.GetBuffer()),
                       false)) {
        return InvalidChar();
    }
    return kept < bytes ? StringCut() : nullptr;
}

template <typename C>
ConversionResult* BinaryCvt<C>::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    // Lengths of the target are in bytes but digits are counted in characters; unit converts
    // between the two.
    const uint32_t unit = IsWide<C>() ? CodeUnit(EncodingOf(io_targetData)) : 1;
    const uint32_t bytes = in_sourceData.GetBuffer() ? in_sourceData.GetLength() : 0;
    const uint32_t full = 2 * bytes * unit;
    io_targetData.SetConvertedLength(full);
    io_targetData.SetLength(full);
    // Room in whole characters. 5 source bytes need 10 digits, or 20 bytes in UTF-16; if 15 are
    // granted, room is 7 and (7 - 1) / 2 = 3 source bytes are kept.
    const uint32_t room = io_targetData.GetLength() / unit;
    // A cut text keeps whole bytes within its room less one character.
    const uint32_t kept = room >= 2 * bytes ? bytes : (room > 0 ? (room - 1) / 2 : 0);
    // Shrinks the target to the digits really written, 12 bytes in that example, so that no
    // unwritten tail counts as text. The converted length still states the full size.
    if (kept < bytes)
        io_targetData.SetLength(2 * kept * unit);
    if (kept > 0) {
        const unsigned char* source = static_cast<const unsigned char*>(in_sourceData.GetBuffer());
        if (IsWide<C>()) {
            // The hex digits are produced as narrow characters, so a wide target needs them in a
            // temporary buffer before they are widened. A narrow target receives them directly.
            std::vector<char> digits(2 * kept);
            TypeConverter::ConvertToHexString(source, kept, digits.data(), false);
            WriteAscii(digits.data(), 2 * kept, io_targetData, true);
        } else {
            TypeConverter::ConvertToHexString(
                source, kept, static_cast<char*>(io_targetData.GetBuffer()), false);
        }
    }
    return kept < bytes ? StringCut() : nullptr;
}

template <typename T>
ConversionResult* BitCvt<T>::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    // Any nonzero source byte counts as 1, so the result is 0 or 1 whatever the stored value.
    const unsigned char bit = Value<unsigned char>(in_sourceData) != 0 ? 1 : 0;
    // The branches must be chosen at compile time: static_cast<T>(bit) would not compile for the
    // pointer types that stand for binary and text targets.
    if constexpr (std::is_arithmetic<T>::value || std::is_same<T, TDWExactNumericType>::value) {
        Target<T>(io_targetData) = static_cast<T>(bit);
        io_targetData.SetConvertedLength(static_cast<uint32_t>(sizeof(T)));
        return nullptr;
    } else if constexpr (std::is_same<T, unsigned char*>::value) {
        io_targetData.SetLength(1);
        io_targetData.SetConvertedLength(1);
        // A single byte cannot be cut, so a target without room for it is an overflow and not a
        // StringCut.
        if (io_targetData.GetLength() < 1 || !io_targetData.GetBuffer())
            return OutOfRange(CONV_OVERFLOW_UNKNOWN);
        *static_cast<unsigned char*>(io_targetData.GetBuffer()) = bit;
        return nullptr;
    } else {
        const char digit = bit ? '1' : '0';
        if (IsWide<T>()) {
            // A true return from ToUnicodeString is treated as a failure to store the digit, hence
            // the overflow.
            return ConversionUtilities::ToUnicodeString(&digit, 1, io_targetData, false)
                       ? OutOfRange(CONV_OVERFLOW_UNKNOWN)
                       : nullptr;
        }
        io_targetData.SetLength(1);
        io_targetData.SetConvertedLength(1);
        if (io_targetData.GetLength() < 1 || !io_targetData.GetBuffer())
            return OutOfRange(CONV_OVERFLOW_UNKNOWN);
        *static_cast<char*>(io_targetData.GetBuffer()) = digit;
        return nullptr;
    }
}

// The words are read as every text reader of the driver reads them, a
// leading part of "-INFINITY" from four characters on (as of "INFINITY" from
// three), so that "-in" is 22018 here as it is from an application's text
// and into the numbers, not 22003.
template <typename C>
ConversionResult* CharToBitCvt<C>::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    // Set before the text is read, so the converted length is 1 even when the text turns out to be
    // invalid.
    io_targetData.SetConvertedLength(1);
    NarrowText text;
    if (!ReadText(in_sourceData, IsWide<C>(), text))
        return InvalidChar();
    SingleRowConversionListener listener;
    StringTypesConversion::ConvertCharToBit(text.text, text.length,
                                            Target<unsigned char>(io_targetData), &listener);
    return listener.TakeResult();
}

template <typename C>
ConversionResult* CharToGuidCvt<C>::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    io_targetData.SetConvertedLength(static_cast<uint32_t>(sizeof(TDWGuid)));
    NarrowText text;
    if (!ReadText(in_sourceData, IsWide<C>(), text))
        return InvalidChar();
    // The parser's own result is passed on unchanged here, unlike in the overload for application
    // data below, which replaces it.
    return ReadGuid(text.text, text.length, Target<TDWGuid>(io_targetData));
}

// The overload for a value bound by the application. It sets the null state of the target itself,
// since TakeNull is used for pairs of SqlData.
template <typename C>
ConversionResult* CharToGuidCvt<C>::Convert(SqlCData& in_source, SqlData& io_target)
{
    if (in_source.IsNull()) {
        io_target.SetNull(true);
        return nullptr;
    }
    io_target.SetNull(false);
    io_target.SetConvertedLength(static_cast<uint32_t>(sizeof(TDWGuid)));
    const char* text = static_cast<const char*>(in_source.GetValuePointer());
    uint32_t length = text ? CToSqlDecodeLength(in_source.GetLength()) : 0;
    // Declared outside the if because text may point into this array until ReadGuid has finished.
    AutoArrayPtr<char> narrow;
    if (IsWide<C>() && length > 0) {
        narrow = ConversionUtilities::ToAsciiString(text, length,
                                                    in_source.GetMetadata()->GetEncoding());
        if (!narrow.Get())
            return InvalidChar();
        text = narrow.Get();
        // The narrowed array includes its terminator, which is not part of the GUID text.
        length = narrow.GetLength() - 1;
    }
    // Text from an application that is no GUID is an invalid character value.
    AutoPtr<ConversionResult> result(ReadGuid(text ? text : "", length, Target<TDWGuid>(io_target)));
    return result.Get() ? InvalidChar() : nullptr;
}

template <typename C>
ConversionResult* GuidToCharCvt<C>::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    // 36 characters, so 36 bytes for narrow text and 72 for UTF-16.
    const uint32_t length = GUID_TEXT * (IsWide<C>() ? CodeUnit(EncodingOf(io_targetData)) : 1);
    io_targetData.SetConvertedLength(length);
    io_targetData.SetLength(length);
    // A shortened GUID would be useless as a value, so the text is written whole or not at all.
    if (io_targetData.GetLength() < length || !io_targetData.GetBuffer())
        return OutOfRange(CONV_OVERFLOW_UNKNOWN);
    // One extra character holds the terminator; only the 36 text characters are passed on to the
    // target.
    char text[GUID_TEXT + 1];
    Value<TDWGuid>(in_sourceData).ToCharArray(text, true);
    WriteAscii(text, GUID_TEXT, io_targetData, IsWide<C>());
    return nullptr;
}

// No cell converts a GUID into a binary type or BIT into the ODBC numeric
// structure, so no converter over TDWGuid to binary, nor a BIT converter over
// that structure (which could only refuse), is made.
template class CharToCharCvt<unsigned char*>;
// The member templates are defined in this source file, so a class that other sources use must be
// instantiated here or linking fails. These lines must also stay below the definitions, because an
// explicit instantiation covers only members already defined.
template class WCharToWCharCvt<wchar_t*>;
// Numbers get the identical copy, the binary layout and the conversion from BIT. The list macro
// applies TALVIK_X to each type, and the name is undefined after use so that the next list can
// give it another meaning.
#define TALVIK_X(T)                                                                             \
    template class IdentFixedLenCvt<T>;                                                        \
    template class FixedToBinaryCvt<T>;                                                        \
    template class BitCvt<T>;
TALVIK_SQLTOSQL_INTEGERS(TALVIK_X)
TALVIK_SQLTOSQL_FLOATINGS(TALVIK_X)
#undef TALVIK_X
template class IdentFixedLenCvt<TDWDate>;
template class IdentFixedLenCvt<TDWGuid>;
// These types need only the conversion to binary here. Each must have a BinaryLayout
// specialization: the primary template is declared without a body, so a type lacking one stops the
// build.
#define TALVIK_X(T) template class FixedToBinaryCvt<T>;
TALVIK_SQLTOSQL_INTERVAL_VALUES(TALVIK_X)
TALVIK_X(TDWExactNumericType)
TALVIK_X(TDWDate)
TALVIK_X(TDWTime)
TALVIK_X(TDWTimestamp)
#undef TALVIK_X
template class BitCvt<TDWExactNumericType>;
template class BitCvt<unsigned char*>;
// Instantiates the converters with text on one side, once for each kind of text; IsWide<C>()
// selects the path inside them.
#define TALVIK_X(C)                                                                             \
    template class VarLenToBinCvt<C>;                                                          \
    template class BinaryCvt<C>;                                                               \
    template class BitCvt<C>;                                                                  \
    template class CharToBitCvt<C>;                                                            \
    template class CharToGuidCvt<C>;                                                           \
    template class GuidToCharCvt<C>;
TALVIK_SQLTOSQL_TEXT_KINDS(TALVIK_X)
#undef TALVIK_X

}  // namespace Support
}  // namespace Talvik
