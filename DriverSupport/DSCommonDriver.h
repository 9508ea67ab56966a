// DSCommonDriver: the data-store driver base of the drivers built on this
// library; it hands the ODBC layer the library's semantics hooks.
#pragma once

#include "DSIDriver.h"

namespace Talvik {
namespace DriverSupport {

class DSCommonDriver : public DSI::DSIDriver {
public:
    DSCommonDriver() {}
    ~DSCommonDriver() override {}

    // A new DSODBCSemantics, owned by the caller.
    DSI::ODBCSemantics* CreateODBCSemantics() override;
};

}  // namespace DriverSupport
}  // namespace Talvik
