// The process logger, log subjects, the pipeline logger (formatter, channel,
// writer), the no-allocation logger and the null logger.
#pragma once

#include <stdarg.h>
#include <stdio.h>

#include "zyl/common/date_time.h"

// Log lines pass through a zyl_logger, whose vtable supplies both the level test and the output.
// The ZYL_LOGF macros fetch the process logger, ask it for the subject's level and call log only
// if the line is admitted. In the pipeline logger a formatter turns the format and arguments into
// a zyl_string, a channel takes that string over, and a writer gets it as const. These parts share
// one shape: a vtable, an allocator and an opaque implementation pointer.
struct zyl_string;

// Higher numbers are more verbose, and ZYL_LOGF admits a line when the logger's level is at least
// the line's. At ZYL_LL_WARN (3) an ERROR line (2) passes and an INFO line (4) is dropped.
// ZYL_LL_NONE (0) is below FATAL, so it silences the ZYL_LOGF_* macros. Reordering the values
// would break this test.
enum zyl_log_level : int {
  ZYL_LL_NONE = 0,
  ZYL_LL_FATAL = 1,
  ZYL_LL_ERROR = 2,
  ZYL_LL_WARN = 3,
  ZYL_LL_INFO = 4,
  ZYL_LL_DEBUG = 5,
  ZYL_LL_TRACE = 6,
  ZYL_LL_COUNT
};

typedef uint32_t zyl_log_subject_t;

// Ten bits give each range 1 << 10 = 1024 ids, so range 1 starts at 1024 and id 1026 is entry 2 of
// it.
#define ZYL_LOG_SUBJECT_STRIDE_BITS 10
#define ZYL_LOG_SUBJECT_STRIDE (1U << ZYL_LOG_SUBJECT_STRIDE_BITS)
#define ZYL_LOG_SUBJECT_BEGIN_RANGE(x) ((x) * ZYL_LOG_SUBJECT_STRIDE)
// The end is inclusive: range 0 ends at (0 + 1) * 1024 - 1 = 1023, just before range 1 begins.
#define ZYL_LOG_SUBJECT_END_RANGE(x) (((x) + 1) * ZYL_LOG_SUBJECT_STRIDE - 1)

// Only the pointers are kept here, so both texts must live as long as the record is in use; string
// literals do.
struct zyl_log_subject_info {
  zyl_log_subject_t subject_id;
  const char* subject_name;
  const char* subject_description;
};

// Expands to a positional initialiser, so it depends on the field order of zyl_log_subject_info.
// Swapping the two text fields there would still compile but exchange names and descriptions.
#define ZYL_DEFINE_LOG_SUBJECT_INFO(id, name, desc) \
  { (id), (name), (desc) }

struct zyl_log_subject_info_list {
  const struct zyl_log_subject_info* subject_list;
  size_t count;
};

enum zyl_common_log_subject {
  ZYL_LS_COMMON_GENERAL = 0,
  ZYL_LS_COMMON_TASK_SCHEDULER,
  ZYL_LS_COMMON_THREAD,
  ZYL_LS_COMMON_MEMTRACE,
  ZYL_LS_COMMON_XML_PARSER,
  // Pinned to 1023 whatever comes before it. New subjects go above this line, where they take the
  // next free number without moving the existing ones.
  ZYL_LS_COMMON_LAST = ZYL_LOG_SUBJECT_END_RANGE(0)
};

struct zyl_logger;

// The const slots can be set only when the table is initialised, so an implementation defines its
// whole table at once.
struct zyl_logger_vtable {
  // The attribute counts logger as argument 1, which makes format number 4 and the first variadic
  // argument number 5. Change both numbers if the parameters change, or the compiler checks the
  // wrong ones.
  int (*const log)(struct zyl_logger* logger, enum zyl_log_level log_level, zyl_log_subject_t subject,
                   const char* format, ...) __attribute__((format(printf, 4, 5)));
  // ZYL_LOGF calls this for each line, even those it then drops, so a slow implementation slows
  // disabled logging too.
  enum zyl_log_level (*const get_log_level)(struct zyl_logger* logger, zyl_log_subject_t subject);
  void (*const clean_up)(struct zyl_logger* logger);
  int (*set_log_level)(struct zyl_logger* logger, enum zyl_log_level level);
};

struct zyl_logger {
  const struct zyl_logger_vtable* vtable;
  struct zyl_allocator* allocator;
  void* p_impl;
};

struct zyl_logger_standard_options {
  enum zyl_log_level level;
  const char* filename;
  FILE* file;
};

// The log-site convention: nothing is formatted unless the subject's level
// admits the line.
#define ZYL_LOGF(log_level, subject, ...) \
  do { \
    struct zyl_logger* zyl_logger_at_site = zyl_logger_get(); \
    if (zyl_logger_at_site != nullptr && \
        zyl_logger_at_site->vtable->get_log_level(zyl_logger_at_site, (subject)) >= (log_level)) { \
      zyl_logger_at_site->vtable->log(zyl_logger_at_site, (log_level), (subject), __VA_ARGS__); \
    } \
  } while (0)

// The format arguments sit inside the level test and are not evaluated for a dropped line, so they
// must not carry needed side effects. The subject is evaluated twice for an admitted line.
#define ZYL_LOGF_FATAL(subject, ...) ZYL_LOGF(ZYL_LL_FATAL, subject, __VA_ARGS__)
#define ZYL_LOGF_ERROR(subject, ...) ZYL_LOGF(ZYL_LL_ERROR, subject, __VA_ARGS__)
#define ZYL_LOGF_WARN(subject, ...) ZYL_LOGF(ZYL_LL_WARN, subject, __VA_ARGS__)
#define ZYL_LOGF_INFO(subject, ...) ZYL_LOGF(ZYL_LL_INFO, subject, __VA_ARGS__)
#define ZYL_LOGF_DEBUG(subject, ...) ZYL_LOGF(ZYL_LL_DEBUG, subject, __VA_ARGS__)
#define ZYL_LOGF_TRACE(subject, ...) ZYL_LOGF(ZYL_LL_TRACE, subject, __VA_ARGS__)

void zyl_logger_set(struct zyl_logger* logger);
// A null result makes ZYL_LOGF do nothing. The macro uses the pointer without a lock or a
// reference, so a logger must stay alive until the log calls in progress have returned.
struct zyl_logger* zyl_logger_get(void);
void zyl_logger_clean_up(struct zyl_logger* logger);
int zyl_logger_set_log_level(struct zyl_logger* logger, enum zyl_log_level level);
int zyl_log_level_to_string(enum zyl_log_level log_level, const char** level_string);
int zyl_string_to_log_level(const char* level_string, enum zyl_log_level* log_level);
const char* zyl_log_subject_name(zyl_log_subject_t subject);
void zyl_register_log_subject_info_list(const struct zyl_log_subject_info_list* log_subject_list);
void zyl_unregister_log_subject_info_list(const struct zyl_log_subject_info_list* log_subject_list);
// The common library's subjects (slot 0).
const struct zyl_log_subject_info_list* zyl_common_log_subject_list(void);

int zyl_logger_init_standard(struct zyl_logger* logger, struct zyl_allocator* allocator,
                             const struct zyl_logger_standard_options* options);
int zyl_logger_init_noalloc(struct zyl_logger* logger, struct zyl_allocator* allocator,
                            const struct zyl_logger_standard_options* options);

// Formatter, channel and writer of the pipeline logger.
struct zyl_log_formatter;
struct zyl_log_formatter_vtable {
  // The string comes back through formatted_output, ready to be passed to a channel's send. args
  // may be used up by the call, so a caller that needs it again must va_copy it first.
  int (*const format)(struct zyl_log_formatter* formatter, struct zyl_string** formatted_output,
                      enum zyl_log_level level, zyl_log_subject_t subject, const char* format, va_list args);
  void (*const clean_up)(struct zyl_log_formatter* formatter);
};
struct zyl_log_formatter {
  const struct zyl_log_formatter_vtable* vtable;
  struct zyl_allocator* allocator;
  void* impl;
};
struct zyl_log_formatter_standard_options {
  enum zyl_date_format date_format;
};

struct zyl_log_writer;
struct zyl_log_writer_vtable {
  // The const string stays the property of the caller; a writer that needs the text later must
  // copy it.
  int (*const write)(struct zyl_log_writer* writer, const struct zyl_string* output);
  void (*const clean_up)(struct zyl_log_writer* writer);
};
struct zyl_log_writer {
  const struct zyl_log_writer_vtable* vtable;
  struct zyl_allocator* allocator;
  void* impl;
};
struct zyl_log_writer_file_options {
  const char* filename;
  FILE* file;
};

struct zyl_log_channel;
struct zyl_log_channel_vtable {
  // The channel takes ownership of the line.
  int (*const send)(struct zyl_log_channel* channel, struct zyl_string* output);
  void (*const clean_up)(struct zyl_log_channel* channel);
};
struct zyl_log_channel {
  const struct zyl_log_channel_vtable* vtable;
  struct zyl_allocator* allocator;
  // Held as a plain pointer, so the writer has to outlive the channel: clean up the channel first.
  struct zyl_log_writer* writer;
  void* impl;
};

int zyl_logger_init_from_external(struct zyl_logger* logger, struct zyl_allocator* allocator,
                                  struct zyl_log_formatter* formatter, struct zyl_log_channel* channel,
                                  struct zyl_log_writer* writer, enum zyl_log_level level);

int zyl_log_formatter_init_default(struct zyl_log_formatter* formatter, struct zyl_allocator* allocator,
                                   const struct zyl_log_formatter_standard_options* options);
void zyl_log_formatter_clean_up(struct zyl_log_formatter* formatter);

int zyl_log_channel_init_foreground(struct zyl_log_channel* channel, struct zyl_allocator* allocator,
                                    struct zyl_log_writer* writer);
int zyl_log_channel_init_background(struct zyl_log_channel* channel, struct zyl_allocator* allocator,
                                    struct zyl_log_writer* writer);
void zyl_log_channel_clean_up(struct zyl_log_channel* channel);

int zyl_log_writer_init_stdout(struct zyl_log_writer* writer, struct zyl_allocator* allocator);
int zyl_log_writer_init_stderr(struct zyl_log_writer* writer, struct zyl_allocator* allocator);
int zyl_log_writer_init_file(struct zyl_log_writer* writer, struct zyl_allocator* allocator,
                             const struct zyl_log_writer_file_options* options);
void zyl_log_writer_clean_up(struct zyl_log_writer* writer);

// The standard line: [LEVEL] [time] [thread] [subject] - message\n
struct zyl_logging_standard_formatting_data {
  size_t amount_written;
  size_t total_length;
  enum zyl_log_level level;
  const char* subject_name;
  const char* format;
  enum zyl_date_format date_format;
  struct zyl_allocator* allocator;
  char* log_line_buffer;
};

// The struct carries everything except the message arguments.
int zyl_format_standard_log_line(struct zyl_logging_standard_formatting_data* formatting_data, va_list args);
