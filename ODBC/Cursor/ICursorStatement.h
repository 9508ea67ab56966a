// What a cursor needs of the ODBC statement that owns it: its data-store
// statement and connection, its log, and where the bulk processors of its
// cursors are kept from one result to the next.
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

class BulkProcessorCache;

class ICursorStatement {
public:
    virtual ~ICursorStatement() {}

    // Never null.
    virtual DSI::IStatement* GetDSIStatement() = 0;
    virtual DSI::IConnection& GetDSIConnection() = 0;
    // May be null.
    virtual Support::ILogger* GetLog() = 0;
    // Null when nothing is kept between results; else it outlives every
    // cursor of the statement.
    virtual BulkProcessorCache* GetBulkProcessorCache() { return nullptr; }
};

}  // namespace ODBC
}  // namespace Talvik
