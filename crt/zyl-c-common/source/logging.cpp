// The process logger, level names, the subject registry, and the null,
// pipeline and no-allocation loggers.
#include "zyl/common/logging.h"

#include <errno.h>
#include <string.h>

#include "common_private.h"
#include "zyl/common/error.h"
#include "zyl/common/mutex.h"
#include "zyl/common/string.h"
#include "zyl/common/system_info.h"

namespace {

// Holds the process-wide logger and the loggers that can be installed as it. A logger is a vtable
// plus a private record, and the public calls go through that vtable, so callers need not know
// which kind they hold. The pipeline kind formats a line and hands it to a channel in front of a
// writer; the no-allocation kind formats on the stack and writes under a mutex. Neither log
// function compares levels, so filtering rests on the caller asking for the level first. Subject
// names come from a separate table of registered lists, indexed by the high bits of the subject
// id.
const char* const kLevelNames[ZYL_LL_COUNT] = {"NONE", "FATAL", "ERROR", "WARN", "INFO", "DEBUG", "TRACE"};

const size_t kSubjectSlots = 16;
// Null marks a range of ids with no list. The slots borrow the list pointers, so a list must
// outlive its registration. They are plain pointers without a lock, so the caller has to order
// registration before lookups on other threads.
const zyl_log_subject_info_list* s_subject_slots[kSubjectSlots] = {nullptr};

const zyl_log_subject_info s_common_subjects[] = {
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_COMMON_GENERAL, "zyl-c-common",
                                "Subject for zyl-c-common logging that doesn't belong to any particular category"),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_COMMON_TASK_SCHEDULER, "task-scheduler",
                                "Subject for task scheduler or task specific logging."),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_COMMON_THREAD, "thread", "Subject for logging thread related functions."),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_COMMON_MEMTRACE, "memtrace", "Output from the zyl_mem_trace_dump function"),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_COMMON_XML_PARSER, "xml-parser", "Subject for xml parser specific logging."),
};

const zyl_log_subject_info_list s_common_subject_list = {s_common_subjects, ZYL_ARRAY_SIZE(s_common_subjects)};

// The first entry's id picks the slot for the whole list, so a list must be non-empty and its ids
// must share the same high bits. An id of (3 << ZYL_LOG_SUBJECT_STRIDE_BITS) + 2 gives slot 3. A
// slot of 16 or more stops the process, since it would index past the table.
size_t SubjectSlot(const zyl_log_subject_info_list* list) {
  ZYL_FATAL_ASSERT(list);
  ZYL_FATAL_ASSERT(list->subject_list);
  ZYL_FATAL_ASSERT(list->count);
  const size_t slot = list->subject_list[0].subject_id >> ZYL_LOG_SUBJECT_STRIDE_BITS;
  if (slot >= kSubjectSlots) {
    fprintf(stderr, "Bad log subject slot index 0x%016llx\n", static_cast<unsigned long long>(slot));
    ZYL_FATAL_ASSERT(false);
  }
  return slot;
}

// The null logger: the default, wants nothing.
int NullLog(zyl_logger*, zyl_log_level, zyl_log_subject_t, const char*, ...) { return ZYL_OP_SUCCESS; }
zyl_log_level NullGetLevel(zyl_logger*, zyl_log_subject_t) { return ZYL_LL_NONE; }
void NullCleanUp(zyl_logger*) {}

// The null last entry means that the level cannot be set: zyl_logger_set_log_level then raises
// ZYL_ERROR_UNIMPLEMENTED.
const zyl_logger_vtable s_null_vtable = {NullLog, NullGetLevel, NullCleanUp, nullptr};
zyl_logger s_null_logger = {&s_null_vtable, nullptr, nullptr};

// Never null: it starts at the null logger, and zyl_logger_set puts that logger in place of a null
// argument.
zyl_logger* s_root_logger = &s_null_logger;

// Pipeline logger over a formatter, a channel and a writer.
struct logger_pipeline {
  // The three parts are owned or borrowed depending on which vtable the logger carries; the record
  // itself does not say.
  zyl_log_formatter* formatter;
  zyl_log_channel* channel;
  zyl_log_writer* writer;
  zyl_allocator* allocator;
  size_t level;  // one level for all subjects
};

int PipelineLog(zyl_logger* logger, zyl_log_level log_level, zyl_log_subject_t subject, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

int PipelineLog(zyl_logger* logger, zyl_log_level log_level, zyl_log_subject_t subject, const char* format, ...) {
  logger_pipeline* impl = static_cast<logger_pipeline*>(logger->p_impl);
  // Starts null so that a formatter which reports success without producing a line is still caught
  // below.
  zyl_string* line = nullptr;
  va_list args;
  va_start(args, format);
  const int rv = impl->formatter->vtable->format(impl->formatter, &line, log_level, subject, format, args);
  va_end(args);
  if (rv != ZYL_OP_SUCCESS || line == nullptr) {
    return ZYL_OP_ERR;
  }
  // Ownership of the line passes to the channel here, whether or not the send succeeds, so this
  // function must not read or release it afterwards.
  if (impl->channel->vtable->send(impl->channel, line) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;  // the channel has destroyed the line
  }
  return ZYL_OP_SUCCESS;
}

zyl_log_level PipelineGetLevel(zyl_logger* logger, zyl_log_subject_t) {
  const logger_pipeline* impl = static_cast<logger_pipeline*>(logger->p_impl);
  // Relaxed order is enough: the level guards no other data, and a thread that sees an old value
  // merely goes by the previous level a little longer.
  return static_cast<zyl_log_level>(__atomic_load_n(&impl->level, __ATOMIC_RELAXED));
}

int PipelineSetLevel(zyl_logger* logger, zyl_log_level level) {
  logger_pipeline* impl = static_cast<logger_pipeline*>(logger->p_impl);
  __atomic_store_n(&impl->level, static_cast<size_t>(level), __ATOMIC_SEQ_CST);
  return ZYL_OP_SUCCESS;
}

// Pairs with zyl_logger_init_standard, which allocated the three parts as well as the record. A
// null record means that clean-up has already run, so a second call does nothing.
void PipelineOwnedCleanUp(zyl_logger* logger) {
  logger_pipeline* impl = static_cast<logger_pipeline*>(logger->p_impl);
  if (impl == nullptr) {
    return;
  }
  // The channel first: it drains its queue into the writer.
  zyl_log_channel_clean_up(impl->channel);
  zyl_log_formatter_clean_up(impl->formatter);
  zyl_log_writer_clean_up(impl->writer);
  // The parts' records are allocations of their own, apart from what the clean-up calls above deal
  // with. The pipeline record goes last because the others are reached through it.
  zyl_mem_release(impl->allocator, impl->channel);
  zyl_mem_release(impl->allocator, impl->formatter);
  zyl_mem_release(impl->allocator, impl->writer);
  zyl_mem_release(impl->allocator, impl);
  logger->p_impl = nullptr;
}

// Pairs with zyl_logger_init_from_external. The formatter, channel and writer belong to the
// caller, so just the record is released here.
void PipelineExternalCleanUp(zyl_logger* logger) {
  logger_pipeline* impl = static_cast<logger_pipeline*>(logger->p_impl);
  if (impl != nullptr) {
    zyl_mem_release(impl->allocator, impl);
    logger->p_impl = nullptr;
  }
}

// The two tables differ only in their clean-up entry, which is how a logger remembers whether it
// owns its parts.
const zyl_logger_vtable s_pipeline_owned_vtable = {PipelineLog, PipelineGetLevel, PipelineOwnedCleanUp,
                                                   PipelineSetLevel};
const zyl_logger_vtable s_pipeline_external_vtable = {PipelineLog, PipelineGetLevel, PipelineExternalCleanUp,
                                                      PipelineSetLevel};

// No-allocation logger: formats on the stack and writes under its mutex.
struct noalloc_logger {
  zyl_allocator* allocator;
  FILE* file;
  // True only when the init function opened the file from a name; a stream passed in by the caller
  // stays open.
  bool should_close;
  size_t level;
  zyl_mutex lock;
};

const size_t kNoallocLineSize = 8192;

int NoallocLog(zyl_logger* logger, zyl_log_level log_level, zyl_log_subject_t subject, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

int NoallocLog(zyl_logger* logger, zyl_log_level log_level, zyl_log_subject_t subject, const char* format, ...) {
  noalloc_logger* impl = static_cast<noalloc_logger*>(logger->p_impl);
  // Each call needs 8192 bytes of the calling thread's stack. In return, threads format into their
  // own buffers and need the lock only for the write.
  char line[kNoallocLineSize];
  size_t written = 0;
  va_list args;
  va_start(args, format);
  const int rv = zyl_format_log_line_into(line, sizeof(line), log_level, subject, format, ZYL_DATE_FORMAT_ISO_8601,
                                          impl->allocator, args, &written);
  va_end(args);
  if (rv != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  zyl_mutex_lock(&impl->lock);
  int result = ZYL_OP_SUCCESS;
  // A short count means that the write failed. errno is read at once, before the unlock can change
  // it.
  if (fwrite(line, 1, written, impl->file) < written) {
    result = zyl_translate_and_raise_io_error(errno);
  } else {
    // Moves the line out of the stdio buffer now, so that it is not lost there if the process ends
    // abruptly.
    fflush(impl->file);
  }
  zyl_mutex_unlock(&impl->lock);
  return result;
}

zyl_log_level NoallocGetLevel(zyl_logger* logger, zyl_log_subject_t) {
  const noalloc_logger* impl = static_cast<noalloc_logger*>(logger->p_impl);
  return static_cast<zyl_log_level>(__atomic_load_n(&impl->level, __ATOMIC_RELAXED));
}

int NoallocSetLevel(zyl_logger* logger, zyl_log_level level) {
  noalloc_logger* impl = static_cast<noalloc_logger*>(logger->p_impl);
  __atomic_store_n(&impl->level, static_cast<size_t>(level), __ATOMIC_SEQ_CST);
  return ZYL_OP_SUCCESS;
}

void NoallocCleanUp(zyl_logger* logger) {
  noalloc_logger* impl = static_cast<noalloc_logger*>(logger->p_impl);
  if (impl == nullptr) {
    return;
  }
  if (impl->should_close && impl->file != nullptr) {
    fclose(impl->file);
  }
  zyl_mutex_clean_up(&impl->lock);
  zyl_mem_release(impl->allocator, impl);
  logger->p_impl = nullptr;
}

const zyl_logger_vtable s_noalloc_vtable = {NoallocLog, NoallocGetLevel, NoallocCleanUp, NoallocSetLevel};

}  // namespace

// Runtime threads read the process logger while an application may install
// its own, so the pointer is published atomically.
void zyl_logger_set(struct zyl_logger* logger) {
  // Release pairs with the acquire in zyl_logger_get: a thread that sees the new pointer also sees
  // the fields written before it was installed. The previous logger is not cleaned up; its owner
  // may do so only once no thread can still be using it.
  __atomic_store_n(&s_root_logger, logger != nullptr ? logger : &s_null_logger, __ATOMIC_RELEASE);
}

struct zyl_logger* zyl_logger_get(void) { return __atomic_load_n(&s_root_logger, __ATOMIC_ACQUIRE); }

// Leaves the process pointer alone. If this logger is installed, call zyl_logger_set(nullptr)
// first, or zyl_logger_get would go on returning a logger whose record is gone. A null logger is
// not accepted.
void zyl_logger_clean_up(struct zyl_logger* logger) { logger->vtable->clean_up(logger); }

int zyl_logger_set_log_level(struct zyl_logger* logger, enum zyl_log_level level) {
  if (logger == nullptr || logger->vtable == nullptr) {
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  if (logger->vtable->set_log_level == nullptr) {
    return zyl_raise_error(ZYL_ERROR_UNIMPLEMENTED);
  }
  return logger->vtable->set_log_level(logger, level);
}

// A null level_string turns the call into a plain range check.
int zyl_log_level_to_string(enum zyl_log_level log_level, const char** level_string) {
  if (log_level < ZYL_LL_NONE || log_level >= ZYL_LL_COUNT) {
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  if (level_string != nullptr) {
    *level_string = kLevelNames[log_level];
  }
  return ZYL_OP_SUCCESS;
}

int zyl_string_to_log_level(const char* level_string, enum zyl_log_level* log_level) {
  if (level_string == nullptr || log_level == nullptr) {
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  const zyl_byte_cursor text = zyl_byte_cursor_from_c_str(level_string);
  // Table index and enum value are the same number, so "warn" matches "WARN" at index 3 and yields
  // level 3. Reordering the names or the enum alone would break both conversions. Without a match
  // *log_level is left as it was.
  for (int i = 0; i < ZYL_LL_COUNT; ++i) {
    if (zyl_byte_cursor_eq_c_str_ignore_case(&text, kLevelNames[i])) {
      *log_level = static_cast<zyl_log_level>(i);
      return ZYL_OP_SUCCESS;
    }
  }
  return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
}

// Splits the id in two: the bits above the stride pick the slot, the rest the position in that
// slot's list. The id stored in the entry is not compared, so a list must keep its entries in id
// order without gaps.
const char* zyl_log_subject_name_or_null(uint32_t subject) {
  const size_t slot = subject >> ZYL_LOG_SUBJECT_STRIDE_BITS;
  if (slot >= kSubjectSlots || s_subject_slots[slot] == nullptr) {
    return nullptr;
  }
  const zyl_log_subject_info_list* list = s_subject_slots[slot];
  const size_t index = subject & (ZYL_LOG_SUBJECT_STRIDE - 1);
  if (index >= list->count) {
    return nullptr;
  }
  return list->subject_list[index].subject_name;
}

const char* zyl_log_subject_name(zyl_log_subject_t subject) {
  const char* name = zyl_log_subject_name_or_null(subject);
  return name != nullptr ? name : "Unknown";
}

// Keeps the pointer, not a copy, and replaces whatever list held the slot.
void zyl_register_log_subject_info_list(const struct zyl_log_subject_info_list* log_subject_list) {
  s_subject_slots[SubjectSlot(log_subject_list)] = log_subject_list;
}

void zyl_unregister_log_subject_info_list(const struct zyl_log_subject_info_list* log_subject_list) {
  s_subject_slots[SubjectSlot(log_subject_list)] = nullptr;
}

const struct zyl_log_subject_info_list* zyl_common_log_subject_list(void) { return &s_common_subject_list; }

// The parts must already be initialised and must outlive the logger. The logger is written only
// after the allocation succeeds, so a failure leaves it unchanged.
int zyl_logger_init_from_external(struct zyl_logger* logger, struct zyl_allocator* allocator,
                                  struct zyl_log_formatter* formatter, struct zyl_log_channel* channel,
                                  struct zyl_log_writer* writer, enum zyl_log_level level) {
  logger_pipeline* impl = static_cast<logger_pipeline*>(zyl_mem_calloc(allocator, 1, sizeof(logger_pipeline)));
  if (impl == nullptr) {
    return ZYL_OP_ERR;
  }
  impl->formatter = formatter;
  impl->channel = channel;
  impl->writer = writer;
  impl->allocator = allocator;
  impl->level = static_cast<size_t>(level);
  logger->vtable = &s_pipeline_external_vtable;
  logger->allocator = allocator;
  logger->p_impl = impl;
  return ZYL_OP_SUCCESS;
}

// Builds the writer, the formatter and then the channel, which needs the writer. A step that fails
// jumps to the label that undoes the steps before it. The logger is filled in last, so a failure
// leaves it unchanged.
int zyl_logger_init_standard(struct zyl_logger* logger, struct zyl_allocator* allocator,
                             const struct zyl_logger_standard_options* options) {
  logger_pipeline* impl = static_cast<logger_pipeline*>(zyl_mem_calloc(allocator, 1, sizeof(logger_pipeline)));
  if (impl == nullptr) {
    return ZYL_OP_ERR;
  }
  impl->allocator = allocator;
  impl->level = static_cast<size_t>(options->level);
  impl->writer = static_cast<zyl_log_writer*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_log_writer)));
  if (impl->writer == nullptr) {
    goto on_impl;
  }
  {
    // The braces keep this variable out of the labels' scope: C++ rejects a goto that jumps past
    // an initialised variable into its scope.
    zyl_log_writer_file_options file_options = {options->filename, options->file};
    if (zyl_log_writer_init_file(impl->writer, allocator, &file_options) != ZYL_OP_SUCCESS) {
      goto on_writer_record;
    }
  }
  impl->formatter = static_cast<zyl_log_formatter*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_log_formatter)));
  if (impl->formatter == nullptr) {
    goto on_writer;
  }
  {
    zyl_log_formatter_standard_options formatter_options = {ZYL_DATE_FORMAT_ISO_8601};
    if (zyl_log_formatter_init_default(impl->formatter, allocator, &formatter_options) != ZYL_OP_SUCCESS) {
      goto on_formatter_record;
    }
  }
  impl->channel = static_cast<zyl_log_channel*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_log_channel)));
  if (impl->channel == nullptr) {
    goto on_formatter;
  }
  if (zyl_log_channel_init_background(impl->channel, allocator, impl->writer) != ZYL_OP_SUCCESS) {
    goto on_channel_record;
  }
  logger->vtable = &s_pipeline_owned_vtable;
  logger->allocator = allocator;
  logger->p_impl = impl;
  return ZYL_OP_SUCCESS;

// The labels fall through, undoing the steps in reverse. If the channel's init fails, its record
// is released without a clean-up, then the formatter and the writer are each cleaned up and
// released, then the pipeline record. If the writer's init fails, entry is at on_writer_record and
// only two releases run.
on_channel_record:
  zyl_mem_release(allocator, impl->channel);
on_formatter:
  zyl_log_formatter_clean_up(impl->formatter);
on_formatter_record:
  zyl_mem_release(allocator, impl->formatter);
on_writer:
  zyl_log_writer_clean_up(impl->writer);
on_writer_record:
  zyl_mem_release(allocator, impl->writer);
on_impl:
  zyl_mem_release(allocator, impl);
  return ZYL_OP_ERR;
}

// A given file wins over a filename and is not closed by the logger. With only a filename the file
// is opened with "w", which empties an existing one.
int zyl_logger_init_noalloc(struct zyl_logger* logger, struct zyl_allocator* allocator,
                            const struct zyl_logger_standard_options* options) {
  noalloc_logger* impl = static_cast<noalloc_logger*>(zyl_mem_calloc(allocator, 1, sizeof(noalloc_logger)));
  if (impl == nullptr) {
    return ZYL_OP_ERR;
  }
  if (zyl_mutex_init(&impl->lock) != ZYL_OP_SUCCESS) {
    zyl_mem_release(allocator, impl);
    return ZYL_OP_ERR;
  }
  if (options->file != nullptr) {
    impl->file = options->file;
    impl->should_close = false;
  } else {
    impl->file = options->filename != nullptr ? zyl_fopen(options->filename, "w") : nullptr;
    if (impl->file == nullptr) {
      // A logger that cannot write is refused rather than silently mute.
      const int saved = options->filename != nullptr ? errno : EINVAL;
      zyl_mutex_clean_up(&impl->lock);
      zyl_mem_release(allocator, impl);
      return zyl_translate_and_raise_io_error(saved);
    }
    impl->should_close = true;
  }
  impl->allocator = allocator;
  impl->level = static_cast<size_t>(options->level);
  logger->vtable = &s_noalloc_vtable;
  logger->allocator = allocator;
  logger->p_impl = impl;
  return ZYL_OP_SUCCESS;
}
