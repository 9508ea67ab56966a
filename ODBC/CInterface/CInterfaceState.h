// The entry-point module's process-wide state: whether the driver is alive,
// the relaxed answer during unload, the static-destruction marker and the
// global allocation lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "CriticalSection.h"

namespace Talvik {
namespace ODBC {
namespace CInterfaceState {

enum DriverState : int32_t {
    DRIVER_NOT_INITIALIZED = 0,  // never made, or released with the last environment
    DRIVER_ALIVE = 1,
    DRIVER_DESTROYED = 2         // process exit or library unload has begun; final
};

// Read without a lock at every entry; written under the allocation lock
// (0 and 1) and by the exit handler (2).
extern std::atomic<int32_t> s_driverState;
// "RelaxedErrorReportingDuringUnload": SQLFreeHandle and SQLDisconnect answer
// SQL_SUCCESS while the driver is not alive.
extern std::atomic<bool> s_fakeCleanupDuringStaticDestruction;
// Set once the module's static objects are being destroyed.
extern std::atomic<bool> s_staticDestructorsHaveRun;

// Serialises allocation and freeing of environments and connections, and with
// them the creation and destruction of the driver. Recursive.
Support::CriticalSection& GetAllocationLock();

// The exit handler: the driver is destroyed from now on.
void MarkDriverDestroyed();
// Registers MarkDriverDestroyed to run at process exit or when this library is
// unloaded, whichever comes first. False when the registration failed.
bool RegisterMarkDriverDestroyed();
// Reads the relaxed-unload setting into s_fakeCleanupDuringStaticDestruction.
void SetFakeCleanupDuringStaticDestruction();

// Writes the not-initialised or the already-destroyed line for in_function
// to standard error, as in_state says; false.
bool ReportDriverNotAlive(int32_t in_state, const char* in_function, int in_line);

// True when the driver is alive. Otherwise writes the not-initialised or the
// already-destroyed line for in_function to standard error. Inline: every
// entry makes the check.
inline bool CheckDriverState(const char* in_function, int in_line)
{
    const int32_t state = s_driverState.load(std::memory_order_acquire);
    return DRIVER_ALIVE == state || ReportDriverNotAlive(state, in_function, in_line);
}

}  // namespace CInterfaceState
}  // namespace ODBC
}  // namespace Talvik

#define TALVIK_CHECK_DRIVER_STATE(fn) \
    ::Talvik::ODBC::CInterfaceState::CheckDriverState((fn), __LINE__)
