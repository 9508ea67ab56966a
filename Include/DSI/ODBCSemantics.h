// ODBCSemantics: hooks through which a data-store driver adjusts how the ODBC
// layer behaves. The ODBC driver owns the object its data-store driver makes.
#pragma once

namespace Talvik {
namespace DSI {

class IConnection;

class ODBCSemantics {
public:
    // Which connect function opens a connection.
    enum ConnectionMethod { BROWSE_CONNECT = 0, CONNECT = 1, DRIVER_CONNECT = 2 };

    ODBCSemantics() {}
    virtual ~ODBCSemantics() {}

    // Whether autocommit may be switched off on a data source without transactions.
    virtual bool AllowFakeTransactions(IConnection& in_connection);
    // Whether a new statement's automatic parameter description starts on.
    virtual bool EnableAutoIPDByDefault(IConnection* in_connection);
    virtual void NotifyConnectionMethod(IConnection& in_connection, ConnectionMethod in_method);
    // Whether an empty user id and an empty password count as not given.
    virtual void SQLConnectEmptyStringAsNull(bool& out_emptyUidIsNull, bool& out_emptyPwdIsNull);

private:
    ODBCSemantics(const ODBCSemantics&) = delete;
    ODBCSemantics& operator=(const ODBCSemantics&) = delete;
};

}  // namespace DSI
}  // namespace Talvik
