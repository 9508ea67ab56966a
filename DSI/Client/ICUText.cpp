/*
 * Turns a value in any supported encoding into UTF-16 for ICU, copying only when it must. AsUTF16
 * returns a pointer either into the caller's bytes or into io_scratch, so the result lasts no
 * longer than both of them stay unchanged.
 */
#include "ICUText.h"

#include <cstring>
#include <vector>

#include "ICUStatus.h"
#include "ICUUtils.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace DSI {

using namespace Support;

void CheckICUStatus(UErrorCode in_status, const char* in_function)
{
    ICUUtils::CheckStatus(in_status, in_function);
}

const UChar* AsUTF16(const unsigned char* in_bytes, uint32_t in_length, EncodingType in_encoding,
                     std::u16string& io_scratch, int32_t& out_length)
{
    static const UChar s_empty = 0;
    // An empty value still yields a valid pointer, to a static zero unit, with length 0.
    if (!in_bytes || in_length == 0) {
        out_length = 0;
        return &s_empty;
    }
    if (in_encoding == ENC_UTF_16LE) {
        // Counts whole code units, so 7 bytes give 3.
        out_length = static_cast<int32_t>(in_length / 2);
        if (reinterpret_cast<uintptr_t>(in_bytes) % alignof(UChar) == 0)
            return reinterpret_cast<const UChar*>(in_bytes);
        io_scratch.resize(static_cast<size_t>(out_length));
        std::memcpy(&io_scratch[0], in_bytes, static_cast<size_t>(out_length) * 2);
        return reinterpret_cast<const UChar*>(io_scratch.data());
    }
    talvik_wstring text(in_bytes, static_cast<int>(in_length), in_encoding);
    out_length = text.GetLength();
    io_scratch.assign(text.GetConstBuffer() ? text.GetConstBuffer() : u"",
                      static_cast<size_t>(out_length));
    return reinterpret_cast<const UChar*>(io_scratch.data());
}

}  // namespace DSI
}  // namespace Talvik
