// The failure of an operation that a base class (or a part not built yet)
// does not offer: a DSIException of state HY000 and key "FuncNotSupported".
#pragma once

#include "DSIException.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace DSI {

[[noreturn]] inline void ThrowFuncNotSupported()
{
    TALVIK_THROW(DSIException(Support::DIAG_GENERAL_ERROR,
                              Support::talvik_wstring(L"FuncNotSupported")));
}

}  // namespace DSI
}  // namespace Talvik
