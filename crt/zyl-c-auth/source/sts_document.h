// The token service's AssumeRole exchange as plain data: the request body,
// the session name, the reply's XML walk and the retry class of a failure.
#pragma once

#include "zyl/common/byte_buf.h"
#include "zyl/io/retry_strategy.h"

struct zyl_credentials;
struct zyl_string;

#define ZYL_STS_MAX_SESSION_NAME_LENGTH 64

// "Version=2011-06-15&Action=AssumeRole&RoleQrn=...&RoleSessionName=...&DurationSeconds=N".
int zyl_sts_append_assume_role_body(struct zyl_byte_buf* body, struct zyl_byte_cursor role_qrn,
                                    struct zyl_byte_cursor session_name, uint16_t duration_seconds);
// The profile's "role_session_name" cut to 64 bytes, or the default with the process id.
struct zyl_string* zyl_sts_session_name_from_profile(struct zyl_allocator* allocator,
                                                     const struct zyl_string* role_session_name);
// Credentials expiring duration seconds after now, or null (error raised) when
// the document is not XML or lacks one of the three values; log_id names the
// request in the log.
struct zyl_credentials* zyl_sts_credentials_from_assume_role_response(struct zyl_allocator* allocator,
                                                                     struct zyl_byte_cursor document,
                                                                     uint64_t now_seconds, uint16_t duration_seconds,
                                                                     const void* log_id);
enum zyl_retry_error_type zyl_sts_classify_failure(int http_status, int error_code);
