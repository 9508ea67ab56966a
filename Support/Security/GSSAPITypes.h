// The GSS-API C types and constants this code uses, declared from the
// published C bindings (RFC 2744). The library itself is opened at run time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Talvik {
namespace Support {

typedef uint32_t OM_uint32;

struct gss_buffer_desc_struct {
    size_t length;
    void* value;
};
typedef gss_buffer_desc_struct gss_buffer_desc;
typedef gss_buffer_desc_struct* gss_buffer_t;

struct gss_OID_desc_struct {
    OM_uint32 length;
    void* elements;
};
typedef gss_OID_desc_struct gss_OID_desc;
typedef gss_OID_desc_struct* gss_OID;

struct gss_OID_set_desc_struct {
    size_t count;
    gss_OID elements;
};
typedef gss_OID_set_desc_struct* gss_OID_set;

// Opaque handles of the library.
struct gss_name_struct;
struct gss_cred_id_struct;
struct gss_ctx_id_struct;
typedef gss_name_struct* gss_name_t;
typedef gss_cred_id_struct* gss_cred_id_t;
typedef gss_ctx_id_struct* gss_ctx_id_t;

struct gss_channel_bindings_struct;
typedef gss_channel_bindings_struct* gss_channel_bindings_t;

typedef int gss_cred_usage_t;
typedef OM_uint32 gss_qop_t;

const gss_name_t GSS_C_NO_NAME = nullptr;
const gss_cred_id_t GSS_C_NO_CREDENTIAL = nullptr;
const gss_ctx_id_t GSS_C_NO_CONTEXT = nullptr;
const gss_OID GSS_C_NO_OID = nullptr;
const gss_OID_set GSS_C_NO_OID_SET = nullptr;
const gss_buffer_t GSS_C_NO_BUFFER = nullptr;
const gss_channel_bindings_t GSS_C_NO_CHANNEL_BINDINGS = nullptr;

const OM_uint32 GSS_C_INDEFINITE = 0xFFFFFFFFu;
const gss_cred_usage_t GSS_C_BOTH = 0;
const gss_cred_usage_t GSS_C_INITIATE = 1;
const gss_cred_usage_t GSS_C_ACCEPT = 2;

const int GSS_C_GSS_CODE = 1;
const int GSS_C_MECH_CODE = 2;

const OM_uint32 GSS_C_DELEG_FLAG = 1;
const OM_uint32 GSS_C_MUTUAL_FLAG = 2;

const OM_uint32 GSS_S_COMPLETE = 0;
const OM_uint32 GSS_S_CONTINUE_NEEDED = 1;
const OM_uint32 GSS_S_FAILURE = 13u << 16;

const OM_uint32 GSS_C_CALLING_ERROR_MASK = 0xFF000000u;
const OM_uint32 GSS_C_ROUTINE_ERROR_MASK = 0x00FF0000u;
const OM_uint32 GSS_C_SUPPLEMENTARY_MASK = 0x0000FFFFu;

// A major status is a failure when a calling or routine error bit is set.
inline bool GSS_ERROR(OM_uint32 in_major)
{
    return (in_major & (GSS_C_CALLING_ERROR_MASK | GSS_C_ROUTINE_ERROR_MASK)) != 0;
}

}  // namespace Support
}  // namespace Talvik
