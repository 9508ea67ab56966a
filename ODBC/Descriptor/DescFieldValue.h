// Reading and writing a descriptor field value at its own width, through the
// untyped pointers the descriptor functions pass around (never aligned).
#pragma once

#include <cstdint>
#include <cstring>

namespace Talvik {
namespace ODBC {

template <typename T>
T ReadFieldValue(const void* in_value)
{
    T value;
    std::memcpy(&value, in_value, sizeof(T));
    return value;
}

// Writes through out_value and the width through out_length, each when not null.
template <typename T>
void WriteFieldValue(const T& in_value, void* out_value, int32_t* out_length)
{
    if (out_value)
        std::memcpy(out_value, &in_value, sizeof(T));
    if (out_length)
        *out_length = static_cast<int32_t>(sizeof(T));
}

}  // namespace ODBC
}  // namespace Talvik
