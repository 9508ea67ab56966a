// Helpers of the date, time and interval tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ErrorException.h"
#include "talvik_wstring.h"

namespace datetime_test {

inline std::string U8(const Talvik::Support::talvik_wstring& in_text)
{
    return in_text.IsNull() ? std::string("<NULL>")
                            : in_text.GetAsAnsiString(Talvik::Support::ENC_UTF_8);
}

// The message key of what in_call throws as an ErrorException, "" when it
// returns; *out_params gets the parameters.
inline std::string KeyOf(const std::function<void()>& in_call,
                         std::vector<std::string>* out_params = nullptr)
{
    try {
        in_call();
    } catch (const Talvik::Support::ErrorException& e) {
        if (out_params) {
            out_params->clear();
            for (const auto& p : e.GetMessageParams())
                out_params->push_back(U8(p));
        }
        return U8(e.GetMessageKeyOrText());
    }
    return "";
}

// The one parameter of what in_call throws.
inline std::string ParamOf(const std::function<void()>& in_call)
{
    std::vector<std::string> params;
    KeyOf(in_call, &params);
    return params.size() == 1 ? params[0] : "<" + std::to_string(params.size()) + " params>";
}

}  // namespace datetime_test
