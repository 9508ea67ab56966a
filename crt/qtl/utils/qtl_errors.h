// Error model of the TLS library: a 32-bit code (type in bits 31..26, index
// below), a per-thread error number and debug string, optional backtraces.
#pragma once

#include <cstdint>
#include <cstdio>

#include "utils/qtl_error_table.h"

#define QTL_ERR_NUM_VALUE_BITS 26
#define QTL_ERR_T_BASE(type) (((type) << QTL_ERR_NUM_VALUE_BITS) - 1)

enum qtl_error_type {
  QTL_ERR_T_OK = 0,
  QTL_ERR_T_IO,
  QTL_ERR_T_CLOSED,
  QTL_ERR_T_BLOCKED,
  QTL_ERR_T_ALERT,
  QTL_ERR_T_PROTO,
  QTL_ERR_T_INTERNAL,
  QTL_ERR_T_USAGE
};

#define QTL_ERR_ENUMERATOR(name, text) name,

// Each block starts one below its type's first code so that its first
// enumerator lands on index 0.
enum qtl_error {
  QTL_ERR_T_OK_BASE_ = -1,
  QTL_ERRORS_OK(QTL_ERR_ENUMERATOR)
  QTL_ERR_T_IO_BASE_ = QTL_ERR_T_BASE(QTL_ERR_T_IO),
  QTL_ERRORS_IO(QTL_ERR_ENUMERATOR)
  QTL_ERR_T_CLOSED_BASE_ = QTL_ERR_T_BASE(QTL_ERR_T_CLOSED),
  QTL_ERRORS_CLOSED(QTL_ERR_ENUMERATOR)
  QTL_ERR_T_BLOCKED_BASE_ = QTL_ERR_T_BASE(QTL_ERR_T_BLOCKED),
  QTL_ERRORS_BLOCKED(QTL_ERR_ENUMERATOR)
  QTL_ERR_T_ALERT_BASE_ = QTL_ERR_T_BASE(QTL_ERR_T_ALERT),
  QTL_ERRORS_ALERT(QTL_ERR_ENUMERATOR)
  QTL_ERR_T_PROTO_BASE_ = QTL_ERR_T_BASE(QTL_ERR_T_PROTO),
  QTL_ERRORS_PROTO(QTL_ERR_ENUMERATOR)
  QTL_ERR_T_INTERNAL_BASE_ = QTL_ERR_T_BASE(QTL_ERR_T_INTERNAL),
  QTL_ERRORS_INTERNAL(QTL_ERR_ENUMERATOR)
  QTL_ERR_T_USAGE_BASE_ = QTL_ERR_T_BASE(QTL_ERR_T_USAGE),
  QTL_ERRORS_USAGE(QTL_ERR_ENUMERATOR)
  QTL_ERR_T_USAGE_END_
};

#undef QTL_ERR_ENUMERATOR

// Per-thread error state; zero when a thread starts.
extern thread_local int32_t qtl_errno;
extern thread_local const char* qtl_debug_str;

struct qtl_stacktrace {
  char** trace;
  int32_t trace_size;
};

int32_t* qtl_errno_location();
int qtl_error_get_type(int32_t error);
const char* qtl_strerror(int32_t error, const char* lang);
const char* qtl_strerror_name(int32_t error);
const char* qtl_strerror_debug(int32_t error, const char* lang);

bool qtl_stack_traces_enabled();
int qtl_stack_traces_enabled_set(bool newval);
int qtl_calculate_stacktrace();
int qtl_free_stacktrace();
int qtl_get_stacktrace(struct qtl_stacktrace* trace);
int qtl_print_stacktrace(FILE* fptr);

// The location text is built by the preprocessor, one constant per check
// site; the build maps the source folder away so the path is repository
// relative.
#define QTL_STRINGIFY_(x) #x
#define QTL_STRINGIFY(x) QTL_STRINGIFY_(x)
#define QTL_DEBUG_STR "Error encountered in " __FILE__ ":" QTL_STRINGIFY(__LINE__)

#define QTL_RAISE(err)                \
  do {                                \
    qtl_debug_str = QTL_DEBUG_STR;    \
    qtl_errno = (err);                \
    qtl_calculate_stacktrace();       \
  } while (0)
