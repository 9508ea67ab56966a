/*
 * Writes bytes as uppercase hexadecimal, two characters per byte, reading forwards or from the
 * last byte back.
 */
#include "PlatformAbstraction/TypeConverter.h"

namespace Talvik {
namespace Support {

namespace {
const char HEX_DIGITS[] = "0123456789ABCDEF";

inline char* PutHexByte(unsigned char in_byte, char* out_hex)
{
    out_hex[0] = HEX_DIGITS[in_byte >> 4];
    out_hex[1] = HEX_DIGITS[in_byte & 0x0F];
    return out_hex + 2;
}
}  // namespace

char* TypeConverter::ConvertToHexString(const unsigned char* in_bytes, uint32_t in_count,
                                        char* out_hex, bool in_reversed)
{
    if (in_reversed) {
        for (uint32_t i = in_count; i > 0; --i)
            out_hex = PutHexByte(in_bytes[i - 1], out_hex);
    } else {
        for (uint32_t i = 0; i < in_count; ++i)
            out_hex = PutHexByte(in_bytes[i], out_hex);
    }
    // One past the last digit, with no terminator written: three bytes fill six characters, and a
    // count of zero returns out_hex unchanged.
    return out_hex;
}

}  // namespace Support
}  // namespace Talvik
