// Procedural threads with a fixed stack size, one-shot wake-up flags, child
// programs started from argument vectors (no shell), and a parallel loop.
#pragma once

#include <cstdint>
#include <sys/types.h>

// Stack size in bytes of the threads made here (1 MiB at load).
extern uint64_t thread_stacksize;

struct thread_s;
typedef void* (*thread_fn)(void*);

// Detached thread: 0 or the POSIX error.
int thread_spawn(thread_fn in_start, void* in_arg);
// Joinable thread: its handle, or null.
thread_s* thread_start(thread_fn in_start, void* in_arg);
int thread_cancel(thread_s* in_thread);
// Joins and frees the handle; the thread's return value. A null handle gives
// 0 with errno EINVAL; joining oneself stops the process.
void* thread_result(thread_s* in_thread);
unsigned int thread_hardware_concurrency();

struct flag_s;
flag_s* flag_create();
void flag_destroy(flag_s* in_flag);
void flag_any(flag_s* in_flag);
void flag_all(flag_s* in_flag);
// 0 woken, 1 timed out, else the negative error number. A wake-up sent while
// nobody waits is lost.
int flag_watch(flag_s* in_flag, double in_seconds);

// Starts the program (searched in PATH) with its name as argument zero and
// in_argument, when not null, as its one argument. No shell reads the
// argument. The child's id, or -1.
pid_t prog_start(const char* in_program, const char* in_argument);
pid_t prog_spawn(const char* in_program, const char* in_argument);
int prog_cancel(pid_t in_pid);
// Waits for the child: its exit code (255 when the program could not be
// started), 128 + the signal number when a signal ended it, or the negative
// result of the wait.
int prog_result(pid_t in_pid);

typedef void (*warp_fn)(void* in_data, unsigned int in_index);
struct warp_args {
    warp_fn fn;
    void* data;
    uint32_t count;
};
// Calls in_fn once for each index below in_count on at most in_threads threads.
void warp(warp_fn in_fn, void* in_data, unsigned int in_count, unsigned int in_threads);
void* weft(void* in_args);
