#include "DSIDriverProperties.h"

#include "PropertyKeyMap.h"

namespace Talvik {
namespace DSI {

DSIDriverProperties::DSIDriverProperties()
    : m_infoMap{{116, DSI_DRIVER_ACTIVE_ENVIRONMENTS},         // SQL_ACTIVE_ENVIRONMENTS
                {10023, DSI_DRIVER_ASYNC_DBC_FUNCTIONS},       // SQL_ASYNC_DBC_FUNCTIONS
                {10021, DSI_DRIVER_ASYNC_MODE},                // SQL_ASYNC_MODE
                {77, DSI_DRIVER_DRIVER_ODBC_VER},              // SQL_DRIVER_ODBC_VER
                {84, DSI_DRIVER_FILE_USAGE},                   // SQL_FILE_USAGE
                {152, DSI_DRIVER_ODBC_INTERFACE_CONFORMANCE},  // SQL_ODBC_INTERFACE_CONFORMANCE
                {166, DSI_DRIVER_STANDARD_CLI_CONFORMANCE},    // SQL_STANDARD_CLI_CONFORMANCE
                {10000, DSI_DRIVER_XOPEN_CLI_YEAR}}            // SQL_XOPEN_CLI_YEAR
{
}

const DSIDriverProperties& DSIDriverProperties::GetInstance()
{
    static const DSIDriverProperties s_instance;
    return s_instance;
}

bool DSIDriverProperties::MapDriverInfoKeyToDSIDriverPropKey(int32_t in_infoType,
                                                             DSIDriverPropertyKey& out_key) const
{
    return FindPropertyKey(m_infoMap, in_infoType, out_key);
}

}  // namespace DSI
}  // namespace Talvik
