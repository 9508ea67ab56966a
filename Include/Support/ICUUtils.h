// Encoding numbers and the ICU converter names.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "EncodingType.h"
#include "TalvikAbort.h"

typedef int32_t talvik_int32;

namespace Talvik {
namespace Support {

class ICUUtils
{
public:
    // The status handling of an ICU call (the status is a UErrorCode): out of
    // memory throws std::bad_alloc, another failure "ICUError" with the
    // function's and the status's names; a warning is traced at level 3.
    static void CheckStatus(int32_t in_status, const char* in_function);

    // Converter name of each EncodingType, indexed 0 to 140.
    static const char* const s_encodings[ENC_MAX + 1];

    // Converter name of an encoding; a value outside 0 to 140 stops the process.
    static const char* GetEncoding(EncodingType in_encType)
    {
        TALVIK_ASSERT(ENC_MAX >= in_encType);
        TALVIK_ASSERT(0 <= static_cast<talvik_int32>(in_encType));
        return s_encodings[in_encType];
    }

    typedef std::map<std::string, EncodingType> EncodingNameMap;

    // Encoding of a name, from the map or through ICU's aliases of it; throws
    // "EncodingNotRecog" when neither knows it.
    static EncodingType GetEncodingEnum(const std::string& in_name);
    // Encoding of a name from the map alone, or ENC_INVALID.
    static EncodingType GetEncodingEnum_Internal(const std::string& in_name);
    // Encoding of ICU's default converter; throws "EncodingNotRecog".
    static EncodingType GetDefaultAnsiEncoding();
    // The upper-cased names of the 141 encodings and twelve further names.
    static EncodingNameMap InitializeEncodingMap();
    static const EncodingNameMap& GetEncodingNameMap();
};

} // namespace Support
} // namespace Talvik
