// The scripted data store's state and the driver factory that makes it.
#include "ConnectStore.h"
#include "DSIDriverFactory.h"

namespace odbctest {
DataStoreControl g_store;
ConnectScript g_script;
}  // namespace odbctest

namespace Talvik {
namespace DSI {

IDriver* DSIDriverFactory(uint32_t& out_instanceId)
{
    out_instanceId = 1;
    return new odbctest::ScriptDriver();
}

}  // namespace DSI
}  // namespace Talvik
