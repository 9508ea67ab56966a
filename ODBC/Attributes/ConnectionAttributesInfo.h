// ConnectionAttributesInfo: the process-wide table of the standard connection
// attributes: their value types, which ones the ODBC layer keeps itself, and
// which ones are read-only.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "AttributeType.h"

namespace Talvik {
namespace ODBC {

class ConnectionAttributesInfo {
public:
    static const ConnectionAttributesInfo s_instance;

    bool IsConnectionAttribute(int32_t in_attribute) const;
    bool IsReadOnlyAttribute(int32_t in_attribute) const;
    // Kept in the connection's own store, never in the data store.
    bool IsNonDSIAttribute(int32_t in_attribute) const;
    // ODBCInternalException "UnknownAttribute" for an id outside the table.
    Support::AttributeType GetAttributeType(int32_t in_attribute) const;

private:
    ConnectionAttributesInfo();

    std::map<int32_t, Support::AttributeType> m_types;
    std::set<int32_t> m_nonDSIAttributes;
    std::set<int32_t> m_readOnlyAttributes;
};

}  // namespace ODBC
}  // namespace Talvik
