#include "DSIEnvProperties.h"

#include "PropertyKeyMap.h"

namespace Talvik {
namespace DSI {

DSIEnvProperties::DSIEnvProperties()
    : m_attrMap{{10001, DSI_ENV_OUTPUT_NTS},                // SQL_ATTR_OUTPUT_NTS
                {200, DSI_ENV_ODBC_VERSION},                // SQL_ATTR_ODBC_VERSION
                {203, DSI_ENV_APPLICATION_KEY},             // SQL_ATTR_APPLICATION_KEY
                {204, DSI_ENV_PRIVATE_DRIVER_LOCATION}},    // SQL_ATTR_PRIVATE_DRIVER_LOCATION
      m_infoMap{{0, DSI_ENV_MAX_DRIVER_CONNECTIONS}}        // SQL_MAX_DRIVER_CONNECTIONS
{
}

// Made on the first call rather than while the library loads: a caller that
// runs during static initialisation then still finds it built, and the maps
// never change afterwards.
const DSIEnvProperties& DSIEnvProperties::GetInstance()
{
    static const DSIEnvProperties s_instance;
    return s_instance;
}

bool DSIEnvProperties::MapEnvAttrKeyToDSIEnvPropKey(int32_t in_attribute,
                                                    DSIEnvPropertyKey& out_key) const
{
    return FindPropertyKey(m_attrMap, in_attribute, out_key);
}

bool DSIEnvProperties::MapEnvInfoKeyToDSIEnvPropKey(int32_t in_infoType,
                                                    DSIEnvPropertyKey& out_key) const
{
    return FindPropertyKey(m_infoMap, in_infoType, out_key);
}

}  // namespace DSI
}  // namespace Talvik
