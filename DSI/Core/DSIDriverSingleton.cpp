#include "DSIDriverSingleton.h"

#include "IDriver.h"

namespace Talvik {
namespace DSI {

IDriver* DSIDriverSingleton::s_dsiDriver = nullptr;

IDriver* DSIDriverSingleton::GetDSIDriver() { return s_dsiDriver; }

// The chunk-size limits and the swap folder join this with start-up.
void DSIDriverSingleton::SetInstance(IDriver* in_driver, uint32_t in_instanceId)
{
    s_dsiDriver = in_driver;
    if (!in_driver)
        return;
    in_driver->SetInstanceID(in_instanceId);
}

}  // namespace DSI
}  // namespace Talvik
