// Makes the local user's credentials and, on the accepting side, turns a
// peer's tokens into its credentials.
#pragma once

#include "ICredentials.h"

namespace Talvik {
namespace Support {

class ICredentialFactory {
public:
    virtual ~ICredentialFactory() {}

    // Owned by the caller.
    virtual ICredentials* GetLocalCredentials() = 0;
    // One accept step: the peer's credentials once the exchange completed,
    // else null with the token for the peer in io_outputToken.
    virtual ICredentials* GetAuthenticatedCredentials(AutoArrayPtr<unsigned char> in_peerToken,
                                                      AutoArrayPtr<unsigned char>& io_outputToken) = 0;
};

}  // namespace Support
}  // namespace Talvik
