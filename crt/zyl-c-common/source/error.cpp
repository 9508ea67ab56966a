// The thread's last error, the error handlers, the registry of error tables and
// the common library's own table.
#include "zyl/common/error.h"

#include <errno.h>
#include <stdio.h>

namespace {

// Records the last error of each thread, tells one handler about it, and turns error codes into
// text. A code is split into a package slot and a row: the high bits pick a registered list, the
// low bits index into it. Raising stores the code first and then calls the thread's handler, or
// the global one if the thread has none. Lookups find only lists that were registered before, and
// this applies to the common library's own list too.
thread_local int tl_last_error = 0;
// Null means that this thread has no handler of its own and falls back to the global one.
thread_local zyl_error_handler_fn* tl_handler = nullptr;
thread_local void* tl_handler_ctx = nullptr;

zyl_error_handler_fn* s_global_handler = nullptr;
void* s_global_handler_ctx = nullptr;

// Indexed by the high bits of an error code. The slots hold the callers' pointers and not copies,
// so a list and its rows must stay alive while registered.
const zyl_error_info_list* s_error_slots[ZYL_PACKAGE_SLOTS] = {nullptr};

// The answer of all four text lookups when no row matches, so an unregistered package yields
// readable text and not a null pointer.
const char kUnknown[] = "Unknown Error Code";

#define ZYL_COMMON_ERROR(C, ES) ZYL_DEFINE_ERROR_INFO(C, ES, "zyl-c-common")

// Lookups use the low bits of a code as the row number, so the rows must stand in the order of the
// codes with no gap. A new code needs its row at the same position.
const zyl_error_info s_common_errors[] = {
    ZYL_COMMON_ERROR(ZYL_ERROR_SUCCESS, "Success."),
    ZYL_COMMON_ERROR(ZYL_ERROR_OOM, "Out of memory."),
    ZYL_COMMON_ERROR(ZYL_ERROR_NO_SPACE, "Out of space on disk."),
    ZYL_COMMON_ERROR(ZYL_ERROR_UNKNOWN, "Unknown error."),
    ZYL_COMMON_ERROR(ZYL_ERROR_SHORT_BUFFER, "Buffer is not large enough to hold result."),
    ZYL_COMMON_ERROR(ZYL_ERROR_OVERFLOW_DETECTED, "Fixed size value overflow was detected."),
    ZYL_COMMON_ERROR(ZYL_ERROR_UNSUPPORTED_OPERATION, "Unsupported operation."),
    ZYL_COMMON_ERROR(ZYL_ERROR_INVALID_BUFFER_SIZE, "Invalid buffer size."),
    ZYL_COMMON_ERROR(ZYL_ERROR_INVALID_HEX_STR, "Invalid hex string."),
    ZYL_COMMON_ERROR(ZYL_ERROR_INVALID_BASE64_STR, "Invalid base64 string."),
    ZYL_COMMON_ERROR(ZYL_ERROR_INVALID_INDEX, "Invalid index for list access."),
    ZYL_COMMON_ERROR(ZYL_ERROR_THREAD_INVALID_SETTINGS, "Invalid thread settings."),
    ZYL_COMMON_ERROR(ZYL_ERROR_THREAD_INSUFFICIENT_RESOURCE, "Insufficent resources for thread."),
    ZYL_COMMON_ERROR(ZYL_ERROR_THREAD_NO_PERMISSIONS, "Insufficient permissions for thread operation."),
    ZYL_COMMON_ERROR(ZYL_ERROR_THREAD_NOT_JOINABLE, "Thread not joinable."),
    ZYL_COMMON_ERROR(ZYL_ERROR_THREAD_NO_SUCH_THREAD_ID, "No such thread ID."),
    ZYL_COMMON_ERROR(ZYL_ERROR_THREAD_DEADLOCK_DETECTED, "Deadlock detected in thread."),
    ZYL_COMMON_ERROR(ZYL_ERROR_MUTEX_NOT_INIT, "Mutex not initialized."),
    ZYL_COMMON_ERROR(ZYL_ERROR_MUTEX_TIMEOUT, "Mutex operation timed out."),
    ZYL_COMMON_ERROR(ZYL_ERROR_MUTEX_CALLER_NOT_OWNER, "The caller of a mutex operation was not the owner."),
    ZYL_COMMON_ERROR(ZYL_ERROR_MUTEX_FAILED, "Mutex operation failed."),
    ZYL_COMMON_ERROR(ZYL_ERROR_COND_VARIABLE_INIT_FAILED, "Condition variable initialization failed."),
    ZYL_COMMON_ERROR(ZYL_ERROR_COND_VARIABLE_TIMED_OUT, "Condition variable wait timed out."),
    ZYL_COMMON_ERROR(ZYL_ERROR_COND_VARIABLE_ERROR_UNKNOWN, "Condition variable unknown error."),
    ZYL_COMMON_ERROR(ZYL_ERROR_CLOCK_FAILURE, "Clock operation failed."),
    ZYL_COMMON_ERROR(ZYL_ERROR_LIST_EMPTY, "Empty list."),
    ZYL_COMMON_ERROR(ZYL_ERROR_DEST_COPY_TOO_SMALL, "Destination of copy is too small."),
    ZYL_COMMON_ERROR(ZYL_ERROR_LIST_EXCEEDS_MAX_SIZE, "A requested operation on a list would exceed it's max size."),
    ZYL_COMMON_ERROR(ZYL_ERROR_LIST_STATIC_MODE_CANT_SHRINK, "Attempt to shrink a list in static mode."),
    ZYL_COMMON_ERROR(ZYL_ERROR_PRIORITY_QUEUE_FULL, "Attempt to add items to a full preallocated queue in static mode."),
    ZYL_COMMON_ERROR(ZYL_ERROR_PRIORITY_QUEUE_EMPTY, "Attempt to pop an item from an empty queue."),
    ZYL_COMMON_ERROR(ZYL_ERROR_PRIORITY_QUEUE_BAD_NODE, "Bad node handle passed to remove."),
    ZYL_COMMON_ERROR(ZYL_ERROR_HASHTBL_ITEM_NOT_FOUND, "Item not found in hash table."),
    ZYL_COMMON_ERROR(ZYL_ERROR_INVALID_DATE_STR, "Date string is invalid and cannot be parsed."),
    ZYL_COMMON_ERROR(ZYL_ERROR_INVALID_ARGUMENT, "An invalid argument was passed to a function."),
    ZYL_COMMON_ERROR(ZYL_ERROR_RANDOM_GEN_FAILED, "A call to the random number generator failed. Retry later."),
    ZYL_COMMON_ERROR(ZYL_ERROR_MALFORMED_INPUT_STRING,
                     "An input string was passed to a parser and the string was incorrectly formatted."),
    ZYL_COMMON_ERROR(ZYL_ERROR_UNIMPLEMENTED, "A function was called, but is not implemented."),
    ZYL_COMMON_ERROR(ZYL_ERROR_INVALID_STATE, "An invalid state was encountered."),
    ZYL_COMMON_ERROR(ZYL_ERROR_ENVIRONMENT_GET, "System call failure when getting an environment variable."),
    ZYL_COMMON_ERROR(ZYL_ERROR_ENVIRONMENT_SET, "System call failure when setting an environment variable."),
    ZYL_COMMON_ERROR(ZYL_ERROR_ENVIRONMENT_UNSET, "System call failure when unsetting an environment variable."),
    ZYL_COMMON_ERROR(ZYL_ERROR_STREAM_UNSEEKABLE, "Stream does not support seek operations"),
    ZYL_COMMON_ERROR(ZYL_ERROR_NO_PERMISSION, "User does not have permission to perform the requested action."),
    ZYL_COMMON_ERROR(ZYL_ERROR_FILE_INVALID_PATH, "Invalid file path."),
    ZYL_COMMON_ERROR(ZYL_ERROR_MAX_FDS_EXCEEDED, "The maximum number of fds has been exceeded."),
    ZYL_COMMON_ERROR(ZYL_ERROR_SYS_CALL_FAILURE, "System call failure"),
    ZYL_COMMON_ERROR(ZYL_ERROR_C_STRING_BUFFER_NOT_NULL_TERMINATED,
                     "A c-string like buffer was passed but a null terminator was not found within the bounds of the buffer."),
    ZYL_COMMON_ERROR(ZYL_ERROR_STRING_MATCH_NOT_FOUND, "The specified substring was not present in the input string."),
    ZYL_COMMON_ERROR(ZYL_ERROR_DIVIDE_BY_ZERO, "Attempt to divide a number by zero."),
};

// Compares the count alone: a forgotten row stops the build, but two swapped rows would still
// compile and give each other's text.
static_assert(ZYL_ARRAY_SIZE(s_common_errors) == ZYL_ERROR_DIVIDE_BY_ZERO + 1, "one row per code");

const zyl_error_info_list s_common_error_list = {s_common_errors,
                                                 static_cast<uint16_t>(ZYL_ARRAY_SIZE(s_common_errors))};

// Splits the code by shift and mask, which fits together only while the stride equals 1 <<
// ZYL_ERROR_ENUM_STRIDE_BITS. A code of ZYL_ERROR_ENUM_STRIDE + 3 then reads row 3 of slot 1. Null
// stands for a code with no row.
const zyl_error_info* FindInfo(int err) {
  // Must come before the array access: a negative or too large code would index outside the slots.
  if (err < 0 || err >= ZYL_PACKAGE_SLOTS * static_cast<int>(ZYL_ERROR_ENUM_STRIDE)) {
    return nullptr;
  }
  const zyl_error_info_list* list = s_error_slots[err >> ZYL_ERROR_ENUM_STRIDE_BITS];
  const int index = err & static_cast<int>(ZYL_ERROR_ENUM_STRIDE - 1);
  // The slot may have no list, or its list may be shorter than the stride.
  if (list == nullptr || index >= list->count) {
    return nullptr;
  }
  return &list->error_list[index];
}

// Takes the slot from the first row alone, so all rows of a list must belong to the same package
// range. The asserts run first because that row is read right after them.
int SlotOf(const zyl_error_info_list* error_info) {
  ZYL_FATAL_ASSERT(error_info);
  ZYL_FATAL_ASSERT(error_info->error_list);
  ZYL_FATAL_ASSERT(error_info->count);
  const int slot = error_info->error_list[0].error_code >> ZYL_ERROR_ENUM_STRIDE_BITS;
  if (slot < 0 || slot >= ZYL_PACKAGE_SLOTS) {
    // The number is printed before the assert fails, since the assert itself would not show it.
    fprintf(stderr, "Bad error slot index %d\n", slot);
    ZYL_FATAL_ASSERT(false);
  }
  return slot;
}

}  // namespace

int zyl_last_error(void) { return tl_last_error; }

void zyl_raise_error_private(int err) {
  // Stored before any handler runs, so a handler that calls zyl_last_error already sees this code.
  tl_last_error = err;
  // One handler at most is called: a thread handler replaces the global one and does not add to
  // it.
  if (tl_handler != nullptr) {
    tl_handler(err, tl_handler_ctx);
  } else if (s_global_handler != nullptr) {
    s_global_handler(err, s_global_handler_ctx);
  }
}

// Successful calls in this code do not clear the last error, so a caller that wants to test for a
// new one has to reset it first.
void zyl_reset_error(void) { tl_last_error = 0; }

// Puts back a code saved earlier, for instance around clean-up work that may raise its own. Unlike
// raising, it calls no handler.
void zyl_restore_error(int err) { tl_last_error = err; }

// Gives back the previous function but not its context, so a caller that means to reinstall the
// old handler must have kept that context itself. A null handler switches the global one off.
zyl_error_handler_fn* zyl_set_global_error_handler_fn(zyl_error_handler_fn* handler, void* ctx) {
  zyl_error_handler_fn* previous = s_global_handler;
  s_global_handler = handler;
  s_global_handler_ctx = ctx;
  return previous;
}

// Affects the calling thread only. Passing null makes this thread use the global handler again.
zyl_error_handler_fn* zyl_set_thread_local_error_handler_fn(zyl_error_handler_fn* handler, void* ctx) {
  zyl_error_handler_fn* previous = tl_handler;
  tl_handler = handler;
  tl_handler_ctx = ctx;
  return previous;
}

// The text belongs to the registered list, or is a constant, and must not be freed.
const char* zyl_error_str(int err) {
  const zyl_error_info* info = FindInfo(err);
  return info != nullptr ? info->error_str : kUnknown;
}

const char* zyl_error_name(int err) {
  const zyl_error_info* info = FindInfo(err);
  return info != nullptr ? info->literal_name : kUnknown;
}

const char* zyl_error_lib_name(int err) {
  const zyl_error_info* info = FindInfo(err);
  return info != nullptr ? info->lib_name : kUnknown;
}

const char* zyl_error_debug_str(int err) {
  const zyl_error_info* info = FindInfo(err);
  return info != nullptr ? info->formatted_name : kUnknown;
}

// A list already in the slot is replaced without notice. An empty list or one with a bad first
// code fails an assert in SlotOf.
void zyl_register_error_info(const struct zyl_error_info_list* error_info) {
  s_error_slots[SlotOf(error_info)] = error_info;
}

// The slot is worked out from the first row, so the list must still be readable when it is
// unregistered.
void zyl_unregister_error_info(const struct zyl_error_info_list* error_info) {
  s_error_slots[SlotOf(error_info)] = nullptr;
}

// Hands out the list for zyl_register_error_info; until that is done, even ZYL_ERROR_SUCCESS reads
// as unknown.
const struct zyl_error_info_list* zyl_common_error_info_list(void) { return &s_common_error_list; }

// Maps a system errno to a library code and raises it, so the last error is set and a handler may
// run before this returns. EACCES and EPERM, for example, both end as ZYL_ERROR_NO_PERMISSION.
int zyl_translate_and_raise_io_error(int error_no) {
  switch (error_no) {
    case EPERM:
    case EACCES:
      return zyl_raise_error(ZYL_ERROR_NO_PERMISSION);
    case ENOENT:
    case EISDIR:
    case ENAMETOOLONG:
      return zyl_raise_error(ZYL_ERROR_FILE_INVALID_PATH);
    case ENOMEM:
      return zyl_raise_error(ZYL_ERROR_OOM);
    case EINVAL:
      return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    case ENFILE:
      return zyl_raise_error(ZYL_ERROR_MAX_FDS_EXCEEDED);
    case ENOSPC:
      return zyl_raise_error(ZYL_ERROR_NO_SPACE);
    case ESPIPE:
      return zyl_raise_error(ZYL_ERROR_STREAM_UNSEEKABLE);
    // An errno with no case of its own is still raised, but its exact value is lost to the caller.
    default:
      return zyl_raise_error(ZYL_ERROR_SYS_CALL_FAILURE);
  }
}
