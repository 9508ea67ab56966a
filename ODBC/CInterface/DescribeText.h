// What the plain description bodies share: the most a plain buffer maps to,
// and the refusal of a negative buffer length.
#pragma once

#include <cstdint>

#include "ErrorException.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace ODBC {
namespace DescribeText {

// The most bytes (or wide characters) a plain output buffer maps to: longer
// buffers are served as if they held 32767, never refused, since every plain
// buffer length an application may give is valid, and a length above 16383
// (UTF-16 names) or 8191 (attribute text, counted in bytes) would otherwise
// fail a description that works.
constexpr int64_t MAX_WIDE_LENGTH = 32767;

inline Support::ErrorException BufferLengthError()
{
    return Support::ErrorException(Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, 1,
                                   Support::talvik_wstring("InvalidStrOrBuffLen"));
}

}  // namespace DescribeText
}  // namespace ODBC
}  // namespace Talvik
