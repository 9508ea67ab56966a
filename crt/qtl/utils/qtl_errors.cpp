/*
 * Turns error codes into names and texts and keeps a stack trace for each thread. A code carries
 * its type in the high bits and its index within the type in the low bits, and both string lookups
 * go through one bounds-checked search of arrays expanded from the error table. The error code,
 * debug string and trace are thread-local, while the switch that turns tracing on is shared by the
 * whole process. Tracing must be switched on before a trace is calculated; getting or printing
 * then reads the calling thread's last one.
 */
#include "utils/qtl_errors.h"

#include <execinfo.h>

#include <cerrno>
#include <cstdlib>
#include <strings.h>

// Zero is type 0, index 0, the entry for QTL_ERR_OK, so a new thread starts without an error.
thread_local int32_t qtl_errno = 0;
thread_local const char* qtl_debug_str = nullptr;

namespace {

#define QTL_ERR_NAME_TEXT(name, text) {#name, text},

struct ErrorEntry {
  const char* name;
  const char* text;
};

struct ErrorBlock {
  const ErrorEntry* entries;
  uint32_t count;
};

const ErrorEntry kOk[] = {QTL_ERRORS_OK(QTL_ERR_NAME_TEXT)};
const ErrorEntry kIo[] = {QTL_ERRORS_IO(QTL_ERR_NAME_TEXT)};
const ErrorEntry kClosed[] = {QTL_ERRORS_CLOSED(QTL_ERR_NAME_TEXT)};
const ErrorEntry kBlocked[] = {QTL_ERRORS_BLOCKED(QTL_ERR_NAME_TEXT)};
const ErrorEntry kAlert[] = {QTL_ERRORS_ALERT(QTL_ERR_NAME_TEXT)};
const ErrorEntry kProto[] = {QTL_ERRORS_PROTO(QTL_ERR_NAME_TEXT)};
const ErrorEntry kInternal[] = {QTL_ERRORS_INTERNAL(QTL_ERR_NAME_TEXT)};
const ErrorEntry kUsage[] = {QTL_ERRORS_USAGE(QTL_ERR_NAME_TEXT)};

#undef QTL_ERR_NAME_TEXT

#define QTL_BLOCK(a) {a, sizeof(a) / sizeof(a[0])}
// Lookup uses the error type as the index here, so the order must match the type numbers; two
// blocks swapped would still compile but give wrong names and texts.
const ErrorBlock kBlocks[] = {QTL_BLOCK(kOk),    QTL_BLOCK(kIo),    QTL_BLOCK(kClosed),
                              QTL_BLOCK(kBlocked), QTL_BLOCK(kAlert), QTL_BLOCK(kProto),
                              QTL_BLOCK(kInternal), QTL_BLOCK(kUsage)};
#undef QTL_BLOCK

const char kNoSuchError[] = "Internal qtl error";
const char kNoLanguage[] = "Language is not supported for error translation";

// Splits the code and checks both halves before indexing: type 5 with index 2 yields
// QTL_ERR_BAD_MESSAGE. A negative code gives a negative type and, like an index past the end of
// its list, returns null, which the callers replace with a fixed string.
const ErrorEntry* Lookup(int32_t error) {
  int type = qtl_error_get_type(error);
  if (type < 0 || type > QTL_ERR_T_USAGE) return nullptr;
  uint32_t index = static_cast<uint32_t>(error) & ((1u << QTL_ERR_NUM_VALUE_BITS) - 1);
  const ErrorBlock& b = kBlocks[type];
  return index < b.count ? &b.entries[index] : nullptr;
}

bool IsEnglish(const char* lang) { return lang == nullptr || strcasecmp(lang, "EN") == 0; }

bool s_qtl_stack_traces_enabled = false;

// The frame array comes from backtrace_symbols; a thread that ends with one
// held gives it back here.
struct ThreadStacktrace {
  qtl_stacktrace st{nullptr, 0};
  ~ThreadStacktrace() {
    std::free(st.trace);
    st.trace = nullptr;
    st.trace_size = 0;
  }
};
thread_local ThreadStacktrace tl_stacktrace;

}  // namespace

int32_t* qtl_errno_location() { return &qtl_errno; }

int qtl_error_get_type(int32_t error) { return error >> QTL_ERR_NUM_VALUE_BITS; }

const char* qtl_strerror(int32_t error, const char* lang) {
  if (!IsEnglish(lang)) return kNoLanguage;
  const ErrorEntry* e = Lookup(error);
  return e ? e->text : kNoSuchError;
}

const char* qtl_strerror_name(int32_t error) {
  const ErrorEntry* e = Lookup(error);
  return e ? e->name : kNoSuchError;
}

// Apart from QTL_ERR_OK, the code passed in does not select the text: the result is the calling
// thread's current debug string, which is null until one has been set.
const char* qtl_strerror_debug(int32_t error, const char* lang) {
  if (!IsEnglish(lang)) return kNoLanguage;
  if (error == QTL_ERR_OK) return kOk[0].text;
  return qtl_debug_str;
}

bool qtl_stack_traces_enabled() { return s_qtl_stack_traces_enabled; }

int qtl_stack_traces_enabled_set(bool newval) {
  s_qtl_stack_traces_enabled = newval;
  return 0;
}

int qtl_calculate_stacktrace() {
  if (!s_qtl_stack_traces_enabled) return 0;
  // QTL_ERR_IO tells the user to look at errno, and the capture below may change it, so the value
  // is put back before returning.
  int saved_errno = errno;
  // Drops the thread's previous trace, which would leak once the pointer is overwritten.
  qtl_free_stacktrace();
  void* frames[20];
  int n = backtrace(frames, 20);
  qtl_stacktrace& st = tl_stacktrace.st;
  st.trace_size = n;
  // backtrace_symbols returns the pointer array and its strings in one malloc block, so a single
  // free of the array releases everything and the strings must not be freed one by one.
  st.trace = backtrace_symbols(frames, n);
  // Without texts there are no frames to show: a count left beside a null
  // array would have the printer read through it.
  if (st.trace == nullptr) st.trace_size = 0;
  errno = saved_errno;
  return 0;
}

int qtl_free_stacktrace() {
  qtl_stacktrace& st = tl_stacktrace.st;
  if (st.trace != nullptr) {
    std::free(st.trace);
    st.trace = nullptr;
    st.trace_size = 0;
  }
  return 0;
}

// Copies the pointer and the count, not the frames. The thread keeps ownership: the caller must
// not free the array, and it becomes invalid at this thread's next qtl_calculate_stacktrace with
// tracing on, at qtl_free_stacktrace, or when the thread ends.
int qtl_get_stacktrace(qtl_stacktrace* trace) {
  // An absent destination is refused like every other null argument of the
  // library, rather than written through.
  if (trace == nullptr) {
    QTL_RAISE(QTL_ERR_NULL);
    return -1;
  }
  *trace = tl_stacktrace.st;
  return 0;
}

int qtl_print_stacktrace(FILE* fptr) {
  // As above: no stream, no write.
  if (fptr == nullptr) {
    QTL_RAISE(QTL_ERR_NULL);
    return -1;
  }
  // With tracing off a hint is printed instead, and the call still counts as a success.
  if (!s_qtl_stack_traces_enabled) {
    std::fprintf(fptr, "%s\n%s\n",
                 "NOTE: Some details are omitted, run with QTL_PRINT_STACKTRACE=1 for a verbose backtrace.",
                 "The error codes, their types and texts are described with the TLS library's error interface (utils/qtl_errors.h).");
    return 0;
  }
  const qtl_stacktrace& st = tl_stacktrace.st;
  std::fprintf(fptr, "\nStacktrace is:\n");
  // If this thread has captured nothing, the count is 0 and only the heading appears.
  for (int32_t i = 0; i < st.trace_size; ++i) std::fprintf(fptr, "%s\n", st.trace[i]);
  return 0;
}
