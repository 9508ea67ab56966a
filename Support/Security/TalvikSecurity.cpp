// The integrated-security entry and the credential factory.
#include "TalvikSecurity.h"

#include "TalvikCredentials.h"
#include "TalvikSecurityContext.h"

namespace Talvik {
namespace Support {

namespace {

const char* const FILE_NAME = "Security/TalvikSecurity.cpp";
const char* const NAMESPACE = "Talvik::Support";
const char* const FACTORY = "TalvikCredentialFactory";

}  // namespace

TalvikSecurity::TalvikSecurity() : TalvikSecurity(new GSSAPIWrapper()) {}

TalvikSecurity::TalvikSecurity(GSSAPIWrapper* in_gssapi) : m_gssapi(in_gssapi), m_refCount(0) {}

TalvikSecurity::~TalvikSecurity() { delete m_gssapi; }

void TalvikSecurity::AddRefAPI()
{
    CriticalSectionLock lock(m_lock);
    ++m_refCount;
}

void TalvikSecurity::ReleaseRefAPI()
{
    CriticalSectionLock lock(m_lock);
    if (m_refCount-- == 1)
        m_gssapi->Unload();
}

ICredentialFactory* TalvikSecurity::CreateCredentialFactory(ILogger* in_logger)
{
    return new TalvikCredentialFactory(in_logger, m_gssapi);
}

TalvikCredentialFactory::TalvikCredentialFactory(ILogger* in_logger, GSSAPIWrapper* in_gssapi)
    : m_logger(in_logger),
      m_gssapi(in_gssapi),
      m_acceptorCredentials(nullptr),
      m_acceptContext(GSS_C_NO_CONTEXT)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_logger, FILE_NAME, NAMESPACE, FACTORY,
                                 "TalvikCredentialFactory");
}

TalvikCredentialFactory::~TalvikCredentialFactory()
{
    if (m_acceptContext != GSS_C_NO_CONTEXT) {
        OM_uint32 minor = 0;
        m_gssapi->gss_delete_sec_context(&minor, &m_acceptContext, GSS_C_NO_BUFFER);
    }
    delete m_acceptorCredentials;
}

ICredentials* TalvikCredentialFactory::GetLocalCredentials()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_logger, FILE_NAME, NAMESPACE, FACTORY, "GetLocalCredentials");
    return new TalvikLocalCredentials(m_logger, m_gssapi, false);
}

ICredentials* TalvikCredentialFactory::GetAuthenticatedCredentials(
    AutoArrayPtr<unsigned char> in_peerToken, AutoArrayPtr<unsigned char>& io_outputToken)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_logger, FILE_NAME, NAMESPACE, FACTORY,
                                 "GetAuthenticatedCredentials");
    if (!m_acceptorCredentials)
        m_acceptorCredentials = new TalvikLocalCredentials(m_logger, m_gssapi, true);
    TALVIK_LOG_DEBUG(m_logger, FILE_NAME, NAMESPACE, FACTORY, "GetAuthenticatedCredentials",
                     "The size of received security token from client is : %llu bytes",
                     (unsigned long long)in_peerToken.GetLength());
    gss_cred_id_t acceptor = m_acceptorCredentials->GetCredentialHandle();
    gss_buffer_desc input = {in_peerToken.GetLength(), in_peerToken.Get()};
    gss_buffer_desc output = {0, nullptr};
    OM_uint32 minor = 0;
    OM_uint32 major = m_gssapi->gss_accept_sec_context(
        &minor, &m_acceptContext, acceptor, &input, GSS_C_NO_CHANNEL_BINDINGS, nullptr, nullptr,
        &output, nullptr, nullptr, nullptr);
    if (GSS_ERROR(major)) {
        TakeToken(m_gssapi, output);
        ThrowGssFailure(m_logger, FILE_NAME, FACTORY, "GetAuthenticatedCredentials",
                        "Failed to initialize security context: %s",
                        m_gssapi->GetErrorMessage(major, minor), SI_ERR_IS_AUTH_FAILED, true);
    }
    io_outputToken = TakeToken(m_gssapi, output);
    if (io_outputToken.GetLength())
        TALVIK_LOG_DEBUG(m_logger, FILE_NAME, NAMESPACE, FACTORY, "GetAuthenticatedCredentials",
                         "Output token size: %llu",
                         (unsigned long long)io_outputToken.GetLength());
    if (major & GSS_S_CONTINUE_NEEDED)
        return nullptr;
    TALVIK_LOG_INFO(m_logger, FILE_NAME, NAMESPACE, FACTORY, "GetAuthenticatedCredentials",
                    "Security context has been established.");
    gss_ctx_id_t context = m_acceptContext;
    m_acceptContext = GSS_C_NO_CONTEXT;
    return new TalvikAuthenticatedCredentials(m_logger, m_gssapi, context);
}

}  // namespace Support
}  // namespace Talvik
