// Kerberos credentials over the GSS-API wrapper: the local user's (which
// make security contexts) and a peer's after an accepted exchange.
#pragma once

#include <map>

#include "GSSAPIWrapper.h"
#include "ICredentials.h"
#include "ILogger.h"
#include "SupportError.h"

namespace Talvik {
namespace Support {

class TalvikCredentials : public ICredentials {
public:
    TalvikCredentials(ILogger* in_logger, GSSAPIWrapper* in_gssapi)
        : m_logger(in_logger), m_gssapi(in_gssapi)
    {
    }

    // Handles stay owned by the credentials.
    virtual gss_cred_id_t GetCredentialHandle() = 0;
    virtual gss_cred_id_t GetCredentialHandle(const talvik_wstring& in_principal) = 0;

protected:
    // The library's display text of a name, read as latin1; the buffer is released.
    talvik_wstring DisplayName(gss_name_t in_name, const char* in_className,
                               SupportErrorType in_error);

    ILogger* m_logger;
    GSSAPIWrapper* m_gssapi;
};

class TalvikLocalCredentials : public TalvikCredentials {
public:
    // Acceptor credentials accept peers' tokens; the others initiate.
    TalvikLocalCredentials(ILogger* in_logger, GSSAPIWrapper* in_gssapi, bool in_acceptor);
    ~TalvikLocalCredentials() override;

    ISecurityContext* GetSecurityContext(const talvik_wstring& in_target) override;
    ISecurityContext* GetSecurityContext(const talvik_wstring& in_principal,
                                         const talvik_wstring& in_target) override;
    talvik_wstring GetName() override;
    void* ExecuteAs(PrivilegedAction& in_action) override;
    gss_cred_id_t GetCredentialHandle() override;
    gss_cred_id_t GetCredentialHandle(const talvik_wstring& in_principal) override;

    // Principal name of a credential handle.
    talvik_wstring GetName(gss_cred_id_t in_handle);

private:
    // Acquires credentials for a principal (the NULL string: the default one).
    gss_cred_id_t AcquireCredentials(const talvik_wstring& in_principal);

    typedef std::map<talvik_wstring, gss_cred_id_t, talvik_wstring::CaseInsensitiveComparator>
        HandleMap;

    bool m_acceptor;
    gss_cred_id_t m_defaultCredentialHandle;
    HandleMap m_handles;
};

class TalvikAuthenticatedCredentials : public TalvikCredentials {
public:
    // Takes ownership of an established accept context.
    TalvikAuthenticatedCredentials(ILogger* in_logger, GSSAPIWrapper* in_gssapi,
                                   gss_ctx_id_t in_context);
    ~TalvikAuthenticatedCredentials() override;

    // The initiator's principal name.
    talvik_wstring GetName() override;

    // A peer's credentials cannot act: these raise "InvalidOperation".
    ISecurityContext* GetSecurityContext(const talvik_wstring& in_target) override;
    ISecurityContext* GetSecurityContext(const talvik_wstring& in_principal,
                                         const talvik_wstring& in_target) override;
    void* ExecuteAs(PrivilegedAction& in_action) override;
    gss_cred_id_t GetCredentialHandle() override;
    gss_cred_id_t GetCredentialHandle(const talvik_wstring& in_principal) override;

private:
    gss_ctx_id_t m_context;
};

}  // namespace Support
}  // namespace Talvik
