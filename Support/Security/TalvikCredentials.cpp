// Local and authenticated Kerberos credentials.
#include "TalvikCredentials.h"

#include "SupportException.h"
#include "NumberConverter.h"
#include "TalvikAbort.h"
#include "TalvikSecurityContext.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace Support {

namespace {

const char* const FILE_NAME = "Security/TalvikCredentials.cpp";
const char* const NAMESPACE = "Talvik::Support";
const char* const LOCAL = "TalvikLocalCredentials";
const char* const AUTHENTICATED = "TalvikAuthenticatedCredentials";

[[noreturn]] void ThrowUnsupported(const char* in_operation, int in_line)
{
    std::vector<talvik_wstring> params;
    params.push_back(talvik_wstring(std::string("TalvikAuthenticatedCredentials::") + in_operation));
    params.push_back(talvik_wstring(FILE_NAME));
    params.push_back(NumberConverter::ConvertInt32ToWString(in_line));
    TALVIK_THROW(InvalidOperationException(SupportError(SI_ERR_INVALID_OPR), params));
}

}  // namespace

talvik_wstring TalvikCredentials::DisplayName(gss_name_t in_name, const char* in_className,
                                              SupportErrorType in_error)
{
    gss_buffer_desc text = {0, nullptr};
    OM_uint32 minor = 0;
    OM_uint32 major = m_gssapi->gss_display_name(&minor, in_name, &text, nullptr);
    OM_uint32 ignored = 0;
    m_gssapi->gss_release_name(&ignored, &in_name);
    if (GSS_ERROR(major))
        ThrowGssFailure(m_logger, FILE_NAME, in_className, "GetName", "Failed to get display name: %s",
                        m_gssapi->GetErrorMessage(major, minor), in_error, true);
    talvik_wstring name(static_cast<const unsigned char*>(text.value), (int)text.length, ENC_LATIN1);
    m_gssapi->gss_release_buffer(&ignored, &text);
    return name;
}

TalvikLocalCredentials::TalvikLocalCredentials(ILogger* in_logger, GSSAPIWrapper* in_gssapi,
                                               bool in_acceptor)
    : TalvikCredentials(in_logger, in_gssapi),
      m_acceptor(in_acceptor),
      m_defaultCredentialHandle(GSS_C_NO_CREDENTIAL),
      m_handles(talvik_wstring::CaseInsensitiveComparator())
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_logger, FILE_NAME, NAMESPACE, LOCAL, "TalvikLocalCredentials");
}

TalvikLocalCredentials::~TalvikLocalCredentials()
{
    // The default handle is also in the map, so each is released once.
    for (auto& entry : m_handles) {
        OM_uint32 minor = 0;
        m_gssapi->gss_release_cred(&minor, &entry.second);
    }
}

gss_cred_id_t TalvikLocalCredentials::AcquireCredentials(const talvik_wstring& in_principal)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_logger, FILE_NAME, NAMESPACE, LOCAL, "AcquireCredentials");
    OM_uint32 minor = 0;
    OM_uint32 major;
    gss_name_t name = GSS_C_NO_NAME;
    if (!in_principal.IsNull()) {
        std::string text = in_principal.GetAsAnsiString(talvik_wstring::s_appCharEncoding);
        gss_buffer_desc buffer = {text.size(), const_cast<char*>(text.data())};
        major = m_gssapi->gss_import_name(&minor, &buffer, GSS_C_NO_OID, &name);
        if (GSS_ERROR(major))
            ThrowGssFailure(m_logger, FILE_NAME, LOCAL, "AcquireCredentials",
                            "Failed to import name: %s", m_gssapi->GetErrorMessage(major, minor),
                            SI_ERR_IS_ACQUIRE_CRED_FAILED, false);
    }
    gss_cred_id_t handle = GSS_C_NO_CREDENTIAL;
    major = m_gssapi->gss_acquire_cred(&minor, name, GSS_C_INDEFINITE, GSS_C_NO_OID_SET,
                                       m_acceptor ? GSS_C_ACCEPT : GSS_C_INITIATE, &handle,
                                       nullptr, nullptr);
    if (name != GSS_C_NO_NAME) {
        OM_uint32 ignored = 0;
        m_gssapi->gss_release_name(&ignored, &name);
    }
    if (GSS_ERROR(major))
        ThrowGssFailure(m_logger, FILE_NAME, LOCAL, "AcquireCredentials",
                        "Failed to acquire credentials: %s",
                        m_gssapi->GetErrorMessage(major, minor), SI_ERR_IS_ACQUIRE_CRED_FAILED,
                        false);
    TALVIK_LOG_INFO(m_logger, FILE_NAME, NAMESPACE, LOCAL, "AcquireCredentials",
                    "Successfully acquired credentials for current user.");
    if (!in_principal.IsNull()) {
        m_handles[in_principal] = handle;
        return handle;
    }
    talvik_wstring principal;
    try {
        principal = GetName(handle);
    } catch (...) {
        OM_uint32 ignored = 0;
        m_gssapi->gss_release_cred(&ignored, &handle);
        throw;
    }
    auto found = m_handles.find(principal);
    if (found != m_handles.end()) {
        m_gssapi->gss_release_cred(&minor, &handle);
        m_defaultCredentialHandle = found->second;
    } else {
        m_defaultCredentialHandle = handle;
        m_handles[principal] = handle;
    }
    return m_defaultCredentialHandle;
}

gss_cred_id_t TalvikLocalCredentials::GetCredentialHandle()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_logger, FILE_NAME, NAMESPACE, LOCAL,
                                 "GetCredentialHandle(Default)");
    if (m_defaultCredentialHandle == GSS_C_NO_CREDENTIAL)
        AcquireCredentials(talvik_wstring());
    TALVIK_ASSERT(m_defaultCredentialHandle);
    return m_defaultCredentialHandle;
}

gss_cred_id_t TalvikLocalCredentials::GetCredentialHandle(const talvik_wstring& in_principal)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_logger, FILE_NAME, NAMESPACE, LOCAL, "GetCredentialHandle");
    if (in_principal.IsNull())
        return GetCredentialHandle();
    auto found = m_handles.find(in_principal);
    gss_cred_id_t credHandle =
        found != m_handles.end() ? found->second : AcquireCredentials(in_principal);
    TALVIK_ASSERT(credHandle);
    return credHandle;
}

talvik_wstring TalvikLocalCredentials::GetName(gss_cred_id_t in_handle)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_logger, FILE_NAME, NAMESPACE, LOCAL, "GetName");
    gss_name_t name = GSS_C_NO_NAME;
    OM_uint32 minor = 0;
    OM_uint32 major = m_gssapi->gss_inquire_cred(&minor, in_handle, &name, nullptr, nullptr, nullptr);
    if (GSS_ERROR(major))
        ThrowGssFailure(m_logger, FILE_NAME, LOCAL, "GetName",
                        "Failed to inquire credentials for name: %s",
                        m_gssapi->GetErrorMessage(major, minor), SI_ERR_FAILED_GET_USERNAME, true);
    return DisplayName(name, LOCAL, SI_ERR_FAILED_GET_USERNAME);
}

talvik_wstring TalvikLocalCredentials::GetName() { return GetName(GetCredentialHandle()); }

ISecurityContext* TalvikLocalCredentials::GetSecurityContext(const talvik_wstring& in_target)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_logger, FILE_NAME, NAMESPACE, LOCAL,
                                 "GetSecurityContext(Default)");
    return new TalvikSecurityContext(m_logger, m_gssapi, GetCredentialHandle(), in_target);
}

ISecurityContext* TalvikLocalCredentials::GetSecurityContext(const talvik_wstring& in_principal,
                                                             const talvik_wstring& in_target)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_logger, FILE_NAME, NAMESPACE, LOCAL, "GetSecurityContext");
    return new TalvikSecurityContext(m_logger, m_gssapi, GetCredentialHandle(in_principal),
                                     in_target);
}

void* TalvikLocalCredentials::ExecuteAs(PrivilegedAction& in_action) { return in_action.Run(); }

TalvikAuthenticatedCredentials::TalvikAuthenticatedCredentials(ILogger* in_logger,
                                                               GSSAPIWrapper* in_gssapi,
                                                               gss_ctx_id_t in_context)
    : TalvikCredentials(in_logger, in_gssapi), m_context(in_context)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_logger, FILE_NAME, NAMESPACE, AUTHENTICATED,
                                 "TalvikAuthenticatedCredentials");
}

TalvikAuthenticatedCredentials::~TalvikAuthenticatedCredentials()
{
    if (m_context != GSS_C_NO_CONTEXT) {
        OM_uint32 minor = 0;
        m_gssapi->gss_delete_sec_context(&minor, &m_context, GSS_C_NO_BUFFER);
    }
}

talvik_wstring TalvikAuthenticatedCredentials::GetName()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_logger, FILE_NAME, NAMESPACE, AUTHENTICATED, "GetName");
    gss_name_t name = GSS_C_NO_NAME;
    OM_uint32 minor = 0;
    OM_uint32 major = m_gssapi->gss_inquire_context(&minor, m_context, &name, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr, nullptr);
    if (GSS_ERROR(major))
        ThrowGssFailure(m_logger, FILE_NAME, AUTHENTICATED, "GetName",
                        "Failed to inquire context for name: %s",
                        m_gssapi->GetErrorMessage(major, minor), SI_ERR_IS_ACQUIRE_CRED_FAILED,
                        true);
    return DisplayName(name, AUTHENTICATED, SI_ERR_IS_ACQUIRE_CRED_FAILED);
}

ISecurityContext* TalvikAuthenticatedCredentials::GetSecurityContext(const talvik_wstring&)
{
    ThrowUnsupported("GetSecurityContext", __LINE__);
}

ISecurityContext* TalvikAuthenticatedCredentials::GetSecurityContext(const talvik_wstring&,
                                                                     const talvik_wstring&)
{
    ThrowUnsupported("GetSecurityContext", __LINE__);
}

void* TalvikAuthenticatedCredentials::ExecuteAs(PrivilegedAction&)
{
    ThrowUnsupported("ExecuteAs", __LINE__);
}

gss_cred_id_t TalvikAuthenticatedCredentials::GetCredentialHandle()
{
    ThrowUnsupported("GetCredentialHandle", __LINE__);
}

gss_cred_id_t TalvikAuthenticatedCredentials::GetCredentialHandle(const talvik_wstring&)
{
    ThrowUnsupported("GetCredentialHandle", __LINE__);
}

}  // namespace Support
}  // namespace Talvik
