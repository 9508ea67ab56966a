// Encoding numbers and the ICU converter names.
#pragma once

#include <cstdint>

#include "EncodingType.h"
#include "TalvikAbort.h"

typedef int32_t talvik_int32;

namespace Talvik {
namespace Support {

class ICUUtils
{
public:
    // Converter name of each EncodingType, indexed 0 to 140.
    static const char* const s_encodings[ENC_MAX + 1];

    // Converter name of an encoding; a value outside 0 to 140 stops the process.
    static const char* GetEncoding(EncodingType in_encType)
    {
        TALVIK_ASSERT(ENC_MAX >= in_encType);
        TALVIK_ASSERT(0 <= static_cast<talvik_int32>(in_encType));
        return s_encodings[in_encType];
    }
};

} // namespace Support
} // namespace Talvik
