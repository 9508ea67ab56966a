// Credentials of a principal: the local user's, or a peer's after an
// accepted exchange.
#pragma once

#include "ISecurityContext.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

class ICredentials {
public:
    // Work run on behalf of the credentials.
    class PrivilegedAction {
    public:
        virtual ~PrivilegedAction() {}
        virtual void* Run() = 0;
    };

    virtual ~ICredentials() {}

    // New contexts owned by the caller, for a target service name as the
    // library's default name syntax reads it.
    virtual ISecurityContext* GetSecurityContext(const talvik_wstring& in_target) = 0;
    virtual ISecurityContext* GetSecurityContext(const talvik_wstring& in_principal,
                                                 const talvik_wstring& in_target) = 0;
    virtual talvik_wstring GetName() = 0;
    virtual void* ExecuteAs(PrivilegedAction& in_action) = 0;
};

}  // namespace Support
}  // namespace Talvik
