// IEnvironment: the data-store side of an ODBC environment handle. It makes
// the connections and holds the environment properties.
#pragma once

#include <cstdint>

#include "IWarningSource.h"

namespace Talvik {
namespace Support {
class AttributeData;
class ICredentials;
class ILogger;
}  // namespace Support

namespace DSI {

class IConnection;
class IDriver;

// Environment property keys.
typedef int32_t DSIEnvPropertyKey;
static const DSIEnvPropertyKey DSI_ENV_OUTPUT_NTS = 1;                // SQL_ATTR_OUTPUT_NTS
static const DSIEnvPropertyKey DSI_ENV_MAX_DRIVER_CONNECTIONS = 2;    // SQL_MAX_DRIVER_CONNECTIONS
static const DSIEnvPropertyKey DSI_ENV_ODBC_VERSION = 3;              // SQL_ATTR_ODBC_VERSION
static const DSIEnvPropertyKey DSI_ENV_RESERVED_4 = 4;                // no default, no mapping
static const DSIEnvPropertyKey DSI_ENV_APPLICATION_KEY = 5;           // SQL_ATTR_APPLICATION_KEY
static const DSIEnvPropertyKey DSI_ENV_PRIVATE_DRIVER_LOCATION = 6;   // SQL_ATTR_PRIVATE_DRIVER_LOCATION

class IEnvironment : public IWarningSource {
public:
    ~IEnvironment() override {}

    // Owned by the caller.
    virtual IConnection* CreateConnection() = 0;
    virtual IConnection* CreateConnection(Support::ICredentials* in_credentials) = 0;
    // Borrowed.
    virtual Support::ILogger* GetLog() = 0;
    virtual IDriver* GetParentDriver() = 0;
    // Borrowed; a key without a value throws "DSIEnvPropNotFound".
    virtual Support::AttributeData* GetProperty(DSIEnvPropertyKey in_key) = 0;
    // Takes ownership, also when it throws.
    virtual void SetProperty(DSIEnvPropertyKey in_key, Support::AttributeData* in_value) = 0;
};

}  // namespace DSI
}  // namespace Talvik
