// TalvikSecurity: the process-wide entry of integrated security. It owns the
// GSS-API wrapper, counts its users and makes credential factories; the
// library is unloaded when the last user goes away.
#pragma once

#include "CriticalSection.h"
#include "GSSAPIWrapper.h"
#include "ICredentialFactory.h"
#include "ILogger.h"

namespace Talvik {
namespace Support {

class TalvikLocalCredentials;

class TalvikCredentialFactory : public ICredentialFactory {
public:
    TalvikCredentialFactory(ILogger* in_logger, GSSAPIWrapper* in_gssapi);
    ~TalvikCredentialFactory() override;

    ICredentials* GetLocalCredentials() override;
    ICredentials* GetAuthenticatedCredentials(AutoArrayPtr<unsigned char> in_peerToken,
                                              AutoArrayPtr<unsigned char>& io_outputToken) override;

private:
    ILogger* m_logger;
    GSSAPIWrapper* m_gssapi;
    TalvikLocalCredentials* m_acceptorCredentials;
    gss_ctx_id_t m_acceptContext;
};

class TalvikSecurity {
public:
    TalvikSecurity();
    // Takes ownership of a wrapper over other library names (tests).
    explicit TalvikSecurity(GSSAPIWrapper* in_gssapi);
    ~TalvikSecurity();

    void AddRefAPI();
    // The release that takes the count to 0 unloads the library.
    void ReleaseRefAPI();

    // Owned by the caller.
    ICredentialFactory* CreateCredentialFactory(ILogger* in_logger);

    GSSAPIWrapper* GetGSSAPI() { return m_gssapi; }

private:
    TalvikSecurity(const TalvikSecurity&) = delete;
    TalvikSecurity& operator=(const TalvikSecurity&) = delete;

    GSSAPIWrapper* m_gssapi;
    int32_t m_refCount;
    CriticalSection m_lock;
};

}  // namespace Support
}  // namespace Talvik
