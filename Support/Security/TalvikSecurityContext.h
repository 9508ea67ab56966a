// TalvikSecurityContext: the initiator's token exchange with one service.
#pragma once

#include "GSSAPIWrapper.h"
#include "ILogger.h"
#include "SupportError.h"
#include "ISecurityContext.h"

namespace Talvik {
namespace Support {

class TalvikSecurityContext : public ISecurityContext {
public:
    // Imports the target name; the credential handle stays borrowed.
    TalvikSecurityContext(ILogger* in_logger, GSSAPIWrapper* in_gssapi,
                          gss_cred_id_t in_credentials, const talvik_wstring& in_target);
    ~TalvikSecurityContext() override;

    AutoArrayPtr<unsigned char> GetToken() override;
    AutoArrayPtr<unsigned char> UpdateToken(AutoArrayPtr<unsigned char> in_peerToken) override;
    void SetRequestMutualAuthentication(bool in_request) override;
    bool GetRequestMutualAuthentication() const override { return m_requestMutualAuth; }
    void SetRequestDelegation(bool in_request) override;
    bool GetRequestDelegation() const override { return m_requestDelegation; }

    // The request flags of the next initiator step.
    OM_uint32 GetRequestFlags() const;

private:
    ILogger* m_logger;
    GSSAPIWrapper* m_gssapi;
    gss_cred_id_t m_credentials;
    gss_name_t m_target;
    gss_ctx_id_t m_context;
    bool m_requestMutualAuth;
    bool m_requestDelegation;
};

// Raises the security failure kind with the status text after logging it
// (shared by the credential and context classes).
[[noreturn]] void ThrowGssFailure(ILogger* in_logger, const char* in_file, const char* in_class,
                                  const char* in_function, const char* in_format,
                                  const talvik_wstring& in_status, SupportErrorType in_error,
                                  bool in_trace);

// A library output buffer copied into a token; the buffer is released.
AutoArrayPtr<unsigned char> TakeToken(GSSAPIWrapper* in_gssapi, gss_buffer_desc& io_buffer);

}  // namespace Support
}  // namespace Talvik
