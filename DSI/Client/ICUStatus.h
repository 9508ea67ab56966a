// Status handling shared by the ICU calls of the Unicode collation.
#pragma once

#include <unicode/utypes.h>

namespace Talvik {
namespace DSI {

// Out of memory throws std::bad_alloc, another failure "ICUError" with the
// function and status names; a warning is traced at level 3.
void CheckICUStatus(UErrorCode in_status, const char* in_function);

}  // namespace DSI
}  // namespace Talvik
