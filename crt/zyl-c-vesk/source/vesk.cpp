// Storage-transfer library start-up, clean-up and compute-platform lookup.
#include "zyl/vesk/vesk.h"

#include "zyl/auth/auth.h"
#include "zyl/common/allocator.h"
#include "zyl/common/hash_table.h"
#include "zyl/common/thread.h"
#include "zyl/http/http.h"

namespace {

#define VESK_ERROR(C, ES) ZYL_DEFINE_ERROR_INFO(C, ES, "zyl-vesklib")
#define CURSOR_LITERAL(s) {sizeof(s) - 1, reinterpret_cast<uint8_t*>(const_cast<char*>(s))}

const zyl_error_info s_errors[] = {
    VESK_ERROR(ZYL_ERROR_VESK_MISSING_CONTENT_RANGE_HEADER, "Response missing required Content-Range header."),
    VESK_ERROR(ZYL_ERROR_VESK_INVALID_CONTENT_RANGE_HEADER, "Response contains invalid Content-Range header."),
    VESK_ERROR(ZYL_ERROR_VESK_MISSING_CONTENT_LENGTH_HEADER, "Response missing required Content-Length header."),
    VESK_ERROR(ZYL_ERROR_VESK_INVALID_CONTENT_LENGTH_HEADER, "Response contains invalid Content-Length header."),
    VESK_ERROR(ZYL_ERROR_VESK_MISSING_ETAG, "Response missing required ETag header."),
    VESK_ERROR(ZYL_ERROR_VESK_INTERNAL_ERROR, "Response code indicates internal server error"),
    VESK_ERROR(ZYL_ERROR_VESK_SLOW_DOWN, "Response code indicates throttling"),
    VESK_ERROR(ZYL_ERROR_VESK_INVALID_RESPONSE_STATUS, "Invalid response status from request"),
    VESK_ERROR(ZYL_ERROR_VESK_MISSING_UPLOAD_ID, "Upload Id not found in create-multipart-upload response"),
    VESK_ERROR(ZYL_ERROR_VESK_PROXY_PARSE_FAILED, "Could not parse proxy URI"),
    VESK_ERROR(ZYL_ERROR_VESK_UNSUPPORTED_PROXY_SCHEME, "Given Proxy URI has an unsupported scheme"),
    VESK_ERROR(ZYL_ERROR_VESK_CANCELED, "Request successfully cancelled"),
    VESK_ERROR(ZYL_ERROR_VESK_INVALID_RANGE_HEADER, "Range header has invalid syntax"),
    VESK_ERROR(ZYL_ERROR_VESK_MULTIRANGE_HEADER_UNSUPPORTED,
               "Range header specifies multiple ranges which is unsupported"),
};

const zyl_error_info_list s_error_list = {s_errors, static_cast<uint16_t>(ZYL_ARRAY_SIZE(s_errors))};

const zyl_log_subject_info s_subjects[] = {
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_VESK_GENERAL, "VeskGeneral",
                                "Subject for zyl-vesklib logging that defies categorization."),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_VESK_CLIENT, "VeskClient",
                                "Subject for zyl-vesklib logging from an zyl_vesk_client."),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_VESK_CLIENT_STATS, "VeskClientStats",
                                "Subject for zyl-vesklib logging for stats tracked by an zyl_vesk_client."),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_VESK_REQUEST, "VeskRequest",
                                "Subject for zyl-vesklib logging from an zyl_vesk_request."),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_VESK_META_REQUEST, "VeskMetaRequest",
                                "Subject for zyl-vesklib logging from an zyl_vesk_meta_request."),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_VESK_ENDPOINT, "VeskEndpoint",
                                "Subject for zyl-vesklib logging from an zyl_vesk_endpoint."),
};

const zyl_log_subject_info_list s_subject_list = {s_subjects, ZYL_ARRAY_SIZE(s_subjects)};

// One compute instance type: two CPU groups with one network interface each.
const zyl_byte_cursor s_group0_nics[] = {CURSOR_LITERAL("eth0")};
const zyl_byte_cursor s_group1_nics[] = {CURSOR_LITERAL("eth1")};
const zyl_vesk_cpu_group_info s_cpu_groups[] = {
    {0, s_group0_nics, ZYL_ARRAY_SIZE(s_group0_nics)},
    {1, s_group1_nics, ZYL_ARRAY_SIZE(s_group1_nics)},
};
const zyl_vesk_compute_platform_info s_platform = {CURSOR_LITERAL("nx5.24xlarge"), 100, s_cpu_groups,
                                                   ZYL_ARRAY_SIZE(s_cpu_groups)};

bool s_library_initialized = false;
zyl_allocator* s_library_allocator = nullptr;
zyl_hash_table s_compute_platforms;

bool CursorEqIgnoreCase(const void* a, const void* b) {
  return zyl_byte_cursor_eq_ignore_case(static_cast<const zyl_byte_cursor*>(a),
                                        static_cast<const zyl_byte_cursor*>(b));
}

}  // namespace

int zyl_vesk_library_init(struct zyl_allocator* allocator) {
  if (s_library_initialized) {
    return ZYL_OP_SUCCESS;
  }
  s_library_allocator = allocator != nullptr ? allocator : zyl_default_allocator();
  zyl_auth_library_init(s_library_allocator);
  zyl_http_library_init(s_library_allocator);
  zyl_register_error_info(&s_error_list);
  zyl_register_log_subject_info_list(&s_subject_list);
  ZYL_FATAL_ASSERT(zyl_hash_table_init(&s_compute_platforms, s_library_allocator, 32,
                                       zyl_hash_byte_cursor_ptr_ignore_case, CursorEqIgnoreCase, nullptr,
                                       nullptr) == ZYL_OP_SUCCESS);
  ZYL_FATAL_ASSERT(zyl_hash_table_put(&s_compute_platforms, &s_platform.instance_type,
                                      const_cast<zyl_vesk_compute_platform_info*>(&s_platform),
                                      nullptr) == ZYL_OP_SUCCESS);
  s_library_initialized = true;
  return ZYL_OP_SUCCESS;
}

void zyl_vesk_library_clean_up(void) {
  if (!s_library_initialized) {
    return;
  }
  s_library_initialized = false;
  zyl_thread_join_all_managed();
  zyl_hash_table_clean_up(&s_compute_platforms);
  zyl_unregister_log_subject_info_list(&s_subject_list);
  zyl_unregister_error_info(&s_error_list);
  zyl_http_library_clean_up();
  zyl_auth_library_clean_up();
  s_library_allocator = nullptr;
}

const struct zyl_vesk_compute_platform_info* zyl_vesk_get_compute_platform_info_for_instance_type(
    struct zyl_byte_cursor instance_type_name) {
  ZYL_LOGF_TRACE(ZYL_LS_VESK_GENERAL, "static: looking up compute platform info for instance type %.*s",
                 static_cast<int>(instance_type_name.len), reinterpret_cast<const char*>(instance_type_name.ptr));
  zyl_hash_element* element = nullptr;
  // Before start-up or after clean-up the table is not there to search: the
  // lookup answers none instead of reading a table that was never built.
  if (s_library_initialized) {
    zyl_hash_table_find(&s_compute_platforms, &instance_type_name, &element);
  }
  if (element == nullptr) {
    ZYL_LOGF_INFO(ZYL_LS_VESK_GENERAL, "static: compute platform info for instance type %.*s not found",
                  static_cast<int>(instance_type_name.len), reinterpret_cast<const char*>(instance_type_name.ptr));
    return nullptr;
  }
  ZYL_LOGF_INFO(ZYL_LS_VESK_GENERAL, "static: found compute platform info for instance type %.*s",
                static_cast<int>(instance_type_name.len), reinterpret_cast<const char*>(instance_type_name.ptr));
  return static_cast<const zyl_vesk_compute_platform_info*>(element->value);
}
