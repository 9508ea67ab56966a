// The test data store's control and the driver factory that makes it, shared
// by the programs that drive the ODBC layer over it.
#include "DSIDriverFactory.h"
#include "TestDataStore.h"

namespace odbctest {
DataStoreControl g_store;
}  // namespace odbctest

namespace Talvik {
namespace DSI {

IDriver* DSIDriverFactory(uint32_t& out_instanceId)
{
    out_instanceId = 1;
    return new odbctest::StoreDriver();
}

}  // namespace DSI
}  // namespace Talvik
