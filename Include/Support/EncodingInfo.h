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
    // UTF-8, US-ASCII, Latin-1 and CP1252: the encodings whose converters
    // write each seven-bit unit as its own byte, so that such text needs none.
    static bool WritesSevenBitUnitsAsBytes(EncodingType in_encType)
    {
        return in_encType == ENC_UTF_8 || in_encType == ENC_US_ASCII || in_encType == ENC_LATIN1 ||
               in_encType == ENC_CP1252;
    }

    // Throws "EncodingNotRecog" unless the value is 0 to 140.
    static void CheckEncodingType(int32_t in_value);

    // The bytes at the end of text that starts on a character boundary which
    // do not complete a character: a part of a code unit, a UTF-16 high
    // surrogate (with what follows of its pair), or a UTF-8 sequence cut short.
    // 0 for the other encodings, whose pieces the converters join themselves.
    static uint32_t GetIncompleteTailLength(const void* in_text, uint32_t in_bytes,
                                            EncodingType in_encType);
};

// Counts the characters of text handed over in pieces cut anywhere. A
// character counts at its first code unit, so that UTF-8 continuation bytes
// and UTF-16 low surrogates add nothing; a code unit split between pieces
// counts once. Other encodings with characters of several bytes count their
// bytes divided by the most a character takes.
class CharacterCounter
{
public:
    explicit CharacterCounter(EncodingType in_encType);

    void Add(const void* in_text, uint64_t in_bytes);
    uint64_t GetCount() const;
    void Reset();

    // The characters of one whole text.
    static uint64_t Count(const void* in_text, uint64_t in_bytes, EncodingType in_encType);

private:
    EncodingType m_encoding;
    uint8_t m_unitBytes;
    // Bytes of a code unit cut by the end of the last piece.
    uint8_t m_partial[4];
    uint8_t m_partialLength;
    uint64_t m_count;
    uint64_t m_bytes;
};

} // namespace Support
} // namespace Talvik
