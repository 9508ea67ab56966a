// DSConnectionSettingProperties: where the setting readers look a key up.
#pragma once

#include <map>
#include <vector>

#include "talvik_wstring.h"

namespace Talvik {
namespace DriverSupport {

// Primary key (matched exactly) to its aliases, in the order they are tried.
typedef std::map<Support::talvik_wstring, std::vector<Support::talvik_wstring>> DSAliasKeyMap;

struct DSConnectionSettingProperties {
    DSAliasKeyMap m_aliasKeys;
    // Consult the driver-wide configuration (also when the driver-ID value
    // "UseDriverWideConfigurations" is "1").
    bool m_useDriverWideConfigs = false;
    // The driver-wide configuration is read before the connection settings.
    bool m_driverConfigTakesPrecedence = false;
    // The integer readers let a conversion error propagate.
    bool m_throwOnInvalidValue = false;
    // A driver-ID value of the same key is taken first.
    bool m_readDriverIDValue = false;
};

}  // namespace DriverSupport
}  // namespace Talvik
