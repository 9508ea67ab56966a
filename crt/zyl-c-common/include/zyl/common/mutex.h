// Non-recursive mutexes and condition variables over POSIX threads, and the clocks.
#pragma once

#include <pthread.h>

#include "zyl/common/common.h"

// Mutexes and condition variables each pair a POSIX handle with an initialized flag and live in
// the caller's memory between init and clean_up. A waiter holds the mutex, tests the shared state
// and waits; the wait gives up the mutex while blocked and holds it again on return. Initialised
// records must not be copied, since POSIX handles work only at their own address.
struct zyl_mutex {
  pthread_mutex_t mutex_handle;
  bool initialized;
};

int zyl_mutex_init(struct zyl_mutex* mutex);
void zyl_mutex_clean_up(struct zyl_mutex* mutex);
int zyl_mutex_lock(struct zyl_mutex* mutex);
int zyl_mutex_try_lock(struct zyl_mutex* mutex);
int zyl_mutex_unlock(struct zyl_mutex* mutex);

struct zyl_condition_variable {
  pthread_cond_t condition_handle;
  bool initialized;
};

// Whatever state the predicate reads should be changed only under the mutex given to the wait.
typedef bool(zyl_condition_predicate_fn)(void* arg);

int zyl_condition_variable_init(struct zyl_condition_variable* condition_variable);
void zyl_condition_variable_clean_up(struct zyl_condition_variable* condition_variable);
int zyl_condition_variable_notify_one(struct zyl_condition_variable* condition_variable);
int zyl_condition_variable_notify_all(struct zyl_condition_variable* condition_variable);
// POSIX permits spurious wake-ups, so call this in a loop that tests the condition again.
int zyl_condition_variable_wait(struct zyl_condition_variable* condition_variable, struct zyl_mutex* mutex);
int zyl_condition_variable_wait_pred(struct zyl_condition_variable* condition_variable, struct zyl_mutex* mutex,
                                     zyl_condition_predicate_fn* pred, void* pred_ctx);
int zyl_condition_variable_wait_for(struct zyl_condition_variable* condition_variable, struct zyl_mutex* mutex,
                                    int64_t time_to_wait);
int zyl_condition_variable_wait_for_pred(struct zyl_condition_variable* condition_variable, struct zyl_mutex* mutex,
                                         int64_t time_to_wait, zyl_condition_predicate_fn* pred, void* pred_ctx);

// Clocks in nanoseconds: the raw monotonic clock and the real-time clock.
int zyl_high_res_clock_get_ticks(uint64_t* timestamp);
// This clock can be set back or forward, so measure durations with the monotonic one.
int zyl_sys_clock_get_ticks(uint64_t* timestamp);
