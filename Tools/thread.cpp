// Procedural threads, flags, child programs and the parallel loop.
#include "thread.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <pthread.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tool.h"
#include "trace.h"

// Wraps POSIX threads, condition variables and child processes, and builds a parallel loop on top
// of the threads. thread_start gives a heap handle that thread_result joins and frees, while
// thread_spawn starts a detached thread with no handle. The pthread calls return their error
// codes, which the wrappers copy into errno. In the parallel loop warp starts workers running
// weft, which claim indexes from one shared counter, and joins them all before it returns.
uint64_t thread_stacksize = 1048576;

struct thread_s {
    pthread_t tid;
};

// The mutex serves only the wait in flag_watch; the signalling functions do not take it. No state
// is stored, so a signal sent while nobody waits is not remembered.
struct flag_s {
    pthread_cond_t cond;
    pthread_mutex_t mutex;
};

namespace {

// Folds a thread id into 16 bits for the trace lines: 0x12345678 gives 0x1234 ^ 0x5678 = 0x444C.
// Two threads may share a tag.
unsigned Tag(pthread_t in_tid)
{
    uint64_t id = (uint64_t)(uintptr_t)in_tid;
    return (unsigned)(((id >> 16) ^ id) & 0xFFFFu);
}

// Attributes with the configured stack size; 0 or the POSIX error.
int MakeAttributes(pthread_attr_t& out_attr)
{
    int rc = pthread_attr_init(&out_attr);
    if (rc) {
        errno = rc;
        TALVIK_TRACE(1, "pthread_attr_init failed:");
        return rc;
    }
    rc = pthread_attr_setstacksize(&out_attr, (size_t)thread_stacksize);
    if (rc) {
        size_t current = 0;
        pthread_attr_getstacksize(&out_attr, &current);
        errno = rc;
        TALVIK_TRACE(1, "setstacksize %zu --> %llu failed:", current,
                     (unsigned long long)thread_stacksize);
        // After a failure there is nothing left for the caller to destroy; after success the
        // attributes are the caller's until Create takes them.
        pthread_attr_destroy(&out_attr);
        // Set again because the calls since the first assignment may have changed errno.
        errno = rc;
    }
    return rc;
}

// Destroys the attributes whether or not the thread starts, so callers must not use them
// afterwards. errno becomes the result, which is 0 on success.
int Create(pthread_t& out_tid, pthread_attr_t& io_attr, thread_fn in_start, void* in_arg)
{
    int rc = pthread_create(&out_tid, &io_attr, in_start, in_arg);
    if (rc == 0)
        TALVIK_TRACE(3, "id: %lX #%04X stacksize:0x%llX :", (unsigned long)out_tid, Tag(out_tid),
                     (unsigned long long)thread_stacksize);
    pthread_attr_destroy(&io_attr);
    errno = rc;
    return rc;
}

}  // namespace

// The thread is detached: it cannot be joined, its return value is lost, and in_arg has to stay
// valid for as long as the thread uses it. Returns 0 or the POSIX error.
int thread_spawn(thread_fn in_start, void* in_arg)
{
    pthread_attr_t attr;
    int rc = MakeAttributes(attr);
    if (rc)
        return rc;
    rc = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (rc) {
        errno = rc;
        TALVIK_TRACE(1, "pthread_attr_setdetachstate(PTHREAD_CREATE_DETACHED) failed:");
        pthread_attr_destroy(&attr);
        return rc;
    }
    pthread_t tid;
    return Create(tid, attr, in_start, in_arg);
}

// Null means failure with the reason in errno. Otherwise the handle belongs to the caller until
// thread_result joins the thread and frees it.
thread_s* thread_start(thread_fn in_start, void* in_arg)
{
    pthread_attr_t attr;
    if (MakeAttributes(attr))
        return nullptr;
    thread_s* handle = static_cast<thread_s*>(malloc(sizeof(thread_s)));
    if (!handle) {
        pthread_attr_destroy(&attr);
        errno = ENOMEM;
        return nullptr;
    }
    if (Create(handle->tid, attr, in_start, in_arg)) {
        // errno is kept across free, which may change it.
        int err = errno;
        free(handle);
        errno = err;
        return nullptr;
    }
    return handle;
}

// Only requests the cancellation; thread_result is still needed to join the thread and free the
// handle.
int thread_cancel(thread_s* in_thread) { return pthread_cancel(in_thread->tid); }

// Waits for the thread to end. A thread may itself return null, so errno tells the cases apart: 0
// after a successful join, the error otherwise. The handle is freed only on success and must not
// be used after that.
void* thread_result(thread_s* in_thread)
{
    if (!in_thread) {
        errno = EINVAL;
        return nullptr;
    }
    TOOL_ASSERT_TEXT(!pthread_equal(pthread_self(), in_thread->tid),
                     "!pthread_equal(pthread_self(), pth->tid)");
    TALVIK_TRACE(3, "id: %lX #%04X ...", (unsigned long)in_thread->tid, Tag(in_thread->tid));
    void* value = nullptr;
    int rc = pthread_join(in_thread->tid, &value);
    errno = rc;
    // The return value is a pointer: %lX, as %X would read half of it.
    TALVIK_TRACE(3, "id: %lX > %lX ", (unsigned long)in_thread->tid, (unsigned long)(uintptr_t)value);
    if (rc == ESRCH || rc == EDEADLK || rc == EINVAL) {
        errno = rc;
        return nullptr;
    }
    if (rc) {
        TALVIK_TRACE(1, "pthread_join() returned unexpected error %d", rc);
        fprintf(stderr, "pthread_join() returned unexpected error %d\n", rc);
        abort();
    }
    free(in_thread);
    errno = 0;
    return value;
}

unsigned int thread_hardware_concurrency()
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    // A failed query (-1) would read as four thousand million processors.
    unsigned int count = n > 0 ? (unsigned int)n : 1u;
    TALVIK_TRACE(2, "%u", count);
    return count;
}

flag_s* flag_create()
{
    flag_s* flag = static_cast<flag_s*>(calloc(1, sizeof(flag_s)));
    if (!flag)
        return nullptr;
    pthread_cond_init(&flag->cond, nullptr);
    pthread_mutex_init(&flag->mutex, nullptr);
    return flag;
}

void flag_destroy(flag_s* in_flag)
{
    if (!in_flag)
        return;
    pthread_cond_destroy(&in_flag->cond);
    pthread_mutex_destroy(&in_flag->mutex);
    free(in_flag);
}

void flag_any(flag_s* in_flag)
{
    int rc = pthread_cond_signal(&in_flag->cond);
    if (rc)
        TALVIK_TRACE(1, "pthread_cond_signal: %d:", rc);
}

void flag_all(flag_s* in_flag)
{
    int rc = pthread_cond_broadcast(&in_flag->cond);
    if (rc)
        TALVIK_TRACE(1, "pthread_cond_broadcast: %d:", rc);
}

// Returns 0 when woken, 1 when the time ran out and the negated error otherwise. POSIX allows a
// wake-up without a signal, so 0 alone does not prove that flag_any or flag_all was called.
int flag_watch(flag_s* in_flag, double in_seconds)
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    // The wait takes a point in time, not a duration: at 100.75 with in_seconds 2.5 the deadline
    // is 103.25, split into 103 seconds and 250,000,000 nanoseconds.
    double deadline = (double)now.tv_sec + (double)now.tv_usec * 1e-6 + in_seconds;
    struct timespec until;
    double whole = floor(deadline);
    until.tv_sec = (time_t)whole;
    until.tv_nsec = (long)((deadline - whole) * 1e9);
    // A nanosecond part of a full second would be refused with EINVAL.
    if (until.tv_nsec >= 1000000000L)
        until.tv_nsec = 999999999L;
    TALVIK_TRACE(3, "wait %g", in_seconds);
    TALVIK_TRACE(3, "mutex_lock %p...", (void*)&in_flag->mutex);
    pthread_mutex_lock(&in_flag->mutex);
    TALVIK_TRACE(3, "cond_wait cond:%p", (void*)&in_flag->cond);
    int rc = pthread_cond_timedwait(&in_flag->cond, &in_flag->mutex, &until);
    TALVIK_TRACE(3, "unlock...");
    pthread_mutex_unlock(&in_flag->mutex);
    errno = rc;
    if (rc)
        TALVIK_TRACE(1, "pthread_cond_timedwait: %d:", rc);
    return rc == 0 ? 0 : rc == ETIMEDOUT ? 1 : -rc;
}

// A failed fork comes back as -1. A program that cannot be run shows up only later, as exit code
// 255 from prog_result. A null in_argument ends the argument list early, so the program gets none.
pid_t prog_start(const char* in_program, const char* in_argument)
{
    pid_t pid = fork();
    if (pid == 0) {
        execlp(in_program, in_program, in_argument, static_cast<char*>(nullptr));
        // _exit skips the atexit handlers and the stream buffers copied from the parent, which
        // exit would run and flush a second time.
        _exit(255);
    }
    TALVIK_TRACE(1, "pgm=%s arg='%s' > pid=%d", in_program, in_argument ? in_argument : "",
                 (int)pid);
    return pid;
}

pid_t prog_spawn(const char* in_program, const char* in_argument)
{
    return prog_start(in_program, in_argument);
}

// Only sends the signal; prog_result still has to collect the child.
int prog_cancel(pid_t in_pid) { return kill(in_pid, SIGTERM); }

int prog_result(pid_t in_pid)
{
    int status = 0;
    pid_t rc;
    do {
        rc = waitpid(in_pid, &status, 0);
    } while (rc < 0 && errno == EINTR);
    TALVIK_TRACE(1, "pid=%d > %d status=0x%X ", (int)in_pid, (int)rc, (unsigned)status);
    // -1 cannot be mistaken for a child's result, since exit codes and 128 plus a signal number
    // are not negative.
    if (rc < 0)
        return (int)rc;
    // A child ended by a signal has no exit code; report it as a shell does.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// Claims indexes from the top down: whoever moves the shared count from a to a - 1 calls the
// function with a - 1. With a count of 5, one worker takes index 4; another that also read 5
// fails, steps down to 4 and takes index 3. The local a never falls below the shared count, so no
// index is passed over or called twice.
void* weft(void* in_args)
{
    warp_args* args = static_cast<warp_args*>(in_args);
    TOOL_ASSERT(args);
    uint32_t a = __atomic_load_n(&args->count, __ATOMIC_SEQ_CST);
    TALVIK_TRACE(3, "start %u", a);
    unsigned int done = 0;
    while (a > 0) {
        uint32_t expected = a;
        // The strong form (false) matters: a weak exchange may fail although the count equals a,
        // and the step down below would then pass over an unclaimed index.
        if (__atomic_compare_exchange_n(&args->count, &expected, a - 1, false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST)) {
            args->fn(args->data, a - 1);
            ++done;
        }
        --a;
    }
    TALVIK_TRACE(2, "did: %u /%u", done, __atomic_load_n(&args->count, __ATOMIC_SEQ_CST));
    return nullptr;
}

// Calls in_fn once for each index below in_count and returns when all calls are done. The calls
// overlap and finish in no fixed order, so in_fn must cope with running in several threads at
// once. 3 indexes with 8 threads allowed start 3 workers.
void warp(warp_fn in_fn, void* in_data, unsigned int in_count, unsigned int in_threads)
{
    if (in_count == 0)
        return;
    unsigned int workers = in_count < in_threads ? in_count : in_threads;
    // A maximum of 0 threads still needs one worker: every index is called.
    if (workers == 0)
        workers = 1;
    // A handle is a pointer, 8 bytes on x86_64, so fewer workers than with
    // 4-byte handles fit the stack block; the heap takes the rest.
    void* block = _malloca_nothrow((size_t)workers * sizeof(thread_s*));
    TOOL_ASSERT_TEXT(block, "workerv");
    thread_s** workerv = static_cast<thread_s**>(block);
    // Shared by all workers and kept on this stack, so every worker has to be joined before warp
    // returns.
    warp_args args = {in_fn, in_data, in_count};
    for (unsigned int i = 0; i < workers; ++i)
        TOOL_ASSERT_TEXT((workerv[i] = thread_start(&weft, &args)),
                         "workerv[i] = thread_start(&weft, &args)");
    for (unsigned int i = 0; i < workers; ++i) {
        errno = 0;
        // weft returns null and so does a failed join; errno tells them apart. Each join also
        // frees that worker's handle, leaving only the array to release.
        TOOL_ASSERT_TEXT(!thread_result(workerv[i]) && !errno, "!thread_result(workerv[i]) && !errno");
    }
    _freea(block);
}
