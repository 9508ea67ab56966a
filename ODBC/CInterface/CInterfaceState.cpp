#include "CInterfaceState.h"

#include <cstdio>
#include <string>

#include "TalvikSettingReader.h"
#include "Variant.h"

extern "C" {
// The C++ runtime's exit-handler registration bound to a shared object: the
// handler runs at process exit or when the object is unloaded.
int __cxa_atexit(void (*in_function)(void*), void* in_argument, void* in_dsoHandle);
extern void* __dso_handle;
}

namespace Talvik {
namespace ODBC {
namespace CInterfaceState {

namespace {

const char* const MODULE_NAME = "CInterface/CInterface";

// Exists for its destructor, which runs with the module's static objects.
class NoticeStaticDestructorsRunning {
public:
    ~NoticeStaticDestructorsRunning() { s_staticDestructorsHaveRun = true; }
};

void MarkDriverDestroyedHandler(void*) { MarkDriverDestroyed(); }

}  // namespace

std::atomic<int32_t> s_driverState(DRIVER_NOT_INITIALIZED);
std::atomic<bool> s_fakeCleanupDuringStaticDestruction(false);
std::atomic<bool> s_staticDestructorsHaveRun(false);

namespace {
// Made at load, after the flags above, so its destructor runs before theirs
// would matter (they are trivially destroyed).
Support::CriticalSection s_criticalSection;
NoticeStaticDestructorsRunning s_noticeStaticDestructorsRunning;
}  // namespace

Support::CriticalSection& GetAllocationLock() { return s_criticalSection; }

void MarkDriverDestroyed() { s_driverState = DRIVER_DESTROYED; }

bool RegisterMarkDriverDestroyed()
{
    return 0 == __cxa_atexit(&MarkDriverDestroyedHandler, nullptr, &__dso_handle);
}

void SetFakeCleanupDuringStaticDestruction()
{
    const std::string value =
        Support::TalvikSettingReader::ReadSetting("RelaxedErrorReportingDuringUnload");
    s_fakeCleanupDuringStaticDestruction = !value.empty() && Support::Variant(value).GetBoolValue();
}

bool ReportDriverNotAlive(int32_t in_state, const char* in_function, int in_line)
{
    std::fprintf(stderr,
                 DRIVER_DESTROYED == in_state ? "%s:%s:%d: Driver already destroyed!\n"
                                              : "%s:%s:%d: Driver not yet initialized!\n",
                 MODULE_NAME, in_function, in_line);
    std::fflush(stderr);
    return false;
}

}  // namespace CInterfaceState
}  // namespace ODBC
}  // namespace Talvik
