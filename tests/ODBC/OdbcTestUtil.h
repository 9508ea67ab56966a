// Shared set-up of the ODBC layer's tests: a platform whose SQLWCHAR buffers
// are UTF-16, as under unixODBC, and readers of such buffers.
#pragma once

#include <sqltypes.h>

#include <string>

#include "Platform.h"
#include "talvik_wstring.h"

namespace plenth_test {

// Once per process, before the first wide copy.
inline void InitUtf16Platform()
{
    static const bool s_done = [] {
        Talvik::Support::talvik_wstring::SetDriverManagerEncoding(Talvik::Support::ENC_UTF_16LE);
        Talvik::Support::Platform::InitializePlatform(false);
        return true;
    }();
    (void)s_done;
}

// The ASCII text of a NUL-terminated UTF-16 buffer.
inline std::string Narrow(const SQLWCHAR* in_text)
{
    std::string out;
    for (; *in_text; ++in_text)
        out += static_cast<char>(*in_text);
    return out;
}

inline std::string Utf8(const Talvik::Support::talvik_wstring& in_text)
{
    return in_text.GetAsAnsiString(Talvik::Support::ENC_UTF_8);
}

}  // namespace plenth_test
