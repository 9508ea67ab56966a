// Start-up of the crypto abstraction: its error block (slot 7), its log
// subjects and the libcrypto function tables.
#pragma once

#include "zyl/common/error.h"
#include "zyl/common/logging.h"

#define ZYL_C_CAL_PACKAGE_ID 7

enum zyl_cal_errors {
  ZYL_ERROR_CAL_SIGNATURE_VALIDATION_FAILED = ZYL_ERROR_ENUM_BEGIN_RANGE(ZYL_C_CAL_PACKAGE_ID),
  ZYL_ERROR_CAL_MISSING_REQUIRED_KEY_COMPONENT,
  ZYL_ERROR_CAL_INVALID_KEY_LENGTH_FOR_ALGORITHM,
  ZYL_ERROR_CAL_UNKNOWN_OBJECT_IDENTIFIER,
  ZYL_ERROR_CAL_MALFORMED_ASN1_ENCOUNTERED,
  ZYL_ERROR_CAL_MISMATCHED_DER_TYPE,
  ZYL_ERROR_CAL_UNSUPPORTED_ALGORITHM,
  ZYL_ERROR_CAL_END_RANGE = ZYL_ERROR_ENUM_END_RANGE(ZYL_C_CAL_PACKAGE_ID)
};

enum zyl_cal_log_subject {
  ZYL_LS_CAL_GENERAL = ZYL_LOG_SUBJECT_BEGIN_RANGE(ZYL_C_CAL_PACKAGE_ID),
  ZYL_LS_CAL_ECC,
  ZYL_LS_CAL_HASH,
  ZYL_LS_CAL_HMAC,
  ZYL_LS_CAL_DER,
  ZYL_LS_CAL_LIBCRYPTO_RESOLVE,
  ZYL_LS_CAL_LAST = ZYL_LOG_SUBJECT_END_RANGE(ZYL_C_CAL_PACKAGE_ID)
};

// Once per process until clean-up; starts the common library first.
void zyl_cal_library_init(struct zyl_allocator* allocator);
void zyl_cal_library_clean_up(void);
