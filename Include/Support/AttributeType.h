// The type tag of an attribute value.
#pragma once

#include <cstdint>

namespace Talvik {
namespace Support {

// Number 1 is not used; it and every number above 8 are invalid.
enum AttributeType : int32_t {
    ATTR_POINTER = 0,      // a pointer or handle (pointer-sized)
    ATTR_WSTRING = 2,      // an owned talvik_wstring
    ATTR_INT32 = 3,
    ATTR_UINT32 = 4,
    ATTR_INT16 = 5,
    ATTR_UINT16 = 6,
    ATTR_INT_NATIVE = 7,   // signed, pointer-sized
    ATTR_UINT_NATIVE = 8   // unsigned, pointer-sized
};

}  // namespace Support
}  // namespace Talvik
