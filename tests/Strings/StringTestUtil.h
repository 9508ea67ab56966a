// Helpers of the string tests.
#pragma once

#include <string>

#include "talvik_wstring.h"

namespace StringTest {

// The code units of a string (empty for NULL).
inline std::u16string Units(const Talvik::Support::talvik_wstring& in_string)
{
    const char16_t* buffer = in_string.GetConstBuffer();
    return buffer ? std::u16string(buffer, static_cast<size_t>(in_string.GetLength()))
                  : std::u16string();
}

inline const unsigned char* Bytes(const char* in_text)
{
    return reinterpret_cast<const unsigned char*>(in_text);
}

} // namespace StringTest
