// Threads over POSIX: launch with options, exit callbacks, call-once and the
// managed threads that shut-down joins together.
#include "zyl/common/thread.h"

#include <errno.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "common_private.h"
#include "zyl/common/error.h"
#include "zyl/common/linked_list.h"
#include "zyl/common/logging.h"
#include "zyl/common/mutex.h"

namespace {

struct thread_atexit_callback {
  zyl_thread_atexit_fn* callback;
  void* user_data;
  thread_atexit_callback* next;
};

struct thread_wrapper {
  zyl_allocator* allocator;
  zyl_linked_list_node node;
  void (*func)(void* arg);
  void* arg;
  thread_atexit_callback* atexit;
  void (*call_once)(void*);
  void* once_arg;
  zyl_thread thread_copy;
  bool membind;
  zyl_thread_id_t id;
};

thread_local thread_wrapper* tl_wrapper = nullptr;

const zyl_thread_options s_default_options = {0, -1, ZYL_TJS_MANUAL};

// Managed-thread state; statically initialised so it works before start-up.
pthread_mutex_t s_managed_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t s_managed_cond = PTHREAD_COND_INITIALIZER;
size_t s_unjoined_count = 0;
zyl_linked_list s_pending_join = {{&s_pending_join.tail, nullptr}, {nullptr, &s_pending_join.head}};
uint64_t s_join_timeout_ns = 0;

// The MPOL_PREFERRED memory policy.
const int kMpolPreferred = 1;

void* ThreadStart(void* arg) {
  thread_wrapper* wrapper = static_cast<thread_wrapper*>(arg);
  wrapper->id = pthread_self();
  wrapper->thread_copy.thread_id = wrapper->id;
  tl_wrapper = wrapper;
  if (wrapper->membind && g_set_mempolicy_ptr != nullptr) {
    ZYL_LOGF_INFO(ZYL_LS_COMMON_THREAD,
                  "a cpu affinity was specified when launching this thread and set_mempolicy() is available on this "
                  "system. Setting the memory policy to MPOL_PREFERRED");
    if (g_set_mempolicy_ptr(kMpolPreferred, nullptr, 0) != 0) {
      ZYL_LOGF_WARN(ZYL_LS_COMMON_THREAD, "call to set_mempolicy() failed with errno %d", errno);
    }
  }
  wrapper->func(wrapper->arg);

  // Keep what is needed after an unmanaged thread's wrapper is gone.
  const bool managed = wrapper->thread_copy.detach_state == ZYL_THREAD_MANAGED;
  thread_atexit_callback* exit_callbacks = wrapper->atexit;
  zyl_allocator* allocator = wrapper->allocator;
  // Cleared before the exit callbacks, not after them: an unmanaged thread's
  // wrapper is freed here and a managed one's callback list is already taken,
  // so a callback that calls call-once or registers another exit callback
  // must not reach the wrapper (it gets a temporary one, or the not-launched
  // refusal).
  tl_wrapper = nullptr;
  if (!managed) {
    zyl_mem_release(allocator, wrapper);
  }
  while (exit_callbacks != nullptr) {
    thread_atexit_callback* entry = exit_callbacks;
    exit_callbacks = entry->next;
    zyl_thread_atexit_fn* callback = entry->callback;
    void* user_data = entry->user_data;
    zyl_mem_release(allocator, entry);
    callback(user_data);
  }
  if (managed) {
    zyl_thread_pending_join_add(&wrapper->node);
  }
  return nullptr;
}

int RaiseLaunchError(int err) {
  switch (err) {
    case EPERM:
      return zyl_raise_error(ZYL_ERROR_THREAD_NO_PERMISSIONS);
    case EAGAIN:
      return zyl_raise_error(ZYL_ERROR_THREAD_INSUFFICIENT_RESOURCE);
    case ENOMEM:
      return zyl_raise_error(ZYL_ERROR_OOM);
    case EINVAL:
      return zyl_raise_error(ZYL_ERROR_THREAD_INVALID_SETTINGS);
    default:
      return zyl_raise_error(ZYL_ERROR_SYS_CALL_FAILURE);
  }
}

void OnceTrampoline() {
  thread_wrapper* wrapper = tl_wrapper;
  wrapper->call_once(wrapper->once_arg);
}

}  // namespace

const struct zyl_thread_options* zyl_default_thread_options(void) { return &s_default_options; }

int zyl_thread_init(struct zyl_thread* thread, struct zyl_allocator* allocator) {
  memset(thread, 0, sizeof(*thread));
  thread->allocator = allocator;
  thread->detach_state = ZYL_THREAD_NOT_CREATED;
  return ZYL_OP_SUCCESS;
}

int zyl_thread_launch(struct zyl_thread* thread, void (*func)(void* arg), void* arg,
                      const struct zyl_thread_options* options) {
  pthread_attr_t attr;
  int err = pthread_attr_init(&attr);
  if (err != 0) {
    return RaiseLaunchError(err);
  }
  bool membind = false;
  bool managed = false;
  if (options != nullptr) {
    managed = options->join_strategy == ZYL_TJS_MANAGED;
    if (managed) {
      thread->detach_state = ZYL_THREAD_MANAGED;
    }
    if (options->stack_size > 16384) {
      err = pthread_attr_setstacksize(&attr, options->stack_size);
    }
    if (err == 0 && options->cpu_id >= 0) {
      ZYL_LOGF_INFO(ZYL_LS_COMMON_THREAD, "id=%p: cpu affinity of cpu_id %d was specified, attempting to honor the value.",
                    static_cast<void*>(thread), options->cpu_id);
      cpu_set_t cpuset;
      CPU_ZERO(&cpuset);
      if (options->cpu_id < CPU_SETSIZE) {
        CPU_SET(static_cast<size_t>(options->cpu_id), &cpuset);
      }
      err = pthread_attr_setaffinity_np(&attr, sizeof(cpuset), &cpuset);
      if (err != 0) {
        ZYL_LOGF_ERROR(ZYL_LS_COMMON_THREAD, "id=%p: pthread_attr_setaffinity_np() failed with %d.",
                       static_cast<void*>(thread), err);
      }
      membind = true;
    }
  }
  if (err != 0) {
    pthread_attr_destroy(&attr);
    return RaiseLaunchError(err);
  }
  thread_wrapper* wrapper =
      static_cast<thread_wrapper*>(zyl_mem_calloc(thread->allocator, 1, sizeof(thread_wrapper)));
  if (wrapper == nullptr) {
    pthread_attr_destroy(&attr);
    return ZYL_OP_ERR;
  }
  wrapper->allocator = thread->allocator;
  wrapper->func = func;
  wrapper->arg = arg;
  wrapper->membind = membind;
  wrapper->thread_copy = *thread;
  if (managed) {
    zyl_thread_increment_unjoined_count();
  }
  err = pthread_create(&thread->thread_id, &attr, ThreadStart, wrapper);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    if (managed) {
      zyl_thread_decrement_unjoined_count();
    }
    zyl_mem_release(thread->allocator, wrapper);
    return RaiseLaunchError(err);
  }
  if (!managed) {
    thread->detach_state = ZYL_THREAD_JOINABLE;
  }
  return ZYL_OP_SUCCESS;
}

int zyl_thread_join(struct zyl_thread* thread) {
  if (thread->detach_state != ZYL_THREAD_JOINABLE) {
    return ZYL_OP_SUCCESS;
  }
  const int err = pthread_join(thread->thread_id, nullptr);
  switch (err) {
    case 0:
      break;
    case ESRCH:
      return zyl_raise_error(ZYL_ERROR_THREAD_NO_SUCH_THREAD_ID);
    case EINVAL:
      return zyl_raise_error(ZYL_ERROR_THREAD_NOT_JOINABLE);
    case EDEADLK:
      return zyl_raise_error(ZYL_ERROR_THREAD_DEADLOCK_DETECTED);
    default:
      return zyl_raise_error(ZYL_ERROR_SYS_CALL_FAILURE);
  }
  thread->detach_state = ZYL_THREAD_JOIN_COMPLETED;
  return ZYL_OP_SUCCESS;
}

void zyl_thread_clean_up(struct zyl_thread* thread) {
  if (thread->detach_state == ZYL_THREAD_JOINABLE) {
    pthread_detach(thread->thread_id);
  }
}

zyl_thread_id_t zyl_thread_get_id(struct zyl_thread* thread) { return thread->thread_id; }

enum zyl_thread_detach_state zyl_thread_get_detach_state(struct zyl_thread* thread) { return thread->detach_state; }

zyl_thread_id_t zyl_thread_current_thread_id(void) { return pthread_self(); }

bool zyl_thread_thread_id_equal(zyl_thread_id_t t1, zyl_thread_id_t t2) { return pthread_equal(t1, t2) != 0; }

void zyl_thread_current_sleep(uint64_t nanos) {
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(nanos / 1000000000ULL);
  ts.tv_nsec = static_cast<long>(nanos % 1000000000ULL);
  nanosleep(&ts, nullptr);
}

int zyl_thread_current_at_exit(zyl_thread_atexit_fn* callback, void* user_data) {
  thread_wrapper* wrapper = tl_wrapper;
  // A temporary call-once wrapper has no allocator: only launched threads qualify.
  if (wrapper == nullptr || wrapper->allocator == nullptr) {
    return zyl_raise_error(ZYL_ERROR_THREAD_NOT_JOINABLE);
  }
  thread_atexit_callback* entry =
      static_cast<thread_atexit_callback*>(zyl_mem_calloc(wrapper->allocator, 1, sizeof(thread_atexit_callback)));
  if (entry == nullptr) {
    return ZYL_OP_ERR;
  }
  entry->callback = callback;
  entry->user_data = user_data;
  entry->next = wrapper->atexit;
  wrapper->atexit = entry;
  return ZYL_OP_SUCCESS;
}

void zyl_thread_call_once(zyl_thread_once* flag, void (*call_once)(void*), void* user_data) {
  thread_wrapper temporary;
  thread_wrapper* wrapper = tl_wrapper;
  const bool borrowed = wrapper == nullptr;
  if (borrowed) {
    memset(&temporary, 0, sizeof(temporary));
    wrapper = &temporary;
    tl_wrapper = wrapper;
  }
  void (*const saved_fn)(void*) = wrapper->call_once;
  void* const saved_arg = wrapper->once_arg;
  wrapper->call_once = call_once;
  wrapper->once_arg = user_data;
  pthread_once(flag, OnceTrampoline);
  wrapper->call_once = saved_fn;
  wrapper->once_arg = saved_arg;
  if (borrowed) {
    tl_wrapper = nullptr;
  }
}

void zyl_thread_increment_unjoined_count(void) {
  pthread_mutex_lock(&s_managed_lock);
  ++s_unjoined_count;
  pthread_mutex_unlock(&s_managed_lock);
}

void zyl_thread_decrement_unjoined_count(void) {
  pthread_mutex_lock(&s_managed_lock);
  --s_unjoined_count;
  // One notification per drop; a broadcast, since every waiter rechecks its
  // own condition (join-all, and no other waits here).
  pthread_cond_broadcast(&s_managed_cond);
  pthread_mutex_unlock(&s_managed_lock);
}

size_t zyl_thread_get_managed_thread_count(void) {
  pthread_mutex_lock(&s_managed_lock);
  const size_t count = s_unjoined_count;
  pthread_mutex_unlock(&s_managed_lock);
  return count;
}

void zyl_thread_set_managed_join_timeout_ns(uint64_t timeout_in_ns) {
  pthread_mutex_lock(&s_managed_lock);
  s_join_timeout_ns = timeout_in_ns;
  pthread_mutex_unlock(&s_managed_lock);
}

void zyl_thread_join_and_free_wrapper_list(struct zyl_linked_list* wrapper_list) {
  while (!zyl_linked_list_empty(wrapper_list)) {
    zyl_linked_list_node* node = zyl_linked_list_pop_front(wrapper_list);
    thread_wrapper* wrapper = ZYL_CONTAINER_OF(node, thread_wrapper, node);
    wrapper->thread_copy.detach_state = ZYL_THREAD_JOINABLE;
    zyl_thread_join(&wrapper->thread_copy);
    zyl_thread_clean_up(&wrapper->thread_copy);
    zyl_mem_release(wrapper->allocator, wrapper);
    zyl_thread_decrement_unjoined_count();
  }
}

void zyl_thread_pending_join_add(struct zyl_linked_list_node* node) {
  zyl_linked_list finished;
  zyl_linked_list_init(&finished);
  pthread_mutex_lock(&s_managed_lock);
  zyl_linked_list_swap_contents(&finished, &s_pending_join);
  zyl_linked_list_push_back(&s_pending_join, node);
  // Wakes a join-all waiting for the hand-over of the last running thread.
  pthread_cond_broadcast(&s_managed_cond);
  pthread_mutex_unlock(&s_managed_lock);
  zyl_thread_join_and_free_wrapper_list(&finished);
}

int zyl_thread_join_all_managed(void) {
  pthread_mutex_lock(&s_managed_lock);
  const uint64_t timeout = s_join_timeout_ns;
  pthread_mutex_unlock(&s_managed_lock);
  uint64_t deadline = 0;
  if (timeout != 0) {
    uint64_t now = 0;
    zyl_sys_clock_get_ticks(&now);
    deadline = now + timeout;
  }
  for (;;) {
    zyl_linked_list finished;
    zyl_linked_list_init(&finished);
    bool timed_out = false;
    pthread_mutex_lock(&s_managed_lock);
    // Finished threads join the ones that finished before them; the last one
    // waits on the pending list for this loop, so wake for any hand-over.
    while (s_unjoined_count > 0 && zyl_linked_list_empty(&s_pending_join) && !timed_out) {
      if (deadline == 0) {
        pthread_cond_wait(&s_managed_cond, &s_managed_lock);
        continue;
      }
      uint64_t now = 0;
      zyl_sys_clock_get_ticks(&now);
      if (now >= deadline) {
        timed_out = true;
        break;
      }
      struct timespec ts;
      ts.tv_sec = static_cast<time_t>(deadline / 1000000000ULL);
      ts.tv_nsec = static_cast<long>(deadline % 1000000000ULL);
      pthread_cond_timedwait(&s_managed_cond, &s_managed_lock, &ts);
    }
    zyl_linked_list_swap_contents(&finished, &s_pending_join);
    pthread_mutex_unlock(&s_managed_lock);
    zyl_thread_join_and_free_wrapper_list(&finished);
    const size_t left = zyl_thread_get_managed_thread_count();
    if (left == 0) {
      return ZYL_OP_SUCCESS;
    }
    if (timed_out) {
      return ZYL_OP_ERR;
    }
  }
}

void zyl_thread_initialize_thread_management(void) {
  pthread_mutex_lock(&s_managed_lock);
  zyl_linked_list_init(&s_pending_join);
  pthread_mutex_unlock(&s_managed_lock);
}

int zyl_thread_id_t_to_string(zyl_thread_id_t thread_id, char* buffer, size_t bufsz) {
  if (buffer == nullptr || bufsz != 9) {
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  uint64_t value = 0;
  memcpy(&value, &thread_id, sizeof(thread_id) < sizeof(value) ? sizeof(thread_id) : sizeof(value));
  // The low four bytes, most significant first (the id's full width on i386).
  const uint32_t low = static_cast<uint32_t>(value);
  snprintf(buffer, bufsz, "%02x%02x%02x%02x", (low >> 24) & 0xFF, (low >> 16) & 0xFF, (low >> 8) & 0xFF, low & 0xFF);
  return ZYL_OP_SUCCESS;
}
