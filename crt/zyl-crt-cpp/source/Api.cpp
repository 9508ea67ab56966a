// Process-wide state of the object wrapper.
#include "zyl/crt/Api.h"

#include "zyl/common/error.h"

namespace Zyl {
namespace Crt {

Allocator* g_allocator = zyl_default_allocator();

Allocator* DefaultAllocator() noexcept { return zyl_default_allocator(); }

int LastError() noexcept { return zyl_last_error(); }

int LastErrorOrUnknown() noexcept {
  const int last_error = zyl_last_error();
  return last_error != 0 ? last_error : ZYL_ERROR_UNKNOWN;
}

const char* ErrorDebugString(int error) noexcept { return zyl_error_debug_str(error); }

}  // namespace Crt
}  // namespace Zyl
