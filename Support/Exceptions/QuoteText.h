// Backslash before every double quote of a text (the log forms of messages).
#pragma once

#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

inline void AppendEscapedQuotes(talvik_wstring& io_out, const talvik_wstring& in_text)
{
    const char16_t* units = in_text.GetConstBuffer();
    int32_t length = in_text.GetLength();
    int32_t start = 0;
    for (int32_t i = 0; i < length; ++i) {
        if (units[i] == u'"') {
            if (i > start)
                io_out += in_text.Substr(start, i - start);
            io_out += talvik_wstring(L"\\\"");
            start = i + 1;
        }
    }
    if (length > start)
        io_out += in_text.Substr(start, length - start);
}

}  // namespace Support
}  // namespace Talvik
