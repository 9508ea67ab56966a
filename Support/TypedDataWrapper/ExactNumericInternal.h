// Helpers shared by the TDWExactNumericType sources.
#pragma once

#include <string>
#include <vector>

#include "SupportException.h"
#include "TalvikThrow.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {
namespace ExactNumericImpl {

// The most significant digits a value keeps.
const int MAX_DIGITS = 134;

inline std::vector<talvik_wstring> Params(const std::string& in_first, const char* in_second)
{
    return std::vector<talvik_wstring>{
        talvik_wstring(reinterpret_cast<const unsigned char*>(in_first.data()),
                       static_cast<int>(in_first.size()), talvik_wstring::s_appCharEncoding),
        talvik_wstring(in_second)};
}

inline std::vector<talvik_wstring> Params(const char* in_only)
{
    return std::vector<talvik_wstring>{talvik_wstring(in_only)};
}

}  // namespace ExactNumericImpl
}  // namespace Support
}  // namespace Talvik

// A SupportException of the kind with the parameters (the value text and the
// operation, or the operation alone).
#define EXACT_NUMERIC_THROW(kind, ...)                                     \
    TALVIK_THROW(::Talvik::Support::SupportException(                      \
        ::Talvik::Support::SupportError(::Talvik::Support::kind),          \
        ::Talvik::Support::ExactNumericImpl::Params(__VA_ARGS__)))
