// The holder of the process's data-store driver.
#pragma once

#include <cstdint>

namespace Talvik {
namespace DSI {

class IDriver;

class DSIDriverSingleton {
public:
    // Null before start-up and after shut-down.
    static IDriver* GetDSIDriver();
    // Installs the driver (null at shut-down); start-up owns it.
    static void SetInstance(IDriver* in_driver, uint32_t in_instanceId);

private:
    static IDriver* s_dsiDriver;
};

}  // namespace DSI
}  // namespace Talvik
