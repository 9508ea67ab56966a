// The initiator's side of an integrated-security token exchange with one
// named service.
#pragma once

#include "AutoPtr.h"

namespace Talvik {
namespace Support {

class ISecurityContext {
public:
    virtual ~ISecurityContext() {}

    // First token for the peer.
    virtual AutoArrayPtr<unsigned char> GetToken() = 0;
    // Next token for the peer's answer; an empty token means the context is
    // established.
    virtual AutoArrayPtr<unsigned char> UpdateToken(AutoArrayPtr<unsigned char> in_peerToken) = 0;

    // Request flags; they may change only before the exchange starts.
    virtual void SetRequestMutualAuthentication(bool in_request) = 0;
    virtual bool GetRequestMutualAuthentication() const = 0;
    virtual void SetRequestDelegation(bool in_request) = 0;
    virtual bool GetRequestDelegation() const = 0;
};

}  // namespace Support
}  // namespace Talvik
