// The entry through which start-up makes the process's data-store driver.
// The concrete driver defines it.
#pragma once

#include <cstdint>

namespace Talvik {
namespace DSI {

class IDriver;

// Records the product information and the settings branding, sets the
// instance id and returns a new driver (owned by the caller), or null.
IDriver* DSIDriverFactory(uint32_t& out_instanceId);

}  // namespace DSI
}  // namespace Talvik
