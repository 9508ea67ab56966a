// The process trace.
#include "trace.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/time.h>
#include <unistd.h>

#include "buf.h"
#include "hexrow.h"
#include "tstring.h"

std::atomic<int32_t> talvik_trace_mode{TRACE_MODE_UNREAD};

namespace {

const char* const TRACE_VARIABLE = "TR4CE";

std::atomic<int32_t> save_mode{0};
FILE* talvik_trace_file = nullptr;
pthread_mutex_t* talvik_trace_lock = nullptr;
char trace_name[99];
double trace_start = 0;
char s_lineBuffer[4096];
// Held while the variable is read: a trace call on another thread that meets
// the unread word during start-up waits, so the stream is opened once.
pthread_mutex_t s_checkLock = PTHREAD_MUTEX_INITIALIZER;

double NowSeconds()
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return (double)tv.tv_sec + (double)tv.tv_usec * 1e-6;
}

unsigned ThreadTag()
{
    uint32_t id = (uint32_t)(uintptr_t)pthread_self();
    return (id ^ (id >> 16)) & 0xFFFFu;
}

int32_t Mode() { return talvik_trace_mode.load(std::memory_order_relaxed); }

void on_sigprof(int)
{
    int32_t mode = talvik_trace_mode.load();
    if (mode == TRACE_MODE_UNREAD)
        return;
    int32_t parked = save_mode.exchange(mode);
    talvik_trace_mode.store(parked);
}

struct TraceLockHolder {
    TraceLockHolder()
    {
        if (!talvik_trace_lock)
            return;
        pthread_mutex_t* lock = talvik_trace_lock;
        pthread_mutex_lock(lock);
        m_lock = lock;
        TOOL_ASSERT(talvik_trace_lock);
        if (flock(fileno(talvik_trace_file), LOCK_EX) != 0)
            talvik_trace_abort("talvik_trace_lock_file", "lock");
    }
    ~TraceLockHolder()
    {
        if (!m_lock)
            return;
        if (flock(fileno(talvik_trace_file), LOCK_UN) != 0)
            talvik_trace_abort("talvik_trace_lock_file", "unlock");
        pthread_mutex_unlock(m_lock);
    }
    pthread_mutex_t* m_lock = nullptr;
};

void FlushIfAsked()
{
    if ((Mode() & TRACE_FLAG_FLUSH) && fflush(talvik_trace_file) != 0)
        talvik_trace_abort("talvik_trace_flush", "flush");
}

FILE* TraceStream() { return talvik_trace_file ? talvik_trace_file : stderr; }

// One stack line: into the trace (thread tag, line end, trace lock) or into a
// plain stream (line end only).
void WriteStackLine(const char* in_where, FILE* in_stream, bool in_toTrace, int in_lastLine,
                    const char* in_format, va_list in_args) __attribute__((format(printf, 5, 0)));
void WriteStackLine(const char* in_where, FILE* in_stream, bool in_toTrace, int in_lastLine,
                    const char* in_format, va_list in_args)
{
    void* block = _malloca_nothrow(buf_local_max);
    if (!block)
        talvik_trace_abort(in_where, "buf_auto");
    BUF line;
    buf_auto_init(&line, block, buf_local_max);
    buf_vprintf(&line, in_format, in_args);
    if (in_toTrace) {
        buf_printf(&line, " #%04X\n", ThreadTag());
        talvik_trace_write(buf_head(&line), (int)buf_length(&line), in_lastLine);
    } else {
        buf_printf(&line, "\n");
        fwrite(buf_head(&line), 1, buf_length(&line), in_stream);
    }
    buf_auto_release(&line, block);
}

void WriteStackLineToTrace(FILE* in_stream, int in_lastLine, const char* in_format, ...)
    __attribute__((format(printf, 3, 4)));
void WriteStackLineToTrace(FILE* in_stream, int in_lastLine, const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    WriteStackLine(__func__, in_stream, true, in_lastLine, in_format, args);
    va_end(args);
}

void WriteStackLineToStream(FILE* in_stream, int in_lastLine, const char* in_format, ...)
    __attribute__((format(printf, 3, 4)));
void WriteStackLineToStream(FILE* in_stream, int in_lastLine, const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    WriteStackLine(__func__, in_stream, false, in_lastLine, in_format, args);
    va_end(args);
}

struct TraceInit {
    TraceInit()
    {
        if (Mode() == TRACE_MODE_UNREAD)
            _talvik_trace_check();
    }
} s_traceInit;

}  // namespace

void _talvik_trace_check()
{
    int savedErrno = errno;
    pthread_mutex_lock(&s_checkLock);
    if (Mode() != TRACE_MODE_UNREAD) {
        pthread_mutex_unlock(&s_checkLock);
        errno = savedErrno;
        return;
    }
    char* value = Talvik::talvik_getenv(TRACE_VARIABLE);
    if (!value) {
        talvik_trace_mode.store(0);
        pthread_mutex_unlock(&s_checkLock);
        errno = savedErrno;
        return;
    }
    int32_t mode = (int32_t)strtol(value, nullptr, 10);
    if (mode != 0) {
        if (trace_start == 0)
            trace_start = NowSeconds();
        const char* colon = strchr(value, ':');
        size_t flagLen = colon ? (size_t)(colon - value) : strlen(value);
        static const struct {
            char letter;
            int32_t bit;
        } letters[] = {{'f', TRACE_FLAG_FLUSH}, {'s', TRACE_FLAG_SECS}, {'t', TRACE_FLAG_THREAD},
                       {'n', TRACE_FLAG_NOFILE}, {'p', TRACE_FLAG_PID}, {'l', TRACE_FLAG_LOCK},
                       {'T', TRACE_FLAG_TIME}};
        for (const auto& l : letters)
            if (memchr(value, l.letter, flagLen))
                mode |= l.bit;

        struct sigaction sa, old;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = on_sigprof;
        sigemptyset(&sa.sa_mask);
        if (sigaction(SIGPROF, &sa, &old) == 0 && old.sa_handler != SIG_DFL)
            sigaction(SIGPROF, &old, nullptr);

        if (!talvik_trace_file) {
            if (colon) {
                const char* path = colon + 1;
                talvik_trace_file = fopen(path, "ae");
                if (!talvik_trace_file) {
                    fprintf(stderr, "Failed to open \"%s\" for %s, reverting to stderr: %s\n", path,
                            TRACE_VARIABLE, errname(errno));
                    talvik_trace_file = stderr;
                }
            } else {
                talvik_trace_file = stderr;
            }
        }
        if (talvik_trace_file == stderr)
            mode &= ~TRACE_FLAG_LOCK;
        if (mode & TRACE_FLAG_LOCK) {
            setvbuf(talvik_trace_file, nullptr, _IONBF, 0);
            pthread_mutexattr_t attr;
            pthread_mutexattr_init(&attr);
            pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
            pthread_mutex_t* lock = static_cast<pthread_mutex_t*>(malloc(sizeof(pthread_mutex_t)));
            if (lock && pthread_mutex_init(lock, &attr) == 0)
                talvik_trace_lock = lock;
            else
                free(lock);
            pthread_mutexattr_destroy(&attr);
        } else if (mode & TRACE_FLAG_FLUSH) {
            setvbuf(talvik_trace_file, s_lineBuffer, _IOLBF, sizeof s_lineBuffer);
        }
    }
    talvik_trace_mode.store(mode);
    pthread_mutex_unlock(&s_checkLock);
    if (mode != 0 && !(mode & TRACE_FLAG_NOFILE))
        talvik_trace(1, __func__, __FILE__, __LINE__, "Starting to trace with %s=\"%s\" from PID=%d\n",
                     TRACE_VARIABLE, value, (int)getpid());
    free(value);
    errno = savedErrno;
}

void _talvik_trace_name(const char* in_name)
{
    bytecopy(trace_name, sizeof trace_name, in_name, (unsigned int)strlen(in_name) + 1);
}

void talvik_trace(int in_level, const char* in_function, const char* in_file, int in_line,
                  const char* in_format, ...)
{
    if (!talvik_trace_enabled(in_level))
        return;
    va_list args;
    va_start(args, in_format);
    talvik_trace_va(in_level, in_function, in_file, in_line, in_format, args);
    va_end(args);
}

void talvik_trace_va(int in_level, const char* in_function, const char* in_file, int in_line,
                     const char* in_format, va_list in_args)
{
    int savedErrno = errno;
    if (talvik_trace_enabled(in_level))
        do_talvik_trace_va(in_function, in_file, in_line, savedErrno, 1, in_format, in_args);
    errno = savedErrno;
}

void do_talvik_trace(const char* in_function, const char* in_file, int in_line, int in_errno,
                     unsigned char in_flush, const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    do_talvik_trace_va(in_function, in_file, in_line, in_errno, in_flush, in_format, args);
    va_end(args);
}

void do_talvik_trace_va(const char* in_function, const char* in_file, int in_line, int in_errno,
                        unsigned char in_flush, const char* in_format, va_list in_args)
{
    const char* function = in_function ? in_function : "?";
    const char* file = in_file ? in_file : "?";
    if (function[0] == '`') {
        const char* quote = strstr(function, "':");
        if (quote)
            function = quote + 1;
    }
    void* block = _malloca_nothrow(buf_local_max);
    if (!block || buf_local_max < 2)
        talvik_trace_abort("do_talvik_trace_va", "buf_auto");
    BUF line;
    buf_auto_init(&line, block, buf_local_max);
    buf_printf(&line, "%s:%d\t", function, in_line);
    buf_vprintf(&line, in_format, in_args);

    const int32_t mode = Mode();
    size_t formatLen = strlen(in_format);
    if (formatLen && (in_format[formatLen - 1] == ' ' || in_format[formatLen - 1] == ':'))
        buf_printf(&line, "%s", errname(in_errno));
    if (trace_name[0] ||
        (mode & (TRACE_FLAG_SECS | TRACE_FLAG_THREAD | TRACE_FLAG_LOCK | TRACE_FLAG_TAB |
                 TRACE_FLAG_TIME)))
        buf_printf(&line, "\t");
    if (mode & TRACE_FLAG_TIME) {
        time_t now = time(nullptr);
        struct tm tmNow;
        localtime_r(&now, &tmNow);
        buf_printf(&line, " %02d:%02d:%02d", tmNow.tm_hour, tmNow.tm_min, tmNow.tm_sec);
    }
    if (mode & TRACE_FLAG_SECS)
        buf_printf(&line, " @%.5f", NowSeconds() - trace_start);
    if (mode & TRACE_FLAG_THREAD)
        buf_printf(&line, " #%04X", ThreadTag());
    if (mode & TRACE_FLAG_PID)
        buf_printf(&line, " pid:%u", (unsigned)getpid());
    if (trace_name[0])
        buf_printf(&line, " %s", trace_name);
    if (!(mode & TRACE_FLAG_NOFILE)) {
        const char* base = strrchr(file, '/');
        buf_printf(&line, " %s", base ? base + 1 : file);
    }
    if (formatLen)
        buf_printf(&line, "\n");
    talvik_trace_write(buf_head(&line), (int)buf_length(&line), in_flush);
    int writeErrno = errno;
    buf_auto_release(&line, block);
    errno = writeErrno;
}

void talvik_trace_write(const void* in_bytes, int in_length, int in_flush)
{
    FILE* stream = TraceStream();
    TraceLockHolder lock;
    if (in_length > 0 && fwrite(in_bytes, (size_t)in_length, 1, stream) != 1)
        talvik_trace_abort("talvik_trace_write", "write to");
    if (in_flush && (Mode() & TRACE_FLAG_FLUSH) && fflush(stream) != 0)
        talvik_trace_abort("talvik_trace_flush", "flush");
}

void do_talvik_stack(FILE* in_stream, talvik_stack_writer in_writer)
{
    enum { MAX_FRAMES = 1024 };
    void** frames = static_cast<void**>(malloc(MAX_FRAMES * sizeof(void*)));
    if (!frames) {
        // No room for the addresses: the failure line, the last one, stands
        // for the whole listing.
        in_writer(in_stream, 1, "do_talvik_stack: backtrace_symbols() failed.");
        return;
    }
    int count = backtrace(frames, MAX_FRAMES);
    char** symbols = backtrace_symbols(frames, count);
    if (symbols) {
        for (int i = 0; i < count; ++i)
            in_writer(in_stream, i == count - 1, "\tat %s", symbols[i]);
        free(symbols);
    } else {
        in_writer(in_stream, 0, "do_talvik_stack: backtrace_symbols() failed.");
        for (int i = 0; i < count; ++i)
            in_writer(in_stream, i == count - 1, "\tat %p", frames[i]);
    }
    free(frames);
}

void talvik_tstack(int in_level, const char* in_function, const char* in_file, int in_line)
{
    if (!talvik_trace_enabled(in_level))
        return;
    int savedErrno = errno;
    do_talvik_trace(in_function, in_file, in_line, 0, 0, "Current stack trace:");
    do_talvik_stack(TraceStream(), WriteStackLineToTrace);
    errno = savedErrno;
}

void talvik_stack(FILE* in_stream)
{
    fputs("Current stack trace:\n", in_stream);
    do_talvik_stack(in_stream, WriteStackLineToStream);
}

void talvik_tdump(int in_level, const char* in_function, const char* in_file, int in_line,
                  const void* in_bytes, int in_length, const char* in_label)
{
    if (!talvik_trace_enabled(in_level))
        return;
    int savedErrno = errno;
    char* prefix = nullptr;
    const char* shown = "";
    size_t labelLen = in_label ? strlen(in_label) : 0;
    if (labelLen) {
        prefix = static_cast<char*>(_malloca_nothrow(labelLen + 4));
        if (!prefix)
            talvik_trace_abort("talvik_tdump", "_malloca");
        snprintf(prefix, labelLen + 4, "(%s) ", in_label);
        shown = prefix;
    }
    do_talvik_trace(in_function, in_file, in_line, 0, 0, "%s[%d]", shown, in_length);
    const unsigned char* bytes = static_cast<const unsigned char*>(in_bytes);
    const bool tag = (Mode() & TRACE_FLAG_THREAD) != 0;
    for (int offset = 0; offset < in_length; offset += HEXROW_BYTES) {
        char row[HEXROW_MAX + 8];
        int count = in_length - offset < HEXROW_BYTES ? in_length - offset : HEXROW_BYTES;
        size_t len = tool_hexrow(row, bytes + offset, count);
        if (tag)
            len += (size_t)snprintf(row + len, sizeof row - len, " #%04X", ThreadTag());
        row[len++] = '\n';
        talvik_trace_write(row, (int)len, 0);
    }
    if (in_length > 0)
        FlushIfAsked();
    _freea(prefix);
    errno = savedErrno;
}

void talvik_trace_abort(const char* in_where, const char* in_what)
{
    const char* value = getenv(TRACE_VARIABLE);
    fprintf(stderr, "%s: Failed to %s with error %s to tracefile %s, aborting...\n", in_where,
            in_what, errname(errno), value ? value : "(null)");
    fflush(nullptr);
    abort();
}

size_t tool_hexrow(char* out, const unsigned char* in_bytes, int in_count)
{
    static const char hex[] = "0123456789ABCDEF";
    size_t len = 0;
    out[len++] = ' ';
    out[len++] = ' ';
    for (int i = 0; i < HEXROW_BYTES; ++i) {
        if (i == 16)
            out[len++] = ' ';
        unsigned char c = i < in_count ? in_bytes[i] : ' ';
        out[len++] = (i < in_count && (c < 0x20 || c > 0x7E)) ? '.' : (char)c;
    }
    out[len++] = '|';
    for (int i = 0; i < in_count; ++i) {
        if (i == 16)
            out[len++] = ' ';
        out[len++] = ' ';
        out[len++] = hex[in_bytes[i] >> 4];
        out[len++] = hex[in_bytes[i] & 15];
    }
    return len;
}
