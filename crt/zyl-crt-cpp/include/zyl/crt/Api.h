// Process-wide state of the object wrapper: the allocator every wrapper uses
// when none is passed, and the error functions.
#pragma once

#include "zyl/crt/Types.h"

namespace Zyl {
namespace Crt {

// The runtime default allocator from load time; the runtime handle replaces
// it with its own and clears it when destroyed.
extern Allocator* g_allocator;

Allocator* DefaultAllocator() noexcept;
// The calling thread's last runtime error.
int LastError() noexcept;
// The same, but ZYL_ERROR_UNKNOWN when no error was raised, so that a
// recorded failure is never 0.
int LastErrorOrUnknown() noexcept;
const char* ErrorDebugString(int error) noexcept;

}  // namespace Crt
}  // namespace Zyl
