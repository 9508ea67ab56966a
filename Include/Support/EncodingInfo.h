// Size facts of the encodings: code-unit widths, units per code point, string
// lengths and conversion bounds. Static operations over constant tables.
#pragma once

#include <cstdint>
#include <string>

#include "EncodingType.h"

namespace Talvik {
namespace Support {

class EncodingInfo
{
public:
    EncodingInfo() = delete;

    // Converter name (0 to 140; any other value stops the process).
    static const char* GetEncodingName(EncodingType in_encType);
    // Encoding of a name (ICUUtils::GetEncodingEnum); throws "EncodingNotRecog".
    static EncodingType GetEncodingEnum(const std::string& in_name);

    // 2 for the UTF-16 forms, 4 for the UTF-32 forms, 1 for everything else
    // (also outside 0 to 140).
    static uint8_t GetNumBytesInCodeUnit(EncodingType in_encType)
    {
        if (in_encType == ENC_UTF_16LE || in_encType == ENC_UTF_16BE)
            return 2;
        if (in_encType == ENC_UTF_32LE || in_encType == ENC_UTF_32BE)
            return 4;
        return 1;
    }

    // Maximum code units one code point needs; 2 outside 0 to 140.
    static uint8_t GetMaxCodeUnitsInCodePoint(EncodingType in_encType);
    static uint8_t GetMaxBytesInCodePoint(EncodingType in_encType);

    // Bytes before the terminator: a zero byte, or a zero code unit of the
    // UTF-16 and UTF-32 forms (in either byte order).
    static uint32_t GetNullTerminatedStringLength(const void* in_text, EncodingType in_encType);

    // Upper bound in bytes of converting in_numBytes bytes; 0xFFFFFFFF when the
    // bound does not fit in 32 bits.
    static uint32_t GetMaxBytesAfterConversion(uint32_t in_numBytes, EncodingType in_source,
                                               EncodingType in_target);
    // Upper bound in target code units of in_numCodePoints code points;
    // 0xFFFFFFFF when it does not fit in 32 bits.
    static uint32_t GetMaxCodeUnitsAfterConversion(uint32_t in_numCodePoints,
                                                   EncodingType in_target);

    static bool IsAsciiCompatible(EncodingType in_encType);

    // Throws "EncodingNotRecog" unless the value is 0 to 140.
    static void CheckEncodingType(int32_t in_value);
};

} // namespace Support
} // namespace Talvik
