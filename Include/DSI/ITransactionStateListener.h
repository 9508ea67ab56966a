// Told by the driver's connection when a transaction begins or ends; the ODBC
// connection implements it and registers itself.
#pragma once

namespace Talvik {
namespace DSI {

class ITransactionStateListener {
public:
    virtual ~ITransactionStateListener() {}

    virtual void NotifyBegin() = 0;
    // The flag is handed on to the connection's statements as the
    // end-of-transaction flag.
    virtual void NotifyCommit(bool in_endTransactionFlag) = 0;
    virtual void NotifyRollback(bool in_endTransactionFlag) = 0;
};

}  // namespace DSI
}  // namespace Talvik
