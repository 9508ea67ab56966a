// Process start-up and shut-down of the data-store layer: the first of nested
// Initialize calls brings up the platform, the settings store, the driver and
// the process-wide services; the last Uninitialize takes them down again.
#pragma once

#include <cstdint>
#include <exception>

#include "CriticalSection.h"

namespace Talvik {
namespace DSI {

class IDriver;

class SharedSingletonManager {
public:
    // Reference-counted; the ODBC driver passes false. Mixing modes while
    // counted stops the process. When the first call fails it is undone, so
    // the next call starts afresh; a bad driver-manager encoding setting is
    // the exception: start-up completes with the default encodings, stays
    // counted, and the StartupInitException is rethrown.
    static void Initialize(bool in_isServer);
    // The call that takes the count to 0 marks the driver unloading and
    // releases everything; an unbalanced call stops the process.
    static void Uninitialize();

private:
    // The first start-up; a held encoding failure is returned.
    static std::exception_ptr InitializeFirst(bool in_isServer);
    static void LogVersions(IDriver& in_driver);
    static void TearDown(bool in_platformUp);

    // Guards the count and the whole of the first start-up.
    static Support::CriticalSection s_lock;
    static int32_t s_initCount;
    static bool s_isServer;
};

}  // namespace DSI
}  // namespace Talvik
