// DSIConnProperties: the process-wide tables around the connection property
// keys (names, the key list, and the maps from ODBC connection attributes and
// information types to keys). They are made at library load and never change,
// so reading them needs no lock.
#pragma once

#include <vector>

#include "DSIConnPropertyKey.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace DSI {

class DSIConnProperties {
public:
    static DSIConnProperties& GetInstance();

    // The keys 1 to 186 in ascending order.
    const std::vector<DSIConnPropertyKey>& GetPropertyList() const;

    // The key's name ("DSI_CONN_ALL" for key 0); the key must be 0 to 186.
    const Support::talvik_wstring& GetPropertyName(DSIConnPropertyKey in_key) const;

    // True and out_key set when the attribute (or information type) has a
    // key; false and out_key untouched otherwise.
    bool MapConnAttrKeyToDSIConnPropKey(long in_attribute, DSIConnPropertyKey& out_key) const;
    bool MapConnInfoKeyToDSIConnPropKey(long in_infoType, DSIConnPropertyKey& out_key) const;

private:
    DSIConnProperties() {}
    DSIConnProperties(const DSIConnProperties&) = delete;
    DSIConnProperties& operator=(const DSIConnProperties&) = delete;
};

}  // namespace DSI
}  // namespace Talvik
