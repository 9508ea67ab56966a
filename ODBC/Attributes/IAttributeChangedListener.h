// IAttributeChangedListener: told when an attribute of another handle's store
// changed (a statement store listens to its connection's store).
#pragma once

#include <cstdint>

namespace Talvik {
namespace ODBC {

class IAttributeChangedListener {
public:
    virtual ~IAttributeChangedListener() {}
    // in_value and in_length exactly as the application gave them.
    virtual void AttributeChanged(int32_t in_attribute, void* in_value, int32_t in_length) = 0;
};

}  // namespace ODBC
}  // namespace Talvik
