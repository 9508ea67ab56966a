// Values of any encoding presented to ICU as UTF-16.
#pragma once

#include <cstdint>
#include <string>

#include <unicode/utypes.h>

#include "EncodingType.h"

namespace Talvik {
namespace DSI {

// UTF-16LE bytes are used in place when aligned; everything else is decoded
// into io_scratch. Returns the text and sets out_length in code units.
const UChar* AsUTF16(const unsigned char* in_bytes, uint32_t in_length,
                     Support::EncodingType in_encoding, std::u16string& io_scratch,
                     int32_t& out_length);

}  // namespace DSI
}  // namespace Talvik
