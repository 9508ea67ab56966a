/*
 * Builds and throws two DSIExceptions, each with a fixed state and message key; neither function
 * returns to its caller.
 */
#include "DSIExceptionUtilities.h"

#include "DSIException.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace DSI {

void DSIExceptionUtilities::DSIThrowFunctionNotSupportedException()
{
    TALVIK_THROW(DSIException(Support::DIAG_OPTL_FEAT_NOT_IMPLD,
                              Support::talvik_wstring(L"FuncNotSupported"), -1, -1));
}

void DSIExceptionUtilities::DSIThrowRequiredSettingNotFoundException(
    const Support::talvik_wstring& in_settingName)
{
    // The setting name goes in as a one-element parameter list, so the message can name the
    // setting concerned.
    TALVIK_THROW(DSIException(Support::DIAG_INVALID_AUTH_SPEC,
                              Support::talvik_wstring(L"DSIReqSettingNotFound"),
                              ParamVector(1, in_settingName), -1, -1));
}

}  // namespace DSI
}  // namespace Talvik
