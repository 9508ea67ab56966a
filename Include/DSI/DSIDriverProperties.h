// The SQLGetInfo information types that the driver properties answer.
#pragma once

#include <map>

#include "DSIDriverPropertyKeys.h"

namespace Talvik {
namespace DSI {

class DSIDriverProperties {
public:
    static const DSIDriverProperties& GetInstance();

    // True and the key when the information type is a driver property.
    bool MapDriverInfoKeyToDSIDriverPropKey(int32_t in_infoType,
                                            DSIDriverPropertyKey& out_key) const;

private:
    DSIDriverProperties();

    std::map<int32_t, DSIDriverPropertyKey> m_infoMap;
};

}  // namespace DSI
}  // namespace Talvik
