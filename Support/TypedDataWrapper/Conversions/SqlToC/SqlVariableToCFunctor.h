// Writers of variable-length text into application character buffers, shared
// by the sources that make their own text (bit, binary, GUID).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "EncodingInfo.h"
#include "IWStringConverter.h"
#include "Platform.h"
#include "PlatformAbstraction/TypeConverter.h"
#include "SqlCommonToCFunctor.h"

namespace Talvik {
namespace Support {
namespace SqlToC {

// ASCII text and a terminator as one code unit per character in the
// encoding, within in_room bytes; false (the room zero-filled) when it does
// not fit.
inline bool WriteAsciiAsWide(const char* in_text, uint32_t in_count, void* out_target,
                             uint32_t in_room, EncodingType in_encoding)
{
    return Platform::GetWStringConverterOrFallback()->ConvertFromASCIIString(
        in_text, static_cast<int>(in_count), out_target, static_cast<int>(in_room), in_encoding,
        true);
}

// Upper-case hexadecimal text of the bytes into a narrow buffer: as many
// digits as fit with the terminator (an odd count ends on a byte's first
// digit); the whole text's length is reported, a cut text is
// STRING_TRUNCATION.
// The cut fills the buffer rather than stopping at the last whole byte: a
// column fetched row by row and its pieces of SQLGetData fill it, as ODBC
// truncates character data (the buffer less the terminator), since a cut to
// whole bytes made an odd buffer's pieces join into wrong text and a 2-byte
// buffer never move on; this conversion, which the bulk fetch uses for each
// element, must give the same text as the row-by-row fetch.
inline void BinaryToHexChar(const unsigned char* in_bytes, uint32_t in_count, char* out_target,
                            int32_t in_targetLength, int32_t& io_targetLength,
                            IConversionListener& in_listener)
{
    const uint32_t room = Room(in_targetLength);
    const uint64_t whole = 2 * static_cast<uint64_t>(in_count);
    io_targetLength = whole > INT32_MAX ? -1 : static_cast<int32_t>(whole);
    if (!out_target)
        return;
    uint64_t shown = whole;
    if (shown >= room) {
        in_listener.Post(ConversionResult::MAKE_STRING_TRUNCATION());
        // An empty buffer receives nothing; one byte receives the terminator.
        if (room == 0)
            return;
        shown = room - 1;
    }
    // An odd count writes one digit more, overwritten by the terminator.
    TypeConverter::ConvertToHexString(in_bytes, static_cast<uint32_t>((shown + 1) / 2), out_target,
                                      false);
    out_target[shown] = '\0';
}

// The same text in a wide encoding, cut the same way: as many digits as fit
// with the terminator.
inline void BinaryToHexWide(const unsigned char* in_bytes, uint32_t in_count, void* out_target,
                            int32_t in_targetLength, EncodingType in_encoding,
                            int32_t& io_targetLength, IConversionListener& in_listener)
{
    const uint32_t unit = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
    const uint32_t room = Room(in_targetLength);
    const uint64_t chars = 2 * static_cast<uint64_t>(in_count);
    const uint64_t whole = unit * chars;
    io_targetLength = whole > INT32_MAX ? -1 : static_cast<int32_t>(whole);
    if (!out_target)
        return;
    uint64_t shown = chars;
    if (room < unit * (chars + 1)) {
        in_listener.Post(ConversionResult::MAKE_STRING_TRUNCATION());
        // Below one code unit the buffer is zero-filled and holds no digit.
        if (room < unit) {
            std::memset(out_target, 0, room);
            return;
        }
        shown = (room - unit) / unit;
    }
    std::vector<char> text(static_cast<size_t>(shown) + 2);
    TypeConverter::ConvertToHexString(in_bytes, static_cast<uint32_t>((shown + 1) / 2), text.data(),
                                      false);
    WriteAsciiAsWide(text.data(), static_cast<uint32_t>(shown), out_target,
                     static_cast<uint32_t>(unit * (shown + 1)), in_encoding);
}

}  // namespace SqlToC
}  // namespace Support
}  // namespace Talvik
