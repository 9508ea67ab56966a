// The process trace, configured once from the environment variable "TR4CE".
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

// Mode word: TRACE_MODE_UNREAD until "TR4CE" is read, 0 when the trace is off,
// otherwise the level in the low byte and the flags above it. Atomic (relaxed
// loads) rather than a plain int: the SIGPROF toggle and the first check store
// it while other threads read it, which a plain int makes a data race; the off
// test is still one load and compare.
extern std::atomic<int32_t> talvik_trace_mode;

enum : int32_t {
    TRACE_MODE_UNREAD = 0x7FFFFFFF,
    TRACE_FLAG_FLUSH = 0x100,   // 'f'
    TRACE_FLAG_SECS = 0x200,    // 's'
    TRACE_FLAG_THREAD = 0x400,  // 't'
    TRACE_FLAG_NOFILE = 0x800,  // 'n'
    TRACE_FLAG_PID = 0x1000,    // 'p'
    TRACE_FLAG_LOCK = 0x2000,   // 'l'
    TRACE_FLAG_TAB = 0x4000,
    TRACE_FLAG_TIME = 0x8000,   // 'T'
};

// Reads "TR4CE" and sets up the mode, the stream and the lock. Keeps errno.
void _talvik_trace_check();

// Level test: reads the configuration first when it is still unread.
inline bool talvik_trace_enabled(int in_level)
{
    int32_t mode = talvik_trace_mode.load(std::memory_order_relaxed);
    if (mode == TRACE_MODE_UNREAD) {
        _talvik_trace_check();
        mode = talvik_trace_mode.load(std::memory_order_relaxed);
    }
    // A switched-off trace (0) enables no level, not even 0, and a negative
    // level is never a real one.
    return (mode & 0xFF) >= in_level && in_level >= 0 && mode != 0;
}

void talvik_trace(int in_level, const char* in_function, const char* in_file, int in_line,
                  const char* in_format, ...) __attribute__((format(printf, 5, 6)));
void talvik_trace_va(int in_level, const char* in_function, const char* in_file, int in_line,
                     const char* in_format, va_list in_args)
    __attribute__((format(printf, 5, 0)));

// Assemble one line and write it, without a level test.
void do_talvik_trace_va(const char* in_function, const char* in_file, int in_line, int in_errno,
                        unsigned char in_flush, const char* in_format, va_list in_args)
    __attribute__((format(printf, 6, 0)));
void do_talvik_trace(const char* in_function, const char* in_file, int in_line, int in_errno,
                     unsigned char in_flush, const char* in_format, ...)
    __attribute__((format(printf, 6, 7)));

// Names the process in every trace line (at most 98 characters).
void _talvik_trace_name(const char* in_name);

// Writes bytes to the trace stream as one element, under the trace lock.
void talvik_trace_write(const void* in_bytes, int in_length, int in_flush);

// Call stack into the trace ("Current stack trace:" and one line per frame).
void talvik_tstack(int in_level, const char* in_function, const char* in_file, int in_line);

// Hex dump into the trace: a header line and one row per 32 bytes.
void talvik_tdump(int in_level, const char* in_function, const char* in_file, int in_line,
                  const void* in_bytes, int in_length, const char* in_label);

// Call stack into any stream, without locking or trailer.
void talvik_stack(FILE* in_stream);

typedef void (*talvik_stack_writer)(FILE* in_stream, int in_lastLine, const char* in_format, ...);
void do_talvik_stack(FILE* in_stream, talvik_stack_writer in_writer);

// Fatal failure of the trace output. Does not return.
[[noreturn]] void talvik_trace_abort(const char* in_where, const char* in_what);

// Call-site forms: one load and compare when the trace is off.
#define TALVIK_TRACE(level, ...)                                                \
    do {                                                                        \
        if (talvik_trace_mode.load(std::memory_order_relaxed))                  \
            talvik_trace((level), __func__, __FILE__, __LINE__, __VA_ARGS__);   \
    } while (0)
#define TALVIK_TSTACK(level)                                                    \
    do {                                                                        \
        if (talvik_trace_enabled(level))                                        \
            talvik_tstack((level), __func__, __FILE__, __LINE__);               \
    } while (0)
