// UTF-8 text to and from the driver's wide text, for the failure texts of
// the providers and plug-ins.
#pragma once

#include <string>

#include "talvik_wstring.h"

namespace Talvik {
namespace DriverIamSupport {

inline Support::talvik_wstring Utf8ToWide(const std::string& in_text)
{
    if (in_text.empty())
        return Support::talvik_wstring(std::string());
    return Support::talvik_wstring(reinterpret_cast<const unsigned char*>(in_text.data()),
                                   static_cast<int>(in_text.size()), Support::ENC_UTF_8);
}

inline std::string WideToUtf8(const Support::talvik_wstring& in_text)
{
    return in_text.IsNull() ? std::string() : in_text.GetAsAnsiString(Support::ENC_UTF_8);
}

// Raises "IAMConnectionError" with the UTF-8 text as its parameter.
[[noreturn]] void ThrowIamError(const std::string& in_text);

}  // namespace DriverIamSupport
}  // namespace Talvik
