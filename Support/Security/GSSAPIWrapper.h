// GSSAPIWrapper: the GSS-API library, opened on the first call that needs it
// and never linked, so a process without Kerberos starts and runs normally.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "CriticalSection.h"
#include "GSSAPITypes.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

class GSSAPIWrapper {
public:
    // Tries "libgssapi_krb5.so.2.2", "libgssapi_krb5.so.2", "libgssapi_krb5.so".
    GSSAPIWrapper();
    // Tries the given names in order instead (a process that ships its own
    // library; tests).
    explicit GSSAPIWrapper(std::vector<std::string> in_candidates);
    ~GSSAPIWrapper();

    // Opens the library unless it is open. No candidate that opens with every
    // entry point raises "GSSAPILoadFailed" naming the last library tried.
    void CheckDelayLoad();
    void LoadFunctionPointers(void* in_library, const std::string& in_name);
    // Closes the library; the next call opens it again. No call may be in
    // progress on another thread.
    void Unload();
    bool IsLoaded() const { return m_loaded; }

    // Readable text of a status pair (never fails).
    talvik_wstring GetErrorMessage(OM_uint32 in_major, OM_uint32 in_minor);

    OM_uint32 gss_acquire_cred(OM_uint32* out_minor, gss_name_t in_name, OM_uint32 in_time,
                               gss_OID_set in_mechs, gss_cred_usage_t in_usage,
                               gss_cred_id_t* out_cred, gss_OID_set* out_mechs,
                               OM_uint32* out_time);
    OM_uint32 gss_release_cred(OM_uint32* out_minor, gss_cred_id_t* io_cred);
    OM_uint32 gss_display_status(OM_uint32* out_minor, OM_uint32 in_status, int in_type,
                                 gss_OID in_mech, OM_uint32* io_context, gss_buffer_t out_text);
    OM_uint32 gss_release_buffer(OM_uint32* out_minor, gss_buffer_t io_buffer);
    OM_uint32 gss_init_sec_context(OM_uint32* out_minor, gss_cred_id_t in_cred,
                                   gss_ctx_id_t* io_context, gss_name_t in_target,
                                   gss_OID in_mech, OM_uint32 in_flags, OM_uint32 in_time,
                                   gss_channel_bindings_t in_bindings, gss_buffer_t in_token,
                                   gss_OID* out_mech, gss_buffer_t out_token,
                                   OM_uint32* out_flags, OM_uint32* out_time);
    OM_uint32 gss_accept_sec_context(OM_uint32* out_minor, gss_ctx_id_t* io_context,
                                     gss_cred_id_t in_cred, gss_buffer_t in_token,
                                     gss_channel_bindings_t in_bindings, gss_name_t* out_source,
                                     gss_OID* out_mech, gss_buffer_t out_token,
                                     OM_uint32* out_flags, OM_uint32* out_time,
                                     gss_cred_id_t* out_delegated);
    OM_uint32 gss_delete_sec_context(OM_uint32* out_minor, gss_ctx_id_t* io_context,
                                     gss_buffer_t out_token);
    OM_uint32 gss_import_name(OM_uint32* out_minor, gss_buffer_t in_name, gss_OID in_type,
                              gss_name_t* out_name);
    OM_uint32 gss_display_name(OM_uint32* out_minor, gss_name_t in_name, gss_buffer_t out_text,
                               gss_OID* out_type);
    OM_uint32 gss_release_name(OM_uint32* out_minor, gss_name_t* io_name);
    OM_uint32 gss_inquire_cred(OM_uint32* out_minor, gss_cred_id_t in_cred, gss_name_t* out_name,
                               OM_uint32* out_time, gss_cred_usage_t* out_usage,
                               gss_OID_set* out_mechs);
    OM_uint32 gss_inquire_context(OM_uint32* out_minor, gss_ctx_id_t in_context,
                                  gss_name_t* out_source, gss_name_t* out_target,
                                  OM_uint32* out_time, gss_OID* out_mech, OM_uint32* out_flags,
                                  int* out_local, int* out_open);

private:
    GSSAPIWrapper(const GSSAPIWrapper&) = delete;
    GSSAPIWrapper& operator=(const GSSAPIWrapper&) = delete;

    void ClearFunctionPointers();
    void AppendStatus(talvik_wstring& io_text, OM_uint32 in_status, int in_type);

    std::vector<std::string> m_candidates;
    std::atomic<bool> m_loaded;
    void* m_library;
    CriticalSection m_lock;

    typedef OM_uint32 (*AcquireCred)(OM_uint32*, gss_name_t, OM_uint32, gss_OID_set,
                                     gss_cred_usage_t, gss_cred_id_t*, gss_OID_set*, OM_uint32*);
    typedef OM_uint32 (*ReleaseCred)(OM_uint32*, gss_cred_id_t*);
    typedef OM_uint32 (*DisplayStatus)(OM_uint32*, OM_uint32, int, gss_OID, OM_uint32*,
                                       gss_buffer_t);
    typedef OM_uint32 (*ReleaseBuffer)(OM_uint32*, gss_buffer_t);
    typedef OM_uint32 (*InitSecContext)(OM_uint32*, gss_cred_id_t, gss_ctx_id_t*, gss_name_t,
                                        gss_OID, OM_uint32, OM_uint32, gss_channel_bindings_t,
                                        gss_buffer_t, gss_OID*, gss_buffer_t, OM_uint32*,
                                        OM_uint32*);
    typedef OM_uint32 (*AcceptSecContext)(OM_uint32*, gss_ctx_id_t*, gss_cred_id_t, gss_buffer_t,
                                          gss_channel_bindings_t, gss_name_t*, gss_OID*,
                                          gss_buffer_t, OM_uint32*, OM_uint32*, gss_cred_id_t*);
    typedef OM_uint32 (*DeleteSecContext)(OM_uint32*, gss_ctx_id_t*, gss_buffer_t);
    typedef OM_uint32 (*ImportName)(OM_uint32*, gss_buffer_t, gss_OID, gss_name_t*);
    typedef OM_uint32 (*DisplayName)(OM_uint32*, gss_name_t, gss_buffer_t, gss_OID*);
    typedef OM_uint32 (*ReleaseName)(OM_uint32*, gss_name_t*);
    typedef OM_uint32 (*InquireCred)(OM_uint32*, gss_cred_id_t, gss_name_t*, OM_uint32*,
                                     gss_cred_usage_t*, gss_OID_set*);
    typedef OM_uint32 (*InquireContext)(OM_uint32*, gss_ctx_id_t, gss_name_t*, gss_name_t*,
                                        OM_uint32*, gss_OID*, OM_uint32*, int*, int*);

    AcquireCred m_acquireCred;
    ReleaseCred m_releaseCred;
    DisplayStatus m_displayStatus;
    ReleaseBuffer m_releaseBuffer;
    InitSecContext m_initSecContext;
    AcceptSecContext m_acceptSecContext;
    DeleteSecContext m_deleteSecContext;
    ImportName m_importName;
    DisplayName m_displayName;
    ReleaseName m_releaseName;
    InquireCred m_inquireCred;
    InquireContext m_inquireContext;
};

}  // namespace Support
}  // namespace Talvik
