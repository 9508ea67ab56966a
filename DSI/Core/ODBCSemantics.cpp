#include "ODBCSemantics.h"

namespace Talvik {
namespace DSI {

bool ODBCSemantics::AllowFakeTransactions(IConnection&) { return false; }

bool ODBCSemantics::EnableAutoIPDByDefault(IConnection*) { return true; }

void ODBCSemantics::NotifyConnectionMethod(IConnection&, ConnectionMethod) {}

void ODBCSemantics::SQLConnectEmptyStringAsNull(bool& out_emptyUidIsNull, bool& out_emptyPwdIsNull)
{
    out_emptyUidIsNull = false;
    out_emptyPwdIsNull = false;
}

}  // namespace DSI
}  // namespace Talvik
