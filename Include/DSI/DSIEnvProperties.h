// The ODBC environment attributes and SQLGetInfo information types that the
// environment properties answer.
#pragma once

#include <map>

#include "IEnvironment.h"

namespace Talvik {
namespace DSI {

class DSIEnvProperties {
public:
    static const DSIEnvProperties& GetInstance();

    // True and the key when the number is in the map, else false.
    bool MapEnvAttrKeyToDSIEnvPropKey(int32_t in_attribute, DSIEnvPropertyKey& out_key) const;
    bool MapEnvInfoKeyToDSIEnvPropKey(int32_t in_infoType, DSIEnvPropertyKey& out_key) const;

private:
    DSIEnvProperties();

    std::map<int32_t, DSIEnvPropertyKey> m_attrMap;
    std::map<int32_t, DSIEnvPropertyKey> m_infoMap;
};

}  // namespace DSI
}  // namespace Talvik
