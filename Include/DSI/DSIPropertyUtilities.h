// DSIPropertyUtilities: reads and writes, as one capability each, the groups
// of connection properties behind catalog, schema, stored-procedure and
// transaction support and read-only access. Everything goes through the
// connection's virtual GetProperty and SetProperty, so a driver's overrides
// take effect. No state; the caller serialises use of the connection.
#pragma once

namespace Talvik {
namespace DSI {

class IConnection;

// The SQL_TXN_CAPABLE codes that DSI_CONN_TXN_CAPABLE answers.
enum DSITransactionCapability : unsigned int {
    DSI_TC_NONE = 0,
    DSI_TC_DML = 1,
    DSI_TC_ALL = 2,
    DSI_TC_DDL_COMMIT = 3,
    DSI_TC_DDL_IGNORE = 4
};

class DSIPropertyUtilities {
public:
    // The readers never throw: a failure to read is logged to the connection's
    // log, and the Has readers then answer false, IsReadOnly true.
    static bool HasCatalogSupport(IConnection* in_connection);
    static bool HasSchemaSupport(IConnection* in_connection);
    static bool HasStoredProcedureSupport(IConnection* in_connection);
    static bool HasTransactionSupport(IConnection* in_connection);
    static bool IsReadOnly(IConnection* in_connection);

    // The writers pass on what SetProperty throws.
    static void SetCatalogSupport(IConnection* in_connection, bool in_supported);
    static void SetSchemaSupport(IConnection* in_connection, bool in_supported);
    static void SetStoredProcedureSupport(IConnection* in_connection, bool in_supported);
    // Always stores read-write access mode; the flag decides
    // DSI_CONN_DATA_SOURCE_READ_ONLY alone.
    static void SetReadOnly(IConnection* in_connection, bool in_readOnly);
    // A level above DSI_TC_DDL_IGNORE is a broken invariant.
    static void SetTransactionSupport(IConnection* in_connection, unsigned int in_txnLevel);

private:
    DSIPropertyUtilities() = delete;
};

}  // namespace DSI
}  // namespace Talvik
