/*
 * Provides helpers for the conversion code: reporting a result, moving text between encodings, and
 * building or measuring interval text. The string functions size the target first and then let the
 * platform's string converter fill it, while the interval and sign helpers work directly on
 * character buffers. The static switches are process-wide settings that are only given their
 * defaults here.
 */
#include "TypedDataWrapper/Conversions/ConversionUtilities.h"

#include "EncodingInfo.h"
#include "IWStringConverter.h"
#include "NumberConverter.h"
#include "Platform.h"
#include "TalvikAssert.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "talvik_wstring.h"

#include <cstring>

namespace Talvik {
namespace Support {

// These five are plain bools without synchronisation, so they have to be set before other threads
// start reading them.
bool ConversionUtilities::s_keepNumstringLeadingZero = false;
bool ConversionUtilities::s_numstringTruncateZero = true;
bool ConversionUtilities::s_padIntervalLeadingField = false;
bool ConversionUtilities::s_keepZeroTimestampFraction = false;
bool ConversionUtilities::s_keepZeroTimeFraction = false;
// Atomic, unlike the switches above, so it may be changed while other threads read it.
std::atomic<bool> ConversionUtilities::s_UseStdlibStrtod{false};

int32_t ConversionUtilities::CheckConversionResultUnsafe(
    IWarningListener* in_warningListener, const ConversionResult* in_conversionResult,
    uint16_t in_column, uint32_t in_row)
{
    TALVIK_ASSERT(in_warningListener);
    TALVIK_ASSERT(in_conversionResult);
    // Passing true turns reported errors into exceptions, so a normal return from a built-in state
    // means that a warning was posted.
    return in_conversionResult->Check(in_warningListener, in_column, static_cast<int32_t>(in_row),
                                      true);
}

// Replaces the content of io_data with in_string in the encoding named by its metadata. The holder
// must own its buffer, because the length is set here to whatever the text needs.
void ConversionUtilities::ConvertWStringToSqlData(const talvik_wstring& in_string, SqlData& io_data)
{
    const SqlTypeMetadata* metadata = io_data.GetMetadata();
    TALVIK_ASSERT(metadata);
    TALVIK_ASSERT(metadata->IsCharacterType() || metadata->IsWideCharacterType());
    TALVIK_ASSERT(metadata->GetBufferOwnership() == TDW_BUFFER_OWNED);
    if (in_string.IsNull()) {
        io_data.SetNull(true);
        return;
    }
    io_data.SetNull(false);
    const EncodingType encoding = metadata->GetEncoding();
    // The string's bytes are copied unchanged for this encoding, with no converter involved. An
    // empty string gets length 0 and stays distinct from null.
    if (encoding == ENC_UTF_16LE) {
        const uint32_t bytes = static_cast<uint32_t>(in_string.GetLengthInBytes());
        io_data.SetLength(bytes);
        if (bytes > 0)
            std::memcpy(io_data.GetBuffer(), in_string.GetConstBuffer(), bytes);
        return;
    }
    IWStringConverter* converter = Platform::GetWStringConverterOrFallback();
    // The exact size is unknown before converting, so the holder is first given the upper bound
    // and then cut to the bytes written. The buffer pointer is fetched after SetLength, so it
    // belongs to the resized holder.
    const int bound = converter->GetUpperBoundLengthAsEncoding(in_string, encoding);
    io_data.SetLength(static_cast<uint32_t>(bound));
    bool isTruncated = false;
    const int written = converter->ConvertFromWString(
        in_string, static_cast<unsigned char*>(io_data.GetBuffer()), bound, encoding, isTruncated);
    TALVIK_ASSERT(!isTruncated);
    io_data.SetLength(static_cast<uint32_t>(written));
}

bool ConversionUtilities::ToUnicodeString(const char* in_source, uint32_t in_length,
                                          SqlData& io_target, bool in_terminate)
{
    TALVIK_ASSERT(in_source);
    TALVIK_ASSERT(io_target.GetMetadata());
    const EncodingType encoding = io_target.GetMetadata()->GetEncoding();
    const uint32_t unit = EncodingInfo::GetNumBytesInCodeUnit(encoding);
    // The converted length leaves out the terminator, while the length set next includes it: 5
    // characters in a two-byte encoding give 10 and, with in_terminate, 12.
    io_target.SetConvertedLength(in_length * unit);
    io_target.SetLength(in_length * unit + (in_terminate ? unit : 0));
    // A fixed holder keeps its own length: that is the room there is.
    return !Platform::GetWStringConverterOrFallback()->ConvertFromASCIIString(
        in_source, static_cast<int>(in_length), io_target.GetBuffer(),
        static_cast<int>(io_target.GetLength()), encoding, in_terminate);
}

// Builds the text backwards from the end of io_buffer and returns a pointer to its first
// character, which is usually not io_buffer itself. Value 7, negative, padded to precision 3 in a
// 5-byte buffer gives "-007" and fills it exactly.
char* ConversionUtilities::GetLeadingIntervalField(uint32_t in_value, bool in_isNegative,
                                                   uint32_t in_leadingPrecision, char* io_buffer,
                                                   int16_t in_bufferLength, bool in_pad)
{
    TALVIK_ASSERT(io_buffer);
    // The two extra bytes are for the sign and the terminator.
    TALVIK_ASSERT(in_bufferLength >= 2 &&
                  in_leadingPrecision <= static_cast<uint32_t>(in_bufferLength - 2));
    char* start = NumberConverter::ConvertUInt32ToString(
        in_value, static_cast<unsigned short>(in_bufferLength), io_buffer);
    // The terminator sits in the last byte, so the digits run from start up to it. In the example
    // above start is at offset 3 and 5 - 1 - 3 gives 1 digit, leaving two zeros to add.
    const uint32_t digits = static_cast<uint32_t>(io_buffer + in_bufferLength - 1 - start);
    if (in_pad) {
        for (uint32_t i = digits; i < in_leadingPrecision; ++i)
            *--start = '0';
    }
    // Has to follow the padding, or the zeros would land in front of the sign.
    if (in_isNegative) {
        TALVIK_ASSERT(start > io_buffer);
        *--start = '-';
    }
    return start;
}

// Advances the caller's pointer and length past leading spaces and at most one sign, and returns
// false only for a minus. "  -12" with length 5 becomes "12" with length 2. The length bounds
// every read, so no terminator is needed; empty or blank text counts as positive.
bool ConversionUtilities::LTrimAndGetSign(const char*& io_text, uint32_t& io_length)
{
    while (io_length > 0 && *io_text == ' ') {
        ++io_text;
        --io_length;
    }
    if (io_length == 0)
        return true;
    if (*io_text == '-' || *io_text == '+') {
        const bool positive = *io_text == '+';
        ++io_text;
        --io_length;
        return positive;
    }
    return true;
}

AutoArrayPtr<char> ConversionUtilities::ToAsciiString(const void* in_sourceBuffer,
                                                      uint32_t in_byteLength,
                                                      EncodingType in_encoding)
{
    TALVIK_ASSERT(in_sourceBuffer);
    const uint32_t units = in_byteLength / EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
    // One char per code unit plus the terminator: 10 bytes of a two-byte encoding need 6.
    AutoArrayPtr<char> text(units + 1);
    if (!Platform::GetWStringConverterOrFallback()->ConvertToASCIIString(
            static_cast<const unsigned char*>(in_sourceBuffer), static_cast<int>(in_byteLength),
            in_encoding, text.Get(), static_cast<int>(units + 1))) {
        // An empty pointer signals failure, so callers must test the result before using it.
        return AutoArrayPtr<char>();
    }
    return text;
}

// Returns the characters needed for an interval's text, terminator included. DAY_TO_SECOND with
// leading precision 2 and fraction precision 6 gives 4 + 9 + 7 = 20, which is 19 characters such
// as "-12 10:20:30.123456" plus the terminator.
uint32_t ConversionUtilities::ComputeCIntervalToSqlCharSize(TDWType in_cIntervalType,
                                                            uint32_t in_leadingPrecision,
                                                            int16_t in_fractionPrecision)
{
    // One place each for the sign and the terminator, three per further field
    // (separator and two digits), and F + 1 for a fraction.
    const uint32_t base = in_leadingPrecision + 2;
    // The extra 1 is the decimal point, which disappears along with the digits at precision 0.
    const uint32_t fraction =
        in_fractionPrecision != 0 ? static_cast<uint32_t>(in_fractionPrecision) + 1 : 0;
    switch (in_cIntervalType) {
    case TDW_C_INTERVAL_DAY:
    case TDW_C_INTERVAL_HOUR:
    case TDW_C_INTERVAL_MINUTE:
    case TDW_C_INTERVAL_MONTH:
    case TDW_C_INTERVAL_YEAR:
        return base;
    case TDW_C_INTERVAL_SECOND:
        return base + fraction;
    case TDW_C_INTERVAL_DAY_TO_HOUR:
    case TDW_C_INTERVAL_HOUR_TO_MINUTE:
    case TDW_C_INTERVAL_YEAR_TO_MONTH:
        return base + 3;
    case TDW_C_INTERVAL_DAY_TO_MINUTE:
        return base + 6;
    case TDW_C_INTERVAL_MINUTE_TO_SECOND:
        return base + 3 + fraction;
    case TDW_C_INTERVAL_HOUR_TO_SECOND:
        return base + 6 + fraction;
    case TDW_C_INTERVAL_DAY_TO_SECOND:
        return base + 9 + fraction;
    default:
        TALVIK_INVALID_ENUM(in_cIntervalType);
    }
}

}  // namespace Support
}  // namespace Talvik
