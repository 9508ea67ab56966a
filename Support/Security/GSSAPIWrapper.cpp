// The GSS-API library loader.
#include "GSSAPIWrapper.h"

#include <dlfcn.h>

#include "NumberConverter.h"
#include "SupportError.h"
#include "SupportException.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace Support {

namespace {

[[noreturn]] void ThrowLoadFailed(const std::string& in_name)
{
    std::vector<talvik_wstring> params;
    params.push_back(talvik_wstring(in_name));
    TALVIK_THROW(SupportException(SupportError(SI_ERR_GSSAPI_DELAY_LOAD_FAILED), params));
}

template <typename T>
void Resolve(void* in_library, const char* in_symbol, const std::string& in_name, T& out_entry)
{
    void* symbol = dlsym(in_library, in_symbol);
    if (!symbol)
        ThrowLoadFailed(in_name);
    out_entry = reinterpret_cast<T>(symbol);
}

}  // namespace

GSSAPIWrapper::GSSAPIWrapper()
    : GSSAPIWrapper({"libgssapi_krb5.so.2.2", "libgssapi_krb5.so.2", "libgssapi_krb5.so"})
{
}

GSSAPIWrapper::GSSAPIWrapper(std::vector<std::string> in_candidates)
    : m_candidates(std::move(in_candidates)), m_loaded(false), m_library(nullptr)
{
    ClearFunctionPointers();
}

GSSAPIWrapper::~GSSAPIWrapper() { Unload(); }

void GSSAPIWrapper::ClearFunctionPointers()
{
    m_acquireCred = nullptr;
    m_releaseCred = nullptr;
    m_displayStatus = nullptr;
    m_releaseBuffer = nullptr;
    m_initSecContext = nullptr;
    m_acceptSecContext = nullptr;
    m_deleteSecContext = nullptr;
    m_importName = nullptr;
    m_displayName = nullptr;
    m_releaseName = nullptr;
    m_inquireCred = nullptr;
    m_inquireContext = nullptr;
}

void GSSAPIWrapper::CheckDelayLoad()
{
    if (m_loaded)
        return;
    CriticalSectionLock lock(m_lock);
    if (m_loaded)
        return;
    for (size_t i = 0; i < m_candidates.size(); ++i) {
        const std::string& name = m_candidates[i];
        void* library = nullptr;
        try {
            library = dlopen(name.c_str(), RTLD_NOW);
            if (!library)
                ThrowLoadFailed(name);
            m_library = library;
            LoadFunctionPointers(library, name);
            m_loaded = true;
            return;
        } catch (...) {
            if (library)
                dlclose(library);
            m_library = nullptr;
            ClearFunctionPointers();
            if (i + 1 == m_candidates.size())
                throw;
        }
    }
    ThrowLoadFailed(std::string());
}

void GSSAPIWrapper::LoadFunctionPointers(void* in_library, const std::string& in_name)
{
    // Each name is looked up once: a second look-up of gss_accept_sec_context
    // after gss_init_sec_context would only find what the first one found.
    Resolve(in_library, "gss_accept_sec_context", in_name, m_acceptSecContext);
    Resolve(in_library, "gss_acquire_cred", in_name, m_acquireCred);
    Resolve(in_library, "gss_release_cred", in_name, m_releaseCred);
    Resolve(in_library, "gss_display_status", in_name, m_displayStatus);
    Resolve(in_library, "gss_release_buffer", in_name, m_releaseBuffer);
    Resolve(in_library, "gss_init_sec_context", in_name, m_initSecContext);
    Resolve(in_library, "gss_delete_sec_context", in_name, m_deleteSecContext);
    Resolve(in_library, "gss_import_name", in_name, m_importName);
    Resolve(in_library, "gss_display_name", in_name, m_displayName);
    Resolve(in_library, "gss_release_name", in_name, m_releaseName);
    Resolve(in_library, "gss_inquire_cred", in_name, m_inquireCred);
    Resolve(in_library, "gss_inquire_context", in_name, m_inquireContext);
}

void GSSAPIWrapper::Unload()
{
    if (!m_loaded)
        return;
    CriticalSectionLock lock(m_lock);
    if (!m_loaded)
        return;
    dlclose(m_library);
    m_library = nullptr;
    ClearFunctionPointers();
    m_loaded = false;
}

void GSSAPIWrapper::AppendStatus(talvik_wstring& io_text, OM_uint32 in_status, int in_type)
{
    OM_uint32 context = 0;
    do {
        OM_uint32 minor = 0;
        gss_buffer_desc message = {0, nullptr};
        OM_uint32 major =
            gss_display_status(&minor, in_status, in_type, GSS_C_NO_OID, &context, &message);
        if (GSS_ERROR(major)) {
            io_text += talvik_wstring("\nError retrieving GSS error message.");
            return;
        }
        io_text += talvik_wstring("\n");
        io_text += talvik_wstring(static_cast<const char*>(message.value), (int)message.length);
        gss_release_buffer(&minor, &message);
    } while (context != 0);
}

talvik_wstring GSSAPIWrapper::GetErrorMessage(OM_uint32 in_major, OM_uint32 in_minor)
{
    talvik_wstring text("");
    struct Section {
        OM_uint32 mask;
        const char* title;
    } const sections[] = {{GSS_C_ROUTINE_ERROR_MASK, "Routine Error: "},
                          {GSS_C_CALLING_ERROR_MASK, "Calling Error: "},
                          {GSS_C_SUPPLEMENTARY_MASK, "Supplementary Info: "}};
    // A library that cannot be opened still leaves the numbers in the text.
    bool canDisplay = true;
    try {
        CheckDelayLoad();
    } catch (...) {
        canDisplay = false;
    }
    for (const Section& section : sections) {
        OM_uint32 part = in_major & section.mask;
        if (!part)
            continue;
        if (text.GetLength())
            text += talvik_wstring("\n");
        text += talvik_wstring(section.title);
        if (canDisplay)
            AppendStatus(text, part, GSS_C_GSS_CODE);
        else
            text += talvik_wstring("\nError retrieving GSS error message.");
    }
    if (in_minor) {
        if (text.GetLength())
            text += talvik_wstring("\n");
        text += talvik_wstring("Mechanism Info: ");
        if (canDisplay)
            AppendStatus(text, in_minor, GSS_C_MECH_CODE);
        else
            text += talvik_wstring("\nError retrieving GSS error message.");
    }
    if (text.GetLength())
        text += talvik_wstring("\n");
    text += talvik_wstring("Major: ") + NumberConverter::ConvertUInt32ToWString(in_major) +
            talvik_wstring(" Minor: ") + NumberConverter::ConvertUInt32ToWString(in_minor);
    return text;
}

OM_uint32 GSSAPIWrapper::gss_acquire_cred(OM_uint32* out_minor, gss_name_t in_name,
                                          OM_uint32 in_time, gss_OID_set in_mechs,
                                          gss_cred_usage_t in_usage, gss_cred_id_t* out_cred,
                                          gss_OID_set* out_mechs, OM_uint32* out_time)
{
    CheckDelayLoad();
    return m_acquireCred(out_minor, in_name, in_time, in_mechs, in_usage, out_cred, out_mechs,
                         out_time);
}

OM_uint32 GSSAPIWrapper::gss_release_cred(OM_uint32* out_minor, gss_cred_id_t* io_cred)
{
    CheckDelayLoad();
    return m_releaseCred(out_minor, io_cred);
}

OM_uint32 GSSAPIWrapper::gss_display_status(OM_uint32* out_minor, OM_uint32 in_status,
                                            int in_type, gss_OID in_mech, OM_uint32* io_context,
                                            gss_buffer_t out_text)
{
    CheckDelayLoad();
    return m_displayStatus(out_minor, in_status, in_type, in_mech, io_context, out_text);
}

OM_uint32 GSSAPIWrapper::gss_release_buffer(OM_uint32* out_minor, gss_buffer_t io_buffer)
{
    CheckDelayLoad();
    return m_releaseBuffer(out_minor, io_buffer);
}

OM_uint32 GSSAPIWrapper::gss_init_sec_context(
    OM_uint32* out_minor, gss_cred_id_t in_cred, gss_ctx_id_t* io_context, gss_name_t in_target,
    gss_OID in_mech, OM_uint32 in_flags, OM_uint32 in_time, gss_channel_bindings_t in_bindings,
    gss_buffer_t in_token, gss_OID* out_mech, gss_buffer_t out_token, OM_uint32* out_flags,
    OM_uint32* out_time)
{
    CheckDelayLoad();
    return m_initSecContext(out_minor, in_cred, io_context, in_target, in_mech, in_flags, in_time,
                            in_bindings, in_token, out_mech, out_token, out_flags, out_time);
}

OM_uint32 GSSAPIWrapper::gss_accept_sec_context(
    OM_uint32* out_minor, gss_ctx_id_t* io_context, gss_cred_id_t in_cred, gss_buffer_t in_token,
    gss_channel_bindings_t in_bindings, gss_name_t* out_source, gss_OID* out_mech,
    gss_buffer_t out_token, OM_uint32* out_flags, OM_uint32* out_time,
    gss_cred_id_t* out_delegated)
{
    CheckDelayLoad();
    return m_acceptSecContext(out_minor, io_context, in_cred, in_token, in_bindings, out_source,
                              out_mech, out_token, out_flags, out_time, out_delegated);
}

OM_uint32 GSSAPIWrapper::gss_delete_sec_context(OM_uint32* out_minor, gss_ctx_id_t* io_context,
                                                gss_buffer_t out_token)
{
    CheckDelayLoad();
    return m_deleteSecContext(out_minor, io_context, out_token);
}

OM_uint32 GSSAPIWrapper::gss_import_name(OM_uint32* out_minor, gss_buffer_t in_name,
                                         gss_OID in_type, gss_name_t* out_name)
{
    CheckDelayLoad();
    return m_importName(out_minor, in_name, in_type, out_name);
}

OM_uint32 GSSAPIWrapper::gss_display_name(OM_uint32* out_minor, gss_name_t in_name,
                                          gss_buffer_t out_text, gss_OID* out_type)
{
    CheckDelayLoad();
    return m_displayName(out_minor, in_name, out_text, out_type);
}

OM_uint32 GSSAPIWrapper::gss_release_name(OM_uint32* out_minor, gss_name_t* io_name)
{
    CheckDelayLoad();
    return m_releaseName(out_minor, io_name);
}

OM_uint32 GSSAPIWrapper::gss_inquire_cred(OM_uint32* out_minor, gss_cred_id_t in_cred,
                                          gss_name_t* out_name, OM_uint32* out_time,
                                          gss_cred_usage_t* out_usage, gss_OID_set* out_mechs)
{
    CheckDelayLoad();
    return m_inquireCred(out_minor, in_cred, out_name, out_time, out_usage, out_mechs);
}

OM_uint32 GSSAPIWrapper::gss_inquire_context(OM_uint32* out_minor, gss_ctx_id_t in_context,
                                             gss_name_t* out_source, gss_name_t* out_target,
                                             OM_uint32* out_time, gss_OID* out_mech,
                                             OM_uint32* out_flags, int* out_local, int* out_open)
{
    CheckDelayLoad();
    return m_inquireContext(out_minor, in_context, out_source, out_target, out_time, out_mech,
                            out_flags, out_local, out_open);
}

}  // namespace Support
}  // namespace Talvik
