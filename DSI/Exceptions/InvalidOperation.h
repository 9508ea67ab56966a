// The failure of a default body that a class must override before it is
// called: InvalidOperationException (SI_ERR_INVALID_OPR) naming the
// operation, the file that declares it and the line.
#pragma once
#include <vector>
#include "SupportError.h"
#include "SupportException.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace DSI {

[[noreturn]] inline void ThrowInvalidOperation(const wchar_t* in_operation, const wchar_t* in_file,
                                               const wchar_t* in_line)
{
    std::vector<Support::talvik_wstring> params;
    params.push_back(Support::talvik_wstring(in_operation));
    params.push_back(Support::talvik_wstring(in_file));
    params.push_back(Support::talvik_wstring(in_line));
    TALVIK_THROW(Support::InvalidOperationException(Support::SupportError(Support::SI_ERR_INVALID_OPR), params));
}

}  // namespace DSI
}  // namespace Talvik
