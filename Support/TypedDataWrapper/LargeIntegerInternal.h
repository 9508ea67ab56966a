// Helpers shared by the LargeInteger sources: the error throws and word
// bit lengths.
#pragma once

#include <cstdint>
#include <vector>

#include "NumberConverter.h"
#include "SupportException.h"
#include "TalvikThrow.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {
namespace LargeIntegerImpl {

// The operation, the name of the source file that throws and the line.
inline std::vector<talvik_wstring> BrokenCallParams(const char* in_name, const char* in_file,
                                                    int in_line)
{
    return std::vector<talvik_wstring>{talvik_wstring(in_name), talvik_wstring(in_file),
                                       NumberConverter::ConvertInt32ToWString(in_line)};
}

inline std::vector<talvik_wstring> OneParam(const char* in_name)
{
    return std::vector<talvik_wstring>{talvik_wstring(in_name)};
}

// Bit length of a word (0 for 0).
inline int BitLength(uint32_t in_word)
{
    return in_word ? 32 - __builtin_clz(in_word) : 0;
}

}  // namespace LargeIntegerImpl
}  // namespace Support
}  // namespace Talvik

// "InvalidArgumentParam" with the operation's name, the source file name
// (the FILE_NAME of the throwing file) and the line.
#define LARGE_INTEGER_THROW_ARG_PARAM(name)                                            \
    TALVIK_THROW(::Talvik::Support::InvalidArgumentException(                          \
        ::Talvik::Support::SupportError(::Talvik::Support::SI_ERR_INVALID_ARG_PARAM),  \
        ::Talvik::Support::LargeIntegerImpl::BrokenCallParams(name, FILE_NAME, __LINE__)))

// "TDWNumericArithmeticError" with the operation's name.
#define LARGE_INTEGER_THROW_OVERFLOW(name)                                                \
    TALVIK_THROW(::Talvik::Support::SupportException(                                     \
        ::Talvik::Support::SupportError(::Talvik::Support::SI_ERR_TDW_NUMERIC_ARITHMETIC), \
        ::Talvik::Support::LargeIntegerImpl::OneParam(name)))
