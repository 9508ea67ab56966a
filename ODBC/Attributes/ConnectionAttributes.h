// ConnectionAttributes: the attribute store of one connection. Asynchronous
// execution, asynchronous connection functions and metadata identifiers are
// kept here; the other standard attributes are properties of the data-store
// connection; any other id the data-store connection declares is its custom
// attribute.
#pragma once

#include "Attributes.h"
#include "AutoPtr.h"

namespace Talvik {
namespace Support {
class AttributeData;
}  // namespace Support

namespace ODBC {

class Connection;
class EnvironmentAttributes;

class ConnectionAttributes : public Attributes {
public:
    ConnectionAttributes(Connection* in_connection, EnvironmentAttributes* in_envAttributes);
    ~ConnectionAttributes() override;

    // Restores the three values the ODBC layer keeps.
    void SetDefaults();
    // Resets the data-store connection's properties, then SetDefaults.
    void Reset();

    void AttributeChanged(int32_t in_attribute, void* in_value, int32_t in_length) override;
    void GetAttribute(int32_t in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                      SQLINTEGER* out_length) override;
    void SetAttribute(int32_t in_attribute, SQLPOINTER in_value, SQLINTEGER in_length) override;

    // The current value (borrowed; the store's or the data store's). HY092 for
    // SQL_ATTR_RESET_CONNECTION, SQL_ATTR_ANSI_APP and unknown ids;
    // NoDataException for an unset ODBC-layer attribute or a mapped property
    // the data store holds no value for.
    Support::AttributeData* GetAttribute(int32_t in_attribute);
    // The value the ODBC layer keeps for a connection attribute, or for a
    // statement attribute that statements keep in the ODBC layer, or null.
    // HY092 for an id of neither table.
    Support::AttributeData* GetODBCAttribute(int32_t in_attribute);
    // The application set the (statement) attribute on the connection, or
    // the store keeps its own value for it. New statements take such values
    // as their defaults.
    bool IsConnectionAttributeSet(int32_t in_attribute);
    // Runs in_read under one hold of the store's lock, with the store's
    // values as the connection holds them (the readers below, which take no
    // lock of their own): a new statement takes all its first values at once,
    // and none of them is replaced while it copies them.
    template <class Read>
    void ReadHeld(Read in_read)
    {
        Support::CriticalSectionLock lock(m_lock);
        in_read(*this);
    }
    // For ReadHeld's reader only: GetODBCAttribute, IsConnectionAttributeSet
    // and GetAttribute without taking the lock.
    Support::AttributeData* GetODBCAttributeHeld(int32_t in_attribute);
    bool IsConnectionAttributeSetHeld(int32_t in_attribute) const { return FindValue(in_attribute) != nullptr; }
    Support::AttributeData* GetAttributeHeld(int32_t in_attribute);
    bool IsCustomAttribute(int32_t in_attribute);
    Support::AttributeType GetCustomAttributeType(int32_t in_attribute);

    // Only 0 and 1 for SQL_ATTR_ASYNC_ENABLE and SQL_ATTR_METADATA_ID.
    static bool IsValueSupported(int32_t in_attribute, const Support::AttributeData& in_value);

private:
    Support::AttributeData* GetAttributeData(int32_t in_attribute);
    void SetODBCLayerAttribute(int32_t in_attribute, Support::AutoPtr<Support::AttributeData>& io_value);
    void SetDataStoreAttribute(int32_t in_attribute, Support::AutoPtr<Support::AttributeData>& io_value);

    Connection* m_connection;
    // The environment the connection was made on; kept for its attributes.
    [[maybe_unused]] EnvironmentAttributes* m_envAttributes;
};

}  // namespace ODBC
}  // namespace Talvik
