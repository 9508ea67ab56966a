/*
 * Turns a failing ICU status into an exception: std::bad_alloc when memory ran out, otherwise a
 * SupportException carrying the function's name and ICU's name for the error.
 */
#include <new>
#include <vector>

#include <unicode/utypes.h>

#include "ICUUtils.h"
#include "SupportError.h"
#include "SupportException.h"
#include "TalvikThrow.h"
#include "trace.h"

namespace Talvik {
namespace Support {

void ICUUtils::CheckStatus(int32_t in_status, const char* in_function)
{
    UErrorCode status = static_cast<UErrorCode>(in_status);
    if (status == U_MEMORY_ALLOCATION_ERROR)
        TALVIK_THROW(std::bad_alloc());
    if (U_FAILURE(status)) {
        TALVIK_THROW(SupportException(
            SupportError(SI_ERR_ICU),
            std::vector<talvik_wstring>{talvik_wstring(in_function),
                                        talvik_wstring(u_errorName(status))}));
    }
    // What is left here is a warning, which ICU numbers below zero: it is traced and the caller
    // goes on.
    if (status != U_ZERO_ERROR)
        TALVIK_TRACE(3, "%s() => %s", in_function, u_errorName(status));
}

}  // namespace Support
}  // namespace Talvik
