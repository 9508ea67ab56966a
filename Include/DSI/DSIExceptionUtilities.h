// Two failures that several data-store classes raise.
#pragma once

#include "talvik_wstring.h"

namespace Talvik {
namespace DSI {

class DSIExceptionUtilities {
public:
    DSIExceptionUtilities() {}

    // HYC00 "FuncNotSupported".
    [[noreturn]] static void DSIThrowFunctionNotSupportedException();
    // 28000 "DSIReqSettingNotFound" with the setting's name.
    [[noreturn]] static void DSIThrowRequiredSettingNotFoundException(
        const Support::talvik_wstring& in_settingName);
};

}  // namespace DSI
}  // namespace Talvik
