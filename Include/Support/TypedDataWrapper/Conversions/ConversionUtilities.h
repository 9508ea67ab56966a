// Small shared pieces of the value conversions: result checking with
// throwing, leading interval fields, leading signs, ASCII narrowing and
// widening, interval text sizes, and the process-wide conversion flags.
#pragma once

#include <atomic>
#include <cstdint>

#include "AutoPtr.h"
#include "EncodingType.h"
#include "TypedDataWrapper/TDWType.h"

namespace Talvik {
namespace Support {

class ConversionResult;
class IWarningListener;
class SqlData;
class talvik_wstring;

class ConversionUtilities {
public:
    // Set once at driver start-up from the data-store driver's properties.
    static bool s_keepNumstringLeadingZero;    // numbers as text keep "0" before "."
    static bool s_numstringTruncateZero;       // a zero number is written as "0"
    static bool s_padIntervalLeadingField;     // leading interval field padded to its precision
    static bool s_keepZeroTimestampFraction;   // timestamp text keeps a zero fraction
    static bool s_keepZeroTimeFraction;        // time text keeps a zero fraction
    // The reader of floating-point text: atod while clear, the correctly
    // rounded talvik_strtod once set. Read on every parse (a relaxed load),
    // so that a parse beside the start-up's write is no data race.
    static std::atomic<bool> s_UseStdlibStrtod;

    // Check with throwing: warnings are posted and give 0, errors are thrown.
    // Both pointers must be set.
    static int32_t CheckConversionResultUnsafe(IWarningListener* in_warningListener,
                                               const ConversionResult* in_conversionResult,
                                               uint16_t in_column, uint32_t in_row);

    // Stores wide text into a character or wide-character SQL value that owns
    // its buffer, in the value's encoding; a NULL string makes the value NULL.
    static void ConvertWStringToSqlData(const talvik_wstring& in_string, SqlData& io_data);

    // Writes ASCII text as one code unit per character in the target's
    // encoding (a zero unit after it with in_terminate). True when it did not
    // fit (the target is then zero-filled), false on success.
    static bool ToUnicodeString(const char* in_source, uint32_t in_length, SqlData& io_target,
                                bool in_terminate);

    // Writes the leading field of an interval at the end of the buffer (the
    // last byte becomes the terminator) and returns where the text starts.
    // With in_pad, zeros fill up to the leading precision ("005", "-005").
    // The leading precision is at most the buffer length minus 2.
    static char* GetLeadingIntervalField(uint32_t in_value, bool in_isNegative,
                                         uint32_t in_leadingPrecision, char* io_buffer,
                                         int16_t in_bufferLength, bool in_pad);

    // Skips leading spaces and one sign; false for a minus sign.
    static bool LTrimAndGetSign(const char*& io_text, uint32_t& io_length);

    // The text narrowed to one byte per code unit with a terminator (the
    // array's length counts it); empty when a code unit is above 255.
    static AutoArrayPtr<char> ToAsciiString(const void* in_sourceBuffer, uint32_t in_byteLength,
                                            EncodingType in_encoding);

    // Buffer size in characters that the text of a C interval needs, sign and
    // terminator included (F counts only when not 0).
    static uint32_t ComputeCIntervalToSqlCharSize(TDWType in_cIntervalType,
                                                  uint32_t in_leadingPrecision,
                                                  int16_t in_fractionPrecision);
    template <TDWType CIntervalType>
    static uint32_t ComputeCIntervalToSqlCharSize(uint32_t in_leadingPrecision,
                                                  int16_t in_fractionPrecision)
    {
        return ComputeCIntervalToSqlCharSize(CIntervalType, in_leadingPrecision,
                                             in_fractionPrecision);
    }
};

}  // namespace Support
}  // namespace Talvik
