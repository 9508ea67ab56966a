// Value text for logs and messages: chooses each value type's own text and
// bounds character and binary values.
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "NumberConverter.h"
#include "PlatformAbstraction/TypeConverter.h"
#include "SupportException.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TDWTimestamp.h"

namespace Talvik {
namespace Support {

namespace {

// Shared by the narrow and wide conversions. Being noreturn, it lets ConvertNumberToString end in
// its default case without a return value.
[[noreturn]] void ThrowUnknownType()
{
    TALVIK_THROW(InvalidArgumentException(SupportError(SI_ERR_INVALID_ARG_PARAM),
                                          TALVIK_BROKEN_CALL_PARAMS("in_sqlType")));
}

// Numbers may sit unaligned in a row buffer; the value types come from holders.
template <typename T>
T Read(const void* in_value)
{
    T value;
    std::memcpy(&value, in_value, sizeof value);
    return value;
}

// The value types' texts are ASCII; they are widened without the
// application's encoding.
talvik_wstring Widen(const std::string& in_text)
{
    // ASCII bytes are valid UTF-8, so naming that encoding gives the same characters whatever the
    // process defaults are.
    return talvik_wstring(reinterpret_cast<const unsigned char*>(in_text.data()),
                          static_cast<int>(in_text.size()), ENC_UTF_8);
}

uint32_t Min(uint32_t in_a, uint32_t in_b)
{
    return in_a < in_b ? in_a : in_b;
}

// Metadata gives -1 for an unknown precision; read as unsigned it would ask
// for the widest fraction, so it shows none instead.
uint16_t FractionPrecision(int16_t in_precision)
{
    return in_precision < 0 ? 0 : static_cast<uint16_t>(in_precision);
}

// Builds a string from in_length bytes, not characters. The size check must come before the cast
// to int below, where 2147483648 would no longer fit.
talvik_wstring Decode(const void* in_value, uint32_t in_length, EncodingType in_encoding)
{
    // A string holds at most 2147483647 bytes.
    if (in_length > static_cast<uint32_t>(INT32_MAX))
        TALVIK_THROW(std::bad_alloc());
    // An empty value is built from a literal, so in_value is not read.
    if (in_length == 0)
        return talvik_wstring("");
    return talvik_wstring(static_cast<const unsigned char*>(in_value), static_cast<int>(in_length),
                          in_encoding);
}

// The given encoding, or the process default of the type's family.
EncodingType CharacterEncoding(int16_t in_sqlType, EncodingType in_encoding)
{
    if (in_encoding != ENC_INVALID)
        return in_encoding;
    // Only the three wide codes select the wide default; any other code falls to the narrow one.
    const bool wide =
        in_sqlType == SQL_WCHAR || in_sqlType == SQL_WVARCHAR || in_sqlType == SQL_WLONGVARCHAR;
    return wide ? talvik_wstring::s_databaseWCharEncoding : talvik_wstring::s_databaseCharEncoding;
}

// Hexadecimal text of the first n bytes, n = min(length, maximum / 2 + 1).
std::string BinaryText(const void* in_value, uint32_t in_length, uint32_t in_maxLength)
{
    // One byte more than half the maximum is taken, so an odd maximum is still covered: length 10
    // and maximum 5 give 3 bytes, or 6 digits. The result can therefore exceed the maximum by one
    // or two digits, and a caller that needs the exact limit has to trim it.
    const uint32_t count = Min(in_length, in_maxLength / 2 + 1);
    // The product is formed in size_t because count can reach 2147483648, whose double does not
    // fit in 32 bits.
    std::string text(2 * static_cast<size_t>(count), '\0');
    TypeConverter::ConvertToHexString(static_cast<const unsigned char*>(in_value), count, &text[0],
                                      false);
    return text;
}

// The text both forms share for the types that are not character data, or
// false when the code has none here.
bool CommonText(const void* in_value, int16_t in_sqlType, uint16_t in_timePrecision,
                std::string& out_text)
{
    // For every type here but SQL_BIT, in_value must point to the matching value object, not to
    // raw column bytes, because it is cast and its ToString is called. When false is returned,
    // out_text has not been touched.
    switch (in_sqlType) {
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        out_text = static_cast<const TDWExactNumericType*>(in_value)->ToString(true);
        return true;
    case SQL_DATE:
    case SQL_TYPE_DATE:
        out_text = static_cast<const TDWDate*>(in_value)->ToString();
        return true;
    case SQL_TIME:
    case SQL_TYPE_TIME:
        // The caller decides how many fraction digits a time shows: ConvertToString passes the
        // column's precision, ConvertToWString passes 0.
        out_text = static_cast<const TDWTime*>(in_value)->ToString(in_timePrecision, false);
        return true;
    case SQL_GUID:
        out_text = static_cast<const TDWGuid*>(in_value)->ToString();
        return true;
    case SQL_BIT:
        out_text = NumberConverter::ConvertUInt8ToString(Read<unsigned char>(in_value));
        return true;
    default:
        return false;
    }
}

}  // namespace

// Reads the value at the width its type code implies, so in_value must hold that many bytes.
// in_isUnsigned only changes how integer bytes are read: a TINYINT byte of 0xFF is 255 when
// unsigned and -1 when signed. Floating-point types ignore it.
std::string ConvertNumberToString(const void* in_value, int16_t in_sqlType, bool in_isUnsigned)
{
    switch (in_sqlType) {
    case SQL_INTEGER:
        return in_isUnsigned ? NumberConverter::ConvertUInt32ToString(Read<uint32_t>(in_value))
                             : NumberConverter::ConvertInt32ToString(Read<int32_t>(in_value));
    case SQL_SMALLINT:
        return in_isUnsigned ? NumberConverter::ConvertUInt16ToString(Read<uint16_t>(in_value))
                             : NumberConverter::ConvertInt16ToString(Read<int16_t>(in_value));
    case SQL_TINYINT:
        return in_isUnsigned ? NumberConverter::ConvertUInt8ToString(Read<uint8_t>(in_value))
                             : NumberConverter::ConvertInt8ToString(Read<int8_t>(in_value));
    case SQL_BIGINT:
        return in_isUnsigned
                   ? NumberConverter::ConvertUInt64ToString(Read<unsigned long long>(in_value))
                   : NumberConverter::ConvertInt64ToString(Read<long long>(in_value));
    // SQL_FLOAT is read as an eight-byte double, like SQL_DOUBLE; only SQL_REAL is a four-byte
    // float.
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return NumberConverter::ConvertDouble64ToString(Read<double>(in_value));
    case SQL_REAL:
        return NumberConverter::ConvertDouble32ToString(Read<float>(in_value));
    // Reached when in_utilities classes a code as a number but no case above reads it.
    default:
        ThrowUnknownType();
    }
}

talvik_wstring ConvertNumberToWString(const void* in_value, int16_t in_sqlType, bool in_isUnsigned)
{
    return Widen(ConvertNumberToString(in_value, in_sqlType, in_isUnsigned));
}

// Tries numbers first, then the types whose text depends on length or encoding, then CommonText,
// and throws if none of them knows the code. in_length and in_maxLength count bytes of the value
// and matter only for character and binary data. A null in_value gives an empty string before the
// type is looked at, so even an unknown code does not throw then.
std::string TypeConverter::ConvertToString(const SqlDataTypeUtilities& in_utilities,
                                           const void* in_value, int16_t in_sqlType,
                                           uint32_t in_length, uint32_t in_maxLength,
                                           int16_t in_precision, int16_t /*in_scale*/,
                                           bool in_isUnsigned, EncodingType in_encoding)
{
    if (!in_value)
        return std::string();
    if (in_utilities.IsIntegerType(in_sqlType) || in_utilities.IsApproximateNumericType(in_sqlType))
        return ConvertNumberToString(in_value, in_sqlType, in_isUnsigned);

    switch (in_sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
        // Narrow character bytes are copied as they stand; in_encoding plays no part.
        return std::string(static_cast<const char*>(in_value), Min(in_length, in_maxLength));
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        // The limit applies to the source bytes, before decoding, so the UTF-8 result can be
        // longer than in_maxLength: 10 bytes of UTF-16 holding five characters of three UTF-8
        // bytes each become 15 bytes.
        return Decode(in_value, Min(in_length, in_maxLength),
                      CharacterEncoding(in_sqlType, in_encoding))
            .GetAsAnsiString(ENC_UTF_8);
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
        return static_cast<const TDWTimestamp*>(in_value)->ToString(FractionPrecision(in_precision), false);
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        // Not trimmed to in_maxLength, unlike in ConvertToWString: length 10 and maximum 5 return
        // six digits here and five there.
        return BinaryText(in_value, in_length, in_maxLength);
    default:
        break;
    }
    std::string text;
    if (!CommonText(in_value, in_sqlType, FractionPrecision(in_precision), text))
        ThrowUnknownType();
    return text;
}

// Follows the same order as ConvertToString, but decodes narrow character data too, cuts binary
// text to the exact maximum and widens the remaining texts from their narrow form.
talvik_wstring TypeConverter::ConvertToWString(const SqlDataTypeUtilities& in_utilities,
                                               const void* in_value, int16_t in_sqlType,
                                               uint32_t in_length, uint32_t in_maxLength,
                                               int16_t in_precision, int16_t /*in_scale*/,
                                               bool in_isUnsigned, EncodingType in_encoding)
{
    if (!in_value)
        return talvik_wstring();
    if (in_utilities.IsIntegerType(in_sqlType) || in_utilities.IsApproximateNumericType(in_sqlType))
        return ConvertNumberToWString(in_value, in_sqlType, in_isUnsigned);

    switch (in_sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        // Narrow and wide types share this path; the type code matters only when in_encoding is
        // ENC_INVALID and a default must be chosen.
        return Decode(in_value, Min(in_length, in_maxLength),
                      CharacterEncoding(in_sqlType, in_encoding));
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
        return Widen(static_cast<const TDWTimestamp*>(in_value)->ToString(FractionPrecision(in_precision), false));
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: {
        std::string text = BinaryText(in_value, in_length, in_maxLength);
        // Computed in 64 bits, since doubling a length of 2147483648 in 32 bits would wrap to 0
        // and drop the whole text.
        uint64_t twice = 2 * static_cast<uint64_t>(in_length);
        uint64_t keep = twice < in_maxLength ? twice : in_maxLength;
        // Removes the surplus digits BinaryText may add. Length 10 and maximum 5 give 6 digits and
        // keep 5; length 2 and maximum 10 give 4 digits and keep 4, so nothing is cut.
        if (keep < text.size())
            text.resize(static_cast<size_t>(keep));
        return Widen(text);
    }
    default:
        break;
    }
    // Times are shown without their fraction here.
    std::string text;
    if (!CommonText(in_value, in_sqlType, 0, text))
        ThrowUnknownType();
    return Widen(text);
}

// Gives the whole value without a caller's limit, taking type, encoding and precision from the
// source's own metadata. out_text is replaced, never appended to.
void TypeConverter::ConvertToUTF8String(const SqlDataTypeUtilities& in_utilities,
                                        SqlData* in_source, std::string& out_text)
{
    TALVIK_ASSERT(in_source);
    const uint32_t length = in_source->GetLength();
    // NULL and zero-length values both become empty text, whatever their type, so the two cannot
    // be told apart from the result.
    if (length == 0 || in_source->IsNull()) {
        out_text.clear();
        return;
    }
    const SqlTypeMetadata* metadata = in_source->GetMetadata();
    const void* bytes = in_source->GetBuffer();
    // Character data is handled here because ConvertToString would copy narrow bytes unconverted,
    // and the result must be UTF-8 whatever the column's encoding.
    if (metadata->IsAnyCharacterType()) {
        const EncodingType encoding = metadata->GetEncoding();
        // Bytes in these two encodings are already UTF-8, so they skip the round trip through a
        // wide string.
        if (encoding == ENC_UTF_8 || encoding == ENC_US_ASCII)
            out_text.assign(static_cast<const char*>(bytes), length);
        else
            out_text = Decode(bytes, length, encoding).GetAsAnsiString(ENC_UTF_8);
        return;
    }
    // Twice the length as maximum shows binary values whole.
    const uint64_t twice = 2 * static_cast<uint64_t>(length);
    // A 3-byte binary value passes 6 as maximum; BinaryText then takes min(3, 4) bytes and shows
    // all 6 digits. The maximum is capped because the parameter has only 32 bits.
    out_text = ConvertToString(in_utilities, bytes, metadata->GetSqlType(), length,
                               twice > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(twice),
                               metadata->GetPrecision(), metadata->GetScale(),
                               metadata->IsUnsigned(), ENC_INVALID);
}

}  // namespace Support
}  // namespace Talvik
