// Readable text of raw values, without the conversion framework.
#pragma once

#include <cstdint>

namespace Talvik {
namespace Support {

class TypeConverter {
public:
    // Writes exactly 2 * in_count upper-case hexadecimal digits (high nibble
    // first, no terminator) to out_hex, the bytes first to last or, with
    // in_reversed, last to first. out_hex must hold 2 * in_count characters.
    // Returns the position after the last digit written.
    static char* ConvertToHexString(const unsigned char* in_bytes, uint32_t in_count,
                                    char* out_hex, bool in_reversed);

    TypeConverter() = delete;
};

}  // namespace Support
}  // namespace Talvik
