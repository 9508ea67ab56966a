// The initiator's token exchange.
#include "TalvikSecurityContext.h"

#include <cstring>

#include "SupportException.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace Support {

namespace {

const char* const FILE_NAME = "Security/TalvikSecurityContext.cpp";
const char* const NAMESPACE = "Talvik::Support";
const char* const CLASS_NAME = "TalvikSecurityContext";

}  // namespace

void ThrowGssFailure(ILogger* in_logger, const char* in_file, const char* in_class,
                     const char* in_function, const char* in_format,
                     const talvik_wstring& in_status, SupportErrorType in_error, bool in_trace)
{
    std::string status = in_status.GetAsAnsiString(ENC_UTF_8);
    if (in_trace)
        Impl::TraceError(in_function, in_file, __LINE__, in_format, status.c_str());
    TALVIK_LOG_ERROR(in_logger, in_file, NAMESPACE, in_class, in_function, in_format,
                     status.c_str());
    std::vector<talvik_wstring> params;
    params.push_back(in_status);
    TALVIK_THROW(SupportException(SupportError(in_error), params));
}

AutoArrayPtr<unsigned char> TakeToken(GSSAPIWrapper* in_gssapi, gss_buffer_desc& io_buffer)
{
    AutoArrayPtr<unsigned char> token;
    if (io_buffer.length) {
        token.Resize((uint32_t)io_buffer.length);
        memcpy(token.Get(), io_buffer.value, io_buffer.length);
    }
    if (io_buffer.value) {
        OM_uint32 minor = 0;
        in_gssapi->gss_release_buffer(&minor, &io_buffer);
    }
    return token;
}

TalvikSecurityContext::TalvikSecurityContext(ILogger* in_logger, GSSAPIWrapper* in_gssapi,
                                             gss_cred_id_t in_credentials,
                                             const talvik_wstring& in_target)
    : m_logger(in_logger),
      m_gssapi(in_gssapi),
      m_credentials(in_credentials),
      m_target(GSS_C_NO_NAME),
      m_context(GSS_C_NO_CONTEXT),
      m_requestMutualAuth(false),
      m_requestDelegation(false)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME,
                                 "TalvikSecurityContext");
    std::string target = in_target.GetAsAnsiString(talvik_wstring::s_appCharEncoding);
    gss_buffer_desc name = {target.size(), const_cast<char*>(target.data())};
    OM_uint32 minor = 0;
    OM_uint32 major = m_gssapi->gss_import_name(&minor, &name, GSS_C_NO_OID, &m_target);
    if (GSS_ERROR(major))
        ThrowGssFailure(m_logger, FILE_NAME, CLASS_NAME, "TalvikSecurityContext",
                        "Failed to initialize security context: %s",
                        m_gssapi->GetErrorMessage(major, minor), SI_ERR_IS_AUTH_FAILED, true);
}

TalvikSecurityContext::~TalvikSecurityContext()
{
    OM_uint32 minor = 0;
    if (m_context != GSS_C_NO_CONTEXT)
        m_gssapi->gss_delete_sec_context(&minor, &m_context, GSS_C_NO_BUFFER);
    if (m_target != GSS_C_NO_NAME)
        m_gssapi->gss_release_name(&minor, &m_target);
}

OM_uint32 TalvikSecurityContext::GetRequestFlags() const
{
    return (m_requestMutualAuth ? GSS_C_MUTUAL_FLAG : 0u) |
           (m_requestDelegation ? GSS_C_DELEG_FLAG : 0u);
}

AutoArrayPtr<unsigned char> TalvikSecurityContext::GetToken()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "GetToken");
    return UpdateToken(AutoArrayPtr<unsigned char>());
}

AutoArrayPtr<unsigned char> TalvikSecurityContext::UpdateToken(
    AutoArrayPtr<unsigned char> in_peerToken)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "UpdateToken");
    gss_buffer_desc input = {in_peerToken.GetLength(), in_peerToken.Get()};
    gss_buffer_desc output = {0, nullptr};
    OM_uint32 minor = 0;
    OM_uint32 major = m_gssapi->gss_init_sec_context(
        &minor, m_credentials, &m_context, m_target, GSS_C_NO_OID, GetRequestFlags(),
        GSS_C_INDEFINITE, GSS_C_NO_CHANNEL_BINDINGS, in_peerToken.Get() ? &input : GSS_C_NO_BUFFER,
        nullptr, &output, nullptr, nullptr);
    if (GSS_ERROR(major)) {
        TakeToken(m_gssapi, output);
        ThrowGssFailure(m_logger, FILE_NAME, CLASS_NAME, "UpdateToken",
                        "Failed to initialize security context: %s",
                        m_gssapi->GetErrorMessage(major, minor), SI_ERR_IS_AUTH_FAILED, true);
    }
    AutoArrayPtr<unsigned char> token = TakeToken(m_gssapi, output);
    if (token.GetLength()) {
        TALVIK_LOG_DEBUG(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "UpdateToken",
                         "Output token size: %llu", (unsigned long long)token.GetLength());
    } else {
        TALVIK_LOG_INFO(m_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "UpdateToken",
                        "Security context has been established.");
    }
    return token;
}

void TalvikSecurityContext::SetRequestMutualAuthentication(bool in_request)
{
    if (m_context != GSS_C_NO_CONTEXT)
        TALVIK_THROW(SupportException(SupportError(SI_ERR_SEC_CONTEXT_IN_PROGRESS)));
    m_requestMutualAuth = in_request;
}

void TalvikSecurityContext::SetRequestDelegation(bool in_request)
{
    if (m_context != GSS_C_NO_CONTEXT)
        TALVIK_THROW(SupportException(SupportError(SI_ERR_SEC_CONTEXT_IN_PROGRESS)));
    m_requestDelegation = in_request;
}

}  // namespace Support
}  // namespace Talvik
