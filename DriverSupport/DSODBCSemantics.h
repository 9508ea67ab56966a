// DSODBCSemantics: the ODBC behaviour hooks shared by the drivers built on
// this library: the key folding of connection settings and whether a
// connection may accept transaction requests without transactions.
#pragma once

#include "ODBCSemantics.h"

namespace Talvik {
namespace DriverSupport {

class DSODBCSemantics : public DSI::ODBCSemantics {
public:
    DSODBCSemantics() {}
    ~DSODBCSemantics() override {}

    // Turkish-aware folding for a Turkish or Azerbaijani default locale.
    Support::talvik_wstring::CaseInsensitiveBehaviour GetCaseInsensitiveBehaviourForConnSettings(
        DSI::IConnection& in_connection) override;
    // The connection's IgnoreTransactions switch; the connection must be a
    // DSCommonConnection.
    bool AllowFakeTransactions(DSI::IConnection& in_connection) override;

    // The same rule for the driver-wide keys; asked on every call, so a change
    // of the default locale takes effect for the next look-up.
    static Support::talvik_wstring::CaseInsensitiveBehaviour GetCaseInsensitiveBehaviourForDriver();
};

}  // namespace DriverSupport
}  // namespace Talvik
