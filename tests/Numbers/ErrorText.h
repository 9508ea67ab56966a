// Test helpers: an exception's key and parameters as one narrow text.
#pragma once

#include <string>

#include "ErrorException.h"
#include "talvik_wstring.h"

namespace plenth_test {

inline std::string Narrow(const Talvik::Support::talvik_wstring& in_s)
{
    return in_s.GetAsAnsiString(Talvik::Support::ENC_UTF_8);
}

// "key(p1,p2,...)".
inline std::string Describe(const Talvik::Support::ErrorException& in_e)
{
    const auto& diag = in_e.GetLocalizableDiagnostic();
    std::string out = Narrow(diag.GetMessageKey()) + "(";
    const auto& params = diag.GetMessageParameters();
    for (size_t i = 0; i < params.size(); ++i)
        out += (i ? "," : "") + Narrow(params[i].GetStringForLogging());
    return out + ")";
}

}  // namespace plenth_test
