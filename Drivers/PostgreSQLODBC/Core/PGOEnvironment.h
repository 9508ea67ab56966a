// PGOEnvironment: the driver's side of one ODBC environment handle; it makes
// the connections.
#pragma once

#include "DSIEnvironment.h"

namespace Talvik {
namespace PostgreSQLODBC {

class PGOEnvironment : public DSI::DSIEnvironment {
public:
    explicit PGOEnvironment(DSI::IDriver* in_driver);
    ~PGOEnvironment() override {}

    // A new PGOConnection, owned by the caller.
    DSI::IConnection* CreateConnection() override;
    using DSIEnvironment::CreateConnection;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
