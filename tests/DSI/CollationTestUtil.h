// Helpers of the collation tests: hex text and ASCII text in the fixed-width
// encodings.
#pragma once

#include <string>

#include "EncodingInfo.h"

namespace collation_test {

inline std::string Hex(const std::string& in_bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : in_bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// ASCII text in a fixed-width form (UTF-8 and single-byte forms unchanged).
inline std::string Widen(const std::string& in_ascii, Talvik::Support::EncodingType in_encoding)
{
    using namespace Talvik::Support;
    size_t width = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
    bool big = in_encoding == ENC_UTF_16BE || in_encoding == ENC_UTF_32BE;
    std::string out;
    for (char c : in_ascii) {
        std::string unit(width, '\0');
        unit[big ? width - 1 : 0] = c;
        out += unit;
    }
    return out;
}

}  // namespace collation_test
