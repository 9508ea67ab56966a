// What a cursor needs of the ODBC statement that owns it: its data-store
// statement and connection, and its log.
#pragma once

namespace Talvik {
namespace Support {
class ILogger;
}  // namespace Support
namespace DSI {
class IConnection;
class IStatement;
}  // namespace DSI

namespace ODBC {

class ICursorStatement {
public:
    virtual ~ICursorStatement() {}

    virtual DSI::IStatement& GetDSIStatement() = 0;
    virtual DSI::IConnection& GetDSIConnection() = 0;
    // May be null.
    virtual Support::ILogger* GetLog() = 0;
};

}  // namespace ODBC
}  // namespace Talvik
