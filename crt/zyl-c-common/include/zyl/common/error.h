// The thread's last error, error handlers and the registry of error tables
// (16 slots of 1024 codes, one per runtime library).
#pragma once

#include "zyl/common/common.h"

// The low 10 bits of a code are its place within a slot and the bits above give the slot: 1029 is
// slot 1, place 5.
#define ZYL_ERROR_ENUM_STRIDE_BITS 10
#define ZYL_ERROR_ENUM_STRIDE (1U << ZYL_ERROR_ENUM_STRIDE_BITS)
#define ZYL_ERROR_ENUM_BEGIN_RANGE(x) ((x) * ZYL_ERROR_ENUM_STRIDE)
// The last code that belongs to the slot, not one past it: slot 2 runs from 2048 to 3071.
#define ZYL_ERROR_ENUM_END_RANGE(x) (((x) + 1) * ZYL_ERROR_ENUM_STRIDE - 1)
#define ZYL_PACKAGE_SLOTS 16
#define ZYL_C_COMMON_PACKAGE_ID 0

struct zyl_error_info {
  int error_code;
  const char* literal_name;
  const char* error_str;
  const char* lib_name;
  const char* formatted_name;
};

// Holds only a pointer to the entries, so the array must stay in memory for as long as the list is
// registered.
struct zyl_error_info_list {
  const struct zyl_error_info* error_list;
  uint16_t count;
};

// ES and LN must be string literals because the formatted name is joined from adjacent literals at
// compile time. ZYL_ERROR_OOM with "no memory" and "lib" gives "lib: ZYL_ERROR_OOM, no memory".
// The values follow the field order of struct zyl_error_info.
#define ZYL_DEFINE_ERROR_INFO(C, ES, LN) \
  { (C), #C, (ES), (LN), LN ": " #C ", " ES }

typedef void(zyl_error_handler_fn)(int err, void* ctx);

int zyl_last_error(void);
void zyl_raise_error_private(int err);
// Raises err and gives the failure result, so sites can `return zyl_raise_error(...)`.
inline int zyl_raise_error(int err) {
  // The code itself travels in the thread's last error, since the caller only gets -1 and must ask
  // zyl_last_error for the cause.
  zyl_raise_error_private(err);
  return ZYL_OP_ERR;
}
void zyl_reset_error(void);
// Puts back a code saved before clean-up work that may have raised errors of its own, so the
// caller still sees the first cause.
void zyl_restore_error(int err);

// Returns the handler that was in place so it can be set again later. Its ctx is not returned, so
// whoever restores it must have kept that.
zyl_error_handler_fn* zyl_set_global_error_handler_fn(zyl_error_handler_fn* handler, void* ctx);
zyl_error_handler_fn* zyl_set_thread_local_error_handler_fn(zyl_error_handler_fn* handler, void* ctx);

const char* zyl_error_str(int err);
const char* zyl_error_name(int err);
const char* zyl_error_lib_name(int err);
const char* zyl_error_debug_str(int err);

void zyl_register_error_info(const struct zyl_error_info_list* error_info);
void zyl_unregister_error_info(const struct zyl_error_info_list* error_info);
// The common library's own table (slot 0).
const struct zyl_error_info_list* zyl_common_error_info_list(void);

// Raises the runtime code for a C errno value and returns -1.
int zyl_translate_and_raise_io_error(int error_no);

// The values count up from 0 in declaration order, so inserting a code in the middle renumbers all
// those after it. Add new ones just before the end marker.
enum zyl_common_error {
  ZYL_ERROR_SUCCESS = 0,
  ZYL_ERROR_OOM,
  ZYL_ERROR_NO_SPACE,
  ZYL_ERROR_UNKNOWN,
  ZYL_ERROR_SHORT_BUFFER,
  ZYL_ERROR_OVERFLOW_DETECTED,
  ZYL_ERROR_UNSUPPORTED_OPERATION,
  ZYL_ERROR_INVALID_BUFFER_SIZE,
  ZYL_ERROR_INVALID_HEX_STR,
  ZYL_ERROR_INVALID_BASE64_STR,
  ZYL_ERROR_INVALID_INDEX,
  ZYL_ERROR_THREAD_INVALID_SETTINGS,
  ZYL_ERROR_THREAD_INSUFFICIENT_RESOURCE,
  ZYL_ERROR_THREAD_NO_PERMISSIONS,
  ZYL_ERROR_THREAD_NOT_JOINABLE,
  ZYL_ERROR_THREAD_NO_SUCH_THREAD_ID,
  ZYL_ERROR_THREAD_DEADLOCK_DETECTED,
  ZYL_ERROR_MUTEX_NOT_INIT,
  ZYL_ERROR_MUTEX_TIMEOUT,
  ZYL_ERROR_MUTEX_CALLER_NOT_OWNER,
  ZYL_ERROR_MUTEX_FAILED,
  ZYL_ERROR_COND_VARIABLE_INIT_FAILED,
  ZYL_ERROR_COND_VARIABLE_TIMED_OUT,
  ZYL_ERROR_COND_VARIABLE_ERROR_UNKNOWN,
  ZYL_ERROR_CLOCK_FAILURE,
  ZYL_ERROR_LIST_EMPTY,
  ZYL_ERROR_DEST_COPY_TOO_SMALL,
  ZYL_ERROR_LIST_EXCEEDS_MAX_SIZE,
  ZYL_ERROR_LIST_STATIC_MODE_CANT_SHRINK,
  ZYL_ERROR_PRIORITY_QUEUE_FULL,
  ZYL_ERROR_PRIORITY_QUEUE_EMPTY,
  ZYL_ERROR_PRIORITY_QUEUE_BAD_NODE,
  ZYL_ERROR_HASHTBL_ITEM_NOT_FOUND,
  ZYL_ERROR_INVALID_DATE_STR,
  ZYL_ERROR_INVALID_ARGUMENT,
  ZYL_ERROR_RANDOM_GEN_FAILED,
  ZYL_ERROR_MALFORMED_INPUT_STRING,
  ZYL_ERROR_UNIMPLEMENTED,
  ZYL_ERROR_INVALID_STATE,
  ZYL_ERROR_ENVIRONMENT_GET,
  ZYL_ERROR_ENVIRONMENT_SET,
  ZYL_ERROR_ENVIRONMENT_UNSET,
  ZYL_ERROR_STREAM_UNSEEKABLE,
  ZYL_ERROR_NO_PERMISSION,
  ZYL_ERROR_FILE_INVALID_PATH,
  ZYL_ERROR_MAX_FDS_EXCEEDED,
  ZYL_ERROR_SYS_CALL_FAILURE,
  ZYL_ERROR_C_STRING_BUFFER_NOT_NULL_TERMINATED,
  ZYL_ERROR_STRING_MATCH_NOT_FOUND,
  ZYL_ERROR_DIVIDE_BY_ZERO,
  // Works out to (0 + 1) * 1024 - 1 = 1023, the last code of slot 0.
  ZYL_ERROR_END_COMMON_RANGE = ZYL_ERROR_ENUM_END_RANGE(ZYL_C_COMMON_PACKAGE_ID)
};
