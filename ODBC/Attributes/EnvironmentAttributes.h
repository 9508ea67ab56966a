// EnvironmentAttributes: the attribute store of one environment. It is where
// the layer reads the application's ODBC version; until the application set
// it, every other attribute is refused with a function-sequence error.
#pragma once

#include <map>
#include <string>

#include "Attributes.h"

namespace Talvik {
namespace ODBC {

class Environment;

class EnvironmentAttributes : public Attributes {
public:
    explicit EnvironmentAttributes(Environment* in_environment);
    ~EnvironmentAttributes() override;

    void AttributeChanged(int32_t in_attribute, void* in_value, int32_t in_length) override;
    void GetAttribute(int32_t in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                      SQLINTEGER* out_length) override;
    void SetAttribute(int32_t in_attribute, SQLPOINTER in_value, SQLINTEGER in_length) override;

    // The stored value (borrowed); NoDataException when there is none.
    Support::AttributeData* GetAttribute(int32_t in_attribute);

    // HY010 "FuncSeqErr" until SQL_ATTR_ODBC_VERSION was set.
    void CheckFunctionSequenceError() const;

    // The name for log lines, or "Unknown Attribute".
    static const char* GetAttributeName(int32_t in_attribute);

private:
    // The base map's three values (201, 202, 1065) and the settable rows.
    void Initialize();
    Support::AttributeData* GetAttributeData(int32_t in_attribute);

    Environment* m_environment;
    std::map<int32_t, Support::AttributeType> m_attrTypes;
    bool m_isODBCVersionSet;
};

}  // namespace ODBC
}  // namespace Talvik
