// Mutexes, condition variables and clocks over POSIX.
#include "zyl/common/mutex.h"

#include <errno.h>
#include <string.h>
#include <time.h>

#include "zyl/common/error.h"

namespace {

// Wraps pthread mutexes, condition variables and the system clocks so that failures come back as
// ZYL_OP codes with a raised library error. Each wrapper carries an initialized flag that init
// sets and clean-up zeroes; the lock, wait and notify calls require it. Timed waits turn a
// relative time into an absolute deadline on the wall clock that the condition variable measures
// against, and the predicate waits loop over the plain ones.
int RaiseMutexError(int err) {
  switch (err) {
    case 0:
      return ZYL_OP_SUCCESS;
    case EPERM:
      return zyl_raise_error(ZYL_ERROR_MUTEX_CALLER_NOT_OWNER);
    case ENOMEM:
      return zyl_raise_error(ZYL_ERROR_OOM);
    case EBUSY:
      return zyl_raise_error(ZYL_ERROR_MUTEX_TIMEOUT);
    case EINVAL:
      return zyl_raise_error(ZYL_ERROR_MUTEX_NOT_INIT);
    case EDEADLK:
      return zyl_raise_error(ZYL_ERROR_THREAD_DEADLOCK_DETECTED);
    default:
      return zyl_raise_error(ZYL_ERROR_MUTEX_FAILED);
  }
}

// A time-out has its own code so that callers of the timed waits can tell it from a real failure.
int RaiseCondError(int err) {
  switch (err) {
    case 0:
      return ZYL_OP_SUCCESS;
    case ENOMEM:
      return zyl_raise_error(ZYL_ERROR_OOM);
    case ETIMEDOUT:
      return zyl_raise_error(ZYL_ERROR_COND_VARIABLE_TIMED_OUT);
    default:
      return zyl_raise_error(ZYL_ERROR_COND_VARIABLE_ERROR_UNKNOWN);
  }
}

// Gives nanoseconds: 2 s and 5 ns become 2000000005. The seconds are widened before the
// multiplication, which in 32 bits would overflow from 3 s on.
int ReadClock(clockid_t clock, uint64_t* timestamp) {
  struct timespec ts;
  if (clock_gettime(clock, &ts) != 0) {
    return zyl_raise_error(ZYL_ERROR_CLOCK_FAILURE);
  }
  *timestamp = static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<uint64_t>(ts.tv_nsec);
  return ZYL_OP_SUCCESS;
}

}  // namespace

int zyl_mutex_init(struct zyl_mutex* mutex) {
  pthread_mutexattr_t attr;
  int err = pthread_mutexattr_init(&attr);
  if (err == 0) {
    // A normal mutex is not recursive: a thread that locks it twice blocks on itself.
    err = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_NORMAL);
    if (err == 0) {
      err = pthread_mutex_init(&mutex->mutex_handle, &attr);
    }
    pthread_mutexattr_destroy(&attr);
  }
  // Recorded on failure too, so that clean-up does not destroy a handle that was never made.
  mutex->initialized = err == 0;
  return RaiseMutexError(err);
}

// The zeroing also clears the flag, so a second call skips the destroy.
void zyl_mutex_clean_up(struct zyl_mutex* mutex) {
  if (mutex->initialized) {
    pthread_mutex_destroy(&mutex->mutex_handle);
  }
  memset(mutex, 0, sizeof(*mutex));
}

int zyl_mutex_lock(struct zyl_mutex* mutex) {
  ZYL_PRECONDITION(mutex->initialized);
  return RaiseMutexError(pthread_mutex_lock(&mutex->mutex_handle));
}

// Does not block: a mutex that is already held gives EBUSY, reported as ZYL_ERROR_MUTEX_TIMEOUT.
int zyl_mutex_try_lock(struct zyl_mutex* mutex) {
  ZYL_PRECONDITION(mutex->initialized);
  return RaiseMutexError(pthread_mutex_trylock(&mutex->mutex_handle));
}

int zyl_mutex_unlock(struct zyl_mutex* mutex) {
  ZYL_PRECONDITION(mutex->initialized);
  return RaiseMutexError(pthread_mutex_unlock(&mutex->mutex_handle));
}

int zyl_condition_variable_init(struct zyl_condition_variable* condition_variable) {
  // Null attributes select CLOCK_REALTIME for timed waits, so zyl_condition_variable_wait_for has
  // to build its deadline from that clock.
  if (pthread_cond_init(&condition_variable->condition_handle, nullptr) != 0) {
    memset(condition_variable, 0, sizeof(*condition_variable));
    return zyl_raise_error(ZYL_ERROR_COND_VARIABLE_INIT_FAILED);
  }
  condition_variable->initialized = true;
  return ZYL_OP_SUCCESS;
}

void zyl_condition_variable_clean_up(struct zyl_condition_variable* condition_variable) {
  if (condition_variable->initialized) {
    pthread_cond_destroy(&condition_variable->condition_handle);
  }
  memset(condition_variable, 0, sizeof(*condition_variable));
}

int zyl_condition_variable_notify_one(struct zyl_condition_variable* condition_variable) {
  ZYL_PRECONDITION(condition_variable->initialized);
  return RaiseCondError(pthread_cond_signal(&condition_variable->condition_handle));
}

int zyl_condition_variable_notify_all(struct zyl_condition_variable* condition_variable) {
  ZYL_PRECONDITION(condition_variable->initialized);
  return RaiseCondError(pthread_cond_broadcast(&condition_variable->condition_handle));
}

// The caller must hold the mutex; it is released during the wait and held again on return. A
// wake-up can be spurious, so the awaited condition has to be tested again.
int zyl_condition_variable_wait(struct zyl_condition_variable* condition_variable, struct zyl_mutex* mutex) {
  ZYL_PRECONDITION(condition_variable->initialized && mutex->initialized);
  return RaiseCondError(pthread_cond_wait(&condition_variable->condition_handle, &mutex->mutex_handle));
}

int zyl_condition_variable_wait_pred(struct zyl_condition_variable* condition_variable, struct zyl_mutex* mutex,
                                     zyl_condition_predicate_fn* pred, void* pred_ctx) {
  // Tested before the first wait as well, so a condition that already holds never blocks, and a
  // notify sent earlier is not missed.
  while (!pred(pred_ctx)) {
    if (zyl_condition_variable_wait(condition_variable, mutex) != ZYL_OP_SUCCESS) {
      return ZYL_OP_ERR;
    }
  }
  return ZYL_OP_SUCCESS;
}

int zyl_condition_variable_wait_for(struct zyl_condition_variable* condition_variable, struct zyl_mutex* mutex,
                                    int64_t time_to_wait) {
  ZYL_PRECONDITION(condition_variable->initialized && mutex->initialized);
  uint64_t now = 0;
  if (zyl_sys_clock_get_ticks(&now) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  // A negative time counts as zero, which puts the deadline at the present moment.
  const uint64_t wait = time_to_wait > 0 ? static_cast<uint64_t>(time_to_wait) : 0;
  uint64_t deadline = 0;
  if (__builtin_add_overflow(now, wait, &deadline)) {
    deadline = UINT64_MAX;
  }
  struct timespec ts;
  // time_t may be 32 bits in the i386 build: a far deadline is capped.
  const uint64_t secs = deadline / 1000000000ULL;
  // The 32-bit cap matters for waits meant to last forever: INT64_MAX nanoseconds is over 9
  // billion seconds, which would not fit. With a 64-bit time_t the cap is not reached, as
  // UINT64_MAX nanoseconds is about 18.4 billion seconds.
  const uint64_t max_secs = sizeof(time_t) == 4 ? 0x7FFFFFFFULL : 0x7FFFFFFFFFFFFFFFULL / 2;
  ts.tv_sec = static_cast<time_t>(secs > max_secs ? max_secs : secs);
  ts.tv_nsec = static_cast<long>(deadline % 1000000000ULL);
  return RaiseCondError(pthread_cond_timedwait(&condition_variable->condition_handle, &mutex->mutex_handle, &ts));
}

int zyl_condition_variable_wait_for_pred(struct zyl_condition_variable* condition_variable, struct zyl_mutex* mutex,
                                         int64_t time_to_wait, zyl_condition_predicate_fn* pred, void* pred_ctx) {
  while (!pred(pred_ctx)) {
    if (zyl_condition_variable_wait_for(condition_variable, mutex, time_to_wait) != ZYL_OP_SUCCESS) {
      return ZYL_OP_ERR;
    }
  }
  return ZYL_OP_SUCCESS;
}

// The raw monotonic clock is not adjusted and does not follow changes to the wall time, so it
// suits measuring intervals but not the deadlines above.
int zyl_high_res_clock_get_ticks(uint64_t* timestamp) { return ReadClock(CLOCK_MONOTONIC_RAW, timestamp); }

int zyl_sys_clock_get_ticks(uint64_t* timestamp) { return ReadClock(CLOCK_REALTIME, timestamp); }
