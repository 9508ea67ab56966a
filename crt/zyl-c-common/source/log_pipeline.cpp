// The parts of the pipeline logger: the standard line format, the default
// formatter, the foreground and background channels and the file writers.
#include <errno.h>
#include <stddef.h>
#include <string.h>

#include "common_private.h"
#include "zyl/common/array_list.h"
#include "zyl/common/error.h"
#include "zyl/common/logging.h"
#include "zyl/common/mutex.h"
#include "zyl/common/string.h"
#include "zyl/common/system_info.h"
#include "zyl/common/thread.h"

namespace {

// Turns a log message into one newline-ended line and carries it to a file. The formatter measures
// the message, allocates a string and has the line formatter fill it; a channel takes over such a
// string, hands it to its writer and destroys it. The foreground channel writes in the calling
// thread under a mutex, while the background one queues lines for a single writer thread. A
// channel only borrows its writer, so a background channel has to be cleaned up before the writer
// is.
thread_local char tl_thread_id_text[9];
thread_local bool tl_thread_id_ready = false;

// The id is turned into text once per thread and then served from thread-local storage, so no lock
// is needed; the pointer is good only while the calling thread lives.
const char* CurrentThreadIdText() {
  if (!tl_thread_id_ready) {
    zyl_thread_id_t_to_string(zyl_thread_current_thread_id(), tl_thread_id_text, sizeof(tl_thread_id_text));
    tl_thread_id_ready = true;
  }
  return tl_thread_id_text;
}

// Writes into the text space (capacity - 1 bytes, the last byte is kept for
// the newline); false when the text space is used up (the line is cut).
struct LineWriter {
  char* buffer;
  size_t text_space;
  size_t written;

  // Returns -1 for a formatting failure, 0 when cut, 1 when whole.
  int Append(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    const int rv = AppendV(format, args);
    va_end(args);
    return rv;
  }

  int AppendV(const char* format, va_list args) {
    const size_t room = text_space - written;
    // The extra byte lets vsnprintf put its NUL where the newline will go. With text_space 20 and
    // written 15, room is 5: a 4-byte piece moves written to 19 and returns 1, while a piece of 5
    // or 9 bytes fills up to 20 and returns 0, so an exact fill also ends the line.
    const int n = vsnprintf(buffer + written, room + 1, format, args);
    if (n < 0) {
      return -1;
    }
    if (static_cast<size_t>(n) >= room) {
      written = text_space;
      return 0;
    }
    written += static_cast<size_t>(n);
    return 1;
  }
};

}  // namespace

// Builds level, time, thread id, optional subject and message piece by piece, going on only while
// rv is positive. A cut line is still a success: the remaining pieces are skipped and the newline
// is added, so a total_length of 1 yields just the newline. On an error amount_written stays 0,
// whatever the buffer already holds.
int zyl_format_standard_log_line(struct zyl_logging_standard_formatting_data* formatting_data, va_list args) {
  zyl_logging_standard_formatting_data* data = formatting_data;
  data->amount_written = 0;
  // Zero is refused because the subtraction below would wrap around to a huge text space.
  if (data->total_length == 0) {
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  const char* level_name = nullptr;
  if (zyl_log_level_to_string(data->level, &level_name) != ZYL_OP_SUCCESS) {
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  LineWriter w = {data->log_line_buffer, data->total_length - 1, 0};
  int rv = w.Append("[%s] [", level_name);
  if (rv > 0) {
    zyl_date_time now;
    zyl_date_time_init_now(&now);
    // The text space plus the byte kept for the newline takes strftime's NUL.
    zyl_byte_buf time_buf = zyl_byte_buf_from_empty_array(w.buffer + w.written, w.text_space - w.written + 1);
    if (zyl_date_time_to_utc_time_str(&now, data->date_format, &time_buf) != ZYL_OP_SUCCESS) {
      return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    }
    w.written += time_buf.len;
    // The time buffer was one byte larger than the text space, so the length is clamped to keep
    // the newline's byte free.
    if (w.written > w.text_space) {
      w.written = w.text_space;
    }
    rv = w.written < w.text_space ? 1 : 0;
  }
  if (rv > 0) {
    rv = w.Append("] [%s] ", CurrentThreadIdText());
  }
  if (rv > 0 && data->subject_name != nullptr) {
    rv = w.Append("[%s]", data->subject_name);
  }
  if (rv > 0) {
    rv = w.Append(" - ");
  }
  if (rv > 0) {
    rv = w.AppendV(data->format, args);
  }
  if (rv < 0) {
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  // No NUL follows the newline, so amount_written is what tells the caller where the line ends.
  data->log_line_buffer[w.written] = '\n';
  data->amount_written = w.written + 1;
  return ZYL_OP_SUCCESS;
}

// The newline counts towards capacity, and *written is set to 0 when formatting fails.
int zyl_format_log_line_into(char* buffer, size_t capacity, enum zyl_log_level level, zyl_log_subject_t subject,
                             const char* format, enum zyl_date_format date_format, struct zyl_allocator* allocator,
                             va_list args, size_t* written) {
  zyl_logging_standard_formatting_data data;
  memset(&data, 0, sizeof(data));
  data.total_length = capacity;
  data.level = level;
  data.subject_name = zyl_log_subject_name_or_null(subject);
  data.format = format;
  data.date_format = date_format;
  data.allocator = allocator;
  data.log_line_buffer = buffer;
  const int rv = zyl_format_standard_log_line(&data, args);
  *written = data.amount_written;
  return rv;
}

// Default formatter.
namespace {

struct default_formatter {
  zyl_date_format date_format;
};

// Room for the parts of a line other than the message and the subject name.
const size_t kLineOverhead = 145;

// Formats twice, first to learn the message length and then into a string of the right size. On
// success the caller owns *formatted_output; on failure nothing is stored there.
int DefaultFormat(zyl_log_formatter* formatter, zyl_string** formatted_output, zyl_log_level level,
                  zyl_log_subject_t subject, const char* format, va_list args) {
  if (formatted_output == nullptr) {
    return ZYL_OP_ERR;
  }
  const default_formatter* impl = static_cast<default_formatter*>(formatter->impl);
  va_list measure;
  // Measuring uses up a va_list, and args is needed again for the real formatting.
  va_copy(measure, args);
  const int message_len = vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (message_len < 0) {
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  const char* subject_name = zyl_log_subject_name_or_null(subject);
  // A 20-byte message with a 7-byte subject name gives 20 + 7 + 145 = 172. The allocation gets one
  // zeroed byte more, which leaves a NUL after the line even when all of the capacity is used.
  const size_t capacity =
      static_cast<size_t>(message_len) + (subject_name != nullptr ? strlen(subject_name) : 0) + kLineOverhead;
  zyl_string* line =
      static_cast<zyl_string*>(zyl_mem_calloc(formatter->allocator, 1, offsetof(zyl_string, bytes) + capacity + 1));
  if (line == nullptr) {
    return ZYL_OP_ERR;
  }
  line->allocator = formatter->allocator;
  size_t written = 0;
  if (zyl_format_log_line_into(const_cast<char*>(zyl_string_c_str(line)), capacity, level, subject, format,
                               impl->date_format, formatter->allocator, args, &written) != ZYL_OP_SUCCESS) {
    zyl_mem_release(formatter->allocator, line);
    return ZYL_OP_ERR;
  }
  line->len = written;
  *formatted_output = line;
  return ZYL_OP_SUCCESS;
}

void DefaultFormatterCleanUp(zyl_log_formatter* formatter) {
  zyl_mem_release(formatter->allocator, formatter->impl);
  formatter->impl = nullptr;
}

const zyl_log_formatter_vtable s_default_formatter_vtable = {DefaultFormat, DefaultFormatterCleanUp};

}  // namespace

int zyl_log_formatter_init_default(struct zyl_log_formatter* formatter, struct zyl_allocator* allocator,
                                   const struct zyl_log_formatter_standard_options* options) {
  default_formatter* impl = static_cast<default_formatter*>(zyl_mem_calloc(allocator, 1, sizeof(default_formatter)));
  if (impl == nullptr) {
    return ZYL_OP_ERR;
  }
  impl->date_format = options->date_format;
  formatter->vtable = &s_default_formatter_vtable;
  formatter->allocator = allocator;
  formatter->impl = impl;
  return ZYL_OP_SUCCESS;
}

void zyl_log_formatter_clean_up(struct zyl_log_formatter* formatter) {
  if (formatter->vtable != nullptr && formatter->vtable->clean_up != nullptr) {
    formatter->vtable->clean_up(formatter);
  }
}

// Channels.
namespace {

struct foreground_channel {
  zyl_mutex sync;
};

// Takes ownership of the line and destroys it whatever the writer returned. The lock covers the
// write, so lines from several threads sharing the channel don't mix.
int ForegroundSend(zyl_log_channel* channel, zyl_string* line) {
  foreground_channel* impl = static_cast<foreground_channel*>(channel->impl);
  zyl_mutex_lock(&impl->sync);
  channel->writer->vtable->write(channel->writer, line);
  zyl_mutex_unlock(&impl->sync);
  zyl_string_destroy(line);
  return ZYL_OP_SUCCESS;
}

void ForegroundCleanUp(zyl_log_channel* channel) {
  foreground_channel* impl = static_cast<foreground_channel*>(channel->impl);
  if (impl != nullptr) {
    zyl_mutex_clean_up(&impl->sync);
    zyl_mem_release(channel->allocator, impl);
    channel->impl = nullptr;
  }
}

const zyl_log_channel_vtable s_foreground_vtable = {ForegroundSend, ForegroundCleanUp};

// The mutex guards pending_log_lines and finished. The writer thread alone uses writing_log_lines
// until it is joined, so it reads that list without the lock.
struct background_channel {
  zyl_mutex sync;
  zyl_thread background_thread;
  zyl_array_list pending_log_lines;
  // The writer thread's list, made here so the thread itself never allocates.
  zyl_array_list writing_log_lines;
  zyl_condition_variable pending_line_signal;
  bool finished;
};

bool HasWorkOrFinished(void* ctx) {
  const background_channel* impl = static_cast<background_channel*>(ctx);
  return impl->finished || zyl_array_list_length(&impl->pending_log_lines) > 0;
}

void BackgroundThreadMain(void* arg) {
  zyl_log_channel* channel = static_cast<zyl_log_channel*>(arg);
  background_channel* impl = static_cast<background_channel*>(channel->impl);
  zyl_array_list& lines = impl->writing_log_lines;
  for (;;) {
    zyl_mutex_lock(&impl->sync);
    zyl_condition_variable_wait_pred(&impl->pending_line_signal, &impl->sync, HasWorkOrFinished, impl);
    // An empty queue here means finished is set, since the predicate lets the thread through for
    // no other reason. Testing the queue rather than the flag gets the lines already queued
    // written before the thread leaves.
    if (zyl_array_list_length(&impl->pending_log_lines) == 0) {
      zyl_mutex_unlock(&impl->sync);
      break;
    }
    // Swapping keeps the lock short: with 3 lines pending, the thread takes those 3 and leaves an
    // empty list, and 2 lines sent during the file writes wait for the next round.
    zyl_array_list_swap_contents(&impl->pending_log_lines, &lines);
    zyl_mutex_unlock(&impl->sync);
    const size_t count = zyl_array_list_length(&lines);
    for (size_t i = 0; i < count; ++i) {
      zyl_string* line = nullptr;
      zyl_array_list_get_at(&lines, &line, i);
      channel->writer->vtable->write(channel->writer, line);
      zyl_string_destroy(line);
    }
    // The strings are destroyed by now, and without this the next swap would hand the senders a
    // queue of stale pointers.
    zyl_array_list_clear(&lines);
  }
}

// Takes ownership even on failure, when the line is destroyed here, so the caller must not touch
// it afterwards. Success means queued, not written.
int BackgroundSend(zyl_log_channel* channel, zyl_string* line) {
  background_channel* impl = static_cast<background_channel*>(channel->impl);
  zyl_mutex_lock(&impl->sync);
  if (zyl_array_list_push_back(&impl->pending_log_lines, &line) != ZYL_OP_SUCCESS) {
    zyl_mutex_unlock(&impl->sync);
    zyl_string_destroy(line);
    return ZYL_OP_ERR;
  }
  zyl_condition_variable_notify_one(&impl->pending_line_signal);
  zyl_mutex_unlock(&impl->sync);
  return ZYL_OP_SUCCESS;
}

void BackgroundCleanUp(zyl_log_channel* channel) {
  background_channel* impl = static_cast<background_channel*>(channel->impl);
  if (impl == nullptr) {
    return;
  }
  // The flag changes under the lock so that the writer can't test the predicate, miss the
  // notification and then sleep for good, which would hang the join.
  zyl_mutex_lock(&impl->sync);
  impl->finished = true;
  zyl_condition_variable_notify_one(&impl->pending_line_signal);
  zyl_mutex_unlock(&impl->sync);
  // The writer drains the queue before it ends, and it uses the lists, the mutex and impl until
  // then, so they are torn down only after the join.
  zyl_thread_join(&impl->background_thread);
  zyl_thread_clean_up(&impl->background_thread);
  // Lines sent after the writer left (none in correct use) are still freed.
  const size_t count = zyl_array_list_length(&impl->pending_log_lines);
  for (size_t i = 0; i < count; ++i) {
    zyl_string* line = nullptr;
    zyl_array_list_get_at(&impl->pending_log_lines, &line, i);
    zyl_string_destroy(line);
  }
  zyl_array_list_clean_up(&impl->pending_log_lines);
  zyl_array_list_clean_up(&impl->writing_log_lines);
  zyl_condition_variable_clean_up(&impl->pending_line_signal);
  zyl_mutex_clean_up(&impl->sync);
  zyl_mem_release(channel->allocator, impl);
  channel->impl = nullptr;
}

const zyl_log_channel_vtable s_background_vtable = {BackgroundSend, BackgroundCleanUp};

}  // namespace

int zyl_log_channel_init_foreground(struct zyl_log_channel* channel, struct zyl_allocator* allocator,
                                    struct zyl_log_writer* writer) {
  foreground_channel* impl = static_cast<foreground_channel*>(zyl_mem_calloc(allocator, 1, sizeof(foreground_channel)));
  if (impl == nullptr) {
    return ZYL_OP_ERR;
  }
  if (zyl_mutex_init(&impl->sync) != ZYL_OP_SUCCESS) {
    zyl_mem_release(allocator, impl);
    return ZYL_OP_ERR;
  }
  channel->vtable = &s_foreground_vtable;
  channel->allocator = allocator;
  channel->writer = writer;
  channel->impl = impl;
  return ZYL_OP_SUCCESS;
}

// The writer thread keeps the channel pointer and uses the log writer, so both must stay alive and
// in place until the channel is cleaned up.
int zyl_log_channel_init_background(struct zyl_log_channel* channel, struct zyl_allocator* allocator,
                                    struct zyl_log_writer* writer) {
  background_channel* impl = static_cast<background_channel*>(zyl_mem_calloc(allocator, 1, sizeof(background_channel)));
  if (impl == nullptr) {
    return ZYL_OP_ERR;
  }
  if (zyl_mutex_init(&impl->sync) != ZYL_OP_SUCCESS) {
    goto on_impl;
  }
  if (zyl_array_list_init_dynamic(&impl->pending_log_lines, allocator, 10, sizeof(zyl_string*)) != ZYL_OP_SUCCESS) {
    goto on_mutex;
  }
  if (zyl_array_list_init_dynamic(&impl->writing_log_lines, allocator, 10, sizeof(zyl_string*)) != ZYL_OP_SUCCESS) {
    goto on_list;
  }
  if (zyl_condition_variable_init(&impl->pending_line_signal) != ZYL_OP_SUCCESS) {
    goto on_writing_list;
  }
  zyl_thread_init(&impl->background_thread, allocator);
  // The new thread reads these fields as soon as it runs, so they are filled in before the launch.
  channel->vtable = &s_background_vtable;
  channel->allocator = allocator;
  channel->writer = writer;
  channel->impl = impl;
  {
    // Pinned to processor 0, which also asks for the preferred memory policy.
    zyl_thread_options options = {0, 0, ZYL_TJS_MANUAL};
    if (zyl_thread_launch(&impl->background_thread, BackgroundThreadMain, channel, &options) != ZYL_OP_SUCCESS) {
      // A process whose CPU set leaves out processor 0 still gets its logger.
      if (zyl_last_error() != ZYL_ERROR_THREAD_INVALID_SETTINGS) {
        goto on_cond;
      }
      zyl_thread_init(&impl->background_thread, allocator);
      options.cpu_id = -1;
      if (zyl_thread_launch(&impl->background_thread, BackgroundThreadMain, channel, &options) != ZYL_OP_SUCCESS) {
        goto on_cond;
      }
    }
  }
  return ZYL_OP_SUCCESS;

// The labels undo the setup in reverse and fall through: if the writing list can't be made, the
// jump to on_list frees the pending list, then the mutex, then impl.
on_cond:
  zyl_condition_variable_clean_up(&impl->pending_line_signal);
on_writing_list:
  zyl_array_list_clean_up(&impl->writing_log_lines);
on_list:
  zyl_array_list_clean_up(&impl->pending_log_lines);
on_mutex:
  zyl_mutex_clean_up(&impl->sync);
on_impl:
  zyl_mem_release(allocator, impl);
  // After a failed launch the vtable is already set, and the null impl makes BackgroundCleanUp
  // return at once.
  channel->impl = nullptr;
  return ZYL_OP_ERR;
}

void zyl_log_channel_clean_up(struct zyl_log_channel* channel) {
  if (channel->vtable != nullptr && channel->vtable->clean_up != nullptr) {
    channel->vtable->clean_up(channel);
  }
}

// Writers.
namespace {

struct file_writer {
  FILE* log_file;
  bool close_file_on_cleanup;
};

// Takes no lock of its own; the channels see to it that one thread at a time writes. An empty line
// writes nothing and still succeeds.
int FileWrite(zyl_log_writer* writer, const zyl_string* output) {
  file_writer* impl = static_cast<file_writer*>(writer->impl);
  if (fwrite(zyl_string_bytes(output), 1, output->len, impl->log_file) < output->len) {
    return zyl_translate_and_raise_io_error(errno);
  }
  // Flushing each line moves it out of the stdio buffer, so it isn't lost if the process ends
  // abruptly.
  fflush(impl->log_file);
  return ZYL_OP_SUCCESS;
}

void FileCleanUp(zyl_log_writer* writer) {
  file_writer* impl = static_cast<file_writer*>(writer->impl);
  if (impl == nullptr) {
    return;
  }
  // Only a file opened here by name is closed; a stream that was passed in, such as stdout, stays
  // open.
  if (impl->close_file_on_cleanup && impl->log_file != nullptr) {
    fclose(impl->log_file);
  }
  zyl_mem_release(writer->allocator, impl);
  writer->impl = nullptr;
}

const zyl_log_writer_vtable s_file_writer_vtable = {FileWrite, FileCleanUp};

// A filename takes precedence over file, and its "a+" mode creates a missing file and appends to
// an existing one. The writer struct is filled in only once nothing can fail any more.
int InitFileWriter(zyl_log_writer* writer, zyl_allocator* allocator, FILE* file, const char* filename) {
  file_writer* impl = static_cast<file_writer*>(zyl_mem_calloc(allocator, 1, sizeof(file_writer)));
  if (impl == nullptr) {
    return ZYL_OP_ERR;
  }
  if (filename != nullptr) {
    impl->log_file = zyl_fopen(filename, "a+");
    if (impl->log_file == nullptr) {
      // Saved first, because the release may change errno.
      const int saved = errno;
      zyl_mem_release(allocator, impl);
      return zyl_translate_and_raise_io_error(saved);
    }
    impl->close_file_on_cleanup = true;
  } else {
    impl->log_file = file;
  }
  writer->vtable = &s_file_writer_vtable;
  writer->allocator = allocator;
  writer->impl = impl;
  return ZYL_OP_SUCCESS;
}

}  // namespace

int zyl_log_writer_init_stdout(struct zyl_log_writer* writer, struct zyl_allocator* allocator) {
  if (stdout == nullptr) {
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  return InitFileWriter(writer, allocator, stdout, nullptr);
}

int zyl_log_writer_init_stderr(struct zyl_log_writer* writer, struct zyl_allocator* allocator) {
  if (stderr == nullptr) {
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  return InitFileWriter(writer, allocator, stderr, nullptr);
}

int zyl_log_writer_init_file(struct zyl_log_writer* writer, struct zyl_allocator* allocator,
                             const struct zyl_log_writer_file_options* options) {
  // Exactly one of the two must be set: the null tests agree, and the call is refused, both when
  // neither is given and when both are.
  if ((options->filename == nullptr) == (options->file == nullptr)) {
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  return InitFileWriter(writer, allocator, options->file, options->filename);
}

// A zeroed writer has no vtable and is passed over.
void zyl_log_writer_clean_up(struct zyl_log_writer* writer) {
  if (writer->vtable != nullptr && writer->vtable->clean_up != nullptr) {
    writer->vtable->clean_up(writer);
  }
}
