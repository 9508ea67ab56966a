// IDescriptorOwner: what a statement gives the descriptors it owns and the
// explicit descriptors it uses. The statement implements it.
#pragma once

#include "IDescriptorListener.h"

namespace Talvik {
namespace Support {
class CriticalSection;
}  // namespace Support

namespace ODBC {

class Attributes;
class Connection;
class DiagManager;

class IDescriptorOwner : public IDescriptorListener {
public:
    ~IDescriptorOwner() override {}

    // The lock its implicit and implementation descriptors share.
    virtual Support::CriticalSection& GetCriticalSection() = 0;
    // Its attribute store (SQL_ATTR_USE_BOOKMARKS among the values).
    virtual Attributes* GetAttributes() = 0;
    // Its diagnostics, which carry the application's ODBC version and locale.
    virtual DiagManager& GetDiagManager() = 0;
    virtual Connection* GetParentConnection() = 0;
};

}  // namespace ODBC
}  // namespace Talvik
