// Start-up of the storage-transfer library: its error block (slot 14), its
// log subjects and the compute-platform table.
#pragma once

#include "zyl/common/byte_buf.h"
#include "zyl/common/error.h"
#include "zyl/common/logging.h"

#define ZYL_C_VESK_PACKAGE_ID 14

enum zyl_vesk_errors {
  ZYL_ERROR_VESK_MISSING_CONTENT_RANGE_HEADER = ZYL_ERROR_ENUM_BEGIN_RANGE(ZYL_C_VESK_PACKAGE_ID),
  ZYL_ERROR_VESK_INVALID_CONTENT_RANGE_HEADER,
  ZYL_ERROR_VESK_MISSING_CONTENT_LENGTH_HEADER,
  ZYL_ERROR_VESK_INVALID_CONTENT_LENGTH_HEADER,
  ZYL_ERROR_VESK_MISSING_ETAG,
  ZYL_ERROR_VESK_INTERNAL_ERROR,
  ZYL_ERROR_VESK_SLOW_DOWN,
  ZYL_ERROR_VESK_INVALID_RESPONSE_STATUS,
  ZYL_ERROR_VESK_MISSING_UPLOAD_ID,
  ZYL_ERROR_VESK_PROXY_PARSE_FAILED,
  ZYL_ERROR_VESK_UNSUPPORTED_PROXY_SCHEME,
  ZYL_ERROR_VESK_CANCELED,
  ZYL_ERROR_VESK_INVALID_RANGE_HEADER,
  ZYL_ERROR_VESK_MULTIRANGE_HEADER_UNSUPPORTED,
  ZYL_ERROR_VESK_END_RANGE = ZYL_ERROR_ENUM_END_RANGE(ZYL_C_VESK_PACKAGE_ID)
};

enum zyl_vesk_log_subject {
  ZYL_LS_VESK_GENERAL = ZYL_LOG_SUBJECT_BEGIN_RANGE(ZYL_C_VESK_PACKAGE_ID),
  ZYL_LS_VESK_CLIENT,
  ZYL_LS_VESK_CLIENT_STATS,
  ZYL_LS_VESK_REQUEST,
  ZYL_LS_VESK_META_REQUEST,
  ZYL_LS_VESK_ENDPOINT,
  ZYL_LS_VESK_LAST = ZYL_LOG_SUBJECT_END_RANGE(ZYL_C_VESK_PACKAGE_ID)
};

struct zyl_vesk_cpu_group_info {
  uint16_t cpu_group;
  const struct zyl_byte_cursor* nic_name_array;
  size_t nic_name_array_length;
};

struct zyl_vesk_compute_platform_info {
  struct zyl_byte_cursor instance_type;
  uint16_t max_throughput_gbps;
  const struct zyl_vesk_cpu_group_info* cpu_group_info_array;
  size_t cpu_group_info_array_length;
};

// Starts the auth and HTTP libraries; always 0.
int zyl_vesk_library_init(struct zyl_allocator* allocator);
void zyl_vesk_library_clean_up(void);
// Any letter case; null when unknown.
const struct zyl_vesk_compute_platform_info* zyl_vesk_get_compute_platform_info_for_instance_type(
    struct zyl_byte_cursor instance_type_name);
