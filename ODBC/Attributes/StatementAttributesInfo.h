// StatementAttributesInfo: the process-wide table of the standard statement
// attributes: their value types and where each value lives (a descriptor
// header field, a descriptor itself, the ODBC layer's own map or a property
// of the data-store statement).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "AttributeType.h"

namespace Talvik {
namespace ODBC {

class StatementAttributesInfo {
public:
    static const StatementAttributesInfo s_instance;

    // The descriptor whose header holds an attribute.
    enum DescriptorKind { DESC_ARD, DESC_APD, DESC_IRD, DESC_IPD };

    bool IsStatementAttribute(int32_t in_attribute) const;
    // ODBCInternalException "UnknownAttribute" for an id outside the table.
    Support::AttributeType GetAttributeType(int32_t in_attribute) const;
    // Kept in the statement store's own map.
    bool IsNonDSIAttribute(int32_t in_attribute) const;
    // Properties of the data-store statement.
    bool IsDSIOnlyAttribute(int32_t in_attribute) const;
    bool IsReadOnlyAttribute(int32_t in_attribute) const;
    bool IsDescHeaderAttribute(int32_t in_attribute) const;
    bool IsDescHandleAttribute(int32_t in_attribute) const;
    // Data-store attributes for which a substitute value may be asked.
    bool IsModifiableAttribute(int32_t in_attribute) const;
    // The descriptor and header field of a descriptor-header attribute; false
    // for any other id.
    bool GetDescHeaderField(int32_t in_attribute, DescriptorKind& out_descriptor,
                            int16_t& out_field) const;

    // In the table's order.
    const std::vector<int32_t>& GetODBCOnlyAttributes() const { return m_nonDSIAttributes; }
    const std::vector<int32_t>& GetDSIOnlyAttributes() const { return m_dsiOnlyAttributes; }

private:
    StatementAttributesInfo();

    static bool Contains(const std::vector<int32_t>& in_list, int32_t in_attribute);

    struct HeaderField {
        DescriptorKind m_descriptor;
        int16_t m_field;
    };

    std::map<int32_t, Support::AttributeType> m_types;
    std::vector<int32_t> m_nonDSIAttributes;
    std::vector<int32_t> m_dsiOnlyAttributes;
    std::vector<int32_t> m_readOnlyAttributes;
    std::vector<int32_t> m_descHeaderAttributes;
    std::vector<int32_t> m_descHandleAttributes;
    std::vector<int32_t> m_modifiableAttributes;
    std::map<int32_t, HeaderField> m_headerFields;
};

}  // namespace ODBC
}  // namespace Talvik
