// StatementAttributes: the attribute store of one statement. Cursor, bookmark,
// asynchronous and metadata attributes are kept here; array, binding and
// status attributes are descriptor header fields, the descriptor attributes
// name the descriptors themselves; time-out, row and length limits, no-scan
// and retrieve-data are properties of the data-store statement, and any other
// id the data-store statement declares is its custom attribute.
//
// The store takes its first values from the connection's store and listens
// to it, so that statement attributes the application sets on the connection
// reach the statement. A data-store value replaced by a substitute is
// remembered and given back when the cursor closes.
#pragma once

#include <atomic>
#include <map>

#include "Attributes.h"

namespace Talvik {
namespace Support {
class AttributeData;
}  // namespace Support

namespace ODBC {

class Connection;
class ConnectionAttributes;
class Statement;

class StatementAttributes : public Attributes {
public:
    // Reads the connection's store for the first values, then registers with it.
    StatementAttributes(Statement& in_statement, Connection& in_connection);
    ~StatementAttributes() override;
    // Stops following the connection's attributes (idempotent), before the
    // statement's parts go.
    void DetachFromConnection();

    void AttributeChanged(int32_t in_attribute, void* in_value, int32_t in_length) override;
    void GetAttribute(int32_t in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                      SQLINTEGER* out_length) override;
    void SetAttribute(int32_t in_attribute, SQLPOINTER in_value, SQLINTEGER in_length) override;

    // The current value (borrowed; the store's or the data-store statement's)
    // of an attribute that is neither a descriptor field nor a descriptor.
    Support::AttributeData* GetAttribute(int32_t in_attribute);
    // The value of a UINT NATIVE attribute.
    SQLULEN GetUIntNative(int32_t in_attribute);
    // The values of two UINT NATIVE attributes, under one hold of the lock.
    void GetUIntNatives(int32_t in_first, SQLULEN& out_first, int32_t in_second,
                        SQLULEN& out_second);

    bool IsCustomAttribute(int32_t in_attribute);
    // HY092 for an id the data-store statement does not declare.
    Support::AttributeType GetCustomAttributeType(int32_t in_attribute);

    // Hands the data-store values that substitutes replaced back to the
    // data-store statement. Called when the cursor closes.
    void RevertToSavedSettings();

    // A new value (owned by the caller): the standard's default of an
    // attribute the ODBC layer keeps; ODBCInternalException for other ids.
    static Support::AttributeData* GetNewODBCSpecDefaultValue(int32_t in_attribute);
    // The values the ODBC layer accepts for its own attributes; any value for
    // the other ids.
    static bool IsValueSupported(int32_t in_attribute, const Support::AttributeData* in_value);
    // True when an unsupported value is one of the attribute's ODBC values
    // that the supported one stands in for (01S02, value kept): any cursor
    // type, and the locking and row-versioning concurrencies. ODBC has a driver
    // substitute a concurrency it does not support and answer 01S02, rather than
    // refuse it: applications that ask for an updatable concurrency (and check
    // the value they got) go on with the read-only one instead of failing.
    static bool IsValueSubstituted(int32_t in_attribute, const Support::AttributeData* in_value);

private:
    void SetAutoIPDDefault();
    // Under the hold of the connection's store (ConnectionAttributes::ReadHeld).
    void SetODBCAttrDefaults(ConnectionAttributes& in_connAttributes);
    void SetDSIStmtPropDefaults(ConnectionAttributes& in_connAttributes);
    Support::AttributeData* GetAttributeData(int32_t in_attribute);
    void GetDescHeaderAttr(int32_t in_attribute, SQLPOINTER out_value, SQLINTEGER* out_length);
    void GetDescHandleAttr(int32_t in_attribute, SQLPOINTER out_value);
    void SetDescHeaderAttr(int32_t in_attribute, SQLPOINTER in_value);
    void SetDescHandleAttr(int32_t in_attribute, SQLPOINTER in_value);
    void SetDataStoreAttribute(int32_t in_attribute, Support::AttributeData* in_value);

    Statement& m_statement;
    ConnectionAttributes* m_connAttributes;
    // Unregistered from m_connAttributes (DetachFromConnection).
    std::atomic<bool> m_detached{false};
    // The data-store values in force before a substitute replaced them, owned.
    std::map<int32_t, Support::AttributeData*> m_savedAttributes;
    // Whether m_savedAttributes has entries, written under the lock: a cursor
    // that closes with none saved reverts without taking the lock.
    std::atomic<bool> m_hasSavedAttributes{false};
};

}  // namespace ODBC
}  // namespace Talvik
